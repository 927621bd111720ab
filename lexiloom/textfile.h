// Text-mode streams: every stage reads and writes through these functions.
//
// Writing turns each line feed into the two bytes CR LF and changes no other
// byte.  Reading drops every CR wherever it stands and treats the first
// Ctrl-Z (0x1A) as the end of the input.  One stream is open for writing and
// one for reading at a time, as the stages need no more.
//
// Nothing here stops the run: a failed write, close or read, standard
// input's read included, is noted as the run's failure (failure.h).  A
// failed output stream skips its later writes; a failed read ends the input
// as its end would.
#pragma once

#include <cstddef>

constexpr int kLineBufferSize = 80;   // a line read holds at most 79 bytes

// Forgets the streams of an earlier run in this process.
void StartTextFiles();

// Writes go to handle, or nowhere when it is negative (its open failed, and
// that failure is the opener's to note).  The streams never close a
// handle: whoever opened it does.
void StartOutput(int handle, const char *name);
void WriteBytes(const char *bytes, std::size_t count);
void WriteLineFeed();
void FlushOutput();
void EndOutput();                         // flushes, then writes nowhere
// The bytes the output stream started last has written to its file.
long long OutputLength();

void StartInput(int handle, const char *name);
void OpenStandardInput();
int ReadInputByte();                       // the next byte, or -1 at the end
int ReadLine(char line[kLineBufferSize]);  // bytes delivered, 0 when none
void EndInput();

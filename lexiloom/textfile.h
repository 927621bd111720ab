// Text-mode files: every stage reads and writes through these functions.
//
// Writing turns each line feed into the two bytes CR LF and changes no other
// byte.  Reading drops every CR wherever it stands and treats the first
// Ctrl-Z (0x1A) as the end of the input.  One file is open for writing and
// one for reading at a time, as the stages need no more.
//
// Nothing here stops the run: a failed create, write, close, open or read,
// standard input's read included, is noted as the run's failure (stages.h).
// A failed output stream skips its later writes; a failed read ends the
// input as its end would.
#pragma once

#include <cstddef>

constexpr int kLineBufferSize = 80;   // a line read holds at most 79 bytes

// Forgets the files and streams of an earlier run in this process.
void StartTextFiles();

// A stage file is made anew: the cleanup pass has just deleted its name,
// so whatever stands there now is not this run's and is left alone, and
// it is never read either (OpenInputFile).  The result replaces an earlier
// one in place, as a shell redirection does, wherever a link there points,
// but only as a regular file, and never one of the stage files made since
// StartTextFiles.
void CreateStageFile(const char *name);
void ReplaceOutputFile(const char *name);
void WriteBytes(const char *bytes, std::size_t count);
void WriteLineFeed();
void FlushOutput();
void CloseOutputFile();

// Fails for a name whose CreateStageFile failed since StartTextFiles, as
// whatever stands there is not this run's.
bool OpenInputFile(const char *name);
void OpenStandardInput();
int ReadInputByte();                       // the next byte, or -1 at the end
int ReadLine(char line[kLineBufferSize]);  // bytes delivered, 0 when none
void CloseInputFile();

int RemoveFile(const char *name);          // 0 when deleted, -1 when not

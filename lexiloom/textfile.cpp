#include "textfile.h"

#include "failure.h"
#include "system.h"

#include <cerrno>

namespace {

// Big enough for a whole window list and for the merged list of six
// distinct letters, so each is written with one system call.
constexpr std::size_t kOutputBufferSize = std::size_t{64} * 1024;
constexpr std::size_t kInputBufferSize = std::size_t{64} * 1024;

int outputHandle = -1;
const char *outputName;
bool outputFailed;
char outputBuffer[kOutputBufferSize];
std::size_t outputLength;
long long outputWritten;            // bytes handed to the file so far

int inputHandle = -1;
const char *inputName;
bool inputEnded;
unsigned char inputBuffer[kInputBufferSize];
std::size_t inputLength;
std::size_t inputPosition;

void FailOutput(const char *action)
{
    NoteFailure(action, outputName, errno);
    outputFailed = true;
    outputLength = 0;
}

bool RefillInput()
{
    long got = SystemRead(inputHandle, inputBuffer, sizeof inputBuffer);
    if (got < 0)
        NoteFailure("cannot read", inputName, errno);
    if (got <= 0) {
        inputEnded = true;
        return false;
    }
    inputLength = static_cast<std::size_t>(got);
    inputPosition = 0;
    return true;
}

// The next byte of the input, every CR dropped; -1 at the end, and from the
// first Ctrl-Z on.  ReadLine calls it once for every byte it reads, so it
// is inline there: a call per byte would cost an eighth of a run's
// instructions.
inline int NextInputByte()
{
    for (;;) {
        if (inputPosition == inputLength && (inputEnded || !RefillInput()))
            return -1;
        unsigned char c = inputBuffer[inputPosition++];
        if (c == 0x1A) {
            inputEnded = true;
            inputPosition = inputLength;
            return -1;
        }
        if (c != '\r')
            return c;
    }
}

} // namespace

void StartTextFiles()
{
    outputHandle = -1;
    outputWritten = 0;
    outputFailed = false;
    outputLength = 0;
    inputHandle = -1;
    inputEnded = false;
    inputLength = 0;
    inputPosition = 0;
}

void StartOutput(int handle, const char *name)
{
    outputHandle = handle;
    outputName = name;
    outputLength = 0;
    outputWritten = 0;
    outputFailed = handle < 0;
}

void WriteBytes(const char *bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count && !outputFailed; i++) {
        // Room for a CR LF pair keeps the translation simple.
        if (outputLength + 2 > sizeof outputBuffer)
            FlushOutput();
        if (bytes[i] == '\n')
            outputBuffer[outputLength++] = '\r';
        outputBuffer[outputLength++] = bytes[i];
    }
}

void WriteLineFeed()
{
    WriteBytes("\n", 1);
}

void FlushOutput()
{
    std::size_t done = 0;
    // A failed write empties the buffer, which ends the loop.
    while (done < outputLength) {
        long put = SystemWrite(outputHandle, outputBuffer + done, outputLength - done);
        if (put <= 0) {
            if (put == 0)
                errno = ENOSPC;
            FailOutput("cannot write");
        } else {
            done += static_cast<std::size_t>(put);
            outputWritten += put;
        }
    }
    outputLength = 0;
}

void EndOutput()
{
    if (outputHandle >= 0)
        FlushOutput();
    outputHandle = -1;
}

long long OutputLength()
{
    return outputWritten;
}

void StartInput(int handle, const char *name)
{
    inputHandle = handle;
    inputName = name;
    inputEnded = false;
    inputLength = 0;
    inputPosition = 0;
}

void OpenStandardInput()
{
    StartInput(SystemStandardInput(), "standard input");
}

int ReadInputByte()
{
    return NextInputByte();
}

int ReadLine(char line[kLineBufferSize])
{
    int length = 0;
    while (length < kLineBufferSize - 1) {
        int c = NextInputByte();
        if (c < 0)
            break;
        line[length++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    line[length] = '\0';
    return length;
}

void EndInput()
{
    inputHandle = -1;
}

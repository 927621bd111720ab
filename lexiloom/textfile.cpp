#include "textfile.h"

#include "system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Big enough for a whole window list and for the merged list of six
// distinct letters, so each is written with one system call.
constexpr std::size_t kOutputBufferSize = 64 * 1024;
constexpr std::size_t kInputBufferSize = 64 * 1024;

int outputHandle = -1;
const char *outputName;
bool outputFailed;
char outputBuffer[kOutputBufferSize];
std::size_t outputLength;

constexpr const char *kStandardInputName = "standard input";

int inputHandle = -1;
const char *inputName;              // kStandardInputName or a file's
bool inputEnded;
unsigned char inputBuffer[kInputBufferSize];
std::size_t inputLength;
std::size_t inputPosition;

const char *failedAction;
const char *failedName;
int failedError;

void FailOutput(const char *action)
{
    NoteFailure(action, outputName, errno);
    outputFailed = true;
    outputLength = 0;
}

void StartInput(int handle, const char *name)
{
    inputHandle = handle;
    inputName = name;
    inputEnded = false;
    inputLength = 0;
    inputPosition = 0;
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
// first Ctrl-Z on.  Inline, as it runs once for every byte read.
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

void StartOutput(int handle, const char *name)
{
    outputHandle = handle;
    outputName = name;
    outputLength = 0;
    outputFailed = false;
    if (handle < 0)
        FailOutput("cannot create");
}

} // namespace

void CreateOutputFile(const char *name)
{
    StartOutput(SystemCreateNew(name), name);
}

void ReplaceOutputFile(const char *name)
{
    StartOutput(SystemCreate(name), name);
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
        }
    }
    outputLength = 0;
}

void CloseOutputFile()
{
    if (outputHandle < 0)
        return;
    FlushOutput();
    if (SystemClose(outputHandle) != 0)
        FailOutput("cannot close");
    outputHandle = -1;
}

bool OpenInputFile(const char *name)
{
    int handle = SystemOpen(name);
    if (handle < 0) {
        NoteFailure("cannot open", name, errno);
        return false;
    }
    StartInput(handle, name);
    return true;
}

void OpenStandardInput()
{
    StartInput(SystemStandardInput(), kStandardInputName);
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

void CloseInputFile()
{
    // Standard input stays open: it belongs to whoever started us.
    if (inputName != kStandardInputName && SystemClose(inputHandle) != 0)
        NoteFailure("cannot close", inputName, errno);
    inputHandle = -1;
}

int RemoveFile(const char *name)
{
    return SystemRemove(name) == 0 ? 0 : -1;
}

void NoteFailure(const char *action, const char *name, int error)
{
    if (failedName != nullptr)
        return;
    failedAction = action;
    failedName = name;
    failedError = error;
}

bool ReportFailure()
{
    if (failedName == nullptr)
        return false;
    std::fprintf(stderr, "lexiloom: %s %s: %s\n", failedAction, failedName,
                 std::strerror(failedError));
    return true;
}

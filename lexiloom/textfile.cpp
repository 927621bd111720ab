#include "textfile.h"

#include "stages.h"
#include "system.h"

#include <cerrno>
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

// The stage files created since StartTextFiles, by name: which file each
// is, or why it could not be made.  A run makes eleven.
constexpr int kMostStageFiles = 16;

struct StageFile {
    const char *name;
    bool made;
    SystemFileId id;
    int error;                      // why not made
};

StageFile stageFiles[kMostStageFiles];
int stageFileCount;

StageFile *FindStageFile(const char *name)
{
    for (int i = 0; i < stageFileCount; i++)
        if (std::strcmp(stageFiles[i].name, name) == 0)
            return &stageFiles[i];
    return nullptr;
}

// Remembers how the latest creation of a stage file went.  Beyond the
// table's size (only callers that never start a run get there) names go
// unremembered.
void NoteStageFile(const char *name, bool made, const SystemFileId &id)
{
    StageFile *file = FindStageFile(name);
    if (file == nullptr && stageFileCount < kMostStageFiles)
        file = &stageFiles[stageFileCount++];
    if (file != nullptr)
        *file = {name, made, id, made ? 0 : errno};
}

bool IsStageFile(const SystemFileId &id)
{
    for (int i = 0; i < stageFileCount; i++)
        if (stageFiles[i].made && stageFiles[i].id.volume == id.volume && stageFiles[i].id.index == id.index)
            return true;
    return false;
}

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

void StartTextFiles()
{
    outputHandle = -1;
    outputFailed = false;
    outputLength = 0;
    inputHandle = -1;
    inputEnded = false;
    inputLength = 0;
    inputPosition = 0;
    stageFileCount = 0;
}

void CreateStageFile(const char *name)
{
    SystemFileId id{};
    int handle = SystemCreateExclusive(name, &id);
    NoteStageFile(name, handle >= 0, id);
    StartOutput(handle, name);
}

// Were the result one of the run's own stage files (a link to one, say),
// the final cleanup would delete it with the merge in it: it is refused as
// a name that is taken.  Being emptied by the open loses nothing, as the
// merge would have nowhere to go.
void ReplaceOutputFile(const char *name)
{
    SystemFileId id{};
    int handle = SystemCreateOrTruncate(name, &id);
    if (handle >= 0 && IsStageFile(id)) {
        SystemClose(handle);
        errno = EEXIST;
        handle = -1;
    }
    StartOutput(handle, name);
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
    const StageFile *refused = FindStageFile(name);
    int handle = -1;
    if (refused != nullptr && !refused->made)
        errno = refused->error;
    else
        handle = SystemOpenRegularFile(name);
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

// The run driver: read the word, run the stages in order, clean up.
#include "stages.h"

#include "failure.h"
#include "stagefiles.h"
#include "system.h"
#include "textfile.h"

#include <cerrno>
#include <cstring>

char wordBuffer[kWordBufferSize];

namespace {

// Everything a run keeps is set here, as at program start.
void StartRun()
{
    std::memset(wordBuffer, 0, sizeof wordBuffer);
    StartFailures();
    StartTextFiles();
}

// A carriage return is white space too, but it never gets here: the text
// reader drops it wherever it stands.
bool IsWordSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

// Reads one whitespace-delimited word.  The first byte of the word is kept
// even when it is a zero byte; a later zero byte ends the word like
// whitespace.  A longer word keeps its first seven characters and the rest
// is left unread, so no input can run past the buffer.
void ReadWord()
{
    OpenStandardInput();
    int c = ReadInputByte();
    while (c >= 0 && IsWordSpace(c))
        c = ReadInputByte();
    int length = 0;
    while (c >= 0 && length < kWordBufferSize - 1) {
        wordBuffer[length++] = static_cast<char>(c);
        c = ReadInputByte();
        if (c == 0 || IsWordSpace(c))
            break;
    }
    wordBuffer[length] = '\0';
    EndInput();
}

// Deletes the merged list's draft, the window lists and then the
// arrangement list, ignoring every failure; yields the result of the last
// deletion: 0, or -1 with errno set.
int DeleteStageFiles()
{
    SystemRemove(kMergedDraft);
    for (const WindowPass &pass : kWindowPasses)
        SystemRemove(pass.fileName);
    return SystemRemove(kArrangementList) == 0 ? 0 : -1;
}

// Runs in one folder share the stage file names, so each takes the
// folder's lock for its stages.  It is taken once the word is in: a run
// still waiting for its word holds nothing up.  A run that cannot have it
// in time gives up before it touches a file.
int RunGenerator(int lockWaitMilliseconds)
{
    StartRun();
    ReadWord();
    if (!SystemLockFolder(lockWaitMilliseconds)) {
        NoteFailureWithReason("cannot lock", "the current folder", "held by another process");
        ReportFailure();
        return -1;
    }
    DeleteStageFiles();
    StartStageFiles();
    WriteArrangementList();
    for (const WindowPass &pass : kWindowPasses)
        WriteWindowList(pass.first, pass.end, pass.fileName);
    WriteMergedList();
    ReleaseStageFiles();
    if (DeleteStageFiles() != 0)
        NoteFailure("cannot delete", kArrangementList, errno);
    SystemUnlockFolder();
    return ReportFailure() ? -1 : 0;
}

// The run driver: read the word, run the stages in order, clean up.
#include "stages.h"

#include "system.h"
#include "textfile.h"

#include <cerrno>

char wordBuffer[kWordBufferSize];

namespace {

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
    CloseInputFile();
}

// Deletes the window lists and then the arrangement list, ignoring every
// failure; yields the result of the last deletion.
int DeleteStageFiles()
{
    for (const WindowPass &pass : kWindowPasses)
        RemoveFile(pass.fileName);
    return RemoveFile(kArrangementList);
}

// Runs in one folder share the stage file names, so each takes the
// folder's lock for its stages.  It is taken once the word is in: a run
// still waiting for its word holds nothing up.
int RunGenerator()
{
    ReadWord();
    SystemLockFolder();
    DeleteStageFiles();
    WriteArrangementList();
    for (const WindowPass &pass : kWindowPasses)
        WriteWindowList(pass.first, pass.end, pass.fileName);
    WriteMergedList();
    if (DeleteStageFiles() != 0)
        NoteFailure("cannot delete", kArrangementList, errno);
    SystemUnlockFolder();
    return ReportFailure() ? -1 : 0;
}

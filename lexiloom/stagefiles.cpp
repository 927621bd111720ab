#include "stagefiles.h"

#include "failure.h"
#include "system.h"
#include "textfile.h"

#include <cerrno>
#include <cstring>

namespace {

// The stage files created since StartStageFiles, by name.  A run makes
// twelve.
constexpr int kMostStageFiles = 16;

struct StageFile {
    const char *name;
    int handle;                     // held open by the run, or -1
    SystemFileId id;                // which file the held handle is
    int error;                      // why its create failed, or 0
};

StageFile stageFiles[kMostStageFiles];
int stageFileCount;

// What stood at the result's name when it was checked.
SystemTarget resultTarget;

StageFile *FindStageFile(const char *name)
{
    for (int i = 0; i < stageFileCount; i++)
        if (std::strcmp(stageFiles[i].name, name) == 0)
            return &stageFiles[i];
    return nullptr;
}

bool SameFile(const SystemFileId &a, const SystemFileId &b)
{
    return a.volume == b.volume && a.index == b.index;
}

bool IsHeldStageFile(const SystemFileId &id)
{
    for (int i = 0; i < stageFileCount; i++)
        if (stageFiles[i].handle >= 0 && SameFile(stageFiles[i].id, id))
            return true;
    return false;
}

// Closes a held stage file; false, with the failure noted, when the close
// reports one.
bool ReleaseStageFile(StageFile &file)
{
    bool closed = file.handle < 0 || SystemClose(file.handle) == 0;
    if (!closed)
        NoteFailure("cannot close", file.name, errno);
    file.handle = -1;
    return closed;
}

// Were the result one of the run's own stage files (a link to one, say),
// the final cleanup would delete it with the merge in it: it is refused as
// a name that is taken.
bool RefusedAsStageFile(const SystemFileId &id)
{
    if (!IsHeldStageFile(id))
        return false;
    errno = EEXIST;
    return true;
}

// Through a link, the draft is read back and written again as text, which
// gives back its bytes exactly: the merge wrote only whole text, with no
// lone CR, no Ctrl-Z and no zero byte in it.
void CopyThroughLink(const char *draft, const char *name)
{
    SystemFileId id{};
    int handle = SystemCreateOrTruncate(name, &id);
    if (handle >= 0 && IsHeldStageFile(id)) {
        SystemClose(handle);
        errno = EEXIST;
        handle = -1;
    }
    if (handle < 0) {
        NoteFailure("cannot create", name, errno);
        return;
    }
    char line[kLineBufferSize];
    StartOutput(handle, name);
    if (OpenStageFile(draft)) {
        int length;
        while ((length = ReadLine(line)) > 0)
            WriteBytes(line, static_cast<std::size_t>(length));
        EndInput();
    }
    EndOutput();
    if (SystemClose(handle) != 0)
        NoteFailure("cannot close", name, errno);
}

} // namespace

void StartStageFiles()
{
    stageFileCount = 0;
}

void CreateStageFile(const char *name)
{
    SystemFileId id{};
    int handle = SystemCreateExclusive(name, &id);
    int error = handle < 0 ? errno : 0;
    StageFile *file = FindStageFile(name);
    if (file == nullptr && stageFileCount < kMostStageFiles)
        file = &stageFiles[stageFileCount++];
    // A file beyond the table could not be held, and so never read back:
    // refused as one too many (only callers that make more than a run's
    // twelve get here).
    if (file == nullptr && handle >= 0) {
        SystemClose(handle);
        error = EMFILE;
        handle = -1;
    }
    if (handle < 0)
        NoteFailure("cannot create", name, error);
    if (file != nullptr)
        *file = {name, handle, id, error};
    StartOutput(handle, name);
}

bool OpenStageFile(const char *name)
{
    StageFile *file = FindStageFile(name);
    if (file == nullptr || file->handle < 0) {
        NoteFailure("cannot open", name, file == nullptr ? ENOENT : file->error);
        return false;
    }
    if (SystemRewind(file->handle) != 0) {
        NoteFailure("cannot open", name, errno);
        return false;
    }
    StartInput(file->handle, name);
    return true;
}

void ReleaseStageFiles()
{
    for (int i = 0; i < stageFileCount; i++)
        ReleaseStageFile(stageFiles[i]);
}

bool CheckResultFile(const char *name)
{
    if (SystemExamineTarget(name, &resultTarget) == 0
        && !(resultTarget.exists && RefusedAsStageFile(resultTarget.id)))
        return true;
    NoteFailure("cannot create", name, errno);
    return false;
}

// The draft is closed before it is put in place: a close can still report
// a write that failed, and Windows renames no file that is open.
void ReplaceResultFile(const char *draft, const char *name)
{
    StageFile *file = FindStageFile(draft);
    if (HasFailed() || file == nullptr)
        return;
    if (resultTarget.isLink) {
        CopyThroughLink(draft, name);
        return;
    }
    if (SystemTakeMode(file->handle, resultTarget) != 0 || !ReleaseStageFile(*file)
        || SystemReplace(draft, name) != 0)
        NoteFailure("cannot replace", name, errno);
}

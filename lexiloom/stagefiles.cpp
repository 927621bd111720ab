#include "stagefiles.h"

#include "failure.h"
#include "stages.h"
#include "system.h"
#include "textfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// The stage files created since StartStageFiles, by name: the arrangement
// list, the window lists and the merged list's draft.
constexpr int kStageFileCount = static_cast<int>(std::size(kWindowPasses)) + 2;

struct StageFile {
    const char *name;
    int handle;                     // held open by the run, or -1
    SystemFileId id;                // which file the held handle is
};

StageFile stageFiles[kStageFileCount];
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

// The arrangement list is the first file a run makes: when the folder
// refuses it, the folder is what cannot be written, and the one line names
// the folder rather than a file the user never asked for.
void NoteCreateFailure(const char *name, int error)
{
    bool folderRefuses = error == EACCES || error == EROFS || error == EPERM;
    if (folderRefuses && std::strcmp(name, kArrangementList) == 0)
        NoteFailure("cannot write in", "the current folder", error);
    else
        NoteFailure("cannot create", name, error);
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

bool IsStageName(const char *name)
{
    if (std::strcmp(name, kArrangementList) == 0 || std::strcmp(name, kMergedDraft) == 0)
        return true;
    for (const WindowPass &pass : kWindowPasses)
        if (std::strcmp(name, pass.fileName) == 0)
            return true;
    return false;
}

const char *LastName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

// Were the result one of the run's own stage files (a link to one, say),
// the final cleanup would delete it with the merge in it: it is refused as
// a name that is taken, whether the run holds the file there now or
// another process has put one at that name.
bool RefusedAsStageFile(const SystemTarget &target)
{
    bool taken = (target.exists && IsHeldStageFile(target.id))
                 || (target.isLink && target.inCurrentFolder && IsStageName(LastName(target.path)));
    if (taken)
        errno = EEXIST;
    return taken;
}

// The draft's bytes, from its start, written through handle as name's.
// The draft is read and written again as text, which gives back its bytes
// exactly: the merge wrote only whole text, with no lone CR, no Ctrl-Z and
// no zero byte in it.
bool CopyDraft(const char *draft, int handle, const char *name)
{
    char line[kLineBufferSize];
    StartOutput(handle, name);
    if (OpenStageFile(draft)) {
        int length;
        while ((length = ReadLine(line)) > 0)
            WriteBytes(line, static_cast<std::size_t>(length));
        EndInput();
    }
    EndOutput();
    return !HasFailed();
}

enum class Placement { Done, Failed, InPlace };

// Puts a whole draft in the result's place: dressed as the earlier file
// was, flushed, closed (a close can still report a write that failed, and
// Windows renames no file that is open), renamed over it, and the folder
// flushed.  InPlace, with the draft still open, where a new file cannot
// stand for the earlier one.
Placement PutDraftInPlace(StageFile &draft, const char *name)
{
    int dressed = SystemDressDraft(draft.handle, resultTarget);
    if (dressed == 1)
        return Placement::InPlace;
    if (dressed != 0 || SystemFlush(draft.handle) != 0) {
        NoteFailure("cannot replace", name, errno);
        return Placement::Failed;
    }
    if (!ReleaseStageFile(draft))
        return Placement::Failed;
    if (SystemReplace(draft.name, resultTarget) != 0) {
        NoteFailure("cannot replace", name, errno);
        return Placement::Failed;
    }
    if (SystemFlushFolder(resultTarget) != 0)
        NoteFailure("cannot flush", name, errno);
    return Placement::Done;
}

// Refusals of a draft beside the file a link leads to that writing in
// place gets round: its folder cannot be written, or the name is taken.
bool IsRefusedHere(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == EEXIST || error == ENAMETOOLONG;
}

// Where complete.txt is a link, the link stays and the file it leads to
// is replaced, by a draft of its own made beside it: that file's name with
// ".new" added.
Placement ReplaceThroughLink(const StageFile &draft, const char *name)
{
    static char besideName[kSystemPathSize];
    int length = std::snprintf(besideName, sizeof besideName, "%s.new", resultTarget.path);
    StageFile beside = {besideName, -1, {}};
    if (length > 0 && static_cast<std::size_t>(length) < sizeof besideName)
        beside.handle = SystemCreateExclusive(besideName, &beside.id);
    else
        errno = ENAMETOOLONG;
    if (beside.handle < 0) {
        if (resultTarget.exists && IsRefusedHere(errno))
            return Placement::InPlace;
        NoteFailure("cannot create", name, errno);
        return Placement::Failed;
    }
    Placement placement = CopyDraft(draft.name, beside.handle, name) ? PutDraftInPlace(beside, name)
                                                                     : Placement::Failed;
    if (placement != Placement::Done) {
        ReleaseStageFile(beside);
        SystemRemove(besideName);
    }
    return placement;
}

// The earlier file written over in place, through the handle its check
// holds: every name, owner and attribute stays.  Room for the whole result
// is set aside first, so that a full disk leaves the earlier result as it
// was; then the draft is copied over it, the rest cut off and the file
// flushed.
void WriteInPlace(const StageFile &draft, long long size, const char *name)
{
    SystemFileId id{};
    int handle = SystemOpenInPlace(&resultTarget, &id);
    if (handle >= 0 && IsHeldStageFile(id)) {
        SystemClose(handle);
        errno = EEXIST;
        handle = -1;
    }
    if (handle < 0) {
        NoteFailure("cannot create", name, errno);
        return;
    }
    if (SystemReserve(handle, size) != 0)
        NoteFailure("cannot replace", name, errno);
    else if (CopyDraft(draft.name, handle, name) && SystemCut(handle, size) != 0)
        NoteFailure("cannot write", name, errno);
    else if (!HasFailed() && SystemFlush(handle) != 0)
        NoteFailure("cannot flush", name, errno);
    if (SystemClose(handle) != 0)
        NoteFailure("cannot close", name, errno);
}

} // namespace

void StartStageFiles()
{
    stageFileCount = 0;
}

// A name beyond the record could not be held, and so never read back: it
// is refused as one too many.  A run makes each of its stage files once.
void CreateStageFile(const char *name)
{
    SystemFileId id{};
    int handle = -1;
    errno = EMFILE;
    if (stageFileCount < kStageFileCount)
        handle = SystemCreateExclusive(name, &id);
    if (handle < 0)
        NoteCreateFailure(name, errno);
    else
        stageFiles[stageFileCount++] = {name, handle, id};
    StartOutput(handle, name);
}

bool OpenStageFile(const char *name)
{
    StageFile *file = FindStageFile(name);
    if (file == nullptr || file->handle < 0) {
        NoteFailure("cannot open", name, ENOENT);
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
    if (SystemExamineTarget(name, &resultTarget) == 0 && !RefusedAsStageFile(resultTarget))
        return true;
    NoteFailure("cannot create", name, errno);
    SystemForgetTarget(&resultTarget);
    return false;
}

// Nothing is put in place after a failure: the result stays as it was.
void ReplaceResultFile(const char *draft, const char *name)
{
    // The merge's output stream, just ended, wrote the draft.
    long long size = OutputLength();
    // Without a failure the draft was made, so the record has it.
    if (!HasFailed()) {
        StageFile &file = *FindStageFile(draft);
        Placement placement = resultTarget.isLink ? ReplaceThroughLink(file, name) : PutDraftInPlace(file, name);
        if (placement == Placement::InPlace)
            WriteInPlace(file, size, name);
    }
    SystemForgetTarget(&resultTarget);
}

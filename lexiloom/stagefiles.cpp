#include "stagefiles.h"

#include "failure.h"
#include "system.h"
#include "textfile.h"

#include <cerrno>
#include <cstring>

namespace {

// The stage files created since StartStageFiles, by name.  A run makes
// eleven; beyond the table's size (only callers that never start a run get
// there) names go unremembered and their files are not held.
constexpr int kMostStageFiles = 16;

struct StageFile {
    const char *name;
    int handle;                     // held open by the run, or -1
    SystemFileId id;                // which file the held handle is
    int error;                      // why its create failed, or 0
    bool replaced;                  // found to be another file since
};

StageFile stageFiles[kMostStageFiles];
int stageFileCount;
bool holdingStageFiles;

constexpr const char *kReplacedReason = "replaced by another file since it was written";

StageFile *FindStageFile(const char *name)
{
    for (int i = 0; i < stageFileCount; i++)
        if (std::strcmp(stageFiles[i].name, name) == 0)
            return &stageFiles[i];
    return nullptr;
}

StageFile *AddStageFile(const char *name)
{
    StageFile *file = FindStageFile(name);
    if (file == nullptr && stageFileCount < kMostStageFiles)
        file = &stageFiles[stageFileCount++];
    return file;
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

// A stage file whose create failed, or that was found replaced, is not
// read again.
bool IsRefused(const StageFile *file)
{
    return file != nullptr && (file->replaced || file->error != 0);
}

void NoteRefusal(const StageFile &file)
{
    if (file.replaced)
        NoteFailureWithReason("cannot open", file.name, kReplacedReason);
    else
        NoteFailure("cannot open", file.name, file.error);
}

} // namespace

void StartStageFiles()
{
    stageFileCount = 0;
    holdingStageFiles = true;
}

void CreateStageFile(const char *name)
{
    SystemFileId id{};
    int handle = SystemCreateExclusive(name, &id);
    int error = handle < 0 ? errno : 0;
    if (handle < 0)
        NoteFailure("cannot create", name, error);
    StageFile *file = AddStageFile(name);
    bool held = file != nullptr && holdingStageFiles && handle >= 0;
    if (file != nullptr)
        *file = {name, held ? handle : -1, id, error, false};
    StartOutput(handle, name, held);
}

// Were the result one of the run's own stage files (a link to one, say),
// the final cleanup would delete it with the merge in it: it is refused as
// a name that is taken.  Being emptied by the open loses nothing, as the
// merge would have nowhere to go.
void CreateResultFile(const char *name)
{
    SystemFileId id{};
    int handle = SystemCreateOrTruncate(name, &id);
    if (handle >= 0 && IsHeldStageFile(id)) {
        SystemClose(handle);
        errno = EEXIST;
        handle = -1;
    }
    if (handle < 0)
        NoteFailure("cannot create", name, errno);
    StartOutput(handle, name, false);
}

// A held stage file cannot be deleted and made again under the same
// identity, so a different identity at the name means another file.
bool OpenStageFile(const char *name)
{
    StageFile *file = FindStageFile(name);
    if (IsRefused(file)) {
        NoteRefusal(*file);
        return false;
    }
    SystemFileId id{};
    int handle = SystemOpenRegularFile(name, &id);
    if (handle < 0) {
        NoteFailure("cannot open", name, errno);
        return false;
    }
    if (file != nullptr && file->handle >= 0 && !SameFile(file->id, id)) {
        SystemClose(handle);
        file->replaced = true;
        NoteRefusal(*file);
        return false;
    }
    StartInput(handle, name);
    return true;
}

void ReleaseStageFiles()
{
    for (int i = 0; i < stageFileCount; i++) {
        StageFile &file = stageFiles[i];
        if (file.handle >= 0 && SystemClose(file.handle) != 0)
            NoteFailure("cannot close", file.name, errno);
        file.handle = -1;
    }
    holdingStageFiles = false;
}

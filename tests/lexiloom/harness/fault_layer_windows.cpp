// The fault layer's stand-ins for the Windows table, and its call table.  Each makes the real
// call unless it is the one to fail; a failed close still closes, as the
// handle is gone whatever the call reports.
#include "fault_layer.h"

#include "system.h"
#include "system_calls_windows.h"

#include <cerrno>
#include <cstdlib>
#include <io.h>
#include <map>
#include <set>
#include <fcntl.h>

namespace {

// Win32 handles and C runtime handles share the log's handle numbers.
constexpr long long kWin32 = 1LL << 40;

// C runtime handles are ints and so stay below 2^40, which keeps the two sorts apart in one map:
// runtime handle 4 has key 4, while Win32 handle 4 has key 1099511627780.
long long KeyOf(HANDLE handle)
{
    return kWin32 + static_cast<long long>(reinterpret_cast<std::intptr_t>(handle));
}

// The Win32 handles under C runtime handles, as _get_osfhandle gave them.
std::map<long long, int> underlying;

// What the layer knows of a handle, through the C runtime handle a Win32
// one lies under; handle 0, never given out by the layer, is standard
// input.
HeldHandle HandleOfKey(long long key)
{
    // Only Win32 handles that came from _get_osfhandle are found here. A runtime handle, or the
    // key of the folder or the mutex, passes through unchanged and is looked up as it is.
    auto below = underlying.find(key);
    if (below != underlying.end())
        key = below->second;
    HeldHandle known = HandleOf(key);
    if (known.kind == HandleKind::Unknown && key == 0)
        known.kind = HandleKind::StandardInput;
    return known;
}

BOOL FailWin32(const FaultWay &way)
{
    SetLastError(static_cast<DWORD>(way.error));
    return FALSE;
}

// Another program holding one file, as a Held way starts it: each call of
// its kind on that file is refused with its error while calls are left,
// until the run makes that call on another file, having given up on this
// one (a holder that outlasts its wait holds the file no longer than the
// run needs it).
// holding says whether the latest of them was, which is what the file's
// attributes show of a name pending deletion.
struct Holder {
    CallKind kind = CallKind::Open;
    std::string file;
    long left = 0;
    DWORD error = 0;
    bool holding = false;
};
Holder holder;

bool IsHeld(CallKind kind, const std::string &file, bool strikes, const FaultWay &way)
{
    if (strikes && way.mode == FaultMode::Held)
        holder = {kind, file, way.times, static_cast<DWORD>(way.error), false};
    if (holder.kind == kind && holder.file != file)
        holder.left = 0;
    if (holder.kind != kind || holder.file != file)
        return false;
    holder.holding = holder.left > 0;
    if (holder.holding)
        holder.left--;
    return holder.holding;
}

bool IsPendingDeletion(const std::string &file)
{
    return holder.holding && holder.error == ERROR_ACCESS_DENIED && holder.file == file;
}

// A C runtime call on file: refused by a holder (EACCES, with the Win32
// error in _doserrno, as the C runtime maps it), failed as way says (with
// no Win32 error behind it), or made by call().
template <typename Call>
int CrtCallOrFail(CallKind kind, const std::string &file, bool strikes, const FaultWay &way, Call call)
{
    if (IsHeld(kind, file, strikes, way)) {
        _doserrno = holder.error;
        errno = EACCES;
        return -1;
    }
    if (strikes) {
        _doserrno = 0;
        return FailWith(way);
    }
    return call();
}

// A Win32 call on file: refused by a holder, failed as way says, or made
// by call().
template <typename Call>
BOOL Win32CallOrFail(CallKind kind, const std::string &file, long *number, Call call)
{
    FaultWay way;
    bool strikes = Strikes(kind, number, &way);
    if (IsHeld(kind, file, strikes, way)) {
        SetLastError(holder.error);
        return FALSE;
    }
    return strikes ? FailWin32(way) : call();
}

// A Win32 call made by call(), or failed with way's error and failed as
// its result.
template <typename Value, typename Call>
Value CallOrFail(CallKind kind, long *number, Value failed, Call call)
{
    // The failure value is the function's own: FALSE, INVALID_HANDLE_VALUE or null. When the fault
    // strikes, call() is not run at all, so the system sees nothing of it. The number is set in
    // both cases, since the caller logs it either way.
    FaultWay way;
    if (!Strikes(kind, number, &way))
        return call();
    FailWin32(way);
    return failed;
}

// A call on a handle the layer knows, logged with what the handle is.
void LogOn(CallKind kind, long number, const HeldHandle &of, long long result, FileAction action)
{
    LogCall({.kind = kind, .number = number, .file = of.file, .handle = of.kind, .result = result,
             .action = action});
}

// The open handles whose type check has been made: a later call on the
// draft's handle is the one that dresses it, to replace the result.
std::set<int> typeChecked;

// Fixed descriptions for the lock's calls, which are logged even when they fail and so have no
// handle to look up. Their file names also serve in the messages about handles left open.
const HeldHandle kFolder{"the folder", FileAction::None, HandleKind::Folder};
const HeldHandle kMutex{"the folder's mutex", FileAction::None, HandleKind::Mutex};

int OpenStandIn(const char *name, int flags, int share, int mode)
{
    long number;
    FaultWay way;
    bool creates = (flags & _O_CREAT) != 0;
    FileAction action = creates ? FileAction::Create : FileAction::Open;
    bool strikes = Strikes(CallKind::Open, &number, &way);
    int handle = CrtCallOrFail(CallKind::Open, name, strikes, way,
                               [&] { return kRealWindowsCalls.open(name, flags, share, mode); });
    if (handle >= 0)
        NoteHandleGiven(handle, name, action);
    LogCall({.kind = CallKind::Open, .number = number, .file = name, .starts = true, .givenFor = action,
             .result = handle, .action = action});
    return handle;
}

int ReadStandIn(int handle, void *buffer, unsigned count)
{
    // The handle is looked up through HandleOfKey rather than HandleOf so that handle 0 is logged
    // as standard input. The lambda takes its own byte count because a short transfer asks the
    // real call for one byte, whatever count says. The result is at most count or -1.
    return static_cast<int>(StandInTransfer(CallKind::Read, HandleOfKey(handle), count, FileAction::Read, [&](std::size_t bytes) {
        return kRealWindowsCalls.read(handle, buffer, static_cast<unsigned>(bytes));
    }));
}

int WriteStandIn(int handle, const void *buffer, unsigned count)
{
    return static_cast<int>(StandInTransfer(CallKind::Write, HandleOfKey(handle), count, FileAction::Write, [&](std::size_t bytes) {
        return kRealWindowsCalls.write(handle, buffer, static_cast<unsigned>(bytes));
    }));
}

int CloseStandIn(int handle)
{
    typeChecked.erase(handle);
    return StandInClose(CallKind::Close, handle, FileAction::Close, [&] { return kRealWindowsCalls.close(handle); });
}

int UnlinkStandIn(const char *name)
{
    long number;
    FaultWay way;
    bool strikes = Strikes(CallKind::Unlink, &number, &way);
    int result = CrtCallOrFail(CallKind::Unlink, name, strikes, way, [&] { return kRealWindowsCalls.unlink(name); });
    LogCall({.kind = CallKind::Unlink, .number = number, .file = name, .result = result,
             .action = FileAction::Delete});
    return result;
}

std::intptr_t GetOsHandleStandIn(int handle)
{
    long number;
    FaultWay way;
    std::intptr_t file = Strikes(CallKind::GetOsHandle, &number, &way) ? FailWith(way)
                                                                       : kRealWindowsCalls.getOsHandle(handle);
    if (file != -1)
        underlying[KeyOf(reinterpret_cast<HANDLE>(file))] = handle;
    HeldHandle of = HandleOfKey(handle);
    bool dresses = !typeChecked.insert(handle).second && of.file == kDraftName;
    if (dresses)
        LogCall({.kind = CallKind::GetOsHandle, .number = number, .file = kCompleteName,
                 .result = file == -1 ? -1 : 0, .action = FileAction::Replace});
    else
        LogOn(CallKind::GetOsHandle, number, of, file == -1 ? -1 : 0, of.action);
    return file;
}

long LseekStandIn(int handle, long offset, int origin)
{
    // StandInRewind logs each call as the start of a reading and ignores offset and origin, so
    // this fits only a table whose lseek is used for rewinds to the start.
    return static_cast<long>(
        StandInRewind(HandleOfKey(handle), [&] { return kRealWindowsCalls.lseek(handle, offset, origin); }));
}

// The attributes can be told the name is a reparse point (a link), which
// the result is then written through: to the same file, as no link is
// there.
DWORD GetFileAttributesStandIn(const char *name)
{
    long number;
    FaultWay way;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    bool strikes = Strikes(CallKind::GetFileAttributesA, &number, &way);
    if (IsPendingDeletion(name))
        SetLastError(ERROR_ACCESS_DENIED);
    else if (strikes && way.mode != FaultMode::Link)
        FailWin32(way);
    else
        attributes = kRealWindowsCalls.getFileAttributesA(name);
    if (strikes && way.mode == FaultMode::Link && attributes != INVALID_FILE_ATTRIBUTES)
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    LogCall({.kind = CallKind::GetFileAttributesA, .number = number, .file = name,
             .result = attributes == INVALID_FILE_ATTRIBUTES ? -1 : 0});
    return attributes;
}

// The calls that put the draft in the result's place, as the result's.
void LogReplacing(CallKind kind, long number, long long result)
{
    LogCall({.kind = kind, .number = number, .file = kCompleteName, .result = result,
             .action = FileAction::Replace});
}

// One of them made by call(), or refused or failed, and logged.
template <typename Call>
BOOL ReplacingCall(CallKind kind, Call call)
{
    long number;
    BOOL done = Win32CallOrFail(kind, kCompleteName, &number, call);
    LogReplacing(kind, number, done ? 0 : -1);
    return done;
}

BOOL MoveFileStandIn(const char *from, const char *to, DWORD flags)
{
    return ReplacingCall(CallKind::MoveFileExA, [&] { return kRealWindowsCalls.moveFileExA(from, to, flags); });
}

BOOL ReplaceFileStandIn(const char *replaced, const char *replacement, DWORD flags)
{
    return ReplacingCall(CallKind::ReplaceFileA,
                         [&] { return kRealWindowsCalls.replaceFileA(replaced, replacement, flags); });
}

// A full path can be one that does not fit.
DWORD GetFullPathStandIn(const char *name, DWORD size, char *path)
{
    long number;
    FaultWay way;
    DWORD length = 0;
    if (!Strikes(CallKind::GetFullPathNameA, &number, &way))
        length = kRealWindowsCalls.getFullPathNameA(name, size, path);
    else if (way.mode == FaultMode::Long)
        length = size;
    else
        FailWin32(way);
    LogReplacing(CallKind::GetFullPathNameA, number, length == 0 ? -1 : 0);
    return length;
}

BOOL SetFileInformationStandIn(HANDLE file, FILE_BASIC_INFO *information)
{
    return ReplacingCall(CallKind::SetFileInformationByHandle,
                         [&] { return kRealWindowsCalls.setFileInformationByHandle(file, information); });
}

// A look at the result before ReplaceFile, for a holder of it.
HANDLE CreateFileAStandIn(const char *name, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    long number;
    HANDLE opened = INVALID_HANDLE_VALUE;
    Win32CallOrFail(CallKind::CreateFileA, kCompleteName, &number, [&] {
        opened = kRealWindowsCalls.createFileA(name, access, share, disposition, flags);
        return opened != INVALID_HANDLE_VALUE;
    });
    if (opened != INVALID_HANDLE_VALUE)
        NoteHandleGiven(KeyOf(opened), kCompleteName, FileAction::None, HandleKind::Look);
    LogReplacing(CallKind::CreateFileA, number, opened == INVALID_HANDLE_VALUE ? -1 : 0);
    return opened;
}

// A pause between two tries passes at once: only what the run asks for
// counts.
void SleepStandIn(DWORD milliseconds)
{
    long number;
    FaultWay way;
    Strikes(CallKind::Sleep, &number, &way);
    LogCall({.kind = CallKind::Sleep, .number = number, .handle = HandleKind::Unknown,
             .count = static_cast<long long>(milliseconds)});
}

// CreateFileW opens the folder, for its lock.
HANDLE CreateFileStandIn(const wchar_t *name, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    long number;
    HANDLE opened = CallOrFail(CallKind::CreateFileW, &number, INVALID_HANDLE_VALUE, [&] {
        return kRealWindowsCalls.createFileW(name, access, share, disposition, flags);
    });
    // Noted under its Win32 key, as no runtime handle lies over it; CloseHandleStandIn releases
    // the same key.
    if (opened != INVALID_HANDLE_VALUE)
        NoteHandleGiven(KeyOf(opened), kFolder.file, FileAction::None, HandleKind::Folder);
    LogOn(CallKind::CreateFileW, number, kFolder, opened == INVALID_HANDLE_VALUE ? -1 : 0, FileAction::None);
    return opened;
}

DWORD GetFileTypeStandIn(HANDLE file)
{
    long number;
    FaultWay way;
    // The real type is asked for even when the fault strikes, and then replaced. A mode other than
    // Fifo gives a character device, Kill included, so no struck check passes as a disk file.
    DWORD type = kRealWindowsCalls.getFileType(file);
    if (Strikes(CallKind::GetFileType, &number, &way))
        type = way.mode == FaultMode::Fifo ? FILE_TYPE_PIPE : FILE_TYPE_CHAR;
    HeldHandle of = HandleOfKey(KeyOf(file));
    LogOn(CallKind::GetFileType, number, of, type, of.action);
    return type;
}

// The type check can be told the file is a folder, and the identity check
// that it is the file the first check of the run saw, a file that no one
// made, or one of another volume with the first file's number.
BOOL GetFileInformationStandIn(HANDLE file, BY_HANDLE_FILE_INFORMATION *information)
{
    static BY_HANDLE_FILE_INFORMATION first, last;
    long number;
    FaultWay way;
    bool fails = Strikes(CallKind::GetFileInformationByHandle, &number, &way);
    bool errs = fails && (way.mode == FaultMode::Error || way.mode == FaultMode::Kill);
    BOOL got = errs ? FailWin32(way)
                                            : kRealWindowsCalls.getFileInformationByHandle(file, information);
    HeldHandle of = HandleOfKey(KeyOf(file));
    // A run's first check: no stage file of this run has been made yet.
    if (number == 1) {
        first = *information;
        last = {};
    }
    if (fails && got && way.mode == FaultMode::LastStage && last.nFileIndexLow + last.nFileIndexHigh != 0) {
        information->dwVolumeSerialNumber = last.dwVolumeSerialNumber;
        information->nFileIndexHigh = last.nFileIndexHigh;
        information->nFileIndexLow = last.nFileIndexLow;
    }
    if (got && of.action == FileAction::Create)
        last = *information;
    if (fails && got) {
        if (way.mode == FaultMode::Folder)
            information->dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
        if (way.mode == FaultMode::Link)
            information->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        if (way.mode == FaultMode::Stage) {
            information->dwVolumeSerialNumber = first.dwVolumeSerialNumber;
            information->nFileIndexHigh = first.nFileIndexHigh;
            information->nFileIndexLow = first.nFileIndexLow;
        }
        if (way.mode == FaultMode::Foreign)
            information->nFileIndexLow = ~information->nFileIndexLow;
        if (way.mode == FaultMode::Twin) {
            information->dwVolumeSerialNumber = ~first.dwVolumeSerialNumber;
            information->nFileIndexHigh = first.nFileIndexHigh;
            information->nFileIndexLow = first.nFileIndexLow;
        }
    }
    LogOn(CallKind::GetFileInformationByHandle, number, of, got ? 0 : -1, of.action);
    return got;
}

DWORD GetFinalPathStandIn(HANDLE file, wchar_t *path, DWORD size, DWORD flags)
{
    long number;
    FaultWay way;
    // Zero is this function's own failure value, and stays when the call is struck with an error.
    DWORD length = 0;
    if (!Strikes(CallKind::GetFinalPathNameByHandleW, &number, &way))
        length = kRealWindowsCalls.getFinalPathNameByHandleW(file, path, size, flags);
    else if (way.mode == FaultMode::Long)
        length = size;
    else
        FailWin32(way);
    LogOn(CallKind::GetFinalPathNameByHandleW, number, kFolder, length, FileAction::None);
    return length;
}

HANDLE CreateMutexStandIn(const wchar_t *name)
{
    long number;
    // The cast makes the template's Value a HANDLE; a bare nullptr would make it std::nullptr_t,
    // which cannot hold the real call's result.
    HANDLE mutex = CallOrFail(CallKind::CreateMutexW, &number, static_cast<HANDLE>(nullptr),
                              [&] { return kRealWindowsCalls.createMutexW(name); });
    // A mutex that already existed also comes back as a valid handle, and counts as held by this
    // run just the same.
    if (mutex != nullptr)
        NoteHandleGiven(KeyOf(mutex), kMutex.file, FileAction::None, HandleKind::Mutex);
    LogOn(CallKind::CreateMutexW, number, kMutex, mutex == nullptr ? -1 : 0, FileAction::None);
    return mutex;
}

DWORD WaitStandIn(HANDLE object, DWORD milliseconds)
{
    long number;
    FaultWay way;
    DWORD waited;
    // The real wait is made only when no fault strikes. A struck call returns at once, whatever
    // the milliseconds, and only the plain failure sets the last error.
    if (!Strikes(CallKind::WaitForSingleObject, &number, &way))
        waited = kRealWindowsCalls.waitForSingleObject(object, milliseconds);
    else if (way.mode == FaultMode::Timeout)
        waited = WAIT_TIMEOUT;
    else if (way.mode == FaultMode::Abandoned)
        waited = WAIT_ABANDONED;
    else {
        FailWin32(way);
        waited = WAIT_FAILED;
    }
    LogOn(CallKind::WaitForSingleObject, number, kMutex, waited, FileAction::None);
    return waited;
}

BOOL ReleaseMutexStandIn(HANDLE mutex)
{
    long number;
    // When struck, the real release is not made, so the mutex stays as it was.
    BOOL released = CallOrFail(CallKind::ReleaseMutex, &number, FALSE,
                               [&] { return kRealWindowsCalls.releaseMutex(mutex); });
    LogOn(CallKind::ReleaseMutex, number, kMutex, released ? 0 : -1, FileAction::None);
    return released;
}

BOOL CloseHandleStandIn(HANDLE object)
{
    long number;
    FaultWay way;
    // Looked up before the release below, which erases the entry; afterwards the log could no
    // longer say what the handle was.
    HeldHandle of = HandleOfKey(KeyOf(object));
    bool fails = Strikes(CallKind::CloseHandle, &number, &way);
    BOOL closed = kRealWindowsCalls.closeHandle(object);
    NoteHandleReleased(KeyOf(object));
    // Set after the real close, which could otherwise overwrite the last error the fault is to
    // report.
    if (fails)
        closed = FailWin32(way);
    LogOn(CallKind::CloseHandle, number, of, closed ? 0 : -1,
          of.kind == HandleKind::File ? FileAction::Close : FileAction::None);
    return closed;
}

// A flush of the draft readies it to replace the result; one of the result
// written in place makes that durable.
int CommitStandIn(int handle)
{
    HeldHandle of = HandleOfKey(handle);
    FileAction action = of.file == kDraftName ? FileAction::Replace : FileAction::Flush;
    return StandInCall(CallKind::Commit, kCompleteName, action, [&] { return kRealWindowsCalls.commit(handle); });
}

} // namespace

// Read through the C runtime's own calls, not the layer's, which then
// rewinds the handle as it found it.
std::string BytesBehind(long long handle)
{
    int file = static_cast<int>(handle);
    long long at = _lseeki64(file, 0, SEEK_CUR);
    std::string bytes;
    char buffer[65536];
    int got;
    if (_lseeki64(file, 0, SEEK_SET) == 0)
        while ((got = _read(file, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, static_cast<std::size_t>(got));
    _lseeki64(file, at, SEEK_SET);
    return bytes;
}

// A holder that lets go after a few refusals, and one that outlasts the
// run's wait.
constexpr long kBriefHold = 3;
constexpr long kLastingHold = 100000;
const FaultWay kBriefSharingViolation{FaultMode::Held, ERROR_SHARING_VIOLATION, 0, kBriefHold};
const FaultWay kLastingSharingViolation{FaultMode::Held, ERROR_SHARING_VIOLATION, kSystemErrorHeldOpen, kLastingHold};

// One row a call.  MoveFileExA is failed with every Win32 error that the
// errno mapping tells apart, and one it does not; the calls of the
// folder's lock fail with one error each.  Every call that another
// program's handle can refuse meets a holder that lets go, and one that
// does not, sharing nothing or keeping a name pending deletion; ReplaceFile
// also finds complete.txt gone, where the draft is renamed in.  The layer
// forgets the handles under C runtime handles as _get_osfhandle's stand-in
// goes in, and the holder as open's does.
const std::vector<CallRow> &CallTable()
{
    static const std::vector<CallRow> table = {
        {CallKind::Open, "open",
         [] {
             holder = {};
             windowsCalls.open = OpenStandIn;
         },
         {{FaultMode::Error, EACCES, EACCES},
          kBriefSharingViolation,
          kLastingSharingViolation,
          {FaultMode::Held, ERROR_ACCESS_DENIED, 0, kBriefHold}}},
        {CallKind::Read, "read", [] { windowsCalls.read = ReadStandIn; },
         {{FaultMode::Error, EIO, EIO}, {FaultMode::Short, 0, 0}}},
        {CallKind::Write, "write", [] { windowsCalls.write = WriteStandIn; },
         {{FaultMode::Error, ENOSPC, ENOSPC}, {FaultMode::Zero, 0, ENOSPC}, {FaultMode::Short, 0, 0}}},
        {CallKind::Close, "close", [] { windowsCalls.close = CloseStandIn; }, {{FaultMode::Error, EBADF, EBADF}}},
        {CallKind::Unlink, "unlink", [] { windowsCalls.unlink = UnlinkStandIn; },
         {{FaultMode::Error, EACCES, EACCES},
          kBriefSharingViolation,
          {FaultMode::Held, ERROR_ACCESS_DENIED, kSystemErrorHeldOpen, kLastingHold}}},
        {CallKind::Lseek, "lseek", [] { windowsCalls.lseek = LseekStandIn; }, {{FaultMode::Error, EBADF, EBADF}}},
        {CallKind::GetOsHandle, "getOsHandle",
         [] {
             underlying.clear();
             typeChecked.clear();
             windowsCalls.getOsHandle = GetOsHandleStandIn;
         },
         {{FaultMode::Error, EBADF, EINVAL}}},
        {CallKind::GetFileAttributesA, "getFileAttributesA",
         [] { windowsCalls.getFileAttributesA = GetFileAttributesStandIn; },
         {{FaultMode::Error, ERROR_ACCESS_DENIED, 0}, {FaultMode::Link, 0, 0}}},
        {CallKind::MoveFileExA, "moveFileExA", [] { windowsCalls.moveFileExA = MoveFileStandIn; },
         {{FaultMode::Error, ERROR_FILE_NOT_FOUND, ENOENT},
          {FaultMode::Error, ERROR_PATH_NOT_FOUND, ENOENT},
          {FaultMode::Error, ERROR_INVALID_NAME, ENOENT},
          {FaultMode::Error, ERROR_TOO_MANY_OPEN_FILES, EMFILE},
          {FaultMode::Error, ERROR_ACCESS_DENIED, EACCES},
          {FaultMode::Error, ERROR_LOCK_VIOLATION, EACCES},
          {FaultMode::Error, ERROR_GEN_FAILURE, EINVAL},
          kBriefSharingViolation,
          kLastingSharingViolation}},
        {CallKind::CreateFileW, "createFileW", [] { windowsCalls.createFileW = CreateFileStandIn; },
         {{FaultMode::Error, ERROR_INVALID_HANDLE, 0}}},
        {CallKind::GetFileType, "getFileType", [] { windowsCalls.getFileType = GetFileTypeStandIn; },
         {{FaultMode::Fifo, 0, EINVAL}, {FaultMode::Device, 0, EINVAL}}},
        {CallKind::GetFileInformationByHandle, "getFileInformationByHandle",
         [] { windowsCalls.getFileInformationByHandle = GetFileInformationStandIn; },
         {{FaultMode::Error, ERROR_ACCESS_DENIED, EACCES},
          {FaultMode::Folder, 0, EISDIR},
          {FaultMode::Link, 0, EINVAL},
          {FaultMode::Stage, 0, EEXIST},
          {FaultMode::LastStage, 0, EEXIST},
          {FaultMode::Foreign, 0, 0},
          {FaultMode::Twin, 0, 0}}},
        {CallKind::GetFinalPathNameByHandleW, "getFinalPathNameByHandleW",
         [] { windowsCalls.getFinalPathNameByHandleW = GetFinalPathStandIn; },
         {{FaultMode::Error, ERROR_INVALID_HANDLE, 0}, {FaultMode::Long, 0, 0}}},
        {CallKind::CreateMutexW, "createMutexW", [] { windowsCalls.createMutexW = CreateMutexStandIn; },
         {{FaultMode::Error, ERROR_INVALID_HANDLE, 0}}},
        {CallKind::WaitForSingleObject, "waitForSingleObject",
         [] { windowsCalls.waitForSingleObject = WaitStandIn; },
         {{FaultMode::Error, ERROR_INVALID_HANDLE, 0}, {FaultMode::Timeout, 0, 0}, {FaultMode::Abandoned, 0, 0}}},
        {CallKind::ReleaseMutex, "releaseMutex", [] { windowsCalls.releaseMutex = ReleaseMutexStandIn; },
         {{FaultMode::Error, ERROR_INVALID_HANDLE, 0}}},
        {CallKind::CloseHandle, "closeHandle", [] { windowsCalls.closeHandle = CloseHandleStandIn; },
         {{FaultMode::Error, ERROR_INVALID_HANDLE, 0}}},
        {CallKind::Commit, "commit", [] { windowsCalls.commit = CommitStandIn; }, {{FaultMode::Error, EIO, EIO}}},
        {CallKind::ReplaceFileA, "replaceFileA", [] { windowsCalls.replaceFileA = ReplaceFileStandIn; },
         {{FaultMode::Error, ERROR_ACCESS_DENIED, EACCES},
          {FaultMode::Error, ERROR_GEN_FAILURE, EINVAL},
          kBriefSharingViolation,
          kLastingSharingViolation,
          {FaultMode::Held, ERROR_UNABLE_TO_REMOVE_REPLACED, 0, kBriefHold},
          {FaultMode::Declined, ERROR_FILE_NOT_FOUND, 0},
          {FaultMode::Declined, ERROR_UNABLE_TO_MOVE_REPLACEMENT, 0}}},
        {CallKind::GetFullPathNameA, "getFullPathNameA", [] { windowsCalls.getFullPathNameA = GetFullPathStandIn; },
         {{FaultMode::Error, ERROR_INVALID_NAME, ENOENT}, {FaultMode::Long, 0, ENAMETOOLONG}}},
        {CallKind::SetFileInformationByHandle, "setFileInformationByHandle",
         [] { windowsCalls.setFileInformationByHandle = SetFileInformationStandIn; },
         {{FaultMode::Error, ERROR_ACCESS_DENIED, EACCES}}},
        {CallKind::CreateFileA, "createFileA", [] { windowsCalls.createFileA = CreateFileAStandIn; },
         {{FaultMode::Declined, ERROR_ACCESS_DENIED, 0}, kBriefSharingViolation, kLastingSharingViolation}},
        // A pause cannot fail: no sweep of its own.
        {CallKind::Sleep, "sleep", [] { windowsCalls.sleep = SleepStandIn; }, {}},
    };
    return table;
}

void RestoreRealCalls()
{
    // Copies the whole table, so a newly added row needs no line of its own here.
    windowsCalls = kRealWindowsCalls;
}

// The fault layer: stand-ins for the calls in the platform layer's table
// (the test build of the stages, lexiloom_stages_replaceable) that log every
// call and make the one a test names go wrong.  fault_layer.cpp keeps the
// count, the log and the handles; fault_layer_posix.cpp and
// fault_layer_windows.cpp hold each system's stand-ins and the ways each
// call can fail.
#pragma once

#include "expected_run.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Every call of the platform layers' tables, of either system.
enum class CallKind {
    Open, Read, Write, Close, Unlink, Fstat, Flock, Lseek, Fchmod, Rename, Readlink, Statx, Fchown, Flistxattr,
    Fgetxattr, Fsetxattr, Fsync, Fallocate, Ftruncate,
    GetOsHandle, GetFileAttributesA, MoveFileExA, CreateFileW, GetFileType, GetFileInformationByHandle,
    GetFinalPathNameByHandleW, CreateMutexW, WaitForSingleObject, ReleaseMutex, CloseHandle, Commit,
    ReplaceFileA, GetFullPathNameA, SetFileInformationByHandle, Sleep, CreateFileA
};

// What the handle of a logged call is: one of the run's files (or a call
// that takes a name), standard input, the folder or its mutex (the lock),
// a look at a file that nothing is read from or written to, or one the
// layer never gave out.
enum class HandleKind { File, StandardInput, Folder, Mutex, Look, Unknown };

struct LoggedCall {
    CallKind kind = CallKind::Open;
    long number = 0;            // which call of its kind, from 1
    std::string file{};         // the file's name, for HandleKind::File
    HandleKind handle = HandleKind::File;
    bool starts = false;        // it makes a file, or starts a reading of
                                // one from its start
    FileAction givenFor = FileAction::None;   // what the call's handle was
                                              // got for: Create or Open
    long long count = 0;        // read, write: the bytes asked for
    long long result = 0;
    // What the run does with the call, in the model's words, for a stage
    // file's, the result's or standard input's call (a type check belongs
    // to the create or open it follows); None for the calls of the
    // folder's lock.
    FileAction action = FileAction::None;
};

// The ways of making a call go wrong: Error; Zero, Short (read, write);
// Eintr; Busy (the lock is another's this once); Timeout (the lock's wait
// runs out); Abandoned (its last holder died with it); Long (the folder's
// path does not fit); Folder, Fifo, Device, Link (a type check says so);
// Stage, LastStage (an identity check gives the first stage file's, or
// that of the one made last before it); Foreign (it gives one
// that no file of the run has); Twin (one of another device or volume with
// the number of the file the first check saw); Rename, Recreate, Overwrite
// (below); Kill (from the call of that number, counted over
// every kind, every call fails and nothing more reaches the file system, as
// if the process had died there: handles are still let go of); Declined
// (the call fails with error as the system refuses what the run may not do
// to a file, or what its file system cannot hold, and the run gets round
// it, writing the earlier result in place, renaming the draft over it or
// doing without, to the same result); Held (another program has the file
// open: from the call of that number on, each call of that kind on that
// file fails with error, times calls in all or until the run makes that
// call on another file, and then the holder lets go).
enum class FaultMode {
    Error, Zero, Short, Eintr, Busy, Timeout, Abandoned, Long, Folder, Fifo, Device, Link, Stage, Foreign,
    Twin, Rename, Recreate, Overwrite, Kill, Declined, LastStage, Held
};
// "error", "zero", ...: the mode's name in lower case, for messages.
const char *ModeName(FaultMode mode);

// One way of making a call go wrong.
struct FaultWay {
    FaultMode mode = FaultMode::Error;
    int error = 0;              // error: the errno or system error code
    int reported = 0;           // the errno the failure line then gives
    long times = 1;             // Held: how many calls the holder refuses
};

// A fault: the call of kind with that number goes wrong in way (for Kill,
// the call of that number counted over every kind, and every call after).
struct FaultSetting {
    std::optional<CallKind> kind;   // none: no fault
    long number = 0;
    FaultWay way{};
};

// One row of this system's call table: the call, its name for messages,
// what puts its stand-in into the platform layer's table, and the ways a
// sweep fails it.  Adding a call to the platform layer is adding its row.
struct CallRow {
    CallKind kind;
    const char *name;
    void (*install)();
    std::vector<FaultWay> ways;
};
const std::vector<CallRow> &CallTable();
const char *CallName(CallKind kind);

// Puts the stand-ins into the table, forgets every earlier call and arms
// the fault, if any.  StopFaultLayer puts the real calls back.
void StartFaultLayer(const FaultSetting &fault);
void StopFaultLayer();

std::vector<LoggedCall> FaultLayerCalls();

// Each call of a run's log in the model's words, index for index: which
// opening, close or deletion of its file it is, and how many bytes had gone
// through that file before it (action None for a call of the folder's
// lock).  A type or identity check belongs to the create or the opening it
// follows.
std::vector<CallFault> StepsOf(const std::vector<LoggedCall> &calls);
// The number, among the calls of its kind, of the first call of kind in a
// run's log that makes step (its action on its file, at its occurrence and
// after its bytes); 0 when none does.  A fault in the model's words becomes
// the call a run in-process fails.
long CallNumberFor(const std::vector<LoggedCall> &calls, CallKind kind, const CallFault &step);
// What each file the run made held when the run let go of its handle, by
// the name it was made with.
std::map<std::string, std::string> FaultLayerFilesAtClose();
// Handles the run left open, or closed that it did not hold, one line each.
std::vector<std::string> FaultLayerHandleProblems();

// The layer's side, for the stand-ins.  Counts a call of kind and tells
// whether it is the one to fail; then *way says how.
bool Strikes(CallKind kind, long *number, FaultWay *way);
void LogCall(const LoggedCall &call);
// A handle the run got for file (or for the folder or its mutex), and one
// it let go of.
void NoteHandleGiven(long long handle, const std::string &file, FileAction action,
                     HandleKind kind = HandleKind::File);
void NoteHandleReleased(long long handle);
// The bytes of the file behind a handle, from its start (each system's
// own), and the layer's note of them for a file the run made.
std::string BytesBehind(long long handle);
void NoteFileAtClose(const std::string &file, const std::string &bytes);
// What a handle was given for: its file and kind, and create or open
// (None if neither).  A handle the layer never gave out is Unknown.
struct HeldHandle {
    std::string file;
    FileAction action = FileAction::None;
    HandleKind kind = HandleKind::Unknown;
};
HeldHandle HandleOf(long long handle);
// A failed call's result: -1, with errno set as way says (EINTR for Eintr,
// EWOULDBLOCK for Busy).
int FailWith(const FaultWay &way);

// Another process's doing rather than a failure: just before the call that
// starts a reading of a stage file (CallKind::Lseek), another file of the same
// size, every byte but CR and LF a "Z", is put at its name: renamed over
// it (Rename) or made anew after deleting it (Recreate); or those bytes are
// written over the file's own in place, through a handle opened for
// writing (Overwrite).  The call is then made as it is.
bool IsReplacement(const FaultWay &way);
void SubstituteFile(const std::string &name, const FaultWay &way);

struct Replacement {
    bool done = false;
    std::string why;            // why not, when not done
    unsigned mode = 0;          // the permission bits the run's file had
    std::string foreign;        // the bytes put there
};
// The latest replacement since StartFaultLayer.
Replacement LastReplacement();

// A read or a write of count bytes through a handle: made by
// transfer(bytes) in full, for one byte (short), not at all (zero: 0 moved)
// or failed.
template <typename Transfer>
long long StandInTransfer(CallKind kind, const HeldHandle &handle, std::size_t count, FileAction action,
                          Transfer transfer)
{
    long number;
    FaultWay way;
    long long done;
    if (!Strikes(kind, &number, &way))
        done = transfer(count);
    else if (way.mode == FaultMode::Short)
        done = transfer(count < 1 ? count : 1);
    else if (way.mode == FaultMode::Zero)
        done = 0;
    else
        done = FailWith(way);
    LogCall({.kind = kind, .number = number, .file = handle.file, .handle = handle.kind,
             .count = static_cast<long long>(count), .result = done, .action = action});
    return done;
}

// A call on a file's name, made by call() or failed, with what it returns.
template <typename Call>
int StandInCall(CallKind kind, const std::string &file, FileAction action, Call call)
{
    long number;
    FaultWay way;
    int result = Strikes(kind, &number, &way) ? FailWith(way) : call();
    LogCall({.kind = kind, .number = number, .file = file, .result = result, .action = action});
    return result;
}

// A close of handle: made by close() whether or not it is to fail, as the
// handle is gone whatever the call reports.  The log says what the handle
// was given for, create or open.
template <typename Close>
int StandInClose(CallKind kind, long long handle, FileAction action, Close close)
{
    long number;
    FaultWay way;
    bool fails = Strikes(kind, &number, &way);
    HeldHandle closing = HandleOf(handle);
    if (closing.kind == HandleKind::File && closing.action == FileAction::Create)
        NoteFileAtClose(closing.file, BytesBehind(handle));
    int closed = close();
    NoteHandleReleased(handle);
    if (fails)
        closed = FailWith(way);
    LogCall({.kind = kind, .number = number, .file = closing.file, .handle = closing.kind,
             .givenFor = closing.action, .result = closed,
             .action = closing.kind == HandleKind::File ? action : FileAction::None});
    return closed;
}

// A rewind of a stage file, made by seek(), starts a reading of it, which
// another process may have tried to replace at its name just before
// (IsReplacement).
template <typename Seek>
long long StandInRewind(const HeldHandle &handle, Seek seek)
{
    long number;
    FaultWay way;
    bool strikes = Strikes(CallKind::Lseek, &number, &way);
    if (strikes && IsReplacement(way)) {
        SubstituteFile(handle.file, way);
        strikes = false;
    }
    long long result = strikes ? FailWith(way) : seek();
    LogCall({.kind = CallKind::Lseek, .number = number, .file = handle.file, .handle = handle.kind,
             .starts = true, .givenFor = FileAction::Open, .result = result, .action = FileAction::Open});
    return result;
}

// The platform's own: the real calls back.
void RestoreRealCalls();

// The fault layer: stand-ins for the calls in the platform layer's table
// (the test build of the stages, lexiloom_stages_replaceable) that log every
// call and make the one a test names go wrong.  fault_layer.cpp keeps the
// count, the log and the handles; fault_layer_posix.cpp and
// fault_layer_windows.cpp hold each system's stand-ins and the ways each
// call can fail.
#pragma once

#include "expected_run.h"

#include <cstddef>
#include <string>
#include <vector>

struct LoggedCall {
    std::string kind;           // the table entry: open, read, fstat, ...
    long number = 0;            // which call of its kind, from 1
    std::string file;           // "(stdin)" for standard input, "." for
                                // the folder, "(mutex)" for its mutex
    std::string asked;          // open: create or read; read, write: the
                                // byte count; close: create or open, what
                                // the handle was given for; "-" otherwise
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
// Stage (an identity check gives a stage file's); Foreign (it gives one
// that no file of the run has); Twin (one of another device or volume with
// the number of the file the first check saw); Rename, Recreate, Overwrite
// (ReadOpenKind, below); Kill (from the call of that number, counted over
// every kind, every call fails and nothing more reaches the file system, as
// if the process had died there: handles are still let go of).
enum class FaultMode {
    Error, Zero, Short, Eintr, Busy, Timeout, Abandoned, Long, Folder, Fifo, Device, Link, Stage, Foreign,
    Twin, Rename, Recreate, Overwrite, Kill
};
// "error", "zero", ...: the mode's name in lower case, for messages.
const char *ModeName(FaultMode mode);

// One way of making a call go wrong.
struct FaultWay {
    FaultMode mode = FaultMode::Error;
    int error = 0;              // error: the errno or system error code
    int reported = 0;           // the errno the failure line then gives
};

struct FaultSetting {
    std::string kind;           // "" for none; any for Kill
    long number = 0;
    FaultWay way{};
};

// Puts the stand-ins into the table, forgets every earlier call and arms
// the fault, if any.  StopFaultLayer puts the real calls back.
void StartFaultLayer(const FaultSetting &fault);
void StopFaultLayer();

std::vector<LoggedCall> FaultLayerCalls();
// Handles the run left open, or closed that it did not hold, one line each.
std::vector<std::string> FaultLayerHandleProblems();

// This system's kinds of call, and the ways each is failed in a sweep.
std::vector<std::string> FaultKinds();
std::vector<FaultWay> FaultWaysOf(const std::string &kind);

// The layer's side, for the stand-ins.  Counts a call of kind and tells
// whether it is the one to fail; then *way says how.
bool Strikes(const char *kind, long *number, FaultWay *way);
void LogCall(const char *kind, long number, const std::string &file, const std::string &asked, long long result,
             FileAction action);
// A handle the run got for file, and one it let go of.
void NoteHandleGiven(long long handle, const std::string &file, FileAction action);
void NoteHandleReleased(long long handle);
// What a handle was given for: its file, and create or open (None if
// neither).
std::string FileOfHandle(long long handle);
FileAction ActionOfHandle(long long handle);
// A failed call's result: -1, with errno set as way says (EINTR for Eintr,
// EWOULDBLOCK for Busy).
int FailWith(const FaultWay &way);

// Another process's doing rather than a failure: just before the call that
// starts a reading of a stage file (ReadOpenKind), another file of the same
// size, every byte but CR and LF a "Z", is put at its name: renamed over
// it (Rename) or made anew after deleting it (Recreate); or those bytes are
// written over the file's own in place, through a handle opened for
// writing (Overwrite).  The call is then made as it is.
std::string ReadOpenKind();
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

// A read or a write of count bytes on file: made by transfer(bytes) in
// full, for one byte (short), not at all (zero: 0 moved) or failed.
template <typename Transfer>
long long StandInTransfer(const char *kind, const std::string &file, std::size_t count, FileAction action,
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
    LogCall(kind, number, file, std::to_string(count), done, action);
    return done;
}

// A call that either is made by call() or fails, with what it returns.
template <typename Call>
int StandInCall(const char *kind, const std::string &file, FileAction action, Call call)
{
    long number;
    FaultWay way;
    int result = Strikes(kind, &number, &way) ? FailWith(way) : call();
    LogCall(kind, number, file, "-", result, action);
    return result;
}

// A close of handle: made by close() whether or not it is to fail, as the
// handle is gone whatever the call reports.  The log says what the handle
// was given for, create or open.
template <typename Close>
int StandInClose(const char *kind, long long handle, const std::string &file, FileAction action, Close close)
{
    long number;
    FaultWay way;
    bool fails = Strikes(kind, &number, &way);
    FileAction givenFor = ActionOfHandle(handle);
    int closed = close();
    NoteHandleReleased(handle);
    if (fails)
        closed = FailWith(way);
    LogCall(kind, number, file, givenFor == FileAction::None ? "-" : ActionName(givenFor), closed, action);
    return closed;
}

// The platform's own: stand-ins in, real calls back.
void InstallStandIns();
void RestoreRealCalls();

// What the run tests need from the operating system: starting lexiloom as a
// child process in a given folder with bytes on its standard input, and
// what else a child can be given: a file-creation mask, limits, another
// standard input.  child_process_posix.cpp and child_process_windows.cpp
// implement it; where a platform cannot do something, the Can... query
// says why and the test skips.  The ways of making files fail that only
// Linux has are in fault_tools.h.
#pragma once

#include "run_outcome.h"

#include <chrono>
#include <string>
#include <vector>

// Files of the child's folder, by name, watched as the child uses them
// (needs CanWatchFileAccess, fault_tools.h): just before the child opens
// trigger, the file victim is deleted (once), or with replace 720 lines of
// "ZZZZZZ" are renamed over it; every read of unreadable fails; the
// child's first open or read of held never goes ahead, and the child is
// killed there as soon as it waits on it (RunOutcome.timedOut, and
// RunOutcome.heldAt says it got there), however long it took to get there.
struct WatchedFiles {
    std::string trigger{};
    std::string victim{};
    bool replace = false;
    // With replace, the victim is first looked at through the child's
    // folder (stat), then replaced in this folder, which a mount over the
    // child's folder shows (MountFuseView); "": the child's folder.
    std::string beneath{};
    std::string unreadable{};
    std::string held{};

    bool Any() const { return !trigger.empty() || !unreadable.empty() || !held.empty(); }
};

struct ChildRun {
    std::string program;            // LexiloomRun::Run's: "" for lexiloom
    std::vector<std::string> arguments;     // after the program's name
    std::string input;              // everything the child reads on stdin
    bool inputLeftOpen = false;     // then its end is not closed: the
                                    // child waits for more until it ends
    // Instead of the input (needs CanGiveOddInput): standard input closed,
    // or this file or folder, opened for reading by the runner, which
    // shares the file's offset with the child (RunOutcome.inputOffset).
    bool inputClosed = false;
    std::string inputPath;
    int fileMask = 022;             // the child's file-creation mask
    long long fileSizeLimit = -1;   // largest file it may write, -1: none
    long long openFileLimit = -1;   // handles it may hold, the three standard
                                    // ones included (CanLimitOpenFiles), -1: any
    std::vector<std::string> environment;   // NAME=value, added to or
                                            // replacing its parent's (POSIX)
    int timeoutMilliseconds = 60 * 1000;    // then it is killed
    WatchedFiles watch{};
};

// Runs program in folder and waits for it, at most run.timeoutMilliseconds.
RunOutcome RunChild(const std::string &program, const std::string &folder,
                      const ChildRun &run);

// Long enough for a child to start and reach its first read: milliseconds
// natively, about a second under wine.
extern const std::chrono::milliseconds kChildStartTime;

// The system's reason texts for the failures the tests provoke.
std::string ReasonText(int error);
int ErrorCreatingOverDirectory();

bool CanSetFileMask(std::string *why);
unsigned FileModeOf(const std::string &path);     // the permission bits
bool CanLimitFileSize(std::string *why);          // with SIGXFSZ ignored
bool CanLimitOpenFiles(std::string *why);
bool CanGiveOddInput(std::string *why);
bool MakeFifo(const std::string &path, std::string *why);
// Makes the file at path one that no one can delete (Windows: read-only),
// or says why a file's own attributes cannot do that here.
bool MakeUndeletable(const std::string &path, std::string *why);
void MakeDeletable(const std::string &path);
// A symbolic link at path to target, which need not exist (yet).
bool MakeSymbolicLink(const std::string &target, const std::string &path, std::string *why);
// Takes away the right to make files in folder from the run: its write
// permission goes, and where this process may make files there even so
// (root), the run is made another user's.  AllowWritesIn gives the right
// back, so the folder can be cleared.
bool DenyWritesIn(const std::string &folder, ChildRun *run, std::string *why);
void AllowWritesIn(const std::string &folder);

// What a run of lexiloom must leave behind, worked out from what the files
// are: the 720 orderings of six letter positions, the windows of three to
// six consecutive letters, text-mode reading and writing.  Kept apart from
// the generator's code on purpose: it is the yardstick, not a copy.
#pragma once

#include <string>
#include <vector>

struct WindowSpec {
    int first;                  // 0-based position of the first letter
    int end;                    // just past the last letter
    std::string name;
};

// The windows ordered by length, then by starting position.
std::vector<WindowSpec> WindowsInPassOrder();

// The eleven intermediate names, and the result's.
std::vector<std::string> StageFileNames();
extern const char *const kCompleteName;
extern const char *const kArrangementName;
extern const char *const kStandardInputName;   // as a failure line names it

// The six letters a word read from this input gives.
std::string ExpectedLetters(const std::string &input);

// letters: exactly six bytes.
std::string ExpectedArrangementList(const std::string &letters);
// Any arrangement-list bytes, read as text, one window per line.
std::string ExpectedWindowList(const std::string &arrangementList, int first, int end);
// A null entry is a window list that could not be read.
std::string ExpectedMergedList(const std::vector<const std::string *> &windowLists);
std::string ExpectedCompleteFor(const std::string &letters);

// What a run does with a call of a file: a stage file's, the result's or
// standard input's.  None: nothing of a file, as for the folder's lock.
enum class FileAction { None, Create, Open, Read, Write, Close, Delete };
// "create", ..., "delete"; "" for None.
const char *ActionName(FileAction action);

// One call of a run that fails while every other succeeds.
struct CallFault {
    FileAction action = FileAction::None;
    std::string name;           // the file, or kStandardInputName (read)
    // open, read: which opening of the file for reading, from 0; close:
    // which close of it, 0 the one after writing it, then one per opening;
    // delete: which cleanup pass, 0 the first, 1 the final one.
    int occurrence = 0;
    // write: bytes the file holds when it fails; read: bytes the opening
    // delivered before.
    long long bytes = 0;
};

// A run whose files fail in one of the ways the tests arrange.
struct Faults {
    std::string nameTaken{};        // a name that cannot be created: a
                                    // directory's, or a stage file's that a
                                    // link, a FIFO or a mount holds; or "".
                                    // The run never reads what is there.
    long long fileSizeLimit = -1;   // no file grows past this, -1: none
    long long openFileLimit = -1;   // handles the run may hold, the three
                                    // standard ones included, -1: any
    long long diskBlocks = -1;      // blocks the disk holds, -1: unlimited
    long long blockSize = 4096;
    // Deleted by someone else between stages, just as the run creates
    // removedAtCreateOf.
    std::string removed{};
    std::string removedAtCreateOf{};
    std::string unreadable{};       // opens, but every read of it fails
    // A stage file put in place of the run's by someone else: the run finds
    // another file there from this opening of it on (0: the first).
    std::string replaced{};
    int replacedFromOpening = 0;
    CallFault call{};
};

// The reason the failure line gives for a stage file found replaced.
extern const char *const kReplacedReason;

struct ExpectedRun {
    std::string failedAction;       // "" when the run succeeds
    std::string failedName;
    std::string failedReason;       // the run's own reason, or "" for the
                                    // system's text of an error
    std::vector<std::string> cutFiles;   // written short, in write order
    bool hasComplete = false;
    std::string complete;
    std::vector<std::string> leftOver;   // stage files the final cleanup
                                         // leaves, of those the run made
};

ExpectedRun ExpectRun(const std::string &letters, const Faults &faults);

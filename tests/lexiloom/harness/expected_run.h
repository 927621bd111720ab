// What a run of lexiloom must leave behind, worked out from what the files
// are: the 720 orderings of six letter positions, the windows of three to
// six consecutive letters, text-mode reading and writing.  Kept apart from
// the generator's code on purpose: it is the yardstick, not a copy.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

struct WindowSpec {
    int first;                  // 0-based position of the first letter
    int end;                    // just past the last letter
    std::string name;
};

// The windows ordered by length, then by starting position.
std::vector<WindowSpec> WindowsInPassOrder();

// The twelve intermediate names, in the order the cleanup passes delete
// them (the merged list's draft first, the arrangement list last), and the
// result's.
std::vector<std::string> StageFileNames();
extern const char *const kCompleteName;
extern const char *const kDraftName;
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
// Open is a stage file's reading from its start (and the check of what
// stands at the result's name, the result's opening 0); Replace makes the
// draft ready and puts it in the result's place, or sets room aside for
// the result's write in place; Flush makes the result, once in place,
// durable.
enum class FileAction { None, Create, Open, Read, Write, Close, Delete, Replace, Flush };
// "create", ..., "replace"; "" for None.
const char *ActionName(FileAction action);

// One call of a run that fails while every other succeeds.
struct CallFault {
    FileAction action = FileAction::None;
    std::string name{};         // the file, or kStandardInputName (read)
    // open, read: which opening of the file, from 0; close: 0, the close
    // of the handle the file was made with, and for the result 1, the close
    // of its check; delete: which cleanup pass, 0 the first, 1 the final
    // one.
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
    std::string unreadable{};       // every read of it fails
    // complete.txt's bytes before the run, or none.
    std::optional<std::string> earlier{};
    // complete.txt is a link to this file (the path the run follows it
    // to), with the earlier bytes if any; or "".  The result takes its
    // place through a draft beside it, named as it is with ".new" added.
    std::string linkedTo{};
    // The earlier complete.txt has another name too, so the result is
    // written into it in place.
    bool otherNames = false;
    CallFault call{};
};

// The draft a run makes beside the file a link at complete.txt leads to.
std::string LinkDraftName(const std::string &linkedTo);

struct ExpectedRun {
    std::string failedAction;       // "" when the run succeeds
    std::string failedName;
    std::vector<std::string> cutFiles;   // written short, in write order
    bool hasComplete = false;       // complete.txt there after the run:
    std::string complete;           // the new result, or the earlier one
    std::vector<std::string> leftOver;   // stage files the final cleanup
                                         // leaves, of those the run made
    // What each stage file the run made holds when the run lets go of it.
    std::map<std::string, std::string> stageFiles;
};

ExpectedRun ExpectRun(const std::string &letters, const Faults &faults);

#include "expected_run.h"

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <optional>
#include <string_view>

const char *const kCompleteName = "complete.txt";
const char *const kDraftName = "complete.new";
const char *const kArrangementName = "2base.txt";
const char *const kStandardInputName = "standard input";

namespace {

constexpr std::size_t kMostBytesPerRead = 79;

// Text-mode reading: CR bytes gone, the first Ctrl-Z ends the file.
std::string TextOf(const std::string &file)
{
    std::string text;
    std::size_t end = std::min(file.find('\x1a'), file.size());
    for (std::size_t at = 0; at < end;) {
        std::size_t cr = std::min(file.find('\r', at), end);
        text.append(file, at, cr - at);
        at = cr + 1;
    }
    return text;
}

// What the line reader delivers from the text of a file (TextOf): lines
// cut after each LF and into pieces of at most 79 bytes.
std::vector<std::string_view> ReadPieces(const std::string &text)
{
    std::vector<std::string_view> pieces;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t stop = std::min(rest.find('\n'), rest.size() - 1) + 1;
        for (std::size_t at = 0; at < stop; at += kMostBytesPerRead)
            pieces.push_back(rest.substr(at, std::min(kMostBytesPerRead, stop - at)));
        rest.remove_prefix(stop);
    }
    return pieces;
}

bool IsComment(std::string_view piece)
{
    return !piece.empty() && piece[0] == '#';
}

void AppendWithCrLf(std::string &written, std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t lineFeed = std::min(bytes.find('\n', at), bytes.size());
        written.append(bytes.substr(at, lineFeed - at));
        if (lineFeed < bytes.size())
            written += "\r\n";
        at = lineFeed + 1;
    }
}

} // namespace

// The first word: whitespace skipped, then its first byte whatever it is,
// then every byte up to whitespace or a zero byte.  A short word is padded
// with zero bytes.
std::string ExpectedLetters(const std::string &input)
{
    const std::string whitespace = " \t\n\v\f\r";
    std::string text = TextOf(input);
    std::string word;
    std::size_t start = text.find_first_not_of(whitespace);
    if (start != std::string::npos) {
        word += text[start];
        for (std::size_t at = start + 1; at < text.size() && text[at] != '\0'
                                         && whitespace.find(text[at]) == std::string::npos; at++)
            word += text[at];
    }
    word.resize(6, '\0');
    return word;
}

std::vector<WindowSpec> WindowsInPassOrder()
{
    std::vector<WindowSpec> windows;
    for (int length = 3; length <= 6; length++)
        for (int start = 1; start + length - 1 <= 6; start++)
            windows.push_back({start - 1, start - 1 + length,
                               "redis" + std::to_string(length) + std::to_string(start) + ".txt"});
    return windows;
}

std::vector<std::string> StageFileNames()
{
    std::vector<std::string> names = {kDraftName};
    for (const WindowSpec &window : WindowsInPassOrder())
        names.push_back(window.name);
    names.push_back(kArrangementName);
    return names;
}

std::string ExpectedArrangementList(const std::string &letters)
{
    std::array<int, 6> positions;
    std::iota(positions.begin(), positions.end(), 0);
    std::string list;
    do {
        for (int position : positions)
            list += letters.at(static_cast<std::size_t>(position));
        list += "\r\n";
    } while (std::next_permutation(positions.begin(), positions.end()));
    return list;
}

std::string ExpectedWindowList(const std::string &arrangementList, int first, int end)
{
    std::string list;
    std::string text = TextOf(arrangementList);
    for (std::string_view piece : ReadPieces(text)) {
        if (IsComment(piece))
            continue;
        std::string_view letters = piece.back() == '\n' ? piece.substr(0, piece.size() - 1) : piece;
        int stop = std::min(end, static_cast<int>(letters.size()));
        if (first < stop)
            list += letters.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(stop - first));
        list += "\r\n";
    }
    return list;
}

std::string ExpectedMergedList(const std::vector<const std::string *> &windowLists)
{
    std::string merged;
    for (const std::string *list : windowLists) {
        if (list == nullptr)
            continue;
        std::string text = TextOf(*list);
        for (std::string_view piece : ReadPieces(text))
            if (!IsComment(piece))
                AppendWithCrLf(merged, piece.substr(0, piece.find('\0')));
    }
    return merged;
}

std::string LinkDraftName(const std::string &linkedTo)
{
    return linkedTo + ".new";
}

std::string ExpectedCompleteFor(const std::string &letters)
{
    return ExpectRun(letters, Faults{}).complete;
}

// Files are written in run order; each keeps what fitted, and the first
// failure, whether to read the word or to create, write, close, open, read
// or delete a file, is the one reported.
const char *ActionName(FileAction action)
{
    switch (action) {
    case FileAction::Create: return "create";
    case FileAction::Open: return "open";
    case FileAction::Read: return "read";
    case FileAction::Write: return "write";
    case FileAction::Close: return "close";
    case FileAction::Delete: return "delete";
    case FileAction::Replace: return "replace";
    case FileAction::Flush: return "flush";
    case FileAction::None: break;
    }
    return "";
}

ExpectedRun ExpectRun(const std::string &letters, const Faults &faults)
{
    ExpectedRun run;
    // The earlier result's blocks stay taken until the new result replaces
    // it, after every write.
    long long earlierSize = static_cast<long long>(faults.earlier.value_or("").size());
    long long blocksUsed = (earlierSize + faults.blockSize - 1) / faults.blockSize;
    std::string removed;
    std::map<std::string, int> openings;
    auto note = [&run](const char *action, const std::string &name) {
        if (run.failedAction.empty()) {
            run.failedAction = action;
            run.failedName = name;
        }
    };
    // The file a link at complete.txt leads to is complete.txt's.
    auto strikes = [&faults](FileAction action, const std::string &name, int occurrence) {
        const CallFault &call = faults.call;
        bool named = call.name == name || (name == kCompleteName && !faults.linkedTo.empty()
                                           && call.name == faults.linkedTo);
        return call.action == action && named && call.occurrence == occurrence;
    };
    // Handles beyond the standard three: the folder's lock takes one where
    // one is left (without it the run goes on unlocked); every stage file
    // the run makes holds one until the final cleanup (the draft until it
    // takes the result's place), and the check of the result's name one
    // for a moment.
    long long handlesLeft = faults.openFileLimit < 0 ? 1000 : faults.openFileLimit - 3;
    if (handlesLeft > 0)
        handlesLeft--;
    if (strikes(FileAction::Read, kStandardInputName, 0))
        note("cannot read", kStandardInputName);
    // A stage creates its file, then reads its input, then writes.  What
    // the file holds is read back through the handle it was made with.
    auto store = [&](const std::string &name, auto readInput) -> std::optional<std::string> {
        if (name == faults.removedAtCreateOf)
            removed = faults.removed;
        bool created = name != faults.nameTaken && !strikes(FileAction::Create, name, 0) && handlesLeft > 0;
        if (!created)
            note("cannot create", name);
        if (created)
            handlesLeft--;
        std::string wanted = readInput();
        if (!created)
            return std::nullopt;
        long long kept = static_cast<long long>(wanted.size());
        if (faults.fileSizeLimit >= 0)
            kept = std::min(kept, faults.fileSizeLimit);
        if (faults.diskBlocks >= 0) {
            kept = std::min(kept, (faults.diskBlocks - blocksUsed) * faults.blockSize);
            blocksUsed += (kept + faults.blockSize - 1) / faults.blockSize;
        }
        bool writeFails = strikes(FileAction::Write, name, 0);
        if (writeFails)
            kept = std::min(kept, faults.call.bytes);
        if (kept < static_cast<long long>(wanted.size()) || writeFails) {
            note("cannot write", name);
            run.cutFiles.push_back(name);
        }
        return wanted.substr(0, static_cast<std::size_t>(kept));
    };
    // What one reading of a stage file from its start delivers.  One the
    // run could not make it never reads; what others do to its name
    // changes nothing.
    auto open = [&](const std::string &name, const std::optional<std::string> &file) -> std::optional<std::string> {
        int opening = openings[name]++;
        if (!file)
            return std::nullopt;
        if (strikes(FileAction::Open, name, opening)) {
            note("cannot open", name);
            return std::nullopt;
        }
        if (name == faults.unreadable) {
            note("cannot read", name);
            return std::nullopt;
        }
        std::string delivered = *file;
        if (strikes(FileAction::Read, name, opening)) {
            note("cannot read", name);
            delivered.resize(std::min(delivered.size(), static_cast<std::size_t>(faults.call.bytes)));
        }
        return delivered;
    };

    std::optional<std::string> arrangement =
        store(kArrangementName, [&] { return ExpectedArrangementList(letters); });
    std::vector<std::optional<std::string>> windowLists;
    for (const WindowSpec &window : WindowsInPassOrder())
        windowLists.push_back(store(window.name, [&] {
            std::optional<std::string> list = open(kArrangementName, arrangement);
            return list ? ExpectedWindowList(*list, window.first, window.end) : std::string();
        }));

    // The merge: what stands at the result's name is checked first, and
    // nothing is merged for a result that cannot be written.  The check
    // holds an earlier file until it is replaced.
    bool resultWritable = faults.nameTaken != kCompleteName && !strikes(FileAction::Open, kCompleteName, 0)
                          && handlesLeft > 0;
    if (!resultWritable)
        note("cannot create", kCompleteName);
    if (resultWritable && faults.earlier)
        handlesLeft--;
    std::optional<std::string> draft;
    if (resultWritable)
        draft = store(kDraftName, [&] {
            std::vector<std::optional<std::string>> readable;
            std::vector<WindowSpec> windows = WindowsInPassOrder();
            for (std::size_t i = 0; i < windows.size(); i++)
                readable.push_back(open(windows[i].name, windowLists[i]));
            std::vector<const std::string *> lists;
            for (const std::optional<std::string> &list : readable)
                lists.push_back(list ? &*list : nullptr);
            return ExpectedMergedList(lists);
        });
    std::string earlier = faults.earlier.value_or("");
    std::optional<std::string> result = faults.earlier;
    bool renamed = false;
    // The draft, or the one beside a link's file, takes the result's place
    // only when nothing has failed before: made ready, closed, renamed over
    // it; then the folder is flushed.
    auto putInPlace = [&](const std::string &name, const std::string &bytes) {
        if (strikes(FileAction::Replace, kCompleteName, 0))
            note("cannot replace", kCompleteName);
        else if (strikes(FileAction::Close, name, 0))
            note("cannot close", name);
        else {
            result = bytes;
            renamed = name == kDraftName;
            if (strikes(FileAction::Flush, kCompleteName, 0))
                note("cannot flush", kCompleteName);
        }
    };
    // A file with other names is written over in place, once room for the
    // result is set aside: a failed write leaves the earlier bytes beyond
    // what it had written.
    auto blocksOf = [&faults](std::size_t bytes) {
        return (static_cast<long long>(bytes) + faults.blockSize - 1) / faults.blockSize;
    };
    auto writeInPlace = [&] {
        long long more = std::max(0LL, blocksOf(draft->size()) - blocksOf(earlier.size()));
        bool noRoom = faults.diskBlocks >= 0 && blocksUsed + more > faults.diskBlocks;
        if (strikes(FileAction::Replace, kCompleteName, 0) || noRoom) {
            note("cannot replace", kCompleteName);
            return;
        }
        blocksUsed += more;
        std::optional<std::string> copied = open(kDraftName, draft);
        if (copied) {
            std::size_t kept = copied->size();
            bool writeFails = strikes(FileAction::Write, kCompleteName, 0);
            if (writeFails) {
                kept = std::min(kept, static_cast<std::size_t>(faults.call.bytes));
                note("cannot write", kCompleteName);
            }
            result = copied->substr(0, kept) + (earlier.size() > kept ? earlier.substr(kept) : "");
            if (!writeFails && strikes(FileAction::Flush, kCompleteName, 0))
                note("cannot flush", kCompleteName);
        }
        if (strikes(FileAction::Close, kCompleteName, 1))
            note("cannot close", kCompleteName);
    };
    if (draft && run.failedAction.empty()) {
        std::string beside = LinkDraftName(faults.linkedTo);
        if (faults.otherNames) {
            writeInPlace();
        } else if (faults.linkedTo.empty()) {
            putInPlace(kDraftName, *draft);
        } else if (strikes(FileAction::Create, beside, 0) || handlesLeft <= 0) {
            note("cannot create", kCompleteName);
        } else {
            std::optional<std::string> copied = open(kDraftName, draft);
            if (copied && strikes(FileAction::Write, beside, 0))
                note("cannot write", kCompleteName);
            else if (copied && run.failedAction.empty())
                putInPlace(beside, *copied);
        }
    }
    run.hasComplete = result.has_value();
    run.complete = result.value_or("");

    // The final cleanup: every held stage file is closed (a close that
    // fails has still handed everything over), then every stage name
    // deleted.  A file that is not there cannot be deleted, and of all the
    // failures there only that of "2base.txt" counts.
    std::vector<const std::optional<std::string> *> made = {renamed ? nullptr : &draft};
    for (const std::optional<std::string> &list : windowLists)
        made.push_back(&list);
    made.push_back(&arrangement);
    std::vector<std::string> names = StageFileNames();
    std::vector<const std::optional<std::string> *> all = made;
    all[0] = &draft;
    for (std::size_t i = 0; i < names.size(); i++)
        if (all[i]->has_value())
            run.stageFiles[names[i]] = **all[i];
    for (std::size_t i = 0; i < names.size(); i++)
        if (made[i] != nullptr && made[i]->has_value() && strikes(FileAction::Close, names[i], 0))
            note("cannot close", names[i]);
    for (std::size_t i = 0; i < names.size(); i++) {
        bool there = made[i] != nullptr && made[i]->has_value() && names[i] != removed;
        bool kept = strikes(FileAction::Delete, names[i], 1);
        if (there && kept)
            run.leftOver.push_back(names[i]);
        if ((!there || kept) && names[i] == kArrangementName)
            note("cannot delete", kArrangementName);
    }
    return run;
}

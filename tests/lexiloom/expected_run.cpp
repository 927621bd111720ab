/*
 * Computes in memory the bytes each stage of a run should leave and the first failure it should
 * report. ExpectRun drives the model: it builds the arrangement list, cuts ten window lists from
 * it, then merges those in pass order. Each stage works on what the stage before it managed to
 * keep, so a cut or absent file carries through to the result. The stages share the blocks used so
 * far, the name removed midway and the first failure noted, so their order matters.
 */
#include "expected_run.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>

const char *const kCompleteName = "complete.txt";
const char *const kArrangementName = "2base.txt";

namespace {

constexpr std::size_t kMostBytesPerRead = 79;

// Text-mode reading as the line reader delivers it: CR bytes gone, the
// first Ctrl-Z ends the file, lines cut after each LF and into pieces of at
// most 79 bytes.
std::vector<std::string> ReadPieces(const std::string &file)
{
    std::string text;
    for (char c : file) {
        if (c == '\x1a')
            break;
        if (c != '\r')
            text += c;
    }
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lineFeed = text.find('\n', start);
        std::size_t stop = lineFeed == std::string::npos ? text.size() : lineFeed + 1;
        // The LF counts towards the 79 bytes: a line of 100 bytes, LF included, becomes pieces of
        // 79 and 21.
        for (std::size_t at = start; at < stop; at += kMostBytesPerRead)
            pieces.push_back(text.substr(at, std::min(kMostBytesPerRead, stop - at)));
        start = stop;
    }
    return pieces;
}

bool IsComment(const std::string &piece)
{
    // Tested per piece, not per line, so a '#' that happens to start a later piece of a long line
    // drops that piece too.
    return !piece.empty() && piece[0] == '#';
}

std::string WithCrLf(const std::string &bytes)
{
    std::string written;
    for (char c : bytes) {
        if (c == '\n')
            written += '\r';
        written += c;
    }
    return written;
}

} // namespace

std::vector<WindowSpec> WindowsInPassOrder()
{
    std::vector<WindowSpec> windows;
    // The name carries length and 1-based start, the bounds are 0-based and half-open: length 4
    // from start 2 gives {1, 5, "redis42.txt"}.
    for (int length = 3; length <= 6; length++)
        for (int start = 1; start + length - 1 <= 6; start++)
            windows.push_back({start - 1, start - 1 + length,
                               "redis" + std::to_string(length) + std::to_string(start) + ".txt"});
    return windows;
}

std::vector<std::string> StageFileNames()
{
    std::vector<std::string> names;
    for (const WindowSpec &window : WindowsInPassOrder())
        names.push_back(window.name);
    names.push_back(kArrangementName);
    return names;
}

std::string ExpectedArrangementList(const std::string &letters)
{
    // Positions are permuted rather than letters, so repeated letters still give 720 lines (5760
    // bytes). They must start sorted, or next_permutation would stop early.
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
    for (const std::string &piece : ReadPieces(arrangementList)) {
        if (IsComment(piece))
            continue;
        // back() needs a non-empty piece, which ReadPieces guarantees; the last piece may lack its
        // LF.
        std::string letters = piece.back() == '\n' ? piece.substr(0, piece.size() - 1) : piece;
        // Clamping lets a cut line give a short window: "ab" with bounds 0 and 3 yields "ab", and
        // with bounds 2 and 5 just a line end.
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
        // A zero byte drops the rest of its piece, LF included, so the next piece continues on the
        // same line. Without one, find gives npos and the whole piece stays.
        for (const std::string &piece : ReadPieces(*list))
            if (!IsComment(piece))
                merged += WithCrLf(piece.substr(0, piece.find('\0')));
    }
    return merged;
}

std::string ExpectedCompleteFor(const std::string &letters)
{
    return ExpectRun(letters, Faults{}).complete;
}

// Files are written in run order; each keeps what fitted, and the first
// failure, whether to create, write or open a file, is the one reported.
ExpectedRun ExpectRun(const std::string &letters, const Faults &faults)
{
    ExpectedRun run;
    long long blocksUsed = 0;
    std::string removed;
    auto note = [&run](const char *action, const std::string &name) {
        if (run.failedAction.empty()) {
            run.failedAction = action;
            run.failedName = name;
        }
    };
    // A stage creates its file, then reads its input, then writes.
    auto store = [&](const std::string &name, auto readInput) -> std::optional<std::string> {
        if (name == faults.removedAtCreateOf)
            removed = faults.removed;
        bool created = name != faults.directory;
        if (!created)
            note("cannot create", name);
        // Runs even when creation failed, so a failure to open the input is still noted, after the
        // create failure and before any write failure.
        std::string wanted = readInput();
        if (!created)
            return std::nullopt;
        long long kept = static_cast<long long>(wanted.size());
        if (faults.fileSizeLimit >= 0)
            kept = std::min(kept, faults.fileSizeLimit);
        if (faults.diskBlocks >= 0) {
            // With 7 blocks of 4096 bytes, the arrangement list takes 2 and the four three-letter
            // lists 1 each; redis41.txt then keeps 4096 of its 4320 bytes.
            kept = std::min(kept, (faults.diskBlocks - blocksUsed) * faults.blockSize);
            // Rounds up to whole blocks; since kept fits the space left, the count never passes
            // diskBlocks.
            blocksUsed += (kept + faults.blockSize - 1) / faults.blockSize;
        }
        if (kept < static_cast<long long>(wanted.size())) {
            note("cannot write", name);
            run.cutFiles.push_back(name);
        }
        return wanted.substr(0, static_cast<std::size_t>(kept));
    };
    // A directory opens but reads nothing; its creation failed before.
    auto open = [&](const std::string &name, const std::optional<std::string> &file) -> const std::string * {
        // Stays empty until the triggering stage begins, so earlier opens of the same file
        // succeed.
        if (name == removed) {
            note("cannot open", name);
            return nullptr;
        }
        if (name == faults.unreadable) {
            note("cannot read", name);
            return nullptr;
        }
        return file ? &*file : nullptr;
    };

    std::optional<std::string> arrangement =
        store(kArrangementName, [&] { return ExpectedArrangementList(letters); });
    std::vector<std::optional<std::string>> windowLists;
    for (const WindowSpec &window : WindowsInPassOrder())
        windowLists.push_back(store(window.name, [&] {
            const std::string *list = open(kArrangementName, arrangement);
            return list ? ExpectedWindowList(*list, window.first, window.end) : std::string();
        }));
    // The pointers gathered here point into windowLists, which must not grow while they are in
    // use.
    std::optional<std::string> complete = store(kCompleteName, [&] {
        std::vector<const std::string *> readable;
        std::vector<WindowSpec> windows = WindowsInPassOrder();
        for (std::size_t i = 0; i < windows.size(); i++)
            readable.push_back(open(windows[i].name, windowLists[i]));
        return ExpectedMergedList(readable);
    });
    // Tells a result that was never created from one that is merely empty.
    run.hasComplete = complete.has_value();
    run.complete = complete.value_or("");
    return run;
}

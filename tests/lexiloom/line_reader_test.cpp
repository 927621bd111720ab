// The stage-file line reader on small files: text-mode reading (CR dropped,
// Ctrl-Z the end) and pieces of at most 79 bytes.
#include "scratch_folder.h"
#include "stage_fixture.h"
#include "table_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

constexpr int kMostBytesPerRead = 79;

std::string Letters(int count)
{
    std::string letters;
    for (int i = 0; i < count; i++)
        letters += static_cast<char>('a' + i % 26);
    return letters;
}

class LineReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeScratchFolder();
        StartStages();
    }
    void TearDown() override
    {
        ReleaseStageFiles();
        RemoveScratchFolder(folder);
    }

    // Every piece the reader delivers for a file holding bytes.
    std::vector<std::string> ReadAll(const std::string &bytes)
    {
        std::string name = (folder / "fixture.txt").string();
        PutStageFile(name.c_str(), bytes);
        std::vector<std::string> pieces;
        EXPECT_TRUE(OpenStageFile(name.c_str()));
        char line[kLineBufferSize];
        for (;;) {
            std::memset(line, 0x55, sizeof line);
            int length = ReadLine(line);
            if (length == 0)
                break;
            EXPECT_LE(length, kMostBytesPerRead);
            EXPECT_EQ(line[length], '\0') << "piece " << pieces.size() << " not terminated";
            pieces.emplace_back(line, static_cast<std::size_t>(length));
            if (pieces.size() > bytes.size())
                break;   // a reader that never ends
        }
        EXPECT_EQ(ReadLine(line), 0) << "a read after the end delivered something";
        EndInput();
        return pieces;
    }

    fs::path folder;
};

struct ReaderCase {
    const char *name;
    std::string file;
    std::vector<std::string> pieces;
};

std::vector<ReaderCase> ReaderCases()
{
    const std::string l78 = Letters(78), l79 = Letters(79), l80 = Letters(80), l199 = Letters(199),
                      l200 = Letters(200);
    std::string l79WithCrs;
    for (int i = 0; i < 79; i++)
        l79WithCrs += (i % 10 == 0 ? "\r"s : ""s) + l79[static_cast<std::size_t>(i)];
    return {
        {"EmptyFile", "", {}},
        {"CrLfLines", "abc\r\ndef\r\n", {"abc\n", "def\n"}},
        {"LoneCrInsideALine", "ab\rc\n", {"abc\n"}},
        {"CrCrLf", "ab\r\r\ncd\r\n", {"ab\n", "cd\n"}},
        {"CrFirstAndLast", "\rab\n\r", {"ab\n"}},
        {"OnlyCrs", "\r\r\r", {}},
        {"CrLineBetweenLines", "a\n\r\nb\n", {"a\n", "\n", "b\n"}},
        {"CtrlZEndsTheFile", "abc\ndef\x1a" "ghi\njkl\n", {"abc\n", "def"}},
        {"CtrlZFirst", "\x1a" "abc\n", {}},
        {"CtrlZBetweenCrAndLf", "ab\r\x1a\r\ncd\n", {"ab"}},
        {"LastLineWithoutLineFeed", "abc\ndef", {"abc\n", "def"}},
        {"OnlyLineFeeds", "\n\n", {"\n", "\n"}},
        {"ZeroBytesInsideALine", "a\0b\0\n\0"s, {"a\0b\0\n"s, "\0"s}},
        {"Line79", l78 + "\n", {l78 + "\n"}},
        {"Line80", l79 + "\n", {l79, "\n"}},
        {"Line81", l80 + "\n", {l79, l80.substr(79) + "\n"}},
        {"Line200", l199 + "\n", {l199.substr(0, 79), l199.substr(79, 79), l199.substr(158) + "\n"}},
        {"Line200WithCrLf", l199 + "\r\n", {l199.substr(0, 79), l199.substr(79, 79), l199.substr(158) + "\n"}},
        {"CrsAreNotCounted", l79WithCrs + "\r\n", {l79, "\n"}},
        {"PieceStartingWithHash", l79 + "#rest\r\n", {l79, "#rest\n"}},
        {"LongLastLineWithoutLineFeed", l200, {l200.substr(0, 79), l200.substr(79, 79), l200.substr(158)}},
        {"LongLinesInARow", l80 + "\n" + l200 + "\nab",
         {l79, l80.substr(79) + "\n", l200.substr(0, 79), l200.substr(79, 79), l200.substr(158) + "\n", "ab"}},
    };
}

class ReaderTable : public LineReader, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderTable, DeliversThePieces)
{
    EXPECT_EQ(ReadAll(GetParam().file), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderTable, ::testing::ValuesIn(ReaderCases()),
                         RowName<ReaderCase>);

// Files larger than one read of the reader's own buffer: a CR LF pair and
// the Ctrl-Z can fall anywhere.
TEST_F(LineReader, LongFileOfSevenByteLines)
{
    std::string file;
    for (int i = 0; i < 15000; i++)
        file += "abcde\r\n";
    std::vector<std::string> pieces = ReadAll(file);
    ASSERT_EQ(pieces.size(), 15000u);
    for (const std::string &piece : pieces)
        ASSERT_EQ(piece, "abcde\n");
}

TEST_F(LineReader, CtrlZFarIntoALongFile)
{
    std::string file;
    for (int i = 0; i < 8750; i++)
        file += "abcdef\r\n";
    file += "abc\x1a" "def\r\n" + std::string(30000, 'z');
    std::vector<std::string> pieces = ReadAll(file);
    ASSERT_EQ(pieces.size(), 8751u);
    EXPECT_EQ(pieces[8749], "abcdef\n");
    EXPECT_EQ(pieces[8750], "abc");
}

// A handle for reading file, as the stages hand the reader one, and its
// close.
int OpenForReading(const fs::path &file)
{
#ifdef _WIN32
    return _open(file.string().c_str(), _O_RDONLY | _O_BINARY);
#else
    return open(file.c_str(), O_RDONLY | O_CLOEXEC);
#endif
}

void CloseHandle(int handle)
{
#ifdef _WIN32
    _close(handle);
#else
    close(handle);
#endif
}

// The end of the file, once met, ends the input for good, as a failed read
// does: what is added to the file afterwards is not read.  Here the end is
// met inside the last line, so the stage asks for another line after it.
TEST_F(LineReader, NothingIsReadAfterTheEnd)
{
    fs::path file = folder / "fixture.txt";
    WriteFileBytes(file, "abc\ndef");
    int handle = OpenForReading(file);
    ASSERT_GE(handle, 0);
    StartInput(handle, "fixture.txt");
    char line[kLineBufferSize];
    EXPECT_EQ(ReadLine(line), 4);
    EXPECT_EQ(ReadLine(line), 3);
    EXPECT_STREQ(line, "def");
    WriteFileBytes(file, "abc\ndefghi\njkl\n");
    EXPECT_EQ(ReadLine(line), 0) << "read on after the end: \"" << line << '"';
    EndInput();
    CloseHandle(handle);
}

// Only a stage file the run made and holds is read, whatever stands at its
// name.
TEST_F(LineReader, FileTheRunDidNotMakeIsNotRead)
{
    WriteFileBytes(folder / "foreign.txt", "abcdef\r\n");
    std::string name = (folder / "foreign.txt").string();
    EXPECT_FALSE(OpenStageFile(name.c_str()));
    EXPECT_EQ(NamesIn(folder), std::set<std::string>{"foreign.txt"});
}

} // namespace

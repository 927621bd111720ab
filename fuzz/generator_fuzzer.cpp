// A whole generator run on arbitrary standard input, in a folder of its
// own: the letter set must be the first six bytes of the word, the run must
// leave only the merged list behind, and that list must be the one six
// such letters give.
#include "stages.h"

#include "reference.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string workFolder;   // holds the input file and the run folder
std::string inputPath;
std::string runFolder;
int startFolder = -1;      // the fuzzer's own paths are relative to it

bool IsWordSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The word rule: skip whitespace, keep the first byte whatever it is, then
// every byte up to whitespace or a zero byte.  Letters past the word are
// zero bytes.
std::string MakeLetterSet(const std::string &input)
{
    std::string text = ReadAsText(input);
    std::size_t i = 0;
    while (i < text.size() && IsWordSpace(text[i]))
        i++;
    std::string word;
    if (i < text.size())
        word += text[i++];
    while (i < text.size() && text[i] != '\0' && !IsWordSpace(text[i]))
        word += text[i++];
    word.resize(kLetterCount, '\0');
    return word;
}

// The merged list for six letters, built straight from the rules: every
// ordering of the positions in lexicographic order, orderings that begin
// with "#" dropped, then per window the bytes up to a zero byte, or the
// whole window and CR LF when it has none; windows that begin with "#"
// dropped too.
std::string MakeMergedList(const std::string &letters)
{
    static const int windows[][2] = {{0, 3}, {1, 4}, {2, 5}, {3, 6}, {0, 4},
                                     {1, 5}, {2, 6}, {0, 5}, {1, 6}, {0, 6}};
    std::string arrangements[720];
    int positions[kLetterCount] = {0, 1, 2, 3, 4, 5};
    int count = 0;
    do {
        for (int p : positions)
            arrangements[count] += letters[static_cast<std::size_t>(p)];
        count++;
    } while (std::next_permutation(positions, positions + kLetterCount));

    std::string merged;
    for (const auto &window : windows) {
        for (const std::string &arrangement : arrangements) {
            if (arrangement[0] == '#')
                continue;
            std::string cut = arrangement.substr(static_cast<std::size_t>(window[0]),
                                                 static_cast<std::size_t>(window[1] - window[0]));
            if (cut[0] == '#')
                continue;
            std::size_t zero = cut.find('\0');
            merged += zero == std::string::npos ? cut + "\r\n" : cut.substr(0, zero);
        }
    }
    return merged;
}

std::string ReadWholeFile(const std::string &path)
{
    std::string bytes;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    Require(file != nullptr, "the merged list exists");
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, got);
    std::fclose(file);
    return bytes;
}

void WriteWholeFile(const std::string &path, const std::string &bytes)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    Require(file != nullptr, "the fuzzer can create the input file");
    Require(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                std::fclose(file) == 0,
            "the fuzzer can write the input file");
}

// The input file becomes standard input, read from its start.
void RedirectStandardInput()
{
    int handle = open(inputPath.c_str(), O_RDONLY);
    Require(handle >= 0 && dup2(handle, 0) == 0, "the fuzzer can redirect standard input");
    close(handle);
}

std::string ListFolder()
{
    std::string names;
    DIR *folder = opendir(".");
    Require(folder != nullptr, "the fuzzer can list its folder");
    while (dirent *entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names += std::string(entry->d_name) + " ";
    }
    closedir(folder);
    return names;
}

void RemoveWorkFolder()
{
    unlink((runFolder + "/" + kMergedList).c_str());
    rmdir(runFolder.c_str());
    unlink(inputPath.c_str());
    rmdir(workFolder.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/generator-XXXXXX";
    Require(mkdtemp(pattern.data()) != nullptr, "the fuzzer can make a temporary folder");
    workFolder = pattern;
    inputPath = workFolder + "/input";
    runFolder = workFolder + "/run";
    Require(mkdir(runFolder.c_str(), 0777) == 0, "the fuzzer can make its run folder");
    startFolder = open(".", O_RDONLY | O_DIRECTORY);
    Require(startFolder >= 0, "the fuzzer can note where it started");
    std::atexit(RemoveWorkFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string input(reinterpret_cast<const char *>(data), size);
    WriteWholeFile(inputPath, input);
    RedirectStandardInput();
    Require(chdir(runFolder.c_str()) == 0, "the fuzzer can enter its run folder");
    unlink(kMergedList);
    std::memset(wordBuffer, 0, sizeof wordBuffer);   // as at program start

    Require(RunGenerator() == 0, "a run in a clean folder ends with status 0");

    std::string letters = MakeLetterSet(input);
    Require(std::memcmp(wordBuffer, letters.data(), kLetterCount) == 0,
            "the letter set is the first six bytes of the word");
    Require(ListFolder() == std::string(kMergedList) + " ", "only the merged list is left");
    Require(ReadWholeFile(kMergedList) == MakeMergedList(letters),
            "the merged list is the one for these six letters");
    Require(fchdir(startFolder) == 0, "the fuzzer can go back to where it started");
    return 0;
}

// A whole generator run on arbitrary standard input, in a folder of its
// own, held against the tests' model of a run (tests/lexiloom/expected_run.h):
// the letter set must be the first six bytes of the word the model reads,
// and the run must end as the model's clean run ends, leaving only the
// merged list with the model's bytes.
#include "expected_run.h"
#include "stages.h"

#include "reference.h"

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
    unlink((runFolder + "/" + kCompleteName).c_str());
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
    unlink(kCompleteName);
    int status = RunGenerator(0);

    std::string letters = ExpectedLetters(input);
    ExpectedRun expected = ExpectRun(letters, Faults{});
    Require(status == (expected.failedAction.empty() ? 0 : -1), "the run ends with the model's status");
    Require(std::memcmp(wordBuffer, letters.data(), kLetterCount) == 0,
            "the letter set is the first six bytes of the word");
    Require(ListFolder() == std::string(kCompleteName) + " ", "only the merged list is left");
    Require(ReadWholeFile(kCompleteName) == expected.complete, "the merged list is the model's for these letters");
    Require(fchdir(startFolder) == 0, "the fuzzer can go back to where it started");
    return 0;
}

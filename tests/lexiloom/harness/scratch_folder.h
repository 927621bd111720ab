// Fresh folders under the system's temporary folder, whole files read and
// written as bytes, and a stay in another current folder.  Plain C++, no
// GoogleTest: the fuzzers use them too.
#pragma once

#include <filesystem>
#include <set>
#include <string>

std::filesystem::path MakeScratchFolder();
void RemoveScratchFolder(const std::filesystem::path &folder);

std::set<std::string> NamesIn(const std::filesystem::path &folder);
std::string ReadFileBytes(const std::filesystem::path &file);
void WriteFileBytes(const std::filesystem::path &file, const std::string &bytes);

// folder is the current folder while this lives; then the previous one is
// again, however the scope is left.
class EnteredFolder {
public:
    explicit EnteredFolder(const std::filesystem::path &folder);
    ~EnteredFolder();
    EnteredFolder(const EnteredFolder &) = delete;
    EnteredFolder &operator=(const EnteredFolder &) = delete;

private:
    std::filesystem::path previous;
};

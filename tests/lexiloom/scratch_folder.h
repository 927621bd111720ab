// Fresh folders under the system's temporary folder, and whole files read
// and written as bytes.
#pragma once

#include <filesystem>
#include <set>
#include <string>

std::filesystem::path MakeScratchFolder();
void RemoveScratchFolder(const std::filesystem::path &folder);

std::set<std::string> NamesIn(const std::filesystem::path &folder);
std::string ReadFileBytes(const std::filesystem::path &file);
void WriteFileBytes(const std::filesystem::path &file, const std::string &bytes);

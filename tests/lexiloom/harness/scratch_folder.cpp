/*
 * Gives tests folders of their own, reads and writes whole files as bytes, and changes the
 * process's current folder for a scope. A failure to make, read or write throws, while removing a
 * folder and going back drop their errors, so a destructor or a teardown can do them.
 */
#include "scratch_folder.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

fs::path MakeScratchFolder()
{
    static std::mt19937_64 names{std::random_device{}()};
    for (int attempt = 0; attempt < 100; attempt++) {
        fs::path folder = fs::temp_directory_path() / ("lexiloom-test-" + std::to_string(names()));
        // False means the name is already taken, so another is tried; other failures throw from
        // here.
        if (fs::create_directory(folder))
            return folder;
    }
    throw std::runtime_error("no fresh scratch folder");
}

void RemoveScratchFolder(const fs::path &folder)
{
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

std::set<std::string> NamesIn(const fs::path &folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string ReadFileBytes(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    // An empty file sets failbit on bytes, yet str() still gives the empty string.
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

void WriteFileBytes(const fs::path &file, const std::string &bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes go out here, so a full disk is noticed; a failed open shows here too.
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

EnteredFolder::EnteredFolder(const fs::path &folder) : previous(fs::current_path())
{
    fs::current_path(folder);
}

EnteredFolder::~EnteredFolder()
{
    std::error_code ignored;
    fs::current_path(previous, ignored);
}

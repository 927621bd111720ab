// The errors the fault program can be asked for by name (FAULT_ERROR),
// shared by the program and the tests that ask.
#pragma once

#include <cerrno>
#include <cstring>

struct FaultError {
    const char *name;
    int value;
};

constexpr FaultError kFaultErrors[] = {
    {"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EACCES", EACCES},
    {"EMFILE", EMFILE}, {"EBADF", EBADF}, {"ENOLCK", ENOLCK}};

// 0 for a name not in the table.
inline int FaultErrorNamed(const char *name)
{
    for (const FaultError &error : kFaultErrors)
        if (std::strcmp(error.name, name) == 0)
            return error.value;
    return 0;
}

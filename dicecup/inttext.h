// Integers to and from text, as they cross the border with the host.
#pragma once

#include <cstdint>

// The value of text, or fallback when text is not wholly one integer:
// spaces, then [+-]digits (magnitude at most 2147483647) or $hexdigits
// (at most FFFFFFFF, returned as its 32-bit pattern).
// When stop is given, it is left where reading ended: at the NUL of a valid
// text, at the first byte that breaks the grammar otherwise.
std::int32_t ParseIntOrDefault(const char *text, std::int32_t fallback,
                               const char **stop = nullptr);

// Writes value in decimal, NUL-terminated, into text: at most 11 characters,
// and no byte behind the NUL is touched.
void FormatInt(std::int32_t value, char (&text)[12]);

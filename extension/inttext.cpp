/*
 * Converts argument text to 32-bit integers and back without allocating. ParseIntOrDefault skips
 * leading spaces, then lets a '$' choose hex over decimal. Either parser must consume the whole
 * text, or the caller gets its fallback. FormatInt writes plain decimal into the caller's array.
 */
#include "inttext.h"

namespace {

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Both parsers accumulate in 64 bits and stop as soon as the value passes
// its limit, so the accumulator never overflows.
std::int32_t ParseHex(const char *digits, std::int32_t fallback)
{
    // A lone "$" is invalid, not zero.
    if (*digits == '\0')
        return fallback;
    std::uint64_t value = 0;
    for (const char *p = digits; *p != '\0'; ++p) {
        int digit = HexDigitValue(*p);
        if (digit < 0)
            return fallback;
        value = value * 16 + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFu)
            return fallback;
    }
    // Hex covers all 32 bits, so $FFFFFFFF comes out as -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::int32_t ParseDecimal(const char *text, std::int32_t fallback)
{
    bool negative = *text == '-';
    const char *p = text;
    if (*p == '-' || *p == '+')
        ++p;
    if (*p == '\0')
        return fallback;
    std::int64_t magnitude = 0;
    for (; *p != '\0'; ++p) {
        // Trailing spaces fail here too: "12 " gives the fallback.
        if (*p < '0' || *p > '9')
            return fallback;
        magnitude = magnitude * 10 + (*p - '0');
        // The limit ignores the sign, so "-2147483648" gives the fallback although FormatInt can
        // produce it.
        if (magnitude > 2147483647)
            return fallback;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace

std::int32_t ParseIntOrDefault(const char *text, std::int32_t fallback)
{
    const char *p = text;
    while (*p == ' ')
        ++p;
    if (*p == '$')
        return ParseHex(p + 1, fallback);
    return ParseDecimal(p, fallback);
}

// Twelve chars fit the longest text: a sign, ten digits and the NUL.
void FormatInt(std::int32_t value, char (&text)[12])
{
    // Unsigned magnitude, so that -2147483648 needs no special case.
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0)
        magnitude = 0u - magnitude;
    char digits[10];
    int count = 0;
    // Runs at least once, so 0 gives "0"; digits come out lowest first and are reversed below.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    char *out = text;
    if (value < 0)
        *out++ = '-';
    while (count > 0)
        *out++ = digits[--count];
    *out = '\0';
}

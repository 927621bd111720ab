#include "inttext.h"

namespace {

// The value of c as a digit of base (10 or 16), or -1 when it is not one.
int DigitValue(char c, int base)
{
    int value = 16;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    return value < base ? value : -1;
}

// Reads digits of base for as long as they come and their value stays within
// limit; returns where it stopped.  The value is accumulated in 64 bits and
// checked at every digit, so it never overflows, and leading zeros are free.
const char *ScanDigits(const char *p, int base, std::uint32_t limit, std::uint32_t *value,
                       bool *any)
{
    std::uint64_t total = 0;
    *any = false;
    for (int digit; (digit = DigitValue(*p, base)) >= 0; ++p) {
        std::uint64_t next = total * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (next > limit)
            break;
        total = next;
        *any = true;
    }
    *value = static_cast<std::uint32_t>(total);
    return p;
}

} // namespace

std::int32_t ParseIntOrDefault(const char *text, std::int32_t fallback, const char **stop)
{
    const char *p = text;
    while (*p == ' ')
        ++p;
    bool hex = *p == '$';
    bool negative = *p == '-';
    if (hex || negative || *p == '+')
        ++p;
    std::uint32_t magnitude;
    bool any;
    if (hex)
        p = ScanDigits(p, 16, 0xFFFFFFFFu, &magnitude, &any);
    else
        p = ScanDigits(p, 10, 2147483647u, &magnitude, &any);
    if (stop != nullptr)
        *stop = p;
    if (!any || *p != '\0')
        return fallback;
    // A hexadecimal text gives its 32-bit pattern; a decimal magnitude is at
    // most 2147483647, so its negation is in range.
    return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

void FormatInt(std::int32_t value, char (&text)[12])
{
    // Unsigned magnitude, so that -2147483648 needs no special case.
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0)
        magnitude = 0u - magnitude;
    char digits[10];
    int count = 0;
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

// ParseIntOrDefault checked against a plain reading of the integer grammar
// for every input, and FormatInt read back through ParseIntOrDefault.
#include "inttext.h"

#include "reference.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A valid text gives both calls the same value and an invalid one gives
// each call its own fallback, so no value can pass for a fallback.
constexpr std::int32_t kFallbackA = -32767;
constexpr std::int32_t kFallbackB = 0x5A5A5A5A;

using IntText = char[12];

void CheckParse(const std::string &text)
{
    // An exactly sized copy: a read past the NUL lands in a redzone.
    char *copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    std::int32_t withA = ParseIntOrDefault(copy, kFallbackA);
    std::int32_t withB = ParseIntOrDefault(copy, kFallbackB);
    delete[] copy;

    std::int32_t expected;
    if (ParsePlainly(text, expected))
        Require(withA == expected && withB == expected, "a valid text parses to its value");
    else
        Require(withA == kFallbackA && withB == kFallbackB,
                "an invalid text parses to the fallback");
}

void CheckFormat(std::int32_t value)
{
    IntText *text = new IntText[1];
    std::memset(*text, '?', sizeof *text);
    FormatInt(value, *text);
    char *end = static_cast<char *>(std::memchr(*text, '\0', sizeof *text));
    Require(end != nullptr, "the formatted text ends with a NUL");
    std::string formatted(*text, end);
    delete[] text;

    Require(formatted.size() >= 1 && formatted.size() <= 11, "the text has 1 to 11 characters");
    Require(formatted == std::to_string(value), "the text is the plain decimal value");
    if (value == INT32_MIN) {
        Require(ParseIntOrDefault(formatted.c_str(), kFallbackA) == kFallbackA &&
                    ParseIntOrDefault(formatted.c_str(), kFallbackB) == kFallbackB,
                "-2147483648 in decimal parses to the fallback");
    } else {
        Require(ParseIntOrDefault(formatted.c_str(), kFallbackA) == value &&
                    ParseIntOrDefault(formatted.c_str(), kFallbackB) == value,
                "a formatted value parses back to itself");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    std::string text(bytes, std::find(bytes, bytes + size, '\0'));
    CheckParse(text);

    std::int32_t parsed;
    if (ParsePlainly(text, parsed))
        CheckFormat(parsed);
    if (size >= sizeof(std::int32_t)) {
        std::int32_t value;
        std::memcpy(&value, data, sizeof value);
        CheckFormat(value);
    }
    return 0;
}

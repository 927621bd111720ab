/*
 * Checks the conversions between text and 32-bit integers against tables, then against each other.
 * Each parse row runs with several fallbacks, since bad text shows only in the fallback coming
 * back. The format rows serve twice, for the exact text and for the trip back through the parser.
 */
#include "inttext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

// nullopt: the text is no valid integer, so the fallback comes back.
struct ParseRow {
    const char *text;
    std::optional<std::int32_t> value;
};

// Leading spaces are skipped, but a tab or anything after the digits rejects the text. Decimal
// magnitudes stop at 2147483647 for either sign. Hexadecimal takes no sign and is read as a 32-bit
// pattern, so $FFFFFFFF gives -1; leading zeros do not count towards overflow.
const ParseRow parseRows[] = {
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"12", 12},
    {" 12", 12},
    {"   12", 12},
    {"12 ", std::nullopt},
    {"\t12", std::nullopt},
    {"12\n", std::nullopt},
    {"+7", 7},
    {" -7", -7},
    {"-0", 0},
    {"+0", 0},
    {"0", 0},
    {"007", 7},
    {"-", std::nullopt},
    {"+", std::nullopt},
    {"- 5", std::nullopt},
    {"--5", std::nullopt},
    {"+-5", std::nullopt},
    {"12abc", std::nullopt},
    {"$1F", 31},
    {"$1f", 31},
    {" $1F", 31},
    {"$aBcDeF", 0xABCDEF},
    {"-$1F", std::nullopt},
    {"+$1F", std::nullopt},
    {"$-1F", std::nullopt},
    {"$ 1F", std::nullopt},
    {"$1F ", std::nullopt},
    {"$1G", std::nullopt},
    {"$", std::nullopt},
    {"$0", 0},
    {"$FFFFFFFF", -1},
    {"$80000000", -2147483647 - 1},
    {"$7FFFFFFF", 2147483647},
    {"$00000000080000000", -2147483647 - 1},
    {"$100000000", std::nullopt},
    {"$FFFFFFFFF", std::nullopt},
    {"0x1F", std::nullopt},
    {"1F", std::nullopt},
    {"2147483647", 2147483647},
    {"0000000002147483647", 2147483647},
    {"2147483648", std::nullopt},
    {"-2147483647", -2147483647},
    {"-2147483648", std::nullopt},
    {"4294967295", std::nullopt},
    {"4294967296", std::nullopt},
    {"99999999999999999999999", std::nullopt},
    {"1e3", std::nullopt},
    {"1.5", std::nullopt},
    {"1,000", std::nullopt},
    {"1 000", std::nullopt},
    {"\xB9", std::nullopt},
};

TEST(ParseIntOrDefault, Table)
{
    for (const ParseRow &row : parseRows) {
        // No single wrong result can equal all three fallbacks.
        for (std::int32_t fallback : {-32767, 0, 424242}) {
            EXPECT_EQ(ParseIntOrDefault(row.text, fallback), row.value.value_or(fallback))
                << '"' << row.text << "\" with fallback " << fallback;
        }
    }
}

struct FormatRow {
    std::int32_t value;
    const char *text;
};

const FormatRow formatRows[] = {
    {0, "0"},
    {7, "7"},
    {-7, "-7"},
    {10, "10"},
    {-100, "-100"},
    {1000000000, "1000000000"},
    {2147483647, "2147483647"},
    {-2147483647, "-2147483647"},
    {-2147483647 - 1, "-2147483648"},
};

TEST(FormatInt, Table)
{
    for (const FormatRow &row : formatRows) {
        // The 11 characters of -2147483648 and the NUL fill this exactly.
        char text[12];
        // The filler reveals stray writes: for 7, indices 2 to 11 must still hold it.
        std::memset(text, 'x', sizeof text);
        FormatInt(row.value, text);
        EXPECT_STREQ(text, row.text) << row.value;
        // Nothing behind the NUL is touched.
        for (std::size_t i = std::strlen(row.text) + 1; i < sizeof text; ++i)
            EXPECT_EQ(text[i], 'x') << row.value;
    }
}

TEST(FormatInt, ParsesBackToTheSameValueExceptTheSmallest)
{
    for (const FormatRow &row : formatRows) {
        char text[12];
        FormatInt(row.value, text);
        // The smallest value's text is refused by the parser, so the fallback 99, which no row
        // holds, comes back.
        std::int32_t expected = row.value == -2147483647 - 1 ? 99 : row.value;
        EXPECT_EQ(ParseIntOrDefault(text, 99), expected) << text;
    }
}

} // namespace

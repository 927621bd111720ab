// The four entry points that the host calls, and the state they share with
// it between calls: the status code and the argument cursor (the seed lives
// with the random source).  No entry point allocates: arguments are parsed
// where they lie in the host's block and the result is formatted into a
// static buffer, so no call can fail for want of memory or throw.

#include "dicecup.h"

#include "inttext.h"
#include "random.h"

namespace {

// The fallback of every argument read; it and everything below it count as
// an argument that was not given.
constexpr std::int32_t NoValue = -32767;

const char keyword[] = "RANDOM";

std::int32_t statusCode = DICECUP_STATUS_OK;
std::int32_t argumentCursor = 0; // byte offset into the current block

// FuncProc's result; valid until the next FuncProc call.
char resultText[12];

// Reads the argument at the cursor as an integer (NoValue when it is not
// one) and moves the cursor just past the argument's NUL.  The parser reads
// a valid text up to that NUL, so only an invalid one has its end looked
// for; no byte beyond the NUL is read.
std::int32_t NextArg(const char *block)
{
    const char *argument = block + argumentCursor;
    const char *end;
    std::int32_t value = ParseIntOrDefault(argument, NoValue, &end);
    while (*end != '\0')
        ++end;
    argumentCursor += static_cast<std::int32_t>(end - argument) + 1;
    return value;
}

bool IsGiven(std::int32_t value)
{
    return value > NoValue;
}

} // namespace

extern "C" {

const char *DICECUP_CALL Init(std::int32_t, std::int32_t, std::int32_t, std::int32_t *cell4,
                              std::int32_t *cell5)
{
    *cell4 = 3;
    *cell5 = 64;
    SeedFromClock();
    return keyword;
}

std::int32_t DICECUP_CALL CommandProc(const char *block)
{
    statusCode = DICECUP_STATUS_OK;
    argumentCursor = 0;
    std::int32_t seed = NextArg(block);
    if (IsGiven(seed))
        SetSeed(static_cast<std::uint32_t>(seed));
    else
        statusCode = DICECUP_STATUS_BAD_COMMAND_ARG;
    return statusCode;
}

const char *DICECUP_CALL FuncProc(const char *block)
{
    argumentCursor = 0;
    std::int32_t low = NextArg(block);
    std::int32_t value = 0;
    if (!IsGiven(low)) {
        statusCode = DICECUP_STATUS_BAD_FUNC_ARG;
    } else {
        std::int32_t high = NextArg(block);
        if (!IsGiven(high)) {
            value = Draw(low);
        } else {
            // Wrapping 32-bit difference and sum: read unsigned, the range
            // b - a is the true distance even where it exceeds 2147483647.
            std::uint32_t range = static_cast<std::uint32_t>(high) - static_cast<std::uint32_t>(low);
            std::uint32_t sum = static_cast<std::uint32_t>(low) +
                                static_cast<std::uint32_t>(Draw(static_cast<std::int32_t>(range)));
            value = static_cast<std::int32_t>(sum);
        }
    }
    FormatInt(value, resultText);
    return resultText;
}

std::int32_t DICECUP_CALL StatProc(void)
{
    return statusCode;
}

} // extern "C"

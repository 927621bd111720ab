// The four entry points that the host calls, and the state they keep between
// calls: the status code and FuncProc's result text (the seed lives with the
// random source).  No entry point allocates: arguments are parsed where they
// lie in the host's block and the result is formatted into a fixed buffer,
// so no call can fail for want of memory or throw.
//
// Hosts make one call at a time.  One that does not still gets no read
// outside its own block, as each call keeps its own argument cursor; the
// seed and the status code are relaxed atomics and the result text is kept
// per thread (platform.h), so overlapping calls only mix their draws and
// status codes.

#include "dicecup.h"

#include <atomic>
#include <cstdint>

#include "inttext.h"
#include "platform.h"
#include "random.h"

namespace {

// The fallback of every argument read; it and everything below it count as
// an argument that was not given.
constexpr std::int32_t NoValue = -32767;

const char keyword[] = "RANDOM";

std::atomic<std::int32_t> statusCode{DICECUP_STATUS_OK};

void SetStatus(std::int32_t status)
{
    statusCode.store(status, std::memory_order_relaxed);
}

// An argument read from a block: its value (NoValue when it is not an
// integer) and the cursor to the next argument, just past this one's NUL.
struct Arg {
    std::int32_t value;
    const char *next;
};

// Reads the argument at cursor.  The parser reads a valid text up to its NUL,
// so only an invalid one has its end looked for; no byte beyond the NUL is
// read.  The cursor travels in the result rather than through a pointer, so
// it stays in registers and each call's cursor is its own.
Arg ReadArg(const char *cursor)
{
    const char *end;
    std::int32_t value = ParseIntOrDefault(cursor, NoValue, &end);
    while (*end != '\0')
        ++end;
    return {value, end + 1};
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
    Arg seed = ReadArg(block);
    std::int32_t status = DICECUP_STATUS_OK;
    if (IsGiven(seed.value))
        SetSeed(static_cast<std::uint32_t>(seed.value));
    else
        status = DICECUP_STATUS_BAD_COMMAND_ARG;
    SetStatus(status);
    return status;
}

const char *DICECUP_CALL FuncProc(const char *block)
{
    Arg first = ReadArg(block);
    std::int32_t low = first.value;
    std::int32_t value = 0;
    if (!IsGiven(low)) {
        SetStatus(DICECUP_STATUS_BAD_FUNC_ARG);
    } else {
        std::int32_t high = ReadArg(first.next).value;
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
    char (&text)[12] = ThreadResultText();
    FormatInt(value, text);
    return text;
}

std::int32_t DICECUP_CALL StatProc(void)
{
    return statusCode.load(std::memory_order_relaxed);
}

} // extern "C"

// The exports as a host calls them, with argument blocks cut from the
// input.  Each block is a heap allocation of exactly its size, so a read
// past the strings a call may read lands in a redzone.  Status codes and
// results are checked against the documented ranges and against a plain
// model of the random source started from seed 0.
#include "dicecup.h"

#include "reference.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kNoValue = -32767;
constexpr char kSeparator = '\xff';   // splits the input into blocks

std::uint32_t modelSeed;
std::int32_t modelStatus;

bool ReadUsable(const std::string &text, std::int32_t &value)
{
    return ParsePlainly(text, value) && value > kNoValue;
}

std::int32_t DrawFromModel(std::int32_t range)
{
    modelSeed = modelSeed * 134775813u + 1u;
    std::uint64_t product = std::uint64_t{static_cast<std::uint32_t>(range)} * modelSeed;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(product >> 32));
}

// The NUL-terminated strings of a block, in order.
std::vector<std::string> SplitBlock(const std::vector<char> &block)
{
    std::vector<std::string> strings;
    std::string current;
    for (char c : block) {
        if (c == '\0') {
            strings.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return strings;
}

// The chunk with just enough NULs behind it to hold `needed` strings.
std::vector<char> MakeBlock(const std::string &chunk, std::size_t needed)
{
    std::vector<char> block(chunk.begin(), chunk.end());
    std::size_t present = static_cast<std::size_t>(std::count(block.begin(), block.end(), '\0'));
    for (; present < needed; present++)
        block.push_back('\0');
    return block;
}

// Runs `call` on an exactly sized heap copy of the block.
template <typename Call>
auto CallWithBlock(const std::vector<char> &block, Call call)
{
    char *copy = new char[block.size()];
    std::memcpy(copy, block.data(), block.size());
    auto result = call(copy);
    delete[] copy;
    return result;
}

void CheckCommand(const std::string &chunk)
{
    std::vector<char> block = MakeBlock(chunk, 1);
    std::int32_t value;
    bool usable = ReadUsable(SplitBlock(block)[0], value);
    std::int32_t status = CallWithBlock(block, CommandProc);

    Require(status == (usable ? DICECUP_STATUS_OK : DICECUP_STATUS_BAD_COMMAND_ARG),
            "CommandProc returns 0 for a usable argument and 14 otherwise");
    Require(StatProc() == status, "StatProc repeats what CommandProc returned");
    modelStatus = status;
    if (usable)
        modelSeed = static_cast<std::uint32_t>(value);
}

// The result text as a number: canonical decimal of a 32-bit value.
std::int64_t ReadResult(const char *text)
{
    Require(text != nullptr, "FuncProc returns a text");
    std::string result(text);
    Require(result.size() >= 1 && result.size() <= 11, "the result has 1 to 11 characters");
    std::int32_t value;
    if (result == "-2147483648")
        value = INT32_MIN;
    else
        Require(ParsePlainly(result, value), "the result is an integer");
    Require(result == std::to_string(value), "the result is plain decimal");
    return value;
}

// Whether v lies where the documented table puts FuncProc's result.
bool IsInDocumentedRange(std::int64_t v, std::int64_t a, bool hasB, std::int64_t b)
{
    if (!hasB) {
        if (a >= 1)
            return v >= 0 && v <= a - 1;
        if (a == 0)
            return v == 0;
        return !(v >= a && v <= -1);
    }
    if (b > a)
        return v >= a && v <= b - 1;
    if (b == a)
        return v == a;
    return !(v >= b && v <= a - 1);
}

void CheckFunction(const std::string &chunk)
{
    std::int32_t a;
    bool hasA = ReadUsable(SplitBlock(MakeBlock(chunk, 1))[0], a);
    std::vector<char> block = MakeBlock(chunk, hasA ? 2 : 1);
    std::int64_t v = ReadResult(CallWithBlock(block, FuncProc));

    if (!hasA) {
        modelStatus = DICECUP_STATUS_BAD_FUNC_ARG;
        Require(StatProc() == modelStatus, "a FuncProc without a usable first argument sets 11");
        return;
    }
    std::int32_t b;
    bool hasB = ReadUsable(SplitBlock(block)[1], b);
    Require(IsInDocumentedRange(v, a, hasB, hasB ? b : 0), "FuncProc's result lies in its range");
    std::int32_t expected;
    if (hasB) {
        std::uint32_t range = static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a);
        expected = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(a) +
            static_cast<std::uint32_t>(DrawFromModel(static_cast<std::int32_t>(range))));
    } else {
        expected = DrawFromModel(a);
    }
    Require(v == expected, "FuncProc draws once from the seed");
    Require(StatProc() == modelStatus, "a successful FuncProc leaves the status code alone");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::int32_t cell4 = 0;
    std::int32_t cell5 = 0;
    const char *keyword = Init(0, 0, 0, &cell4, &cell5);
    Require(keyword != nullptr && std::strcmp(keyword, "RANDOM") == 0, "Init returns RANDOM");
    Require(cell4 == 3 && cell5 == 64, "Init stores 3 and 64");
    return 0;
}

// The first byte chooses the calls: bit i (cycling) makes the i-th block a
// CommandProc when set and a FuncProc when clear.  The other bytes, split
// at each 0xFF, are the blocks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    CheckCommand("0");
    Require(modelSeed == 0 && modelStatus == 0, "seed 0 is accepted");

    unsigned order = data[0];
    std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    std::size_t start = 0;
    for (unsigned call = 0;; call++) {
        std::size_t stop = rest.find(kSeparator, start);
        std::string chunk = rest.substr(start, stop == std::string::npos ? stop : stop - start);
        if ((order >> (call % 8)) & 1)
            CheckCommand(chunk);
        else
            CheckFunction(chunk);
        if (stop == std::string::npos)
            break;
        start = stop + 1;
    }
    return 0;
}

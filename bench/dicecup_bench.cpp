// The cost of the dicecup entry points as a host pays it: the plugin is
// loaded by path once, its four exports are looked up once, and every call
// goes through those pointers.  Beside them, in the same binary and the same
// run, stand the few lines a host author would write instead, so that each
// figure comes with its yardstick; the ratios are printed at the end.
//
// Usage: dicecup_bench PATH-TO-PLUGIN [benchmark options]

#include "dicecup.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

std::size_t allocationCount;

} // namespace

// Every allocation through the global operator new is counted: the plugin's
// own calls of it bind to this one, since the executable comes first in the
// lookup order.
void *operator new(std::size_t size)
{
    ++allocationCount;
    if (void *memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

constexpr int kRepetitions = 9;
constexpr double kSecondsPerRepetition = 0.1;

// Argument blocks as a host lays them out: consecutive NUL-terminated
// strings, with one empty string behind the last argument.  Not const, so
// that the compiler cannot read the baselines' arguments at build time.
char oneShort[] = "100\0";
char twoShort[] = "1\0" "7\0";
char twoLong[] = "-2147483647\0" "$7FFFFFFF\0";
char seedBlock[] = "12345\0";
char unusable[] = "x\0";

DicecupInitFn init;
DicecupCommandProcFn commandProc;
DicecupFuncProcFn funcProc;
DicecupStatProcFn statProc;

template <typename Function>
bool LookUp(void *plugin, const char *name, Function &function)
{
    void *address = dlsym(plugin, name);
    if (address == nullptr)
        std::fprintf(stderr, "dicecup_bench: no export %s\n", name);
    function = reinterpret_cast<Function>(address);
    return address != nullptr;
}

bool LoadPlugin(const char *path)
{
    void *plugin = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr) {
        std::fprintf(stderr, "dicecup_bench: %s\n", dlerror());
        return false;
    }
    bool found = LookUp(plugin, "Init", init);
    found = LookUp(plugin, "CommandProc", commandProc) && found;
    found = LookUp(plugin, "FuncProc", funcProc) && found;
    return LookUp(plugin, "StatProc", statProc) && found;
}

// The baselines keep their seed at namespace level, as a plugin would.
std::uint32_t hostSeed;
char hostText[12];

std::int32_t DrawBetween(std::int32_t low, std::int32_t high)
{
    hostSeed = hostSeed * 134775813u + 1u;
    std::uint32_t range = static_cast<std::uint32_t>(high) - static_cast<std::uint32_t>(low);
    std::uint64_t scaled = (std::uint64_t{range} * hostSeed) >> 32;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(low) +
                                     static_cast<std::uint32_t>(scaled));
}

// Baseline (a): std::from_chars needs the end of each string, so each is
// measured with strlen first, as the block gives no lengths.
const char *FuncFromChars(const char *block)
{
    std::int32_t low = 0;
    std::int32_t high = 0;
    const char *first = block;
    const char *firstEnd = first + std::strlen(first);
    const char *second = firstEnd + 1;
    std::from_chars(first, firstEnd, low);
    std::from_chars(second, second + std::strlen(second), high);
    char *end = std::to_chars(hostText, hostText + 11, DrawBetween(low, high)).ptr;
    *end = '\0';
    return hostText;
}

// Baseline (b): the C library's conversions.
const char *FuncStrtol(const char *block)
{
    char *end;
    long low = std::strtol(block, &end, 10);
    long high = std::strtol(end + 1, &end, 10);
    std::snprintf(hostText, sizeof hostText, "%d",
                  DrawBetween(static_cast<std::int32_t>(low), static_cast<std::int32_t>(high)));
    return hostText;
}

void FuncProcOn(benchmark::State &state, char *block)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(block);
        benchmark::DoNotOptimize(funcProc(block));
    }
}

void BaselineOn(benchmark::State &state, const char *(*function)(const char *), char *block)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(block);
        benchmark::DoNotOptimize(function(block));
    }
}

void CommandProc12345(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(seedBlock);
        benchmark::DoNotOptimize(commandProc(seedBlock));
    }
}

// The yardstick of CommandProc: one std::from_chars over the five digits,
// their length known beforehand.
void FromChars12345(benchmark::State &state)
{
    const std::size_t length = std::strlen(seedBlock);
    for (auto _ : state) {
        benchmark::DoNotOptimize(seedBlock);
        std::int32_t value = 0;
        std::from_chars(seedBlock, seedBlock + length, value);
        benchmark::DoNotOptimize(value);
    }
}

void StatProcCall(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(statProc());
}

void InitCall(benchmark::State &state)
{
    std::int32_t cell4 = 0;
    std::int32_t cell5 = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(init(0, 0, 0, &cell4, &cell5));
}

template <typename Function, typename... Arguments>
void Register(const char *name, Function function, Arguments... arguments)
{
    benchmark::RegisterBenchmark(name, function, arguments...)
        ->Repetitions(kRepetitions)
        ->MinTime(kSecondsPerRepetition)
        ->DisplayAggregatesOnly(true);
}

void RegisterAll()
{
    Register("FuncProc/100", FuncProcOn, oneShort);
    Register("FuncProc/1/7", FuncProcOn, twoShort);
    Register("FuncProc/-2147483647/$7FFFFFFF", FuncProcOn, twoLong);
    Register("CommandProc/12345", CommandProc12345);
    Register("StatProc", StatProcCall);
    Register("Init", InitCall);
    Register("BaselineA_FromChars/1/7", BaselineOn, FuncFromChars, twoShort);
    Register("BaselineB_Strtol/1/7", BaselineOn, FuncStrtol, twoShort);
    Register("FromChars/12345", FromChars12345);
}

// Allocations made by a few calls of every entry point, failing ones too.
std::size_t CountAllocations()
{
    std::int32_t cell4 = 0;
    std::int32_t cell5 = 0;
    std::size_t before = allocationCount;
    for (char *block : {oneShort, twoShort, twoLong, seedBlock, unusable}) {
        commandProc(block);
        funcProc(block);
    }
    init(0, 0, 0, &cell4, &cell5);
    statProc();
    return allocationCount - before;
}

// The console output, plus the median CPU time of each benchmark: on a
// shared machine it leaves out the time the thread spent waiting for a core.
struct MedianReporter : benchmark::ConsoleReporter {
    using ConsoleReporter::ConsoleReporter;

    std::map<std::string, double> medians;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
};

void PrintRatio(const MedianReporter &reporter, const char *label, const char *measured,
                const char *yardstick, double limit)
{
    auto top = reporter.medians.find(measured);
    auto bottom = reporter.medians.find(yardstick);
    if (top == reporter.medians.end() || bottom == reporter.medians.end())
        return;
    double ratio = top->second / bottom->second;
    std::printf("%-44s %8.3f %8.2f  %s\n", label, ratio, limit, ratio <= limit ? "ok" : "MISSED");
}

void PrintTargets(const MedianReporter &reporter, std::size_t allocations)
{
    std::printf("\n%-44s %8s %8s  %s\n", "target (ratio of medians)", "value", "limit",
                "verdict");
    PrintRatio(reporter, "FuncProc(1,7) / baseline (a) from_chars", "FuncProc/1/7",
               "BaselineA_FromChars/1/7", 1.5);
    PrintRatio(reporter, "FuncProc(1,7) / baseline (b) strtol", "FuncProc/1/7",
               "BaselineB_Strtol/1/7", 0.25);
    PrintRatio(reporter, "CommandProc(12345) / one from_chars", "CommandProc/12345",
               "FromChars/12345", 1.5);
    std::printf("%-44s %8zu %8d  %s\n", "allocations in calls of every entry point",
                allocations, 0, allocations == 0 ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    // Repetitions of all benchmarks run shuffled, so that a change in the
    // machine's load falls on the measured calls and their yardsticks alike.
    // Options given on the command line come later and win.
    std::vector<char *> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    arguments.push_back(nullptr);
    argc = static_cast<int>(arguments.size()) - 1;
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: dicecup_bench PATH-TO-PLUGIN [benchmark options]\n");
        return 2;
    }
    if (!LoadPlugin(argv[1]))
        return 1;
    std::size_t allocations = CountAllocations();
    RegisterAll();
    // Colours only on a terminal, as the library's own console output does.
    MedianReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                  : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintTargets(reporter, allocations);
    return 0;
}

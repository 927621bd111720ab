// What making a run's result durable costs: whole runs of lexiloom's
// stages, in this process, each replacing the complete.txt of the one
// before, with the flushes the replacement makes (of the draft, and of the
// folder after the rename) and with the flush call made to do nothing.
// One folder is under the folder the benchmark starts in (the build
// folder's disk), one on a tmpfs (/dev/shm); each line's time is a run's
// wall time, and the ratios are printed after the table.
//
// Usage: lexiloom_replacement_bench [GoogleBenchmark flags]
#include "stages.h"
#include "system_calls_posix.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

int FlushNothing(int)
{
    return 0;
}

const fs::path kDisk = fs::current_path();
const fs::path kTmpfs = "/dev/shm";

// Real times of the runs, by benchmark name, for the ratios.
std::map<std::string, double> secondsPerRun;

void RunsReplacingAResult(benchmark::State &state, const fs::path &under, bool flushed)
{
    fs::path folder = under / ("lexiloom-replacement-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::path word = folder / "word";
    std::ofstream(word) << "abcdef\n";
    fs::path previous = fs::current_path();
    fs::current_path(folder);
    int input = open(word.c_str(), O_RDONLY);
    int savedInput = dup(0);
    posixCalls.fsync = flushed ? kRealPosixCalls.fsync : FlushNothing;
    for (auto _ : state) {
        lseek(input, 0, SEEK_SET);
        dup2(input, 0);
        if (RunGenerator(1000) != 0)
            state.SkipWithError("a run failed");
    }
    posixCalls = kRealPosixCalls;
    dup2(savedInput, 0);
    close(savedInput);
    close(input);
    fs::current_path(previous);
    fs::remove_all(folder);
}

void Register(const char *name, const fs::path &under, bool flushed)
{
    benchmark::RegisterBenchmark(name, [under, flushed](benchmark::State &state) {
        RunsReplacingAResult(state, under, flushed);
    })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}

// Keeps each benchmark's time per run as the console shows it.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // In colour at a terminal only.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            secondsPerRun[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    Register("disk/flushed", kDisk, true);
    Register("disk/unflushed", kDisk, false);
    Register("tmpfs/flushed", kTmpfs, true);
    Register("tmpfs/unflushed", kTmpfs, false);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *where : {"disk", "tmpfs"}) {
        double flushed = secondsPerRun[std::string(where) + "/flushed"];
        double unflushed = secondsPerRun[std::string(where) + "/unflushed"];
        if (unflushed > 0)
            std::printf("%s: a run with its flushes takes %.2f times as long as one without\n", where,
                        flushed / unflushed);
    }
    benchmark::Shutdown();
    return 0;
}

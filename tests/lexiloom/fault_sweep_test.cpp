// Every file call of a run, made to go wrong one at a time.  A clean run on
// abcdef logs its calls; then each call of one kind is failed in turn, in
// every way that applies to it, in a run of its own, and each run is held
// against the model of the same fault:
//
// - it ends by itself, in time, without a signal;
// - an interrupted call (EINTR) and a short transfer change nothing;
// - an error, or a write that returns zero, on anything the run reads or
//   writes, and an error of the final deletion of "2base.txt": status 255,
//   one line naming that call, every later stage run, the result the model
//   gives;
// - an error of any other deletion is ignored: status 0, the result
//   unchanged, a window list the final cleanup could not delete left over;
// - an error of a call for the folder's lock (its open, flock or close)
//   changes nothing: the run goes on without the lock.
//
// A case that does not hold is reported as one line naming the call.
#include "expected_run.h"
#include "fault_tools.h"
#include "run_fixture.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kWord = "abcdef\n";
const std::string kLetters = "abcdef";
constexpr int kRunTimeoutMilliseconds = 10 * 1000;

struct Way {
    const char *mode;
    const char *error;
};

// An error of the kind each call meets most; a zero return is a write's
// alone (a read returning zero is the end of the input).  A close or a
// delete is not interrupted: after EINTR a close has still let the handle
// go, and neither is ever restarted.
std::vector<Way> WaysFor(const std::string &kind)
{
    if (kind == "open")
        return {{"error", "EACCES"}, {"eintr", ""}};
    if (kind == "read")
        return {{"error", "EIO"}, {"short", ""}, {"eintr", ""}};
    if (kind == "write")
        return {{"error", "ENOSPC"}, {"zero", ""}, {"short", ""}, {"eintr", ""}};
    if (kind == "close")
        return {{"error", "EIO"}};
    if (kind == "flock")
        return {{"error", "ENOLCK"}, {"eintr", ""}};
    return {{"error", "EACCES"}};
}

bool ChangesNothing(const std::string &mode)
{
    return mode == "short" || mode == "eintr";
}

// One call of the clean run, as the model sees it.
struct SweptCall {
    LoggedCall logged;
    CallFault call;
    std::string letters;        // the letter set the run has when it fails
};

// Walks the clean run's calls and says each one in the model's terms: which
// opening, close or deletion of its file it is, and how many bytes had gone
// through that file before it.
std::vector<SweptCall> CallsOfKind(const std::vector<LoggedCall> &calls, const std::string &kind)
{
    std::map<std::string, int> openings, closes, deletions;
    std::map<std::string, long long> bytes;
    std::vector<SweptCall> swept;
    for (const LoggedCall &logged : calls) {
        bool input = logged.file == "(stdin)";
        std::string name = input ? kStandardInputName : logged.file;
        CallFault call;
        if (logged.kind == "open" && logged.asked == "create") {
            call = {"create", name, 0, 0};
            bytes[name] = 0;
        } else if (logged.kind == "open") {
            call = {"open", name, openings[name]++, 0};
            bytes[name] = 0;
        } else if (logged.kind == "read") {
            call = {"read", name, input ? 0 : openings[name] - 1, bytes[name]};
        } else if (logged.kind == "write") {
            call = {"write", name, 0, bytes[name]};
        } else if (logged.kind == "close") {
            call = {"close", name, closes[name]++, 0};
        } else if (logged.kind == "unlink") {
            call = {"delete", name, deletions[name]++, 0};
        }
        if (logged.result > 0 && (logged.kind == "read" || logged.kind == "write"))
            bytes[name] += logged.result;
        if (logged.kind != kind)
            continue;
        std::string letters = input ? ExpectedLetters(kWord.substr(0, static_cast<std::size_t>(call.bytes)))
                                    : kLetters;
        swept.push_back({logged, call, letters});
    }
    return swept;
}

void EmptyFolder(const fs::path &folder)
{
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
}

// Fails the call in every way that applies, each in a run of its own in
// folder; gives one line for each way that did not hold.
std::vector<std::string> FailInEveryWay(const SweptCall &swept, const ExpectedRun &clean, const fs::path &folder)
{
    Faults faults;
    faults.call = swept.call;
    ExpectedRun failed = ExpectRun(swept.letters, faults);
    std::vector<std::string> lines;
    for (const Way &way : WaysFor(swept.logged.kind)) {
        EmptyFolder(folder);
        ChildRun run;
        run.input = kWord;
        run.timeoutMilliseconds = kRunTimeoutMilliseconds;
        InjectFault(run, {swept.logged.kind, swept.logged.number, way.mode, way.error});
        ChildOutcome outcome = RunChild(LEXILOOM_PATH, folder.string(), run);
        // A write that returns zero counts as a full disk.
        int error = std::string(way.mode) == "zero" ? ENOSPC : FaultErrorNamed(way.error);
        const ExpectedRun &expected = ChangesNothing(way.mode) ? clean : failed;
        std::string problems = DifferencesFromModel(folder, outcome, expected, error);
        if (!problems.empty())
            lines.push_back(swept.logged.kind + " " + std::to_string(swept.logged.number) + " ("
                            + swept.logged.file + ", " + swept.logged.asked + ") " + way.mode
                            + (*way.error != '\0' ? std::string(" ") + way.error : "") + ": " + problems);
    }
    return lines;
}

class FaultSweep : public LexiloomRun, public ::testing::WithParamInterface<std::string> {};

// The calls are shared out among a few threads, each running its children
// in a folder of its own.
TEST_P(FaultSweep, EveryCallFailsInTurn)
{
    std::string why;
    if (!CanInjectFaults(&why))
        GTEST_SKIP() << why;
    const std::string &kind = GetParam();
    ChildRun cleanRun;
    cleanRun.input = kWord;
    std::string log = (outside / "calls.log").string();
    LogCalls(cleanRun, log);
    ExpectSucceeded(Run(cleanRun));
    ExpectedRun clean = ExpectRun(kLetters, Faults{});
    ASSERT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});
    ASSERT_TRUE(ReadFileBytes(work / kCompleteName) == clean.complete);
    std::vector<LoggedCall> calls = ReadCallLog(log);
    std::vector<SweptCall> swept = CallsOfKind(calls, kind);
    ASSERT_FALSE(swept.empty()) << "a clean run makes no " << kind << " call";

    auto start = std::chrono::steady_clock::now();
    std::vector<std::vector<std::string>> failures(swept.size());
    std::atomic<std::size_t> next = 0;
    auto sweep = [&](fs::path folder) {
        fs::create_directory(folder);
        for (std::size_t i; (i = next++) < swept.size();)
            failures[i] = FailInEveryWay(swept[i], clean, folder);
    };
    unsigned threadCount = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < threadCount; t++)
        threads.emplace_back(sweep, root / ("sweep" + std::to_string(t)));
    for (std::thread &thread : threads)
        thread.join();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    std::size_t failed = 0;
    for (const std::vector<std::string> &lines : failures)
        for (const std::string &line : lines) {
            ADD_FAILURE() << line;
            failed++;
        }
    std::printf("%s: %zu of the %zu calls of a clean run, %zu fault cases, %zu failed, %.1f s\n", kind.c_str(),
                swept.size(), calls.size(), swept.size() * WaysFor(kind).size(), failed, took.count());
}

INSTANTIATE_TEST_SUITE_P(Calls, FaultSweep, ::testing::Values("open", "read", "write", "close", "unlink", "flock"),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

// A setting the injector does not know stops the child before lexiloom's
// main, with status 125 and a line naming it: a mistyped test fails
// instead of testing something else.

struct SettingCase {
    const char *name;
    InjectedFault fault;
    std::string message;
};

void PrintTo(const SettingCase &c, std::ostream *out)
{
    *out << c.name;
}

class FaultInjectorSetting : public LexiloomRun, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(FaultInjectorSetting, UnknownValueStopsTheChild)
{
    std::string why;
    if (!CanInjectFaults(&why))
        GTEST_SKIP() << why;
    ChildRun run;
    run.input = kWord;
    InjectFault(run, GetParam().fault);
    ChildOutcome outcome = Run(run);
    ExpectFinished(outcome);
    EXPECT_EQ(outcome.exitStatus, 125);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "fault injector: unknown " + GetParam().message + "\n");
    EXPECT_EQ(NamesIn(work), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Typos, FaultInjectorSetting,
    ::testing::Values(SettingCase{"Kind", {"opne", 1, "error", "EACCES"}, "FAULT_KIND \"opne\""},
                      SettingCase{"Mode", {"open", 1, "eror", "EACCES"}, "FAULT_MODE \"eror\""},
                      SettingCase{"Error", {"write", 1, "error", "ENOSPACE"}, "FAULT_ERROR \"ENOSPACE\""}),
    [](const ::testing::TestParamInfo<SettingCase> &info) { return info.param.name; });

} // namespace

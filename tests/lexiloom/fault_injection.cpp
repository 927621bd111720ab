#include "fault_injection.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Built, and its path given, where LD_PRELOAD and the GNU C library are;
// "" elsewhere.
#ifdef FAULT_INJECTOR_PATH
constexpr const char *kInjectorPath = FAULT_INJECTOR_PATH;
#else
constexpr const char *kInjectorPath = "";
#endif

// The injector stands in front of the program's own libraries.  A program
// built with AddressSanitizer wants its runtime first and may stop at once;
// the injector does not get in its way, so that check is turned off.  The
// leak check at exit costs several times a whole run, and these runs are
// counted in thousands: it is left to the other tests (lexiloom allocates
// nothing).  Other sanitizer options are kept.
void Preload(ChildRun &run)
{
    run.environment.push_back(std::string("LD_PRELOAD=") + kInjectorPath);
    const char *options = std::getenv("ASAN_OPTIONS");
    std::string kept = options != nullptr && *options != '\0' ? std::string(options) + ":" : "";
    run.environment.push_back("ASAN_OPTIONS=" + kept + "verify_asan_link_order=0:detect_leaks=0");
}

} // namespace

bool CanInjectFaults(std::string *why)
{
    if (*kInjectorPath == '\0')
        *why = "the fault injector needs LD_PRELOAD and the GNU C library: Linux only";
    return *kInjectorPath != '\0';
}

void LogCalls(ChildRun &run, const std::string &logPath)
{
    Preload(run);
    run.environment.push_back("FAULT_LOG=" + logPath);
}

void InjectFault(ChildRun &run, const InjectedFault &fault)
{
    Preload(run);
    run.environment.push_back("FAULT_KIND=" + fault.kind);
    run.environment.push_back("FAULT_CALL=" + std::to_string(fault.number));
    run.environment.push_back("FAULT_MODE=" + fault.mode);
    if (!fault.error.empty())
        run.environment.push_back("FAULT_ERROR=" + fault.error);
}

std::vector<LoggedCall> ReadCallLog(const std::string &logPath)
{
    std::vector<LoggedCall> calls;
    std::ifstream log(logPath);
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream fields(line);
        LoggedCall call;
        if (fields >> call.kind >> call.number >> call.file >> call.asked >> call.result)
            calls.push_back(call);
    }
    return calls;
}


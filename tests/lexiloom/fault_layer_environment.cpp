// lexiloom with the fault layer, as a test program: main() sets the layer
// up as the environment asks, runs lexiloom's own main (compiled as
// LexiloomMain) and writes the log.
//
//   FAULT_KIND    a kind of call of this system (FaultKinds)
//   FAULT_CALL    which call of that kind, from 1
//   FAULT_MODE    error (with FAULT_ERROR), zero, short, eintr, busy or
//                 hang (the call not made; the process waits until it is
//                 killed)
//   FAULT_ERROR   ENOSPC, EIO, EACCES, EMFILE, EBADF or ENOLCK
//   FAULT_LOG     a file that receives, as the run ends, one line per call:
//                 kind, number, file, what was asked, result
//
// A setting it does not know ends the process before the run with a
// message and status 125, so that a mistyped test fails instead of
// testing something else.
#include "fault_errors.h"
#include "fault_layer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

int LexiloomMain(int argc, char **argv);

namespace {

const FaultMode kModes[] = {FaultMode::Error, FaultMode::Zero, FaultMode::Short, FaultMode::Eintr, FaultMode::Busy,
                           FaultMode::Hang};

// False for a name that is none of kModes.
bool ModeNamed(const std::string &name, FaultMode *mode)
{
    for (FaultMode known : kModes)
        if (name == ModeName(known)) {
            *mode = known;
            return true;
        }
    return false;
}

std::string Setting(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

[[noreturn]] void Refuse(const char *name, const std::string &value)
{
    std::fprintf(stderr, "fault layer: unknown %s \"%s\"\n", name, value.c_str());
    std::exit(125);
}

FaultSetting SettingFromEnvironment()
{
    FaultSetting fault;
    fault.kind = Setting("FAULT_KIND");
    if (fault.kind.empty())
        return fault;
    std::vector<std::string> kinds = FaultKinds();
    if (std::find(kinds.begin(), kinds.end(), fault.kind) == kinds.end())
        Refuse("FAULT_KIND", fault.kind);
    fault.number = std::atol(Setting("FAULT_CALL").c_str());
    if (!ModeNamed(Setting("FAULT_MODE"), &fault.way.mode))
        Refuse("FAULT_MODE", Setting("FAULT_MODE"));
    if (fault.way.mode == FaultMode::Error) {
        fault.way.error = FaultErrorNamed(Setting("FAULT_ERROR").c_str());
        if (fault.way.error == 0)
            Refuse("FAULT_ERROR", Setting("FAULT_ERROR"));
    }
    return fault;
}

void WriteLog(const std::string &path)
{
    std::FILE *log = std::fopen(path.c_str(), "w");
    if (log == nullptr)
        return;
    for (const LoggedCall &call : FaultLayerCalls())
        std::fprintf(log, "%s %ld %s %s %lld\n", call.kind.c_str(), call.number, call.file.c_str(),
                     call.asked.empty() ? "-" : call.asked.c_str(), call.result);
    std::fclose(log);
}

} // namespace

int main(int argc, char **argv)
{
    StartFaultLayer(SettingFromEnvironment());
    int status = LexiloomMain(argc, argv);
    StopFaultLayer();
    std::string log = Setting("FAULT_LOG");
    if (!log.empty())
        WriteLog(log);
    return status;
}

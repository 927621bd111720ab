#include "child_process.h"
#include "process_start_windows.h"

#include "system.h"

#include <windows.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

// wine takes about a second to start a process.
const std::chrono::milliseconds kChildStartTime{2000};

namespace {

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

void CloseIfOpen(HANDLE &handle)
{
    if (handle != nullptr)
        CloseHandle(handle);
    handle = nullptr;
}

// Both ends start inheritable; the parent's end is then taken back, so the
// child inherits only its own end.
bool MakePipe(Pipe &pipe, bool childReads)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&pipe.read, &pipe.write, &inherit, 0))
        return false;
    return SetHandleInformation(childReads ? pipe.write : pipe.read, HANDLE_FLAG_INHERIT, 0) != 0;
}

// The child may stop reading early: a broken pipe ends its input too.
// With keepOpen the handle is left for the caller to close.
void Feed(HANDLE handle, const std::string &input, bool keepOpen)
{
    std::size_t sent = 0;
    while (sent < input.size()) {
        DWORD put = 0;
        DWORD count = static_cast<DWORD>(std::min<std::size_t>(input.size() - sent, 64 * 1024));
        if (!WriteFile(handle, input.data() + sent, count, &put, nullptr))
            break;
        sent += put;
    }
    if (!keepOpen)
        CloseHandle(handle);
}

// The child's C runtime writes its standard output and error in text mode,
// CR LF for each line feed; they are read back as text, as a console shows
// them, so that a message compares as on POSIX.
void Collect(HANDLE handle, std::string &text)
{
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(handle);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            text[kept++] = text[i];
    text.resize(kept);
}

std::string Quoted(const std::string &program)
{
    return "\"" + program + "\"";
}

} // namespace

// CreateProcess with three anonymous pipes.  They cannot be waited on
// together, so two threads feed the input and drain standard error while
// this one drains standard output.
// What a run asks for that this runner cannot give a child (the Can...
// queries say so first); "" when nothing.  Such a run is refused, never
// started without it.
std::string Unhonoured(const ChildRun &run)
{
    const ChildRun plain;
    return run.fileMask != plain.fileMask  ? "a file-creation mask"
           : run.fileSizeLimit >= 0        ? "a file size limit"
           : run.openFileLimit >= 0        ? "a limit on open files"
           : !run.environment.empty()      ? "an environment"
           : run.watch.Any()               ? "a watch of its files"
           : run.inputClosed               ? "a closed standard input"
           : !run.inputPath.empty()        ? "a file as standard input"
                                           : "";
}

RunOutcome RunChild(const std::string &program, const std::string &folder, const ChildRun &run)
{
    RunOutcome outcome;
    outcome.refused = Unhonoured(run);
    if (!outcome.refused.empty())
        return outcome;
    // Pipe ends are inheritable from their making until the parent's end is
    // taken back: no other thread may start a child in between.
    static std::mutex startingChild;
    std::unique_lock<std::mutex> starting(startingChild);
    Pipe input, output, error;
    if (!MakePipe(input, true) || !MakePipe(output, false) || !MakePipe(error, false)) {
        outcome.startError = "CreatePipe or SetHandleInformation error " + std::to_string(GetLastError());
        for (Pipe *pipe : {&input, &output, &error}) {
            CloseIfOpen(pipe->read);
            CloseIfOpen(pipe->write);
        }
        return outcome;
    }

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.read;
    startup.hStdOutput = output.write;
    startup.hStdError = error.write;
    PROCESS_INFORMATION process = {};
    std::string commandLine = Quoted(program);
    for (const std::string &argument : run.arguments) {
        commandLine += ' ';
        commandLine += Quoted(argument);
    }
    bool started = StartProcess(program.c_str(), commandLine, true, folder.c_str(), &startup, &process);
    CloseIfOpen(input.read);
    CloseIfOpen(output.write);
    CloseIfOpen(error.write);
    if (!started) {
        outcome.startError = "CreateProcess error " + std::to_string(GetLastError());
        CloseIfOpen(input.write);
        CloseIfOpen(output.read);
        CloseIfOpen(error.read);
        return outcome;
    }
    starting.unlock();
    outcome.started = true;
    CloseHandle(process.hThread);

    std::thread feeder(Feed, input.write, std::cref(run.input), run.inputLeftOpen);
    std::thread errorReader(Collect, error.read, std::ref(outcome.err));
    std::thread outputReader(Collect, output.read, std::ref(outcome.out));
    DWORD giveUp = static_cast<DWORD>(run.timeoutMilliseconds);
    if (WaitForSingleObject(process.hProcess, giveUp) != WAIT_OBJECT_0) {
        outcome.timedOut = true;
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    feeder.join();
    if (run.inputLeftOpen)
        CloseHandle(input.write);
    errorReader.join();
    outputReader.join();

    // A shell sees the low eight bits: exit code -1 reads as 255.
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    outcome.exitStatus = static_cast<int>(code & 0xff);
    CloseHandle(process.hProcess);
    return outcome;
}

// A file that another program kept open past the run's wait has a reason
// of lexiloom's own.
std::string ReasonText(int error)
{
    return error == kSystemErrorHeldOpen ? "another program has it open" : std::strerror(error);
}

// The C runtime reports a directory in the way of a new file as access
// denied.
int ErrorCreatingOverDirectory()
{
    return EACCES;
}

bool CanSetFileMask(std::string *why)
{
    *why = "Windows has no file-creation mask that a child process inherits";
    return false;
}

unsigned FileModeOf(const std::string &path)
{
    struct _stat status;
    if (_stat(path.c_str(), &status) != 0)
        return 0;
    return status.st_mode & 0777;
}

bool CanLimitFileSize(std::string *why)
{
    *why = "Windows has no per-process limit on the size of the files it writes";
    return false;
}

bool CanLimitOpenFiles(std::string *why)
{
    *why = "Windows has no per-process limit on open handles that a child inherits";
    return false;
}

bool CanGiveOddInput(std::string *why)
{
    *why = "the Windows child reads its standard input from a pipe only";
    return false;
}

bool MakeUndeletable(const std::string &path, std::string *why)
{
    if (SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY))
        return true;
    *why = "cannot make " + path + " read-only: error " + std::to_string(GetLastError());
    return false;
}

void MakeDeletable(const std::string &path)
{
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Some versions of wine answer CreateSymbolicLink with success and make
// nothing; only a name that then stands there counts.
bool MakeSymbolicLink(const std::string &target, const std::string &path, std::string *why)
{
    std::string windowsTarget = target;
    for (char &c : windowsTarget)
        if (c == '/')
            c = '\\';
    if (!CreateSymbolicLinkA(path.c_str(), windowsTarget.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        *why = "cannot make a link: error " + std::to_string(GetLastError());
        return false;
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        *why = "CreateSymbolicLink succeeded but made no link";
        return false;
    }
    FindClose(search);
    return true;
}

bool DenyWritesIn(const std::string &, ChildRun *, std::string *why)
{
    *why = "a folder's read-only attribute does not keep files from being made in it on Windows";
    return false;
}

void AllowWritesIn(const std::string &)
{
}

bool RunAsUser(ChildRun *, unsigned, unsigned, const std::string &, std::string *why)
{
    *why = "a run as another user is POSIX's";
    return false;
}

bool MakeFifo(const std::string &, std::string *why)
{
    *why = "Windows has no FIFOs in its folders";
    return false;
}

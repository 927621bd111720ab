// lexiloom as a child process on POSIX: one description of what the child
// gets, carried out between fork and exec; then its input fed and its
// output collected until it ends.
#include "child_process.h"
#include "fault_tools.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

const std::chrono::milliseconds kChildStartTime{300};

namespace {

// Everything the child gets, made before it starts: after a fork the child
// may make only async-signal-safe calls.
struct ChildSetup {
    char *const *arguments;
    char *const *environment;
    int standardHandles[3];         // become 0, 1 and 2; -1: left closed
    const char *folder;
    mode_t fileMask;
    long long fileSizeLimit;        // with SIGXFSZ ignored; -1: none
    long long openFileLimit;        // -1: none
};

// Between fork and exec: only async-signal-safe calls.
void UseAs(int handle, int standardHandle)
{
    if (handle == standardHandle)
        fcntl(handle, F_SETFD, 0);
    else if (dup2(handle, standardHandle) < 0)
        _exit(126);
}

void SetLimit(int resource, long long value)
{
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(value);
    if (setrlimit(resource, &limit) != 0)
        _exit(126);
}

// The child's side of fork: its standard handles, folder, file-creation
// mask, limits and signals, then the program.
[[noreturn]] void BecomeChild(const ChildSetup &setup)
{
    for (int target = 0; target < 3; target++) {
        if (setup.standardHandles[target] < 0)
            close(target);
        else
            UseAs(setup.standardHandles[target], target);
    }
    if (chdir(setup.folder) != 0)
        _exit(126);
    umask(setup.fileMask);
    if (setup.fileSizeLimit >= 0) {
        SetLimit(RLIMIT_FSIZE, setup.fileSizeLimit);
        signal(SIGXFSZ, SIG_IGN);
    }
    if (setup.openFileLimit >= 0) {
        // Nothing inherited may take one of the handles the limit leaves.
        for (int handle = 3; handle < setup.openFileLimit; handle++)
            close(handle);
        SetLimit(RLIMIT_NOFILE, setup.openFileLimit);
    }
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(setup.arguments[0], setup.arguments, setup.environment);
    _exit(127);
}

pid_t StartChild(const ChildSetup &setup)
{
    pid_t child = fork();
    if (child == 0)
        BecomeChild(setup);
    return child;
}

bool MakePipe(int ends[2])
{
    if (pipe(ends) != 0)
        return false;
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    return true;
}

void CloseAll(std::initializer_list<int> handles)
{
    for (int handle : handles)
        if (handle >= 0)
            close(handle);
}

// This process's environment with the run's entries added, each in place
// of one of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string> &changes)
{
    std::vector<std::string> entries;
    for (char **entry = environ; *entry != nullptr; entry++) {
        std::string text = *entry;
        std::string prefix = text.substr(0, text.find('=') + 1);
        bool replaced = std::any_of(changes.begin(), changes.end(),
                                    [&prefix](const std::string &change) { return change.starts_with(prefix); });
        if (!replaced)
            entries.push_back(text);
    }
    entries.insert(entries.end(), changes.begin(), changes.end());
    return entries;
}

// Feeds the input and collects both outputs until the child closes them;
// false, and the child killed, when it gives up first or the file watch
// holds the child up.  With keepInputOpen
// the input's end stays open, once all is sent, until the child has ended.
bool Exchange(pid_t child, const std::string &input, bool keepInputOpen, int inputHandle, int outputHandle,
              int errorHandle, int giveUpMilliseconds, FileWatch &fileWatch, RunOutcome &outcome)
{
    fcntl(inputHandle, F_SETFL, fcntl(inputHandle, F_GETFL) | O_NONBLOCK);
    std::size_t sent = 0;
    bool feeding = !input.empty();
    auto endInput = [&] {
        feeding = false;
        if (!keepInputOpen) {
            close(inputHandle);
            inputHandle = -1;
        }
    };
    if (!feeding)
        endInput();
    auto start = std::chrono::steady_clock::now();
    while (outputHandle >= 0 || errorHandle >= 0) {
        struct pollfd watch[4] = {{feeding ? inputHandle : -1, POLLOUT, 0},
                                  {outputHandle, POLLIN, 0},
                                  {errorHandle, POLLIN, 0},
                                  {fileWatch.handle, POLLIN, 0}};
        int ready = poll(watch, 4, 1000);
        auto waited = std::chrono::steady_clock::now() - start;
        if ((ready < 0 && errno != EINTR) || waited > std::chrono::milliseconds(giveUpMilliseconds))
            break;
        if (ready <= 0)
            continue;
        if (fileWatch.handle >= 0 && watch[3].revents != 0)
            AnswerFileWatch(&fileWatch);
        if (!fileWatch.heldUp.empty())
            break;
        if (feeding && watch[0].revents != 0) {
            ssize_t put = write(inputHandle, input.data() + sent, input.size() - sent);
            if (put > 0)
                sent += static_cast<std::size_t>(put);
            // The child may stop reading early (EPIPE): that ends its input too.
            if (sent == input.size() || (put < 0 && errno != EAGAIN && errno != EINTR))
                endInput();
        }
        int *readHandles[2] = {&outputHandle, &errorHandle};
        std::string *texts[2] = {&outcome.out, &outcome.err};
        for (int i = 0; i < 2; i++) {
            if (*readHandles[i] < 0 || watch[i + 1].revents == 0)
                continue;
            char buffer[4096];
            ssize_t got = read(*readHandles[i], buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(*readHandles[i]);
                *readHandles[i] = -1;
            }
        }
    }
    bool ended = outputHandle < 0 && errorHandle < 0;
    // Killed before its input is closed, which it would take for the end of
    // its input and go on.
    if (!ended)
        kill(child, SIGKILL);
    CloseAll({inputHandle, outputHandle, errorHandle});
    return ended;
}

// Waits for the child; what it leaves behind is read while it is a zombie.
void CollectEnd(pid_t child, RunOutcome &outcome)
{
    siginfo_t ended;
    while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    outcome.writeCalls = CountWriteCalls(child);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        outcome.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
}

// Children may be run from several threads at a time.  A child that stops
// reading must not end the test with SIGPIPE, so that is ignored once for
// the whole test program; and no child may be started while another
// thread's new pipe ends are not yet marked close-on-exec.
std::mutex startingChild;

} // namespace

RunOutcome RunChild(const std::string &program, const std::string &folder, const ChildRun &run)
{
    static const bool brokenPipesIgnored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)brokenPipesIgnored;
    RunOutcome outcome;
    std::unique_lock<std::mutex> starting(startingChild);
    int input[2] = {-1, -1}, output[2] = {-1, -1}, error[2] = {-1, -1};
    int inputFile = run.inputPath.empty() ? -1 : open(run.inputPath.c_str(), O_RDONLY | O_CLOEXEC);
    FileWatch fileWatch;
    if (!MakePipe(input) || !MakePipe(output) || !MakePipe(error) || (!run.inputPath.empty() && inputFile < 0)
        || !StartFileWatch(folder, run, &fileWatch)) {
        outcome.startError = std::string("cannot set up its input, output or watch: ") + std::strerror(errno);
        CloseAll({input[0], input[1], output[0], output[1], error[0], error[1], inputFile});
        return outcome;
    }

    std::vector<std::string> environment = ChildEnvironment(run.environment);
    std::vector<char *> environmentBlock;
    for (std::string &entry : environment)
        environmentBlock.push_back(entry.data());
    environmentBlock.push_back(nullptr);
    std::vector<std::string> argumentTexts = {program};
    argumentTexts.insert(argumentTexts.end(), run.arguments.begin(), run.arguments.end());
    std::vector<char *> arguments;
    for (std::string &argument : argumentTexts)
        arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    bool pipedInput = !run.inputClosed && inputFile < 0;
    ChildSetup setup = {arguments.data(),
                        environmentBlock.data(),
                        {run.inputClosed ? -1 : pipedInput ? input[0] : inputFile, output[1], error[1]},
                        folder.c_str(),
                        static_cast<mode_t>(run.fileMask),
                        run.fileSizeLimit,
                        run.openFileLimit};
    pid_t child = StartChild(setup);
    int startErrno = errno;
    starting.unlock();
    CloseAll({input[0], output[1], error[1]});
    if (child > 0) {
        outcome.started = true;
        outcome.timedOut = !Exchange(child, pipedInput ? run.input : std::string(), run.inputLeftOpen, input[1],
                                     output[0], error[0], run.timeoutMilliseconds, fileWatch, outcome);
        outcome.heldAt = fileWatch.heldUp;
        StopFileWatch(&fileWatch);
        CollectEnd(child, outcome);
        if (inputFile >= 0)
            outcome.inputOffset = lseek(inputFile, 0, SEEK_CUR);
    } else {
        outcome.startError = std::string("cannot start a process: ") + std::strerror(startErrno);
        CloseAll({input[1], output[0], error[0]});
        StopFileWatch(&fileWatch);
    }
    CloseAll({inputFile});
    return outcome;
}

std::string ReasonText(int error)
{
    return std::strerror(error);
}

int ErrorCreatingOverDirectory()
{
    return EISDIR;
}

bool CanSetFileMask(std::string *)
{
    return true;
}

unsigned FileModeOf(const std::string &path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

bool CanLimitFileSize(std::string *)
{
    return true;
}

bool CanLimitOpenFiles(std::string *)
{
    return true;
}

bool CanGiveOddInput(std::string *)
{
    return true;
}

bool MakeUndeletable(const std::string &, std::string *why)
{
    *why = "a file's own mode does not keep it from being deleted on POSIX";
    return false;
}

void MakeDeletable(const std::string &)
{
}

bool MakeSymbolicLink(const std::string &target, const std::string &path, std::string *why)
{
    if (symlink(target.c_str(), path.c_str()) == 0)
        return true;
    *why = "cannot make a link: " + ReasonText(errno);
    return false;
}

bool RunAsUser(ChildRun *run, unsigned user, unsigned group, const std::string &counts, std::string *why)
{
    const char *setpriv = "/usr/bin/setpriv";
    if (geteuid() != 0 || access(setpriv, X_OK) != 0) {
        *why = "running as another user needs root and /usr/bin/setpriv";
        return false;
    }
    if ((mkdir(counts.c_str(), 0700) != 0 && errno != EEXIST) || chmod(counts.c_str(), 01777) != 0) {
        *why = "cannot make " + counts + ": " + std::strerror(errno);
        return false;
    }
    run->environment.push_back("GCOV_PREFIX=" + counts);
    std::string program = run->program.empty() ? LEXILOOM_PATH : run->program;
    run->program = setpriv;
    run->arguments.insert(run->arguments.begin(), {"--reuid=" + std::to_string(user),
                                                   "--regid=" + std::to_string(group), "--clear-groups", program});
    return true;
}

// As root, whom no mode stops, the run is a user no account needs to have.
bool DenyWritesIn(const std::string &folder, ChildRun *run, std::string *why)
{
    const std::string probe = folder + "/write-probe";
    if (chmod(folder.c_str(), 0555) != 0) {
        *why = "chmod " + folder + ": " + std::strerror(errno);
        return false;
    }
    int handle = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (handle < 0)
        return true;
    close(handle);
    unlink(probe.c_str());
    if (RunAsUser(run, 4646, 4646, folder + "-counts", why))
        return true;
    *why = "this process writes in a folder of mode 0555, and cannot run as another user: " + *why;
    return false;
}

void AllowWritesIn(const std::string &folder)
{
    chmod(folder.c_str(), 0755);
}

bool MakeFifo(const std::string &path, std::string *why)
{
    if (mkfifo(path.c_str(), 0600) == 0)
        return true;
    *why = "mkfifo " + path + ": " + std::strerror(errno);
    return false;
}

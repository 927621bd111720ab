#include "child_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char **environ;

namespace {

long long CountWriteCalls(pid_t child);

struct FileWatch {
    int handle = -1;
    std::string folder;
    std::string trigger;
    std::string victim;
    std::string unreadable;
};

int StartWatchingFiles(const std::string &folder);
void AnswerFileAccess(FileWatch &watch);

// Starts the child without copying this process's memory, which a test
// program under a sanitizer has much of and which thousands of runs would
// copy each time.  -1 when the run asks for what only a fork can set up
// (limits), or when the spawn fails.
pid_t SpawnChild(char *const arguments[], char *const environment[], const char *folder, const ChildRun &run,
                 int input[2], int output[2], int error[2]);

bool MakePipe(int ends[2])
{
    if (pipe(ends) != 0)
        return false;
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    return true;
}

void ClosePipe(int ends[2])
{
    for (int i = 0; i < 2; i++)
        if (ends[i] >= 0)
            close(ends[i]);
    ends[0] = ends[1] = -1;
}

// Between fork and exec: only async-signal-safe calls.
void UseAs(int handle, int standardHandle)
{
    if (handle == standardHandle)
        fcntl(handle, F_SETFD, 0);
    else if (dup2(handle, standardHandle) < 0)
        _exit(126);
}

void UseAsInput(const ChildRun &run, int input[2])
{
    if (run.inputClosed) {
        close(0);
    } else if (!run.inputPath.empty()) {
        int handle = open(run.inputPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (handle < 0)
            _exit(126);
        UseAs(handle, 0);
    } else {
        UseAs(input[0], 0);
    }
}

void SetLimit(int resource, long long value)
{
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(value);
    if (setrlimit(resource, &limit) != 0)
        _exit(126);
}

[[noreturn]] void StartInChild(char *const arguments[], char *const environment[], const char *folder,
                               const ChildRun &run, int input[2], int output[2], int error[2])
{
    UseAsInput(run, input);
    UseAs(output[1], 1);
    UseAs(error[1], 2);
    if (chdir(folder) != 0)
        _exit(126);
    umask(static_cast<mode_t>(run.fileMask));
    if (run.fileSizeLimit >= 0) {
        SetLimit(RLIMIT_FSIZE, run.fileSizeLimit);
        signal(SIGXFSZ, SIG_IGN);
    }
    if (run.openFileLimit >= 0) {
        // Nothing inherited may take one of the handles the limit leaves.
        for (int handle = 3; handle < run.openFileLimit; handle++)
            close(handle);
        SetLimit(RLIMIT_NOFILE, run.openFileLimit);
    }
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(arguments[0], arguments, environment);
    _exit(127);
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

// Feeds the input and collects both outputs until the child closes them.
// With keepInputOpen the input's end stays open, once all is sent, until
// the child has ended.
bool Exchange(const std::string &input, bool keepInputOpen, int inputHandle, int outputHandle,
              int errorHandle, int giveUpMilliseconds, FileWatch &fileWatch, ChildOutcome &outcome)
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
            AnswerFileAccess(fileWatch);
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
    for (int handle : {inputHandle, outputHandle, errorHandle})
        if (handle >= 0)
            close(handle);
    return ended;
}

// Children may be run from several threads at a time.  A child that stops
// reading must not end the test with SIGPIPE, so that is ignored once for
// the whole test program; and no child may be started while another
// thread's new pipe ends are not yet marked close-on-exec.
std::mutex startingChild;

} // namespace

ChildOutcome RunChild(const std::string &program, const std::string &folder, const ChildRun &run)
{
    static const bool brokenPipesIgnored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)brokenPipesIgnored;
    ChildOutcome outcome;
    std::unique_lock<std::mutex> starting(startingChild);
    int input[2] = {-1, -1}, output[2] = {-1, -1}, error[2] = {-1, -1};
    if (!MakePipe(input) || !MakePipe(output) || !MakePipe(error)) {
        ClosePipe(input);
        ClosePipe(output);
        ClosePipe(error);
        return outcome;
    }

    FileWatch fileWatch;
    if (!run.openTrigger.empty() || !run.unreadable.empty()) {
        fileWatch = {StartWatchingFiles(folder), folder, run.openTrigger, run.removeOnTrigger, run.unreadable};
        if (fileWatch.handle < 0) {
            ClosePipe(input);
            ClosePipe(output);
            ClosePipe(error);
            return outcome;
        }
    }

    // Everything the child needs is made before the fork: after it, the
    // child makes only async-signal-safe calls.
    std::vector<std::string> environment = ChildEnvironment(run.environment);
    std::vector<char *> environmentBlock;
    for (std::string &entry : environment)
        environmentBlock.push_back(entry.data());
    environmentBlock.push_back(nullptr);
    std::string programPath = program;
    char *arguments[] = {programPath.data(), nullptr};
    bool oddInput = run.inputClosed || !run.inputPath.empty();

    pid_t child = SpawnChild(arguments, environmentBlock.data(), folder.c_str(), run, input, output, error);
    if (child < 0)
        child = fork();
    if (child == 0)
        StartInChild(arguments, environmentBlock.data(), folder.c_str(), run, input, output, error);
    starting.unlock();
    close(input[0]);
    close(output[1]);
    close(error[1]);
    if (child > 0) {
        outcome.started = true;
        if (!Exchange(oddInput ? std::string() : run.input, run.inputLeftOpen, input[1], output[0], error[0],
                      run.timeoutMilliseconds, fileWatch, outcome)) {
            outcome.timedOut = true;
            kill(child, SIGKILL);
        }
        // Closing the watch lets any open still held up go ahead.
        if (fileWatch.handle >= 0)
            close(fileWatch.handle);
        // Counted while the child is a zombie, before it is reaped.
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
    } else {
        close(input[1]);
        close(output[0]);
        close(error[0]);
        if (fileWatch.handle >= 0)
            close(fileWatch.handle);
    }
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

bool MakeFifo(const std::string &path, std::string *why)
{
    if (mkfifo(path.c_str(), 0600) == 0)
        return true;
    *why = "mkfifo " + path + ": " + std::strerror(errno);
    return false;
}

namespace {

int heldFolderLock = -1;

} // namespace

bool HoldFolderLock(const std::string &folder, std::string *why)
{
    heldFolderLock = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (heldFolderLock >= 0 && flock(heldFolderLock, LOCK_EX) == 0)
        return true;
    *why = "cannot lock " + folder + ": " + std::strerror(errno);
    ReleaseFolderLock();
    return false;
}

void ReleaseFolderLock()
{
    if (heldFolderLock >= 0)
        close(heldFolderLock);
    heldFolderLock = -1;
}

#ifdef __linux__

#include <limits.h>
#include <sched.h>
#include <spawn.h>
#include <sys/fanotify.h>
#include <sys/mount.h>

#include <fstream>

namespace {

// What StartInChild does, as spawn actions.  The file-creation mask cannot
// be one of them: the child inherits this process's, set for the moment
// (children are started one at a time).
pid_t SpawnChild(char *const arguments[], char *const environment[], const char *folder, const ChildRun &run,
                 int input[2], int output[2], int error[2])
{
    if (run.fileSizeLimit >= 0 || run.openFileLimit >= 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (run.inputClosed)
        posix_spawn_file_actions_addclose(&actions, 0);
    else if (!run.inputPath.empty())
        posix_spawn_file_actions_addopen(&actions, 0, run.inputPath.c_str(), O_RDONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, error[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, pipeSignal;
    sigemptyset(&none);
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    mode_t mask = umask(static_cast<mode_t>(run.fileMask));
    pid_t child;
    int failed = posix_spawn(&child, arguments[0], &actions, &attributes, arguments, environment);
    umask(mask);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? child : -1;
}

// Every open and read on the folder's mount waits for this process's answer.
int StartWatchingFiles(const std::string &folder)
{
    int handle = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return -1;
    if (fanotify_mark(handle, FAN_MARK_ADD | FAN_MARK_MOUNT, FAN_OPEN_PERM | FAN_ACCESS_PERM, AT_FDCWD,
                      folder.c_str()) != 0) {
        close(handle);
        return -1;
    }
    return handle;
}

std::string NameOfOpenFile(int handle)
{
    char path[PATH_MAX];
    std::string link = "/proc/self/fd/" + std::to_string(handle);
    ssize_t length = readlink(link.c_str(), path, sizeof path);
    if (length <= 0)
        return "";
    std::string name(path, static_cast<std::size_t>(length));
    return name.substr(name.find_last_of('/') + 1);
}

void AnswerFileAccess(FileWatch &watch)
{
    alignas(struct fanotify_event_metadata) char buffer[4096];
    ssize_t got = read(watch.handle, buffer, sizeof buffer);
    auto *event = reinterpret_cast<struct fanotify_event_metadata *>(buffer);
    for (; got > 0 && FAN_EVENT_OK(event, got); event = FAN_EVENT_NEXT(event, got)) {
        if (event->fd < 0)
            continue;
        std::string name = NameOfOpenFile(event->fd);
        if ((event->mask & FAN_OPEN_PERM) != 0 && !watch.trigger.empty() && name == watch.trigger) {
            unlink((watch.folder + "/" + watch.victim).c_str());
            watch.trigger.clear();
        }
        bool refused = (event->mask & FAN_ACCESS_PERM) != 0 && name == watch.unreadable;
        std::uint32_t verdict = refused ? FAN_DENY : FAN_ALLOW;
        struct fanotify_response answer = {event->fd, verdict};
        ssize_t answered = write(watch.handle, &answer, sizeof answer);
        (void)answered;
        close(event->fd);
    }
}

long long CountWriteCalls(pid_t child)
{
    std::ifstream counters("/proc/" + std::to_string(child) + "/io");
    std::string name;
    long long value;
    while (counters >> name >> value)
        if (name == "syscw:")
            return value;
    return -1;
}

std::string WithReason(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

bool WriteSmallFile(const char *path, const std::string &text)
{
    int handle = open(path, O_WRONLY | O_CLOEXEC);
    if (handle < 0)
        return false;
    bool written = write(handle, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(handle);
    return written;
}

// Without the right to unshare the mount namespace (not root), a user
// namespace that maps us to root in it gives the same.
bool EnterUserNamespace(std::string *why)
{
    uid_t user = geteuid();
    gid_t group = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        *why = WithReason("unshare");
        return false;
    }
    if (!WriteSmallFile("/proc/self/setgroups", "deny")
        || !WriteSmallFile("/proc/self/uid_map", "0 " + std::to_string(user) + " 1")
        || !WriteSmallFile("/proc/self/gid_map", "0 " + std::to_string(group) + " 1")) {
        *why = WithReason("mapping the user namespace");
        return false;
    }
    return true;
}

} // namespace

bool EnterPrivateMounts(std::string *why)
{
    static int entered;   // 0: not tried, 1: done, -1: impossible
    static std::string reason;
    if (entered == 0) {
        entered = -1;
        if (unshare(CLONE_NEWNS) == 0 || EnterUserNamespace(&reason)) {
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
                entered = 1;
            else
                reason = WithReason("making mounts private");
        }
    }
    if (entered < 0)
        *why = "no private mount namespace: " + reason;
    return entered > 0;
}

bool MountSmallDisk(const std::string &folder, long long bytes, std::string *why)
{
    std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("lexiloom-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
        return true;
    *why = WithReason("mounting a small tmpfs");
    return false;
}

long long SmallDiskBlockSize()
{
    return sysconf(_SC_PAGESIZE);
}

bool BindFile(const std::string &source, const std::string &target, std::string *why)
{
    if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0)
        return true;
    *why = WithReason("bind mount");
    return false;
}

void Unmount(const std::string &target)
{
    umount2(target.c_str(), MNT_DETACH);
}

int ErrorReadingRefused()
{
    return EPERM;
}

bool CanWatchFileAccess(const std::string &folder, std::string *why)
{
    int handle = StartWatchingFiles(folder);
    if (handle < 0) {
        *why = WithReason("fanotify");
        return false;
    }
    close(handle);
    return true;
}

#else

namespace {

pid_t SpawnChild(char *const[], char *const[], const char *, const ChildRun &, int[2], int[2], int[2])
{
    return -1;
}

long long CountWriteCalls(pid_t)
{
    return -1;
}

int StartWatchingFiles(const std::string &)
{
    return -1;
}

void AnswerFileAccess(FileWatch &)
{
}

} // namespace

#endif

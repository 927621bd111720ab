// The fault tools of fault_tools.h on Linux: mount namespaces, tmpfs and
// bind mounts, fanotify, and the write-call count of /proc/PID/io.
#include "fault_tools.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits.h>
#include <sched.h>
#include <sys/fanotify.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads errno at the moment of the call, so it has to follow the failed call before anything else
// can change errno.
std::string WithReason(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Opens without O_CREAT, so a missing file is a failure, and hands over the text in one write, as
// the kernel takes an ID map only whole and only once.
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
    // Both IDs are read before the unshare; in the new namespace they would show as the overflow
    // ID until a map is written.
    uid_t user = geteuid();
    gid_t group = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        *why = WithReason("unshare");
        return false;
    }
    // An unprivileged process may write gid_map only after setgroups is denied, so the order
    // matters. User 1000 writes "0 1000 1": ID 0 inside stands for 1000 outside, for a range of
    // one.
    if (!WriteSmallFile("/proc/self/setgroups", "deny")
        || !WriteSmallFile("/proc/self/uid_map", "0 " + std::to_string(user) + " 1")
        || !WriteSmallFile("/proc/self/gid_map", "0 " + std::to_string(group) + " 1")) {
        *why = WithReason("mapping the user namespace");
        return false;
    }
    return true;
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

// The file renamed over a victim: 720 lines of six "Z"s, as big as the
// arrangement list or a six-letter window list.  It is made before the
// watch starts, as the watch would hold up the watcher's own open.
std::string ForeignFileFor(const std::string &victim)
{
    return victim + ".foreign";
}

bool PrepareForeignFile(const std::string &victim)
{
    std::string lines;
    for (int i = 0; i < 720; i++)
        lines += "ZZZZZZ\r\n";
    int handle = open(ForeignFileFor(victim).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (handle < 0)
        return false;
    bool written = write(handle, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
    close(handle);
    return written;
}

} // namespace

bool EnterPrivateMounts(std::string *why)
{
    // The outcome is kept for the life of the process: later calls unshare nothing again and
    // repeat the first result and reason.
    static int entered;   // 0: not tried, 1: done, -1: impossible
    static std::string reason;
    if (entered == 0) {
        entered = -1;
        if (unshare(CLONE_NEWNS) == 0 || EnterUserNamespace(&reason)) {
            // A new mount namespace may still share propagation with the old one; without this
            // recursive change, later mounts could show up outside.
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
    // tmpfs hands out space in whole pages, so a one-byte file takes a full page of the disk's
    // size.
    return sysconf(_SC_PAGESIZE);
}

bool BindFile(const std::string &source, const std::string &target, std::string *why)
{
    if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0)
        return true;
    *why = WithReason("bind mount");
    return false;
}

bool MakeMountReadOnly(const std::string &folder, std::string *why)
{
    if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0)
        return true;
    *why = WithReason("remounting read-only");
    return false;
}

bool MountFuseView(const std::string &under, const std::string &folder, std::string *why)
{
    const char *arguments[] = {"disorderfs", "--multi-user=yes", "--shuffle-dirents=no", "--reverse-dirents=no",
                               "--quiet", under.c_str(), folder.c_str(), nullptr};
    pid_t child;
    int status = 0;
    // The command returns once its file system is mounted and serving in the background, so exit
    // status 0 is the sign that folder is ready.
    if (posix_spawnp(&child, "disorderfs", nullptr, nullptr, const_cast<char **>(arguments), environ) != 0
        || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *why = "no FUSE file system could be mounted (disorderfs, /dev/fuse)";
        return false;
    }
    return true;
}

void Unmount(const std::string &target)
{
    // A lazy unmount takes the mount out of the tree at once, even while files on it are still
    // open.
    umount2(target.c_str(), MNT_DETACH);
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

int ErrorReadingRefused()
{
    // A read answered with FAN_DENY fails in the child with this error.
    return EPERM;
}

bool StartFileWatch(const std::string &folder, const ChildRun &run, FileWatch *watch)
{
    if (!run.watch.Any())
        return true;
    WatchedFiles files = run.watch;
    if (files.beneath.empty())
        files.beneath = folder;
    if (files.replace && !PrepareForeignFile(files.beneath + "/" + files.victim))
        return false;
    *watch = {StartWatchingFiles(folder), folder, files, ""};
    return watch->handle >= 0;
}

void AnswerFileWatch(FileWatch *watch)
{
    alignas(struct fanotify_event_metadata) char buffer[4096];
    ssize_t got = read(watch->handle, buffer, sizeof buffer);
    auto *event = reinterpret_cast<struct fanotify_event_metadata *>(buffer);
    for (; got > 0 && FAN_EVENT_OK(event, got); event = FAN_EVENT_NEXT(event, got)) {
        if (event->fd < 0)
            continue;
        std::string name = NameOfOpenFile(event->fd);
        if ((event->mask & FAN_OPEN_PERM) != 0 && !watch->files.trigger.empty() && name == watch->files.trigger) {
            std::string victim = watch->files.beneath + "/" + watch->files.victim;
            struct stat seen;
            stat((watch->folder + "/" + watch->files.victim).c_str(), &seen);
            if (watch->files.replace)
                rename(ForeignFileFor(victim).c_str(), victim.c_str());
            else
                unlink(victim.c_str());
            watch->files.trigger.clear();
        }
        // Unanswered, the open or read waits until the watch is closed.
        if (name == watch->files.held) {
            watch->heldUp = name;
            close(event->fd);
            continue;
        }
        bool refused = (event->mask & FAN_ACCESS_PERM) != 0 && name == watch->files.unreadable;
        std::uint32_t verdict = refused ? FAN_DENY : FAN_ALLOW;
        struct fanotify_response answer = {event->fd, verdict};
        ssize_t answered = write(watch->handle, &answer, sizeof answer);
        (void)answered;
        close(event->fd);
    }
}

// Closing the watch lets any open still held up go ahead.
void StopFileWatch(FileWatch *watch)
{
    if (watch->handle >= 0)
        close(watch->handle);
    // Back at -1, the watch counts as none and a second stop does nothing.
    watch->handle = -1;
}

long long CountWriteCalls(int processId)
{
    std::ifstream counters("/proc/" + std::to_string(processId) + "/io");
    std::string name;
    long long value;
    // The file holds pairs of name and number, so "syscw: 12" gives 12. If it cannot be opened,
    // the loop never runs and the result is -1.
    while (counters >> name >> value)
        if (name == "syscw:")
            return value;
    return -1;
}

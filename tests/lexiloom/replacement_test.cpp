// An earlier complete.txt stays the user's file when a run replaces it, as
// with a shell redirection: lexiloom as a real process, over a result that
// belongs to someone, is shared through an access list, carries an
// attribute and set-ID bits, has a second name, is another user's in a
// folder with the sticky bit, has a file mounted over it, or lies behind a
// link on a disk that is full.  Where this system or user cannot arrange a
// row (another owner needs root, an access list needs a file system that
// holds one, a mount needs a mount namespace of its own), it skips and says
// why.
#include "fault_tools.h"
#include "run_fixture.h"
#include "scratch_folder.h"
#include "table_rows.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kEarlier = "an earlier run's result\r\n";
const char *const kAccessList = "system.posix_acl_access";
const char *const kNote = "user.lexiloom-note";

// Ids no account of this machine needs to have.
constexpr uid_t kOwner = 4242;
constexpr gid_t kTeam = 4343;
constexpr uid_t kTeamMate = 4444;
constexpr uid_t kReader = 4545;

// An access list in the kernel's form: the owner and the owning group may
// read and write, the named kReader read, others nothing (and the mask,
// the file's group bits, may take away more).
std::string AccessListBytes()
{
    struct Entry {
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint32_t id;
    };
    const std::uint32_t kNone = 0xffffffffu;
    const Entry entries[] = {{0x01, 6, kNone}, {0x02, 4, kReader}, {0x04, 6, kNone}, {0x10, 6, kNone},
                             {0x20, 0, kNone}};
    std::string bytes(4, '\0');
    bytes[0] = 2;               // the format's version, little-endian
    for (const Entry &entry : entries)
        bytes.append(reinterpret_cast<const char *>(&entry), sizeof entry);
    return bytes;
}

// One extended attribute's value, or "" when the file has none of that
// name.
std::string AttributeOf(const fs::path &file, const char *name)
{
    char value[4096];
    ssize_t size = getxattr(file.c_str(), name, value, sizeof value);
    return size < 0 ? "" : std::string(value, static_cast<std::size_t>(size));
}

bool SetAttribute(const fs::path &file, const char *name, const std::string &value, std::string *why)
{
    if (setxattr(file.c_str(), name, value.data(), value.size(), 0) == 0)
        return true;
    *why = std::string("the scratch folder's file system takes no ") + name + " (" + std::strerror(errno) + ")";
    return false;
}

struct Identity {
    uid_t owner;
    gid_t group;
    unsigned mode;              // permission bits, set-ID and sticky bits too
    ino_t file;
    nlink_t names;
};

Identity IdentityOf(const fs::path &file)
{
    struct stat status {};
    stat(file.c_str(), &status);
    return {status.st_uid, status.st_gid, static_cast<unsigned>(status.st_mode & 07777), status.st_ino,
            status.st_nlink};
}

struct KeptCase {
    const char *name;
    bool anotherOwner;          // the earlier file is kOwner's and kTeam's
    bool secondName;            // with another name in the folder beside
    bool stickyFolder;          // in a folder 1777, run as kTeamMate
    bool mountedOver;           // a file of outside mounted at the name
    unsigned mode;
    bool sameFile;              // the result is written into the earlier file
};

class KeptResult : public LexiloomRun, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptResult, OwnerGroupBitsAccessListAttributesAndNamesStay)
{
    const KeptCase &c = GetParam();
    bool root = geteuid() == 0;
    if ((c.anotherOwner || c.stickyFolder || c.mountedOver) && !root)
        GTEST_SKIP() << "giving a file to another user, or running as one, needs root";
    std::string why;
    fs::path file = c.mountedOver ? outside / "mounted.txt" : work / kCompleteName;
    WriteFileBytes(file, kEarlier);
    if (c.mountedOver) {
        WriteFileBytes(work / kCompleteName, "");
        if (!EnterPrivateMounts(&why) || !BindFile(file.string(), (work / kCompleteName).string(), &why))
            GTEST_SKIP() << why;
        NoteMount(work / kCompleteName);
    }
    if (!SetAttribute(file, kAccessList, AccessListBytes(), &why) || !SetAttribute(file, kNote, "kept", &why))
        GTEST_SKIP() << why;
    if (c.secondName)
        fs::create_hard_link(file, outside / "second-name.txt");
    if (c.anotherOwner) {
        ASSERT_EQ(chown(file.c_str(), kOwner, kTeam), 0) << std::strerror(errno);
    }
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    ChildRun run;
    run.input = kWord;
    if (c.stickyFolder) {
        ASSERT_EQ(chmod(work.c_str(), 01777), 0);
        if (!RunAsUser(&run, kTeamMate, kTeam, (outside / "counts").string(), &why))
            GTEST_SKIP() << why;
    }
    Identity before = IdentityOf(file);
    std::string accessList = AttributeOf(file, kAccessList);

    ExpectSucceeded(Run(run));
    Identity after = IdentityOf(file);
    EXPECT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});
    EXPECT_EQ(ReadFileBytes(work / kCompleteName), ExpectedCompleteFor(kLetters));
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.mode, c.mode) << std::oct << after.mode;
    EXPECT_EQ(after.names, before.names);
    EXPECT_EQ(AttributeOf(file, kAccessList), accessList) << "the access list";
    EXPECT_EQ(AttributeOf(file, kNote), "kept");
    EXPECT_EQ(after.file == before.file, c.sameFile) << "written in place, or replaced by a new file";
    if (c.secondName) {
        EXPECT_EQ(ReadFileBytes(outside / "second-name.txt"), ExpectedCompleteFor(kLetters));
    }
}

// The access list's mask is the group's bits: 0640 with the list is what
// ls shows as rw-r-----+.
INSTANTIATE_TEST_SUITE_P(
    Kept, KeptResult,
    ::testing::Values(KeptCase{"OwnFile", false, false, false, false, 0640, false},
                      KeptCase{"AnotherUsersFileRunAsRoot", true, false, false, false, 0640, false},
                      KeptCase{"SetIdBitsOfAnotherUsersFile", true, false, false, false, 06750, false},
                      KeptCase{"FileWithASecondName", false, true, false, false, 0640, true},
                      KeptCase{"AnotherUsersFileInAStickyFolder", true, false, true, false, 0660, true},
                      KeptCase{"FileMountedAtTheName", false, false, false, true, 0640, true}),
    RowName<KeptCase>);

// Fills the disk folder is on, a page at a time, until it takes no more.
void FillDisk(const fs::path &folder)
{
    const std::string page(4096, 'f');
    for (int i = 0;; i++) {
        std::ofstream filler(folder / ("filler" + std::to_string(i)), std::ios::binary);
        filler.write(page.data(), static_cast<std::streamsize>(page.size()));
        if (!filler.flush())
            return;
    }
}

// A full disk under the file a link at complete.txt leads to: the draft
// beside that file cannot be written, and the file stays byte for byte,
// with nothing left beside it.
TEST_F(LexiloomRun, FullDiskUnderALinkedFileLeavesItAsItWas)
{
    std::string why;
    if (!EnterPrivateMounts(&why) || !MountSmallDisk(outside.string(), 64 * 1024, &why))
        GTEST_SKIP() << why;
    NoteMount(outside);
    const std::string earlier(5688, 'e');
    fs::path file = outside / "result.txt";
    WriteFileBytes(file, earlier);
    FillDisk(outside);
    fs::create_symlink(file, work / kCompleteName);
    ChildRun run;
    run.input = kWord;
    RunOutcome outcome = Run(run);
    ExpectFinished(outcome);
    EXPECT_EQ(outcome.exitStatus, 255);
    EXPECT_EQ(outcome.err, FailureLine("cannot write", kCompleteName, ENOSPC));
    EXPECT_EQ(ReadFileBytes(file), earlier);
    EXPECT_FALSE(fs::exists(outside / "result.txt.new")) << "the draft beside it is left";
    EXPECT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});
}

} // namespace

// A file its writer may write in a folder that takes no new file (an administrator's folder holding
// a file handed over to the user), or whose owner and group a new file could not be given (a
// teammate's file in a shared folder): written in place, as the shell and editors write it. It
// stays the same file; a write thrown away costs it nothing; a failure when it is written over
// answers false and says what became of it; a file with a second name is not written so.

#include "platform/ReplacingFile.h"
#include "support/AccessListText.h"
#include "support/ActingAs.h"
#include "support/FileBytes.h"
#include "support/HeldFolder.h"
#include "support/KeptNotices.h"
#include "support/ProcessRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace inplacetest
{
// A folder of root's (0755) holding `mine`, a file of the ordinary user's that they may write.
class InPlace : public testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a file of another user in root's folder needs root to make";
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        folder.write("mine", "earlier bytes of the user's file\n");
        ASSERT_EQ(::chown(file().c_str(), wbtest::nobody, wbtest::nogroup), 0);
        ASSERT_EQ(::chmod(file().c_str(), 0640), 0);
        ASSERT_EQ(::stat(file().c_str(), &before), 0);
        wbtest::keepNotices();
    }
    void TearDown() override { wbtest::stopKeepingNotices(); }

    fs::path file() const { return folder / "mine"; }
    struct stat now() const
    {
        struct stat status = {};
        EXPECT_EQ(::stat(file().c_str(), &status), 0);
        return status;
    }

    wbtest::TempFolder folder;
    struct stat before = {};
};

// The ACL entries of a file as getfacl lists them; empty when the tools are missing.
std::string aclOf(const fs::path& path)
{
    return wbtest::runProcess({"getfacl", "-cp", path.string()}).out;
}
} // namespace inplacetest

using inplacetest::InPlace;

TEST_F(InPlace, TheSameFileIsWrittenOverWithALineThatSaysSo)
{
    // An entry the user's ACL names too: it is the same file, so it stays.
    const bool acl = wbtest::runProcess({"setfacl", "-m", "u:4242:rw", file().string()}).exitCode == 0;
    const std::string aclBefore = acl ? inplacetest::aclOf(file()) : std::string();
    before = now();
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        wb::platform::ReplacingFile written;
        ASSERT_TRUE(written.openIn(wbtest::heldFolder(folder.path()), "mine")) << written.reason();
        EXPECT_TRUE(written.writesInPlace());
        EXPECT_TRUE(written.replacesFile());
        std::fputs("new", written.stream());
        EXPECT_TRUE(written.commit()) << written.reason();
    }
    EXPECT_EQ(wbtest::fileBytes(file()), "new");
    const struct stat after = now();
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, wbtest::nobody);
    EXPECT_EQ(after.st_gid, wbtest::nogroup);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (acl)
    {
        EXPECT_NE(aclBefore.find("user:4242:rw-"), std::string::npos) << aclBefore;
        EXPECT_EQ(inplacetest::aclOf(file()), aclBefore);
    }
    EXPECT_EQ(wbtest::namesIn(folder.path()), std::set<std::string>{"mine"});
    ASSERT_EQ(wbtest::keptNotices().size(), 1u);
    EXPECT_EQ(wbtest::keptNotices()[0], file().string() + " was written in place, since its folder " +
                                            folder.path().string() +
                                            " takes no new file: not all-or-nothing, as a failure on the way would "
                                            "have left it part-written");
}

// Until it is put in place the file is as it was: a write thrown away, or one whose file another
// run replaced meanwhile, costs nothing, and answers false with the reason.
TEST_F(InPlace, AWriteThatEndsBeforeItIsPutInPlaceLeavesTheFileAsItWas)
{
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        wb::platform::ReplacingFile thrownAway;
        ASSERT_TRUE(thrownAway.openIn(wbtest::heldFolder(folder.path()), "mine")) << thrownAway.reason();
        std::fputs("never kept", thrownAway.stream());
        std::fflush(thrownAway.stream());
        thrownAway.abandon();
    }
    EXPECT_EQ(wbtest::fileBytes(file()), "earlier bytes of the user's file\n");

    wb::platform::ReplacingFile overtaken;
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        ASSERT_TRUE(overtaken.openIn(wbtest::heldFolder(folder.path()), "mine")) << overtaken.reason();
        std::fputs("late", overtaken.stream());
    }
    // Another run (root's, which may) put a file of its own there meanwhile.
    folder.write("other", "the other run's file\n");
    fs::rename(folder / "other", file());
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        EXPECT_FALSE(overtaken.commit());
    }
    EXPECT_EQ(overtaken.error(), ESTALE);
    EXPECT_EQ(overtaken.reason(),
              "another run put its own file there meanwhile, which is kept; this one was not put in place");
    EXPECT_EQ(wbtest::fileBytes(file()), "the other run's file\n");
    EXPECT_TRUE(wbtest::keptNotices().empty());
}

// A failure while the bytes go over the file (the disk full, here the file-size limit) answers
// false, and the reason says the file is left part-written.
TEST_F(InPlace, AFailureWhileItIsWrittenOverAnswersFalseAndSaysSo)
{
    const std::string bytes(64 * 1024, 'x');
    wb::platform::ReplacingFile written;
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        ASSERT_TRUE(written.openIn(wbtest::heldFolder(folder.path()), "mine")) << written.reason();
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), written.stream()), bytes.size());
        ASSERT_EQ(std::fflush(written.stream()), 0);
    }
    // From now on a file grows to 4 KiB at most; the bytes waiting are all there already.
    rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    struct sigaction ignore = {};
    struct sigaction savedSignal = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &savedSignal), 0);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool committed = written.commit();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &savedSignal, nullptr);

    EXPECT_FALSE(committed);
    EXPECT_EQ(written.error(), EFBIG);
    EXPECT_EQ(written.reason(), std::string(std::strerror(EFBIG)) +
                                    "; it was to be written in place (its folder takes no new file) and is left "
                                    "part-written");
    EXPECT_EQ(wbtest::fileBytes(file()), std::string(4096, 'x'));
    EXPECT_EQ(now().st_ino, before.st_ino);
    EXPECT_TRUE(wbtest::keptNotices().empty());
}

namespace inplacetest
{
// A folder of root's that the ordinary user may write (0777), holding `theirs`, a file its writer
// may write but whose owner or group a new file could not keep.
class KeptForItsOwner : public testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a file of another user needs root to make";
        ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
        wbtest::keepNotices();
    }
    void TearDown() override { wbtest::stopKeepingNotices(); }

    // `theirs` with these bytes, owner, group and mode.
    void make(const std::string& bytes, uid_t owner, gid_t group, mode_t mode)
    {
        folder.write("theirs", bytes);
        ASSERT_EQ(::chown(file().c_str(), owner, group), 0);
        ASSERT_EQ(::chmod(file().c_str(), mode), 0);
    }
    fs::path file() const { return folder / "theirs"; }
    struct stat now() const
    {
        struct stat status = {};
        EXPECT_EQ(::stat(file().c_str(), &status), 0);
        return status;
    }

    wbtest::TempFolder folder;
};

std::string userName(uid_t user)
{
    const passwd* entry = ::getpwuid(user);
    return entry ? entry->pw_name : "user " + std::to_string(user);
}

std::string groupName(gid_t group)
{
    const struct group* entry = ::getgrgid(group);
    return entry ? entry->gr_name : std::to_string(group);
}
} // namespace inplacetest

using inplacetest::KeptForItsOwner;

// Whichever of owner and group the writer could not give a new file, the file is written over and
// stays as it was (owner, group, mode, ACL), and the line names what was kept.
TEST_F(KeptForItsOwner, TheFileStaysItsOwnersAndTheLineSaysWhatWasKept)
{
    const struct
    {
        const char* name;
        uid_t owner;
        gid_t group;
        const char* acl; // set on the file, or null
        std::string kept;
    } cases[] = {
        {"another user's file of the writer's group", 0, wbtest::nogroup, nullptr,
         "its owner " + inplacetest::userName(0)},
        {"another user's file of another group", 0, 0, nullptr,
         "its owner " + inplacetest::userName(0) + " and group " + inplacetest::groupName(0)},
        {"the writer's own file of a group the writer is not in", wbtest::nobody, 0, nullptr,
         "its group " + inplacetest::groupName(0)},
        {"another user's file the writer may write through an ACL entry", 0, 0,
         "u::rw-,u:nobody:rw-,g::r--,m::rw-,o::r--",
         "its owner " + inplacetest::userName(0) + " and group " + inplacetest::groupName(0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::keepNotices();
        make("earlier bytes\n", c.owner, c.group, 0666);
        if (c.acl)
        {
            if (!wbtest::setAcl(file(), c.acl))
            {
                std::printf("note: case \"%s\" skipped: this file system keeps no ACLs\n", c.name);
                continue;
            }
        }
        const struct stat before = now();
        const std::string aclBefore = wbtest::aclText(file());
        {
            wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
            ASSERT_TRUE(user.ok());
            wb::platform::ReplacingFile written;
            ASSERT_TRUE(written.openIn(wbtest::heldFolder(folder.path()), "theirs")) << written.reason();
            EXPECT_TRUE(written.writesInPlace());
            std::fputs("new", written.stream());
            EXPECT_TRUE(written.commit()) << written.reason();
        }
        EXPECT_EQ(wbtest::fileBytes(file()), "new");
        const struct stat after = now();
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(wbtest::aclText(file()), aclBefore);
        EXPECT_EQ(wbtest::namesIn(folder.path()), std::set<std::string>{"theirs"});
        EXPECT_EQ(wbtest::keptNotices(), std::vector<std::string>{file().string() +
                                                                  " was written in place, since a "
                                                                  "new file could not keep " +
                                                                  c.kept +
                                                                  ": not all-or-nothing, as a failure on the way "
                                                                  "would have left it part-written"});
    }
}

// A file with a second name (a hard link) would change under that name too: neither kind of
// in-place write takes it, and both names keep their bytes.
TEST_F(KeptForItsOwner, AFileWithASecondNameIsNotWrittenInPlace)
{
    const struct
    {
        const char* name;
        mode_t folderMode; // 0755: the folder takes no new file from the writer
        uid_t owner;
    } cases[] = {
        {"a teammate's file", 0777, 0},
        {"the user's own file in a folder that takes no new file", 0755, wbtest::nobody},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chmod(folder.path().c_str(), c.folderMode), 0);
        make("earlier bytes\n", c.owner, wbtest::nogroup, 0666);
        const fs::path second = folder / "second name";
        fs::remove(second);
        ASSERT_EQ(::link(file().c_str(), second.c_str()), 0);
        {
            wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
            ASSERT_TRUE(user.ok());
            wb::platform::ReplacingFile written;
            EXPECT_FALSE(written.openIn(wbtest::heldFolder(folder.path()), "theirs"));
            EXPECT_EQ(written.error(), EMLINK);
            EXPECT_EQ(written.reason(),
                      "it has a second name (a hard link), where writing it in place would change it as well");
            EXPECT_EQ(written.stream(), nullptr);
        }
        EXPECT_EQ(wbtest::fileBytes(file()), "earlier bytes\n");
        EXPECT_EQ(wbtest::fileBytes(second), "earlier bytes\n");
        EXPECT_EQ(wbtest::namesIn(folder.path()), (std::set<std::string>{"second name", "theirs"}));
    }
}

// Files replaced together with one written in place: that one goes last, and when it fails the
// others are put back, so only it is left part-written; the answer names it.
TEST_F(KeptForItsOwner, InAGroupTheFileWrittenInPlaceGoesLastAndItsFailurePutsTheOthersBack)
{
    make("earlier bytes\n", 0, 0, 0666);
    folder.write("mine", "the user's earlier file\n");
    ASSERT_EQ(::chown((folder / "mine").c_str(), wbtest::nobody, wbtest::nogroup), 0);
    const std::string bytes(64 * 1024, 'x');
    wb::platform::ReplacingFile inPlace;
    wb::platform::ReplacingFile replaced;
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        ASSERT_TRUE(inPlace.openIn(wbtest::heldFolder(folder.path()), "theirs")) << inPlace.reason();
        ASSERT_TRUE(replaced.openIn(wbtest::heldFolder(folder.path()), "mine")) << replaced.reason();
        ASSERT_TRUE(inPlace.writesInPlace());
        ASSERT_FALSE(replaced.writesInPlace());
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), inPlace.stream()), bytes.size());
        std::fputs("new", replaced.stream());
        ASSERT_EQ(std::fflush(inPlace.stream()), 0);
        ASSERT_EQ(std::fflush(replaced.stream()), 0);
    }
    // From now on a file grows to 4 KiB at most: the file written in place fails part-way.
    rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    struct sigaction ignore = {};
    struct sigaction savedSignal = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &savedSignal), 0);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    wb::platform::ReplaceFailure failure;
    // The file placed first in the group, the one written in place second: it still goes last.
    const wb::platform::ReplaceOutcome outcome = wb::platform::replaceTogether({&inPlace, &replaced}, failure);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &savedSignal, nullptr);

    EXPECT_EQ(outcome, wb::platform::ReplaceOutcome::failed);
    EXPECT_EQ(failure.file, file());
    EXPECT_EQ(failure.error, EFBIG);
    EXPECT_EQ(failure.reason, std::string(std::strerror(EFBIG)) +
                                  "; it was to be written in place (a new file could not keep its owner and group) "
                                  "and is left part-written");
    EXPECT_TRUE(failure.notRestored.empty());
    EXPECT_EQ(wbtest::fileBytes(folder / "mine"), "the user's earlier file\n");
    EXPECT_EQ(wbtest::fileBytes(file()), std::string(4096, 'x'));
    EXPECT_EQ(wbtest::namesIn(folder.path()), (std::set<std::string>{"mine", "theirs"}));
    EXPECT_TRUE(wbtest::keptNotices().empty());
}

// A file the program runs on is to be the user's alone: one kept for its owner is replaced by such
// a file instead, where the folder takes one.
TEST_F(KeptForItsOwner, AFileKeptPrivateIsReplacedByTheUsersOwn)
{
    make("earlier settings\n", 0, 0, 0666);
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        wb::platform::ReplacingFile written;
        ASSERT_TRUE(written.openIn(wbtest::heldFolder(folder.path()), "theirs")) << written.reason();
        written.keepPrivate();
        EXPECT_FALSE(written.writesInPlace());
        std::fputs("settings", written.stream());
        EXPECT_TRUE(written.commit()) << written.reason();
    }
    EXPECT_EQ(wbtest::fileBytes(file()), "settings");
    const struct stat after = now();
    EXPECT_EQ(after.st_uid, wbtest::nobody);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(wbtest::namesIn(folder.path()), std::set<std::string>{"theirs"});
    EXPECT_TRUE(wbtest::keptNotices().empty());
}

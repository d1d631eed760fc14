// A file its writer may write in a folder that takes no new file (an administrator's folder holding
// a file handed over to the user): written in place, as the shell and editors write it. It stays
// the same file; a write thrown away costs it nothing; a failure when it is written over answers
// false and says what became of it.

#include "platform/ReplacingFile.h"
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

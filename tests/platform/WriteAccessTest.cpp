// A private walk judges what it looked at: an entry that another run of the user's renamed over or
// removed between the look and the reading of its ACL is no entry another user may write, and the
// walk looks again instead of giving up the folder.

#include "platform/WriteAccess.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using wb::platform::PrivateVerdict;

TEST(WriteAccess, AnEntryChangedBetweenTheLookAndTheJudgementIsLookedAtAgain)
{
    struct Case
    {
        const char* what;
        bool folder;                                          // the entry is a folder (else a file)
        std::function<void(const fs::path& entry)> meanwhile; // what happens after the look
        bool changed;
    };
    const Case cases[] = {
        {"a file left as it was", false, [](const fs::path&) {}, false},
        {"a file another file was renamed over", false,
         [](const fs::path& entry)
         {
             std::ofstream(entry.string() + ".next") << "next";
             fs::permissions(entry.string() + ".next", fs::perms(0660));
             fs::rename(entry.string() + ".next", entry);
         },
         true},
        {"a file removed", false, [](const fs::path& entry) { fs::remove(entry); }, true},
        {"a folder left as it was", true, [](const fs::path&) {}, false},
        {"a folder another folder was renamed over", true,
         [](const fs::path& entry)
         {
             fs::create_directory(entry.string() + ".next");
             fs::permissions(entry.string() + ".next", fs::perms(0770));
             fs::rename(entry.string() + ".next", entry);
         },
         true},
        {"a folder a file took the place of", true,
         [](const fs::path& entry)
         {
             fs::remove(entry);
             std::ofstream(entry) << "file";
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        wbtest::TempFolder folder;
        fs::permissions(folder.path(), fs::perms(0700));
        const fs::path entry = folder / "entry";
        // A group that may write makes the judgement read the entry's ACL by its name.
        if (c.folder)
            fs::create_directory(entry);
        else
            std::ofstream(entry) << "looked at";
        fs::permissions(entry, fs::perms(c.folder ? 0770 : 0660));
        struct stat looked = {};
        ASSERT_EQ(::lstat(entry.c_str(), &looked), 0);
        c.meanwhile(entry);

        const int holder = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        struct stat holderStatus = {};
        ASSERT_EQ(::fstat(holder, &holderStatus), 0);
        const PrivateVerdict verdict = wb::platform::judgePrivateEntry(holder, holderStatus, "entry", looked);
        ::close(holder);
        EXPECT_EQ(verdict == PrivateVerdict::changed, c.changed) << static_cast<int>(verdict);
    }
}

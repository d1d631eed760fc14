// Folders put in place whole: a staging folder takes its target's place with everything in it,
// or the target stays as it was; removing a staging folder never follows a link out of it; only
// leftover staging folders are swept; a second lock holder waits for the first.

#include "platform/FolderSwap.h"
#include "platform/OpenTemporaries.h"

#include "support/FileBytes.h"
#include "support/RenameFaults.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;
using wb::platform::StagingFolder;

namespace stagingfoldertest
{
void write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> namesUnder(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

std::set<std::string> stagingFoldersIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const std::string& name : wbtest::namesIn(folder))
        if (name.rfind(wb::platform::stagingPrefix, 0) == 0)
            names.insert(name);
    return names;
}

TEST(StagingFolder, TakesTheTargetsPlaceWithTheTargetsMode)
{
    for (const bool targetExists : {true, false})
    {
        SCOPED_TRACE(targetExists ? "an earlier target" : "no earlier target");
        wbtest::TempFolder folder;
        const fs::path target = folder / "Plugin.component";
        if (targetExists)
        {
            write(target / "Contents" / "old.txt", "old");
            ::chmod(target.c_str(), 0750);
        }
        StagingFolder staging;
        ASSERT_TRUE(staging.create(target)) << staging.error();
        EXPECT_EQ(staging.path().parent_path(), folder.path());
        write(staging.path() / "Contents" / "Resources" / "new.txt", "new");

        fs::path failed;
        ASSERT_EQ(wb::platform::placeTogether({&staging}, failed), 0);
        EXPECT_EQ(namesUnder(target),
                  (std::set<std::string>{"Contents", "Contents/Resources", "Contents/Resources/new.txt"}));
        struct stat status = {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        if (targetExists)
        {
            EXPECT_EQ(status.st_mode & 07777, 0750u);
        }
        else
        {
            EXPECT_NE(status.st_mode & 07777, 0700u); // not the private mode a staging folder starts with
        }
        EXPECT_TRUE(stagingFoldersIn(folder.path()).empty());
    }
}

TEST(StagingFolder, WhenOneCannotBePlacedThoseAlreadyPlacedArePutBack)
{
    wbtest::TempFolder folder;
    const fs::path first = folder / "a" / "Contents";
    // A name no file system takes: the second cannot be put in place, though it is built.
    const fs::path second = folder / "b" / std::string(300, 'n');
    write(first / "old.txt", "old first");
    fs::create_directories(folder / "b");
    StagingFolder firstStaging;
    StagingFolder secondStaging;
    ASSERT_TRUE(firstStaging.create(first));
    ASSERT_TRUE(secondStaging.create(second));
    write(firstStaging.path() / "new.txt", "new first");
    write(secondStaging.path() / "new.txt", "new second");

    fs::path failed;
    EXPECT_NE(wb::platform::placeTogether({&firstStaging, &secondStaging}, failed), 0);
    EXPECT_EQ(failed, second);
    EXPECT_EQ(namesUnder(first), std::set<std::string>{"old.txt"});
    firstStaging.abandon();
    EXPECT_EQ(namesUnder(folder / "a"), (std::set<std::string>{"Contents", "Contents/old.txt"}));
}

TEST(StagingFolder, ExchangeByRenamesSwapsTwoFolders)
{
    wbtest::TempFolder folder;
    write(folder / "one" / "1.txt", "1");
    write(folder / "two" / "2.txt", "2");
    ASSERT_EQ(wb::platform::exchangeByRenames(folder / "one", folder / "two"), 0);
    EXPECT_EQ(namesUnder(folder / "one"), std::set<std::string>{"2.txt"});
    EXPECT_EQ(namesUnder(folder / "two"), std::set<std::string>{"1.txt"});
    EXPECT_TRUE(stagingFoldersIn(folder.path()).empty());

    // A missing second folder: the first stays where it was.
    EXPECT_NE(wb::platform::exchangeByRenames(folder / "one", folder / "missing"), 0);
    EXPECT_EQ(namesUnder(folder / "one"), std::set<std::string>{"2.txt"});
    EXPECT_TRUE(stagingFoldersIn(folder.path()).empty());
}

TEST(StagingFolder, RemovalTakesEverythingInsideAndNothingALinkLeadsTo)
{
    struct Case
    {
        const char* name;
        void (*remove)(StagingFolder&);
    };
    const Case cases[] = {
        {"abandoned", [](StagingFolder& staging) { staging.abandon(); }},
        {"removed by a signal handler", [](StagingFolder&) { wb::platform::removeOpenTemporaries(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::TempFolder folder;
        write(folder / "outside" / "keep.txt", "keep");
        StagingFolder staging;
        ASSERT_TRUE(staging.create(folder / "Contents"));
        fs::path deep = staging.path();
        for (int level = 0; level < 12; ++level)
        {
            deep /= "level" + std::to_string(level);
            write(deep / "file.txt", "x");
        }
        for (int i = 0; i < 200; ++i)
            write(staging.path() / "many" / ("file" + std::to_string(i)), "y");
        fs::create_directory_symlink(folder / "outside", staging.path() / "link");
        fs::create_symlink(folder / "outside" / "keep.txt", deep / "file-link");

        const fs::path path = staging.path();
        c.remove(staging);
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
        EXPECT_EQ(namesUnder(folder / "outside"), std::set<std::string>{"keep.txt"});
        staging.abandon();
    }
}

TEST(StagingFolder, OnlyLeftoverStagingFoldersAreSwept)
{
    wbtest::TempFolder folder;
    write(folder / (std::string(wb::platform::stagingPrefix) + "abc123") / "Resources" / "x", "left");
    write(folder / ".hidden" / "x", "mine");
    write(folder / "Plugin.vst3" / "Contents" / "x", "mine");
    wb::platform::removeLeftoverStagingFolders(folder.path());
    EXPECT_EQ(namesUnder(folder.path()), (std::set<std::string>{".hidden", ".hidden/x", "Plugin.vst3",
                                                                "Plugin.vst3/Contents", "Plugin.vst3/Contents/x"}));
}

TEST(StagingFolder, AnEarlierFolderThatCannotBePutBackIsKeptAndNamed)
{
    struct Case
    {
        const char* what;
        bool keptNameMoves;
    };
    for (const Case c : {Case{"moved to a kept name", true}, Case{"left under the staging name", false}})
    {
        SCOPED_TRACE(c.what);
        wbtest::TempFolder folder;
        const fs::path first = folder / "A.vst3";
        const fs::path second = folder / "A.component";
        write(first / "old.txt", "old first");
        write(second / "old.txt", "old second");
        auto firstStaging = std::make_unique<StagingFolder>();
        auto secondStaging = std::make_unique<StagingFolder>();
        ASSERT_TRUE(firstStaging->create(first));
        ASSERT_TRUE(secondStaging->create(second));
        write(firstStaging->path() / "new.txt", "new first");
        write(secondStaging->path() / "new.txt", "new second");

        fs::path failed;
        std::vector<wb::platform::KeptFolder> kept;
        {
            wbtest::RenameFaults faults;
            // The second cannot go in place, and the first cannot be put back.
            faults.failOnto(second, EIO, true);
            if (c.keptNameMoves)
                faults.spareNamesBeginning(wb::platform::keptPrefix);
            EXPECT_EQ(wb::platform::placeTogether({firstStaging.get(), secondStaging.get()}, failed, &kept), EIO);
        }
        firstStaging.reset();
        secondStaging.reset();
        EXPECT_EQ(failed, second);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].target, first);
        EXPECT_EQ(kept[0].error, EIO);
        const std::string keptName = kept[0].keptAs.filename().string();
        EXPECT_EQ(keptName.rfind(c.keptNameMoves ? wb::platform::keptPrefix : wb::platform::stagingPrefix, 0), 0u)
            << keptName;
        // Nothing removed the user's earlier folder, and the second stayed as it was.
        EXPECT_EQ(wbtest::fileBytes(kept[0].keptAs / "old.txt"), "old first");
        EXPECT_EQ(wbtest::fileBytes(second / "old.txt"), "old second");
        if (c.keptNameMoves)
        {
            wb::platform::removeLeftoverStagingFolders(folder.path());
            EXPECT_TRUE(fs::exists(kept[0].keptAs / "old.txt"));
        }
    }
}

} // namespace stagingfoldertest

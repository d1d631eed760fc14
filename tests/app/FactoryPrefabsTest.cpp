// Factory prefabs are copied into the user's prefab folder when missing or out
// of date, and never over the user's own files.

#include "AppTestSupport.h"

#include "app/UserFolders.h"
#include "support/ScopedUmask.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Only the program tree is filled here; the user tree doesn't exist until a test writes into it.
// Google Test builds a new fixture for each test, so no installed copies carry over from one test
// to the next.
struct Fixture : ::testing::Test
{
    Fixture()
    {
        folders.projectFolder = temp / "user" / "Wirebench Projects";
        folders.factoryPrefabs = temp / "program" / "Resources" / "Prefabs";
        temp.write("program/Resources/Prefabs/Controls/Detuner.wirebenchprefab", "factory detuner");
        temp.write("program/Resources/Prefabs/Filters/Ladder.wirebenchprefab", "factory ladder");
    }
    void userFile(const std::string& relative, const std::string& contents) const
    {
        temp.write("user/Wirebench Projects/Prefabs/" + relative, contents);
    }
    fs::path userPrefabs() const { return folders.projectFolder / "Prefabs"; }
    std::string user(const std::string& relative) const { return apptest::readFile(userPrefabs() / relative); }

    wbtest::TempFolder temp;
    PrefabFolders folders;
};
} // namespace

using FactoryPrefabs = Fixture;

namespace
{
// Serves as both user and group id when a link is given away, so it must differ from the user who
// runs the test.
constexpr uid_t nobody = 65534;
} // namespace

TEST_F(FactoryPrefabs, CurrentVersionWithTheMarkerCopiesNothing)
{
    // The version alone doesn't stop the copying: 109 with the Detuner file present copies
    // nothing, not even the absent Ladder, while 109 without Detuner, the last case of the next
    // test, does copy.
    temp.write("user/Wirebench Projects/.resource_version", "109");
    userFile("Controls/Detuner.wirebenchprefab", "mine");
    InstallFactoryPrefabs(folders);
    EXPECT_FALSE(fs::exists(userPrefabs() / "Filters"));
    EXPECT_EQ(user("Controls/Detuner.wirebenchprefab"), "mine");
}

TEST_F(FactoryPrefabs, MissingFilesAreCopiedButTheUsersEditsStay)
{
    // The null pointer stands for no version file at all. With 109 the version is current, and the
    // missing Detuner file is what sets off the copying.
    const char* versions[] = {nullptr, "108", "not a number", "109"};
    for (const char* version : versions)
    {
        SCOPED_TRACE(version ? version : "(no version file)");
        // Clears the version file and the copies of the round before; a Detuner left over from it
        // would make the next check pass without any copying.
        fs::remove_all(temp / "user");
        if (version)
            temp.write("user/Wirebench Projects/.resource_version", version);
        userFile("Filters/Ladder.wirebenchprefab", "edited by the user");
        userFile("Mine/Own.wirebenchprefab", "own");
        InstallFactoryPrefabs(folders);
        // Each file is decided on its own: Detuner is missing and gets copied, Ladder exists and
        // keeps its text although the factory has one of that name, and Own has no factory
        // counterpart and is left alone.
        EXPECT_EQ(user("Controls/Detuner.wirebenchprefab"), "factory detuner");
        EXPECT_EQ(user("Filters/Ladder.wirebenchprefab"), "edited by the user");
        EXPECT_EQ(user("Mine/Own.wirebenchprefab"), "own");
    }
}

TEST_F(FactoryPrefabs, WithoutFactoryPrefabsNothingIsCreated)
{
    fs::remove_all(folders.factoryPrefabs);
    InstallFactoryPrefabs(folders);
    EXPECT_FALSE(fs::exists(userPrefabs()));
}

// A link at the project or prefab folder: the user's own is followed; another user's that leads to
// what is not theirs is not followed, nothing is written where it points, and nothing is installed.
TEST_F(FactoryPrefabs, OnlyTheUsersOwnLinkAtThePrefabFoldersIsWrittenThrough)
{
    struct Case
    {
        const char* link;
        bool ownLink;
    };
    const Case cases[] = {
        {"user/Wirebench Projects/Prefabs", true},
        {"user/Wirebench Projects/Prefabs", false},
        {"user/Wirebench Projects", false},
    };
    // Remembers a skipped case until after the loop. GTEST_SKIP returns from the test at once, so
    // calling it inside the loop would also drop the cases that follow.
    bool leftOut = false;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.link) + (c.ownLink ? ", the user's own" : ", another user's"));
        if (!c.ownLink && ::geteuid() != 0)
        {
            leftOut = true;
            continue;
        }
        fs::remove_all(temp / "user");
        // remove_all doesn't follow links: the call before this one deletes just the link of the
        // last round, so its target has to be emptied separately.
        fs::remove_all(temp / "elsewhere");
        fs::create_directories(temp / "elsewhere");
        const fs::path link = temp / c.link;
        // Only the parent is made, because the link itself must not exist yet when it is created.
        fs::create_directories(link.parent_path());
        fs::create_directory_symlink(temp / "elsewhere", link);
        if (!c.ownLink)
        {
            // lchown changes the link itself, where chown would follow it and give away the target
            // folder. If it failed, the link would still be the user's own and the case would test
            // the wrong thing.
            ASSERT_EQ(::lchown(link.c_str(), nobody, nobody), 0);
        }
        InstallFactoryPrefabs(folders);
        // The install must not swap the link for a real folder, whichever case it is.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::is_empty(temp / "elsewhere"), !c.ownLink);
        if (c.ownLink)
        {
            EXPECT_EQ(user("Controls/Detuner.wirebenchprefab"), "factory detuner");
            EXPECT_EQ(user("Filters/Ladder.wirebenchprefab"), "factory ladder");
        }
    }
    if (leftOut)
        GTEST_SKIP() << "the links of another user: only root may give a link away";
}

// What the install copies is made as anything new is at the run's umask, not with the factory
// file's mode: whoever may remove what is made in the documents folder may remove it.
TEST_F(FactoryPrefabs, CopiesTakeTheUmask)
{
    ::chmod((folders.factoryPrefabs / "Controls/Detuner.wirebenchprefab").c_str(), 0644);
    ::chmod((folders.factoryPrefabs / "Controls").c_str(), 0755);
    // New files start from 0666 and folders from 0777, less the umask: 077 leaves 0600 and 0700,
    // 000 leaves both whole. The factory modes set above, 0644 and 0755, match none of these, so a
    // copied mode would fail every case.
    const struct
    {
        mode_t umask;
        unsigned file;
        unsigned folder;
    } cases[] = {{077, 0600, 0700}, {000, 0666, 0777}};
    for (const auto& c : cases)
    {
        // The trace prints the mask in decimal, so 077 shows up as 63.
        SCOPED_TRACE(c.umask);
        fs::remove_all(temp / "user");
        {
            // The umask belongs to the whole process, so the block keeps the changed one to the
            // install alone.
            wbtest::ScopedUmask mask(c.umask);
            InstallFactoryPrefabs(folders);
        }
        struct stat status = {};
        ASSERT_EQ(::stat((userPrefabs() / "Controls/Detuner.wirebenchprefab").c_str(), &status), 0);
        // st_mode also holds the file type, which the mask strips to leave the nine permission
        // bits.
        EXPECT_EQ(status.st_mode & 0777, c.file);
        ASSERT_EQ(::stat((userPrefabs() / "Controls").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, c.folder);
    }
}

TEST(UserFolders, PrefabFoldersHangOffTheDocumentsAndProgramFolders)
{
    // Has to exist before prefabFolders is called, which takes no argument and is expected to find
    // the documents folder set up here.
    apptest::AppFolders app;
    const PrefabFolders folders = prefabFolders();
    EXPECT_EQ(folders.projectFolder, app.documents() / "Wirebench Projects");
    EXPECT_EQ(folders.factoryPrefabs, fs::path(apptest::wide(GetApplicationFolder())) / "Resources" / "Prefabs");
    EXPECT_EQ(userPrefabFolder(), apptest::wide(app.documents() / "Wirebench Projects" / "Prefabs"));
}

// Factory prefabs are copied into the user's prefab folder when missing or out
// of date, and never over the user's own files.

#include "AppTestSupport.h"

#include "app/UserFolders.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace
{
struct Fixture : ::testing::Test
{
    Fixture()
    {
        folders.userPrefabs = temp / "user" / "Wirebench Projects" / "Prefabs";
        folders.markerPrefab = folders.userPrefabs / "Controls" / "Detuner.wirebenchprefab";
        folders.versionFile = temp / "user" / "Wirebench Projects" / ".resource_version";
        folders.factoryPrefabs = temp / "program" / "Resources" / "Prefabs";
        temp.write("program/Resources/Prefabs/Controls/Detuner.wirebenchprefab", "factory detuner");
        temp.write("program/Resources/Prefabs/Filters/Ladder.wirebenchprefab", "factory ladder");
    }
    void userFile(const std::string& relative, const std::string& contents) const
    {
        temp.write("user/Wirebench Projects/Prefabs/" + relative, contents);
    }
    std::string user(const std::string& relative) const { return apptest::readFile(folders.userPrefabs / relative); }

    wbtest::TempFolder temp;
    PrefabFolders folders;
};
} // namespace

using FactoryPrefabs = Fixture;

TEST_F(FactoryPrefabs, CurrentVersionWithTheMarkerCopiesNothing)
{
    temp.write("user/Wirebench Projects/.resource_version", "109");
    userFile("Controls/Detuner.wirebenchprefab", "mine");
    InstallFactoryPrefabs(folders);
    EXPECT_FALSE(fs::exists(folders.userPrefabs / "Filters"));
    EXPECT_EQ(user("Controls/Detuner.wirebenchprefab"), "mine");
}

TEST_F(FactoryPrefabs, MissingFilesAreCopiedButTheUsersEditsStay)
{
    const char* versions[] = {nullptr, "108", "not a number", "109"};
    for (const char* version : versions)
    {
        SCOPED_TRACE(version ? version : "(no version file)");
        fs::remove_all(temp / "user");
        if (version)
            temp.write("user/Wirebench Projects/.resource_version", version);
        userFile("Filters/Ladder.wirebenchprefab", "edited by the user");
        userFile("Mine/Own.wirebenchprefab", "own");
        InstallFactoryPrefabs(folders);
        EXPECT_EQ(user("Controls/Detuner.wirebenchprefab"), "factory detuner");
        EXPECT_EQ(user("Filters/Ladder.wirebenchprefab"), "edited by the user");
        EXPECT_EQ(user("Mine/Own.wirebenchprefab"), "own");
    }
}

TEST_F(FactoryPrefabs, WithoutFactoryPrefabsNothingIsCreated)
{
    fs::remove_all(folders.factoryPrefabs);
    InstallFactoryPrefabs(folders);
    EXPECT_FALSE(fs::exists(folders.userPrefabs));
}

TEST(UserFolders, PrefabFoldersHangOffTheDocumentsAndProgramFolders)
{
    apptest::AppFolders app;
    const PrefabFolders folders = prefabFolders();
    EXPECT_EQ(folders.userPrefabs, app.documents() / "Wirebench Projects" / "Prefabs");
    EXPECT_EQ(folders.markerPrefab, folders.userPrefabs / "Controls" / "Detuner.wirebenchprefab");
    EXPECT_EQ(folders.versionFile, app.documents() / "Wirebench Projects" / ".resource_version");
    EXPECT_EQ(folders.factoryPrefabs, fs::path(apptest::wide(GetApplicationFolder())) / "Resources" / "Prefabs");
    EXPECT_EQ(userPrefabFolder(), apptest::wide(folders.userPrefabs));
}

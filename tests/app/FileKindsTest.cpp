// The application's table of file kinds.

#include "AppTestSupport.h"

#include "app/CWirebenchAppBase.h"
#include "app/FileKind.h"
#include "app/UserFolders.h"

#include <gtest/gtest.h>

// Checks how the table maps a file extension to a kind with a description and folders, first on
// the table alone and then through the application. A lookup with get ignores case and adds a row
// when nothing matches, whereas find only reports null. The application's folder lookup must leave
// the table's size alone. Its rows are built from the settings, so the paths have to be set before
// BuildFileKinds is called.
TEST(FileKinds, TheStandardRowsInOrder)
{
    const FileKindTable table = apptest::sampleFileKinds();
    struct Row
    {
        std::vector<std::wstring> extensions;
        std::wstring description;
        std::wstring folder;
    };
    const Row rows[] = {
        {{L"*"}, L"All Files", L"/docs/"},
        {{L"wav", L"mp3", L"flac", L"ogg"}, L"Audio Files", L"/audio/"},
        {{L"mid"}, L"MIDI Files", L"/midi/"},
        {{L"sfz", L"sf2"}, L"SoundFont Files", L"/audio/"},
        {{L"bmp", L"png"}, L"Image Files", L"/program/"},
        {{L"wirebenchprefab"}, L"Prefabs", L"/prefabs/"},
        {{L"wbm"}, L"Modules", L"/modules/"},
    };
    ASSERT_EQ(table.size(), std::size(rows));
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.row(i).extensions, rows[i].extensions);
        EXPECT_EQ(table.row(i).description, rows[i].description);
        EXPECT_EQ(table.row(i).defaultFolder, rows[i].folder);
        EXPECT_EQ(table.row(i).lastFolder, rows[i].folder);
    }
}

TEST(FileKinds, LookupIgnoresCaseAndAddsARowForAnUnknownExtension)
{
    FileKindTable table = apptest::sampleFileKinds();
    EXPECT_EQ(table.get(L"WAV"), table.get(L"ogg"));
    EXPECT_EQ(table.get(L"WAV")->description, L"Audio Files");

    // find has to come before get here: get adds the row, after which find would no longer be
    // tested on an unknown extension.
    EXPECT_EQ(table.find(L"XYZ"), nullptr);
    FileKind* xyz = table.get(L"XYZ");
    ASSERT_EQ(table.size(), 8u);
    EXPECT_EQ(xyz->extensions, (std::vector<std::wstring>{L"xyz"}));
    // The description keeps the caller's spelling while the stored extension is lower case. The
    // folders equal those of the "*" row.
    EXPECT_EQ(xyz->description, L"XYZ Files");
    EXPECT_EQ(xyz->defaultFolder, L"/docs/");
    EXPECT_EQ(xyz->lastFolder, L"/docs/");
    // Either spelling must reach the row just added. A case-sensitive match would add another and
    // raise the size above 7 + 1 = 8.
    EXPECT_EQ(table.get(L"xyz"), xyz);
    EXPECT_EQ(table.get(L"XYZ"), xyz);
    EXPECT_EQ(table.size(), 8u);
}

TEST(FileKinds, AnEmptyTableStillAnswers)
{
    FileKindTable table;
    FileKind* kind = table.get(L"wav");
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->description, L"wav Files");
    // With no "*" row in the table there is no folder to hand on, so the new kind has an empty
    // one.
    EXPECT_TRUE(kind->defaultFolder.empty());
}

TEST(FileKinds, TheApplicationFallsBackToItsOwnFolderWithoutAddingRows)
{
    apptest::AppFolders folders;
    CWirebenchAppBase application;
    application.settings.audioPath = L"/audio/";
    application.settings.midiPath = L"/midi/";
    application.settings.modulePath = L"/modules/";
    application.BuildFileKinds();
    // Counted after the build, so the comparison below shows only what the lookup of "qqq" did.
    const auto rows = application.GetFileKinds().size();
    EXPECT_EQ(application.GetFolderForExtension(L"qqq"), GetApplicationFolder());
    EXPECT_EQ(application.GetFileKinds().size(), rows);
    EXPECT_EQ(application.GetFolderForExtension(L"MID"), L"/midi/");
    EXPECT_EQ(application.GetFolderForExtension(L"wirebenchprefab"), userPrefabFolder());
    EXPECT_EQ(application.GetFolderForExtension(L"*"), apptest::wide(folders.documents()) + L"/");
}

// With samplesFolder set, audioPath no longer shows in either row that used it: the audio files
// and the SoundFont files both move.
TEST(FileKinds, TheSamplesFolderTakesThePlaceOfTheAudioFolder)
{
    apptest::AppFolders folders;
    CWirebenchAppBase application;
    application.settings.audioPath = L"/audio/";
    application.samplesFolder = L"/samples/";
    application.BuildFileKinds();
    EXPECT_EQ(application.GetFolderForExtension(L"flac"), L"/samples/");
    EXPECT_EQ(application.GetFolderForExtension(L"sf2"), L"/samples/");
}

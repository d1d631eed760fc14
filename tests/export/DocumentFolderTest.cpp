// Where a file lies in the document's folder: hidden files and folders count as hidden however
// they are reached, as written or through a link.

#include "export/DocumentFolder.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(DocumentFolder, HiddenFilesAreHiddenHoweverTheyAreReached)
{
    wbtest::TempFolder root;
    const fs::path home = root / "home";
    fs::create_directories(home / ".ssh");
    fs::create_directories(home / "Song.skin");
    fs::create_directories(root / "outside");
    for (const fs::path& file :
         {home / ".ssh" / "id_rsa", home / "knob.png", home / "Song.skin" / "a.png", root / "outside" / "b.png"})
        std::ofstream(file) << "x";
    fs::create_symlink(home / ".ssh" / "id_rsa", home / "visible.png");
    fs::create_directory_symlink(home / ".ssh", home / "keys");
    fs::create_symlink(home / "knob.png", root / "outside" / "into-home.png");

    struct Case
    {
        fs::path path;
        bool inside;
        bool hidden;
        std::wstring relative;
    };
    const Case cases[] = {
        {home / "knob.png", true, false, L"knob.png"},
        {home / "Song.skin" / "a.png", true, false, L"Song.skin/a.png"},
        {home / ".ssh" / "id_rsa", true, true, L".ssh/id_rsa"},
        {home / "Song.skin" / ".." / ".ssh" / "id_rsa", true, true, L".ssh/id_rsa"},
        {home / "visible.png", true, true, L"visible.png"},
        {home / "keys" / "id_rsa", true, true, L"keys/id_rsa"},
        {root / "outside" / "b.png", false, false, L""},
        {root / "outside" / "into-home.png", true, false, L"knob.png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path.string());
        const DocumentFolderPlace place = placeInDocumentFolder(home, c.path);
        EXPECT_EQ(place.inside, c.inside);
        EXPECT_EQ(place.hidden, c.hidden);
        EXPECT_EQ(place.relative, c.relative);
    }
    EXPECT_FALSE(placeInDocumentFolder({}, home / ".ssh" / "id_rsa").inside);
}

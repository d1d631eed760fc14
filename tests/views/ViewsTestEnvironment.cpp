/*
 * Gives the view tests a temporary documents folder with a version file and a default skin,
 * announced through an environment variable during static initialization, and hands out its paths.
 */
#include "ViewsTestEnvironment.h"

#include "core/TextEncoding.h"
#include "moduledb/ProgramFolders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
wbtest::TempFolder& documents()
{
    // Created on first call, so it already exists when the initializer below needs it.
    static wbtest::TempFolder folder;
    return folder;
}

// Set before any test, so the first use of the skin manager finds it.
const bool prepared = []
{
    const auto& folder = documents();
    folder.write("Wirebench Projects/.resource_version", "109");
    folder.write("Wirebench Projects/skins/default/global.txt",
                 "FONT_CATEGORY normal\nfont-family \"DejaVu Sans\"\nfont-size 11\nfont-color #102030\n");
    // The final 1 replaces a value already set in the caller's environment.
    setenv("WIREBENCH_DOCUMENTS_DIR", folder.path().c_str(), 1);
    return true;
}();
} // namespace

const std::filesystem::path& testDocumentsFolder()
{
    return documents().path();
}

std::wstring testSkinsFolder()
{
    return appendPath(fromFileSystemPath(testDocumentsFolder() / "Wirebench Projects" / "skins"), L"");
}

#include "PluginFolderFixture.h"

#include "core/TextEncoding.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/ModuleFolderScan.h"
#include "moduledb/ModuleLibrary.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/RetiredModules.h"
#include "moduledb/ScannedModuleFolders.h"
#include "platform/ReadBounds.h"
#include "platform/SharedLibrary.h"
#include "platform/TreeRemoval.h"
#include "support/ActingAs.h"
#include "support/TruncatedLibrary.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class ModuleFolderScan : public PluginFolderFixture
{
protected:
    void scan(const fs::path& where, bool shellPass = false)
    {
        addScannedModuleFolder(wide(where));
        scanModuleFolder(wide(where), moduleFileExtensions, {}, shellPass);
    }
};

// The names in the folder in the order the file system lists them, read with readdir.
std::vector<std::string> listingOrder(const fs::path& folder)
{
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    while (const dirent* entry = listing ? ::readdir(listing) : nullptr)
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.push_back(entry->d_name);
    if (listing)
        ::closedir(listing);
    return names;
}

// Two entries made in `folder` by `make` (its second argument: which of the two), named
// "<stem>a<n><first extension>" and "<stem>b<n><second extension>" for the first n at which the file
// system lists the second before the first: against their byte order. Both made in either order
// (a listing may follow the order of making); an n that does not do is removed. Their names, or
// empty names when no n did.
std::pair<std::string, std::string> madeListedAgainstNameOrder(const fs::path& folder, const std::string& stem,
                                                               const std::pair<std::string, std::string>& extensions,
                                                               const std::function<void(const fs::path&, int)>& make)
{
    for (int n = 0; n < 200; ++n)
    {
        const std::string names[] = {stem + "a" + std::to_string(n) + extensions.first,
                                     stem + "b" + std::to_string(n) + extensions.second};
        for (int which : {n % 2, 1 - n % 2})
            make(folder / names[which], which);
        const auto listed = listingOrder(folder);
        const auto first = std::find(listed.begin(), listed.end(), names[0]);
        const auto second = std::find(listed.begin(), listed.end(), names[1]);
        if (first != listed.end() && second != listed.end() && second < first)
            return {names[0], names[1]};
        for (const std::string& name : names)
            fs::remove_all(folder / name);
    }
    return {};
}
} // namespace

TEST_F(ModuleFolderScan, RegistersEveryKindOfModuleFileWithItsSdkVersion)
{
    const auto mods = folder("mods");
    for (const char* name : {"Plain.wbm", "Section.gmpi", "Bundle.gmpi", "Shell.wbm"})
        copyPlugin(name, mods);
    scan(mods);

    const auto bundleLibrary = mods / "Bundle.gmpi" / "Contents" / "x86_64-linux" / "Bundle.gmpi";
    struct Row
    {
        const wchar_t* id;
        int sdkVersion;
        fs::path library;
        std::size_t dspPins;
    };
    const Row rows[] = {
        {L"WBT Plain Gain", 2, mods / "Plain.wbm", 3},     {L"WBT Plain Meter", 2, mods / "Plain.wbm", 0},
        {L"WBT Section Osc", 3, mods / "Section.gmpi", 2}, {L"WBT Section Noise", 3, mods / "Section.gmpi", 1},
        {L"WBT Bundle Filter", 3, bundleLibrary, 3},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(wideToUtf8(row.id));
        const Module_Info3* type = fileType(row.id);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->getSdkVersion(), row.sdkVersion);
        EXPECT_EQ(type->getLibraryPath(), wide(row.library));
        EXPECT_EQ(type->getDspPins().size(), row.dspPins);
        EXPECT_TRUE(type->current);
        EXPECT_FALSE(type->isShellPlugin());
    }
    EXPECT_EQ(fileType(L"WBT Plain Gain")->getCategory(), L"Test");
    EXPECT_EQ(fileType(L"WBT Bundle Filter")->getParameters().size(), 1u);
    // A shell plug-in registers nothing in the normal pass.
    EXPECT_EQ(ModuleRegistry::instance().findModule(L"WBT Shell Delay"), nullptr);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ModuleFolderScan, SameIdInASecondFolderKeepsTheFirstAndNamesBothPathsOnce)
{
    const auto user = folder("user");
    const auto factory = folder("factory");
    const auto first = copyPlugin("Section.gmpi", user);
    const auto second = copyPlugin("Duplicate.wbm", factory);
    scan(user);
    scan(factory);

    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, L"Module FOUND TWICE!, only one loaded. Please remove the oldest.  "
                                         L"Name='Older Osc' id='WBT Section Osc'\n\t" +
                                             wide(second) + L"\n\t" + wide(first));
    EXPECT_EQ(messages.messages[0].type, 0x10);
    EXPECT_EQ(fileType(L"WBT Section Osc")->getLibraryPath(), wide(first));
    EXPECT_EQ(fileType(L"WBT Section Osc")->getName(), L"Section Osc");
}

TEST_F(ModuleFolderScan, OneDescriptionReadTwiceGivesOneMessage)
{
    const auto mods = folder("mods");
    const auto library = copyPlugin("Section.gmpi", mods);
    scan(mods);
    scan(mods);
    // Two types in one description: one message for the description.
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text,
              L"Module registering XML twice!  Name='Section Osc' id='WBT Section Osc'\n\t" + wide(library));
}

TEST_F(ModuleFolderScan, ShellPlugInsRegisterOnlyInTheShellPass)
{
    const auto mods = folder("mods");
    copyPlugin("Shell.wbm", mods);
    copyPlugin("Plain.wbm", mods);
    scan(mods, true);

    EXPECT_EQ(ModuleRegistry::instance().findModule(L"WBT Plain Gain"), nullptr);
    for (const wchar_t* id : {L"WBT Shell Delay", L"WBT Shell Broken"})
    {
        const Module_Info3* type = fileType(id);
        ASSERT_NE(type, nullptr);
        EXPECT_TRUE(type->getFlags() & moduleflag::shellPlugin);
        EXPECT_TRUE(type->isDescriptionEmpty());
    }
}

TEST_F(ModuleFolderScan, BrokenFilesAreReportedOrSkippedAndTheScanGoesOn)
{
    const auto mods = folder("mods");
    copyPlugin("Plain.wbm", mods);
    copyPlugin("Bare.wbm", mods);
    temp.write("mods/junk.wbm", "not a library");
    fs::create_symlink(mods / "nowhere.wbm", mods / "gone.wbm");
    // A bundle whose description does not parse.
    copyPlugin("Bundle.gmpi", mods, "Bad.gmpi");
    temp.write("mods/Bad.gmpi/Contents/Resources/Bundle.xml", "<PluginList><Plugin id=");
    scan(mods);

    EXPECT_NE(fileType(L"WBT Plain Gain"), nullptr);
    EXPECT_EQ(countMessages(L"Module missing XML resource, and has no factory\n" + wide(mods / "Bare.wbm")), 1);
    ASSERT_EQ(countMessages(L"Module XML Error: ["), 1);
    const std::wstring quoted = quotedPath(wide(mods / "Bad.gmpi"));
    EXPECT_EQ(countMessages(L"Module XML Error: [" + quoted + L"]\nXML_ERROR_"), 1);
    EXPECT_EQ(countMessages(L"Module file not loaded: " + wide(mods / "junk.wbm") + L" (not a 64-bit ELF library)"), 1);
    EXPECT_EQ(messages.messages.size(), 3u);
}

// Files that would crash or stall the loader, or lead it outside the folder, are reported and
// skipped before any of them reaches it; the scan goes on and registers what is sound.
TEST_F(ModuleFolderScan, FilesTheLoaderMustNotSeeAreReportedAndSkipped)
{
    const auto mods = folder("mods");
    const auto elsewhere = folder("elsewhere");
    copyPlugin("Plain.wbm", mods);
    // A library cut inside its last loadable segment: the loader would map pages past its end.
    const auto whole = copyPlugin("Section.gmpi", elsewhere);
    fs::copy_file(whole, mods / "Truncated.gmpi");
    const std::uintmax_t cut = wbtest::lengthInsideLastLoadSegment(whole);
    ASSERT_GT(cut, 0u);
    fs::resize_file(mods / "Truncated.gmpi", cut);
    // Opening a FIFO for reading waits for a writer that never comes.
    ASSERT_EQ(::mkfifo((mods / "pipe.wbm").c_str(), 0600), 0);
    // A sound library, but outside the scanned folder.
    const auto outside = copyPlugin("Bundle.gmpi", elsewhere);
    fs::create_symlink(outside / "Contents" / "x86_64-linux" / "Bundle.gmpi", mods / "Linked.gmpi");
    scan(mods);

    EXPECT_NE(fileType(L"WBT Plain Gain"), nullptr);
    EXPECT_EQ(fileType(L"WBT Section Osc"), nullptr);
    EXPECT_EQ(fileType(L"WBT Bundle Filter"), nullptr);
    EXPECT_EQ(countMessages(L"Module file not loaded: " + wide(mods / "Truncated.gmpi") +
                            L" (a loadable segment runs past the end of the file (a truncated copy?))"),
              1);
    EXPECT_EQ(countMessages(L"Module file not loaded: " + wide(mods / "pipe.wbm") + L" (not a regular file)"), 1);
    EXPECT_EQ(countMessages(L"Module folder entry leads outside the folder, not read: " + wide(mods / "Linked.gmpi")),
              1);
    EXPECT_EQ(messages.messages.size(), 3u);
}

// A library named by a cache or a document is loaded only when it really lies in a scanned
// folder: a link inside the folder that leads out does not count.
TEST_F(ModuleFolderScan, ALinkOutOfAModuleFolderIsNotInsideIt)
{
    const auto mods = folder("mods");
    const auto elsewhere = folder("elsewhere");
    const auto outside = copyPlugin("Plain.wbm", elsewhere);
    fs::create_symlink(outside, mods / "Linked.wbm");
    fs::create_directory_symlink(elsewhere, mods / "linkedFolder");
    fs::create_directory(mods / "sub");
    addScannedModuleFolder(wide(mods));
    EXPECT_FALSE(isInsideScannedModuleFolder(wide(mods / "Linked.wbm")));
    EXPECT_FALSE(isInsideScannedModuleFolder(wide(mods / "linkedFolder" / "Plain.wbm")));
    EXPECT_TRUE(isInsideScannedModuleFolder(wide(mods / "sub" / ".." / "Plain.wbm")));
    EXPECT_FALSE(isInsideScannedModuleFolder(wide(mods / ".." / "elsewhere" / "Plain.wbm")));
}

// A link is followed while what it reaches lies inside the module folder, as the load walks it:
// from the module folder, which neither ".." nor a link's text may leave, however the text spells
// the way (one that leaves and comes back leaves). One that leads out is named and not read, and
// for every link the load finds what the scan found: it loads a library the scan read and refuses
// one the scan named. The libraries inside lie in a folder the scan does not enter itself (a folder
// with a module extension whose library is missing): only the links reach them.
TEST_F(ModuleFolderScan, LinksInsideAreFollowedAndLinksOutAreNamedAndNotRead)
{
    const auto mods = folder("mods");
    const auto store = mods / "store.wbm";
    const auto elsewhere = folder("elsewhere");
    copyPlugin("Plain.wbm", store);
    copyPlugin("Section.gmpi", store);
    copyPlugin("Image.wbm", store);
    copyPlugin("Bundle.gmpi", store / "inner");
    copyPlugin("Duplicate.wbm", elsewhere);
    copyPlugin("Shell.wbm", folder("mods-other"));
    fs::create_directory(mods / "sub");
    const std::string innerLibrary = "/Bundle.gmpi/Contents/x86_64-linux/Bundle.gmpi";
    struct Link
    {
        const char* name;
        fs::path text;
        bool inside;
        std::string load; // the library the load walks to through the link, below the module folder
    };
    const Link links[] = {
        {"relative.wbm", "store.wbm/Plain.wbm", true, "relative.wbm"},
        {"absolute.gmpi", store / "Section.gmpi", true, "absolute.gmpi"},
        {"folder", "store.wbm/inner", true, "folder" + innerLibrary},
        // In a sub-folder, ".." climbs to the module folder, not out of it.
        {"sub/climbs.wbm", "../store.wbm/Image.wbm", true, "sub/climbs.wbm"},
        {"out.wbm", elsewhere / "Duplicate.wbm", false, "out.wbm"},
        {"up.wbm", "store.wbm/../../elsewhere/Duplicate.wbm", false, "up.wbm"},
        {"sameStart.wbm", "../mods-other/Shell.wbm", false, "sameStart.wbm"},
        {"outFolder", "../elsewhere", false, "outFolder/Duplicate.wbm"},
        // Out of the module folder and back into it: the load refuses it, so the scan does.
        {"comesBack.wbm", "../mods/store.wbm/Plain.wbm", false, "comesBack.wbm"},
        {"comesBackFolder", "../mods/store.wbm/inner", false, "comesBackFolder" + innerLibrary},
    };
    for (const Link& link : links)
        fs::create_symlink(link.text, mods / link.name);
    scan(mods);

    ASSERT_NE(fileType(L"WBT Plain Gain"), nullptr);
    EXPECT_EQ(fileType(L"WBT Plain Gain")->getLibraryPath(), wide(mods / "relative.wbm"));
    ASSERT_NE(fileType(L"WBT Section Osc"), nullptr);
    EXPECT_EQ(fileType(L"WBT Section Osc")->getName(), L"Section Osc"); // not Duplicate.wbm's
    ASSERT_NE(fileType(L"WBT Bundle Filter"), nullptr);
    EXPECT_EQ(fileType(L"WBT Bundle Filter")->getLibraryPath(),
              wide(mods / "folder" / "Bundle.gmpi" / "Contents" / "x86_64-linux" / "Bundle.gmpi"));
    ASSERT_NE(fileType(L"WBT Image"), nullptr);
    EXPECT_EQ(fileType(L"WBT Image")->getLibraryPath(), wide(mods / "sub" / "climbs.wbm"));
    // Loaded later through the same link, from the module folder held open.
    for (const wchar_t* id : {L"WBT Plain Gain", L"WBT Section Osc", L"WBT Bundle Filter", L"WBT Image"})
        EXPECT_TRUE(fileType(id)->ensureLoaded()) << wideToUtf8(id);
    EXPECT_EQ(ModuleRegistry::instance().findModule(L"WBT Shell Delay"), nullptr);

    struct stat modsStatus = {};
    ASSERT_EQ(::stat(mods.c_str(), &modsStatus), 0);
    int outside = 0;
    for (const Link& link : links)
    {
        SCOPED_TRACE(link.name);
        const bool readByScan =
            countMessages(L"Module folder entry leads outside the folder, not read: " + wide(mods / link.name)) == 0;
        ModuleLibrary load(wide(mods / link.load));
        load.setPlace(LibraryPlace{folderIdentityOf(modsStatus), link.load, {}});
        load.reload(); // whatever file the walk finds there now
        EXPECT_EQ(readByScan, link.inside);
        EXPECT_EQ(load.isLoaded(), readByScan);
        outside += link.inside ? 0 : 1;
    }
    EXPECT_EQ(messages.messages.size(), static_cast<std::size_t>(outside));
}

// A module folder is read in the order the file system lists it, not by name: of two libraries with
// one id the first listed is kept, and a bundle's description is the first ".xml" file listed in its
// Resources folder. The names are made so that the listing runs against their byte order.
TEST_F(ModuleFolderScan, OfTwoLibrariesWithOneIdTheFirstListedIsKept)
{
    const auto mods = folder("mods");
    const auto [section, duplicate] =
        madeListedAgainstNameOrder(mods, "osc-", {".gmpi", ".wbm"},
                                   [&](const fs::path& path, int which) {
                                       fs::copy_file(builtPlugin(which == 0 ? "Section.gmpi" : "Duplicate.wbm"), path);
                                   });
    ASSERT_FALSE(section.empty()) << "no two names this file system lists against their byte order";

    const auto resources = copyPlugin("Bundle.gmpi", mods) / "Contents" / "Resources";
    std::ifstream in(resources / "Bundle.xml");
    const std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(resources / "Bundle.xml");
    std::string renamed = description;
    const std::string name = "name=\"Bundle Filter\"";
    ASSERT_NE(renamed.find(name), std::string::npos);
    renamed.replace(renamed.find(name), name.size(), "name=\"Listed First\"");
    const auto [byName, listedFirst] = madeListedAgainstNameOrder(
        resources, "description-", {".xml", ".xml"},
        [&](const fs::path& path, int which) { std::ofstream(path) << (which == 0 ? description : renamed); });
    ASSERT_FALSE(byName.empty()) << "no two names this file system lists against their byte order";
    scan(mods);

    ASSERT_NE(fileType(L"WBT Section Osc"), nullptr);
    EXPECT_EQ(fileType(L"WBT Section Osc")->getName(), L"Older Osc");
    EXPECT_EQ(fileType(L"WBT Section Osc")->getLibraryPath(), wide(mods / duplicate));
    EXPECT_EQ(countMessages(L"Module FOUND TWICE!, only one loaded. Please remove the oldest.  "
                            L"Name='Section Osc' id='WBT Section Osc'\n\t" +
                            wide(mods / section) + L"\n\t" + wide(mods / duplicate)),
              1);
    ASSERT_NE(fileType(L"WBT Bundle Filter"), nullptr);
    EXPECT_EQ(fileType(L"WBT Bundle Filter")->getName(), L"Listed First");
    EXPECT_EQ(messages.messages.size(), 1u);
}

// A library the system's loader refuses (a symbol no library defines, a companion library sought
// beside it through $ORIGIN, which a library loaded from its descriptor does not find) is named on
// one line with the loader's own reason, a bundle's library too; the scan goes on.
TEST_F(ModuleFolderScan, ALibraryTheLoaderRefusesIsNamedWithTheLoadersReason)
{
    const auto mods = folder("mods");
    copyPlugin("Plain.wbm", mods);
    copyPlugin("refused/Unresolved.wbm", mods, "Unresolved.wbm");
    copyPlugin("refused/Companion.wbm", mods, "Companion.wbm");
    copyPlugin("refused/libwbt_companion.so", mods, "libwbt_companion.so");
    const auto bundleLibrary = mods / "Refused.wbm" / "Contents" / "x86_64-linux" / "Refused.wbm";
    copyPlugin("refused/Unresolved.wbm", bundleLibrary.parent_path(), "Refused.wbm");
    scan(mods);

    EXPECT_NE(fileType(L"WBT Plain Gain"), nullptr);
    const std::pair<fs::path, const wchar_t*> refused[] = {
        {mods / "Unresolved.wbm", L"undefined symbol: wbt_symbol_no_library_defines"},
        {mods / "Companion.wbm", L"libwbt_companion.so: cannot open shared object file: No such file or directory"},
        {bundleLibrary, L"undefined symbol: wbt_symbol_no_library_defines"},
    };
    for (const auto& [library, reason] : refused)
        EXPECT_EQ(countMessages(L"Module file not loaded: " + wide(library) + L" (" + reason + L")"), 1) << library;
    EXPECT_EQ(messages.messages.size(), 3u);
}

// Every link the scan meets is judged by the one link rule: another user's link that leads to what
// is not theirs is named and not read, even inside the module folder.
TEST_F(ModuleFolderScan, AnotherUsersLinkToWhatIsNotTheirsIsNotRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make another user's link";
    const auto mods = folder("mods");
    copyPlugin("Plain.wbm", mods / "store.wbm");
    copyPlugin("Bundle.gmpi", mods / "store.wbm" / "inner");
    fs::create_symlink("store.wbm/Plain.wbm", mods / "theirs.wbm");
    fs::create_directory_symlink("store.wbm/inner", mods / "theirFolder");
    for (const char* link : {"theirs.wbm", "theirFolder"})
        ASSERT_EQ(::lchown((mods / link).c_str(), wbtest::nobody, wbtest::nogroup), 0);
    scan(mods);

    EXPECT_EQ(fileType(L"WBT Plain Gain"), nullptr);
    EXPECT_EQ(fileType(L"WBT Bundle Filter"), nullptr);
    for (const char* link : {"theirs.wbm", "theirFolder"})
        EXPECT_EQ(countMessages(L"Not followed: the link " + wide(mods / link)), 1) << link;
    EXPECT_EQ(messages.messages.size(), 2u);
}

TEST_F(ModuleFolderScan, LinkedFoldersAreReadOnce)
{
    const auto mods = folder("mods");
    copyPlugin("Plain.wbm", mods / "sub");
    fs::create_directory_symlink(mods, mods / "sub" / "loop");
    fs::create_directory_symlink(mods / "sub", mods / "again");
    scan(mods);
    EXPECT_NE(fileType(L"WBT Plain Gain"), nullptr);
    EXPECT_TRUE(messages.messages.empty()); // no second registration of the same file
}

// Folders as deep as real bundles go are read; below that the scan stops, with a line naming the
// folder it did not read, also in a chain of folders longer than a path can name.
TEST_F(ModuleFolderScan, FoldersNestedTooDeepAreNotReadAndNamedOnALine)
{
    const auto mods = folder("mods");
    fs::path deepest = mods;
    for (int level = 0; level < deepestModuleFolder; ++level)
        deepest /= "d";
    copyPlugin("Plain.wbm", deepest);
    copyPlugin("Section.gmpi", deepest / "d");
    // 300 levels of 16-letter names below "long", made one level at a time.
    fs::create_directories(mods / "long");
    int at = ::open((mods / "long").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; at >= 0 && level < 300; ++level)
    {
        const int next = ::mkdirat(at, "abcdefghijklmnop", 0700) == 0
                             ? ::openat(at, "abcdefghijklmnop", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        ::close(at);
        at = next;
    }
    ASSERT_GE(at, 0);
    ::close(at);
    scan(mods);
    const int modsFolder = ::open(mods.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    wb::platform::removeTreeAt(modsFolder, "long");
    ::close(modsFolder);

    EXPECT_NE(fileType(L"WBT Plain Gain"), nullptr);
    EXPECT_EQ(fileType(L"WBT Section Osc"), nullptr);
    fs::path firstUnread = mods / "long";
    for (int level = 0; level < deepestModuleFolder; ++level)
        firstUnread /= "abcdefghijklmnop";
    const std::wstring below = L" (more than 64 folders below " + wide(fs::canonical(mods)) + L")";
    for (const fs::path& unread : {deepest / "d", firstUnread})
        EXPECT_EQ(countMessages(L"Folder nested too deep in the module folder, not read: " + wide(unread) + below), 1)
            << unread;
    EXPECT_EQ(messages.messages.size(), 2u);
}

// A sub-folder the user may not read is named with the reason, and the scan goes on.
TEST_F(ModuleFolderScan, AFolderThatCannotBeReadIsNamedAndTheScanGoesOn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as another user";
    constexpr uid_t nobody = 65534;
    const auto prefabs = folder("prefabs");
    temp.write("prefabs/a.wirebench", "<Document/>");
    temp.write("prefabs/locked/b.wirebench", "<Document/>");
    for (const fs::path& path : {temp.path(), prefabs, prefabs / "a.wirebench", prefabs / "locked"})
        ASSERT_EQ(::chown(path.c_str(), nobody, static_cast<gid_t>(-1)), 0) << path;
    ASSERT_EQ(::chmod((prefabs / "locked").c_str(), 0), 0);
    ASSERT_EQ(::seteuid(nobody), 0);
    scanModuleFolder(wide(prefabs), prefabFileExtensions, {}, false);
    ASSERT_EQ(::seteuid(0), 0);

    const auto& found = ModuleRegistry::instance().prefabs();
    EXPECT_EQ(std::set<std::wstring>(found.begin(), found.end()), std::set<std::wstring>{L"a.wirebench"});
    EXPECT_EQ(countMessages(L"Error scanning module folder: " + wide(prefabs / "locked") + L"\nPermission denied"), 1);
    EXPECT_EQ(messages.messages.size(), 1u);
}

// Only an entry's own name makes it a module file: a link named as no module is passed over,
// whatever it leads to (a library under a name of no module, or one the scan loads by its own name).
TEST_F(ModuleFolderScan, ALinkWhoseOwnNameHasNoModuleExtensionIsNotLoaded)
{
    const auto mods = folder("mods");
    copyPlugin("Plain.wbm", mods, "plain.bin");
    copyPlugin("Section.gmpi", mods);
    const struct
    {
        const char* name;
        const char* text;
    } links[] = {{"notes.txt", "plain.bin"}, {"readme.txt", "Section.gmpi"}};
    for (const auto& link : links)
        fs::create_symlink(link.text, mods / link.name);
    scan(mods);

    EXPECT_EQ(ModuleRegistry::instance().findModule(L"WBT Plain Gain"), nullptr);
    ASSERT_NE(fileType(L"WBT Section Osc"), nullptr);
    EXPECT_EQ(fileType(L"WBT Section Osc")->getLibraryPath(), wide(mods / "Section.gmpi"));
    for (const auto& [id, type] : ModuleRegistry::instance().modules())
    {
        const auto* file = dynamic_cast<const Module_Info3*>(type.get());
        for (const auto& link : links)
        {
            EXPECT_TRUE(!file || file->getLibraryPath() != wide(mods / link.name)) << wideToUtf8(id);
        }
    }
    EXPECT_TRUE(messages.messages.empty()) << wideToUtf8(messages.messages.front().text);
}

// A description section larger than a module description may be is refused before a byte of it is
// read, and its library with it: a sparse file claims any size at no cost.
TEST_F(ModuleFolderScan, ADescriptionSectionPastItsBoundIsRefused)
{
    const auto mods = folder("mods");
    const auto library = copyPlugin("Section.gmpi", mods, "Huge.gmpi");
    const uint64_t size = wb::platform::moduleDescriptionBound.bytes + 1;
    std::string bytes;
    {
        std::ifstream in(library, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), sizeof(Elf64_Ehdr));
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    auto* sections = reinterpret_cast<Elf64_Shdr*>(bytes.data() + header->e_shoff);
    const char* names = bytes.data() + sections[header->e_shstrndx].sh_offset;
    Elf64_Shdr* description = nullptr;
    for (int i = 0; i < header->e_shnum; ++i)
        if (std::strcmp(names + sections[i].sh_name, ".gmpxml") == 0)
            description = &sections[i];
    ASSERT_NE(description, nullptr);
    description->sh_size = size;
    const uint64_t end = std::max<uint64_t>(bytes.size(), description->sh_offset + size);
    std::ofstream(library, std::ios::binary | std::ios::trunc) << bytes;
    fs::resize_file(library, end);
    scan(mods);

    EXPECT_EQ(fileType(L"WBT Section Osc"), nullptr);
    EXPECT_EQ(countMessages(L"Module file not loaded: " + wide(library) +
                            L" (its description section: it holds 67108865 bytes, more than the 64 MiB "
                            L"(67108864 bytes) a module description may hold)"),
              1);
    EXPECT_EQ(messages.messages.size(), 1u);
}

TEST_F(ModuleFolderScan, WhatCountsAsAModuleFileOrBundle)
{
    const auto mods = folder("mods");
    copyPlugin("Plain.wbm", mods, "upper.GMPI");                   // case-sensitive: not matched
    copyPlugin("Section.gmpi", mods, "short.gm");                  // a part of ".gmpi" is not ".gmpi"
    copyPlugin("Section.gmpi", mods, "dot.");                      // nor is a bare "."
    copyPlugin("Section.gmpi", mods, "x.wb");                      // nor a part of ".wbm"
    copyPlugin("Bundle.gmpi", mods / "folder.txt");                // an ordinary folder is entered
    copyPlugin("Plain.wbm", mods / "notABundle.wbm", "Inner.wbm"); // a bundle folder is never entered
    scan(mods);

    EXPECT_EQ(ModuleRegistry::instance().findModule(L"WBT Plain Gain"), nullptr);
    EXPECT_EQ(fileType(L"WBT Section Osc"), nullptr);
    ASSERT_NE(fileType(L"WBT Bundle Filter"), nullptr);
    // Found in a sub-folder: the description's category stands.
    EXPECT_EQ(fileType(L"WBT Bundle Filter")->getCategory(), L"Test/Filters");
}

TEST_F(ModuleFolderScan, TypesWithoutCategoryAreFiledUnderTheirSubFolder)
{
    const auto mods = folder("mods");
    copyPlugin("Section.gmpi", mods / "Synths" / "Noise");
    scan(mods);
    EXPECT_EQ(fileType(L"WBT Section Noise")->getCategory(), L"Synths\\Noise");
    EXPECT_EQ(fileType(L"WBT Section Osc")->getCategory(), L"Test/Sources");
}

TEST_F(ModuleFolderScan, PrefabsAreListedByTheirPathInsideThePrefabFolder)
{
    const auto prefabs = folder("prefabs");
    temp.write("prefabs/Controls/b.wirebench", "<Document/>");
    temp.write("prefabs/a.wirebenchprefab", "<Document/>");
    temp.write("prefabs/notes.txt", "");
    scanModuleFolder(wide(prefabs), prefabFileExtensions, {}, false);

    const auto& found = ModuleRegistry::instance().prefabs();
    EXPECT_EQ(std::set<std::wstring>(found.begin(), found.end()),
              (std::set<std::wstring>{L"Controls\\b.wirebench", L"a.wirebenchprefab"}));
}

TEST_F(ModuleFolderScan, AMissingFolderContributesNothing)
{
    scanModuleFolder(wide(temp.path() / "absent"), moduleFileExtensions, {}, false);
    scanModuleFolder(L"", moduleFileExtensions, {}, false);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ModuleFolderScan, RetiredTypesThatAreNotFoundAgainStayAsUnavailablePlaceholders)
{
    const auto mods = folder("mods");
    copyPlugin("Plain.wbm", mods);
    const auto section = copyPlugin("Section.gmpi", mods);
    scan(mods);
    fs::remove(section);

    retireFileModules(false);
    EXPECT_EQ(ModuleRegistry::instance().findModule(L"WBT Section Osc"), nullptr);
    EXPECT_EQ(retiredModules().count(L"WBT Section Osc"), 1u);
    scan(mods);
    reinstateMissingModules();
    clearRetiredModules();

    const Module_Info3* gone = fileType(L"WBT Section Osc");
    ASSERT_NE(gone, nullptr);
    EXPECT_FALSE(gone->isAvailable());
    EXPECT_TRUE(gone->current);
    EXPECT_EQ(gone->getDspPins().size(), 2u); // documents using it keep its pins
    EXPECT_TRUE(fileType(L"WBT Plain Gain")->isAvailable());

    // The next retirement takes placeholders too.
    retireFileModules(true);
    EXPECT_EQ(ModuleRegistry::instance().findModule(L"WBT Section Osc"), nullptr);
    EXPECT_NE(ModuleRegistry::instance().findModule(L"WBT Plain Gain"), nullptr);
}

TEST_F(ModuleFolderScan, UnloadAndReloadAModuleFile)
{
    const auto mods = folder("mods");
    const auto library = copyPlugin("Plain.wbm", mods);
    scan(mods);
    Module_Info3* gain = fileType(L"WBT Plain Gain");
    Module_Info3* meter = fileType(L"WBT Plain Meter");
    ASSERT_TRUE(gain->ensureLoaded());
    ASSERT_TRUE(meter->ensureLoaded());

    EXPECT_EQ(unloadModuleFile(L"Other.wbm"), L"");
    {
        ModuleLibrary::EngineScope engine;
        EXPECT_EQ(unloadModuleFile(L"Plain.wbm"), wide(library));
        EXPECT_TRUE(gain->library().isLoaded()); // code of a running engine stays
    }
    EXPECT_EQ(unloadModuleFile(L"Plain.wbm"), wide(library));
    EXPECT_FALSE(gain->library().isLoaded());
    EXPECT_FALSE(meter->library().isLoaded());

    reloadModuleFile(wide(library));
    EXPECT_TRUE(gain->library().isLoaded());
    EXPECT_TRUE(meter->library().isLoaded());
}

namespace
{
fs::path swapFrom;
fs::path swapOver;

void swapBeforeLoad(const fs::path&)
{
    if (!swapFrom.empty())
        fs::rename(std::exchange(swapFrom, fs::path()), swapOver);
}
} // namespace

// The library that loads is the file whose descriptor passed the checks, even when another file takes
// its name between the checks and the load; later loads of its types take only that file.
TEST_F(ModuleFolderScan, ALibrarySwappedAfterItsCheckIsNotWhatLoads)
{
    const auto mods = folder("mods");
    const auto checked = copyPlugin("Plain.wbm", mods);
    swapFrom = copyPlugin("Duplicate.wbm", folder("other"));
    swapOver = checked;
    wb::platform::setBeforeLibraryLoadForTests(&swapBeforeLoad);
    scan(mods);
    wb::platform::setBeforeLibraryLoadForTests(nullptr);
    ASSERT_TRUE(swapFrom.empty()) << "the file was not swapped";

    // Plain.wbm has no description section: its factory, the loaded code, told the types.
    ASSERT_NE(fileType(L"WBT Plain Gain"), nullptr);
    EXPECT_EQ(fileType(L"WBT Section Osc"), nullptr); // what Duplicate.wbm's factory makes
    // The file at the path is no longer the one the scan found: its types do not load it.
    EXPECT_FALSE(fileType(L"WBT Plain Gain")->ensureLoaded());
}

// A library is opened again for a copy as its load opened it, from the module folder held since the
// scan, and only while it is the file loaded (device and inode), or, not loaded, the file the scan
// found: a library renamed over it is refused; the folder's name leading elsewhere changes nothing.
TEST_F(ModuleFolderScan, ALibraryIsOpenedAgainOnlyWhileItIsTheFileLoaded)
{
    const struct
    {
        const char* name;
        bool load;
        std::function<void(const fs::path& mods, const fs::path& other)> change;
        const char* why; // null: opened, the file loaded
    } cases[] = {
        {"unchanged", true, [](const fs::path&, const fs::path&) {}, nullptr},
        {"another library renamed over it", true,
         [](const fs::path& mods, const fs::path& other) { fs::rename(other / "Plain.wbm", mods / "Plain.wbm"); },
         "it is no longer the library this run loaded"},
        {"another library renamed over it, none loaded", false,
         [](const fs::path& mods, const fs::path& other) { fs::rename(other / "Plain.wbm", mods / "Plain.wbm"); },
         "it is no longer the file the module scan found there"},
        {"the module folder's name given to another", true,
         [](const fs::path& mods, const fs::path& other)
         {
             fs::rename(mods, mods.string() + ".moved");
             fs::rename(other, mods);
         },
         nullptr},
    };
    int row = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto mods = folder("mods" + std::to_string(row));
        const auto other = folder("other" + std::to_string(row++));
        const auto library = copyPlugin("Plain.wbm", mods);
        copyPlugin("Section.gmpi", other, "Plain.wbm");
        addScannedModuleFolder(wide(mods));
        struct stat modsStatus = {};
        struct stat loaded = {};
        ASSERT_EQ(::stat(mods.c_str(), &modsStatus), 0);
        ASSERT_EQ(::stat(library.c_str(), &loaded), 0);
        ModuleLibrary holder(wide(library));
        holder.setPlace(LibraryPlace{folderIdentityOf(modsStatus), "Plain.wbm", fileIdentityOf(loaded)});
        if (c.load)
        {
            holder.load();
            ASSERT_TRUE(holder.isLoaded());
        }
        c.change(mods, other);
        std::string why;
        const wb::platform::Descriptor opened = holder.openLoadedFile(why);
        if (c.why)
        {
            EXPECT_FALSE(opened.valid());
            EXPECT_EQ(why, c.why);
        }
        else
        {
            ASSERT_TRUE(opened.valid()) << why;
            struct stat status = {};
            ASSERT_EQ(::fstat(opened.get(), &status), 0);
            EXPECT_EQ(status.st_dev, loaded.st_dev);
            EXPECT_EQ(status.st_ino, loaded.st_ino);
        }
        EXPECT_TRUE(holder.unload());
    }
}

// Where a file lies in the document's folder: hidden files and folders count as hidden however
// they are reached, as written or through a link; a file is opened from the folder down, through
// links that stay inside alone, and the opened file is what is read whatever its name becomes.

#include "export/DocumentFolder.h"

#include "platform/Folder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace
{
wb::platform::Folder held(const fs::path& path)
{
    wb::platform::PathProblem problem;
    wb::platform::Folder folder = wb::platform::Folder::open(path, problem);
    EXPECT_TRUE(folder.valid()) << problem.describe();
    return folder;
}
} // namespace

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
    fs::create_directories(root / "outside" / "deep");
    fs::create_directory_symlink(root / "outside" / "deep", home / "out");
    const wb::platform::Folder folder = held(home);

    using P = FolderFileProblem;
    struct Case
    {
        fs::path path;
        const char* relative; // as written inside the folder; empty: not written inside
        FolderFileProblem problem;
    };
    const Case cases[] = {
        {home / "knob.png", "knob.png", P::none},
        {home / "Song.skin" / "a.png", "Song.skin/a.png", P::none},
        {home / ".ssh" / "id_rsa", ".ssh/id_rsa", P::hidden},
        {home / "Song.skin" / ".." / ".ssh" / "id_rsa", "Song.skin/../.ssh/id_rsa", P::hidden},
        // ".." after a link climbs from where the link leads: out/.. is outside, not the folder.
        {home / "out" / ".." / "knob.png", "out/../knob.png", P::outside},
        {home / "visible.png", "visible.png", P::hidden},
        {home / "keys" / "id_rsa", "keys/id_rsa", P::hidden},
        {root / "outside" / "b.png", "", P::none},
        // Written outside: it is no file of the document's folder, wherever its link leads.
        {root / "outside" / "into-home.png", "", P::none},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path.string());
        const fs::path relative = writtenInside(folder, c.path);
        EXPECT_EQ(relative, fs::path(c.relative));
        if (!relative.empty())
        {
            EXPECT_EQ(openInsideFolder(folder, relative).problem, c.problem);
        }
    }
    EXPECT_TRUE(writtenInside(wb::platform::Folder(), home / "knob.png").empty());

    // A folder named with ".." after a link is the folder above where the link leads: a path is
    // related to it as written, never by taking the ".." away.
    const wb::platform::Folder beyond = held(home / "out" / "..");
    EXPECT_EQ(writtenInside(beyond, home / "out" / ".." / "b.png"), fs::path("b.png"));
    EXPECT_EQ(openInsideFolder(beyond, "b.png").problem, P::none);
    EXPECT_TRUE(writtenInside(beyond, home / "knob.png").empty());
}

namespace
{
std::string bytesOf(const OpenedFile& file)
{
    std::string bytes;
    int errorNumber = 0;
    EXPECT_TRUE(readOpenedFile(file, "embedded", bytes, errorNumber, wb::platform::embeddedFileBound)) << errorNumber;
    return bytes;
}
} // namespace

TEST(DocumentFolder, AFileIsOpenedOnlyThroughTheFolderAndLinksThatStayInside)
{
    wbtest::TempFolder root;
    const fs::path home = root / "home";
    for (const fs::path& folder : {home / ".ssh", home / "art", home / "Song.skin" / "art", root / "outside"})
        fs::create_directories(folder);
    const auto write = [](const fs::path& file, const std::string& bytes) { std::ofstream(file) << bytes; };
    write(home / ".ssh" / "id_rsa", "key");
    write(home / "knob.png", "knob");
    write(home / "art" / "bg.png", "bg");
    write(home / "Song.skin" / "art" / "b.png", "skin art");
    write(root / "outside" / "secret", "secret");
    ASSERT_EQ(::mkfifo((home / "fifo.png").c_str(), 0600), 0);
    fs::create_symlink(".ssh/id_rsa", home / "visible.png");
    fs::create_directory_symlink(home / ".ssh", home / "keys");
    fs::create_symlink("knob.png", home / "alias.png");
    fs::create_symlink("art/../knob.png", home / "round.png");
    fs::create_symlink(home / "knob.png", home / "absolute.png");
    fs::create_symlink("../outside/secret", home / "out.png");
    fs::create_symlink(root / "outside" / "secret", home / "absolute-out.png");
    fs::create_symlink("fifo.png", home / "to-fifo.png");
    fs::create_symlink("loop.png", home / "loop.png");
    fs::create_symlink("art/b.png", home / "Song.skin" / "inside.png");
    fs::create_symlink("../knob.png", home / "Song.skin" / "up.png");
    fs::create_symlink(home / "Song.skin" / "art" / "b.png", home / "Song.skin" / "absolute.png");
    fs::create_directory_symlink("Song.skin", home / "Other.skin");
    fs::create_directory_symlink(home / ".ssh", home / "Keys.skin");

    using P = FolderFileProblem;
    struct Case
    {
        const char* relative;
        std::size_t enclosureDepth;
        FolderFileProblem problem;
        const char* bytes; // when opened
    };
    const Case cases[] = {
        {"knob.png", 0, P::none, "knob"},
        {"art/bg.png", 0, P::none, "bg"},
        {"art/../knob.png", 0, P::none, "knob"},
        {"alias.png", 0, P::none, "knob"},
        {"round.png", 0, P::none, "knob"},
        {"absolute.png", 0, P::none, "knob"},
        {"Song.skin/art/b.png", 1, P::none, "skin art"},
        {"Song.skin/inside.png", 1, P::none, "skin art"},
        {"Song.skin/absolute.png", 1, P::none, "skin art"},
        {"Song.skin/up.png", 0, P::none, "knob"},
        {".ssh/id_rsa", 0, P::hidden, nullptr},
        {"visible.png", 0, P::hidden, nullptr},
        {"keys/id_rsa", 0, P::hidden, nullptr},
        {"out.png", 0, P::outside, nullptr},
        {"absolute-out.png", 0, P::outside, nullptr},
        {"../outside/secret", 0, P::outside, nullptr},
        {"Song.skin/up.png", 1, P::outside, nullptr},
        {"Song.skin/../knob.png", 1, P::outside, nullptr},
        // The enclosure is walked as the link rule walks a folder: the user's own link is followed,
        // and what lies below it stays inside where it leads.
        {"Other.skin/art/b.png", 1, P::none, "skin art"},
        {"Other.skin/up.png", 1, P::outside, nullptr},
        // Followed, but the hidden rule holds for its text as for any link's.
        {"Keys.skin/id_rsa", 1, P::hidden, nullptr},
        {"fifo.png", 0, P::notRegular, nullptr},
        {"to-fifo.png", 0, P::notRegular, nullptr},
        {"art", 0, P::notRegular, nullptr},
        {"missing.png", 0, P::missing, nullptr},
        {"knob.png/x", 0, P::missing, nullptr},
        {"loop.png", 0, P::unreadable, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.relative) + " below " + std::to_string(c.enclosureDepth));
        const FolderFile opened = openInsideFolder(held(home), c.relative, c.enclosureDepth);
        EXPECT_EQ(opened.problem, c.problem);
        EXPECT_EQ(opened.file != nullptr, c.bytes != nullptr);
        if (c.bytes && opened.file)
        {
            EXPECT_EQ(bytesOf(*opened.file), c.bytes);
        }
    }
    EXPECT_EQ(openInsideFolder(wb::platform::Folder(), "knob.png").problem, P::missing);
}

TEST(DocumentFolder, TheOpenedFileIsTheOneCheckedWhateverIsDoneToItsName)
{
    wbtest::TempFolder root;
    const fs::path home = root / "home";
    fs::create_directories(home);
    std::ofstream(home / "emb.bin") << "harmless";
    std::ofstream(root / "secret") << "secret";

    const FolderFile opened = openInsideFolder(held(home), "emb.bin");
    ASSERT_NE(opened.file, nullptr);
    // Another user swaps the name for a link to a file of the run's only.
    fs::create_symlink(root / "secret", home / "link");
    fs::rename(home / "link", home / "emb.bin");

    EXPECT_EQ(bytesOf(*opened.file), "harmless");
    // Read again, and copied twice, always from its start.
    EXPECT_EQ(bytesOf(*opened.file), "harmless");
    for (const char* copy : {"copy1", "copy2"})
    {
        EXPECT_TRUE(copyOpenedFile(*opened.file, held(root.path()), copy).ok());
        std::ifstream in(root / copy);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "harmless") << copy;
    }
}

TEST(DocumentFolder, TheFolderHeldIsReadWhateverItsNameLeadsToLater)
{
    wbtest::TempFolder root;
    const fs::path home = root / "home";
    fs::create_directories(home);
    fs::create_directories(root / "private");
    std::ofstream(home / "emb.bin") << "harmless";
    std::ofstream(root / "private" / "emb.bin") << "secret";

    const wb::platform::Folder folder = held(home);
    // Another user moves the folder aside and puts a link to a folder of the run's only in its place.
    fs::rename(home, root / "home.real");
    fs::create_directory_symlink(root / "private", home);

    const FolderFile opened = openInsideFolder(folder, "emb.bin");
    ASSERT_NE(opened.file, nullptr);
    EXPECT_EQ(bytesOf(*opened.file), "harmless");
    // A link inside that names the folder by its path now leads to the other folder: outside.
    fs::create_symlink(home / "emb.bin", root / "home.real" / "by-path.bin");
    EXPECT_EQ(openInsideFolder(folder, "by-path.bin").problem, FolderFileProblem::outside);
}

TEST(DocumentFolder, AnotherUsersLinkIsFollowedOnlyToWhatIsTheirs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user are made as root";
    constexpr uid_t nobody = 65534;
    wbtest::TempFolder root;
    const fs::path home = root / "home";
    fs::create_directories(home / "mine.skin");
    fs::create_directories(home / "theirs");
    std::ofstream(home / "knob.png") << "root's";
    std::ofstream(home / "theirs" / "own.png") << "theirs";
    std::ofstream(home / "mine.skin" / "a.png") << "skin";
    ASSERT_EQ(::chown((home / "theirs").c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown((home / "theirs" / "own.png").c_str(), nobody, nobody), 0);
    const auto theirLink = [&](const std::string& text, const fs::path& at)
    {
        fs::create_symlink(text, at);
        ASSERT_EQ(::lchown(at.c_str(), nobody, nobody), 0);
    };
    theirLink("knob.png", home / "to-root.png");
    theirLink("theirs/own.png", home / "to-theirs.png");
    theirLink("mine.skin", home / "their.skin");
    theirLink("theirs", home / "their-folder");

    struct Case
    {
        const char* relative;
        std::size_t enclosureDepth;
        FolderFileProblem problem;
    };
    const Case cases[] = {
        {"to-root.png", 0, FolderFileProblem::refused},
        {"to-theirs.png", 0, FolderFileProblem::none},
        {"their-folder/own.png", 0, FolderFileProblem::none},
        {"their.skin/a.png", 1, FolderFileProblem::refused},
    };
    const wb::platform::Folder folder = held(home);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.relative);
        const FolderFile opened = openInsideFolder(folder, c.relative, c.enclosureDepth);
        EXPECT_EQ(opened.problem, c.problem);
        if (c.problem == FolderFileProblem::refused)
        {
            EXPECT_NE(opened.refusal.find(L"belongs to another user and leads to what is not theirs"),
                      std::wstring::npos);
        }
    }
}

// The data folder holds what the program runs on (its settings name the module folder whose code
// every rescan loads): it is used only when no other user may write it, or a file in it the program
// reads, as the system decides it: the modes and hard links of those files, ACL entries under their
// mask, named groups, and groups another user has. What it does not read does not count. What the
// program writes there is the user's alone, whatever the umask.

#include "support/AccessListText.h"
#include "support/ActingAs.h"
#include "support/CliRunner.h"
#include "support/ScopedUmask.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using wbtest::CliRunner;

namespace
{
// Test users of this program's, in the system's user database: made once, when missing, and left
// in place. "wbacl-solo" has a group of its own that no other user has; the group of
// "wbacl-shared" is the primary group of "wbacl-primary", and "wbacl-primary" is a listed member
// of the group of "wbacl-listed" and of "wbacl-twin2", a second group line with the number of
// "wbacl-twin"'s own group (groupadd -o).
struct TestUser
{
    uid_t uid = 0;
    gid_t gid = 0;
};

// Copies the two numbers out at once, because getpwnam returns a pointer to storage that a later
// lookup may overwrite. A name the database does not know gives nullopt.
std::optional<TestUser> userNamed(const std::string& name)
{
    const passwd* entry = ::getpwnam(name.c_str());
    if (!entry)
        return std::nullopt;
    return TestUser{entry->pw_uid, entry->pw_gid};
}

// The result comes from a fresh lookup and not from useradd's exit status, so a user who is
// already there, a user just made and a failed useradd all go through the same last line.
// `options` only matter when the user is missing.
std::optional<TestUser> madeUser(const std::string& name, const std::string& options)
{
    if (!userNamed(name))
    {
        // Another test run may make it at the same moment: whoever's useradd wins, it is there.
        const std::string command = "useradd -M -s /usr/sbin/nologin " + options + " " + name + " >/dev/null 2>&1";
        (void)std::system(command.c_str());
    }
    return userNamed(name);
}

// Looks only at the names on the group's own line. A user who has the group as primary group is
// normally not named there, so this cannot stand in for a check of primary groups.
bool listedIn(const std::string& group, const std::string& user)
{
    const struct group* entry = ::getgrnam(group.c_str());
    // gr_mem ends with a null pointer. An unknown group starts the loop at null, so it counts as
    // listing nobody.
    for (char** member = entry ? entry->gr_mem : nullptr; member && *member; ++member)
        if (user == *member)
            return true;
    return false;
}

// Builds whatever the named user's case depends on, including the other users and group lines, and
// gives nullopt as soon as one part is not in place; the caller then skips that case. Steps
// already done are found and not repeated, so every call may start from any state an earlier run
// left.
std::optional<TestUser> testUser(const std::string& name)
{
    // With -U useradd makes a group of the user's own name, and nothing here adds anybody else to
    // this one.
    if (name == "wbacl-solo")
        return madeUser(name, "-U");
    if (name == "wbacl-shared")
    {
        const auto shared = madeUser(name, "-U");
        // The order matters: -g needs the group wbacl-shared to exist, and -N keeps useradd from
        // making wbacl-primary a group of its own. What is returned is wbacl-shared, the user the
        // case runs as; the second user only has to exist.
        return shared && madeUser("wbacl-primary", "-N -g wbacl-shared") ? shared : std::nullopt;
    }
    if (name == "wbacl-listed")
    {
        const auto listed = madeUser(name, "-U");
        // Called for its side effect: it is the step that makes wbacl-primary, who is to be listed
        // below.
        if (!listed || !testUser("wbacl-shared"))
            return std::nullopt;
        // Without -a, usermod -G would replace the supplementary groups of wbacl-primary and so
        // take it out of wbacl-twin2 again.
        if (!listedIn(name, "wbacl-primary"))
            (void)std::system("usermod -a -G wbacl-listed wbacl-primary >/dev/null 2>&1");
        // The group line is read again, so a failed usermod shows here as nullopt and not as a
        // case that tests nothing.
        return listedIn(name, "wbacl-primary") ? listed : std::nullopt;
    }
    if (name == "wbacl-twin")
    {
        const auto twin = madeUser(name, "-U");
        if (!twin || !testUser("wbacl-shared"))
            return std::nullopt;
        const struct group* second = ::getgrnam("wbacl-twin2");
        // The second line must carry the number wbacl-twin's group already got, so it can only be
        // made after that user.
        if (!second)
            (void)std::system(("groupadd -o -g " + std::to_string(twin->gid) + " wbacl-twin2 >/dev/null 2>&1").c_str());
        second = ::getgrnam("wbacl-twin2");
        // A wbacl-twin2 left with some other number would make the case about two unrelated
        // groups, so the numbers are compared even when the group was there before.
        if (!second || second->gr_gid != twin->gid)
            return std::nullopt;
        // The member goes onto the line named wbacl-twin2, and wbacl-twin's own line stays without
        // it. Only a search of every line with that number finds the other user; a lookup that
        // stops at the first match can miss it.
        if (!listedIn("wbacl-twin2", "wbacl-primary"))
            (void)std::system("gpasswd -a wbacl-primary wbacl-twin2 >/dev/null 2>&1");
        return listedIn("wbacl-twin2", "wbacl-primary") ? twin : std::nullopt;
    }
    return std::nullopt;
}

// What the line says of what it names.
enum class Said
{
    othersMayWrite,
    secondName,
};

// Builds the complete line the program must print, up to its line break. `folder` is the data
// folder, while `where` is what made it unusable: the folder itself, one above it or a file in it.
// With `where` at "data", the line still names data/Wirebench as the folder not used.
std::string dataFolderLine(const fs::path& folder, const fs::path& where, Said said)
{
    const std::string named = where.string();
    const std::string why =
        said == Said::secondName
            ? named + " has a second name elsewhere (a hard link, as cp -al makes), through which it may change"
            : "another user may write or swap " + named;
    return "The data folder " + folder.string() + " is not used: " + why +
           ". This run uses the default settings and writes no settings and no module cache.\n";
}

// With `defaults` set, the text becomes the folder's default ACL, which new entries inherit, and
// not the list that decides access to the folder itself.
void setAclOf(const fs::path& path, const std::string& text, bool defaults = false)
{
    EXPECT_TRUE(wbtest::setAcl(path, text, defaults)) << path << ": " << text;
}

// The mask drops the file type but keeps the setuid, setgid and sticky bits, so a comparison with
// 0600 fails on those as well. lstat describes a link itself and not its target.
mode_t modeOf(const fs::path& path)
{
    struct stat status = {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// A file of the data folder's owner and group, as the user would leave it.
void writeAsFolderOwner(const fs::path& file, const std::string& text, fs::perms mode)
{
    // The stream is a temporary, so the text is flushed and the file closed before its owner and
    // mode are changed.
    std::ofstream(file) << text;
    struct stat folderStatus = {};
    EXPECT_EQ(::stat(file.parent_path().c_str(), &folderStatus), 0);
    EXPECT_EQ(::chown(file.c_str(), folderStatus.st_uid, folderStatus.st_gid), 0);
    // Set explicitly, so the mode is exact whatever umask the test runs under.
    fs::permissions(file, mode);
}

// The iterator does not yield `top`, which is why it is handed over separately. lchown changes a
// link and not what it leads to.
void ownTree(const fs::path& top, const TestUser& user)
{
    ASSERT_EQ(::lchown(top.c_str(), user.uid, user.gid), 0) << top;
    for (const auto& entry : fs::recursive_directory_iterator(top))
        ASSERT_EQ(::lchown(entry.path().c_str(), user.uid, user.gid), 0) << entry.path();
}
} // namespace

TEST(DataFolderAccess, IsUsedOnlyWhenNoOtherUserMayWriteItOrWhatItReads)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of other users, ACL entries naming them and runs as them need root";
    // Checked up front for the whole test, since the ACL cases would otherwise fail in their
    // setup.
    if (!wbtest::aclsKeptAt(fs::temp_directory_path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
    struct Case
    {
        const char* name;
        const char* runAs; // a test user; null: root
        bool otherGroup;   // run with another effective group (as newgrp or sg give it)
        // Changes the data folder `wirebench` (its settings file is there already), in `data`.
        std::function<void(const fs::path& folder, const fs::path& data, const fs::path& wirebench)> change;
        const char* where; // what another user may write, from the run's folder; null: used
        Said said = Said::othersMayWrite;
    };
    // Each case starts from folders of mode 0700 that belong to the user who runs the program, so
    // the one change it makes decides the outcome. Many refused cases have an accepted neighbour
    // that differs in a single point, such as the mask of an ACL entry or who else is in the
    // group.
    const Case cases[] = {
        {"a settings file others may write", nullptr, false,
         [](const fs::path&, const fs::path&, const fs::path& wirebench)
         { fs::permissions(wirebench / "Wirebench16.settings.xml", fs::perms(0666)); },
         "data/Wirebench/Wirebench16.settings.xml"},
        {"a settings file with a second name elsewhere", nullptr, false,
         [](const fs::path& folder, const fs::path&, const fs::path& wirebench)
         { fs::create_hard_link(wirebench / "Wirebench16.settings.xml", folder / "elsewhere.xml"); },
         "data/Wirebench/Wirebench16.settings.xml", Said::secondName},
        {"a module cache whose group, not the user's own, may write it", nullptr, false,
         [](const fs::path&, const fs::path&, const fs::path& wirebench)
         {
             // Only the settings file exists beforehand, so the cache is made here. It stays
             // root's, and its group nogroup gets the write bit: 0660 gives others nothing, so the
             // group alone must cause the refusal.
             std::ofstream(wirebench / "Plugin-Cache-16.xml") << "<Document/>";
             EXPECT_EQ(::chown((wirebench / "Plugin-Cache-16.xml").c_str(), 0, wbtest::nogroup), 0);
             fs::permissions(wirebench / "Plugin-Cache-16.xml", fs::perms(0660));
         },
         "data/Wirebench/Plugin-Cache-16.xml"},
        {"an ACL entry that lets another user write the data folder", nullptr, false,
         [](const fs::path&, const fs::path&, const fs::path& wirebench)
         { setAclOf(wirebench, "u::rwx,u:nobody:rwx,g::---,m::rwx,o::---"); },
         "data/Wirebench"},
        {"an ACL entry that lets another user write a folder on the way", nullptr, false,
         [](const fs::path&, const fs::path& data, const fs::path&)
         { setAclOf(data, "u::rwx,u:nobody:rwx,g::r-x,m::rwx,o::r-x"); },
         "data"},
        {"an ACL entry that lets another user write the settings file", nullptr, false,
         [](const fs::path&, const fs::path&, const fs::path& wirebench)
         { setAclOf(wirebench / "Wirebench16.settings.xml", "u::rw-,u:nobody:rw-,g::r--,m::rw-,o::r--"); },
         "data/Wirebench/Wirebench16.settings.xml"},
        {"an ACL entry that lets a group, not the user's own, write the data folder", nullptr, false,
         [](const fs::path&, const fs::path&, const fs::path& wirebench)
         { setAclOf(wirebench, "u::rwx,g::r-x,g:nogroup:rwx,m::rwx,o::r-x"); },
         "data/Wirebench"},
        {"another user's ACL entry whose write the mask takes away", nullptr, false,
         [](const fs::path&, const fs::path&, const fs::path& wirebench)
         { setAclOf(wirebench, "u::rwx,u:nobody:rwx,g::---,m::r-x,o::---"); },
         nullptr},
        {"another user's ACL entry that only reads", nullptr, false,
         [](const fs::path&, const fs::path&, const fs::path& wirebench)
         { setAclOf(wirebench, "u::rwx,u:nobody:r-x,g::r-x,m::r-x,o::r-x"); },
         nullptr},
        {"a default ACL that would give another user what is made there", nullptr, false,
         [](const fs::path&, const fs::path&, const fs::path& wirebench)
         { setAclOf(wirebench, "u::rwx,u:nobody:rwx,g::---,m::rwx,o::---", true); },
         nullptr},
        {"folders the user's own group may write", "wbacl-solo", false,
         [](const fs::path&, const fs::path& data, const fs::path& wirebench)
         {
             // The same 0770 is refused for wbacl-shared, wbacl-listed and wbacl-twin. Here nobody
             // else is in the group, so its write bit lets no other user in.
             fs::permissions(data, fs::perms(0770));
             fs::permissions(wirebench, fs::perms(0770));
         },
         nullptr},
        {"a group that is another user's primary group", "wbacl-shared", false,
         [](const fs::path&, const fs::path&, const fs::path& wirebench)
         { fs::permissions(wirebench, fs::perms(0770)); },
         "data/Wirebench"},
        {"a group that lists another user", "wbacl-listed", false,
         [](const fs::path&, const fs::path&, const fs::path& wirebench)
         { fs::permissions(wirebench, fs::perms(0770)); },
         "data/Wirebench"},
        {"a group whose number a second group line that lists another user has too", "wbacl-twin", false,
         [](const fs::path&, const fs::path&, const fs::path& wirebench)
         { fs::permissions(wirebench, fs::perms(0770)); },
         "data/Wirebench"},
        {"a settings file the user's own group may write, in folders it may write", "wbacl-solo", false,
         [](const fs::path&, const fs::path& data, const fs::path& wirebench)
         {
             fs::permissions(data, fs::perms(0770));
             fs::permissions(wirebench, fs::perms(0770));
             fs::permissions(wirebench / "Wirebench16.settings.xml", fs::perms(0660));
         },
         nullptr},
        {"a module cache the user's own group may write", "wbacl-solo", false,
         [](const fs::path&, const fs::path&, const fs::path& wirebench)
         { writeAsFolderOwner(wirebench / "Plugin-Cache-16.xml", "<Document/>", fs::perms(0620)); },
         nullptr},
        {"a settings file and a note the user's own group may write, as umask 002 leaves them", "wbacl-solo", false,
         [](const fs::path&, const fs::path&, const fs::path& wirebench)
         {
             fs::permissions(wirebench / "Wirebench16.settings.xml", fs::perms(0664));
             writeAsFolderOwner(wirebench / "notes.txt", "notes", fs::perms(0664));
         },
         nullptr},
        {"a file the program does not read that others may write", nullptr, false,
         [](const fs::path&, const fs::path&, const fs::path& wirebench)
         {
             // The mode 0666 that gets the folder refused on the settings file must not matter on
             // this one.
             std::ofstream(wirebench / "notes.txt") << "notes";
             fs::permissions(wirebench / "notes.txt", fs::perms(0666));
         },
         nullptr},
        {"the user's own group-writable folders, run under another effective group", "wbacl-solo", true,
         [](const fs::path&, const fs::path& data, const fs::path& wirebench)
         {
             // The folders keep the user's primary group while the run has nogroup as its
             // effective group. The case holds only if the user's own group is not taken from the
             // effective group of the process.
             fs::permissions(data, fs::perms(0775));
             fs::permissions(wirebench, fs::perms(0775));
         },
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::optional<TestUser> user;
        // testUser is called only for a case that names a user; otherwise `user` stays empty and
        // the program runs as root.
        if (c.runAs && !(user = testUser(c.runAs)))
        {
            // GTEST_SKIP would return from the whole test, so a case that cannot be set up is
            // noted and the loop goes on.
            std::printf("note: case \"%s\" skipped: the test user %s cannot be made\n", c.name, c.runAs);
            continue;
        }
        CliRunner cli;
        const fs::path folder = cli.folder().path();
        const fs::path data = cli.dataDir();
        const fs::path wirebench = data / "Wirebench";
        fs::create_directories(wirebench);
        fs::create_directories(cli.documentsDir());
        // create_directories applies the umask, so both modes are set outright to give every case
        // the same start.
        fs::permissions(data, fs::perms(0700));
        fs::permissions(wirebench, fs::perms(0700));
        // Settings that name a module folder: a rescan that read them says so.
        const fs::path named = folder / "named-modules";
        std::ofstream(wirebench / "Wirebench16.settings.xml")
            << "<ApplicationSettings ModulePath=\"" << named.string() << "\"/>";
        // Kept to tell afterwards whether the run wrote the settings.
        const std::string settingsBefore = cli.folder().read("data/Wirebench/Wirebench16.settings.xml");
        if (user)
        {
            // The test user has to pass through the run's folder, which is root's, to reach the
            // data and documents folders below it.
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
            // Comes after the settings file is written, since root made that too, and before the
            // change, because writeAsFolderOwner copies the owner and group the folder has by
            // then.
            ownTree(data, *user);
            ownTree(cli.documentsDir(), *user);
            cli.runAs(user->uid, c.otherGroup ? wbtest::nogroup : user->gid);
        }
        // Runs as root even when the program will not, which lets a case set any owner, mode or
        // ACL.
        c.change(folder, data, wirebench);

        wbtest::CliResult result;
        {
            // What the run writes there is private whatever the umask.
            const wbtest::ScopedUmask mask(0);
            result = cli.run({"--new"});
        }
        // A refused data folder does not fail the run, which goes on with default settings.
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        const bool used = c.where == nullptr;
        // `where` is null for a used folder and cannot be appended to a path, so an empty one
        // stands in. The check that follows is the stronger one there: it rules out a refusal for
        // whatever reason.
        EXPECT_EQ(result.out.find(dataFolderLine(wirebench, used ? fs::path() : folder / c.where, c.said)) !=
                      std::string::npos,
                  !used)
            << result.out;
        EXPECT_EQ(result.out.find("The data folder ") == std::string::npos, used) << result.out;
        // The module folder's name occurs only in the settings file, so this line shows whether
        // the file was read. The line break in the search makes the path match to its end.
        EXPECT_EQ(result.out.find("Scanning for 3rd-party WBMs in: " + named.string() + "\n") != std::string::npos,
                  used)
            << result.out;
        // A run that uses the folder saves its settings over the short hand-made file, so the
        // bytes differ; a refused folder must keep them exactly.
        EXPECT_EQ(cli.folder().read("data/Wirebench/Wirebench16.settings.xml") != settingsBefore, used);
        if (!used)
            continue;
        EXPECT_EQ(result.out.find("cannot be read"), std::string::npos) << result.out;
        for (const char* written : {"Wirebench16.settings.xml", "Plugin-Cache-16.xml"})
        {
            SCOPED_TRACE(written);
            // The umask was 0 during the run, so 0600 cannot come from there. It must hold even
            // where the file began as 0664 or 0620.
            EXPECT_EQ(modeOf(wirebench / written), 0600u);
            // The mode is not enough: with ACL entries its group bits show the mask, so an entry
            // for nobody under an empty mask would also read as 0600. The default ACL case could
            // leave such an inherited entry, and the text would show it.
            EXPECT_EQ(wbtest::aclText(wirebench / written), "user::rw-,group::---,other::---");
        }
    }
}

TEST(DataFolderAccess, AFileLeftForThePrivateGroupIsWrittenAgainAsTheUsersAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as a test user with a private group need root";
    const std::optional<TestUser> user = testUser("wbacl-solo");
    if (!user)
        GTEST_SKIP() << "the test user wbacl-solo cannot be made";
    // The settings are written at the end of every run, the module cache only after a scan: a run
    // that reads either as an earlier release left it under umask 002 writes it again, same bytes.
    for (const char* name : {"Wirebench16.settings.xml", "Plugin-Cache-16.xml"})
    {
        SCOPED_TRACE(name);
        CliRunner cli;
        const fs::path wirebench = fs::path(cli.dataDir()) / "Wirebench";
        const fs::path file = wirebench / name;
        // The folder Wirebench is left for the first run to make, so both files come from the
        // program itself and not from the test.
        fs::create_directories(cli.dataDir());
        fs::create_directories(cli.documentsDir());
        ASSERT_EQ(::chmod(cli.folder().path().c_str(), 0755), 0);
        ownTree(cli.dataDir(), *user);
        ownTree(cli.documentsDir(), *user);
        cli.runAs(user->uid, user->gid);
        // Lasts to the end of the loop's body and so covers both runs.
        const wbtest::ScopedUmask mask(0);
        const wbtest::CliResult first = cli.run({"--new"});
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
        const std::string written = cli.folder().read(std::string("data/Wirebench/") + name);
        ASSERT_FALSE(written.empty());
        // Stands for the file as umask 002 would leave it. The other file keeps the mode the first
        // run gave it, so each name is tested alone.
        fs::permissions(file, fs::perms(0664));

        const wbtest::CliResult second = cli.run({"--new"});
        EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
        EXPECT_EQ(second.out.find("The data folder "), std::string::npos) << second.out;
        // The first run filled the cache, so a rescan here would mean that the group's write bit
        // got it rejected.
        EXPECT_EQ(second.out.find("RESCAN"), std::string::npos) << "the cache was used: " << second.out;
        EXPECT_EQ(second.out.find("cannot be read"), std::string::npos) << second.out;
        // Equal bytes cannot show whether the file was written at all; the mode going from 0664
        // back to 0600 does. Together they say it was written again without a change in content.
        EXPECT_EQ(cli.folder().read(std::string("data/Wirebench/") + name), written);
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(wbtest::aclText(file), "user::rw-,group::---,other::---");
    }
}

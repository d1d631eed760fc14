// A teammate writes over a user's files in a folder the user shares with them, through the real
// program: the files stay the user's (owner, group, mode, ACL), written in place with a line each,
// so the user may go on reading and writing what they made in their own folder. (A teammate's write
// that ends half way: TeammatesLeftCopiesTest.cpp.)

#include "support/AccessListText.h"
#include "support/ActingAs.h"
#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/KilledInPlaceWrite.h"
#include "support/ProcessRun.h"
#include "support/StrictJson.h"
#include "support/UsersFolders.h"

#include <gtest/gtest.h>

#include <pwd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace teammatewritestest
{
constexpr uid_t owner = 4242;
constexpr uid_t teammate = 4343;

// A folder of the user's own shared with one teammate, the usual way (setfacl -m u:B:rwx -d -m
// u:B:rwX).
constexpr const char* sharedWithTeammate = "u::rwx,u:4343:rwx,g::---,m::rwx,o::---";

// The owner's folder "nu" in the run's folder, shared with the teammate the usual way.
fs::path folderSharedWithTeammate(const wbtest::CliRunner& cli)
{
    EXPECT_EQ(::chmod(cli.folder().path().c_str(), 0755), 0);
    const fs::path shared = cli.folder() / "nu";
    fs::create_directory(shared);
    EXPECT_EQ(::chown(shared.c_str(), owner, owner), 0);
    EXPECT_TRUE(wbtest::setAcl(shared, sharedWithTeammate));
    EXPECT_TRUE(wbtest::setAcl(shared, sharedWithTeammate, true));
    return shared;
}

// A user as the program's lines name one: by name where the user database has one.
std::string shownName(uid_t user)
{
    const passwd* entry = ::getpwuid(user);
    return entry ? entry->pw_name : "user " + std::to_string(user);
}

// A plug-in to export: one container around an Oscillator.
constexpr const char* pluginDocument =
    "<Document file_format=\"150000\" vst_dll_name=\"Team Synth\"><master_container type=\"Container\" "
    "handle=\"1\"><modules><module type=\"Container\" handle=\"2\"><modules><module type=\"Oscillator\" "
    "handle=\"3\"/></modules></module></modules></master_container></Document>\n";

std::string textOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}
} // namespace teammatewritestest

using namespace teammatewritestest;

// The teammate saves, dumps, draws and renders over the user's four files, and exports a plug-in of
// the user's into the user's VST3 folder beside them: each verb answers ok, each file is the very
// file it was, still the user's with its mode and ACL, and holds the teammate's change. So in the
// user's folder shared with a named entry, and in a team folder the user shares by its group, in
// the run's folder or in a folder every user may write (as /tmp): a folder the user names is
// written as the system lets it be, wherever it lies.
TEST(TeammateWrites, ATeammatesWritesLeaveTheOwnersFilesTheOwners)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users needs root";
    if (!wbtest::aclsKeptAt(fs::temp_directory_path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
    constexpr gid_t band = 4244;
    const struct
    {
        const char* name;
        bool everyUsers; // the shared folders lie in a folder every user may write (1777)
        bool byGroup;    // shared by the team's group (2770), else by a named entry
    } cases[] = {
        {"a folder shared by a named entry", false, false},
        {"a folder shared by a named entry, in a folder every user may write", true, false},
        {"a team folder, in a folder every user may write", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wbtest::ScopedUmask mask(002);
        wbtest::CliRunner cli;
        fs::path shared = folderSharedWithTeammate(cli);
        std::string at = "nu/";
        if (c.everyUsers)
        {
            const fs::path pub = cli.folder() / "pub";
            fs::create_directory(pub);
            ASSERT_EQ(::chmod(pub.c_str(), 01777), 0);
            fs::rename(shared, pub / "nu");
            shared = pub / "nu";
            at = "pub/nu/";
        }
        if (c.byGroup)
        {
            ASSERT_TRUE(wbtest::setAcl(shared, "u::rwx,g::rwx,o::---"));
            ASSERT_EQ(::removexattr(shared.c_str(), "system.posix_acl_default"), 0);
            ASSERT_EQ(::chown(shared.c_str(), owner, band), 0);
            ASSERT_EQ(::chmod(shared.c_str(), 02770), 0);
        }
        const fs::path vst3 = shared / "VST3";
        fs::create_directory(vst3); // as the owner makes it there: the shared folder's group or ACL
        ASSERT_EQ(::chown(vst3.c_str(), owner, c.byGroup ? band : owner), 0);
        const gid_t group = c.byGroup ? band : owner;
        const gid_t teammatesGroup = c.byGroup ? band : teammate;
        const std::vector<std::string> writes{"--save-as",    at + "song.wirebench", "--dump",         at + "song.json",
                                              "--screenshot", at + "song.png",       "--render-audio", at + "take.wav",
                                              "--from",       "$o:Audio Out",        "--duration",     "0.1"};
        const std::vector<std::string> files{"song.wirebench", "song.json", "song.png", "take.wav"};

        std::vector<std::string> made{"--new", "--add-module", "Oscillator", "10,10", "--as", "o"};
        made.insert(made.end(), writes.begin(), writes.end());
        cli.runAs(owner, group);
        const wbtest::CliResult first = cli.run(made, {}, wbtest::foldersOf(cli, owner));
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
        std::ofstream(shared / "synth.wirebench") << pluginDocument;
        ASSERT_EQ(::chown((shared / "synth.wirebench").c_str(), owner, group), 0);
        std::map<std::string, struct stat> before;
        std::map<std::string, std::string> aclsBefore;
        for (const std::string& file : files)
        {
            ASSERT_EQ(::stat((shared / file).c_str(), &before[file]), 0) << file;
            aclsBefore[file] = wbtest::aclText(shared / file);
        }

        std::vector<std::string> changed{"--load", at + "song.wirebench", "--add-module", "Oscillator", "50,50", "--as",
                                         "o"};
        changed.insert(changed.end(), writes.begin(), writes.end());
        cli.runAs(teammate, teammatesGroup);
        std::vector<std::string> environment = wbtest::foldersOf(cli, teammate);
        const wbtest::CliResult second = cli.run(changed, {}, environment);
        EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
        for (const wbtest::JsonValue& result : wbtest::jsonLines(second.out))
            EXPECT_TRUE(result["ok"].boolean) << result["cmd"].text << ": " << second.out;
        environment.push_back("WIREBENCH_VST3_DIR=" + vst3.string());
        const wbtest::CliResult exported = cli.run({at + "synth.wirebench", "--autosavevst3"}, {}, environment);
        EXPECT_EQ(exported.exitCode, 0) << exported.out << exported.err;
        EXPECT_NE(exported.out.find("\"cmd\":\"export-plugin\",\"ok\":true"), std::string::npos) << exported.out;
        EXPECT_TRUE(fs::is_regular_file(vst3 / "Team Synth.vst3" / "Contents" / "Info.plist"));

        for (const std::string& file : files)
        {
            SCOPED_TRACE(file);
            struct stat after = {};
            ASSERT_EQ(::stat((shared / file).c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before[file].st_ino);
            EXPECT_EQ(after.st_uid, owner);
            EXPECT_EQ(after.st_gid, group);
            EXPECT_EQ(after.st_mode, before[file].st_mode);
            EXPECT_EQ(wbtest::aclText(shared / file), aclsBefore[file]);
            // The reason once, with the first file the run writes; a line naming the owner for each.
            const std::string line =
                file == files.front()
                    ? " was written in place, since a new file could not keep its owner user 4242" +
                          std::string(c.byGroup ? "" : " and group 4242") +
                          ": the same file, still user 4242's, its earlier bytes kept on the disk until the new ones "
                          "were there\n"
                    : " was written in place as well, still user 4242's\n";
            EXPECT_EQ(count(second.out, at + file + line), 1u) << second.out;
            const wbtest::ActingAs user(owner, owner, {owner, band});
            ASSERT_TRUE(user.ok());
            EXPECT_EQ(::faccessat(AT_FDCWD, (shared / file).c_str(), R_OK | W_OK, AT_EACCESS), 0);
        }
        EXPECT_EQ(count(second.out, "was written in place"), files.size()) << second.out;
        EXPECT_EQ(count(textOf(shared / "song.wirebench"), "type=\"Oscillator\""), 2u);
        EXPECT_EQ(count(textOf(shared / "song.json"), "\"Oscillator\""), 2u);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(shared))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names.size(), files.size() + 2);
    }
}

// Another user's files at the names a run writes, which every user may write (0666) but which were
// not shared with the user by a group or an entry. Straight in a sticky folder every user may write
// (as /tmp), where that user planted them, each verb is refused, naming the owner and the way round,
// and the files keep their bytes. In a folder of that user's own there, 0777 or 1777, where they
// handed them over, in a folder of theirs the user may not write (0755), the copy of their earlier
// bytes in the user's own data folder, and in a sticky team folder that only the group writes, they
// are written in place and stay theirs.
TEST(TeammateWrites, AStrangersFileInAStickyFolderIsRefusedAndAHandedOverOneIsWrittenInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users needs root";
    constexpr gid_t band = 4244;
    enum class Refusal
    {
        none,
        strangersFile, // in a sticky folder every user may write
    };
    const struct
    {
        const char* folder;
        mode_t mode;
        gid_t group;        // of the folder, and the users' group in the runs
        const char* inside; // a folder of the other user's own in it, where the files are; or null
        mode_t insideMode;
        Refusal refusal;
    } cases[] = {
        {"everyone", 01777, 0, nullptr, 0, Refusal::strangersFile},
        {"everyone", 01777, 0, "theirs", 0777, Refusal::none},
        {"everyone", 01777, 0, "theirs", 01777, Refusal::none},
        {"everyone", 01777, 0, "theirs", 0755, Refusal::none},
        {"team", 01770, band, nullptr, 0, Refusal::none},
    };
    for (const auto& c : cases)
    {
        const bool written = c.refusal == Refusal::none;
        char insideMode[8] = {};
        std::snprintf(insideMode, sizeof insideMode, "%o", static_cast<unsigned>(c.insideMode));
        SCOPED_TRACE(std::string(c.folder) +
                     (c.inside ? std::string("/") + c.inside + " " + insideMode : std::string()));
        wbtest::CliRunner cli;
        ASSERT_EQ(::chmod(cli.folder().path().c_str(), 0755), 0);
        fs::path shared = cli.folder() / c.folder;
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), 0, c.group), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.mode), 0);
        std::string at = std::string(c.folder) + "/";
        if (c.inside)
        {
            shared /= c.inside;
            fs::create_directory(shared);
            ASSERT_EQ(::chown(shared.c_str(), teammate, teammate), 0);
            ASSERT_EQ(::chmod(shared.c_str(), c.insideMode), 0);
            at += std::string(c.inside) + "/";
        }
        // The second run's take is longer: its bytes differ from the first's.
        const auto writes = [&](const char* duration)
        {
            return std::vector<std::string>{
                "--save-as", at + "song.wirebench", "--dump",     at + "song.json", "--render-audio", at + "take.wav",
                "--from",    "$o:Audio Out",        "--duration", duration};
        };
        const std::vector<std::string> files{"song.wirebench", "song.json", "take.wav"};
        std::vector<std::string> made{"--new", "--add-module", "Oscillator", "10,10", "--as", "o"};
        const std::vector<std::string> firstWrites = writes("0.05");
        made.insert(made.end(), firstWrites.begin(), firstWrites.end());
        cli.runAs(teammate, c.group == 0 ? teammate : band);
        const wbtest::CliResult first = cli.run(made, {}, wbtest::foldersOf(cli, teammate));
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
        std::map<std::string, std::string> before;
        for (const std::string& file : files)
        {
            ASSERT_EQ(::chmod((shared / file).c_str(), 0666), 0);
            before[file] = textOf(shared / file);
        }

        std::vector<std::string> changed{"--new", "--add-module", "Oscillator", "50,50", "--as", "o"};
        const std::vector<std::string> secondWrites = writes("0.1");
        changed.insert(changed.end(), secondWrites.begin(), secondWrites.end());
        cli.runAs(owner, c.group == 0 ? owner : band);
        const wbtest::CliResult second = cli.run(changed, {}, wbtest::foldersOf(cli, owner));
        EXPECT_EQ(second.exitCode, written ? 0 : 1) << second.out << second.err;
        const std::vector<wbtest::JsonValue> results = wbtest::jsonLines(second.out);
        for (const char* verb : {"save-as", "dump", "render-audio"})
        {
            SCOPED_TRACE(verb);
            const wbtest::JsonValue* answer = nullptr;
            for (const wbtest::JsonValue& result : results)
                if (result["cmd"].text == verb)
                    answer = &result;
            ASSERT_NE(answer, nullptr) << second.out;
            EXPECT_EQ((*answer)["ok"].boolean, written) << second.out;
            if (written)
                continue;
            const std::string& error = (*answer)["error"].text;
            if (c.refusal == Refusal::strangersFile)
            {
                EXPECT_NE(error.find("it belongs to " + shownName(teammate) + ", and its folder \"" + shared.string() +
                                     "\" may be written by every user and keeps each file to its owner"),
                          std::string::npos)
                    << error;
                EXPECT_NE(error.find("save it under another name, or ask " + shownName(teammate) + " to remove it"),
                          std::string::npos)
                    << error;
            }
        }
        for (const std::string& file : files)
        {
            SCOPED_TRACE(file);
            struct stat after = {};
            ASSERT_EQ(::stat((shared / file).c_str(), &after), 0);
            EXPECT_EQ(after.st_uid, teammate);
            EXPECT_EQ(after.st_mode & 07777, 0666u);
            EXPECT_EQ(textOf(shared / file) == before[file], !written);
        }
    }
}

// An administrator hands a team its files by their group in a folder the team may not add to
// (root:team 2750, the files root:team 0664): a member's save over the document and render over the
// take are written in place, the files staying root's, their waiting and earlier bytes in the
// member's own data folder, which nothing is left in.
TEST(TeammateWrites, AMembersWritesInAnAdministratorsFolderStayItsFiles)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    constexpr gid_t team = 4244;
    wbtest::CliRunner cli;
    ASSERT_EQ(::chmod(cli.folder().path().c_str(), 0755), 0);
    const fs::path adm = cli.folder() / "adm";
    fs::create_directory(adm);
    std::ofstream(adm / "team.wirebench") << pluginDocument;
    const wbtest::CliResult made =
        cli.run(wbtest::toneRenderArguments((adm / "take.wav").string(), "0.2"), {}, wbtest::foldersOf(cli, 0));
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    ASSERT_EQ(::chown(adm.c_str(), 0, team), 0);
    ASSERT_EQ(::chmod(adm.c_str(), 02750), 0);
    std::map<std::string, std::string> before;
    for (const char* file : {"team.wirebench", "take.wav"})
    {
        ASSERT_EQ(::chown((adm / file).c_str(), 0, team), 0);
        ASSERT_EQ(::chmod((adm / file).c_str(), 0664), 0);
        before[file] = textOf(adm / file);
    }
    cli.runAs(teammate, team);
    const wbtest::CliResult saved =
        cli.run({"--load", (adm / "team.wirebench").string(), "--add-module", "Oscillator", "10,10", "--as", "o",
                 "--save-as", (adm / "team.wirebench").string(), "--render-audio", (adm / "take.wav").string(),
                 "--from", "$o:Audio Out", "--duration", "0.1"},
                {}, wbtest::foldersOf(cli, teammate));
    EXPECT_EQ(saved.exitCode, 0) << saved.out << saved.err;
    for (const wbtest::JsonValue& result : wbtest::jsonLines(saved.out))
        EXPECT_TRUE(result["ok"].boolean) << result["cmd"].text << ": " << saved.out;
    for (const char* file : {"team.wirebench", "take.wav"})
    {
        SCOPED_TRACE(file);
        struct stat after = {};
        ASSERT_EQ(::stat((adm / file).c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, 0u);
        EXPECT_EQ(after.st_gid, team);
        EXPECT_EQ(after.st_mode & 07777, 0664u);
        EXPECT_NE(textOf(adm / file), before[file]);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(adm), fs::directory_iterator()), 2);
    const fs::path copies = cli.folder() / "home-4343" / "data" / "Wirebench" / "earlier-bytes";
    EXPECT_TRUE(fs::is_directory(copies));
    EXPECT_EQ(std::distance(fs::directory_iterator(copies), fs::directory_iterator()), 0);
}

// The one rule for links, through the program, as users meet it: the user's own links and root's
// are followed, a teammate's link to the teammate's own file is followed, and a link that would
// take the program from one owner to another is never followed, each refusal named on a line. In a
// sticky shared folder another user's link is followed only as the system follows it there, and a
// file anyone may read is read through another user's link.

#include "support/ActingAs.h"
#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/StrictJson.h"
#include "support/Wave16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace wbtest;
namespace fs = std::filesystem;

namespace
{
// Lays out real files, folders and symbolic links owned by different user ids, runs the program
// once per case as root or as user 4242, then inspects the disk and the printed messages. Each
// case pairs a layout function, which returns the arguments of the run, with a checking function.
// The loop at the end builds the folders the cases share, calls the layout, switches the runner's
// user, runs and checks. Layout and checks stay in the test process, which has to be root to give
// files away.
constexpr uid_t userA = 4242;
constexpr uid_t userC = 4444;
// A main container without modules: enough for a load to succeed, so a refused load of it comes
// from the link and not from the content.
constexpr const char* documentText = "<Document file_format=\"150000\"><master_container type=\"Container\" "
                                     "handle=\"1\"><modules/></master_container></Document>";

// Gives a path to a user and to the group of the same number. lchown changes a link itself, while
// chmod would follow it and change the target, so the mode is ignored for links. A failed ASSERT
// returns from this helper alone; the caller carries on with the test already marked as failed.
void own(const fs::path& path, uid_t user, mode_t mode)
{
    ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path;
    if (!fs::is_symlink(fs::symlink_status(path)))
    {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }
}

// The target is stored as given and need not exist. A relative one is resolved from the folder
// holding the link, not from the working directory.
void linkOf(uid_t user, const fs::path& to, const fs::path& link)
{
    fs::create_symlink(to, link);
    own(link, user, 0);
}

// The bytes are written before the file is given away, and the mode set afterwards is exact
// whatever the umask. fputs stops at the first zero byte, so this suits text only.
void fileOf(uid_t user, const fs::path& path, const std::string& bytes, mode_t mode)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(bytes.c_str(), file);
    std::fclose(file);
    own(path, user, mode);
}

// Another user's link in a sticky folder open to all (as /tmp) to a document of that user's own
// folder (`made`: the document is there). The link.
fs::path plantInStickyFolder(const fs::path& root, bool made)
{
    fs::create_directories(root / "tmp");
    // The sticky bit with write access for all is what makes Linux, where it protects links,
    // refuse one whose owner is neither the follower nor the folder's owner. Here the folder is
    // root's and the link is nobody's, so root does not get through.
    own(root / "tmp", 0, 01777);
    fs::create_directories(root / "mal");
    own(root / "mal", nobody, 0755);
    // Without the document the link dangles, and a save that followed it would show by creating
    // the target. With it, mode 0644 rules out file permissions as the reason for a refused load.
    if (made)
        fileOf(nobody, root / "mal" / "song.wirebench", documentText, 0644);
    linkOf(nobody, root / "mal" / "song.wirebench", root / "tmp" / "song.wirebench");
    return root / "tmp" / "song.wirebench";
}
} // namespace

TEST(LinkRule, EachLinkIsFollowedOrNotByTheOneRule)
{
    // Giving files to other ids and running as one of them takes root, so without it the whole
    // table is skipped instead of failing.
    if (::geteuid() != 0)
        GTEST_SKIP() << "other users' links and runs as another user need root";
    struct Case
    {
        const char* name;
        uid_t runAs; // 0: root
        // Lays out the folder (`root`, with A's documents folder and a team folder) and answers
        // the arguments of the run.
        std::function<std::vector<std::string>(const fs::path& root)> setUp;
        // Checks what the run left, with its output.
        std::function<void(const fs::path& root, const CliResult& result)> check;
    };
    // Starts with the bracket that closes "(to <target>", so a check puts the link and target
    // paths in front to get the full message. The checks capture it by reference, so it must
    // outlive the loop over the cases.
    const std::string refused = ") belongs to another user and leads to what is not theirs";
    const Case cases[] = {
        {"a teammate's link to the teammate's file is followed", userA,
         [](const fs::path& root)
         {
             // Shared with A by its group.
             fileOf(nobody, root / "team" / "song-v2.wirebench", "<old/>", 0664);
             // fileOf left the group as nobody's, so this hands it to A's group, which mode 0664
             // lets write. EXPECT is used because ASSERT returns without a value and cannot stand
             // in a function that returns the arguments.
             EXPECT_EQ(::chown((root / "team" / "song-v2.wirebench").c_str(), nobody, userA), 0);
             linkOf(nobody, "song-v2.wirebench", root / "team" / "current.wirebench");
             return std::vector<std::string>{"--new",   "--add-module", "Oscillator",
                                             "100,100", "--save-as",    (root / "team" / "current.wirebench").string()};
         },
         [](const fs::path& root, const CliResult& result)
         {
             EXPECT_EQ(result.exitCode, 0) << result.out;
             // Both halves matter: a save that replaced the link would leave the old file
             // untouched, and one that followed it keeps the link and changes the file behind it.
             EXPECT_TRUE(fs::is_symlink(root / "team" / "current.wirebench"));
             EXPECT_NE(fileBytes(root / "team" / "song-v2.wirebench").find("Oscillator"), std::string::npos);
         }},
        {"a link of another user's to that user's 0666 file in their 0777 folder is followed, the file written in "
         "place",
         userA,
         [](const fs::path& root)
         {
             // Handed over: made at umask 000, shared by no group or entry.
             fileOf(nobody, root / "team" / "song-v2.wirebench", "<old/>", 0666);
             // Owner and group are both nobody's here, so A's write access comes from the last
             // digit of 0666 alone.
             linkOf(nobody, "song-v2.wirebench", root / "team" / "current.wirebench");
             return std::vector<std::string>{"--new",   "--add-module", "Oscillator",
                                             "100,100", "--save-as",    (root / "team" / "current.wirebench").string()};
         },
         [](const fs::path& root, const CliResult& result)
         {
             EXPECT_EQ(result.exitCode, 0) << result.out;
             EXPECT_TRUE(fs::is_symlink(root / "team" / "current.wirebench"));
             EXPECT_NE(fileBytes(root / "team" / "song-v2.wirebench").find("Oscillator"), std::string::npos);
             struct stat status = {};
             ASSERT_EQ(::stat((root / "team" / "song-v2.wirebench").c_str(), &status), 0);
             // A file that A created and moved into place would belong to 4242. The old owner,
             // together with the unchanged mode, shows that the existing file was written. The
             // mask 07777 drops the file type bits from the mode.
             EXPECT_EQ(status.st_uid, nobody);
             EXPECT_EQ(status.st_mode & 07777, 0666u);
         }},
        {"another user's link to a third user's file is replaced by the user's file", userA,
         [](const fs::path& root)
         {
             // Mode 0666 would let A write C's file, so its unchanged text is owed to the link
             // being refused and not to a denied permission.
             fileOf(userC, root / "c-notes.wirebench", "C's notes", 0666);
             linkOf(nobody, root / "c-notes.wirebench", root / "team" / "notes.wirebench");
             return std::vector<std::string>{"--new", "--save-as", (root / "team" / "notes.wirebench").string()};
         },
         [&refused](const fs::path& root, const CliResult& result)
         {
             // The refusal does not fail the save: the name in the team folder becomes a file of
             // its own, and the message tells the user that the link was replaced.
             EXPECT_EQ(result.exitCode, 0) << result.out;
             EXPECT_EQ(fileBytes(root / "c-notes.wirebench"), "C's notes");
             EXPECT_FALSE(fs::is_symlink(root / "team" / "notes.wirebench"));
             EXPECT_NE(result.out.find("The link " + (root / "team" / "notes.wirebench").string() + " (to " +
                                       (root / "c-notes.wirebench").string() + refused),
                       std::string::npos)
                 << result.out;
         }},
        {"another user's link to a root-only file is never written through by root", 0,
         [](const fs::path& root)
         {
             // Root may write this file whatever its mode, so the system's permissions would not
             // stop the dump. The link belongs to nobody and its target to root, which is the
             // mismatch under test.
             fileOf(0, root / "secret", "root only", 0600);
             linkOf(nobody, root / "secret", root / "team" / "tree.json");
             return std::vector<std::string>{"--new", "--dump", (root / "team" / "tree.json").string()};
         },
         [](const fs::path& root, const CliResult& result)
         {
             EXPECT_EQ(result.exitCode, 0) << result.out;
             EXPECT_EQ(fileBytes(root / "secret"), "root only");
             EXPECT_FALSE(fs::is_symlink(root / "team" / "tree.json"));
         }},
        {"another user's link to a root-only document is not read through", 0,
         [](const fs::path& root)
         {
             fileOf(0, root / "secret.wirebench", "<Document/>", 0600);
             linkOf(nobody, root / "secret.wirebench", root / "team" / "open.wirebench");
             return std::vector<std::string>{"--load", (root / "team" / "open.wirebench").string()};
         },
         [&refused](const fs::path& root, const CliResult& result)
         {
             // A save can put a new file in the link's place, but a load has nothing else to read,
             // so here the refusal ends in exit code 1.
             EXPECT_EQ(result.exitCode, 1) << result.out;
             EXPECT_NE(result.out.find("Not followed: the link " + (root / "team" / "open.wirebench").string() +
                                       " (to " + (root / "secret.wirebench").string() + refused),
                       std::string::npos)
                 << result.out;
         }},
        {"root's link at the user's project folder is followed", userA,
         [](const fs::path& root)
         {
             fs::create_directories(root / "shared" / "wbp");
             own(root / "shared" / "wbp", userA, 0755);
             // The link lies in A's own documents folder but belongs to root, while the folder
             // behind it is A's and so writable in this run.
             linkOf(0, root / "shared" / "wbp", root / "documents" / "Wirebench Projects");
             return std::vector<std::string>{"--new"};
         },
         [](const fs::path& root, const CliResult& result)
         {
             EXPECT_EQ(result.exitCode, 0) << result.out;
             EXPECT_TRUE(fs::is_symlink(root / "documents" / "Wirebench Projects"));
             // A bare --new is enough to create the skins folder, and its presence under the
             // target shows that the program went through the link.
             EXPECT_TRUE(fs::exists(root / "shared" / "wbp" / "skins" / "default"));
         }},
        {"root in the user's documents follows the user's own link", 0,
         [](const fs::path& root)
         {
             fs::create_directories(root / "a-wbp");
             own(root / "a-wbp", userA, 0755);
             // Link and target have the same owner, 4242, so following the link does not lead from
             // one user to another, even though root is the one running.
             linkOf(userA, root / "a-wbp", root / "documents" / "Wirebench Projects");
             return std::vector<std::string>{"--new"};
         },
         [](const fs::path& root, const CliResult& result)
         {
             EXPECT_EQ(result.exitCode, 0) << result.out;
             EXPECT_TRUE(fs::is_symlink(root / "documents" / "Wirebench Projects"));
             EXPECT_TRUE(fs::exists(root / "a-wbp" / "skins" / "default"));
         }},
        {"another user's link at the user's project folder to a root folder is refused", userA,
         [](const fs::path& root)
         {
             fs::create_directories(root / "rootonly");
             linkOf(nobody, root / "rootonly", root / "documents" / "Wirebench Projects");
             return std::vector<std::string>{"--new"};
         },
         [&refused](const fs::path& root, const CliResult& result)
         {
             // A project folder that is refused does not fail the run. The empty target shows
             // nothing was written behind the link, and the message shows that the refusal was
             // reported.
             EXPECT_EQ(result.exitCode, 0) << result.out;
             EXPECT_TRUE(fs::is_empty(root / "rootonly"));
             EXPECT_NE(result.out.find("Not followed: the link " +
                                       (root / "documents" / "Wirebench Projects").string() + " (to " +
                                       (root / "rootonly").string() + refused),
                       std::string::npos)
                 << result.out;
         }},
        {"root's save through another user's link in a sticky shared folder replaces the link", 0,
         [](const fs::path& root)
         {
             const fs::path link = plantInStickyFolder(root, false);
             return std::vector<std::string>{"--new", "--save-as", link.string()};
         },
         [](const fs::path& root, const CliResult& result)
         {
             EXPECT_EQ(result.exitCode, 0) << result.out;
             EXPECT_FALSE(fs::exists(root / "mal" / "song.wirebench"));
             // symlink_status looks at the name itself. Plain is_regular_file would follow a link,
             // and so could not tell a replaced link from one that was kept and leads to a file.
             EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / "tmp" / "song.wirebench")));
             // The target is in nobody's own folder, so ownership alone would not refuse this
             // link. The message therefore gives the sticky folder as the reason, in other words
             // than the shared refusal text.
             EXPECT_NE(result.out.find("The link " + (root / "tmp" / "song.wirebench").string() + " (to " +
                                       (root / "mal" / "song.wirebench").string() +
                                       ") belongs to another user, in a sticky folder others may write"),
                       std::string::npos)
                 << result.out;
         }},
        {"root's load through another user's link in a sticky shared folder is refused", 0,
         [](const fs::path& root)
         {
             const fs::path link = plantInStickyFolder(root, true);
             return std::vector<std::string>{"--load", link.string()};
         },
         [](const fs::path& root, const CliResult& result)
         {
             EXPECT_EQ(result.exitCode, 1) << result.out;
             EXPECT_NE(result.out.find("Not followed: the link " + (root / "tmp" / "song.wirebench").string()),
                       std::string::npos)
                 << result.out;
         }},
        {"no writer climbs out of another user's link into the user's folder, nor makes folders there", userA,
         [](const fs::path& root)
         {
             fs::create_directories(root / "a" / "Bdir");
             own(root / "a", userA, 0755);
             own(root / "a" / "Bdir", nobody, 0755);
             fileOf(userA, root / "a" / "notes.json", "A's notes", 0644);
             // Resolved from the team folder, L leads to a/Bdir. The system takes ".." from there,
             // so L/../notes.json is a/notes.json and not team/notes.json, as the text of the path
             // suggests.
             linkOf(nobody, "../a/Bdir", root / "team" / "L");
             // Joining paths keeps the ".." as written. Normalising would cancel it against L and
             // the link would no longer be part of the path.
             const std::string out = (root / "team" / "L" / "..").string();
             // The folder a belongs to A, who runs this, so permissions would allow these writes.
             // The first three outputs aim at an existing file, the last at a path whose folders
             // made/new would have to be created.
             return std::vector<std::string>{
                 "--new",        "--add-module",      "Oscillator",   "10,10",
                 "--save-as",    out + "/notes.json", "--dump",       out + "/notes.json",
                 "--screenshot", out + "/notes.json", "--screenshot", out + "/made/new/shot.png"};
         },
         [](const fs::path& root, const CliResult& result)
         {
             EXPECT_EQ(result.exitCode, 1) << result.out;
             EXPECT_EQ(fileBytes(root / "a" / "notes.json"), "A's notes");
             EXPECT_FALSE(fs::exists(root / "a" / "made"));
             const std::vector<JsonValue> answers = jsonLines(result.out);
             // Six answers: new, add-module, save-as, dump and two screenshots. The first two
             // write no file, so the loop starts at index 2. The count also shows that a refused
             // output does not stop the commands after it.
             ASSERT_EQ(answers.size(), 6u) << result.out;
             for (std::size_t i = 2; i < answers.size(); ++i)
                 EXPECT_FALSE(answers[i]["ok"].boolean) << answers[i]["cmd"].text;
             // The message quotes the target as stored in the link, relative, and not the resolved
             // path.
             EXPECT_NE(result.out.find("Not followed: the link " + (root / "team" / "L").string() +
                                       " (to ../a/Bdir) belongs to another user, and a \"..\" after it climbs out"),
                       std::string::npos)
                 << result.out;
         }},
        {"another user's link to a document anyone may read is read through", 0,
         [](const fs::path& root)
         {
             fs::create_directories(root / "pub");
             own(root / "pub", 0, 0755);
             // As with the root-only document, the file is root's and the link another user's.
             // Mode 0644 in place of 0600 is what lets the load through.
             fileOf(0, root / "pub" / "song.wirebench", documentText, 0644);
             linkOf(userA, root / "pub" / "song.wirebench", root / "team" / "song.wirebench");
             return std::vector<std::string>{"--load", (root / "team" / "song.wirebench").string()};
         },
         [](const fs::path&, const CliResult& result)
         {
             EXPECT_EQ(result.exitCode, 0) << result.out;
             EXPECT_EQ(result.out.find("Not followed"), std::string::npos) << result.out;
         }},
        {"another user's link to a folder anyone may read: the Wave Player reads the sample there", 0,
         [](const fs::path& root)
         {
             fs::create_directories(root / "pub");
             own(root / "pub", 0, 0755);
             // Written as a binary stream because fileOf would stop at a zero byte in the samples.
             // The temporary stream closes at the end of the statement, before the file changes
             // owner.
             std::ofstream(root / "pub" / "kick.wav", std::ios::binary) << wbtest::squareWave16();
             own(root / "pub" / "kick.wav", 0, 0644);
             // The link is a folder in the middle of the sample's path, so the rule has to hold
             // for more than the last name.
             linkOf(userA, root / "pub", root / "team" / "samples");
             return std::vector<std::string>{"--new",
                                             "--add-module",
                                             "Wave Player",
                                             "100,100",
                                             "--as",
                                             "p",
                                             "--set-pin",
                                             "$p:File Name",
                                             (root / "team" / "samples" / "kick.wav").string(),
                                             "--render-audio",
                                             (root / "take.wav").string(),
                                             "--from",
                                             "$p:Left Out",
                                             "--duration",
                                             "0.2"};
         },
         [](const fs::path& root, const CliResult& result)
         {
             EXPECT_EQ(result.exitCode, 0) << result.out;
             EXPECT_EQ(result.out.find("Not followed"), std::string::npos) << result.out;
             // An exit code of 0 would not show that the sample was heard; a peak above 1000 in
             // the recording does.
             EXPECT_GT(wbtest::peak16(root / "take.wav"), 1000);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CliRunner cli;
        const fs::path root = cli.folder().path();
        // Lets the other user ids pass through the folder; without search permission on it, runs
        // as A could not reach anything below.
        ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
        for (const char* folder : {"data", "documents"})
        {
            fs::create_directories(root / folder);
            // Mode 0700 shuts out everyone but the user of the run and root. The folders must
            // exist before the layout, since some cases put a link into documents.
            own(root / folder, c.runAs, 0700);
        }
        fs::create_directories(root / "team");
        // Writable by all but without the sticky bit, so the sticky folder rule stays out of the
        // cases here, and A may replace a name that belongs to nobody.
        own(root / "team", nobody, 0777);
        const std::vector<std::string> arguments = c.setUp(root);
        // Comes after the layout, and affects the runner only: the check below still reads as
        // root, whatever the modes of the files.
        if (c.runAs != 0)
            cli.runAs(c.runAs, c.runAs);
        const CliResult result = cli.run(arguments);
        c.check(root, result);
    }
}

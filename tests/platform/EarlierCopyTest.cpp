// A file written in place keeps its earlier bytes on the disk until the new ones are there: a run
// that ends half way leaves them whole in a copy that the next run names, and that a stranger could
// not have planted nor hold off; no failure leaves the file longer than it was, even where the room
// for the new bytes makes it longer at once; and what happens to the file while the new bytes go
// over and are synced is found: a second name or another file at its name puts the earlier bytes
// back, and a program that takes no lock is said.

#include "platform/EarlierCopy.h"
#include "InPlaceFixtures.h"
#include "platform/FileBytes.h"
#include "platform/FileSystemCalls.h"
#include "platform/InPlaceWrite.h"
#include "platform/ReadBounds.h"
#include "platform/ReplacingFile.h"
#include "support/AccessListText.h"
#include "support/ActingAs.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/HeldFolder.h"
#include "support/KeptNotices.h"
#include "support/KilledInPlaceWrite.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using inplacetest::InPlace;
using inplacetest::KeptForItsOwner;

namespace inplacetest
{
// The line of a later run that put back the earlier bytes `copy` kept of `file`.
std::string putBackLine(const fs::path& file, const fs::path& copy)
{
    return file.string() +
           " was being written in place by a run that ended before it finished: its earlier bytes "
           "were put back from " +
           copy.string() + ", which was then removed";
}

// Reads `file` as a run of `user` reads a preset.
void readAs(uid_t user, gid_t group, const fs::path& file, std::string& read)
{
    wbtest::ActingAs acting(user, group);
    ASSERT_TRUE(acting.ok());
    int error = 0;
    ASSERT_TRUE(wb::platform::readFileBytes(file.string(), read, error, wb::platform::presetBound)) << error;
}
} // namespace inplacetest

// A run killed while its bytes go over a teammate's file (or a file in a folder that takes no new
// file) leaves the file neither version, and its earlier bytes whole in a copy on the disk: beside
// the file, readable as the file is and writable by no one else, or in the writer's data folder. A
// later run of a user who may only read the file says where they are and who puts them back; the
// next run of one who may write it puts them back itself before it reads, says so once, and removes
// the copy; a later write in place then goes through.
TEST_F(InPlace, ARunKilledHalfWayLeavesTheEarlierBytesOnTheDiskAndTheNextRunPutsThemBack)
{
    const std::size_t mebibyte = std::size_t{1} << 20;
    const std::string earlier = wbtest::patternBytes(3 * mebibyte + 100, 1);
    const std::string bytes = wbtest::patternBytes(3 * mebibyte + 200, 2);
    const struct
    {
        const char* name;
        const char* folderName;
        mode_t folderMode;
        uid_t owner;
        bool beside;
    } cases[] = {
        {"a teammate's file in a team folder", "team", 0777, 0, true},
        {"a file in a folder that takes no new file", "closed", 0755, wbtest::nobody, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::keepNotices();
        const fs::path team = folder / c.folderName;
        fs::create_directory(team);
        ASSERT_EQ(::chmod(team.c_str(), c.folderMode), 0);
        const fs::path take = team / "take.wav";
        folder.write(fs::path(c.folderName) / "take.wav", earlier);
        ASSERT_EQ(::chown(take.c_str(), c.owner, wbtest::nogroup), 0);
        ASSERT_EQ(::chmod(take.c_str(), 0664), 0);
        struct stat made = {};
        ASSERT_EQ(::stat(take.c_str(), &made), 0);

        ASSERT_EQ(wbtest::writeInPlaceAndEndAfterPiece(team, "take.wav", bytes, wbtest::nobody, wbtest::nogroup, 2),
                  wbtest::KilledWrite::endedHalfWay);
        const std::string half = wbtest::fileBytes(take);
        EXPECT_TRUE(half != earlier && half != bytes);
        const std::set<std::string> beside = inplacetest::namesBut(team, {"take.wav"});
        const std::set<std::string> inData = data.copiesThere();
        ASSERT_EQ(beside.size() + inData.size(), 1u);
        EXPECT_EQ(beside.size(), c.beside ? 1u : 0u);
        const fs::path copy = c.beside ? team / *beside.begin() : data.copies() / *inData.begin();
        EXPECT_TRUE(inplacetest::holdsEarlierBytes(copy, earlier));
        struct stat kept = {};
        ASSERT_EQ(::stat(copy.c_str(), &kept), 0);
        EXPECT_EQ(kept.st_uid, wbtest::nobody);
        if (c.beside && wbtest::aclsKeptAt(team))
        {
            // Read for the file's owner, who may put it back, and for those who may read the file.
            EXPECT_EQ(wbtest::aclText(copy), "user::rw-,user:0:r--,group::r--,mask::r--,other::r--");
        }
        if (!c.beside)
        {
            EXPECT_EQ(kept.st_mode & 07777, 0600u);
        }

        std::string read;
        if (c.beside)
        {
            // A user who may only read it is told where the earlier bytes are, and who puts them back.
            inplacetest::readAs(4242, 4242, take, read);
            EXPECT_EQ(wbtest::keptNotices(),
                      std::vector<std::string>{copy.string() + ", which " + inplacetest::userName(wbtest::nobody) +
                                               " made while writing " + take.string() +
                                               " in place, holds its earlier bytes from before that write (its first " +
                                               std::to_string(earlier.size()) +
                                               " bytes); where that run ended before it finished, the next run of this "
                                               "program by a user who may write it (its owner " +
                                               inplacetest::userName(c.owner) +
                                               ", or another) puts them back, as long as no other program writes it "
                                               "before"});
            EXPECT_TRUE(read == half);
            EXPECT_TRUE(fs::exists(copy));
            wbtest::keepNotices();
        }

        // A later run of the writer's reads it: the earlier bytes go back first, said once.
        for (int reads = 0; reads < 2; ++reads)
        {
            inplacetest::readAs(wbtest::nobody, wbtest::nogroup, take, read);
            EXPECT_TRUE(read == earlier);
        }
        EXPECT_EQ(wbtest::keptNotices(), std::vector<std::string>{inplacetest::putBackLine(take, copy)});
        EXPECT_TRUE(wbtest::fileBytes(take) == earlier);
        EXPECT_FALSE(fs::exists(copy));
        struct stat putBack = {};
        ASSERT_EQ(::stat(take.c_str(), &putBack), 0);
        EXPECT_EQ(putBack.st_ino, made.st_ino); // the same file, written over
        EXPECT_EQ(putBack.st_uid, c.owner);

        // A later write in place goes through, and leaves no copy.
        {
            wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
            ASSERT_TRUE(user.ok());
            wb::platform::ReplacingFile again;
            ASSERT_TRUE(again.openIn(wbtest::heldFolder(team), "take.wav")) << again.reason();
            std::fputs("a later run's bytes", again.stream());
            EXPECT_TRUE(again.commit()) << again.reason();
        }
        EXPECT_EQ(wbtest::fileBytes(take), "a later run's bytes");
        EXPECT_TRUE(inplacetest::namesBut(team, {"take.wav"}).empty());
        EXPECT_TRUE(data.copiesThere().empty());
    }
}

// A run killed while it copies the earlier bytes has not touched the file, and leaves no copy at the
// name a later run looks at: a later run says nothing, and its write goes through.
TEST_F(KeptForItsOwner, ARunKilledWhileItCopiesTheEarlierBytesLeavesNoCopyToName)
{
    const std::string earlier = wbtest::patternBytes(std::size_t{3} << 20, 1);
    make(earlier, 0, wbtest::nogroup, 0664);
    ASSERT_EQ(wbtest::writeInPlaceAndEndAfterPiece(folder.path(), "theirs", "new bytes", wbtest::nobody,
                                                   wbtest::nogroup, 1, wb::platform::InPlaceStep::keepingEarlierBytes),
              wbtest::KilledWrite::endedHalfWay);
    EXPECT_TRUE(wbtest::fileBytes(file()) == earlier);
    wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
    ASSERT_TRUE(user.ok());
    std::string read;
    int error = 0;
    ASSERT_TRUE(wb::platform::readFileBytes(file().string(), read, error, wb::platform::presetBound));
    EXPECT_TRUE(wbtest::keptNotices().empty()) << wbtest::keptNotices().front();
    wb::platform::ReplacingFile written;
    ASSERT_TRUE(written.openIn(wbtest::heldFolder(folder.path()), "theirs")) << written.reason();
    std::fputs("new", written.stream());
    EXPECT_TRUE(written.commit()) << written.reason();
    EXPECT_EQ(wbtest::fileBytes(file()), "new");
}

// A copy someone else could have made at those names is no copy of the run's: one made by a user
// who may not write the file (no entry lets them, or their named or group entry lets them only read
// it), one another user may write, or one with a second name, is never read nor put back by a
// reader; one of a user who may not write the file is named, as it may hold the file's earlier
// bytes. Nor is anything at those names in a write's way: a teammate's write in place goes through,
// its copy under the second name, and leaves that entry as it is.
TEST_F(InPlace, ACopyAStrangerCouldHavePlantedIsNeverTrustedNorInAWritesWay)
{
    if (!wbtest::aclsKeptAt(folder.path()))
        GTEST_SKIP() << "the file system here keeps no access lists";
    const uid_t daemon = 1; // a user of the database, whose group is 1
    const struct
    {
        const char* name;
        const char* folderName;
        uid_t owner;
        mode_t mode;
        const char* fileAcl; // the take's, as its owner set it
        bool secondName;
        bool folder; // a folder at the name, not a file
        bool named;
    } cases[] = {
        {"made by a user who may not write the file", "stranger", 4343, 0600, "", false, false, true},
        {"made by a user whose named entry may only read the file", "named", 4242, 0600,
         "u::rw-,u:4242:r--,g::rw-,m::rw-,o::r--", false, false, true},
        {"made by a user whose group entry may only read the file", "grouped", daemon, 0600,
         "u::rw-,g::rw-,g:1:r--,m::rw-,o::r--", false, false, true},
        {"one its group may write", "shared", wbtest::nobody, 0660, "", false, false, false},
        {"one with a second name", "linked", wbtest::nobody, 0600, "", true, false, false},
        {"a folder of a member who may only read the file", "held", 4242, 0755,
         "u::rw-,u:4242:r--,g::rw-,m::rw-,o::r--", false, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::keepNotices();
        const fs::path team = folder / c.folderName;
        fs::create_directory(team);
        ASSERT_EQ(::chmod(team.c_str(), 0777), 0);
        const fs::path take = team / "take.wav";
        const std::string earlier = "the owner's take\n";
        folder.write(fs::path(c.folderName) / "take.wav", earlier);
        // The team's: its group, the writer's, may write it.
        ASSERT_EQ(::chown(take.c_str(), 0, wbtest::nogroup), 0);
        ASSERT_EQ(::chmod(take.c_str(), 0664), 0);
        if (*c.fileAcl)
        {
            ASSERT_TRUE(wbtest::setAcl(take, c.fileAcl));
        }
        // A run killed half way leaves the copy beside it; what is planted takes its place.
        ASSERT_EQ(wbtest::writeInPlaceAndEndAfterPiece(team, "take.wav", std::string(3 << 20, 'n'), wbtest::nobody,
                                                       wbtest::nogroup, 1),
                  wbtest::KilledWrite::endedHalfWay);
        const std::set<std::string> left = inplacetest::namesBut(team, {"take.wav"});
        ASSERT_EQ(left.size(), 1u);
        const fs::path planted = team / *left.begin();
        // What it holds would pass for a copy: the earlier bytes, and a record of the file as it is.
        const std::string plantedBytes = wbtest::fileBytes(planted);
        ASSERT_TRUE(inplacetest::holdsEarlierBytes(planted, earlier));
        fs::remove(planted);
        if (c.folder)
            fs::create_directory(planted);
        else
            folder.write(fs::path(c.folderName) / planted.filename(), plantedBytes);
        ASSERT_EQ(::chown(planted.c_str(), c.owner, wbtest::nogroup), 0);
        ASSERT_EQ(::chmod(planted.c_str(), c.mode), 0);
        if (c.secondName)
            fs::create_hard_link(planted, folder / (std::string(c.folderName) + "-twin"));
        const std::string half = wbtest::fileBytes(take);

        {
            wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
            ASSERT_TRUE(user.ok());
            std::string read;
            int error = 0;
            ASSERT_TRUE(wb::platform::readFileBytes(take.string(), read, error, wb::platform::presetBound));
            EXPECT_TRUE(read == half);
            const std::vector<std::string> named{
                planted.string() + ", a file of " + inplacetest::userName(c.owner) + "'s, who may not write " +
                take.string() +
                " now, may hold earlier bytes of it: it is not read, nor put back; whoever may write "
                "its folder " +
                team.string() + " may remove it"};
            EXPECT_EQ(wbtest::keptNotices(), c.named ? named : std::vector<std::string>{});
            wb::platform::ReplacingFile written;
            ASSERT_TRUE(written.openIn(wbtest::heldFolder(team), "take.wav")) << written.reason();
            std::fputs("new", written.stream());
            EXPECT_TRUE(written.commit()) << written.reason();
        }
        EXPECT_EQ(wbtest::fileBytes(take), "new");
        if (!c.folder)
        {
            EXPECT_EQ(wbtest::fileBytes(planted), plantedBytes);
        }
        EXPECT_EQ(inplacetest::namesBut(team, {"take.wav"}), left);
        EXPECT_TRUE(data.copiesThere().empty());
    }
}

// Where the room for the new bytes makes the file longer at once, a failure later on leaves no file
// grown: it is its earlier size and bytes again, whether its own write failed or a file of its group
// could not be put in place after its room was taken. A write that goes through leaves the new bytes
// whole.
TEST_F(KeptForItsOwner, WhereTheRoomCannotKeepTheSizeAFailureLeavesNoFileGrown)
{
    const std::string earlier = "a short earlier take\n";
    const std::size_t mebibyte = std::size_t{1} << 20;
    const std::string bytes(3 * mebibyte, 'n');
    enum class Fails
    {
        ownWrite,
        group,
        none,
    };
    const struct
    {
        const char* name;
        Fails fails;
    } cases[] = {
        {"its own write fails half way", Fails::ownWrite},
        {"a file of its group cannot be put in place", Fails::group},
        {"nothing fails", Fails::none},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        make(earlier, 0, 0, 0666);
        fs::create_directory(folder / "sub");
        ASSERT_EQ(::chmod((folder / "sub").c_str(), 0777), 0);
        inplacetest::NoRoomKeepingTheSize noKeptSize;
        wb::platform::ReplacingFile inPlace;
        wb::platform::ReplacingFile other;
        {
            wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
            ASSERT_TRUE(user.ok());
            ASSERT_TRUE(inPlace.openIn(wbtest::heldFolder(folder.path()), "theirs")) << inPlace.reason();
            ASSERT_TRUE(other.openIn(wbtest::heldFolder(folder / "sub"), "new.wav")) << other.reason();
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), inPlace.stream()), bytes.size());
            std::fputs("new", other.stream());
        }
        if (c.fails == Fails::group)
            fs::remove_all(folder / "sub");
        wb::platform::ReplaceFailure failure;
        wb::platform::ReplaceOutcome outcome = wb::platform::ReplaceOutcome::failed;
        {
            // Past the room taken, so the room makes the file longer first.
            wbtest::FileSizeLimit limit;
            if (c.fails == Fails::ownWrite)
                limit.setAfterPiece(1, 3 * mebibyte / 2);
            outcome = wb::platform::replaceTogether({&inPlace, &other}, failure);
        }
        EXPECT_EQ(inplacetest::namesBut(folder.path(), {"theirs", "sub"}), std::set<std::string>{});
        fs::remove_all(folder / "sub");
        if (c.fails == Fails::none)
        {
            EXPECT_EQ(outcome, wb::platform::ReplaceOutcome::replaced) << failure.reason;
            EXPECT_TRUE(wbtest::fileBytes(file()) == bytes);
            continue;
        }
        EXPECT_EQ(outcome, wb::platform::ReplaceOutcome::failed);
        EXPECT_TRUE(failure.notRestored.empty());
        EXPECT_EQ(fs::file_size(file()), earlier.size());
        EXPECT_EQ(wbtest::fileBytes(file()), earlier);
    }
}

namespace inplacetest
{
// What another program does to the file while a run is held at its sync, once the new bytes are
// over it, or after their first piece; counted, so a run that never syncs is seen.
std::function<void(int file)>& atSync()
{
    static std::function<void(int)> act;
    return act;
}
// Where the act comes: at the sync, after the first piece, or half way through the first piece.
enum class ActAt
{
    sync,
    betweenPieces,
    insideAPiece,
    insideTheLastPiece, // the third: the file as long as the new bytes, but for their last few
};
ActAt actAt = ActAt::sync;
bool syncFails = false; // the sync the act comes at fails after it
int syncs = 0;
ino_t written = 0; // the file the act is for: the copy of its earlier bytes is synced here too
int syncHeld(int file)
{
    struct stat synced = {};
    // Once, at the sync of the new bytes: a put-back after it syncs the file again.
    if (::fstat(file, &synced) == 0 && synced.st_ino == written && ++syncs == 1 && atSync() && actAt == ActAt::sync)
    {
        atSync()(file);
        if (syncFails)
        {
            errno = EIO;
            return -1;
        }
    }
    return ::fsync(file);
}
void pieceHeld(wb::platform::InPlaceStep step, std::size_t piece)
{
    if (atSync() &&
        ((step == wb::platform::InPlaceStep::writingNewBytes && piece == 1 && actAt == ActAt::betweenPieces) ||
         (step == wb::platform::InPlaceStep::halfAPiece && piece == 1 && actAt == ActAt::insideAPiece) ||
         (step == wb::platform::InPlaceStep::halfAPiece && piece == 3 && actAt == ActAt::insideTheLastPiece)))
        atSync()(-1);
}
} // namespace inplacetest

// A run held at its sync after the new bytes went over the file, between two pieces of them, or
// inside a piece, while something happens to the file: a second name made for it, or another file
// put at its name, puts the earlier bytes back (and says where they are); another program that takes
// no lock writing it, at the end, over bytes of the same size, between two pieces or inside one, or
// appending to it inside a piece, is said, with the copy that keeps the earlier bytes, which are not
// written over that program's, nor by a later run, nor by the run itself when its sync then fails.
TEST_F(KeptForItsOwner, WhatHappensToTheFileWhileItIsSyncedIsFound)
{
    const std::string earlier = "earlier bytes\n";
    const std::string bytes = wbtest::patternBytes((std::size_t{2} << 20) + 10, 3);
    const std::string owner = inplacetest::userName(0);
    const std::string start = owner + "'s file was to be written in place (a new file could not keep its owner)";
    // Another program's bytes at the file's start, once its change time can differ from the run's.
    const auto sixteenBytesOver = [&](int held)
    {
        const int other = ::open(file().c_str(), O_WRONLY | O_CLOEXEC);
        inplacetest::passChangeTime(held >= 0 ? held : other);
        (void)::pwrite(other, "sixteen bytes!!!", 16, 0);
        ::close(other);
    };
    const struct
    {
        const char* name;
        std::function<void(int file)> act;
        int error;
        std::string reason; // "<copy>" stands for the copy's path
        bool putBack;       // the file holds its earlier bytes again
        inplacetest::ActAt at;
        bool syncFails = false;
    } cases[] = {
        {"a second name made for it", [&](int) { ::link(file().c_str(), (folder / "second name").c_str()); }, EMLINK,
         "it has a second name (a hard link), where writing it in place would change it as well, which was made "
         "while it was written; " +
             start + " and was put back as it was",
         true, inplacetest::ActAt::sync},
        {"another file put at its name",
         [&](int)
         {
             folder.write("another", "another file\n");
             ::rename(file().c_str(), (folder / "moved").c_str());
             ::rename((folder / "another").c_str(), file().c_str());
         },
         ESTALE,
         std::string(wb::platform::placedMeanwhile) + "; " + start +
             "; it is no longer at that name, and has its earlier bytes back",
         true, inplacetest::ActAt::sync},
        {"another program appends to it",
         [&](int held)
         {
             inplacetest::passChangeTime(held);
             const int other = ::open(file().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
             (void)::write(other, "appended", 8);
             ::close(other);
         },
         ESTALE, "", false, inplacetest::ActAt::sync},
        {"another program writes bytes of the same size over it", sixteenBytesOver, ESTALE, "", false,
         inplacetest::ActAt::sync},
        {"another program writes bytes of the same size over it, and the sync then fails", sixteenBytesOver, ESTALE, "",
         false, inplacetest::ActAt::sync, true},
        {"another program writes between two pieces", sixteenBytesOver, ESTALE, "", false,
         inplacetest::ActAt::betweenPieces},
        {"another program writes inside a piece", sixteenBytesOver, ESTALE, "", false,
         inplacetest::ActAt::insideAPiece},
        {"another program appends inside a piece",
         [&](int)
         {
             const int other = ::open(file().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
             (void)::write(other, "appended", 8);
             ::close(other);
         },
         ESTALE, "", false, inplacetest::ActAt::insideTheLastPiece},
    };
    wb::platform::setInPlaceSyncCallForTests(&inplacetest::syncHeld);
    wb::platform::setInPlacePieceCallForTests(&inplacetest::pieceHeld);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove(folder / "second name");
        fs::remove(folder / "moved");
        // The team's: the writer is one of its group, so a later run of the writer's trusts the copy.
        make(earlier, 0, wbtest::nogroup, 0664);
        inplacetest::written = now().st_ino;
        wb::platform::ReplacingFile written;
        {
            wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
            ASSERT_TRUE(user.ok());
            ASSERT_TRUE(written.openIn(wbtest::heldFolder(folder.path()), "theirs")) << written.reason();
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), written.stream()), bytes.size());
        }
        inplacetest::syncs = 0;
        inplacetest::atSync() = c.act;
        inplacetest::actAt = c.at;
        inplacetest::syncFails = c.syncFails;
        bool committed = false;
        {
            wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
            ASSERT_TRUE(user.ok());
            committed = written.commit();
        }
        inplacetest::atSync() = nullptr;
        // Stopped at the next piece, it never got to its sync; inside a piece it is found once the
        // bytes are synced and read back.
        EXPECT_EQ(inplacetest::syncs >= 1, c.at != inplacetest::ActAt::betweenPieces);
        EXPECT_FALSE(committed);
        EXPECT_EQ(written.error(), c.error);
        const fs::path held = fs::exists(folder / "moved") ? folder / "moved" : file();
        const std::set<std::string> copies = inplacetest::namesBut(folder.path(), {"theirs", "second name", "moved"});
        if (c.putBack)
        {
            EXPECT_EQ(written.reason(), c.reason);
            EXPECT_EQ(wbtest::fileBytes(held), earlier);
            EXPECT_TRUE(copies.empty());
            continue;
        }
        ASSERT_EQ(copies.size(), 1u);
        const fs::path copy = folder / *copies.begin();
        EXPECT_EQ(written.reason(), "another program, one that takes no lock, wrote it while it was written in place, "
                                    "so it may hold bytes of both; " +
                                        start + "; its earlier bytes are kept in " + copy.string() + " (its first " +
                                        std::to_string(earlier.size()) +
                                        " bytes), which is left to the user: nothing is put back over that "
                                        "program's bytes");
        EXPECT_TRUE(inplacetest::holdsEarlierBytes(copy, earlier));
        const std::string mixed = wbtest::fileBytes(file());
        EXPECT_NE(mixed, earlier);
        EXPECT_NE(mixed, bytes);
        // Nor by a later run: the copy kept for the user is not put back, nor said again.
        {
            wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
            ASSERT_TRUE(user.ok());
            wbtest::keepNotices();
            std::string read;
            int error = 0;
            ASSERT_TRUE(wb::platform::readFileBytes(file().string(), read, error, wb::platform::presetBound));
            EXPECT_TRUE(wbtest::keptNotices().empty()) << wbtest::keptNotices().front();
        }
        EXPECT_EQ(wbtest::fileBytes(file()), mixed);
        EXPECT_TRUE(fs::exists(copy));
        fs::remove(copy);
    }
    wb::platform::setInPlaceSyncCallForTests(nullptr);
    wb::platform::setInPlacePieceCallForTests(nullptr);
}

namespace inplacetest
{
// What the copy's syncs saw, and whether the earlier bytes were on the disk at the first new byte.
struct CopyOrder
{
    fs::path folder;
    ino_t file = 0;
    int copySyncs = 0;
    bool namedBeforeSynced = false;
    bool copyNamedAtFirstByte = false;
    bool markedWhileNamed = false; // the second sync: of its finished mark, the copy still there
};
CopyOrder copyOrder;

int syncNotingTheCopy(int synced)
{
    struct stat status = {};
    if (::fstat(synced, &status) == 0 && status.st_ino != copyOrder.file)
    {
        // Nothing at the copy's name yet: a copy found there holds every earlier byte.
        if (++copyOrder.copySyncs == 1)
            copyOrder.namedBeforeSynced = !namesBut(copyOrder.folder, {"theirs"}).empty();
        wb::platform::CopyRecord record;
        if (copyOrder.copySyncs == 2 && wb::platform::readCopyRecord(synced, status.st_size, record))
            copyOrder.markedWhileNamed =
                record.state == wb::platform::CopyState::finished && namesBut(copyOrder.folder, {"theirs"}).size() == 1;
    }
    return ::fsync(synced);
}

void pieceNotingTheCopy(wb::platform::InPlaceStep step, std::size_t piece)
{
    if (step == wb::platform::InPlaceStep::writingNewBytes && piece == 1)
        copyOrder.copyNamedAtFirstByte = copyOrder.copySyncs == 1 && namesBut(copyOrder.folder, {"theirs"}).size() == 1;
}
} // namespace inplacetest

// The copy of the earlier bytes is synced once, under no name, and named before the first new byte
// goes over the file: whenever a run ends, a copy at its name holds them whole. Its finished mark is
// synced before it goes: one that comes back after a power cut is never put back over the write.
TEST_F(KeptForItsOwner, TheCopyIsSyncedBeforeItIsNamedAndItsFinishedMarkBeforeItGoes)
{
    make(wbtest::patternBytes(std::size_t{2} << 20, 1), 0, wbtest::nogroup, 0664);
    inplacetest::copyOrder = {folder.path(), now().st_ino};
    wb::platform::setInPlaceSyncCallForTests(&inplacetest::syncNotingTheCopy);
    wb::platform::setInPlacePieceCallForTests(&inplacetest::pieceNotingTheCopy);
    const std::string bytes = wbtest::patternBytes(std::size_t{2} << 20, 2);
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        wb::platform::ReplacingFile written;
        ASSERT_TRUE(written.openIn(wbtest::heldFolder(folder.path()), "theirs")) << written.reason();
        std::fwrite(bytes.data(), 1, bytes.size(), written.stream());
        EXPECT_TRUE(written.commit()) << written.reason();
    }
    wb::platform::setInPlaceSyncCallForTests(nullptr);
    wb::platform::setInPlacePieceCallForTests(nullptr);
    EXPECT_EQ(inplacetest::copyOrder.copySyncs, 2);
    EXPECT_FALSE(inplacetest::copyOrder.namedBeforeSynced);
    EXPECT_TRUE(inplacetest::copyOrder.copyNamedAtFirstByte);
    EXPECT_TRUE(inplacetest::copyOrder.markedWhileNamed);
    EXPECT_TRUE(inplacetest::namesBut(folder.path(), {"theirs"}).empty());
    EXPECT_TRUE(wbtest::fileBytes(file()) == bytes);
}

namespace inplacetest
{
// The copy's finished mark failing at its sync, and the folder syncs after it: whether one came once
// the copy was gone, and whether they fail too.
struct UnsyncedMark
{
    fs::path folder;
    ino_t file = 0;
    int copySyncs = 0;
    bool folderFails = false;
    bool folderSyncedWithoutTheCopy = false;
};
UnsyncedMark unsyncedMark;

int markFailing(int synced)
{
    struct stat status = {};
    if (::fstat(synced, &status) == 0 && status.st_ino != unsyncedMark.file && ++unsyncedMark.copySyncs == 2)
    {
        errno = EIO;
        return -1;
    }
    return ::fsync(synced);
}

int folderSyncAfterTheMark(int synced)
{
    if (unsyncedMark.copySyncs < 2)
        return ::fsync(synced);
    unsyncedMark.folderSyncedWithoutTheCopy =
        unsyncedMark.folderSyncedWithoutTheCopy || namesBut(unsyncedMark.folder, {"theirs"}).empty();
    if (unsyncedMark.folderFails)
    {
        errno = EIO;
        return -1;
    }
    return ::fsync(synced);
}
} // namespace inplacetest

// A finished mark that cannot be synced never leaves a copy that could come back after a power cut
// and be put back over a write answered ok: the copy goes with its folder synced; where the folder
// cannot be synced either, the write is not answered ok, and the reason says what the file holds (a
// group, in place already when its marks are taken, says it on a line).
TEST_F(KeptForItsOwner, AFinishedMarkThatCannotBeSyncedLeavesNoCopyToUndoTheWrite)
{
    const struct
    {
        const char* name;
        bool folderFails;
        bool group = false;
    } cases[] = {
        {"the copy goes, its folder synced", false},
        {"its folder cannot be synced either", true},
        {"its folder cannot be synced either, in a group", true, true},
    };
    const std::string earlier = wbtest::patternBytes(5000, 1);
    const std::string bytes = wbtest::patternBytes(9000, 2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::keepNotices();
        make(earlier, 0, wbtest::nogroup, 0664);
        inplacetest::unsyncedMark = {folder.path(), now().st_ino, 0, c.folderFails, false};
        wb::platform::setInPlaceSyncCallForTests(&inplacetest::markFailing);
        wb::platform::setFolderSyncCallForTests(&inplacetest::folderSyncAfterTheMark);
        wb::platform::ReplacingFile written;
        bool committed = false;
        {
            wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
            ASSERT_TRUE(user.ok());
            ASSERT_TRUE(written.openIn(wbtest::heldFolder(folder.path()), "theirs")) << written.reason();
            std::fwrite(bytes.data(), 1, bytes.size(), written.stream());
            wb::platform::ReplaceFailure failure;
            committed =
                c.group ? wb::platform::replaceTogether({&written}, failure) == wb::platform::ReplaceOutcome::replaced
                        : written.commit();
        }
        wb::platform::setInPlaceSyncCallForTests(nullptr);
        wb::platform::setFolderSyncCallForTests(nullptr);
        EXPECT_EQ(inplacetest::unsyncedMark.copySyncs, 2);
        EXPECT_TRUE(inplacetest::unsyncedMark.folderSyncedWithoutTheCopy);
        EXPECT_TRUE(inplacetest::namesBut(folder.path(), {"theirs"}).empty());
        EXPECT_TRUE(wbtest::fileBytes(file()) == bytes);
        EXPECT_EQ(committed, !c.folderFails || c.group) << written.reason();
        if (c.folderFails)
        {
            std::string reason = written.reason();
            if (c.group)
            {
                ASSERT_FALSE(wbtest::keptNotices().empty());
                reason = wbtest::keptNotices().back();
            }
            else
            {
                EXPECT_EQ(written.error(), EIO);
            }
            EXPECT_NE(reason.find(", the copy of its earlier bytes, could be neither marked as finished (" +
                                  std::string(std::strerror(EIO)) + ") nor removed for good (" + std::strerror(EIO) +
                                  "), so a power cut may bring it back"),
                      std::string::npos)
                << reason;
            EXPECT_NE(reason.find("and holds the new bytes"), std::string::npos) << reason;
        }
    }
}

// The copy is as private as the file: its list is the file's without write, a user the file keeps
// out by name kept out of it too, the owning group's entry only where the copy's group is the
// file's, others' as the file's; the writer owns it and the file's owner reads it by name.
TEST_F(KeptForItsOwner, TheCopyIsAsPrivateAsTheFile)
{
    if (!wbtest::aclsKeptAt(folder.path()))
        GTEST_SKIP() << "the file system here keeps no access lists";
    const struct
    {
        const char* name;
        mode_t mode;
        const char* acl;   // the file's list, empty for its mode's
        gid_t writerGroup; // the copy's group
        const char* copyAcl;
        bool memberReads; // whether user 4242, in the file's group, reads the copy
    } cases[] = {
        {"a 0664 file", 0664, "", wbtest::nogroup, "user::rw-,user:0:r--,group::r--,mask::r--,other::r--", true},
        {"a 0660 file", 0660, "", wbtest::nogroup, "user::rw-,user:0:r--,group::r--,mask::r--,other::---", true},
        {"a named deny", 0664, "u::rw-,u:4242:---,g::rw-,m::rw-,o::r--", wbtest::nogroup,
         "user::rw-,user:0:r--,user:4242:---,group::r--,mask::r--,other::r--", false},
        {"a copy of another group", 0660, "u::rw-,g::rw-,g:4343:rw-,m::rw-,o::---", 4343,
         "user::rw-,user:0:r--,group::---,group:4343:r--,mask::r--,other::---", false},
        {"a 0666 file", 0666, "", wbtest::nogroup, "user::rw-,user:0:r--,group::r--,mask::r--,other::r--", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const std::string& name : wbtest::namesIn(folder.path()))
            fs::remove(folder / name);
        make(wbtest::patternBytes(std::size_t{2} << 20, 1), 0, wbtest::nogroup, c.mode);
        if (*c.acl)
        {
            ASSERT_TRUE(wbtest::setAcl(file(), c.acl));
        }
        ASSERT_EQ(wbtest::writeInPlaceAndEndAfterPiece(folder.path(), "theirs", std::string(std::size_t{2} << 20, 'n'),
                                                       wbtest::nobody, c.writerGroup, 1),
                  wbtest::KilledWrite::endedHalfWay);
        const std::set<std::string> left = inplacetest::namesBut(folder.path(), {"theirs"});
        ASSERT_EQ(left.size(), 1u);
        const fs::path copy = folder / *left.begin();
        struct stat made = {};
        ASSERT_EQ(::stat(copy.c_str(), &made), 0);
        EXPECT_EQ(made.st_uid, wbtest::nobody);
        EXPECT_EQ(wbtest::aclText(copy), c.copyAcl);
        // User 4242, in the file's group, as the file lets it read.
        int reads = -1;
        {
            wbtest::ActingAs member(4242, 4242, {wbtest::nogroup});
            ASSERT_TRUE(member.ok());
            const int opened = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
            reads = opened >= 0;
            if (opened >= 0)
                ::close(opened);
        }
        EXPECT_EQ(reads, c.memberReads ? 1 : 0);
    }
}

namespace inplacetest
{
// The blocks the file holds on the disk.
blkcnt_t blocksOf(const fs::path& file)
{
    struct stat status = {};
    return ::stat(file.c_str(), &status) == 0 ? status.st_blocks : -1;
}

// Fails every sync of the file of inode `failedFile`.
ino_t failedFile = 0;
int failSyncOfTheFile(int file)
{
    struct stat synced = {};
    if (::fstat(file, &synced) == 0 && synced.st_ino == failedFile)
    {
        errno = EIO;
        return -1;
    }
    return ::fsync(file);
}
} // namespace inplacetest

// A group whose later file fails after an earlier one's room was taken gives that room back: the
// file holds the blocks it held, where fallocate keeps its size (a cut to its own size frees them:
// a punch past the end does not, on ext4) and where it cannot (the file made longer is cut back).
// A cut-back that cannot be synced is not taken for the file as it was: its copy stays.
TEST_F(KeptForItsOwner, AFailedGroupGivesBackTheRoomItTook)
{
    const struct
    {
        const char* name;
        bool keepsSize;
        bool cutBackUnsynced;
    } cases[] = {
        {"fallocate keeps the size", true, false},
        {"fallocate cannot keep the size", false, false},
        {"fallocate cannot keep the size, and the cut back cannot be synced", false, true},
    };
    const std::string earlier = "a short earlier take\n";
    const std::string bytes = wbtest::patternBytes(std::size_t{8} << 20, 2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const std::string& name : wbtest::namesIn(folder.path()))
            fs::remove(folder / name);
        folder.write("a.wav", earlier);
        folder.write("b.wav", earlier);
        for (const char* name : {"a.wav", "b.wav"})
        {
            ASSERT_EQ(::chown((folder / name).c_str(), 0, wbtest::nogroup), 0);
            ASSERT_EQ(::chmod((folder / name).c_str(), 0664), 0);
        }
        struct stat a = {};
        struct stat b = {};
        ASSERT_EQ(::stat((folder / "a.wav").c_str(), &a), 0);
        ASSERT_EQ(::stat((folder / "b.wav").c_str(), &b), 0);
        // The first by inode takes its room first; the second then fails.
        const fs::path first = folder / (a.st_ino < b.st_ino ? "a.wav" : "b.wav");
        const fs::path second = folder / (a.st_ino < b.st_ino ? "b.wav" : "a.wav");
        const blkcnt_t blocks = inplacetest::blocksOf(first);
        std::optional<inplacetest::NoRoomKeepingTheSize> noKeptSize;
        if (!c.keepsSize)
            noKeptSize.emplace();
        inplacetest::failedFile = ::stat(first.c_str(), &a) == 0 ? a.st_ino : 0;
        wb::platform::setInPlaceSyncCallForTests(c.cutBackUnsynced ? &inplacetest::failSyncOfTheFile : nullptr);
        wb::platform::ReplacingFile one;
        wb::platform::ReplacingFile two;
        {
            wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
            ASSERT_TRUE(user.ok());
            ASSERT_TRUE(one.openIn(wbtest::heldFolder(folder.path()), first.filename())) << one.reason();
            ASSERT_TRUE(two.openIn(wbtest::heldFolder(folder.path()), second.filename())) << two.reason();
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), one.stream()), bytes.size());
            std::fputs("new", two.stream());
        }
        // A second name made for the second meanwhile: it is not written in place.
        fs::create_hard_link(second, folder / "second name");
        wb::platform::ReplaceFailure failure;
        wb::platform::ReplaceOutcome outcome = wb::platform::ReplaceOutcome::replaced;
        {
            wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
            ASSERT_TRUE(user.ok());
            outcome = wb::platform::replaceTogether({&one, &two}, failure);
        }
        wb::platform::setInPlaceSyncCallForTests(nullptr);
        EXPECT_EQ(outcome, wb::platform::ReplaceOutcome::failed);
        EXPECT_EQ(failure.error, EMLINK);
        EXPECT_EQ(wbtest::fileBytes(first), earlier);
        EXPECT_EQ(inplacetest::blocksOf(first), blocks);
        const std::set<std::string> left = inplacetest::namesBut(folder.path(), {"a.wav", "b.wav", "second name"});
        ASSERT_EQ(left.size(), c.cutBackUnsynced ? 1u : 0u);
        if (c.cutBackUnsynced)
        {
            EXPECT_TRUE(inplacetest::holdsEarlierBytes(folder / *left.begin(), earlier));
        }
    }
}

namespace inplacetest
{
// The bytes of `copy` from `from` to its end.
std::string tailOf(const fs::path& copy, std::size_t from)
{
    const std::string bytes = wbtest::fileBytes(copy);
    return from <= bytes.size() ? bytes.substr(from) : std::string();
}
} // namespace inplacetest

// The record is written once, with the copy, and never again: each step goes into a slot of its own,
// never into the one that holds the step last synced, so a step torn by a power cut leaves that one;
// a record that claims no more than it holds is read with the parts a later layout adds; a copy of the
// copy is another file.
TEST_F(InPlace, EachStepGoesIntoASlotOfItsOwnAndTheRecordIsNeverWrittenAgain)
{
    folder.write("file", wbtest::patternBytes(10000, 1));
    const int file = ::open((folder / "file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    struct stat status = {};
    ASSERT_EQ(::fstat(file, &status), 0);
    wb::platform::CopyRecord madeOf = wb::platform::recordOfFile(file, status);
    madeOf.newSize = 8192;
    madeOf.parts = {{7, {1, 2, 3}}, {9, {}}};
    const std::vector<uint64_t> plan = {11, 12};
    wb::platform::EarlierCopy copy;
    ASSERT_EQ(copy.make(wbtest::heldFolder(folder.path()), {"copy"}, file, status, madeOf, {}, false, {}, &plan), 0);
    ::close(file);
    const fs::path path = folder / "copy";
    // The record: past the earlier bytes, the plan, and the two slots at the next 64-byte boundary.
    const std::size_t recordAt = (10000 + 16 + 63) / 64 * 64 + 128;
    const std::string record = inplacetest::tailOf(path, recordAt);
    const auto read = [&path](wb::platform::CopyRecord& found)
    {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat copyStatus = {};
        const bool ok = descriptor >= 0 && ::fstat(descriptor, &copyStatus) == 0 &&
                        wb::platform::readCopyRecord(descriptor, copyStatus.st_size, found);
        if (descriptor >= 0)
            ::close(descriptor);
        return ok;
    };

    ASSERT_EQ(copy.recordStep(4096, false, false), 0);
    ASSERT_EQ(copy.recordStep(8192, true, false, true), 0); // synced
    ASSERT_EQ(copy.recordStep(8192, false, true), 0);
    wb::platform::CopyRecord found;
    ASSERT_TRUE(read(found));
    EXPECT_EQ(found.version, 4);
    EXPECT_EQ(found.size, 10000u);
    EXPECT_EQ(found.parts, madeOf.parts);
    EXPECT_TRUE(found.cutBegun);
    EXPECT_EQ(inplacetest::tailOf(path, recordAt), record);

    // The last step torn: the one synced before it counts, whole.
    {
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_EQ(::pwrite(descriptor, "torn", 4, static_cast<off_t>(recordAt - 128 + 64 * found.slot + 20)), 4);
        ::close(descriptor);
    }
    wb::platform::CopyRecord afterTear;
    ASSERT_TRUE(read(afterTear));
    EXPECT_EQ(afterTear.sequence, found.sequence - 1);
    EXPECT_TRUE(afterTear.roomGrew);
    EXPECT_FALSE(afterTear.cutBegun);
    EXPECT_EQ(afterTear.reach, 8192u);

    // Marked finished: a step too, the record as it was.
    ASSERT_EQ(copy.mark(wb::platform::CopyState::finished), 0);
    ASSERT_TRUE(read(found));
    EXPECT_EQ(found.state, wb::platform::CopyState::finished);
    EXPECT_EQ(inplacetest::tailOf(path, recordAt), record);

    // The copy itself as made; a copy of it is another file.
    const auto itself = [](const fs::path& at, const wb::platform::CopyRecord& recorded)
    {
        const int descriptor = ::open(at.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat copyStatus = {};
        const wb::platform::CopyItself answer = ::fstat(descriptor, &copyStatus) == 0
                                                    ? wb::platform::copyAsRecorded(descriptor, copyStatus, recorded)
                                                    : wb::platform::CopyItself::untold;
        ::close(descriptor);
        return answer;
    };
    EXPECT_NE(itself(path, found), wb::platform::CopyItself::another);
    ASSERT_TRUE(fs::copy_file(path, folder / "copied"));
    EXPECT_EQ(itself(folder / "copied", found), wb::platform::CopyItself::another);

    // A byte of the record changed: no record holds together.
    {
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_EQ(::pwrite(descriptor, "x", 1, static_cast<off_t>(recordAt + 20)), 1);
        ::close(descriptor);
    }
    EXPECT_FALSE(read(found));
}

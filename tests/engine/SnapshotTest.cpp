// Snapshot mode: its configuration file, the timer module, and the file it has written.

#include "TestModules.h"

#include "engine/gmpi/SnapshotTimer.h"
#include "engine/ug_gmpi.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/ProgramFolders.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>
#include <vector>

using namespace wbtest;

namespace
{
TEST(SnapshotConfig, OnlyAWholeNumberTurnsSnapshotsOn)
{
    struct Case
    {
        const char* name;
        const char* contents; // null: no file
        bool exists;
        int64_t timestamp;
    };
    const Case cases[] = {
        {"no file", nullptr, false, -1},
        {"a timestamp", "<Config><SnapshotTimestamp>1000</SnapshotTimestamp></Config>", true, 1000},
        {"zero", "<Config><SnapshotTimestamp> 0 </SnapshotTimestamp></Config>", true, 0},
        {"a large one", "<Config><SnapshotTimestamp>9000000000</SnapshotTimestamp></Config>", true, 9000000000},
        {"negative", "<Config><SnapshotTimestamp>-5</SnapshotTimestamp></Config>", true, -5},
        {"text after the number", "<Config><SnapshotTimestamp>12abc</SnapshotTimestamp></Config>", true, -1},
        {"no number", "<Config><SnapshotTimestamp>soon</SnapshotTimestamp></Config>", true, -1},
        {"empty", "<Config><SnapshotTimestamp/></Config>", true, -1},
        {"no element", "<Config/>", true, -1},
        {"not XML", "<<<", true, -1},
    };
    TempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder / "program.xml";
        std::filesystem::remove(file);
        if (c.contents)
            folder.write("program.xml", c.contents);
        const SnapshotConfig config = readSnapshotConfig(file);
        EXPECT_EQ(config.exists, c.exists);
        EXPECT_EQ(config.timestamp, c.timestamp);
    }
}

// The "WB Snapshot Timer" module of the registry, with its timestamp, in the fixture's container.
ug_gmpi* addTimer(EngineFixture& engine, int64_t timestamp)
{
    ug_base* module = engine.AddRegistered(L"WB Snapshot Timer");
    auto* host = dynamic_cast<ug_gmpi*>(module);
    EXPECT_NE(host, nullptr);
    auto* timer = host ? dynamic_cast<gmpi::SnapshotTimer*>(host->processor()) : nullptr;
    EXPECT_NE(timer, nullptr);
    if (timer)
        timer->timestamp = timestamp;
    return host;
}

size_t snapshotFiles(const std::filesystem::path& folder)
{
    size_t count = 0;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            count += entry.is_regular_file() ? 1 : 0;
    return count;
}

TEST(SnapshotTimer, AsksForTheSnapshotInTheBlockThatHoldsItsTime)
{
    TempFolder documents;
    ASSERT_EQ(setenv("WIREBENCH_DOCUMENTS_DIR", documents.path().c_str(), 1), 0);
    for (const auto& [timestamp, requestBlock] : {std::pair<int64_t, int>{0, 1}, {1000, 11}})
    {
        SCOPED_TRACE(timestamp);
        std::filesystem::remove_all(documents.path() / "cancellation");
        EngineFixture engine(96);
        engine.master.SetHostBlockSize(96);
        ug_gmpi* host = addTimer(engine, timestamp);
        ASSERT_NE(host, nullptr);
        host->Open();
        for (int block = 1; block <= requestBlock; ++block)
            engine.master.ProcessHostBlock(96, nullptr, nullptr, 0, 0);
        EXPECT_EQ(snapshotFiles(documents.path()), 0u); // asked for during the block ...
        engine.master.ProcessHostBlock(96, nullptr, nullptr, 0, 0);
        EXPECT_EQ(snapshotFiles(documents.path()), 1u); // ... written at the start of the next
    }
    unsetenv("WIREBENCH_DOCUMENTS_DIR");
}

TEST(SnapshotTimer, IsAddedWhenTheEngineIsBuiltInSnapshotMode)
{
    registerTestModuleTypes();
    TiXmlDocument description;
    description.Parse(R"(<Document><DSP><Container Id="1"/></DSP></Document>)");
    FakeAudioMaster master;
    master.snapshotTimestamp = 480;
    EXPECT_TRUE(master.IsSnapshotMode());
    master.BuildDsp(&description, {});
    std::vector<ug_base*> modules;
    master.topContainer->CollectModules(modules);
    gmpi::SnapshotTimer* timer = nullptr;
    for (ug_base* module : modules)
        if (auto* host = dynamic_cast<ug_gmpi*>(module))
            timer = dynamic_cast<gmpi::SnapshotTimer*>(host->processor());
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->timestamp, 480);
}

// Where the engine writes its snapshots, with the documents folder in a test's own folder.
struct SnapshotFolder
{
    SnapshotFolder() { EXPECT_EQ(setenv("WIREBENCH_DOCUMENTS_DIR", documents.path().c_str(), 1), 0); }
    ~SnapshotFolder() { unsetenv("WIREBENCH_DOCUMENTS_DIR"); }
    std::filesystem::path folder() const
    {
        return documents.path() / "cancellation" / toFileSystemPath(BundleInfo::instance().getBundleFolder()).stem();
    }
    // Every name a snapshot may take in the next minutes, as whoever plants them would foresee them.
    std::vector<std::filesystem::path> namesOfTheNextMinutes() const
    {
        std::vector<std::filesystem::path> names;
        const std::time_t now = std::time(nullptr);
        for (std::time_t second = now - 5; second < now + 300; ++second)
        {
            std::tm local{};
            localtime_r(&second, &local);
            char name[64];
            std::strftime(name, sizeof(name), "snapshot_%Y%m%d_%H%M%S.raw", &local);
            names.push_back(folder() / name);
        }
        return names;
    }
    TempFolder documents;
};

// The snapshot's name is easy to foresee: a link another user plants at it to a file of the user's
// is replaced, never written through.
TEST(SnapshotFile, ALinkPlantedAtItsNameIsReplacedNotWrittenThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a link to another user";
    SnapshotFolder snapshots;
    std::filesystem::create_directories(snapshots.folder());
    snapshots.documents.write("victim", "precious");
    // A link at every name the next minutes can give, as whoever plants them would.
    for (const std::filesystem::path& link : snapshots.namesOfTheNextMinutes())
    {
        std::filesystem::create_symlink(snapshots.documents / "victim", link);
        ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    }
    EngineFixture engine(96);
    engine.master.WriteSnapshot();
    EXPECT_EQ(fileBytes(snapshots.documents / "victim"), "precious");
    size_t written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(snapshots.folder()))
        if (entry.is_regular_file() && !entry.is_symlink())
        {
            ++written;
            EXPECT_EQ(std::filesystem::file_size(entry.path()), sizeof(int32_t)); // the block size, no modules
        }
    EXPECT_EQ(written, 1u);
}

// In a snapshot folder every user may reach and write (0777, not sticky), a stranger's file put first
// at the snapshot's name is refused, root's run included: never written in place for them, nor
// replaced; nothing is written.
TEST(SnapshotFile, AStrangersFilePlantedAtItsNameIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    constexpr uid_t stranger = 65534;
    SnapshotFolder snapshots;
    std::filesystem::create_directories(snapshots.folder());
    ASSERT_EQ(::chmod(snapshots.documents.path().c_str(), 0755), 0);
    for (const std::filesystem::path& folder : {snapshots.folder().parent_path(), snapshots.folder()})
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const std::vector<std::filesystem::path> planted = snapshots.namesOfTheNextMinutes();
    for (const std::filesystem::path& file : planted)
    {
        snapshots.documents.write(file.lexically_relative(snapshots.documents.path()).string(), "theirs");
        ASSERT_EQ(::chown(file.c_str(), stranger, stranger), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    }
    EngineFixture engine(96);
    engine.master.WriteSnapshot();
    for (const std::filesystem::path& file : planted)
    {
        struct stat status = {};
        ASSERT_EQ(::lstat(file.c_str(), &status), 0) << file;
        EXPECT_EQ(status.st_uid, stranger) << file;
        EXPECT_EQ(fileBytes(file), "theirs") << file;
    }
    EXPECT_EQ(snapshotFiles(snapshots.folder()), planted.size());
}

// A snapshot folder that is a link: the user's own is followed, another user's never written through;
// and the snapshot folders are the program's names: a stranger's "cancellation" in a documents
// folder every user may write is never written into.
TEST(SnapshotFile, OnlyTheUsersOwnLinkAtItsFoldersIsFollowed)
{
    enum class Planted
    {
        ownLink,
        othersLink,
        strangersFolder,
    };
    struct Case
    {
        const char* level; // which folder is planted
        Planted planted;
    };
    const Case cases[] = {{"cancellation", Planted::ownLink},
                          {"cancellation", Planted::othersLink},
                          {"program", Planted::othersLink},
                          {"cancellation", Planted::strangersFolder}};
    bool leftOut = false;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.level) + (c.planted == Planted::ownLink      ? ", the user's own link"
                                             : c.planted == Planted::othersLink ? ", another user's link"
                                                                                : ", a stranger's folder"));
        if (c.planted != Planted::ownLink && ::geteuid() != 0)
        {
            leftOut = true;
            continue;
        }
        SnapshotFolder snapshots;
        const std::filesystem::path elsewhere = snapshots.documents / "elsewhere";
        std::filesystem::create_directories(elsewhere);
        const bool top = std::string(c.level) == "cancellation";
        const std::filesystem::path link = top ? snapshots.folder().parent_path() : snapshots.folder();
        std::filesystem::create_directories(link.parent_path());
        if (c.planted == Planted::strangersFolder)
        {
            // In a documents folder every user may reach and write, as /tmp.
            ASSERT_EQ(::chmod(snapshots.documents.path().c_str(), 01777), 0);
            std::filesystem::create_directory(link);
            ASSERT_EQ(::chown(link.c_str(), 65534, 65534), 0);
            ASSERT_EQ(::chmod(link.c_str(), 0777), 0);
        }
        else
            std::filesystem::create_directory_symlink(elsewhere, link);
        if (c.planted == Planted::othersLink)
        {
            ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
        }
        EngineFixture engine(96);
        engine.master.WriteSnapshot();
        EXPECT_EQ(snapshotFiles(elsewhere), c.planted == Planted::ownLink ? 1u : 0u);
        EXPECT_EQ(snapshotFiles(snapshots.documents.path()), c.planted == Planted::ownLink ? 1u : 0u);
    }
    if (leftOut)
        GTEST_SKIP() << "the links and folders of another user: only root may give one away";
}

TEST(SnapshotFile, OneRecordPerModuleWithAudioOutputs)
{
    EngineFixture engine(4);
    auto* source = engine.Add<RecordingModule>();
    UPlug* wired = source->AddTestPlug(DR_OUT, DT_FSAMPLE);
    UPlug* loose = source->AddTestPlug(DR_OUT, DT_FSAMPLE);
    auto* sink = engine.Add<RecordingModule>();
    UPlug* in = sink->AddTestPlug(DR_IN, DT_FSAMPLE);
    source->Connect(wired, in);
    float samples[4] = {0.5f, -0.25f, 1.0f, 0.0f};
    wired->SetBufferForAll(samples);
    (void)loose;
    source->Open();
    sink->Open();

    std::ostringstream out;
    engine.master.WriteSnapshotModules(out, 4);
    const std::string bytes = out.str();
    // identity, handle, voice, 2 outputs; 1 connection, its identity, 4 samples; 0 connections
    ASSERT_EQ(bytes.size(), 8u + 4 + 4 + 4 + 4 + 8 + 16 + 4);
    auto read = [&bytes](size_t at, auto value)
    {
        std::memcpy(&value, bytes.data() + at, sizeof(value));
        return value;
    };
    EXPECT_EQ(read(0, uint64_t{}), reinterpret_cast<uintptr_t>(source));
    EXPECT_EQ(read(8, int32_t{}), source->handle);
    EXPECT_EQ(read(12, int32_t{}), -1);
    EXPECT_EQ(read(16, int32_t{}), 2);
    EXPECT_EQ(read(20, int32_t{}), 1);
    EXPECT_EQ(read(24, uint64_t{}), reinterpret_cast<uintptr_t>(sink));
    EXPECT_EQ(read(32, float{}), 0.5f);
    EXPECT_EQ(read(36, float{}), -0.25f);
    EXPECT_EQ(read(48, int32_t{}), 0);
}
} // namespace

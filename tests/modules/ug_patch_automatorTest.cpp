/*
 * Runs the patch automator inside a container on a fake audio master, with a recording patch
 * manager in place of a real one. Host time records, song position ticks and MIDI go into the
 * automator; what it passes on lands in the recorder's lists, which the tests then compare.
 * Several tests also read or set the automator's own fields, such as songPosition and
 * lastWholeQuarter, to begin from a known point. Host time has an effect only after
 * SetHostTimeNeeded, so tests call that before OnHostTime.
 */
#include "modules/midi/ug_patch_automator.h"

#include "engine/EmptyPatchManager.h"
#include "engine/EngineEvent.h"
#include "engine/ug_container.h"
#include "moduledb/ModuleRegistry.h"
#include "support/engine/FakeAudioMaster.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace wbtest;

namespace
{
// One recorded call. The same four bytes are kept in both readings, because the receiver cannot
// tell from the id alone whether a float or an integer was sent.
struct Mapped
{
    int64_t time;
    int32_t id;
    float value; // a 4-byte payload read as float (the time signature as int, below)
    int32_t asInt;
};

// Stores what the automator reports in the order of arrival. The container owns it, and the rig
// keeps a plain pointer for looking at the lists.
class RecordingManager : public EmptyPatchManager
{
public:
    void SetMidiMappedValue(int64_t time, int32_t id, const void* data, int32_t size) override
    {
        Mapped m{time, id, 0.0f, 0};
        // Payloads of another size are still recorded, with both values left at 0, so a count of
        // calls stays right.
        if (size == 4)
        {
            std::memcpy(&m.value, data, 4);
            std::memcpy(&m.asInt, data, 4);
        }
        mapped.push_back(m);
    }
    void SetAutomationValue(ug_container*, int64_t time, int32_t id, float x, bool, bool) override
    {
        automated.push_back({time, id, x, 0});
    }
    void SendAllParameterValues() override { ++sendAll; }
    void OnMidi(VoiceControlState* state, int64_t, const uint8_t* bytes, int32_t size, bool noAutomation) override
    {
        midi.emplace_back(bytes, bytes + size);
        // These checks run for each message delivered in a test, so a wrong flag or a missing
        // voice state fails there without a separate assertion.
        EXPECT_FALSE(noAutomation);
        EXPECT_NE(state, nullptr);
    }
    std::vector<Mapped> mapped;
    std::vector<Mapped> automated;
    std::vector<std::vector<uint8_t>> midi;
    int sendAll = 0;
};

// A top container (or one nested in it) on the fake master, holding one patch automator.
struct AutomatorRig
{
    // The order matters: the master is set and the containers registered first, then the recorder
    // is installed, and Open comes last. Open already asks the patch manager to send its parameter
    // values, so a recorder installed later would miss that call.
    explicit AutomatorRig(int32_t blockSize = 96, float sampleRate = 48000.0f, bool nested = false)
        : master(blockSize, sampleRate)
    {
        top.audioMaster = &master;
        master.RegisterModule(&top, 1);
        ug_container* home = &top;
        if (nested)
        {
            inner = new ug_container();
            inner->audioMaster = &master;
            top.AddUG(inner);
            master.RegisterModule(inner, 2);
            home = inner;
        }
        manager = new RecordingManager();
        // Hands ownership to the container; manager stays valid as long as that container lives
        // and must not be deleted here.
        home->patchManager.reset(manager);
        Module_Info* type = ModuleRegistry::instance().findModule(L"WB Patch Automator");
        EXPECT_NE(type, nullptr);
        ug_base* module = type ? type->createDspModule() : nullptr;
        automator = dynamic_cast<ug_patch_automator*>(module);
        EXPECT_NE(automator, nullptr);
        home->AddUG(module);
        module->SetupDynamic();
        automator->Open();
    }

    // A 4/4 host record in which only tempo, transport and position vary. Other fields keep their
    // defaults unless a test fills them in, as the loop test does.
    HostTimeInfo Time(double tempo, bool playing, double position) const
    {
        HostTimeInfo info;
        info.tempo = tempo;
        info.ppqPos = position;
        info.timeSigNumerator = 4;
        info.timeSigDenominator = 4;
        info.flags = playing ? HostTimeInfo::transportPlaying : 0;
        return info;
    }

    std::vector<Mapped> MappedWithId(int32_t id) const
    {
        std::vector<Mapped> found;
        for (const auto& m : manager->mapped)
            if (m.id == id)
                found.push_back(m);
        return found;
    }

    // Declared before top, so it is destroyed after it; top holds a pointer to the master until
    // its own end.
    FakeAudioMaster master;
    ug_container top;
    ug_container* inner = nullptr;
    RecordingManager* manager = nullptr;
    ug_patch_automator* automator = nullptr;
};
} // namespace

TEST(PatchAutomator, TheQueueTimerRunsInWholeBlocksOfAboutASixtiethOfASecond)
{
    struct Case
    {
        int32_t block;
        float rate;
        int32_t interval;
    };
    // A sixtieth of a second at 48000 Hz is 800 samples, which holds 8 whole blocks of 96, so 768.
    // At 44100 Hz it is 735, or 11 blocks of 64, so 704. A block of 1000 is longer than the
    // period, and the interval is then one block rather than zero.
    for (const Case& c : {Case{96, 48000.0f, 768}, Case{1000, 48000.0f, 1000}, Case{64, 44100.0f, 704}})
    {
        AutomatorRig rig(c.block, c.rate);
        EXPECT_EQ(rig.automator->timerInterval, c.interval) << c.block;
        EXPECT_EQ(rig.manager->sendAll, 1);
    }

    AutomatorRig rig(96, 48000.0f);
    for (int32_t i = 0; i < 8; ++i)
        rig.master.RunBlock(96);
    EXPECT_EQ(rig.master.shell.queueServices, 0); // samples 0-767
    rig.master.RunBlock(96);
    EXPECT_EQ(rig.master.shell.queueServices, 1); // at sample 768
    for (int32_t i = 0; i < 8; ++i)
        rig.master.RunBlock(96);
    EXPECT_EQ(rig.master.shell.queueServices, 2); // at sample 1536
}

TEST(PatchAutomator, ANestedContainerStartsNoQueueTimer)
{
    AutomatorRig rig(96, 48000.0f, true);
    EXPECT_EQ(rig.automator->timerInterval, 0);
    EXPECT_EQ(rig.manager->sendAll, 1);
    // 1920 samples, more than two periods of the 768-sample timer a top container would have
    // started.
    for (int32_t i = 0; i < 20; ++i)
        rig.master.RunBlock(96);
    EXPECT_EQ(rig.master.shell.queueServices, 0);
}

TEST(PatchAutomator, HostTimeIsIgnoredUntilAParameterFollowsIt)
{
    AutomatorRig rig;
    rig.automator->OnHostTime(rig.Time(120.0, true, 3.0));
    EXPECT_TRUE(rig.manager->mapped.empty());
    EXPECT_TRUE(rig.manager->automated.empty());
}

// A stopped transport must be reported as well, since with the first record there is no earlier
// state to compare it with.
TEST(PatchAutomator, TheFirstRecordReportsTheTransport)
{
    for (bool playing : {true, false})
    {
        AutomatorRig rig;
        rig.automator->SetHostTimeNeeded();
        rig.automator->OnHostTime(rig.Time(120.0, playing, 2.0));
        ASSERT_EQ(rig.manager->automated.size(), 1u) << playing;
        EXPECT_EQ(rig.manager->automated[0].id, 0x09000000);
        EXPECT_EQ(rig.manager->automated[0].value, playing ? 1.0f : 0.0f);
        const auto positions = rig.MappedWithId(0x0A000000);
        ASSERT_FALSE(positions.empty());
        EXPECT_EQ(positions[0].value, 2.0f);
        EXPECT_EQ(rig.MappedWithId(0x08000000).at(0).value, 120.0f);
        EXPECT_EQ(rig.MappedWithId(0x1D000000).at(0).asInt, 4);
        EXPECT_EQ(rig.MappedWithId(0x1E000000).at(0).asInt, 4);
        // 120 beats a minute are 2 quarter notes a second, and 2 / 48000 is 1 / 24000.
        EXPECT_DOUBLE_EQ(rig.automator->quarterNotesPerSample, 1.0 / 24000.0);
    }
}

TEST(PatchAutomator, ATempoAFloatCannotHoldIsSentEveryTime)
{
    struct Case
    {
        double tempo;
        size_t sends;
    };
    // 120.0 is exact as a float, so the repeats match the remembered tempo and are dropped. 120.1
    // changes when rounded to float, so the double from the host differs from the remembered value
    // on each of the three calls.
    for (const Case& c : {Case{120.0, 1}, Case{120.1, 3}})
    {
        AutomatorRig rig;
        rig.automator->SetHostTimeNeeded();
        for (int i = 0; i < 3; ++i)
            rig.automator->OnHostTime(rig.Time(c.tempo, false, 0.0));
        EXPECT_EQ(rig.MappedWithId(0x08000000).size(), c.sends) << c.tempo;
    }
}

TEST(PatchAutomator, SongPositionIsReportedAtTheFirstSampleOfEachQuarterNote)
{
    AutomatorRig rig;
    rig.automator->SetHostTimeNeeded();
    rig.automator->OnHostTime(rig.Time(120.0, true, 0.99));
    // Sets the starting quarter by hand and clears the first record's reports, so that only the
    // crossing into quarter 1 is left to find.
    rig.automator->lastWholeQuarter = 0;
    rig.manager->mapped.clear();

    const int64_t start = rig.automator->clock;
    rig.automator->TickSongPosition(0, 480);
    const auto reports = rig.MappedWithId(0x0A000000);
    ASSERT_EQ(reports.size(), 1u);
    const int64_t offset = reports[0].time - start;
    // From 0.99 to 1.0 is 0.01 quarter notes, or 240 samples at 1 / 24000 each. Rounding in the
    // running sum may push the crossing one sample later, so both offsets are accepted.
    EXPECT_TRUE(offset == 240 || offset == 241) << offset;
    EXPECT_GE(reports[0].value, 1.0f);
    EXPECT_LT(reports[0].value, 1.0f + 1.0f / 24000.0f + 1e-6f);
    // The tick covers 480 samples, or 0.02 quarter notes, and the position moves on by all of it,
    // not just up to the report.
    EXPECT_NEAR(rig.automator->songPosition, 1.01, 1e-9);
    EXPECT_EQ(rig.automator->lastWholeQuarter, 1);

    // Within the same quarter note nothing more is reported.
    rig.automator->TickSongPosition(0, 480);
    EXPECT_EQ(rig.MappedWithId(0x0A000000).size(), 1u);
}

TEST(PatchAutomator, ALoopWrapsTheSongPositionBackToItsStart)
{
    AutomatorRig rig;
    rig.automator->SetHostTimeNeeded();
    HostTimeInfo info = rig.Time(120.0, true, 7.99);
    // The loop range is only given together with these flag bits; Time() leaves them clear.
    info.flags |= 0x4 | 0x1000;
    info.cycleStartPos = 4.0;
    info.cycleEndPos = 8.0;
    rig.automator->OnHostTime(info);
    rig.manager->mapped.clear();

    const int64_t start = rig.automator->clock;
    rig.automator->TickSongPosition(0, 480);
    const auto reports = rig.MappedWithId(0x0A000000);
    ASSERT_EQ(reports.size(), 1u);
    const int64_t offset = reports[0].time - start;
    EXPECT_TRUE(offset == 240 || offset == 241) << offset;
    // The end at 8.0 is reached after 240 samples and becomes 4.0, which is what gets reported.
    // The other 240 samples add 0.01, hence the final 4.01.
    EXPECT_GE(reports[0].value, 4.0f);
    EXPECT_LT(reports[0].value, 4.001f);
    EXPECT_EQ(rig.automator->lastWholeQuarter, 4);
    EXPECT_NEAR(rig.automator->songPosition, 4.01, 1e-9);
}

TEST(PatchAutomator, TheTickerWaitsForATempo)
{
    AutomatorRig rig;
    // No host record has arrived, so there is no tempo to advance by: the position must stay
    // exactly where it was put, and nothing is reported.
    rig.automator->songPosition = 2.5;
    rig.automator->TickSongPosition(0, 480);
    EXPECT_TRUE(rig.manager->mapped.empty());
    EXPECT_EQ(rig.automator->songPosition, 2.5);
}

TEST(PatchAutomator, MidiOfTheListenedChannelGoesToThePatchManager)
{
    AutomatorRig rig;
    // Channels count from 0, so 2 matches the low four bits of status 0xB2. 0xF8 is a system
    // message without a channel and must pass whatever channel is set.
    rig.automator->SetMidiChannel(2);
    const uint8_t mine[] = {0xB2, 7, 100};
    const uint8_t other[] = {0xB1, 7, 100};
    const uint8_t clock[] = {0xF8};
    // Inside the pairs the arrays decay to pointers, so each length has to travel with its
    // message.
    for (const auto& [bytes, size] : {std::pair{mine, 3}, std::pair{other, 3}, std::pair{clock, 1}})
        rig.automator->AddPinEvent(rig.automator->clock, 1, DT_MIDI, bytes, size);
    rig.master.RunBlock(96);
    ASSERT_EQ(rig.manager->midi.size(), 2u);
    EXPECT_EQ(rig.manager->midi[0], (std::vector<uint8_t>{0xB2, 7, 100}));
    EXPECT_EQ(rig.manager->midi[1], (std::vector<uint8_t>{0xF8}));
}

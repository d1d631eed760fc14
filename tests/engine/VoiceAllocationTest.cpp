/*
 * Checks which voice a container gives to a note, what it sends to that voice and when a voice is
 * put to rest. VoiceRig builds the voices from a polyphony, a reserve and a mode word; tests then
 * play notes and compare the recorded sends, often clearing them first so that just the last step
 * counts. A voice becomes active with a note, may be stolen and fade, and ends up suspended, which
 * is also what lets a waiting note start. The last tests cover ActivateNextVoice, which wakes
 * suspended voices in turn.
 */
#include "VoiceTestRig.h"

#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
constexpr int32_t polyphonicSoftSteal = 0;
// 0x1000 selects mono, and the bits 0x300 hold the note priority: 3 here for the latest key, 1
// (0x100) further down for the lowest key.
constexpr int32_t monoLatestKey = 0x1000 | 0x300;

float pitchOf(int32_t key)
{
    // 16384 times the factor is 1/12, so an octave of 12 keys is 1.0: key 60 gives 5 - 0.75 =
    // 4.25, key 69 gives 5.0 and key 72 gives 5.25.
    return static_cast<float>(key * 16384) * 5.086263e-6f - 0.75f;
}
} // namespace

TEST(VoiceAllocation, PolyphonySixWithReserveThreeMakesVoicesZeroToNine)
{
    VoiceRig rig(6, 3);
    // 6 for the polyphony, 3 in reserve and voice 0, which gets no notes in these tests.
    ASSERT_EQ(rig.container.VoiceCount(), 10);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(rig.voice(i).index, i);
}

TEST(VoiceAllocation, SeventhNoteFadesTheOldestVoiceAndPlaysOnAReserveVoice)
{
    VoiceRig rig(6, 3, polyphonicSoftSteal);
    // Starting 1000 samples apart makes voice 1 the oldest. Voice 0 is passed over, so key 60 + i
    // lands on voice 1 + i.
    for (int32_t i = 0; i < 6; ++i)
        rig.container.NoteOn(1000 * i, 60 + i);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(rig.container.VoiceOf(60 + i), 1 + i);
    rig.container.sends.clear();

    rig.container.NoteOn(88200, 66);
    EXPECT_EQ(rig.container.VoiceOf(66), 7);
    const auto active = rig.container.Sent(VoiceList::hcVoiceActive);
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].voice, 1); // the victim fades slowly ...
    EXPECT_EQ(active[0].value, 0.0f);
    EXPECT_EQ(active[0].time, 88200);
    EXPECT_EQ(active[1].voice, 7); // ... while the reserve voice starts
    EXPECT_EQ(active[1].value, 1.0f);
    EXPECT_EQ(rig.voice(1).state, Voice::stolen);
}

TEST(VoiceAllocation, WithEveryVoiceBusyTheVictimFadesFastAndTheNoteWaits)
{
    VoiceRig rig(6, 3, polyphonicSoftSteal);
    // Six notes fill the polyphony. The seventh to ninth take the reserve voices 7 to 9, and each
    // fades the oldest voice left, hence 1, 2 and 3.
    for (int32_t i = 0; i < 9; ++i)
        rig.container.NoteOn(1000 * i, 60 + i);
    for (int32_t v = 1; v <= 3; ++v)
        EXPECT_EQ(rig.voice(v).state, Voice::stolen) << v;
    rig.container.sends.clear();

    rig.container.NoteOn(9000, 80);
    EXPECT_EQ(rig.container.VoiceOf(80), -1);
    ASSERT_EQ(rig.container.pendingNotes.size(), 1u);
    // Voice 4 is the oldest not yet stolen. -1.0 asks for the fast fade, where the slow one of the
    // test above is 0.0.
    EXPECT_EQ(rig.container.ActiveValues(4), std::vector<float>{-1.0f});
    EXPECT_TRUE(rig.container.Sent(VoiceList::hcVoiceGate).empty());

    // Once the victim has faded out and is suspended, the waiting note takes it.
    rig.container.SuspendVoice(9500, 4);
    EXPECT_EQ(rig.container.VoiceOf(80), 4);
    EXPECT_TRUE(rig.container.pendingNotes.empty());
    EXPECT_EQ(rig.voice(4).state, Voice::active);
    EXPECT_EQ(rig.container.Sent(VoiceList::hcVoiceGate).size(), 1u);
}

// Which voice a new note takes from whom: the victim fades (its "Voice/Active" value), and no
// other voice hears anything.
TEST(VoiceAllocation, TheVictimOfANewNote)
{
    struct Note
    {
        int64_t time;
        int32_t key;
        bool on;
    };
    // In the first case both notes start at 0 and tie, so voice 1 goes and the new note plays on
    // reserve voice 3. In the second, voice 1 is older but held, so the released voice 2 goes. In
    // the third, with peaks 0.3, 0.2 and 0.5, voice 2 is the quietest of its key and drops to 0.5,
    // not 0. In the last, the repeated key fades its own voice although others are free.
    const struct
    {
        const char* what;
        int32_t polyphony;
        int32_t reserve;
        int32_t mode;
        std::vector<Note> before;
        std::vector<float> peaks; // of voices 1, 2, 3 ... after those notes; empty: as they are
        Note note;
        int32_t victim;
        float victimActive;
        std::vector<int32_t> spared; // voices that hear nothing
        int32_t newVoice;            // -1: not checked
    } cases[] = {
        {"equally scored voices give up the lowest index",
         2,
         1,
         polyphonicSoftSteal,
         {{0, 60, true}, {0, 61, true}},
         {},
         {44100, 62, true},
         1,
         0.0f,
         {2},
         3},
        {"a released voice is stolen before a held one",
         2,
         1,
         polyphonicSoftSteal,
         {{0, 60, true}, {4410, 61, true}, {8820, 61, false}},
         {},
         {44100, 62, true},
         2,
         0.0f,
         {1},
         -1},
        {"three voices per key fade the quietest old voice of that key",
         8,
         3,
         3,
         {{0, 60, true}, {100, 60, true}, {200, 60, true}},
         {0.3f, 0.2f, 0.5f},
         {44100, 60, true},
         2,
         0.5f,
         {1, 3},
         -1},
        {"a hard steal releases the voice of the key", 4, 1, 1, {{0, 60, true}}, {}, {1000, 60, true}, 1, 0.0f, {}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        VoiceRig rig(c.polyphony, c.reserve, c.mode);
        for (const Note& n : c.before)
        {
            if (n.on)
                rig.container.NoteOn(n.time, n.key);
            else
                rig.container.NoteOff(n.time, n.key);
        }
        // Voice 0 takes no notes, so peaks[0] belongs to voice 1. The peaks are set after the
        // notes, just before the victim is chosen.
        for (size_t v = 0; v < c.peaks.size(); ++v)
            rig.voice(static_cast<int32_t>(v) + 1).peak = c.peaks[v];
        // Drops the 1.0 each voice got at its start, which would otherwise stand before the
        // victim's fade value in ActiveValues.
        rig.container.sends.clear();
        rig.container.NoteOn(c.note.time, c.note.key);

        EXPECT_EQ(rig.container.ActiveValues(c.victim), std::vector<float>{c.victimActive});
        for (int32_t v : c.spared)
        {
            EXPECT_TRUE(rig.container.ActiveValues(v).empty()) << "voice " << v;
        }
        if (c.newVoice >= 0)
        {
            EXPECT_EQ(rig.container.VoiceOf(c.note.key), c.newVoice);
        }
    }
}

TEST(VoiceAllocation, MonoLatestKeyResumesTheEarlierKeyOnRelease)
{
    VoiceRig rig(6, 3, monoLatestKey);
    rig.container.NoteOn(0, 60);
    rig.container.NoteOn(100, 64);
    // Mono notes share voice 1: key 64 takes it over although 60 is still held.
    EXPECT_EQ(rig.container.VoiceOf(64), 1);
    rig.container.sends.clear();

    // With 64 gone, 60 is the latest key still down, so the voice goes back to its pitch, 4.25.
    rig.container.NoteOff(200, 64);
    EXPECT_EQ(rig.container.VoiceOf(60), 1);
    const auto pitch = rig.container.Sent(VoiceList::hcVoicePitch);
    ASSERT_EQ(pitch.size(), 1u);
    EXPECT_EQ(pitch[0].time, 200);
    EXPECT_EQ(pitch[0].voice, 1);
    EXPECT_FLOAT_EQ(pitch[0].value, pitchOf(60));
    EXPECT_TRUE(rig.container.Sent(VoiceList::hcVoiceTrigger).empty()); // legato, no retrigger
}

TEST(VoiceAllocation, MonoReleasingAnOlderKeyChangesNothing)
{
    VoiceRig rig(6, 3, monoLatestKey);
    rig.container.NoteOn(0, 60);
    rig.container.NoteOn(100, 64);
    rig.container.sends.clear();
    rig.container.NoteOff(200, 60);
    EXPECT_TRUE(rig.container.sends.empty());
    EXPECT_EQ(rig.voice(1).key, 64);
    // An offTime of never means the voice is still held: letting go of 60 must not release the
    // voice that now plays 64.
    EXPECT_EQ(rig.voice(1).offTime, Voice::never);
}

TEST(VoiceAllocation, MonoLowestKeyPriorityIgnoresHigherKeys)
{
    VoiceRig rig(6, 3, 0x1000 | 0x100);
    rig.container.NoteOn(0, 60);
    rig.container.sends.clear();
    rig.container.NoteOn(100, 64);
    EXPECT_TRUE(rig.container.sends.empty());
    EXPECT_EQ(rig.voice(1).key, 60);
}

TEST(VoiceAllocation, TheFirstNoteNeverGlides)
{
    // Glide on every note, constant rate, portamento 5: a glide of 0.1 s per volt.
    VoiceRig rig(6, 3, 0x800 | 0x10000);
    rig.container.portamento = 5.0f;
    rig.container.NoteOn(0, 60);
    auto start = rig.container.Sent(VoiceList::hcVoiceGlideStartPitch);
    ASSERT_EQ(start.size(), 1u);
    // There is no earlier pitch to come from, so the start pitch is the note's own and the glide
    // covers no distance.
    EXPECT_FLOAT_EQ(start[0].value, pitchOf(60));

    rig.container.NoteOn(441, 72);
    start = rig.container.Sent(VoiceList::hcVoiceGlideStartPitch);
    ASSERT_EQ(start.size(), 2u);
    EXPECT_FLOAT_EQ(start[1].value, pitchOf(60));
    // Keys 60 to 72 span 4.25 to 5.25, one volt. At 0.1 s per volt that takes 4410 samples at
    // 44100 Hz, and the rate is in volts per sample.
    EXPECT_FLOAT_EQ(rig.container.glideRate, 1.0f / 4410.0f);

    // Half-way through that glide, a third note glides on from where it has got to.
    rig.container.NoteOn(441 + 2205, 48);
    start = rig.container.Sent(VoiceList::hcVoiceGlideStartPitch);
    ASSERT_EQ(start.size(), 3u);
    // 2205 samples at 1/4410 add 0.5 to 4.25, so this glide starts at 4.75 and falls to 3.25 for
    // key 48, which makes the rate negative.
    EXPECT_NEAR(start[2].value, pitchOf(60) + 0.5f, 1e-5f);
    EXPECT_LT(rig.container.glideRate, 0.0f);
}

TEST(VoiceAllocation, PortamentoZeroDisablesGlide)
{
    VoiceRig rig(6, 3, 0x800 | 0x10000);
    rig.container.NoteOn(0, 60);
    rig.container.NoteOn(441, 72);
    const auto start = rig.container.Sent(VoiceList::hcVoiceGlideStartPitch);
    ASSERT_EQ(start.size(), 2u);
    EXPECT_FLOAT_EQ(start[1].value, pitchOf(72));
}

TEST(VoiceAllocation, NoteStartSendsItsControlsInOrder)
{
    VoiceRig rig(6, 3, polyphonicSoftSteal);
    // Set before NoteOn, which reads it and sends ten times the value, 2.5.
    rig.container.velocity[69] = 0.25f;
    rig.container.NoteOn(10, 69);
    std::vector<int32_t> ids;
    for (const auto& s : rig.container.sends)
    {
        ids.push_back(s.id);
        EXPECT_EQ(s.time, 10);
        EXPECT_EQ(s.voice, 1);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{12, 11, 41, 7, 5, 8, 6}));
    EXPECT_EQ(rig.container.Sent(VoiceList::hcVoiceVirtualVoiceId)[0].intValue, 69);
    EXPECT_FLOAT_EQ(rig.container.Sent(VoiceList::hcVoicePitch)[0].value, 5.0f);
    EXPECT_FLOAT_EQ(rig.container.Sent(VoiceList::hcVoiceVelocityKeyOn)[0].value, 2.5f);
}

TEST(VoiceAllocation, AContainerWithoutClonedVoicesPlaysNoNote)
{
    FakeAudioMaster master;
    RecordingContainer container;
    container.audioMaster = &master;
    container.polyphonic = true;
    container.allocationMode = polyphonicSoftSteal;
    container.CreateVoices(); // no cloned voices: voice 0 only
    ASSERT_EQ(container.VoiceCount(), 1);
    container.NoteOn(0, 60);
    // Switching to mono tries that path too: neither may fall back on voice 0, whose key stays -1.
    container.allocationMode = monoLatestKey;
    container.NoteOn(10, 62);
    container.NoteOff(20, 62);
    EXPECT_TRUE(container.sends.empty());
    EXPECT_EQ(container[0]->key, -1);
}

TEST(VoiceAllocation, UntilTheModeArrivesTheWordIsMonoWithEverything)
{
    const int32_t mode = -1;
    EXPECT_TRUE(VoiceList::IsMonoMode(mode));
    EXPECT_TRUE(VoiceList::IsRetriggerMode(mode));
    EXPECT_EQ(VoiceList::NotePriority(mode), 3);
    struct Case
    {
        int32_t mode;
        bool mono;
        bool retrigger;
    };
    // In the low bits, 4 is mono and 5 is mono with retrigger. With 0x800 set, the 4 no longer
    // counts. 0x1000 also means mono, and 0x2000 beside it adds retrigger.
    for (const Case c : {Case{4, true, false}, Case{5, true, true}, Case{0, false, false}, Case{3, false, false},
                         Case{0x800 | 4, false, false}, Case{0x1000, true, false}, Case{0x3000, true, true}})
    {
        EXPECT_EQ(VoiceList::IsMonoMode(c.mode), c.mono) << c.mode;
        EXPECT_EQ(VoiceList::IsRetriggerMode(c.mode), c.retrigger) << c.mode;
    }
}

TEST(VoiceSuspension, OnlyQuietReleasedUnsustainedVoicesAreSuspended)
{
    struct Case
    {
        const char* name;
        int64_t silentSince;
        int64_t offTime;
        bool sustain;
        bool suspended;
    };
    // Seen from time 1000, a release at 100 lies 900 samples back and one at 990 just 10. Each
    // later case differs from the first in a single value, so that value must be what keeps the
    // voice from being suspended.
    const Case cases[] = {
        {"silent and released long ago", 0, 100, false, true}, {"released less than a block ago", 0, 990, false, false},
        {"still held", 0, Voice::never, false, false},         {"still sounding", Voice::never, 100, false, false},
        {"held by the sustain pedal", 0, 100, true, false},
    };
    for (const auto& c : cases)
    {
        VoiceRig rig(2, 0);
        Voice& v = rig.voice(1);
        v.activeLevel = 1.0f;
        v.silentSince = c.silentSince;
        v.offTime = c.offTime;
        rig.container.sustain = c.sustain;
        v.CheckSuspend(1000);
        EXPECT_EQ(v.state == Voice::suspended, c.suspended) << c.name;
        if (c.suspended)
        {
            EXPECT_EQ(v.activeLevel, -5.0f);
            EXPECT_EQ(v.offTime, 0);
        }
    }
}

// Fourteen short notes on one key at 13.75 Hz, each voice suspended once it has gone quiet after
// its release: the notes walk voices 1 to 9, then take voices 1 to 5 again. Each start sends its
// voice "Voice/Active" 1.0, a reused voice too, and nothing else is sent: neither the release nor
// the suspension tells the voice, so a module of a reused voice hears 1.0 twice in a row and must
// take the second for the new note it is.
TEST(VoiceSuspension, AReusedVoiceHearsFullLevelAgainWithNoDropBetween)
{
    VoiceRig rig(6, 3, polyphonicSoftSteal);
    // About 3207.27 samples. The release at +1600 and the suspension at +2600 both come before the
    // next note.
    const double period = 44100.0 / 13.75;
    std::vector<HostControlSend> expected;
    for (int32_t note = 0; note < 14; ++note)
    {
        const auto on = static_cast<int64_t>(note * period);
        rig.container.NoteOn(on, 81);
        const int32_t v = rig.container.VoiceOf(81);
        // Nine voices take notes, 6 + 3. The search goes on from the last voice used instead of
        // taking the lowest free one: note 1 gets voice 2 though voice 1 is already suspended, and
        // note 9 is back at voice 1.
        ASSERT_EQ(v, note % 9 + 1) << "note " << note;
        expected.push_back({VoiceList::hcVoiceActive, on, v, 1.0f, 0});

        rig.container.NoteOff(on + 1600, 81);
        Voice& voice = rig.voice(v);
        voice.silentSince = on + 1600; // the voice monitor saw the voice go quiet
        voice.CheckSuspend(on + 2600);
        ASSERT_EQ(voice.state, Voice::suspended) << "note " << note;
        EXPECT_EQ(voice.activeLevel, -5.0f);
    }
    const auto active = rig.container.Sent(VoiceList::hcVoiceActive);
    ASSERT_EQ(active.size(), expected.size());
    for (size_t i = 0; i < active.size(); ++i)
    {
        EXPECT_EQ(active[i].voice, expected[i].voice) << "send " << i;
        EXPECT_EQ(active[i].time, expected[i].time) << "send " << i;
        EXPECT_EQ(active[i].value, 1.0f) << "send " << i;
    }
}

TEST(ActivateNextVoice, WalksTheVoicesThenRestsUntilTheCounterWraps)
{
    VoiceRig rig(6, 3, polyphonicSoftSteal);
    ASSERT_EQ(rig.container.VoiceCount(), 10);
    auto suspendAll = [&]
    {
        for (Voice* v : rig.container)
            v->state = Voice::suspended;
    };
    auto activated = [&]
    {
        for (Voice* v : rig.container)
            if (v->state == Voice::active)
            {
                // Put back to suspended, so the next look finds the voice woken by the next call
                // and not this one again.
                v->state = Voice::suspended;
                return v->index;
            }
        return -1;
    };
    suspendAll();
    std::vector<int32_t> order;
    for (int i = 0; i < 10; ++i)
    {
        rig.container.ActivateNextVoice();
        order.push_back(activated());
    }
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Calls 11 to 253 wake no voice. Voice 1 had its turn at call 2 and gets the next at call 254,
    // 252 calls later; the second pass starts there and not at voice 0.
    for (int i = 0; i < 243; ++i)
    {
        rig.container.ActivateNextVoice();
        ASSERT_EQ(activated(), -1) << i;
    }
    order.clear();
    for (int i = 0; i < 9; ++i)
    {
        rig.container.ActivateNextVoice();
        order.push_back(activated());
    }
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(ActivateNextVoice, ModeBitTurnsItOff)
{
    VoiceRig rig(2, 0, 0x80000);
    for (Voice* v : rig.container)
        v->state = Voice::suspended;
    rig.container.allocationModeOverride = 0; // the override does not count here
    // Five calls for three voices, 0 to 2, so without the mode bit 0x80000 each would have had its
    // turn.
    for (int i = 0; i < 5; ++i)
        rig.container.ActivateNextVoice();
    for (Voice* v : rig.container)
        EXPECT_EQ(v->state, Voice::suspended);
}

// "Wave Player": plays a file at half scale from each rising gate edge, at a pitch in volts per
// octave, repeats a sustain loop while the gate is held, and refuses files it cannot play with one
// message and silence.

#include "modules/io/ug_wave_player.h"
#include "SignalAnalysis.h"
#include "SignalRig.h"
#include "WaveFixtures.h"
#include "core/TextEncoding.h"
#include "moduledb/BundleInfo.h"
#include "platform/OpenFileLock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <numbers>
#include <unistd.h>

using namespace wbtest;
using namespace wbtest::wave;

namespace
{
enum Pin
{
    gatePin = 0,
    pitchPin = 1,
    leftPin = 2,
    rightPin = 3,
    fileNamePin = 4,
};

// A 441 Hz tone of amplitude 0.8, as a recorder would write it.
std::vector<int16_t> tone(size_t frames, size_t channels = 1)
{
    // Frames are interleaved: channel c of frame i sits at i * channels + c. The second channel is
    // smaller and inverted, so a swap or a mix of the two shows. One period is 100 frames, hence
    // frame 25 is the crest: lrint(0.8 * 32767) = 26214.
    std::vector<int16_t> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < channels; ++c)
            samples[i * channels + c] = static_cast<int16_t>(
                std::lrint((c == 0 ? 0.8 : -0.3) * 32767.0 * std::sin(2.0 * std::numbers::pi * 441.0 * i / 44100.0)));
    return samples;
}

// One player in a running engine, its file name fed as text events and both outputs watched by the
// probe. All wiring comes before Start, so a test only sends levels and names afterwards.
struct PlayerRig
{
    // Gate and pitch take their defaults (10 V and 5 V) unless wired by the test.
    explicit PlayerRig(bool wireGateAndPitch = false, int32_t block = 64) : rig(block)
    {
        player = rig.Add(L"Wave Player");
        name = rig.source->AddOutput(DT_TEXT);
        rig.Connect(name, player->GetPlug(fileNamePin));
        // Without these wires the gate stands high from the start, which counts as the rising edge
        // that plays a file named at time 0.
        if (wireGateAndPitch)
        {
            gate = rig.source->AddOutput(DT_FSAMPLE);
            pitch = rig.source->AddOutput(DT_FSAMPLE);
            rig.Connect(gate, player->GetPlug(gatePin));
            rig.Connect(pitch, player->GetPlug(pitchPin));
        }
        left = player->GetPlug(leftPin);
        right = player->GetPlug(rightPin);
        watchedLeft = rig.Watch(left);
        rig.Watch(right);
        rig.Start();
    }

    // The name takes effect at the given sample time. A call after a Run passes the master's
    // sampleClock, since time 0 then lies in the past.
    void Play(const std::string& path, int64_t time = 0) { rig.source->SendText(name, utf8ToWide(path), time); }
    // Reads the queue without emptying it, so the count grows over a test: the missing file test
    // sees 1 message, then 2.
    std::vector<MessageBoxText> Messages() const { return messageBoxes(rig.master.shell.queue); }

    SignalRig rig;
    ug_base* player = nullptr;
    UPlug* name = nullptr;
    UPlug* gate = nullptr;
    UPlug* pitch = nullptr;
    UPlug* left = nullptr;
    UPlug* right = nullptr;
    UPlug* watchedLeft = nullptr;
};

TEST(WavePlayer, PlaysARecordedToneAtHalfScaleFromTheFirstSample)
{
    TempFolder folder;
    const auto samples = tone(2000);
    folder.write("tone.wav", pcm16File(samples));
    PlayerRig f;
    f.Play((folder / "tone.wav").string());
    const auto out = f.rig.Run(2200, {f.left, f.right});

    for (size_t i = 0; i < samples.size(); ++i)
    {
        // A 16-bit value divided by 32768 spans -1 to just under 1, and the player halves it. The
        // crest, 26214, comes out as 0.39999.
        const float expected = 0.5f * static_cast<float>(samples[i]) / 32768.0f;
        ASSERT_NEAR(out[0][i], expected, 1e-6f) << i;
        ASSERT_EQ(out[1][i], out[0][i]) << "a mono file plays on both outputs";
    }
    for (size_t i = samples.size(); i < out[0].size(); ++i)
        ASSERT_EQ(out[0][i], 0.0f) << i;

    // Streaming from the first sample, static where the data ends.
    const auto events = f.rig.probe->EventsOf(f.watchedLeft);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].time, 0);
    EXPECT_EQ(events[events.size() - 2].state, ST_RUN);
    EXPECT_EQ(events.back().time, static_cast<int64_t>(samples.size()));
    f.rig.Run(256);
    EXPECT_TRUE(f.player->sleeping);
    EXPECT_TRUE(f.Messages().empty());
}

TEST(WavePlayer, AStereoFileSendsEachChannelToItsOutput)
{
    TempFolder folder;
    const auto samples = tone(500, 2);
    folder.write("stereo.wav", pcm16File(samples, 2));
    PlayerRig f;
    f.Play((folder / "stereo.wav").string());
    const auto out = f.rig.Run(512, {f.left, f.right});
    for (size_t i = 0; i < 500; ++i)
    {
        ASSERT_NEAR(out[0][i], 0.5f * samples[2 * i] / 32768.0f, 1e-6f) << i;
        ASSERT_NEAR(out[1][i], 0.5f * samples[2 * i + 1] / 32768.0f, 1e-6f) << i;
    }
}

// framesPerSample is 2^(pitchVolts - 5) * fileRate / 44100, 5 V being the pitch at which a file
// plays as recorded. 6 V gives 2.0; 5 V with a 22050 Hz file gives 0.5.
struct PitchCase
{
    const char* name;
    float pitchVolts;
    uint32_t fileRate;
    double framesPerSample;
};

class WavePlayerPitch : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P(WavePlayerPitch, PlaysAtTheRatioOfPitchAndRates)
{
    const PitchCase& c = GetParam();
    TempFolder folder;
    // A slow ramp, so that an interpolated read lies between its neighbours.
    std::vector<int16_t> ramp(3000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<int16_t>(i * 8);
    folder.write("ramp.wav", pcm16File(ramp, 1, c.fileRate));
    PlayerRig f(true);
    f.rig.source->SetLevel(f.gate, 1.0f, 0);
    f.rig.source->SetLevel(f.pitch, volts(c.pitchVolts), 0);
    f.Play((folder / "ramp.wav").string());
    const auto out = f.rig.Run(1024, f.left);
    for (size_t i = 8; i < 1000; ++i)
    {
        // Output i reads the file i steps from its start. At the fastest ratio, 2.0, output 999
        // reads frame 1998 of the 3000.
        const double position = c.framesPerSample * static_cast<double>(i);
        if (position > 2990.0)
            break;
        // Neighbouring frames differ by 0.5 * 8 / 32768, about 0.00012 in the output, so the
        // tolerance lets the position be off by no more than 1.6 frames.
        ASSERT_NEAR(out[i], 0.5 * 8.0 * position / 32768.0, 2e-4) << i;
    }
}

// The names become part of the test names, for which gtest takes only letters, digits and
// underscores. A fifth up is seven semitones, 7/12 V, a ratio of about 1.498.
INSTANTIATE_TEST_SUITE_P(Ratios, WavePlayerPitch,
                         ::testing::Values(PitchCase{"ownPitch", 5.0f, 44100, 1.0},
                                           PitchCase{"octaveUp", 6.0f, 44100, 2.0},
                                           PitchCase{"octaveDown", 4.0f, 44100, 0.5},
                                           PitchCase{"halfRateFile", 5.0f, 22050, 0.5},
                                           PitchCase{"fifthUp", 5.0f + 7.0f / 12.0f, 44100, std::pow(2.0, 7.0 / 12.0)}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(WavePlayer, EachRisingGateEdgeStartsAgainAndAFallingOneLetsItPlayOn)
{
    TempFolder folder;
    std::vector<int16_t> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<int16_t>(i * 16);
    folder.write("ramp.wav", pcm16File(ramp));
    PlayerRig f(true);
    // Level 0.5 is 5 V, as 1.0 is 10 V: the file plays at its own pitch, one frame per sample.
    f.rig.source->SetLevel(f.pitch, 0.5f, 0);
    // The gate rises at 10 and 300 and falls at 100. Output 150 is then frame 140, and output 310
    // is frame 10, where a player that ignored the second edge would be at frame 300.
    f.rig.source->Stream(f.gate, [](int64_t t) { return (t >= 10 && t < 100) || t >= 300 ? 1.0f : 0.0f; });
    f.Play((folder / "ramp.wav").string());
    const auto out = f.rig.Run(512, f.left);
    EXPECT_EQ(out[5], 0.0f);
    EXPECT_NEAR(out[10], 0.0f, 1e-6f);
    EXPECT_NEAR(out[150], 0.5f * 140 * 16 / 32768.0f, 1e-6f); // the gate fell at 100: plays on
    EXPECT_NEAR(out[310], 0.5f * 10 * 16 / 32768.0f, 1e-6f);  // started again at 300
}

TEST(WavePlayer, AHeldGateRepeatsTheSustainLoopAndReleaseLetsTheFileEnd)
{
    TempFolder folder;
    std::vector<int16_t> ramp(400);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<int16_t>(i * 16);
    // Built chunk by chunk because the loop sits in a smpl chunk of its own. The loop starts at
    // frame 100 and runs up to, not including, frame 200.
    folder.write("loop.wav", riff({chunk("fmt ", fmtPayload(1, 1, 44100, 16)), chunk("data", pcm16(ramp)),
                                   chunk("smpl", samplerPayload(100, 200))}));
    PlayerRig f(true);
    f.rig.source->SetLevel(f.pitch, 0.5f, 0);
    // The gate is released at 700, on a loop boundary: 200 samples for frames 0 to 199, then five
    // rounds of 100.
    f.rig.source->Stream(f.gate, [](int64_t t) { return t < 700 ? 1.0f : 0.0f; });
    f.Play((folder / "loop.wav").string());
    const auto out = f.rig.Run(1024, f.left);
    // Turns an output value back into the frame it came from, undoing the half scale and the
    // ramp's step of 16; rounding takes up the float error. Frame 150 plays as 0.0366 and reads
    // 150 again.
    auto frameAt = [&](size_t i) { return std::lround(out[i] * 2.0f * 32768.0f / 16.0f); };
    EXPECT_EQ(frameAt(150), 150);
    EXPECT_EQ(frameAt(250), 150); // 0..199, then 100..199 again and again
    EXPECT_EQ(frameAt(699), 199);
    // Released at the loop end: the file plays on to its end.
    EXPECT_EQ(frameAt(700), 200);
    EXPECT_EQ(frameAt(899), 399);
    EXPECT_EQ(out[900], 0.0f);
}

// From 12 V at equal rates the step per sample reaches its limit (0x7FFFFFFF, just under 128
// frames): every pitch above, and one that is not a number, plays exactly as 12 V does.
TEST(WavePlayer, PitchesAtAndAboveTheStepLimitPlayAlike)
{
    TempFolder folder;
    std::vector<int16_t> samples = tone(3000, 2);
    folder.write("stereo.wav", pcm16File(samples, 2));
    // The loop is five frames long, 10 to 14, while one step is nearly 128 frames. Each step
    // passes over it some 25 times, which a wrap by a single loop length could not bring back.
    folder.write("loop.wav", riff({chunk("fmt ", fmtPayload(1, 1, 44100, 16)), chunk("data", pcm16(tone(300))),
                                   chunk("smpl", samplerPayload(10, 15))}));
    for (const char* file : {"stereo.wav", "loop.wav"})
    {
        auto play = [&](float pitchVolts)
        {
            PlayerRig f(true);
            f.rig.source->SetLevel(f.gate, 1.0f, 0);
            f.rig.source->Stream(f.pitch, [pitchVolts](int64_t) { return volts(pitchVolts); });
            f.Play((folder / file).string());
            return f.rig.Run(512, {f.left, f.right});
        };
        const auto atLimit = play(12.0f);
        // The comparison is exact, and NaN equals nothing, itself included: a NaN that got through
        // to the outputs would fail here too.
        for (float pitchVolts : {14.0f, 100.0f, 1e30f, std::nanf("")})
            EXPECT_EQ(play(pitchVolts), atLimit) << file << " at " << pitchVolts;
        // Without this, runs that were all silent would count as alike.
        EXPECT_GT(peakLevel(atLimit[0]), 0.0f) << file;
    }
    // The 3000 frames of the stereo file last 24 samples at that step, then silence.
    const auto stereo = [&]
    {
        PlayerRig f(true);
        f.rig.source->SetLevel(f.gate, 1.0f, 0);
        f.rig.source->SetLevel(f.pitch, volts(12.0f), 0);
        f.Play((folder / "stereo.wav").string());
        return f.rig.Run(512, f.left);
    }();
    // Sample 23 reads just below 23 * 128 = 2944, inside the file; sample 24 would read near 3072,
    // past its 3000 frames.
    EXPECT_TRUE(std::all_of(stereo.begin() + 24, stereo.end(), [](float s) { return s == 0.0f; }));
    EXPECT_NE(stereo[23], 0.0f); // frame 2944 and its neighbours
}

TEST(WavePlayer, AMissingFileShowsOneMessageAndRendersSilence)
{
    TempFolder folder;
    PlayerRig f;
    const std::string name = (folder / "nowhere.wav").string();
    f.Play(name);
    const auto out = f.rig.Run(256, f.left);
    for (float s : out)
        ASSERT_EQ(s, 0.0f);

    std::wstring expected =
        L"Wave Player : Can't open: " + utf8ToWide(name) + L". Check: filename is correct, check it's a WAVE file";
    if (BundleInfo::instance().isEditor)
        expected += L", check your directory settings (Audio/Preferences).";
    auto messages = f.Messages();
    // One message for the whole run: the player does not report the failure again in each block.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, expected);
    EXPECT_TRUE(f.player->sleeping);

    // Another name that fails shows its own message; an empty name is silence without one.
    f.Play(name + "x", f.rig.master.sampleClock);
    f.rig.Run(64);
    EXPECT_EQ(f.Messages().size(), 2u);
    f.Play("", f.rig.master.sampleClock);
    f.rig.Run(64);
    EXPECT_EQ(f.Messages().size(), 2u);
}

// A sample another process reads while it is played holds nothing up. One another run or program
// keeps writing past a reader's wait (here 50 ms) is not played as silence: the render fails,
// saying why, and is asked to stop.
TEST(WavePlayer, AFileAWriterHoldsPastTheReadersWaitFailsTheRunInsteadOfPlayingSilence)
{
    TempFolder folder;
    folder.write("held.wav", pcm16File(tone(2000)));
    const std::string name = (folder / "held.wav").string();
    const std::wstring reason =
        L"Can't play '" + utf8ToWide(name) + L"': another run or program has been writing it for longer than 50 ms";
    for (const short held : {F_RDLCK, F_WRLCK})
    {
        SCOPED_TRACE(held == F_RDLCK ? "read lock" : "write lock");
        const int other = ::open(name.c_str(), (held == F_RDLCK ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        ASSERT_GE(other, 0);
        // Zeroed, as open file description locks require l_pid to be 0, and l_len 0 stretches the
        // lock to the end of the file.
        struct flock whole = {};
        whole.l_type = held;
        whole.l_whence = SEEK_SET;
        // This kind of lock belongs to the open file description and not to the process. So it
        // stands against the player's own open in this same process, where a classic F_SETLK lock
        // would not.
        ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &whole), 0);
        wb::platform::setOpenFileLockBoundForTests(std::chrono::milliseconds(50));
        PlayerRig f;
        f.Play(name);
        const auto out = f.rig.Run(256, f.left);
        // Set back before the checks, because an ASSERT that fails leaves the test at once and the
        // bound would stay for later tests.
        wb::platform::setOpenFileLockBoundForTests(std::chrono::milliseconds(0));
        ::close(other);
        const float peak = std::abs(
            *std::max_element(out.begin(), out.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }));
        if (held == F_RDLCK)
        {
            EXPECT_GT(peak, 0.3f);
            EXPECT_TRUE(runFailures(f.rig.master.shell.queue).empty());
            EXPECT_TRUE(f.Messages().empty());
            EXPECT_EQ(f.rig.master.shell.restartRequests, 0);
            continue;
        }
        EXPECT_EQ(runFailures(f.rig.master.shell.queue), std::vector<std::wstring>{reason});
        const auto messages = f.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, L"Wave Player : " + reason);
        EXPECT_EQ(f.rig.master.shell.restartRequests, 1);
    }
}

TEST(WavePlayer, RefusedFilesShowTheReadersReason)
{
    TempFolder folder;
    folder.write("four.wav", riff({chunk("fmt ", fmtPayload(1, 4, 44100, 16)), chunk("data", pcm16(tone(100, 4)))}));
    // Format tag 3 is floating point, here with 64-bit samples. The data chunk holds bytes enough
    // for eight of them, so it is the format that is refused and not an empty file.
    folder.write("float64.wav",
                 riff({chunk("fmt ", fmtPayload(3, 1, 44100, 64)), chunk("data", std::string(64, 'x'))}));
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"four.wav", L"Wave Player : Multichannel WAVE file format is not supported"},
        {"float64.wav",
         L"Wave Player : This WAVE file format is not supported.  Convert it to 16 bit uncompressed mono or stereo."},
    };
    for (const auto& [file, message] : cases)
    {
        SCOPED_TRACE(file);
        PlayerRig f;
        f.Play((folder / file).string());
        const auto out = f.rig.Run(128, f.left);
        for (float s : out)
            ASSERT_EQ(s, 0.0f);
        const auto messages = f.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, message);
    }
}

TEST(WavePlayer, TheSameNameAgainChangesNothing)
{
    TempFolder folder;
    folder.write("tone.wav", pcm16File(tone(3000)));
    PlayerRig f;
    const std::string path = (folder / "tone.wav").string();
    f.Play(path);
    const auto first = f.rig.Run(512, f.left);
    f.Play(path, f.rig.master.sampleClock);
    const auto second = f.rig.Run(512, f.left);
    // Still playing on from where it was, not restarted.
    EXPECT_NEAR(second[0], 0.5f * tone(3000)[512] / 32768.0f, 1e-6f);
    // first[0] is frame 0, where the sine is 0; frame 512 is 12 frames into a period and is not. A
    // restart would make the two equal.
    EXPECT_NE(second[0], first[0]);
}

TEST(WavePlayer, A24BitSoxFilePlaysWithTheSamePolarityAsA16BitOne)
{
    TempFolder folder;
    std::vector<std::vector<float>> played;
    for (int bits : {16, 24})
    {
        const std::string path = (folder / ("tone" + std::to_string(bits) + ".wav")).string();
        // -D turns dither off, so both depths hold the same tone but for rounding. wavpcm keeps
        // the header plain PCM, where sox would otherwise write the extensible form for 24 bits.
        const std::string command = "sox -D -n -r 44100 -c 1 -b " + std::to_string(bits) + " -t wavpcm '" + path +
                                    "' synth 0.05 sine 441 vol 0.5 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << "sox is needed for this test";
        PlayerRig f;
        f.Play(path);
        played.push_back(f.rig.Run(1024, f.left));
    }
    // Frame 25 is the first crest: 0.5 from sox, halved by the player to 0.25. The sign is checked
    // here, as two files inverted alike would pass the comparison below.
    EXPECT_GT(played[0][25], 0.2f);
    EXPECT_GT(played[1][25], 0.2f);
    for (size_t i = 0; i < 1024; ++i)
        ASSERT_NEAR(played[0][i], played[1][i], 1e-4f) << i;
}
} // namespace

namespace
{
// The same file plays to the same samples whatever the engine's block size.
class WavePlayerBlockSizes : public ::testing::TestWithParam<int32_t>
{
};

TEST_P(WavePlayerBlockSizes, PlaybackDoesNotDependOnTheBlockSize)
{
    TempFolder folder;
    const auto samples = tone(900, 2);
    folder.write("stereo.wav", pcm16File(samples, 2));
    PlayerRig f(true, GetParam());
    f.rig.source->SetLevel(f.pitch, 0.5f, 0);
    // The gate rises inside a block of 63, 64 or 441 samples, so playback has to start at the
    // exact sample and not at the block's edge.
    f.rig.source->Stream(f.gate, [](int64_t t) { return t >= 37 ? 1.0f : -1.0f; });
    f.Play((folder / "stereo.wav").string());
    const auto out = f.rig.Run(1000, {f.left, f.right});
    for (size_t i = 0; i < 1000; ++i)
    {
        const bool playing = i >= 37 && i < 37 + 900;
        // Wraps round for i below 37, as size_t has no negative values; the conditionals below
        // read the samples only while playing.
        const size_t frame = i - 37;
        ASSERT_NEAR(out[0][i], playing ? 0.5f * samples[2 * frame] / 32768.0f : 0.0f, 1e-6f) << i;
        ASSERT_NEAR(out[1][i], playing ? 0.5f * samples[2 * frame + 1] / 32768.0f : 0.0f, 1e-6f) << i;
    }
    const auto events = f.rig.probe->EventsOf(f.watchedLeft);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].time, 37);
    EXPECT_EQ(events.back().time, 37 + 900);
}

INSTANTIATE_TEST_SUITE_P(Blocks, WavePlayerBlockSizes, ::testing::Values(1, 63, 64, 441));
} // namespace

TEST(WavePlayer, TheFileNameIsResolvedByTheShellAsAWaveFile)
{
    TempFolder folder;
    folder.write("tone.wav", pcm16File(tone(3000)));
    PlayerRig f;
    // The player is given only the bare name below, so finding the file rests on the folder the
    // shell puts before it.
    f.rig.master.shell.resolveFolder = utf8ToWide((folder / "").string());
    f.Play("tone.wav");
    const auto out = f.rig.Run(512, f.left);
    EXPECT_EQ(f.rig.master.shell.resolvedExtension, L"wav");
    EXPECT_NEAR(out[100], 0.5f * tone(3000)[100] / 32768.0f, 1e-6f);
    EXPECT_TRUE(f.Messages().empty());
}

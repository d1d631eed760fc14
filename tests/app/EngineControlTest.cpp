// Engine control: the application renders its document through the runtime on the null device,
// reports what ends a run badly, and bounds the wait for an engine that never finishes.

#include "AppTestSupport.h"

#include "app/WirebenchApp.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CPlug4.h"
#include "document/CUG.h"
#include "document/IPlug.h"
#include "document/WirebenchDoc.h"
#include "engine/EngineModuleRegistration.h"
#include "engine/IO_None.h"
#include "engine/SynthRuntime_editor.h"
#include "engine/UPlug.h"
#include "engine/ug_base.h"
#include "moduledb/ModuleRegistry.h"

#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <iterator>
#include <string>

using namespace apptest;
using namespace wbtest;

namespace
{
// An application with a new document and the null device, its console output captured.
struct Rendering
{
    // The null device is added before any other, so the tests can take the first device for it.
    // Capturing starts last and leaves the output of the setup out.
    Rendering()
    {
        application.dialogsToConsole = true;
        application.GetEngine().AddDevice(std::make_unique<IO_None>());
        application.NewDocument();
        EXPECT_TRUE(application.GetDocument()->NewDocument()); // the master container
        testing::internal::CaptureStdout();
    }
    // Stops the engine before any member is destroyed. An unread capture has to be ended here,
    // because GoogleTest allows one capture of the standard output at a time and the next test
    // starts its own.
    ~Rendering()
    {
        application.StopSoundEngine();
        if (!captured)
            testing::internal::GetCapturedStdout();
    }
    std::string Output()
    {
        // Tells the destructor that the capture is over. Reading ends it, so this can be called
        // once for each object, and later output goes to the console.
        captured = true;
        return testing::internal::GetCapturedStdout();
    }
    CContainer* Master() { return application.GetDocument()->GetMasterContainer(); }
    CUG* Add(const std::wstring& type)
    {
        CUG* module = Master()->AddModule(256, type, -1, {100, 100});
        // Records a failure but still returns the null pointer; tests that might get one check it
        // themselves before use.
        EXPECT_NE(module, nullptr);
        return module;
    }
    // Returns nothing because it uses fatal assertions, and these leave this helper alone: the
    // test itself goes on. A wrong output name ends here as well, since the cast of a null pointer
    // gives null.
    void Connect(CUG* from, const std::wstring& out, CUG* to, const std::wstring& in)
    {
        auto* source = dynamic_cast<CPlug4*>(from->GetPlugByName(out));
        IPlug* destination = to->GetPlugByName(in);
        ASSERT_TRUE(source && destination);
        std::wstring message;
        ASSERT_TRUE(source->CanConnect(destination, message));
        ASSERT_NE(source->Connect(destination, -1), nullptr);
    }
    // The time limit is passed as text in seconds. "0" records until something else ends the
    // render.
    CUG* Recorder(const std::filesystem::path& path, const std::wstring& seconds)
    {
        CUG* recorder = Add(L"Wave Recorder");
        recorder->GetPlugByName(L"File Name")->SetDefault(path.wstring());
        recorder->GetPlugByName(L"Time Limit")->SetDefault(seconds);
        return recorder;
    }

    // Declared ahead of the application, so the folders are still there while it is being
    // destroyed.
    AppFolders folders;
    WirebenchApp application;
    bool captured = false;
};
} // namespace

// Renders half a second and then recomputes the tone here, comparing the file sample by sample and
// exactly.
TEST(EngineControl, RendersTheToneToAWaveFileThroughTheAudioThread)
{
    Rendering r;
    const auto path = r.folders.temp / "tone.wav";
    CUG* tone = r.Add(L"1 KHz Tone");
    CUG* recorder = r.Recorder(path, L"0.5");
    r.Connect(tone, L"Signal Out", recorder, L"Left (Mono)");
    r.application.GetRuntime().setDeterministic();
    // The rate is set before the start, so that the run takes it up; half a second then makes
    // 24000 samples.
    r.application.SetSampleRate(48000.0f);
    r.application.RestartEngine();
    EXPECT_TRUE(r.application.IsEngineRunning());
    // The minute is a bound, not a duration: the recorder's time limit ends the run, and true
    // means that it finished by itself.
    EXPECT_TRUE(r.application.WaitWhileEngineRuns(std::chrono::seconds(60)));
    r.application.StopSoundEngine();
    EXPECT_FALSE(r.application.IsEngineRunning());
    const std::string printed = r.Output();
    EXPECT_NE(printed.find("Wave Recorder: Writing to file: " + path.string() + "\n"), std::string::npos) << printed;

    const std::string bytes = fileBytes(path);
    // A plain WAV header takes 44 bytes. It has to be there before the rate at byte 24 and the
    // data length at byte 40 are read.
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(u32(bytes, 24), 48000u);
    // 0.5 s at 48000 gives N = 24000, so 23999 frames of 2 bytes make 47998 bytes of sound.
    EXPECT_EQ(u32(bytes, 40), 23999u * 2); // N - 1 frames
    ASSERT_EQ(bytes.size(), 44u + 23999 * 2);
    double angle = 0.0;
    // A full turn times 1000 Hz, divided by the rate: about 0.1309 radians for each sample, or 48
    // samples for each cycle.
    const double step = 6283.1853071795858 / 48000.0;
    for (size_t i = 0; i < 23999; ++i)
    {
        // Advances before the sine is taken, so the first sample is not 0: sin(0.1309) * 0.5 *
        // 32767 is about 2138.5, which the cast below cuts to 2138.
        angle += step;
        // The angle adds up in double but goes through the sine as float. An exact comparison
        // needs this rounding, and a sine in double could differ in the last step.
        const float x = std::sin(static_cast<float>(angle)) * 0.5f;
        if (angle > 6.283185307179586)
            angle -= 6.283185307179586;
        int16_t sample = 0;
        // Copied byte by byte, because a position in a string need not be aligned for a 16-bit
        // read.
        std::memcpy(&sample, bytes.data() + 44 + 2 * i, 2);
        ASSERT_EQ(sample, static_cast<int16_t>(x * 32767.0f)) << i;
    }
    EXPECT_TRUE(r.application.GetEngine().GetLastError().empty());
}

// Joins two modules in a ring and checks that building fails, with the reason both printed and
// kept as the last error.
TEST(EngineControl, AFeedbackLoopIsReportedAndNothingRuns)
{
    Rendering r;
    // Two modules fed by each other.
    CUG* first = r.Add(L"Ceil");
    CUG* second = r.Add(L"Ceil");
    ASSERT_TRUE(first && second);
    // Relies on these modules having their input as the first plug and their output as the last.
    r.Connect(first, first->GetPlug(first->GetPlugCount() - 1)->GetName(), second, second->GetPlug(0)->GetName());
    r.Connect(second, second->GetPlug(second->GetPlugCount() - 1)->GetName(), first, first->GetPlug(0)->GetName());
    r.application.RestartEngine();
    EXPECT_FALSE(r.application.IsEngineRunning());
    // With no engine running there is nothing to wait for, so this gives true although the start
    // failed.
    EXPECT_TRUE(r.application.WaitWhileEngineRuns(std::chrono::seconds(5)));
    const std::string printed = r.Output();
    EXPECT_NE(printed.find("This patch contains a FEEDBACK path"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Run(): Failed to BuildSynth()"), std::string::npos) << printed;
    EXPECT_NE(r.application.GetEngine().GetLastError().find(L"FEEDBACK"), std::wstring::npos);
    EXPECT_NE(printed.find("(highlighted in red)"), std::string::npos) << printed;
}

TEST(EngineControl, TheLoopStaysHighlightedUntilTheNextRun)
{
    Rendering r;
    CUG* first = r.Add(L"Ceil");
    CUG* second = r.Add(L"Ceil");
    ASSERT_TRUE(first && second);
    IPlug* firstOut = first->GetPlug(first->GetPlugCount() - 1);
    IPlug* secondOut = second->GetPlug(second->GetPlugCount() - 1);
    r.Connect(first, firstOut->GetName(), second, second->GetPlug(0)->GetName());
    r.Connect(second, secondOut->GetName(), first, first->GetPlug(0)->GetName());
    r.application.RestartEngine();
    ASSERT_FALSE(r.application.IsEngineRunning());
    // Each output has a single connection, so the front one is the wire made above.
    CLine2* forward = firstOut->GetConnections().front();
    CLine2* back = secondOut->GetConnections().front();
    // Tests the one bit a failed run sets. The feedback paths shown from the editor use 2, so the
    // value is masked and not compared whole.
    EXPECT_EQ(forward->GetHighlightFlags() & 1, 1);
    EXPECT_EQ(back->GetHighlightFlags() & 1, 1);
    EXPECT_FALSE(r.application.highlightedPath.empty());

    // Break the loop: the next run clears what is left of the highlight and runs.
    r.Master()->SetAllSelected(false);
    // With everything else deselected, the delete takes this wire alone. The pointer must not be
    // used after that, while the forward wire stays and is checked below.
    back->SetSelected(true);
    ASSERT_TRUE(r.Master()->DeleteSelectedObjects());
    r.application.RestartEngine();
    EXPECT_TRUE(r.application.IsEngineRunning());
    EXPECT_EQ(forward->GetHighlightFlags(), 0);
    EXPECT_EQ(first->GetHighlightFlags(), 0);
    EXPECT_TRUE(r.application.highlightedPath.empty());
    r.application.StopSoundEngine();
}

// Shows that the two kinds of highlight do not disturb each other: -2 leaves the wire at 2, and -3
// brings it to 0.
TEST(EngineControl, FeedbackPathsFromTheEditorUseFlag2AndClearSeparately)
{
    Rendering r;
    CUG* first = r.Add(L"Ceil");
    CUG* second = r.Add(L"Ceil");
    ASSERT_TRUE(first && second);
    IPlug* firstOut = first->GetPlug(first->GetPlugCount() - 1);
    r.Connect(first, firstOut->GetName(), second, second->GetPlug(0)->GetName());
    // Handles that name nothing are left out.
    r.application.ShowFeedbackPath({first->GetHandle(), 999999, second->GetHandle()});
    CLine2* wire = firstOut->GetConnections().front();
    EXPECT_EQ(wire->GetHighlightFlags(), 2);
    r.application.HighlightModulePath(-2, nullptr); // clears the run's bit only
    EXPECT_EQ(wire->GetHighlightFlags(), 2);
    EXPECT_TRUE(r.application.HighlightModulePath(-3, nullptr));
    EXPECT_EQ(wire->GetHighlightFlags(), 0);
    EXPECT_TRUE(r.application.highlightedPath.empty());
}

namespace
{
// A module whose first block does not end until the test lets it: an engine that hangs.
std::atomic<bool> stallHeld{false};
// The name under which the module is registered, added to the document and removed again; the
// three must agree.
const wchar_t* const stallType = L"test: stall";

class StallModule : public ug_base
{
public:
    StallModule() { SetProcessRoutine(&StallModule::Render); }
    static ug_base* CreateInstance() { return new StallModule(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListPins(InterfaceObjectArray& pins) override
    {
        // The module's one pin, a sample output, which is why the render routine finds its buffer
        // in plugs[0].
        AddInterfaceObject(pins, nullptr, L"Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
    }
    void Render(int32_t start, int32_t count)
    {
        // Holds the audio thread inside a block until the flag is cleared. Whoever sets the flag
        // must clear it again, or the engine can never be stopped. The short sleep keeps the wait
        // from using up a processor.
        while (stallHeld.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        float* out = plugs[0]->GetSamplePtr();
        // Fills just the stretch of the buffer asked for, from start to start + count, with
        // silence.
        std::fill(out + start, out + start + count, 0.0f);
    }
};

// Keeps the test module registered for as long as this object lives, so other tests do not find it
// in the registry.
struct StallType
{
    StallType() { registerModuleNamed(stallType, L"Stall", L"Test", &StallModule::CreateInstance, 0x100); }
    ~StallType() { ModuleRegistry::instance().removeModule(stallType); }
};
} // namespace

TEST(EngineControl, AnEngineThatRendersNothingIsStoppedAndItsRecordingsKeepTheEarlierFiles)
{
    // Comes before the application and is destroyed after it, so the type stays registered while
    // modules of it exist.
    const StallType type;
    Rendering r;
    // A folder of its own, so that the last check can list it and notice any file left beside the
    // two recordings.
    const auto takes = r.folders.temp.path() / "takes";
    std::filesystem::create_directories(takes);
    const auto first = takes / "first.wav";
    const auto second = takes / "second.wav";
    // Earlier recordings of the same names: a run cut short must not replace them.
    const std::string earlier("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0"
                              "data\0\0\0\0",
                              44);
    // Each unnamed stream closes within its own statement, so both files are complete on disk
    // before the engine starts.
    for (const auto& path : {first, second})
        std::ofstream(path, std::ios::binary) << earlier;
    CUG* stall = r.Add(stallType);
    ASSERT_NE(stall, nullptr);
    for (const auto& path : {first, second})
        r.Connect(stall, L"Out", r.Recorder(path, L"10"), L"Left (Mono)");

    // Set before the start, so that the very first block already hangs.
    stallHeld.store(true);
    r.application.RestartEngine();
    ASSERT_TRUE(r.application.IsEngineRunning());
    // Once the wait gives up on the engine (the run is marked failed), the engine may go on, so that
    // it can stop.
    std::thread release(
        [&runtime = r.application.GetRuntime()]
        {
            // The two minutes are a way out: if the run were never marked as failed, the flag
            // would still be cleared and the join below would return.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!runtime.HasRunFailed() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stallHeld.store(false);
        });
    // This call is what marks the run as failed, and the helper thread waits for that, so the join
    // has to come after it. No fatal assertion may stand between the thread's start and its join,
    // because destroying a thread that is not joined ends the program.
    const bool finished = r.application.WaitWhileEngineRuns(std::chrono::milliseconds(300));
    release.join();
    EXPECT_FALSE(finished);
    EXPECT_FALSE(r.application.IsEngineRunning());
    EXPECT_EQ(r.application.GetEngine().GetLastError(),
              L"render did not finish: the engine rendered nothing for 300 ms");
    // Ends the capture, so the messages of the checks below reach the console.
    r.Output();
    for (const auto& path : {first, second})
        EXPECT_TRUE(fileBytes(path) == earlier)
            << path << " now holds " << std::filesystem::file_size(path) << " bytes";
    EXPECT_EQ(wbtest::namesIn(takes), (std::set<std::string>{"first.wav", "second.wav"}));
}

// A render whose recorders all record until something else ends it is refused as they start: the
// runtime fails the run before anything is recorded and the engine stops by itself, whether the main
// thread looks meanwhile or not (a loaded machine may not let it); the wait answers with the reason.
TEST(EngineControl, ARenderNothingEndsStopsAsItsRecordersStartAndRecordsNothing)
{
    Rendering r;
    const auto takes = r.folders.temp.path() / "takes";
    std::filesystem::create_directories(takes);
    const auto path = takes / "endless.wav";
    // A complete header with no samples after it. The length of 44 has to be given, because the
    // bytes contain zeros and the text would otherwise end at the first one.
    const std::string earlier("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0"
                              "data\0\0\0\0",
                              44);
    std::ofstream(path, std::ios::binary) << earlier;
    // The limit of 0 makes this the one recorder in the patch, and one that never ends by itself.
    r.Connect(r.Add(L"1 KHz Tone"), L"Signal Out", r.Recorder(path, L"0"), L"Left (Mono)");
    SynthRuntime_editor& runtime = r.application.GetRuntime();
    // Set before the start, because the decision is made while the recorders start.
    runtime.refuseEndlessRuns(true);
    // A recording that went on would soon fail for its size, and say so.
    const wbtest::FileSizeLimit limit;
    // 4 << 20 is 4194304 bytes, room for about two million 16-bit samples.
    wbtest::FileSizeLimit::set(4 << 20);
    r.application.RestartEngine();
    ASSERT_TRUE(r.application.IsEngineRunning());
    // The main thread does not look: the engine ends by itself, or the test gives up on it.
    bool ended = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for the thread in steps of 100 ms and leaves the application's own wait out on
    // purpose, to show that the engine ends without it.
    while (!ended && std::chrono::steady_clock::now() < giveUp)
        ended = runtime.waitForAudioThreadEnd(std::chrono::milliseconds(100));
    EXPECT_TRUE(ended) << "the engine went on";
    EXPECT_TRUE(runtime.HasRunFailed());
    // The engine has already ended here, yet the wait must still answer false, because the run
    // failed.
    EXPECT_FALSE(r.application.WaitWhileEngineRuns(std::chrono::seconds(60)));
    EXPECT_EQ(r.application.GetEngine().GetLastError(),
              L"nothing ends the render: no Wave Recorder that records in it has a Time Limit of one sample or more "
              L"(a Time Limit of 0 records until something else ends the render, and a recorder with an empty File "
              L"Name records nothing)");
    EXPECT_EQ(r.application.GetEngine().GetRunFailure(), L"") << "the recorder wrote until it failed";
    runtime.refuseEndlessRuns(false);
    r.application.StopSoundEngine();
    r.Output();
    EXPECT_TRUE(fileBytes(path) == earlier) << "it now holds " << std::filesystem::file_size(path) << " bytes";
    EXPECT_EQ(wbtest::namesIn(takes), (std::set<std::string>{"endless.wav"}));
}

// A device is present, so the absent document is the one thing that keeps the engine from
// starting.
TEST(EngineControl, WithoutADocumentNothingStartsAndTheWaitReturnsAtOnce)
{
    AppFolders folders;
    WirebenchApp application;
    application.GetEngine().AddDevice(std::make_unique<IO_None>());
    application.RestartEngine();
    EXPECT_FALSE(application.IsEngineRunning());
    EXPECT_TRUE(application.WaitWhileEngineRuns(std::chrono::milliseconds(1)));
}

namespace
{
// A second device with one output of the given name; it is never run.
class NamedDevice : public IO_base
{
public:
    explicit NamedDevice(std::wstring name) : name_(std::move(name)) {}
    // Counts each call but adds the output once. Listing again therefore makes no duplicates and
    // leaves pointers to the entry valid.
    void ListOutputs() override
    {
        ++listed;
        if (outputsListed_)
            return;
        outputsListed_ = true;
        outputs_.push_back(std::make_unique<IO_output_info>(name_, name_, this));
    }
    int GetSampleRate() override { return sampleRate_.load(); }
    int GetBlockSize() override { return 96; }
    int GetTimingValue() override { return 0; }
    // Returns at once, since the tests ask which device is chosen and never need it to play.
    void Run() override {}

    int listed = 0;

private:
    std::wstring name_;
};
} // namespace

TEST(EngineControl, TheAudioOutDeviceSettingNamesAnOutputOfTheDevices)
{
    Rendering r;
    auto owned = std::make_unique<NamedDevice>(L"Test Out");
    // Taken before the ownership moves to the engine; afterwards the unique pointer is empty.
    NamedDevice* named = owned.get();
    r.application.GetEngine().AddDevice(std::move(owned));
    IO_base* none = r.application.GetEngine().GetDevices().front().get();

    const std::vector<IO_output_info*> entries = r.application.ListAudioDevices();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->GetName(), L"<none>");
    EXPECT_EQ(entries[0]->GetDevice(), none);
    EXPECT_EQ(entries[1]->GetName(), L"Test Out");
    EXPECT_EQ(entries[1]->GetDevice(), named);
    EXPECT_EQ(named->listed, 1); // each listing refreshes the device's own list

    // The name has to match exactly: a different case, a trailing space or an empty name finds no
    // device.
    const std::pair<const wchar_t*, IO_base*> cases[] = {
        {L"Test Out", named}, {L"<none>", none}, {L"test out", nullptr}, {L"Test Out ", nullptr}, {L"", nullptr}};
    for (const auto& [name, device] : cases)
    {
        r.application.settings.audioOutDevice = name;
        EXPECT_EQ(r.application.FindAudioOutDevice(), device) << std::string(name, name + wcslen(name));
    }
    // One listing came from ListAudioDevices and one from each of the five searches, which refresh
    // the list even when nothing matches.
    EXPECT_EQ(named->listed, 1 + 5);
}

// Reads the choice off the sample rates: the device a build picks takes on the application's rate,
// and the other keeps what it had.
TEST(EngineControl, APatchThatPlaysSoundRunsOnTheNamedDeviceAndAnyOtherOnTheFirst)
{
    Rendering r;
    auto owned = std::make_unique<NamedDevice>(L"Test Out");
    NamedDevice* named = owned.get();
    r.application.GetEngine().AddDevice(std::move(owned));
    IO_base* none = r.application.GetEngine().GetDevices().front().get();
    r.application.settings.audioOutDevice = L"Test Out";
    r.application.SetSampleRate(48000.0f);

    // Nothing in the patch plays or records sound: the first device.
    r.Add(L"1 KHz Tone");
    r.application.GetEngine().BuildSynth();
    EXPECT_EQ(none->GetSampleRate(), 48000);
    // Still -1, the value from before any build has used this device.
    EXPECT_EQ(named->GetSampleRate(), -1);

    r.Add(L"Sound Out");
    // A second rate, so that the 48000 left on the first device shows that this build did not
    // touch it.
    r.application.SetSampleRate(44100.0f);
    r.application.GetEngine().BuildSynth();
    EXPECT_EQ(named->GetSampleRate(), 44100);
    EXPECT_EQ(none->GetSampleRate(), 48000);
    // Drops the engine that was built but never started.
    r.application.GetRuntime().discardEngine();
}

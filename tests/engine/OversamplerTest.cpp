// Containers run by an oversampler: the build, the inner clocks and chunks, signals across the
// edge, events across the edge, static inputs and the latency the oversampler reports.

#include "TestModules.h"

#include "core/NumberUtils.h"
#include "engine/EmptyPatchManager.h"
#include "engine/EngineModuleRegistration.h"
#include "engine/ModuleMonitor.h"
#include "engine/Voice.h"
#include "engine/ug_container.h"
#include "engine/ug_oversampler.h"
#include "engine/ug_oversampler_io.h"
#include "engine/ug_patch_param_setter.h"
#include "moduledb/InterfaceObjectArray.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"
#include "moduledb/PinFlags.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <numbers>
#include <string>

using namespace wbtest;

namespace
{
// A source whose output follows a function of the sample time and announces its streaming state
// at chosen times.
class SignalSource : public RecordingModule
{
public:
    // Create() returns a fresh object through this constructor, so it starts with no signal and
    // with ST_RUN announced at time 0. Tests set the signal on the built module, found by handle,
    // before the engine starts.
    SignalSource() { SetProcessRoutine(&SignalSource::Generate); }
    ug_base* Create() override { return new SignalSource(); }
    void ListPins(InterfaceObjectArray& pins) override
    {
        AddInterfaceObject(pins, nullptr, L"Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
    }
    // Fills one chunk of the output. The buffer position comes from offset and the sample time
    // from clock, and the two are kept apart: with clock 96, offset 0 and 96 frames, out[0] is the
    // value at time 96.
    void Generate(int32_t offset, int32_t frames)
    {
        float* out = plugs[0]->GetSamplePtr() + offset;
        for (int32_t j = 0; j < frames; ++j)
        {
            // clock already stands at the first frame of this call, so offset must not be added
            // again. Doing so would shift the signal whenever a chunk starts in the middle of a
            // block.
            const int64_t t = clock + j;
            // The state goes out with the exact sample time it belongs to, even when that falls in
            // the middle of a chunk. An entry is sent only when its own time is rendered, so one
            // added for a time already past is never announced.
            if (const auto it = states.find(t); it != states.end())
                plugs[0]->TransmitState(t, it->second);
            // An empty std::function would throw when called, so a source without a signal writes
            // zeros.
            out[j] = signal ? signal(t) : 0.0f;
        }
    }
    std::function<float(int64_t)> signal;
    // The default announces a running signal at time 0 and nothing later. A test that wants the
    // engine to treat a stretch as constant has to add an entry for it, since a constant signal
    // alone sends no state.
    std::map<int64_t, uint8_t> states{{0, ST_RUN}};
};

// Records every sample of its audio input, by sample time.
class SignalSink : public RecordingModule
{
public:
    SignalSink() { SetProcessRoutine(&SignalSink::Record); }
    ug_base* Create() override { return new SignalSink(); }
    void ListPins(InterfaceObjectArray& pins) override
    {
        AddInterfaceObject(pins, nullptr, L"In", DR_IN, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
    }
    void Record(int32_t offset, int32_t frames)
    {
        // The call itself is logged beside the samples. SignalCopy records through this same
        // method, which is how the chunk test sees the clocks, offsets and lengths of the inner
        // calls.
        renders.push_back({clock, offset, frames});
        const float* in = plugs[0]->GetSamplePtr();
        // With no input buffer a NaN is stored for each frame. The sample count stays right, while
        // comparisons with an expected value fail, because NaN equals nothing.
        for (int32_t j = 0; j < frames; ++j)
            samples.push_back(in ? in[offset + j] : NAN);
    }
    std::vector<float> samples;
};

// Copies its input to its output and passes the streaming state on.
class SignalCopy : public SignalSink
{
public:
    // The SignalSink constructor runs first and installs Record as the routine. This call replaces
    // it with Copy; without it the module would record its input and never write its output.
    SignalCopy() { SetProcessRoutine(&SignalCopy::Copy); }
    ug_base* Create() override { return new SignalCopy(); }
    void ListPins(InterfaceObjectArray& pins) override
    {
        AddInterfaceObject(pins, nullptr, L"In", DR_IN, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
    }
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override
    {
        // The base class sees the change first, so a copy can be asked for its recorded changes
        // just like a sink.
        RecordingModule::OnPlugStateChange(time, plug, state);
        // A state other than ST_RUN goes on as ST_ONE_OFF, with its time unchanged. Without this
        // the modules after the copy would not learn that the signal has stopped, and the test of
        // the constant input needs the out-module to go quiet.
        plugs[1]->TransmitState(time, state == ST_RUN ? ST_RUN : ST_ONE_OFF);
    }
    void Copy(int32_t offset, int32_t frames)
    {
        // The input is recorded before it is copied. As the output equals the input, samples also
        // holds what this copy sends on, which the test of the polyphonic container relies on when
        // it sums the voices.
        Record(offset, frames);
        const float* in = plugs[0]->GetSamplePtr() + offset;
        std::copy(in, in + frames, plugs[1]->GetSamplePtr() + offset);
    }
};

// A float input and a float output, for value events.
class ValuePins : public RecordingModule
{
public:
    ug_base* Create() override { return new ValuePins(); }
    // Picks the values for pin 0 out of the event stream, then hands every event to the base
    // class, so handled stays complete. In a set-pin event parm1 is the pin index and parm2 the
    // payload size in bytes; a payload of another size than a float is not decoded.
    void HandleEvent(EngineEvent* e) override
    {
        if (e->eventType == UET_EVENT_SETPIN && e->parm1 == 0 && e->parm2 == static_cast<int32_t>(sizeof(float)))
        {
            float value = 0.0f;
            // The payload is raw bytes, so it is copied into a float instead of being read through
            // a cast pointer.
            std::memcpy(&value, e->Data(), sizeof(value));
            values.push_back(value);
        }
        RecordingModule::HandleEvent(e);
    }
    std::vector<float> values; // arriving on "Value In"
    // The order of the two calls fixes the pin indices: the input is pin 0 and the output pin 1.
    // The XML lines and plugs[1] in the tests depend on it.
    void ListPins(InterfaceObjectArray& pins) override
    {
        AddInterfaceObject(pins, nullptr, L"Value In", DR_IN, DT_FLOAT, L"", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"Value Out", DR_OUT, DT_FLOAT, L"", L"", 0, L"", nullptr);
    }
};

// An input bound to a patch parameter: the container it sits in gets a parameter setter, which
// takes the MIDI of the patch automator.
class ParameterPin : public RecordingModule
{
public:
    ug_base* Create() override { return new ParameterPin(); }
    void ListPins(InterfaceObjectArray& pins) override
    {
        // The parameterBound flag is what sets this pin apart from the plain float input of
        // ValuePins. The tests that expect a parameterSetter in the container use this module for
        // it.
        AddInterfaceObject(pins, nullptr, L"Value", DR_IN, DT_FLOAT, L"", L"", pinflag::parameterBound, L"", nullptr);
    }
};

// Records the MIDI reaching its one input.
class MidiTap : public RecordingModule
{
public:
    // This type has no ListPins and is not registered, so XML can't name it. A test creates it
    // directly and adds its MIDI input by hand.
    ug_base* Create() override { return new MidiTap(); }
    void HandleEvent(EngineEvent* e) override
    {
        if (e->eventType == UET_EVENT_MIDI)
        {
            const auto* bytes = static_cast<const uint8_t*>(e->Data());
            // The bytes are copied out together with the event's time, so the record does not
            // depend on the event living on after this call. parm2 is the message length in bytes:
            // a note-on gives three.
            midi.push_back({e->time, std::vector<uint8_t>(bytes, bytes + e->parm2)});
        }
        RecordingModule::HandleEvent(e);
    }
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> midi;
};

// Registers a module class under id, which also serves as its display name. The lambda captures
// nothing, because the class to build is fixed by the template argument.
template <class Module> void registerType(const wchar_t* id)
{
    auto type = std::make_unique<Module_Info>(
        id, id, L"Test", []() -> ug_base* { return new Module(); }, 0);
    // The pins are listed while type is still held here; after the move in the next statement the
    // pointer is null.
    listPinsFromDspInstance(*type);
    ModuleRegistry::instance().registerModule(std::move(type));
}

// Each Oversampled engine calls this, but the registry is one instance shared by the whole test
// program. The once_flag makes the second and later engines skip the registration, so no type is
// entered twice.
void registerSignalTypes()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       registerTestModuleTypes();
                       registerType<SignalSource>(L"Test Signal Source");
                       registerType<SignalSink>(L"Test Signal Sink");
                       registerType<SignalCopy>(L"Test Signal Copy");
                       registerType<ValuePins>(L"Test Value Pins");
                       registerType<ParameterPin>(L"Test Parameter Pin");
                   });
}

// Answers host controls 23 and 24 per container handle.
class OversamplingManager : public EmptyPatchManager
{
public:
    // Picks a table by host control, then looks up the handle. With rates {{20, 4}}, control 23 on
    // handle 20 gives 4, while handle 1 gets the caller's fallback. Other controls search the
    // empty table none and so get the fallback as well.
    int32_t GetHostControlValue(int32_t hostControl, int32_t moduleHandle, int32_t fallback) override
    {
        const auto& table = hostControl == 23 ? rates : hostControl == 24 ? filters : none;
        const auto it = table.find(moduleHandle);
        return it != table.end() ? it->second : fallback;
    }
    std::map<int32_t, int32_t> rates, filters, none;
};

// source 10 -> container 20 (IO Mod 21 -> copy 22 -> IO Mod 21) -> sink 30; container 20 runs at
// `factor` times the rate with output filter `filter`.
std::string throughContainer(const char* inside = R"(<Module Type="Test Signal Copy" Id="22"/>)",
                             const char* insideLines = R"(<Line From="21" FromPin="0" To="22" ToPin="0"/>
                                                         <Line From="22" FromPin="1" To="21" ToPin="1"/>)")
{
    // The two plugs of container 20 are addressed as pins 3 and 4, both by the outer lines and by
    // TiedToPinIdx. Each IO Mod pin has the direction opposite to the plug it is tied to: its pin
    // 0 is an output that carries the container's input inside, and its pin 1 is an input that
    // collects the container's output. Passing two empty strings leaves the IO Mod with no wires
    // inside.
    return std::string(R"(<Container Id="1"><Modules>
        <Module Type="Test Signal Source" Id="10"/>
        <Module Type="Test Signal Sink" Id="30"/>
        <Module Type="Container" Id="20">
          <Plugs>
            <Plug Direction="0" Datatype="5"/>
            <Plug Direction="1" Datatype="5"/>
          </Plugs>
          <Modules>
            <Module Type="IO Mod" Id="21"><Plugs>
              <Plug Direction="1" Datatype="5" TiedTo="20" TiedToPinIdx="3"/>
              <Plug Direction="0" Datatype="5" TiedTo="20" TiedToPinIdx="4"/>
            </Plugs></Module>)") +
           inside + R"(</Modules><Lines>)" + insideLines + R"(</Lines>
        </Module>
      </Modules><Lines>
        <Line From="10" FromPin="0" To="20" ToPin="3"/>
        <Line From="20" FromPin="4" To="30" ToPin="0"/>
      </Lines></Container>)";
}

struct Oversampled
{
    // Builds a complete engine but does not start it, so a test can still set signals, add pins or
    // wires and inspect the graph before calling Start. The order matters: types are registered
    // before the XML names them, and the patch manager is in place before the build and the
    // post-build passes run.
    Oversampled(const std::string& xml, int32_t factor, int32_t filter = 7, int32_t block = 96, float rate = 44100.0f,
                bool withAutomator = false, int32_t voices = 0)
        : master(block, rate)
    {
        registerSignalTypes();
        auto* top = new ug_container();
        master.topContainer.reset(top);
        top->audioMaster = &master;
        top->patchManagerContainer = top;
        auto manager = std::make_unique<OversamplingManager>();
        // The tables are filled while manager still owns the object. After the move below it is
        // null, and the patchManager member is all that still holds the tables.
        manager->rates = {{20, factor}};
        manager->filters = {{20, filter}};
        top->patchManager = std::move(manager);
        master.RegisterModule(top, 1);
        // Zero leaves the top container as constructed. A positive count makes it polyphonic with
        // that many voices and no reserve, and this comes before the build so that the modules are
        // made in a polyphonic container.
        if (voices > 0)
        {
            top->polyphonic = true;
            top->SetVoiceReserve(0);
            top->SetPolyphony(voices);
        }
        description.Parse(xml.c_str());
        // A constructor can't use ASSERT_*, which returns from the enclosing function with a
        // value. A parse error is therefore reported without stopping the construction.
        EXPECT_FALSE(description.Error()) << description.ErrorDesc();
        master.BuildFromXml(top, top, description.RootElement(), top, {});
        if (withAutomator)
            top->EnsurePatchAutomator();
        // The second pass comes after the first. An automator made on request above already exists
        // by then, so parameter setters can be routed to it during these passes.
        top->PostBuildStuff(true);
        top->PostBuildStuff_pass2();
    }

    // Returns null when the module found is of another type, since the cast fails, and a null from
    // FindModule stays null. Tests can thus use it to look up a module and check its type at once.
    template <class Module = ug_base> Module* Find(int32_t handle)
    {
        return dynamic_cast<Module*>(master.FindModule(handle));
    }
    // An oversampled container has the oversampler as its audioMaster, while one that runs at the
    // outer rate has another master. The cast then fails and the result is null, which is how
    // tests see that no oversampler was made.
    ug_oversampler* Oversampler()
    {
        auto* container = Find<ug_container>(20);
        return container ? dynamic_cast<ug_oversampler*>(container->audioMaster) : nullptr;
    }
    void Start() { master.Resume(); }
    // Renders frames samples in host blocks, the last one shortened to fit: Run(4410, 96) makes 45
    // calls of 96 and one of 90. Successive calls carry on from where the clock stands. hostBlock
    // must be above zero, or done would never advance.
    void Run(int64_t frames, int32_t hostBlock)
    {
        for (int64_t done = 0; done < frames; done += hostBlock)
            master.ProcessHostBlock(static_cast<int32_t>(std::min<int64_t>(hostBlock, frames - done)), nullptr, nullptr,
                                    0, 0);
    }

    FakeAudioMaster master;
    // The element passed to the build points into this document, so it is kept as a member beside
    // the engine.
    TiXmlDocument description;
};

// 100 Hz: a period of 441 samples, longer than any lag searched.
float sine(int64_t t, double frequency = 100.0, double rate = 44100.0)
{
    // The phase is computed in double from the absolute sample time, so the signal does not drift
    // over a long run and any sample can be checked by itself, also at t minus a lag. The default
    // arguments are not part of the function's type, so callers that need a one-argument signal
    // wrap it in a lambda.
    return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(t) / rate));
}

// A signal held at 0.3 from 1000 to 5000, a 100 Hz sine elsewhere.
float sineWithPause(int64_t t)
{
    // The signal jumps at both ends of the hold: from about 0.497 down to 0.3 at 1000, and from
    // 0.3 up to about 0.426 at 5000. The filters ring after each jump, so the checks leave a gap
    // behind it.
    return t >= 1000 && t < 5000 ? 0.3f : sine(t);
}

// The rendered output of a signal through a copy inside the container.
std::vector<float> render(
    int32_t factor, int32_t filter, int32_t block, int64_t frames,
    float (*signal)(int64_t) = [](int64_t t) { return sine(t); })
{
    // block is both the block size of the master and the host block of each call, so varying it
    // changes the two together. A fresh engine is built each time, and no filter state carries
    // over between renders.
    Oversampled engine(throughContainer(), factor, filter, block);
    engine.Find<SignalSource>(10)->signal = signal;
    engine.Start();
    engine.Run(frames, block);
    // The samples are copied into the return value before the engine, and the sink with it, is
    // destroyed.
    return engine.Find<SignalSink>(30)->samples;
}
} // namespace

TEST(Oversampler, BuildsANestedEngineAroundTheContainer)
{
    Oversampled engine(throughContainer(), 4);
    ug_oversampler* oversampler = engine.Oversampler();
    ASSERT_NE(oversampler, nullptr);
    auto* container = engine.Find<ug_container>(20);
    // The oversampler owns the container it wraps, while looking up handle 20 still finds that
    // same container.
    EXPECT_EQ(oversampler->container.get(), container);
    EXPECT_EQ(oversampler->parentContainer, engine.master.topContainer.get());
    EXPECT_EQ(oversampler->audioMaster, &engine.master);
    EXPECT_EQ(oversampler->factor, 4);
    // 4 x 44100 is 176400 for the oversampler and the module inside, while the source outside
    // stays at 44100.
    EXPECT_EQ(oversampler->GetSampleRate(), 176400.0f);
    EXPECT_EQ(engine.Find(22)->GetSampleRate(), 176400.0f);
    // The cast turns the oversampler into the interface type of audioMaster, so that two pointers
    // of the same type are compared.
    EXPECT_EQ(engine.Find(22)->audioMaster, static_cast<IWbAudioMaster*>(oversampler));
    EXPECT_EQ(engine.Find(10)->GetSampleRate(), 44100.0f);
    EXPECT_TRUE(messageBoxes(engine.master.shell.queue).empty());

    // One mirror pin per carried container pin, each standing for a boundary pin inside.
    ASSERT_EQ(oversampler->plugs.size(), 2u);
    EXPECT_EQ(oversampler->plugs[0]->direction, DR_IN);
    EXPECT_EQ(oversampler->plugs[1]->direction, DR_OUT);
    EXPECT_EQ(oversampler->InsidePlugFor(oversampler->plugs[0])->owner, oversampler->inModule);
    EXPECT_EQ(oversampler->InsidePlugFor(oversampler->plugs[1])->owner, oversampler->outModule);
    // The wires now run source -> mirror, in-module -> copy -> out-module, mirror -> sink.
    EXPECT_EQ(oversampler->plugs[0]->connections, std::vector<UPlug*>{engine.Find(10)->plugs[0]});
    // connections works in both directions: an input lists its sources and an output lists the
    // inputs it feeds. Mirror pin 1 is an output, so it lists the sink's input.
    EXPECT_EQ(oversampler->plugs[1]->connections, std::vector<UPlug*>{engine.Find(30)->plugs[0]});
    EXPECT_EQ(engine.Find(22)->plugs[0]->connections, std::vector<UPlug*>{oversampler->inModule->plugs[0]});
    EXPECT_EQ(engine.Find(22)->plugs[1]->connections, std::vector<UPlug*>{oversampler->outModule->plugs[0]});

    // Interpolator 13 x 4, elliptic output filter 4: (52 + 4) / 4 outer samples.
    EXPECT_EQ(oversampler->inModule->filterLatency, 52);
    EXPECT_EQ(oversampler->outModule->filterLatency, 4);
    EXPECT_EQ(oversampler->latency, 14);
}

// At 96000 Hz a requested factor of 4 becomes 2. A requested factor of 2 leaves nothing to
// oversample, so the container joins the outer engine and Oversampler() is null.
TEST(Oversampler, HighRatesReduceOrDropTheFactor)
{
    Oversampled twoAt96(throughContainer(), 2, 7, 96, 96000.0f);
    EXPECT_EQ(twoAt96.Oversampler(), nullptr);
    Oversampled fourAt96(throughContainer(), 4, 7, 96, 96000.0f);
    ASSERT_NE(fourAt96.Oversampler(), nullptr);
    EXPECT_EQ(fourAt96.Oversampler()->factor, 2);
}

TEST(Oversampler, InnerModulesRunInChunksAlignedToTheInnerBlock)
{
    Oversampled engine(throughContainer(), 4);
    engine.Start();
    engine.Run(96, 96);
    auto* copy = engine.Find<SignalCopy>(22);
    const std::vector<RenderCall> fourBlocks{{0, 0, 96}, {96, 0, 96}, {192, 0, 96}, {288, 0, 96}};
    // This check does not stop the test when it fails, so the loop below is limited to the shorter
    // of the two lists and never reads past the recorded calls.
    EXPECT_EQ(copy->renders.size(), 4u);
    for (size_t i = 0; i < std::min<size_t>(4, copy->renders.size()); ++i)
    {
        EXPECT_EQ(copy->renders[i].clock, fourBlocks[i].clock);
        EXPECT_EQ(copy->renders[i].offset, fourBlocks[i].offset);
        EXPECT_EQ(copy->renders[i].frames, fourBlocks[i].frames);
    }
    // 96 outer samples at 4x are 384 inner samples, the four full blocks checked above.
    EXPECT_EQ(engine.Oversampler()->GetSampleClock(), 384);

    // 2x: 32 outer samples leave the inner clock 64 into a block of 96; the next 64 outer samples
    // run as 32 inner samples to the block's end and 96 more.
    Oversampled twice(throughContainer(), 2);
    twice.Start();
    twice.Run(32, 32);
    auto* inner = twice.Find<SignalCopy>(22);
    // The 64 inner samples of the first run are dropped from the log, leaving only the calls of
    // the second run.
    inner->renders.clear();
    twice.Run(64, 64);
    ASSERT_EQ(inner->renders.size(), 2u);
    EXPECT_EQ(inner->renders[0].offset, 64);
    EXPECT_EQ(inner->renders[0].frames, 32);
    EXPECT_EQ(inner->renders[1].offset, 0);
    EXPECT_EQ(inner->renders[1].frames, 96);
    // 32 + 64 outer samples make 192 inner samples, exactly two blocks of 96, so the current inner
    // block starts at 192.
    EXPECT_EQ(twice.Oversampler()->GetBlockStartClock(), 192);
}

// The lag (0..200) at which the output best matches the input sine.
int32_t bestLag(const std::vector<float>& out, int64_t from)
{
    // Tries each lag and keeps the one with the smallest sum of squared differences. The
    // comparison is strict, so the shorter lag wins a tie. If the output contains a NaN in the
    // range, no error compares as smaller and the result stays -1.
    int32_t best = -1;
    double bestError = 1e300;
    for (int32_t lag = 0; lag < 200; ++lag)
    {
        double error = 0.0;
        // from should lie past the start-up of the filters. With from at 1000 and the longest lag
        // of 199, the earliest input time compared is 801.
        for (int64_t t = from; t < static_cast<int64_t>(out.size()); ++t)
        {
            const double d = out[static_cast<size_t>(t)] - sine(t - lag);
            error += d * d;
        }
        if (error < bestError)
        {
            bestError = error;
            best = lag;
        }
    }
    return best;
}

TEST(Oversampler, ASineCrossesWithTheReportedLatency)
{
    struct Case
    {
        int32_t factor, filter, latency;
        bool exact;
    };
    // Each latency here has to stay below the 200 lags that bestLag tries, as 142 does; a longer
    // one could not be found.
    const Case cases[] = {
        {4, 7, 14, false},  // elliptic: its group delay is near the reported one
        {4, 15, 142, true}, // linear phase: exactly the reported delay
        {2, 12, 30, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "F=" << c.factor << " filter " << c.filter);
        Oversampled engine(throughContainer(), c.factor, c.filter);
        EXPECT_EQ(engine.Oversampler()->latency, c.latency);
        engine.Find<SignalSource>(10)->signal = [](int64_t t) { return sine(t); };
        engine.Start();
        // 4410 samples are ten periods of the sine. The checks start at 1000, when the filters
        // have long filled.
        engine.Run(4410, 96);
        const std::vector<float>& out = engine.Find<SignalSink>(30)->samples;
        ASSERT_EQ(out.size(), 4410u);
        const int32_t lag = bestLag(out, 1000);
        if (c.exact)
        {
            EXPECT_EQ(lag, c.latency);
            // Not only the delay but each sample has to match the delayed input, within 0.002 on a
            // signal of amplitude 0.5. This holds only for the linear-phase filters, which delay
            // all frequencies alike.
            for (int64_t t = 1000; t < 4410; ++t)
                ASSERT_NEAR(out[static_cast<size_t>(t)], sine(t - c.latency), 2e-3f) << "at " << t;
        }
        else
        {
            // The delay of the elliptic filter depends on frequency, so a lag of 13, 14 or 15 is
            // accepted for the reported 14.
            EXPECT_NEAR(lag, c.latency, 1);
        }
    }
}

// The vectors are compared for exact equality, so the filters must do the same arithmetic in the
// same order however the samples are cut up. Block 1 makes every sample its own call, and 63 and
// 441 don't divide 3000, so those runs also end in a short block.
TEST(Oversampler, TheOutputDoesNotDependOnTheBlockSize)
{
    for (int32_t filter : {7, 13})
    {
        const std::vector<float> reference = render(4, filter, 96, 3000);
        for (int32_t block : {1, 63, 441})
            EXPECT_EQ(render(4, filter, block, 3000), reference) << "block " << block << " filter " << filter;
    }
}

TEST(Oversampler, AnOutputWithNothingInsideIsZero)
{
    for (int32_t filter : {7, 14})
    {
        // Two empty strings leave out both the copy and its wires, so nothing feeds the out-module
        // although the source outside is running.
        Oversampled engine(throughContainer("", ""), 2, filter);
        engine.Find<SignalSource>(10)->signal = [](int64_t t) { return sine(t); };
        engine.Start();
        engine.Run(2000, 63);
        const std::vector<float>& out = engine.Find<SignalSink>(30)->samples;
        ASSERT_EQ(out.size(), 2000u);
        // The comparison is exact: the filter must not leave even a tiny residue when its input is
        // silent.
        for (float v : out)
            ASSERT_EQ(v, 0.0f);
        // The outside is told once the output settles.
        auto* sink = engine.Find<SignalSink>(30);
        ASSERT_FALSE(sink->changes.empty());
        // The last change counts, since earlier states may have been sent while the output was
        // still settling.
        EXPECT_EQ(sink->changes.back().state, ST_ONE_OFF);
    }
}

TEST(Oversampler, AConstantInputStopsBeingComputedAndResumes)
{
    for (int32_t filter : {7, 14})
    {
        SCOPED_TRACE(filter);
        Oversampled engine(throughContainer(), 4, filter);
        auto* source = engine.Find<SignalSource>(10);
        source->signal = sineWithPause;
        // The states follow the signal: constant from 1000, running again from 5000. Without the
        // entry at 1000 the source would still count as running and the in-module would have no
        // reason to go quiet.
        source->states = {{0, ST_RUN}, {1000, ST_ONE_OFF}, {5000, ST_RUN}};
        ug_oversampler* oversampler = engine.Oversampler();
        engine.Start();
        engine.Run(4000, 96);
        // At time 4000 the input has been constant for 3000 samples, so both filters have settled
        // and stopped.
        EXPECT_EQ(oversampler->inModule->pinState[0], ug_oversampler_io::quiet);
        EXPECT_EQ(oversampler->outModule->pinState[0], ug_oversampler_io::quiet);
        const std::vector<float>& out = engine.Find<SignalSink>(30)->samples;
        // The first 1000 samples of the hold are skipped, because the filters still ring from the
        // jump at 1000.
        for (size_t t = 2000; t < 4000; ++t)
            ASSERT_NEAR(out[t], 0.3f, 1e-5f) << t;

        // Continues from 4000 to 7000, past the restart at 5000. out refers to the sink's own
        // vector, so it grows with this run and the indices up to 6999 become valid.
        engine.Run(3000, 96);
        EXPECT_EQ(oversampler->inModule->pinState[0], ug_oversampler_io::streaming);
        EXPECT_EQ(oversampler->outModule->pinState[0], ug_oversampler_io::streaming);
        // The output follows the input again, as a pin that never stopped would.
        const std::vector<float> reference = render(4, filter, 96, 7000, sineWithPause);
        // The source inside render keeps its default states and never announces the pause, so its
        // filters run through it. The first 400 samples after the restart are left out; from there
        // the two outputs must agree within 1e-4.
        for (size_t t = 5400; t < 7000; ++t)
            ASSERT_NEAR(out[t], reference[t], 1e-4f) << t;
    }
}

TEST(Oversampler, ValueEventsCrossTheEdgeOnTheInnerClock)
{
    // A float pin through the container: outer time 10 is inner time 20 at 2x; the in-module
    // adds its delay of 26 inner samples.
    Oversampled engine(R"(<Container Id="1"><Modules>
        <Module Type="Test Value Pins" Id="10"/>
        <Module Type="Test Value Pins" Id="30"/>
        <Module Type="Container" Id="20">
          <Plugs><Plug Direction="0" Datatype="6"/><Plug Direction="1" Datatype="6"/></Plugs>
          <Modules>
            <Module Type="IO Mod" Id="21"><Plugs>
              <Plug Direction="1" Datatype="6" TiedTo="20" TiedToPinIdx="3"/>
              <Plug Direction="0" Datatype="6" TiedTo="20" TiedToPinIdx="4"/>
            </Plugs></Module>
            <Module Type="Test Value Pins" Id="22"/>
          </Modules>
          <Lines><Line From="21" FromPin="0" To="22" ToPin="0"/></Lines>
        </Module>
      </Modules><Lines>
        <Line From="10" FromPin="1" To="20" ToPin="3"/>
        <Line From="20" FromPin="4" To="30" ToPin="0"/>
      </Lines></Container>)",
                       2);
    ug_oversampler* oversampler = engine.Oversampler();
    ASSERT_NE(oversampler, nullptr);
    engine.Start();
    // The clock moves to 5 first, so the value is sent ahead of time for 10 and handled in the
    // middle of the following run.
    engine.Run(5, 5);
    const float value = 0.25f;
    engine.Find(10)->plugs[1]->Transmit(10, sizeof(value), &value);
    engine.Run(91, 91);
    auto* inside = engine.Find<ValuePins>(22);
    std::vector<int64_t> setTimes;
    // handled holds events of other types too, so the set-pin ones are picked out. The input may
    // get its initial value first, which is why the last entry is the one checked.
    for (const HandledEvent& e : inside->handled)
        if (e.type == UET_EVENT_SETPIN)
            setTimes.push_back(e.time);
    ASSERT_FALSE(setTimes.empty());
    // The in-module delays by 13 outer samples, 26 at 2x. The value sent at 10 arrives at 10 x 2 +
    // 26 = 46, so it stays in step with audio crossing the same edge.
    EXPECT_EQ(setTimes.back(), 46);
    EXPECT_EQ(inside->values.back(), value);

    // The output with nothing inside sends its initial zero outside at the start.
    auto* after = engine.Find<ValuePins>(30);
    ASSERT_FALSE(after->handled.empty());
    EXPECT_EQ(after->handled.front().type, UET_GRAPH_START);
    EXPECT_TRUE(std::any_of(after->handled.begin(), after->handled.end(),
                            [](const HandledEvent& e) { return e.type == UET_EVENT_SETPIN && e.pin == 0; }));
}

TEST(Oversampler, AWireAddedAcrossTheEdgeGetsABoundaryPin)
{
    // As a parameter setter outside does: a value output outside wired to an input inside.
    Oversampled engine(throughContainer(R"(<Module Type="Test Value Pins" Id="22"/>)", ""), 2);
    ug_oversampler* oversampler = engine.Oversampler();
    ASSERT_NE(oversampler, nullptr);
    auto* outside = engine.Find<SignalSource>(10);
    auto* pinOutside = new UPlug(outside, DR_OUT, DT_FLOAT);
    // The pin is made by hand on a module whose pin list has none like it, so it needs both steps:
    // joining the module's plugs and getting a buffer before a value is sent through it.
    outside->AddPlug(pinOutside);
    pinOutside->CreateBuffer();
    auto* inside = engine.Find<ValuePins>(22);
    const size_t mirrors = oversampler->plugs.size();
    // A parameter-bound input has no default wire.
    const std::vector<UPlug*> defaults = inside->plugs[0]->connections;
    // The loop walks a copy of the list, because disconnecting a source changes the connections of
    // the pin. The default wire has to go, as the pin is expected to end up with the boundary pin
    // as its only source.
    for (UPlug* source : defaults)
        source->Disconnect(inside->plugs[0]);
    // A direct wire would join pins that run on different clocks. This call instead adds a mirror
    // pin outside and a boundary pin inside, so a value goes pinOutside, mirror, boundary, input.
    outside->ConnectAcrossOversamplers(pinOutside, inside->plugs[0]);
    ASSERT_EQ(oversampler->plugs.size(), mirrors + 1);
    UPlug* mirror = oversampler->plugs.back();
    EXPECT_EQ(mirror->connections, std::vector<UPlug*>{pinOutside});
    UPlug* boundary = oversampler->InsidePlugFor(mirror);
    ASSERT_NE(boundary, nullptr);
    EXPECT_EQ(boundary->owner, oversampler->inModule);
    EXPECT_EQ(inside->plugs[0]->connections, std::vector<UPlug*>{boundary});

    engine.Start();
    engine.Run(10, 10);
    const float value = 0.75f;
    // The outer clock stands at 10, so the value for time 20 is sent ahead. It arrives inside at
    // 20 x 2 + 26 = 66.
    pinOutside->Transmit(20, sizeof(value), &value);
    engine.Run(96, 96);
    ASSERT_FALSE(inside->values.empty());
    EXPECT_EQ(inside->values.back(), value);
    EXPECT_TRUE(std::any_of(inside->handled.begin(), inside->handled.end(),
                            [](const HandledEvent& e) { return e.type == UET_EVENT_SETPIN && e.time == 40 + 26; }));
}

TEST(Oversampler, ADeferredCallLaterInTheSpanRunsWhenItFallsDue)
{
    Oversampled engine(throughContainer(), 4);
    ug_oversampler* oversampler = engine.Oversampler();
    engine.Start();
    engine.Run(96, 96);
    // Static variables can be written from the lambda below without being captured.
    static int64_t innerClockSeen = -1;
    static int64_t outerClockSeen = -1;
    // The time is absolute on the outer clock: 40 samples into the second span of 96. The span has
    // to be split there, so that the inner engine has run exactly as far as the outer clock when
    // the call is made.
    oversampler->ScheduleCall(96 + 40,
                              [](ug_base* module, EngineEvent*)
                              {
                                  auto* os = static_cast<ug_oversampler*>(module);
                                  innerClockSeen = os->GetSampleClock();
                                  outerClockSeen = module->clock;
                              });
    engine.Run(96, 96);
    EXPECT_EQ(outerClockSeen, 136);
    // 136 x 4 is 544. An inner engine that ran its whole span first would show 768 here, and one
    // that had not yet started it would show 384.
    EXPECT_EQ(innerClockSeen, 136 * 4);
    // The call does not cut the span short; the other 56 outer samples are still rendered after
    // it.
    EXPECT_EQ(oversampler->clock, 192);
    EXPECT_EQ(oversampler->GetSampleClock(), 192 * 4);
}

TEST(Oversampler, IoModulesInsideAreNotTheDevicesAndEventsTranslateBack)
{
    Oversampled engine(throughContainer(), 4);
    ug_oversampler* oversampler = engine.Oversampler();
    // The module is registered with the oversampler, which must not pass it on. Otherwise the
    // shell would list a module that runs on the inner clock among its own I/O modules.
    oversampler->RegisterSpecialIoModule(engine.Find(22), nullptr);
    EXPECT_TRUE(engine.master.shell.ioModules.empty());
    engine.Start();
    engine.Run(100, 100);
    // Inner time u is outer time (u - offset) / F.
    EXPECT_EQ(oversampler->OuterTime(oversampler->InnerTime(77)), 77);
    // The inner time is the outer time times the factor plus clockOffset: 10 gives 40 plus the
    // offset. The check above goes both ways, so an event sent back outside gets its old time
    // again.
    EXPECT_EQ(oversampler->InnerTime(10), 40 + oversampler->clockOffset);
}

TEST(Oversampler, DawSampleRateInsideReportsTheOuterRate)
{
    // The DAW rate module sits inside and itself runs at 176400, but its output must give the rate
    // of the outer engine. Module 23 is there to receive that value.
    Oversampled engine(throughContainer(R"(<Module Type="WB DAW Sample Rate" Id="22"/>
                                           <Module Type="Test Value Pins" Id="23"/>)",
                                        R"(<Line From="22" FromPin="0" To="23" ToPin="0"/>)"),
                       4);
    ASSERT_NE(engine.Oversampler(), nullptr);
    EXPECT_EQ(engine.Find(22)->GetSampleRate(), 176400.0f);
    engine.Start();
    engine.Run(192, 96);
    auto* receiver = engine.Find<ValuePins>(23);
    ASSERT_FALSE(receiver->values.empty());
    EXPECT_EQ(receiver->values.back(), 44100.0f);
}

TEST(Oversampler, AVoiceCopyHasItsOwnInsideWithPairedBoundaryPins)
{
    Oversampled engine(throughContainer(), 4);
    ug_oversampler* oversampler = engine.Oversampler();
    ASSERT_NE(oversampler, nullptr);
    // Clone hands the copy to the caller, and the unique_ptr deletes it. It is declared after
    // engine and so is destroyed first, while the original that it was cloned from still exists.
    std::unique_ptr<ug_base> made(oversampler->Clone());
    auto* copy = dynamic_cast<ug_oversampler*>(made.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->factor, 4);
    ASSERT_NE(copy->container, nullptr);
    EXPECT_NE(copy->container.get(), oversampler->container.get());
    EXPECT_EQ(copy->container->audioMaster, static_cast<IWbAudioMaster*>(copy));
    ASSERT_NE(copy->inModule, nullptr);
    ASSERT_NE(copy->outModule, nullptr);
    EXPECT_NE(copy->inModule, oversampler->inModule);
    // The boundary modules must point to the copy. If they kept the original as owner, the copy's
    // signals would cross through the wrong oversampler.
    EXPECT_EQ(copy->inModule->owner, copy);
    EXPECT_EQ(copy->outModule->owner, copy);
    EXPECT_EQ(copy->inModule->parentContainer, copy->container.get());
    ASSERT_EQ(copy->plugs.size(), oversampler->plugs.size());
    ASSERT_EQ(copy->boundaryPins.size(), oversampler->boundaryPins.size());
    EXPECT_EQ(copy->InsidePlugFor(copy->plugs[0]), copy->inModule->plugs[0]);
    EXPECT_EQ(copy->InsidePlugFor(copy->plugs[1]), copy->outModule->plugs[0]);
    // The pairing is checked in both directions: InsidePlugFor leads from the mirror pin to the
    // boundary pin, and partnerPins leads back.
    EXPECT_EQ(copy->inModule->partnerPins, std::vector<UPlug*>{copy->plugs[0]});
    EXPECT_EQ(copy->outModule->partnerPins, std::vector<UPlug*>{copy->plugs[1]});
    // The copied inside is wired like the original: in-module -> copy -> out-module.
    UPlug* innerIn = copy->inModule->plugs[0]->connections.empty() ? nullptr : copy->inModule->plugs[0]->connections[0];
    ASSERT_NE(innerIn, nullptr);
    EXPECT_NE(innerIn->owner, engine.Find(22));
    // The wire is followed from the copied in-module to the input it feeds, then on from that
    // module's output, pin 1. The module in between must be a clone, and its output must end at
    // the out-module of the copy.
    EXPECT_EQ(innerIn->owner->plugs[1]->connections, std::vector<UPlug*>{copy->outModule->plugs[0]});
}

TEST(Oversampler, MidiOfAPatchAutomatorOutsideReachesTheSetterInside)
{
    // The container has no patch manager of its own: its parameter setter takes the MIDI of the
    // top container's automator, through a MIDI pin the oversampler adds.
    Oversampled engine(throughContainer(R"(<Module Type="Test Parameter Pin" Id="22"/>)", ""), 2, 7, 96, 44100.0f,
                       true);
    ug_oversampler* oversampler = engine.Oversampler();
    ASSERT_NE(oversampler, nullptr);
    EXPECT_TRUE(oversampler->flags & UGF_OVERSAMPLER_NEEDS_AUTOMATOR_MIDI);
    ug_patch_param_setter* setter = oversampler->container->parameterSetter;
    ASSERT_NE(setter, nullptr);
    ug_base* automator = engine.master.topContainer->patchAutomator;
    ASSERT_NE(automator, nullptr);

    // The two audio pins of the container plus the added MIDI pin, which comes last.
    ASSERT_EQ(oversampler->plugs.size(), 3u);
    UPlug* mirror = oversampler->plugs.back();
    EXPECT_EQ(mirror->direction, DR_IN);
    EXPECT_EQ(mirror->datatype, DT_MIDI);
    // The MIDI route is automator pin 3, mirror, boundary pin, setter pin 0. Each link is checked
    // in turn, so a failure shows where the route breaks.
    EXPECT_EQ(mirror->connections, std::vector<UPlug*>{automator->GetPlug(3)});
    UPlug* boundary = oversampler->InsidePlugFor(mirror);
    ASSERT_NE(boundary, nullptr);
    EXPECT_EQ(boundary->owner, oversampler->inModule);
    EXPECT_EQ(boundary->connections, std::vector<UPlug*>{setter->GetPlug(0)});
    EXPECT_EQ(setter->GetPlug(0)->connections, std::vector<UPlug*>{boundary});

    // A note sent by the automator at outer time 10 crosses at inner time 20, plus the
    // in-module's delay of 26 inner samples. A tap beside the setter records it.
    auto* tap = new MidiTap();
    // The tap joins after the build has finished, so its pin, buffer, audioMaster and sort order
    // are set here by hand. All of this happens before the start, so that the tap is part of the
    // engine when it begins to run.
    oversampler->container->AddUG(tap);
    auto* tapIn = new UPlug(tap, DR_IN, DT_MIDI);
    tap->AddPlug(tapIn);
    tapIn->CreateBuffer();
    tap->audioMaster = oversampler;
    tap->sortOrder = 1000; // runs after the in-module, so the note is not caught up to a later time
    boundary->owner->Connect(boundary, tapIn);
    engine.Start();
    engine.Run(5, 5);
    const uint8_t note[3] = {0x90, 60, 100};
    automator->GetPlug(3)->Transmit(10, sizeof(note), note);
    engine.Run(91, 91);
    ASSERT_EQ(tap->midi.size(), 1u);
    // Outer time 10 is 20 on the inner clock at 2x, to which the clock offset and the in-module's
    // delay of 26 are added.
    EXPECT_EQ(tap->midi[0].first, oversampler->clockOffset + 20 + 26);
    EXPECT_EQ(tap->midi[0].second, std::vector<uint8_t>(note, note + 3));
}

TEST(Oversampler, AContainerWithItsOwnAutomatorKeepsTheRouteInside)
{
    // With a patch manager of its own the container has its own automator: nothing crosses.
    std::string xml = throughContainer(R"(<Module Type="Test Parameter Pin" Id="22"/>)", "");
    // A replace of length zero inserts the text. The first <Plugs> in the XML belongs to container
    // 20, so the patch manager becomes part of that container. Its parameter gives host control 23
    // of module 20 the value 2, the same factor as in the table of the top container's manager.
    xml.replace(xml.find("<Plugs>"), 0,
                R"(<PatchManager><Parameters><Parameter DataType="24" Handle="90" HostControl="23" Module="20" )"
                R"(val="2"/></Parameters></PatchManager>)");
    Oversampled engine(xml, 2, 7, 96, 44100.0f, true);
    ug_oversampler* oversampler = engine.Oversampler();
    ASSERT_NE(oversampler, nullptr);
    EXPECT_FALSE(oversampler->flags & UGF_OVERSAMPLER_NEEDS_AUTOMATOR_MIDI);
    // Just the two audio pins: the MIDI mirror pin of the test before must not appear here.
    EXPECT_EQ(oversampler->plugs.size(), 2u);
    ug_patch_param_setter* setter = oversampler->container->parameterSetter;
    ASSERT_NE(setter, nullptr);
    ASSERT_NE(oversampler->container->patchAutomator, nullptr);
    ASSERT_EQ(setter->GetPlug(0)->connections.size(), 1u);
    EXPECT_EQ(setter->GetPlug(0)->connections[0]->owner, oversampler->container->patchAutomator);
}

namespace
{
// The "cpu" reports sent since `from`, by handle: average, peak and the clone states.
struct CpuReport
{
    // The negative start values can't be taken for a measured time, so a handle without a report
    // stands out in a check.
    float average = -1.0f, peak = -1.0f;
    std::vector<uint8_t> states;
};
// Reads the whole queue again and skips the first from messages. A caller takes the message count
// before it triggers a report and passes it here, so older reports are left out.
std::map<int32_t, CpuReport> cpuReports(const MemoryQueue& queue, size_t from)
{
    std::map<int32_t, CpuReport> found;
    const std::vector<QueueMessage> messages = readMessages(queue);
    for (size_t i = from; i < messages.size(); ++i)
    {
        const QueueMessage& m = messages[i];
        // A report begins with 12 bytes: the average at 0, the peak at 4, and four bytes that are
        // not read here. One state byte per clone follows. A shorter message is skipped, since the
        // copies below would read past its end.
        if (m.id != fourCharCode("cpu") || m.payload.size() < 12)
            continue;
        CpuReport report;
        std::memcpy(&report.average, m.payload.data(), 4);
        std::memcpy(&report.peak, m.payload.data() + 4, 4);
        report.states.assign(m.payload.begin() + 12, m.payload.end());
        // If a handle reports more than once, the latest report wins.
        found[m.handle] = report;
    }
    return found;
}
} // namespace

TEST(Oversampler, MonitorsInsideReportThroughTheOversamplerAndTheContainersMonitorWatchesIt)
{
    std::string xml = throughContainer(R"(<Module Type="Test Signal Copy" Id="22" Debugger="1"/>)");
    // The eight characters Id="20"> are replaced by the same text with the Debugger attribute
    // added, which gives the container a monitor of its own. The count must match the length of
    // the text searched for.
    xml.replace(xml.find(R"(Id="20">)"), 8, R"(Id="20" Debugger="1">)");
    Oversampled engine(xml, 4);
    ug_oversampler* oversampler = engine.Oversampler();
    ASSERT_NE(oversampler, nullptr);
    ug_base* inside = engine.Find(22);
    ASSERT_NE(inside->probe, nullptr);
    // The module inside reports to the oversampler's list; the container's monitor moved to the
    // oversampler, which stands for the container in the outer engine.
    const auto registered = [](const std::list<ModuleMonitor*>& list, ModuleMonitor* m)
    { return std::find(list.begin(), list.end(), m) != list.end(); };
    EXPECT_TRUE(registered(oversampler->monitorList, inside->probe.get()));
    EXPECT_FALSE(registered(engine.master.monitorList, inside->probe.get()));
    EXPECT_EQ(oversampler->container->probe, nullptr);
    ASSERT_NE(oversampler->probe, nullptr);
    EXPECT_EQ(oversampler->probe->module, oversampler);
    EXPECT_TRUE(registered(engine.master.monitorList, oversampler->probe.get()));
    // The oversampler's own monitor is not in its inner list: it belongs to the outer engine,
    // which is what measures the oversampler.
    EXPECT_EQ(oversampler->monitorList.size(), 1u);

    engine.Start();
    engine.Run(192, 96);
    engine.master.AccountCpu(); // what the run measured goes out first
    // With both factors at 1 the reports show the amounts added below unchanged. The factors
    // belong to the class and not to one monitor, so they outlast this engine and are put back to
    // zero after the loop.
    ModuleMonitor::SetCpuScaleFactors(1.0f, 1.0f);
    // The second round shows that the sums start again after each report; a carried-over sum would
    // change its figures.
    for (int period = 0; period < 2; ++period)
    {
        SCOPED_TRACE(period);
        const size_t before = readMessages(engine.master.shell.queue).size();
        // The outer master timed the oversampler's whole span, the module inside included.
        inside->AddCpuTime(1000.0f);
        // The 1500 already contains the 1000 spent inside. Adding the module's time again would
        // make the container report 2500.
        oversampler->AddCpuTime(1500.0f);
        engine.master.AccountCpu();
        std::map<int32_t, CpuReport> reports = cpuReports(engine.master.shell.queue, before);
        ASSERT_EQ(reports.count(22), 1u);
        EXPECT_EQ(reports[22].average, 1000.0f);
        EXPECT_EQ(reports[22].peak, 1000.0f);
        EXPECT_EQ(reports[22].states, std::vector<uint8_t>{3});
        // The container's report: the span as measured, its inside not counted a second time.
        ASSERT_EQ(reports.count(20), 1u);
        EXPECT_EQ(reports[20].average, 1500.0f);
        EXPECT_EQ(reports[20].peak, 1500.0f);
    }
    ModuleMonitor::SetCpuScaleFactors(0.0f, 0.0f);
    // The time of the oversampler reaches the container it sits in.
    oversampler->AddCpuTime(700.0f);
    // The top container's sum is cleared first, so what it holds afterwards is exactly the
    // forwarded amount. The time is moved and not copied: the oversampler's own sum ends at zero,
    // so it can't be forwarded twice.
    engine.master.topContainer->cpuSum = 0.0f;
    oversampler->ForwardCpuTime();
    EXPECT_EQ(engine.master.topContainer->cpuSum, 700.0f);
    EXPECT_EQ(oversampler->cpuSum, 0.0f);

    // A voice copy of the oversampler: the module's copy inside reports as suspended while the
    // oversampler that runs it is.
    std::unique_ptr<ug_base> made(oversampler->Clone());
    auto* copy = dynamic_cast<ug_oversampler*>(made.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(inside->nextClone, nullptr);
    EXPECT_EQ(inside->nextClone->audioMaster, static_cast<IWbAudioMaster*>(copy));
    // Only the copied oversampler is flagged, not the module inside it. The report has to look at
    // the master that runs each clone: 3 for the original and 1 for the copy.
    copy->flags |= UGF_SUSPENDED;
    const size_t before = readMessages(engine.master.shell.queue).size();
    inside->probe->SendCpuReport();
    std::map<int32_t, CpuReport> reports = cpuReports(engine.master.shell.queue, before);
    EXPECT_EQ(reports[22].states, (std::vector<uint8_t>{3, 1}));
}

namespace
{
// Every module of the container's voices that has the given type.
template <class Module> std::vector<Module*> modulesOf(ug_container* container)
{
    // The result is in voice order, so lists taken from the same container can be matched by
    // index. The cast also accepts derived classes, and the search does not enter nested
    // containers: the modules inside an oversampler are found by passing its own container.
    std::vector<Module*> found;
    for (Voice* voice : *container)
        for (ug_base* module : voice->modules)
            if (auto* m = dynamic_cast<Module*>(module))
                found.push_back(m);
    return found;
}

// A note-on for key 69 with velocity 100 on the first MIDI channel.
const uint8_t noteOn[3] = {0x90, 69, 100};
} // namespace

TEST(Oversampler, APolyphonicPatchMakesOneOversamplerPerVoice)
{
    // Midi to CV -> [4x container: copy] -> sink, all in voices of the top container.
    std::string xml = throughContainer();
    // The replaced lengths, 43 here and 21 below, are those of the texts searched for. The module
    // keeps handle 10, so the only other change needed is the output pin, which becomes 4.
    xml.replace(xml.find(R"(<Module Type="Test Signal Source" Id="10"/>)"), 43,
                R"(<Module Type="Midi to CV" Id="10"/>)");
    xml.replace(xml.find(R"(From="10" FromPin="0")"), 21, R"(From="10" FromPin="4")");
    Oversampled engine(xml, 4, 7, 96, 44100.0f, false, 4);
    ug_container* top = engine.master.topContainer.get();
    ASSERT_TRUE(top->polyphonic);
    const std::vector<ug_oversampler*> oversamplers = modulesOf<ug_oversampler>(top);
    // Voice 0 holds what the voices share; voices 1 to 4 one copy each.
    ASSERT_EQ(top->size(), 5u);
    ASSERT_EQ(oversamplers.size(), 4u);
    const std::vector<ug_base*> sources = [&]
    {
        std::vector<ug_base*> found;
        for (Voice* voice : *top)
            for (ug_base* module : voice->modules)
                if (module->cloneHead == engine.Find(10))
                    found.push_back(module);
        return found;
    }();
    // The loop pairs sources and oversamplers by index, so it must not run unless both lists have
    // the same length.
    ASSERT_EQ(sources.size(), oversamplers.size());
    for (size_t v = 0; v < oversamplers.size(); ++v)
    {
        SCOPED_TRACE(v);
        ug_oversampler* os = oversamplers[v];
        ASSERT_NE(os->container, nullptr);
        ASSERT_NE(os->inModule, nullptr);
        ASSERT_NE(os->outModule, nullptr);
        EXPECT_EQ(os->container->audioMaster, static_cast<IWbAudioMaster*>(os));
        EXPECT_EQ(os->inModule->owner, os);
        EXPECT_EQ(os->outModule->owner, os);
        // Boundary pins paired with this voice's mirror pins, the mirror fed by this voice's source.
        ASSERT_EQ(os->plugs.size(), 2u);
        EXPECT_EQ(os->InsidePlugFor(os->plugs[0]), os->inModule->plugs[0]);
        EXPECT_EQ(os->InsidePlugFor(os->plugs[1]), os->outModule->plugs[0]);
        EXPECT_EQ(os->inModule->partnerPins, std::vector<UPlug*>{os->plugs[0]});
        EXPECT_EQ(os->outModule->partnerPins, std::vector<UPlug*>{os->plugs[1]});
        // Each oversampler must be fed by the source of its own voice. If the clones still shared
        // the first source, every voice would play the same note.
        EXPECT_EQ(os->plugs[0]->connections, std::vector<UPlug*>{sources[v]->GetPlug(4)});
        // Inside, the voice's own copy between its own boundary modules.
        const std::vector<SignalCopy*> copies = modulesOf<SignalCopy>(os->container.get());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0]->audioMaster, static_cast<IWbAudioMaster*>(os));
        EXPECT_EQ(copies[0]->plugs[0]->connections, std::vector<UPlug*>{os->inModule->plugs[0]});
        EXPECT_EQ(copies[0]->plugs[1]->connections, std::vector<UPlug*>{os->outModule->plugs[0]});
        // Comparing with the earlier voices alone is enough to show that no two oversamplers share
        // a container.
        for (size_t w = 0; w < v; ++w)
            EXPECT_NE(oversamplers[w]->container.get(), os->container.get());
    }

    // A note plays in one voice: that voice's inside runs at four times the rate.
    engine.Start();
    engine.Run(96, 96);
    // The note is timed at 96, where the clock stands after the first run, so it begins with the
    // next block.
    top->ReceiveMidi(top, 96, noteOn, 3);
    engine.Run(960, 96);
    bool played = false;
    // The clock condition rules out an oversampler that did not take part in the second run. For
    // one that did, the inner clock must stand at four times the outer one.
    for (ug_oversampler* os : oversamplers)
        if (!os->IsSuspended() && os->GetSampleClock() == 4 * os->clock && os->clock >= 960)
            played = true;
    EXPECT_TRUE(played);
}

TEST(Oversampler, VoicesOfAnOversampledContainerAreClonedInside)
{
    // The 4x container itself is polyphonic: Midi to CV and a constant source summed into a copy
    // -> output, the voices made under the oversampler and summed into the out-module.
    Oversampled engine(throughContainer(R"(<Module Type="Midi to CV" Id="23"/>
                                           <Module Type="Test Signal Source" Id="24"/>
                                           <Module Type="Test Signal Copy" Id="22"/>)",
                                        R"(<Line From="23" FromPin="4" To="22" ToPin="0"/>
                                           <Line From="24" FromPin="0" To="22" ToPin="0"/>
                                           <Line From="22" FromPin="1" To="21" ToPin="1"/>)"),
                       4);
    // The voices are already made at this point, so the signal goes to the source that handle 24
    // finds; a source without one writes zeros.
    engine.Find<SignalSource>(24)->signal = [](int64_t) { return 0.25f; };
    ug_oversampler* oversampler = engine.Oversampler();
    ASSERT_NE(oversampler, nullptr);
    ug_container* inside = oversampler->container.get();
    ASSERT_TRUE(inside->polyphonic);
    const std::vector<SignalCopy*> copies = modulesOf<SignalCopy>(inside);
    ASSERT_GT(copies.size(), 1u);
    for (SignalCopy* copy : copies)
    {
        EXPECT_EQ(copy->audioMaster, static_cast<IWbAudioMaster*>(oversampler));
        EXPECT_EQ(copy->GetSampleRate(), 176400.0f);
    }
    // The voices are made inside the container, so one oversampler serves them all. This is the
    // reverse of the polyphonic patch in the test before, where each voice has its own.
    EXPECT_EQ(modulesOf<ug_oversampler>(engine.master.topContainer.get()).size(), 1u);

    engine.Start();
    engine.Run(192, 96);
    // The voices' notes are timed on the inner clock.
    inside->ReceiveMidi(inside, oversampler->GetSampleClock(), noteOn, 3);
    engine.Run(4410, 96);
    // What leaves the container is the sum of the voices inside (the elliptic filter passes a
    // constant unchanged).
    float sum = 0.0f;
    // Each running copy contributes its last sample. A suspended voice is left out, because its
    // last sample dates from when it stopped and no longer reaches the output.
    for (SignalCopy* copy : copies)
        if (!copy->samples.empty() && !copy->IsSuspended())
            sum += copy->samples.back();
    const std::vector<float>& out = engine.Find<SignalSink>(30)->samples;
    // 192 samples before the note and 4410 after it.
    ASSERT_EQ(out.size(), 4602u);
    // Two voices with the constant 0.25 each give 0.5. The control signal from Midi to CV is
    // summed into the same input, so the total may be higher.
    EXPECT_GE(sum, 0.5f); // the note's voice and the first voice
    // The output lags the copies by the filters' latency, but the two can be compared at the end
    // of the run because the voices have long been constant by then.
    EXPECT_NEAR(out.back(), sum, 1e-4f);
}

#pragma once
// The runtime bridge: the one object through which the document side runs the engine. It owns the
// engine master, the I/O manager, the two inter-thread queues and the DSP descriptions; it starts
// the audio thread, answers the device's block callback with a small state machine, rebuilds the
// engine while sound keeps flowing and stops it with a watchdog.
//
// Ownership: the master and the I/O manager belong to the runtime. While an audio thread runs, only
// that thread frees them (at its end); the main thread frees them only when no audio thread runs.
// The main thread never touches the master while the thread runs: its stop and rebuild requests are
// bits of an atomic word that the block callback reads, and a new description is handed over by
// atomic exchange.

#include "core/QueClientList.h"
#include "engine/AudioDriverClient.h"
#include "engine/FeedbackTrace.h"
#include "engine/UIoManager.h"
#include "engine/WbShellDsp.h"
#include "engine/interThreadQue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class IMidiDriver;
class IO_base;
class IRuntimeHost;
class TiXmlDocument;

class SynthRuntime_editor : public WbShellDsp, public AudioDriverClient
{
public:
    static constexpr int32_t queueSize = 0x500000;

    explicit SynthRuntime_editor(IRuntimeHost* host); // [main thread]
    ~SynthRuntime_editor() override;                  // [main thread] after stopEngine
    SynthRuntime_editor(const SynthRuntime_editor&) = delete;
    SynthRuntime_editor& operator=(const SynthRuntime_editor&) = delete;

    // IWbShellDsp.
    gmpi::hosting::IWriteableQue* GetQueToGui() override { return &queToGui_; } // [audio thread]
    void ServiceQueFromGui() override;                                          // [audio thread]
    bool ServiceQueToGui(int32_t byteBudget) override;                          // [audio thread]
    void RequestEngineRebuild() override;                                       // [any thread]
    PinDefaultMap* GetPinDefaultMap() override { return &pinDefaultMap_; }      // [audio thread]
    int32_t RegisterIoModule(ug_base* module, ISpecialIoModule* io) override;   // [build thread]
    void SetDeterministic() override { deterministic_.store(true); }            // [any thread]
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring& extension) override;
    std::wstring GetVendorName() override; // [audio thread]
    // [audio thread] Immediate: written now; otherwise the client waits in the writers' list,
    // which the engine services once per block.
    void RequestQue(gmpi::hosting::QueClient* client, bool immediate) override;
    void ReportRunFailure(const std::wstring& reason) override; // [audio thread]
    bool HasRunFailed() override { return runFailed_.load(); }  // [any thread]
    bool RecordsInThisRun(int32_t recorderHandle) override      // [audio thread]
    {
        const int32_t take = takeRecorder_.load();
        return take == anyRecorder || take == recorderHandle;
    }
    void ReportRecordingLimit(bool limited) override // [audio thread]
    {
        recordingLimit_.store(limited ? RecordingLimit::limited : RecordingLimit::none);
        // A render nothing ends is refused as it starts, not once the main thread looks: the
        // recorders would write on meanwhile, up to the disk's reserve or the file-size limit.
        if (!limited && endlessRunsRefused_.load())
            runFailed_.store(true);
    }
    void ReportRecordingPlaced(int32_t recorderHandle, const std::filesystem::path& file) override; // [audio thread]

    // AudioDriverClient. [audio thread]
    void process(int32_t sampleFrames, float** inputs, float** outputs, int32_t inputCount,
                 int32_t outputCount) override;
    bool isStopped() override { return stopped_.load(); }
    void requestRebuild() override { RequestEngineRebuild(); }
    void requestRestart() override;

    // The application's side. [main thread]
    void setAudioDevice(IO_base* device, const std::wstring& driverName, int32_t optionFlags, int32_t engineMode);
    // The application's MIDI driver (not owned; may be null) and the devices of its settings.
    void setMidiDriver(IMidiDriver* driver, const std::string& inputDevices, const std::string& outputDevice);
    // The description the next build uses; replaces (and frees) one not yet used.
    void setPendingDescription(std::unique_ptr<TiXmlDocument> description);
    // Builds the I/O manager and the engine. False when an engine exists or the device cannot be
    // opened; FeedbackTrace and WbException of the build pass to the caller.
    bool prepareToPlay();
    // Starts the audio thread; std::system_error when it cannot be started.
    void startAudioThread();
    // Asks the engine to stop and waits for the audio thread to end, running the application's
    // timer work every 10 ms, up to stopWaitLimit times; then warns once and stops waiting.
    void stopEngine();
    // The application ends the run under way as failed (it took too long, it was stopped): no
    // recording of it replaces an earlier file. Before stopEngine; prepareToPlay starts a new run.
    void markRunFailed() { runFailed_.store(true); }
    // Frees master and I/O manager at once; only when no audio thread runs (a failed build).
    void discardEngine();
    // Frees both descriptions and forgets the latencies; only when no audio thread runs.
    void ClearEngineState();
    bool isEngineRunning() const { return engineRunning_.load(); }
    bool isEngineStopped() const { return !isEngineRunning(); }
    bool isStopping() const { return state.load() == BuildFailed; }
    bool isHung() const { return hung_; }
    bool isAudioThreadActive() const { return threadActive_.load(); }
    // [main thread] Blocks until the audio thread has published "done", or at most `timeout`;
    // answers whether it has.
    bool waitForAudioThreadEnd(std::chrono::milliseconds timeout);
    // An "sdk" message to a module of the engine: 0 on success, -1 when there is no engine, it has
    // stopped, or the queue has fewer than size + 20 bytes free.
    int32_t sendMessageToAudio(int32_t handle, int32_t messageId, int32_t size, const void* bytes);
    // The main thread's tick: waiting writers towards the engine (100000 bytes at most), then the
    // engine's messages to the application.
    void serviceGuiQueues();
    // The queue towards the engine, for messages written at once, and its list of waiting writers;
    // both null while no engine runs.
    gmpi::hosting::IWriteableQue* GetQueToDsp() { return isEngineRunning() ? &queToDsp_ : nullptr; }
    gmpi::hosting::QueClientList* GetDspWaitingList() { return isEngineRunning() ? &toDspClients_ : nullptr; }
    bool isDeterministic() const { return deterministic_.load(); }
    // [main thread] A render of one take: only the Wave Recorder of that handle records in the runs
    // that follow; anyRecorder gives every recorder of the document its say again.
    static constexpr int32_t anyRecorder = -1;
    void setTakeRecorder(int32_t handle) { takeRecorder_.store(handle); }
    // [main thread] Renders: a run whose recorders all start without a time limit fails at once
    // (ReportRecordingLimit), before they write. The editor's runs record until they are stopped.
    void refuseEndlessRuns(bool refused) { endlessRunsRefused_.store(refused); }
    // What the recorders of the run since prepareToPlay said of their time limits: nothing yet,
    // one of them ends the run, or none does.
    enum class RecordingLimit : int32_t
    {
        unknown,
        limited,
        none,
    };
    RecordingLimit recordingLimit() const { return recordingLimit_.load(); } // [any thread]
    // [any thread] Where the Wave Recorder of that handle put its recording in a run since
    // prepareToPlay; empty when it put none in place.
    std::filesystem::path placedRecording(int32_t recorderHandle) const;
    // [any thread] Host blocks rendered and engines rebuilt since prepareToPlay: a render's sign
    // that its engine advances. The recorders of a run have spoken by the end of its first block.
    uint64_t progress() const { return progress_.load(); }
    void setDeterministic() { SetDeterministic(); } // [main thread] render runs
    // The loop the last failed build found; read after "done".
    const FeedbackTrace& GetLastFeedbackTrace() const { return lastFeedbackTrace_; }
    // Waits of 10 ms a stop makes before it gives up (tests lower it).
    int32_t stopWaitLimit = 1000;

private:
    enum Request : int32_t
    {
        requestStop = 1,
        requestRebuildBit = 2,
    };
    class GuiReceiver;

    void threadBody();    // [audio thread]
    void startEngine();   // [audio thread]
    void applyRequests(); // [audio thread]
    void restart();       // [audio thread] the RestartRequested step
    void buildTask();     // [worker or audio thread]
    void silence(int32_t sampleFrames, float** outputs, int32_t outputCount);
    void processBlock(int32_t sampleFrames, float** inputs, float** outputs, int32_t inputCount,
                      int32_t outputCount);        // [audio thread]
    void haltAfterFault(const std::wstring& what); // [audio thread] ends the run as failed

    IRuntimeHost* host_;
    gmpi::hosting::QueClientList toGuiClients_{500, 100};
    gmpi::hosting::QueClientList toDspClients_{500, 100};
    gmpi::hosting::interThreadQue queToGui_{queueSize};
    gmpi::hosting::interThreadQue queToDsp_{queueSize};
    int32_t engineMode_ = 0;
    std::wstring driverName_;
    std::atomic<bool> stopped_{false};
    bool hung_ = false;
    IO_base* device_ = nullptr;
    IMidiDriver* midiDriver_ = nullptr;
    std::string midiInputDevices_;
    std::string midiOutputDevice_;
    std::atomic<bool> deterministic_{false};
    std::unique_ptr<TiXmlDocument> currentDescription_;
    std::atomic<TiXmlDocument*> pendingDescription_{nullptr}; // owned
    PinDefaultMap pinDefaultMap_;
    int32_t optionFlags_ = 0;
    FeedbackTrace lastFeedbackTrace_{-1};
    std::unique_ptr<UIoManager> ioManager_;
    std::thread audioThread_;
    std::atomic<bool> threadActive_{false}; // from startAudioThread until "done" is published
    std::mutex threadEndMutex_;             // with threadEnded_, wakes waits for the end at once
    std::condition_variable threadEnded_;
    std::atomic<bool> engineRunning_{false}; // from a successful prepareToPlay until the engine is freed
    std::atomic<int32_t> requests_{0};       // Request bits from other threads
    std::atomic<bool> runFailed_{false};     // the run since prepareToPlay failed
    std::atomic<int32_t> takeRecorder_{anyRecorder};
    std::atomic<bool> endlessRunsRefused_{false};
    std::atomic<RecordingLimit> recordingLimit_{RecordingLimit::unknown};
    std::atomic<uint64_t> progress_{0};
    // The recordings put in place since prepareToPlay, by recorder: written once at the end of a
    // run, read by the main thread after it.
    mutable std::mutex placedMutex_;
    std::vector<std::pair<int32_t, std::filesystem::path>> placed_;
    bool doneReceived_ = false; // [main thread]
};

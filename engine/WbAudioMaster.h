#pragma once
// The engine master: the root of one running engine. It owns the top container (and through it
// every module), builds the graph from the DSP description, cuts host blocks into internal blocks,
// runs the modules in execution order with sleep and wake, accounts CPU, services the requests
// of other threads and reports to the editor through the queue towards it. The runtime bridge
// makes one per build and frees it whole.

#include "core/IWriteableQue.h"
#include "core/NumberUtils.h"
#include "engine/AudioMasterBase.h"
#include "engine/EventProcessor.h"
#include "engine/FeedbackTrace.h"
#include "engine/IWbShellDsp.h"
#include "engine/interThreadQueUser.h"
#include "moduledb/ModuleLibrary.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class AudioWaveMonitor;
class ISpecialIoModuleAudioIn;
class ISpecialIoModuleAudioOut;
class TiXmlDocument;
class UPlug;
class FeedbackTrace;
class GraphRemoval;
struct HostTimeInfo;

// A value text in volts as an audio level (10 V = 1.0).
inline float voltsTextToLevel(const std::string& text)
{
    return narrowToFloat(static_cast<double>(narrowToFloat(cStrToDouble(text.c_str()))) * 0.1);
}

// The snapshot configuration beside the program: whether the file exists, and the sample time
// asked for (-1: none, also when the file or its "SnapshotTimestamp" does not parse).
struct SnapshotConfig
{
    bool exists = false;
    int64_t timestamp = -1;
};
// [build thread] Throws std::filesystem::filesystem_error when the file's existence cannot be told.
SnapshotConfig readSnapshotConfig(const std::filesystem::path& file);

// The oversampling factor a container gets for the factor asked for (host control 23): 0 for none.
// A request the rate cannot use is reduced; the result is at most maxOversampling.
inline constexpr int32_t maxOversampling = 32;
int32_t oversamplingFactor(int32_t requested, float masterRate, float containerRate);

// The internal block size for a host block size (0 for sizes below 1).
int32_t internalBlockSize(int32_t hostBlockSize);

// How a build ended, for callers that must not let an exception pass.
struct BuildResult
{
    bool ok = true;
    std::unique_ptr<FeedbackTrace> feedbackTrace; // the loop that stopped the build, if one did
    std::wstring error;                           // the error text otherwise
};

class WbAudioMaster : public EventProcessor, public gmpi::hosting::interThreadQueUser, public AudioMasterBase
{
public:
    static constexpr int32_t masterHandle = -4;
    // A deferred call queued on the master itself (event type 17).
    using MasterCall = void (*)(WbAudioMaster* master, EngineEvent* e);

    enum State : int32_t
    {
        starting = 0,
        running = 1,
        rebuildRequested = 2,
        stopRequested = 3,
        stopped = 4,
    };

    // [build thread] engineMode 1 limits latency compensation to 50 ms, 2 to one second, others to 0.
    WbAudioMaster(float rate, IWbShellDsp* owner, int32_t engineMode);
    ~WbAudioMaster() override;

    // Building. [build thread]
    // False (and nothing changed) for sizes below 1.
    bool SetHostBlockSize(int32_t hostBlockSize);
    // Builds from a "Document"/"DSP" description; FeedbackTrace and WbException pass to the caller.
    void BuildDsp(TiXmlDocument* description, const ContainerPresets& presets);
    // BuildDsp that catches every failure and says what it was.
    BuildResult TryBuildDsp(TiXmlDocument* description, const ContainerPresets& presets);
    void ApplyPinDefaults(const PinDefaultMap& defaults);

    // Running. [audio thread]
    int32_t Resume();
    void AllocateAudioBuffers();
    void Close();
    void ProcessHostBlock(int32_t frames, float** inputs, float** outputs, int32_t inputCount, int32_t outputCount);
    void ServiceRequests();

    // Requests. [any thread]
    void RequestRebuild();
    void RequestStop();
    void RequestRestart();  // [audio thread] a module ends the run
    void RequestSnapshot(); // [audio thread] the snapshot timer fired
    int32_t GetState() const { return state_.load(); }
    void SetState(int32_t state) { state_.store(state); } // [audio thread] the runtime halts the engine
    bool IsRunning() const { return running_.load(); }    // [any thread]

    // Messages. [audio thread]
    void OnUiMsg(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length) override;
    bool onQueMessage(int32_t handle, int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length) override;
    void HandleEvent(EngineEvent* e) override;

    // IWbAudioMaster services the engine master gives itself.
    void AllocateSharedMemory(const std::wstring& id, LookupTable** out, int32_t key, int32_t entryCount,
                              bool integerTable, bool create, bool processWide) override; // [any engine thread]
    void ServiceQueFromGui() override;                                                    // [audio thread]
    void RequestEngineRestart() override;                                                 // [audio thread]
    void SetModuleLatency(int32_t moduleHandle, int32_t samples) override;                // [audio thread]
    void RegisterSpecialIoModule(ug_base* module, ISpecialIoModule* io) override;         // [build thread]

    // Services of the top master to modules (reached through ug_base::GetTopAudioMaster).
    // [build thread] The output shares one buffer with every output of the same value.
    virtual void AddConstantOutput(UPlug* plug, float value);
    // [build thread] The text is read as a number of volts (10 V = 1.0).
    void AddConstantOutputText(UPlug* plug, const std::string& text)
    {
        AddConstantOutput(plug, voltsTextToLevel(text));
    }
    virtual float GetConstantOutputValue(UPlug* plug); // [audio thread] 0 when not constant
    virtual void AddAudioOutput(UPlug* plug);          // [build thread] gets a block buffer of its own
    virtual void UnregisterAudioOutput(UPlug* plug);   // [build thread]
    // [audio thread] One "mbox" message to the editor, when the queue has room.
    virtual void SendMessageBox(const std::wstring& text, int32_t style);
    void RegisterFeedbackDelay(ug_base* module);                                      // [build thread]
    void ResolveFeedbackDelays();                                                     // [build thread]
    void SetHostTime(HostTimeInfo info);                                              // [audio thread]
    void SetHostControlOnAutomators(int32_t hostControl, int32_t value);              // [audio thread]
    void CollectContainerPresets(ContainerPresets& presets, bool includeEngineState); // [audio thread]
    void RestoreContainerPresets(const ContainerPresets& presets);                    // [audio thread]
    void SetMpeMode(int32_t mode);                                                    // [build thread]
    void WriteSnapshot();                                                             // [audio thread]
    // [build thread] While ResolveFeedbackDelays runs, where the pairs it takes out go; else null.
    GraphRemoval* PendingRemoval() { return pendingRemoval_; }

    // Constant outputs: one list of plugs per value, in the order the values were first seen.
    struct ConstantValue
    {
        float value;
        std::vector<UPlug*> plugs;
    };
    std::vector<ConstantValue> constantValues;
    std::vector<UPlug*> audioOutputs;
    std::vector<float> bufferPool;
    ISpecialIoModuleAudioOut* specialAudioOut = nullptr;
    ISpecialIoModuleAudioIn* specialAudioIn = nullptr;
    std::unique_ptr<AudioWaveMonitor> waveMonitor;
    UPlug* monitoredPlug = nullptr;
    uint16_t blockTimes[16] = {};
    int32_t blockTimeCount = 0;
    int32_t watchdogCountdown = 0;

private:
    // No module library is freed while this engine may run its code; released after the modules
    // are gone (the destructor frees them first).
    ModuleLibrary::EngineScope libraryScope_;

    void SendWatchdog(int32_t frames);
    void ReportBlockTiming(int64_t nanoseconds);
    void ReportMonitoredPlug();
    void WatchPlug(int32_t moduleHandle, int32_t replyHandle, int32_t plugIndex);
    ConstantValue* FindConstantValue(float value);
    gmpi::hosting::IWriteableQue* QueToGui();

    std::atomic<int32_t> state_{stopped};
    std::atomic<bool> running_{false};
    std::atomic<bool> requestsPending_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> latencyChanged_{false};
    std::atomic<bool> snapshotRequested_{false};
    std::unordered_map<uint32_t, size_t> constantIndex_;      // canonical value bits -> constantValues
    std::unordered_map<const UPlug*, size_t> constantOfPlug_; // plug -> constantValues
    GraphRemoval* pendingRemoval_ = nullptr;
};

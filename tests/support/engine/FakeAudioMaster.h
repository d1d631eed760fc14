#pragma once
// A small engine master for tests: a run list with sleep and wake, a clock driven block by block,
// a handle map, constant outputs and audio buffers, and a shell whose queue towards the editor
// is kept in memory.

#include "engine/IWbShellDsp.h"
#include "engine/IWriteableQue.h"
#include "engine/WbAudioMaster.h"
#include "engine/my_input_stream.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace wbtest
{
class MemoryQueue : public gmpi::hosting::IWriteableQue
{
public:
    explicit MemoryQueue(int32_t size = 0x10000) : capacity(size - 1) {}
    int32_t getCapacity() override { return capacity; }
    int32_t freeSpace() override { return capacity - static_cast<int32_t>(bytes.size()); }
    void pushData(int32_t count, const void* data) override;
    void publish() override { published = bytes.size(); }

    int32_t capacity;
    std::string bytes;
    size_t published = 0;
};

struct QueueMessage
{
    int32_t handle;
    int32_t id;
    std::string payload;
};
std::vector<QueueMessage> readMessages(const MemoryQueue& queue);

struct MessageBoxText
{
    std::wstring text;
    int32_t style;
};
// The "mbox" messages on the queue, decoded.
std::vector<MessageBoxText> messageBoxes(const MemoryQueue& queue);

class FakeShell : public IWbShellDsp
{
public:
    gmpi::hosting::IWriteableQue* GetQueToGui() override { return &queue; }
    PinDefaultMap* GetPinDefaultMap() override { return &pinDefaults; }

    MemoryQueue queue;
    PinDefaultMap pinDefaults;
};

// Reads a payload from memory and fails the test on any read past its end.
class MemoryInputStream : public gmpi::hosting::my_input_stream
{
public:
    explicit MemoryInputStream(std::string payload) : bytes(std::move(payload)) {}
    void read(void* destination, int32_t count) override;

    std::string bytes;
    size_t position = 0;
};

class FakeAudioMaster : public WbAudioMaster
{
public:
    explicit FakeAudioMaster(int32_t blockSize = 64, float sampleRate = 44100.0f)
        : blockSize_(blockSize), sampleRate_(sampleRate)
    {
        RegisterModule(this, masterHandle);
    }

    // Runs every awake module of the run list for the next `frames` samples.
    void RunBlock(int32_t frames);
    bool IsAsleepInRunList(EventProcessor* module) const;

    float GetSampleRate() override { return sampleRate_; }
    int32_t GetBlockSize() override { return blockSize_; }
    int64_t GetSampleClock() override { return sampleClock; }
    int32_t GetClockOffsetInBlock() override { return static_cast<int32_t>(sampleClock - blockStartClock); }
    int64_t GetSubBlockEnd() override { return subBlockEnd; }
    int64_t GetBlockStartClock() override { return blockStartClock; }
    int32_t GetLatencyLimit() override { return latencyLimit; }
    bool GetSilenceOptimisation() override { return true; }
    bool IsSnapshotMode() override { return false; }
    void WakeModule(EventProcessor* module) override;
    void SleepModule(EventProcessor* module) override;
    void WakeIfAsleep(EventProcessor* module) override;
    void RegisterModule(dsp_msg_target* object, int32_t moduleHandle) override;
    void UnregisterHandle(int32_t moduleHandle) override { handles.erase(moduleHandle); }
    void RegisterDynamicModule(ug_base* module) override;
    dsp_msg_target* FindModule(int32_t moduleHandle) override;
    IWbShellDsp* GetShell() override { return &shell; }
    void AllocateSharedMemory(const std::wstring& id, LookupTable** out, int32_t key, int32_t entryCount,
                              bool integerTable, bool create, bool processWide) override;
    void ServiceQueFromGui() override {}
    void RegisterPatchAutomator(ug_base*) override {}
    int64_t ConvertTimeToContainer(ug_container*, int64_t time) override { return time; }
    int32_t QueryOuterEngine(int32_t, int32_t, void*) override { return -1; }
    void RequestEngineRestart() override {}
    void RegisterModuleMonitor(ModuleMonitor* monitor) override { monitors.push_back(monitor); }
    void RegisterCpuSummer(ug_base*) override {}
    void SetModuleLatency(int32_t, int32_t) override {}
    void RegisterSpecialIoModule(ug_base*) override {}

    void AddConstantOutput(UPlug* plug, float value) override { constantOutputs[plug] = value; }
    float GetConstantOutputValue(UPlug* plug) override;
    void AddAudioOutput(UPlug* plug) override { audioOutputs.push_back(plug); }
    void UnregisterAudioOutput(UPlug* plug) override;
    void SendMessageBox(const std::wstring& text, int32_t style) override;

    FakeShell shell;
    int64_t sampleClock = 0;
    int64_t blockStartClock = 0;
    int64_t subBlockEnd = 0;
    int32_t latencyLimit = 44100;
    std::map<int32_t, dsp_msg_target*> handles;
    int32_t nextDynamicHandle = -20;
    std::map<UPlug*, float> constantOutputs;
    std::vector<UPlug*> audioOutputs;
    std::vector<ModuleMonitor*> monitors;

    struct RunEntry
    {
        EventProcessor* module;
        bool asleep;
    };
    std::vector<RunEntry> runList;
    EventProcessor* currentModule = nullptr;

private:
    int32_t blockSize_;
    float sampleRate_;
};
} // namespace wbtest

#pragma once
// The engine master for tests: the real one over a shell whose queue towards the editor is kept in
// memory, driven block by block without the host-block machinery.

#include "core/IWriteableQue.h"
#include "core/my_input_stream.h"
#include "engine/IWbShellDsp.h"
#include "engine/WbAudioMaster.h"
#include "engine/ug_base.h"
#include "support/MemoryInputStream.h"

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
// The texts of the messages of one kind to the application on the queue, decoded: console lines
// ("cout") or the reasons given for a failed run ("fail", runFailures).
std::vector<std::wstring> applicationTexts(const MemoryQueue& queue, int32_t id);
std::vector<std::wstring> runFailures(const MemoryQueue& queue);

class FakeShell : public IWbShellDsp
{
public:
    gmpi::hosting::IWriteableQue* GetQueToGui() override { return &queue; }
    void ServiceQueFromGui() override { ++queueServices; }
    bool ServiceQueToGui(int32_t) override { return false; }
    void RequestEngineRebuild() override { ++rebuildRequests; }
    void RequestEngineRestart() override { ++restartRequests; }
    LatencyMap* GetLatencyMap() override { return &latencies; }
    PinDefaultMap* GetPinDefaultMap() override { return &pinDefaults; }
    int32_t RegisterIoModule(ug_base* module, ISpecialIoModule* io) override
    {
        ioModules.push_back(module);
        ioInterfaces.push_back(io);
        return 0;
    }
    void SetDeterministic() override { deterministic = true; }
    std::wstring GetVendorName() override { return vendorName; }
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring& extension) override
    {
        resolvedExtension = extension;
        return resolveFolder + name;
    }
    bool RecordsInThisRun(int32_t recorderHandle) override
    {
        return takeRecorder == -1 || takeRecorder == recorderHandle;
    }
    void ReportRecordingLimit(bool limited) override { recordingLimits.push_back(limited); }

    MemoryQueue queue;
    PinDefaultMap pinDefaults;
    LatencyMap latencies;
    std::vector<ug_base*> ioModules;
    std::vector<ISpecialIoModule*> ioInterfaces;
    int queueServices = 0;
    int rebuildRequests = 0;
    int restartRequests = 0;
    bool deterministic = false;
    std::wstring vendorName;
    std::wstring resolveFolder; // file names resolve to this folder + the name
    std::wstring resolvedExtension;
    int32_t takeRecorder = -1;         // the one Wave Recorder that records; -1 every one
    std::vector<bool> recordingLimits; // what the recorders reported of their time limits
};

// The shell is made before the master that keeps a pointer to it.
struct FakeShellHolder
{
    FakeShell shell;
};

// The real engine master over a shell kept in memory, with a block runner that skips the host-block
// machinery (accounting, watchdog, timing reports) so tests see only what their modules do.
class FakeAudioMaster : private FakeShellHolder, public WbAudioMaster
{
public:
    explicit FakeAudioMaster(int32_t blockSize = 64, float sampleRate = 44100.0f);

    // Runs every awake module of the run list for the next `frames` samples.
    void RunBlock(int32_t frames);
    bool IsAsleepInRunList(EventProcessor* module) const;

    // Also kept by plug, for rigs that hand out buffers themselves.
    void AddConstantOutput(UPlug* plug, float value) override;

    using FakeShellHolder::shell;
    std::map<UPlug*, float> constantOutputs;
};
} // namespace wbtest

#pragma once
// Plug-in objects for the host tests: an SDK3 DSP object and a processor that record every call
// their host makes, registered under test type ids of their own.

#include "interfaces/MpInterfaces.h"
#include "interfaces/ProcessorApi.h"

#include <cstdint>
#include <string>
#include <vector>

class ug_base;

namespace wbtest
{
// Test types: "Test SDK3 Recorder" pins In (audio), Level (float), Flag (bool), Name (text),
// Out (audio out), Value (float out); "Test Processor Recorder" the same pins, then "More"
// (audio, duplicating itself).
inline constexpr const wchar_t* sdk3RecorderType = L"Test SDK3 Recorder";
inline constexpr const wchar_t* processorRecorderType = L"Test Processor Recorder";
// "Test Cloned Recorder": a cloned type (MIDI In, Channel, Out) recorded the same way.
inline constexpr const wchar_t* clonedRecorderType = L"Test Cloned Recorder";
enum RecorderPin : int32_t
{
    pinIn = 0,
    pinLevel = 1,
    pinFlag = 2,
    pinName = 3,
    pinOut = 4,
    pinValue = 5,
    pinMore = 6,
};
void registerPluginDoubleTypes();

struct SeenEvent
{
    int32_t time;
    int32_t type;
    int32_t pin;
    int32_t size;
    std::string bytes;
    bool inline_; // the bytes sat in the record itself
};

struct ProcessCall
{
    int32_t count;
    std::vector<SeenEvent> events;
};

struct BufferCall
{
    int32_t pin;
    float* buffer;
};

struct GuiMessage
{
    int32_t id;
    std::string bytes;
};

// Reference counting and the interface query of a recording object: it answers its own
// interface id and the base id, and deletes itself at the last release.
template <class Interface, class Self> class RecordingObject : public Interface
{
public:
    RecordingObject() { ++Self::live; }
    virtual ~RecordingObject() { --Self::live; }
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        if (iid == Self::ownId || iid == gmpi::iid::IMpUnknown)
        {
            *out = static_cast<Interface*>(this);
            addRef();
            return 0;
        }
        *out = nullptr;
        return -2;
    }
    int32_t addRef() override { return ++references; }
    int32_t release() override
    {
        const int32_t left = --references;
        if (left == 0)
            delete this;
        return left;
    }
    int32_t references = 1;
};

class RecordingPlugin final : public RecordingObject<gmpi::IMpPlugin2, RecordingPlugin>
{
public:
    static constexpr gmpi::MpGuid ownId = gmpi::iid::IMpPlugin2;
    int32_t setHost(gmpi::IMpUnknown* host) override;
    int32_t open() override
    {
        ++opens;
        return 0;
    }
    int32_t setBuffer(int32_t pinId, float* buffer) override
    {
        buffers.push_back({pinId, buffer});
        return 0;
    }
    void process(int32_t count, const gmpi::MpEvent* events) override;
    int32_t receiveMessageFromGui(int32_t id, int32_t size, const void* data) override
    {
        messages.push_back({id, std::string(static_cast<const char*>(data), size)});
        return 0;
    }

    gmpi::IMpHost* host = nullptr;
    gmpi::IGmpiHost* gmpiHost = nullptr;
    int opens = 0;
    std::vector<BufferCall> buffers;
    std::vector<ProcessCall> calls;
    std::vector<GuiMessage> messages;
    static inline int live = 0;
};

class RecordingProcessor final : public RecordingObject<gmpi::api::IProcessor, RecordingProcessor>
{
public:
    static constexpr gmpi::MpGuid ownId = gmpi::api::IProcessorIid;
    int32_t open(gmpi::IMpUnknown* hostObject) override;
    int32_t setBuffer(int32_t pinIndex, float* buffer) override
    {
        buffers.push_back({pinIndex, buffer});
        return 0;
    }
    void process(int32_t frames, const gmpi::api::Event* events) override;

    gmpi::IMpUnknown* hostObject = nullptr;
    gmpi::api::IProcessorHost* host = nullptr;
    std::vector<BufferCall> buffers;
    std::vector<ProcessCall> calls;
    static inline int live = 0;
};

// The recorder inside a host module made from one of the test types.
RecordingPlugin* recordingPluginOf(ug_base* module);
RecordingProcessor* recordingProcessorOf(ug_base* module);
} // namespace wbtest

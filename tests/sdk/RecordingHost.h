/*
 * Takes what a module sends its host and stores it in public vectors and a counter, which a test
 * reads afterwards in the order of the calls. Block size and sample rate are answered from public
 * fields that a test may change beforehand, while several other requests simply get -1. In the
 * other direction, EventList builds the chained events that process() reads: call add() for each
 * event, then first() to link them. The list must outlive the process() call, because the chain
 * points into its vectors.
 */
#pragma once
// An SDK host for tests of the SDK itself: it records what a module sends (values, streaming
// changes, sleep requests) and answers block size and sample rate.

#include "interfaces/MpInterfaces.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sdktest
{
struct SentValue
{
    int32_t position;
    int32_t pin;
    // An own copy, so it can still be compared after the module has changed its value or is gone.
    std::string bytes;
};

struct SentStreaming
{
    int32_t position;
    int32_t pin;
    bool streaming;
};

class RecordingHost final : public gmpi::IMpHost, public gmpi::IGmpiHost
{
public:
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        // The class has two interface bases at different addresses, so the cast has to happen
        // before the pointer becomes a void*. IMpUnknown always gets the IMpHost side, so the
        // object keeps one identity.
        if (iid == gmpi::iid::IMpHost || iid == gmpi::iid::IMpUnknown)
            *out = static_cast<gmpi::IMpHost*>(this);
        else if (iid == gmpi::iid::IGmpiHost)
            *out = static_cast<gmpi::IGmpiHost*>(this);
        else
        {
            *out = nullptr;
            return gmpi::result::notSupported;
        }
        return gmpi::result::ok;
    }
    // The counts are constant and release() deletes nothing: the test owns the host and must keep
    // it alive longer than the module.
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    int32_t setPin(int32_t timeOffset, int32_t pinId, int32_t size, const void* data) override
    {
        // The explicit size keeps zero bytes inside the value: an int 5 is stored as four bytes,
        // not cut after the first.
        values.push_back({timeOffset, pinId, std::string(static_cast<const char*>(data), size)});
        return 0;
    }
    int32_t setPinStreaming(int32_t timeOffset, int32_t pinId, int32_t streaming) override
    {
        streamingChanges.push_back({timeOffset, pinId, streaming != 0});
        return 0;
    }
    int32_t setPinStreaming(int32_t timeOffset, int32_t pinId, bool streaming) override
    {
        // The int literals select the overload above, so both forms end up in one list and this
        // one does not call itself.
        return setPinStreaming(timeOffset, pinId, streaming ? 1 : 0);
    }
    int32_t sleep() override
    {
        ++sleeps;
        return 0;
    }
    int32_t sendMessageToGui(int32_t, int32_t, const void*) override { return -1; }
    int32_t getBlockSize(int32_t* size) override
    {
        *size = blockSize;
        return 0;
    }
    int32_t getSampleRate(float* rate) override
    {
        *rate = sampleRate;
        return 0;
    }
    int32_t getHandle(int32_t* handle) override
    {
        *handle = 1;
        return 0;
    }
    int32_t getHostName(int32_t, char16_t*) override { return -1; }
    int32_t getHostVersion(int32_t*) override { return -1; }
    int32_t getVendorName(int32_t, char16_t*) override { return -1; }
    int32_t createPinIterator(gmpi::IMpPinIterator**) override { return -1; }
    int32_t isPolyphonic(int32_t*) override { return -1; }
    int32_t createCloneIterator(void**) override { return -1; }
    int32_t allocateSharedMemory(const char16_t*, void**, float, int32_t, int32_t*) override { return -1; }
    int32_t resolveFilename(const char16_t*, int32_t, char16_t*) override { return -1; }
    int32_t openProtectedFile(const char16_t*, gmpi::IProtectedFile**) override { return -1; }
    int32_t setLatency(int32_t) override { return 0; }
    int32_t getBlockSize() override { return blockSize; }
    float getSampleRate() override { return sampleRate; }
    int32_t getHandle() override { return 1; }

    int32_t blockSize = 64;
    float sampleRate = 44100.0f;
    std::vector<SentValue> values;
    std::vector<SentStreaming> streamingChanges;
    int sleeps = 0;
};

// Events of one span, chained in order.
struct EventList
{
    // Up to 8 bytes are copied into the event itself, starting at parm3; longer data goes to long_
    // and is linked later. The returned pointer holds only until the next add(), which may move
    // the storage.
    gmpi::MpEvent* add(int32_t time, int32_t type, int32_t pin, const void* data = nullptr, int32_t size = 0)
    {
        auto& e = storage.emplace_back();
        e.timeDelta = time;
        e.eventType = type;
        e.parm1 = pin;
        e.parm2 = size;
        if (size > 8)
        {
            long_.emplace_back(static_cast<const char*>(data), size);
        }
        else if (size > 0)
        {
            std::memcpy(&e.parm3, data, size);
        }
        return &e;
    }
    // Links the events; the long payloads are pointed at only now, when nothing moves any more.
    const gmpi::MpEvent* first()
    {
        // Counts the long payloads only. add() stores exactly one string for each event over 8
        // bytes, so both vectors run in the same order: sizes 4, 12 and 20 give the second event
        // long_[0] and the third long_[1]. After a further add(), first() has to run again.
        size_t longIndex = 0;
        for (size_t i = 0; i < storage.size(); ++i)
        {
            storage[i].next = i + 1 < storage.size() ? &storage[i + 1] : nullptr;
            if (storage[i].parm2 > 8)
                storage[i].extraData = long_[longIndex++].data();
        }
        return storage.empty() ? nullptr : storage.data();
    }
    std::vector<gmpi::MpEvent> storage;
    std::vector<std::string> long_;
};
} // namespace sdktest

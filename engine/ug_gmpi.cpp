/*
 * Runs a hosted processor as an engine module: events and buffers go in, and the processor's own
 * calls come back through the host methods. Each span starts by taking the due events and turning
 * them in place into a linked list of processor records, which is handed over in one process call
 * and freed straight after. The clock moves on only when that call has returned. Pin values,
 * latency and file requests from the processor are passed on to the engine side.
 */
#include "engine/ug_gmpi.h"

#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/Module_Info.h"
#include "moduledb/PinFlags.h"

#include <cstring>

ug_gmpi::ug_gmpi(Module_Info* type, gmpi::api::IProcessor* hosted) : processor_(hosted)
{
    moduleType = type;
    if (processor_)
        processor_->addRef();
}

ug_gmpi::~ug_gmpi()
{
    if (processor_)
        processor_->release();
}

// Each interface is a separate base of this class with its own address, so the pointer must be
// cast to the very face asked for before it becomes void*.
int32_t ug_gmpi::queryInterface(const gmpi::api::Guid& iid, void** returnInterface)
{
    if (iid == gmpi::api::IProcessorHostIid || iid == gmpi::api::IUnknownIid)
        *returnInterface = static_cast<gmpi::api::IProcessorHost*>(this);
    else if (iid == wirebench::IEmbeddedFileSupportIid)
        *returnInterface = static_cast<wirebench::IEmbeddedFileSupport*>(this);
    else if (iid == wirebench::IPinCountIid)
        *returnInterface = static_cast<wirebench::IPinCount*>(this);
    else
    {
        *returnInterface = nullptr;
        return gmpi::result::notSupported;
    }
    return gmpi::result::ok;
}

void ug_gmpi::SendBuffer(int32_t plugIndex, float* buffer)
{
    if (processor_)
        processor_->setBuffer(plugIndex, buffer);
}

int32_t ug_gmpi::Open()
{
    ug_base::Open();
    // Without a processor the result is fail. The buffer offset is set either way, but only after
    // the processor has opened.
    const int32_t result =
        processor_ ? processor_->open(static_cast<gmpi::api::IProcessorHost*>(this)) : gmpi::result::fail;
    SetBufferOffset(0);
    return result;
}

void ug_gmpi::ProcessBlock(int32_t bufferOffset, int32_t sampleFrames)
{
    const int64_t end = clock + sampleFrames;

    // The due events, earliest first, linked through their plug-in chain field, which the processor
    // record below leaves alone.
    gmpi::MpEvent* taken = TakeDueEvents(end);
    EngineEvent* first = taken ? EngineEvent::FromMpEvent(taken) : nullptr;

    if (bufferOffset != blockOffset)
        SetBufferOffset(bufferOffset);

    // Convert in place: the record takes the 32 bytes from the time offset on. Payloads of 8 bytes
    // or less move into the record, so those events no longer own extra data.
    auto nextOf = [](EngineEvent* e) { return e->chain ? EngineEvent::FromMpEvent(e->chain) : nullptr; };
    for (EngineEvent* e = first; e; e = nextOf(e))
    {
        // The event's fields are read into locals before the record is written, because both lie
        // over the same bytes.
        const int32_t timeDelta = e->timeDelta;
        const int32_t type = e->eventType - 100;
        const int32_t plugIndex = e->parm1;
        int32_t size = e->parm2;
        char* extra = e->extraData;
        uint8_t bytes[8];
        std::memcpy(bytes, &e->parm3, sizeof bytes);
        // The engine holds a bool as a 4-byte integer, while the processor gets one byte. Testing
        // the whole word matters: 256 becomes 1, although its lowest byte alone is 0.
        if (type == gmpi::api::PinSet && size == 4 && !extra)
            if (UPlug* plug = GetPlug(plugIndex); plug && plug->datatype == DT_BOOL)
            {
                int32_t word = 0;
                std::memcpy(&word, bytes, 4);
                std::memset(bytes, 0, sizeof bytes);
                bytes[0] = word != 0 ? 1 : 0;
                size = 1;
            }

        auto* record = reinterpret_cast<gmpi::api::Event*>(&e->timeDelta);
        // Links lead to the next record, which begins at timeDelta inside its event, not at the
        // event itself.
        EngineEvent* next = nextOf(e);
        record->next = next ? reinterpret_cast<gmpi::api::Event*>(&next->timeDelta) : nullptr;
        record->timeDelta = timeDelta;
        record->eventType = type;
        record->pinIndex = plugIndex;
        record->size = size;
        if (extra)
            record->pointer = extra;
        else
            std::memcpy(record->inlineData, bytes, sizeof bytes);
    }

    if (processor_)
        processor_->process(sampleFrames, first ? reinterpret_cast<gmpi::api::Event*>(&first->timeDelta) : nullptr);
    clock = end;

    // The records live only until process returns, so the processor must not keep pointers to
    // them. Each link is read before its event is deleted.
    while (first)
    {
        EngineEvent* next = nextOf(first);
        const auto* record = reinterpret_cast<const gmpi::api::Event*>(&first->timeDelta);
        if (record->size <= 8)
            first->extraData = nullptr; // the record's inline bytes sit where the pointer was
        delete first;
        first = next;
    }
}

int32_t ug_gmpi::setPin(int32_t timeOffset, int32_t pinIndex, int32_t size, const void* data)
{
    return SendPinValue(timeOffset, pinIndex, size, data);
}

int32_t ug_gmpi::setPinStreaming(int32_t timeOffset, int32_t pinIndex, bool streaming)
{
    return SendPinStreaming(timeOffset, pinIndex, streaming);
}

int32_t ug_gmpi::setLatency(int32_t samples)
{
    RecordLatency(samples);
    return gmpi::result::ok;
}

int32_t ug_gmpi::sleep()
{
    SleepIfIdle(0, 0);
    return gmpi::result::ok;
}

int32_t ug_gmpi::getBlockSize()
{
    return audioMaster ? audioMaster->GetBlockSize() : 0;
}

float ug_gmpi::getSampleRate()
{
    return audioMaster ? audioMaster->GetSampleRate() : 0.0f;
}

int32_t ug_gmpi::resolveFilename(const char* shortName, gmpi::IString* fullPath)
{
    return ResolveNameUtf8(shortName, fullPath);
}

int32_t ug_gmpi::openFileUtf8(const char* path, gmpi::IProtectedFile2** file)
{
    return OpenFileUtf8(path, file);
}

int32_t ug_gmpi::getDuplicatedPinCount()
{
    if (!moduleType || moduleType->getDspPins().empty())
        return 0;
    // Only the last entry of the pin list can repeat: if it has the auto-duplicate flag and four
    // plugs carry its ID, the answer is 4.
    const auto& [lastId, lastPin] = *moduleType->getDspPins().rbegin();
    if (!lastPin->hasFlag(pinflag::autoDuplicate))
        return 0;
    int32_t count = 0;
    for (const UPlug* plug : plugs)
        if (plug->pinId == lastId)
            ++count;
    return count;
}

int32_t ug_gmpi::reportPins(gmpi::IMpUnknown* receiver)
{
    if (!receiver)
        return gmpi::result::fail;
    // This extra reference keeps the receiver alive through the callbacks; the one gained from
    // queryInterface is separate and released on its own. A receiver without the callback face is
    // told of no pins, yet the result is still ok.
    receiver->addRef();
    void* found = nullptr;
    if (receiver->queryInterface(wirebench::IPinCountCallbackIid, &found) == gmpi::result::ok && found)
    {
        auto* callback = static_cast<wirebench::IPinCountCallback*>(found);
        for (const UPlug* plug : plugs)
            callback->onPin(plug->direction == DR_OUT ? 1 : 0, plug->datatype);
        callback->release();
    }
    receiver->release();
    return gmpi::result::ok;
}

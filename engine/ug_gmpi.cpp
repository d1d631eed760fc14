#include "engine/ug_gmpi.h"

#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "moduledb/Module_Info.h"

#include <algorithm>
#include <cstring>

ug_gmpi::ug_gmpi(gmpi::api::IProcessor* hosted) : processor_(hosted)
{
    // Room for the events of a busy instant without going to the heap on the audio thread.
    pending_.reserve(16);
    delivered_.reserve(16);
    payloads_.reserve(256);
}

ug_gmpi::~ug_gmpi()
{
    if (processor_)
        processor_->release();
}

ug_base* ug_gmpi::Create()
{
    return moduleType ? moduleType->createDspModule() : nullptr;
}

int32_t ug_gmpi::queryInterface(const gmpi::api::Guid& iid, void** returnInterface)
{
    if (iid == gmpi::api::IProcessorHostIid || iid == gmpi::api::IUnknownIid)
    {
        *returnInterface = static_cast<gmpi::api::IProcessorHost*>(this);
        return 0;
    }
    *returnInterface = nullptr;
    return -2;
}

int32_t ug_gmpi::Open()
{
    if (processor_)
        processor_->open(static_cast<gmpi::api::IProcessorHost*>(this));
    SetProcessRoutine(&ug_gmpi::Render);
    return ug_base::Open();
}

void ug_gmpi::HandleEvent(EngineEvent* e)
{
    int32_t type;
    switch (e->eventType)
    {
    case UET_GRAPH_START:
        type = gmpi::api::GraphStart;
        break;
    case UET_EVENT_SETPIN:
    case UET_EVENT_MIDI:
        type = gmpi::api::PinSet;
        break;
    case UET_EVENT_STREAMING_START:
        type = gmpi::api::PinStreamingStart;
        break;
    case UET_EVENT_STREAMING_STOP:
        type = gmpi::api::PinStreamingStop;
        break;
    default:
        ug_base::HandleEvent(e);
        return;
    }
    // Handled at its instant, delivered at the start of the span that follows it.
    const int32_t size = type == gmpi::api::PinSet ? std::max(e->parm2, 0) : 0;
    pending_.push_back({type, e->parm1, size, payloads_.size()});
    const auto* bytes = static_cast<const uint8_t*>(e->Data());
    payloads_.insert(payloads_.end(), bytes, bytes + size);
}

void ug_gmpi::Render(int32_t offset, int32_t frames)
{
    if (!processor_)
        return;
    for (UPlug* plug : plugs)
        if (plug->datatype == DT_FSAMPLE)
            if (float* samples = plug->GetSamplePtr())
                processor_->setBuffer(plug->index, samples + offset);

    delivered_.clear();
    for (const PendingEvent& p : pending_)
    {
        gmpi::api::Event e;
        e.eventType = p.type;
        e.pinIndex = p.pinIndex;
        e.size = p.size;
        e.data = p.size > 0 ? payloads_.data() + p.payloadOffset : nullptr;
        delivered_.push_back(e);
    }
    for (size_t i = 0; i + 1 < delivered_.size(); ++i)
        delivered_[i].next = &delivered_[i + 1];
    pending_.clear();
    payloads_.clear();
    processor_->process(frames, delivered_.empty() ? nullptr : delivered_.data());
}

void ug_gmpi::sleep()
{
    if (!events.empty() || sleeping)
        return;
    if (audioMaster)
        audioMaster->SleepModule(this);
    sleeping = 1;
}

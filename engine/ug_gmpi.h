#pragma once
// Hosts a processor written against the processor interface inside the engine: hands it the
// buffers of its plugs and the module's events (values, streaming, graph start) as processor
// events, and lets it put the module to sleep.

#include "engine/gmpi/ProcessorApi.h"
#include "engine/ug_base.h"

#include <vector>

class ug_gmpi : public ug_base, public gmpi::api::IProcessorHost
{
public:
    explicit ug_gmpi(gmpi::api::IProcessor* hosted); // [build thread] takes over one reference
    ~ug_gmpi() override;

    ug_base* Create() override;                // [build thread] a new host with a new processor of the same type
    int32_t Open() override;                   // [audio thread]
    void HandleEvent(EngineEvent* e) override; // [audio thread]

    // Processor host. The engine owns the host module; references are not counted.
    int32_t queryInterface(const gmpi::api::Guid& iid, void** returnInterface) override; // [any thread]
    int32_t addRef() override { return 1; }                                              // [any thread]
    int32_t release() override { return 1; }                                             // [any thread]
    void sleep() override;                                                               // [audio thread]

    gmpi::api::IProcessor* processor() const { return processor_; }

private:
    struct PendingEvent
    {
        int32_t type;
        int32_t pinIndex;
        int32_t size;
        size_t payloadOffset;
    };
    void Render(int32_t offset, int32_t frames);

    gmpi::api::IProcessor* processor_;
    std::vector<PendingEvent> pending_;
    std::vector<uint8_t> payloads_;
    std::vector<gmpi::api::Event> delivered_;
};

#pragma once
// Hosts a processor written against the newer processor interface inside the engine. Towards the
// processor it offers the processor host, its file face and its pin-count face; per span it hands
// over every due event in one call, converted in place into processor event records.

#include "engine/PluginHostModule.h"
#include "interfaces/ProcessorApi.h"
#include "interfaces/WirebenchHostFaces.h"

#include <cstdint>

class Module_Info;

class ug_gmpi : public PluginHostModule,
                public gmpi::api::IProcessorHost,
                public wirebench::IEmbeddedFileSupport,
                public wirebench::IPinCount
{
public:
    // [build thread] Takes one reference of its own on the processor.
    ug_gmpi(Module_Info* type, gmpi::api::IProcessor* hosted);
    ~ug_gmpi() override;

    ug_base* Create() override { return nullptr; }                          // new instances come from the module type
    int32_t Open() override;                                                // [audio thread]
    void ProcessBlock(int32_t bufferOffset, int32_t sampleFrames) override; // [audio thread]

    // Host faces; the engine owns the module, so references are not counted. [audio thread, or
    // build thread while the processor opens]
    int32_t queryInterface(const gmpi::api::Guid& iid, void** returnInterface) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t setPin(int32_t timeOffset, int32_t pinIndex, int32_t size, const void* data) override;
    int32_t setPinStreaming(int32_t timeOffset, int32_t pinIndex, bool streaming) override;
    int32_t setLatency(int32_t samples) override;
    int32_t sleep() override;
    int32_t getBlockSize() override;
    float getSampleRate() override;
    int32_t getHandle() override { return handle; }
    int32_t resolveFilename(const char* shortName, gmpi::IString* fullPath) override;
    int32_t registerResourceUri(const char*) override { return gmpi::result::notSupported; }
    int32_t openFileUtf8(const char* path, gmpi::IProtectedFile2** file) override;
    int32_t clearResourceUris() override { return gmpi::result::notSupported; }
    int32_t getDuplicatedPinCount() override;
    int32_t reportPins(gmpi::IMpUnknown* receiver) override;

    gmpi::api::IProcessor* processor() const { return processor_; }

protected:
    void SendBuffer(int32_t plugIndex, float* buffer) override;

private:
    gmpi::api::IProcessor* processor_;
};

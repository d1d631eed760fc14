#pragma once
// Hosts a module-SDK DSP object (built in, or from a module plug-in file) inside the engine. Towards
// the graph it is an ordinary engine module; towards the plug-in it is the SDK host: pin values and
// streaming changes, sleep, messages to the editor, block size, sample rate, shared memory, files
// and pin lists. Per span it hands the plug-in the due events as one chain of its own queue records.

#include "engine/PluginHostModule.h"
#include "interfaces/MpFiles.h"
#include "interfaces/MpInterfaces.h"

#include <cstdint>
#include <string>

class ug_plugin3Base : public PluginHostModule,
                       public gmpi::IMpHost,
                       public gmpi::IGmpiHost,
                       public gmpi::IEmbeddedFileSupport
{
public:
    // Host faces; the engine owns the module, so references are not counted. [audio thread, or
    // build thread while the plug-in opens]
    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t setPin(int32_t timeOffset, int32_t pinId, int32_t size, const void* data) override;
    int32_t setPinStreaming(int32_t timeOffset, int32_t pinId, int32_t streaming) override;
    int32_t setPinStreaming(int32_t timeOffset, int32_t pinId, bool streaming) override
    {
        return setPinStreaming(timeOffset, pinId, streaming ? 1 : 0);
    }
    int32_t sleep() override;
    int32_t sendMessageToGui(int32_t id, int32_t size, const void* data) override;
    int32_t getBlockSize(int32_t* size) override;
    int32_t getSampleRate(float* sampleRate) override;
    int32_t getHandle(int32_t* moduleHandle) override;
    int32_t getHostName(int32_t capacity, char16_t* name) override;
    int32_t getHostVersion(int32_t* version) override;
    int32_t getVendorName(int32_t capacity, char16_t* name) override;
    int32_t createPinIterator(gmpi::IMpPinIterator** iterator) override;
    int32_t isPolyphonic(int32_t* polyphonic) override;
    int32_t createCloneIterator(void** iterator) override;
    int32_t allocateSharedMemory(const char16_t* name, void** data, float sampleRate, int32_t sizeBytes,
                                 int32_t* needsFilling) override;
    int32_t resolveFilename(const char16_t* shortName, int32_t capacity, char16_t* fullPath) override;
    int32_t openProtectedFile(const char16_t* shortName, gmpi::IProtectedFile** file) override;
    int32_t setLatency(int32_t samples) override;
    int32_t getBlockSize() override;
    float getSampleRate() override;
    int32_t getHandle() override;
    int32_t resolveFilenameUtf8(const char* shortName, gmpi::IString* fullPath) override;
    int32_t openFileUtf8(const char* path, gmpi::IProtectedFile2** file) override;

    // [audio thread] Editor messages; "sdk" reaches the plug-in of every copy.
    void HandleUiMsg(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length) override;

    // [any engine thread] The hosted DSP object, null in an empty host.
    virtual gmpi::IMpUnknown* GetPlugin() = 0;

protected:
    // The plug-in's receiver of editor messages.
    virtual void DeliverGuiMessage(int32_t id, int32_t size, const void* data) = 0;
};

// The host of one form of DSP object: gmpi::IMpPlugin2 or the older gmpi::IMpPlugin.
template <class Interface> class ug_plugin3 final : public ug_plugin3Base
{
public:
    ug_plugin3() = default;
    // [build thread] Takes over one reference.
    explicit ug_plugin3(Interface* hosted) : plugin(hosted) {}
    ~ug_plugin3() override
    {
        if (plugin)
            plugin->release();
    }
    void AttachPlugin(Interface* hosted) { plugin = hosted; } // [build thread] takes over one reference

    ug_base* Create() override { return new ug_plugin3<Interface>(); }      // [build thread]
    int32_t Open() override;                                                // [audio thread]
    void ProcessBlock(int32_t bufferOffset, int32_t sampleFrames) override; // [audio thread]
    gmpi::IMpUnknown* GetPlugin() override { return plugin; }

    Interface* plugin = nullptr;

protected:
    void DeliverGuiMessage(int32_t id, int32_t size, const void* data) override
    {
        if (plugin)
            plugin->receiveMessageFromGui(id, size, data);
    }
    void SendBuffer(int32_t plugIndex, float* buffer) override
    {
        if (plugin)
            plugin->setBuffer(plugIndex, buffer);
    }
};

extern template class ug_plugin3<gmpi::IMpPlugin2>;
extern template class ug_plugin3<gmpi::IMpPlugin>;

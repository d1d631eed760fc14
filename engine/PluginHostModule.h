#pragma once
// What the two plug-in hosts (ug_plugin3 for SDK3 DSP objects, ug_gmpi for processors) share as
// engine modules: the offset at which the plug-in's audio buffers start, copies made by the module
// type, the MIDI-CV redirect of cloned types, and the host services both offer the same way.

#include "engine/ug_base.h"
#include "interfaces/MpEvent.h"

#include <cstdint>
#include <string>

namespace gmpi
{
class IString;
class IProtectedFile2;
} // namespace gmpi

class PluginHostModule : public ug_base
{
public:
    // Module side. [build thread]
    ug_base* Clone() override; // a new host with its own plug-in, from the module type
    void InsertHelperModules() override;
    bool StartsPolyphony() override;
    bool AssignPlugBuffer(void* holderMemory, UPlug* plug) override;
    void InvalidateBufferOffset() override { blockOffset = -1; } // [audio thread]

    // Offset inside the block at which the plug-in's audio buffers start; -1: hand them again.
    int32_t blockOffset = 0;

protected:
    // [audio thread] Unlinks the events due before `end` and chains them in place for the plug-in
    // (time offsets from the clock); events only the engine can take are handled and freed here.
    // Answers the first, or null.
    gmpi::MpEvent* TakeDueEvents(int64_t end);
    // [audio thread] Frees a chain from TakeDueEvents.
    static void FreeEvents(gmpi::MpEvent* first);

    // The plug-in's buffer operation for one plug.
    virtual void SendBuffer(int32_t plugIndex, float* buffer) = 0;
    // [audio thread] Hands every audio plug's buffer moved by `offset` and remembers the offset.
    void SetBufferOffset(int32_t offset);

    // Host services. [audio thread]
    int32_t SendPinValue(int32_t timeOffset, int32_t plugIndex, int32_t size, const void* data);
    int32_t SendPinStreaming(int32_t timeOffset, int32_t plugIndex, bool streaming);
    void RecordLatency(int32_t samples);
    // The application's resolution of a short name (by its own lower-cased extension, unless given).
    std::wstring ResolveName(const std::wstring& name);
    std::wstring ResolveName(const std::wstring& name, const std::wstring& extension);
    int32_t ResolveNameUtf8(const char* shortName, gmpi::IString* fullPath);
    static int32_t OpenFileUtf8(const char* path, gmpi::IProtectedFile2** file);
    // A message for the user, as it stands.
    void ReportMisuse(const std::wstring& text);
};

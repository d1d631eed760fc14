/*
 * Does the engine-side work common to plug-in hosts: it brings audio buffers and events to the
 * plug-in, and passes pin values, streaming states and latency back to the engine. Buffers go out
 * through SendBuffer, moved by blockOffset, and SendPinValue adds the same offset to its times.
 * TakeDueEvents turns queued engine events into a linked chain for the plug-in, which must go to
 * FreeEvents afterwards. Output sent on a wrong pin or with a negative time is refused and also
 * reported to the user.
 */
#include "engine/PluginHostModule.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "engine/IWbAudioMaster.h"
#include "engine/IWbShellDsp.h"
#include "engine/UPlug.h"
#include "engine/WbAudioMaster.h"
#include "interfaces/IString.h"
#include "moduledb/Module_Info.h"
#include "moduledb/ProtectedFile2.h"

#include <algorithm>

ug_base* PluginHostModule::Clone()
{
    // Gives null when there is no module type or the type makes no module, so callers must be
    // ready for a missing clone.
    ug_base* clone = moduleType ? moduleType->createDspModule() : nullptr;
    if (clone)
        CopyToClone(clone);
    return clone;
}

void PluginHostModule::InsertHelperModules()
{
    if ((flags & UGF_CLONED_MIDI) && (flags & UGF_CLONED))
        InsertMidiCvRedirect();
}

bool PluginHostModule::StartsPolyphony()
{
    // The flag is set before the base class runs, so the base already sees it. Only a visited
    // module of this type whose plug 1 has no connections gets it.
    if ((flags & UGF_VISITED) && moduleType && moduleType->getId() == L"WB Patch Point out")
        if (UPlug* out = GetPlug(1); out && out->connections.empty())
            flags |= UGF_VOICE_MON_IGNORE;
    return ug_base::StartsPolyphony();
}

bool PluginHostModule::AssignPlugBuffer(void* holderMemory, UPlug* plug)
{
    ug_base::AssignPlugBuffer(holderMemory, plug);
    // Right after InvalidateBufferOffset the offset is -1: the buffer starts at its first sample.
    SendBuffer(plug->index, static_cast<float*>(holderMemory) + std::max(blockOffset, 0));
    return true;
}

void PluginHostModule::SetBufferOffset(int32_t offset)
{
    // Plugs that have no sample buffer yet are skipped; AssignPlugBuffer hands theirs over later,
    // using the offset remembered below.
    for (UPlug* plug : plugs)
        if (plug->datatype == DT_FSAMPLE)
            if (float* buffer = plug->GetSamplePtr())
                SendBuffer(plug->index, buffer + offset);
    blockOffset = offset;
}

void PluginHostModule::ReportMisuse(const std::wstring& text)
{
    // Without an audio master there is nobody to show the message, and the text is dropped.
    if (WbAudioMaster* master = audioMaster ? GetTopAudioMaster() : nullptr)
        master->SendMessageBox(text, 0);
}

int32_t PluginHostModule::SendPinValue(int32_t timeOffset, int32_t plugIndex, int32_t size, const void* data)
{
    UPlug* plug = GetPlug(plugIndex);
    // A null data pointer is accepted only together with size 0, which sends an empty value.
    if (!plug || size < 0 || (size > 0 && !data))
        return gmpi::result::fail;
    if (plug->direction != DR_OUT)
    {
        ReportMisuse(L"Error: " + GetModuleName(false) + L" sending data out INPUT pin.");
        return gmpi::result::fail;
    }
    if (timeOffset < 0)
    {
        ReportMisuse(L"Error: " + GetModuleName(false) +
                     L" sending data with negative timestamp. Please inform module vendor.");
        return gmpi::result::fail;
    }
    // The plug-in counts time from the start of its moved buffer, so the offset is added back:
    // block start 1000, offset 32 and time 5 give 1037. An offset of -1 counts as 0. Without an
    // audio master the module's own clock stands in for the block start.
    const int64_t blockStart = audioMaster ? audioMaster->GetBlockStartClock() : clock;
    plug->Transmit(blockStart + timeOffset + std::max(blockOffset, 0), size, data);
    return gmpi::result::ok;
}

int32_t PluginHostModule::SendPinStreaming(int32_t timeOffset, int32_t plugIndex, bool streaming)
{
    UPlug* plug = GetPlug(plugIndex);
    if (!plug)
        return gmpi::result::fail;
    if (plug->direction != DR_OUT)
    {
        ReportMisuse(GetModuleName(false) + L" Error: DSP Module setting streaming on INPUT pin");
        return gmpi::result::fail;
    }
    if (timeOffset < 0)
    {
        ReportMisuse(L"Error: " + GetModuleName(false) +
                     L" sending data with negative timestamp. Please inform module vendor.");
        return gmpi::result::fail;
    }
    plug->TransmitState(clock + timeOffset, streaming ? ST_RUN : ST_ONE_OFF);
    return gmpi::result::ok;
}

void PluginHostModule::RecordLatency(int32_t samples)
{
    if (audioMaster)
        audioMaster->SetModuleLatency(handle, samples);
}

std::wstring PluginHostModule::ResolveName(const std::wstring& name, const std::wstring& extension)
{
    // With no audio master or no shell the name comes back unresolved rather than empty.
    IWbShellDsp* shell = audioMaster ? audioMaster->GetShell() : nullptr;
    return shell ? shell->ResolveFilename(name, extension) : name;
}

std::wstring PluginHostModule::ResolveName(const std::wstring& name)
{
    return ResolveName(name, getFileExtensionLower(name));
}

int32_t PluginHostModule::ResolveNameUtf8(const char* shortName, gmpi::IString* fullPath)
{
    if (!fullPath)
        return gmpi::result::fail;
    // The length handed over counts UTF-8 bytes, not characters, and leaves out the terminator.
    const std::string path = wideToUtf8(ResolveName(utf8ToWide(shortName)));
    return fullPath->setData(path.data(), static_cast<int32_t>(path.size()));
}

int32_t PluginHostModule::OpenFileUtf8(const char* path, gmpi::IProtectedFile2** file)
{
    if (!file)
        return gmpi::result::fail;
    ProtectedFile2* opened = ProtectedFile2::open(path ? path : "");
    *file = opened;
    return opened ? gmpi::result::ok : gmpi::result::fail;
}

gmpi::MpEvent* PluginHostModule::TakeDueEvents(int64_t end)
{
    gmpi::MpEvent* first = nullptr;
    gmpi::MpEvent* last = nullptr;
    // This relies on the tail holding the earliest event, since the loop stops at the first one
    // not yet due. `end` itself is excluded: with end 1064 an event at 1063 is taken and one at
    // 1064 stays queued.
    while (EngineEvent* e = events.tail())
    {
        if (e->time >= end)
            break;
        events.unlink(e);
        if (e->eventType < UET_EVENT_SETPIN)
        {
            // The engine's own events: a suspension is also passed on; the rest (deferred calls,
            // voice reports) only the engine can take.
            HandleEvent(e);
            if (e->eventType != UET_SUSPEND_VOICE)
            {
                delete e;
                continue;
            }
        }
        // The plug-in gets times relative to the clock: clock 1000 and an event at 1040 give 40.
        // The record is the event in another form, not a copy, so the event must live until
        // FreeEvents turns the record back and deletes it.
        e->timeDelta = static_cast<int32_t>(e->time - clock);
        e->chain = nullptr;
        gmpi::MpEvent* record = e->AsMpEvent();
        if (last)
            last->next = record;
        else
            first = record;
        last = record;
    }
    return first;
}

void PluginHostModule::FreeEvents(gmpi::MpEvent* first)
{
    while (first)
    {
        // The link is read before the delete because it lies inside the event being freed.
        gmpi::MpEvent* next = first->next;
        delete EngineEvent::FromMpEvent(first);
        first = next;
    }
}

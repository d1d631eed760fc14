/*
 * Builds, opens and closes a container's voices and delivers host-control values to the plugs
 * registered for them. CreateVoices splits the polyphonic modules from voice 0 into voice 1 and
 * clones that for the rest, so a voice's index is also its position in the list.
 * RegisterHostControlPin sorts plugs into lists by control, and SendHostControl later picks the
 * list and sends either to one voice or to the plug as a whole. Event times are mapped from the
 * owner's clock to that of each plug's container.
 */
#include "engine/VoiceList.h"

#include "core/HostControls.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"

#include <algorithm>

namespace
{
constexpr uint16_t deliversOneBlockLater = 0x800; // plug flag of a plug handed to a delayed setter
} // namespace

VoiceList::VoiceList(ug_container* container) : owner(container)
{
    std::fill(std::begin(noteStack), std::end(noteStack), static_cast<int8_t>(-1));
    std::fill(std::begin(velocity), std::end(velocity), 0.5f);
    // Room for one note per key up front, so adding up to that many needs no allocation.
    pendingNotes.reserve(keyCount);
}

VoiceList::~VoiceList()
{
    // Each voice deletes its own modules in turn, so a module must be in one voice only.
    for (auto* voice : *this)
        delete voice;
}

float VoiceList::SampleRate() const
{
    return owner && owner->audioMaster ? owner->audioMaster->GetSampleRate() : 44100.0f;
}

// ---------------------------------------------------------------------------------------------
// Structure

void VoiceList::CreateVoices()
{
    // More than one voice means the split was already done; a second run would clone again.
    if (!owner || !owner->clonedVoices || empty() || size() > 1)
        return;
    auto* first = new Voice(owner, 1);
    push_back(first);
    std::vector<ug_base*>& shared = front()->modules;
    for (auto it = shared.begin(); it != shared.end();)
    {
        if ((*it)->flags & UGF_POLYPHONIC)
        {
            // Moved, not copied: the erase below keeps voice 0 from owning the module as well.
            first->modules.push_back(*it);
            it = shared.erase(it);
        }
        else
        {
            ++it;
        }
    }
    // Polyphony 6 with 2 in reserve gives voices 1 to 8: the moved originals plus seven clones.
    // Voice 1 must be complete by now, as it is the source of every clone.
    const int32_t count = polyphony + voiceReserve;
    for (int32_t i = 2; i <= count; ++i)
    {
        auto* voice = new Voice(owner, i);
        push_back(voice);
        voice->CloneModulesFrom(first);
    }
}

void VoiceList::OpenVoices(IWbAudioMaster* master, bool containerLacksPolyphonicFlag)
{
    for (Voice* voice : *this)
    {
        voice->master = master;
        // An index keeps the walk valid should Open add a module to this voice.
        for (size_t i = 0; i < voice->modules.size(); ++i)
        {
            ug_base* module = voice->modules[i];
            // Set before Open, so the module already knows its voice when it opens.
            if (containerLacksPolyphonicFlag && module->IsPolyphonic())
                module->voiceNumber = voice->index;
            module->Open();
        }
        voice->needsClose = true;
    }
}

void VoiceList::CloseVoices()
{
    for (Voice* voice : *this)
    {
        // Makes a repeated close harmless: only voices opened since the last one are closed.
        if (!voice->needsClose)
            continue;
        for (ug_base* module : voice->modules)
            module->Close();
        voice->needsClose = false;
    }
}

void VoiceList::SetPolyphony(int32_t voices)
{
    voices = std::clamp(voices, 1, 128);
    // Lowering the count while the container is open sends level 0 to every voice but voice 0; no
    // voice is deleted here.
    if (voices < polyphony && owner && (owner->flags & UGF_OPEN) && owner->audioMaster)
    {
        const int64_t now = owner->audioMaster->GetSampleClock();
        for (size_t i = 1; i < size(); ++i)
            SetVoiceActive(now, (*this)[i], 0.0f);
    }
    polyphony = voices;
}

void VoiceList::SetReserveVoices(int32_t voices)
{
    // Adds no voices itself; CreateVoices reads the number when it builds the clones.
    voiceReserve = std::clamp(voices, 0, 32);
}

void VoiceList::RegisterHostControlPin(int32_t hostControl, UPlug* plug)
{
    if (!plug)
        return;
    // These two controls have lists of their own; others need to be fan-out controls within the
    // slot range. A plug that fits nowhere returns early and is left unflagged.
    if (hostControl == hcVoiceVirtualVoiceId)
        voiceIdPlugs.push_back(plug);
    else if (hostControl == hcVoiceActive)
        activePlugs.push_back(plug);
    else if (isVoiceFanoutHostControl(hostControl) && hostControl >= 0 && hostControl < hostControlSlots)
        hostControlPlugs[hostControl].push_back(plug);
    else
        return;
    plug->flags |= PF_VOICE_HOST_CONTROL;
}

// ---------------------------------------------------------------------------------------------
// Sending

void VoiceList::SendHostControl(int32_t hostControl, int64_t time, int32_t voice, int32_t size, const void* bytes)
{
    if (hostControl == hcVoiceActive)
    {
        SendToVoicePlugs(activePlugs, time, voice, size, bytes);
        return;
    }
    if (hostControl == hcVoiceVirtualVoiceId)
    {
        SendToVoicePlugs(voiceIdPlugs, time, voice, size, bytes);
        return;
    }
    if (hostControl < 0 || hostControl >= hostControlSlots)
        return;
    if (isPolyphonicHostControl(hostControl))
    {
        SendToVoicePlugs(hostControlPlugs[hostControl], time, voice, size, bytes);
        return;
    }
    // Controls that are not polyphonic ignore the voice argument and go out through the plain
    // Transmit.
    for (UPlug* plug : hostControlPlugs[hostControl])
    {
        int64_t at = ug_container::MapSampleTime(plug->owner->parentContainer, owner, time);
        // With a block of 96, an event mapped to 1000 is sent for 1096 on a flagged plug.
        if ((plug->flags & deliversOneBlockLater) && plug->owner->audioMaster)
            at += plug->owner->audioMaster->GetBlockSize();
        plug->Transmit(at, size, bytes);
    }
}

void VoiceList::SendToVoicePlugs(const std::vector<UPlug*>& plugs, int64_t time, int32_t voice, int32_t size,
                                 const void* bytes)
{
    // Mapped per plug, since plugs in one list may sit in different containers.
    for (UPlug* plug : plugs)
        plug->TransmitToVoice(ug_container::MapSampleTime(plug->owner->parentContainer, owner, time), voice, size,
                              bytes);
}

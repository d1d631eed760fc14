/*
 * Keeps a parameter's value as raw bytes, one store per voice slot, and carries changes to
 * whatever must hear of them. SetupFromXml creates and fills the stores; later changes enter
 * through OnUiMsg, StoreValue or SetValueFromPin, which store first and then call Propagate,
 * SendMidiAutomation or ReportToEditor, leaving out the side the change came from. The senders
 * read the value back from the store, so it must be written before they run. Reports to the editor
 * are deferred: a dirty flag marks the slot, and queryMessageLength and writeMessage later turn
 * the marked slots into one message.
 */
#include "engine/dsp_patch_parameter_base.h"

#include "core/IWriteableQue.h"
#include "core/NumberUtils.h"
#include "core/ParameterMetadata.h"
#include "core/PatchStorage.h"
#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "core/my_input_stream.h"
#include "core/my_output_stream.h"
#include "engine/IDspPatchManager.h"
#include "engine/IMidiAutomationOutput.h"
#include "engine/IWbAudioMaster.h"
#include "engine/IWbShellDsp.h"
#include "engine/UPlug.h"
#include "engine/WbAudioMaster.h"
#include "engine/ug_container.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <tinyxml.h>

namespace
{
constexpr int32_t idCCID = fourCharCode("CCID");
constexpr int32_t idCCSX = fourCharCode("CCSX");
constexpr int32_t idGRAB = fourCharCode("GRAB");
constexpr int32_t idMeta = fourCharCode("meta");
constexpr int32_t idLern = fourCharCode("lern");
constexpr int32_t idPpc = 0x70706300; // "ppc" and a zero byte

// SendValueToPlugs delivers to a plug with this flag one block later, except for initial values.
constexpr uint16_t handedOverFromInnerSetter = 0x800; // plug flag

// "true", "yes", "1" / "false", "no", "0" in any case; anything else leaves the flag alone.
void readBoolAttribute(TiXmlElement* element, const char* name, bool& flag)
{
    const char* text = element->Attribute(name);
    if (!text)
        return;
    const std::string word = toLower(std::string_view(text));
    if (word == "true" || word == "yes" || word == "1")
        flag = true;
    else if (word == "false" || word == "no" || word == "0")
        flag = false;
}

int32_t intAttribute(TiXmlElement* element, const char* name, int32_t fallback)
{
    // TinyXML leaves the variable untouched when the attribute is missing or not a number, so the
    // fallback survives both cases.
    int value = fallback;
    element->QueryIntAttribute(name, &value);
    return value;
}

int64_t convertTime(ug_container* target, ug_container* source, int64_t time)
{
    // Containers under the same audio master share a clock, so only a differing master needs a
    // conversion. The source serves for that comparison alone; with either container missing, the
    // time passes through unchanged.
    if (!target || !source || target->audioMaster == source->audioMaster || !target->audioMaster)
        return time;
    return target->audioMaster->ConvertTimeToContainer(target, time);
}

bool isRebuildHostControl(int32_t id)
{
    // A change to one of these host controls makes Propagate ask the shell for an engine rebuild.
    return id == 21 || id == 22 || id == 23 || id == 24 || id == 49 || id == 50;
}
} // namespace

dsp_patch_parameter_base::dsp_patch_parameter_base() : lastSentMidi(polyphonicSlotCount, lastSentNone) {}

// Defined here, where PatchStorage.h is included: the header only forward-declares
// PatchStorageBase, and the unique_ptrs need the complete type to delete it.
dsp_patch_parameter_base::~dsp_patch_parameter_base() = default;

PatchStorageBase* dsp_patch_parameter_base::Store(int32_t slot) const
{
    return slot >= 0 && slot < StoreCount() ? stores[static_cast<size_t>(slot)].get() : nullptr;
}

ug_container* dsp_patch_parameter_base::Container() const
{
    return manager ? manager->GetContainer() : nullptr;
}

IWbShellDsp* dsp_patch_parameter_base::Shell()
{
    // A shell set directly wins over the one reached through the container. The lookup is repeated
    // on each call and may give null, for instance without a manager, so callers test the result.
    if (shell)
        return shell;
    ug_container* container = Container();
    return container && container->audioMaster ? container->audioMaster->GetShell() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Set-up

void dsp_patch_parameter_base::ConnectPin(UPlug* plug)
{
    if (plug && plug->direction == DR_OUT)
        outputPlugs.push_back(plug);
}

void dsp_patch_parameter_base::AllocateStores(int32_t voiceCount)
{
    // Replaces the stores and so discards earlier values. A count of 0 becomes 1 and 500 becomes
    // 128. The virtual calls below need the typed class, so this cannot run from the base
    // constructor.
    voiceCount = std::clamp(voiceCount, 1, maximumVoiceCount);
    stores.clear();
    for (int32_t i = 0; i < voiceCount; ++i)
    {
        if (IsVariableSize())
            stores.push_back(std::make_unique<PatchStorageVariableSize>(1));
        else
            stores.push_back(std::make_unique<PatchStorageFixedSize>(1, GetValueSize()));
    }
    // Kept at 128 entries whatever the voice count, and reset so that no record of an earlier send
    // outlives the old values.
    lastSentMidi.assign(polyphonicSlotCount, lastSentNone);
}

void dsp_patch_parameter_base::SetupFromXml(TiXmlElement* element)
{
    if (!element)
        return;
    // The present member is the fallback here, so an absent attribute keeps the default; the
    // attributes read further down use fixed fallbacks instead.
    moduleHandle = intAttribute(element, "Module", moduleHandle);
    moduleParamId = intAttribute(element, "ModuleParamId", moduleParamId);
    index = intAttribute(element, "Index", index);
    readBoolAttribute(element, "persistant", persistent);
    readBoolAttribute(element, "ignoreProgramChange", ignoreProgramChange);

    double range = 0.0;
    if (element->QueryDoubleAttribute("RangeMinimum", &range) == TIXML_SUCCESS)
        SetRangeMinimum(range);
    if (element->QueryDoubleAttribute("RangeMaximum", &range) == TIXML_SUCCESS)
        SetRangeMaximum(range);
    if (const char* meta = element->Attribute("MetaData"))
        SetMetaData(utf8ToWide(meta));

    handle = intAttribute(element, "Handle", -1);
    isPolyphonic = intAttribute(element, "isPolyphonic", 0) != 0;
    isPolyphonicGate = intAttribute(element, "isPolyphonicGate", 0) != 0;
    sdk2Compatibility = intAttribute(element, "Sdk2BackwardCompatibility", 0) != 0;
    hostControl = intAttribute(element, "HostControl", -1);
    const int32_t voiceCount = intAttribute(element, "VoiceCount", 1);

    midiController = intAttribute(element, "MIDI", -1);
    // The manager has to be set before this method runs, otherwise the controller is stored but
    // not registered.
    if (manager)
        manager->RegisterMidiController(this, midiController);
    sysexTemplate = utf8ToWide(element->Attribute("MIDI_SYSEX"));

    // Must come before any value is read, since a write to a slot without a store is dropped.
    AllocateStores(voiceCount);

    // Starting values come from one of three sources: child elements, the pitch table, or a reset
    // followed by "val". They are only stored here; nothing is sent to plugs or editor.
    if (element->FirstChildElement())
    {
        ReadPatchList(element, StoreCount(), {});
    }
    else if (hostControl == 7) // "Voice/Pitch": key k at its pitch in volts, key 69 at 5 V
    {
        for (int32_t k = 0; k < StoreCount(); ++k)
        {
            // One volt per octave: key 57 gives -12 / 12 + 5 = 4 V, key 60 gives 4.25 V and key 81
            // gives 6 V.
            const float volts = static_cast<float>(k - 69) * (1.0f / 12.0f) + 5.0f;
            SetValueRawAt(&volts, sizeof(volts), 0, k);
        }
    }
    else
    {
        SetAllPatchesFromString(L"");
        // The document may give a plain value without a list; it is not to be lost.
        if (const char* val = element->Attribute("val"))
            SetValueFromString(val, 0, 0);
    }
}

void dsp_patch_parameter_base::ReadPatchList(TiXmlElement* element, int32_t slotLimit,
                                             const std::function<void(int32_t)>& onChanged)
{
    const int32_t limit = std::min(slotLimit, StoreCount());
    // Missing text counts as an empty string, so an empty element still sets its slot. The
    // callback is reached only after a write that changed the value.
    auto apply = [&](const char* text, int32_t slot)
    {
        if (slot < limit && SetValueFromString(text ? text : "", slot, 0) && onChanged)
            onChanged(slot);
    };

    // Without a list, "val" fills slot 0 alone. With one, the "s" elements fill slots from 0
    // upwards, and quoted tokens in the list's own text carry on from the next free slot.
    TiXmlElement* list = element->FirstChildElement("patch-list");
    if (!list)
    {
        if (const char* val = element->Attribute("val"))
            apply(val, 0);
        return;
    }

    int32_t slot = 0;
    for (TiXmlElement* s = list->FirstChildElement("s"); s && slot < limit; s = s->NextSiblingElement())
    {
        int repeat = 1;
        s->QueryIntAttribute("repeat", &repeat);
        // A repeat count is outside input: it never runs past the stores.
        const int32_t count = std::clamp(repeat, 0, limit - slot);
        for (int32_t r = 0; r < count; ++r)
            apply(s->GetText(), slot++);
    }

    // TinyXML returns text here only when it is the list's first child, so a list that opens with
    // an element has no tokens to read.
    if (const char* text = list->GetText())
    {
        std::vector<std::string> tokens;
        splitQuotedTokens(text, tokens);
        for (const std::string& token : tokens)
        {
            if (slot >= limit)
                break;
            apply(token.c_str(), slot++);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Values

const void* dsp_patch_parameter_base::GetValueRawAt(int32_t patch, int32_t voice, int32_t& size) const
{
    // Cleared first, so a voice out of range gives a null pointer together with size 0.
    size = 0;
    PatchStorageBase* store = Store(voice);
    return store ? store->GetValueRaw(patch, size) : nullptr;
}

bool dsp_patch_parameter_base::SetValueRawAt(const void* data, int32_t size, int32_t patch, int32_t voice)
{
    PatchStorageBase* store = Store(voice);
    return store && store->SetValueRaw(data, size, patch);
}

bool dsp_patch_parameter_base::ReadValue(gmpi::hosting::my_input_stream& stream, int32_t voice, int32_t patch,
                                         int32_t* available)
{
    // Even a value for an unknown slot must be taken off the stream: a polyphonic "ppc" holds slot
    // and value pairs back to back, and bytes left behind would be read as the next slot number.
    if (PatchStorageBase* store = Store(voice))
        return store->ReadValue(stream, patch, available);
    // A slot this parameter does not have: the value is consumed and dropped.
    if (IsVariableSize())
    {
        PatchStorageVariableSize sink(0);
        sink.ReadValue(stream, 0, available);
    }
    else
    {
        PatchStorageFixedSize sink(0, GetValueSize());
        sink.ReadValue(stream, 0, available);
    }
    return false;
}

void dsp_patch_parameter_base::WriteValue(gmpi::hosting::my_output_stream& stream, int32_t voice, int32_t patch)
{
    // A fixed-size value carries no byte count, so it must always fill GetValueSize() bytes, the
    // amount queryMessageLength has counted. A variable-size value that is missing is written as a
    // count of 0.
    int32_t size = 0;
    const void* data = GetValueRawAt(patch, voice, size);
    if (IsVariableSize())
        stream.writeValue(size);
    else if (!data)
    {
        // Keep the message as long as announced.
        const std::vector<uint8_t> zeros(static_cast<size_t>(GetValueSize()), 0);
        stream.write(zeros.data(), static_cast<int32_t>(zeros.size()));
        return;
    }
    if (size > 0)
        stream.write(data, size);
}

void dsp_patch_parameter_base::StoreValue(int64_t time, int32_t voice, const void* data, int32_t size, int32_t flags)
{
    const int32_t slot = SlotOf(voice);
    PatchStorageBase* store = Store(slot);
    // An unchanged value ends here, so repeated automation causes no traffic.
    if (!store || !store->SetValueRaw(data, size, 0))
        return;
    // Either source flag makes the editor hear of the change; with flags 0 it reaches the plugs
    // only. No MIDI automation is sent from here, unlike OnValueChanged, so incoming automation is
    // not echoed.
    if (flags & 3)
    {
        changedByEngine = true;
        ReportToEditor(slot);
    }
    Propagate(voice, time, false);
}

void dsp_patch_parameter_base::SetValueFromPin(int32_t voice, UPlug* plug)
{
    const int32_t slot = SlotOf(voice);
    if (!Store(slot) || !plug)
        return;
    // The result of the write is not returned, so the reports below go out even when the value is
    // the same. Propagate is left out on purpose of the data flow: the value came from the graph.
    SetValueFromPlug(slot, plug);
    changedByEngine = true;
    ReportToEditor(slot);
    SendMidiAutomation(slot);
    if (IWbShellDsp* s = Shell())
    {
        int32_t size = 0;
        const void* data = GetValueRawAt(0, slot, size);
        s->NotifyParameterValue(handle, 0, data, size, slot);
    }
}

void dsp_patch_parameter_base::ReportToEditor(int32_t slot)
{
    // The flag stays set until writeMessage clears it, so several changes before the next message
    // merge into one report of the latest value.
    if (PatchStorageBase* store = Store(slot))
        store->dirty[0] = true;
    if (IWbShellDsp* s = Shell())
        s->RequestQue(this, sdk2Compatibility);
}

void dsp_patch_parameter_base::OnValueChanged(int32_t voice, bool initial)
{
    // The value must already be stored. The editor is not told, which suits the "ppc" handler,
    // whose changes come from there.
    SendMidiAutomation(voice);
    Propagate(voice, -1, initial);
}

void dsp_patch_parameter_base::Propagate(int32_t voice, int64_t time, bool initial)
{
    ug_container* container = Container();
    // A negative time means the end of the current sub-block, or 0 when there is no audio master
    // to ask.
    if (time < 0)
        time = container && container->audioMaster ? container->audioMaster->GetSubBlockEnd() : 0;

    // A monophonic parameter goes to its plugs without a voice. A polyphonic one needs a voice
    // container; without it no plug receives anything.
    if (!isPolyphonic)
    {
        SendValueToPlugs(time, nullptr, 0, initial);
    }
    else if (voiceContainer)
    {
        if (isPolyphonicGate)
        {
            // The key calls need the voice container's own time. SendValueToPlugs is given the
            // unconverted time because it converts for each plug itself.
            const int64_t voiceTime = convertTime(voiceContainer, container, time);
            // A gate above zero starts the key and sends no value from here; zero or less releases
            // the key first and then sends the value to the voice found for it.
            if (GetValueAsNumber(voice) > 0.0)
            {
                voiceContainer->KeyDown(voiceContainer, voiceTime, voice, -1);
            }
            else
            {
                voiceContainer->KeyUp(voiceContainer, voiceTime, voice);
                SendValueToPlugs(time, voiceContainer->FindVoiceForKey(voiceContainer, voice), voice, initial);
            }
        }
        else
        {
            SendValueToPlugs(time, voiceContainer->FindVoiceForKey(voiceContainer, voice), voice, initial);
        }
    }

    if (hostControl == 53 && container)
        if (WbAudioMaster* top = container->GetTopAudioMaster())
            top->SetMpeMode(saturateToInt32(GetValueAsNumber(SlotOf(voice))));
    // Initial values do not ask for a rebuild, so handing them out cannot trigger one by itself.
    if (!initial && isRebuildHostControl(hostControl))
        if (IWbShellDsp* s = Shell())
            s->RequestEngineRebuild();
}

void dsp_patch_parameter_base::SendValueToPlugs(int64_t time, Voice* voice, int32_t voiceSlot, bool initial)
{
    // Without a voice the value is taken from slot 0, the only slot a monophonic parameter uses.
    const int32_t slot = voice ? voiceSlot : 0;
    int32_t size = 0;
    const void* data = GetValueRawAt(0, slot, size);
    // A null pointer with size 0 is let through, since that is how an empty value can appear; null
    // with a size would be unreadable.
    if (!data && size > 0)
        return;

    // These two controls also go to the voice allocator, as raw bytes and before the plugs receive
    // them.
    if ((hostControl == 14 || hostControl == 40) && voiceContainer)
        voiceContainer->SetAllocatorHostControl(voiceContainer, hostControl, data, size);

    ug_container* container = Container();
    if (!isPolyphonic)
    {
        for (UPlug* plug : outputPlugs)
        {
            ug_base* owner = plug->owner;
            // Each plug may live under a different audio master, so the time is converted per
            // plug. A flagged plug then gets one block more: time 1000 with a block size of 64
            // becomes 1064.
            int64_t plugTime = convertTime(owner ? owner->parentContainer : nullptr, container, time);
            if (!initial && (plug->flags & handedOverFromInnerSetter) && owner && owner->audioMaster)
                plugTime += owner->audioMaster->GetBlockSize();
            plug->Transmit(plugTime, size, data);
        }
    }
    else if (voice)
    {
        for (UPlug* plug : outputPlugs)
        {
            ug_base* owner = plug->owner;
            const int64_t plugTime = convertTime(owner ? owner->parentContainer : nullptr, container, time);
            // The plug is addressed by the voice's index, while the value was read from the slot
            // of its key; the two numbers need not agree.
            plug->TransmitToVoice(plugTime, voice->index, size, data);
        }
    }

    if (!initial)
        if (IWbShellDsp* s = Shell())
            s->NotifyParameterValue(handle, 0, data, size, slot);
}

void dsp_patch_parameter_base::SendMidiAutomation(int32_t voice)
{
    if (IsVariableSize() || !manager)
        return;
    IMidiAutomationOutput* output = manager->GetMidiAutomationOutput();
    if (!output)
        return;
    // A monophonic parameter uses entry 0 whatever voice is passed; a polyphonic one has a
    // last-sent entry per voice, and a voice outside the 128 entries is ignored.
    const int32_t slot = isPolyphonic ? voice : 0;
    if (slot < 0 || slot >= static_cast<int32_t>(lastSentMidi.size()))
        return;
    // The key is the voice number for a polyphonic parameter, otherwise the low seven bits of the
    // controller id: 200 gives 72.
    const int32_t key = isPolyphonic ? voice : (midiController & 0x7F);
    output->SendAutomation(GetValueNormalised(slot), key, midiController, sysexTemplate,
                           lastSentMidi[static_cast<size_t>(slot)]);
}

void dsp_patch_parameter_base::SetMidiController(int32_t automationId, bool notify)
{
    // Set before the learn message is written, because that message reads the controller from this
    // member.
    midiController = automationId;
    if (manager)
        manager->RegisterMidiController(this, automationId);
    if (notify)
        WriteLearnMessage();
}

void dsp_patch_parameter_base::WriteLearnMessage()
{
    IWbShellDsp* s = Shell();
    gmpi::hosting::IWriteableQue* queue = s ? s->GetQueToGui() : nullptr;
    if (!queue || queue->freeSpace() < 16)
        return; // dropped rather than written over unread bytes
    // Four int32 values make the 16 bytes tested above: the handle, the message id, a payload
    // length of 4 and the controller, which is the payload.
    const int32_t message[4] = {handle, idLern, 4, midiController};
    queue->pushData(sizeof(message), message);
    queue->publish();
}

// ---------------------------------------------------------------------------------------------
// Messages

int32_t dsp_patch_parameter_base::queryMessageLength(int32_t)
{
    // The 5 is the flag byte plus the closing -1. Each dirty slot adds 4 bytes for its number, and
    // variable-size types 4 more for their byte count: two dirty float slots give 5 + 2 * (4 + 4)
    // = 21. This must match what writeMessage writes after its 12-byte header.
    int32_t length = 5;
    const int32_t perValue = IsVariableSize() ? 8 : 4;
    for (const auto& store : stores)
        for (int32_t p = 0; p < store->PatchCount(); ++p)
            if (store->dirty[static_cast<size_t>(p)])
            {
                int32_t size = 0;
                store->GetValueRaw(p, size);
                length += (IsVariableSize() ? size : GetValueSize()) + perValue;
            }
    return length;
}

void dsp_patch_parameter_base::writeMessage(gmpi::hosting::my_output_stream& stream, int32_t payloadLength)
{
    stream.writeValue(handle);
    stream.writeValue(idPpc);
    stream.writeValue(payloadLength);
    // One byte speaks for the whole message: a single engine-side change since the last one makes
    // it 0 for all slots in it.
    const uint8_t fromEditorSide = changedByEngine ? 0 : 1;
    stream.writeValue(fromEditorSide);
    for (int32_t slot = 0; slot < StoreCount(); ++slot)
    {
        PatchStorageBase* store = Store(slot);
        if (store->PatchCount() == 0 || !store->dirty[0])
            continue;
        stream.writeValue(slot);
        WriteValue(stream, slot, 0);
        // Cleared only once the value is written, so the next length query no longer counts this
        // slot.
        store->dirty[0] = false;
    }
    // Slot numbers start at 0, so -1 can close the list without being mistaken for one.
    stream.writeValue(int32_t{-1});
    changedByEngine = false;
}

void dsp_patch_parameter_base::OnUiMsg(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length)
{
    int32_t remaining = std::max(length, 0);
    int32_t word = 0;
    switch (msgId)
    {
    case idCCID:
        if (readInt32(stream, remaining, word))
        {
            midiController = word;
            if (manager)
                manager->RegisterMidiController(this, word);
        }
        break;

    case idCCSX:
        // The count is in UTF-16 units of two bytes, so 9 bytes left allow at most 4. A negative
        // or larger count leaves the template as it was.
        if (readInt32(stream, remaining, word) && word >= 0 && word <= remaining / 2)
        {
            std::string units(static_cast<size_t>(word) * 2, '\0');
            stream.read(units.data(), static_cast<int32_t>(units.size()));
            sysexTemplate = fromUtf16Bytes(units);
        }
        break;

    case idGRAB:
        if (remaining >= 1)
        {
            uint8_t byte = 0;
            stream.read(&byte, 1);
            // While this is set, SetNormalisedValueAt ignores automation.
            grabbed = byte != 0;
        }
        break;

    case idMeta:
        ReadMetaData(stream, remaining);
        break;

    case idPpc:
        if (isPolyphonic)
        {
            bool propagating = false;
            int32_t slot = 0;
            // A polyphonic message is a run of slot and value pairs ended by -1 or by the end of
            // the payload; a monophonic one is a bare value without a slot number.
            while (readInt32(stream, remaining, slot) && slot != -1)
            {
                // Read into its own variable so that the read happens for each pair; inside the ||
                // below it would be skipped after the first change. From that change on, the later
                // slots in the message are sent on too.
                const bool changed = ReadValue(stream, slot, 0, &remaining);
                propagating = propagating || changed;
                if (propagating && Store(slot))
                {
                    SendMidiAutomation(slot);
                    Propagate(slot, -1, false);
                }
            }
        }
        else if (ReadValue(stream, 0, 0, &remaining))
        {
            OnValueChanged(0, false);
        }
        break;

    default:
        break;
    }
}

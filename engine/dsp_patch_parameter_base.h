#pragma once
// The engine-side twin of a document patch parameter: one automatable, storable value of a
// container, kept per voice slot (one slot, or 128 keyed by MIDI note for a polyphonic parameter).
// It sends every change to the setter plugs that carry it into the graph, to the container's MIDI
// automation output and back to the editor ("ppc"); it takes changes from the editor, MIDI and host
// automation (through its patch manager), watched plugs and presets. The typed classes are
// dsp_patch_parameter<T, MetaData>. Engine thread only (build thread while the graph is built).

#include "core/PersistanceRegistry.h"
#include "core/QueClient.h"
#include "engine/dsp_msg_target.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IDspPatchManager;
class IWbShellDsp;
class PatchStorageBase;
class TiXmlElement;
class UPlug;
class Voice;
class ug_container;
namespace gmpi::hosting
{
class my_output_stream;
}

class dsp_patch_parameter_base : public dsp_msg_target, public gmpi::hosting::QueClient, public PersistentObject
{
public:
    static constexpr int32_t polyphonicSlotCount = 128;
    static constexpr int32_t maximumVoiceCount = 128;
    static constexpr int32_t lastSentNone = 0x7FFFFFFF;
    // StoreValue flags: bit 0 automation (MIDI, host), bit 1 another engine-side source.
    static constexpr int32_t fromAutomation = 1;

    dsp_patch_parameter_base();
    ~dsp_patch_parameter_base() override;
    dsp_patch_parameter_base(const dsp_patch_parameter_base&) = delete;
    dsp_patch_parameter_base& operator=(const dsp_patch_parameter_base&) = delete;

    // [audio thread] "CCID", "CCSX", "GRAB", "meta", "ppc"; nothing is read past `length`.
    void OnUiMsg(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length) override;

    // Typed operations. [engine thread]
    virtual void SetNormalisedValueAt(int64_t time, int32_t voice, float normalised, int32_t flags) = 0;
    virtual bool IsVariableSize() = 0;
    virtual int32_t GetValueSize() = 0;
    virtual int32_t GetValueTypeCode() = 0;
    virtual void SetupFromXml(TiXmlElement* element); // [build thread] a "Parameter" element
    virtual bool SetValueFromString(const std::string& text, int32_t voice, int32_t patch) = 0; // UTF-8
    virtual std::string GetValueAsString(int32_t voice) = 0;                                    // UTF-8
    // The slot's store reads the value; `available` bounds the read (see PatchStorageBase).
    virtual bool ReadValue(gmpi::hosting::my_input_stream& stream, int32_t voice, int32_t patch,
                           int32_t* available = nullptr);
    // Variable-size types: int32 byte count first; then the raw bytes.
    virtual void WriteValue(gmpi::hosting::my_output_stream& stream, int32_t voice, int32_t patch);
    // The type's metadata from a "meta" payload of `length` bytes (never read past).
    virtual void ReadMetaData(gmpi::hosting::my_input_stream& stream, int32_t length) = 0;
    virtual void SetValueFromPlug(int32_t voice, UPlug* plug) = 0;
    virtual float GetValueNormalised(int32_t /*voice*/) { return 0.0f; }
    virtual void SetValueNormalised(float normalised) = 0;
    virtual void SetAllPatchesFromString(const std::wstring& text) = 0;
    virtual void SetRangeMinimum(double value) = 0;
    virtual void SetRangeMaximum(double value) = 0;
    virtual void SetMetaData(const std::wstring& text) = 0;

    // The "ppc" report towards the editor. [audio thread]
    int32_t queryMessageLength(int32_t availableBytes) override;
    void writeMessage(gmpi::hosting::my_output_stream& stream, int32_t payloadLength) override;

    // [build thread] Output plugs carry the value into the graph; inputs are ignored.
    void ConnectPin(UPlug* plug);
    // [build thread] One store per voice slot (the count held to 1..128), one patch each.
    void AllocateStores(int32_t voiceCount);
    // [audio thread] A change from inside the engine (automation, MIDI); see the flags above.
    void StoreValue(int64_t time, int32_t voice, const void* data, int32_t size, int32_t flags);
    // [audio thread] A value reported by a watched plug; not sent back to the graph.
    void SetValueFromPin(int32_t voice, UPlug* plug);
    void OnValueChanged(int32_t voice, bool initial);                                   // [engine thread]
    void Propagate(int32_t voice, int64_t time, bool initial);                          // [engine thread] time < 0: now
    void SendValueToPlugs(int64_t time, Voice* voice, int32_t voiceSlot, bool initial); // [engine thread]
    void SendMidiAutomation(int32_t voice);                                             // [audio thread]
    // [engine thread] Binds MIDI or host automation; `notify` reports a MIDI-learn result ("lern").
    void SetMidiController(int32_t automationId, bool notify);
    // Bound to host tempo, transport or song position.
    bool IsHostTimeController() const { return midiController >= 0x08000000 && midiController <= 0x0A000000; }
    const void* GetValueRawAt(int32_t patch, int32_t voice, int32_t& size) const; // null when out of range
    bool SetValueRawAt(const void* data, int32_t size, int32_t patch, int32_t voice);
    bool SetValueFromStringAt(int32_t voice, const std::string& text) { return SetValueFromString(text, voice, 0); }
    // [engine thread] Marks the slot for the next "ppc" report and asks the shell to send it.
    void ReportToEditor(int32_t slot);
    int32_t StoreCount() const { return static_cast<int32_t>(stores.size()); }
    // The slot a voice slot's value lives in: itself for a polyphonic parameter, else 0.
    int32_t SlotOf(int32_t voice) const { return isPolyphonic ? voice : 0; }
    ug_container* Container() const; // the manager's container

    int32_t handle = -1;
    int32_t index = -1;
    IDspPatchManager* manager = nullptr;
    int32_t midiController = -1;
    std::wstring sysexTemplate;
    bool grabbed = false;
    bool isPolyphonic = false;
    bool isPolyphonicGate = false;
    int32_t hostControl = -1;
    std::vector<std::unique_ptr<PatchStorageBase>> stores;
    bool changedByEngine = false;
    bool sdk2Compatibility = false;
    std::vector<UPlug*> outputPlugs;
    std::vector<int32_t> lastSentMidi;
    ug_container* voiceContainer = nullptr;
    int32_t moduleHandle = -1;
    int32_t moduleParamId = 0;
    bool persistent = true;
    bool ignoreProgramChange = false;
    IWbShellDsp* shell = nullptr;

    // The value of a numeric type as a number (int, float, bool 0/1); 0 for texts and blobs.
    virtual double GetValueAsNumber(int32_t slot) = 0;

    // [engine thread] The "patch-list" (or "val") values of an element into the stores: slots past
    // the last store, or from `slotLimit` on, are skipped; a "repeat" never runs past them.
    // `onChanged` (may be empty) runs for each slot whose value changed.
    void ReadPatchList(TiXmlElement* element, int32_t slotLimit, const std::function<void(int32_t)>& onChanged);
    PatchStorageBase* Store(int32_t slot) const; // null when out of range

private:
    IWbShellDsp* Shell();
    void WriteLearnMessage();
};

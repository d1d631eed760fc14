#pragma once
// Engine twin of a document container: owns the modules of one "Container" element through its
// voices, owns or borrows a patch manager, and inserts the helper modules the rest of the engine
// expects in every container (patch automator, parameter setters and watcher, default setter,
// voice host-control fan-out, summing modules, patch-cable delays, "IO Mod" pass-throughs).
// A polyphonic container also takes MIDI, turns it into MIDI 2.0 and plays its voices with it.

#include "engine/AudioMasterBase.h"
#include "engine/IDspPatchManager.h"
#include "engine/Midi1To2Converter.h"
#include "engine/VoiceList.h"
#include "engine/ug_base.h"

#include <memory>
#include <string>

class ug_adder2;
struct ModulePropertiesRecord;
struct StaticPinRecord;
class ug_patch_param_setter;
class ug_patch_param_watcher;

class ug_container : public VoiceList, public ug_base
{
public:
    ug_container(); // with voice 0
    ~ug_container() override;

    static ug_base* CreateInstance() { return new ug_container(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }         // [build thread]
    // The container's type description and its GUI pins, as the module database registers them.
    static void GetModuleProperties(ModulePropertiesRecord& record);  // [any thread]
    static bool GetPinProperties(int index, StaticPinRecord& record); // [any thread] false past the last

    // Module operations.
    IDspPatchManager* GetPatchManager() override;                                 // [any engine thread]
    void ForEachContainer(const std::function<void(ug_container*)>& fn) override; // [build thread]
    void SetupFromXml(IWbAudioMaster* master, TiXmlElement* element) override;    // [build thread]
    ug_base* CloneInto(IWbAudioMaster* master, CloneMap& cloneMap) override;      // [build thread]
    void ReconnectCopy(ug_base* prototype, CloneMap& cloneMap) override;          // [build thread]
    int32_t Open() override;                                                      // [audio thread]
    void Close() override;                                                        // [audio thread]
    void UpdateCpu(int32_t period) override;                                      // [audio thread]
    int32_t CalcLatency() override;                                               // [build thread]
    void SetVoiceNumber(int32_t n) override;                                      // [build thread]
    void SetupVoices() override;                                                  // [build thread]
    void FinishBuild() override;                                                  // [build thread]
    void HandleUiMsg(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length) override; // [audio]

    // Build steps, in the order the engine master runs them. [build thread]
    // The container's own patch manager from its "PatchManager" element (which may be missing);
    // the last saved preset of this container's handle is applied to it.
    void CreatePatchManager(TiXmlElement* element, const ContainerPresets& presets);
    bool HasOwnPatchManager() const { return patchManager != nullptr; }
    void SetPatchManager(IDspPatchManager* manager); // takes ownership
    void SetVoiceReserve(int32_t voices) { SetReserveVoices(voices); }
    // A "WB Patch Automator" when the container has none, and its "MIDI Automator Output".
    void InsertPatchAutomator();
    void EnsurePatchAutomator() { InsertPatchAutomator(); }
    // The first post-build pass: voice watcher, patch-cable delays, engine switches from host
    // controls, pin defaults, and for the top container the members' finishing.
    void PostBuildStuff(bool applyDefaults);
    // The second pass, on the top container: latencies, voices, execution order (a loop is thrown
    // as FeedbackTrace), members sorted by it, feedback delays resolved.
    void PostBuildStuff_pass2();
    // A feedback delay for each patch cable whose ends lie in one voice container.
    void InsertPatchCableDelays();

    // Members. [build thread]
    void AddUG(ug_base* module); // joins the last voice; the container owns it from now on
    void AddUGToVoice(Voice* voice, ug_base* module);
    // A summing module for audio wires meeting at one input; null for other datatypes.
    ug_adder2* CreateAdder(int32_t datatype);
    void CollectModules(std::vector<ug_base*>& list); // every module, nested containers' too
    void SortVoices();                                // each voice's modules by execution order

    // Helper modules, created on first use; null when their type is not registered. [build thread]
    ug_base* GetDefaultSetter();
    ug_patch_param_setter* GetParameterSetter();
    ug_patch_param_setter* GetDelayedParameterSetter();
    ug_patch_param_watcher* GetParameterWatcher();
    ug_base* GetVoiceHostControlFanout();

    // [build thread] Binds an input to a host control: per-voice controls through the voice
    // container's fan-out, the rest through the patch manager, climbing outwards.
    virtual void ConnectHostControl(int32_t hostControl, UPlug* destination);
    // [build thread] Routes the nearest patch automator's MIDI to the plug, through "IO Mod" pins
    // of the containers in between.
    void ConnectToPatchAutomatorMidi(UPlug* plug);

    // Voices. [audio thread]
    // Wakes the next voice in turn; called by the parameter setter every four blocks.
    void ActivateNextVoice();
    // Starts waiting notes at the fan-out's next event, or at once without a fan-out.
    void StartPendingNotesLater();
    bool IsPatchAutomator(const ug_base* module) const;

    // MIDI. [audio thread]
    // MIDI from a MIDI-CV redirect module; tuning messages go to its table and the container's.
    void ReceiveMidi(hasMidiTuning* sender, int64_t time, const uint8_t* bytes, int32_t size);
    void ProcessMidi2(int64_t time, gmpi::midi::message_view message);

    // The nearest polyphonic container outwards (across oversamplers); the last one reached when
    // none is polyphonic.
    static ug_container* FindVoiceContainer(ug_container* container);
    // A sample time of the source container in the time base of the target container.
    static int64_t MapSampleTime(ug_container* target, ug_container* source, int64_t time);

    bool polyphonic = false;
    bool clonedVoices = false;
    bool legacyVoiceMute = false;
    bool sustain = false;
    bool sostenuto = false;
    std::unique_ptr<IDspPatchManager> patchManager; // own manager; null when the parent's serves
    ug_base* patchAutomator = nullptr;
    ug_base* automatorOutput = nullptr;
    ug_patch_param_setter* parameterSetter = nullptr;
    ug_patch_param_setter* delayedParameterSetter = nullptr;
    ug_base* hostControlFanout = nullptr;
    ug_patch_param_watcher* parameterWatcher = nullptr;
    ug_base* defaultSetter = nullptr;
    int32_t voiceCounter = -1;
    Midi1To2Converter midiConverter;
    hasMidiTuning* midiSender = nullptr; // set only while ReceiveMidi runs

private:
    // Creates a registered helper module in this container, set up by code.
    ug_base* CreateHelper(const std::wstring& typeId);
    void MarkDelayedParameterPaths();
    void SetAutomatorChannel(int32_t channel); // to the patch automator and its output
    void SendToKeyVoice(int32_t hostControl, int64_t time, int32_t key, float value);
};

#pragma once
// Engine twin of a document container: owns the modules of one "Container" element through its
// voices and supplies the helper modules the rest of the engine expects in every container
// (summing modules, the default setter, the parameter setter and watcher, the patch automator).
// What the engine master needs of it is here: its patch manager, the build steps, opening and
// closing its members. Voice allocation and MIDI are added on top of this core.

#include "engine/AudioMasterBase.h"
#include "engine/IDspPatchManager.h"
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
    IDspPatchManager* GetPatchManager() override;
    void ForEachContainer(const std::function<void(ug_container*)>& fn) override;
    // [build thread] The base set-up; "Polyphonic" 1 makes the container polyphonic.
    void SetupFromXml(IWbAudioMaster* master, TiXmlElement* element) override;
    int32_t Open() override;                 // [audio thread] the container, then its members
    void Close() override;                   // [audio thread] the members, then the container
    void UpdateCpu(int32_t period) override; // [audio thread] passes the members' time on
    void FinishBuild() override;             // [build thread]

    // [build thread] The container's own patch manager from its "PatchManager" element (which may
    // be missing); the last saved preset of this container's handle is applied to it.
    void CreatePatchManager(TiXmlElement* element, const ContainerPresets& presets);
    bool HasOwnPatchManager() const { return patchManager != nullptr; }
    void SetPolyphony(int32_t voices);    // [build thread] 1 to 128
    void SetVoiceReserve(int32_t voices); // [build thread] 0 to 32
    // [build thread] A "WB Patch Automator" when the container has none.
    void EnsurePatchAutomator();
    // [build thread] The first post-build pass: pin defaults of the members, and for the top
    // container the members' own finishing.
    void PostBuildStuff(bool applyDefaults);
    // [build thread] The second pass, on the top container: latencies, execution order (a loop is
    // thrown as FeedbackTrace), members sorted by it, feedback delays resolved.
    void PostBuildStuff_pass2();

    // [build thread] The module joins the last voice; the container owns it from now on.
    void AddUG(ug_base* module);
    // [build thread] A summing module for wires of the datatype meeting at one input: "Float Adder2"
    // for audio, none for any other datatype.
    ug_adder2* CreateAdder(int32_t datatype);
    // [build thread] Helper modules, created on first use; null when their type is not registered.
    ug_base* GetDefaultSetter();
    ug_patch_param_setter* GetParameterSetter();
    ug_patch_param_watcher* GetParameterWatcher();
    // [build thread] Binds an input to a host control; host controls are served once the patch
    // manager is part of the container.
    virtual void ConnectHostControl(int32_t hostControl, UPlug* destination);
    // [build thread] Every module of every voice, nested containers' modules included.
    void CollectModules(std::vector<ug_base*>& list);

    bool polyphonic = false;
    bool clonedVoices = false;
    bool legacyVoiceMute = false;
    std::unique_ptr<IDspPatchManager> patchManager; // own manager; null when the parent's serves
    ug_base* patchAutomator = nullptr;
    int32_t polyphony = 6;
    int32_t voiceReserve = 3;
    ug_patch_param_setter* parameterSetter = nullptr;
    ug_patch_param_watcher* parameterWatcher = nullptr;
    ug_base* defaultSetter = nullptr;

private:
    // Creates a registered helper module in this container, set up by code.
    ug_base* CreateHelper(const std::wstring& typeId);
};

#pragma once
// Engine twin of a document container: owns the modules of one "Container" element through its
// voices and supplies the helper modules the rest of the engine expects in every container
// (summing modules, the default setter, the parameter setter and watcher).
// Voices, patch managers, MIDI and the build steps are added on top of this core.

#include "engine/VoiceList.h"
#include "engine/ug_base.h"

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
    IDspPatchManager* patchManager = nullptr; // own manager; null when the parent's serves
    ug_patch_param_setter* parameterSetter = nullptr;
    ug_patch_param_watcher* parameterWatcher = nullptr;
    ug_base* defaultSetter = nullptr;

private:
    // Creates a registered helper module in this container, set up by code.
    ug_base* CreateHelper(const std::wstring& typeId);
};

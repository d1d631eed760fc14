// The parameters of host controls: found by id and scope, or made on first use with the fixed
// name, class, range and default of each control.

#include "core/HandleRegistry.h"
#include "core/HostControls.h"
#include "document/CContainer.h"
#include "editing/CPatchManager.h"
#include "editing/CPatchManagerShared.h"
#include "editing/PatchParameter.h"
#include "editing/PatchParameter_host.h"

#include <memory>

namespace
{
using patch_manager_shared::notifyParametersChanged;

// One row per control; makeControl copies the range and default into a new PatchParameterFloat.
struct FloatControl
{
    int32_t id;
    float minimum;
    float maximum;
    float defaultValue;
    // Copied to the parameter's stateful flag, which GetPresetParameters and Export test before
    // they write a host control.
    bool stateful;
};

// Host controls kept as ranged floats; the rest of 5-10, 12, 16, 18, 19, 26, 29, 32-38 and 41 take
// 0 to 10, default 0, not stateful.
constexpr FloatControl floatControls[] = {
    {15, -1.0f, 1.0f, 0.0f, false},     // Bender
    {17, 0.0f, 1.0f, 0.0f, false},      // Channel Pressure
    {30, -5.0f, 5.0f, 0.0f, false},     // Voice/Pan
    {31, -10.0f, 10.0f, 0.0f, false},   // Voice/Bender
    {40, 0.0f, 10.0f, 0.0f, true},      // Portamento
    {42, 0.0f, 127.99219f, 2.0f, true}, // BenderRange
    {61, 10.0f, 400.0f, 1.0f, false},   // Plugin/UIScale
};

// These ids get no range or default from makeControl, so they keep what PatchParameterFloat starts
// with. The table above is searched first, so an id added to both would take its table row.
bool isPlainVoiceFloat(int32_t id)
{
    switch (id)
    {
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 16:
    case 18:
    case 19:
    case 26:
    case 29:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 41:
        return true;
    default:
        return false;
    }
}

struct IntControl
{
    int32_t id;
    int32_t minimum;
    int32_t maximum;
    int32_t defaultValue;
    bool stateful;
};

// The row for 25 also serves 45 to 48, which have no rows of their own. The default is copied as
// it stands, not clamped to the range, which is how 768 can pass a maximum of 128.
constexpr IntControl intControls[] = {
    {14, 1, 128, 768, true}, // VoiceAllocationMode: a mode word, outside its nominal range
    {21, 1, 128, 6, true},   // Polyphony
    {22, 0, 128, 3, true},   // ReserveVoices
    {25, 1, 100, 0, true},   // User/Int0 ... User/Int4 (45-48 below)
    {27, 0, 64, 0, false},   // Time/Timesignature/Numerator
    {28, 0, 64, 0, false},   // Time/Timesignature/Denominator
    {39, 0, 7, 0, false},    // SnapModulation
    {44, 0, 1, 0, false},    // Processor/OfflineRenderMode
    {57, 0, 10, 0, false},   // Processor/ClearTails
    {58, 0, 10, 0, false},   // Processor/DiagnosticFlags
};

// For controls that hold a value: the caller supplies the name, and range and default are filled
// in afterwards where they differ from those of the class.
template <class P> std::unique_ptr<P> makeStored(const std::wstring& name, bool stateful)
{
    auto parameter = std::make_unique<P>();
    parameter->name = name;
    parameter->stateful.set(stateful);
    return parameter;
}

// The computed controls keep nothing of their own.
template <class P> std::unique_ptr<P> makeComputed()
{
    // The name is not set here, so the one from the class's own constructor stays unless the
    // caller replaces it.
    auto parameter = std::make_unique<P>();
    parameter->stateful.set(false);
    return parameter;
}

// The parameter of a control, before the steps every one of them shares.
std::unique_ptr<PatchParameter_base> makeControl(int32_t id, CUG* scope, const std::wstring& givenName)
{
    // The two tables and the plain floats are tried before the switch, so a case added below for
    // an id listed in them would not be reached.
    const std::wstring controlName = hostControlName(id);
    for (const FloatControl& c : floatControls)
        if (c.id == id)
        {
            auto p = makeStored<PatchParameterFloat>(controlName, c.stateful);
            p->metadata.minimum = c.minimum;
            p->metadata.maximum = c.maximum;
            p->defaultValue = c.defaultValue;
            return p;
        }
    if (isPlainVoiceFloat(id))
    {
        auto p = makeStored<PatchParameterFloat>(controlName, false);
        // Control 6 alone among these floats is marked as the gate.
        p->isPolyphonicGate = id == 6;
        return p;
    }
    // The user integers take the name the caller gives, because several exist side by side; the
    // other integer controls ignore it and use the fixed name.
    const bool userControl = id == 25 || (id >= 45 && id <= 48);
    for (const IntControl& c : intControls)
        if (c.id == id || (userControl && c.id == 25))
        {
            auto p = makeStored<PatchParameterInt>(userControl ? givenName : controlName, c.stateful);
            p->metadata.minimum = c.minimum;
            p->metadata.maximum = c.maximum;
            p->defaultValue = c.defaultValue;
            return p;
        }

    switch (id)
    {
    case 0:
    case 43:
    {
        // Both command lists share one class and differ in name and entries.
        auto p = makeComputed<PatchParameter_host_PatchCommands>();
        if (id == 43)
            p->name = L"SubPatchCommands";
        p->metadata.enumList = id == 0 ? L"Copy Patch=1,Load Preset,Save Preset,Load Bank,Save Bank"
                                       : L"Save Sub-Preset=20,Load Sub-Preset";
        return p;
    }
    case 1:
        return makeComputed<PatchParameter_host_MidiChannelIn>();
    case 2:
        return makeComputed<PatchParameter_host_ProgramNamesList>();
    case 3:
        return makeComputed<PatchParameter_host_Program>();
    case 4:
        return makeComputed<PatchParameter_host_ProgramName>();
    case 52:
        return makeComputed<PatchParameter_host_ProgramCategoriesList>();
    case 20:
    case 54:
    case 60:
        return makeStored<PatchParameterBool>(controlName, false);
    case 50:
    case 59:
    {
        // Both default to true, but only control 50 is stateful.
        auto p = makeStored<PatchParameterBool>(controlName, id == 50);
        p->defaultValue = true;
        return p;
    }
    case 23:
    case 24:
    {
        auto p = makeStored<PatchParameterEnum>(id == 23 ? controlName : L"Oversampling Filter Poles", true);
        // A container that has a parent offers the oversampling factors; the outermost one, or a
        // missing scope, offers only "N/A".
        if (id == 23)
            p->metadata.enumList = scope && scope->GetParent() ? L"Off=0,2x=2,4x=4,8x=8,16x=16,32x=32" : L"N/A";
        else
        {
            p->metadata.enumList = L"3=3,5=5,7=7,9=9,FIR-Low=13,FIR-Med=14,FIR-Hi=15,FIR-Ultra=16";
            // This is the value of the entry "5=5", not a position in the list.
            p->defaultValue = 5;
        }
        return p;
    }
    case 49:
        // The cable list has no name.
        return makeStored<PatchParameterBlob>(L"", true);
    case 51:
        return makeStored<PatchParameterText>(controlName, true);
    case 53:
    {
        auto p = makeStored<PatchParameterEnum>(L"MPE Mode", true);
        p->metadata.enumList = L"Auto, MPE Off, MPE On";
        return p;
    }
    default:
        return nullptr; // 11, 13, 55 and 56 have no parameter
    }
}
} // namespace

// Looks the control up within its scope and creates it on request. The given name matters only for
// the user integers, and only at creation; an existing parameter keeps its name.
PatchParameter_base* CPatchManager::GetHostControlParameter(int hostControl, bool create, CUG* module,
                                                            const std::wstring& name)
{
    CUG* scope = nullptr;
    if (isContainerScopedHostControl(hostControl))
    {
        // A container is its own starting point and another module starts from its parent.
        // FindVoiceContainer then picks the container that holds the control, so modules for which
        // it gives the same container share one parameter.
        CContainer* start = dynamic_cast<CContainer*>(module);
        if (!start && module)
            start = module->GetParent();
        scope = start ? CContainer::FindVoiceContainer(start) : nullptr;
    }
    else if (isModuleScopedHostControl(hostControl))
    {
        scope = module;
    }

    // With a null scope, the first parameter with this id matches whatever module it belongs to.
    // That covers unscoped controls as well as scoped ones asked for without a module.
    for (PatchParameter_base* parameter : parameters_)
        if (parameter->hostControl == hostControl && (!scope || parameter->module == scope))
        {
            // Set even when create is false, so a mere lookup also marks the control as in use.
            parameter->inUse = true;
            return parameter;
        }
    // Checked only after the search, so the id range limits creation, not lookup.
    if (!create || hostControl < 0 || hostControl > 61)
        return nullptr;

    PatchParameter_base* made = MakeHostControlParameter(hostControl, scope, name);
    // Sent only after the new parameter has joined the list, so listeners that look for it will
    // find it.
    if (made && module)
        NotifyUpToPatchManager(module, notifyParametersChanged, nullptr);
    return made;
}

// Builds the parameter, fills in what all controls share, creates its stores, and only then
// registers and lists it. Returns null for ids that makeControl does not provide. It does not look
// for an existing one; GetHostControlParameter does that first.
PatchParameter_base* CPatchManager::MakeHostControlParameter(int hostControl, CUG* scope, const std::wstring& name)
{
    std::unique_ptr<PatchParameter_base> parameter = makeControl(hostControl, scope, name);
    if (!parameter)
        return nullptr;
    parameter->isPolyphonic = isPolyphonicHostControl(hostControl);
    parameter->inUse = true;
    parameter->module = scope;
    parameter->hostControl = hostControl;
    parameter->privateState.set(true);
    parameter->automation = hostControlAutomation(hostControl);
    // Controls other than 49 and 51 keep one value for all programs; those two can hold a value
    // per program.
    parameter->setIgnoreProgramChange(hostControl != 49 && hostControl != 51);

    // Stored controls start from their default in every program and voice.
    if (parameter->keepsValues())
        parameter->createValueStores(true, -1);
    if (hostControl == 7)
    {
        // The cast holds because makeControl builds control 7 as a PatchParameterFloat; changing
        // its class there would break this.
        auto* pitch = static_cast<PatchParameterFloat*>(parameter.get());
        for (int voice = 0; voice < pitch->getVoiceCount(); ++voice)
        {
            // One volt per octave with voice 69 at 5 volts: voice 81 gets 6.0 and voice 60 gets 5
            // - 9/12 = 4.25.
            const float volts = 5.0f + static_cast<float>(voice - 69) / 12.0f;
            // Needs the stores created above, one per voice. The raw write does not go through
            // setField.
            pitch->valueStores[static_cast<size_t>(voice)]->SetValueRaw(&volts, sizeof volts, 0);
        }
    }

    // Ownership leaves the unique_ptr here. The handle is assigned before AddParameter, so the
    // parameter already has its identity when it joins the manager.
    PatchParameter_base* result = parameter.release();
    if (HandleRegistry* handles = registry())
        handles->RegisterWithNewHandle(result, !result->stateful.value);
    AddParameter(result);
    return result;
}

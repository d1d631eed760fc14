#include "engine/ug_patch_param_watcher.h"

#include "engine/EngineModuleRegistration.h"
#include "moduledb/PinFlags.h"

ug_patch_param_watcher::ug_patch_param_watcher()
{
    flags |= UGF_OVERSAMPLER_NEEDS_AUTOMATOR_MIDI;
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_patch_param_watcher::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", pinflag::isPrivate, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", pinflag::isPrivate, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Voice/VirtualVoiceId", DR_IN, DT_INT, L"", L"",
                       pinflag::isPolyphonic | pinflag::hostControlBound, L"", nullptr);
}

// Parameters are not watched yet: the outputs report nothing.
void ug_patch_param_watcher::WatchHostControl(int32_t, UPlug*) {}

void ug_patch_param_watcher::WatchParameter(int32_t, int32_t, UPlug*) {}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"WB Patch Parameter Watcher", 153, 32829, &ug_patch_param_watcher::CreateInstance, 0x100);
} // namespace

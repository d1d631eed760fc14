// The factories of the built-in types whose GUI half (and the patch points' DSP half) is built
// here; their descriptions are registered with the other SDK types' texts.

#include "modules/gui/CpuMeterGui.h"
#include "modules/gui/GuiPatchAutomator3.h"
#include "modules/gui/PatchCableChangeNotifier.h"
#include "modules/gui/PatchPoint.h"
#include "modules/gui/PatchPointsGui.h"

#include "moduledb/ModuleRegistration.h"
#include "moduledb/ModuleRegistry.h"

namespace
{
const bool registered = [] {
    registerPluginFactory(subtype::gui, L"PatchAutomator", &GuiPatchAutomator3::CreateInstance);
    registerPluginFactory(subtype::gui, L"WB Patch Point in", &PatchPointsGuiIn::CreateInstance);
    registerPluginFactory(subtype::dsp, L"WB Patch Point in", &PatchPoint::CreateInstance);
    registerPluginFactory(subtype::gui, L"WB Patch Point out", &PatchPointsGui::CreateInstance);
    registerPluginFactory(subtype::dsp, L"WB Patch Point out", &PatchPoint::CreateInstance);
    registerPluginFactory(subtype::gui, L"WB CPU Meter", &CpuMeterGui::CreateInstance);
    registerPluginFactory(subtype::gui, L"WB PatchCableChangeNotifier", &PatchCableChangeNotifier::CreateInstance);
    return true;
}();
} // namespace

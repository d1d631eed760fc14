// The factories of the built-in types whose GUI half is built here; their descriptions are
// registered with the other SDK types' texts (the patch points' DSP half is in modules/flow/).

#include "guimodules/CpuMeterGui.h"
#include "guimodules/GuiPatchAutomator3.h"
#include "guimodules/PatchCableChangeNotifier.h"
#include "guimodules/PatchPointsGui.h"

#include "moduledb/ModuleRegistration.h"
#include "moduledb/ModuleRegistry.h"

namespace
{
const bool guiHalvesRegistered = []
{
    registerPluginFactory(subtype::gui, L"PatchAutomator", &GuiPatchAutomator3::CreateInstance);
    registerPluginFactory(subtype::gui, L"WB Patch Point in", &PatchPointsGuiIn::CreateInstance);
    registerPluginFactory(subtype::gui, L"WB Patch Point out", &PatchPointsGui::CreateInstance);
    registerPluginFactory(subtype::gui, L"WB CPU Meter", &CpuMeterGui::CreateInstance);
    registerPluginFactory(subtype::gui, L"WB PatchCableChangeNotifier", &PatchCableChangeNotifier::CreateInstance);
    return true;
}();
} // namespace

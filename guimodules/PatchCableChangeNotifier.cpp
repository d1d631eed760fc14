/*
 * Passes each new value of pin 0 to the hosting view as raw bytes with a length.
 */
#include "guimodules/PatchCableChangeNotifier.h"

#include "views/guihost/Sdk3Helper.h"

#include <new>

PatchCableChangeNotifier::PatchCableChangeNotifier()
{
    initializePin(0, cables_, &PatchCableChangeNotifier::onCablesChanged);
}

void* PatchCableChangeNotifier::CreateInstance()
{
    auto* made = new (std::nothrow) PatchCableChangeNotifier();
    return made ? static_cast<gmpi::IMpUserInterface2B*>(made) : nullptr;
}

void PatchCableChangeNotifier::onCablesChanged(int32_t)
{
    // The cast gives null for a null host as well as for another type, and the update is then
    // dropped.
    auto* helper = dynamic_cast<WB2::Sdk3Helper*>(host_);
    if (!helper)
        return;
    const MpBlob& list = cables_.getValue();
    helper->onPatchCablesChanged(list.getData(), static_cast<int32_t>(list.getSize()));
}

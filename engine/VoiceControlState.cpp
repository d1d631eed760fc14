/*
 * Turns a key's entry in the tuning table into a normalised pitch and, when a key is retuned,
 * sends it to the container's patch manager.
 */
#include "engine/VoiceControlState.h"

#include "engine/IDspPatchManager.h"
#include "engine/ug_container.h"

float VoiceControlState::NormalisedPitch(int32_t key) const
{
    if (key < 0 || key >= keyCount)
        return 0.0f;
    // An entry of 1130496 gives 0.575 - 0.075 = 0.5.
    return static_cast<float>(tuningTable[key]) * (1.0f / 1966080.0f) - 0.075f;
}

void VoiceControlState::OnKeyTuningChanged(int64_t time, int32_t key, int32_t /*value*/)
{
    if (!container || key < 0 || key >= keyCount)
        return;
    if (IDspPatchManager* manager = container->GetPatchManager())
        manager->SetAutomationValue(container, time, 0x13000000 | key, NormalisedPitch(key), true, true);
}

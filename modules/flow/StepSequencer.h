#pragma once
// "WB StepSequencer2" and "WB StepSequencer3": module-SDK classes that copy one of their "In" inputs
// to "Out", stepping to the next input on each gate and back to the first on a reset. The "In"
// pins are the document's auto-duplicated copies, made when the module opens. Step Sequencer3 also
// limits the inputs it cycles through with "Steps".

#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class StepSequencer : public MpBase2
{
public:
    ~StepSequencer() override;
    int32_t open() override;   // [audio thread] makes the "In" pins
    void onSetPins() override; // [audio thread]

    // Which input is copied; the first after open. [any thread]
    size_t SelectedInput() const { return selected_; }

protected:
    // Registers "Gate", "Reset", "Steps" when asked (Step Sequencer3), then "Out".
    explicit StepSequencer(bool withSteps);
    void CopySelected(int sampleFrames); // [audio thread]

    BoolInPin gate_;
    BoolInPin reset_;
    IntInPin steps_; // registered by Step Sequencer3 only
    AudioOutPin out_;
    std::vector<std::unique_ptr<AudioInPin>> inputs_;
    size_t selected_ = 0;
    size_t wrap_ = 0; // stepping onto this input goes back to the first
};

class StepSequencer2 final : public StepSequencer
{
public:
    StepSequencer2() : StepSequencer(false) {}
    static void* CreateInstance(); // [build thread] the registry's factory
};

class StepSequencer3 final : public StepSequencer
{
public:
    StepSequencer3() : StepSequencer(true) {}
    static void* CreateInstance(); // [build thread] the registry's factory
    void onSetPins() override;     // [audio thread]
};

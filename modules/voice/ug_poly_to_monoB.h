#pragma once
// "WB Poly to Mono": passes on the signal of the voice that became active most recently. Its
// pins come from its XML description ("Output", "LastVoice", "Input"); each voice's source wires
// its own input, so voice position p arrives on plug p + 2. A "WB Poly to MonoA" helper, cloned
// with the voices, reports each voice's activity on "LastVoice".

#include "engine/ug_adder2.h"

#include <cstdint>
#include <vector>

class ug_poly_to_monoB : public ug_adder2
{
public:
    enum Pin : int32_t
    {
        pinOutput = 0,
        pinLastVoice = 1,
        pinFirstInput = 2,
    };

    ug_poly_to_monoB();
    static ug_base* CreateInstance() { return new ug_poly_to_monoB(); }        // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void InsertHelperModules() override;                                       // [build thread]
    std::unique_ptr<FeedbackTrace> FindFeedbackLoop() override;                // [build thread]
    int32_t Open() override;                                                   // [audio thread]
    void HandleEvent(EngineEvent* e) override;                                 // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    // [audio thread] A voice turned active or inactive; picks the voice to pass on.
    void OnVoiceActivity(int64_t time, int32_t voice, bool active);
    // [audio thread] Follows the selected voice's input (or silence when none is selected).
    void SelectOutput(int64_t time);

    // Process routines. [audio thread]
    void CopyStreaming(int32_t bufferOffset, int32_t sampleFrames);
    void CopyStatic(int32_t bufferOffset, int32_t sampleFrames);
    void Silence(int32_t bufferOffset, int32_t sampleFrames);

    int32_t selectedVoice = -1;
    std::vector<int64_t> activationTimes; // per voice position; 0 while the voice is inactive
    ug_base* helper = nullptr;            // build time only: the prototype "WB Poly to MonoA"
    bool helperOnPath = false;

private:
    UPlug* SelectedInput() const;
};

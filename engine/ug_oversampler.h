#pragma once
// Runs a container at F times the outer rate, as a nested engine. Seen from outside it is one
// module whose pins (mirror pins) stand for the container's pins from the fourth on; inside it is
// the audio master of the container's modules, with its own run list and clocks. Two boundary
// modules inside convert the signals at the edge; events crossing it have their times converted.

#include "engine/AudioMasterBase.h"
#include "engine/EmptyPatchManager.h"
#include "engine/ug_base.h"

#include <memory>
#include <vector>

class ug_oversampler_in;
class ug_oversampler_out;

class ug_oversampler : public ug_base, public AudioMasterBase
{
public:
    ug_oversampler();
    ~ug_oversampler() override;

    // Module operations.
    ug_base* Create() override { return new ug_oversampler(); }                   // [build thread]
    ug_base* Clone() override;                                                    // [build thread]
    void ProcessBlock(int32_t bufferOffset, int32_t sampleFrames) override;       // [audio thread]
    void HandleEvent(EngineEvent* e) override;                                    // [audio thread]
    void Wake() override;                                                         // [audio thread]
    void Resume() override;                                                       // [audio thread]
    void UpdateCpu(int32_t period) override;                                      // [audio thread]
    int32_t CalcLatency() override;                                               // [build thread]
    int32_t Open() override;                                                      // [audio thread]
    void Close() override;                                                        // [audio thread]
    void SetVoiceNumber(int32_t n) override;                                      // [build thread]
    void ForEachContainer(const std::function<void(ug_container*)>& fn) override; // [build thread]
    void FinishBuild() override;                                                  // [build thread]
    void SetupVoices() override {}
    void PropagateVoiceNumberUpstream(int32_t) override {}
    void PropagateVoiceNumberDownstream(int32_t) override {}

    // The inner master.
    float GetSampleRate() override;
    int32_t GetBlockSize() override;
    int64_t GetSubBlockEnd() override { return innerBlockEnd; }
    int32_t GetLatencyLimit() override;
    void RegisterModule(dsp_msg_target* object, int32_t moduleHandle) override;
    void UnregisterHandle(int32_t moduleHandle) override;
    void RegisterDynamicModule(ug_base* module) override;
    dsp_msg_target* FindModule(int32_t moduleHandle) override;
    IWbShellDsp* GetShell() override;
    bool GetSilenceOptimisation() override;
    void RegisterPatchAutomator(ug_base* module) override;
    int64_t ConvertTimeToContainer(ug_container* target, int64_t time) override;
    int32_t QueryOuterEngine(int32_t what, int32_t value, void* data) override;
    void AllocateSharedMemory(const std::wstring& id, LookupTable** out, int32_t key, int32_t entryCount,
                              bool integerTable, bool create, bool processWide) override;
    void ServiceQueFromGui() override {}
    void RequestEngineRestart() override;
    void SetModuleLatency(int32_t moduleHandle, int32_t samples) override;
    void RegisterSpecialIoModule(ug_base*, ISpecialIoModule*) override {} // I/O modules inside are not the device's

    // Building, in this order. [build thread]
    // Takes the container (owned from now on) and makes it run under this master.
    void setContainer(ug_container* wrapped);
    void setUp(int32_t oversampling, int32_t filter);
    void makePatchManagerProxy();
    void moveConnections();

    // [build thread] Carries a pin of a module inside across the edge; answers the mirror pin.
    UPlug* addBoundaryPin(UPlug* inside);
    // [build thread] The pin inside that one of this module's pins stands for; null when none.
    UPlug* InsidePlugFor(UPlug* mirror);

    // Time conversion. [audio thread]
    int64_t InnerTime(int64_t outerTime) const { return outerTime * factor + clockOffset; }
    int64_t OuterTime(int64_t innerTime) const { return (innerTime - clockOffset) / factor; }

    IWbAudioMaster* outer() const { return audioMaster; }

    std::unique_ptr<ug_container> container;
    int32_t factor = 1;
    int32_t filterType = 7;
    int64_t clockOffset = 0;
    ug_oversampler_out* outModule = nullptr;
    ug_oversampler_in* inModule = nullptr;
    std::vector<UPlug*> boundaryPins; // per mirror pin
    // The container's own pins come first (three); the rest are carried through the oversampler.
    size_t firstCarriedPin = 3;
    int32_t innerPosition = 0;
    // MIDI inputs inside that take the MIDI of a patch automator outside; wired at FinishBuild.
    std::vector<UPlug*> automatorMidiInputs;
    // The inner clocks: AudioMasterBase's sampleClock and blockStartClock are the inner clock and
    // the inner block start; its subBlockEnd is the end of the chunk being processed.
    int64_t innerBlockEnd = 0;

private:
    void setUpClone(ug_oversampler* prototype);
    void AddBoundaryModules(ug_oversampler_out* out, ug_oversampler_in* in);
    void RunInner(int32_t outerFrames);
    UPlug* MakeMirrorPin(UPlug* like, PinDirection direction);
};

// The patch manager of an oversampled container without one of its own: the manager of the
// container around the oversampler serves it, with times converted to the outer clock.
class DspPatchManagerProxy : public EmptyPatchManager
{
public:
    explicit DspPatchManagerProxy(ug_oversampler* owner) : EmptyPatchManager(0, nullptr), oversampler(owner) {}

    void OnMidi(VoiceControlState* state, int64_t time, const uint8_t* bytes, int32_t size, bool noAutomation) override;
    void SetAutomationValue(ug_container* target, int64_t time, int32_t automationId, float normalised,
                            bool applyToHostControls, bool applyToOthers) override;
    void BindContainerParameters(ug_container* target) override;
    dsp_patch_parameter_base* FindHostControlParameter(int32_t hostControl, int32_t moduleHandle) override;
    dsp_patch_parameter_base* FindHostControlParameterForPlug(int32_t hostControl, UPlug* plug) override;
    void ConnectHostControl(int32_t hostControl, UPlug* plug) override;
    dsp_patch_parameter_base* ConnectParameterPlug(int32_t parameterHandle, UPlug* plug) override;
    std::unique_ptr<FeedbackTrace> FindParameterFeedback(ug_container* target) override;
    dsp_patch_parameter_base* FindParameter(int32_t moduleHandle, int32_t moduleParamId) override;

private:
    IDspPatchManager* Outer() const { return oversampler->GetPatchManager(); }
    ug_oversampler* oversampler;
};

#pragma once
// The two modules at the edges of an oversampled container. The in-module interpolates every outer
// input up to the inner rate; the out-module low-pass filters every inner output and keeps every
// F-th sample for the outer pin. Both carry value events across with their times converted, and
// stop computing a pin once its input is static and the filter's tail has died out.

#include "engine/OversamplerFilters.h"
#include "engine/ug_base.h"

#include <string>
#include <vector>

class ug_oversampler;
class LookupTable;

class ug_oversampler_io : public ug_base
{
public:
    ug_oversampler_io();

    // [build thread] A pin of this module standing for the partner pin (the oversampler's mirror
    // pin), with the partner's datatype and the direction it has inside.
    UPlug* addBoundaryPin(UPlug* partner);
    // [build thread] Clones: the existing pin at the index now stands for the partner.
    UPlug* pairBoundaryPin(int32_t index, UPlug* partner);

    // Pin states.
    enum : int32_t
    {
        streaming = 0,
        tail = 1,
        holding = 2,
        quiet = 3,
    };

    ug_oversampler* owner = nullptr;
    int32_t outerPosition = 0;
    int32_t factor = 1;
    int32_t phase = 0;
    std::vector<UPlug*> partnerPins;
    std::vector<int32_t> countdown;
    std::vector<int32_t> pinState;
    int32_t filterLatency = 0; // inner samples this module delays by

protected:
    virtual PinDirection insideDirection() const = 0;
    // [audio thread] The outer time of an inner time.
    int64_t OuterTime(int64_t innerTime) const;
    // [audio thread] The initial value a pin sends when the graph starts (none for audio and MIDI).
    static void SendInitialValue(UPlug* plug, int64_t time);
    void CopyIoSettings(ug_oversampler_io* clone) const;
    // [audio thread] Shared coefficient table, filled once per process.
    float* SharedTable(const std::wstring& name, int32_t entries, const std::function<void(float*)>& fill);
};

class ug_oversampler_in : public ug_oversampler_io
{
public:
    ug_base* Create() override { return new ug_oversampler_in(); }
    ug_base* Clone() override;
    int32_t Open() override;
    void HandleEvent(EngineEvent* e) override;
    int32_t CalcLatency() override;

    // [audio thread] The owner resumes: start a new outer sample; running tails start again.
    void resumeInterpolator();
    void process(int32_t bufferOffset, int32_t sampleFrames);

    struct Interpolator
    {
        std::vector<float> history; // outer samples; [read, write) is what is still needed
        int32_t write = 20;
        int32_t read = 0;
        const float* table = nullptr; // F phases of 16 taps
    };
    std::vector<Interpolator> interpolators;
    int32_t tailLength = 0;

protected:
    PinDirection insideDirection() const override { return DR_OUT; }

private:
    static void StartProcessing(ug_base* module, EngineEvent* e);
};

class ug_oversampler_out : public ug_oversampler_io
{
public:
    ug_base* Create() override { return new ug_oversampler_out(); }
    ug_base* Clone() override;
    int32_t Open() override;
    void HandleEvent(EngineEvent* e) override;

    // [build thread] The output filter for the filter type (host control 24) and factor.
    void setUpLatency(int32_t filterType, int32_t oversampling);

    void processIir(int32_t bufferOffset, int32_t sampleFrames);
    void processFir(int32_t bufferOffset, int32_t sampleFrames);

    struct IirState
    {
        float w1[oversampling::maxIirSections] = {};
        float w2[oversampling::maxIirSections] = {};
        oversampling::IirSection sections[oversampling::maxIirSections];
        int32_t count = 0;
    };
    struct FirState
    {
        std::vector<float> ring; // inner samples; [read, write) is what is still needed
        int32_t write = 0;
        int32_t read = 0;
        const float* table = nullptr;
    };

    oversampling::OutputFilterLayout layout;
    bool useFir = false;
    int32_t filterType = 7;
    int32_t tailLength = 0;
    std::vector<IirState> iirStates;
    std::vector<FirState> firStates;
    std::wstring designFailure; // why the elliptic filter could not be designed; empty when it was

protected:
    PinDirection insideDirection() const override { return DR_IN; }

private:
    // [audio thread] Says why the run failed, as a recorder that cannot write does, and ends it.
    void ReportRunFailure();
};

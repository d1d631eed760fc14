/*
 * Passes one input plug on to the output instead of summing them all. While the graph is built, a
 * helper is created and wired into the polyphonic path; at run time its messages go through
 * HandleEvent to OnVoiceActivity, which updates the activation times and the selected voice.
 * SelectOutput then sets the output's state and the process routine to suit that voice's input,
 * and runs again when that input changes state.
 */
#include "modules/voice/ug_poly_to_monoB.h"

#include "engine/EngineEvent.h"
#include "engine/FeedbackTrace.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"
#include "modules/voice/PolyToMonoA.h"

#include <algorithm>

ug_poly_to_monoB::ug_poly_to_monoB()
{
    flags |= UGF_SIMD_OVERWRITES_BUFFER_END | UGF_POLYPHONIC_AGREGATOR | UGF_VOICE_MON_IGNORE;
    // Sleeps until a voice reports that it is active.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_poly_to_monoB::InsertHelperModules()
{
    // A repeated call keeps the helper already made.
    if (helper || !parentContainer)
        return;
    Module_Info* type = ModuleRegistry::instance().findModule(L"WB Poly to MonoA");
    helper = type ? type->createDspModule() : nullptr;
    if (!helper)
        return;
    parentContainer->AddUG(helper);
    helper->SetupDynamic();
    helper->patchManagerContainer = patchManagerContainer;
    helper->cpuParent = cpuParent;
    if (UPlug* from = helper->GetPlug(PolyToMonoA::pinLastVoice))
        if (UPlug* to = GetPlug(pinLastVoice))
            Connect(from, to);
    // A placeholder until FindFeedbackLoop finds the signal to wire here.
    if (UPlug* in = helper->GetPlug(PolyToMonoA::pinInput))
        in->SetDefault("0");
}

std::unique_ptr<FeedbackTrace> ug_poly_to_monoB::FindFeedbackLoop()
{
    // Put the helper on the polyphonic path that reaches this module, so it is cloned per voice.
    UPlug* input = GetPlug(pinFirstInput);
    UPlug* helperIn = helper ? helper->GetPlug(PolyToMonoA::pinInput) : nullptr;
    if (!helperOnPath && helperIn && input && !input->connections.empty())
    {
        // Set once so that later searches do not wire the helper again.
        helperOnPath = true;
        if (!helperIn->connections.empty())
            helperIn->Disconnect(helperIn->connections.front());
        // The helper listens to the same source as this module's first input. This comes before
        // the base class's search, which then runs with the helper in place.
        Connect(input->connections.front(), helperIn);
    }
    return ug_adder2::FindFeedbackLoop();
}

int32_t ug_poly_to_monoB::Open()
{
    ug_adder2::Open();
    const UPlug* lastVoice = GetPlug(pinLastVoice);
    // One entry for each wire on "LastVoice", all starting as inactive.
    activationTimes.assign(lastVoice ? lastVoice->connections.size() : 0, 0);
    selectedVoice = -1;
    // Puts the output into a defined state at the start: with no voice selected yet, that is
    // silence.
    ScheduleCall(clock, [](ug_base* module, EngineEvent* e)
                 { static_cast<ug_poly_to_monoB*>(module)->SelectOutput(e->time); });
    return 0;
}

void ug_poly_to_monoB::HandleEvent(EngineEvent* e)
{
    if (e->eventType != UET_EVENT_MIDI || e->parm1 != pinLastVoice)
    {
        ug_adder2::HandleEvent(e);
        return;
    }
    // Only the helper's own message: {0xF0, voice position, active}.
    if (e->parm2 != 3)
        return;
    const auto* bytes = static_cast<const unsigned char*>(e->Data());
    if (bytes[0] == 0xF0)
        OnVoiceActivity(e->time, bytes[1], bytes[2] != 0);
}

void ug_poly_to_monoB::OnVoiceActivity(int64_t time, int32_t voice, bool active)
{
    const auto voices = static_cast<int32_t>(activationTimes.size());
    // The position comes from a message byte, so it is checked before it is used as an index.
    if (voice < 0 || voice >= voices)
        return;
    const int32_t previous = selectedVoice;
    // With fewer than two voices there is nothing to switch to, so the one voice stays selected
    // even when it reports that it is inactive.
    if (active || voices < 2)
    {
        selectedVoice = voice;
        // Kept above 0 even at sample 0, where 0 would read as inactive.
        activationTimes[voice] = std::max<int64_t>(time, 1);
    }
    else
    {
        activationTimes[voice] = 0;
        if (selectedVoice == voice)
        {
            selectedVoice = -1;
            int64_t latest = 0;
            // Falls back to the active voice that started last. With times 100, 300 and 200, when
            // voice 1 drops out voice 2 takes over. Equal times go to the lower position, and if
            // all are 0 the selection stays at -1, which means silence.
            for (int32_t v = 0; v < voices; ++v)
                if (activationTimes[v] > latest)
                {
                    latest = activationTimes[v];
                    selectedVoice = v;
                }
        }
    }
    // A repeated report from the selected voice renews its time but does not disturb the output.
    if (selectedVoice != previous)
        SelectOutput(time);
}

UPlug* ug_poly_to_monoB::SelectedInput() const
{
    return selectedVoice < 0 ? nullptr : GetPlug(selectedVoice + pinFirstInput);
}

void ug_poly_to_monoB::OnPlugStateChange(int64_t time, UPlug* plug, int32_t /*state*/)
{
    // Other inputs can be ignored here, because SelectOutput reads an input's current state when
    // its voice is selected.
    if (plug != nullptr && plug == SelectedInput())
        SelectOutput(time);
}

void ug_poly_to_monoB::SelectOutput(int64_t time)
{
    UPlug* output = GetPlug(pinOutput);
    if (!output)
        return;
    const UPlug* input = SelectedInput();
    if (!input || !input->GetSamplePtr())
    {
        output->TransmitState(time, ST_ONE_OFF);
        // Restarts the countdown, so that Silence goes on writing zeros for that many samples
        // before the module may sleep.
        ResetSleepCountdown();
        SetProcessRoutine(&ug_poly_to_monoB::Silence);
        return;
    }
    if (input->streamingState == ST_RUN)
    {
        output->TransmitState(time, ST_RUN); // no report when it already streams
        SetProcessRoutine(&ug_poly_to_monoB::CopyStreaming);
        return;
    }
    output->TransmitState(time, ST_ONE_OFF);
    // As for silence: CopyStatic repeats the steady value until the countdown has run out.
    ResetSleepCountdown();
    SetProcessRoutine(&ug_poly_to_monoB::CopyStatic);
}

void ug_poly_to_monoB::CopyStreaming(int32_t bufferOffset, int32_t sampleFrames)
{
    // Looked up on each call, so the copy follows the present selection.
    const UPlug* input = SelectedInput();
    const float* in = input ? input->GetSamplePtr() : nullptr;
    float* out = GetPlug(pinOutput)->GetSamplePtr();
    if (in && out)
        std::copy(in + bufferOffset, in + bufferOffset + sampleFrames, out + bufferOffset);
}

void ug_poly_to_monoB::CopyStatic(int32_t bufferOffset, int32_t sampleFrames)
{
    CopyStreaming(bufferOffset, sampleFrames);
    sleepCountdown -= sampleFrames;
    if (sleepCountdown <= 0)
        SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_poly_to_monoB::Silence(int32_t bufferOffset, int32_t sampleFrames)
{
    if (float* out = GetPlug(pinOutput)->GetSamplePtr())
        std::fill(out + bufferOffset, out + bufferOffset + sampleFrames, 0.0f);
    sleepCountdown -= sampleFrames;
    if (sleepCountdown <= 0)
        SetProcessRoutine(&ug_base::SleepIfIdle);
}

namespace
{
[[maybe_unused]] const bool factoryAttached =
    ModuleRegistry::instance().attachDspFactory(L"WB Poly to Mono", &ug_poly_to_monoB::CreateInstance);
} // namespace

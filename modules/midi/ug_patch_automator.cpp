/*
 * Passes MIDI to the patch manager and keeps it informed of the host's tempo, time signature,
 * transport and song position. OnHostTime sends what differs from the values last seen; while the
 * host plays, TickSongPosition carries the position forward between its reports and announces
 * whole quarters through ReportSongPosition. In the top container a timer event that renews itself
 * also polls the editor's messages. The sends go through Manager, and without a parent container
 * they are dropped.
 */
#include "modules/midi/ug_patch_automator.h"

#include "core/ParameterMetadata.h"
#include "engine/EngineEvent.h"
#include "engine/IDspPatchManager.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/WbAudioMaster.h"
#include "engine/ug_container.h"
#include "moduledb/ModuleRegistry.h"

#include <algorithm>
#include <cmath>

ug_patch_automator::ug_patch_automator()
{
    flags |= UGF_PATCH_AUTOMATOR;
}

ug_patch_automator::~ug_patch_automator() = default;

IDspPatchManager* ug_patch_automator::Manager()
{
    return parentContainer ? parentContainer->GetPatchManager() : nullptr;
}

void ug_patch_automator::AssignPlugVariable(int32_t pinId, UPlug* plug)
{
    switch (pinId)
    {
    case 2:
        midiOut = plug;
        break;
    case 3:
        hiddenOut = plug;
        break;
    case 4:
        if (plug && plug->HasValueStorage())
            sendAllOnPatchChange = plug->Value<uint8_t>() != 0;
        break;
    default:
        break;
    }
}

int32_t ug_patch_automator::Open()
{
    audioMaster->RegisterPatchAutomator(this);
    voiceControlState.container = parentContainer;
    ug_midi_device::Open();
    if (IDspPatchManager* manager = Manager())
        manager->SendAllParameterValues();

    // Only the top container of the engine itself reads the editor's messages.
    const bool topContainer = parentContainer && !parentContainer->parentContainer;
    if (topContainer && audioMaster == GetTopAudioMaster())
    {
        const int32_t block = audioMaster->GetBlockSize();
        const int32_t rate = static_cast<int32_t>(audioMaster->GetSampleRate());
        // About 60 polls a second, in whole blocks: 48000 Hz and blocks of 64 give 48000 / 3840 =
        // 12 blocks, or 768 samples. With blocks of 1024 the division gives 0, so the interval is
        // raised to one block.
        timerInterval = block * std::max(1, block > 0 ? rate / (block * 60) : 1);
        AddEvent(new EngineEvent(clock + timerInterval, queueTimerEvent));
        SetProcessRoutine(&ug_base::DoNothing); // stays awake for its timer
    }
    return 0;
}

void ug_patch_automator::HandleEvent(EngineEvent* e)
{
    if (e->eventType != queueTimerEvent)
    {
        ug_midi_device::HandleEvent(e);
        return;
    }
    audioMaster->ServiceQueFromGui();
    // Each timer event schedules the next; without this the polling would stop after one round.
    AddEvent(new EngineEvent(clock + timerInterval, queueTimerEvent));
}

void ug_patch_automator::OnMidiData(int32_t size, const uint8_t* bytes)
{
    if (IDspPatchManager* manager = Manager())
        manager->OnMidi(&voiceControlState, clock, bytes, size, false);
}

void ug_patch_automator::SendMapped(int64_t time, int32_t automationId, const void* data, int32_t size)
{
    if (IDspPatchManager* manager = Manager())
        manager->SetMidiMappedValue(time, automationId, data, size);
}

void ug_patch_automator::OnHostTime(const HostTimeInfo& info)
{
    if (!hostTimeNeeded)
        return;
    Wake();

    // A tempo a float cannot hold is sent again every time: the double never equals its copy.
    const double narrowedTempo = static_cast<double>(static_cast<float>(info.tempo));
    if (tempo != narrowedTempo)
    {
        // Before the first tempo the stored flag is set to the opposite of the host's, so the
        // transport test below sees a change and reports even a stopped transport.
        if (tempo <= 0.0)
            transportFlags = ~info.flags & HostTimeInfo::transportPlaying; // report the transport at first
        tempo = info.tempo;
        const float value = static_cast<float>(tempo);
        SendMapped(clock, tempoId, &value, sizeof(value));
        // At 120 beats a minute and 48000 Hz this is 2 / 48000, about 0.0000417 quarter notes a
        // sample.
        quarterNotesPerSample = (1.0 / 60.0) / audioMaster->GetSampleRate() * tempo;
    }

    if (info.timeSigNumerator != numerator)
    {
        numerator = info.timeSigNumerator;
        SendMapped(clock, numeratorId, &numerator, sizeof(numerator));
    }
    if (info.timeSigDenominator != denominator)
    {
        denominator = info.timeSigDenominator;
        SendMapped(clock, denominatorId, &denominator, sizeof(denominator));
    }
    if (info.barStartPos != barStart)
    {
        barStart = info.barStartPos;
        const float value = static_cast<float>(barStart);
        SendMapped(clock, barStartId, &value, sizeof(value));
    }

    const bool playing = (info.flags & HostTimeInfo::transportPlaying) != 0;
    if (playing != ((transportFlags & HostTimeInfo::transportPlaying) != 0))
    {
        transportFlags = info.flags & HostTimeInfo::transportPlaying;
        if (IDspPatchManager* manager = Manager())
            manager->SetAutomationValue(parentContainer, clock, transportId, playing ? 1.0f : 0.0f, true, true);
        if (playing)
        {
            SetProcessRoutine(&ug_patch_automator::TickSongPosition);
        }
        else
        {
            // Storing the position here keeps the comparison at the end from sending it a second
            // time.
            songPosition = info.ppqPos;
            const float value = static_cast<float>(songPosition);
            SendMapped(clock, songPositionId, &value, sizeof(value));
            SetProcessRoutine(&ug_base::SleepIfIdle);
        }
    }

    constexpr int32_t cycleActive = 0x4;
    constexpr int32_t cyclePositionsValid = 0x1000;
    if ((info.flags & cycleActive) && (info.flags & cyclePositionsValid))
    {
        loopStart = info.cycleStartPos;
        loopEnd = info.cycleEndPos;
    }
    else
    {
        // Without a valid loop the end lies out of reach, so TickSongPosition does not wrap.
        loopEnd = std::numeric_limits<double>::max();
    }

    const double old = songPosition;
    songPosition = info.ppqPos;
    // The host's position is taken over in any case, but sent only if it is off from the carried
    // one by more than the tolerance. Small rounding differences cause no extra messages.
    if (std::fabs(old - songPosition) > 0.0001)
    {
        const float value = static_cast<float>(songPosition);
        SendMapped(clock, songPositionId, &value, sizeof(value));
    }
}

void ug_patch_automator::TickSongPosition(int32_t, int32_t sampleFrames)
{
    // Without a tempo no position moves; a ticker would divide by zero.
    if (!(quarterNotesPerSample > 0.0))
        return;
    // The position at the end of this block; songPosition still holds the one at its start.
    const double p = songPosition + sampleFrames * quarterNotesPerSample;
    if (p > loopEnd)
    {
        ReportSongPosition(loopEnd, loopStart);
        // Keeps the overshoot: in a loop from 4 to 8, a position of 8.01 continues at 4.01.
        songPosition = p - (loopEnd - loopStart);
        return;
    }
    const float q = std::floor(static_cast<float>(p));
    // From 3.99 to 4.01 the whole quarter changes to 4 and is reported once; later blocks within
    // the same quarter stay silent.
    if (saturateToInt32(q) != lastWholeQuarter)
        ReportSongPosition(q, q);
    // Stored last, because ReportSongPosition measures its distance from the old position.
    songPosition = p;
}

// Sends value at the moment the song reaches position. The two differ only at the loop end, where
// the loop start is sent. A position already passed sends nothing and leaves lastWholeQuarter
// unchanged.
void ug_patch_automator::ReportSongPosition(double position, double value)
{
    if (songPosition > position)
        return;
    const double d = (position - songPosition) / quarterNotesPerSample;
    const double k = std::ceil(d);
    // The message falls on the first whole sample at or after the crossing, and the value grows by
    // the part of a sample in between. A crossing 2.25 samples away is sent at sample 3 with 0.75
    // of a sample's progress added.
    const float x = static_cast<float>((k - d) * quarterNotesPerSample) + static_cast<float>(value);
    SendMapped(clock + static_cast<int64_t>(k), songPositionId, &x, sizeof(x));
    lastWholeQuarter = saturateToInt32(std::floor(static_cast<float>(value)));
}

namespace
{
[[maybe_unused]] const bool factoryAttached =
    ModuleRegistry::instance().attachDspFactory(L"WB Patch Automator", &ug_patch_automator::CreateInstance);
} // namespace

/*
 * Plays a mono or stereo file through an eight-point interpolating kernel, started by a rising
 * gate. A new file name makes Load replace the reader; GateRoutine then cuts blocks at gate
 * changes and runs the current playback routine on the pieces. Play walks through spans fetched
 * from the reader, and when they run out EndOfData switches playback to SilenceRoutine, which
 * counts down to sleep. The span pointer refers to the reader's own buffer, so it must be replaced
 * after a further Fetch.
 */
#include "modules/io/ug_wave_player.h"

#include "core/TextEncoding.h"
#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/IWbShellDsp.h"
#include "engine/UPlug.h"
#include "engine/WbAudioMaster.h"
#include "moduledb/BundleInfo.h"
#include "modules/io/WaveFileHint.h"

#include <cmath>

namespace
{
// These values index plugs and must follow the order of the pins in ListPins.
enum Plug : int32_t
{
    plugGate = 0,
    plugPitch = 1,
    plugLeft = 2,
    plugRight = 3,
    plugFileName = 4,
};

// The kernel covers three frames before the read frame, that frame and four after it, which fits
// the four frames the reader guarantees on either side of a span.
constexpr int32_t taps = 8;

} // namespace

ug_wave_player::ug_wave_player()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

ug_wave_player::~ug_wave_player() = default;

void ug_wave_player::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Gate", DR_IN, DT_FSAMPLE, L"10", L"", 0x1, L"Triggers wave file playback",
                       &gate);
    AddInterfaceObject(pins, nullptr, L"Pitch Shift", DR_IN, DT_FSAMPLE, L"5", L"100, 0, 10, 0", 0x1,
                       L"1 Volt per Octave, 5V = Original Pitch", &pitch);
    AddInterfaceObject(pins, nullptr, L"Left Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &leftOut);
    AddInterfaceObject(pins, nullptr, L"Right Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &rightOut);
    AddInterfaceObject(pins, &fileName, L"File Name", DR_IN, DT_TEXT, L"Wavefile", L"wav", 0x10, waveFileNameHint,
                       nullptr);
}

int32_t ug_wave_player::Open()
{
    // StartPlayback checks this for null and plays nothing without it.
    interpolation = GetSincInterpolationTable();
    plugs[plugLeft]->TransmitState(clock, ST_ONE_OFF);
    plugs[plugRight]->TransmitState(clock, ST_ONE_OFF);
    return ug_base::Open();
}

void ug_wave_player::OnPlugStateChange(int64_t time, UPlug* plug, int32_t state)
{
    switch (plug->index)
    {
    case plugFileName:
        // Load sets loadedName only on success, so a name that failed is tried again when its
        // event repeats.
        if (fileName == loadedName)
            return;
        messageShown = false;
        ResetSleepCountdown();
        if (Load())
        {
            SetProcessRoutine(&ug_wave_player::GateRoutine);
            // A new file waits for the next rising gate. gateHigh keeps its value, so a gate
            // already held high has to fall and rise again.
            playback = static_cast<ProcessRoutine>(&ug_wave_player::SilenceRoutine);
            return;
        }
        SetProcessRoutine(&ug_wave_player::SilenceRoutine);
        plugs[plugLeft]->TransmitState(time, ST_STATIC);
        plugs[plugRight]->TransmitState(time, ST_STATIC);
        return;
    case plugGate:
        gateMode = static_cast<uint8_t>(state);
        if (reader)
        {
            SetProcessRoutine(&ug_wave_player::GateRoutine);
            return;
        }
        SetProcessRoutine(&ug_wave_player::SilenceRoutine);
        plugs[plugLeft]->TransmitState(time, ST_STATIC);
        plugs[plugRight]->TransmitState(time, ST_STATIC);
        return;
    case plugPitch:
        pitchMode = static_cast<uint8_t>(state);
        // Covers a pitch that changes in steps; while the pitch streams, Play recomputes the
        // increment per sample.
        if (reader)
            increment = IncrementFor(plug->GetSampleAtBlockPos());
        return;
    default:
        return;
    }
}

bool ug_wave_player::Load()
{
    loadedName.clear();
    // Cleared before anything can fail, so the failing paths leave no reader and no loaded name.
    // It also means this reader is gone before info is opened again.
    reader.reset();
    if (fileName.empty())
        return true; // silence, and nothing to complain about

    // Found as the Wave Recorder names its files: the audio folder, the extension "wav" when none.
    IWbShellDsp* shell = audioMaster ? audioMaster->GetShell() : nullptr;
    const std::wstring path = shell ? shell->ResolveFilename(fileName, L"wav") : fileName;
    std::wstring failure = L"Can't open: " + fileName + L". Check: filename is correct, check it's a WAVE file";
    if (BundleInfo::instance().isEditor)
        failure += L", check your directory settings (Audio/Preferences).";

    WaveFileInfo::OpenResult opened = info.Open(wideToUtf8(path));
    if (opened.failsRun)
    {
        FailRun(opened.error);
        return false;
    }
    if (!opened.error.empty())
        failure = opened.error;
    reader = std::move(opened.reader);

    // Play is instantiated for one and two channels, so a wider file is rejected below.
    if (reader && reader->Channels() <= 2)
    {
        loadedName = fileName;
        return true;
    }
    if (reader)
    {
        ShowMessage(L"Multichannel WAVE file format is not supported");
        reader.reset();
        return false;
    }
    // Voices numbered above 1 stay quiet, so a polyphonic patch doesn't repeat the message for
    // them.
    if (voiceNumber <= 1 && !messageShown)
    {
        messageShown = true;
        ShowMessage(failure);
    }
    return false;
}

void ug_wave_player::FailRun(const std::wstring& reason)
{
    // The flag is reset when a new name arrives, which limits this message to one per name; the
    // report and the restart request below happen regardless.
    if (!messageShown)
    {
        messageShown = true;
        ShowMessage(reason);
    }
    // The shell marks the run failed too, so no recorder of it replaces an earlier file.
    if (IWbShellDsp* shell = audioMaster ? audioMaster->GetShell() : nullptr)
        shell->ReportRunFailure(reason);
    if (WbAudioMaster* top = GetTopAudioMaster())
        top->RequestRestart();
}

// Converts pitch into frames per output sample, in fixed point with 24 fractional bits. A pitch
// sample of 0.5 gives ratio 1, so a 44100 Hz file in a 44100 Hz engine yields 16777216, one frame.
// At 0.6 the ratio is 2 and the step doubles.
int64_t ug_wave_player::IncrementFor(float pitchSample)
{
    const float ratio = std::pow(2.0f, (pitchSample - 0.5f) * 10.0f);
    const float step = ratio * (static_cast<float>(info.sampleRate) / GetSampleRate()) * 16777216.0f;
    // Beyond the limit, or not a number: the fastest playback the read window allows.
    if (!(step < static_cast<float>(maxIncrement)))
        return maxIncrement;
    return step > 0.0f ? static_cast<int64_t>(step) : 0;
}

void ug_wave_player::GateRoutine(int32_t bufferOffset, int32_t sampleFrames)
{
    // The gate isn't changing, so the whole piece goes to the current playback routine without a
    // scan.
    if (gateMode == 0)
    {
        (this->*playback)(bufferOffset, sampleFrames);
        return;
    }

    const int32_t end = bufferOffset + sampleFrames;
    // If the gate rises at sample 10 of a 64-sample block, playback runs for 0 to 9, StartPlayback
    // is called at 10, and the new routine renders the other 54.
    for (int32_t i = bufferOffset; i < end;)
    {
        int32_t change = i;
        while (change < end && (gate[change] > 0.0f) == gateHigh)
            ++change;
        if (change > i)
            (this->*playback)(i, change - i);
        if (change == end)
            break;
        gateHigh = !gateHigh;
        // A falling gate doesn't stop the sound: Play reads the gate itself and stops taking the
        // loop. A rise during playback starts the file again.
        if (gateHigh && reader)
            StartPlayback(change);
        i = change;
    }
    // A one-off change needs a single scan; later blocks take the short path above.
    if (gateMode == ST_ONE_OFF)
        gateMode = 0;
}

// Needs a reader, which GateRoutine checks before calling.
void ug_wave_player::StartPlayback(int32_t at)
{
    if (!interpolation)
        return; // no kernel to play through: stay silent
    reader->Rewind();
    if (reader->Channels() == 2)
        playback = static_cast<ProcessRoutine>(&ug_wave_player::PlayStereo);
    else
        playback = static_cast<ProcessRoutine>(&ug_wave_player::PlayMono);
    fraction = 0;
    // The gate has just risen, so the loop is requested. If the file is empty the count is 0, and
    // Play fetches again, gets nothing and ends through EndOfData.
    const WaveFileReader::Span first = reader->Fetch(true);
    span = first.samples;
    spanCount = first.count;
    readIndex = 0;
    const int64_t time = audioMaster->GetBlockStartClock() + at;
    plugs[plugLeft]->TransmitState(time, ST_RUN);
    plugs[plugRight]->TransmitState(time, ST_RUN);
    // Set here even for a constant pitch, because Play updates it only while the pitch streams.
    increment = IncrementFor(pitch[at]);
}

void ug_wave_player::EndOfData(int32_t at, int32_t end)
{
    const int64_t time = audioMaster->GetBlockStartClock() + at;
    plugs[plugLeft]->TransmitState(time, ST_STATIC);
    plugs[plugRight]->TransmitState(time, ST_STATIC);
    // One whole block of silence follows, so a reader of the static outputs finds zeros.
    ResetSleepCountdown();
    // The rest of this block is zeroed right here, so it counts towards the silence already
    // written.
    sleepCountdown -= end - at;
    for (int32_t i = at; i < end; ++i)
        leftOut[i] = rightOut[i] = 0.0f;
    playback = static_cast<ProcessRoutine>(&ug_wave_player::SilenceRoutine);
}

void ug_wave_player::SilenceRoutine(int32_t bufferOffset, int32_t sampleFrames)
{
    // Once the countdown has passed, the buffers already hold zeros and needn't be written again.
    // With a reader and a changing gate the routine stays awake, since the gate must still be
    // scanned for a rise.
    if (sleepCountdown >= 0)
        for (int32_t i = bufferOffset; i < bufferOffset + sampleFrames; ++i)
            leftOut[i] = rightOut[i] = 0.0f;
    sleepCountdown -= sampleFrames;
    // Without a file the gate has nothing to start: only an event (a new name) can change that.
    if ((gateMode == 0 || !reader) && sleepCountdown <= 0)
        SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_wave_player::PlayMono(int32_t bufferOffset, int32_t sampleFrames)
{
    Play<1>(bufferOffset, sampleFrames);
}

void ug_wave_player::PlayStereo(int32_t bufferOffset, int32_t sampleFrames)
{
    Play<2>(bufferOffset, sampleFrames);
}

template <int Channels> void ug_wave_player::Play(int32_t bufferOffset, int32_t sampleFrames)
{
    const int32_t end = bufferOffset + sampleFrames;
    for (int32_t i = bufferOffset; i < end; ++i)
    {
        if (pitchMode == ST_RUN)
            increment = IncrementFor(pitch[i]);
        if (fraction >= oneFrame)
        {
            // Moves whole frames out of the fraction. A fraction of 1.5 frames advances a stereo
            // readIndex by 2 samples and leaves half a frame.
            readIndex += (fraction >> 24) * Channels;
            fraction &= oneFrame - 1;
        }
        // A step past the span carries into the next one: the read never leaves the window.
        while (readIndex >= spanCount)
        {
            // With readIndex at 105 and a span of 100, reading resumes at 5 in the next span. The
            // loop repeats because that span may be shorter than the overshoot.
            const int64_t overshoot = readIndex - spanCount;
            const float g = gate[i];
            const WaveFileReader::Span next = reader->Fetch(g > 0.0f || std::isnan(g));
            if (next.count <= 0)
            {
                EndOfData(i, end);
                return;
            }
            span = next.samples;
            spanCount = next.count;
            readIndex = overshoot;
        }

        // The top five of the 24 bits pick one of 32 phases and the low 19 blend it with the
        // following row. A fraction of 8650752 gives phase 16 and weight 262144, an equal mix of
        // rows 16 and 17.
        const int64_t phase = fraction >> 19;
        const float weight = static_cast<float>(fraction & 0x7FFFF);
        const float* rowA = interpolation + phase * taps;
        // At phase 31 this is row 32, so the table must hold 33 rows.
        const float* rowB = rowA + taps;
        float value[Channels];
        for (int c = 0; c < Channels; ++c)
        {
            const float* x = span + readIndex - 3 * Channels + c;
            float a = 0.0f;
            float b = 0.0f;
            for (int k = 0; k < taps; ++k)
            {
                a += rowA[k] * x[k * Channels];
                b += rowB[k] * x[k * Channels];
            }
            // The two weights sum to 2^19: the result is half the interpolated sample.
            value[c] = (b * weight + a * (524288.0f - weight)) * (1.0f / 1048576.0f);
        }
        leftOut[i] = value[0];
        // For mono this is value[0] again, so both outputs carry the same sample.
        rightOut[i] = value[Channels - 1];
        // Advanced after the output, so the first sample after a start is taken at frame 0.
        fraction += increment;
    }
}

namespace
{
// Nothing reads this constant; its initialiser is what registers the module.
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Wave Player", 522, 323, &ug_wave_player::CreateInstance, 0x100);
} // namespace

/*
 * Names the pin numbers that tests use for wiring, with one unscoped enum per module so that a
 * name converts to int32_t without a cast. Nothing ties the values to the modules, so a change in
 * a module's pin order has to be repeated here or a test addresses another pin.
 */
#pragma once
// Pin indexes of the modules the patch tests wire together, in each module's listing order.

#include <cstdint>

namespace wbtest
{
enum OscillatorPin : int32_t
{
    oscPitch = 0,
    oscPulseWidth = 1,
    oscWaveform = 2,
    oscOut = 3,
    oscPhaseMod = 5,
};

enum AdsrPin : int32_t
{
    adsrGate = 0,
    adsrAttack = 1,
    adsrDecay = 2,
    adsrSustain = 3,
    adsrRelease = 4,
    adsrOverall = 5,
    adsrOut = 6,
};

enum VcaPin : int32_t
{
    vcaSignal = 0,
    vcaVolume = 1,
    vcaOut = 2,
    vcaResponseCurve = 3,
};

enum SvFilterPin : int32_t
{
    svSignal = 0,
    svPitch = 1,
    svResonance = 2,
    svLowPass = 3,
    svHiPass = 4,
    svBandPass = 5,
    svBandReject = 6,
};

// Index 1 has no name here, so the output is 2 and does not follow directly on the signal.
enum OnePolePin : int32_t
{
    onePoleSignal = 0,
    onePoleOut = 2,
};

enum MoogFilterPin : int32_t
{
    moogSignal = 0,
    moogPitch = 1,
    moogOut = 3,
};

enum WaveRecorderPin : int32_t
{
    recorderLeft = 0,
    recorderRight = 1,
    recorderFileName = 2,
    recorderFormat = 3,
    recorderTimeLimit = 4,
};

// "WB MIDI to CV 2"
enum MidiToCv2Pin : int32_t
{
    cv2Trigger = 2,
    cv2Gate = 3,
    cv2Pitch = 4,
    cv2Velocity = 5,
    cv2Aftertouch = 6,
    cv2VoiceActive = 7,
    cv2VoiceGate = 8,
    cv2VoiceTrigger = 9,
    cv2VoiceVelocity = 10,
    cv2VoicePitch = 11,
    cv2GlideStartPitch = 16,
    cv2Portamento = 18,
    cv2BenderRange = 19,
    cv2VoiceAftertouch = 20,
};
} // namespace wbtest

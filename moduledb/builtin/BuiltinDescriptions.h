#pragma once
// The XML descriptions of the built-in module types and the container's
// properties functions. Registered before main by the files of this folder; the
// engine and SDK classes attach their factories when they exist
// (attachDspFactory, registerPluginFactory).

#include "moduledb/ModulePropertiesRecord.h"
#include "moduledb/StaticPinRecord.h"

namespace builtinxml
{
// Engine modules described by XML.
extern const char* const polyToMono;     // "WB Poly to Mono"
extern const char* const midiCvRedirect; // "WB MIDICVRedirect"

// Module-SDK types.
extern const char* const containerX;     // "ContainerX"
extern const char* const patchAutomator; // "PatchAutomator"
extern const char* const midiIn;         // "MIDI In"
extern const char* const midiToCv2;      // "WB MIDI to CV 2"
extern const char* const cpuMeter;       // "WB CPU Meter"
extern const char* const patchPoints;    // "WB Patch Point in", "WB Patch Point out", "WB PatchCableChangeNotifier"
extern const char* const voiceMute;      // "WB Voice Mute"
extern const char* const voiceParameterWatcher; // "WB VoiceParameterWatcher"
extern const char* const stepSequencer2;        // "WB StepSequencer2"
extern const char* const stepSequencer3;        // "WB StepSequencer3"
extern const char* const integerCounter2;       // "WB Integer Counter2"
extern const char* const randomVoltage;         // "WB Random Voltage"
extern const char* const latencyAdjust;  // "WB LatencyAdjust", "WB LatencyAdjust-eventbased", "WB DAW Sample Rate"
extern const char* const polyToMonoA;    // "WB Poly to MonoA"
extern const char* const midi2Converter; // "WB MIDI2 Converter"
extern const char* const mpeToMidi2;     // "WB MPE to MIDI2"
extern const char* const blob2Test;      // "WB Blob2 Test"
extern const char* const snapshotTimer;  // "WB Snapshot Timer" (a bare Plugin, no PluginList)
} // namespace builtinxml

// The container's module properties: id "Container", name "Container", flags 0x180.
void containerModuleProperties(ModulePropertiesRecord& record);
// The container's four GUI pins; false from index 4 on.
bool containerPinProperties(int index, StaticPinRecord& record);

// Built-in module-SDK types. Each text is registered here without factories;
// the SDK classes attach theirs (registerPluginFactory) when they exist.

#include "moduledb/builtin/BuiltinDescriptions.h"

#include "moduledb/ModuleRegistration.h"

// The GUI element is empty, so the type has no pins. Its id differs from "WB Patch Automator",
// which is registered from a static record with five pins; the two are separate types.
const char* const builtinxml::patchAutomator = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="PatchAutomator" name="PatchAutomator3" category="Debug">
    <GUI />
  </Plugin>
</PluginList>
)XML";

// The two Activity pins meet in parameter 0: the Audio pin is an output that writes it, and the
// GUI pin with the same parameterId receives the value. If the parameter id changes, both pins
// have to follow, or the display loses its source. MPE Mode is a bool here, while the pin of that
// name in mpeToMidi2 is an enum.
const char* const builtinxml::midiIn = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="MIDI In" name="MIDI In" category="MIDI">
    <Parameters>
      <Parameter id="0" datatype="int" persistant="false" />
    </Parameters>
    <GUI graphicsApi="GmpiGui">
      <Pin name="Activity" datatype="int" parameterId="0" />
    </GUI>
    <Audio>
      <Pin name="MIDI Data" datatype="midi" direction="out" />
      <Pin name="Activity" datatype="int" direction="out" parameterId="0" />
      <Pin name="MPE Mode" datatype="bool" default="0" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

// The first seven pins are the ones a user can wire: MIDI In, Channel and five audio-rate outputs.
// The sixteen after them are private and get their values from the host control named by
// hostConnect. That text is the key, not the pin name: GlideStartPitch is bound to
// "Voice/GlideStartPitch", and ChannelPressure to "Channel Pressure" with a blank. Bender,
// HoldPedal, VoiceAllocationMode, Portamento and BenderRange lack isPolyphonic, so they hold one
// value for all voices. The pins have no explicit ids, so a new one is best added at the end.
const char* const builtinxml::midiToCv2 = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WB MIDI to CV 2" name="MIDI-CV 2" category="MIDI" polyphonicSource="true" cloned="true">
    <Audio>
      <Pin name="MIDI In" datatype="midi" />
      <Pin name="Channel" datatype="enum" default="-1" metadata="All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16" ignorePatchChange="true" />
      <Pin name="Trigger" datatype="float" rate="audio" direction="out" />
      <Pin name="Gate" datatype="float" rate="audio" direction="out" />
      <Pin name="Pitch" datatype="float" rate="audio" direction="out" />
      <Pin name="Velocity" datatype="float" rate="audio" direction="out" />
      <Pin name="Aftertouch" datatype="float" rate="audio" direction="out" />
      <Pin name="Voice/Active" datatype="float" hostConnect="Voice/Active" private="true" isPolyphonic="true" />
      <Pin name="Voice/Gate" datatype="float" hostConnect="Voice/Gate" private="true" isPolyphonic="true" />
      <Pin name="Voice/Trigger" datatype="float" hostConnect="Voice/Trigger" private="true" isPolyphonic="true" />
      <Pin name="Voice/VelocityKeyOn" datatype="float" hostConnect="Voice/VelocityKeyOn" private="true" isPolyphonic="true" />
      <Pin name="Voice/Pitch" datatype="float" hostConnect="Voice/Pitch" private="true" isPolyphonic="true" />
      <Pin name="Voice/VirtualVoiceId" datatype="int" hostConnect="Voice/VirtualVoiceId" private="true" isPolyphonic="true" />
      <Pin name="Bender" datatype="float" hostConnect="Bender" private="true" />
      <Pin name="HoldPedal" datatype="float" hostConnect="HoldPedal" private="true" />
      <Pin name="SostenutoPedal" datatype="float" hostConnect="SostenutoPedal" private="true" isPolyphonic="true" />
      <Pin name="GlideStartPitch" datatype="float" hostConnect="Voice/GlideStartPitch" private="true" isPolyphonic="true" />
      <Pin name="VoiceAllocationMode" datatype="int" hostConnect="VoiceAllocationMode" private="true" />
      <Pin name="Portamento" datatype="float" hostConnect="Portamento" private="true" />
      <Pin name="BenderRange" datatype="float" hostConnect="BenderRange" private="true" />
      <Pin name="Voice/Aftertouch" datatype="float" hostConnect="Voice/Aftertouch" private="true" isPolyphonic="true" />
      <Pin name="ChannelPressure" datatype="float" hostConnect="Channel Pressure" private="true" isPolyphonic="true" />
      <Pin name="Voice/Bender" datatype="float" hostConnect="Voice/Bender" private="true" isPolyphonic="true" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

// Only a GUI element without pins, which is why the registration below passes subtype::gui and not
// subtype::dsp.
const char* const builtinxml::cpuMeter = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WB CPU Meter" name="CPU Meter" category="Debug">
    <GUI graphicsApi="GmpiGui" />
  </Plugin>
</PluginList>
)XML";

// One text describes three types, so a single registration covers them. In the first two, pinId
// counts the Audio pins from 0: the "in" type puts its patch point on Input (0), the "out" type on
// Output (1). In both, that same pin is the minimised one. Swapping the pins would mean changing
// pinId as well. The names use &lt; and &gt; because a bare < is not allowed in an XML attribute;
// they read "Patch Point<-" and "Patch Point->". The notifier has no Audio part and gets the
// cables through hostConnect.
const char* const builtinxml::patchPoints = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WB Patch Point in" name="Patch Point&lt;-" category="Flow Control" graphicsApi="GmpiGui" simdOverwritesBufferEnd="true">
    <Audio>
      <Pin name="Input" datatype="float" rate="audio" isMinimised="true" linearInput="true" />
      <Pin name="Output" datatype="float" rate="audio" direction="out" />
    </Audio>
    <GUI />
    <PatchPoints>
      <PatchPoint pinId="0" center="10,10" radius="5" />
    </PatchPoints>
  </Plugin>
  <Plugin id="WB Patch Point out" name="Patch Point-&gt;" category="Flow Control" graphicsApi="GmpiGui" simdOverwritesBufferEnd="true">
    <Audio>
      <Pin name="Input" datatype="float" rate="audio" linearInput="true" />
      <Pin name="Output" datatype="float" rate="audio" direction="out" isMinimised="true" />
    </Audio>
    <GUI />
    <PatchPoints>
      <PatchPoint pinId="1" center="10,10" radius="5" />
    </PatchPoints>
  </Plugin>
  <Plugin id="WB PatchCableChangeNotifier" name="Patch Cable Notifier" category="Debug">
    <GUI>
      <Pin name="" datatype="blob" hostConnect="PatchCables" private="true" />
    </GUI>
  </Plugin>
</PluginList>
)XML";

// The ids are written out and equal the positions 0 to 3. VoiceActive is bound to the same host
// control, "Voice/Active", as the private pin of midiToCv2, but is not private here.
const char* const builtinxml::voiceMute = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WB Voice Mute" name="Voice Mute" category="Debug" simdOverwritesBufferEnd="true" alwaysExport="true">
    <Audio>
      <Pin id="0" name="Input1" datatype="float" rate="audio" />
      <Pin id="1" name="VoiceActive" datatype="float" hostConnect="Voice/Active" isPolyphonic="true" />
      <Pin id="2" name="Output" datatype="float" rate="audio" direction="out" />
      <Pin id="3" name="legacyMode" datatype="bool" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

// All three pins are inputs fed by host controls, and there is no output. VoiceAllocationMode is
// bound to the same control as in midiToCv2.
const char* const builtinxml::voiceParameterWatcher = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WB VoiceParameterWatcher" name="VW" category="Debug">
    <Audio>
      <Pin name="Polyphony" datatype="int" hostConnect="Polyphony" />
      <Pin name="ReserveVoices" datatype="int" hostConnect="ReserveVoices" />
      <Pin name="VoiceAllocationMode" datatype="int" hostConnect="VoiceAllocationMode" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

// In comes last and is marked autoDuplicate, which leaves Gate, Reset and Out at positions 0 to 2
// in front of it.
const char* const builtinxml::stepSequencer2 = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WB StepSequencer2" name="Step Sequencer2" category="Old">
    <Audio>
      <Pin name="Gate" datatype="bool" />
      <Pin name="Reset" datatype="bool" />
      <Pin name="Out" datatype="float" rate="audio" direction="out" />
      <Pin name="In" datatype="float" rate="audio" autoDuplicate="true" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

// Steps is inserted before Out, so compared with stepSequencer2 Out moves from position 2 to 3 and
// In from 3 to 4. Code that finds pins by position cannot serve both types unchanged.
const char* const builtinxml::stepSequencer3 = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WB StepSequencer3" name="Step Sequencer3" category="Experimental">
    <Audio>
      <Pin name="Gate" datatype="bool" />
      <Pin name="Reset" datatype="bool" />
      <Pin name="Steps" datatype="int" default="8" />
      <Pin name="Out" datatype="float" rate="audio" direction="out" />
      <Pin name="In" datatype="float" rate="audio" autoDuplicate="true" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

// Gate, Reset and Steps stand in the same order as in stepSequencer3, but Steps defaults to 4, not
// 8. Out is an int without rate="audio", so it is not an audio buffer.
const char* const builtinxml::integerCounter2 = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WB Integer Counter2" name="Integer Counter" category="Experimental">
    <Audio>
      <Pin name="Gate" datatype="bool" />
      <Pin name="Reset" datatype="bool" />
      <Pin name="Steps" datatype="int" default="4" />
      <Pin name="Out" datatype="int" direction="out" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

// RenderMode comes from the host and takes position 0, so the trigger is pin 1 and the output pin
// 2. The blanks around its equals signs are legal XML.
const char* const builtinxml::randomVoltage = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WB Random Voltage" name="Random Voltage2" category="Special">
    <Audio>
      <Pin name = "RenderMode" datatype = "int" hostConnect = "Processor/OfflineRenderMode" />
      <Pin name="Trigger in" datatype="bool" default="1" />
      <Pin name="Output" datatype="float" direction="out" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

// Three types in one text. The first two share the name "LA", so only the id tells them apart. The
// event-based one has an empty Audio element and so no pins.
const char* const builtinxml::latencyAdjust = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WB LatencyAdjust" name="LA" category="Debug">
    <Audio>
      <Pin name="In" datatype="float" rate="audio" linearInput="true" />
      <Pin name="Out" datatype="float" rate="audio" direction="out" />
    </Audio>
  </Plugin>
  <Plugin id="WB LatencyAdjust-eventbased" name="LA" category="Debug">
    <Audio />
  </Plugin>
  <Plugin id="WB DAW Sample Rate" name="DAW Sample Rate" category="Diagnostic">
    <Audio>
      <Pin name="DAW Sample Rate" datatype="float" direction="out" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

// LastVoice is an output here and an input in builtinxml::polyToMono, with the same name and
// datatype and private in both. VoiceActive gives the voice state per voice, through
// "Voice/Active".
const char* const builtinxml::polyToMonoA = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WB Poly to MonoA" name="Poly to Mono helper" category="Debug">
    <Audio>
      <Pin name="Input" datatype="float" rate="audio" linearInput="false" />
      <Pin name="LastVoice" datatype="midi" direction="out" private="true" />
      <Pin name="VoiceActive" datatype="float" hostConnect="Voice/Active" isPolyphonic="true" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

// The list holds commas as separators, so an item text cannot contain one. No default is given for
// Output Mode.
const char* const builtinxml::midi2Converter = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WB MIDI2 Converter" name="MIDI2 Converter" category="MIDI">
    <Audio>
      <Pin name="MIDI In" datatype="midi" />
      <Pin name="MIDI Out" datatype="midi" direction="out" />
      <Pin name="Output Mode" datatype="enum" metadata="MIDI 1.0, MIDI 2.0" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

// Same pin layout as midi2Converter: MIDI in, MIDI out, then an enum at position 2.
const char* const builtinxml::mpeToMidi2 = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WB MPE to MIDI2" name="MPE to MIDI2" category="MIDI">
    <Audio>
      <Pin name="MIDI In" datatype="midi" />
      <Pin name="MIDI Out" datatype="midi" direction="out" />
      <Pin name="MPE Mode" datatype="enum" metadata="MPE Off, MPE On" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

// The ids have gaps, so they differ from the positions: Trigger is first but has id 1, and the
// output is third but has id 99999. Two pins are both named "Blob2"; look them up by id, as the
// name alone is ambiguous.
const char* const builtinxml::blob2Test = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WB Blob2 Test" name="Blob2 Test" category="Debug">
    <Audio>
      <Pin id="1" name="Trigger" datatype="bool" />
      <Pin id="3" name="Blob2" datatype="blob2" />
      <Pin id="99999" name="Blob2" datatype="blob2" direction="out" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

// The root is the Plugin element itself, yet the text goes through the same registration call as
// the lists above, so the reader has to accept both forms. The empty Audio element gives it no
// pins.
const char* const builtinxml::snapshotTimer = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<Plugin id="WB Snapshot Timer" name="Snapshot Timer" category="Debug" alwaysExport="true">
  <Audio />
</Plugin>
)XML";

namespace
{
// Registrations that carry a factory of their own (sub-type given); the SDK class
// attaches it when it exists.
[[maybe_unused]] const int midiInRegistered = registerPluginXmlAndFactory(subtype::dsp, builtinxml::midiIn, nullptr);
// The sub-type follows the part of the text that the factory will serve: gui here, dsp for the
// others in this group.
[[maybe_unused]] const int cpuMeterRegistered =
    registerPluginXmlAndFactory(subtype::gui, builtinxml::cpuMeter, nullptr);
// The int results in this group are stored but not looked at, so a registration that did not
// succeed would go unnoticed here.
[[maybe_unused]] const int voiceParameterWatcherRegistered =
    registerPluginXmlAndFactory(subtype::dsp, builtinxml::voiceParameterWatcher, nullptr);
[[maybe_unused]] const int stepSequencer2Registered =
    registerPluginXmlAndFactory(subtype::dsp, builtinxml::stepSequencer2, nullptr);
[[maybe_unused]] const int stepSequencer3Registered =
    registerPluginXmlAndFactory(subtype::dsp, builtinxml::stepSequencer3, nullptr);
[[maybe_unused]] const int integerCounter2Registered =
    registerPluginXmlAndFactory(subtype::dsp, builtinxml::integerCounter2, nullptr);
[[maybe_unused]] const int randomVoltageRegistered =
    registerPluginXmlAndFactory(subtype::dsp, builtinxml::randomVoltage, nullptr);
[[maybe_unused]] const int midi2ConverterRegistered =
    registerPluginXmlAndFactory(subtype::dsp, builtinxml::midi2Converter, nullptr);
[[maybe_unused]] const int mpeToMidi2Registered =
    registerPluginXmlAndFactory(subtype::dsp, builtinxml::mpeToMidi2, nullptr);
[[maybe_unused]] const int blob2TestRegistered =
    registerPluginXmlAndFactory(subtype::dsp, builtinxml::blob2Test, nullptr);
// Last of the group with a sub-type. A new text of this kind needs its definition above, its
// declaration in BuiltinDescriptions.h and a line here; without the line the type is not
// registered.
[[maybe_unused]] const int snapshotTimerRegistered =
    registerPluginXmlAndFactory(subtype::dsp, builtinxml::snapshotTimer, nullptr);

// Descriptions only; their factories come by separate registrations.
[[maybe_unused]] const int patchAutomatorRegistered = registerPluginXml(builtinxml::patchAutomator);
// No sub-type is passed in this group, so these calls say nothing about which kind of factory will
// follow.
[[maybe_unused]] const int midiToCv2Registered = registerPluginXml(builtinxml::midiToCv2);
// Brings in three types with one call: both patch points and the cable notifier.
[[maybe_unused]] const int patchPointsRegistered = registerPluginXml(builtinxml::patchPoints);
[[maybe_unused]] const int voiceMuteRegistered = registerPluginXml(builtinxml::voiceMute);
// Also three types: the two named "LA" and the sample rate output.
[[maybe_unused]] const int latencyAdjustRegistered = registerPluginXml(builtinxml::latencyAdjust);
[[maybe_unused]] const int polyToMonoARegistered = registerPluginXml(builtinxml::polyToMonoA);
} // namespace

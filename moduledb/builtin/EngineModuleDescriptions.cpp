// Engine modules whose pins are described by XML rather than listed by the
// engine class. Their classes attach their factories through attachDspFactory.

#include "moduledb/builtin/BuiltinDescriptions.h"

#include "moduledb/ModuleRegistration.h"

// LastVoice has the same name and datatype as the private output of "WB Poly to MonoA" in
// builtinxml::polyToMonoA, so a change to one should be checked against the other.
const char* const builtinxml::polyToMono = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WB Poly to Mono" name="Poly to Mono" category="Special">
    <Audio>
      <Pin name="Output" datatype="float" rate="audio" direction="out" />
      <Pin name="LastVoice" datatype="midi" private="true" />
      <Pin name="Input" datatype="float" rate="audio" isAdderInputPin="true" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

// The default -1 is the value that the list gives to "All", so a new module starts on all
// channels. Changing the value in the list means changing the default too.
const char* const builtinxml::midiCvRedirect = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WB MIDICVRedirect" name="MIDI-CV Redirect" category="Debug">
    <Audio>
      <Pin name="MIDI In" datatype="midi" />
      <Pin name="Channel" datatype="enum" default="-1" metadata="All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16" ignorePatchChange="true" />
      <Pin name="MIDI Out" datatype="midi" direction="out" private="true" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

namespace
{
// Both calls pass a null factory. The texts are constant pointers to literals, set before any
// start-up code, so these initialisers can use them at once.
[[maybe_unused]] const RegisterOutcome polyToMonoRegistered = registerModuleWithXml(nullptr, builtinxml::polyToMono);
[[maybe_unused]] const RegisterOutcome midiCvRedirectRegistered =
    registerModuleWithXml(nullptr, builtinxml::midiCvRedirect);
} // namespace

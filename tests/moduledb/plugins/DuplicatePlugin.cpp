// Describes, in its ".gmpxml" section, a type whose id another test library
// already uses.

#include "TestPlugin.h"

__attribute__((section(".gmpxml"), used)) const char description[] =
    R"(<PluginList>
  <Plugin id="WBT Section Osc" name="Older Osc">
    <Audio>
      <Pin name="Out" datatype="float" rate="audio" direction="out"/>
    </Audio>
  </Plugin>
</PluginList>)";

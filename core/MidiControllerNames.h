#pragma once
// The names of the 128 MIDI controllers, shared by the editor's patch manager
// and the engine's MIDI modules. The text is an enumeration list ("<none>=-1"
// first); "Controllers" uses it as the list of its "Type" pins.

#include <string>
#include <vector>

extern const wchar_t* const midiControllerNameText;

// Fills the process-wide list of controller names once; later calls do nothing.
void EnsureMidiControllerNames();

// Entry v is the name of controller v (0 .. 127), its number alone where the
// text gives no description. Filled on first use.
const std::vector<std::wstring>& midiControllerNames();

#pragma once
// The MIDI driver the application owns: the engine's interface, which its I/O manager drives.

#include "engine/IMidiDriver.h"

#pragma once
// The built-in module types that can be placed, wired and saved but make no sound: their engine
// class processes nothing, or they have no engine part at all. The README's "What this program
// does not do" lists the same ids. A test renders each with signals on its inputs and fails when
// one makes sound, and holds the list, the README and the module registry together: a type that
// makes sound leaves this list and the README.

#include <span>

// Module ids as the registry and `--add-module` know them.
std::span<const wchar_t* const> silentModuleTypes();

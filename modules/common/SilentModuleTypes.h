#pragma once
// The built-in module types that can be placed, wired and saved but make no sound yet: their
// engine class processes nothing, or they have no engine part at all. The README's "What this
// program does not do" lists the same ids, and a test holds the two lists and the module registry
// together: whoever builds one of these types removes its id here and from the README.

#include <span>

// Module ids as the registry and `--add-module` know them.
std::span<const wchar_t* const> silentModuleTypes();

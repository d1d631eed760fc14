#pragma once
// The two registration forms whose pins come from the engine class itself: the record is built,
// one temporary module is made through the factory to list its pins, and the record is entered.
// They run before main, from the static initialisers of the built-in module classes.

#include "moduledb/DspFactory.h"
#include "moduledb/ModuleRegistry.h"

#include <cstdint>
#include <string>

// A built-in engine module type with its own display name and category ("Special/Feedback").
// [main thread]
RegisterOutcome registerModuleNamed(const std::wstring& id, const std::wstring& name, const std::wstring& category,
                                    DspFactory factory, int32_t flags);

// A built-in engine module type whose display name and category come from the legacy tables.
// [main thread]
RegisterOutcome registerModuleLegacy(const std::wstring& id, int32_t legacyNameId, int32_t legacyGroupId,
                                     DspFactory factory, int32_t flags);

// The pins one module of the record's factory lists, numbered into the record; nothing without a
// factory. The module is deleted before this returns. [main thread]
void listPinsFromDspInstance(Module_Info& record);

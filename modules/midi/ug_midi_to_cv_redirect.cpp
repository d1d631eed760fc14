#include "modules/midi/ug_midi_to_cv_redirect.h"

#include "moduledb/ModuleRegistry.h"

namespace
{
[[maybe_unused]] const bool factoryAttached =
    ModuleRegistry::instance().attachDspFactory(L"WB MIDICVRedirect", &ug_midi_to_cv_redirect::CreateInstance);
} // namespace

#pragma once
// The registration forms that the built-in module registrations call before main.
// The two forms that list pins from a temporary engine instance (by name and by
// legacy ids) live with the engine; these need no engine.

#include "moduledb/DspFactory.h"
#include "moduledb/ModuleRegistry.h"

#include <string>

// An engine module type described by the first Plugin of the XML text.
RegisterOutcome registerModuleWithXml(DspFactory factory, const char* xml);

// Module-SDK types; results as the registry operations they forward to.
int registerPluginXmlAndFactory(int subType, const char* xml, SdkFactory factory);
int registerPluginXml(const char* xml);
int registerPluginFactory(int subType, const std::wstring& id, SdkFactory factory);

#pragma once
// The generated files of a JUCE CMake project export: the static-link list of
// the module types in use, the parameter header, the resources' binary-data
// list (rewritten on every export) and, for a project without a CMakeLists.txt
// yet, the project file, two sources and six pipelines from the templates. The
// project file is what cmake runs: a stranger's at that name (another user's,
// neither root's nor the folder owner's, in a folder every user may write) is
// refused; any other file or link there makes the project complete.

#include "platform/Folder.h"

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

class ModuleRegistry;
struct ExportSession;

// One "INIT_STATIC_FILE(<identifier>);" line per module type in use: its DSP
// part, and with `includeGui` its GUI part ("_Gui" added unless the identifier
// holds "Gui").
std::string makeStaticLinkFile(const ModuleRegistry& registry, bool includeGui);

// The parameter enumeration of parameters.h from (id -> identifier, datatype).
std::string makeParametersHeader(const std::map<int32_t, std::pair<std::string, int32_t>>& names);

// Resources/CMakeLists.txt for the binary-data names, with every file under
// ../Resources2 by a pattern, or (`assetFiles`, paths below it) only those;
// false when a name cannot be written as a CMake argument (a control character).
bool makeResourcesCMakeList(const std::vector<std::string>& names, std::string& text,
                            const std::vector<std::string>* assetFiles = nullptr);

inline constexpr const char* processorFactorySource =
    "\n#include <JuceHeader.h>\n#include \"WB2JUCE_Processor.h\"\n\n// Here you can specify a Processor class.\n// "
    "the default is WB2JUCE_Processor, but you can create your own Processor class for example if you need a custom "
    "Editor.\n\njuce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()\n{\n   return new WB2JUCE_Processor();\n}\n";

inline constexpr const char* extraModulesSource =
    "\n#include <JuceHeader.h>\n#include \"BinaryData.h\"\n\n#define INIT_STATIC_FILE(filename) void "
    "wb_static_library_init_##filename(); wb_static_library_init_##filename();\n\nextern void "
    "initialise_wirebench_extra_modules([[maybe_unused]]bool passFalse)\n{\n#ifndef _DEBUG\n    // NOTE: We don't "
    "have to actually call these functions (they do nothing), only *reference* them to\n    // cause them to be "
    "linked into plugin such that static objects get initialised.\n    if (!passFalse)\n        "
    "return;\n#endif\n\n/*\n* EXTRA-MODULES?\nPlease add a reference below to any additional modules that you "
    "need.\nand also do so in CmakeLists.txt just below \"Source/ExtraModules.cpp\"\nNOTE:\nA) you need one entry "
    "here for each .cpp file of your module. e.g. INIT_STATIC_FILE(ADSR4);\nB) each modules .cpp file needs to "
    "contain a matching macro. e.g. WB_DECLARE_INIT_STATIC_FILE(ADSR4);\nC) each modules .cpp file must be listed in "
    "CmakeLists.txt\n*/\n\t/*\n\tINIT_STATIC_FILE(ImageJoystick);\n\t*/\n}\n\n// Provide the framework with access "
    "to plugin-specific Binary Resources\nextern const char* wb2juce_getNamedResource(const char* name, int& "
    "returnBytes)\n{\n\treturnBytes = 0; // defensive\n\n\treturn BinaryData::getNamedResource(name, "
    "returnBytes);\n}\n";

// module_static_link.cpp and, when the exported container has its own patch manager, parameters.h.
void writeJuceModuleFiles(ExportSession& session);
// The binary-data list (with the presets already in Resources/presets) and, for
// a project not complete yet, its CMakeLists.txt, sources and pipelines. False
// when a template could not be filled or a stranger's CMakeLists.txt is there
// (the export stops).
bool writeJuceProjectFiles(ExportSession& session);

// Copies the project's earlier resources folder, held open since it was looked at, into the
// staging folder where the export builds the new one, so the files it does not write (presets,
// the user's assets) stay. Links are made again as links; a FIFO, socket or device, which no copy
// can hold, is left out with a line naming it. Another user's entry that is a stranger's in the
// folder that holds it (platform/LinkRule.h strangersEntry), a link too, is never carried over as
// this user's: an error naming them. A file the copy cannot carry (a name that is not
// UTF-8, folders nested too deep) would be lost when the new folder takes the earlier one's
// place: that is an error naming it.
bool copyEarlierResources(ExportSession& session, const wb::platform::Folder& earlier,
                          const wb::platform::Folder& staging);

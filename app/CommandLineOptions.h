#pragma once
// What the command line asked for: options, and the verbs to run in order. The
// parser fills it; main and the application read it. Texts are UTF-8.

#include <cstdint>
#include <string>
#include <vector>

struct VerbRecord
{
    std::string verb;
    std::vector<std::string> arguments;
    std::string alias; // empty when none
};

struct CommandLineOptions
{
    bool quiet = false;
    bool rescan = false;
    std::string samplesFolder;
    std::string factoryModulesFolder;
    std::string presetsFolder;
    bool jsonMode = false;
    std::vector<VerbRecord> verbs;
    // Kept for callers of the parser; nothing in a run reads them.
    std::string documentPath;
    int32_t exportType = 0;
    bool autorender = false;
};

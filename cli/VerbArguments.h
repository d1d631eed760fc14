#pragma once
// Command-line text to document objects: pin references ("H:pin", H a number
// or an "$alias", pin an index or a name) and positions ("x,y"); and the test
// that a file or folder name from the command line reaches the file system as
// it was given.

#include <cstdint>
#include <string>

class CUG;
struct CommandLineOptions;
struct RunContext;

struct PinReference
{
    int32_t handle = 0;
    std::string pin; // index or name, possibly empty
};

// Fails without a ':' or when the handle part does not resolve.
bool parsePinRef(const std::string& text, const RunContext& context, PinReference& reference);
// A leading number is always an index, checked by the caller against the pins;
// otherwise the first pin whose name equals the text, ASCII letters in any case.
bool resolvePin(const CUG& module, const std::string& text, int& index);
// Two floats separated by a comma, x first; refuses values that are not finite
// or too large for the document's grid.
bool parsePosition(const std::string& text, float& x, float& y);

// Paths pass through wide text, which keeps only whole characters: a name that is not valid UTF-8
// would be written or read as another file. Why the name cannot be used as it stands; empty when it
// can. A verb that completes a relative name from the working folder (`fromWorkingFolder`) needs
// that folder's name to be valid UTF-8 as well.
std::string fileNameProblem(const std::string& name, bool fromWorkingFolder = false);
// The same for the folders the options name (samples, factory modules, presets); empty when all are usable.
std::string optionFolderProblem(const CommandLineOptions& options);

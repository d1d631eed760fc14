#pragma once
// Script files: one command line per text line, parsed like the process
// arguments and run through the same executor with the caller's run context,
// so aliases, the created-object count and the failed flag are shared.

#include <string>
#include <vector>

class WirebenchApp;
struct RunContext;

// True when the file could be read and every verb in it succeeded. The path
// "-" reads standard input. A file that cannot be opened is reported and sets
// the failed flag.
bool runScriptFile(WirebenchApp& app, const std::string& path, RunContext& context);

// Blanks separate tokens; double quotes group (and are dropped); '#' outside
// quotes starts a comment. There are no escapes.
std::vector<std::string> tokenizeScriptLine(const std::string& line);

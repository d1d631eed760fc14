#pragma once
// Script files: one command line per text line, parsed like the process
// arguments and run through the same executor with the caller's run context,
// so aliases, the created-object count and the failed flag are shared.

#include <cstddef>
#include <string>
#include <vector>

class WirebenchApp;
struct RunContext;

// Longest script line, in bytes: a longer one fails the script.
constexpr std::size_t scriptLineLimit = 1 << 20;

// True when the file could be read and every verb in it succeeded. The path
// "-" reads standard input. A UTF-8 byte-order mark that begins the input
// is skipped. A file that cannot be opened or read, or holds a
// line past the limit, answers false with the reason in `error` (empty
// otherwise); the verbs before that line have run. The caller reports it.
bool runScriptFile(WirebenchApp& app, const std::string& path, RunContext& context, std::string& error);

// Blanks separate tokens; double quotes group (and are dropped); '#' outside
// quotes starts a comment. There are no escapes.
std::vector<std::string> tokenizeScriptLine(const std::string& line);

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

struct ScriptOutcome
{
    // True when the file could be read and every verb in it succeeded.
    bool ok = true;
    // The file could not be opened or read, or holds a line past the limit;
    // the verbs before that line have run. The caller reports it and fails the run.
    std::string fileError;
    // Why a script that was read answers false: which of its verbs failed (they
    // set the run's failed flag themselves), or that the run was stopped.
    std::string reason;
};

// The path "-" reads standard input. A UTF-8 byte-order mark that begins the
// input is skipped.
ScriptOutcome runScriptFile(WirebenchApp& app, const std::string& path, RunContext& context);

// Blanks separate tokens; double quotes group (and are dropped); '#' outside
// quotes starts a comment. There are no escapes.
std::vector<std::string> tokenizeScriptLine(const std::string& line);

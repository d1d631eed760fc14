#pragma once
// What every verb of one run shares, the verbs of script files included: the
// output streams, the failed flag and the aliases of the objects created.

#include "app/CommandLineOptions.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

struct RunContext
{
    RunContext(std::ostream& jsonStream, std::ostream& logStream, const CommandLineOptions& runOptions)
        : json(jsonStream), log(logStream), options(runOptions), jsonMode(runOptions.jsonMode)
    {
    }

    // A decimal int32, or an alias beginning with "$" made earlier in the run.
    bool resolveHandle(const std::string& reference, int32_t& handle) const;
    // "$$", "$" and the running count, and "$" and the alias when there is one.
    void registerAliases(int32_t handle, const std::string& alias);
    // One JSON object and a line end, only in JSON mode.
    void writeJson(const std::string& object);
    // Why a verb that needs a document finds none: one wording for every verb, with the load that
    // failed when there was one.
    std::string noDocument() const;
    // The object and a line end on the JSON stream in any mode, in one piece and flushed: a run
    // that a later fault or a signal ends has still given every result before it.
    void writeResultLine(const std::string& object);

    std::ostream& json;
    std::ostream& log;
    const CommandLineOptions& options;
    const bool jsonMode;
    bool failed = false;
    std::map<std::string, int32_t> aliases;
    int32_t createdCount = 0;
    // The path of the last load, when it failed: a failed load leaves no document open.
    std::string failedLoad;
    // Scripts running inside one another right now.
    int scriptDepth = 0;
    // Verbs that scripts have run so far, and the most they may run: depth alone does not bound
    // the work of a script that runs itself several times at each level.
    int64_t scriptVerbCount = 0;
    int64_t scriptVerbLimit = 1000000;
};

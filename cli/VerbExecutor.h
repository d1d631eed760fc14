#pragma once
// Runs one verb against the application's current document and reports the
// outcome as one JSON object. A failing verb is a result: it prints "ok"
// false (or the error object), sets the run's failed flag and the run goes on.

#include "app/CWirebenchAppBase.h"
#include "app/CommandLineOptions.h"
#include "cli/JsonResult.h"

#include <string>
#include <vector>

class WirebenchApp;
struct RunContext;

// What one verb works with.
struct VerbCall
{
    WirebenchApp& app;
    const VerbRecord& record;
    RunContext& context;
    // The message boxes the verb has shown so far.
    const std::vector<CWirebenchAppBase::ShownMessage>& shown;

    // The argument at the index, empty when there is none.
    const std::string& argument(std::size_t index) const;
    bool hasArgument(std::size_t index) const { return index < record.arguments.size(); }
    // Writes {"cmd":V,"ok":false,"error":E}, sets the failed flag; answers false.
    bool fail(const std::string& message) const;
    // The same with the file the verb was to read or write: {"cmd":V,"ok":false,"path":P,"error":E}.
    bool failAt(const std::string& path, const std::string& message) const;
    // Writes the verb's own object and, when it says ok false, sets the failed flag; answers ok.
    // A failed verb whose object gives no reason takes the first error message it showed (else
    // its first message) as its "error": the reason the program told in its own words.
    bool finish(bool ok, JsonResult object) const;
};

using VerbFunction = bool (*)(const VerbCall&);

// True when the verb succeeded.
bool executeVerb(WirebenchApp& app, const VerbRecord& record, RunContext& context);
// Writes the error object (as writeResult) and sets the failed flag in every mode.
void reportVerbError(RunContext& context, const std::string& verb, const std::string& message);
// The verb's object: always in JSON mode; without it, only where the verb has no lines of its own
// that tell the outcome.
void writeResult(RunContext& context, const std::string& verb, bool ok, const std::string& object);

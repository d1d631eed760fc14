#include "cli/ScriptRunner.h"

#include "cli/CommandLineParser.h"
#include "cli/JsonResult.h"
#include "cli/RunContext.h"
#include "cli/VerbExecutor.h"

#include <fstream>
#include <iostream>

std::vector<std::string> tokenizeScriptLine(const std::string& line)
{
    std::vector<std::string> tokens;
    std::string token;
    bool inQuotes = false;
    bool started = false;
    for (const char c : line)
    {
        if (c == '#' && !inQuotes)
            break;
        if (c == '"')
        {
            inQuotes = !inQuotes;
            started = true;
            continue;
        }
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (inQuotes || !blank)
        {
            token += c;
            started = true;
        }
        else if (started)
        {
            tokens.push_back(std::move(token));
            token.clear();
            started = false;
        }
    }
    if (started)
        tokens.push_back(std::move(token));
    return tokens;
}

bool runScriptFile(WirebenchApp& app, const std::string& path, RunContext& context)
{
    std::ifstream file;
    std::istream* input = &std::cin;
    if (path != "-")
    {
        file.open(path);
        if (!file.is_open())
        {
            context.writeJson(
                JsonResult("script", false).text("path", path).text("error", "cannot open script file").str());
            context.failed = true;
            return false;
        }
        input = &file;
    }

    bool ok = true;
    for (std::string line; std::getline(*input, line);)
    {
        std::vector<std::string> arguments = tokenizeScriptLine(line);
        if (arguments.empty())
            continue;
        arguments.insert(arguments.begin(), "script");
        // The line's own options (JSON mode, folders) have no effect on the run.
        const CommandLineOptions options = parseCommandLine(arguments);
        for (const auto& record : options.verbs)
        {
            if (context.scriptVerbCount >= context.scriptVerbLimit)
            {
                // Said once, where the limit is met; every script around this one stops too.
                if (context.scriptVerbCount++ == context.scriptVerbLimit)
                    reportVerbError(context, record.verb,
                                    "scripts ran more than " + std::to_string(context.scriptVerbLimit) +
                                        " verbs in this run");
                return false;
            }
            ++context.scriptVerbCount;
            if (!executeVerb(app, record, context))
                ok = false;
        }
    }
    return ok;
}

#include "cli/ScriptRunner.h"

#include "cli/CommandLineParser.h"
#include "cli/RunContext.h"
#include "cli/VerbExecutor.h"

#include "app/ConsoleOutput.h"
#include "platform/OpenFileLock.h"
#include "platform/ReadThrough.h"
#include "platform/StopRequest.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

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

namespace
{
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

enum class LineRead
{
    line,
    end,
    tooLong,
    failed,
};

// One line without its line feed. A line may not grow past the limit: a file without line ends
// (a device such as /dev/zero) would otherwise be read until memory runs out.
LineRead readScriptLine(std::FILE* input, std::string& line, int& error)
{
    line.clear();
    for (;;)
    {
        errno = 0;
        const int c = getc_unlocked(input);
        if (c == EOF)
        {
            if (std::ferror(input))
            {
                error = errno != 0 ? errno : EIO;
                return LineRead::failed;
            }
            return line.empty() ? LineRead::end : LineRead::line;
        }
        if (c == '\n')
            return LineRead::line;
        if (line.size() >= scriptLineLimit)
            return LineRead::tooLong;
        line.push_back(static_cast<char>(c));
    }
}

// The path in double quotes, as a message names a file.
std::string quotedPath(const std::string& path)
{
    return "\"" + printableLine(path) + "\"";
}

std::string unopenedReason(const wb::platform::PathProblem& problem)
{
    if (problem.refused || !problem.link.empty() || problem.untrusted)
        return problem.describe();
    if (problem.error == EINVAL)
        return "it is not a regular file";
    if (problem.error == EPERM)
        return "it is a FIFO of another user, and a script is read from a file or a FIFO of your own";
    if (problem.error == EISDIR)
        return "it is a folder";
    return std::strerror(problem.error);
}
} // namespace

ScriptOutcome runScriptFile(WirebenchApp& app, const std::string& path, RunContext& context)
{
    ScriptOutcome outcome;
    const auto fail = [&outcome](std::string fileError)
    {
        outcome.ok = false;
        outcome.fileError = std::move(fileError);
        return outcome;
    };
    std::FILE* input = stdin;
    // Held with its read turn while it runs, the scripts it runs included, and let go as it ends,
    // however it ends: a run holds only the scripts still running, whatever number it reads. The
    // turn ends as it closes: a later descriptor of that number is no turn of the run's.
    auto close = [](std::FILE* opened)
    {
        wb::platform::endReadTurn(::fileno(opened));
        std::fclose(opened);
    };
    std::unique_ptr<std::FILE, decltype(close)> file(nullptr, close);
    if (path != "-")
    {
        // Walked once; another user's FIFO, swapped in or not, is refused rather than waited on.
        wb::platform::PathProblem problem;
        wb::platform::Descriptor opened = wb::platform::openToReadThrough(path, problem);
        if (opened.valid())
            file.reset(::fdopen(opened.get(), "r"));
        if (!file)
        {
            return fail("cannot open script file " + quotedPath(path) + ": " +
                        (opened.valid() ? std::string(std::strerror(errno)) : unopenedReason(problem)));
        }
        opened.release();
        input = file.get();
    }

    int failedVerbs = 0;
    std::string firstFailed;
    std::string line;
    for (int64_t number = 1;; ++number)
    {
        int readError = 0;
        const LineRead read = readScriptLine(input, line, readError);
        if (read == LineRead::end)
            break;
        if (read == LineRead::tooLong)
        {
            return fail("line " + std::to_string(number) + " is longer than " + std::to_string(scriptLineLimit) +
                        " bytes");
        }
        if (read == LineRead::failed)
        {
            return fail(std::string("cannot read script file (") + std::strerror(readError) + ")");
        }
        // Editors on some systems begin a UTF-8 file with a byte-order mark; it is not part of the first verb.
        if (number == 1 && line.starts_with(byteOrderMark))
            line.erase(0, byteOrderMark.size());
        std::vector<std::string> arguments = tokenizeScriptLine(line);
        if (arguments.empty())
            continue;
        arguments.insert(arguments.begin(), "script");
        // The line's own options (JSON mode, folders) have no effect on the run.
        const CommandLineOptions options = parseCommandLine(arguments);
        for (const auto& record : options.verbs)
        {
            if (wb::platform::stopRequested())
            {
                // A signal stopped a render: the run ends there.
                outcome.ok = false;
                outcome.reason = "the run was asked to stop; the script's later verbs did not run";
                return outcome;
            }
            if (context.scriptVerbCount >= context.scriptVerbLimit)
            {
                // Said once, where the limit is met; every script around this one stops too.
                const std::string limit =
                    "scripts ran more than " + std::to_string(context.scriptVerbLimit) + " verbs in this run";
                if (context.scriptVerbCount++ == context.scriptVerbLimit)
                    reportVerbError(context, record.verb, limit);
                outcome.ok = false;
                outcome.reason = limit;
                return outcome;
            }
            ++context.scriptVerbCount;
            if (!executeVerb(app, record, context) && failedVerbs++ == 0)
                firstFailed = record.verb + " on line " + std::to_string(number);
        }
    }
    if (failedVerbs > 0)
    {
        outcome.ok = false;
        outcome.reason = failedVerbs == 1
                             ? "its verb " + firstFailed + " failed"
                             : std::to_string(failedVerbs) + " of its verbs failed, the first " + firstFailed;
    }
    return outcome;
}

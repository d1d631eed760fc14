#include "cli/VerbExecutor.h"

#include "cli/JsonResult.h"
#include "cli/RunContext.h"
#include "cli/Verbs.h"

#include <exception>
#include <string_view>

namespace
{
struct VerbEntry
{
    std::string_view name;
    VerbFunction run;
};

constexpr VerbEntry verbs[] = {
    {"load", verbLoad},
    {"new", verbNew},
    {"save-as", verbSaveAs},
    {"export-plugin", verbExportPlugin},
    {"list-modules", verbListModules},
    {"dump", verbDump},
    {"screenshot", verbScreenshot},
    {"script", verbScript},
    {"add-module", verbAddModule},
    {"connect", verbConnect},
    {"patch-cable", verbConnect},
    {"select", verbSelect},
    {"deselect-all", verbDeselectAll},
    {"set-pin", verbSetPin},
    {"delete", verbDelete},
    {"containerise", verbContainerise},
    {"render-audio", verbRenderAudio},
    {"autorender", verbAutorender},
};
} // namespace

const std::string& VerbCall::argument(std::size_t index) const
{
    static const std::string none;
    return hasArgument(index) ? record.arguments[index] : none;
}

bool VerbCall::fail(const std::string& message) const
{
    reportVerbError(context, record.verb, message);
    return false;
}

bool VerbCall::failAt(const std::string& path, const std::string& message) const
{
    return finish(false, JsonResult(record.verb, false).text("path", path).text("error", message).str());
}

bool VerbCall::finish(bool ok, const std::string& object) const
{
    writeResult(context, record.verb, ok, object);
    if (!ok)
        context.failed = true;
    return ok;
}

void reportVerbError(RunContext& context, const std::string& verb, const std::string& message)
{
    writeResult(context, verb, false, JsonResult(verb, false).text("error", message).str());
    context.failed = true;
}

void writeResult(RunContext& context, const std::string& verb, bool ok, const std::string& object)
{
    if (context.jsonMode)
    {
        context.writeJson(object);
        return;
    }
    // Without JSON results, "load" and "screenshot" tell what they did and what failed in lines
    // of their own, and "autorender" how far it got. An export has no such lines, and any other
    // failure would pass unseen: their objects are printed anyway.
    if (verb == "load" || verb == "screenshot")
        return;
    if (!ok || verb == "export-plugin")
        context.writeResultLine(object);
}

bool executeVerb(WirebenchApp& app, const VerbRecord& record, RunContext& context)
{
    const VerbCall call{app, record, context};
    for (const auto& entry : verbs)
    {
        if (entry.name != record.verb)
            continue;
        // A verb that throws is a failed verb: the run goes on with the next one.
        try
        {
            return entry.run(call);
        }
        catch (const std::exception& error)
        {
            return call.fail(std::string("unexpected error: ") + error.what());
        }
        catch (...)
        {
            return call.fail("unexpected error");
        }
    }
    return call.fail("unknown verb");
}

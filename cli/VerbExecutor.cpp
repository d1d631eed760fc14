#include "cli/VerbExecutor.h"

#include "app/WirebenchApp.h"
#include "cli/JsonResult.h"
#include "cli/RunContext.h"
#include "cli/Verbs.h"
#include "core/TextEncoding.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

namespace
{
// Keeps the messages the application shows while it lives, then gives the watch back.
class MessageWatch
{
public:
    explicit MessageWatch(CWirebenchAppBase& application)
        : application_(application), outer_(std::exchange(application.messagesShown, &shown_))
    {
    }
    ~MessageWatch() { application_.messagesShown = outer_; }
    MessageWatch(const MessageWatch&) = delete;
    MessageWatch& operator=(const MessageWatch&) = delete;

    const std::vector<CWirebenchAppBase::ShownMessage>& shown() const { return shown_; }

private:
    CWirebenchAppBase& application_;
    std::vector<CWirebenchAppBase::ShownMessage> shown_;
    std::vector<CWirebenchAppBase::ShownMessage>* outer_;
};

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
    return finish(false, JsonResult(record.verb, false).text("path", path).text("error", message));
}

bool VerbCall::finish(bool ok, JsonResult object) const
{
    if (!ok && !object.hasError() && !shown.empty())
    {
        const auto error = std::find_if(shown.begin(), shown.end(),
                                        [](const auto& message) { return (message.type & 0xF0) == msgbox::iconError; });
        std::string reason = wideToUtf8(error != shown.end() ? error->text : shown.front().text);
        reason.erase(reason.find_last_not_of(" \r\n") + 1);
        object.text("error", reason);
    }
    writeResult(context, record.verb, ok, object.str());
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
    // The messages this verb shows; a script's verbs keep their own, then the script's watch goes on.
    const MessageWatch watch(app);
    const VerbCall call{app, record, context, watch.shown()};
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

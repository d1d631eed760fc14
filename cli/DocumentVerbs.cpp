// The document, file and output verbs: load, new, save-as, export-plugin,
// list-modules, dump, screenshot and script.

#include "app/ConsoleOutput.h"
#include "app/WirebenchApp.h"
#include "cli/CommandLineParser.h"
#include "cli/JsonResult.h"
#include "cli/ModuleTreeDump.h"
#include "cli/RunContext.h"
#include "cli/ScriptRunner.h"
#include "cli/VerbArguments.h"
#include "cli/VerbExecutor.h"
#include "cli/Verbs.h"
#include "core/TextEncoding.h"
#include "document/CContainer.h"
#include "document/WirebenchDoc.h"
#include "export/ExportPlugin.h"
#include "moduledb/PluginListWriter.h"
#include "moduledb/SerialisationMode.h"
#include "platform/ReplacingFile.h"
#include "screenshot/ScreenshotRenderer.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string_view>

namespace
{
constexpr const char* missingPath = "missing path";
// Scripts may run scripts; a script that runs itself stops here instead of
// exhausting the stack.
constexpr int maxScriptDepth = 32;

bool hasRootContainer(const WirebenchApp& app)
{
    return app.GetDocument() && app.RootContainer();
}

// An error with its cause, the way a failed save names it.
std::string withReason(const char* text, int errorNumber)
{
    return std::string(text) + ": " + std::strerror(errorNumber);
}
} // namespace

bool verbLoad(const VerbCall& call)
{
    if (!call.hasArgument(0))
        return call.fail(missingPath);
    const std::string& path = call.argument(0);
    if (const std::string problem = fileNameProblem(path); !problem.empty())
        return call.fail(problem);
    if (!call.context.jsonMode)
        call.context.log << "Loading file: " << printableLine(path) << std::endl;
    call.app.OpenDocument(utf8ToWide(path));
    const bool ok = hasRootContainer(call.app);
    if (!call.context.jsonMode)
        call.context.log << "Loading file: done." << std::endl;
    return call.finish(ok, JsonResult("load", ok).text("path", path).str());
}

bool verbNew(const VerbCall& call)
{
    call.app.NewDocument();
    if (WirebenchDoc* document = call.app.GetDocument())
        document->NewDocument();
    const bool ok = hasRootContainer(call.app);
    return call.finish(ok, JsonResult("new", ok).str());
}

bool verbSaveAs(const VerbCall& call)
{
    if (!call.hasArgument(0))
        return call.fail(missingPath);
    const std::string& path = call.argument(0);
    if (const std::string problem = fileNameProblem(path); !problem.empty())
        return call.fail(problem);
    WirebenchDoc* document = call.app.GetDocument();
    const bool ok = document && document->SaveAs(utf8ToWide(path));
    JsonResult result("save-as", ok);
    result.text("path", path);
    if (document && !ok && !document->GetLastError().empty())
        result.text("error", wideToUtf8(document->GetLastError()));
    return call.finish(ok, result.str());
}

bool verbExportPlugin(const VerbCall& call)
{
    if (!call.hasArgument(0))
        return call.fail("missing type");
    int32_t type = 0;
    if (!parseLeadingInt32(call.argument(0), type))
        type = 0;
    WirebenchDoc* document = call.app.GetDocument();
    constexpr int32_t upgrade = 5;
    if (document && type != upgrade)
    {
        if (!hasRootContainer(call.app))
            return call.fail("no document loaded");
        const bool ok = ExportPlugin(*document, type, utf8ToWide(call.context.options.presetsFolder));
        JsonResult result("export-plugin", ok);
        result.number("type", type);
        return call.finish(ok, result.str());
    }
    // The upgrade writes the document again, in the current format, under its own path.
    const bool ok = document && document->Save();
    JsonResult result("export-plugin", ok);
    result.number("type", type);
    if (document && !ok && !document->GetLastError().empty())
        result.text("error", wideToUtf8(document->GetLastError()));
    return call.finish(ok, result.str());
}

bool verbListModules(const VerbCall& call)
{
    if (!call.hasArgument(0))
        return call.fail(missingPath);
    const std::string& path = call.argument(0);
    if (const std::string problem = fileNameProblem(path); !problem.empty())
        return call.fail(problem);
    tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
    xml.InsertEndChild(xml.NewDeclaration());
    tinyxml2::XMLElement* root = xml.NewElement("Document");
    xml.InsertEndChild(root);
    {
        ScopedSerialisationMode mode(serialisation::moduleDatabase);
        writePluginList(root, pluginlistform::cache);
    }
    tinyxml2::XMLPrinter printer;
    xml.Print(&printer);
    const int error = wb::platform::replaceFileContents(
        path, std::string_view(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1)));
    JsonResult result("list-modules", error == 0);
    result.text("path", path);
    if (error != 0)
        result.text("error", withReason("cannot write output file", error));
    return call.finish(error == 0, result.str());
}

bool verbDump(const VerbCall& call)
{
    if (!call.hasArgument(0))
        return call.fail(missingPath);
    const std::string& path = call.argument(0);
    if (const std::string problem = fileNameProblem(path); !problem.empty())
        return call.fail(problem);
    CContainer* root = call.app.RootContainer();
    if (!root)
        return call.fail("no document loaded");
    // The previous file stays until the new one is complete.
    wb::platform::ReplacingFile file;
    if (!file.open(path))
        return call.fail(withReason("cannot open output file", file.error()));
    std::ostringstream tree;
    writeModuleTreeJson(tree, *root);
    const std::string text = tree.str();
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size())
        return call.fail(withReason("cannot write output file", errno != 0 ? errno : EIO));
    if (!file.commit())
        return call.fail(withReason("cannot write output file", file.error()));
    return call.finish(true, JsonResult("dump", true).text("path", path).str());
}

bool verbScreenshot(const VerbCall& call)
{
    if (!call.hasArgument(0))
        return call.fail(missingPath);
    // The renderer completes a relative name from the working folder.
    if (const std::string problem = fileNameProblem(call.argument(0), true); !problem.empty())
        return call.fail(problem);
    if (!hasRootContainer(call.app))
    {
        // In text mode the lines the renderer and the verb give when there is nothing to draw.
        if (!call.context.jsonMode)
            std::cerr << "screenshot: no project loaded\nScreenshot failed." << std::endl;
        return call.fail("no document loaded");
    }
    const std::string& path = call.argument(0);
    const std::string view = call.hasArgument(1) ? call.argument(1) : std::string("structure");
    const auto flag = [&](std::size_t index) { return call.hasArgument(index) && call.argument(index) == "1"; };
    const bool transparent = flag(2);
    const bool includeBrowser = flag(4);
    const bool includeProperties = flag(5);
    float scale = 1.0f;
    if (call.hasArgument(3))
    {
        // The parser has clamped the value; only the conversion is left.
        const char* begin = call.argument(3).c_str();
        char* end = nullptr;
        const float converted = std::strtof(begin, &end);
        if (end != begin)
            scale = converted;
    }
    std::string error;
    const bool ok = wb_cl::renderProjectScreenshot(call.app.RootContainer(), path, view, transparent, scale,
                                                   !call.context.jsonMode, includeBrowser, includeProperties, &error);
    JsonResult result("screenshot", ok);
    result.text("path", path).text("view", view);
    if (includeBrowser)
        result.boolean("includeBrowser", true);
    if (includeProperties)
        result.boolean("includeProperties", true);
    if (!ok && !error.empty())
        result.text("error", error);
    if (!ok && !call.context.jsonMode)
        std::cerr << "Screenshot failed." << std::endl;
    return call.finish(ok, result.str());
}

bool verbScript(const VerbCall& call)
{
    if (!call.hasArgument(0))
        return call.fail(missingPath);
    if (const std::string problem = fileNameProblem(call.argument(0)); !problem.empty())
        return call.fail(problem);
    if (call.context.scriptDepth >= maxScriptDepth)
        return call.fail("scripts nested more than " + std::to_string(maxScriptDepth) + " deep");
    ++call.context.scriptDepth;
    std::string error;
    const bool ok = runScriptFile(call.app, call.argument(0), call.context, error);
    --call.context.scriptDepth;
    // One line for the verb: a script that could not be read says why in it and fails the run; the
    // script's own verbs have set the failed flag where they failed.
    JsonResult result("script", ok);
    result.text("path", call.argument(0));
    if (!error.empty())
    {
        result.text("error", error);
        call.context.failed = true;
    }
    call.context.writeJson(result.str());
    return ok;
}

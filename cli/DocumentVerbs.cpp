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
#include "platform/WholeFileWrite.h"
#include "screenshot/ScreenshotRenderer.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string_view>

namespace
{
constexpr const char* missingPath = "missing path";
// Scripts may run scripts; a script that runs itself stops here instead of
// exhausting the stack.
constexpr int maxScriptDepth = 32;

// Load and new judge their success by this test, since they take no result from the calls that
// open or create the document.
bool hasRootContainer(const WirebenchApp& app)
{
    return app.GetDocument() && app.RootContainer();
}

// Why an output file was not written, naming it and the cause.
std::string notWritten(const char* what, const std::string& path, const std::string& cause)
{
    return std::string(what) + " \"" + path + "\": " + cause;
}
} // namespace

// Opens the file, then checks whether a root container is there. The path of a failed load stays
// in the context after the verb has ended, until a later load or new succeeds and clears it.
bool verbLoad(const VerbCall& call)
{
    if (!call.hasArgument(0))
        return call.fail(missingPath);
    const std::string& path = call.argument(0);
    // An empty text means the name is acceptable; this is settled before anything is opened or
    // printed.
    if (const std::string problem = fileNameProblem(path); !problem.empty())
        return call.fail(problem);
    if (!call.context.jsonMode)
        call.context.log << "Loading file: " << printableLine(path) << std::endl;
    call.app.OpenDocument(utf8ToWide(path));
    const bool ok = hasRootContainer(call.app);
    if (!call.context.jsonMode)
        call.context.log << "Loading file: done." << std::endl;
    JsonResult result("load", ok);
    result.text("path", path);
    if (ok)
        call.context.failedLoad.clear();
    else
    {
        call.context.failedLoad = path;
        const std::wstring reason = call.app.LastOpenError();
        result.text("error", reason.empty() ? "cannot open \"" + path + "\"" : wideToUtf8(reason));
    }
    return call.finish(ok, result);
}

// Works in two steps: the application's own call first, then the document it holds afterwards, if
// there is one.
bool verbNew(const VerbCall& call)
{
    call.app.NewDocument();
    if (WirebenchDoc* document = call.app.GetDocument())
        document->NewDocument();
    const bool ok = hasRootContainer(call.app);
    if (ok)
        call.context.failedLoad.clear();
    return call.finish(ok, JsonResult("new", ok));
}

// Needs a document with a root container before it writes. SaveAs answers only yes or no; the
// reason is asked from the document afterwards, with a text naming the path if it has none.
bool verbSaveAs(const VerbCall& call)
{
    if (!call.hasArgument(0))
        return call.fail(missingPath);
    const std::string& path = call.argument(0);
    if (const std::string problem = fileNameProblem(path); !problem.empty())
        return call.fail(problem);
    WirebenchDoc* document = call.app.GetDocument();
    if (!document || !hasRootContainer(call.app))
        return call.failAt(path, call.context.noDocument());
    const bool ok = document->SaveAs(utf8ToWide(path));
    JsonResult result("save-as", ok);
    result.text("path", path);
    if (!ok)
        result.text("error", document->GetLastError().empty() ? "cannot save \"" + path + "\""
                                                              : wideToUtf8(document->GetLastError()));
    return call.finish(ok, result);
}

// Two jobs share this verb: type 5 saves the document in place, any other number goes to
// ExportPlugin. The parser supplies 3, 4 or 5 as argument 0, depending on the option typed.
bool verbExportPlugin(const VerbCall& call)
{
    if (!call.hasArgument(0))
        return call.fail("missing type");
    int32_t type = 0;
    // Text without a number becomes type 0, which takes the export path, not the upgrade.
    if (!parseLeadingInt32(call.argument(0), type))
        type = 0;
    WirebenchDoc* document = call.app.GetDocument();
    constexpr int32_t upgrade = 5;
    // Goes through finish with its own result so that the answer carries the type as well as the
    // error.
    const auto noDocument = [&]
    {
        return call.finish(
            false, JsonResult("export-plugin", false).number("type", type).text("error", call.context.noDocument()));
    };
    // Without a document both jobs fall through to the test below; only the export also insists on
    // a root container.
    if (document && type != upgrade)
    {
        if (!hasRootContainer(call.app))
            return noDocument();
        const bool ok = ExportPlugin(*document, type, utf8ToWide(call.context.options.presetsFolder));
        JsonResult result("export-plugin", ok);
        result.number("type", type);
        return call.finish(ok, result);
    }
    // The upgrade writes the document again, in the current format, under its own path.
    if (!document)
        return noDocument();
    const bool ok = document->Save();
    JsonResult result("export-plugin", ok);
    result.number("type", type);
    // Unlike save-as, a failure for which the document has no reason adds no error text.
    if (!ok && !document->GetLastError().empty())
        result.text("error", wideToUtf8(document->GetLastError()));
    return call.finish(ok, result);
}

// Needs no open document: the module list is built as an XML tree in memory, printed to a buffer
// and written in one go.
bool verbListModules(const VerbCall& call)
{
    if (!call.hasArgument(0))
        return call.fail(missingPath);
    const std::string& path = call.argument(0);
    if (const std::string problem = fileNameProblem(path); !problem.empty())
        return call.fail(problem);
    // The first argument turns entity processing on, so characters such as & and < are escaped
    // when the tree is printed.
    tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
    // An XML declaration has to come before the root element, so it is inserted first.
    xml.InsertEndChild(xml.NewDeclaration());
    tinyxml2::XMLElement* root = xml.NewElement("Document");
    xml.InsertEndChild(root);
    {
        // The mode has to be in force while the list is written; the braces end the object's life
        // before the printing.
        ScopedSerialisationMode mode(serialisation::moduleDatabase);
        writePluginList(root, pluginlistform::cache);
    }
    tinyxml2::XMLPrinter printer;
    xml.Print(&printer);
    // CStrSize counts the closing NUL, so a text of 4 characters reports 5; without the - 1 the
    // file would end in a zero byte. The view points into the printer's buffer, so the printer
    // must live until the write returns.
    const wb::platform::WriteFailure failure = wb::platform::writeWholeFile(
        path, std::string_view(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1)));
    if (failure)
        return call.failAt(path, notWritten("cannot write output file", path, failure.cause));
    return call.finish(true, JsonResult("list-modules", true).text("path", path));
}

// Formats the whole tree in memory first, so a missing root container is reported before the
// output file is touched.
bool verbDump(const VerbCall& call)
{
    if (!call.hasArgument(0))
        return call.fail(missingPath);
    const std::string& path = call.argument(0);
    if (const std::string problem = fileNameProblem(path); !problem.empty())
        return call.fail(problem);
    CContainer* root = call.app.RootContainer();
    if (!root)
        return call.failAt(path, call.context.noDocument());
    std::ostringstream tree;
    writeModuleTreeJson(tree, *root);
    // Ended by a line break: a dump into standard output leaves the next line a line of its own.
    tree << '\n';
    // The previous file stays until the new one is complete.
    if (const wb::platform::WriteFailure failure = wb::platform::writeWholeFile(path, tree.str()))
        return call.failAt(path, notWritten(failure.opened ? "cannot write output file" : "cannot open output file",
                                            path, failure.cause));
    return call.finish(true, JsonResult("dump", true).text("path", path));
}

// Reads its arguments in the order readScreenshotOptions lays down: path, view, transparent,
// scale, browser, properties. All but the path have a fallback here, so a shorter record works
// too.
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
        return call.failAt(call.argument(0), call.context.noDocument());
    }
    const std::string& path = call.argument(0);
    const std::string view = call.hasArgument(1) ? call.argument(1) : std::string("structure");
    // Only the exact text "1" means on; a missing argument or any other text means off.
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
        // If nothing converts, end equals begin and the scale stays 1.
        if (end != begin)
            scale = converted;
    }
    std::string error;
    const bool ok = wb_cl::renderProjectScreenshot(call.app.RootContainer(), path, view, transparent, scale,
                                                   !call.context.jsonMode, includeBrowser, includeProperties, &error);
    JsonResult result("screenshot", ok);
    result.text("path", path).text("view", view);
    // These flags are reported only when set, so a missing key means off.
    if (includeBrowser)
        result.boolean("includeBrowser", true);
    if (includeProperties)
        result.boolean("includeProperties", true);
    if (!ok && !error.empty())
        result.text("error", error);
    if (!ok && !call.context.jsonMode)
        std::cerr << "Screenshot failed." << std::endl;
    return call.finish(ok, result);
}

// Runs the file with the caller's own context, so modes, aliases and the failed flag are shared
// with the script's verbs.
bool verbScript(const VerbCall& call)
{
    if (!call.hasArgument(0))
        return call.fail(missingPath);
    if (const std::string problem = fileNameProblem(call.argument(0)); !problem.empty())
        return call.fail(problem);
    // Tested before the count goes up and before the file is read: a call that finds the depth at
    // 32 is refused.
    if (call.context.scriptDepth >= maxScriptDepth)
        return call.fail("scripts nested more than " + std::to_string(maxScriptDepth) + " deep");
    // The count lives in the shared context, so an early return between the increase and the
    // decrease would leave later scripts less depth.
    ++call.context.scriptDepth;
    const ScriptOutcome outcome = runScriptFile(call.app, call.argument(0), call.context);
    --call.context.scriptDepth;
    // One line for the verb: a script that could not be read says why in it and fails the run; the
    // script's own verbs have set the failed flag where they failed, and the line names the first.
    JsonResult result("script", outcome.ok);
    result.text("path", call.argument(0));
    if (!outcome.fileError.empty())
    {
        result.text("error", outcome.fileError);
        call.context.failed = true;
    }
    else if (!outcome.reason.empty())
        result.text("error", outcome.reason);
    // Written directly, not through finish as in the other verbs here, because this function sets
    // the failed flag itself, and only for a file error.
    call.context.writeJson(result.str());
    return outcome.ok;
}

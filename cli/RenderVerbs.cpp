// The render verbs: render-audio adds a "Wave Recorder" wired to the chosen outputs and runs the
// engine offline until that recorder has recorded its take; autorender runs the document as it
// stands, until every recorder of it with a time limit has reached it. A run that nothing ends, one
// whose engine stops advancing, and one that fails (build, recorder, full disk, a signal) answer
// "ok" false.

#include "app/EngineControl.h"
#include "app/WirebenchApp.h"
#include "cli/JsonResult.h"
#include "cli/RunContext.h"
#include "cli/VerbArguments.h"
#include "cli/VerbExecutor.h"
#include "cli/Verbs.h"
#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/IPlug.h"
#include "editing/MfcDocPresenter.h"
#include "moduledb/ProgramFolders.h"
#include "platform/Folder.h"
#include "platform/Folders.h"
#include "platform/StopRequest.h"
#include "platform/TargetKind.h"

#include <signal.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double defaultRate = 44100.0;
constexpr double lowestRate = 8000.0;
constexpr double highestRate = 768000.0;
constexpr double recorderDefaultSeconds = 4.0; // the recorder's own "Time Limit"
// A render may take as long as its recorders ask; it is given up only when its engine renders
// nothing for this long.
constexpr std::chrono::seconds stallLimit{60};

// A whole decimal number and nothing else ("C" locale); false when the text is not one.
bool parseNumber(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    value = std::strtod(begin, &end);
    if (end == begin)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end == '\0';
}

// The rate text: 44100 when empty, else the decimal number it begins with ("48000x" is 48000).
// A text that begins with no number, or a number out of range, is an error: a render never falls
// back to another rate without saying so.
bool readRate(const std::string& text, double& rate, std::string& error)
{
    rate = defaultRate;
    if (text.empty())
        return true;
    const char* begin = text.c_str();
    char* end = nullptr;
    double value = std::strtod(begin, &end);
    if (end == begin)
    {
        error = "sample rate is not a number: '" + text + "'";
        return false;
    }
    // strtod also reads hexadecimal; the decimal number such a text begins with is its "0".
    const char* digits = begin + std::strspn(begin, " \t\n\v\f\r+-");
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        value = 0.0;
    if (!std::isfinite(value) || value < lowestRate || value > highestRate)
    {
        error = "sample rate must be between 8000 and 768000 Hz";
        return false;
    }
    rate = value;
    return true;
}

// As a float is written by a stream's default format: up to six significant digits.
std::string formatRate(double rate)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(static_cast<float>(rate)));
    return text;
}

// While the engine runs, the first SIGINT or SIGTERM asks the render to stop (main's handler takes
// them): the wait ends and the recordings throw their unfinished files away, unless they were
// already being put in place. At any other time they end the program.
class RenderUnderway
{
public:
    RenderUnderway()
    {
        wb::platform::clearStopRequest();
        wb::platform::setRenderUnderway(true);
    }
    ~RenderUnderway() { wb::platform::setRenderUnderway(false); }
    RenderUnderway(const RenderUnderway&) = delete;
    RenderUnderway& operator=(const RenderUnderway&) = delete;
};

// While a take renders, the document's other recorders neither write nor end the run; afterwards
// every recorder records again (the take's own stays in the document).
class TakeRecorder
{
public:
    TakeRecorder(WirebenchApp& app, int32_t handle) : app_(app) { app_.GetRuntime().setTakeRecorder(handle); }
    ~TakeRecorder() { app_.GetRuntime().setTakeRecorder(SynthRuntime_editor::anyRecorder); }
    TakeRecorder(const TakeRecorder&) = delete;
    TakeRecorder& operator=(const TakeRecorder&) = delete;

private:
    WirebenchApp& app_;
};

// A render refuses a run that nothing ends as soon as its recorders start; the editor's runs record
// until they are stopped.
class EndlessRunsRefused
{
public:
    explicit EndlessRunsRefused(WirebenchApp& app) : app_(app) { app_.GetRuntime().refuseEndlessRuns(true); }
    ~EndlessRunsRefused() { app_.GetRuntime().refuseEndlessRuns(false); }
    EndlessRunsRefused(const EndlessRunsRefused&) = delete;
    EndlessRunsRefused& operator=(const EndlessRunsRefused&) = delete;

private:
    WirebenchApp& app_;
};

// Runs the engine and waits for it; an error text when the run did not end well.
std::string renderRun(WirebenchApp& app, double rate)
{
    const EndlessRunsRefused refused(app);
    app.GetRuntime().setDeterministic();
    app.SetSampleRate(static_cast<float>(rate));
    app.SetLatencyCompensation(2);
    const bool hasDocument = app.RootContainer() != nullptr;
    const RenderUnderway underway;
    app.RestartEngine();
    std::string error;
    bool finished = true;
    if (hasDocument && !app.IsEngineRunning())
        error = wideToUtf8(app.GetEngine().GetLastError());
    else
        finished = app.WaitWhileEngineRuns(stallLimit);
    app.StopSoundEngine();
    if (wb::platform::stopRequested())
    {
        // Whoever put the recordings in place decided against the stop; when it came after them the
        // render did what was asked, and the run stops after it.
        if (!wb::platform::filesReplaced())
            return std::string("the render was stopped by ") +
                   (wb::platform::stopSignal() == SIGINT ? "SIGINT" : "SIGTERM") +
                   "; its unfinished recordings were thrown away";
        return wideToUtf8(app.GetEngine().GetRunFailure());
    }
    if (error.empty())
        error = wideToUtf8(app.GetEngine().GetLastError()); // cut short, or a rebuild that failed
    if (error.empty() && !finished)
        error = "render did not finish";
    if (error.empty())
        error = wideToUtf8(app.GetEngine().GetRunFailure());
    return error;
}

// The file the recorder is to write: a relative path is taken from the current folder, and a
// name without extension gets ".wav" as the recorder's own resolution gives it. The recorder's
// open decides about the file it writes; the name as given is looked at only when the recorder
// writes another one beside it.
bool outputPath(WirebenchApp& app, const std::string& text, std::wstring& path, std::string& error)
{
    error = fileNameProblem(text, true);
    if (!error.empty())
        return false;
    const std::wstring wide = utf8ToWide(text);
    if (isUri(wide))
    {
        error = "render-audio writes files only, not URLs";
        return false;
    }
    std::error_code failure;
    const std::filesystem::path absolute = wb::platform::absoluteName(toFileSystemPath(wide), failure);
    if (failure)
    {
        error = "cannot use output path";
        return false;
    }
    path = app.ResolveFilename(fromFileSystemPath(absolute), L"wav");
    if (toFileSystemPath(path) == absolute)
        return true;
    // A device or FIFO takes no WAVE file, and the ".wav" its name gets would make a file of its own
    // beside it (into /dev, say). Found as the writer finds a target, links judged by the one rule.
    wb::platform::Target found;
    wb::platform::PathProblem problem;
    if (wb::platform::findTarget(nullptr, absolute, found, problem))
    {
        if (const std::string kind = wb::platform::targetKind(found); !kind.empty())
        {
            error = "render-audio writes a WAVE file, and \"" + text + "\" is " + kind + "; give the name of a file";
            return false;
        }
    }
    return true;
}

// Why the source could not be wired to the recorder's pin; empty when it was.
std::string connectRecorderInput(const VerbCall& call, const std::string& reference, CUG& recorder,
                                 const std::wstring& recorderPin, const std::string& suffix)
{
    const std::string option = suffix.empty() ? "--from" : "--from-" + suffix;
    PinReference source;
    if (reference.find(':') == std::string::npos || !parsePinRef(reference, call.context, source))
        return option + " expected <H>:<pin>";
    auto* module = dynamic_cast<CUG*>(call.app.FindDocObject(source.handle));
    if (!module)
        return option + " handle did not resolve to a module";
    int sourcePin = 0;
    if (!resolvePin(*module, source.pin, sourcePin))
        return option + " pin not found";
    IPlug* pin = recorder.GetPlugByName(recorderPin);
    const int recorderIndex = pin ? recorder.GetPlugIndex(pin) : -1;
    bool ok = false;
    {
        MfcDocPresenter presenter(call.app.RootContainer(), viewtype::structure);
        ok = presenter.AddConnector(source.handle, sourcePin, recorder.GetHandle(), recorderIndex, false);
    }
    if (!ok)
        return "could not connect --from" + option.substr(6) + " source to recorder";
    return {};
}

// A render that fails leaves the document as it found it: the recorder it added goes again with its
// wires, so neither a later render nor a save carries a recorder that never recorded, and the
// selection is what it was.
class AddedRecorder
{
public:
    explicit AddedRecorder(CContainer& root) : root_(root)
    {
        std::list<CDocOb*> selection;
        root_.GetSelection(selection);
        for (CDocOb* object : selection)
            selected_.push_back(object->GetHandle());
    }
    AddedRecorder(const AddedRecorder&) = delete;
    AddedRecorder& operator=(const AddedRecorder&) = delete;

    void added(WirebenchApp& app, int32_t handle)
    {
        app_ = &app;
        handle_ = handle;
    }
    void keep() { app_ = nullptr; }

    ~AddedRecorder()
    {
        CDocOb* recorder = app_ ? app_->FindDocObject(handle_) : nullptr;
        if (!recorder || !root_.IsChild(recorder))
            return;
        root_.SetAllSelected(false);
        recorder->SetSelected(true);
        root_.DeleteSelection();
        for (const int32_t handle : selected_)
            if (CDocOb* object = app_->FindDocObject(handle); object && root_.IsChild(object))
                object->SetSelected(true);
    }

private:
    CContainer& root_;
    std::vector<int32_t> selected_;
    WirebenchApp* app_ = nullptr;
    int32_t handle_ = -1;
};
} // namespace

bool verbRenderAudio(const VerbCall& call)
{
    const std::string& pathText = call.argument(0);
    if (pathText.empty())
        return call.fail("usage: render-audio <path> [--from H:pin] [--duration sec]");
    // Every refusal names the file: as given until the recorder's own name for it is known.
    std::wstring path;
    const auto refuse = [&](const std::string& message)
    { return call.failAt(path.empty() ? pathText : wideToUtf8(path), message); };
    CContainer* root = call.app.RootContainer();
    if (!root)
        return refuse(call.context.noDocument());
    const std::string& from = call.argument(1);
    const std::string& duration = call.argument(2);
    const std::string& fromRight = call.argument(4);

    std::string error;
    double rate = defaultRate;
    if (!readRate(call.argument(3), rate, error))
        return refuse(error);
    double seconds = recorderDefaultSeconds;
    if (!duration.empty() && (!parseNumber(duration, seconds) || !std::isfinite(seconds) || seconds * rate < 1.0))
        return refuse("duration must be a number of seconds of at least one sample");
    if (!outputPath(call.app, pathText, path, error))
    {
        path.clear();
        return refuse(error);
    }

    AddedRecorder added(*root);
    int32_t handle = -1;
    {
        MfcDocPresenter presenter(root, viewtype::structure);
        handle = presenter.AddModule(L"Wave Recorder", {800.0f, 0.0f});
    }
    if (handle == -1)
        return refuse("could not add Wave Recorder");
    added.added(call.app, handle);
    auto* recorder = dynamic_cast<CUG*>(call.app.FindDocObject(handle));
    if (!recorder)
        return refuse("Wave Recorder added but lookup failed");
    if (IPlug* pin = recorder->GetPlugByName(L"File Name"))
        pin->SetDefault(path);
    if (IPlug* pin = recorder->GetPlugByName(L"Time Limit"); pin && !duration.empty())
        pin->SetDefault(utf8ToWide(duration));
    if (!from.empty())
        if (const std::string problem = connectRecorderInput(call, from, *recorder, L"Left (Mono)", "");
            !problem.empty())
            return refuse(problem);
    if (!fromRight.empty())
        if (const std::string problem = connectRecorderInput(call, fromRight, *recorder, L"Right", "r");
            !problem.empty())
            return refuse(problem);

    {
        const TakeRecorder take(call.app, handle);
        error = renderRun(call.app, rate);
    }
    // What the recorder put in place, as it placed it: the path is not looked at again.
    if (error.empty() && call.app.GetRuntime().placedRecording(handle).empty())
        error = "the recorder wrote no file";
    if (!error.empty())
        return refuse(error);
    added.keep();

    JsonResult result("render-audio", true);
    result.text("path", wideToUtf8(path))
        .number("recorder", handle)
        .raw("sampleRate", formatRate(rate))
        .number("channels", fromRight.empty() ? 1 : 2);
    return call.finish(true, result);
}

bool verbAutorender(const VerbCall& call)
{
    std::string error;
    double rate = defaultRate;
    if (!readRate(call.argument(0), rate, error))
        return call.fail(error);
    // Without a document nothing runs, and the wait ends at once.
    if (CContainer* root = call.app.RootContainer())
    {
        // Only a recorder ends an offline run: without one the wait could only time out.
        int needs = 0;
        root->GetIoNeeds(needs);
        if ((needs & 1) == 0)
            return call.fail("nothing in the document ends the render: it holds no active Wave Recorder");
    }
    if (!call.context.jsonMode)
        call.context.log << "RENDER: start..." << std::endl;
    error = renderRun(call.app, rate);
    if (!call.context.jsonMode)
        call.context.log << "RENDER: done." << std::endl;
    if (!error.empty())
        return call.fail(error);
    return call.finish(true, JsonResult("autorender", true).raw("sampleRate", formatRate(rate)));
}

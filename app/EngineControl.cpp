/*
 * Takes a patch from the document to a running engine and back to a result. Run stops what plays,
 * BuildSynth checks the preconditions, picks a device and prepares the runtime, and only then does
 * the audio thread start. From there control returns through the application's tick: OnTimerWork
 * services the queues, and onQueMessage passes each message to the application or to a document
 * object. WaitWhileEngineRuns drives that tick in a loop for callers that need the run to end.
 * engineRunning_ follows the handled "done" message, not the thread itself, so without ticks a
 * finished run still counts as running.
 */
#include "app/EngineControl.h"

#include "app/CWirebenchAppBase.h"
#include "app/ConsoleOutput.h"
#include "app/EngineStallWatch.h"
#include "app/IWBAppManaged.h"
#include "core/NumberUtils.h"
#include "core/TextEncoding.h"
#include "core/my_input_stream.h"
#include "document/CContainer.h"
#include "document/DspDescription.h"
#include "document/WirebenchDoc.h"
#include "engine/ConsoleLineMessage.h"
#include "engine/EngineMessages.h"
#include "engine/FeedbackTrace.h"
#include "engine/WbException.h"
#include "platform/StopRequest.h"

#include <cmath>
#include <string>
#include <thread>
#include <tinyxml.h>

namespace
{
const int32_t idDone = fourCharCode("done");
const int32_t idMbox = fourCharCode("mbox");
const int32_t idCput = fourCharCode("cput");
const int32_t idRefr = fourCharCode("refr");

constexpr const wchar_t* multipleMidiToCv =
    L"ERROR: Multiple 'MIDI to CV's can't be in same container, nor share a 'Patch automator'. (Also applies to "
    L"'Soundfont Player' and 'Drum Trigger').";

// The payload of one message, read whole (the queue skips what is left unread).
std::string readPayload(gmpi::hosting::my_input_stream& stream, int32_t length)
{
    // A negative length counts as 0; cast directly to size_t it would ask for an enormous string.
    std::string bytes(static_cast<size_t>(std::max(length, 0)), '\0');
    if (length > 0)
        stream.read(bytes.data(), length);
    return bytes;
}
} // namespace

std::wstring feedbackMessage(int32_t traceKind, bool highlighted)
{
    const std::wstring suffix = highlighted ? L" (highlighted in red)" : L"";
    std::wstring text =
        traceKind == FeedbackTrace::kindPolyphonicSource
            ? L"This patch contains a Polyphonic path between two MIDI-CVs (or similar)" + suffix + L".  Please remove."
            : L"This patch contains a FEEDBACK path" + suffix +
                  L".  Please remove, or consider using a 'Feedback' module.";
    return text + L"\nSee 'Tutorials - Tricks and Traps' in the Help File <F1>.";
}

EngineControl::EngineControl(CWirebenchAppBase& application)
    : application_(application), runtime_(std::make_unique<SynthRuntime_editor>(this))
{
}

EngineControl::~EngineControl()
{
    // The application stopped the engine. One that never answered still runs on its thread, which
    // keeps using the runtime: it is left to the end of the process.
    if (runtime_->isAudioThreadActive())
        (void)runtime_.release();
}

// The I/O needs bits gathered from the whole patch; 0 without a document.
int32_t EngineControl::IoNeeds()
{
    int bits = 0;
    WirebenchDoc* document = application_.GetDocument();
    if (CContainer* master = document ? document->GetMasterContainer() : nullptr)
        master->GetIoNeeds(bits);
    return bits;
}

// The checks come first, so a missing document, a bad rate or an empty device list returns before
// the runtime is touched. Each false return leaves its reason in lastError_.
bool EngineControl::BuildSynth()
{
    lastError_.clear();
    WirebenchDoc* document = application_.GetDocument();
    CContainer* master = document ? document->GetMasterContainer() : nullptr;
    if (!master)
    {
        lastError_ = L"no document loaded";
        return false;
    }
    const float rate = application_.settings.sampleRate;
    // isfinite is needed for NaN, which compares false with both bounds and would pass the range
    // test alone.
    if (!std::isfinite(rate) || rate < 8000.0f || rate > 768000.0f)
    {
        lastError_ = L"sample rate must be between 8000 and 768000 Hz";
        return false;
    }
    if (devices_.empty())
    {
        lastError_ = L"no audio device";
        return false;
    }

    std::unique_ptr<TiXmlDocument> description = writeEngineDspDescription(*master);
    // Remembered so that OnTimerWork can tell whether an edit changed the needs this device was
    // chosen for.
    ioNeeds_ = IoNeeds();
    // The device the settings name serves a patch that plays or records sound (I/O needs bits 2
    // and 3); every other patch, and a name that matches nothing, gets the first device, which
    // renders as fast as it can for a patch that needs it (bit 0) and in real time otherwise.
    IO_base* device = application_.FindAudioOutDevice();
    // 0xC masks bits 2 and 3. Needs of 1 give 0 here: the first device, unpaced. Needs of 4 keep
    // the named device if it was found, and its pacing is left alone. Needs of 5 without a match
    // fall back to the first device, unpaced because bit 0 is set.
    if (!device || (ioNeeds_ & 0xC) == 0)
    {
        device = devices_.front().get();
        device->SetPaced((ioNeeds_ & 1) == 0);
    }
    device->SetSampleRate(static_cast<int>(rate));

    runtime_->ClearEngineState();
    runtime_->setPendingDescription(std::move(description));
    runtime_->setAudioDevice(device, application_.settings.audioOutDevice, ioNeeds_,
                             application_.settings.latencyCompensation);
    runtime_->setMidiDriver(application_.GetMidiDriver(), application_.settings.currentMidiInDevs,
                            application_.settings.currentMidiOutDev);
    try
    {
        if (!runtime_->prepareToPlay())
        {
            lastError_ = L"the audio engine could not be started";
            return false;
        }
    }
    catch (const FeedbackTrace& trace)
    {
        // The box may say that the loop is highlighted; the text kept in lastError_ leaves that
        // out, as it is read apart from the structure view.
        ReportFeedback(trace);
        runtime_->discardEngine();
        lastError_ = feedbackMessage(trace.kind, false);
        return false;
    }
    catch (const WbException& e)
    {
        // Only code 2 opens a message box. Other codes are reported through lastError_ alone, with
        // the exception's own text.
        if (e.code == 2)
            application_.ShowMessageBox(multipleMidiToCv, L"", 0);
        runtime_->discardEngine();
        lastError_ = e.code == 2 ? std::wstring(multipleMidiToCv) : e.message;
        return false;
    }
    // Turns a time in nanoseconds per block into a fraction of the block's duration. With 96
    // frames at 48000 Hz a block lasts 2 ms and the factor is 5e-7, so a figure of 20000 becomes
    // 0.01.
    cpuScale = 1e-9f / static_cast<float>(device->GetBlockSize()) * rate;
    return true;
}

void EngineControl::Run()
{
    // The loop highlighted by the last failed build goes; a new build finds it again.
    application_.HighlightModulePath(-2, nullptr);
    runtime_->stopEngine();
    // Cleared here for each run, while lastError_ is cleared by BuildSynth.
    runFailure_.clear();
    if (BuildSynth())
    {
        engineRunning_ = true;
        runtime_->startAudioThread();
    }
    else
    {
        writeConsoleLine(L"Run(): Failed to BuildSynth()");
    }
}

// True means that the wait ended by itself, not that the run succeeded: GetRunFailure() and
// GetLastError() tell that. The tests run in order of precedence, so a requested stop is reported
// even if the engine has also stalled.
bool EngineControl::WaitWhileEngineRuns(std::chrono::milliseconds stallLimit)
{
    EngineStallWatch watch(stallLimit);
    while (engineRunning_)
    {
        application_.OnTimer();
        // The tick may have handled "done". If that also restarted the engine, the flag is set
        // again and the wait goes on with the new run.
        if (!engineRunning_)
            break;
        if (wb::platform::stopRequested())
        {
            CutRunShort(L"the render was stopped");
            return false;
        }
        if (const std::wstring reason = EndlessRunReason(); !reason.empty())
        {
            CutRunShort(reason);
            return false;
        }
        if (watch.stalled(EngineStallWatch::Clock::now(), runtime_->progress()))
        {
            // The cast drops fractions: 1500 ms reads "1 s", and 500 ms gives 0 seconds and so
            // reads "500 ms".
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(stallLimit).count();
            CutRunShort(
                L"render did not finish: the engine rendered nothing for " +
                (seconds > 0 ? std::to_wstring(seconds) + L" s" : std::to_wstring(stallLimit.count()) + L" ms"));
            return false;
        }
        // Wakes as soon as the audio thread ends; meanwhile the queues are serviced every 10 ms.
        runtime_->waitForAudioThreadEnd(std::chrono::milliseconds(10));
    }
    // A run nothing ends is stopped by the engine as it starts: it may be over before a look above.
    if (runtime_->recordingLimit() == SynthRuntime_editor::RecordingLimit::none && lastError_.empty())
    {
        // Reached only with lastError_ empty, so a reason noted earlier, such as a feedback loop,
        // is not overwritten.
        lastError_ = EndlessRunReason();
        return false;
    }
    return true;
}

std::wstring EngineControl::EndlessRunReason() const
{
    // Progress first: the recorders of the run have spoken by the end of its first block.
    const bool rendered = runtime_->progress() > 0;
    // Read the other way round, the limit could be taken as unknown just before a recorder reports
    // and the progress just after it, and a run that does end would be cut short.
    const SynthRuntime_editor::RecordingLimit limit = runtime_->recordingLimit();
    // A render's runtime fails such a run itself, as its recorders have all started.
    if (limit == SynthRuntime_editor::RecordingLimit::none)
        return L"nothing ends the render: no Wave Recorder that records in it has a Time Limit of one sample or "
               L"more (a Time Limit of 0 records until something else ends the render, and a recorder with an "
               L"empty File Name records nothing)";
    if (runtime_->HasRunFailed())
        return {}; // it ends anyway, and says why itself
    if (limit == SynthRuntime_editor::RecordingLimit::unknown && rendered)
        return L"nothing ends the render: no Wave Recorder records in it";
    return {};
}

void EngineControl::CutRunShort(const std::wstring& reason)
{
    // Cut short: the run's recordings must not replace the files they were to replace.
    runtime_->markRunFailed();
    Stop();
    // Written after Stop(), so it replaces any text that a "done" handled meanwhile would leave.
    lastError_ = reason;
}

void EngineControl::Stop()
{
    runtime_->stopEngine();
    // If the thread outlasts the wait the flag stays set, and the application goes on treating the
    // module libraries as in use.
    if (!runtime_->isAudioThreadActive())
        engineRunning_ = false;
}

// The queues go first, because a message in them may end the run and leave nothing to rebuild.
void EngineControl::OnTimerWork(bool rebuildRequested)
{
    runtime_->serviceGuiQueues();
    if (!rebuildRequested || !runtime_->isEngineRunning())
        return;
    // Device and pacing are chosen from these bits in BuildSynth, so a change needs a full
    // restart. With the same needs the engine is rebuilt on the device it has.
    if (IoNeeds() != ioNeeds_)
    {
        Run();
        return;
    }
    WirebenchDoc* document = application_.GetDocument();
    if (CContainer* master = document ? document->GetMasterContainer() : nullptr)
    {
        // Handed over before the request, so that the rebuild finds it ready.
        runtime_->setPendingDescription(writeEngineDspDescription(*master));
        runtime_->RequestEngineRebuild();
    }
}

// Runs the whole application tick, not just the engine's share of it.
void EngineControl::RunTimerWork()
{
    application_.OnTimer();
}

int EngineControl::ShowRuntimeMessage(const std::wstring& text, const std::wstring& caption, int type)
{
    return application_.ShowMessageBox(text, caption, type);
}

std::wstring EngineControl::ResolveRuntimeFilename(const std::wstring& name, const std::wstring& extension)
{
    return application_.ResolveFilename(name, extension);
}

std::wstring EngineControl::RuntimeVendorName()
{
    std::wstring name;
    application_.GetVendorName(name);
    return name;
}

bool EngineControl::onQueMessage(int32_t handle, int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length)
{
    // Counts for every message, including one whose target is not found below.
    application_.OnEngineActivity();
    if (handle == applicationHandle)
    {
        OnEngineMessage(msgId, stream, length);
        return true;
    }
    // Everything else is addressed to a document object (a module, a patch parameter) by handle.
    WirebenchDoc* document = application_.GetDocument();
    // Null when the handle is unknown, for example after its module was deleted, or when the
    // object takes no messages. The answer is then false and the stream stays unread.
    auto* target = document ? dynamic_cast<ui_msg_target*>(document->GetHandles().Find(handle)) : nullptr;
    if (!target)
        return false;
    target->OnUiMsg(msgId, stream, length);
    return true;
}

void EngineControl::OnEngineMessage(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length)
{
    if (msgId == idDone)
    {
        engineRunning_ = false;
        if (runtime_->isStopping())
        {
            const FeedbackTrace& trace = runtime_->GetLastFeedbackTrace();
            ReportFeedback(trace);
            lastError_ = feedbackMessage(trace.kind, false);
        }
        if (IWBAppManaged* ui = application_.GetUserInterface())
            ui->OnStateChanged("EngineRunning");
        // exchange reads and clears in one step; with a separate load and store, a request from
        // the audio thread could fall between them and be lost. Run comes after the notification,
        // so the user interface is told of the end before a new run starts.
        if (restartRequested_.exchange(false))
            Run();
        return;
    }
    if (msgId == consoleLineMessageId)
    {
        std::wstring text;
        if (readConsoleLinePayload(readPayload(stream, length), text))
            writeConsoleLine(text);
        return;
    }
    if (msgId == runFailureMessageId)
    {
        std::wstring reason;
        // The first reason wins. An empty one gets a stock text, because an empty runFailure_
        // means that nothing failed.
        if (readConsoleLinePayload(readPayload(stream, length), reason) && runFailure_.empty())
            runFailure_ = reason.empty() ? L"the run failed" : reason;
        return;
    }
    if (msgId == idMbox)
    {
        const std::string payload = readPayload(stream, length);
        int32_t count = 0;
        int32_t type = 0;
        if (payload.size() < 8)
            return;
        std::memcpy(&count, payload.data(), 4);
        // The payload is a 4-byte count, that many UTF-16 units and a 4-byte type. A count of 5
        // needs 4 + 10 + 4 = 18 bytes, with the type at offset 14; memcpy is used because that
        // offset need not be aligned.
        if (count < 0 || static_cast<size_t>(count) * 2 + 8 > payload.size())
            return;
        std::memcpy(&type, payload.data() + 4 + static_cast<size_t>(count) * 2, 4);
        const std::wstring text = fromUtf16Bytes(payload.data() + 4, static_cast<size_t>(count) * 2);
        application_.ShowMessageBox(text, L"", type);
        return;
    }
    if (msgId == idCput)
    {
        // 32 bytes are the 16 two-byte samples read below; a shorter message is ignored.
        if (length < 32)
            return;
        uint16_t samples[16];
        stream.read(samples, sizeof(samples));
        // The reset waits for new samples, so the old peak stays readable until then.
        if (resetCpuPeak)
        {
            resetCpuPeak = false;
            cpuPeak = 0.0f;
        }
        for (uint16_t s : samples)
        {
            const float d = static_cast<float>(s) * cpuScale;
            cpuPeak = std::max(cpuPeak, d);
            // Moves a tenth of the way to each sample: from 0, a sample of 0.5 gives 0.05. cpuSlow
            // then moves by 0.5 % of that, 0.00025, up or down however far away the sample is, so
            // a lone spike hardly shifts it.
            cpuSmoothed += (d - cpuSmoothed) * 0.1f;
            const float step = std::fabs(cpuSmoothed * 0.005f);
            cpuSlow += d > cpuSlow ? step : (d < cpuSlow ? -step : 0.0f);
        }
        return;
    }
    // Ignored unless the engine has stopped, so a running one is never discarded here.
    if (msgId == idRefr && runtime_->isEngineStopped())
        runtime_->discardEngine();
}

// Serves both a failed build and a loop reported with "done". The handles keep the trace's order,
// since HighlightLoop follows them as a path and shows the last one. Its answer decides whether
// the message mentions the highlight.
void EngineControl::ReportFeedback(const FeedbackTrace& trace)
{
    std::vector<int32_t> handles;
    for (const FeedbackTraceEntry& entry : trace.entries)
        handles.push_back(entry.firstHandle);
    const bool highlighted = application_.HighlightLoop(handles, 1);
    application_.ShowMessageBox(feedbackMessage(trace.kind, highlighted), L"", 0);
}

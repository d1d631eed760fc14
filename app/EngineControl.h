#pragma once
// The application's control of the audio engine: it owns the runtime bridge and the audio devices,
// turns the document into the engine's description, starts and stops the engine, services the
// queues on every tick and handles the messages the engine sends the application ("done", "mbox",
// "cout", "cput", "refr"). It reports feedback loops the build finds. Main thread only, except
// the IRuntimeHost operations marked for the audio thread.

#include "engine/IO_base.h"
#include "engine/IRuntimeHost.h"
#include "engine/SynthRuntime_editor.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

class CWirebenchAppBase;
class FeedbackTrace;

class EngineControl : public IRuntimeHost
{
public:
    explicit EngineControl(CWirebenchAppBase& application);
    ~EngineControl() override;

    // Devices: the first one runs every patch that needs no sound card (here: IO_None).
    void AddDevice(std::unique_ptr<IO_base> device) { devices_.push_back(std::move(device)); }
    const std::vector<std::unique_ptr<IO_base>>& GetDevices() const { return devices_; }
    SynthRuntime_editor& GetRuntime() { return *runtime_; }

    // The description of the current document, and the runtime prepared from it. False when
    // there is no document or device, or the build fails (the reason in GetLastError()).
    bool BuildSynth();
    // Stops the engine and starts it again from the current document.
    void Run();
    // Waits while the engine renders, running the application's timer work every 10 ms. False, with
    // the reason in GetLastError(), when the engine rendered nothing for `stallLimit` (time the
    // whole process stood still does not count: EngineStallWatch), when its recorders have started
    // and none of them will ever end the run, or when a stop was requested (platform/StopRequest.h):
    // the run then fails (its recordings keep the earlier files, unless they were already being put
    // in place) and the engine is stopped.
    bool WaitWhileEngineRuns(std::chrono::milliseconds stallLimit);
    // Asks the engine to stop and waits for it (the runtime's watchdog).
    void Stop();
    // The tick's engine work: queues, then a pending rebuild request.
    void OnTimerWork(bool rebuildRequested);

    bool IsEngineRunning() const { return engineRunning_; }
    // Why the last build failed or the last engine run ended badly; empty when it did not.
    const std::wstring& GetLastError() const { return lastError_; }
    // Why the run since the last Run failed, as the engine reported it ("fail"); empty while
    // nothing failed.
    const std::wstring& GetRunFailure() const { return runFailure_; }
    // CPU figures from "cput" (fractions of real time).
    float cpuPeak = 0.0f;
    float cpuSmoothed = 0.0f;
    float cpuSlow = 0.0f;
    float cpuScale = 0.0f;
    bool resetCpuPeak = false;

    // IRuntimeHost.
    bool onQueMessage(int32_t handle, int32_t msgId, gmpi::hosting::my_input_stream& stream,
                      int32_t length) override; // [main thread]
    void RunTimerWork() override;               // [main thread]
    int ShowRuntimeMessage(const std::wstring& text, const std::wstring& caption, int type) override;
    std::wstring ResolveRuntimeFilename(const std::wstring& name, const std::wstring& extension) override;
    std::wstring RuntimeVendorName() override;
    void RequestRuntimeRestart() override { restartRequested_.store(true); } // [audio thread]

private:
    void OnEngineMessage(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length);
    // Why the run under way can never end by itself; empty while it may.
    std::wstring EndlessRunReason() const;
    // Ends the run under way as failed, for `reason`.
    void CutRunShort(const std::wstring& reason);
    void ReportFeedback(const FeedbackTrace& trace);
    int32_t IoNeeds();

    CWirebenchAppBase& application_;
    std::vector<std::unique_ptr<IO_base>> devices_;
    std::unique_ptr<SynthRuntime_editor> runtime_;
    bool engineRunning_ = false;
    std::atomic<bool> restartRequested_{false};
    int32_t ioNeeds_ = 0;
    std::wstring lastError_;
    std::wstring runFailure_;
};

// The message a feedback loop is reported with; `highlighted` adds that the loop is marked.
std::wstring feedbackMessage(int32_t traceKind, bool highlighted);

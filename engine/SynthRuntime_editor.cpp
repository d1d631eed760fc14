/*
 * Runs the audio engine on a thread of its own and carries messages between it and the application
 * through two queues. The main thread calls prepareToPlay, which opens the device and builds the
 * engine, and then startAudioThread. The thread stays in the I/O manager's run, then frees the
 * engine and posts "done". For each block the atomic state decides between playing, silence,
 * taking over a finished build and restarting, while stop and rebuild requests arrive as bits.
 * While threadActive_ is set the engine belongs to the audio thread, and the main thread does not
 * free it.
 */
#include "engine/SynthRuntime_editor.h"

#include "core/NumberUtils.h"
#include "core/QueMessage.h"
#include "core/TextEncoding.h"
#include "engine/EngineMessages.h"
#include "engine/HostTimeInfo.h"
#include "engine/IO_base.h"
#include "engine/IRuntimeHost.h"
#include "platform/Random.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <system_error>
#include <tinyxml.h>

namespace
{
constexpr int32_t offlineRenderModeHostControl = 44; // "Processor/OfflineRenderMode"
const int32_t doneId = fourCharCode("done");
} // namespace

// Hands the engine's messages to the application and notes the end of the audio thread.
class SynthRuntime_editor::GuiReceiver : public gmpi::hosting::interThreadQueUser
{
public:
    explicit GuiReceiver(SynthRuntime_editor& runtime) : runtime_(runtime) {}
    bool onQueMessage(int32_t handle, int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length) override
    {
        // The end is only noted here; the message still goes on to the host like the others.
        if (handle == applicationHandle && msgId == doneId)
            runtime_.doneReceived_ = true;
        return runtime_.host_ ? runtime_.host_->onQueMessage(handle, msgId, stream, length) : false;
    }

private:
    SynthRuntime_editor& runtime_;
};

SynthRuntime_editor::SynthRuntime_editor(IRuntimeHost* host) : host_(host)
{
    pinDefaultMap_.max_load_factor(1.0f);
}

SynthRuntime_editor::~SynthRuntime_editor()
{
    // The application stops the engine first; a thread that never answered is waited for here
    // rather than left with a dangling runtime.
    if (audioThread_.joinable())
        audioThread_.join();
    // Looked at only after the audio thread has ended, because restart() on that thread is what
    // starts buildThread.
    if (buildThread.joinable())
        buildThread.join();
    master.reset();
    ioManager_.reset();
    delete pendingDescription_.exchange(nullptr);
    // Writers still linked are unlinked, so none later reaches for this list.
    toDspClients_.clear();
}

// ---------------------------------------------------------------------------------------------
// Engine shell

void SynthRuntime_editor::ServiceQueFromGui()
{
    // Without an engine the messages stay in the queue.
    if (master)
        queToDsp_.deliverMessages(*master);
}

bool SynthRuntime_editor::ServiceQueToGui(int32_t byteBudget)
{
    return toGuiClients_.sendWaitingClients(queToGui_, byteBudget);
}

void SynthRuntime_editor::RequestEngineRebuild()
{
    // Only sets a bit; applyRequests acts on it at the start of a later block, so several requests
    // before then count as one.
    requests_.fetch_or(requestRebuildBit);
}

void SynthRuntime_editor::RequestQue(gmpi::hosting::QueClient* client, bool immediate)
{
    // Immediate requests take the base class's way; the others wait in toGuiClients_ until
    // ServiceQueToGui sends them within its byte budget.
    if (immediate)
        IWbShellDsp::RequestQue(client, true);
    else if (client)
        toGuiClients_.requestSend(client);
}

int32_t SynthRuntime_editor::RegisterIoModule(ug_base* module, ISpecialIoModule* io)
{
    return ioManager_ ? ioManager_->registerIoModule(module, io) : 0;
}

void SynthRuntime_editor::ReportRunFailure(const std::wstring& reason)
{
    runFailed_.store(true);
    WbShellDsp::ReportRunFailure(reason);
}

void SynthRuntime_editor::ReportRecordingPlaced(int32_t recorderHandle, const std::filesystem::path& file)
{
    const std::lock_guard lock(placedMutex_);
    placed_.emplace_back(recorderHandle, file);
}

std::filesystem::path SynthRuntime_editor::placedRecording(int32_t recorderHandle) const
{
    const std::lock_guard lock(placedMutex_);
    // Searched from the newest entry, as one recorder may have placed several files during a run.
    // An unknown handle gives an empty path.
    for (auto placed = placed_.rbegin(); placed != placed_.rend(); ++placed)
        if (placed->first == recorderHandle)
            return placed->second;
    return {};
}

std::wstring SynthRuntime_editor::ResolveFilename(const std::wstring& name, const std::wstring& extension)
{
    return host_ ? host_->ResolveRuntimeFilename(name, extension) : name;
}

std::wstring SynthRuntime_editor::GetVendorName()
{
    return host_ ? host_->RuntimeVendorName() : std::wstring();
}

// ---------------------------------------------------------------------------------------------
// Main thread

void SynthRuntime_editor::setAudioDevice(IO_base* device, const std::wstring& driverName, int32_t optionFlags,
                                         int32_t engineMode)
{
    device_ = device;
    driverName_ = driverName;
    optionFlags_ = optionFlags;
    engineMode_ = engineMode;
}

void SynthRuntime_editor::setMidiDriver(IMidiDriver* driver, const std::string& inputDevices,
                                        const std::string& outputDevice)
{
    midiDriver_ = driver;
    midiInputDevices_ = inputDevices;
    midiOutputDevice_ = outputDevice;
}

void SynthRuntime_editor::setPendingDescription(std::unique_ptr<TiXmlDocument> description)
{
    // The exchange passes ownership in one step: a description nobody has fetched yet is deleted
    // here, and restart() on the audio thread can never receive that same pointer.
    delete pendingDescription_.exchange(description.release());
}

bool SynthRuntime_editor::prepareToPlay()
{
    // A prepared engine that was never started also blocks this, so it must be discarded first.
    if (threadActive_.load() || master)
        return false;
    if (audioThread_.joinable())
        audioThread_.join(); // the previous thread has finished: it posted "done"
    // No thread uses the queues now; whatever an earlier run left unread goes.
    queToGui_.reset();
    queToDsp_.reset();
    doneReceived_ = false;

    ioManager_ = std::make_unique<UIoManager>();
    ioManager_->onMessage = [this](const std::wstring& text)
    {
        // Raised on the thread that writes the queue towards the editor (the main thread while it
        // builds, else the engine's): the main thread shows it.
        writeMessageBox(queToGui_, text, 0);
    };
    ioManager_->setMidiDriver(midiDriver_, midiInputDevices_, midiOutputDevice_);
    if (!ioManager_->openDriver(this, device_, driverName_, (optionFlags_ & 4) != 0, (optionFlags_ & 8) != 0))
    {
        ioManager_.reset();
        return false;
    }
    const int rate = device_->GetSampleRate();
    // master is still null on this way out, so prepareToPlay can be called again once the device
    // works.
    if (rate <= 0)
    {
        writeMessageBox(queToGui_, L"The audio device has no sample rate.", 0);
        ioManager_.reset();
        return false;
    }
    master = std::make_unique<WbAudioMaster>(static_cast<float>(rate), this, engineMode_);
    master->SetHostBlockSize(device_->GetBlockSize());

    // Taking the description empties the pending slot, so one that is set during the run is seen
    // as new by restart().
    currentDescription_.reset(pendingDescription_.exchange(nullptr));
    stopped_.store(false);
    // A stop bit left from the previous run would otherwise end this one at its first block.
    requests_.store(0);
    runFailed_.store(false);
    recordingLimit_.store(RecordingLimit::unknown);
    progress_.store(0);
    {
        const std::lock_guard lock(placedMutex_);
        placed_.clear();
    }
    // This first build runs on the calling thread while no audio thread exists, so the state goes
    // straight to Running without passing through Built.
    master->BuildDsp(currentDescription_.get(), savedPresets);
    state.exchange(Running);
    engineRunning_.store(true);
    return true;
}

void SynthRuntime_editor::startAudioThread()
{
    if (threadActive_.load() || !master)
        return;
    if (audioThread_.joinable())
        audioThread_.join();
    stopped_.store(false);
    // Set before the thread exists, because the thread clears it at its end; setting it afterwards
    // could mark a thread that has already finished as active.
    threadActive_.store(true);
    try
    {
        audioThread_ = std::thread([this] { threadBody(); });
    }
    catch (...)
    {
        // No thread was started, so the flag is taken back; otherwise stopEngine would wait for an
        // end that never comes.
        threadActive_.store(false);
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "cannot start the audio thread");
    }
    pthread_setname_np(audioThread_.native_handle(), "Wirebench Audio"); // 15 bytes at most
    hung_ = false;
}

void SynthRuntime_editor::stopEngine()
{
    if (!threadActive_.load())
    {
        if (audioThread_.joinable())
            audioThread_.join();
        // If master still exists, the engine was prepared but never ran, so there is no "done" to
        // deliver.
        if (!doneReceived_ && !master)
            serviceGuiQueues(); // a "done" still in the queue is the application's
        return;
    }
    requests_.fetch_or(requestStop);
    // After one wait that ran out, further calls only repeat the request instead of blocking the
    // main thread again. startAudioThread clears the mark.
    if (hung_)
        return;
    // Waits in steps of 10 ms, at most stopWaitLimit of them, and runs the host's timer work in
    // between so that it does not stand still.
    for (int32_t i = 0; i < stopWaitLimit && threadActive_.load(); ++i)
    {
        if (host_)
            host_->RunTimerWork();
        if (waitForAudioThreadEnd(std::chrono::milliseconds(10)))
            break;
    }
    // On a timeout nothing is joined or cleared, since the thread may still be using the engine
    // and the client lists.
    if (threadActive_.load())
    {
        if (host_)
            host_->ShowRuntimeMessage(L"Sound Engine not responding. Please Save and Exit", L"", 0x30);
        hung_ = true;
        return;
    }
    audioThread_.join();
    // The thread publishes "done" before it clears threadActive_, so after the join the message
    // can be delivered here, unless it was already.
    if (!doneReceived_)
        serviceGuiQueues();
    toGuiClients_.clear();
    // Values still waiting go with the next engine's description instead.
    toDspClients_.clear();
}

void SynthRuntime_editor::discardEngine()
{
    if (threadActive_.load())
        return; // the audio thread owns them now
    if (buildThread.joinable())
        buildThread.join();
    master.reset();
    ioManager_.reset();
    toGuiClients_.clear();
    toDspClients_.clear();
    engineRunning_.store(false);
}

void SynthRuntime_editor::ClearEngineState()
{
    if (threadActive_.load())
        return;
    latencyMap.clear();
    // Both descriptions go, so the next engine is built from one set after this call.
    currentDescription_.reset();
    delete pendingDescription_.exchange(nullptr);
}

int32_t SynthRuntime_editor::sendMessageToAudio(int32_t handle, int32_t messageId, int32_t size, const void* bytes)
{
    // The header takes 20 bytes, so a payload of 8 needs 28 free. Checking for the whole message
    // first means it is queued entirely or not at all.
    if (!engineRunning_.load() || stopped_.load() || size < 0 || queToDsp_.freeSpace() < size + 20)
        return -1;
    // The third field is the length of what follows it, the message id, the size and the payload:
    // 8 bytes of payload give 16.
    const int32_t header[5] = {handle, fourCharCode("sdk"), size + 8, messageId, size};
    queToDsp_.pushData(sizeof(header), header);
    if (size > 0)
        queToDsp_.pushData(size, bytes);
    // Published only when header and payload are both in, so the reader does not meet half a
    // message.
    queToDsp_.publish();
    return 0;
}

void SynthRuntime_editor::serviceGuiQueues()
{
    // Serves both directions in one call: waiting values go towards the engine, then the engine's
    // messages go to the host through GuiReceiver.
    toDspClients_.sendWaitingClients(queToDsp_, 100000);
    GuiReceiver receiver(*this);
    queToGui_.deliverMessages(receiver);
}

// ---------------------------------------------------------------------------------------------
// Audio thread

void SynthRuntime_editor::threadBody()
{
    stopped_.store(false);
    // The fixed seed makes the random sequence the same in each deterministic run.
    wbSrand(deterministic_.load() ? 0u : static_cast<unsigned int>(std::time(nullptr)));
    startEngine();
    // The thread stays in this call while the engine plays; everything after it is teardown.
    ioManager_->run();
    ioManager_->stop();
    // A rebuild may still be under way and works on master, so it has to finish before master is
    // freed.
    if (buildThread.joinable())
        buildThread.join();

    // Everything of this run is freed before "done" says so.
    ioManager_.reset();
    toGuiClients_.clear();
    master.reset();
    currentDescription_.reset();
    delete pendingDescription_.exchange(nullptr);
    engineRunning_.store(false);

    const int32_t done[3] = {applicationHandle, doneId, 0};
    queToGui_.pushData(sizeof(done), done);
    queToGui_.publish();
    {
        // Under the lock, so a wait that has just found the thread active cannot miss the signal.
        std::lock_guard lock(threadEndMutex_);
        threadActive_.store(false);
    }
    threadEnded_.notify_all();
}

bool SynthRuntime_editor::waitForAudioThreadEnd(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(threadEndMutex_);
    // The condition covers a thread that ended before the wait began as well as wake-ups without a
    // signal. False means that the time ran out with the thread still active.
    return threadEnded_.wait_for(lock, timeout, [this] { return !threadActive_.load(); });
}

void SynthRuntime_editor::startEngine()
{
    // Called when the thread starts and again after each rebuild, because a new master has not
    // been given the starting tempo, time signature and render mode.
    master->Resume();
    HostTimeInfo info;
    info.tempo = 120.0;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    info.flags = 2;
    master->SetHostTime(info);
    master->SetHostControlOnAutomators(offlineRenderModeHostControl, device_->IsPaced() ? 0 : 2);
}

void SynthRuntime_editor::silence(int32_t sampleFrames, float** outputs, int32_t outputCount)
{
    // A null output array, or a null channel in it, is skipped.
    for (int32_t i = 0; i < outputCount; ++i)
        if (outputs && outputs[i])
            std::fill(outputs[i], outputs[i] + sampleFrames, 0.0f);
}

void SynthRuntime_editor::applyRequests()
{
    // The exchange reads and clears the bits in one step, so a request made meanwhile is kept for
    // the next block. Stop wins over rebuild, and a rebuild asked for together with it is dropped.
    const int32_t requests = requests_.exchange(0);
    if (requests & requestStop)
        master->RequestStop();
    else if (requests & requestRebuildBit)
        master->RequestRebuild();
}

void SynthRuntime_editor::process(int32_t sampleFrames, float** inputs, float** outputs, int32_t inputCount,
                                  int32_t outputCount)
{
    // Module code may call into libraries that throw; nothing may leave the audio thread. The run
    // ends as failed and the rest is silence.
    try
    {
        processBlock(sampleFrames, inputs, outputs, inputCount, outputCount);
    }
    catch (const std::exception& error)
    {
        haltAfterFault(utf8ToWide(error.what()));
        // The block may be half written when the exception arrives, so the whole of it is
        // overwritten.
        silence(sampleFrames, outputs, outputCount);
    }
    catch (...)
    {
        haltAfterFault(L"unknown error");
        silence(sampleFrames, outputs, outputCount);
    }
}

void SynthRuntime_editor::processBlock(int32_t sampleFrames, float** inputs, float** outputs, int32_t inputCount,
                                       int32_t outputCount)
{
    switch (state.load())
    {
    case Silent:
    case Halted:
        silence(sampleFrames, outputs, outputCount);
        return;
    case Built:
        // For a paced device the build ran on buildThread, which has nothing left to do once it
        // has stored Built. For others it ran inline and there is no thread to join.
        if (buildThread.joinable())
            buildThread.join();
        state.exchange(Running);
        // The presets collected by restart() go into the new master once and are then cleared. The
        // break below lets this same block already play.
        master->RestoreContainerPresets(savedPresets);
        savedPresets.clear();
        startEngine();
        break;
    case Running:
        break;
    case BuildFailed:
        if (buildThread.joinable())
            buildThread.join();
        if (master)
            master->SetState(WbAudioMaster::stopped);
        stopped_.store(true);
        silence(sampleFrames, outputs, outputCount); // a failed engine makes no sound
        return;
    case RestartRequested:
        // This block stays silent even when the build runs inline; its result is taken up by the
        // next block.
        restart();
        silence(sampleFrames, outputs, outputCount);
        return;
    default:
        return;
    }
    // Requests are looked at only when the engine is about to play, so bits set during a rebuild
    // wait until it is over.
    applyRequests();
    master->ProcessHostBlock(sampleFrames, inputs, outputs, inputCount, outputCount);
    progress_.fetch_add(1);
}

void SynthRuntime_editor::haltAfterFault(const std::wstring& what)
{
    const std::wstring reason = L"The audio engine stopped: " + what;
    writeMessageBox(queToGui_, reason, 0);
    ReportRunFailure(reason);
    if (master)
        master->SetState(WbAudioMaster::stopped);
    // Later blocks take the Halted case and get silence, so the engine that threw is not entered
    // again.
    state.store(Halted, std::memory_order_release);
    stopped_.store(true);
}

void SynthRuntime_editor::restart()
{
    toGuiClients_.clear();
    // Read before Close(), so the test below sees why the engine ended, whatever closing does to
    // the state.
    const int32_t masterState = master->GetState();
    master->Close();
    if (masterState != WbAudioMaster::rebuildRequested)
    {
        master->SetState(WbAudioMaster::stopped);
        state.store(Halted, std::memory_order_release);
        stopped_.store(true);
        return;
    }
    // A new description makes the old latencies and pin defaults obsolete. Without one the same
    // description is built again, and the presets are fetched from the old master before it is
    // replaced below.
    if (TiXmlDocument* fresh = pendingDescription_.exchange(nullptr))
    {
        currentDescription_.reset(fresh);
        latencyMap.clear();
        pinDefaultMap_.clear();
    }
    else
    {
        savedPresets.clear();
        master->CollectContainerPresets(savedPresets, false);
    }
    // ioManager_ outlives the old master, so it must let go of that engine's modules before they
    // are freed.
    ioManager_->forgetIoModules();
    // Has to come before the build starts: set afterwards, it could overwrite the Built or
    // BuildFailed stored by the build thread, and the engine would stay silent.
    state.exchange(Silent);
    master = std::make_unique<WbAudioMaster>(static_cast<float>(device_->GetSampleRate()), this, engineMode_);
    master->SetHostBlockSize(device_->GetBlockSize());
    // A paced device keeps asking for blocks, so the build runs beside them while processBlock
    // answers with silence. Without pacing the audio thread can simply do the build itself.
    if (device_->IsPaced())
        buildThread = std::thread([this] { buildTask(); });
    else
        buildTask();
}

void SynthRuntime_editor::buildTask()
{
    BuildResult result = master->TryBuildDsp(currentDescription_.get(), savedPresets);
    progress_.fetch_add(1); // a long rebuild is not a stall
    if (result.ok)
    {
        // Done before Built is stored, because from that moment the audio thread may use master.
        // The release store makes these writes visible to it.
        master->ApplyPinDefaults(pinDefaultMap_);
        state.store(Built, std::memory_order_release);
        return;
    }
    // Copied before BuildFailed is stored, so a thread that sees that state finds the trace
    // complete.
    if (result.feedbackTrace)
        lastFeedbackTrace_ = *result.feedbackTrace;
    state.store(BuildFailed, std::memory_order_release);
}

void SynthRuntime_editor::requestRestart()
{
    // Only halts the sound here and leaves the restart to the host; without a host the engine
    // stays halted.
    state.store(Halted, std::memory_order_release);
    stopped_.store(true);
    if (host_)
        host_->RequestRuntimeRestart();
}

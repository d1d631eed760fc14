// The engine master: construction, the build from the DSP description, start and close, block
// processing, requests, and the reports to the editor.

#include "engine/WbAudioMaster.h"

#include "platform/FileBytes.h"

#include "core/NumberText.h"
#include "core/QueMessage.h"
#include "core/TextEncoding.h"
#include "core/my_input_stream.h"
#include "engine/AudioWaveMonitor.h"
#include "engine/FeedbackTrace.h"
#include "engine/IDspPatchManager.h"
#include "engine/ISpecialIoModule.h"
#include "engine/IWbShellDsp.h"
#include "engine/UPlug.h"
#include "engine/WbException.h"
#include "engine/gmpi/SnapshotTimer.h"
#include "engine/ug_container.h"
#include "engine/ug_gmpi.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/ProgramFolders.h"
#include "platform/DenormalFlushScope.h"
#include "platform/FileBytes.h"
#include "platform/ReadBounds.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <tinyxml.h>
#include <tinyxml2.h>

namespace
{
// A whole decimal integer, blanks around it allowed; nothing else.
bool parseInt64(const char* text, int64_t& value)
{
    if (!text)
        return false;
    // strtoll sets errno on overflow and does not clear it on success, so a stale ERANGE from
    // earlier would reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    // "12 " is accepted and "12a" is not. On failure value keeps what the caller put in it.
    if (*end != '\0')
        return false;
    value = parsed;
    return true;
}
} // namespace

SnapshotConfig readSnapshotConfig(const std::filesystem::path& file)
{
    SnapshotConfig config;
    // Read once, as a regular file only: something else of that name still counts as there.
    std::string bytes;
    int error = 0;
    const bool read = wb::platform::readFileBytes(file.string(), bytes, error, wb::platform::snapshotSettingsBound);
    // A missing file is the one case that counts as absent. An unreadable or malformed one still
    // returns with exists set and the default timestamp.
    if (!read && (error == ENOENT || error == ENOTDIR))
        return config;
    config.exists = true;
    tinyxml2::XMLDocument document;
    if (!read || document.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS)
        return config;
    const tinyxml2::XMLElement* root = document.RootElement();
    const tinyxml2::XMLElement* timestamp = root ? root->FirstChildElement("SnapshotTimestamp") : nullptr;
    int64_t value = -1;
    if (timestamp && parseInt64(timestamp->GetText(), value))
        config.timestamp = value;
    return config;
}

int32_t oversamplingFactor(int32_t requested, float masterRate, float containerRate)
{
    if (requested <= 1)
        return 0;
    int64_t factor = requested;
    // Applies to a container running at the master's rate. Requested 4 at 96000 Hz: the limit is
    // 200000, 384000 is above it and 192000 is not, so the factor is 2. Requested 2 at 192000 Hz
    // drops to 1, which is returned as 0, no oversampling.
    if (masterRate == containerRate)
    {
        // Oversampling beyond 50 kHz per requested step buys nothing: fewer steps at high rates.
        const auto rate = static_cast<int64_t>(masterRate);
        while (rate * factor > static_cast<int64_t>(requested) * 50000 && factor > 1)
            factor >>= 1;
    }
    factor = std::min<int64_t>(factor, maxOversampling);
    return factor >= 2 ? static_cast<int32_t>(factor) : 0;
}

int32_t internalBlockSize(int32_t hostBlockSize)
{
    const int32_t b = hostBlockSize;
    if (b < 1)
        return 0;
    if (b < 96)
        return b;
    // The largest number of pieces that keeps them at 96 frames or more. The loop goes down from
    // there to the first count that divides the block evenly: for 512, 5 fails and 4 fits, giving
    // 128. A count of 1 fits at the latest, so the result divides the host block exactly.
    const int32_t c0 = b / 96;
    int32_t size = b;
    for (int32_t c = c0; c >= 1; --c)
        if (b % c == 0)
        {
            size = b / c;
            break;
        }
    // Now more and smaller pieces are tried, down to as far below 96 as the first size lay above
    // it, but not under 30. For 190 the first size is 190 and m is 30, so two pieces of 95 win.
    const int32_t m = std::max(192 - size, 30);
    const int32_t f = b / m;
    for (int32_t c = c0 + 1; c <= f - 1; ++c)
        if (b % c == 0)
        {
            size = b / c;
            break;
        }
    return size;
}

// ---------------------------------------------------------------------------------------------
// Construction

WbAudioMaster::WbAudioMaster(float rate, IWbShellDsp* owner, int32_t engineMode) : AudioMasterBase(rate, owner)
{
    std::filesystem::path configFile = toFileSystemPath(BundleInfo::instance().getBundleFolder());
    configFile.replace_extension("xml");
    const SnapshotConfig config = readSnapshotConfig(configFile);
    snapshotTimestamp = config.timestamp;
    // The file's presence alone switches this on, even when no timestamp could be read from it.
    if (config.exists && shell)
        shell->SetDeterministic();

    // Registered like a module, so that FindModule finds the master under masterHandle and
    // onQueMessage can deliver messages to it.
    RegisterModule(this, masterHandle);
    handle = masterHandle;

    // At 48000 Hz mode 1 allows 2400 samples and mode 2 allows 48000; other modes keep the default
    // limit.
    if (engineMode == 1)
        latencyLimit = static_cast<int32_t>(sampleRate * 0.05f);
    else if (engineMode == 2)
        latencyLimit = static_cast<int32_t>(sampleRate);
}

WbAudioMaster::~WbAudioMaster()
{
    // Modules go first: they may still reach the master while they are freed.
    waveMonitor.reset();
    topContainer.reset();
}

bool WbAudioMaster::SetHostBlockSize(int32_t hostBlockSize)
{
    if (hostBlockSize < 1)
        return false;
    blockSize = internalBlockSize(hostBlockSize);
    // The number of internal blocks in 40 ms, rounded: 128 frames at 48000 Hz give 15.5, cut to
    // 15. It is at least 1, or nextAccountingClock would not move on.
    const float period = (0.04f / static_cast<float>(blockSize)) * sampleRate + 0.5f;
    accountingPeriod = std::max(static_cast<int32_t>(period), 1);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Build

void WbAudioMaster::BuildDsp(TiXmlDocument* description, const ContainerPresets& presets)
{
    TiXmlElement* document = description ? description->FirstChildElement("Document") : nullptr;
    TiXmlElement* dsp = document ? document->FirstChildElement("DSP") : nullptr;
    TiXmlElement* top = dsp ? dsp->FirstChildElement() : nullptr;
    // A description without this nesting builds nothing and raises no error.
    if (!top)
        return;

    Module_Info* type = ModuleRegistry::instance().findModule(L"Container");
    ug_base* module = type ? type->createDspModule() : nullptr;
    auto* container = dynamic_cast<ug_container*>(module);
    if (!container)
    {
        // Nothing owns the module yet, so it is freed before the throw. Once topContainer holds
        // the container, a later throw leaves the partly built tree in its ownership.
        delete module;
        throw WbException(0, 0, 0, L"The module type \"Container\" has no engine part.");
    }
    topContainer.reset(container);
    container->patchManagerContainer = container;
    container->SetupFromXml(this, top);
    // The patch manager has to come before the contents: the voice counts are read from it and the
    // container's parameters are bound through it before BuildFromXml runs.
    container->CreatePatchManager(top->FirstChildElement("PatchManager"), presets);
    IDspPatchManager* manager = container->GetPatchManager();
    if (!manager)
        throw WbException(0, 0, 0, L"The top container has no patch manager.");

    if (container->polyphonic)
    {
        container->SetVoiceReserve(manager->GetHostControlValue(22, container->handle, 3));
        container->SetPolyphony(manager->GetHostControlValue(21, container->handle, 6));
    }
    manager->BindContainerParameters(container);
    BuildFromXml(container, container, top, container, presets);
    container->EnsurePatchAutomator();

    // A negative timestamp means that none was configured. The timer is added before the two
    // PostBuildStuff passes, so the container already holds it when they run.
    if (snapshotTimestamp >= 0)
    {
        Module_Info* timerType = ModuleRegistry::instance().findModule(L"WB Snapshot Timer");
        ug_base* timer = timerType ? timerType->createDspModule() : nullptr;
        if (auto* host = dynamic_cast<ug_gmpi*>(timer))
        {
            if (auto* snapshot = dynamic_cast<gmpi::SnapshotTimer*>(host->processor()))
                snapshot->timestamp = snapshotTimestamp;
            container->AddUG(timer);
            timer->SetupDynamic();
        }
        else
        {
            delete timer;
        }
    }

    container->PostBuildStuff(true);
    container->PostBuildStuff_pass2();
}

BuildResult WbAudioMaster::TryBuildDsp(TiXmlDocument* description, const ContainerPresets& presets)
{
    // Turns the exceptions of BuildDsp into a result. A feedback trace is moved in whole; other
    // failures are reduced to a message text.
    BuildResult result;
    try
    {
        BuildDsp(description, presets);
        return result;
    }
    catch (FeedbackTrace& trace)
    {
        result.feedbackTrace = std::make_unique<FeedbackTrace>(std::move(trace));
    }
    catch (const WbException& e)
    {
        result.error = e.message;
    }
    catch (const std::exception& e)
    {
        result.error = utf8ToWide(e.what());
    }
    catch (...)
    {
        // Module code may throw anything; the build has failed all the same.
        result.error = L"The engine could not be built: unknown error.";
    }
    result.ok = false;
    return result;
}

void WbAudioMaster::ApplyPinDefaults(const PinDefaultMap& defaults)
{
    for (const auto& [key, text] : defaults)
    {
        // The key packs the module handle into the upper 32 bits and the plug index into the
        // lower: 0x500000002 means module 5, plug 2. Entries whose module or plug is not found are
        // skipped.
        const auto moduleHandle = static_cast<int32_t>(static_cast<uint64_t>(key) >> 32);
        const auto plugIndex = static_cast<int32_t>(static_cast<uint32_t>(key));
        auto* module = dynamic_cast<ug_base*>(FindModule(moduleHandle));
        if (UPlug* plug = module ? module->GetPlug(plugIndex) : nullptr)
            plug->SetValueFromEditor(text);
    }
}

// ---------------------------------------------------------------------------------------------
// Start and close

int32_t WbAudioMaster::Resume()
{
    wb::platform::DenormalFlushScope flushDenormals;
    // While the state is starting, RequestRebuild finds no running state to replace and does
    // nothing.
    state_.store(starting);
    running_.store(true);
    audioMaster = this;
    clock = 0;
    // With nextAccountingClock equal to sampleClock, the first block calls AccountCpu. The
    // watchdog countdown of 0 likewise makes the first host block send a watchdog message.
    sampleClock = subBlockEnd = blockStartClock = nextAccountingClock = 0;
    currentModule = nullptr;
    watchdogCountdown = 0;
    for (RunListEntry& entry : runList)
        entry.setAsleep(true);
    AllocateAudioBuffers();
    if (topContainer)
    {
        topContainer->audioMaster = this;
        topContainer->Open();
    }
    SortExecutionList(runList, lateList);
    ArrangeGroups();
    cycleRate.Start();
    state_.store(running);
    return 0;
}

void WbAudioMaster::AllocateAudioBuffers()
{
    // Rounded up to a multiple of four floats, and at least four: 95 frames take 96, 128 stay 128.
    const size_t stride = static_cast<size_t>(std::max(4, (blockSize + 3) & ~3));

    // A plug may have been registered twice; it gets one buffer.
    std::vector<UPlug*> outputs = audioOutputs;
    // std::unique removes neighbours only, so this sort by address brings equal pointers together.
    // The second sort lays the buffers out by module sort order, then by plug index.
    std::sort(outputs.begin(), outputs.end());
    outputs.erase(std::unique(outputs.begin(), outputs.end()), outputs.end());
    std::sort(outputs.begin(), outputs.end(),
              [](const UPlug* a, const UPlug* b)
              {
                  if (a->owner->sortOrder != b->owner->sortOrder)
                      return a->owner->sortOrder < b->owner->sortOrder;
                  if (a->index != b->index)
                      return a->index < b->index;
                  return a < b;
              });

    // One allocation holds a shared block per constant value, followed by one per output. The
    // plugs are given raw pointers into it, so it must not be resized without assigning them
    // again.
    bufferPool.assign((outputs.size() + constantValues.size()) * stride, 0.0f);
    float* block = bufferPool.data();
    for (const ConstantValue& constant : constantValues)
    {
        std::fill(block, block + blockSize, constant.value);
        for (UPlug* plug : constant.plugs)
            if (!(plug->flags & PF_OWNS_STORAGE)) // a value set since keeps its own buffer
                plug->SetBufferForAll(block);
        block += stride;
    }
    for (UPlug* plug : outputs)
    {
        if (!(plug->flags & PF_OWNS_STORAGE))
            plug->SetBufferForAll(block);
        // Stepped over even when the plug keeps its own storage, in line with the size computed
        // above.
        block += stride;
    }
}

void WbAudioMaster::Close()
{
    if (topContainer)
        topContainer->Close();
    running_.store(false);
}

// ---------------------------------------------------------------------------------------------
// Blocks

void WbAudioMaster::ProcessHostBlock(int32_t frames, float** inputs, float** outputs, int32_t inputCount,
                                     int32_t outputCount)
{
    // Without a block size the loop below would make no progress.
    if (frames < 1 || blockSize < 1)
        return;
    wb::platform::DenormalFlushScope flushDenormals;
    if (specialAudioOut)
        specialAudioOut->SetIoBuffers(outputs, outputCount);
    if (specialAudioIn)
        specialAudioIn->SetIoBuffers(inputs, inputCount);

    // The block's time from the cycle counter: the steady clock costs far more per read.
    const uint64_t started = wb::platform::readCycleCounter();
    // Until other work runs, the block's start also starts the first module's time: a counter read
    // costs as much as a small module.
    bool startCurrent = true;
    // Requests are served between host blocks, before the modules run. Their time must not be
    // charged to the first module, hence the fresh counter read.
    if (requestsPending_.load())
    {
        ServiceRequests();
        startCurrent = false;
    }

    const int32_t size = blockSize;
    // Internal blocks carry on across host calls. With size 128 and 100 frames per call, the first
    // call runs 100 at offset 0; the second runs 28 at offset 100, then 72 of a new block at
    // offset 0.
    int64_t boundary = blockStartClock + size;
    int32_t remaining = frames;
    while (remaining > 0)
    {
        auto left = static_cast<int32_t>(boundary - sampleClock);
        if (left == 0)
        {
            blockStartClock = boundary;
            boundary += size;
            left = size;
        }
        // The due clock lies a whole number of internal blocks ahead, and the loop stops at each
        // block start, so the equality test cannot miss it.
        if (sampleClock == blockStartClock && sampleClock == nextAccountingClock)
        {
            AccountCpu();
            nextAccountingClock = sampleClock + static_cast<int64_t>(size) * accountingPeriod;
            startCurrent = false;
        }
        const int32_t n = std::min(left, remaining);
        if (n > 0)
        {
            const auto offset = static_cast<int32_t>(sampleClock - blockStartClock);
            subBlockEnd = sampleClock + n;
            ProcessModules(offset, n, startCurrent ? started : wb::platform::readCycleCounter());
            startCurrent = false;
            if (waveMonitor)
                waveMonitor->Process(offset, n);
            currentModule = nullptr;
            sampleClock += n;
            remaining -= n;
        }
    }

    SendWatchdog(frames);
    ReportBlockTiming(static_cast<int64_t>(static_cast<double>(wb::platform::readCycleCounter() - started) *
                                           cycleRate.NanosecondsPerCycle()));
}

void WbAudioMaster::ServiceRequests()
{
    // Cleared before the separate flags are taken. The request methods below set their own flag
    // first and this one after it, so a request that arrives meanwhile is picked up now or in the
    // next block.
    requestsPending_.store(false);
    if (stopRequested_.exchange(false))
    {
        if (specialAudioOut)
            specialAudioOut->StartFade(true); // the output asks for the restart once it is silent
        else
            RequestEngineRestart();
    }
    if (latencyChanged_.exchange(false))
        if (LatencyMap* latencies = shell ? shell->GetLatencyMap() : nullptr)
            for (const auto& [moduleHandle, latency] : *latencies)
            {
                // One module whose own latency differs from the shell's map is enough to ask for a
                // rebuild, so the search ends there.
                auto* module = dynamic_cast<ug_base*>(FindModule(moduleHandle));
                if (module && module->ownLatency != latency)
                {
                    shell->RequestEngineRebuild();
                    break;
                }
            }
    if (snapshotRequested_.exchange(false))
        WriteSnapshot();
}

// ---------------------------------------------------------------------------------------------
// Requests

void WbAudioMaster::RequestRebuild()
{
    // Accepted from the running state alone, so a repeated request, or one made during a stop,
    // changes nothing.
    int32_t expected = running;
    if (!state_.compare_exchange_strong(expected, rebuildRequested))
        return;
    stopRequested_.exchange(true);
    requestsPending_.store(true);
}

void WbAudioMaster::RequestStop()
{
    int32_t current = state_.load();
    while (current != stopped)
    {
        // On failure current is reloaded with the state found, and the loop tries again until it
        // succeeds or the engine has stopped. A stop also replaces a rebuild request that is still
        // waiting.
        if (state_.compare_exchange_weak(current, stopRequested))
        {
            stopRequested_.exchange(true);
            requestsPending_.store(true);
            return;
        }
    }
}

void WbAudioMaster::RequestRestart()
{
    // With an audio output the stop goes through ServiceRequests, which starts the fade. Without
    // one there is nothing to fade, and the restart is asked for directly.
    if (specialAudioOut)
    {
        RequestStop();
        return;
    }
    state_.store(stopRequested);
    RequestEngineRestart();
}

void WbAudioMaster::RequestSnapshot()
{
    snapshotRequested_.exchange(true);
    requestsPending_.store(true);
}

// ---------------------------------------------------------------------------------------------
// Reports

gmpi::hosting::IWriteableQue* WbAudioMaster::QueToGui()
{
    return shell ? shell->GetQueToGui() : nullptr;
}

void WbAudioMaster::SendWatchdog(int32_t frames)
{
    if (shell)
        shell->ServiceQueToGui(frames);
    watchdogCountdown -= frames;
    if (watchdogCountdown >= 0)
        return;
    // Half a second in frames: 24000 at 48000 Hz. It is restarted before the queue is checked, so
    // a message that finds no room is skipped, not retried in the next block.
    watchdogCountdown = static_cast<int32_t>(sampleRate) / 2;
    if (auto* queue = QueToGui(); queue && queue->freeSpace() > messageHeaderSize)
    {
        const int32_t header[3] = {masterHandle, fourCharCode("wdog"), 0};
        queue->pushData(sizeof(header), header);
        queue->publish();
    }
}

void WbAudioMaster::ReportBlockTiming(int64_t nanoseconds)
{
    blockTimes[blockTimeCount++] = static_cast<uint16_t>(nanoseconds & 0xffff);
    if (blockTimeCount < 16)
        return;
    // Restarted before the queue is checked: when there is no room, these sixteen times are
    // dropped and a new set begins.
    blockTimeCount = 0;
    auto* queue = QueToGui();
    // The header takes 12 bytes and sixteen 16-bit times take 32, together 44; the test asks for
    // one byte more.
    if (!queue || queue->freeSpace() < 45)
        return;
    const int32_t header[3] = {masterHandle, fourCharCode("cput"), static_cast<int32_t>(sizeof(blockTimes))};
    queue->pushData(sizeof(header), header);
    queue->pushData(sizeof(blockTimes), blockTimes);
    queue->publish();
    ReportMonitoredPlug();
}

void WbAudioMaster::ReportMonitoredPlug()
{
    if (!monitoredPlug || monitoredPlug->datatype == DT_FSAMPLE)
        return;
    // An input is read through its first connection. An unconnected input has no source and is not
    // reported.
    UPlug* source = monitoredPlug->direction == DR_OUT
                        ? monitoredPlug
                        : (monitoredPlug->connections.empty() ? nullptr : monitoredPlug->connections.front());
    auto* queue = QueToGui();
    if (!source || !queue)
        return;
    const int32_t moduleHandle = monitoredPlug->owner->handle;

    if (monitoredPlug->datatype == DT_ENUM)
    {
        const int32_t value = source->valuePtr ? source->Value<int16_t>() : 0;
        gmpi::hosting::writeQueMessage(*queue, moduleHandle, fourCharCode("hvse"), &value, sizeof(value));
        return;
    }

    std::string text = "??";
    if (source->valuePtr)
        switch (source->datatype)
        {
        case DT_TEXT:
            text = wideToUtf8(source->Value<std::wstring>());
            break;
        case DT_DOUBLE:
            text = formatDisplayNumber(source->Value<double>());
            break;
        case DT_FLOAT:
            text = formatDisplayNumber(source->Value<float>());
            break;
        case DT_BOOL:
            text = source->Value<uint8_t>() ? "true" : "false";
            break;
        case DT_INT:
            text = std::to_string(source->Value<int32_t>());
            break;
        case DT_INT64:
            text = std::to_string(source->Value<int64_t>());
            break;
        case DT_STRING_UTF8:
            text = source->Value<std::string>();
            break;
        default:
            break;
        }
    // The payload is a 4-byte length and then the text without a terminator: "true" gives 4 + 4 =
    // 8 bytes.
    std::string payload(4 + text.size(), '\0');
    const auto count = static_cast<int32_t>(text.size());
    std::memcpy(payload.data(), &count, 4);
    std::memcpy(payload.data() + 4, text.data(), text.size());
    gmpi::hosting::writeQueMessage(*queue, moduleHandle, fourCharCode("hvsv"), payload.data(),
                                   static_cast<int32_t>(payload.size()));
}

// ---------------------------------------------------------------------------------------------
// Messages and events

bool WbAudioMaster::onQueMessage(int32_t targetHandle, int32_t msgId, gmpi::hosting::my_input_stream& stream,
                                 int32_t length)
{
    // The master's own handle leads to OnUiMsg below. For an unknown handle the stream is left
    // unread.
    dsp_msg_target* target = FindModule(targetHandle);
    if (!target)
        return false;
    target->OnUiMsg(msgId, stream, length);
    return true;
}

void WbAudioMaster::OnUiMsg(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length)
{
    // Twelve bytes hold the three 32-bit words read below: module handle, reply handle and plug
    // index.
    if (msgId != fourCharCode("hvsc") || length < 12)
        return;
    int32_t words[3];
    stream.read(words, sizeof(words));
    WatchPlug(words[0], words[1], words[2]);
}

void WbAudioMaster::WatchPlug(int32_t moduleHandle, int32_t replyHandle, int32_t plugIndex)
{
    // The previous watch ends first, so a negative index or an unknown plug simply stops the
    // watching.
    monitoredPlug = nullptr;
    waveMonitor.reset();
    if (plugIndex < 0)
        return;
    auto* module = dynamic_cast<ug_base*>(FindModule(moduleHandle));
    UPlug* plug = module ? module->GetPlug(plugIndex) : nullptr;
    if (!plug)
        return;
    monitoredPlug = plug;
    // An audio plug gets a monitor that ProcessHostBlock feeds; the other types are polled by
    // ReportMonitoredPlug.
    if (plug->datatype == DT_FSAMPLE)
        waveMonitor =
            std::make_unique<AudioWaveMonitor>(plug, replyHandle, static_cast<int32_t>(sampleRate), QueToGui());
}

void WbAudioMaster::HandleEvent(EngineEvent* e)
{
    if (e->eventType != UET_DEFERRED_CALL)
        return;
    MasterCall routine = nullptr;
    // The event carries the routine's address as raw bytes starting at parm2. They are copied into
    // a real function pointer before the call, and a null one is ignored.
    std::memcpy(&routine, &e->parm2, sizeof(routine));
    if (routine)
        routine(this, e);
}

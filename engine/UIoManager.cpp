/*
 * Carries one engine run between the audio device, the MIDI driver and the client that renders.
 * openDriver comes first, then the MIDI settings and module registrations; run then sets MIDI up,
 * starts the device and enters its loop. blockStep is the heartbeat: it fires the calls due at the
 * sample clock, lets the client render and moves the clock on. Incoming MIDI arrives on the
 * driver's thread and meets the rest through atomics. Trouble is told through onMessage and mostly
 * by the device's failed flag, which run checks before it enters the loop.
 */
#include "engine/UIoManager.h"

#include "core/NumberUtils.h"
#include "engine/AudioDriverClient.h"
#include "engine/IMidiDriver.h"
#include "engine/IO_base.h"
#include "engine/ISpecialIoModule.h"
#include "engine/MidiFifo.h"
#include "engine/ug_base.h"
#include "moduledb/Module_Info.h"

#include <algorithm>
#include <chrono>
#include <thread>

UIoManager::UIoManager()
{
    scheduled_.reserve(8); // the block step must not allocate
}

UIoManager::~UIoManager()
{
    if (!device_)
        return;
    // stop() clears opened_, so a device already stopped is just closed here; one whose Open
    // failed is closed without a stop.
    if (opened_)
        device_->Stop();
    device_->Close();
    // The device outlives this object and must not keep the pointer openDriver gave it.
    device_->SetIoManager(nullptr);
}

void UIoManager::report(const std::wstring& text)
{
    if (onMessage)
        onMessage(text);
}

bool UIoManager::openDriver(AudioDriverClient* client, IO_base* device, const std::wstring& driverName, bool flagA,
                            bool flagB)
{
    // Kept before any check, so that the destructor also closes and detaches a device that fails
    // to open.
    device_ = device;
    client_ = client;
    driverName_ = driverName;
    if (!device)
    {
        report(L"Audio Driver not Available : " + (driverName.empty() ? L"Default DirectSound Driver" : driverName));
        return false;
    }
    device->SetClient(client);
    device->SetIoManager(this);
    if (device->Open(driverName, flagA, flagB))
    {
        opened_ = true;
        return true;
    }
    report(device->GetErrorText());
    device->SetFailed(true);
    return false;
}

void UIoManager::setMidiDriver(IMidiDriver* driver, std::string inputDevices, std::string outputDevice)
{
    midiDriver_ = driver;
    midiInDeviceNames_ = std::move(inputDevices);
    midiOutDeviceName_ = std::move(outputDevice);
}

// "MIDI In": the first is kept, later ones are refused with a message. "Sound In": the same.
// "Sound Out": the first is kept; a second also stops the device. "MIDI Out": any number, each
// given the MIDI output function. Anything else is not the manager's.
int32_t UIoManager::registerIoModule(ug_base* module, ISpecialIoModule* io)
{
    // A module without a type yields an empty id, matches no kind and is answered with 0.
    const std::wstring id = module && module->moduleType ? module->moduleType->getId() : std::wstring();
    if (id == L"MIDI In")
    {
        if (midiInUsed)
        {
            report(L"You can't use more than 1 Live MIDI In Module, please delete one.");
            return 1;
        }
        midiInUsed = true;
        // If the interface is not a MIDI In, the queue stays null and MIDISetup opens the driver
        // without an input function.
        if (auto* midiIn = dynamic_cast<ISpecialIoModuleMidiIn*>(io))
            midiInQueue_.store(midiIn->GetMidiInQueue());
        return 1;
    }
    if (id == L"Sound In")
    {
        if (soundInUsed)
            report(L"You can't use more than 1 Sound In Module, please delete one.");
        soundInUsed = true;
        return 1;
    }
    if (id == L"Sound Out")
    {
        if (!soundOutUsed)
        {
            soundOutUsed = true;
            // The accepted Sound Out gets 0, the same answer as an unknown module; the other kinds
            // get 1, even when refused.
            return 0;
        }
        report(L"You have more than 1 Live Audio Out Module, delete all but one.");
        if (device_)
            device_->SetFailed(true);
        return 1;
    }
    if (id == L"MIDI Out")
    {
        ++midiOutCount;
        // The function holds this manager's pointer, so the module must not send after the manager
        // is gone.
        if (auto* midiOut = dynamic_cast<ISpecialIoModuleMidiOut*>(io))
            midiOut->SetMidiOutput([this](int64_t time, int32_t size, const uint8_t* bytes)
                                   { sendMidi(time, size, bytes); });
        return 1;
    }
    return 0;
}

void UIoManager::forgetIoModules()
{
    soundInUsed = soundOutUsed = midiInUsed = false;
    // The old engine's MIDI In goes with it: wait out a push the driver's thread may be making.
    midiInQueue_.store(nullptr);
    // receiveMidi raises the count before it reads the pointer: a push that still saw the old
    // queue is counted here, and a later one reads null.
    while (midiInputsRunning_.load() != 0)
        std::this_thread::yield();
}

void UIoManager::receiveMidi(int32_t milliseconds, int32_t size, const uint8_t* bytes)
{
    midiInputsRunning_.fetch_add(1);
    if (MidiFifo* queue = midiInQueue_.load())
    {
        const int32_t rate = device_ ? device_->GetSampleRate() : 0;
        // Added in 64 bits and clamped, since the conversion takes 32: an offset of 2147483000
        // plus 1000 ms becomes 2147483647 instead of wrapping.
        const int64_t ms = std::clamp<int64_t>(int64_t{midiInOffsetMs.load()} + milliseconds, INT32_MIN, INT32_MAX);
        const int64_t time = msToSamples(static_cast<int32_t>(ms), rate);
        queue->push(time, bytes, size); // a full queue drops the message
    }
    // Lowered after the push; any earlier, forgetIoModules could return while the queue is still
    // in use.
    midiInputsRunning_.fetch_sub(1);
}

void UIoManager::sendMidi(int64_t sampleTime, int32_t size, const uint8_t* bytes)
{
    // Without a driver or a device the message is dropped. Unlike in receiveMidi, no offset is
    // applied.
    if (midiDriver_ && device_)
        midiDriver_->send(samplesToMs(sampleTime, device_->GetSampleRate()), size, bytes);
}

int32_t UIoManager::MIDISetup()
{
    // No driver counts as success, so audio runs without MIDI.
    if (!midiDriver_)
        return 0;
    midiDriver_->setMessageFunction([this](const std::wstring& text) { report(text); });
    midiDriverValue = 0;
    IMidiDriver::InputFunction input;
    // Decided once per start: a MIDI In has to be registered by now for the driver to get an input
    // function.
    if (midiInQueue_.load())
        input = [this](int32_t milliseconds, int32_t size, const uint8_t* bytes)
        { receiveMidi(milliseconds, size, bytes); };
    const int32_t result = midiDriver_->open(midiInDeviceNames_, midiOutDeviceName_, device_, std::move(input));
    if (result != 0)
    {
        device_->SetFailed(true);
        return result;
    }
    if (midiDriver_->clearsTiming())
        midiTiming = 0;
    midiDriverValue = midiDriver_->getDriverValue();
    return 0;
}

int32_t UIoManager::syncPeriodFor(int32_t sampleRate, int32_t blockSize)
{
    if (blockSize < 1)
        return 1;
    // 44100 Hz with blocks of 512: 11025 / 512 gives 21 blocks, so 10752 samples. With blocks of
    // 16384 the quotient is 0 and one block is used.
    return std::max((sampleRate / 4) / blockSize, 1) * blockSize;
}

int32_t UIoManager::followPosition(int32_t followed, int32_t position)
{
    // From 1000, a position of 1012 gives 1001, 995 gives 999, and 1020 is taken over at once.
    int32_t d = position - followed;
    if (d >= 1 && d <= 19)
        d = 1;
    else if (d <= -1 && d >= -19)
        d = -1;
    return followed + d;
}

void UIoManager::start()
{
    followedPosition = 0;
    deviceSyncValue = device_->GetTimingValue();
    if (MIDISetup() != 0)
        return;
    startTime =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    syncPeriod = syncPeriodFor(device_->GetSampleRate(), device_->GetBlockSize());
    // Queued before the device starts, so the list is complete when the first block comes.
    schedule(syncPeriod, &UIoManager::midiSync);
    schedule(0, [](UIoManager&) {});
    if (!device_->Start())
    {
        report(device_->GetErrorText());
        device_->SetFailed(true);
        return;
    }
    if (midiDriver_)
        midiDriver_->start(startTime, &midiTiming);
}

void UIoManager::midiSync(UIoManager& manager)
{
    manager.followedPosition = followPosition(manager.followedPosition, manager.device_->GetSampleClock());
    if (manager.midiDriver_)
    {
        // The driver writes through a plain pointer, while its own thread reads the atomic; hence
        // the local copy, stored back afterwards.
        int32_t offset = manager.midiInOffsetMs.load();
        manager.midiDriver_->sync(manager.followedPosition, manager.deviceSyncValue, &manager.midiSyncWord,
                                  &manager.midiDriverValue, &offset, &manager.midiTiming);
        manager.midiInOffsetMs.store(offset);
    }
    // The clock still stands at this block's start, so syncs keep an exact period: 10752, 21504
    // and so on.
    manager.schedule(manager.clock + manager.syncPeriod, &UIoManager::midiSync);
}

void UIoManager::run()
{
    if (!device_)
        return;
    start();
    if (device_->IsFailed())
        return;
    device_->Run();
}

void UIoManager::blockStep(int32_t sampleFrames, float** inputs, float** outputs, int32_t inputCount,
                           int32_t outputCount)
{
    // Times are matched exactly, so a call must be scheduled for the start of a block to come; an
    // entry the clock has stepped over would also hold back the later ones.
    while (!scheduled_.empty() && scheduled_.back().time == clock)
    {
        // Copied and removed before it runs, because the call may schedule again, as midiSync
        // does, and so change the vector.
        const Call call = scheduled_.back().call;
        scheduled_.pop_back();
        call(*this);
    }
    if (client_)
        client_->process(sampleFrames, inputs, outputs, inputCount, outputCount);
    // Moved last, so that scheduled calls and the client both see the time of the block's first
    // sample.
    clock += sampleFrames;
}

void UIoManager::schedule(int64_t sampleTime, Call call)
{
    // Latest first; a call goes behind those of the same time added before it.
    auto at = std::find_if(scheduled_.begin(), scheduled_.end(),
                           [sampleTime](const Scheduled& s) { return s.time < sampleTime; });
    // Adding 200 to 300, 200, 100 puts it between 300 and the old 200; taken from the back, the
    // older one runs first.
    while (at != scheduled_.begin() && (at - 1)->time == sampleTime)
        --at;
    scheduled_.insert(at, {sampleTime, call});
}

void UIoManager::stop()
{
    if (device_)
        device_->Stop();
    if (midiDriver_)
        midiDriver_->stop();
    opened_ = false;
}

#include "engine/UIoManager.h"

#include "engine/AudioDriverClient.h"
#include "engine/IO_base.h"
#include "engine/ug_base.h"
#include "moduledb/Module_Info.h"

#include <algorithm>

UIoManager::UIoManager()
{
    scheduled_.reserve(8); // the block step must not allocate
}

UIoManager::~UIoManager()
{
    if (!device_)
        return;
    if (opened_)
        device_->Stop();
    device_->Close();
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

int32_t UIoManager::registerIoModule(ug_base* module)
{
    const std::wstring id = module && module->moduleType ? module->moduleType->getId() : std::wstring();
    if (id == L"MIDI In")
    {
        if (midiInUsed)
            report(L"You can't use more than 1 Live MIDI In Module, please delete one.");
        midiInUsed = true;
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
            return 0;
        }
        report(L"You have more than 1 Live Audio Out Module, delete all but one.");
        if (device_)
            device_->SetFailed(true);
        return 1;
    }
    if (id == L"MIDI Out")
    {
        ++midiOutCount; // any number; there is no MIDI device to send to
        return 1;
    }
    return 0;
}

void UIoManager::forgetIoModules()
{
    soundInUsed = soundOutUsed = midiInUsed = false;
}

int32_t UIoManager::syncPeriodFor(int32_t sampleRate, int32_t blockSize)
{
    if (blockSize < 1)
        return 1;
    return std::max((sampleRate / 4) / blockSize, 1) * blockSize;
}

int32_t UIoManager::followPosition(int32_t followed, int32_t position)
{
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
    syncPeriod = syncPeriodFor(device_->GetSampleRate(), device_->GetBlockSize());
    schedule(syncPeriod, &UIoManager::midiSync);
    schedule(0, [](UIoManager&) {});
    if (!device_->Start())
    {
        report(device_->GetErrorText());
        device_->SetFailed(true);
    }
}

void UIoManager::midiSync(UIoManager& manager)
{
    manager.followedPosition = followPosition(manager.followedPosition, manager.device_->GetSampleClock());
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
    while (!scheduled_.empty() && scheduled_.back().time == clock)
    {
        const Call call = scheduled_.back().call;
        scheduled_.pop_back();
        call(*this);
    }
    if (client_)
        client_->process(sampleFrames, inputs, outputs, inputCount, outputCount);
    clock += sampleFrames;
}

void UIoManager::schedule(int64_t sampleTime, Call call)
{
    // Latest first; a call goes behind those of the same time added before it.
    auto at = std::find_if(scheduled_.begin(), scheduled_.end(),
                           [sampleTime](const Scheduled& s) { return s.time < sampleTime; });
    while (at != scheduled_.begin() && (at - 1)->time == sampleTime)
        --at;
    scheduled_.insert(at, {sampleTime, call});
}

void UIoManager::stop()
{
    if (device_)
        device_->Stop();
    opened_ = false;
}

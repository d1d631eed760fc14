#include "support/engine/FakeAudioMaster.h"

#include "core/NumberUtils.h"
#include "core/TextEncoding.h"
#include "engine/EngineMessages.h"
#include "engine/SharedTableAllocation.h"
#include "engine/ug_base.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace wbtest
{
void MemoryQueue::pushData(int32_t count, const void* data)
{
    ASSERT_LE(count, freeSpace()) << "a writer must check the free space first";
    bytes.append(static_cast<const char*>(data), count);
}

std::vector<QueueMessage> readMessages(const MemoryQueue& queue)
{
    std::vector<QueueMessage> messages;
    size_t at = 0;
    while (at + 12 <= queue.published)
    {
        int32_t header[3];
        std::memcpy(header, queue.bytes.data() + at, sizeof(header));
        at += 12;
        messages.push_back({header[0], header[1], queue.bytes.substr(at, header[2])});
        at += header[2];
    }
    return messages;
}

std::vector<MessageBoxText> messageBoxes(const MemoryQueue& queue)
{
    std::vector<MessageBoxText> boxes;
    for (const auto& m : readMessages(queue))
    {
        if (m.id != fourCharCode("mbox") || m.payload.size() < 8)
            continue;
        int32_t count = 0;
        std::memcpy(&count, m.payload.data(), 4);
        int32_t style = 0;
        std::memcpy(&style, m.payload.data() + 4 + 2 * count, 4);
        boxes.push_back({fromUtf16Bytes(m.payload.data() + 4, 2 * count), style});
    }
    return boxes;
}

void MemoryInputStream::read(void* destination, int32_t count)
{
    ASSERT_GE(count, 0);
    ASSERT_LE(position + count, bytes.size()) << "read past the end of the payload";
    std::memcpy(destination, bytes.data() + position, count);
    position += count;
}

void FakeAudioMaster::RunBlock(int32_t frames)
{
    blockStartClock = sampleClock;
    subBlockEnd = sampleClock + frames;
    for (size_t i = 0; i < runList.size(); ++i)
    {
        if (runList[i].asleep)
            continue;
        currentModule = runList[i].module;
        currentModule->ProcessBlock(0, frames);
    }
    currentModule = nullptr;
    sampleClock += frames;
}

bool FakeAudioMaster::IsAsleepInRunList(EventProcessor* module) const
{
    return module->runIndex >= 0 && runList[module->runIndex].asleep;
}

void FakeAudioMaster::WakeModule(EventProcessor* module)
{
    if (module->runIndex < 0)
    {
        module->runIndex = static_cast<int32_t>(runList.size());
        runList.push_back({module, false});
    }
    else
    {
        runList[module->runIndex].asleep = false;
    }
    const bool passed = currentModule && module->runIndex < currentModule->runIndex;
    module->SetClock(passed ? subBlockEnd : sampleClock);
}

void FakeAudioMaster::SleepModule(EventProcessor* module)
{
    if (module->runIndex >= 0)
        runList[module->runIndex].asleep = true;
}

void FakeAudioMaster::WakeIfAsleep(EventProcessor* module)
{
    if (module->sleeping)
        WakeModule(module);
}

void FakeAudioMaster::RegisterModule(dsp_msg_target* object, int32_t moduleHandle)
{
    handles.emplace(moduleHandle, object);
    if (auto* processor = dynamic_cast<EventProcessor*>(object))
        processor->handle = moduleHandle;
}

void FakeAudioMaster::RegisterDynamicModule(ug_base* module)
{
    RegisterModule(module, nextDynamicHandle--);
}

dsp_msg_target* FakeAudioMaster::FindModule(int32_t moduleHandle)
{
    auto it = handles.find(moduleHandle);
    return it == handles.end() ? nullptr : it->second;
}

void FakeAudioMaster::AllocateSharedMemory(const std::wstring& id, LookupTable** out, int32_t key, int32_t entryCount,
                                           bool integerTable, bool create, bool processWide)
{
    auto result = allocateSharedTable(id, key, entryCount, integerTable, create, processWide ? nullptr : &shell);
    if (!result.error.empty())
        SendMessageBox(result.error, 0);
    *out = result.table;
}

float FakeAudioMaster::GetConstantOutputValue(UPlug* plug)
{
    auto it = constantOutputs.find(plug);
    return it == constantOutputs.end() ? 0.0f : it->second;
}

void FakeAudioMaster::UnregisterAudioOutput(UPlug* plug)
{
    audioOutputs.erase(std::remove(audioOutputs.begin(), audioOutputs.end(), plug), audioOutputs.end());
}

void FakeAudioMaster::SendMessageBox(const std::wstring& text, int32_t style)
{
    writeMessageBox(shell.queue, text, style);
}
} // namespace wbtest

/*
 * Decodes what was written to the in-memory queue and runs the engine master one block at a time.
 * readMessages splits the published bytes into messages, and the other readers filter and decode
 * its result. Reading leaves the queue unchanged, so the same messages can be read again.
 */
#include "support/engine/FakeAudioMaster.h"

#include "core/NumberUtils.h"
#include "core/TextEncoding.h"
#include "engine/ConsoleLineMessage.h"
#include "engine/EngineMessages.h"
#include "engine/ug_base.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace wbtest
{
void MemoryQueue::pushData(int32_t count, const void* data)
{
    // A failed ASSERT returns from the function, so an oversized write adds nothing.
    ASSERT_LE(count, freeSpace()) << "a writer must check the free space first";
    bytes.append(static_cast<const char*>(data), count);
}

std::vector<QueueMessage> readMessages(const MemoryQueue& queue)
{
    std::vector<QueueMessage> messages;
    size_t at = 0;
    // Each message is a 12-byte header (handle, id, payload length) and its payload: with a length
    // of 8 the next header starts 20 bytes on. Bytes pushed but not yet published start no
    // message.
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
        // The style follows the text, whose count is in 2-byte units: a count of 3 puts it at
        // offset 10.
        std::memcpy(&style, m.payload.data() + 4 + 2 * count, 4);
        boxes.push_back({fromUtf16Bytes(m.payload.data() + 4, 2 * count), style});
    }
    return boxes;
}

std::vector<std::wstring> applicationTexts(const MemoryQueue& queue, int32_t id)
{
    std::vector<std::wstring> texts;
    for (const auto& m : readMessages(queue))
        if (std::wstring text; m.handle == applicationHandle && m.id == id && readConsoleLinePayload(m.payload, text))
            texts.push_back(text);
    return texts;
}

std::vector<std::wstring> runFailures(const MemoryQueue& queue)
{
    return applicationTexts(queue, runFailureMessageId);
}

FakeAudioMaster::FakeAudioMaster(int32_t blockFrames, float rate) : WbAudioMaster(rate, &shell, 0)
{
    blockSize = blockFrames;
    latencyLimit = 44100;
}

void FakeAudioMaster::RunBlock(int32_t frames)
{
    // The clock moves on only after the modules have run: from 128 with 64 frames, they run with a
    // block start of 128 and an end of 192.
    blockStartClock = sampleClock;
    subBlockEnd = sampleClock + frames;
    ProcessModulesUntimed(0, frames);
    currentModule = nullptr;
    sampleClock += frames;
}

bool FakeAudioMaster::IsAsleepInRunList(EventProcessor* module) const
{
    // A module whose index lies outside the run list gives false, so false does not prove it is
    // awake.
    return module->runIndex >= 0 && module->runIndex < static_cast<int32_t>(runList.size()) &&
           runList[module->runIndex].asleep();
}

void FakeAudioMaster::AddConstantOutput(UPlug* plug, float value)
{
    WbAudioMaster::AddConstantOutput(plug, value);
    constantOutputs[plug] = value;
}
} // namespace wbtest

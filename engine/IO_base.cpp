/*
 * Gives devices a default Open and the fixed order of one block.
 */
#include "engine/IO_base.h"

#include "engine/UIoManager.h"

bool IO_base::Open(const std::wstring&, bool, bool)
{
    failed_.store(false);
    return true;
}

void IO_base::ProcessBlock(int32_t sampleFrames)
{
    if (!ioManager_)
        return;
    ReadInputs(sampleFrames, inputBuffers.data());
    // Channel counts come from the vector sizes, so empty vectors pass zero channels.
    ioManager_->blockStep(sampleFrames, inputBuffers.data(), outputBuffers.data(),
                          static_cast<int32_t>(inputBuffers.size()), static_cast<int32_t>(outputBuffers.size()));
    WriteOutputs(sampleFrames, outputBuffers.data());
}

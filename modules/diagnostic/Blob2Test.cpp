/*
 * Relays incoming blobs and, on a trigger, sends the counter as text from one of two buffers,
 * using reference counts to avoid rewriting one that a receiver still holds.
 */
#include "modules/diagnostic/Blob2Test.h"

#include "moduledb/ModuleRegistration.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

Blob2Test::Blob2Test()
{
    initializePinWithId(0, trigger_);
    initializePinWithId(1, blobIn_);
    initializePinWithId(2, blobOut_);
}

void* Blob2Test::CreateInstance()
{
    return static_cast<gmpi::IMpPlugin2*>(new Blob2Test());
}

void Blob2Test::onSetPins()
{
    if (blobIn_.isUpdated())
    {
        if (gmpi::ISharedBlob* blob = blobIn_.getValue())
        {
            const uint8_t* data = nullptr;
            int64_t size = 0;
            blob->read(&data, &size);
        }
        blobOut_.send(blobIn_.getValue());
    }

    if (!trigger_.isUpdated() || !trigger_.getValue())
        return;
    // A view whose count is 1 is held by this module alone.
    int free = -1;
    for (int i = 0; i < 2 && free < 0; ++i)
        if (views_[i].getRefCount() <= 1)
            free = i;
    if (free >= 0)
    {
        // Sixteen bytes hold the longest int32_t, -2147483648, which takes 11 characters and a
        // terminator.
        char text[16];
        const int length = std::snprintf(text, sizeof text, "%d", counter_);
        const size_t copied = length < 0 ? 0 : std::min<size_t>(static_cast<size_t>(length), 99);
        std::memcpy(texts_[free], text, copied);
        texts_[free][copied] = 0;
        views_[free].setData(texts_[free], static_cast<int64_t>(copied));
        blobOut_.send(&views_[free]);
    }
    // The counter moves on even when both views were held and nothing was sent, so a receiver that
    // sees 1234 and then 1236 knows one trigger was skipped.
    ++counter_;
}

namespace
{
// The type is described by SDK XML (moduledb/builtin); this attaches its DSP factory.
[[maybe_unused]] const int registered =
    registerPluginFactory(subtype::dsp, L"WB Blob2 Test", &Blob2Test::CreateInstance);
} // namespace

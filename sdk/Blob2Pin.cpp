/*
 * Passes shared byte blocks between pins by pointer: a view answers for bytes held elsewhere, and
 * the input pin keeps one reference from a set event until the next one or its own destruction.
 */
#include "sdk/Blob2Pin.h"

#include <cstring>
#include <utility>

int32_t SharedBlobView::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    if (iid == gmpi::iid::ISharedBlob || iid == gmpi::iid::IMpUnknown)
    {
        *returnInterface = static_cast<gmpi::ISharedBlob*>(this);
        addRef();
        return gmpi::result::ok;
    }
    *returnInterface = nullptr;
    return gmpi::result::notSupported;
}

int32_t SharedBlobView::read(const uint8_t** data, int64_t* size)
{
    if (data)
        *data = data_;
    if (size)
        *size = size_;
    return gmpi::result::ok;
}

Blob2InPin::~Blob2InPin()
{
    if (blob_)
        blob_->release();
}

void Blob2InPin::preProcessEvent(const gmpi::MpEvent* e)
{
    if (e->eventType != gmpi::EVENT_PIN_SET)
        return;
    if (blob_)
        std::exchange(blob_, nullptr)->release();
    // The event carries the pointer itself, 8 bytes on a 64-bit build; any other size leaves the
    // pin null yet marked updated.
    if (e->parm2 == static_cast<int32_t>(sizeof(blob_)))
        std::memcpy(&blob_, e->data(), sizeof(blob_));
    updated_ = true;
}

void Blob2InPin::postProcessEvent(const gmpi::MpEvent* e)
{
    if (e->eventType == gmpi::EVENT_PIN_SET)
        updated_ = false;
}

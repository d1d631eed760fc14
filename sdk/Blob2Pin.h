#pragma once
// Pins of datatype Blob2: each value is a pointer to a shared, reference-counted byte block
// (gmpi::ISharedBlob). The host adds a reference for every receiver; a receiver releases the block
// it held when the next one arrives.

#include "interfaces/ISharedBlob.h"
#include "sdk/MpPin.h"

#include <cstdint>

// A byte block that lives inside its owner: its count only tells whether a receiver still holds it.
class SharedBlobView : public gmpi::ISharedBlob
{
public:
    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override; // [audio thread]
    int32_t addRef() override { return ++refCount_; }                                 // [audio thread]
    // [audio thread] Never deletes: the view is a member of its owner.
    int32_t release() override { return --refCount_; }
    int32_t read(const uint8_t** data, int64_t* size) override; // [audio thread]

    // [audio thread]
    void setData(const uint8_t* data, int64_t size)
    {
        data_ = data;
        size_ = size;
    }
    int32_t getRefCount() const { return refCount_; } // [audio thread]

private:
    const uint8_t* data_ = nullptr;
    int64_t size_ = 0;
    int32_t refCount_ = 1;
};

class Blob2PinBase : public MpPinBase
{
public:
    int32_t getDatatype() const override { return MP_BLOB2; } // [engine thread]
};

class Blob2InPin : public Blob2PinBase
{
public:
    ~Blob2InPin() override;
    int32_t getDirection() const override { return MP_IN; } // [engine thread]
    void preProcessEvent(const gmpi::MpEvent* e) override;  // [audio thread]
    void postProcessEvent(const gmpi::MpEvent* e) override; // [audio thread]

    gmpi::ISharedBlob* getValue() const { return blob_; } // [audio thread]
    bool isUpdated() const { return updated_; }           // [audio thread]

private:
    gmpi::ISharedBlob* blob_ = nullptr; // one reference, taken over from the host
    bool updated_ = false;
};

class Blob2OutPin : public Blob2PinBase
{
public:
    int32_t getDirection() const override { return MP_OUT; } // [engine thread]
    // [audio thread] Sends the pointer itself (8 bytes) at the position (-1: the owner's block position).
    void send(gmpi::ISharedBlob* blob, int32_t blockPosition = -1)
    {
        sendPinUpdate(static_cast<int32_t>(sizeof(blob)), &blob, blockPosition);
    }
};

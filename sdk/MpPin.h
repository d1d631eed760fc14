#pragma once
// The pins of a module-SDK DSP class: members of the module, registered in its constructor. Control
// pins hold their value inline; audio pins hold the host's buffer; MIDI pins pass messages on.

#include "interfaces/MpInterfaces.h"
#include "sdk/MpPluginBase.h"
#include "sdk/Utf16Text.h"

#include <cstdint>
#include <cstring>
#include <string>

enum MpPinDirection : int32_t
{
    MP_IN = 0,
    MP_OUT = 1,
};

enum MpPinDatatype : int32_t
{
    MP_ENUM = 0,
    MP_STRING = 1,
    MP_MIDI = 2,
    MP_FLOAT64 = 3,
    MP_BOOL = 4,
    MP_AUDIO = 5,
    MP_FLOAT32 = 6,
    MP_INT32 = 8,
    MP_INT64 = 9,
    MP_BLOB = 10,
    MP_BLOB2 = 13,
};

class MpPinBase
{
public:
    MpPinBase() = default;
    MpPinBase(const MpPinBase&) = delete;
    MpPinBase& operator=(const MpPinBase&) = delete;

    virtual ~MpPinBase() = default;
    virtual int32_t setBuffer(float* /*buffer*/) { return 0; }           // [audio thread]
    virtual void preProcessEvent(const gmpi::MpEvent* /*e*/) {}          // [audio thread]
    virtual void processEvent(const gmpi::MpEvent* e);                   // [audio thread]
    virtual void postProcessEvent(const gmpi::MpEvent* /*e*/) {}         // [audio thread]
    virtual int32_t getDatatype() const = 0;                             // [engine thread]
    virtual int32_t getDirection() const = 0;                            // [engine thread]
    virtual MpBaseMemberPtr getDefaultEventHandler() { return nullptr; } // [build thread]
    virtual void sendFirstUpdate() {}                                    // [audio thread]

    // [build thread] Registration, from MpPluginBase::initializePinWithId.
    void initialize(MpPluginBase* owner, int32_t id, MpBaseMemberPtr handler)
    {
        plugin_ = owner;
        id_ = id;
        eventHandler_ = handler;
    }
    int32_t getId() const { return id_; }               // [engine thread]
    MpPluginBase* getPlugin() const { return plugin_; } // [engine thread]

    // [audio thread] The host's set-pin with this pin's id; a position of -1 means the owner's block position.
    void sendPinUpdate(int32_t size, const void* data, int32_t blockPosition = -1);

protected:
    int32_t id_ = -1;
    MpPluginBase* plugin_ = nullptr;
    MpBaseMemberPtr eventHandler_ = nullptr;
};

// How a value of type T travels as pin bytes.
template <class T> struct MpPinValue
{
    struct Wire
    {
    };
    static int32_t size(const T&, Wire&) { return static_cast<int32_t>(sizeof(T)); }
    static const void* bytes(const T& value, Wire&) { return &value; }
    // Never copies more than the value holds; nothing given changes nothing.
    static void read(T& value, int32_t size, const void* data)
    {
        if (size <= 0 || !data)
            return;
        std::memcpy(&value, data, size < static_cast<int32_t>(sizeof(T)) ? size : sizeof(T));
    }
};

template <> struct MpPinValue<bool>
{
    struct Wire
    {
    };
    static int32_t size(const bool&, Wire&) { return 1; }
    static const void* bytes(const bool& value, Wire&) { return &value; }
    // A 4-byte integer counts as true when it is not 0; any other size takes the first byte.
    static void read(bool& value, int32_t size, const void* data)
    {
        if (size <= 0 || !data)
            return;
        if (size == 4)
        {
            int32_t word = 0;
            std::memcpy(&word, data, 4);
            value = word != 0;
            return;
        }
        value = *static_cast<const uint8_t*>(data) != 0;
    }
};

// Wide text travels as UTF-16 bytes, kept beside the value so the pin can hand out a pointer to them.
template <> struct MpPinValue<std::wstring>
{
    struct Wire
    {
        std::string bytes;
    };
    static int32_t size(const std::wstring& value, Wire& wire)
    {
        wire.bytes = gmpi_sdk::utf16BytesFromWide(value);
        return static_cast<int32_t>(wire.bytes.size());
    }
    static const void* bytes(const std::wstring& value, Wire& wire)
    {
        wire.bytes = gmpi_sdk::utf16BytesFromWide(value);
        return wire.bytes.data();
    }
    static void read(std::wstring& value, int32_t size, const void* data)
    {
        if (size < 0)
            return;
        value = gmpi_sdk::wideFromUtf16Bytes(data, size);
    }
};

template <class T, int32_t pinDirection, int32_t pinDatatype> class MpControlPin : public MpPinBase
{
public:
    MpControlPin() : value_() {}
    explicit MpControlPin(const T& initial) : value_(initial) {}

    // [audio thread]
    void preProcessEvent(const gmpi::MpEvent* e) override
    {
        if (e->eventType == gmpi::EVENT_PIN_SET)
        {
            setValueRaw(e->parm2, e->data());
            updated_ = true;
        }
    }
    // [audio thread]
    void postProcessEvent(const gmpi::MpEvent* e) override
    {
        if (e->eventType == gmpi::EVENT_PIN_SET)
            updated_ = false;
    }
    int32_t getDatatype() const override { return pinDatatype; }                      // [engine thread]
    int32_t getDirection() const override { return pinDirection; }                    // [engine thread]
    void sendFirstUpdate() override { sendPinUpdate(getValueSize(), getValueRaw()); } // [audio thread]

    // [audio thread]
    virtual void setValueRaw(int32_t size, const void* data) { MpPinValue<T>::read(value_, size, data); }
    virtual int32_t getValueSize() const { return MpPinValue<T>::size(value_, wire_); }     // [audio thread]
    virtual const void* getValueRaw() const { return MpPinValue<T>::bytes(value_, wire_); } // [audio thread]

    const T& getValue() const { return value_; } // [audio thread]
    operator const T&() const { return value_; }
    bool isUpdated() const { return updated_; } // [audio thread]

    // [audio thread] An output sends a new value at the position (-1: the owner's block position).
    void setValue(const T& value, int32_t blockPosition = -1)
    {
        if (value_ == value)
            return;
        value_ = value;
        sendPinUpdate(getValueSize(), getValueRaw(), blockPosition);
    }
    // [audio thread]
    MpControlPin& operator=(const T& value)
    {
        setValue(value);
        return *this;
    }

protected:
    T value_;
    bool updated_ = false;
    [[no_unique_address]] mutable typename MpPinValue<T>::Wire wire_;
};

// A wide-text input (UTF-16 on the wire).
using StringInPin = MpControlPin<std::wstring, MP_IN, MP_STRING>;

using BoolInPin = MpControlPin<bool, MP_IN, MP_BOOL>;
using BoolOutPin = MpControlPin<bool, MP_OUT, MP_BOOL>;
using IntInPin = MpControlPin<int32_t, MP_IN, MP_INT32>;
using IntOutPin = MpControlPin<int32_t, MP_OUT, MP_INT32>;
using FloatInPin = MpControlPin<float, MP_IN, MP_FLOAT32>;
using FloatOutPin = MpControlPin<float, MP_OUT, MP_FLOAT32>;

class MpAudioPinBase : public MpPinBase
{
public:
    // [audio thread]
    int32_t setBuffer(float* buffer) override
    {
        buffer_ = buffer;
        return 0;
    }
    int32_t getDatatype() const override { return MP_AUDIO; } // [engine thread]
    virtual void audioPinHook() {}                            // [audio thread]

    float* getBuffer() const { return buffer_; }    // [audio thread]
    bool isStreaming() const { return streaming_; } // [audio thread]
    // [audio thread] The sample at the position (-1: the owner's block position).
    float getValue(int32_t blockPosition = -1) const;

protected:
    float* buffer_ = nullptr;
    bool streaming_ = false;
};

class AudioInPin : public MpAudioPinBase
{
public:
    int32_t getDirection() const override { return MP_IN; }       // [engine thread]
    void preProcessEvent(const gmpi::MpEvent* e) override;        // [audio thread]
    void postProcessEvent(const gmpi::MpEvent* e) override;       // [audio thread]
    bool isStreamingChanged() const { return streamingChanged_; } // [audio thread]

private:
    bool streamingChanged_ = false;
};

class AudioOutPin : public MpAudioPinBase
{
public:
    int32_t getDirection() const override { return MP_OUT; } // [engine thread]
    // [audio thread]
    void sendFirstUpdate() override { setStreaming(true, plugin_ ? plugin_->getBlockPosition() : 0); }
    // [audio thread] Static: the buffer holds a new constant value from the position on; streaming: every sample
    // may differ. The position -1 means the owner's block position.
    void setStreaming(bool isStreaming, int32_t blockPosition = -1);
};

class MidiInPin : public MpPinBase
{
public:
    int32_t getDatatype() const override { return MP_MIDI; }                                // [engine thread]
    int32_t getDirection() const override { return MP_IN; }                                 // [engine thread]
    MpBaseMemberPtr getDefaultEventHandler() override { return &MpPluginBase::midiHelper; } // [build thread]
};

class MidiOutPin : public MidiInPin
{
public:
    int32_t getDirection() const override { return MP_OUT; }              // [engine thread]
    MpBaseMemberPtr getDefaultEventHandler() override { return nullptr; } // [build thread]
    // [audio thread]
    virtual void send(const uint8_t* bytes, int32_t size, int32_t blockPosition = -1)
    {
        sendPinUpdate(size, bytes, blockPosition);
    }
};

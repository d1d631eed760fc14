#pragma once
// Pins of a module-SDK GUI class: members of the class, registered in its constructor with the
// member function that reacts to them. The host stores a value (set pin) and then lets the GUI
// react (notify pin); a GUI that changes a value itself sends it to the host.

#include "sdk/Utf16Text.h"

#include <cstdint>
#include <cstring>
#include <string>

class GuiPinOwner;

class IGuiPinCallbackImpl
{
public:
    virtual ~IGuiPinCallbackImpl() = default;
    virtual void call(int32_t voice) = 0; // [main thread]
};

// One member function of a GUI class, called with the voice.
template <class Module> class IGuiPinCallback final : public IGuiPinCallbackImpl
{
public:
    using Handler = void (Module::*)(int32_t voice);
    IGuiPinCallback(Module* module, Handler handler) : module_(module), handler_(handler) {}
    void call(int32_t voice) override { (module_->*handler_)(voice); } // [main thread]

private:
    Module* module_;
    Handler handler_;
};

class MpGuiPinBase
{
public:
    MpGuiPinBase() = default;
    MpGuiPinBase(const MpGuiPinBase&) = delete;
    MpGuiPinBase& operator=(const MpGuiPinBase&) = delete;
    virtual ~MpGuiPinBase() { delete callback_; }
    // [main thread] Stores a value that arrived; answers whether it changed.
    virtual bool setValueRaw(int32_t voice, int32_t size, const void* data) = 0;
    virtual int32_t getDatatype() const = 0;     // [main thread]
    virtual int32_t getValueSize() const = 0;    // [main thread]
    virtual const void* getValueRaw() const = 0; // [main thread]

    // [main thread] Registration: the pin keeps its owner, id and callback (it owns the callback).
    void initialize(GuiPinOwner* owner, int32_t id, IGuiPinCallbackImpl* callback);
    int32_t getId() const { return id_; } // [main thread]
    // [main thread]
    void notify(int32_t voice)
    {
        if (callback_)
            callback_->call(voice);
    }

protected:
    // Sends the value to the host (voice 0).
    void sendToHost();

    int32_t id_ = -1;
    GuiPinOwner* owner_ = nullptr;
    IGuiPinCallbackImpl* callback_ = nullptr;
};

// How a GUI pin's value is stored and compared, by type.
template <class T> struct GuiPinValue;

template <> struct GuiPinValue<int32_t>
{
    static constexpr int32_t datatype = 8;
    static int32_t size(const int32_t&) { return 4; }
    static const void* bytes(const int32_t& value) { return &value; }
    // Equal only when four bytes arrive and match; other sizes count as a change.
    static bool read(int32_t& value, int32_t size, const void* data)
    {
        int32_t incoming = value;
        std::memcpy(&incoming, data, size < 4 ? size : 4);
        const bool changed = size != 4 || incoming != value;
        value = incoming;
        return changed;
    }
};

template <> struct GuiPinValue<float>
{
    static constexpr int32_t datatype = 6;
    static int32_t size(const float&) { return 4; }
    static const void* bytes(const float& value) { return &value; }
    static bool read(float& value, int32_t size, const void* data)
    {
        float incoming = value;
        std::memcpy(&incoming, data, size < 4 ? size : 4);
        const bool changed = size != 4 || incoming != value;
        value = incoming;
        return changed;
    }
};

template <> struct GuiPinValue<bool>
{
    static constexpr int32_t datatype = 4;
    static int32_t size(const bool&) { return 1; }
    static const void* bytes(const bool& value) { return &value; }
    // Equal only when one byte arrives and matches; a 4-byte value is an integer (not 0: true).
    static bool read(bool& value, int32_t size, const void* data)
    {
        bool incoming;
        if (size == 4)
        {
            int32_t word = 0;
            std::memcpy(&word, data, 4);
            incoming = word != 0;
        }
        else
        {
            incoming = *static_cast<const uint8_t*>(data) != 0;
        }
        const bool changed = size != 1 || incoming != value;
        value = incoming;
        return changed;
    }
};

template <> struct GuiPinValue<std::wstring>
{
    static constexpr int32_t datatype = 1;
    // The UTF-16 bytes of the value, kept beside it.
    static bool read(std::wstring& value, std::string& wire, int32_t size, const void* data)
    {
        const std::string incoming(static_cast<const char*>(data), static_cast<size_t>(size & ~1));
        if (incoming == wire)
            return false;
        wire = incoming;
        value = gmpi_sdk::wideFromUtf16Bytes(wire.data(), static_cast<int64_t>(wire.size()));
        return true;
    }
};

template <class T> class MpGuiPin : public MpGuiPinBase
{
public:
    // [main thread]
    bool setValueRaw(int32_t /*voice*/, int32_t size, const void* data) override
    {
        // Nothing given changes nothing.
        if (size <= 0 || !data)
            return false;
        return GuiPinValue<T>::read(value_, size, data);
    }
    int32_t getDatatype() const override { return GuiPinValue<T>::datatype; }          // [main thread]
    int32_t getValueSize() const override { return GuiPinValue<T>::size(value_); }     // [main thread]
    const void* getValueRaw() const override { return GuiPinValue<T>::bytes(value_); } // [main thread]
    virtual int32_t unusedOperation() { return 0; }

    const T& getValue() const { return value_; } // [main thread]
    operator const T&() const { return value_; }
    // [main thread] A value the GUI sets itself goes to the host when it differs.
    void setValue(const T& value)
    {
        if (value == value_)
            return;
        value_ = value;
        sendToHost();
    }

protected:
    T value_{};
};

// A wide-text GUI pin (UTF-16 on the wire): equal when the same bytes arrive.
class StringGuiPin : public MpGuiPinBase
{
public:
    int32_t getDatatype() const override { return GuiPinValue<std::wstring>::datatype; } // [main thread]
    const std::wstring& getValue() const { return value_; }                              // [main thread]
    operator const std::wstring&() const { return value_; }
    // [main thread]
    bool setValueRaw(int32_t /*voice*/, int32_t size, const void* data) override
    {
        if (size < 0 || (size > 0 && !data))
            return false;
        return GuiPinValue<std::wstring>::read(value_, wire_, size, data);
    }
    int32_t getValueSize() const override { return static_cast<int32_t>(wire_.size()); } // [main thread]
    const void* getValueRaw() const override { return wire_.data(); }                    // [main thread]
    // [main thread]
    void setValue(const std::wstring& value)
    {
        const std::string wire = gmpi_sdk::utf16BytesFromWide(value);
        if (wire == wire_)
            return;
        wire_ = wire;
        value_ = value;
        sendToHost();
    }

private:
    std::wstring value_;
    std::string wire_;
};

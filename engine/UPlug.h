#pragma once
// One pin of an engine module: its wires, the storage of its current value, and the state needed to
// send values and streaming changes along its wires as timestamped events. Audio thread only (or
// the build thread before the engine runs).

#include "core/PinDatatype.h"
#include "engine/PayloadCopy.h"
#include "engine/PlugList.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class ug_base;
class InterfaceObject;
class FeedbackTrace;

enum UPlugFlags : uint16_t
{
    PF_NONLINEAR = 0x2,
    PF_POLYPHONIC_REACHED = 0x4,
    PF_ADDER = 0x10,
    PF_VALUE_CHANGED = 0x20,
    PF_OWNS_STORAGE = 0x40,
    PF_PARAMETER_LINKED = 0x80,
    PF_HOST_CONTROL = 0x100,
    PF_VOICE_HOST_CONTROL = 0x1000,
    PF_CV = 0x2000,
};

// Streaming states.
enum : uint8_t
{
    ST_STATIC = 0,
    ST_ONE_OFF = 1,
    ST_RUN = 2,
};

class UPlug
{
public:
    // [build thread] A plug made from a pin description of the module type.
    UPlug(ug_base* owner, const InterfaceObject& description);
    // [build thread] A copy for a clone: direction, datatype, pin id and flags only.
    UPlug(ug_base* owner, const UPlug& prototype);
    // [build thread] A bare plug (pin id -1, no flags).
    UPlug(ug_base* owner, PinDirection direction, PinDatatype datatype);
    UPlug(const UPlug&) = delete;
    UPlug& operator=(const UPlug&) = delete;
    virtual ~UPlug();

    // Values.
    void CreateBuffer();                              // [build thread]
    void CopyValue(const UPlug& other);               // [audio thread]
    void SetValueFromText(const std::string& text);   // [audio thread] UTF-8
    void SetValueFromEditor(const std::string& text); // [audio thread] UTF-8
    void SetDefault(const std::string& text);         // [build thread] UTF-8
    float GetSampleAtBlockPos();                      // [audio thread]
    void SetBufferForAll(float* buffer);              // [audio thread]

    // Sending.
    void Transmit(int64_t time, int32_t size, const void* data);                       // [audio thread]
    void TransmitToVoice(int64_t time, int32_t voice, int32_t size, const void* data); // [audio thread]
    void TransmitState(int64_t time, uint8_t state);                                   // [audio thread]

    // Wiring.
    void Disconnect(UPlug* other);       // [build thread]
    void RemoveConnection(UPlug* other); // [build thread]
    void DisconnectAll();                // [build thread]
    bool InUse() const;                  // [any engine thread]
    bool IsAdderInput() const { return (flags & PF_ADDER) != 0; }
    UPlug* GetTiedPlug() const { return tiedPlug; }
    void BypassTiedPair(); // [build thread]
    // [build thread] Marks the input reached by the polyphony search and searches on from its module.
    std::unique_ptr<FeedbackTrace> MarkReached();

    // Typed views of the current value.
    template <class T> T& Value() { return *static_cast<T*>(valuePtr); }
    float* GetSamplePtr() const { return storage.buffer; }
    bool HasValueStorage() const { return valuePtr != nullptr; }
    bool IsInput() const { return direction == DR_IN; }
    bool IsOutput() const { return direction == DR_OUT; }
    ug_base* Module() const { return owner; }

    PlugList connections;
    ug_base* owner;
    uint8_t direction;
    uint8_t datatype;
    int16_t index = -1;
    int32_t pinId = -1;
    void* valuePtr = nullptr;
    void* boundMember = nullptr; // module member that receives the storage word when the module opens
    union Storage
    {
        int64_t word;
        int32_t i32;
        int16_t i16;
        uint8_t byte;
        float f32;
        float* buffer;
        void* object;
    } storage{0};
    UPlug* tiedPlug = nullptr;
    UPlug* forwardPlug = nullptr;
    int64_t lastStateTime = std::numeric_limits<int64_t>::max();
    uint8_t streamingState = ST_STATIC;
    uint16_t flags = 0;
    PayloadCopy lastPayload;

private:
    void KeepPayload(int32_t size, const void* data);
};

#pragma once
// The converters the engine puts into a wire whose two ends have different datatypes ("WB IntToFloat",
// "WB VoltsToBool", ...). Each has one input (plug 0) and one output (plug 1) and passes every value
// on at the time it arrives.
//
// Rules: numbers keep their value (float to int rounds to the nearest whole number, clamped to
// the int range, not-a-number gives 0); bool is 1 or 0 as a number, and a number is true when it
// is neither 0 nor not-a-number; to and from text the values take the text form that presets and
// pin values use (bool "1" or "0", float with six significant digits, text read as the C library
// reads numbers). Volts are samples of one tenth of a volt: an int is that many volts, a bool is
// 5 V (true) or 0 V; a signal read as a bool follows the logic input rule (high above 3.33 V, low
// below 1.67 V, held between), read as an int it is rounded to whole volts. Blob and Blob2 carry
// the same bytes.

#include "engine/ug_base.h"
#include "interfaces/MpBlob.h"
#include "modules/common/OutputRamp.h"

#include <cstdint>
#include <string>

namespace gmpi
{
class ISharedBlob;
}

// One event value of any datatype a converter carries.
struct ConverterValue
{
    int32_t intValue = 0;
    float floatValue = 0.0f;
    uint8_t boolValue = 0;
    std::wstring text;
    std::string text8;

    void* For(int datatype); // the member that holds a value of that datatype, or null
};

// [any thread] Converts `in` (of datatype `from`) into `out` (of datatype `to`). Both are among
// Text, Bool, Float, Int and Text8.
void convertValue(int from, const ConverterValue& in, int to, ConverterValue& out);

// Values of Text, Bool, Float, Int or Text8 into another of these datatypes.
class ug_value_converter : public ug_base
{
public:
    ug_value_converter(int fromDatatype, int toDatatype);
    ug_base* Create() override { return new ug_value_converter(from, to); }    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

private:
    int from;
    int to;
    ConverterValue in;
    ConverterValue out;
};

// Int or Bool values into an audio signal: the output jumps to each new value.
class ug_value_to_volts : public ug_base
{
public:
    explicit ug_value_to_volts(int fromDatatype);
    ug_base* Create() override { return new ug_value_to_volts(from); }         // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]
    void Resume() override;                                                    // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    void Render(int32_t bufferOffset, int32_t sampleFrames);                   // [audio thread]

private:
    float Level() const;

    int from;
    ConverterValue in;
    OutputRamp ramp;
};

// An audio signal into Bool or Int values, sent on the very sample where the value changes.
class ug_volts_to_value : public ug_base
{
public:
    explicit ug_volts_to_value(int toDatatype);
    ug_base* Create() override { return new ug_volts_to_value(to); }           // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    void Track(int32_t bufferOffset, int32_t sampleFrames);                    // [audio thread]

private:
    void Convert(int64_t time, float x);

    int to;
    float* signalIn = nullptr;
    ConverterValue out;
};

// Blob values into Blob2 values (a shared byte block per value) and back.
class ug_blob_converter : public ug_base
{
public:
    ug_blob_converter(int fromDatatype, int toDatatype);
    ~ug_blob_converter() override;
    ug_blob_converter(const ug_blob_converter&) = delete;
    ug_blob_converter& operator=(const ug_blob_converter&) = delete;
    ug_base* Create() override { return new ug_blob_converter(from, to); }     // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    void HandleEvent(EngineEvent* e) override;                                 // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

private:
    int from;
    int to;
    MpBlob blobIn;
    MpBlob blobOut;
    gmpi::ISharedBlob* sharedOut = nullptr;  // the block last sent, one reference held
    gmpi::ISharedBlob* blob2Value = nullptr; // the value word of the Blob2 pin
};

/*
 * Converts single values between datatypes in modules of four kinds: value to value, value to
 * signal, signal to value, and blob to shared blob or back. Event-driven inputs convert in
 * OnPlugStateChange and otherwise sleep; signal inputs are examined sample by sample while they
 * run. Each module keeps its input and output in members bound to its pins, so a result must be
 * stored before SendPlugValue is called. Static initialisation at the end registers one module
 * type per supported pair, with the datatypes fixed by template arguments.
 */
#include "modules/conversion/ug_datatype_converters.h"

#include "core/RawValue.h"
#include "core/TextEncoding.h"
#include "engine/EngineEvent.h"
#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "interfaces/ISharedBlob.h"
#include "interfaces/MpInterfaces.h"
#include "interfaces/RefCounted.h"
#include "modules/common/LogicLevel.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
// These indices match the order in which each ListPins below adds its pins: input first, then
// output.
enum Plug : int32_t
{
    plugIn = 0,
    plugOut = 1,
};

// The names go into both pin names and registered type names, so altering one changes the
// identifier under which a converter is found.
const wchar_t* datatypeName(int datatype)
{
    switch (datatype)
    {
    case DT_TEXT:
        return L"Text";
    case DT_BOOL:
        return L"Bool";
    case DT_FSAMPLE:
        return L"Volts";
    case DT_FLOAT:
        return L"Float";
    case DT_INT:
        return L"Int";
    case DT_STRING_UTF8:
        return L"Text8";
    case DT_BLOB:
        return L"Blob";
    case DT_BLOB2:
        return L"Blob2";
    default:
        return L"";
    }
}

// A byte block of its own, shared by reference count: deleted when the last holder releases it.
class SharedBlobCopy final : public wb::RefCounted<gmpi::ISharedBlob>
{
public:
    explicit SharedBlobCopy(const MpBlob& bytes) : blob(bytes) {}
    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override
    {
        if (iid == gmpi::iid::ISharedBlob || iid == gmpi::iid::IMpUnknown)
        {
            *returnInterface = static_cast<gmpi::ISharedBlob*>(this);
            // The pointer handed out carries its own reference, which the caller must release.
            addRef();
            return gmpi::result::ok;
        }
        *returnInterface = nullptr;
        return gmpi::result::notSupported;
    }
    int32_t read(const uint8_t** data, int64_t* size) override
    {
        // Either result may be left out by passing null. The data pointer refers to this object's
        // own bytes, so a reader must keep its reference while using it.
        if (data)
            *data = reinterpret_cast<const uint8_t*>(blob.getData());
        if (size)
            *size = blob.getSize();
        return gmpi::result::ok;
    }

private:
    // Being private, it stops holders from deleting a block directly or creating one on the stack;
    // the reference count alone ends its life.
    ~SharedBlobCopy() = default;
    MpBlob blob;
};

std::wstring pinName(int datatype, const wchar_t* direction)
{
    return std::wstring(datatypeName(datatype)) + L" " + direction;
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The limits are tested before the
// cast because converting an out-of-range double to an integer is undefined in C++.
int32_t roundToInt(double x)
{
    if (std::isnan(x))
        return 0;
    const double r = std::round(x);
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

bool isText(int datatype)
{
    return datatype == DT_TEXT || datatype == DT_STRING_UTF8;
}

// The value as the text presets and pin values carry (UTF-8).
std::string asText(int datatype, const ConverterValue& v)
{
    switch (datatype)
    {
    case DT_TEXT:
        return wideToUtf8(v.text);
    case DT_STRING_UTF8:
        return v.text8;
    case DT_BOOL:
        return rawValueToText(DT_BOOL, &v.boolValue, sizeof(v.boolValue));
    case DT_FLOAT:
        return rawValueToText(DT_FLOAT, &v.floatValue, sizeof(v.floatValue));
    case DT_INT:
        return rawValueToText(DT_INT, &v.intValue, sizeof(v.intValue));
    default:
        return {};
    }
}

void fromText(int datatype, const std::string& text, ConverterValue& v)
{
    switch (datatype)
    {
    case DT_TEXT:
        v.text = utf8ToWide(text);
        return;
    case DT_STRING_UTF8:
        v.text8 = text;
        return;
    default:
        break;
    }
    // Text that yields too few bytes leaves the destination untouched, so the previous value
    // stands. Bool takes one byte, Float and Int take four; the size test keeps memcpy from
    // reading past the parsed bytes.
    const std::string raw = textToRawValue(datatype, std::string_view(text));
    if (void* target = v.For(datatype); target && raw.size() >= (datatype == DT_BOOL ? 1u : 4u))
        std::memcpy(target, raw.data(), datatype == DT_BOOL ? 1 : 4);
}

// Int, Float or Bool as a number.
double asNumber(int datatype, const ConverterValue& v)
{
    switch (datatype)
    {
    case DT_INT:
        return v.intValue;
    case DT_FLOAT:
        return v.floatValue;
    case DT_BOOL:
        return v.boolValue != 0 ? 1.0 : 0.0;
    default:
        return 0.0;
    }
}
} // namespace

// The pointer leads into this very object and is what ListPins binds to a pin, so a ConverterValue
// must stay in place as long as its pins are in use.
void* ConverterValue::For(int datatype)
{
    switch (datatype)
    {
    case DT_TEXT:
        return &text;
    case DT_BOOL:
        return &boolValue;
    case DT_FLOAT:
        return &floatValue;
    case DT_INT:
        return &intValue;
    case DT_STRING_UTF8:
        return &text8;
    default:
        return nullptr;
    }
}

// Whenever either end is text, the value travels through UTF-8 text; otherwise it travels through
// a double. Float 2.6 therefore becomes Int 3 and Bool 1, while Bool true becomes the text "1".
void convertValue(int from, const ConverterValue& in, int to, ConverterValue& out)
{
    if (isText(from) || isText(to))
    {
        fromText(to, asText(from, in), out);
        return;
    }
    // A double holds every 32-bit integer exactly, so precision is lost only in the final cast:
    // Int 16777217 reaches a Float as 16777216.
    const double x = asNumber(from, in);
    switch (to)
    {
    case DT_INT:
        out.intValue = roundToInt(x);
        break;
    case DT_FLOAT:
        out.floatValue = static_cast<float>(x);
        break;
    case DT_BOOL:
        // Not-a-number compares unequal to zero, so without its own test it would count as true.
        out.boolValue = x != 0.0 && !std::isnan(x) ? 1 : 0;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------

ug_value_converter::ug_value_converter(int fromDatatype, int toDatatype) : from(fromDatatype), to(toDatatype)
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_value_converter::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, in.For(from), pinName(from, L"In"), DR_IN, static_cast<PinDatatype>(from), L"", L"", 0,
                       L"", nullptr);
    AddInterfaceObject(pins, out.For(to), pinName(to, L"Out"), DR_OUT, static_cast<PinDatatype>(to), L"", L"", 0, L"",
                       nullptr);
}

void ug_value_converter::OnPlugStateChange(int64_t time, UPlug* plug, int32_t /*state*/)
{
    if (plug->index != plugIn)
        return;
    // The output pin is bound to a member of out, so the conversion must finish before the send.
    // Equal results are sent again, since nothing here compares them with the last one.
    convertValue(from, in, to, out);
    SendPlugValue(time, plugs[plugOut]);
}

// ---------------------------------------------------------------------------------------------

ug_value_to_volts::ug_value_to_volts(int fromDatatype) : from(fromDatatype)
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_value_to_volts::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, in.For(from), pinName(from, L"In"), DR_IN, static_cast<PinDatatype>(from), L"", L"", 0,
                       L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Volts Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
}

// Samples are in tenths of a volt, so the integer 5 gives 0.5, which stands for 5 volts.
float ug_value_to_volts::Level() const
{
    if (from == DT_BOOL)
        return in.boolValue != 0 ? logicHighLevel : logicLowLevel;
    return static_cast<float>(in.intValue) * 0.1f;
}

int32_t ug_value_to_volts::Open()
{
    ug_base::Open();
    ramp.Bind(GetPlug(plugOut));
    ramp.hold = audioMaster->GetBlockSize();
    // Unsettled at 0 without announcing anything: the first value then always moves the output.
    ramp.target = 1.0f;
    ramp.SetTarget(0, 0.0f, 0);
    SetProcessRoutine(&ug_base::SleepIfIdle);
    return 0;
}

void ug_value_to_volts::Resume()
{
    ug_base::Resume();
    // The block size is read afresh for a hold that is still positive; one that has reached zero
    // is not started again.
    if (ramp.hold > 0)
        ramp.hold = audioMaster->GetBlockSize();
}

void ug_value_to_volts::OnPlugStateChange(int64_t time, UPlug* plug, int32_t /*state*/)
{
    if (plug->index != plugIn)
        return;
    // Zero steps makes the output jump instead of glide. Render must be installed afterwards,
    // because the module may be asleep and the ramp advances only there.
    ramp.SetTarget(time, Level(), 0);
    SetProcessRoutine(&ug_value_to_volts::Render);
}

void ug_value_to_volts::Render(int32_t bufferOffset, int32_t sampleFrames)
{
    // A false result means the ramp needs no more processing. SleepIfIdle is also called directly
    // so that the current stretch of samples is handled by it, not just the following ones.
    if (!ramp.Process(bufferOffset, sampleFrames, audioMaster->GetBlockSize()))
    {
        SetProcessRoutine(&ug_base::SleepIfIdle);
        SleepIfIdle(bufferOffset, sampleFrames);
    }
}

// ---------------------------------------------------------------------------------------------

ug_volts_to_value::ug_volts_to_value(int toDatatype) : to(toDatatype)
{
    SetProcessRoutine(&ug_volts_to_value::Track);
}

void ug_volts_to_value::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Volts In", DR_IN, DT_FSAMPLE, L"0", L"", 0, L"", &signalIn);
    AddInterfaceObject(pins, out.For(to), pinName(to, L"Out"), DR_OUT, static_cast<PinDatatype>(to), L"", L"", 0, L"",
                       nullptr);
}

int32_t ug_volts_to_value::Open()
{
    ug_base::Open();
    // Convert compares against these values, so after opening, an input that converts to 0 or
    // false sends nothing until it first changes.
    out.boolValue = 0;
    out.intValue = 0;
    return 0;
}

// The member out serves as the last value sent and, for Bool, as the memory of the logic input
// rule. A sample of 0.25 (2.5 volts) lies between the thresholds and keeps the earlier state. For
// Int, 0.26 becomes 2.6 volts and is sent as 3, unless 3 was already the last value.
void ug_volts_to_value::Convert(int64_t time, float x)
{
    if (to == DT_BOOL)
    {
        const uint8_t high = logicInputAfter(out.boolValue != 0, x) ? 1 : 0;
        if (high == out.boolValue)
            return;
        out.boolValue = high;
    }
    else
    {
        const int32_t volts = roundToInt(static_cast<double>(x) * 10.0);
        if (volts == out.intValue)
            return;
        out.intValue = volts;
    }
    SendPlugValue(time, plugs[plugOut]);
}

void ug_volts_to_value::Track(int32_t bufferOffset, int32_t sampleFrames)
{
    // The sample's offset is added to the clock as well as to the buffer position, so each change
    // is stamped with the time of the sample that caused it.
    for (int32_t k = 0; k < sampleFrames; ++k)
        Convert(clock + k, signalIn[bufferOffset + k]);
}

void ug_volts_to_value::OnPlugStateChange(int64_t /*time*/, UPlug* plug, int32_t state)
{
    if (plug->index != plugIn)
        return;
    // A running signal needs every sample examined. In any other state one sample stands for the
    // whole signal, so it is converted once and the module may sleep.
    if (state == ST_RUN)
    {
        SetProcessRoutine(&ug_volts_to_value::Track);
        return;
    }
    Convert(clock, signalIn[GetBlockPosition()]);
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

// ---------------------------------------------------------------------------------------------

ug_blob_converter::ug_blob_converter(int fromDatatype, int toDatatype) : from(fromDatatype), to(toDatatype)
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

ug_blob_converter::~ug_blob_converter()
{
    // Gives up the reference kept on the last block sent; receivers that hold their own can go on
    // reading it.
    if (sharedOut)
        sharedOut->release();
}

void ug_blob_converter::ListPins(InterfaceObjectArray& pins)
{
    // A Blob2 value is the block's pointer.
    AddInterfaceObject(pins, from == DT_BLOB ? static_cast<void*>(&blobIn) : &blob2Value, pinName(from, L"In"), DR_IN,
                       static_cast<PinDatatype>(from), L"", L"", 0, L"", nullptr);
    // The registered pairs have Blob2 on exactly one side, so blob2Value can serve as either the
    // input or the output variable without the two colliding.
    AddInterfaceObject(pins, to == DT_BLOB ? static_cast<void*>(&blobOut) : &blob2Value, pinName(to, L"Out"), DR_OUT,
                       static_cast<PinDatatype>(to), L"", L"", 0, L"", nullptr);
}

void ug_blob_converter::HandleEvent(EngineEvent* e)
{
    // A Blob2 value arrives holding one reference for this module: the bytes are copied at once and
    // the block released, so its sender may use it again.
    if (e->eventType == UET_EVENT_SETPIN && e->parm1 == plugIn && from == DT_BLOB2)
    {
        gmpi::ISharedBlob* block = nullptr;
        // The pointer is copied out only when the event's data has exactly pointer size. Otherwise
        // block stays null and the input becomes an empty blob, as it also does when reading
        // fails.
        if (e->parm2 == static_cast<int32_t>(sizeof(block)))
            std::memcpy(&block, e->Data(), sizeof(block));
        const uint8_t* bytes = nullptr;
        int64_t size = 0;
        if (block && block->read(&bytes, &size) == gmpi::result::ok && bytes)
            blobIn.setValueRaw(size, bytes);
        else
            blobIn.setValueRaw(0, nullptr);
        // The reference is returned on every path with a block, even after a failed read, and only
        // once setValueRaw has finished with the bytes.
        if (block)
            block->release();
    }
    // The base class sees the event last, so blobIn already holds the new bytes when
    // OnPlugStateChange uses them.
    ug_base::HandleEvent(e);
}

void ug_blob_converter::OnPlugStateChange(int64_t time, UPlug* plug, int32_t /*state*/)
{
    if (plug->index != plugIn)
        return;
    UPlug* output = plugs[plugOut];
    if (to == DT_BLOB)
    {
        blobOut = blobIn;
        SendPlugValue(time, output);
        return;
    }
    // Each value gets a new block, because receivers may still be reading the previous one.
    auto* block = new SharedBlobCopy(blobIn);
    blob2Value = block;
    SendPlugValue(time, output); // each receiver's event takes a reference of its own
    // The old block is released only after blob2Value points to the new one, so the pin's variable
    // never refers to a block this module has given up. The new block's initial reference passes
    // to sharedOut.
    if (sharedOut)
        sharedOut->release();
    sharedOut = block;
}

// ---------------------------------------------------------------------------------------------
// Registration: one type per pair of datatypes that a wire may join (volts with float has its own
// converters, "VoltsToFloat2" and "FloatToVolts").

namespace
{
// A factory takes no arguments, so the datatypes are built in as template parameters, giving each
// pair a function of its own.
template <int From, int To> ug_base* makeValueConverter()
{
    return new ug_value_converter(From, To);
}
template <int From> ug_base* makeValueToVolts()
{
    return new ug_value_to_volts(From);
}
template <int To> ug_base* makeVoltsToValue()
{
    return new ug_volts_to_value(To);
}
template <int From, int To> ug_base* makeBlobConverter()
{
    return new ug_blob_converter(From, To);
}

// Int and Float, for example, give the type name "WB IntToFloat" and the display name "Int To
// Float".
RegisterOutcome registerConverter(int from, int to, DspFactory factory)
{
    const std::wstring fromName = datatypeName(from);
    const std::wstring toName = datatypeName(to);
    // Inserted by the engine only: not offered in the module menus.
    return registerModuleNamed(L"WB " + fromName + L"To" + toName, fromName + L" To " + toName, L"Conversion", factory,
                               0);
}

// The fold expression registers one converter from From to each datatype in To.
template <int From, int... To> void registerFrom()
{
    (registerConverter(From, To, &makeValueConverter<From, To>), ...);
}

// The variable exists so that the lambda runs during static initialisation. Five sources with four
// targets each, four volt converters and two blob converters make 26 types.
[[maybe_unused]] const bool registered = []
{
    registerFrom<DT_TEXT, DT_BOOL, DT_FLOAT, DT_INT, DT_STRING_UTF8>();
    registerFrom<DT_BOOL, DT_TEXT, DT_FLOAT, DT_INT, DT_STRING_UTF8>();
    registerFrom<DT_FLOAT, DT_TEXT, DT_BOOL, DT_INT, DT_STRING_UTF8>();
    registerFrom<DT_INT, DT_TEXT, DT_BOOL, DT_FLOAT, DT_STRING_UTF8>();
    registerFrom<DT_STRING_UTF8, DT_TEXT, DT_BOOL, DT_FLOAT, DT_INT>();
    registerConverter(DT_INT, DT_FSAMPLE, &makeValueToVolts<DT_INT>);
    registerConverter(DT_BOOL, DT_FSAMPLE, &makeValueToVolts<DT_BOOL>);
    registerConverter(DT_FSAMPLE, DT_INT, &makeVoltsToValue<DT_INT>);
    registerConverter(DT_FSAMPLE, DT_BOOL, &makeVoltsToValue<DT_BOOL>);
    registerConverter(DT_BLOB, DT_BLOB2, &makeBlobConverter<DT_BLOB, DT_BLOB2>);
    registerConverter(DT_BLOB2, DT_BLOB, &makeBlobConverter<DT_BLOB2, DT_BLOB>);
    return true;
}();
} // namespace

#pragma once
// One automatable value of the patch as the document model and module objects see it: fields
// addressed by a field code (ParameterFieldType), read and written as raw bytes for a voice and a
// program (-1: the current program). The editing layer's PatchParameter_base implements it; the
// defaults answer as a parameter that holds nothing.

#include <cstdint>
#include <string>

// Told of every field change of the parameters it watches (module objects that host controllers).
class IPluginGui
{
public:
    virtual ~IPluginGui() = default;
    virtual int32_t parameterChanged(int32_t parameterHandle, int32_t field, int32_t voice, const void* data,
                                     int32_t size) = 0;
};

class IPatchParameter
{
public:
    virtual ~IPatchParameter() = default;

    // One field's value as a number: fields of float and double type (program -1: the current one).
    virtual double getNumericValue(int field, int voice, int program) const = 0;
    // Writes one field from its raw bytes; a voice, program or byte count the field cannot take is ignored.
    virtual void setField(int field, const void* data, int32_t size, int voice, int program) = 0;
    // One field's raw bytes; empty when the parameter cannot tell.
    virtual std::string getFieldBytes(int field, int voice, int program) const
    {
        const void* data = getFieldData(field, voice, program);
        const int32_t size = getFieldSize(field, voice, program);
        return data && size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size))
                                : std::string();
    }

    virtual int32_t getHandle() const { return -1; }
    // The pointer stays valid until the next read of a computed field of this parameter.
    virtual const void* getFieldData(int /*field*/, int /*voice*/, int /*program*/) const { return nullptr; }
    virtual int32_t getFieldSize(int /*field*/, int /*voice*/, int /*program*/) const { return 0; }
    // The pin datatype code of a field; -1 for a field the parameter does not hold.
    virtual int32_t getFieldDatatype(int /*field*/) const { return -1; }
    // Tells the patch manager's and the parameter's observers the field's current bytes.
    virtual void notifyFieldChanged(int /*field*/, int /*voice*/) {}
    // Parses the text as the value type and makes it the default (field 13).
    virtual void setDefaultFromText(const std::wstring& /*text*/) {}
    virtual void setIgnoreProgramChange(bool /*ignore*/) {}
    // Remakes the value stores (count -1: 1 or 128 programs by the ignore flag), filled with the
    // default when `initialise` is set.
    virtual void createValueStores(bool /*initialise*/, int32_t /*count*/) {}
    virtual int32_t getProgramCount() const { return 1; }
    virtual int32_t getVoiceCount() const { return 1; }
    virtual void addObserver(IPluginGui* /*observer*/) {}
    virtual void removeObserver(IPluginGui* /*observer*/) {}
};

// Parameter field codes the document writes.
namespace paramfield
{
inline constexpr int value = 0;
inline constexpr int shortName = 1;
inline constexpr int rangeMinimum = 5;
inline constexpr int rangeMaximum = 6;
inline constexpr int enumList = 7;
inline constexpr int fileExtension = 8;
inline constexpr int defaultValue = 13;
inline constexpr int normalized = 15;
} // namespace paramfield

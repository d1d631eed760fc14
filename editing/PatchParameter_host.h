/*
 * Turns a getter and a setter into a complete parameter. Field reads pack the getter's result into
 * bytes; field writes and engine messages unpack bytes and end in the same setter. Fields that the
 * template does not handle go on to the base class. The concrete classes at the end supply the two
 * functions and override the few answers in which they differ, such as the stored type id.
 */
#pragma once
// Host-control parameters whose value is not stored but computed from the patch manager's own
// state (current program, MIDI input channel, program names and categories) or turned into a
// command. They keep only their metadata: no default, no value stores, one program, one voice.
// The stored host controls ("Polyphony", "PatchCables" ...) are ordinary typed parameters made by
// CPatchManager::GetHostControlParameter.

#include "core/ParameterFieldType.h"
#include "core/TextEncoding.h"
#include "core/my_input_stream.h"
#include "editing/PatchParameterXml.h"
#include "editing/PatchParameter_base.h"

#include <cstring>
#include <string>
#include <type_traits>

// T is int32_t or std::wstring in the classes below. An integer travels as exactly 4 bytes, a text
// as UTF-16 bytes of varying length, and isInt picks between the two throughout.
template <class T, class MetaData> class PatchParameter_host : public PatchParameter_base
{
public:
    static constexpr bool isInt = std::is_same_v<T, int32_t>;

    PatchParameter_host() = default;

    // Called anew for each read of the Value field, so a change in the patch manager shows at the
    // next read without any copy to refresh.
    virtual T getHostValue() const = 0;
    virtual void setHostValue(const T& value) = 0;

    bool isRegular() const override { return false; }
    bool keepsValues() const override { return false; }
    int32_t getTypeId() const override { return -1; }
    int32_t getDspTypeId() const override
    {
        // The enumeration test must come before isInt: an enumeration parameter also has T =
        // int32_t and would otherwise answer 24 instead of 21. In the same way, a text without
        // metadata is picked out before the general text case.
        if constexpr (std::is_same_v<MetaData, MetaData_enum>)
            return 21;
        else if constexpr (isInt)
            return 24;
        else if constexpr (std::is_same_v<MetaData, MetaData_none>)
            return 30;
        else
            return 20;
    }
    int32_t getValueDatatype() const override { return isInt ? 8 : 1; }
    bool isVariableSize() const override { return !isInt; }
    // The base class counts value stores, and there are none here, so one program and one voice
    // are stated outright.
    int32_t getProgramCount() const override { return 1; }
    int32_t getVoiceCount() const override { return 1; }
    void onProgramChanged() override {}
    void setNormalized(float, bool) override {}
    std::wstring getValueText() const override { return {}; }
    std::string getValueString(int, int, int) const override { return {}; }

    FieldData fieldData(int field, int voice, int program) const override
    {
        if (field == FT_VALUE)
        {
            // Voice and program are ignored, since there is one value for the whole patch manager.
            // The bytes must outlive this call, which is why they go into the member scratch and
            // not a local string.
            scratch = hostValueBytes();
            return {scratch.data(), static_cast<int32_t>(scratch.size())};
        }
        if (field == FT_HOST_CONTROLLED)
        {
            // Answers a single byte of 1 without looking at the hostControl member.
            scratch.assign(1, '\1');
            return {scratch.data(), 1};
        }
        if (isMetaDataField(field))
            return metaDataField(metadata, field);
        return PatchParameter_base::fieldData(field, voice, program);
    }

    int32_t getFieldDatatype(int field) const override
    {
        if (field == FT_VALUE || field == FT_DEFAULT)
            return getValueDatatype();
        if (isMetaDataField(field))
            return metaDataDatatype(metadata, field);
        return PatchParameter_base::getFieldDatatype(field);
    }

    void setField(int field, const void* data, int32_t size, int voice, int program) override
    {
        // A null pointer is accepted only together with size 0.
        if (size < 0 || (size > 0 && !data))
            return;
        switch (field)
        {
        case FT_VALUE:
            // An integer of the wrong size leaves the function here, so observers hear nothing and
            // the document stays unmarked. A text is cut to whole 16-bit units: of 5 bytes, 4 are
            // read.
            if constexpr (isInt)
            {
                if (size != 4)
                    return;
                int32_t value = 0;
                std::memcpy(&value, data, 4);
                setHostValue(value);
            }
            else
                setHostValue(fromUtf16Bytes(data, static_cast<size_t>(size / 2) * 2));
            break;
        case FT_SHORT_NAME:
        case FT_DEFAULT:
            break;
        case FT_RANGE_MINIMUM:
        case FT_RANGE_MAXIMUM:
        case FT_ENUM_LIST:
        case FT_FILE_EXTENSION:
            // Metadata takes only the fields that belong to its type; for example, a range limit
            // sent to an enumeration changes nothing. The branches are chosen at compile time.
            if constexpr (std::is_same_v<MetaData, MetaData_int>)
            {
                if (field == FT_RANGE_MINIMUM || field == FT_RANGE_MAXIMUM)
                    metadata.setFieldData(field, data, size);
            }
            else if constexpr (std::is_same_v<MetaData, MetaData_enum>)
            {
                if (field == FT_ENUM_LIST)
                    metadata.setFieldData(field, data, size);
            }
            else if constexpr (std::is_same_v<MetaData, MetaData_filename>)
            {
                if (field == FT_FILE_EXTENSION)
                    metadata.setFieldData(field, data, size);
            }
            break;
        default:
            // The base class deals with its own fields completely, so the closing steps below are
            // left out.
            PatchParameter_base::setField(field, data, size, voice, program);
            return;
        }
        tellManagerObservers(field, voice, program, data, size);
        // Changed metadata is told to observers but does not mark the document as modified.
        if (field == FT_VALUE || field == FT_SHORT_NAME || field == FT_DEFAULT)
            markDocumentModified();
    }

    // A value from the engine: voice entries as the engine writes them; voice 0's value applies.
    void readValue(gmpi::hosting::my_input_stream& stream, int32_t& remaining) override
    {
        int32_t voice = 0;
        while (gmpi::hosting::readInt32(stream, remaining, voice) && voice != -1)
        {
            // Integer entries carry no byte count, text entries do. A text message with 4 bytes
            // for voice 0 is thus voice 0, count 4, the bytes and the closing -1.
            int32_t count = 4;
            if (!isInt && !gmpi::hosting::readInt32(stream, remaining, count))
                break;
            // Checked before the buffer is made: a negative count would become a huge size, and
            // one above remaining would read past the payload.
            if (count < 0 || count > remaining || (isInt && count != 4))
                break;
            std::string bytes(static_cast<size_t>(count), '\0');
            if (count > 0)
                stream.read(bytes.data(), count);
            remaining -= count;
            // The bytes of other voices are read all the same, so that the stream stands at the
            // next entry.
            if (voice != 0)
                continue;
            // Raised only while the setter runs, which marks the change as one that came from the
            // engine.
            suppressEngineSend = true;
            if constexpr (isInt)
            {
                int32_t value = 0;
                std::memcpy(&value, bytes.data(), 4);
                setHostValue(value);
            }
            else
                setHostValue(fromUtf16Bytes(bytes));
            suppressEngineSend = false;
        }
        // Runs however the loop ended, even when a malformed entry cut it short.
        startGrabIndicator();
    }

    MetaData metadata;

protected:
    std::string hostValueBytes() const
    {
        if constexpr (isInt)
        {
            // The integer keeps the machine's byte order, matching the memcpy in setField and
            // readValue.
            const int32_t value = getHostValue();
            return std::string(reinterpret_cast<const char*>(&value), 4);
        }
        else
            return toUtf16Bytes(getHostValue());
    }
    std::string defaultValueBytes() const override { return isInt ? std::string(4, '\0') : std::string(); }
    void exportMetaDataXml(tinyxml2::XMLElement* element) const override
    {
        exportMetaDataAttributes(element, metadata);
    }
    void importMetaDataXml(const tinyxml2::XMLElement* element) override
    {
        importMetaDataAttributes(element, metadata);
    }
};

class PatchParameter_host_Program : public PatchParameter_host<int32_t, MetaData_int>
{
public:
    PatchParameter_host_Program();
    int32_t getTypeId() const override { return 25; }
    // The template ignores program changes, but here the current program is the value itself, so
    // observers must be told.
    void onProgramChanged() override { notifyFieldChanged(FT_VALUE, 0); }
    int32_t getHostValue() const override;
    void setHostValue(const int32_t& value) override;
    // x × 127, truncated, held to 0 .. 127.
    void setNormalizedProgram(float x);
};

class PatchParameter_host_MidiChannelIn : public PatchParameter_host<int32_t, MetaData_int>
{
public:
    PatchParameter_host_MidiChannelIn();
    int32_t getHostValue() const override;
    void setHostValue(const int32_t& value) override;
};

class PatchParameter_host_ProgramName : public PatchParameter_host<std::wstring, MetaData_filename>
{
public:
    PatchParameter_host_ProgramName();
    // The only class here that counts as regular; the others keep the template's false.
    bool isRegular() const override { return true; }
    int32_t getTypeId() const override { return 26; }
    std::wstring getHostValue() const override;
    void setHostValue(const std::wstring& value) override;
    std::string getValueString(int voice, int program, int precision) const override;
};

class PatchParameter_host_ProgramNamesList : public PatchParameter_host<std::wstring, MetaData_filename>
{
public:
    PatchParameter_host_ProgramNamesList();
    int32_t getTypeId() const override { return 27; }
    // Programs 0 to 127 joined by ","; an unnamed one as "Patch 001" and so on.
    std::wstring getHostValue() const override;
    // The list is put together from the program names, so there is nothing to write to.
    void setHostValue(const std::wstring&) override {}
};

class PatchParameter_host_ProgramCategoriesList : public PatchParameter_host<std::wstring, MetaData_none>
{
public:
    PatchParameter_host_ProgramCategoriesList();
    std::wstring getHostValue() const override;
    void setHostValue(const std::wstring&) override {}
};

class PatchParameter_host_PatchCommands : public PatchParameter_host<int32_t, MetaData_enum>
{
public:
    PatchParameter_host_PatchCommands();
    // A command leaves no state behind, so a read gives 0 whichever command ran last.
    int32_t getHostValue() const override { return 0; }
    // Runs the command on the container of the manager.
    void setHostValue(const int32_t& command) override;
};

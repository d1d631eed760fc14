#pragma once
// The description of one pin of a module type: direction, datatype, name,
// default text, metadata, flags, and what it is bound to (a parameter field or a
// host control; for pins listed by built-in DSP modules, the module's members).

#include "core/PinDatatype.h"
#include "moduledb/StaticPinRecord.h"
#include "moduledb/XmlPinRecord.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tinyxml2
{
class XMLElement;
}

// Everything a pin description holds; the constructors below fill one.
struct PinDescriptionData
{
    void* bufferMember = nullptr; // DSP module member receiving the buffer pointer
    PinDirection direction = DR_IN;
    PinDatatype datatype = DT_FSAMPLE;
    std::wstring name;
    std::wstring defaultText;
    std::wstring metadata;
    int32_t flags = 0;
    std::string className;         // for class pins, the text after "class:"
    void* boundVariable = nullptr; // DSP module member bound to the pin
    int32_t pinId = -1;
    int32_t parameterId = -1;
    int32_t parameterField = 0; // 0 is the parameter's value
    int32_t hostControl = -1;
};

class InterfaceObject
{
public:
    // Normalises the default text by datatype and marks audio inputs that are not linear.
    explicit InterfaceObject(PinDescriptionData data);
    virtual ~InterfaceObject();
    InterfaceObject(const InterfaceObject&) = delete;
    InterfaceObject& operator=(const InterfaceObject&) = delete;

    virtual std::wstring getNotes() const;

    PinDirection getDirection() const { return data_.direction; }
    PinDatatype getDatatype() const { return data_.datatype; }
    const std::wstring& getName() const { return data_.name; }
    const std::wstring& getDefault() const { return data_.defaultText; }
    const std::wstring& getMetadata() const { return data_.metadata; }
    int32_t getFlags() const { return data_.flags; }
    bool hasFlag(int32_t bits) const { return (data_.flags & bits) != 0; }
    const std::string& getClassName() const { return data_.className; }
    void* getVariableAddress() const { return data_.boundVariable; }
    void* getBufferMember() const { return data_.bufferMember; }
    int32_t getPinId() const { return data_.pinId; }
    int32_t getParameterId() const { return data_.parameterId; }
    int32_t getParameterField() const { return data_.parameterField; }
    int32_t getHostControl() const { return data_.hostControl; }
    bool isNotLinearInput() const { return (data_.flags & 0x200) == 0; }
    bool isGuiPin() const { return (data_.flags & 0x400) != 0; }

    void setPinId(int32_t id) { data_.pinId = id; }
    void setParameterId(int32_t id) { data_.parameterId = id; }
    void setParameterField(int32_t field) { data_.parameterField = field; }
    void setHostControl(int32_t id) { data_.hostControl = id; }
    void addFlags(int32_t bits) { data_.flags |= bits; }
    // The DSP instance that listed the pin is gone: forget its members.
    void clearMemberAddresses();

    // Appends one "Pin" element to the group (module description writer).
    void writePinXml(int form, tinyxml2::XMLElement* group, int& counter) const;

private:
    PinDescriptionData data_;
};

// Every description the program makes is one of these; the notes text is the
// pin's hint.
class InterfaceObject_editor : public InterfaceObject
{
public:
    InterfaceObject_editor(PinDescriptionData data, std::wstring notes);
    std::wstring getNotes() const override;

private:
    std::wstring notes_;
};

// The default text in the one form the number formatters write (empty for zero).
std::wstring normaliseDefaultText(const std::wstring& text, int datatype);

std::unique_ptr<InterfaceObject_editor> createInterfaceObjectFromXml(int32_t pinId, const XmlPinRecord& record);
std::unique_ptr<InterfaceObject_editor> createInterfaceObjectFromStatic(int32_t pinId, const StaticPinRecord& record);

// The full form built-in DSP modules list their pins with.
std::unique_ptr<InterfaceObject_editor> createInterfaceObject(void* boundVariable, const std::wstring& name,
                                                              int direction, int datatype,
                                                              const std::wstring& defaultText,
                                                              const std::wstring& metadata, int32_t flags,
                                                              const std::wstring& notes, void* bufferMember);

#pragma once
// One link of a pin's description chain. Per-pin overrides (a user's name, an
// own parameter id, the index of an auto-duplicated copy) are decorators in
// front of the module type's pin description, ordered by priority; every
// description query and document form walks the chain.

#include <string>

class IPlug;
class TiXmlElement;
namespace tinyxml2
{
class XMLElement;
}
namespace Json
{
class Value;
}

// The four numbers a pin's range metadata gives.
struct PinRangeMetadata
{
    double a = 100.0;
    double b = 0.0;
    double maximum = 10.0;
    double minimum = 0.0;
};

class IPlugDescriptionDecorator
{
public:
    virtual ~IPlugDescriptionDecorator() = default;

    virtual bool HasFlag0x40(IPlug* pin) = 0;
    virtual int GetParameterId(IPlug* pin) = 0;
    virtual bool IsAutoDuplicate(IPlug* pin) = 0;
    virtual std::wstring GetName(IPlug* pin) = 0;
    virtual int GetDatatype(IPlug* pin) = 0;
    virtual std::wstring GetFileExtension(IPlug* pin) = 0;
    virtual std::wstring GetMetadata(IPlug* pin) = 0;
    virtual int GetDirection(IPlug* pin) = 0;
    virtual PinRangeMetadata GetParsedMetadata(IPlug* pin) = 0;
    virtual void SetName(IPlug* pin, const std::wstring& name) = 0;
    // The pin goes away: each inserted decorator deletes itself.
    virtual void OnPlugRemoved(IPlug* pin) = 0;
    virtual void OnInitialise(IPlug* pin, bool loading) = 0;
    virtual int GetAutoDuplicateIndex(IPlug* pin) = 0;
    virtual void SetAutoDuplicateIndex(IPlug* pin, int index) = 0;
    // Builds the DSP description's "Plug" element from the chain end forward;
    // null while no link needed one. The caller owns the result.
    virtual TiXmlElement* ExportDspXml(IPlug* pin) = 0;
    virtual void ExportXml(IPlug* pin, tinyxml2::XMLElement* element, int saveMode) = 0;
    virtual void ExportJson(IPlug* pin, Json::Value& value, int saveMode) = 0;
    virtual void ImportXml(IPlug* pin, const tinyxml2::XMLElement* element, int saveMode) = 0;
    virtual int GetPriority() const = 0;
    virtual IPlugDescriptionDecorator* GetNext() const = 0;
    virtual void SetNext(IPlugDescriptionDecorator* next) = 0;
};

// Splits range metadata ("max,min" or four numbers) into its numbers.
PinRangeMetadata parsePinRangeMetadata(const std::wstring& metadata);

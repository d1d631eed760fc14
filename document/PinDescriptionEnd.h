#pragma once
// The end of a pin's description chain: answers from the module type's pin
// description. The description belongs to the module database (and is shared by
// every pin of the type), so each pin owns one of these adapters over it.

#include "document/IPlugDescriptionDecorator.h"

class InterfaceObject;

class PinDescriptionEnd : public IPlugDescriptionDecorator
{
public:
    explicit PinDescriptionEnd(InterfaceObject* description) : description_(description) {}

    InterfaceObject* GetDescription() const { return description_; }
    void Rebind(InterfaceObject* description) { description_ = description; }

    bool HasFlag0x40(IPlug* pin) override;
    int GetParameterId(IPlug* pin) override;
    bool IsAutoDuplicate(IPlug* pin) override;
    std::wstring GetName(IPlug* pin) override;
    int GetDatatype(IPlug* pin) override;
    std::wstring GetFileExtension(IPlug* pin) override;
    std::wstring GetMetadata(IPlug* pin) override;
    int GetDirection(IPlug* pin) override;
    PinRangeMetadata GetParsedMetadata(IPlug* pin) override;
    void SetName(IPlug* pin, const std::wstring& name) override;
    void OnPlugRemoved(IPlug*) override {}
    void OnInitialise(IPlug*, bool) override {}
    int GetAutoDuplicateIndex(IPlug* pin) override;
    void SetAutoDuplicateIndex(IPlug* pin, int index) override;
    TiXmlElement* ExportDspXml(IPlug* pin) override;
    void ExportXml(IPlug*, tinyxml2::XMLElement*, int) override {}
    void ExportJson(IPlug*, Json::Value&, int) override {}
    void ImportXml(IPlug*, const tinyxml2::XMLElement*, int) override {}
    int GetPriority() const override { return 100; }
    IPlugDescriptionDecorator* GetNext() const override { return nullptr; }
    void SetNext(IPlugDescriptionDecorator*) override {}

private:
    InterfaceObject* description_;
};

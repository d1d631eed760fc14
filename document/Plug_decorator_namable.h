/*
 * Stores a wide-string name for one pin and overrides the base class's name accessors, exports and
 * import around it.
 */
#pragma once
// A user-given pin name.

#include "document/PlugDescriptionDecorator.h"

class Plug_decorator_namable : public PlugDescriptionDecorator
{
public:
    std::wstring GetName(IPlug*) override { return name_; }
    void SetName(IPlug* pin, const std::wstring& name) override;
    void ExportXml(IPlug* pin, tinyxml2::XMLElement* element, int saveMode) override;
    void ExportJson(IPlug* pin, Json::Value& value, int saveMode) override;
    void ImportXml(IPlug* pin, const tinyxml2::XMLElement* element, int saveMode) override;
    // Differs from the index decorator's 50 and the parameter id decorator's 30.
    int GetPriority() const override { return 20; }

private:
    std::wstring name_;
};

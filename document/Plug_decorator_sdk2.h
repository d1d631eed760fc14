#pragma once
// A parameter id of the pin's own (auto-duplicated parameter pins of SDK
// modules each drive their own parameter).

#include "document/PlugDescriptionDecorator.h"

class Plug_decorator_sdk2 : public PlugDescriptionDecorator
{
public:
    explicit Plug_decorator_sdk2(int parameterId = -1) : parameterId_(parameterId) {}

    int GetOwnParameterId() const { return parameterId_; }
    void SetOwnParameterId(int id) { parameterId_ = id; }

    int GetParameterId(IPlug* pin) override;
    std::wstring GetMetadata(IPlug*) override { return {}; }
    void OnInitialise(IPlug* pin, bool loading) override;
    TiXmlElement* ExportDspXml(IPlug* pin) override;
    void ExportXml(IPlug* pin, tinyxml2::XMLElement* element, int saveMode) override;
    void ExportJson(IPlug* pin, Json::Value& value, int saveMode) override;
    void ImportXml(IPlug* pin, const tinyxml2::XMLElement* element, int saveMode) override;
    int GetPriority() const override { return 30; }

private:
    int parameterId_;
};

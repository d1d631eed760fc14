/*
 * Holds one integer index for a pin and answers the index accessors from it, while the export and
 * import overrides carry it through saved documents.
 */
#pragma once
// The index (pin id) of an auto-duplicated copy.

#include "document/PlugDescriptionDecorator.h"

class Plug_decorator_autoduplicate : public PlugDescriptionDecorator
{
public:
    // There is no default index: the creator has to supply one, and ImportXml may replace it
    // later.
    explicit Plug_decorator_autoduplicate(int index) : index_(index) {}

    int GetAutoDuplicateIndex(IPlug*) override { return index_; }
    void SetAutoDuplicateIndex(IPlug*, int index) override { index_ = index; }
    TiXmlElement* ExportDspXml(IPlug* pin) override;
    void ExportXml(IPlug* pin, tinyxml2::XMLElement* element, int saveMode) override;
    void ExportJson(IPlug* pin, Json::Value& value, int saveMode) override;
    void ImportXml(IPlug* pin, const tinyxml2::XMLElement* element, int saveMode) override;
    int GetPriority() const override { return 50; }

private:
    int index_;
};

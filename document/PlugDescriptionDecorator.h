/*
 * Lets a derived decorator override just the answers it changes, while the rest travel down the
 * chain to the link that knows them. SetNext must supply a link before any query arrives, because
 * next_ starts as null and is not tested.
 */
#pragma once
// Base of the inserted decorators: forwards every query to the next link.

#include "document/IPlugDescriptionDecorator.h"

class PlugDescriptionDecorator : public IPlugDescriptionDecorator
{
public:
    bool HasFlag0x40(IPlug* pin) override { return next_->HasFlag0x40(pin); }
    int GetParameterId(IPlug* pin) override { return next_->GetParameterId(pin); }
    bool IsAutoDuplicate(IPlug* pin) override { return next_->IsAutoDuplicate(pin); }
    std::wstring GetName(IPlug* pin) override { return next_->GetName(pin); }
    int GetDatatype(IPlug* pin) override { return next_->GetDatatype(pin); }
    std::wstring GetFileExtension(IPlug* pin) override { return next_->GetFileExtension(pin); }
    std::wstring GetMetadata(IPlug* pin) override { return next_->GetMetadata(pin); }
    int GetDirection(IPlug* pin) override { return next_->GetDirection(pin); }
    PinRangeMetadata GetParsedMetadata(IPlug* pin) override { return next_->GetParsedMetadata(pin); }
    void SetName(IPlug* pin, const std::wstring& name) override { next_->SetName(pin, name); }
    void OnPlugRemoved(IPlug* pin) override
    {
        // The rest of the chain is told first, since next_ cannot be read once this object is
        // gone. The object must therefore come from new, and nobody may use it after this call. An
        // override has to end here too, or the links behind it hear nothing.
        next_->OnPlugRemoved(pin);
        delete this;
    }
    void OnInitialise(IPlug* pin, bool loading) override { next_->OnInitialise(pin, loading); }
    int GetAutoDuplicateIndex(IPlug* pin) override { return next_->GetAutoDuplicateIndex(pin); }
    void SetAutoDuplicateIndex(IPlug* pin, int index) override { next_->SetAutoDuplicateIndex(pin, index); }
    TiXmlElement* ExportDspXml(IPlug* pin) override { return next_->ExportDspXml(pin); }
    void ExportXml(IPlug* pin, tinyxml2::XMLElement* element, int saveMode) override
    {
        next_->ExportXml(pin, element, saveMode);
    }
    void ExportJson(IPlug* pin, Json::Value& value, int saveMode) override { next_->ExportJson(pin, value, saveMode); }
    void ImportXml(IPlug* pin, const tinyxml2::XMLElement* element, int saveMode) override
    {
        next_->ImportXml(pin, element, saveMode);
    }
    // PinDescriptionEnd returns the same number, so the end of a chain is recognised by a null
    // GetNext(), not by priority.
    int GetPriority() const override { return 100; }
    IPlugDescriptionDecorator* GetNext() const override { return next_; }
    // The former link is not deleted; whoever relinks the chain must still hold it.
    void SetNext(IPlugDescriptionDecorator* next) override { next_ = next; }

private:
    IPlugDescriptionDecorator* next_ = nullptr;
};

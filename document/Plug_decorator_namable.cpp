/*
 * Keeps a pin's name, saves it as UTF-8 and announces changes made through SetName. ImportXml
 * writes the field directly, so reading a file sends no rename notifications.
 */
#include "document/Plug_decorator_namable.h"

#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/CWirebenchDocBase.h"
#include "document/IPlug.h"

#include <json/json.h>
#include <tinyxml2.h>

void Plug_decorator_namable::SetName(IPlug* pin, const std::wstring& name)
{
    // Stored before the checks below, so a pin without a module or a ready document still gets its
    // name.
    name_ = name;
    CUG* module = pin->GetModule();
    auto* document = module ? module->GetDocument() : nullptr;
    // A document that is still being built for its first load stays silent.
    if (!document || !document->IsReady())
        return;
    // The two notifications carry different data: the pin receives a pointer to the new name, the
    // parent container receives the pin itself.
    pin->Notify(notify::pinRenamed, &name_);
    if (auto* parent = module->GetParent())
        parent->Notify(notify::pinRenamed, pin);
    module->RefreshAutoEnumLists();
    module->SetModified();
}

void Plug_decorator_namable::ExportXml(IPlug* pin, tinyxml2::XMLElement* element, int saveMode)
{
    element->SetAttribute("name", wideToUtf8(name_).c_str());
    PlugDescriptionDecorator::ExportXml(pin, element, saveMode);
}

void Plug_decorator_namable::ExportJson(IPlug* pin, Json::Value& value, int saveMode)
{
    PlugDescriptionDecorator::ExportJson(pin, value, saveMode);
    value["name"] = wideToUtf8(name_);
}

void Plug_decorator_namable::ImportXml(IPlug* pin, const tinyxml2::XMLElement* element, int saveMode)
{
    name_ = utf8ToWide(emptyIfNull(element->Attribute("name")));
    PlugDescriptionDecorator::ImportXml(pin, element, saveMode);
}

/*
 * Gives an auto-duplicated pin a parameter id of its own in place of the one the base class
 * reports. The DSP and JSON exports write the id that GetParameterId settles on, while the
 * document XML stores and restores the raw field.
 */
#include "document/Plug_decorator_sdk2.h"

#include "core/PinDatatype.h"
#include "document/CPlug4.h"
#include "document/CUG.h"
#include "moduledb/InterfaceObject.h"

#include <json/json.h>
#include <tinyxml.h>
#include <tinyxml2.h>

int Plug_decorator_sdk2::GetParameterId(IPlug* pin)
{
    const int id = PlugDescriptionDecorator::GetParameterId(pin);
    // With a base id of 3 and an own id of 7, an auto-duplicated pin gives 7 and another pin 3. A
    // negative base id is returned as it is, whatever the own id.
    return (id >= 0 && pin->IsAutoDuplicate()) ? parameterId_ : id;
}

void Plug_decorator_sdk2::OnInitialise(IPlug* pin, bool loading)
{
    PlugDescriptionDecorator::OnInitialise(pin, loading);
    auto* plug = dynamic_cast<CPlug4*>(pin);
    // The metadata is taken from the plug's description because this class's own GetMetadata
    // returns an empty text.
    if (plug && pin->GetModule() && pin->GetDatatype() == DT_ENUM && !pin->IsGuiPlug() &&
        plug->GetDescription()->getMetadata() == L"{AUTO}")
        pin->GetModule()->RefreshAutoEnumLists();
}

TiXmlElement* Plug_decorator_sdk2::ExportDspXml(IPlug* pin)
{
    TiXmlElement* element = PlugDescriptionDecorator::ExportDspXml(pin);
    const int id = GetParameterId(pin);
    if (id >= 0)
    {
        if (!element)
            element = new TiXmlElement("Plug");
        element->SetAttribute("ParameterId", id);
    }
    return element;
}

void Plug_decorator_sdk2::ExportXml(IPlug* pin, tinyxml2::XMLElement* element, int saveMode)
{
    // Written unconditionally, so an unset id is stored as -1 and comes back as -1.
    element->SetAttribute("parameterId", parameterId_);
    PlugDescriptionDecorator::ExportXml(pin, element, saveMode);
}

void Plug_decorator_sdk2::ExportJson(IPlug* pin, Json::Value& value, int saveMode)
{
    PlugDescriptionDecorator::ExportJson(pin, value, saveMode);
    const int id = GetParameterId(pin);
    if (id >= 0)
        value["parameterId"] = id;
}

void Plug_decorator_sdk2::ImportXml(IPlug* pin, const tinyxml2::XMLElement* element, int saveMode)
{
    int id = 0;
    if (element->QueryIntAttribute("parameterId", &id) == tinyxml2::XML_SUCCESS)
        parameterId_ = id;
    PlugDescriptionDecorator::ImportXml(pin, element, saveMode);
}

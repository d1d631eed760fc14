/*
 * Adds a pin's stored index to what the base class exports and reads it back from the document
 * XML. The DSP and JSON forms leave it out for spare pins, while the document XML carries it for
 * spare pins too.
 */
#include "document/Plug_decorator_autoduplicate.h"

#include "document/IPlug.h"

#include <json/json.h>
#include <tinyxml.h>
#include <tinyxml2.h>

TiXmlElement* Plug_decorator_autoduplicate::ExportDspXml(IPlug* pin)
{
    TiXmlElement* element = PlugDescriptionDecorator::ExportDspXml(pin);
    if (!pin->IsSpare())
    {
        // Null from the base call means no element exists yet, so one is made to carry the index.
        if (!element)
            element = new TiXmlElement("Plug");
        element->SetAttribute("Id", index_);
    }
    return element;
}

void Plug_decorator_autoduplicate::ExportXml(IPlug* pin, tinyxml2::XMLElement* element, int saveMode)
{
    element->SetAttribute("id", index_);
    PlugDescriptionDecorator::ExportXml(pin, element, saveMode);
}

void Plug_decorator_autoduplicate::ExportJson(IPlug* pin, Json::Value& value, int saveMode)
{
    PlugDescriptionDecorator::ExportJson(pin, value, saveMode);
    if (!pin->IsSpare())
        value["Id"] = index_;
}

void Plug_decorator_autoduplicate::ImportXml(IPlug* pin, const tinyxml2::XMLElement* element, int saveMode)
{
    int index = 0;
    // A missing or non-numeric id keeps the index given at construction.
    if (element->QueryIntAttribute("id", &index) == tinyxml2::XML_SUCCESS)
        index_ = index;
    PlugDescriptionDecorator::ImportXml(pin, element, saveMode);
}

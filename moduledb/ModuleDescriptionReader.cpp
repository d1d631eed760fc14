#include "moduledb/Module_Info.h"
#include "moduledb/Module_Info3_base.h"

#include "core/TextEncoding.h"

#include <tinyxml2.h>

// Interim: attributes only, until the value-text helpers are in core.
void Module_Info::scanXml(const tinyxml2::XMLElement* plugin)
{
    id_ = utf8ToWide(plugin->Attribute("id"));
    if (id_.empty())
        id_ = L"<!!!BLANK-ID!!!>";
    name_ = utf8ToWide(plugin->Attribute("name"));
    if (name_.empty())
        name_ = id_;
    category_ = utf8ToWide(plugin->Attribute("category"));
    helpUrl_ = utf8ToWide(plugin->Attribute("helpUrl"));
}

void Module_Info3_base::scanXml(const tinyxml2::XMLElement* plugin)
{
    Module_Info::scanXml(plugin);
}

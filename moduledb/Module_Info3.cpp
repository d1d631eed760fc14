#include "moduledb/Module_Info3.h"

#include "core/TextEncoding.h"
#include "core/TextUtils.h"

#include <tinyxml2.h>

#include <utility>

Module_Info3::Module_Info3(std::wstring libraryPath, std::wstring category)
    : libraryPath_(std::move(libraryPath)), categoryOverride_(std::move(category))
{
    setCategory(categoryOverride_);
}

void Module_Info3::scanXml(const tinyxml2::XMLElement* plugin)
{
    if (const char* bundle = plugin->Attribute("macWbmBundlePath"))
        bundlePath_ = utf8ToWide(bundle);
    Module_Info3_base::scanXml(plugin);
    // The folder a file was found in outranks the category its description names.
    if (!categoryOverride_.empty())
        setCategory(categoryOverride_);
}

int Module_Info3::getClassType() const
{
    return 0;
}

std::wstring Module_Info3::getFilename() const
{
    return libraryPath_;
}

// Loading plug-in libraries belongs to the plug-in host, which is not built yet:
// a plug-in-file type describes its module but makes no objects.
void* Module_Info3::createInstance(int, bool)
{
    return nullptr;
}
ug_base* Module_Info3::createDspModule()
{
    return nullptr;
}
bool Module_Info3::ensureLoaded()
{
    return false;
}

int Module_Info3::getSdkVersion() const
{
    const auto extensionOf = [](const std::wstring& path)
    {
        const auto dot = path.find_last_of(L'.');
        const auto separator = path.find_last_of(L"/\\");
        if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator))
            return std::wstring();
        return toLower(std::wstring_view(path).substr(dot + 1));
    };
    return extensionOf(libraryPath_) == L"gmpi" || extensionOf(bundlePath_) == L"gmpi" ? 3 : 2;
}

bool Module_Info3::isPluginFile() const
{
    return true;
}

bool Module_Info3::isDescriptionEmpty() const
{
    return getGuiPins().empty() && getDspPins().empty() && getParameters().empty();
}

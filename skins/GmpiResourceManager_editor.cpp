/*
 * Answers a URI naming "global.txt" from memory with text SkinManager builds, turns down one
 * containing "__fontMetrics", and passes the rest to GmpiResourceManager.
 */
#include "skins/GmpiResourceManager_editor.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "moduledb/MpString.h"
#include "moduledb/ProtectedMemFile2.h"
#include "skins/SkinManager.h"

namespace
{
constexpr std::string_view globalTxt = "global.txt";
constexpr std::string_view fontMetrics = "__fontMetrics";
} // namespace

GmpiResourceManager_editor& GmpiResourceManager_editor::Instance()
{
    // Module GUIs resolve through this one, so the images they name are drawn from its lookups' files.
    static GmpiResourceManager_editor& manager = []() -> GmpiResourceManager_editor&
    {
        // Made and installed inside the initialiser, so setGuiResources runs once, before a caller
        // gets the reference.
        static GmpiResourceManager_editor made;
        setGuiResources(&made);
        return made;
    }();
    return manager;
}

std::string skinNameOfGlobalTxtUri(const std::string& uri)
{
    const std::size_t at = uri.find(globalTxt);
    // At 0, at - 1 would wrap to npos and take the whole URI as the folder.
    if (at == std::string::npos || at == 0)
        return {};
    // The text before "global.txt" ends in its separator; the skin is the component before that.
    const std::string folder = uri.substr(0, at - 1);
    // "skins/blue/global.txt" gives at = 11 and folder "skins/blue"; the separator at 5 leaves
    // "blue".
    const std::size_t separator = folder.find_last_of("/\\");
    return separator == std::string::npos ? folder : folder.substr(separator + 1);
}

bool GmpiResourceManager_editor::servesGeneratedText(const std::string& uri)
{
    return uri.find(fontMetrics) == std::string::npos && uri.find(globalTxt) != std::string::npos;
}

int32_t GmpiResourceManager_editor::OpenUri(const char* uri, gmpi::IProtectedFile2** returnFile)
{
    // A null URI matches neither marker and reaches the base class still null.
    const std::string text = uri ? uri : "";
    if (text.find(fontMetrics) != std::string::npos)
    {
        if (returnFile)
            *returnFile = nullptr;
        return gmpi::result::notSupported;
    }
    if (servesGeneratedText(text))
    {
        if (!returnFile)
            return gmpi::result::fail;
        // An unknown skin is no failure here: BuildGlobalTxt falls back to the default skin.
        const std::wstring skin = utf8ToWide(skinNameOfGlobalTxtUri(text));
        *returnFile = new ProtectedMemFile2(SkinManager::Instance().BuildGlobalTxt(skin));
        return gmpi::result::ok;
    }
    return GmpiResourceManager::OpenUri(uri, returnFile);
}

void GmpiResourceManager_editor::ResolveResource(int32_t moduleHandle, const std::string& skinName,
                                                 const std::string& name, const std::string& type)
{
    // This overload returns nothing, so the URI found is dropped on return.
    gmpi_sdk::MpString uri;
    GmpiResourceManager::ResolveResource(moduleHandle, skinName, name, type, &uri, true);
}

/*
 * Keeps a separate rectangle for the panel view and tells the parent container when something
 * shown on the panel changes. Rectangle calls for the panel view stay here, while those for other
 * views go on to CUG. Appearance, hint and title visibility are looked up by pin name on each call
 * and not cached, so a pin edit needs only a notification for the container to read the new state.
 */
#include "document/CControl.h"

#include "core/NumberUtils.h"
#include "core/TextEncoding.h"
#include "document/CContainer.h"
#include "document/DocumentResources.h"
#include "document/IPlug.h"
#include "document/PanelRectForm.h"
#include "moduledb/ModuleRegistry.h"

#include <json/json.h>

void appendPinDefault(Json::Value& value, const std::string& text, int id)
{
    Json::Value pin;
    pin["default"] = text;
    pin["Id"] = id;
    // Appending to a missing "Pins" member creates the array, and entries keep the order of the
    // calls.
    value["Pins"].append(pin);
}

void CControl::Serialise(DocArchive& archive)
{
    CUG::Serialise(archive);
    serialisePanelRect(archive, panelRect_);
}

DocRect CControl::GetRect(int viewType)
{
    return viewType == viewtype::panel ? panelRect_ : CUG::GetRect(viewType);
}

void CControl::SetRect(int viewType, const DocRect& rect)
{
    if (viewType != viewtype::panel)
    {
        CUG::SetRect(viewType, rect);
        return;
    }
    if (rect == panelRect_)
        return;
    // Stored before the notification, so a container that calls GetRect in response gets the new
    // rectangle.
    panelRect_ = rect;
    if (parent_)
        parent_->Notify(notify::panelRectChanged, this);
}

void CControl::SetTitle(const std::wstring& title)
{
    CUG::SetTitle(title);
    NotifyParentChanged();
}

bool CControl::GetShowTitleOnPanel()
{
    const IPlug* pin = GetPlugByName(L"Show Title On Panel");
    // A module without the pin shows its title; with the pin, only the exact text "1" does.
    return !pin || pin->GetDefault() == L"1";
}

std::wstring CControl::GetHint()
{
    const IPlug* pin = GetPlugByName(L"Hint");
    return pin ? pin->GetDefault() : std::wstring();
}

void CControl::SendPinValueToDsp(IPlug* pin)
{
    CUG::SendPinValueToDsp(pin);
    const std::wstring name = pin->GetName();
    if (name == L"Appearance" || name == L"Show Readout" || name == L"Show Title On Panel" || name == L"Hint")
        NotifyParentChanged();
}

int CControl::GetAppearance() const
{
    const IPlug* pin = GetPlugByName(L"Appearance");
    if (!pin)
        return 0;
    return wstringToInt(pin->GetDefault());
}

void CControl::ExportJsonAs(Json::Value& value, int saveMode, const wchar_t* guiType)
{
    CUG::ExportJson(value, saveMode);
    // CUG may have left the value empty. Setting a type would turn it into a real entry, so it
    // stays empty.
    if (value.empty())
        return;
    value["type"] = wideToUtf8(guiType);
    if (auto* type = ModuleRegistry::instance().findModule(guiType))
        type->inUse = true;
}

void CControl::RegisterSkinImages(std::initializer_list<const char*> names)
{
    auto* resources = documentResources();
    if (!resources)
        return;
    for (const char* name : names)
    {
        resources->ResolveResource(GetHandle(), std::string(), name, "Image");
        resources->ResolveResource(GetHandle(), std::string(), name, "ImageMeta");
    }
}

void CControl::NotifyParentChanged()
{
    if (parent_)
        parent_->Notify(notify::objectChanged, this);
}

#pragma once
// A module that the user operates on the front panel ("Slider", "List Entry",
// "Text Entry"): it keeps a rectangle of its own in the panel view, saved with
// it, and tells its container when anything the panel shows of it changes.

#include "document/CUG.h"

class CControl : public CUG
{
public:
    using CUG::CUG;

    void Serialise(DocArchive& archive) override;
    DocRect GetRect(int viewType) override;
    void SetRect(int viewType, const DocRect& rect) override;
    void SetTitle(const std::wstring& title) override;
    bool GetShowTitleOnPanel() override;
    void SendPinValueToDsp(IPlug* pin) override;

    // The value of the pin "Hint"; empty without one.
    virtual std::wstring GetHint();

protected:
    // The value text of the pin "Appearance" read as a number; 0 without the pin.
    int GetAppearance() const;
    // The GUI module's view of the control: the module JSON under another type
    // name, which is marked in use when the registry knows it.
    void ExportJsonAs(Json::Value& value, int saveMode, const wchar_t* guiType);
    // Registers the skin images of an exported panel (each as "Image" and "ImageMeta").
    void RegisterSkinImages(std::initializer_list<const char*> names);
    void NotifyParentChanged();

    DocRect panelRect_;
};

// One {"default", "Id"} entry of the "Pins" array.
void appendPinDefault(Json::Value& value, const std::string& text, int id);

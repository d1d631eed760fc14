// The skins a panel's right-click menu offers, from the skin manager, and the
// open document's own skin folder, from the editor's resource manager.

#include "editing/SkinChoices.h"
#include "skins/GmpiResourceManager_editor.h"
#include "skins/SkinManager.h"

namespace
{
class SkinManagerChoices final : public SkinChoices
{
public:
    std::vector<std::wstring> skinNames() override
    {
        std::vector<std::wstring> names;
        for (const auto& skin : SkinManager::Instance().skins())
            names.push_back(skin->name);
        return names;
    }
    std::wstring skinNameAt(int32_t index) override
    {
        const Skin* skin = SkinManager::Instance().GetSkinByIndex(index);
        return skin ? skin->name : L"default";
    }
    void showSkinFolder(const std::wstring& name) override { SkinManager::Instance().ShowSkinFolder(name); }
    std::wstring documentSkinFolder() override
    {
        return GmpiResourceManager_editor::Instance().GetDocumentSkinFolder();
    }
};

SkinManagerChoices choices;
[[maybe_unused]] const bool skinChoicesInstalled = (setSkinChoices(&choices), true);
} // namespace

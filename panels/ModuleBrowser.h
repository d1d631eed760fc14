#pragma once
// The module browser panel: a form with the category tree on the left and the
// scrolled module list on the right, drawn from its model. It listens to the
// application (module list reloaded, pending module, search text) and hands
// picks to the application's insert tool.

#include "document/Notifier.h"
#include "forms/Form.h"
#include "panels/ModuleBrowserModel.h"

#include <functional>
#include <string>
#include <vector>

class ApplicationBase;

namespace wirebench::panels
{
// Fills the listing of insertable modules, prefabs included (the program installs it).
using ModuleListingSource = std::function<void(std::vector<std::wstring>& listing)>;
void setModuleListingSource(ModuleListingSource source);

// The forms draw with the program's colour theme while a panel exists.
void connectPanelsToTheme();

namespace message
{
inline constexpr int pendingModule = 7;
inline constexpr int searchText = 9;
inline constexpr int moduleListChanged = 66;
} // namespace message

class ModuleBrowser : public gmpi::ui::Form, public Notifiable, public gmpi_forms::IObserver
{
public:
    explicit ModuleBrowser(ApplicationBase* application);

    // Listens to the application, fetches the listing and builds the content.
    void connectToApplication();
    void rebuild() override;
    void populate(const std::string& search) { model.populate(search); }
    void selectCategory(const std::string& path);
    void Body() override;

    void OnNotify(Notifier* from, int code, void* data) override;
    // The category model changed: everything is drawn again.
    void markDirty() override { invalidateAll(); }

    int32_t arrange(const gmpi::drawing::Rect* finalRect) override;
    int32_t render(gmpi::api::IUnknown* drawingContext) override;
    int32_t captureMouse(std::function<void(gmpi::drawing::Size)> f) override;
    int32_t onPointerMove(gmpi::drawing::Point point, int32_t flags) override;
    int32_t onPointerUp(gmpi::drawing::Point point, int32_t flags) override;

    ApplicationBase* application;
    ModuleBrowserModel model;
    gmpi::drawing::Rect bounds{};
    bool needsRebuild = true;
    int themeAtRebuild = -1;
    std::function<void(gmpi::drawing::Size)> browserCapture;

protected:
    ~ModuleBrowser() override;

private:
    void fetchListing();
};
} // namespace wirebench::panels

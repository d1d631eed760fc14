/*
 * Keeps the browser panel in step with the application and turns clicks into calls on its insert
 * tool. Notifications change the model, rebuild filters it and has the views declared again in
 * Body, and those views draw from the model. A new size or theme is picked up by the next render,
 * which rebuilds before it draws. connectToApplication has to follow construction, since the
 * constructor neither listens nor fetches the listing. The application pointer can become null
 * while the panel lives, so it is tested before use.
 */
#include "panels/ModuleBrowser.h"

#include "core/TextEncoding.h"
#include "document/ApplicationBase.h"
#include "document/ModuleInsertTool.h"
#include "forms/ScrollPortal.h"
#include "panels/ModuleBrowserViews.h"
#include "skins/ThemeManager.h"

#include <cmath>

namespace wirebench::panels
{
namespace
{
ModuleListingSource& listingSource()
{
    // Constructed at first use, so a source can be installed even while other static objects are
    // still being initialised.
    static ModuleListingSource source;
    return source;
}
} // namespace

void setModuleListingSource(ModuleListingSource source)
{
    listingSource() = std::move(source);
}

void connectPanelsToTheme()
{
    auto& theme = currentTheme();
    // Addresses are passed, not copies, so the theme object must outlive the connection.
    gmpi::ui::builder::connectFormsTheme(&theme.value, &theme.changeCounter);
}

ModuleBrowser::ModuleBrowser(ApplicationBase* app) : application(app)
{
    connectPanelsToTheme();
    model.categories.observers.push_back(this);
    setKeyHandler(
        [this](const std::string& key)
        {
            if (key != "\x1B" || !application)
                return;
            if (auto* tool = application->GetModuleInsertTool())
                tool->Clear();
        });
}

ModuleBrowser::~ModuleBrowser()
{
    if (application)
        application->RemoveListener(this);
    // The views observe the model: they go first.
    destroyViews();
}

void ModuleBrowser::fetchListing()
{
    if (listingSource())
        listingSource()(model.listing);
}

void ModuleBrowser::connectToApplication()
{
    if (application)
        application->AddListener(this);
    // Fetching comes after listening, so a list change announced from then on is not missed.
    fetchListing();
    rebuild();
}

void ModuleBrowser::rebuild()
{
    // The entries must be filtered before the form rebuilds, because the views show what the model
    // holds.
    populate(std::string(model.searchText));
    Form::rebuild();
}

void ModuleBrowser::selectCategory(const std::string& path)
{
    // The new category may have fewer rows, so the list goes back to its top. The search text
    // stays in force, and the declared views are kept.
    if (auto* scroll = gmpi_forms::findNamedFloat(environment, "ScrollPortal.scroll"); scroll && scroll->value != 0.0f)
        scroll->set(0.0f);
    model.selectedCategory = path;
    populate(std::string(model.searchText));
    invalidateAll();
}

void ModuleBrowser::Body()
{
    // With bounds from 0 to 412, right is 400 and half is 200: the list spans 200 to 400 and the
    // tree 0 to 198.
    const float right = bounds.right - 12.0f;
    const float half = (right - bounds.left) * 0.5f;
    const Rect listRect{std::floor(right - half), bounds.top, right, bounds.bottom};
    // The list view declared below registers itself again. The category observers are left alone,
    // because this form is one of them.
    model.list.observers.clear();
    {
        auto portal = gmpi::ui::builder::declareScrollPortal(listRect);
        declareListView(
            listRect, model.list,
            [this](std::pair<std::string, std::string> pick)
            {
                // The application is looked up at the click, not when the view is declared, since
                // it may have gone by then.
                if (auto* tool = application ? application->GetModuleInsertTool() : nullptr)
                    tool->SetPendingModule(pick.first);
            },
            [this](std::string id)
            {
                if (auto* tool = application ? application->GetModuleInsertTool() : nullptr)
                    tool->SetAltModule(id);
            });
    }
    declareTreeView({bounds.left, bounds.top, bounds.left + half - 2.0f, bounds.bottom}, model,
                    [this](std::string path) { selectCategory(path); });
}

void ModuleBrowser::OnNotify(Notifier* from, int code, void* data)
{
    switch (code)
    {
    case message::moduleListChanged:
        model.listing.clear();
        fetchListing();
        // populate builds the tree only while it has no nodes, so clearing them makes the new
        // groups appear.
        model.categories.nodes.clear();
        needsRebuild = true;
        rebuild();
        break;
    case message::pendingModule:
        // The application's insert tool sends its id as a string object.
        model.setPendingModule(data ? static_cast<const std::string*>(data)->c_str() : nullptr);
        break;
    case message::searchText:
        model.searchText = wideToUtf8(static_cast<const wchar_t*>(data));
        rebuild();
        break;
    case notify::goingAway:
        if (from)
            from->RemoveListener(this);
        // With the pointer cleared, the destructor and the pick callbacks no longer reach the
        // departed application.
        if (from == application)
            application = nullptr;
        break;
    default:
        break;
    }
}

int32_t ModuleBrowser::arrange(const gmpi::drawing::Rect* finalRect)
{
    if (finalRect)
        bounds = *finalRect;
    needsRebuild = true;
    invalidate(Rect{});
    return gmpi::result::ok;
}

int32_t ModuleBrowser::render(gmpi::api::IUnknown* drawingContext)
{
    const int theme = gmpi::ui::builder::formsThemeValue();
    if (theme != themeAtRebuild || needsRebuild)
    {
        // Cleared before the rebuild, so a request made during it is kept for the next render.
        needsRebuild = false;
        themeAtRebuild = theme;
        rebuild();
    }
    if (drawingContext)
    {
        void* found = nullptr;
        if (drawingContext->queryInterface(&gmpi::drawing::api::IDeviceContext_iid, &found) == gmpi::result::ok &&
            found)
        {
            auto* dc = static_cast<gmpi::drawing::api::IDeviceContext*>(found);
            const auto background = gmpi::ui::builder::FormsPalette::color(3, theme);
            dc->clear(&background);
            // queryInterface added a reference, which is given back here.
            dc->release();
        }
    }
    return Form::render(drawingContext);
}

int32_t ModuleBrowser::captureMouse(std::function<void(gmpi::drawing::Size)> f)
{
    browserCapture = std::move(f);
    return inputHost ? inputHost->setCapture() : gmpi::result::ok;
}

int32_t ModuleBrowser::onPointerMove(gmpi::drawing::Point point, int32_t flags)
{
    if (!browserCapture)
        return Form::onPointerMove(point, flags);
    // The callback gets the distance since the last point: from (10, 10) to (10, 14) it receives
    // {0, 4}.
    const auto mapped = primitive::transformPoint(parentToChild, point);
    browserCapture({mapped.x - lastPoint.x, mapped.y - lastPoint.y});
    lastPoint = mapped;
    invalidateAll();
    return gmpi::result::ok;
}

int32_t ModuleBrowser::onPointerUp(gmpi::drawing::Point point, int32_t flags)
{
    if (browserCapture && !inputHost)
    {
        // Without a host holding the capture it ends here.
        browserCapture = nullptr;
        return gmpi::result::ok;
    }
    bool held = false;
    if (inputHost && inputHost->getCapture(held) == gmpi::result::ok && held)
    {
        inputHost->releaseCapture();
        browserCapture = nullptr;
        return gmpi::result::ok;
    }
    return Form::onPointerUp(point, flags);
}
} // namespace wirebench::panels

/*
 * Runs the browser panel against a listing held in memory and a small test application. The tests
 * inspect the rectangles and texts of the built views, press on them, and compare pixels of
 * rendered bitmaps. A pick travels from a block's mouse target to the insert tool, whose message
 * comes back through the application and moves the model's pending mark. The listing source and
 * the theme are process-wide, so scope objects set them and put them back; the listing has to be
 * in place before a browser is built.
 */
#include "panels/ModuleBrowser.h"
#include "panels/ModuleBrowserViews.h"
#include "panels/PanelDrawing.h"
#include "panels/PanelTestApplication.h"

#include "drawing/DrawingTestHelpers.h"
#include "skins/ThemeManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace wirebench::panels;
using gmpi::drawing::Rect;
namespace primitive = gmpi::forms::primitive;

namespace
{
std::wstring module(const std::wstring& name, const std::wstring& id, wchar_t kind)
{
    return name + L"\r" + id + L"\r" + kind;
}

// The listing every browser of these tests reads.
std::vector<std::wstring>& testListing()
{
    // Static storage lets the source callback reach the lines without capturing anything.
    static std::vector<std::wstring> listing;
    return listing;
}

// Installs a listing for the lifetime of the scope. Scopes must not be nested: an inner one
// overwrites the shared lines, and its end removes the source for the outer one as well.
struct ListingScope
{
    explicit ListingScope(std::vector<std::wstring> listing)
    {
        testListing() = std::move(listing);
        setModuleListingSource([](std::vector<std::wstring>& out)
                               { out.insert(out.end(), testListing().begin(), testListing().end()); });
    }
    ~ListingScope() { setModuleListingSource(nullptr); }
};

// Sorted, the entries are Gain 0, Ladder 1, Moog Filter 2 and Noise 3; the index checks below rely
// on this. Ladder and Moog Filter share group and kind, while Noise shares the group but has
// another kind.
std::vector<std::wstring> gainAndFilters()
{
    return {module(L"Gain", L"SE Gain", L'0'),     L"+:Filters-Moog",
            module(L"Ladder", L"SE Ladder", L'1'), module(L"Moog Filter", L"SE Moog", L'1'),
            module(L"Noise", L"SE Noise", L'0'),   L"-"};
}

// Holds a connected, arranged and built form, so a test can look for views straight away. The form
// is given up through `release()` rather than deleted.
struct Browser
{
    explicit Browser(paneltest::Application* app, Rect r = {0, 0, 400, 600}) : form(new ModuleBrowser(app))
    {
        form->connectToApplication();
        form->arrange(&r);
        form->rebuild();
    }
    ~Browser() { form->release(); }
    template <class T> T* find() { return findIn<T>(form->children); }
    // Searches depth first and returns the first match, testing a view before its children. The
    // result is null when there is none, and the pointer belongs to the form.
    template <class T> T* findIn(std::vector<std::unique_ptr<gmpi::ui::builder::View>>& views)
    {
        for (auto& v : views)
        {
            if (auto* hit = dynamic_cast<T*>(v.get()))
                return hit;
            if (auto* parent = dynamic_cast<gmpi::ui::builder::ViewParent*>(v.get()))
                if (auto* hit = findIn<T>(parent->children))
                    return hit;
        }
        return nullptr;
    }
    ModuleBrowser* form;
};

// Text boxes of a view's canvas with their rectangles, in order.
std::vector<std::pair<std::string, Rect>> textBoxes(gmpi::ui::builder::View& view)
{
    std::vector<std::pair<std::string, Rect>> out;
    for (auto& v : view.canvas.visuals)
        if (auto* box = dynamic_cast<primitive::TextBox*>(v.get()))
            out.push_back({box->text, box->bounds});
    return out;
}

// The target holds linear light; pictures are written as sRGB.
int srgb(uint8_t linear)
{
    // The sRGB transfer curve: a straight part near black and a power curve above it. A linear
    // byte of 190 gives 224, the light background, and 10 gives 56, the dark one.
    const double l = linear / 255.0;
    const double s = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
    return static_cast<int>(std::lround(s * 255.0));
}

// The pixel has to be opaque and all three colour channels must be close to the grey. Near black
// one linear step is about three greys (10 gives 56, 11 gives 59), so a tolerance of 2 around 56
// admits a single linear value.
bool near(const std::array<uint8_t, 4>& bgra, int grey, int tolerance)
{
    return bgra[3] == 255 && std::abs(srgb(bgra[0]) - grey) <= tolerance &&
           std::abs(srgb(bgra[1]) - grey) <= tolerance && std::abs(srgb(bgra[2]) - grey) <= tolerance;
}

// Some pixel of the rectangle is dark (text on the light theme).
bool hasDarkPixel(drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget>& target, int x0, int y0, int x1, int y1)
{
    // The right and bottom limits are exclusive. The green byte is compared as stored, in linear
    // light: 100 is about sRGB 168, well below the light background at 224.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (drawtest::pixel(target.get(), x, y)[1] < 100)
                return true;
    return false;
}

// The browser at 400 x 600 DIP, zoomed by `scale` into a 96-DPI target of w x h pixels.
void drawBrowser(paneltest::Application& app, drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget>& target,
                 uint32_t w, uint32_t h, float scale)
{
    // Drawing must be ended before the callers read pixels. The target has to match the zoom: at
    // scale 0.1 the 400 x 600 panel fills 40 x 60 pixels.
    drawtest::makeTarget(target, w, h);
    drawModuleBrowser(&app, target.get(), {0, 0, 400, 600}, scale);
    target->endDraw();
}

// Sets the theme (1 light, 0 dark) and restores the earlier value at the end, even if the test
// changed it again in between. Without that, a dark theme would leak into later tests.
struct ThemeScope
{
    explicit ThemeScope(int32_t value) : saved(ThemeManager::Instance().themeValue())
    {
        ThemeManager::Instance().SetThemeValue(value);
    }
    ~ThemeScope() { ThemeManager::Instance().SetThemeValue(saved); }
    int32_t saved;
};
} // namespace

TEST(ModuleBrowserPanel, ListOnTheRightOfAFourHundredWideFormTreeOnTheLeft)
{
    ListingScope listing(gainAndFilters());
    paneltest::Application app;
    Browser b(&app);
    auto* list = b.find<ListView>();
    auto* tree = b.find<MbTreeView>();
    ASSERT_NE(nullptr, list);
    ASSERT_NE(nullptr, tree);
    // The list is 194 wide and stops 12 short of the form's right edge, with a gap of 2 to the
    // tree. That free strip is where the drawing tests sample the background.
    EXPECT_FLOAT_EQ(194.0f, list->bounds.left);
    EXPECT_FLOAT_EQ(388.0f, list->bounds.right);
    EXPECT_FLOAT_EQ(0.0f, tree->bounds.left);
    EXPECT_FLOAT_EQ(192.0f, tree->bounds.right);
}

TEST(ModuleBrowserPanel, EntriesMergeIntoBlocksUnderOneHeaderPerGroup)
{
    ListingScope listing(gainAndFilters());
    paneltest::Application app;
    Browser b(&app);
    auto* list = b.find<ListView>();
    ASSERT_NE(nullptr, list);
    const auto boxes = textBoxes(*list);
    ASSERT_EQ(4u, boxes.size());
    // Rows are 15 high and a group header 10. Gain has no group and so no header; the header then
    // takes 15 to 25, the two merged rows 25 to 55. Noise gets a box of its own because its kind
    // differs, but no second header.
    const std::vector<std::tuple<std::string, float, float>> expected{
        {"Gain", 0, 15}, {"Filters-Moog", 15, 25}, {"Ladder\nMoog Filter", 25, 55}, {"Noise", 55, 70}};
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(std::get<0>(expected[i]), boxes[i].first);
        EXPECT_FLOAT_EQ(std::get<1>(expected[i]), boxes[i].second.top) << i;
        EXPECT_FLOAT_EQ(std::get<2>(expected[i]), boxes[i].second.bottom) << i;
    }
}

TEST(ModuleBrowserPanel, PointerOverABlockNamesItsRowAndPicksReachTheInsertTool)
{
    ListingScope listing(gainAndFilters());
    paneltest::Application app;
    Browser b(&app);
    auto* list = b.find<ListView>();
    ASSERT_NE(nullptr, list);
    // The two-row block's target, by its rectangle.
    primitive::RectangleMouseTarget* block = nullptr;
    for (auto& i : list->canvas.interactors)
        if (auto* t = dynamic_cast<primitive::RectangleMouseTarget*>(i.get()); t && t->bounds.top == 25.0f)
            block = t;
    ASSERT_NE(nullptr, block);

    // The row is the distance from the block's top divided by 15: (40 - 25) / 15 = 1, added to the
    // block's first entry 1, gives 2. At y = 55 the division gives 2, which would name entry 3 in
    // the next block, so the result has to be held at 2.
    block->onPointerMove({10, 40});
    EXPECT_EQ(2, b.form->model.list.hoveredIndex);
    block->onPointerMove({10, 55}); // the bottom edge is inside: the block's last entry
    EXPECT_EQ(2, b.form->model.list.hoveredIndex);

    std::vector<std::string> alternatives;
    app.tool.SetAltModule("x");
    // With this flag set, the press goes to the tool's alternative module and leaves the pending
    // one empty. The "x" set before makes the replacement visible.
    primitive::PointerEvent alt{{10, 40}, 0x4000, nullptr};
    block->onPointerDown(&alt);
    EXPECT_EQ(2, b.form->model.list.clickedIndex);
    EXPECT_EQ("SE Moog", app.tool.GetAltModule());
    EXPECT_EQ("", app.tool.GetPendingModule());

    // At y = 30 the press is in the block's first row, entry 1. The view does not need to set the
    // mark itself; the tool's notification does.
    primitive::PointerEvent pick{{10, 30}, 0, nullptr};
    block->onPointerDown(&pick);
    EXPECT_EQ("SE Ladder", app.tool.GetPendingModule());
    EXPECT_EQ(1, b.form->model.list.pendingIndex) << "the tool's message moved the pending mark";

    // The character 1B is Escape. It clears the tool's pending module, and the mark follows to -1.
    b.form->onKeyPress(L'\x1B');
    EXPECT_EQ("", app.tool.GetPendingModule());
    EXPECT_EQ(-1, b.form->model.list.pendingIndex);
}

TEST(ModuleBrowserPanel, APendingMessageTellsTheListOnce)
{
    ListingScope listing(gainAndFilters());
    paneltest::Application app;
    Browser b(&app);
    struct Counter : gmpi_forms::IObserver
    {
        void markDirty() override { ++told; }
        int told = 0;
    } counter;
    b.form->model.list.observers.push_back(&counter);
    const std::string id = "SE Moog";
    // The message is sent straight through the application, without the tool, so it is the panel's
    // own handling that must ignore the repeated id.
    app.Notify(message::pendingModule, const_cast<std::string*>(&id));
    app.Notify(message::pendingModule, const_cast<std::string*>(&id));
    EXPECT_EQ(2, b.form->model.list.pendingIndex);
    EXPECT_EQ(1, counter.told);
    // The model keeps a raw pointer, and `counter` is destroyed before the browser, so it has to
    // be taken out first.
    std::erase(b.form->model.list.observers, &counter);
}

TEST(ModuleBrowserPanel, ACollapsedGroupShowsOneRowWithItsExpander)
{
    ListingScope listing({L"+:Filters", L"+:Moog", module(L"Ladder", L"SE Ladder", L'1'), L"-", L"-"});
    paneltest::Application app;
    Browser b(&app, {0, 0, 400, 600});
    auto* tree = b.find<MbTreeView>();
    ASSERT_NE(nullptr, tree);
    const auto boxes = textBoxes(*tree);
    // Three nodes exist, but Filters starts collapsed, so Moog has no row.
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ("All", boxes[0].first);
    EXPECT_EQ("Filters", boxes[1].first);
    EXPECT_FLOAT_EQ(15.0f, boxes[1].second.top);
    // The second row starts at 15. Its text begins at 20, leaving room for the expander at 10.
    EXPECT_FLOAT_EQ(20.0f, boxes[1].second.left);
    EXPECT_FLOAT_EQ(180.0f, boxes[1].second.right);
    primitive::Shape* expander = nullptr;
    for (auto& v : tree->canvas.visuals)
        if (auto* s = dynamic_cast<primitive::Shape*>(v.get()); s && s->bounds.top == 15.0f)
            expander = s;
    ASSERT_NE(nullptr, expander);
    EXPECT_FLOAT_EQ(10.0f, expander->bounds.left);

    // Pressing the expander shows Moog at the next update.
    b.form->mouseList::onPointerDown({{15, 20}, 0, b.form});
    // The press changes the model, and the rows are rebuilt here. The tree is looked up again
    // afterwards because the earlier pointer may belong to a replaced view.
    b.form->update();
    EXPECT_EQ(3u, textBoxes(*b.find<MbTreeView>()).size());

    // A category press filters the list and scrolls it back to the top.
    b.form->mouseList::onPointerDown({{60, 35}, 0, b.form});
    // y = 35 lies in the third row (30 to 45), which exists now that Filters is open, hence index
    // 2.
    EXPECT_EQ("/all/Filters/Moog", b.form->model.selectedCategory);
    EXPECT_EQ(2, b.form->model.categories.selectedIndex);
}

// The pictures the screenshot of the browser gives, at the size it draws.
TEST(ModuleBrowserPanel, DrawsTreeListAndBackgroundInBothThemes)
{
    ListingScope listing(gainAndFilters());
    paneltest::Application app;
    {
        ThemeScope light(1);
        drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget> target;
        drawBrowser(app, target, 400, 600, 1.0f);
        // x = 395 is in the strip right of the list, which ends at 388, so no text can disturb the
        // sample.
        EXPECT_TRUE(near(drawtest::pixel(target.get(), 395, 300), 224, 2));
        EXPECT_TRUE(hasDarkPixel(target, 10, 0, 190, 13)) << "the tree's first row";
        EXPECT_TRUE(hasDarkPixel(target, 194, 0, 376, 15)) << "the list's first row";
    }
    {
        ThemeScope dark(0);
        drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget> target;
        drawBrowser(app, target, 400, 600, 1.0f);
        EXPECT_TRUE(near(drawtest::pixel(target.get(), 395, 300), 56, 2));
    }
    {
        ThemeScope light(1);
        drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget> target;
        drawBrowser(app, target, 40, 60, 0.1f);
        // At a tenth of the size, pixel (39, 30) stands for (390, 300), again right of the list,
        // and (10, 50) for (100, 500), in the tree's column below its rows.
        EXPECT_TRUE(near(drawtest::pixel(target.get(), 39, 30), 224, 2));
        EXPECT_TRUE(near(drawtest::pixel(target.get(), 10, 50), 224, 2)) << "the tree's background";
    }
}

TEST(ModuleBrowserPanel, AThemeChangeBetweenTwoRendersRebuildsInTheOtherPalette)
{
    ListingScope listing(gainAndFilters());
    paneltest::Application app;
    ThemeScope light(1);
    Browser b(&app);
    drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget> first;
    drawtest::makeTarget(first, 400, 600);
    b.form->render(first.get());
    first->endDraw();
    EXPECT_TRUE(near(drawtest::pixel(first.get(), 100, 500), 224, 2));
    // Nothing tells the form about the change, so the next `render` must notice it by itself. The
    // same point is sampled in both bitmaps to show that the tree's background was redone as well.
    ThemeManager::Instance().SetThemeValue(0);
    drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget> second;
    drawtest::makeTarget(second, 400, 600);
    b.form->render(second.get());
    second->endDraw();
    EXPECT_TRUE(near(drawtest::pixel(second.get(), 100, 500), 56, 2)) << "the tree's background";
}

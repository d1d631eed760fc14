/*
 * Draws the module list and the category tree from the browser model and turns pointer events into
 * model changes and callbacks. Each Render fills a canvas with styles, text boxes and mouse
 * targets, laid out from the top down. A press or hover changes an index in the model and notifies
 * its observers, and the next drawing shows the change. The declare functions create a view,
 * register it as an observer and hand it to the builder; its destructor takes it off the list
 * again. The model must therefore outlive its views.
 */
#include "panels/ModuleBrowserViews.h"

#include <algorithm>

namespace wirebench::panels
{
using gmpi::ui::builder::addFillStyle;
using gmpi::ui::builder::FormsPalette;
using primitive::colorFromHex;

namespace
{
// listHitIndex has 1/15 built in, so a new row height has to be changed there too or clicks land
// on the wrong entry.
constexpr float rowHeight = 15.0f;
constexpr float headerHeight = 10.0f;
constexpr float treeRowHeight = 13.0f;
constexpr int32_t altPickFlag = 0x4000;

primitive::TextBoxStyle* textStyle(primitive::Canvas& into, gmpi::drawing::Color text, float size, float spacing,
                                   gmpi::drawing::Color background = {})
{
    // The canvas owns the style and the text boxes get the raw pointer, so a style must not be
    // used with another canvas that may live longer.
    auto style = std::make_unique<primitive::TextBoxStyle>();
    style->textColor = text;
    style->backgroundColor = background;
    style->fontSize = size;
    style->lineSpacing = spacing;
    auto* raw = style.get();
    into.children.push_back(std::move(style));
    return raw;
}

gmpi::drawing::Color white()
{
    return {1.0f, 1.0f, 1.0f, 1.0f};
}

void removeObserver(std::vector<gmpi_forms::IObserver*>& observers, gmpi_forms::IObserver* o)
{
    // A pointer that is not listed changes nothing, so a list view may still be destroyed after
    // ModuleBrowser::Body has cleared the observers.
    observers.erase(std::remove(observers.begin(), observers.end(), o), observers.end());
}

// A run of neighbouring entries with the same group and kind. It is drawn as one text box of
// joined names with one mouse target, instead of one of each per row.
struct Block
{
    int32_t first = 0;
    int32_t rows = 0;
    std::string group;
    int32_t kind = 0;
    std::string text;
};
} // namespace

gmpi::drawing::Color listTextColor(int32_t guiKind, int themeValue)
{
    static constexpr uint32_t light[3]{0x111111, 0x2B4070, 0x2B6020};
    static constexpr uint32_t dark[3]{0xF2F2F2, 0xD5E0F2, 0xDBEFD5};
    // Clamping keeps an unexpected kind inside the three colours. Theme value 0 takes the pale
    // texts, any other value the dark ones.
    const auto kind = static_cast<size_t>(std::clamp(guiKind, 0, 2));
    return colorFromHex(themeValue == 0 ? dark[kind] : light[kind]);
}

// --- module list ------------------------------------------------------------------

ListView::~ListView()
{
    // Without this the model would later call markDirty on a destroyed view.
    if (model)
        removeObserver(model->observers, this);
}

void ListView::press(int32_t index, int32_t flags)
{
    // The mouse target belongs to an earlier drawing, and the entries may have become fewer since.
    if (index < 0 || index >= static_cast<int32_t>(model->entries.size()))
        return;
    if (model->clickedIndex != index)
    {
        model->clickedIndex = index;
        model->notify();
    }
    // A copy, because a callback may lead to the entries being replaced while the id is still in
    // use.
    const std::string id = model->entries[static_cast<size_t>(index)].id;
    // With the flag set but no alternative callback, the press counts as a normal pick. Both
    // halves of the pair carry the id.
    if ((flags & altPickFlag) && onAltPick)
        onAltPick(id);
    else if (onPick)
        onPick({id, id});
}

void ListView::Render(gmpi_forms::Environment*, primitive::Canvas& into)
{
    if (!model)
        return;
    const int theme = gmpi::ui::builder::formsThemeValue();
    const float width = bounds.right - bounds.left;

    std::vector<Block> blocks;
    for (size_t i = 0; i < model->entries.size(); ++i)
    {
        const auto& entry = model->entries[i];
        // Three entries of one group with kinds 0, 0 and 1 give two blocks, of 2 rows and 1 row,
        // since a text box has a single text colour.
        if (blocks.empty() || blocks.back().group != entry.group || blocks.back().kind != entry.guiKind)
            blocks.push_back({static_cast<int32_t>(i), 0, entry.group, entry.guiKind, {}});
        auto& block = blocks.back();
        block.text += (block.rows ? "\n" : "") + entry.name;
        ++block.rows;
    }

    primitive::TextBoxStyle* kindStyles[3]{};
    for (int k = 0; k < 3; ++k)
        kindStyles[k] = textStyle(into, listTextColor(k, theme), 12.0f, rowHeight);
    auto* headerStyle = textStyle(into, FormsPalette::color(1, theme), 8.0f, headerHeight);
    auto* hoverStyle = textStyle(into, white(), 12.0f, 0.0f, colorFromHex(0x696969));
    auto* pendingStyle = textStyle(into, {0.0f, 0.0f, 0.0f, 1.0f}, 12.0f, 0.0f, {1.0f, 1.0f, 0.0f, 1.0f});

    float y = 0.0f;
    std::string previousLabel;
    for (const auto& block : blocks)
    {
        // The header appears once per group, even when a change of kind splits the group into
        // several blocks. For blocks of 2 rows and 1 row, the header takes 0 to 10, the first
        // block 10 to 40 and the second 40 to 55.
        if (!block.group.empty() && block.group != previousLabel)
        {
            into.visuals.push_back(
                std::make_unique<primitive::TextBox>(headerStyle, Rect{0.0f, y, width, y + headerHeight}, block.group));
            y += headerHeight;
        }
        previousLabel = block.group;

        const Rect area{0.0f, y, width, y + rowHeight * static_cast<float>(block.rows)};
        into.visuals.push_back(
            std::make_unique<primitive::TextBox>(kindStyles[std::clamp(block.kind, 0, 2)], area, block.text));

        // A point on the bottom edge is inside the block: it names the block's last entry.
        const auto entryAt = [first = block.first, rows = block.rows, top = y](float pointerY)
        { return std::min(listHitIndex(first, pointerY - top), first + rows - 1); };
        // The callbacks run after this loop has ended, so entryAt holds copies of the block's
        // values. For first 4, 3 rows and top 10, a pointer at y 45 is 35 down, which gives entry
        // 6.
        auto target = std::make_unique<primitive::RectangleMouseTarget>(area);
        target->onPointerDownCallback = [this, entryAt](const primitive::PointerEvent* e)
        { press(entryAt(e->position.y), e->flags); };
        target->onPointerMoveCallback = [this, entryAt](gmpi::drawing::Point p)
        {
            const int32_t index = entryAt(p.y);
            // Observers are told only when the pointer reaches another row, not at each move
            // within one.
            if (model->hoveredIndex != index)
            {
                model->hoveredIndex = index;
                model->notify();
            }
        };
        target->onHover = [this](bool entered)
        {
            // Entering needs no action, because the move callback names the row.
            if (!entered && model->hoveredIndex != -1)
            {
                model->hoveredIndex = -1;
                model->notify();
            }
        };
        into.interactors.push_back(std::move(target));

        // Draws the name again in a highlighted box over its row of the block. An index of -1, or
        // one in another block, draws nothing here.
        const auto markRow = [&](int32_t index, primitive::TextBoxStyle* style)
        {
            if (index < block.first || index >= block.first + block.rows)
                return;
            const float top = y + rowHeight * static_cast<float>(index - block.first);
            into.visuals.push_back(std::make_unique<primitive::TextBox>(
                style, Rect{0.0f, top, width, top + rowHeight}, model->entries[static_cast<size_t>(index)].name));
        };
        markRow(model->hoveredIndex, hoverStyle);
        // Drawn last, so on a row that is both hovered and pending the pending colours win.
        markRow(model->pendingIndex, pendingStyle);

        y += rowHeight * static_cast<float>(block.rows);
    }
}

ListView* declareListView(Rect r, ModuleListModel& model, std::function<void(std::pair<std::string, std::string>)> pick,
                          std::function<void(std::string)> altPick)
{
    auto view = std::make_unique<ListView>(r, &model);
    view->onPick = std::move(pick);
    view->onAltPick = std::move(altPick);
    // The address stays the same when ownership moves to the builder, so the registered pointer
    // remains valid as long as the view lives.
    model.observers.push_back(view.get());
    return gmpi::ui::builder::addView(std::move(view));
}

// --- category tree ------------------------------------------------------------------

MbTreeView::~MbTreeView()
{
    if (model)
        removeObserver(model->categories.observers, this);
}

void MbTreeView::hover(int32_t index, bool entered)
{
    auto& categories = model->categories;
    // Leaving clears the mark only if it still belongs to this row. When the pointer goes from row
    // 2 to row 3 and the entry to 3 is reported first, the late exit from 2 leaves 3 marked.
    const int32_t next = entered ? index : (categories.hoveredIndex == index ? -1 : categories.hoveredIndex);
    if (next == categories.hoveredIndex)
        return;
    categories.hoveredIndex = next;
    categories.notify();
}

void MbTreeView::Render(gmpi_forms::Environment*, primitive::Canvas& into)
{
    if (!model)
        return;
    const int theme = gmpi::ui::builder::formsThemeValue();
    const auto treeText = FormsPalette::color(2, theme);
    auto& categories = model->categories;

    auto* background = addFillStyle(into, 3, theme);
    // The background goes in first, so that the rows are drawn over it.
    into.visuals.push_back(std::make_unique<primitive::Rectangle>(background, bounds));

    auto* normalStyle = textStyle(into, treeText, 12.0f, treeRowHeight);
    auto* selectedStyle = textStyle(into, white(), 12.0f, treeRowHeight, colorFromHex(0x1E90FF));
    auto* hoverStyle = textStyle(into, white(), 12.0f, treeRowHeight, colorFromHex(0x696969));

    const auto expanderStyle = [&](bool hovered)
    {
        auto style = std::make_unique<primitive::ShapeStyle>();
        style->fillColor = hovered ? colorFromHex(0x00FFFF) : treeText;
        style->strokeColor = white();
        auto* raw = style.get();
        into.children.push_back(std::move(style));
        return raw;
    };
    auto* expanderNormal = expanderStyle(false);
    auto* expanderHovered = expanderStyle(true);
    // The canvas keeps the path, and the rows share the two triangles made from it.
    const auto triangle = [&](gmpi::drawing::Point a, gmpi::drawing::Point b, gmpi::drawing::Point c)
    {
        auto holder = std::make_unique<primitive::PathHolder>(
            [a, b, c](gmpi::drawing::api::IGeometrySink& sink)
            {
                sink.beginFigure(a, 0);
                sink.addLine(b);
                sink.addLine(c);
                sink.endFigure(1);
            });
        auto* raw = holder.get();
        into.children.push_back(std::move(holder));
        return raw;
    };
    // Collapsed points to the right; expanded has its right angle at the lower right. Both fit the
    // 10 unit wide expander box.
    auto* collapsed = triangle({2.5f, 1.5f}, {7.5f, 5.0f}, {2.5f, 8.5f});
    auto* expanded = triangle({2.5f, 8.5f}, {7.5f, 2.5f}, {7.5f, 8.5f});

    const auto visible = model->visibleNodes();
    float top = bounds.top;
    for (size_t n = 0; n < categories.nodes.size(); ++n)
    {
        // Hidden nodes are passed over before top moves on, so they leave no gap.
        if (!visible[n])
            continue;
        const auto& node = categories.nodes[n];
        const auto i = static_cast<int32_t>(n);
        // Each level indents by 10: a node at depth 2 has its expander at 20 and its label at 30
        // from the left edge. Leaves keep the expander's space empty, so labels of one depth line
        // up.
        const float x = bounds.left + 10.0f * static_cast<float>(node.depth);
        const float bottom = top + treeRowHeight;

        if (!node.leaf)
        {
            const Rect box{x, top, x + 10.0f, bottom};
            into.visuals.push_back(
                std::make_unique<primitive::Shape>(categories.hoveredIndex == i ? expanderHovered : expanderNormal,
                                                   node.expanded ? expanded : collapsed, box));
            auto target = std::make_unique<primitive::RectangleMouseTarget>(box);
            // The position is checked at the click, because the tree may have been cleared since
            // this drawing. Only the flag is flipped; visibleNodes works out the shown rows at the
            // next Render.
            target->onPointerDownCallback = [this, n](const primitive::PointerEvent*)
            {
                auto& nodes = model->categories.nodes;
                if (n < nodes.size())
                    nodes[n].expanded = !nodes[n].expanded;
                model->categories.notify();
            };
            target->onHover = [this, i](bool entered) { hover(i, entered); };
            into.interactors.push_back(std::move(target));
        }

        // Selection goes before hover, so the selected row keeps its colour under the pointer.
        auto* style = categories.selectedIndex == i  ? selectedStyle
                      : categories.hoveredIndex == i ? hoverStyle
                                                     : normalStyle;
        const Rect label{x + 10.0f, top, bounds.right - 12.0f, bottom};
        into.visuals.push_back(std::make_unique<primitive::TextBox>(style, label, node.name));
        auto target = std::make_unique<primitive::RectangleMouseTarget>(label);
        // The path is copied into the callback, since the node itself may be gone by the time of
        // the click.
        target->onPointerDownCallback = [this, i, path = node.path](const primitive::PointerEvent*)
        {
            if (model->categories.selectedIndex != i)
            {
                model->categories.selectedIndex = i;
                model->categories.notify();
            }
            // Called even when the node was already selected, so a second click applies the
            // category again.
            if (onCategory)
                onCategory(path);
        };
        target->onHover = [this, i](bool entered) { hover(i, entered); };
        into.interactors.push_back(std::move(target));

        top += rowHeight;
    }
}

MbTreeView* declareTreeView(Rect r, ModuleBrowserModel& model, std::function<void(std::string)> onCategory)
{
    auto view = std::make_unique<MbTreeView>(r, &model);
    view->onCategory = std::move(onCategory);
    // The view observes the categories only, though it takes the whole model, which it needs for
    // visibleNodes.
    model.categories.observers.push_back(view.get());
    return gmpi::ui::builder::addView(std::move(view));
}
} // namespace wirebench::panels

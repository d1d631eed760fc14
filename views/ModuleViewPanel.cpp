/*
 * Shows a module on a panel by handing measuring, layout, drawing and hit tests to its plug-in
 * GUI, through the drawing client when there is one and the legacy interfaces otherwise. arrange
 * stores the module's place in rect_ and the GUI's area in guiRect_, which clipping, hit tests and
 * the outline then read, so it has to run first. Pointer queries meet in guiHitTest, whose answer
 * becomes a hit, a distance or a rubber-band match. setHover keeps the flag that decides the
 * outline and its repaint.
 */
#include "views/ModuleViewPanel.h"

#include "moduledb/BundleInfo.h"
#include "moduledb/Module_Info.h"
#include "views/DrawingHelpers.h"
#include "views/JsonRead.h"
#include "views/ResizeAdorner.h"
#include "views/ViewBase.h"

#include <algorithm>
#include <cmath>

namespace WB2
{
namespace drawing = gmpi::drawing;

namespace
{
// Kept apart from -1, a miss, so that a caller can tell a GUI without hit tests from a transparent
// spot.
constexpr int32_t noGuiHitTest = -3;

bool isEditorProgram()
{
    return BundleInfo::instance().isEditor;
}

} // namespace

ModuleViewPanel::ModuleViewPanel(const Json::Value* node, ViewBase* parent, ChildMap& map) : ModuleView(node, parent)
{
    if (!node_)
        return;
    // Read before the type: a placeholder of a type this program lacks lets the pointer through too.
    ignoreMouse_ = json::hasContent(*node_, "ignoremouse");
    if (!moduleInfo_)
        return;
    if (moduleInfo_->getId() == L"Container")
    {
        rackModule_ = json::hasContent(*node_, "isRackModule");
        // With that key present no sub view is hosted, and no plug-in GUI is made either, because
        // createGui is not reached.
        if (!json::hasContent(*node_, "isKelvaneView"))
            hostSubView(map);
        return;
    }
    createGui();
}

ModuleViewPanel::ModuleViewPanel(const std::wstring& typeId, ViewBase* parent, int32_t handle)
    : ModuleView(typeId, parent, handle)
{
    // Hosting a container's sub view takes a child map, which this constructor does not get, so a
    // Container is left without a GUI.
    if (moduleInfo_ && typeId != L"Container")
        createGui();
}

Size ModuleViewPanel::measure(Size available)
{
    // The GUI is offered at least 1 by 1: an available 0 by 50 becomes 1 by 50. desired starts at
    // the same size, which stands if the GUI writes nothing.
    const Size clamped{std::max(available.width, 1.0f), std::max(available.height, 1.0f)};
    if (drawingClient_)
    {
        gmpi::api::Size desired = clamped;
        drawingClient_->measure(&clamped, &desired);
        return desired;
    }
    if (legacyGraphics_)
    {
        Size desired = clamped;
        legacyGraphics_->measure(clamped, &desired);
        return desired;
    }
    return clamped;
}

void ModuleViewPanel::arrange(Rect finalRect)
{
    rect_ = finalRect;
    if (!drawingClient_ && !legacyGraphics_)
        return;
    // The GUI fills the module from its own origin: a place of {10, 20, 110, 70} gives {0, 0, 100,
    // 50}.
    guiRect_ = {0.0f, 0.0f, finalRect.right - finalRect.left, finalRect.bottom - finalRect.top};
    if (drawingClient_)
        drawingClient_->arrange(&guiRect_);
    else
        legacyGraphics_->arrange(guiRect_);
}

Rect ModuleViewPanel::getClipArea()
{
    Rect area = rect_;
    // Same margin of 2 as setHover repaints; the outline's stroke is centred on the edge and
    // reaches 1 beyond it.
    if (hover_ && isEditorProgram())
        area = {area.left - 2.0f, area.top - 2.0f, area.right + 2.0f, area.bottom + 2.0f};
    Rect gui{};
    if (drawingClient_)
        drawingClient_->getClipArea(&gui);
    else if (legacyGraphics4_)
        legacyGraphics4_->getClipArea(&gui);
    else
        return area;
    // Both corners are added to get from GUI to view coordinates. The union keeps what the GUI
    // draws beyond the module inside the clip area.
    const float dx = rect_.left + guiRect_.left;
    const float dy = rect_.top + guiRect_.top;
    return unionOf(area, {gui.left + dx, gui.top + dy, gui.right + dx, gui.bottom + dy});
}

void ModuleViewPanel::render(drawing::api::IDeviceContext* context)
{
    if (!context)
        return;
    if (drawingClient_)
    {
        if (layeredDrawing_)
            layeredDrawing_->renderLayer(context, 0);
        else
            drawingClient_->render(context);
    }
    else if (legacyGraphics_)
    {
        renderLegacyGui(context);
    }
    if (hover_ && isEditable() && !selected_)
    {
        ComRef<drawing::api::ISolidColorBrush> brush = solidBrush(context, {0.012983f, 0.278894f, 1.0f, 1.0f});
        const drawing::RoundedRect outline{
            {0.0f, 0.0f, rect_.right - rect_.left, rect_.bottom - rect_.top}, 2.0f, 2.0f};
        if (brush)
            context->drawRoundedRectangle(&outline, brush.get(), 2.0f, nullptr);
    }
}

void ModuleViewPanel::renderLayer(drawing::api::IDeviceContext* context, int32_t layer)
{
    if (layeredDrawing_)
        layeredDrawing_->renderLayer(context, layer);
}

int32_t ModuleViewPanel::guiHitTest(Point viewPoint, int32_t flags)
{
    // The legacy results are folded to 0 or -1, but the input client's answer goes back unchanged,
    // so it can be -2, which hitTestDistance treats apart.
    const Point gui = toGui(viewPoint);
    if (inputClient_)
        return inputClient_->hitTest(gui, flags);
    if (legacyGraphics3_)
        return legacyGraphics3_->hitTest2(flags, gui) == 0 ? 0 : -1;
    if (legacyGraphics2_)
        return legacyGraphics2_->hitTest(gui) == 0 ? 0 : -1;
    return noGuiHitTest;
}

int32_t ModuleViewPanel::hitTest(Point point, int32_t flags)
{
    if (!isVisible() || !contains(rect_, point))
        return -1;
    if (!inputClient_ && !legacyGraphics2_)
        return -1;
    const Point gui = toGui(point);
    if (!contains(Rect{0.0f, 0.0f, guiRect_.right - guiRect_.left, guiRect_.bottom - guiRect_.top}, gui))
        return -1;
    const int32_t answer = guiHitTest(point, flags);
    // After the interface check above, -3 could come only from the input client itself; it is
    // reported as a plain miss.
    return answer == noGuiHitTest ? -1 : answer;
}

float ModuleViewPanel::hitTestDistance(int32_t flags, Point point)
{
    if (!isVisible() || ignoreMouse_ || (!inputClient_ && !legacyGraphics2_))
        return 1000.0f;
    if (contains(rect_, point))
    {
        const int32_t answer = guiHitTest(point, flags);
        if (answer == 0)
            return 0.0f;
        // -2 ends the test here; any other miss goes on to the selection margin below.
        if (answer == -2)
            return 1000.0f;
    }
    if (isEditable() && selected_)
    {
        const Rect wide{rect_.left - 12.0f, rect_.top - 12.0f, rect_.right + 12.0f, rect_.bottom + 12.0f};
        if (contains(wide, point))
        {
            // The result starts at 6, behind the 0 of a direct hit: a transparent point inside the
            // selected module gives 6, a point 5 to the right of its edge gives 11.
            const float outside = std::max(
                {rect_.left - point.x, point.x - rect_.right, rect_.top - point.y, point.y - rect_.bottom, 0.0f});
            return 6.0f + outside;
        }
    }
    return 1000.0f;
}

bool ModuleViewPanel::hitTestRect(int32_t flags, Rect rect)
{
    if (!isVisible())
        return false;
    const Rect overlap{std::max(rect.left, rect_.left), std::max(rect.top, rect_.top),
                       std::min(rect.right, rect_.right), std::min(rect.bottom, rect_.bottom)};
    if (overlap.right <= overlap.left || overlap.bottom <= overlap.top)
        return false;
    if (subView_ && !subView_->acceptsRectHit())
        return false;
    // With no hit test to ask, overlapping the module's rectangle is enough.
    if (!inputClient_ && !legacyGraphics2_ && !legacyGraphics3_)
        return true;
    // The overlap is probed on a grid of steps up to 10, starting half a step in: 25 by 4 is asked
    // at x 5 and 15, y 2 from its corner. The lower limit of 0.1 keeps a sliver from making the
    // loops crawl.
    const float sx = std::max(std::min(overlap.right - overlap.left, 10.0f), 0.1f);
    const float sy = std::max(std::min(overlap.bottom - overlap.top, 10.0f), 0.1f);
    for (float y = overlap.top + sy * 0.5f; y <= overlap.bottom - sy * 0.5f; y += sy)
    {
        for (float x = overlap.left + sx * 0.5f; x <= overlap.right - sx * 0.5f; x += sx)
        {
            if (guiHitTest({x, y}, flags) == 0)
                return true;
        }
    }
    return false;
}

bool ModuleViewPanel::isVisible()
{
    // A module without a GUI counts as not visible, which makes all three hit tests refuse it.
    return legacyGraphics_ != nullptr || drawingClient_ != nullptr;
}

bool ModuleViewPanel::isShown()
{
    return parent_ ? parent_->isShown() : true;
}

int32_t ModuleViewPanel::setHover(bool mouseIsOver)
{
    // Compared before the flag is overwritten. The GUI is told of repeated calls too, but only a
    // change repaints.
    const bool changed = hover_ != mouseIsOver;
    hover_ = mouseIsOver;
    int32_t answer = -1;
    if (inputClient_)
        answer = inputClient_->setHover(mouseIsOver);
    else if (legacyGraphics3_)
        answer = legacyGraphics3_->setHover(mouseIsOver);
    if (changed && isEditorProgram() && parent_)
        parent_->invalidateRect({rect_.left - 2.0f, rect_.top - 2.0f, rect_.right + 2.0f, rect_.bottom + 2.0f});
    return answer;
}

IViewChild* ModuleViewPanel::createAdorner(ViewBase* view)
{
    return new ResizeAdorner(view, this);
}
} // namespace WB2

/*
 * Draws one module as a box and lets the user probe and wire its pins. The constructor turns the
 * node into pins_, which row heights, hit tests, pin positions and the probe work from. measure
 * sizes the box from pin names and GUI, then arrange fixes rect_, guiRect_ and clipArea_, which
 * drawing and hit tests read. render draws the box and the GUI; renderLayer adds the CPU meter and
 * probe on layer 1. rect_ is in view coordinates; guiRect_, the probe and the meter use box
 * coordinates, which toView converts. Hovering starts the timer that ticks the probe.
 */
#include "views/ModuleViewStruct.h"

#include "core/TextEncoding.h"
#include "moduledb/Module_Info.h"
#include "views/ConnectorViewBase.h"
#include "views/CpuMeter.h"
#include "views/JsonRead.h"
#include "views/ProbeDrawing.h"
#include "views/ResizeAdorner.h"
#include "views/StructBoxDrawing.h"
#include "views/ViewBase.h"
#include "views/ViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace WB2
{
namespace drawing = gmpi::drawing;

namespace
{

bool isEmpty(const Rect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// A container shows its own structure inside the box when its pin 1 holds "1".
bool showsSubView(const Json::Value& node)
{
    // An entry without an Id takes the previous entry's number plus one: no Id, no Id, Id 5, no Id
    // are pins 0, 1, 5 and 6.
    int32_t running = 0;
    for (const Json::Value& entry : json::readArray(node, "Pins"))
    {
        if (json::has(entry, "Id"))
            running = json::readInt(entry, "Id");
        if (running == 1)
        {
            // Only the text "1" counts; a JSON number 1 does not pass isString.
            const Json::Value& value = json::member(entry, "default");
            if (value.isString() && value.asString() == "1")
                return true;
        }
        ++running;
    }
    return false;
}
} // namespace

ModuleViewStruct::ModuleViewStruct(const Json::Value* node, ViewBase* parent, ChildMap& map)
    : ModuleView(node, parent), probe_([this](const Rect& r) { invalidateBoxRect(r); },
                                       [this]
                                       {
                                           // The probe works in box coordinates, so the box's
                                           // corner is taken off the clip area, which is in view
                                           // coordinates.
                                           const Rect clip = getClipArea();
                                           return Rect{clip.left - rect_.left, clip.top - rect_.top,
                                                       clip.right - rect_.left, clip.bottom - rect_.top};
                                       })
{
    if (!node_)
        return;
    title_ = json::readString(*node_, "title");
    muted_ = json::readBool(*node_, "muted");
    const std::string type = json::readString(*node_, "type");
    pins_ = buildStructPins(moduleInfo_, utf8ToWide(type), *node_);
    if (type == "Container" && showsSubView(*node_))
        hostSubView(map);
    else
        createGui();
}

ModuleViewStruct::~ModuleViewStruct()
{
    // onTimer uses probe_ and pins_, so the timer has to stop before those members are destroyed.
    gmpi::TimerClient::stopTimer();
}

int ModuleViewStruct::pinDirection(int pinId) const
{
    // The id is used as a position in pins_; one outside the list answers -1.
    if (pinId < 0 || pinId >= static_cast<int>(pins_.size()))
        return -1;
    return pins_[static_cast<std::size_t>(pinId)].direction;
}

std::shared_ptr<StructBoxResources> ModuleViewStruct::resourcesFor(drawing::api::IFactory* factory)
{
    // Made once and then kept, so later calls ignore their factory. The result is null as long as
    // no call has brought one.
    if (!resources_ && factory)
        resources_ = StructBoxResources::forFactory(factory);
    return resources_;
}

Rect ModuleViewStruct::toView(const Rect& r) const
{
    return {r.left + rect_.left, r.top + rect_.top, r.right + rect_.left, r.bottom + rect_.top};
}

void ModuleViewStruct::invalidateBoxRect(const Rect& boxRect)
{
    if (parent_)
        parent_->invalidateRect(toView(boxRect));
}

Size ModuleViewStruct::measureGui(Size available)
{
    // Starts as the offered size, which stands if the GUI writes nothing.
    Size desired = available;
    if (drawingClient_)
        drawingClient_->measure(&available, &desired);
    else if (legacyGraphics_)
        legacyGraphics_->measure(available, &desired);
    return desired;
}

Size ModuleViewStruct::measure(Size available)
{
    const float rows = static_cast<float>(visibleRowCount(pins_));
    float widest = 0.0f;
    // Without resources the names cannot be measured, and the width then rests on the GUI and
    // structBoxWidth alone.
    if (auto resources = resourcesFor(drawingFactory()))
    {
        for (const StructPin& pin : pins_)
        {
            if (pin.visible)
                widest = std::max(widest, StructBoxResources::textWidth(resources->pinTextFormat.get(), pin.name));
        }
    }
    float guiWidth = 0.0f;
    float guiHeight = 0.0f;
    if (hasDrawingGui())
    {
        const float p = 2.0f * guiMargin_;
        // The GUI gets what the name rows and margins leave, at least 1 by 1. With 100 by 100 and
        // 3 rows that is 84 by 60; adding the same allowances back below gives a width of 100 and
        // a height of 64 without the rows.
        const Size gui = measureGui(
            {std::max(1.0f, available.width - (p + 12.0f)), std::max(1.0f, available.height - 12.0f * rows - p)});
        guiWidth = gui.width + p + 12.0f;
        guiHeight = gui.height + p;
    }
    // The names' width plus twice the (negative) label inset and 12: widest + 10.
    return {structBoxWidth(widest, guiWidth), structBoxHeight(pins_, guiHeight)};
}

void ModuleViewStruct::arrange(Rect finalRect)
{
    // A plain move keeps the cached outline, as its shape does not depend on the place. The
    // comparison must come before rect_ is overwritten, because width() and height() read it.
    if (finalRect.right - finalRect.left != width() || finalRect.bottom - finalRect.top != height())
        outline_.reset();
    rect_ = finalRect;
    if (hasDrawingGui())
    {
        const float p = 2.0f * guiMargin_;
        const float rows = static_cast<float>(visibleRowCount(pins_));
        // The GUI is centred across and set against the bottom margin. In a 100 by 100 box with 3
        // rows it is offered 96 by 60; if it takes 84 by 60, it lands at x 8, y 38, just under the
        // 36 of rows and the margin of 2.
        const Size gui = measureGui({width() - p, height() - (12.0f * rows + p)});
        const float gx = std::floor((width() - gui.width) / 2.0f);
        const float gy = std::floor(height() - gui.height - guiMargin_);
        guiRect_ = {gx, gy, gx + gui.width, gy + gui.height};
        // The GUI is arranged at its own origin; render moves it to guiRect_ with a transform.
        const Rect own{0.0f, 0.0f, gui.width, gui.height};
        if (drawingClient_)
            drawingClient_->arrange(&own);
        else
            legacyGraphics_->arrange(own);
    }
    // Leaves room for the title above and the dots at the sides. The bottom is taken from a box at
    // least one row of 12 high, even if the box is lower.
    clipArea_ = {rect_.left - 8.0f, rect_.top - 18.0f, rect_.right + 8.0f,
                 std::max(rect_.top + 12.0f, rect_.bottom) + 2.0f};
    if (auto resources = resourcesFor(drawingFactory()))
    {
        const float t = StructBoxResources::textWidth(resources->titleFormat.get(), title_);
        // A title wider than the area widens it evenly: a box 100 wide has an area of 116, so a
        // title of 150 adds 17 on each side. Zero or less means the title fits.
        const float e = std::ceil((t - (clipArea_.right - clipArea_.left)) / 2.0f);
        if (e > 0.0f)
        {
            clipArea_.left -= e;
            clipArea_.right += e;
        }
    }
}

Rect ModuleViewStruct::getClipArea()
{
    Rect area = clipArea_;
    Rect gui{};
    bool hasGuiArea = false;
    if (drawingClient_)
        hasGuiArea = drawingClient_->getClipArea(&gui) == 0;
    else if (legacyGraphics4_)
        hasGuiArea = legacyGraphics4_->getClipArea(&gui) == 0;
    // The GUI's area counts only if the call succeeded and the rectangle is not empty.
    if (hasGuiArea && !isEmpty(gui))
    {
        const float dx = guiRect_.left + rect_.left;
        const float dy = guiRect_.top + rect_.top;
        area = unionOf(area, {gui.left + dx, gui.top + dy, gui.right + dx, gui.bottom + dy});
    }
    // The meter and the probe come and go without a new arrange, so they are added on each call
    // and not stored in clipArea_.
    if (cpuHistory_)
        area = unionOf(area, toView(cpuMeterRect(width())));
    if (probe_.showing())
        area = unionOf(area, toView(probe_.probeRect(pins_, width())));
    return area;
}

std::vector<OutlineRow> ModuleViewStruct::currentRows()
{
    // Height of the GUI part with both margins, so a GUI 60 high gives 64; 0 without a GUI or
    // before it has any height.
    const float g = hasDrawingGui() && guiRect_.bottom - guiRect_.top > 0.0f
                        ? guiRect_.bottom - guiRect_.top + 2.0f * guiMargin_
                        : 0.0f;
    // The name texts are refreshed together with the rows, and render later copies them into the
    // look.
    rowNameTexts(pins_, inputNames_, outputNames_);
    return outlineRows(pins_, g);
}

drawing::api::IPathGeometry* ModuleViewStruct::getOutline(drawing::api::IFactory* factory)
{
    // Built on first use and kept until arrange sees another size, so the name texts are not
    // refreshed in between either.
    if (!outline_)
    {
        auto resources = resourcesFor(factory);
        if (!resources)
            return nullptr;
        outline_ = resources->outline(currentRows(), width());
    }
    // The caller gets a reference of its own and must release it; outline_ keeps the cached one.
    if (outline_)
        outline_->addRef();
    return outline_.get();
}

void ModuleViewStruct::render(drawing::api::IDeviceContext* context)
{
    if (!context)
        return;
    ComRef<drawing::api::IFactory> factory;
    context->getFactory(factory.put());
    auto resources = resourcesFor(factory.get());
    if (!resources)
        return;
    resources->makeBrushes(context);
    // Called for its side effects: it fills outline_ and the name texts that are read below.
    if (!outline_)
        ComRef<drawing::api::IPathGeometry>(getOutline(factory.get()));

    StructBoxLook look;
    look.pins = &pins_;
    look.width = width();
    look.height = height();
    look.muted = muted_;
    look.hovered = hover_;
    look.guiVariant = layoutClient_ != nullptr;
    look.pendingHit = probe_.pendingHit();
    look.title = title_;
    look.inputNames = inputNames_;
    look.outputNames = outputNames_;
    look.rasterizationScale = parent_ ? parent_->rasterizationScale() : 1.0f;
    drawStructBox(context, *resources, outline_.get(), look);

    if (!hasDrawingGui() && !layeredDrawing_)
        return;
    drawing::Matrix3x2 saved;
    context->getTransform(&saved);
    // Puts the GUI's origin at the corner of guiRect_ within the transform already in force.
    const drawing::Matrix3x2 atGui = multiply(translation(guiRect_.left, guiRect_.top), saved);
    if (layeredDrawing_)
    {
        context->setTransform(&atGui);
        // Layer -1 goes over the box but under the GUI's layer 0, which follows below.
        layeredDrawing_->renderLayer(context, -1);
        context->setTransform(&saved);
    }
    if (hasDrawingGui())
    {
        context->setTransform(&atGui);
        if (drawingClient_)
        {
            if (layeredDrawing_)
                layeredDrawing_->renderLayer(context, 0);
            else
                drawingClient_->render(context);
        }
        else
        {
            renderLegacyGui(context);
        }
        context->setTransform(&saved);
    }
}

bool ModuleViewStruct::hasRenderLayers()
{
    return layeredDrawing_ != nullptr || cpuHistory_ != nullptr || probe_.showing();
}

void ModuleViewStruct::renderLayer(drawing::api::IDeviceContext* context, int32_t layer)
{
    if (!context)
        return;
    if (layeredDrawing_)
    {
        // render has already drawn this layer.
        if (layer == -1)
            return;
        drawing::Matrix3x2 saved;
        context->getTransform(&saved);
        const drawing::Matrix3x2 atGui = multiply(translation(guiRect_.left, guiRect_.top), saved);
        context->setTransform(&atGui);
        layeredDrawing_->renderLayer(context, layer);
        // The meter and probe below use box coordinates, so the GUI's offset must be gone before
        // they are drawn.
        context->setTransform(&saved);
    }
    if (layer != 1)
        return;
    // Drawn before the probe, so the probe lies on top where the two overlap.
    if (cpuHistory_)
        drawCpuMeter(context, width(), cpuMeterDataOf(*cpuHistory_));
    if (probe_.showing())
    {
        const Rect area = probe_.probeRect(pins_, width());
        if (probe_.samplesMode())
        {
            drawProbeScope(context, area, probe_.sampleRing(), probe_.ringPosition());
        }
        else
        {
            const int32_t pin = probe_.currentHit().pin;
            // The hit may hold no pin (-1), so the index is checked and datatype 0 is used
            // instead.
            const int datatype = pin >= 0 && pin < static_cast<int32_t>(pins_.size()) ? pins_[pin].datatype : 0;
            drawProbeLabel(context, area, probe_.statusText(), datatype);
        }
    }
}

PinHit ModuleViewStruct::pinHitTest(Point point) const
{
    return structPinHitTest(pins_, rect_, point);
}

float ModuleViewStruct::hitTestDistance(int32_t, Point point)
{
    if (!isVisible())
        return 1000.0f;
    // The reach is larger at the top, 28 instead of 12, to take in the title above the box.
    const Rect reach{rect_.left - 12.0f, rect_.top - 28.0f, rect_.right + 12.0f, rect_.bottom + 12.0f};
    if (!contains(reach, point))
        return 1000.0f;
    // Tested apart from the box, since a GUI wider than the box sticks out at the sides.
    if (contains(toView(guiRect_), point) && !isEmpty(guiRect_))
        return 0.0f;
    if (contains(rect_, point))
        return 0.0f;
    const PinHit hit = pinHitTest(point);
    const float pinDistance = hit.pin >= 0 ? hit.distance : 1000.0f;
    // The largest overshoot decides: 10 left of the box and 3 above it gives 10. A dot only 4 away
    // would bring the result down to 4.
    const float edgeDistance =
        std::max({rect_.left - point.x, point.x - rect_.right, point.y - rect_.bottom, rect_.top - point.y});
    return std::min(edgeDistance, pinDistance);
}

int32_t ModuleViewStruct::setHover(bool mouseIsOver)
{
    // Saved before the base class and the line below can change the flag. Repeated calls still
    // reach the probe and the timer, but only a change repaints.
    const bool before = hover_;
    const int32_t answer = ModuleView::setHover(mouseIsOver);
    hover_ = mouseIsOver;
    if (mouseIsOver)
    {
        probe_.setHover(true, presenter(), handle_);
        gmpi::TimerClient::startTimer();
    }
    else
    {
        // Stopped first, so that no tick follows once the probe has been told the pointer left.
        gmpi::TimerClient::stopTimer();
        probe_.setHover(false, presenter(), handle_);
    }
    if (before != mouseIsOver && parent_)
        parent_->invalidateRect(getClipArea());
    return answer;
}

bool ModuleViewStruct::onTimer()
{
    // The timer is ended by setHover(false) or the destructor, not from here.
    probe_.tick(presenter(), handle_, pins_);
    return true;
}

int32_t ModuleViewStruct::onPointerMove(Point point, int32_t flags)
{
    probe_.pointerAt(pinHitTest(point), pointerCaptured_);
    return ModuleView::onPointerMove(point, flags);
}

int32_t ModuleViewStruct::onPointerDown(Point point, int32_t flags)
{
    // The base class goes first: if it answers 1 the press is used up, and no wire is started or
    // changed.
    if (ModuleView::onPointerDown(point, flags) == 1)
        return 1;
    if ((flags & 0x10) == 0)
        return -1;
    IPresenter* p = presenter();
    // If the presenter does not take the command, the press goes on to the pin test.
    if ((flags & 0x4000) != 0 && p && p->EditCommand(12, handle_) == 1)
        return 1;
    const PinHit hit = pinHitTest(point);
    if (hit.pin >= 0 && hit.nearOnly && parent_)
    {
        // With this flag the press acts on a wire already at the pin, with the command chosen by
        // which of its ends is here. It returns 0 even if no wire is found, so no new cable
        // starts.
        if ((flags & 0x40000) != 0)
        {
            int32_t end = -1;
            ConnectorViewBase* wire = parent_->findConnectorAtPin(handle_, hit.pin, end);
            if (wire && p)
                p->EditCommand(end == 0 ? 17 : 16, wire->getModuleHandle());
            return 0;
        }
        parent_->startCableDrag(this, hit.pin, getPinPosition(1, hit.pin), point);
    }
    return 0;
}

void ModuleViewStruct::highlightHoveredPin()
{
    probe_.highlightHoveredPin(presenter(), handle_);
}

void ModuleViewStruct::findCableDropPin(const CableEnds& cable, Point point, DropPin& best)
{
    if (cable.kind != 1)
    {
        ModuleView::findCableDropPin(cable, point, best);
        return;
    }
    // The squared distance serves as a plain margin, which makes this a coarse filter: at 100 the
    // box grows by 100, while a pin must lie within 10 to win.
    const float reach = best.distanceSquared;
    const Rect grown{rect_.left - reach, rect_.top - reach, rect_.right + reach, rect_.bottom + reach};
    if (!contains(grown, point))
        return;
    IPresenter* p = presenter();
    // The end that is not being dragged stays connected, so it is the one a new pin must fit.
    const int32_t fixedModule = cable.draggedEnd == 1 ? cable.fromModule : cable.toModule;
    const int32_t fixedPin = cable.draggedEnd == 1 ? cable.fromPin : cable.toPin;
    int32_t ordinal = 0;
    for (const StructPin& pin : pins_)
    {
        if (!pin.visible)
            continue;
        const float x = pin.direction == 0 ? rect_.left + 6.0f : rect_.right - 6.0f;
        // Rows count visible pins only, so a hidden pin leaves no gap: the third visible one sits
        // at 5.5 + 24 = 29.5 below the top.
        const float y = rect_.top + 5.5f + 12.0f * static_cast<float>(ordinal++);
        const float d2 = (point.x - x) * (point.x - x) + (point.y - y) * (point.y - y);
        // The distance is compared first, so the presenter is asked only about pins that would
        // win. On a tie the earlier pin stays.
        if (d2 < best.distanceSquared && p && p->CanConnect(1, fixedModule, fixedPin, handle_, pin.index))
        {
            best.distanceSquared = d2;
            best.pin = pin.index;
            best.view = this;
        }
    }
}

bool ModuleViewStruct::onCableDrop(Point point, const CableEnds& cable, int32_t)
{
    const PinHit hit = pinHitTest(point);
    // The drop must land on a pin's dot; inside the box but off the dots it is refused.
    if (cable.kind != 1 || hit.pin < 0 || !hit.nearOnly)
        return false;
    const int32_t fixedModule = cable.draggedEnd == 1 ? cable.fromModule : cable.toModule;
    const int32_t fixedPin = cable.draggedEnd == 1 ? cable.fromPin : cable.toPin;
    IPresenter* p = presenter();
    return p && p->AddConnector(fixedModule, fixedPin, handle_, hit.pin, false);
}

Point ModuleViewStruct::getPinPosition(int32_t kind, int32_t pinIndex)
{
    // Kind 0 is left to the base class; any other kind is placed by the pin rows.
    if (kind == 0)
        return ModuleView::getPinPosition(kind, pinIndex);
    return structPinPosition(pins_, rect_, pinIndex);
}

void ModuleViewStruct::setPinFromConnection(ModuleView* sender, int32_t senderPin, int32_t pin, int32_t voice,
                                            int32_t size, const void* data, DeliveryPath& path)
{
    // The probe gets the value before the base class handles it, here and in onGuiPinChanged, so
    // it follows values in both directions.
    probe_.setGuiPinValue(pin, data, size, pins_, width());
    ModuleView::setPinFromConnection(sender, senderPin, pin, voice, size, data, path);
}

void ModuleViewStruct::onGuiPinChanged(int32_t pin, int32_t size, const void* data, int32_t voice)
{
    probe_.setGuiPinValue(pin, data, size, pins_, width());
    ModuleView::onGuiPinChanged(pin, size, data, voice);
}

void ModuleViewStruct::setCpuMeterMode(const CpuHistory* history)
{
    // The meter's place depends only on the box width, so one repaint request covers both showing
    // and hiding it. The history is not owned: it must stay alive until another pointer or null
    // replaces it.
    if (parent_)
        parent_->invalidateRect(toView(cpuMeterRect(width())));
    cpuHistory_ = history;
}

void ModuleViewStruct::setStatusText(const std::string& text)
{
    probe_.setStatusText(text, pins_, width());
}

void ModuleViewStruct::addCpuSamples(std::unique_ptr<std::vector<float>> samples)
{
    // Ownership of the samples passes to the probe.
    probe_.addCpuSamples(std::move(samples), pins_, width());
}

IViewChild* ModuleViewStruct::createAdorner(ViewBase* view)
{
    return new ResizeAdornerStructure(view, this);
}
} // namespace WB2

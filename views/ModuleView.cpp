/*
 * Gives a module's plug-in GUI a place in a view, whichever of two interface families the plug-in
 * was written for. createGui makes the object and attachGui keeps each interface it answers to,
 * turning to the older family when it offers neither an editor nor a drawing client. Later calls
 * choose their route by which of those held pointers are set. Pointer events are shifted into GUI
 * coordinates on the way in, while pin values travel from view to view along links_, with a path
 * and a depth count to end loops. Links are raw pointers stored on both sides, so
 * disconnectGuiPins has to run before a linked view is deleted.
 */
#include "views/ModuleView.h"

#include "core/TextEncoding.h"
#include "drawing/MatrixMath.h"
#include "editing/IPresenter.h"
#include "interfaces/LegacyDrawingApi.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"
#include "moduledb/MpString.h"
#include "sdk/MpPluginBase.h"
#include "views/ViewBase.h"
#include "views/guihost/ContextMenuObjects.h"
#include "views/guihost/GmpiHelper.h"
#include "views/guihost/Sdk3Helper.h"

#include <json/value.h>

#include <algorithm>

namespace WB2
{
namespace api = gmpi::api;

namespace
{
constexpr int panelView = 128;
constexpr int structureView = 256;

// Gives back the one reference a member holds and clears the member, so a null pointer or a second
// call does nothing.
template <class Interface> void releaseHeld(Interface*& held)
{
    if (held)
        held->release();
    held = nullptr;
}

// A GUI object of either family (the newer gmpi::api or the older SDK3 one):
// both begin with the same three operations, the id passed by address. Which
// family made the object is not known until it answers, so the sanitizer's
// check of the static type is off for these two calls.
__attribute__((no_sanitize("vptr"))) int32_t queryGuiObject(api::IUnknown* object, const api::Guid& iid,
                                                            void** returnInterface)
{
    return object->queryInterface(&iid, returnInterface);
}

__attribute__((no_sanitize("vptr"))) void releaseGuiObject(api::IUnknown* object)
{
    object->release();
}

// The object's answer for the id, replacing what the member held.
template <class Interface> void takeInterface(api::IUnknown* object, const api::Guid& iid, Interface*& held)
{
    // The new interface is obtained before the old one is released, so an object kept alive only
    // by the held reference survives being asked again. A refused query leaves the member null
    // rather than keeping its former value.
    Interface* face = nullptr;
    if (queryGuiObject(object, iid, reinterpret_cast<void**>(&face)) != 0)
        face = nullptr;
    releaseHeld(held);
    held = face;
}

// A missing key reads as a JSON null, which is not numeric, so absent and mistyped entries both
// give 0.
float readFloat(const Json::Value& node, const char* key)
{
    const Json::Value& value = node[key];
    return value.isNumeric() ? value.asFloat() : 0.0f;
}
} // namespace

// Takes the rectangle from the "p" keys when the parent is a panel view and from the "s" keys
// otherwise, including when there is no parent. A null node leaves the members at their defaults,
// and without a string "type" moduleInfo_ stays null, which the other methods check for.
ModuleView::ModuleView(const Json::Value* node, ViewBase* parent) : ViewChild(node, parent)
{
    if (!node_)
        return;
    const bool panel = parent_ && parent_->getViewType() == panelView;
    const char* keys[4] = {"sl", "st", "sr", "sb"};
    if (panel)
    {
        keys[0] = "pl";
        keys[1] = "pt";
        keys[2] = "pr";
        keys[3] = "pb";
    }
    rect_ = {readFloat(*node_, keys[0]), readFloat(*node_, keys[1]), readFloat(*node_, keys[2]),
             readFloat(*node_, keys[3])};
    const Json::Value& selected = (*node_)["selected"];
    // Only a real JSON boolean selects the module; a number or a string counts as not selected.
    selected_ = selected.isBool() && selected.asBool();
    const Json::Value& type = (*node_)["type"];
    if (type.isString())
        lookUpType(utf8ToWide(type.asString()));
}

// There is no JSON here, so nothing but the handle and type is set; the rectangle has to come from
// a later arrange or setBounds.
ModuleView::ModuleView(const std::wstring& typeId, ViewBase* parent, int32_t handle) : ViewChild(nullptr, parent)
{
    handle_ = handle;
    lookUpType(typeId);
}

ModuleView::~ModuleView()
{
    // The GUI goes first: it may let its host go as it goes, so the hosts must still be there.
    releaseGui();
    gmpiHelper_.reset();
    sdk3Helper_.reset();
}

void ModuleView::lookUpType(const std::wstring& typeId)
{
    moduleInfo_ = ModuleRegistry::instance().findModule(typeId);
}

// Each member holds its own reference, so all of them must be released before the GUI object can
// go. The members end up null, which turns the event and pin methods into no-ops for the GUI.
void ModuleView::releaseGui()
{
    releaseHeld(subView_);
    releaseHeld(layoutClient_);
    releaseHeld(inputClient_);
    releaseHeld(editor_);
    releaseHeld(drawingClient_);
    releaseHeld(layeredDrawing_);
    releaseHeld(legacyFirstForm_);
    releaseHeld(legacyGui_);
    releaseHeld(legacyPinNotice_);
    releaseHeld(legacyGraphics_);
    releaseHeld(legacyGraphics2_);
    releaseHeld(legacyGraphics3_);
    releaseHeld(legacyGraphics4_);
}

// Starts an older GUI through the fuller interface if it has one, else through the first form. The
// list of early pins is emptied at the end, so a caller that needs earlyPins() must read it before
// this call.
void ModuleView::initializeGui()
{
    if (legacyGui_)
        legacyGui_->initialize();
    else if (legacyFirstForm_)
        legacyFirstForm_->initialize();
    guiInitialised_ = true;
    earlyPins_.clear();
}

// Asks the module type for a GUI of kind 2 first, and for kind 1 only if that fails and the type
// reports graphics API 0. With no type or no object the view simply has no GUI.
void ModuleView::createGui()
{
    if (!moduleInfo_)
        return;
    auto* info = const_cast<Module_Info*>(moduleInfo_);
    void* object = info->createInstance(2, true);
    if (!object && info->getGraphicsApi() == 0)
        object = info->createInstance(1, true);
    if (!object)
        return;
    auto* gui = static_cast<api::IUnknown*>(object);
    attachGui(gui);
    // The members filled by attachGui hold references of their own, so the one from creation is
    // given up here. An object that offered none of the interfaces asked for is not kept by this
    // view.
    releaseGuiObject(gui);
}

// Collects the newer interfaces, makes the host they need, and falls back to the older family only
// when there is neither an editor nor a drawing client.
void ModuleView::attachGui(api::IUnknown* object)
{
    if (!object)
        return;
    takeInterface(object, ISubView_iid, subView_);
    takeInterface(object, ILayoutClient_iid, layoutClient_);
    takeInterface(object, api::IInputClient_iid, inputClient_);
    takeInterface(object, api::IEditor_iid, editor_);
    takeInterface(object, api::IDrawingClient_iid, drawingClient_);
    takeInterface(object, ILayeredDrawing_iid, layeredDrawing_);

    // The helper must exist before setHost below; since an editor is one of the conditions here, a
    // non-null editor_ at this point implies a helper.
    if (editor_ || drawingClient_ || layoutClient_)
        gmpiHelper_ = std::make_unique<GmpiHelper>(this);
    if (gmpiHelper_ && inputClient_ && !editor_)
        takeInterface(object, api::IEditor_iid, editor_);
    if (editor_)
        editor_->setHost(static_cast<api::IEditorHost*>(gmpiHelper_.get()));
    if (!editor_ && !drawingClient_)
        attachLegacyGui(object);
}

// Collects the older interfaces and then hands over the host by the first route that works:
// IMpUserInterface2, then ILegacyHostTaker, then a C++ base class found by dynamic_cast. An object
// with neither graphics nor a user interface is left without a host.
void ModuleView::attachLegacyGui(api::IUnknown* object)
{
    takeInterface(object, gmpi::iid::IMpUserInterface2, legacyGui_);
    takeInterface(object, gmpi::iid::IMpUserInterface2B, legacyPinNotice_);
    takeInterface(object, ILegacyGuiFirstForm_iid, legacyFirstForm_);
    takeInterface(object, gmpi_gui_api::IMpGraphics_iid, legacyGraphics_);
    takeInterface(object, gmpi_gui_api::IMpGraphics2_iid, legacyGraphics2_);
    takeInterface(object, gmpi_gui_api::IMpGraphics3_iid, legacyGraphics3_);
    takeInterface(object, gmpi_gui_api::IMpGraphics4_iid, legacyGraphics4_);
    if (!legacyGraphics_ && !legacyGui_ && !legacyFirstForm_)
        return;
    // Made before any setHost call, because the GUI is given a pointer into this helper. The view
    // owns it, and the destructor therefore releases the GUI first.
    sdk3Helper_ = std::make_unique<Sdk3Helper>(this);
    if (legacyGraphics_)
        takeInterface(object, ISubView_iid, subView_);

    if (legacyGui_)
    {
        legacyGui_->setHost(static_cast<gmpi::IMpUserInterfaceHost2*>(sdk3Helper_.get()));
        return;
    }
    auto* host = static_cast<gmpi::IMpUserInterfaceHost*>(sdk3Helper_.get());
    ILegacyHostTaker* taker = nullptr;
    if (queryGuiObject(object, ILegacyHostTaker_iid, reinterpret_cast<void**>(&taker)) == 0 && taker)
    {
        taker->setHost(host);
        taker->release();
        return;
    }
    // Objects of the older family are made as gmpi::IMpUnknown; the built-in SDK
    // classes take their host through a base that no interface id reaches.
    if (auto* oldSchool = dynamic_cast<IoldSchoolInitialisation*>(reinterpret_cast<gmpi::IMpUnknown*>(object)))
        oldSchool->setHost(host);
}

// Subtracts the GUI's top left corner in the view. With rect_ at (100, 50) and guiRect_ starting
// at (5, 20) the origin is (105, 70), so the view point (110, 80) becomes (5, 10).
Point ModuleView::toGui(Point viewPoint) const
{
    const Point origin = guiOrigin();
    return {viewPoint.x - origin.x, viewPoint.y - origin.y};
}

// Runs the opposite way to toGui: adds the GUI origin, then applies the parent's view transform to
// two opposite corners, which is exact for a transform that scales and shifts. Without a parent
// the identity default leaves view coordinates.
Rect ModuleView::mapRectToWindow(Rect guiRect)
{
    const Point origin = guiOrigin();
    const Rect inView{guiRect.left + origin.x, guiRect.top + origin.y, guiRect.right + origin.x,
                      guiRect.bottom + origin.y};
    const Matrix3x2 transform = parent_ ? parent_->getViewTransform() : Matrix3x2{};
    const Point topLeft = gmpi::directx::transformPoint(transform, {inView.left, inView.top});
    const Point bottomRight = gmpi::directx::transformPoint(transform, {inView.right, inView.bottom});
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

int32_t ModuleView::setHover(bool mouseIsOver)
{
    // Remembered even when the GUI has no interface that takes hover; -1 then tells the caller
    // nobody handled it.
    hover_ = mouseIsOver;
    if (inputClient_)
        return inputClient_->setHover(mouseIsOver);
    if (legacyGraphics3_)
        return legacyGraphics3_->setHover(mouseIsOver);
    return -1;
}

int32_t ModuleView::hitTest(Point point, int32_t)
{
    if (!isVisible())
        return -1;
    return contains(getLayoutRect(), point) ? 0 : -1;
}

void ModuleView::reportClick(int32_t flags)
{
    if (IPresenter* owner = presenter())
        owner->OnObjectClicked(handle_, flags);
}

// Works in stages: report the click to the presenter, reject points outside the GUI, try the patch
// points, and only then offer the press to the GUI. A result of 1 means a cable drag began or the
// GUI took the press; every other outcome is notHandled, or -1 at once when the mouse is ignored.
int32_t ModuleView::onPointerDown(Point point, int32_t flags)
{
    if (ignoreMouse_)
        return -1;
    // A GUI with only the first older graphics interface is left out here in a panel view, because
    // its click is reported further down once it has answered. In a structure view it is reported
    // here, and the later report is limited to panel views, so one press is not reported twice.
    if (drawingClient_ || legacyGraphics2_ || (parent_ && parent_->getViewType() == structureView))
        reportClick(flags);

    // With flag 0x20 set, an unused press returns -1; without it, 0.
    const int32_t notHandled = (flags & 0x20) ? -1 : 0;
    if (!drawingClient_ && !legacyGraphics_)
        return notHandled;
    const Point origin = guiOrigin();
    // The size comes from guiRect_ and the position from the origin. For rect_.left 100 and
    // guiRect_ from 5 to 45, the area runs from 105 to 145 in view coordinates.
    const Rect guiArea{origin.x, origin.y, origin.x + (guiRect_.right - guiRect_.left),
                       origin.y + (guiRect_.bottom - guiRect_.top)};
    if (!contains(guiArea, point))
        return notHandled;
    const Point guiPoint = toGui(point);

    // Patch points are tried before the GUI sees the press, so a drag can start on a socket the
    // GUI also covers.
    if ((flags & 0x10) && moduleInfo_ && parent_)
    {
        for (const auto& patchPoint : moduleInfo_->getPatchPoints())
        {
            const float dx = guiPoint.x - static_cast<float>(patchPoint.centerX);
            const float dy = guiPoint.y - static_cast<float>(patchPoint.centerY);
            const float radius = static_cast<float>(patchPoint.radius);
            // Squared lengths avoid a square root, and the rim counts as inside: a centre at (10,
            // 10) with radius 5 is hit from (13, 14), since 9 + 16 = 25.
            if (dx * dx + dy * dy <= radius * radius)
            {
                // Patch points are stored in GUI coordinates, while the drag is given view
                // coordinates for both its centre and its pointer position.
                const Point centre{static_cast<float>(patchPoint.centerX) + origin.x,
                                   static_cast<float>(patchPoint.centerY) + origin.y};
                parent_->startCableDrag(this, patchPoint.pinId, centre, point);
                return 1;
            }
        }
    }

    if (!drawingClient_ && !legacyGraphics2_)
    {
        // Only the first older graphics face: it hit-tests for itself.
        const int32_t result = legacyGraphics_->onPointerDown(flags, guiPoint);
        // The unsigned cast turns negative results into large numbers, so one comparison lets only
        // 0 and 1 through.
        if (static_cast<uint32_t>(result) > 1)
            return notHandled;
        if (parent_ && parent_->getViewType() == panelView)
            reportClick(flags);
        return result == 1 ? 1 : notHandled;
    }

    // Starts as a miss, so a GUI that draws but has no way to hit-test never receives the press.
    int32_t hit = -1;
    if (inputClient_)
        hit = inputClient_->hitTest(guiPoint, flags);
    else if (legacyGraphics2_)
        hit = legacyGraphics2_->hitTest(guiPoint);
    if (hit != 0)
        return notHandled;
    int32_t result = -1;
    if (inputClient_)
        result = inputClient_->onPointerDown(guiPoint, flags);
    if (legacyGraphics_)
        result = legacyGraphics_->onPointerDown(flags, guiPoint);
    return result == 1 ? 1 : notHandled;
}

// The newer interface is preferred. The two families take their arguments in opposite order: point
// then flags in the newer, flags then point in the older.
int32_t ModuleView::onPointerMove(Point point, int32_t flags)
{
    if (inputClient_)
        return inputClient_->onPointerMove(toGui(point), flags);
    if (legacyGraphics_)
        return legacyGraphics_->onPointerMove(flags, toGui(point));
    return -1;
}

int32_t ModuleView::onPointerUp(Point point, int32_t flags)
{
    if (inputClient_)
        return inputClient_->onPointerUp(toGui(point), flags);
    if (legacyGraphics_)
        return legacyGraphics_->onPointerUp(flags, toGui(point));
    return -1;
}

int32_t ModuleView::onMouseWheel(Point point, int32_t flags, int32_t delta)
{
    if (inputClient_)
        return inputClient_->onMouseWheel(toGui(point), flags, delta);
    if (legacyGraphics3_)
        return legacyGraphics3_->onMouseWheel(flags, delta, toGui(point));
    return -1;
}

// A newer GUI fills the menu itself. For an older GUI an adaptor passes its entries to the sink,
// and a shared callback brings the chosen item id back later.
int32_t ModuleView::populateContextMenu(Point point, api::IUnknown* menuItemSink)
{
    const Point guiPoint = toGui(point);
    if (inputClient_)
    {
        inputClient_->populateContextMenu(guiPoint, menuItemSink);
        return 0;
    }
    if (!legacyGui_ || !menuItemSink)
        return 0;
    api::IContextItemSink* sink = nullptr;
    if (menuItemSink->queryInterface(&api::IContextItemSink_iid, reinterpret_cast<void**>(&sink)) != 0 || !sink)
        return 0;
    // The menu may call back after this view and its GUI are gone: then the choice goes nowhere.
    std::weak_ptr<ModuleView*> view = alive_;
    auto* callback = new gmpi::sdk::PopupMenuCallback(
        [view](int32_t itemId)
        {
            // Both checks matter: the weak pointer covers a deleted view, and the null test covers
            // a view whose GUI has already been released.
            if (auto self = view.lock(); self && (*self)->legacyGui_)
                (*self)->legacyGui_->onContextMenu(itemId);
        });
    sink->addItem("", 0, 8, callback);
    ContextMenuAdaptor adaptor(sink, callback);
    legacyGui_->populateContextMenu(guiPoint.x, guiPoint.y, &adaptor);
    // Drops the reference held since creation; from here the callback lives only through
    // references others have taken.
    callback->release();
    sink->release();
    return 0;
}

void ModuleView::deliverToGui(const GuiMessage& message)
{
    if (legacyGui_)
        legacyGui_->receiveMessageFromAudio(message.id, message.size, message.data);
    if (legacyFirstForm_)
        legacyFirstForm_->receiveMessageFromAudio(message.id, message.size, message.data);
}

// An empty string stands for no tool tip, whether the GUI lacks the interface or the call fails.
std::string ModuleView::getToolTip(Point point)
{
    if (!legacyGraphics2_)
        return {};
    gmpi_sdk::MpString text;
    if (legacyGraphics2_->getToolTip(toGui(point), &text) != 0)
        return {};
    return text.str();
}

// The value is set before the notice, so the GUI can already read it when told. With the fuller
// interface the notice is a separate, optional interface; the first form carries both calls
// itself.
void ModuleView::setLegacyGuiPin(int32_t pin, int32_t voice, int32_t size, const void* data)
{
    if (legacyGui_)
    {
        legacyGui_->setPin(pin, voice, size, data);
        if (legacyPinNotice_)
            legacyPinNotice_->notifyPin(pin, voice);
    }
    else if (legacyFirstForm_)
    {
        legacyFirstForm_->setPin(pin, voice, size, data);
        legacyFirstForm_->notifyPin(pin, voice);
    }
}

void ModuleView::setGuiPin(int32_t pin, int32_t voice, int32_t size, const void* data)
{
    if (editor_)
    {
        editor_->setPin(pin, voice, size, data);
        editor_->notifyPin(pin, voice);
    }
    else
    {
        setLegacyGuiPin(pin, voice, size, data);
    }
}

bool ModuleView::isInputGuiPin(int32_t pin) const
{
    return std::find(inputGuiPins_.begin(), inputGuiPins_.end(), pin) != inputGuiPins_.end();
}

// Takes a value arriving over a link, sets it on this view's GUI and passes it on through the
// pin's other links. The path stops a ring: with A1, B2 and C3 joined in a circle, a value from A1
// through B2 and C3 finds A1 already listed and ends there.
void ModuleView::setPinFromConnection(ModuleView* sender, int32_t senderPin, int32_t pin, int32_t voice, int32_t size,
                                      const void* data, DeliveryPath& path)
{
    // The path covers only one delivery. A GUI that answers a pin by sending a value starts a
    // fresh path in onGuiPinChanged, so this count is what bounds such nesting; at a depth of 10
    // the value is dropped.
    if (deliveryDepth_ >= maxDeliveryDepth)
        return;
    const std::pair<const ModuleView*, int32_t> here{this, pin};
    if (std::find(path.begin(), path.end(), here) != path.end())
        return; // a mesh of links never brings one delivery to the same pin twice
    ++deliveryDepth_;
    path.push_back(here);

    if (editor_)
    {
        editor_->setPin(pin, voice, size, data);
        // A GUI that takes part in layout gets no notice here; the parent is told that the child's
        // layout is invalid instead.
        if (layoutClient_ && parent_)
            parent_->onChildLayoutInvalid(this);
        else
            editor_->notifyPin(pin, voice);
    }
    setLegacyGuiPin(pin, voice, size, data);

    // A copy: a GUI may change the links while the value travels.
    std::vector<PinLink> onward;
    const auto range = links_.equal_range(pin);
    // Skips just the link the value came in on, matched by view and pin, so a second link to
    // another pin of the same sender is still served.
    for (auto it = range.first; it != range.second; ++it)
        if (!(it->second.other == sender && it->second.otherPin == senderPin))
            onward.push_back(it->second);
    for (const PinLink& next : onward)
        next.other->setPinFromConnection(this, pin, next.otherPin, voice, size, data, path);

    // Records pins that received a value before initializeGui; a pin may be listed more than once.
    if (!guiInitialised_)
        earlyPins_.push_back(pin);
    path.pop_back();
    --deliveryDepth_;
}

// Sends a value from this view's GUI to every linked pin, then back to the GUI itself if the pin
// is one of its inputs.
void ModuleView::onGuiPinChanged(int32_t pin, int32_t size, const void* data, int32_t voice)
{
    // Starting the path with this pin keeps the links from bringing the value back here; the echo
    // to the GUI is made separately below.
    DeliveryPath path{{this, pin}};
    std::vector<PinLink> onward;
    const auto range = links_.equal_range(pin);
    for (auto it = range.first; it != range.second; ++it)
        onward.push_back(it->second);
    for (const PinLink& next : onward)
        next.other->setPinFromConnection(this, pin, next.otherPin, voice, size, data, path);

    if (!guiInitialised_)
        earlyPins_.push_back(pin);
    if (deliveryDepth_ >= maxDeliveryDepth || !isInputGuiPin(pin))
        return;
    // Setting the pin can make the GUI send again and re-enter this method, so the echo counts
    // towards the same depth limit as deliveries from links.
    ++deliveryDepth_;
    setGuiPin(pin, voice, size, data);
    --deliveryDepth_;
}

// Stores mirrored entries: link(a, 1, b, 4) puts {&b, 1, 4} under a's pin 1 and {&a, 4, 1} under
// b's pin 4. Disconnecting relies on finding the mirror.
void ModuleView::link(ModuleView& a, int32_t pinA, ModuleView& b, int32_t pinB)
{
    a.links_.emplace(pinA, PinLink{&b, pinA, pinB});
    b.links_.emplace(pinB, PinLink{&a, pinB, pinA});
}

// Removes the partners' entries that point here before clearing its own, so no partner keeps a
// pointer to a view about to be deleted.
void ModuleView::disconnectGuiPins()
{
    for (const auto& [pin, link] : links_)
    {
        auto& theirs = link.other->links_;
        const auto range = theirs.equal_range(link.otherPin);
        for (auto it = range.first; it != range.second; ++it)
        {
            if (it->second.other == this && it->second.otherPin == pin)
            {
                // One mirror entry goes for each own entry, which keeps the count right when the
                // same two pins are linked twice. The loop must end here because the erase
                // invalidates the iterator.
                theirs.erase(it);
                break;
            }
        }
    }
    links_.clear();
}

// A link counts as live while the view at its other end is not muted; a pin without links gives
// false.
bool ModuleView::hasLiveLink(int32_t pin)
{
    const auto range = links_.equal_range(pin);
    for (auto it = range.first; it != range.second; ++it)
        if (!it->second.other->isMuted())
            return true;
    return false;
}

void ModuleView::setPinCount(int32_t count)
{
    pinCount_ = std::min(count, maxPinCount);
}

// Gives the centre of the pin's patch point in view coordinates. The origin {} is returned for an
// unknown type or a pin without a patch point, so callers cannot tell that from a real (0, 0).
Point ModuleView::getPinPosition(int32_t, int32_t pinId)
{
    if (!moduleInfo_)
        return {};
    for (const auto& patchPoint : moduleInfo_->getPatchPoints())
    {
        if (patchPoint.pinId == pinId)
        {
            const Point origin = guiOrigin();
            return {static_cast<float>(patchPoint.centerX) + origin.x,
                    static_cast<float>(patchPoint.centerY) + origin.y};
        }
    }
    return {};
}

// Improves on the caller's best candidate, which lets several views be asked in turn with the same
// DropPin. There is no radius test: how far a pin may be is set by the distance best holds on
// entry.
void ModuleView::findCableDropPin(const CableEnds& cable, Point point, DropPin& best)
{
    if (cable.kind != 0 || hitTest(point, 0) != 0)
        return;
    const Point guiPoint = toGui(point);
    // A sub-view searches its own children, with the point already moved into its coordinates.
    if (subView_)
    {
        subView_->findCableDropPin(cable, guiPoint, best);
        return;
    }
    if (!moduleInfo_)
        return;
    // The end not being dragged stays fixed; when draggedEnd is 1 that is the "from" end,
    // otherwise the "to" end.
    const int32_t fixedModule = cable.draggedEnd == 1 ? cable.fromModule : cable.toModule;
    const int32_t fixedPin = cable.draggedEnd == 1 ? cable.fromPin : cable.toPin;
    IPresenter* owner = presenter();
    for (const auto& patchPoint : moduleInfo_->getPatchPoints())
    {
        const float dx = guiPoint.x - static_cast<float>(patchPoint.centerX);
        const float dy = guiPoint.y - static_cast<float>(patchPoint.centerY);
        const float distanceSquared = dx * dx + dy * dy;
        // A tie keeps the earlier candidate, and the negated form also skips a distance that is
        // not a number.
        if (!(distanceSquared < best.distanceSquared))
            continue;
        if (handle_ == fixedModule && patchPoint.pinId == fixedPin)
            continue;
        // Asked last, after the cheap tests, and only for a pin nearer than the best so far.
        // Without a presenter no pin qualifies.
        if (!owner || !owner->CanConnect(cable.kind, fixedModule, fixedPin, handle_, patchPoint.pinId))
            continue;
        best = {distanceSquared, this, patchPoint.pinId};
    }
}

// A plain move keeps the rectangle as given, while a new size is first put to measure. If 120 wide
// is asked for and measure answers 110, the view is placed 110 wide from the same left edge.
void ModuleView::setBounds(Rect rect)
{
    const Rect before = getClipArea();
    const float width = rect.right - rect.left;
    const float height = rect.bottom - rect.top;
    Rect placed = rect;
    if (width != rect_.right - rect_.left || height != rect_.bottom - rect_.top)
    {
        const Size desired = measure({width, height});
        placed = {rect.left, rect.top, rect.left + desired.width, rect.top + desired.height};
    }
    arrange(placed);
    if (!parent_)
        return;
    // The area before the move was saved before arrange changed it; the union of both gets
    // redrawn, so no image remains at the old place.
    const Rect after = getClipArea();
    parent_->invalidateRect({std::min(before.left, after.left), std::min(before.top, after.top),
                             std::max(before.right, after.right), std::max(before.bottom, after.bottom)});
    parent_->onChildMoved();
}

// Ignored until the GUI is initialised. When the measured size differs, the presenter is asked for
// a refresh and nothing is arranged here; when it is the same, arranging in place and redrawing is
// enough.
void ModuleView::invalidateMeasure()
{
    if (!guiInitialised_)
        return;
    const Size current{rect_.right - rect_.left, rect_.bottom - rect_.top};
    const Size desired = measure(current);
    if (desired.width != current.width || desired.height != current.height)
    {
        if (IPresenter* owner = presenter())
            owner->RequestRefresh();
        return;
    }
    arrange(rect_);
    if (parent_)
        parent_->invalidateRect(rect_);
}

void ModuleView::updateLayout()
{
    // Cleared before the layout runs, so a request raised during it stays set for the next pass.
    layoutInvalid_ = false;
    if (layoutClient_)
        layoutClient_->updateLayout();
    else if (subView_)
        subView_->updateLayout();
}

void ModuleView::listGuiPins(IGuiPinReceiver& receiver)
{
    if (!moduleInfo_ || moduleInfo_->getGuiPins().empty())
        return;
    const auto& pins = moduleInfo_->getGuiPins();
    int32_t reported = 0;
    for (const auto& [id, pin] : pins)
    {
        receiver.onPin(pin->getDirection() == DR_OUT, pin->getDatatype());
        ++reported;
    }
    // The last pin in the container's order is the one that may repeat, when its flag 0x8 is set.
    // With 3 pins in the type and a pin count of 5 it is reported twice more; the default count of
    // -1 adds none.
    const auto& last = *pins.rbegin()->second;
    if ((last.getFlags() & 0x8) == 0)
        return;
    for (; reported < std::min(pinCount_, maxPinCount); ++reported)
        receiver.onPin(last.getDirection() == DR_OUT, last.getDatatype());
}
// Draws only if the context also offers the older interface; otherwise nothing is drawn. The query
// hands over a reference, which is released once the GUI has drawn.
void ModuleView::renderLegacyGui(gmpi::drawing::api::IDeviceContext* context)
{
    void* older = nullptr;
    if (!legacyGraphics_ || !context ||
        context->queryInterface(&GmpiDrawing_API::SE_IID_DEVICECONTEXT_MPGUI, &older) != 0 || !older)
        return;
    auto* olderContext = static_cast<GmpiDrawing_API::IMpDeviceContext*>(older);
    legacyGraphics_->OnRender(olderContext);
    olderContext->release();
}
} // namespace WB2

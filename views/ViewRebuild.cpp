// The view root's rebuild from the container's view JSON: the children
// builders of both view kinds, the GUI pin wiring with its datatype
// converters and zero fill, the hidden helper views and the layout order.

#include "views/ViewBase.h"

#include "core/CableList.h"
#include "core/Datatypes.h"
#include "core/HostControls.h"
#include "core/IGuiHost2.h"
#include "core/PinDatatype.h"
#include "core/RawValue.h"
#include "core/TextEncoding.h"
#include "document/IPatchManager.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"
#include "views/ConnectorView2.h"
#include "views/JsonRead.h"
#include "views/ModuleViewPanel.h"
#include "views/ModuleViewStruct.h"
#include "views/PatchCableView.h"

#include <algorithm>
#include <array>
#include <set>

namespace WB2
{
namespace
{
// The patch automator's GUI half, reached through the older GUI it is.
IPatchAutomatorGui* automatorGuiOf(ModuleView* view)
{
    // The cast gives null when the view has no older GUI or one of another kind, so callers test
    // the result before asking for a pin.
    return view ? dynamic_cast<IPatchAutomatorGui*>(view->legacyGui()) : nullptr;
}

// One GUI wire of a feedback loop among the layout clients.
struct FeedbackLink
{
    // The from pair is the upstream end, the module that feeds the wire; the to pair is the module
    // whose input receives it.
    int32_t fromHandle;
    int32_t fromPin;
    int32_t toHandle;
    int32_t toPin;
};
using FeedbackTrace = std::vector<FeedbackLink>;

// A null child gives null, so the result of a failed findChildView() can be passed straight in.
ModuleView* moduleViewOf(IPresentedChild* child)
{
    return dynamic_cast<ModuleView*>(child);
}

// The GUI pin description a connection or a zero fill means: the one with
// that id, else the one at position min(pin, count - 1).
const InterfaceObject* guiPinFor(const Module_Info* info, int32_t pin)
{
    if (!info || info->getGuiPins().empty())
        return nullptr;
    if (const InterfaceObject* byId = info->getGuiPin(pin))
        return byId;
    // With three GUI pins and no pin of id 7, the position is min(7, 2) = 2, the last pin. A
    // negative id stays negative and ends as null. The 64-bit type keeps the comparison with the
    // pin count signed.
    const int64_t position = std::min<int64_t>(pin, static_cast<int64_t>(info->getGuiPins().size()) - 1);
    return position < 0 ? nullptr : info->getGuiPinByIndex(static_cast<std::size_t>(position));
}

// Enum values travel as ints.
int valueDatatype(int datatype)
{
    return datatype == DT_ENUM ? DT_INT : datatype;
}

// Sends one value to a pin along a fresh DeliveryPath. connectModules() passes a null sender for
// defaults, since those come from no other module.
void setPinBytes(ModuleView& view, ModuleView* sender, int32_t senderPin, int32_t pin, const std::string& bytes)
{
    DeliveryPath path;
    view.setPinFromConnection(sender, senderPin, pin, 0, static_cast<int32_t>(bytes.size()), bytes.data(), path);
}

// The bytes of an unfed input of that datatype: fixed-size zeros, or an empty value.
int32_t zeroFillSize(int datatype)
{
    // No size may exceed 8: the zero fill in connectModules() reads that many bytes from an
    // eight-byte array. An enum takes four because it travels as an int.
    switch (datatype)
    {
    case DT_ENUM:
    case DT_FLOAT:
    case DT_INT:
        return 4;
    case DT_DOUBLE:
    case DT_INT64:
        return 8;
    case DT_BOOL:
        return 1;
    default:
        return 0;
    }
}

// Visits a layout client upstream first; a closed loop comes back as a trace.
bool visitLayoutClient(ModuleView* v, int32_t& counter, FeedbackTrace& trace)
{
    // The layout order doubles as the visiting mark: -1 is not visited yet, -2 is on the current
    // path of the recursion, and 0 or more is finished.
    v->setLayoutOrder(-2);
    const std::vector<int32_t>& inputs = v->inputGuiPins();
    // Only links at input pins are followed. Following an output as well would walk back along a
    // wire just taken and report a loop where there is none.
    for (const auto& [ownPin, link] : v->links())
    {
        if (std::find(inputs.begin(), inputs.end(), ownPin) == inputs.end() || !link.other)
            continue;
        ModuleView* u = link.other;
        // Meeting a -2 means that the walk has come back to a client it is still busy with. If A
        // feeds B and B feeds A, the walk goes from A to B, finds A marked, and records A to B
        // here.
        if (u->layoutOrder() == -2)
        {
            v->setLayoutOrder(-1);
            trace.push_back({u->getModuleHandle(), link.otherPin, v->getModuleHandle(), ownPin});
            return true;
        }
        // While the recursion unwinds, each caller adds its own link after those already recorded,
        // so the trace runs downstream to the client where the walk began.
        if (u->layoutOrder() == -1 && visitLayoutClient(u, counter, trace))
        {
            v->setLayoutOrder(-1);
            trace.push_back({u->getModuleHandle(), link.otherPin, v->getModuleHandle(), ownPin});
            return true;
        }
    }
    // The number is given on the way out, after everything upstream has its own. For A to B to C,
    // visited from C with the counter at 0, A gets 0, B gets 1 and C gets 2.
    v->setLayoutOrder(counter++);
    return false;
}
} // namespace

// Replaces all children with views built from the JSON. The order matters: connectModules() finds
// the views that buildModules() made, and orderLayoutClients() follows the links that connecting
// made. Pin values are delivered before the GUIs are initialised and the tree is measured.
void ViewBase::refresh(const Json::Value& model, ChildMap& map)
{
    // These members can point at children, so they are cleared before the children are deleted. A
    // null patchAutomatorView_ also makes getPatchAutomatorView() build a new helper for this
    // rebuild.
    hoverChild_ = nullptr;
    modulePicker_ = nullptr;
    draggingModules_ = false;
    patchAutomatorView_ = nullptr;
    deleteAllChildren();
    // The owner may be one of the children just deleted. It is dropped before the host and
    // updateHover() run, and once more afterwards so that it ends up null whatever they did.
    if (captureOwner_)
    {
        captureOwner_ = nullptr;
        if (inputHost_)
            inputHost_->releaseCapture();
        updateHover(0);
        captureOwner_ = nullptr;
    }
    buildModules(model, map);
    addPatchCableNotifier(map);
    connectModules(model, map);
    orderLayoutClients(map);
    if (presenter_)
        presenter_->InitializeModuleGuis();
    initialize();
    // The root keeps the bounds it already has: they give the available size, and the desired size
    // is not used. arrange() receives a copy, so changing viewBounds_ inside it cannot alter its
    // own argument.
    const gmpi::api::Size available{viewBounds_.right - viewBounds_.left, viewBounds_.bottom - viewBounds_.top};
    gmpi::api::Size desired{};
    measure(&available, &desired);
    const Rect whole = viewBounds_;
    arrange(&whole);
    if (drawingHost_)
        invalidateRect(viewBounds_);

    // A cable drag that was under way is started again on the new views. This comes after
    // arrange() so that the pin positions are asked of modules already laid out. A negative source
    // handle means there is no drag to resume.
    if (json::has(model, "draggingLineFromMod") && json::has(model, "draggingLineFromPin"))
    {
        const int32_t fromModule = json::readInt(model, "draggingLineFromMod");
        const int32_t fromPin = json::readInt(model, "draggingLineFromPin");
        const int32_t toModule = json::readInt(model, "draggingLineToMod");
        const int32_t toPin = json::readInt(model, "draggingLineToPin");
        if (fromModule >= 0)
        {
            auto* from = dynamic_cast<ModuleView*>(findChildView(fromModule));
            auto* to = dynamic_cast<IViewChild*>(findChildView(toModule));
            if (from && to)
                startCableDrag(from, fromPin, from->getPinPosition(1, fromPin), to->getPinPosition(1, toPin));
        }
    }
}

void ViewBase::buildPanelModules(const Json::Value& model, ChildMap& map)
{
    const bool editable = presenter_ && presenter_->IsEditable();
    for (const Json::Value& element : json::readArray(model, "modules"))
    {
        auto view = std::make_unique<ModuleViewPanel>(&element, this, map);
        // The grey outline shows where a GUI that lets the pointer through lies; a module that
        // draws nothing (a type this program does not have) has no such place to show.
        const bool showsIgnoredGui = view->ignoresMouse() && view->isVisible();
        // The adorner is added just before its module and the whole list is reversed at the end,
        // so it finally follows the module. With A selected, adorner A, A, B becomes B, A, adorner
        // A. The list takes ownership of the raw pointer.
        if ((view->getSelected() || showsIgnoredGui) && editable)
        {
            if (IViewChild* adorner = view->createAdorner(this))
                children.emplace_back(adorner);
        }
        // The raw pointer must be taken before the move on the next step. If a handle occurs
        // twice, the map keeps the first view, while both stay in the list of children.
        map.try_emplace(view->getModuleHandle(), view.get());
        children.push_back(std::move(view));
    }
    // Reverses every child present, so the helper views have to be appended after this step to
    // stay at the end.
    std::reverse(children.begin(), children.end());
}

void ViewBase::buildStructureModules(const Json::Value& model, ChildMap& map)
{
    hoverChild_ = nullptr;
    ModuleRegistry& registry = ModuleRegistry::instance();
    const bool editable = presenter_ && presenter_->IsEditable();
    for (const Json::Value& element : json::readArray(model, "modules"))
    {
        const std::string type = json::readString(element, "type");
        // A wire between modules becomes a connector view. It is not entered in the map and skips
        // the registry lookup and the adorner.
        if (type == "Line")
        {
            children.push_back(std::make_unique<ConnectorView2>(&element, this));
            continue;
        }
        // A known type without visible pins gets the panel form of the view, even in the structure
        // view.
        const Module_Info* info = registry.findModule(utf8ToWide(type));
        std::unique_ptr<ModuleView> view;
        // A type the registry does not know is drawn as a box without pins.
        if (!info || info->hasVisiblePins())
            view = std::make_unique<ModuleViewStruct>(&element, this, map);
        else
            view = std::make_unique<ModuleViewPanel>(&element, this, map);
        // Here the JSON element itself decides about the outline for a GUI that ignores the mouse,
        // unlike the panel builder, which asks the view.
        if ((view->getSelected() || json::hasContent(element, "ignoremouse")) && editable)
        {
            if (IViewChild* adorner = view->createAdorner(this))
                children.emplace_back(adorner);
        }
        map.try_emplace(view->getModuleHandle(), view.get());
        children.push_back(std::move(view));
    }
    // As in the panel builder, this puts the first module of the JSON last and each adorner after
    // its module.
    std::reverse(children.begin(), children.end());
}

// Creates the automator's view at the first request of a rebuild and returns the same one
// afterwards, so all parameter pins gather on a single helper. The handle comes from the
// presenter, or is -1 without one.
ModuleView* ViewBase::getPatchAutomatorView(ChildMap& map)
{
    if (patchAutomatorView_)
        return patchAutomatorView_;
    const int32_t handle = presenter_ ? presenter_->NewViewOnlyHandle() : -1;
    auto view = std::make_unique<ModuleViewPanel>(L"PatchAutomator", this, handle);
    patchAutomatorView_ = view.get();
    map.try_emplace(handle, view.get());
    children.push_back(std::move(view));
    // The host is set here, before a caller can ask the automator for a parameter pin. It is null
    // without a presenter or when the patch manager does not offer IGuiHost2.
    if (IPatchAutomatorGui* automator = automatorGuiOf(patchAutomatorView_))
        automator->setParameterHost(presenter_ ? dynamic_cast<IGuiHost2*>(presenter_->GetPatchManager()) : nullptr);
    return patchAutomatorView_;
}

void ViewBase::addPatchCableNotifier(ChildMap& map)
{
    const int32_t handle = presenter_ ? presenter_->NewViewOnlyHandle() : -1;
    auto notifier = std::make_unique<ModuleViewPanel>(L"WB PatchCableChangeNotifier", this, handle);
    ModuleView* notifierView = notifier.get();
    map.try_emplace(handle, notifierView);
    children.push_back(std::move(notifier));
    // Host control 49, the cable list, tied to no module.
    ModuleView* automatorView = getPatchAutomatorView(map);
    if (IPatchAutomatorGui* automator = automatorGuiOf(automatorView))
    {
        // Host controls are passed as their bitwise complement, here ~49 = -50, which keeps them
        // apart from parameter ids of 0 and above. A result of -1 means there is no pin to link.
        const int32_t pin = automator->getOrAddParameterPin(-1, ~49, 0);
        if (pin != -1)
            ModuleView::link(*automatorView, pin, *notifierView, 0);
    }
}

// Wires one container level in three passes: links first, then defaults and automator pins for
// each module, then zeros for linked inputs. Links must exist before the defaults, because
// hasLiveLink() decides whether an input gets one. Nested containers are handled by recursion on
// their own JSON.
void ViewBase::connectModules(const Json::Value& model, ChildMap& map)
{
    // Collects the input end of every link made from this level's connections, for the zero fill
    // at the end.
    std::vector<std::pair<ModuleView*, int32_t>> destinations;
    const int32_t containerHandle = json::readInt(model, "handle");

    for (const Json::Value& connection : json::readArray(model, "connections"))
    {
        const int32_t fPin = json::readInt(connection, "fPin");
        const int32_t tPin = json::readInt(connection, "tPin");
        ModuleView* from = moduleViewOf(findChildView(json::readInt(connection, "fMod")));
        ModuleView* to = moduleViewOf(findChildView(json::readInt(connection, "tMod")));
        // A connection with an end that has no module view among the children is skipped.
        if (!from || !to)
            continue;
        ModuleView* source = from;
        int32_t sourcePin = fPin;
        const InterfaceObject* fromPinInfo = guiPinFor(from->moduleInfo(), fPin);
        const InterfaceObject* toPinInfo = guiPinFor(to->moduleInfo(), tPin);
        if (fromPinInfo && toPinInfo)
        {
            // When the datatypes call for a converter, one hidden view is put into the wire. A
            // wire from A pin 3 to B pin 2 becomes A 3 to converter 0 and converter 1 to B 2, and
            // both inputs are noted for the zero fill.
            if (const wchar_t* converterId = getConverterModuleId(fromPinInfo->getDatatype(), toPinInfo->getDatatype()))
            {
                const int32_t handle = presenter_ ? presenter_->NewViewOnlyHandle() : -1;
                auto converter = std::make_unique<ModuleViewPanel>(converterId, this, handle);
                ModuleView* made = converter.get();
                map.try_emplace(handle, made);
                children.push_back(std::move(converter));
                ModuleView::link(*from, fPin, *made, 0);
                destinations.emplace_back(made, 0);
                source = made;
                sourcePin = 1;
            }
        }
        // The link keeps the pin numbers from the JSON, even where guiPinFor() fell back to a
        // position to find a description.
        ModuleView::link(*source, sourcePin, *to, tPin);
        destinations.emplace_back(to, tPin);
    }

    ModuleRegistry& registry = ModuleRegistry::instance();
    for (const Json::Value& element : json::readArray(model, "modules"))
    {
        const int32_t handle = json::readInt(element, "handle");
        std::string type = json::readString(element, "type");
        // The pins of a container are described under the registry type ContainerX. Its contents
        // are connected first, before the check below can skip the container for having no view.
        if (type == "Container")
        {
            type = "ContainerX";
            connectModules(element, map);
        }
        const Module_Info* info = registry.findModule(utf8ToWide(type));
        ModuleView* view = moduleViewOf(findChildView(handle));
        if (!info || !view)
            continue;

        // Defaults from the document's "Pins": DSP entries ("Idx") keep the running id.
        std::set<int32_t> jsonDefaults;
        // An entry without an Id takes the number after the previous one: Id 4 followed by an
        // entry without an Id gives 4 and 5. Without any Id, counting starts at 0.
        int32_t running = 0;
        for (const Json::Value& entry : json::readArray(element, "Pins"))
        {
            if (json::has(entry, "Idx"))
                continue;
            if (json::has(entry, "Id"))
                running = json::readInt(entry, "Id");
            // A negative id names no pin.
            if (json::has(entry, "default") && running >= 0)
            {
                // If no pin has this id, the last GUI pin may lend its datatype, provided it
                // carries flag 0x8. The value still goes to the running id, not to the id of that
                // last pin.
                const InterfaceObject* pin = info->getGuiPin(running);
                if (!pin && !info->getGuiPins().empty())
                {
                    const InterfaceObject* last = info->getGuiPinByIndex(info->getGuiPins().size() - 1);
                    if (last && last->hasFlag(0x8))
                        pin = last;
                }
                if (pin)
                {
                    // Only strings, numbers and booleans become text, because JsonCpp's asString()
                    // throws on an array or object. Other values give empty text.
                    const Json::Value& value = json::member(entry, "default");
                    const std::string text =
                        value.isString() || value.isNumeric() || value.isBool() ? value.asString() : std::string();
                    setPinBytes(*view, nullptr, 0, running, textToRawValue(valueDatatype(pin->getDatatype()), text));
                    // Remembering the id keeps the registry default in the next loop from
                    // overwriting the document's value.
                    jsonDefaults.insert(running);
                }
            }
            // Counts entries without a default too, or the ids of those that follow would shift.
            ++running;
        }

        for (std::size_t i = 0; i < info->getGuiPins().size(); ++i)
        {
            const InterfaceObject* pin = info->getGuiPinByIndex(i);
            if (!pin)
                continue;
            const int32_t id = pin->getPinId();
            if (pin->getDirection() == DR_IN)
            {
                // visitLayoutClient() later uses these ids to tell links that come from upstream
                // from the others.
                view->addInputGuiPin(id);
                // A live link comes first, then the document's default, then the one from the
                // registry. Only an input with neither of the first two is given the registry text
                // here.
                if (!view->hasLiveLink(id) && !jsonDefaults.contains(id))
                    setPinBytes(
                        *view, nullptr, 0, id,
                        textToRawValue(valueDatatype(pin->getDatatype()), std::wstring_view(pin->getDefault())));
            }
            const bool parameterLinked = pin->hasFlag(0x10000);
            // Pins tied neither to a parameter nor to a host control need no automator link and
            // are finished here.
            if (!parameterLinked && !pin->hasFlag(0x200000))
                continue;
            ModuleView* automatorView = getPatchAutomatorView(map);
            IPatchAutomatorGui* automator = automatorGuiOf(automatorView);
            if (!automator)
                continue;
            // A pin linked to a parameter uses its own module's handle and its parameter id. A
            // host control uses the complement of its number, and its scope picks the owner.
            int32_t owner = handle;
            int32_t parameterId = pin->getParameterId();
            if (!parameterLinked)
            {
                const int32_t hostControl = pin->getHostControl();
                parameterId = ~hostControl;
                // The owner is the element's VoiceContainer for container scope, the container
                // being connected for module scope, and -1 for the rest.
                owner = isContainerScopedHostControl(hostControl) ? json::readInt(element, "VoiceContainer")
                        : isModuleScopedHostControl(hostControl)  ? containerHandle
                                                                  : -1;
            }
            const int32_t automatorPin = automator->getOrAddParameterPin(owner, parameterId, pin->getParameterField());
            // These links are not added to the destinations, so the final pass does not send zeros
            // over what the pin has received.
            if (automatorPin != -1)
                ModuleView::link(*automatorView, automatorPin, *view, id);
        }
        if (json::has(element, "PinCount"))
            view->setPinCount(json::readInt(element, "PinCount"));
        // The editor is initialised after its pins have their defaults and automator links.
        if (gmpi::api::IEditor* editor = view->gmpiEditor())
            editor->initialize();
    }

    static const std::array<uint8_t, 8> zeros{};
    // Gives each linked input a first value in the name of its sender, so that it has one before
    // the source sends anything.
    for (const auto& [destination, pin] : destinations)
    {
        const auto found = destination->links().find(pin);
        if (found == destination->links().end())
            continue;
        ModuleView* sender = found->second.other;
        const int32_t senderPin = found->second.otherPin;
        if (!sender)
            continue;
        // If the sender lists its pin among the early ones, the input is left as it is and gets no
        // zeros.
        const auto& early = sender->earlyPins();
        if (std::find(early.begin(), early.end(), senderPin) != early.end())
            continue;
        const Module_Info* info = destination->moduleInfo();
        // The same substitution as above, so that the pin is looked up in the description used for
        // the defaults.
        if (info && info->getId() == L"Container")
            info = registry.findModule(L"ContainerX");
        const InterfaceObject* description = guiPinFor(info, pin);
        if (!description)
            continue;
        DeliveryPath path;
        destination->setPinFromConnection(sender, senderPin, pin, 0, zeroFillSize(description->getDatatype()),
                                          zeros.data(), path);
    }
}

// Sorts the layout clients so that a module comes after those feeding it, and shows the path if
// the wires form a loop.
void ViewBase::orderLayoutClients(ChildMap& map)
{
    if (presenter_)
        presenter_->ClearModulePathHighlight();
    layoutClients_.clear();
    for (const auto& [handle, child] : map)
    {
        // The search through the list keeps a view that the map holds under two handles from being
        // listed twice.
        ModuleView* view = moduleViewOf(child);
        if (view && view->hasLayoutClient() &&
            std::find(layoutClients_.begin(), layoutClients_.end(), view) == layoutClients_.end())
            layoutClients_.push_back(view);
    }
    // Every mark is reset before the first visit, since visitLayoutClient() does not enter a
    // client with an old number.
    for (ModuleView* v : layoutClients_)
        v->setLayoutOrder(-1);
    // Clients without links take the first numbers. With X unlinked and A feeding B, X gets 0, A
    // gets 1 and B gets 2.
    int32_t counter = 0;
    for (ModuleView* v : layoutClients_)
    {
        if (v->layoutOrder() == -1 && v->links().empty())
            v->setLayoutOrder(counter++);
    }
    FeedbackTrace trace;
    for (ModuleView* v : layoutClients_)
    {
        // The walk ends at the first loop found; clients not numbered by then keep -1.
        if (v->layoutOrder() == -1 && visitLayoutClient(v, counter, trace))
            break;
    }
    if (!trace.empty() && presenter_)
    {
        // The loop in flow order: each link's upstream module.
        std::vector<int32_t> handles;
        for (const FeedbackLink& link : trace)
            handles.push_back(link.fromHandle);
        presenter_->ShowFeedbackPath(handles);
    }
    // Clients left at -1 come before the numbered ones, and the stable sort keeps equal numbers in
    // the order they were collected.
    std::stable_sort(layoutClients_.begin(), layoutClients_.end(),
                     [](ModuleView* a, ModuleView* b) { return a->layoutOrder() < b->layoutOrder(); });
}
} // namespace WB2

namespace WB2
{
// Replaces all patch cable views with those of the new list. A null or empty buffer gives no
// cables, so the old ones just disappear.
void ViewBase::onPatchCablesChanged(const char* bytes, int32_t length)
{
    // The cables are gathered first because removeChildView() changes the list that the loop above
    // it walks through.
    std::vector<IViewChild*> old;
    for (auto& child : children)
    {
        if (dynamic_cast<PatchCableView*>(child.get()))
            old.push_back(child.get());
    }
    for (IViewChild* cable : old)
        removeChildView(cable);
    // Taken after the removal, so that everything from this index on is a new cable.
    const std::size_t firstNew = children.size();
    const auto cables = bytes && length > 0 ? CableListXml::parse(bytes, static_cast<std::size_t>(length))
                                            : std::vector<CableListXml::Cable>{};
    for (const CableListXml::Cable& cable : cables)
    {
        // A cable is shown only if both of its modules have a view here.
        if (!findChildView(cable.fromModule) || !findChildView(cable.toModule))
            continue;
        children.push_back(std::make_unique<PatchCableView>(this, cable.fromModule, cable.fromPin, cable.toModule,
                                                            cable.toPin, cable.colour));
    }
    // Only the new cables are measured and arranged; the other children keep their places. The
    // large size stands for unlimited room, and each cable then gets the size it asked for.
    for (std::size_t i = firstNew; i < children.size(); ++i)
    {
        const Size desired = children[i]->measure({100000.0f, 100000.0f});
        children[i]->arrange({0.0f, 0.0f, desired.width, desired.height});
    }
    if (drawingHost_)
        invalidateRect(viewBounds_);
}
} // namespace WB2

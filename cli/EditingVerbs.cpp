// The editing verbs: add-module, connect, patch-cable, select, deselect-all,
// set-pin, delete and containerise. Each builds a presenter for the one call
// it makes, so the undo history records the edit as the editor would.

#include "app/WirebenchApp.h"
#include "cli/JsonResult.h"
#include "cli/RunContext.h"
#include "cli/VerbArguments.h"
#include "cli/VerbExecutor.h"
#include "cli/Verbs.h"
#include "core/PinDatatype.h"
#include "core/RawValue.h"
#include "core/TextEncoding.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CPlug4.h"
#include "document/CUG.h"
#include "document/IPatchManager.h"
#include "document/IPatchParameter.h"
#include "document/IPlug.h"
#include "editing/MfcDocPresenter.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/PinFlags.h"

#include <algorithm>
#include <charconv>

namespace
{
constexpr const char* badHandle = "bad handle (literal or $alias)";

constexpr int polyphonyHostControl = 21;
constexpr int32_t mostVoices = 128;

bool parseWholeInt32(const std::string& text, int32_t& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

// A container's voice count is its "Polyphony" patch parameter: the engine reads that, and the file
// keeps it. The container's pin of that name is an older form that every load sets back to 6.
std::string setVoiceCount(CContainer& container, const std::string& value)
{
    int32_t voices = 0;
    if (!parseWholeInt32(value, voices) || voices < 1 || voices > mostVoices)
        return "the voice count is a whole number from 1 to " + std::to_string(mostVoices);
    if (!container.HasPolyphonySource())
        return "the container plays no voices: it holds no module that starts polyphony (such as MIDI-CV 2)";
    IPatchManager* manager = container.GetPatchManager();
    IPatchParameter* parameter =
        manager ? manager->GetHostControlParameter(polyphonyHostControl, true, &container, L"") : nullptr;
    if (!parameter)
        return "the container's voice count was not found";
    parameter->setField(paramfield::value, &voices, sizeof voices, 0, -1);
    if (parameter->getFieldBytes(paramfield::value, 0, -1) !=
        std::string(reinterpret_cast<const char*>(&voices), sizeof voices))
        return "the container's voice count did not take the value";
    return {};
}

// Sets the value where the render and the saved file read it: the patch parameter of a pin bound
// to one, else the pin's own value. Answers why nothing was set, or an empty text.
std::string setPinValue(CUG& module, IPlug& pin, const std::string& value)
{
    auto* plug = dynamic_cast<CPlug4*>(&pin);
    const InterfaceObject* description = plug ? plug->GetDescription() : nullptr;
    if (!plug || !description)
        return "pin has no value";
    if (auto* container = dynamic_cast<CContainer*>(&module);
        container && !plug->HasDescriptionFlag(pinflag::isContainerIoPlug) && description->getName() == L"Polyphony")
        return setVoiceCount(*container, value);
    IPatchParameter* parameter = nullptr;
    if (plug->HasDescriptionFlag(pinflag::parameterBound))
    {
        IPatchManager* manager = module.GetPatchManager();
        parameter = manager ? manager->GetModuleParameter(&module, description->getParameterId()) : nullptr;
    }
    else if (plug->HasDescriptionFlag(pinflag::hostControlBound))
    {
        parameter = module.GetHostControlParameterForPin(*description);
    }
    if (parameter)
    {
        const int field = description->getParameterField();
        const std::string raw = textToRawValue(parameter->getFieldDatatype(field), std::string_view(value));
        parameter->setField(field, raw.data(), static_cast<int32_t>(raw.size()), 0, -1);
        // A parameter may hold the value to its range; one that keeps nothing took nothing.
        if (!raw.empty() && parameter->getFieldBytes(field, 0, -1).empty())
            return "the pin's parameter did not take the value";
        return {};
    }
    if (plug->HasDescriptionFlag(pinflag::parameterBound | pinflag::hostControlBound))
        return "the pin's parameter was not found";
    // A spare pin takes its value from the pin it is wired to, and keeps none of its own until then.
    if (pin.IsSpare())
        return "spare pin: connect it first, then set its value";
    if (pin.GetDatatype() == DT_MIDI)
        return "a MIDI pin has no value";
    // GUI-side pins listed by DSP modules have the opposite sense of direction.
    const int inputDirection = plug->HasDescriptionFlag(pinflag::listedGuiPin) ? DR_OUT : DR_IN;
    if (pin.GetDirection() != inputDirection && !plug->HasDescriptionFlag(pinflag::settableOutput))
        return "output pin: its value comes from the module";
    pin.SetDefault(utf8ToWide(value));
    return {};
}

std::string pinPair(int32_t handle, int pin)
{
    // Appended rather than "[" + text: g++ 12 warns falsely (-Wrestrict) on the inlined concatenation.
    std::string pair = "[";
    pair += std::to_string(handle);
    pair += ',';
    pair += std::to_string(pin);
    pair += ']';
    return pair;
}

// Why no wire joined the two pins when the document told nothing: the connection rules say
// their own reasons as messages, which the verb's answer takes.
std::string connectRefusal(CUG& fromModule, int fromPin, CUG& toModule, int toPin)
{
    if (!fromModule.GetPlug(fromPin))
        return "from: the module has no pin " + std::to_string(fromPin);
    if (!toModule.GetPlug(toPin))
        return "to: the module has no pin " + std::to_string(toPin);
    return "the wire could not be made";
}

bool anyModuleSelected(const CContainer& container)
{
    const auto& children = container.GetChildren();
    return std::any_of(children.begin(), children.end(),
                       [](const CDocOb* child) { return child->IsSelected() && !dynamic_cast<const CLine2*>(child); });
}
} // namespace

bool verbAddModule(const VerbCall& call)
{
    if (call.record.arguments.size() < 2)
        return call.fail("usage: add-module <id> <x,y>");
    CContainer* root = call.app.RootContainer();
    if (!root)
        return call.fail(call.context.noDocument());
    float x = 0.0f;
    float y = 0.0f;
    if (!parsePosition(call.argument(1), x, y))
        return call.fail("invalid x,y");

    int32_t handle = -1;
    {
        MfcDocPresenter presenter(root, viewtype::structure);
        handle = presenter.AddModule(utf8ToWide(call.argument(0)), {x, y});
    }
    const bool ok = handle != -1;
    JsonResult result("add-module", ok);
    result.text("id", call.argument(0));
    if (ok)
    {
        call.context.registerAliases(handle, call.record.alias);
        result.number("handle", handle);
        if (!call.record.alias.empty())
            result.text("as", call.record.alias);
    }
    return call.finish(ok, result);
}

bool verbConnect(const VerbCall& call)
{
    if (call.record.arguments.size() < 2)
        return call.fail("usage: <verb> <fromH>:<pin> <toH>:<pin>");
    CContainer* root = call.app.RootContainer();
    if (!root)
        return call.fail(call.context.noDocument());
    PinReference from;
    PinReference to;
    if (!parsePinRef(call.argument(0), call.context, from) || !parsePinRef(call.argument(1), call.context, to))
    {
        return call.fail("expected <H>:<pin> <H>:<pin> (H is a literal integer or $alias; pin is an index or "
                         "name; quote pin names with spaces, e.g. \"$osc:Audio Out\")");
    }
    auto* fromModule = dynamic_cast<CUG*>(call.app.FindDocObject(from.handle));
    auto* toModule = dynamic_cast<CUG*>(call.app.FindDocObject(to.handle));
    if (!fromModule || !toModule)
        return call.fail("from/to handle did not resolve to a module");
    int fromPin = 0;
    int toPin = 0;
    if (!resolvePin(*fromModule, from.pin, fromPin))
        return call.fail("from-pin not found (try integer index or exact pin name)");
    if (!resolvePin(*toModule, to.pin, toPin))
        return call.fail("to-pin not found (try integer index or exact pin name)");

    bool ok = false;
    std::string refusal;
    {
        MfcDocPresenter presenter(root, viewtype::structure);
        if (call.record.verb == "patch-cable")
        {
            ok = presenter.AddPatchCable(from.handle, fromPin, to.handle, toPin, 0, false);
            refusal = presenter.PatchCableRefusal();
        }
        else
        {
            ok = presenter.AddConnector(from.handle, fromPin, to.handle, toPin, false);
            if (!ok && call.shown.empty())
                refusal = connectRefusal(*fromModule, fromPin, *toModule, toPin);
        }
    }
    JsonResult result(call.record.verb, ok);
    result.raw("from", pinPair(from.handle, fromPin)).raw("to", pinPair(to.handle, toPin));
    if (!ok && !refusal.empty())
        result.text("error", refusal);
    return call.finish(ok, result);
}

bool verbSelect(const VerbCall& call)
{
    if (!call.hasArgument(0))
        return call.fail("missing handle");
    int32_t handle = 0;
    if (!call.context.resolveHandle(call.argument(0), handle))
        return call.fail(badHandle);
    CDocOb* object = call.app.FindDocObject(handle);
    if (!object)
        return call.fail("handle not found");
    object->SetSelected(true, false);
    return call.finish(true, JsonResult("select", true).number("handle", handle));
}

bool verbDeselectAll(const VerbCall& call)
{
    if (CContainer* root = call.app.RootContainer())
        root->SetAllSelected(false);
    return call.finish(true, JsonResult("deselect-all", true));
}

bool verbSetPin(const VerbCall& call)
{
    if (call.record.arguments.size() < 2)
        return call.fail("usage: set-pin <H>:<pin> <value>");
    if (!call.app.RootContainer())
        return call.fail(call.context.noDocument());
    PinReference reference;
    if (!parsePinRef(call.argument(0), call.context, reference))
        return call.fail("expected <H>:<pin> (try integer index or pin name)");
    auto* module = dynamic_cast<CUG*>(call.app.FindDocObject(reference.handle));
    if (!module)
        return call.fail("handle did not resolve to a module");
    int index = 0;
    if (!resolvePin(*module, reference.pin, index))
        return call.fail("pin not found");
    IPlug* pin = module->GetPlug(index);
    if (!pin)
        return call.fail("pin index out of range");
    // Texts are stored and handed on as C strings: everything after a NUL would be lost.
    if (call.argument(1).find('\0') != std::string::npos)
        return call.fail("the value holds a NUL character, which a document file cannot store");
    if (const std::string refused = setPinValue(*module, *pin, call.argument(1)); !refused.empty())
        return call.fail(refused);
    JsonResult result("set-pin", true);
    result.number("handle", reference.handle).number("pin", index).text("value", call.argument(1));
    return call.finish(true, result);
}

bool verbDelete(const VerbCall& call)
{
    if (!call.hasArgument(0))
        return call.fail("missing handle");
    int32_t handle = 0;
    if (!call.context.resolveHandle(call.argument(0), handle))
        return call.fail(badHandle);
    CContainer* root = call.app.RootContainer();
    if (!root)
        return call.fail(call.context.noDocument());
    CDocOb* object = call.app.FindDocObject(handle);
    if (!object)
        return call.fail("handle not found");
    // The object goes from the container that holds it, wherever that is; the
    // root container itself has none and cannot go.
    CContainer* parent = object->GetParent();
    if (!parent || !parent->IsChild(object))
        return call.fail("cannot delete the root container");
    root->SetAllSelected(false);
    if (parent != root)
        parent->SetAllSelected(false);
    object->SetSelected(true, false);
    if (!parent->DeleteSelection() || call.app.FindDocObject(handle) != nullptr)
        return call.fail("could not delete the object");
    return call.finish(true, JsonResult("delete", true).number("handle", handle));
}

bool verbContainerise(const VerbCall& call)
{
    CContainer* root = call.app.RootContainer();
    if (!root)
        return call.fail(call.context.noDocument());
    CContainer* container = root->ContainerizeSelection();
    JsonResult result("containerise", container != nullptr);
    if (container)
    {
        call.context.registerAliases(container->GetHandle(), call.record.alias);
        result.number("handle", container->GetHandle());
        if (!call.record.alias.empty())
            result.text("as", call.record.alias);
    }
    else if (call.shown.empty())
    {
        // An IO module in the selection is refused with a message of the document's own.
        result.text("error", anyModuleSelected(*root) ? "no container could be made"
                                                      : "no module of the root container is selected");
    }
    return call.finish(container != nullptr, result);
}

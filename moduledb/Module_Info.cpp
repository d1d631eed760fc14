/*
 * Holds the description of one module type: GUI, DSP and controller pins and parameters, each in
 * an owning map keyed by id. Pins come in one at a time through the insert methods or as a whole
 * list through addListedPins, which also derives parameters from them. Readers look entries up by
 * id or by position and get pointers that the record still owns. The description can then be
 * compared with that of another record. The plain answers here, such as class type 1 and no
 * instance, are those of a built-in engine type.
 */
#include "moduledb/Module_Info.h"

#include "moduledb/EngineHooks.h"
#include "moduledb/InterfaceObjectArray.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/PinFlags.h"

#include <iterator>
#include <utility>

namespace
{
template <typename Map> auto* findIn(const Map& map, int32_t id)
{
    const auto it = map.find(id);
    return it == map.end() ? nullptr : it->second.get();
}

// n is a position in the map's order, not an id, and is reached by stepping from the start, so the
// cost grows with n. With three entries, 2 gives the last and 3 gives null. The cast is needed
// because both returns must deduce the same pointer type.
template <typename Map> auto* nthOf(const Map& map, std::size_t n)
{
    if (n >= map.size())
        return static_cast<decltype(map.begin()->second.get())>(nullptr);
    return std::next(map.begin(), static_cast<std::ptrdiff_t>(n))->second.get();
}

bool insertPin(Module_Info::PinMap& map, std::unique_ptr<InterfaceObject> pin)
{
    // The id is read while the pin is still held. If it is taken, the earlier pin stays, the new
    // one is deleted and the result is false.
    const int32_t id = pin->getPinId();
    return map.try_emplace(id, std::move(pin)).second;
}
} // namespace

Module_Info::Module_Info() = default;

Module_Info::Module_Info(std::wstring id) : id_(std::move(id))
{
    current = true;
}

// Both constructors that take a factory add listsOwnPins to the given flags and mark the type as
// having a DSP part.
Module_Info::Module_Info(std::wstring id, std::wstring name, std::wstring category, DspFactory factory, int32_t flags)
    : factory_(factory), id_(std::move(id)), flags_(flags | moduleflag::listsOwnPins), name_(std::move(name)),
      category_(std::move(category))
{
    hasDsp = true;
    current = true;
}

Module_Info::Module_Info(std::wstring id, int32_t legacyNameId, int32_t legacyGroupId, DspFactory factory,
                         int32_t flags)
    : factory_(factory), id_(std::move(id)), legacyNameId_(legacyNameId), legacyGroupId_(legacyGroupId),
      flags_(flags | moduleflag::listsOwnPins)
{
    hasDsp = true;
    current = true;
}

Module_Info::~Module_Info() = default;

int Module_Info::getClassType() const
{
    return 1;
}

std::wstring Module_Info::getFilename() const
{
    return L"Wirebench.exe";
}

void* Module_Info::createInstance(int, bool)
{
    return nullptr;
}

ug_base* Module_Info::createDspModule()
{
    if (!factory_)
        return nullptr;
    ug_base* module = factory_();
    // The hook is optional. When it is set, the module is bound to this record before the caller
    // receives it.
    if (module && engineHooks().bindDspModule)
        engineHooks().bindDspModule(module, *this);
    return module;
}

std::wstring Module_Info::getExtraText() const
{
    return {};
}
int Module_Info::getSdkVersion() const
{
    return 0;
}
int Module_Info::getGraphicsApi() const
{
    return 0;
}
bool Module_Info::ensureLoaded()
{
    return true;
}
bool Module_Info::isPluginFile() const
{
    return false;
}
bool Module_Info::isDescriptionEmpty() const
{
    return false;
}

void Module_Info::setLegacyIds(int32_t nameId, int32_t groupId)
{
    legacyNameId_ = nameId;
    legacyGroupId_ = groupId;
}

void Module_Info::setShellPlugin(bool on)
{
    if (on)
        flags_ |= moduleflag::shellPlugin;
    else
        flags_ &= ~moduleflag::shellPlugin;
}

InterfaceObject* Module_Info::getGuiPin(int32_t id) const
{
    return findIn(guiPins_, id);
}
InterfaceObject* Module_Info::getDspPin(int32_t id) const
{
    return findIn(dspPins_, id);
}
ParameterDescription* Module_Info::getParameter(int32_t id) const
{
    return findIn(parameters_, id);
}
InterfaceObject* Module_Info::getGuiPinByIndex(std::size_t n) const
{
    return nthOf(guiPins_, n);
}
InterfaceObject* Module_Info::getDspPinByIndex(std::size_t n) const
{
    return nthOf(dspPins_, n);
}
ParameterDescription* Module_Info::getParameterByIndex(std::size_t n) const
{
    return nthOf(parameters_, n);
}

bool Module_Info::insertDspPin(std::unique_ptr<InterfaceObject> pin)
{
    return insertPin(dspPins_, std::move(pin));
}
bool Module_Info::insertGuiPin(std::unique_ptr<InterfaceObject> pin)
{
    return insertPin(guiPins_, std::move(pin));
}
bool Module_Info::insertControllerPin(std::unique_ptr<InterfaceObject> pin)
{
    return insertPin(controllerPins_, std::move(pin));
}

bool Module_Info::insertParameter(std::unique_ptr<ParameterDescription> parameter)
{
    const int32_t id = parameter->id;
    return parameters_.try_emplace(id, std::move(parameter)).second;
}

ParameterDescription* Module_Info::getOrCreateParameter(int32_t id)
{
    // A new slot starts as null and is filled at once with its id set, so the map key and the
    // parameter's own id agree.
    auto& slot = parameters_[id];
    if (!slot)
    {
        slot = std::make_unique<ParameterDescription>();
        slot->id = id;
    }
    return slot.get();
}

void Module_Info::addParameterFromPin(const InterfaceObject& pin)
{
    // An existing parameter of that id is overwritten, so the last pin to describe it decides its
    // name, flags, type and default.
    ParameterDescription* parameter = getOrCreateParameter(pin.getParameterId());
    parameter->name = pin.getName();
    // Only the pin flags inside the mask carry over, and persistent is always added: pin flags
    // 0x20003 leave 0x20002 before that.
    parameter->flags = (pin.getFlags() & 0xE20002) | paramflag::persistent;
    parameter->datatype = pin.getDatatype();
    parameter->defaultText = pin.getDefault();
    // For other datatypes, metadata the parameter already had is left in place.
    if (pin.getDatatype() == DT_ENUM)
        parameter->metadata = pin.getMetadata();
}

void Module_Info::addListedPins(InterfaceObjectArray& pins)
{
    int32_t index = 0;
    // release hands the pins over to this loop, which moves each into one of the maps.
    for (auto& pin : pins.release())
    {
        // GUI and DSP pins share one numbering. A list of GUI, DSP, GUI gets 0, 1 and 2, so the
        // GUI map holds 0 and 2 and the DSP map holds 1.
        pin->setPinId(index++);
        pin->clearMemberAddresses();
        const bool gui = pin->hasFlag(pinflag::guiPin);
        if (gui)
            pin->addFlags(pinflag::listedGuiPin);
        if (pin->hasFlag(pinflag::parameterBound))
        {
            if (pin->getParameterId() < 0)
                pin->setParameterId(0);
            // A parameter is described only by a pin bound to its field 0. A DSP pin then always
            // does so, a GUI pin only when it is an output. This must happen before the pin is
            // moved into its map below.
            if (pin->getParameterField() == 0 && (!gui || pin->getDirection() == DR_OUT))
                addParameterFromPin(*pin);
        }
        insertPin(gui ? guiPins_ : dspPins_, std::move(pin));
    }
}

bool Module_Info::hasDspPart() const
{
    // From SDK version 2 on, the hasDsp field decides. Below that, as with the 0 this class
    // answers, at least one pin in the DSP map without the GUI flag is required.
    if (getSdkVersion() >= 2)
        return hasDsp;
    for (const auto& [id, pin] : dspPins_)
        if (!pin->hasFlag(pinflag::guiPin))
            return true;
    return false;
}

bool Module_Info::hasVisiblePins() const
{
    constexpr int32_t hidden = pinflag::isPrivate | pinflag::noAutomation | pinflag::isMinimised;
    // Controller pins are not looked at, so a type with no others counts as having no visible
    // pins.
    for (const auto* map : {&dspPins_, &guiPins_})
        for (const auto& [id, pin] : *map)
            if (!pin->hasFlag(hidden))
                return true;
    return false;
}

namespace
{
bool sameDefault(const InterfaceObject& a, const InterfaceObject& b)
{
    // Both texts are normalised for their datatype first, so different spellings of one value need
    // not count as a difference.
    return normaliseDefaultText(a.getDefault(), a.getDatatype()) ==
           normaliseDefaultText(b.getDefault(), b.getDatatype());
}

template <typename Map, typename Equal> bool samePairs(const Map& a, const Map& b, Equal equal)
{
    // With equal sizes the loop can test x alone, as y cannot run out first. Walking in step
    // relies on both maps having the same key order: ids 0, 1, 2 against 0, 1, 3 fail at the third
    // pair.
    if (a.size() != b.size())
        return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
        if (x->first != y->first || !equal(*x->second, *y->second))
            return false;
    return true;
}
} // namespace

bool Module_Info::hasSameDescription(const Module_Info& installed) const
{
    const auto sameDspPin = [](const InterfaceObject& mine, const InterfaceObject& theirs)
    {
        // MIDI pins match by id alone; their default texts are not compared.
        if (mine.getDatatype() == DT_MIDI)
            return true;
        // Plain outputs carry no value of their own.
        if (mine.getDirection() == DR_OUT && !mine.hasFlag(pinflag::settableOutput))
            return true;
        return sameDefault(mine, theirs);
    };
    // GUI pins must agree in id and default, DSP pins by the looser rule above, and parameters in
    // their ids only. Names, categories and controller pins play no part.
    return samePairs(guiPins_, installed.guiPins_, sameDefault) &&
           samePairs(dspPins_, installed.dspPins_, sameDspPin) &&
           samePairs(parameters_, installed.parameters_, [](const auto&, const auto&) { return true; });
}

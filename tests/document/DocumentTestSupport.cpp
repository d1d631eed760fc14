/*
 * Builds what the document tests work on: module types with exact pins, put in the process-wide
 * module registry, and a new document filled with modules and wires. A test gets a registry record
 * from a type function, passes it to the fixture's add, and joins the resulting modules by pin
 * number with connect. Types outlive the fixture and are shared between tests. The fixture
 * registers the container I/O type and sets the application before it asks for a new document,
 * because containers make their I/O modules from that type.
 */
#include "DocumentTestSupport.h"

#include "core/TextEncoding.h"
#include "document/CLine2.h"
#include "document/CPlug4.h"
#include "document/DocObFactory.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3_internal.h"
#include "moduledb/PinFlags.h"

#include <gtest/gtest.h>

namespace doctest
{
std::string FakeApplication::ResolveFilenameUtf8(const std::string& path, const std::string&)
{
    const std::string base = wideToUtf8(resolveBase);
    // A path that does not start with the base comes back unchanged, and one equal to it comes
    // back empty. With the default base, "/nonexistent/a.bin" gives "a.bin". The extension is
    // ignored.
    return path.compare(0, base.size(), base) == 0 ? path.substr(base.size()) : path;
}

int RecordingListener::count(int code) const
{
    int n = 0;
    for (const auto& entry : received)
        n += entry.first == code ? 1 : 0;
    return n;
}

namespace
{
// The id is the pin's position in its own list, so GUI and DSP pins both count from 0. The extra
// flags are added here so that specs need not repeat the GUI flag.
std::unique_ptr<InterfaceObject_editor> makePin(int32_t id, const PinSpec& spec, int32_t extraFlags)
{
    PinDescriptionData data;
    data.direction = static_cast<PinDirection>(spec.direction);
    data.datatype = static_cast<PinDatatype>(spec.datatype);
    data.name = spec.name;
    data.defaultText = spec.defaultText;
    data.metadata = spec.metadata;
    data.flags = spec.flags | extraFlags;
    data.className = spec.className;
    data.pinId = id;
    data.parameterId = spec.parameterId;
    return std::make_unique<InterfaceObject_editor>(std::move(data), L"");
}
} // namespace

Module_Info* testType(const std::wstring& id, int32_t typeFlags, const std::vector<PinSpec>& guiPins,
                      const std::vector<PinSpec>& dspPins, bool sdkType)
{
    auto& registry = ModuleRegistry::instance();
    // The id alone decides: a type already registered is returned as it is, whatever pins and
    // flags this call gives. Two shapes therefore need two ids.
    if (auto* existing = registry.findModule(id))
        return existing;
    std::unique_ptr<Module_Info> record;
    if (sdkType)
        record = std::make_unique<Module_Info3_internal>(id);
    else
        record = std::make_unique<Module_Info>(id);
    record->setName(id);
    record->setFlags(typeFlags);
    for (std::size_t i = 0; i < guiPins.size(); ++i)
        record->insertGuiPin(makePin(static_cast<int32_t>(i), guiPins[i], pinflag::guiPin));
    for (std::size_t i = 0; i < dspPins.size(); ++i)
        record->insertDspPin(makePin(static_cast<int32_t>(i), dspPins[i], 0));
    record->hasDsp = true;
    record->current = true;
    // The registry takes the record over in the next step, which empties the unique_ptr, so the
    // address is taken first.
    Module_Info* raw = record.get();
    registry.registerModule(std::move(record));
    return registry.findModule(id) == raw ? raw : registry.findModule(id);
}

Module_Info* realType(const std::wstring& id)
{
    Module_Info* type = ModuleRegistry::instance().findModule(id);
    if (!type && id == L"IO Mod")
    {
        // Containers make their I/O modules by this id. The built-in module registers it with
        // its engine class, which these test programs do not link: the same description here,
        // flags and pin as that registration makes them.
        auto record = std::make_unique<Module_Info>(id);
        record->setName(id);
        record->setFlags(0x104 | 0x1000);
        record->hasDsp = true;
        type = record.get();
        ModuleRegistry::instance().registerModule(std::move(record));
    }
    // Tested apart from the registration above, so a record that exists without DSP pins gets the
    // spare one too, and a second call adds nothing.
    if (type && id == L"IO Mod" && type->getDspPins().empty())
    {
        PinSpec spare{L"Spare", 0, 5,
                      pinflag::isContainerIoPlug | pinflag::autoRename | pinflag::autoDuplicate | pinflag::flag0x40};
        spare.defaultText = L"0";
        type->insertDspPin(makePin(0, spare, 0));
    }
    return type;
}

DocumentFixture::DocumentFixture() : document(std::make_unique<WirebenchDoc>())
{
    realType(L"IO Mod");
    document->SetApplication(&application);
    if (!document->NewDocument())
        ADD_FAILURE() << "the module database has no Container type";
}

DocumentFixture::~DocumentFixture()
{
    // The document was given a pointer to the application member, so it goes while that member
    // still exists.
    document.reset();
}

CUG* DocumentFixture::add(Module_Info* type, CContainer* into)
{
    auto* module = dynamic_cast<CUG*>(createDocOb(type));
    (into ? into : master())->AdoptChild(module);
    return module;
}

CContainer* DocumentFixture::addContainer(CContainer* into)
{
    return dynamic_cast<CContainer*>(add(realType(L"Container"), into));
}

CLine2* DocumentFixture::connect(CUG* a, int pinA, CUG* b, int pinB)
{
    auto* from = dynamic_cast<CPlug4*>(a->GetPlug(pinA));
    IPlug* to = b->GetPlug(pinB);
    std::wstring message;
    // CanConnect is asked only when both pins exist, so a missing pin reports an empty reason.
    // After either failure the caller gets null and the test goes on.
    if (!from || !to || !from->CanConnect(to, message))
    {
        ADD_FAILURE() << "cannot connect: " << std::string(message.begin(), message.end());
        return nullptr;
    }
    return from->Connect(to, -1);
}

std::vector<std::wstring> pinNames(const CUG* module)
{
    std::vector<std::wstring> names;
    for (auto* pin : module->GetPlugs())
        names.push_back(pin->GetName());
    return names;
}
} // namespace doctest

namespace doctest
{
Module_Info* kitchenSinkType()
{
    // Values read name, direction (0 in, 1 out), datatype, flags, metadata, default text, class
    // name. Pins are numbered through both lists: GUI pins take 0 to 8 and DSP pins 9 to 20, so
    // one more GUI pin would shift the DSP numbers.
    return testType(L"Test Kitchen Sink", 0x100,
                    {
                        {L"G Float Out", 1, 6},
                        {L"G Float In", 0, 6},
                        {L"G Class Any In", 0, 11, 0, L"", L"", "any"},
                        {L"G Class Any Out", 1, 11, 0, L"", L"", "any"},
                        {L"G Class Other In", 0, 11, 0, L"", L"", "other"},
                        {L"G Int Out", 1, 8},
                        {L"G Text In", 0, 1},
                        {L"G Enum In", 0, 0},
                        {L"G Class Other Out", 1, 11, 0, L"", L"", "other"},
                    },
                    {
                        {L"Float Out", 1, 6},
                        {L"Float In", 0, 6},
                        {L"Int In", 0, 8},
                        {L"Double Out", 1, 3},
                        {L"Audio Out", 1, 5},
                        {L"Audio In", 0, 5},
                        {L"MIDI In", 0, 2},
                        {L"Enum Out", 1, 0, 0, L"A,B,C"},
                        {L"Enum In", 0, 0, 0, L"X,Y,Z"},
                        {L"Enum In Short", 0, 0, 0, L"X,Y"},
                        {L"Float In 2", 0, 6},
                        {L"Int Out", 1, 8},
                    });
}

Module_Info* guiDspType(bool shared)
{
    const std::vector<PinSpec> gui = {{L"G0", 0, 6}, {L"G1", 1, 6}};
    const std::vector<PinSpec> dsp = {{L"D0", 0, 5}, {L"D1", 0, 6}, {L"D2", 1, 5}};
    // The two shapes have separate ids because testType would otherwise return whichever was
    // registered first.
    return shared ? testType(L"Test GUI DSP shared", 0x1100, gui, dsp) : testType(L"Test GUI DSP", 0x100, gui, dsp);
}

Module_Info* autoDuplicateType()
{
    // The duplicating pin has to stay last: "In" is pin 2, and its copies count from 3.
    return testType(L"Test Auto Duplicate", 0x100, {},
                    {
                        {L"Out", 1, 5},
                        {L"Choice", 0, 0, 0, L"{AUTO}"},
                        {L"In", 0, 5, pinflag::autoDuplicate},
                    },
                    true);
}

Module_Info* floatType()
{
    return testType(L"Test Float", 0x100, {}, {{L"In", 0, 6, 0, L"", L"1"}, {L"Out", 1, 6}});
}
} // namespace doctest

// Making wires: forward chains, automatic converters between datatypes, and summing where wires meet.

#include "core/PinDatatype.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/ug_adder2.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/ug_oversampler.h"
#include "moduledb/ModuleRegistry.h"

#include <array>
#include <string>
#include <vector>

namespace
{
// Joins an output plug to an input plug. Connect first moves both ends along their forward chains,
// then puts a converter between unlike datatypes, then an adder where a non-MIDI input already has
// a wire, and otherwise enters the two plugs in each other's connection lists. It calls itself for
// the wires around the helpers it inserts. Plugs that sit under different oversamplers are first
// brought to a common level through boundary pins. A wire that cannot be made is dropped without
// telling the caller.
constexpr int maxForwardSteps = 1024;

// Datatype names that converter module ids are made of, by datatype code.
constexpr std::array<const wchar_t*, pinDatatypeCount> converterTypeNames{
    L"Enum", L"Text", L"Midi",  L"Double", L"Bool",         L"Volts", L"Float",
    L"",     L"Int",  L"Int64", L"Blob",   L"class-unused", L"Text8", L"Blob2",
};

struct ConverterChoice
{
    std::wstring id; // empty: the pair is never wired
    int receivingPlug = 0;
    int feedingPlug = 1;
};

// The two plug numbers say where the converter takes the value in and where it gives it out. By
// the general rule a Bool source and an Int target give "WB BoolToInt" with plugs 0 and 1; the two
// Volts/Float pairs name modules whose plugs sit elsewhere.
ConverterChoice chooseConverter(int from, int to)
{
    // The codes index converterTypeNames below, so an unknown one has to stop here.
    if (!isValidPinDatatype(from) || !isValidPinDatatype(to))
        return {};
    if (to == DT_ENUM && (from == DT_FSAMPLE || from == DT_INT))
        return {};
    if (from == DT_FSAMPLE && to == DT_FLOAT)
        return {L"VoltsToFloat2", 0, 3};
    if (from == DT_FLOAT && to == DT_FSAMPLE)
        return {L"FloatToVolts", 1, 2};
    return {std::wstring(L"WB ") + converterTypeNames[from] + L"To" + converterTypeNames[to], 0, 1};
}

UPlug* endOfForwardChain(UPlug* plug)
{
    // The step limit ends the walk if plugs forward to each other in a circle.
    for (int steps = 0; plug->forwardPlug && steps < maxForwardSteps; ++steps)
        plug = plug->forwardPlug;
    return plug;
}

// The oversamplers around a module, innermost first.
std::vector<ug_oversampler*> enclosingOversamplers(ug_base* module)
{
    std::vector<ug_oversampler*> list;
    IWbAudioMaster* master = module->audioMaster;
    while (auto* oversampler = dynamic_cast<ug_oversampler*>(master))
    {
        if (list.size() >= static_cast<size_t>(maxForwardSteps))
            break;
        list.push_back(oversampler);
        master = oversampler->audioMaster;
    }
    return list;
}
} // namespace

void ug_base::Connect(UPlug* from, UPlug* to)
{
    to = endOfForwardChain(to);
    from = endOfForwardChain(from);

    if (from->datatype != to->datatype)
    {
        const ConverterChoice choice = chooseConverter(from->datatype, to->datatype);
        if (choice.id.empty())
            return;
        Module_Info* type = ModuleRegistry::instance().findModule(choice.id);
        ug_container* container = to->owner->parentContainer;
        if (!type || !container)
            return;

        // One source needs just one converter of a given type: if it already feeds one, the new
        // target hangs on that converter's output.
        ug_base* converter = nullptr;
        for (auto* existing : from->connections)
            if (existing->owner->moduleType == type)
            {
                converter = existing->owner;
                break;
            }

        if (!converter)
        {
            converter = type->createDspModule();
            if (!converter)
                return;
            if (audioMaster)
                audioMaster->RegisterDynamicModule(converter);
            converter->CreatePlugsFromInfo();
            converter->audioMaster = container->audioMaster;
            container->AddUG(converter);
            converter->CreateAudioBuffers();
            if (UPlug* receiving = converter->GetPlug(choice.receivingPlug))
                converter->Connect(from, receiving);
            // Comes after the wire, because ApplyPinDefaults skips connected inputs and so leaves
            // the converted value alone.
            converter->ApplyPinDefaults();
        }
        from = converter->GetPlug(choice.feedingPlug);
        if (!from)
            return;
    }

    if (!to->connections.empty() && to->datatype != DT_MIDI)
    {
        // This is the case for a third wire: the second one left a forward to the adder, so the
        // chain walk above ends at the adder's input.
        if (to->IsAdderInput())
        {
            if (auto* adder = dynamic_cast<ug_adder2*>(to->owner))
            {
                adder->ConnectInput(from);
                return;
            }
            // a module that sums its own wires takes this one directly
        }
        else
        {
            ug_container* container = to->owner->parentContainer;
            ug_adder2* adder = container ? container->CreateAdder(to->connections.front()->datatype) : nullptr;
            UPlug* adderOut = adder ? adder->GetPlug(0) : nullptr;
            UPlug* adderIn = adder ? adder->GetPlug(1) : nullptr;
            if (!adderOut || !adderIn)
                return; // nothing sums this datatype: the first wire stays, the new one is not made
            adder->patchManagerContainer = to->owner->patchManagerContainer;
            UPlug* firstSource = to->connections.front();
            firstSource->Disconnect(to);
            adder->ConnectInput(from);
            adder->ConnectInput(firstSource);
            // The input has just lost its wire, so this call makes a plain one. The forward must
            // be set afterwards, or the adder's output would be led to the adder's own input.
            adder->Connect(adderOut, to);
            to->forwardPlug = adderIn;
            return;
        }
    }

    from->connections.push_back(to);
    to->connections.push_back(from);
    // A MIDI output's bound variable holds a plug pointer, which is set once the output has a
    // wire.
    if (from->datatype == DT_MIDI && from->valuePtr)
        *static_cast<UPlug**>(from->valuePtr) = from;
    to->CopyValue(*from);
}

void ug_base::ConnectAcrossOversamplers(UPlug* from, UPlug* to)
{
    if (from->owner->audioMaster == to->owner->audioMaster)
    {
        Connect(from, to);
        return;
    }
    auto fromSide = enclosingOversamplers(from->owner);
    auto toSide = enclosingOversamplers(to->owner);
    // Drops the oversamplers both ends share, outermost first. With A and C around the source and
    // B and C around the target, C goes, the source leaves through A, the target through B, and
    // the wire is made inside C.
    while (!fromSide.empty() && !toSide.empty() && fromSide.back() == toSide.back())
    {
        fromSide.pop_back();
        toSide.pop_back();
    }
    for (auto* oversampler : fromSide)
        if (UPlug* outside = oversampler->addBoundaryPin(from))
            from = outside;
    for (auto* oversampler : toSide)
        if (UPlug* outside = oversampler->addBoundaryPin(to))
            to = outside;
    Connect(from, to);
}

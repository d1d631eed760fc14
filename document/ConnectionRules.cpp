// The connection test: may a wire run from one pin to another?

#include "core/Datatypes.h"
#include "core/EnumListIterator.h"
#include "core/PinDatatype.h"
#include "document/CLine2.h"
#include "document/CPlug4.h"
#include "document/CPlugIO4.h"
#include "document/CUG.h"

namespace
{
// An adaptive pin that takes its direction and datatype from its first wire.
bool isUndecided(IPlug* pin)
{
    // A pin with a wire of its own is settled, adaptive or not.
    if (!pin->IsAdaptive() || pin->GetConnectionCount() > 0)
        return false;
    // An I/O pin also counts as decided once its partner is wired, even with no wire of its own.
    // Adaptive pins of another class, or without a partner, are judged by their own wires alone.
    auto* io = dynamic_cast<CPlugIO4*>(pin);
    return !io || !io->GetPartner() || io->GetPartner()->GetConnectionCount() == 0;
}

bool acceptsAnother(IPlug* pin)
{
    return pin->GetConnectionCount() == 0 || !CPlug4::TakesOneWire(pin);
}

std::string classNameOf(IPlug* pin)
{
    auto* plug = dynamic_cast<CPlug4*>(pin);
    return plug ? plug->GetClassName() : std::string();
}
} // namespace

// Two DSP pins are left to canConnectDatatypes. GUI pins pass on equal datatypes (and, for
// DT_CLASS, equal class names), on an "any" class at the other end, or on an available converter.
bool CPlug4::DatatypesConnect(IPlug* other)
{
    const int a = GetDatatype();
    const int b = other->GetDatatype();
    if (IsGuiPlug() != other->IsGuiPlug())
        return false;
    if (!IsGuiPlug())
        return canConnectDatatypes(a, b);
    if (a == b && (a != DT_CLASS || classNameOf(this) == classNameOf(other)))
        return true;
    if (b == DT_CLASS && classNameOf(other) == "any" && (a == DT_CLASS || a == DT_FLOAT))
        return true;
    // True therefore doesn't mean that the two datatypes are equal.
    return getConverterModuleId(a, b) != nullptr;
}

bool CPlug4::TakesOneWire(IPlug* pin)
{
    const int datatype = pin->GetDatatype();
    return pin->GetDirection() != DR_OUT && datatype != DT_FSAMPLE && datatype != DT_MIDI;
}

bool CPlug4::CanConnect(IPlug* other, std::wstring& message)
{
    // A null pin or the pin itself is refused with the message left empty, so callers can't count
    // on a text for every false.
    message.clear();
    if (!other || other == this)
        return false;
    if (other->GetModule() == module_)
    {
        message = L"Can't connect module to itself.";
        return false;
    }
    // A wire joins pins of one container only.
    if (!module_ || !other->GetModule() || module_->GetParent() != other->GetModule()->GetParent())
    {
        message = L"Can't connect modules in different containers.";
        return false;
    }

    const int b = other->GetDatatype();

    // An undecided pin will take direction and datatype from this very wire, so comparing its
    // present ones would refuse valid wires.
    if (!isUndecided(this) && !isUndecided(other))
    {
        if (GetDirection() == other->GetDirection())
        {
            message = L"Can't connect. An output must go to an input (plugs on the left = Inputs, right = Outputs";
            return false;
        }
        if (IsGuiPlug() != other->IsGuiPlug())
        {
            message = L"Can't connect different plug types (GUI->DSP)";
            return false;
        }
        if (!DatatypesConnect(other))
        {
            message = L"Can't connect these plug types directly (e.g. you can't connect a voltage pin to a "
                      L"filename). Consider using a converter module.";
            return false;
        }
    }

    if (!acceptsAnother(this))
    {
        message = L"This type of plug accepts only one output";
        return false;
    }
    if (!acceptsAnother(other))
    {
        message = L"This type of plug accepts only one input";
        return false;
    }

    // The lists matter only once pin r has a wire: r is the output for DSP pins and the input for
    // GUI pins. A DSP output with no wires yet skips the comparison; with one wire it must match.
    if (b == DT_ENUM)
    {
        const bool thisIsOutput = GetDirection() == DR_OUT;
        IPlug* r = !IsGuiPlug() ? (thisIsOutput ? static_cast<IPlug*>(this) : other)
                                : (thisIsOutput ? other : static_cast<IPlug*>(this));
        if (r->GetConnectionCount() > 0 && !enumListsMatch(GetEnumList(), other->GetEnumList()))
        {
            message = L"These plug's lists are not compatible";
            return false;
        }
    }

    // A repeated wire to a one-wire input has already been refused above with another message, so
    // this catches repeats between pins that take several.
    if (IsConnectedTo(other))
    {
        message = L"These two plugs are already connected";
        return false;
    }
    return true;
}

// A module of one type taking the place of a module of another: the user's
// replacement, the rebuild of a module whose installed type changed, and the
// conversion of retired types after a load or a paste.

#include "document/ModuleReplacement.h"

#include "core/Datatypes.h"
#include "core/PinDatatype.h"
#include "core/TextEncoding.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CPlug4.h"
#include "document/CWirebenchDocBase.h"
#include "document/DocObFactory.h"
#include "document/IPatchManager.h"
#include "document/IPatchParameter.h"
#include "document/IPlug.h"
#include "document/ScopedDspRebuild.h"
#include "document/SerialisationContext.h"
#include "moduledb/LegacyTables.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"
#include "moduledb/PinFlags.h"

#include <cmath>
#include <cstdlib>
#include <list>
#include <vector>

namespace
{
// Score of a pin that must not receive the wires. The search starts from it and accepts lower
// scores only, so such a pin cannot win.
constexpr float unfit = 99999.0f;
constexpr int hostControlVoiceAllocationMode = 14;

bool hasDescriptionFlag(IPlug* pin, int32_t bits)
{
    auto* plug = dynamic_cast<CPlug4*>(pin);
    return plug && plug->HasDescriptionFlag(bits);
}

// TakeOverFrom copies a value only between pins that are both in this group or both outside it.
bool isTextLike(int datatype)
{
    return datatype == DT_TEXT || datatype == DT_MIDI || datatype == DT_BLOB || datatype == DT_BLOB2;
}

// A pin whose value the user sets: an input, or an output that may be set. A
// GUI-side description of a DSP module's pin counts the other way round.
bool takesValue(IPlug* pin)
{
    const bool reversed = hasDescriptionFlag(pin, pinflag::listedGuiPin);
    const bool input = pin->GetDirection() == (reversed ? DR_OUT : DR_IN);
    return input || hasDescriptionFlag(pin, pinflag::settableOutput);
}

bool mayReceiveValue(IPlug* pin)
{
    return pin->GetDatatype() != DT_MIDI && !pin->IsSpare() && takesValue(pin);
}

// Base-10 integer of a value text; 0 for text that holds none.
int valueTextToInt(const std::wstring& text)
{
    // Parsing stops at the first character that is no digit, so "3x" gives 3.
    return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}
} // namespace

// Works with two rows of the distance table. Before round i, previous[j] is the distance between
// the first i-1 units of a and the first j units of b. "Gain" against "Gin" gives 1, for the one
// deleted letter.
unsigned editDistance(const std::wstring& a, const std::wstring& b)
{
    const std::u16string s = toUtf16(a);
    const std::u16string t = toUtf16(b);
    std::vector<unsigned> previous(t.size() + 1);
    std::vector<unsigned> row(t.size() + 1);
    for (std::size_t j = 0; j <= t.size(); ++j)
        previous[j] = static_cast<unsigned>(j);
    for (std::size_t i = 1; i <= s.size(); ++i)
    {
        row[0] = static_cast<unsigned>(i);
        for (std::size_t j = 1; j <= t.size(); ++j)
        {
            const unsigned substitution = previous[j - 1] + (s[i - 1] == t[j - 1] ? 0u : 1u);
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, substitution});
        }
        // After the swap the finished row is in previous. This is also why the result is right for
        // an empty a: no round runs and previous still holds 0, 1, 2 and so on.
        std::swap(previous, row);
    }
    return previous[t.size()];
}

// Puts a new module of the given type in the old one's place and returns it. A null result means
// the module is no child of this container, the type was refused or no module could be created;
// the old module then stays as it was.
CUG* CContainer::ReplaceModule(CUG* module, const std::wstring& typeId)
{
    if (!module || !IsChild(module))
        return nullptr;
    ApplicationBase* application = GetApplication();
    ScopedDspRebuild rebuild(application);
    Module_Info* type = ModuleRegistry::instance().findModule(typeId);
    if (!parent_ && type && (type->getFlags() & moduleflag::ioModule))
    {
        if (application)
            application->ShowMessageBox(L"IO Modules only go inside a Container", L"", msgbox::ok);
        return nullptr;
    }
    CDocOb* created = createDocOb(type);
    auto* replacement = dynamic_cast<CUG*>(created);
    if (!replacement)
    {
        delete created;
        return nullptr;
    }
    // The insertion comes before the takeover because MoveConnectionsFrom does nothing for a
    // module without a parent.
    InsertChildBefore(module, replacement);
    replacement->TakeOverFrom(module);
    replacement->Initialise(true);
    if (IPatchManager* manager = GetPatchManager())
        manager->TransferModuleParameters(module, replacement);
    // The old module goes last: its handle, pins, wires and parameters are read by the steps
    // above.
    module->Delete();

    Notify(notify::objectAdded, replacement);
    for (IPlug* pin : replacement->GetPlugs())
    {
        for (CLine2* wire : pin->GetConnections())
            Notify(notify::objectChanged, wire);
    }
    SetModified();
    return replacement;
}

// Gives this module the old one's handle while the old one lives on under a new handle. If the old
// handle is 12, entry 12 is erased, the old module is registered under another number, and this
// one is registered as 12. Without a registry or a valid handle nothing changes.
void CUG::TakeOverHandle(CUG* old)
{
    HandleRegistry* registry = GetHandleRegistry();
    const int32_t handle = old->GetHandle();
    if (!registry || handle < 0)
        return;
    // Checked so that an entry belonging to another object is not erased.
    if (registry->Find(handle) == old)
        registry->Erase(handle);
    registry->RegisterWithNewHandle(old, true);
    SetHandle(handle);
    registry->Register(this);
}

void CUG::TakeOverAppearance(CUG* old)
{
    SetRect(viewtype::panel, old->GetRect(viewtype::panel));
    SetRect(viewtype::structure, old->GetRect(viewtype::structure));
    // Only a title that differs from the old type's display name is carried over. A module still
    // showing its type's name thus does not label its replacement with the old type.
    if (old->GetType() && old->GetTitle() != moduleDisplayName(*old->GetType()))
        SetTitle(old->GetTitle());
    muted_ = old->muted_;
}

// Takes identity, wires, pin values, looks and selection from the old module, which must still be
// alive. Parameters are not included; ReplaceModule transfers them afterwards.
void CUG::TakeOverFrom(CUG* old)
{
    TakeOverHandle(old);
    MoveConnectionsFrom(old);

    const std::vector<IPlug*> oldPins = old->GetPlugs();
    // Walks backwards because several old pins of the same name, side and direction lead to the
    // same new pin. The first of them is written last, so its value is the one that stays.
    for (auto it = oldPins.rbegin(); it != oldPins.rend(); ++it)
    {
        IPlug* o = *it;
        const std::wstring name = o->GetName();
        const bool textLike = isTextLike(o->GetDatatype());
        for (IPlug* n : plugs_)
        {
            if (n->GetDirection() != o->GetDirection() || n->IsGuiPlug() != o->IsGuiPlug() ||
                isTextLike(n->GetDatatype()) != textLike || n->GetName() != name)
                continue;
            if (mayReceiveValue(n))
                n->SetDefaultSilently(o->GetDefault());
            // The first match ends the search even when that pin may not receive a value.
            break;
        }
    }

    TakeOverAppearance(old);
    SetSelected(old->IsSelected(), false);
}

// Finds for each wired old pin the new pin with the lowest score, then draws its wires again to
// that pin. The score is the edit distance of the names plus 0.1 for each place of difference in
// position, so names usually decide and position breaks near ties. An old pin without a fitting
// partner loses its wires when the old module is deleted.
void CUG::MoveConnectionsFrom(CUG* old)
{
    const std::wstring id = GetTypeId();
    // For these two types names are left out of the score and position alone decides.
    const bool soundIo = id == L"Sound Out" || id == L"Sound In";
    const bool control = id.find(L"List Entry") != std::wstring::npos || id.find(L"Slider") != std::wstring::npos ||
                         id.find(L"Text Entry") != std::wstring::npos;
    CContainer* container = parent_;
    if (!container)
        return;

    const std::vector<IPlug*> oldPins = old->GetPlugs();
    for (std::size_t index = 0; index < oldPins.size(); ++index)
    {
        IPlug* o = oldPins[index];
        if (o->GetConnectionCount() == 0)
            continue;
        const int direction = o->GetDirection();
        const int datatype = o->GetDatatype();
        // The place of the old pin, counted from 1, among old pins of the same direction and
        // datatype.
        int c = 0;
        for (std::size_t k = 0; k <= index; ++k)
        {
            if (oldPins[k]->GetDirection() == direction && oldPins[k]->GetDatatype() == datatype)
                ++c;
        }

        // Counts the candidates that reach the scoring branch below. Pins ruled out earlier do not
        // raise it, so positions are relative to the pins still available.
        int d = 0;
        IPlug* winner = nullptr;
        float best = unfit;
        for (IPlug* n : plugs_)
        {
            float score = unfit;
            const bool nWired = n->GetConnectionCount() > 0;
            // Auto-duplicating pins pair up at the best possible score, ahead of any match by
            // name, as long as the new one has no wire yet.
            if (o->IsAutoDuplicate() && n->IsAutoDuplicate() && !nWired)
            {
                score = 0.0f;
            }
            else if (hasDescriptionFlag(n, pinflag::isMinimised) ||
                     (control && hasDescriptionFlag(n, pinflag::isPrivate)))
            {
                score = unfit;
            }
            else if (nWired && n->GetDatatype() != DT_FSAMPLE && n->GetDatatype() != DT_MIDI &&
                     n->GetDirection() == DR_IN)
            {
                score = unfit;
            }
            else if (n->GetDirection() == direction && n->IsGuiPlug() == o->IsGuiPlug() &&
                     (n->GetDatatype() == datatype ||
                      (!n->IsGuiPlug() && !o->IsGuiPlug() && canConnectDatatypes(n->GetDatatype(), datatype))))
            {
                ++d;
                // With c = 2, a first candidate of the same name scores 0.1 + 0 = 0.1, while a
                // second candidate whose name differs by one letter scores 0 + 1 = 1. The first
                // one wins.
                score = static_cast<float>(std::abs(d - c)) * 0.1f;
                if (!soundIo)
                    score += static_cast<float>(editDistance(o->GetName(), n->GetName()));
            }
            // Strictly less, so that of equal scores the earlier pin is kept.
            if (score < best)
            {
                best = score;
                winner = n;
            }
        }
        if (!winner)
            continue;

        // A copy of the list, so that adding lines cannot disturb the walk.
        const std::list<CLine2*> wires = o->GetConnections();
        for (CLine2* wire : wires)
        {
            // The far end of each wire stays; only the end on the old module is exchanged for the
            // winner.
            IPlug* source = direction == DR_IN ? wire->GetFrom() : winner;
            IPlug* destination = direction == DR_IN ? winner : wire->GetTo();
            // Two old pins fed by the same source may choose the same winner; the second line is
            // then skipped.
            if (!source || !destination || source->IsConnectedTo(destination))
                continue;
            container->AddLine(source, destination, -1);
        }
    }
}

// The takeover for retired types. Unlike TakeOverFrom it pairs values by pin name alone, sets them
// with SetDefault rather than silently, and transfers the parameters itself.
void CUG::CopySettingsFrom(CUG* old)
{
    // The handle and the parameters stay with the module's place, so that
    // automation and later edits still find them.
    TakeOverHandle(old);
    MoveConnectionsFrom(old);

    const std::vector<IPlug*> oldPins = old->GetPlugs();
    for (auto it = oldPins.rbegin(); it != oldPins.rend(); ++it)
    {
        IPlug* n = GetPlugByName((*it)->GetName());
        if (n && mayReceiveValue(n))
            n->SetDefault((*it)->GetDefault());
    }
    TakeOverAppearance(old);
    if (IPatchManager* manager = GetPatchManager())
        manager->TransferModuleParameters(old, this);
}

// Returns true when a successor has taken this module's place. Delete() has then run on this
// module, so the caller must not use it any more.
bool CUG::ReplaceBySuccessor()
{
    const auto& successors = moduleSuccessorIds();
    const auto found = successors.find(GetTypeId());
    if (found == successors.end() || !parent_)
        return false;
    // A successor that is not installed leaves the module as it is.
    CDocOb* created = createDocObById(found->second);
    auto* successor = dynamic_cast<CUG*>(created);
    if (!successor)
    {
        delete created;
        return false;
    }
    UnregisterMissingModule(GetTypeId());
    parent_->InsertChildBefore(this, successor);
    successor->CopySettingsFrom(this);
    Delete();
    return true;
}

// Adds pins that the type describes and this module lacks; existing pins are left alone. A pin is
// recognised by its id together with its side, since the same id may occur on both the GUI and the
// DSP side.
void CUG::AddMissingPins()
{
    if (!type_)
        return;
    auto hasPin = [this](int id, bool gui)
    {
        for (IPlug* pin : plugs_)
        {
            if (pin->GetAutoDuplicateIndex() == id && pin->IsGuiPlug() == gui)
                return true;
        }
        return false;
    };
    for (const auto& entry : type_->getGuiPins())
    {
        if (!hasPin(entry.second->getPinId(), true))
            AddPlug(CreatePlug(entry.second.get()));
    }
    for (const auto& entry : type_->getDspPins())
    {
        // The DSP list may also hold GUI pins, so the side is read from the flag instead of being
        // assumed.
        if (!hasPin(entry.second->getPinId(), entry.second->hasFlag(pinflag::guiPin)))
            AddPlug(CreatePlug(entry.second.get()));
    }
}

// Folds the module's own polyphony settings into one voice allocation number for its container.
// Polyphony Mode then becomes "-1", which marks the module as converted and makes a later call
// return early.
void CUG::ConvertMidiToCvPolyphony()
{
    if (!type_ || !(GetTypeFlags() & moduleflag::polyphonicSource) || moduleDisplayName(*type_) != L"MIDI to CV")
        return;
    IPlug* mode = GetPlugByName(L"Polyphony Mode");
    if (!mode || mode->GetDefault() == L"-1")
        return;
    // A wired pin takes its value from the wire, so its default cannot stand for the setting and
    // the module is left unconverted.
    for (const wchar_t* name : {L"Polyphony Mode", L"Mono Note Priority", L"Retrigger"})
    {
        if (IPlug* pin = GetPlugByName(name); pin && pin->GetConnectionCount() > 0)
            return;
    }
    // 4 holds when Mono Mode is "1" or the pin is absent. Otherwise, Polyphony Mode "2" with Mono
    // Note Priority "1" gives 2 + 256 * 1 = 258.
    int allocation = 4;
    if (IPlug* mono = GetPlugByName(L"Mono Mode"); mono && mono->GetDefault() != L"1")
        allocation = valueTextToInt(mode->GetDefault());
    if (IPlug* priority = GetPlugByName(L"Mono Note Priority"))
        allocation += 256 * valueTextToInt(priority->GetDefault());
    if (parent_)
        parent_->SetVoiceAllocationMode(allocation);
    mode->SetDefault(L"-1");
}

// The successor comes first: once it has taken over, this module is deleted and the other
// conversions must not touch it.
void CUG::ConvertLegacy(int)
{
    if (ReplaceBySuccessor())
        return;
    AddMissingPins();
    ConvertMidiToCvPolyphony();
}

void CUG::SetVoiceAllocationMode(int mode)
{
    IPatchManager* manager = GetPatchManager();
    IPatchParameter* parameter =
        manager ? manager->GetHostControlParameter(hostControlVoiceAllocationMode, true, this, L"") : nullptr;
    if (!parameter)
        return;
    // setField receives an address and a byte count, so the mode is passed as an integer of fixed
    // width.
    const int32_t value = mode;
    parameter->setField(paramfield::value, &value, static_cast<int32_t>(sizeof(value)), 0, -1);
}

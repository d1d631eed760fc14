/*
 * Keeps three records of a container's patch parameters in step: the owning list parameters_, the
 * per-module sets in byModule_, and the handle registry reached through container_.
 * CreateModuleParameter gives a new parameter its type, handle, list entry and value stores, in
 * that order; RemoveModuleParameters takes it out of the registry and the list before deleting it.
 * A program change is passed to the parameters first, then their values go to the engine, and the
 * application is told last. When modules move between containers, ReconcileHostControls hands
 * parameters over to the other manager. Steps that need the registry, document or application are
 * skipped when container_ is null.
 */
#include "editing/CPatchManager.h"

#include "core/CableList.h"
#include "core/HandleRegistry.h"
#include "core/MidiControllerNames.h"
#include "core/ParameterFieldType.h"
#include "core/TextEncoding.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/CWirebenchDocBase.h"
#include "editing/CPatchManagerShared.h"
#include "editing/PatchParameter.h"
#include "editing/PatchParameterOrder.h"
#include "moduledb/Module_Info.h"
#include "moduledb/ParameterDescription.h"

#include <algorithm>
#include <set>

namespace
{
// Application notification: the current program of a patch manager changed.
constexpr int notifyProgramChanged = 67;
using patch_manager_shared::notifyParametersChanged;

using patch_manager_shared::withoutListDelimiters;

// Picks the parameter class from the declared datatype. A datatype without a case yields null, and
// CreateModuleParameter then returns null before anything is registered or listed. The caller owns
// the result.
PatchParameter_base* makeTypedParameter(const ParameterDescription& description, CUG* module)
{
    switch (description.datatype)
    {
    case 0:
        return new PatchParameterEnum(description, module);
    case 1:
        return new PatchParameterFilename(description, module);
    case 4:
        return new PatchParameterBool(description, module);
    case 6:
        return new PatchParameterFloat(description, module);
    case 8:
        return new PatchParameterInt(description, module);
    case 10:
    case 13:
        return new PatchParameterBlob(description, module);
    case 12:
        return new PatchParameterFilename8(description, module);
    default:
        return nullptr;
    }
}

// A container counts as its own container here; another module answers with its parent. A null
// module gives null.
CContainer* containerOf(CUG* module)
{
    if (auto* container = dynamic_cast<CContainer*>(module))
        return container;
    return module ? module->GetParent() : nullptr;
}
} // namespace

CPatchManager* patchManagerOf(CDocOb* object)
{
    return object ? dynamic_cast<CPatchManager*>(object->GetPatchManager()) : nullptr;
}

CPatchManager::CPatchManager(CContainer* container) : container_(container)
{
    EnsureMidiControllerNames();
}

CPatchManager::~CPatchManager()
{
    // Each parameter leaves the registry before it is deleted, so no handle leads to freed memory.
    // The registry comes from container_, which must therefore be alive or null at this point.
    HandleRegistry* handles = registry();
    for (PatchParameter_base* parameter : parameters_)
    {
        if (handles)
            handles->Unregister(parameter);
        delete parameter;
    }
}

HandleRegistry* CPatchManager::registry() const
{
    return container_ ? container_->GetHandleRegistry() : nullptr;
}

ApplicationBase* CPatchManager::GetApplication() const
{
    return container_ ? container_->GetApplication() : nullptr;
}

void CPatchManager::SetDocumentModified()
{
    if (CWirebenchDocBase* document = container_ ? container_->GetDocument() : nullptr)
        document->SetModified(true);
}

// ---------------------------------------------------------------------------------------------
// Programs

void CPatchManager::SetProgram(int32_t program)
{
    // Out-of-range numbers are pulled in before the comparison: 200 becomes 127 and -5 becomes 0,
    // so asking for 200 while 127 is current does nothing.
    program = std::clamp(program, 0, programCount - 1);
    if (program == currentProgram_)
        return;
    // Set before the parameters are told, so code called from the loop below that asks for the
    // current program gets the new one.
    currentProgram_ = program;

    // Iterating a copy keeps the loop valid if a call made from it adds a parameter to the list.
    const std::vector<PatchParameter_base*> parameters = parameters_;
    for (PatchParameter_base* parameter : parameters)
    {
        parameter->onProgramChanged();
        // These parameters have still had onProgramChanged; only the sending of values to the
        // engine is skipped, for non-regular ones, stateless ones and polyphonic host controls.
        if (!parameter->isRegular() || !parameter->stateful.value ||
            (parameter->hostControl >= 0 && parameter->isPolyphonic))
            continue;
        // Parameters with fewer than 128 programs, or that ignore program changes, send their
        // program 0. On a change to program 5, a parameter with one program sends 0 and an
        // ordinary one with 128 sends 5.
        const int32_t send =
            parameter->getProgramCount() < programCount || parameter->isIgnoringProgramChange() ? 0 : program;
        for (int voice = 0; voice < parameter->getVoiceCount(); ++voice)
            parameter->sendValuesToEngine(send, voice);
    }

    if (PatchParameter_base* category = GetHostControlParameter(hostProgramCategory, false, nullptr, L""))
    {
        const std::string bytes = toUtf16Bytes(category->getFieldText(FT_VALUE, 0, program));
        category->setField(FT_VALUE, bytes.data(), static_cast<int32_t>(bytes.size()), 0, -1);
    }
    // Follows the parameter and category updates, so the flag ends up cleared even if one of them
    // had set it.
    SetProgramModified(false);
    if (ApplicationBase* application = GetApplication())
        application->Notify(notifyProgramChanged, this);
}

void CPatchManager::CopyPatch(int32_t first, int32_t last)
{
    for (PatchParameter_base* parameter : parameters_)
        parameter->copyPatch(first, last);
}

std::wstring CPatchManager::GetProgramName(int32_t program) const
{
    if (program == -1)
        program = currentProgram_;
    // Uses find rather than operator[], so asking for an unnamed program returns an empty string
    // without adding an entry that HasProgramName would then report.
    const auto found = programNames_.find(program);
    return found == programNames_.end() ? std::wstring() : found->second;
}

bool CPatchManager::HasProgramName(int32_t program) const
{
    return programNames_.count(program == -1 ? currentProgram_ : program) != 0;
}

void CPatchManager::SetProgramName(const std::wstring& name, int32_t program)
{
    if (program == -1)
        program = currentProgram_;
    if (GetProgramName(program) == name)
        return;
    // The name is compared again after cleaning, because a different input can clean to the stored
    // text: with "AB" stored, "A,B" passes the first test but becomes "AB" and stops at the
    // second, without notifications.
    const std::wstring cleaned = withoutListDelimiters(name);
    const auto found = programNames_.find(program);
    if (found != programNames_.end() && found->second == cleaned)
        return;
    programNames_[program] = cleaned;

    // Host control 2 is notified when any program's name changes, host control 4 only when the
    // renamed program is the current one. Neither is created just to be notified.
    if (PatchParameter_base* list = GetHostControlParameter(2, false, nullptr, L""))
        list->notifyFieldChanged(FT_VALUE, 0);
    if (program == currentProgram_)
        if (PatchParameter_base* current = GetHostControlParameter(4, false, nullptr, L""))
            current->notifyFieldChanged(FT_VALUE, 0);
}

std::wstring CPatchManager::GetProgramCategory(int32_t program)
{
    if (program == -1)
        program = currentProgram_;
    // Looks the parameter up without creating it, so a container that has none reports an empty
    // category and stays unchanged.
    PatchParameter_base* category = GetHostControlParameter(hostProgramCategory, false, nullptr, L"");
    return category ? category->getFieldText(FT_VALUE, 0, program) : std::wstring();
}

void CPatchManager::SetProgramCategory(const std::wstring& category, int32_t program)
{
    if (program == -1)
        program = currentProgram_;
    // The list parameter is created only for a non-empty category; clearing a category notifies it
    // if it exists. For a program other than the current one this notification is all that
    // happens, and no category text is written.
    if (PatchParameter_base* list = GetHostControlParameter(hostProgramCategoriesList, !category.empty(), nullptr, L""))
        list->notifyFieldChanged(FT_VALUE, 0);
    if (program != currentProgram_)
        return;
    if (PatchParameter_base* current = GetHostControlParameter(hostProgramCategory, false, nullptr, L""))
    {
        const std::string bytes = toUtf16Bytes(category);
        current->setField(FT_VALUE, bytes.data(), static_cast<int32_t>(bytes.size()), 0, -1);
    }
}

void CPatchManager::SetProgramModified(bool modified)
{
    // Passing true creates the flag parameter on first use, so even clearing the flag can add a
    // parameter to the manager.
    if (PatchParameter_base* flag = GetHostControlParameter(hostProgramModified, true, nullptr, L""))
    {
        const uint8_t value = modified ? 1 : 0;
        flag->setField(FT_VALUE, &value, 1, 0, -1);
    }
}

void CPatchManager::UpdateProgramCounts()
{
    for (PatchParameter_base* parameter : parameters_)
        parameter->updateProgramCount();
}

// ---------------------------------------------------------------------------------------------
// Lookup

PatchParameter_base* CPatchManager::GetParameterByHandle(int32_t handle)
{
    // Searches the document-wide registry, so the result may belong to another manager. Use
    // findOwnParameter when the parameter has to be in this list.
    HandleRegistry* handles = registry();
    return handles ? asPatchParameter(handles->Find(handle)) : nullptr;
}

PatchParameter_base* CPatchManager::findOwnParameter(int32_t handle) const
{
    for (PatchParameter_base* parameter : parameters_)
        if (parameter->GetHandle() == handle)
            return parameter;
    return nullptr;
}

PatchParameter_base* CPatchManager::GetModuleParameter(CUG* module, int parameterId)
{
    if (parameterId < 0)
        return nullptr;
    const auto filed = byModule_.find(module);
    if (filed == byModule_.end())
        return nullptr;
    // The module is checked again because a parameter stays filed under its former module until
    // Refile runs. The set is in list order, so among duplicates of an id the one listed first
    // wins.
    for (PatchParameter_base* parameter : filed->second)
        if (parameter->module == module && parameter->moduleParamId == parameterId)
            return parameter;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The parameter list

void CPatchManager::AddParameter(PatchParameter_base* parameter)
{
    parameter->setPatchManager(this);
    // Registers only when the handle clashes, and then under a new handle. Without a clash the
    // parameter keeps its handle and is merely listed, so registering it is up to the caller.
    if (HandleRegistry* handles = registry(); handles && handles->IsHandleClash(parameter))
        handles->RegisterWithNewHandle(parameter, false);
    ListParameter(parameter);
}

// Neither unregisters nor deletes: ownership passes to the caller. A parameter that is not in the
// list is left alone, including its filing.
void CPatchManager::DetachParameter(PatchParameter_base* parameter)
{
    const auto at = std::find(parameters_.rbegin(), parameters_.rend(), parameter);
    if (at == parameters_.rend())
        return;
    // A reverse iterator's base() points one element past the one it refers to, hence the step. In
    // A B C D with C found, at.base() is D and std::next(at).base() is C.
    parameters_.erase(std::next(at).base());
    Unfile(parameter);
}

void CPatchManager::ListParameter(PatchParameter_base* parameter)
{
    parameters_.push_back(parameter);
    // Must be set before the insertion below, since the sets sort by it. The counter only grows,
    // so a newly listed parameter sorts last, which is also why end() is the right insertion hint.
    // The number must not change while the parameter is filed.
    parameter->listedOrder = ++listedCount_;
    parameter->filedUnder = parameter->module;
    auto& filed = byModule_[parameter->module];
    filed.insert(filed.end(), parameter);
}

void CPatchManager::Unfile(PatchParameter_base* parameter)
{
    // Looks under filedUnder, not module: module may already have changed, and the entry is still
    // under the old key.
    const auto entry = byModule_.find(parameter->filedUnder);
    if (entry == byModule_.end())
        return;
    // The set's find compares listedOrder alone, so the pointer is compared as well to be sure
    // that this very parameter is erased.
    if (const auto at = entry->second.find(parameter); at != entry->second.end() && *at == parameter)
        entry->second.erase(at);
    if (entry->second.empty())
        byModule_.erase(entry);
}

void CPatchManager::Refile(PatchParameter_base* parameter)
{
    if (parameter->filedUnder == parameter->module)
        return;
    // Has to run before filedUnder is overwritten, because Unfile uses the old value to find the
    // set to erase from.
    Unfile(parameter);
    parameter->filedUnder = parameter->module;
    // Among the module's others in list order, so that the first match is the list's first.
    byModule_[parameter->module].insert(parameter);
}

PatchParameter_base* CPatchManager::CreateModuleParameter(CUG* module, const ParameterDescription& description)
{
    // Calling this again for an id the module already has refreshes the existing parameter's
    // polyphony flags, compatibility flag and metadata, while its handle, automation and
    // program-change setting stay. A negative id skips the lookup and always asks for a new
    // parameter.
    PatchParameter_base* parameter = description.id >= 0 ? GetModuleParameter(module, description.id) : nullptr;
    const bool made = parameter == nullptr;
    if (made)
    {
        parameter = makeTypedParameter(description, module);
        if (!parameter)
            return nullptr;
    }

    parameter->isPolyphonic = (description.flags & paramflag::isPolyphonic) != 0;
    parameter->isPolyphonicGate = (description.flags & paramflag::isPolyphonicGate) != 0;
    parameter->sdk2BackwardCompatibility = module && module->GetType() && module->GetType()->getSdkVersion() == 1;

    // Empty metadata leaves the parameter's present list or file extension as it is.
    if (!description.metadata.empty())
    {
        if (auto* list = dynamic_cast<PatchParameterEnum*>(parameter))
            list->metadata.setEnumList(description.metadata);
        else if (auto* file = dynamic_cast<PatchParameterFilename*>(parameter))
        {
            file->metadata.extension = description.metadata;
            file->metadata.onMetaDataChanged();
        }
        else if (auto* file8 = dynamic_cast<PatchParameterFilename8*>(parameter))
        {
            file8->metadata.extension = wideToUtf8(description.metadata);
            file8->metadata.onMetaDataChanged();
        }
    }

    if (made)
    {
        parameter->automation = description.automation;
        parameter->setIgnoreProgramChange((description.flags & paramflag::ignorePatchChange) != 0);
        if (HandleRegistry* handles = registry())
        {
            // The handle is settled before registration, and the parameter is listed and has its
            // value stores before the notification at the end, so whoever reacts to that finds it
            // complete.
            parameter->SetHandle(HandleForNewParameter(module, description.id, *handles));
            handles->Register(parameter);
        }
        parameter->setPatchManager(this);
        ListParameter(parameter);
        parameter->createValueStores(true, -1);
        if (CContainer* from = containerOf(module))
            NotifyUpToPatchManager(from, notifyParametersChanged, nullptr);
    }
    return parameter;
}

std::map<int32_t, int32_t> CPatchManager::GetModuleParameterHandles(const CUG* module) const
{
    std::map<int32_t, int32_t> handles;
    if (const auto filed = byModule_.find(module); filed != byModule_.end())
        for (PatchParameter_base* parameter : filed->second)
            if (parameter->module == module && parameter->moduleParamId >= 0)
                handles.emplace(parameter->moduleParamId, parameter->GetHandle());
    return handles;
}

void CPatchManager::ReuseParameterHandles(int32_t moduleHandle, const std::map<int32_t, int32_t>& handles)
{
    for (const auto& [parameterId, handle] : handles)
        handlesToReuse_[{moduleHandle, parameterId}] = handle;
}

int32_t CPatchManager::HandleForNewParameter(const CUG* module, int32_t parameterId, HandleRegistry& handles)
{
    if (module && !handlesToReuse_.empty())
    {
        // A listed handle is good for one attempt: the entry is erased even when the handle turns
        // out to be in use. With module 7, parameter 2 listed as 40, the first request gets 40 if
        // no object holds it, otherwise a new handle, and later requests get new ones.
        const auto listed = handlesToReuse_.find({module->GetHandle(), parameterId});
        if (listed != handlesToReuse_.end())
        {
            // Copied out first, because erasing the entry invalidates the iterator.
            const int32_t handle = listed->second;
            handlesToReuse_.erase(listed);
            if (handle >= 0 && !handles.Find(handle))
                return handle;
        }
    }
    return handles.NewHandle();
}

void CPatchManager::RemoveModuleParameters(CUG* module, int parameterId)
{
    // Collected before removing, since DetachParameter erases from the set walked here and drops
    // the set itself once it is empty. An id of -1 selects all the module's parameters.
    std::vector<PatchParameter_base*> removed;
    if (const auto filed = byModule_.find(module); filed != byModule_.end())
    {
        for (PatchParameter_base* parameter : filed->second)
            if (parameter->module == module && (parameterId == -1 || parameter->moduleParamId == parameterId))
                removed.push_back(parameter);
    }
    if (removed.empty())
        return;
    HandleRegistry* handles = registry();
    CWirebenchDocBase* document = container_ ? container_->GetDocument() : nullptr;
    for (PatchParameter_base* parameter : removed)
    {
        // By the time the notifications go out, the parameter is gone from the registry and the
        // list, so listeners that look parameters up no longer find it. It is deleted only after
        // they return.
        if (handles)
            handles->Unregister(parameter);
        DetachParameter(parameter);
        if (document && !document->IsEmpty() && module)
        {
            module->Notify(notifyParametersChanged, nullptr);
            if (CContainer* parent = module->GetParent())
                NotifyUpToPatchManager(parent, notifyParametersChanged, nullptr);
        }
        delete parameter;
    }
}

void CPatchManager::RegisterParameterHandles(HandleRegistry& handles, bool /*flag*/)
{
    for (PatchParameter_base* parameter : parameters_)
    {
        // Register may give the parameter a different handle. The loop repeats until a
        // registration leaves the handle as it was.
        for (;;)
        {
            const int32_t before = parameter->GetHandle();
            handles.Register(parameter);
            if (parameter->GetHandle() == before)
                break;
            // A parameter whose handle changed also gives up its host number; -1 makes
            // AssignVstParameterNumbers choose a new one if it takes part in the numbering.
            parameter->vstParameterNumber = -1;
            auto sharesHandle = [this, parameter]
            {
                // The registry does not yet know the handles of parameters further down the list,
                // so a replacement can collide with one. If A is given 9 while a later B still
                // carries 9, A is unregistered and tries again, and B can keep its handle.
                for (PatchParameter_base* other : parameters_)
                    if (other != parameter && other->GetHandle() == parameter->GetHandle())
                        return true;
                return false;
            };
            while (sharesHandle())
            {
                handles.Unregister(parameter);
                handles.RegisterWithNewHandle(parameter, false);
            }
        }
    }
}

void CPatchManager::AssignVstParameterNumbers()
{
    std::vector<PatchParameter_base*> candidates;
    int32_t highest = -1;
    std::set<int32_t> seen;
    for (PatchParameter_base* parameter : parameters_)
    {
        // Numbers kept by parameters that are not numbered here are taken as well: the engine
        // keys its parameters by number.
        if (parameter->needsHostNumber())
            candidates.push_back(parameter);
        else if (parameter->vstParameterNumber != -1)
            seen.insert(parameter->vstParameterNumber);
        // Taken over all parameters, numbered here or not, so that ++highest below cannot hit a
        // number in use.
        highest = std::max(highest, parameter->vstParameterNumber);
    }
    // A stable sort leaves candidates that compare equal in list order, so the numbering is
    // repeatable.
    std::stable_sort(candidates.begin(), candidates.end(), byHostNumberOrder);
    for (PatchParameter_base* parameter : candidates)
    {
        // A candidate keeps its number unless it has none or an earlier one took it. Candidates
        // holding 3, 3 and -1 in sorted order, with 3 the highest, end up with 3, 4 and 5; if no
        // number exists at all, the first gets 0.
        if (parameter->vstParameterNumber == -1 || seen.count(parameter->vstParameterNumber))
            parameter->vstParameterNumber = ++highest;
        seen.insert(parameter->vstParameterNumber);
    }
}

void CPatchManager::ReconcileHostControls(IPatchManager* otherManager)
{
    auto* other = dynamic_cast<CPatchManager*>(otherManager);
    // The index advances only when a parameter stays. Moving one out shifts the next into the same
    // position.
    for (size_t i = 0; i < parameters_.size();)
    {
        PatchParameter_base* parameter = parameters_[i];
        if (!parameter->isRegular())
        {
            ++i;
            continue;
        }
        const int32_t hostControl = parameter->hostControl;
        CPatchManager* target = nullptr;
        if (hostControl == -1)
        {
            // A parameter not tied to a host control follows its module, and moves only if that
            // module now belongs to a different manager.
            target = parameter->module ? dynamic_cast<CPatchManager*>(parameter->module->GetPatchManager()) : nullptr;
        }
        else if (other && other->GetHostControlParameter(hostControl, false, other->GetContainer(), L""))
        {
            // The other manager already has this host control, so the parameter stays here; for
            // patch cables, those whose modules moved are handed over individually.
            if (hostControl == hostPatchCables)
                MergePatchCables(parameter);
            ++i;
            continue;
        }
        else
        {
            target = other;
        }
        // The cable parameter is never moved whole, because its list can also hold cables between
        // modules that stay. With no other manager, target is null and host controls remain here.
        if (target && target != this && hostControl != hostPatchCables)
        {
            DetachParameter(parameter);
            target->AddParameter(parameter);
            // Called once the parameter is listed in its new manager, whose current program may
            // differ from this one's.
            parameter->onProgramChanged();
            continue;
        }
        ++i;
    }
}

void CPatchManager::MergePatchCables(PatchParameter_base* cables)
{
    HandleRegistry* handles = registry();
    if (!handles)
        return;
    for (int32_t program = 0; program < cables->getProgramCount(); ++program)
    {
        const std::string text = cables->getFieldBytes(FT_VALUE, 0, program);
        std::vector<CableListXml::Cable> stayed;
        bool moved = false;
        for (const CableListXml::Cable& cable : CableListXml::parse(text))
        {
            auto* from = dynamic_cast<CUG*>(handles->Find(cable.fromModule));
            auto* to = dynamic_cast<CUG*>(handles->Find(cable.toModule));
            if (!from || !to)
                continue; // one end is gone: the cable goes with it
            auto* owner = dynamic_cast<CPatchManager*>(from->GetPatchManager());
            // A cable moves only when both its modules now share one other manager. A cable
            // joining two different managers stays in this list.
            if (owner && owner != this && owner == to->GetPatchManager())
            {
                PatchParameter_base* target = owner->GetHostControlParameter(hostPatchCables, true, nullptr, L"");
                if (target)
                {
                    // Read afresh for each cable, since an earlier one in this program may already
                    // have been added to the same list.
                    std::vector<CableListXml::Cable> list =
                        CableListXml::parse(target->getFieldBytes(FT_VALUE, 0, program));
                    const bool listed = std::any_of(list.begin(), list.end(),
                                                    [&cable](const CableListXml::Cable& c)
                                                    {
                                                        return c.fromModule == cable.fromModule &&
                                                               c.fromPin == cable.fromPin &&
                                                               c.toModule == cable.toModule && c.toPin == cable.toPin;
                                                    });
                    if (!listed)
                    {
                        list.push_back(cable);
                        const std::string merged = CableListXml::serialise(list);
                        target->setField(FT_VALUE, merged.data(), static_cast<int32_t>(merged.size()), 0, program);
                    }
                    // Set even if the target already had the cable: it still leaves this list, and
                    // the four-way comparison above prevents a duplicate there.
                    moved = true;
                    continue;
                }
            }
            stayed.push_back(cable);
        }
        // A program from which no cable moved keeps its text untouched.
        if (moved)
        {
            const std::string rest = CableListXml::serialise(stayed);
            cables->setField(FT_VALUE, rest.data(), static_cast<int32_t>(rest.size()), 0, program);
        }
    }
}

void CPatchManager::ResolveParameterModules(const DocHandleMap& handles, const PendingParameterModules& pending)
{
    for (const auto& [parameter, moduleHandle] : pending)
    {
        auto* typed = dynamic_cast<PatchParameter_base*>(parameter);
        if (!typed)
            continue;
        const auto found = handles.find(moduleHandle);
        // A handle missing from the map, or one that belongs to something other than a module,
        // leaves the parameter without a module.
        typed->module = found == handles.end() ? nullptr : dynamic_cast<CUG*>(found->second);
        // The parameter was filed under whatever module it had when listed; until it is refiled,
        // GetModuleParameter cannot find it under the resolved one.
        Refile(typed);
    }
}

void CPatchManager::TransferModuleParameters(CUG* from, CUG* to)
{
    HandleRegistry* handles = registry();
    auto copyField = [](PatchParameter_base* source, PatchParameter_base* target, int field)
    {
        const std::string bytes = source->getFieldBytes(field, 0, 0);
        target->setField(field, bytes.data(), static_cast<int32_t>(bytes.size()), 0, 0);
    };
    // Walks the ids upwards and stops at the first one the old module lacks: with ids 0, 1 and 3,
    // only 0 and 1 are considered.
    for (int id = 0;; ++id)
    {
        PatchParameter_base* old = GetModuleParameter(from, id);
        if (!old)
            break;
        PatchParameter_base* taker = GetModuleParameter(to, id);
        // Without a counterpart of the same value datatype, the old parameter stays with its
        // module and keeps its handle.
        if (!taker || taker->getFieldDatatype(FT_VALUE) != old->getFieldDatatype(FT_VALUE))
            continue;
        for (int field :
             {FT_SHORT_NAME, FT_IGNORE_PROGRAM_CHANGE, FT_PRIVATE, FT_AUTOMATION, FT_AUTOMATION_SYSEX, FT_DEFAULT,
              FT_VST_PARAMETER_NUMBER, FT_VST_DISPLAY_TYPE, FT_VST_DISPLAY_MIN, FT_VST_DISPLAY_MAX})
            copyField(old, taker, field);
        switch (taker->getFieldDatatype(FT_VALUE))
        {
        case 0:
            copyField(old, taker, FT_ENUM_LIST);
            break;
        case 1:
            copyField(old, taker, FT_FILE_EXTENSION);
            break;
        case 8:
            // A parameter of datatype 8 takes over the enum list when that field reports datatype
            // 1; otherwise it falls through and takes the range like the numeric types below.
            if (old->getFieldDatatype(FT_ENUM_LIST) == 1)
            {
                copyField(old, taker, FT_ENUM_LIST);
                break;
            }
            [[fallthrough]];
        case 3:
        case 6:
        case 9:
            copyField(old, taker, FT_RANGE_MINIMUM);
            copyField(old, taker, FT_RANGE_MAXIMUM);
            break;
        default:
            break;
        }
        if (taker->stateful.value)
            for (int32_t program = 0; program < taker->getProgramCount(); ++program)
            {
                // An old parameter with a single program supplies its program 0 to each of the new
                // one's programs, so 1 against 128 repeats one value 128 times. In the opposite
                // case only program 0 is carried over.
                const std::string value = old->getFieldBytes(FT_VALUE, 0, old->getProgramCount() > 1 ? program : 0);
                taker->setField(FT_VALUE, value.data(), static_cast<int32_t>(value.size()), 0, program);
            }

        // The new parameter answers to the old handle from now on.
        const int32_t handle = old->GetHandle();
        // The old parameter must be out of the list and the registry before its handle is given
        // away, or two objects would claim it. The new one is unregistered while it still has its
        // own handle, then registered under the old.
        DetachParameter(old);
        if (handles)
        {
            handles->Unregister(old);
            handles->Unregister(taker);
        }
        delete old;
        taker->SetHandle(handle);
        if (handles)
            handles->Register(taker);
    }
}

// ---------------------------------------------------------------------------------------------
// Observers

void CPatchManager::NotifyObservers(PatchParameter_base* parameter, int field, int voice, const void* data,
                                    int32_t size)
{
    // The handle is read once up front, so the loop does not touch the parameter again while
    // observers run their own code.
    const int32_t handle = parameter->GetHandle();
    const std::vector<gmpi::api::IParameterObserver*> watching = observers_;
    // The copy keeps the loop valid when an observer adds or removes observers during the call,
    // and the search skips those removed since the copy was made.
    for (gmpi::api::IParameterObserver* observer : watching)
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
            observer->setParameter(handle, field, voice, size, data);
}

void CPatchManager::DetachPatchAutomators()
{
    // Works on a copy because an automator may respond to losing its host by removing itself from
    // observers_. Observers that do not implement the automator interface stay as they are.
    const std::vector<gmpi::api::IParameterObserver*> watching = observers_;
    for (gmpi::api::IParameterObserver* observer : watching)
        if (auto* automator = dynamic_cast<IPatchAutomatorGui*>(observer))
            automator->setParameterHost(nullptr);
}

// The patch manager as the parameter host of module GUIs and controllers (IGuiHost2).

#include "core/HandleRegistry.h"
#include "core/HostControls.h"
#include "core/ParameterFieldType.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/CUG.h"
#include "editing/CPatchManager.h"

#include <algorithm>
#include <string>

namespace
{
// Walks the parameters that belong to one module handle: those of the module, or of anything
// inside it when it is a container; parameters without module belong to the manager's container.
class PmParameterIterator : public IGuiHostParameterIterator
{
public:
    // Starts at the end position, so isDone() reports true until first() has been called.
    PmParameterIterator(int32_t moduleHandle, CPatchManager& manager) : moduleHandle_(moduleHandle), manager_(manager)
    {
        cursor_ = manager_.GetParameters().size();
    }
    // Moves to the first parameter that belongs to the handle. If there is none, the cursor ends
    // at the list size and isDone() becomes true.
    int32_t first() override
    {
        cursor_ = 0;
        skipForeign();
        return 0;
    }
    // At the end this leaves the cursor where it is, so extra calls do no harm.
    int32_t next() override
    {
        if (cursor_ < manager_.GetParameters().size())
            ++cursor_;
        skipForeign();
        return 0;
    }
    int32_t isDone(bool& done) override
    {
        done = cursor_ >= manager_.GetParameters().size();
        return 0;
    }
    // Gives -1 past the end, so a caller that skips isDone() still gets a defined value.
    int32_t current(int32_t& parameterHandle) override
    {
        const auto& parameters = manager_.GetParameters();
        parameterHandle = cursor_ < parameters.size() ? parameters[cursor_]->GetHandle() : -1;
        return 0;
    }
    // The iterator is made with new in CreateParameterIterator and deletes itself here, so the
    // caller must not touch it afterwards.
    int32_t release() override
    {
        delete this;
        return 0;
    }

private:
    // Decides ownership by handle. The parent chain is walked to the top, so a parameter of a
    // module nested several containers deep belongs to each container around it.
    bool belongs(const PatchParameter_base* parameter) const
    {
        if (!parameter->module)
            return manager_.GetContainer() && manager_.GetContainer()->GetHandle() == moduleHandle_;
        if (parameter->module->GetHandle() == moduleHandle_)
            return true;
        for (CContainer* c = parameter->module->GetParent(); c; c = c->GetParent())
            if (c->GetHandle() == moduleHandle_)
                return true;
        return false;
    }
    // Keeps the rule the other methods rely on: after first() or next(), the cursor stands on a
    // matching parameter or at the end.
    void skipForeign()
    {
        const auto& parameters = manager_.GetParameters();
        while (cursor_ < parameters.size() && !belongs(parameters[cursor_]))
            ++cursor_;
    }

    int32_t moduleHandle_;
    CPatchManager& manager_;
    // An index rather than a vector iterator, so it survives a reallocation of the manager's list;
    // its bound is read again on each call.
    size_t cursor_;
};
} // namespace

// The caller owns the result and gives it back through release(). It must call first() before
// reading, because a new iterator stands at the end.
int32_t CPatchManager::CreateParameterIterator(int32_t moduleHandle, IGuiHostParameterIterator** iterator)
{
    *iterator = new PmParameterIterator(moduleHandle, *this);
    return 0;
}

// Stores the bare pointer without looking for duplicates. An observer added twice has two entries
// and needs two removals, and it must be removed before it is destroyed.
int32_t CPatchManager::addObserver(gmpi::api::IParameterObserver* observer)
{
    observers_.push_back(observer);
    return 0;
}

int32_t CPatchManager::removeObserver(gmpi::api::IParameterObserver* observer)
{
    // Erases the first match only; an unknown observer is ignored and still returns 0.
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it != observers_.end())
        observers_.erase(it);
    return 0;
}

// The voice is checked against the voice count for FT_VALUE only; other fields pass it on as
// given. An unknown handle or a voice out of range gives an empty FieldData.
FieldData CPatchManager::getParameterField(int32_t parameterHandle, int32_t field, int32_t voice)
{
    const PatchParameter_base* parameter = findOwnParameter(parameterHandle);
    if (!parameter || (field == FT_VALUE && (voice < 0 || voice >= parameter->getVoiceCount())))
        return {};
    return parameter->readField(field, voice, -1);
}

// Writes through setField; an unknown handle is dropped silently. A write to the program category
// also has to refresh the category list, which is computed from elsewhere and would otherwise not
// announce a change.
void CPatchManager::setParameterField(const void* data, int32_t size, int32_t parameterHandle, int32_t field,
                                      int32_t voice)
{
    PatchParameter_base* parameter = findOwnParameter(parameterHandle);
    if (!parameter)
        return;
    parameter->setField(field, data, size, voice, -1);
    if (parameter->hostControl != hostProgramCategory)
        return;
    // Read back after the write, so it is the stored text that decides. A non-empty category may
    // create the list parameter, while an empty one only notifies a list that already exists.
    const std::wstring category = parameter->getFieldText(FT_VALUE, 0, -1);
    if (PatchParameter_base* list = GetHostControlParameter(hostProgramCategoriesList, !category.empty(), nullptr, L""))
        list->notifyFieldChanged(FT_VALUE, 0);
}

// Calls the observer once per voice, in ascending order, so a parameter with 128 voices causes 128
// calls. The parameter must stay alive throughout, since its pointer is kept across the calls.
void CPatchManager::reportVoiceFields(gmpi::api::IParameterObserver* observer, int32_t parameterHandle, int32_t field)
{
    const PatchParameter_base* parameter = findOwnParameter(parameterHandle);
    if (!parameter || !observer)
        return;
    for (int voice = 0; voice < parameter->getVoiceCount(); ++voice)
    {
        // Copied: the observer may read other fields of the parameter.
        const FieldData d = parameter->readField(field, voice, -1);
        const std::string bytes = d.data && d.size > 0
                                      ? std::string(static_cast<const char*>(d.data), static_cast<size_t>(d.size))
                                      : std::string();
        // Null data stays null, so the observer can tell a missing field from an empty one, which
        // arrives as size 0 with a valid pointer. The bytes live only until this call returns.
        observer->setParameter(parameterHandle, field, voice, static_cast<int32_t>(bytes.size()),
                               d.data ? bytes.data() : nullptr);
    }
}

int32_t CPatchManager::sendModuleMessage(int32_t moduleHandle, int32_t messageId, int32_t size, const void* bytes)
{
    ApplicationBase* application = GetApplication();
    return application ? application->SendMessageToGui(moduleHandle, messageId, size, bytes) : -1;
}

// Negative ids name host controls and may create the parameter; ids from 0 up name a module's own
// parameters, which are only looked up. Returns -1 when nothing fits.
int32_t CPatchManager::getParameterHandle(int32_t moduleHandle, int32_t parameterId)
{
    if (parameterId < 0)
    {
        // Ids from -1 downwards map to controls from 0 upwards: -1 gives control 0 and -8 gives
        // control 7.
        const int32_t hostControl = -1 - parameterId;
        // A module handle of -1 accepts the control in whatever scope it is found.
        for (PatchParameter_base* parameter : parameters_)
            if (parameter->hostControl == hostControl &&
                (moduleHandle == -1 || parameter->getModuleHandle() == moduleHandle))
            {
                // Marks the control as wanted; Export in CPatchManagerXml.cpp leaves out host
                // controls that are not in use.
                parameter->inUse = true;
                return parameter->GetHandle();
            }
        HandleRegistry* handles = registry();
        // The scope stays null when the handle is unknown or names something other than a
        // container.
        auto* scope = handles ? dynamic_cast<CContainer*>(handles->Find(moduleHandle)) : nullptr;
        PatchParameter_base* made = GetHostControlParameter(hostControl, true, scope, L"");
        return made ? made->GetHandle() : -1;
    }
    // The last test keeps out parameters without a module, whatever handle was asked for.
    for (PatchParameter_base* parameter : parameters_)
        if (parameter->getModuleHandle() == moduleHandle && parameter->moduleParamId == parameterId &&
            parameter->module)
            return parameter->GetHandle();
    return -1;
}

// The inverse of getParameterHandle. Returns -1 and leaves both outputs untouched when the handle
// is unknown.
int32_t CPatchManager::getParameterModuleAndId(int32_t parameterHandle, int32_t& moduleHandle, int32_t& parameterId)
{
    PatchParameter_base* parameter = GetParameterByHandle(parameterHandle);
    if (!parameter)
        return -1;
    const int32_t hostControl = parameter->hostControl;
    if (hostControl == -1)
    {
        moduleHandle = parameter->getModuleHandle();
        parameterId = parameter->moduleParamId;
        return 0;
    }
    // The same formula in both directions: control 7 becomes id -8, and -1 - (-8) is 7 again.
    parameterId = -1 - hostControl;
    // Controls without a scope report -1, which getParameterHandle reads as a match in whatever
    // module.
    moduleHandle = -1;
    if (isContainerScopedHostControl(hostControl) || isModuleScopedHostControl(hostControl))
    {
        parameter->inUse = true;
        moduleHandle = parameter->getModuleHandle();
    }
    return 0;
}

int32_t CPatchManager::resolveFilename(const wchar_t* name, int32_t bufferSize, wchar_t* buffer)
{
    ApplicationBase* application = GetApplication();
    if (!application || !name)
        return -1;
    return application->ResolveFilenameToBuffer(name, bufferSize, buffer);
}

// Returns 0 even when no controller is found, and writes the output only on success. The caller
// should set the pointer to null first and test it afterwards.
int32_t CPatchManager::getModuleController(int32_t moduleHandle, gmpi::IMpUnknown** controller)
{
    HandleRegistry* handles = registry();
    auto* module = handles ? dynamic_cast<CUG*>(handles->Find(moduleHandle)) : nullptr;
    gmpi::IMpUnknown* hosted = nullptr;
    if (module && controller && module->GetHostedController(hosted))
        *controller = hosted;
    return 0;
}

// Returns 1 when the application's OnTimer() reports true, and 0 otherwise or when there is no
// application.
int32_t CPatchManager::serviceHostQueues()
{
    ApplicationBase* application = GetApplication();
    return application && application->OnTimer() ? 1 : 0;
}

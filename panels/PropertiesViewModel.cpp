/*
 * Follows the selection and carries field values between parameters and editors. OnNotify switches
 * the observed patch manager and marks the model dirty; setParameter then passes each announced
 * field to the text state or typed observer stored under its key. Edits travel the other way,
 * through observers on those states that write to the parameter.
 */
#include "panels/PropertiesViewModel.h"

#include "document/CUG.h"
#include "editing/CPatchManager.h"
#include "editing/PatchParameter_base.h"
#include "panels/PropertyEdits.h"
#include "panels/PropertyTexts.h"

#include <cstring>

namespace wirebench::panels
{
// The casts to unsigned keep a negative handle or field from spilling into the other half. Handle
// 2 with field 7 gives 0x200000007.
int64_t fieldKey(int32_t handle, int32_t field)
{
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(handle)) << 32) |
                                static_cast<uint32_t>(field));
}

template <class T>
ParamToState<T>::ParamToState(gmpi_forms::StateRef<T>& ref, PatchParameter_base* p, int32_t f) : parameter(p), field(f)
{
    ref.attach(&state);
    // Captures this, so the object must stay at one address; the model's map holds it by
    // unique_ptr.
    state.addObserver(
        [this]
        {
            if (!parameter)
                return;
            // Copied first because the announcement below can come back through onField and set
            // the state.
            const T value = state.value;
            parameter->setParameter(field, 0, &value, static_cast<int32_t>(sizeof(T)));
            parameter->notifyFieldChanged(field, 0);
        });
}

template <class T> void ParamToState<T>::onField(int32_t voice, const void* data, int32_t size)
{
    // Only a value of exactly its size is read; anything else leaves the state as it was.
    if (voice != 0 || !data || size != static_cast<int32_t>(sizeof(T)))
        return;
    T value;
    std::memcpy(&value, data, sizeof(T));
    state.set(value);
}

// The member definitions are in this source file, so other files can link only against these two
// types.
template class ParamToState<int>;
template class ParamToState<bool>;

void MidiAutomationToString::onField(int32_t voice, const void* data, int32_t size)
{
    if (voice != 0 || !data || size != 4)
        return;
    int32_t value;
    std::memcpy(&value, data, 4);
    state.set(midiAutomationText(value));
}

PropertiesViewModel::~PropertiesViewModel()
{
    if (patchManager)
        patchManager->removeObserver(this);
    clearMaps();
}

void PropertiesViewModel::notify() const
{
    // Looping over a copy lets an observer join or leave the list while it is being told.
    const auto copy = observers;
    for (auto* o : copy)
        o->markDirty();
}

void PropertiesViewModel::clearMaps()
{
    fieldObservers.clear();
    textStates.clear();
}

void PropertiesViewModel::OnNotify(Notifier* from, int code, void* data)
{
    if (code == notify::goingAway && from)
    {
        from->RemoveListener(this);
        return;
    }
    if (code != notify::currentObject)
        return;
    // The sender must pass the pointer as a CDocOb*, since the cast from void* cannot adjust or
    // check it.
    auto* object = static_cast<CDocOb*>(data);
    if (object == selected)
        return;
    selected = object;
    auto* module = dynamic_cast<CUG*>(object);
    auto* manager = module ? dynamic_cast<CPatchManager*>(module->GetPatchManager()) : nullptr;
    // Modules sharing a patch manager keep the one subscription. A null or non-module selection
    // gives a null manager and only unsubscribes.
    if (manager != patchManager)
    {
        if (patchManager)
            patchManager->removeObserver(this);
        patchManager = manager;
        if (patchManager)
            patchManager->addObserver(this);
    }
    // Set before notifying, because observers drop their views at once and rely on this flag for
    // the rebuild.
    dirty = true;
    notify();
}

std::optional<std::string> PropertiesViewModel::fieldText(PatchParameter_base* parameter, int32_t field)
{
    if (!parameter)
        return std::nullopt;
    return fieldValueText(parameter->getFieldDatatype(field), parameter->getFieldData(field, 0, -1),
                          parameter->getFieldSize(field, 0, -1));
}

int32_t PropertiesViewModel::setParameter(int32_t handle, int32_t field, int32_t voice, int32_t size, const void* data)
{
    const int64_t key = fieldKey(handle, field);
    // The text is read afresh from voice 0 instead of from the passed data, so an announcement for
    // another voice still shows voice 0.
    if (auto it = textStates.find(key); it != textStates.end() && patchManager)
    {
        if (auto text = fieldText(patchManager->GetParameterByHandle(handle), field))
            it->second->set(*text);
    }
    // Other voices' values never reach the voice-0 editors.
    if (auto it = fieldObservers.find(key); it != fieldObservers.end() && voice == 0)
        it->second->onField(voice, data, size);
    return 0;
}

void PropertiesViewModel::bindParameterToTextBox(PatchParameter_base* parameter, int32_t field,
                                                 gmpi_forms::StateRef<std::string>& ref)
{
    auto made = std::make_unique<gmpi_forms::State<std::string>>();
    auto* state = made.get();
    // Replaces an earlier state under the same key, so a field can have only one bound text editor
    // at a time.
    textStates[fieldKey(parameter->getHandle(), field)] = std::move(made);
    ref.attach(state);
    // The state is already in the map, so this announcement can fill it. The write-back observer
    // is added afterwards, so the first fill is not taken for an edit.
    parameter->notifyFieldChanged(field, 0);
    state->addObserver(
        [parameter, field, state]
        {
            const int32_t datatype = parameter->getFieldDatatype(field);
            const auto shown = fieldText(parameter, field);
            if (!shown)
                return; // shown read-only
            const auto* bytes = static_cast<const char*>(parameter->getFieldData(field, 0, -1));
            const int32_t size = parameter->getFieldSize(field, 0, -1);
            const std::string current =
                bytes && size > 0 ? std::string(bytes, static_cast<size_t>(size)) : std::string();
            // Writes only if fieldWriteBack returns bytes; it compares against both the shown text
            // and the raw stored bytes, which are empty when the field has no data.
            if (auto write = fieldWriteBack(datatype, state->value, *shown, current))
                parameter->setField(field, write->data(), static_cast<int32_t>(write->size()), 0, -1);
        });
}
} // namespace wirebench::panels

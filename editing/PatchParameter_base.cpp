/*
 * Holds a parameter's state and its values per voice and program, and offers both as numbered
 * fields of raw bytes. Reads meet in fieldData, whose bytes the typed getters decode according to
 * getFieldDatatype. Writes meet in setField, which checks the byte count, updates the member,
 * messages the engine where needed and tells observers; values take their own path through
 * storeValueBytes. resolveValueSlot picks the program for both directions, with -1 meaning the
 * current one. Until createValueStores has run, value reads come back empty and value writes are
 * dropped. Computed fields share one scratch buffer, so a returned pointer is short-lived.
 */
#include "editing/PatchParameter_base.h"

#include "core/HostControls.h"
#include "core/NumberUtils.h"
#include "core/ParameterFieldType.h"
#include "core/QueClientList.h"
#include "core/RawValue.h"
#include "core/TextEncoding.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/CUG.h"
#include "editing/CPatchManager.h"
#include "moduledb/ParameterDescription.h"

#include <algorithm>
#include <cstring>

namespace
{
// Message ids for sendImmediate. In setField the first carries the four raw bytes of the
// automation number, the second a character count followed by UTF-16 text, and the third a single
// byte.
const int32_t idCCID = fourCharCode("CCID");
const int32_t idCCSX = fourCharCode("CCSX");
const int32_t idGRAB = fourCharCode("GRAB");

// Application notification: the user asked to edit a parameter's MIDI automation.
constexpr int notifyEditAutomation = 73;

// The byte count a field takes when written; -1 for a field of any length.
int32_t fixedFieldSize(int field)
{
    // setField copies one or four bytes from the caller's pointer relying on this check alone, so
    // a field of fixed size added there must be listed here as well. Names, sysex and hint take
    // any length and fall to -1.
    switch (field)
    {
    case FT_IGNORE_PROGRAM_CHANGE:
    case FT_PRIVATE:
    case FT_GRAB:
    case FT_STATEFUL:
        return 1;
    case FT_MENU_SELECTION:
    case FT_AUTOMATION:
    case FT_NORMALIZED:
    case FT_VST_PARAMETER_NUMBER:
    case FT_VST_DISPLAY_TYPE:
    case FT_VST_DISPLAY_MIN:
    case FT_VST_DISPLAY_MAX:
        return 4;
    default:
        return -1;
    }
}
} // namespace

// Gives null for a null object or one of another type, so callers have to test the result.
PatchParameter_base* asPatchParameter(UniqueSnowflake* object)
{
    return dynamic_cast<PatchParameter_base*>(object);
}

PatchParameter_base::PatchParameter_base()
{
    initStates();
}

// The states get their values in the initialiser list, before initStates attaches the observers,
// so building a parameter neither marks the document modified nor touches stores. The value stores
// are not created here.
PatchParameter_base::PatchParameter_base(const ParameterDescription& description, CUG* owner)
    : stateful((description.flags & paramflag::persistent) != 0),
      privateState((description.flags & paramflag::isPrivate) != 0), automation(description.automation),
      name(description.name), module(owner), moduleParamId(description.id),
      isPolyphonic((description.flags & paramflag::isPolyphonic) != 0),
      isPolyphonicGate((description.flags & paramflag::isPolyphonicGate) != 0)
{
    initStates();
}

PatchParameter_base::~PatchParameter_base()
{
    // A parameter that waits in the engine queue's list leaves it before it goes.
    if (inList && waitingList_)
        waitingList_->remove(this);
    // The timer must be stopped while the object is still whole, so that it cannot fire into a
    // destroyed parameter.
    stopTimer();
    while (!valueStores.empty())
        valueStores.pop_back();
}

// The callbacks capture this, so they are valid only for the object at this address. Only
// ignoreProgramChange passes true, because it is the one state that alters how many programs are
// stored.
void PatchParameter_base::initStates()
{
    stateful.addObserver([this] { onStateChanged(false); });
    privateState.addObserver([this] { onStateChanged(false); });
    ignoreProgramChange.addObserver([this] { onStateChanged(true); });
}

void PatchParameter_base::onStateChanged(bool reprogram)
{
    // Without a patch manager there is no document to mark or engine rebuild to request, but the
    // stores below are still resized.
    if (patchManager)
    {
        markDocumentModified();
        if (reprogram)
            if (ApplicationBase* application = getApplication())
                application->RequestDspRebuild();
    }
    if (reprogram)
        updateProgramCount();
}

// ---------------------------------------------------------------------------------------------
// Programs and stores

bool PatchParameter_base::isIgnoringProgramChange() const
{
    // The parameter's own flag is enough; otherwise the container that directly holds its module
    // decides.
    if (ignoreProgramChange.value)
        return true;
    CContainer* container = module ? module->GetParent() : nullptr;
    return container && container->IgnoresProgramChange();
}

// Ignoring parameters keep their value in program 0, so that is their current program whatever the
// manager has selected.
int32_t PatchParameter_base::getCurrentProgram() const
{
    if (isIgnoringProgramChange() || !patchManager)
        return 0;
    return patchManager->GetCurrentProgram();
}

// All stores are built and resized with the same count, so the first one speaks for every voice.
int32_t PatchParameter_base::getProgramCount() const
{
    return valueStores.empty() ? 0 : valueStores.front()->PatchCount();
}

// Gives null for a voice outside the stores, which covers each voice while none have been built.
PatchStorageBase* PatchParameter_base::store(int voice) const
{
    if (voice < 0 || voice >= static_cast<int>(valueStores.size()))
        return nullptr;
    return valueStores[static_cast<size_t>(voice)].get();
}

// The program is changed in place. When program changes are ignored, a request for program 5
// becomes 0; otherwise -1 becomes the current program and other numbers stay as given. The result
// is false when the voice has no store or the program is out of range, and program must not be
// used then.
bool PatchParameter_base::resolveValueSlot(int voice, int& program) const
{
    const PatchStorageBase* s = store(voice);
    if (!s)
        return false;
    if (isIgnoringProgramChange())
        program = 0;
    else if (program == -1)
        program = getCurrentProgram();
    return s->InRange(program);
}

// Existing stores and their values are discarded. A negative count asks for the intended program
// count; importXml passes 1 for a parameter that ignores program changes.
void PatchParameter_base::createValueStores(bool initialise, int32_t count)
{
    valueStores.clear();
    if (count < 0)
        count = getIntendedProgramCount();
    const int voices = isPolyphonic ? polyphonicVoiceCount : 1;
    // The length of the default also sets the slot size of fixed-size storage, and storeValueBytes
    // later refuses a value of any other length.
    const std::string defaultBytes = defaultValueBytes();
    for (int v = 0; v < voices; ++v)
    {
        std::unique_ptr<PatchStorageBase> s;
        if (isVariableSize())
            s = std::make_unique<PatchStorageVariableSize>(count);
        else
            s = std::make_unique<PatchStorageFixedSize>(count, static_cast<int32_t>(defaultBytes.size()));
        if (initialise)
            for (int32_t p = 0; p < count; ++p)
                s->SetValueRaw(defaultBytes.data(), static_cast<int32_t>(defaultBytes.size()), p);
        valueStores.push_back(std::move(s));
    }
}

// Once the stores are resized, the current program may be a different one, for example 0 after
// program changes become ignored, so observers are told the value and its normalized form again.
void PatchParameter_base::updateProgramCount()
{
    if (valueStores.empty())
        return;
    const int32_t count = getIntendedProgramCount();
    for (auto& s : valueStores)
        s->SetPatchCount(count);
    notifyFieldChanged(FT_VALUE, 0);
    notifyFieldChanged(FT_NORMALIZED, 0);
}

// An ignoring parameter reads program 0 before and after the change, so there is nothing to tell.
void PatchParameter_base::onProgramChanged()
{
    if (isIgnoringProgramChange())
        return;
    notifyFieldChanged(FT_VALUE, 0);
    notifyFieldChanged(FT_NORMALIZED, 0);
}

// Copies the current program's value of voice 0 to the programs from first to last, both included.
void PatchParameter_base::copyPatch(int first, int last)
{
    if (isIgnoringProgramChange())
        return;
    int32_t size = 0;
    const PatchStorageBase* s = store(0);
    if (!s)
        return;
    const void* data = s->GetValueRaw(getCurrentProgram(), size);
    if (!data && size != 0)
        return;
    // The bytes are copied out because data points into the same store that the loop writes to.
    const std::string bytes(static_cast<const char*>(data), static_cast<size_t>(std::max(size, 0)));
    // The span is cut to the programs that exist: with 128 programs, -3 to 200 becomes 0 to 127.
    for (int p = std::max(first, 0); p <= last && p < getProgramCount(); ++p)
        setField(FT_VALUE, bytes.data(), static_cast<int32_t>(bytes.size()), 0, p);
}

// Going through setField gives the text the same size check, engine send and notifications as any
// other value write.
void PatchParameter_base::setValueFromText(const std::string& text, int voice, int program)
{
    const std::string raw = textToRawValue(getValueDatatype(), std::string_view(text));
    setField(FT_VALUE, raw.data(), static_cast<int32_t>(raw.size()), voice, program);
}

// ---------------------------------------------------------------------------------------------
// Field reads

FieldData PatchParameter_base::fieldData(int field, int voice, int program) const
{
    // Moves the bytes into the shared scratch member and returns a pointer into it, valid only
    // until the next computed field is read. Two such results cannot be held at once; copy the
    // first, as getFieldBytes does.
    auto computed = [this](std::string bytes) -> FieldData
    {
        scratch = std::move(bytes);
        return {scratch.data(), static_cast<int32_t>(scratch.size())};
    };
    auto flag = [&computed](bool value) { return computed(std::string(1, value ? '\1' : '\0')); };
    auto word = [&computed](const auto& value)
    { return computed(std::string(reinterpret_cast<const char*>(&value), sizeof(value))); };

    switch (field)
    {
    case FT_VALUE:
    {
        // The result points straight into the store rather than at scratch, so it holds only while
        // the stored value is left alone.
        if (!resolveValueSlot(voice, program))
            return {};
        FieldData result;
        result.data = store(voice)->GetValueRaw(program, result.size);
        return result;
    }
    case FT_SHORT_NAME:
        return computed(toUtf16Bytes(name));
    case FT_FULL_NAME:
        return computed(toUtf16Bytes(getFullName()));
    case FT_MENU_ITEMS:
    {
        const int32_t datatype = getValueDatatype();
        if (datatype == 10 || datatype == 13 || datatype == 1)
            return {};
        return computed(toUtf16Bytes(learnMenu));
    }
    case FT_MENU_SELECTION:
        // No choice is stored: setField acts on a menu selection at once, so reading it back gives
        // -1.
        return word(int32_t{-1});
    case FT_IGNORE_PROGRAM_CHANGE:
        return flag(ignoreProgramChange.value);
    case FT_PRIVATE:
        return flag(privateState.value);
    case FT_AUTOMATION:
        return word(automation);
    case FT_AUTOMATION_SYSEX:
        return computed(toUtf16Bytes(sysex));
    case FT_GRAB:
        return flag(grabbed);
    case FT_NORMALIZED:
        // The voice and program asked for play no part here; the arguments are fixed.
        return word(getNormalized(-1, 0));
    case FT_STATEFUL:
        return flag(stateful.value);
    case FT_HINT:
        return computed(hint);
    case FT_HOST_CONTROLLED:
        return flag(hostControl != -1);
    case FT_VST_PARAMETER_NUMBER:
        return word(vstParameterNumber);
    case FT_VST_DISPLAY_TYPE:
        return word(vstDisplayType);
    case FT_VST_DISPLAY_MIN:
        return word(vstDisplayMin);
    case FT_VST_DISPLAY_MAX:
        return word(vstDisplayMax);
    default:
        // Size -1 marks a field this class does not know, as opposed to a known field that is
        // empty.
        return {nullptr, -1};
    }
}

// For a computed field, a following getFieldSize call refills scratch and may invalidate this
// pointer. Ask for the size first, or use getFieldBytes.
const void* PatchParameter_base::getFieldData(int field, int voice, int program) const
{
    return fieldData(field, voice, program).data;
}

int32_t PatchParameter_base::getFieldSize(int field, int voice, int program) const
{
    return fieldData(field, voice, program).size;
}

// Returns a copy, so it outlives later reads. Null data and sizes of 0 or -1 all give an empty
// string.
std::string PatchParameter_base::getFieldBytes(int field, int voice, int program) const
{
    const FieldData d = fieldData(field, voice, program);
    return d.data && d.size > 0 ? std::string(static_cast<const char*>(d.data), static_cast<size_t>(d.size))
                                : std::string();
}

// These numbers must agree with the bytes fieldData produces, since the typed getters pick their
// decoding by them: 1 is UTF-16 text, 4 a one-byte flag, 6 a float, 8 a four-byte integer and 12
// plain bytes. The value and its default follow the parameter's own datatype.
int32_t PatchParameter_base::getFieldDatatype(int field) const
{
    switch (field)
    {
    case FT_VALUE:
    case FT_DEFAULT:
        return getValueDatatype();
    case FT_SHORT_NAME:
    case FT_FULL_NAME:
    case FT_MENU_ITEMS:
    case FT_AUTOMATION_SYSEX:
        return 1;
    case FT_MENU_SELECTION:
    case FT_AUTOMATION:
    case FT_VST_PARAMETER_NUMBER:
    case FT_VST_DISPLAY_TYPE:
        return 8;
    case FT_IGNORE_PROGRAM_CHANGE:
    case FT_PRIVATE:
    case FT_GRAB:
    case FT_STATEFUL:
    case FT_HOST_CONTROLLED:
        return 4;
    case FT_NORMALIZED:
    case FT_VST_DISPLAY_MIN:
    case FT_VST_DISPLAY_MAX:
        return 6;
    case FT_HINT:
        return 12;
    default:
        return -1;
    }
}

// Only floating-point fields are decoded. Integers, flags, missing data and a size that does not
// fit the datatype all give 0.0, so integer fields need getIntValue.
double PatchParameter_base::getNumericValue(int field, int voice, int program) const
{
    const int32_t datatype = getFieldDatatype(field);
    const FieldData d = fieldData(field, voice, isIgnoringProgramChange() ? 0 : program);
    if (!d.data)
        return 0.0;
    if (datatype == 3 && d.size == 8)
    {
        double value = 0.0;
        std::memcpy(&value, d.data, 8);
        return value;
    }
    if ((datatype == 6 || datatype == 5) && d.size == 4)
    {
        float value = 0.0f;
        std::memcpy(&value, d.data, 4);
        return value;
    }
    return 0.0;
}

int32_t PatchParameter_base::getIntValue(int field, int voice, int program) const
{
    const int32_t datatype = getFieldDatatype(field);
    const FieldData d = fieldData(field, voice, isIgnoringProgramChange() ? 0 : program);
    if (!d.data || d.size <= 0)
        return 0;
    // A single byte of whatever datatype is read as a flag, so a stored 7 gives 1.
    if (datatype == 4 || d.size == 1)
        return *static_cast<const uint8_t*>(d.data) != 0 ? 1 : 0;
    if ((datatype == 0 || datatype == 8) && d.size >= 2)
    {
        int32_t value = 0;
        readEnumRawValue(d.data, static_cast<size_t>(d.size), value);
        return value;
    }
    return 0;
}

// The datatype is not checked, so this suits only fields that hold UTF-16 text.
std::wstring PatchParameter_base::getFieldText(int field, int voice, int program) const
{
    const FieldData d = fieldData(field, voice, isIgnoringProgramChange() ? 0 : program);
    if (!d.data || d.size <= 0)
        return {};
    // Rounds down to whole two-byte units: 7 bytes are read as 6, which is 3 units.
    return fromUtf16Bytes(d.data, static_cast<size_t>(d.size / 2) * 2);
}

std::wstring PatchParameter_base::getFullName() const
{
    if (!module)
        return name;
    std::wstring path;
    // Walks outwards and puts each title in front. A parameter Cutoff in Synth inside Main grows
    // from /Synth to /Main/Synth and ends as /Main/Synth/Cutoff. Without a module the bare name is
    // returned, with no slash.
    for (CContainer* c = module->GetParent(); c; c = c->GetParent())
        path = L"/" + c->GetTitle() + path;
    return path + L"/" + name;
}

bool PatchParameter_base::isModuleIncludedInCopy() const
{
    return module && module->IsIncludedInCopy();
}

int32_t PatchParameter_base::getModuleHandle() const
{
    return module ? module->GetHandle() : -1;
}

// Private parameters are ruled out first. A polyphonic parameter of datatype 10 with module id 0
// is accepted before the stateful and host control tests, which the remaining ones must pass.
bool PatchParameter_base::needsHostNumber() const
{
    if (privateState.value)
        return false;
    if (isPolyphonic && getValueDatatype() == 10 && moduleParamId == 0)
        return true;
    return stateful.value && isRegular() && !isPolyphonic && hostControl != 14 && hostControl != 23 &&
           hostControl != 24;
}

// ---------------------------------------------------------------------------------------------
// Field writes

void PatchParameter_base::storeValueBytes(const void* data, int32_t size, int voice, int program)
{
    if (!resolveValueSlot(voice, program))
        return; // a voice or program the parameter does not have
    // A fixed-size value must be exactly as long as the default, so a four-byte parameter refuses
    // eight bytes. Variable-size values may have any length, including zero.
    if (size < 0 || (size > 0 && !data) ||
        (!isVariableSize() && size != static_cast<int32_t>(defaultValueBytes().size())))
        return;

    PatchStorageBase* s = store(voice);
    const int32_t current = getCurrentProgram();
    // Read before observers are told, since one of them could change the state.
    const bool wasStateful = stateful.value;
    if (s->SetValueRaw(data, size, program))
    {
        // The engine takes the current program's value, whichever program changed.
        if (!suppressEngineSend && engineWaitingList() && s->InRange(current))
        {
            s->dirty[static_cast<size_t>(current)] = true;
            requestEngineSend();
        }
        // notifyFieldChanged reads program -1, the current one, so a write to another program has
        // nothing new to show.
        if (program == current)
        {
            notifyFieldChanged(FT_NORMALIZED, voice);
            notifyFieldChanged(FT_VALUE, voice);
        }
        if (wasStateful && patchManager)
        {
            patchManager->SetProgramModified(true);
            markDocumentModified();
        }
    }
    else if (program == current && patchManager)
    {
        // When SetValueRaw returns false, nothing goes to the engine and the document is not
        // marked; the manager's observers still receive the bytes the store holds.
        int32_t storedSize = 0;
        const void* stored = s->GetValueRaw(program, storedSize);
        patchManager->NotifyObservers(this, FT_VALUE, voice, stored, storedSize);
    }
}

void PatchParameter_base::setField(int field, const void* data, int32_t size, int voice, int program)
{
    // Values leave before the size check below because their length depends on the parameter, not
    // on the field number.
    if (field == FT_VALUE)
    {
        storeValueBytes(data, size, voice, program);
        return;
    }
    const int32_t fixed = fixedFieldSize(field);
    if ((fixed >= 0 && size != fixed) || size < 0 || (size > 0 && !data))
        return; // a byte count the field cannot take

    // Taken before the switch, so turning stateful off still marks the document as modified.
    const bool wasStateful = stateful.value;
    // Cleared for menu selection, grab and normalized, which do not themselves edit a saved
    // property.
    bool marksModified = true;
    // memcpy copes with unaligned caller bytes; the size check above guarantees there are four.
    auto int32At = [data]
    {
        int32_t value = 0;
        std::memcpy(&value, data, 4);
        return value;
    };
    auto floatAt = [data]
    {
        float value = 0.0f;
        std::memcpy(&value, data, 4);
        return value;
    };
    const auto* bytes = static_cast<const uint8_t*>(data);

    switch (field)
    {
    case FT_SHORT_NAME:
        name = fromUtf16Bytes(data, static_cast<size_t>(size / 2) * 2);
        notifyFieldChanged(field, voice);
        break;
    case FT_MENU_SELECTION:
    {
        marksModified = false;
        const int32_t choice = int32At();
        if (choice == 1 || choice == 2)
        {
            // Choice 2 stores -1, which both XML forms treat as no automation, and choice 1 stores
            // -2. The nested call sends, notifies and marks the document, so this case does not.
            const int32_t value = choice == 1 ? -2 : -1;
            setField(FT_AUTOMATION, &value, sizeof value, 0, -1);
        }
        else if (choice == 3)
        {
            if (ApplicationBase* application = getApplication())
                application->Notify(notifyEditAutomation, this);
        }
        tellManagerObservers(field, voice, program, data, size);
        break;
    }
    case FT_IGNORE_PROGRAM_CHANGE:
    case FT_PRIVATE:
    case FT_STATEFUL:
    {
        const bool value = bytes[0] != 0;
        // Setting a state runs onStateChanged, so for ignoreProgramChange the stores are already
        // resized when observers are told below.
        if (field == FT_IGNORE_PROGRAM_CHANGE)
            ignoreProgramChange.set(value);
        else if (field == FT_PRIVATE)
            privateState.set(value);
        else
            stateful.set(value);
        notifyFieldChanged(field, 0);
        break;
    }
    case FT_AUTOMATION:
        automation = int32At();
        sendImmediate(idCCID, std::string(static_cast<const char*>(data), 4));
        notifyFieldChanged(field, 0);
        break;
    case FT_AUTOMATION_SYSEX:
    {
        sysex = fromUtf16Bytes(data, static_cast<size_t>(size / 2) * 2);
        // The text is encoded again from the stored string, so the count always matches the units
        // sent. Two characters such as F0 give a count of 2 and a message of 4 + 4 bytes.
        const std::string units = toUtf16Bytes(sysex);
        const auto count = static_cast<int32_t>(units.size() / 2);
        sendImmediate(idCCSX, std::string(reinterpret_cast<const char*>(&count), 4) + units);
        tellManagerObservers(field, voice, program, data, size);
        break;
    }
    case FT_GRAB:
    {
        marksModified = false;
        const bool value = bytes[0] != 0;
        const bool changed = value != grabbed;
        grabbed = value;
        // Observers hear through notifyFieldChanged only of a real change, while the engine
        // message below goes out on every write.
        if (changed)
            notifyFieldChanged(field, 0);
        grabCountdown = 0;
        sendImmediate(idGRAB, std::string(1, value ? '\1' : '\0'));
        tellManagerObservers(field, voice, program, data, size);
        break;
    }
    case FT_NORMALIZED:
        marksModified = false;
        setNormalized(floatAt(), false);
        tellManagerObservers(field, voice, program, data, size);
        break;
    case FT_HINT:
        hint.assign(static_cast<const char*>(data), static_cast<size_t>(size));
        notifyFieldChanged(field, voice);
        break;
    // The conditional picks the member itself, so one assignment serves both fields.
    case FT_VST_PARAMETER_NUMBER:
    case FT_VST_DISPLAY_TYPE:
        (field == FT_VST_PARAMETER_NUMBER ? vstParameterNumber : vstDisplayType) = int32At();
        notifyFieldChanged(field, 0);
        break;
    case FT_VST_DISPLAY_MIN:
    case FT_VST_DISPLAY_MAX:
        (field == FT_VST_DISPLAY_MIN ? vstDisplayMin : vstDisplayMax) = floatAt();
        notifyFieldChanged(field, 0);
        break;
    default:
        // Nothing is stored for other fields here; the bytes are only passed on to the manager's
        // observers.
        tellManagerObservers(field, voice, program, data, size);
        break;
    }
    if (wasStateful && marksModified)
        markDocumentModified();
}

// Works on the current program and returns 0 even when setField turns the data down.
int32_t PatchParameter_base::setParameter(int field, int voice, const void* data, int32_t size)
{
    setField(field, data, size, voice, -1);
    return 0;
}

// Writes aimed at a program other than the current one are not reported.
void PatchParameter_base::tellManagerObservers(int field, int voice, int program, const void* data, int32_t size)
{
    if (patchManager && (program == -1 || program == getCurrentProgram()))
        patchManager->NotifyObservers(this, field, voice, data, size);
}

void PatchParameter_base::markDocumentModified()
{
    if (patchManager)
        patchManager->SetDocumentModified();
}

void PatchParameter_base::notifyFieldChanged(int field, int voice)
{
    // Copied first: an observer that reads another field reuses the scratch buffer.
    const FieldData d = fieldData(field, voice, -1);
    const std::string bytes = d.data && d.size > 0
                                  ? std::string(static_cast<const char*>(d.data), static_cast<size_t>(d.size))
                                  : std::string();
    // Keeps missing data apart from empty data: the first is passed as null, the second as a valid
    // pointer with size 0.
    const void* data = d.data ? bytes.data() : nullptr;
    const int32_t size = d.data ? static_cast<int32_t>(bytes.size()) : 0;
    if (patchManager)
        patchManager->NotifyObservers(this, field, voice, data, size);
    // An observer may remove itself while it is told.
    const std::vector<IPluginGui*> watching = observers;
    // Checking the live list also skips an observer that an earlier one removed during this round.
    // One added meanwhile is first told at the next change.
    for (IPluginGui* observer : watching)
        if (std::find(observers.begin(), observers.end(), observer) != observers.end())
            observer->parameterChanged(GetHandle(), field, voice, data, size);
}

// Removes one entry and ignores an observer that is not in the list.
void PatchParameter_base::removeObserver(IPluginGui* observer)
{
    auto it = std::find(observers.begin(), observers.end(), observer);
    if (it != observers.end())
        observers.erase(it);
}

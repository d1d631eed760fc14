/*
 * Routes values between GUI pins and patch parameters. Binding a parameter field creates a pin and
 * records it twice: bindings_ leads from pin to field for values going to the host, and pinMap_
 * leads from field to pins for changes coming back. The parameter host has to be set before
 * parameters can be looked up, and it calls setParameter because this object registers as its
 * observer.
 */
#include "guimodules/GuiPatchAutomator3.h"

#include <cstring>
#include <new>

GuiPatchAutomator3::GuiPatchAutomator3() : pinMap_(8)
{
    pinMap_.max_load_factor(1.0f);
}

GuiPatchAutomator3::~GuiPatchAutomator3()
{
    // Ends the observation so the host does not call a destroyed object; the host must therefore
    // still exist here.
    if (parameterHost_)
        parameterHost_->removeObserver(this);
}

void* GuiPatchAutomator3::CreateInstance()
{
    auto* made = new (std::nothrow) GuiPatchAutomator3();
    return made ? static_cast<gmpi::IMpUserInterface2B*>(made) : nullptr;
}

size_t GuiPatchAutomator3::KeyHash::operator()(uint64_t key) const
{
    uint64_t hash = 0xcbf29ce484222325ull;
    unsigned char bytes[8];
    std::memcpy(bytes, &key, 8);
    for (unsigned char byte : bytes)
    {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return static_cast<size_t>(hash);
}

uint64_t GuiPatchAutomator3::keyOf(int32_t parameterHandle, int32_t fieldId)
{
    // Handle in the low half, field in the high half: handle 5 and field 2 give
    // 0x0000000200000005. Going through uint32_t stops a negative handle from sign-extending over
    // the field.
    return static_cast<uint64_t>(static_cast<uint32_t>(parameterHandle)) |
           static_cast<uint64_t>(static_cast<uint32_t>(fieldId)) << 32;
}

void GuiPatchAutomator3::setParameterHost(IGuiHost2* host)
{
    parameterHost_ = host;
    if (host)
        host->addObserver(this);
}

int32_t GuiPatchAutomator3::getOrAddParameterPin(int32_t moduleHandle, int32_t parameterId, int32_t fieldId)
{
    int32_t handle = -1;
    // Remembers the last lookup, which helps when several fields of one parameter are bound in a
    // row. A failed lookup is not reused, so it is tried again.
    if (moduleHandle == cachedModuleHandle_ && parameterId == cachedParameterId_ && cachedParameterHandle_ != -1)
    {
        handle = cachedParameterHandle_;
    }
    else if (parameterHost_)
    {
        handle = parameterHost_->getParameterHandle(moduleHandle, parameterId);
        cachedModuleHandle_ = moduleHandle;
        cachedParameterId_ = parameterId;
        cachedParameterHandle_ = handle;
    }
    if (handle == -1)
        return -1;
    const uint64_t key = keyOf(handle, fieldId);
    auto& pins = pinMap_[key];
    // A host control has one pin per field however often it is bound.
    if (parameterId < 0 && !pins.empty())
        return pins.front();
    // The pin id is the index of its binding. Entries are only appended, so ids already given out
    // stay valid.
    const int32_t pin = static_cast<int32_t>(bindings_.size());
    pins.push_back(pin);
    bindings_.push_back({handle, fieldId});
    return pin;
}

int32_t GuiPatchAutomator3::initialize()
{
    const int32_t result = MpGuiBase2::initialize();
    if (parameterHost_)
    {
        // Asks once per bound field, not once per pin, undoing the packing done by keyOf. Fields
        // bound after this call are not covered by it.
        for (const auto& [key, pins] : pinMap_)
            parameterHost_->reportVoiceFields(this, static_cast<int32_t>(key & 0xFFFFFFFFu),
                                              static_cast<int32_t>(key >> 32));
    }
    return result;
}

int32_t GuiPatchAutomator3::setPin(int32_t pinId, int32_t voice, int32_t size, const void* data)
{
    // An id outside the bindings skips the host but still goes to setPinNotify.
    if (parameterHost_ && pinId >= 0 && pinId < static_cast<int32_t>(bindings_.size()))
    {
        const Binding& binding = bindings_[static_cast<size_t>(pinId)];
        parameterHost_->setParameterField(data, size, binding.parameterHandle, binding.fieldId, voice);
    }
    return setPinNotify(pinId, voice, size, data);
}

int32_t GuiPatchAutomator3::setParameter(int32_t parameterHandle, int32_t field, int32_t voice, int32_t size,
                                         const void* data)
{
    const auto found = pinMap_.find(keyOf(parameterHandle, field));
    // A change to a field without pins is ignored and still counts as success.
    if (found == pinMap_.end())
        return 0;
    // Copied: a pin's receiver may bind more pins while the value travels.
    const std::vector<int32_t> pins = found->second;
    for (int32_t pin : pins)
        sendPinToHost(pin, size, data, voice);
    return 0;
}

#pragma once
// The parameter host that a container's patch manager offers to the GUI parts of modules (the
// patch automator, module-SDK controllers, views): fields of patch parameters read and written by
// parameter handle, the parameter behind a module's parameter id or a host control, observers of
// every field change, and a few services of the application. Main thread only.

#include "core/ParameterMetadata.h"

#include <cstdint>

namespace gmpi
{
class IMpUnknown;
}

namespace gmpi::api
{
// Told of every field change of the parameters of the host it is registered with.
class IParameterObserver
{
public:
    virtual ~IParameterObserver() = default;
    virtual int32_t setParameter(int32_t parameterHandle, int32_t field, int32_t voice, int32_t size,
                                 const void* data) = 0;
};
} // namespace gmpi::api

// Walks the parameters that belong to one module (or lie inside it, for a container).
class IGuiHostParameterIterator
{
public:
    virtual int32_t first() = 0;
    virtual int32_t next() = 0;
    virtual int32_t isDone(bool& done) = 0;
    // The handle of the parameter at the cursor; -1 at the end.
    virtual int32_t current(int32_t& parameterHandle) = 0;
    // Deletes the iterator.
    virtual int32_t release() = 0;

protected:
    virtual ~IGuiHostParameterIterator() = default;
};

class IGuiHost2
{
public:
    virtual ~IGuiHost2() = default;

    virtual int32_t addObserver(gmpi::api::IParameterObserver* observer) = 0;
    virtual int32_t removeObserver(gmpi::api::IParameterObserver* observer) = 0;
    // A field of the parameter for the current program; {null, 0} for an unknown handle or voice.
    virtual FieldData getParameterField(int32_t parameterHandle, int32_t field, int32_t voice) = 0;
    virtual void setParameterField(const void* data, int32_t size, int32_t parameterHandle, int32_t field,
                                   int32_t voice) = 0;
    // Calls the observer once for every voice of the field.
    virtual void reportVoiceFields(gmpi::api::IParameterObserver* observer, int32_t parameterHandle, int32_t field) = 0;
    // A message for the engine part of a module; the application's answer (0 sent, -1 not).
    virtual int32_t sendModuleMessage(int32_t moduleHandle, int32_t messageId, int32_t size, const void* bytes) = 0;
    // parameterId >= 0: the module's parameter; below 0: host control -1 - parameterId (made when
    // missing). -1 when there is none.
    virtual int32_t getParameterHandle(int32_t moduleHandle, int32_t parameterId) = 0;
    // -1 (outputs untouched) for an unknown handle, else 0.
    virtual int32_t getParameterModuleAndId(int32_t parameterHandle, int32_t& moduleHandle, int32_t& parameterId) = 0;
    virtual int32_t resolveFilename(const wchar_t* name, int32_t bufferSize, wchar_t* buffer) = 0;
    // The controller the module hosts; the output stays untouched when it hosts none.
    virtual int32_t getModuleController(int32_t moduleHandle, gmpi::IMpUnknown** controller) = 0;
    // Runs the application's timer work once (queues to and from the engine).
    virtual int32_t serviceHostQueues() = 0;
};

// The GUI part of a patch automator: an observer that keeps the host itself, and is told (null)
// when the host goes away.
class IPatchAutomatorGui
{
public:
    virtual ~IPatchAutomatorGui() = default;
    virtual void setParameterHost(IGuiHost2* host) = 0;
    // The pin that shows one field of a module's parameter (parameterId >= 0) or of host control
    // -1 - parameterId (module handle -1); -1 when the host knows no such parameter.
    virtual int32_t getOrAddParameterPin(int32_t /*moduleHandle*/, int32_t /*parameterId*/, int32_t /*fieldId*/)
    {
        return -1;
    }
};

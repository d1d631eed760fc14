/*
 * Lets a test see which controller calls a host made, in what order and with what arguments. Each
 * logged method writes one line through logCall, starting with "sdk3" or "gmpi" and a number that
 * tells the methods apart, and then reports success. The lines of all controllers in one library
 * gather in the shared callLog until testPluginTakeCallLog empties it. Interface queries and
 * reference counting are not logged. Both classes start with one reference and delete themselves
 * at the last release.
 */
#pragma once
// Controllers of the test libraries (sub-type 4): each logs every call its module's host makes.

#include "TestPlugin.h"
#include "interfaces/ControllerInterfaces.h"

namespace testplugin
{
// RefCounted is a private base, so callers reach the count only through addRef and release.
class Sdk3Controller final : public gmpi::IMpController, private RefCounted
{
public:
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        *out = nullptr;
        if (!gmpi::guidEquals(iid, gmpi::iid::IMpController) && !gmpi::guidEquals(iid, gmpi::iid::IMpUnknown))
            return gmpi::result::notSupported;
        *out = static_cast<gmpi::IMpController*>(this);
        addRef();
        return gmpi::result::ok;
    }
    int32_t addRef() override { return addReference(); }
    int32_t release() override { return releaseReference(); }

    int32_t setParameter(int32_t handle, int32_t field, int32_t voice, const void*, int32_t size) override
    {
        // The handle is left out of the line, and of the value only the size is logged; its bytes
        // are never read.
        logCall("sdk3 3 parameter field=%d voice=%d size=%d", field, voice, size);
        (void)handle;
        return gmpi::result::ok;
    }
    int32_t setHost(gmpi::IMpControllerHost* controllerHost) override
    {
        // Kept as a plain pointer without addRef, so this object does not keep the host alive. The
        // handle starts at 0, which is what the line shows when the host is null.
        host = controllerHost;
        int32_t handle = 0;
        if (host)
            host->getHandle(&handle);
        logCall("sdk3 4 host handle=%d", handle);
        return gmpi::result::ok;
    }
    int32_t preSaveState() override
    {
        logCall("sdk3 5");
        return gmpi::result::ok;
    }
    int32_t open() override
    {
        logCall("sdk3 6");
        return gmpi::result::ok;
    }
    int32_t setPinDefault(int32_t kind, int32_t pinId, const char* value) override
    {
        // Passing null to %s is undefined, so a missing default is written as "(null)". logCall
        // cuts a line at 255 characters, which a long default can reach.
        logCall("sdk3 7 kind=%d pin=%d default=%s", kind, pinId, value ? value : "(null)");
        return gmpi::result::ok;
    }
    int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void*) override
    {
        logCall("sdk3 8 pin=%d voice=%d size=%d", pinId, voice, size);
        return gmpi::result::ok;
    }
    int32_t notifyPin(int32_t pinId, int32_t voice) override
    {
        logCall("sdk3 9 pin=%d voice=%d", pinId, voice);
        return gmpi::result::ok;
    }
    // Only logs the call; the object itself goes away through release.
    int32_t onDelete() override
    {
        logCall("sdk3 10");
        return gmpi::result::ok;
    }

    gmpi::IMpControllerHost* host = nullptr;
};

// Unlike Sdk3Controller it is given its handle in initialize and need not ask the host for it.
class GmpiController final : public gmpi::api::IController, private RefCounted
{
public:
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        *out = nullptr;
        if (!gmpi::guidEquals(iid, gmpi::api::IControllerIid) && !gmpi::guidEquals(iid, gmpi::iid::IMpUnknown))
            return gmpi::result::notSupported;
        *out = static_cast<gmpi::api::IController*>(this);
        addRef();
        return gmpi::result::ok;
    }
    int32_t addRef() override { return addReference(); }
    int32_t release() override { return releaseReference(); }

    // Here the size comes before the data pointer, and the parameter id is logged.
    int32_t setParameter(int32_t parameterId, int32_t field, int32_t voice, int32_t size, const void*) override
    {
        logCall("gmpi 3 parameter=%d field=%d voice=%d size=%d", parameterId, field, voice, size);
        return gmpi::result::ok;
    }
    int32_t initialize(gmpi::api::IControllerHost* controllerHost, int32_t handle) override
    {
        host = controllerHost;
        logCall("gmpi 4 handle=%d", handle);
        return gmpi::result::ok;
    }
    int32_t preSaveState() override
    {
        logCall("gmpi 5");
        return gmpi::result::ok;
    }

    // Not reference-counted here, so it is usable only while the host exists.
    gmpi::api::IControllerHost* host = nullptr;
};
} // namespace testplugin

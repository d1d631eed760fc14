#pragma once
// Shared parts of the test module plug-ins: reference-counted objects that
// answer interface queries by id, a count of live objects the tests read, and
// the factory export.

#include "interfaces/IString.h"
#include "interfaces/PluginInterfaces.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#define WB_TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace testplugin
{
inline std::atomic<int32_t>& liveObjects()
{
    static std::atomic<int32_t> count{0};
    return count;
}

// Counted among the library's live objects while it exists.
struct LiveCount
{
    LiveCount() { ++liveObjects(); }
    LiveCount(const LiveCount&) = delete;
    LiveCount& operator=(const LiveCount&) = delete;
    ~LiveCount() { --liveObjects(); }
};

// The calls this library's objects were given, one line each, for the tests to read.
inline std::string& callLog()
{
    static std::string log;
    return log;
}
template <class... Values> void logCall(const char* format, Values... values)
{
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    callLog() += line;
    callLog() += '\n';
}

// Counts references; deletes itself at the last release.
class RefCounted : private LiveCount
{
public:
    RefCounted() = default;
    virtual ~RefCounted() = default;
    int32_t addReference() { return ++references_; }
    int32_t releaseReference()
    {
        const int32_t left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<int32_t> references_{1};
};

template <class Face> const gmpi::MpGuid& faceId();
template <> inline const gmpi::MpGuid& faceId<gmpi::IModuleFactoryUtf8>()
{
    return gmpi::iid::IModuleFactoryUtf8;
}
template <> inline const gmpi::MpGuid& faceId<gmpi::IModuleFactoryWide>()
{
    return gmpi::iid::IModuleFactoryWide;
}
template <> inline const gmpi::MpGuid& faceId<gmpi::IModuleFactoryHosted>()
{
    return gmpi::iid::IModuleFactoryHosted;
}
template <> inline const gmpi::MpGuid& faceId<gmpi::IModuleDescriptionSource>()
{
    return gmpi::iid::IModuleDescriptionSource;
}

// An object with one or more faces; the first also answers the base id.
template <class First, class... Rest> class PluginObject : public First, public Rest..., public RefCounted
{
public:
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        *out = nullptr;
        if (gmpi::guidEquals(iid, gmpi::iid::IMpUnknown))
            *out = static_cast<First*>(this);
        else if (!(offer<First>(iid, out) || ... || offer<Rest>(iid, out)))
            return gmpi::result::notSupported;
        addReference();
        return gmpi::result::ok;
    }
    int32_t addRef() override { return addReference(); }
    int32_t release() override { return releaseReference(); }

private:
    template <class Face> bool offer(const gmpi::MpGuid& iid, void** out)
    {
        if (!gmpi::guidEquals(iid, faceId<Face>()))
            return false;
        *out = static_cast<Face*>(this);
        return true;
    }
};

// A made object: answers only the base interface and the one id it was made as.
class TestObject final : public gmpi::IMpUnknown, public RefCounted
{
public:
    TestObject(const gmpi::MpGuid& kind) : kind_(kind) {}
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        if (gmpi::guidEquals(iid, gmpi::iid::IMpUnknown) || gmpi::guidEquals(iid, kind_))
        {
            *out = static_cast<gmpi::IMpUnknown*>(this);
            addRef();
            return gmpi::result::ok;
        }
        *out = nullptr;
        return gmpi::result::notSupported;
    }
    int32_t addRef() override { return addReference(); }
    int32_t release() override { return releaseReference(); }

private:
    gmpi::MpGuid kind_;
};

inline int32_t sendText(gmpi::IString* receiver, const char* text)
{
    if (!receiver)
        return gmpi::result::fail;
    return receiver->setData(text, static_cast<int32_t>(std::strlen(text)));
}

inline std::string narrow(const char16_t* text)
{
    std::string result;
    for (; text && *text; ++text)
        result += static_cast<char>(*text); // test ids are ASCII
    return result;
}
} // namespace testplugin

// How many plug-in objects (factories included) are alive in this library.
WB_TEST_PLUGIN_EXPORT int32_t testPluginLiveObjects()
{
    return testplugin::liveObjects().load();
}

// The calls logged so far; emptied by each read.
WB_TEST_PLUGIN_EXPORT const char* testPluginTakeCallLog()
{
    static std::string taken;
    taken = std::exchange(testplugin::callLog(), std::string());
    return taken.c_str();
}

// How a plug-in file's factory becomes a host module: an SDK3 object in ug_plugin3 with its host
// set, an older object made twice (the second time by the hosted factory, with the host), a
// processor in ug_gmpi; and the message when the hosted factory fails.

#include "../moduledb/MessageCapture.h"
#include "PluginDoubles.h"
#include "TestModules.h"

#include "core/TextEncoding.h"
#include "engine/ug_gmpi.h"
#include "engine/ug_plugin3.h"
#include "interfaces/PluginInterfaces.h"
#include "moduledb/EngineHooks.h"
#include "moduledb/ModuleRegistration.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

using namespace wbtest;

namespace
{
// The id is what olderType() looks up, and polyphonic="true" is what the UGF_POLYPHONIC check
// below relies on.
const char* const olderTypeXml = R"(<PluginList><Plugin id="Test Older Plugin" name="Older" polyphonic="true">
  <Audio><Pin name="Out" datatype="float" rate="audio" direction="out"/></Audio>
</Plugin></PluginList>)";

Module_Info3_base& olderType()
{
    static std::once_flag once;
    // Registered without a factory function, since each test passes its own Factory to the hook.
    // The cast to a reference throws if the registry holds another kind of entry.
    std::call_once(once, [] { registerPluginXmlAndFactory(0, olderTypeXml, nullptr); });
    return dynamic_cast<Module_Info3_base&>(*ModuleRegistry::instance().findModule(L"Test Older Plugin"));
}

// A DSP object of the older form only.
class OlderPlugin final : public RecordingObject<gmpi::IMpPlugin, OlderPlugin>
{
public:
    // The base class answers this id and IMpUnknown, so a query for IMpPlugin2 fails with -2.
    static constexpr gmpi::MpGuid ownId = gmpi::iid::IMpPlugin;
    int32_t open() override { return 0; }
    int32_t setBuffer(int32_t, float*) override { return 0; }
    void process(int32_t, const gmpi::MpEvent*) override {}
    int32_t receiveMessageFromGui(int32_t, int32_t, const void*) override { return 0; }

    // Set by the hosted creation and left null by make(), which tells the second object from the
    // first.
    gmpi::IMpUnknown* host = nullptr;
    static inline int live = 0;
};

// Selects what the wide and UTF-8 creation calls return; the hosted call ignores it and makes an
// OlderPlugin.
enum class Makes
{
    olderObject,
    newerObject,
    processor,
    nothing,
};

// A factory with the wide and the hosted creation faces, or only the UTF-8 one.
class Factory final : public gmpi::IModuleFactoryWide,
                      public gmpi::IModuleFactoryHosted,
                      public gmpi::IModuleFactoryUtf8
{
public:
    Factory(Makes what, bool wide, bool hostedFails = false) : makes(what), offersWide(wide), fails(hostedFails) {}
    // The faces exclude each other: with offersWide set the UTF-8 id is refused, without it the
    // other two are. Each cast picks the matching base, as the three interfaces sit at different
    // addresses in the object.
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        *out = nullptr;
        if (offersWide && iid == gmpi::iid::IModuleFactoryWide)
            *out = static_cast<gmpi::IModuleFactoryWide*>(this);
        else if (offersWide && iid == gmpi::iid::IModuleFactoryHosted)
            *out = static_cast<gmpi::IModuleFactoryHosted*>(this);
        else if (!offersWide && iid == gmpi::iid::IModuleFactoryUtf8)
            *out = static_cast<gmpi::IModuleFactoryUtf8*>(this);
        else
            return -2;
        return 0;
    }
    // The count is fixed because the factories are local variables of the tests, so a release must
    // not delete them.
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t unusedOperation3() override { return -1; }
    int32_t unusedOperation4() override { return -1; }
    // Returns 0 even when make() gives null, so Makes::nothing stands for a call that succeeds
    // without an object.
    int32_t createInstance(const char16_t* id, int32_t subType, void** object) override
    {
        ++wideCalls;
        lastId = fromUtf16(id);
        lastSubType = subType;
        *object = make();
        return 0;
    }
    int32_t createInstance(const char16_t* id, int32_t, gmpi::IMpUnknown* host, void** object) override
    {
        ++hostedCalls;
        lastId = fromUtf16(id);
        *object = nullptr;
        // Fails before anything is created, so the live count still covers just the object from
        // the wide call.
        if (fails)
            return -1;
        auto* made = new OlderPlugin();
        made->host = host;
        *object = static_cast<gmpi::IMpPlugin*>(made);
        return 0;
    }
    int32_t createInstance(const char* id, int32_t, void** object) override
    {
        ++utf8Calls;
        // Widened so that lastId has the same form whichever face was used.
        lastId = utf8ToWide(id);
        *object = make();
        return 0;
    }
    int32_t getPluginInformation(int32_t, gmpi::IString*) override { return -1; }

    // Each object is cast to its own interface before it becomes a void*, for the reason given at
    // the recorder factories: the receiver has to cast back to that same type.
    void* make()
    {
        switch (makes)
        {
        case Makes::olderObject:
            return static_cast<gmpi::IMpPlugin*>(new OlderPlugin());
        case Makes::newerObject:
            return static_cast<gmpi::IMpPlugin2*>(new RecordingPlugin());
        case Makes::processor:
            return static_cast<gmpi::api::IProcessor*>(new RecordingProcessor());
        case Makes::nothing:
            break;
        }
        return nullptr;
    }

    Makes makes;
    bool offersWide;
    bool fails;
    int wideCalls = 0;
    int hostedCalls = 0;
    int utf8Calls = 0;
    std::wstring lastId;
    // Starts at -1 so that a recorded 0 proves the wide call passed it; the other two calls leave
    // it alone.
    int32_t lastSubType = -1;
};

// Runs the factory through the hosting hook as the older type and takes ownership of the module,
// so the hosted object goes when the result leaves scope. The hook gets the wide face even from a
// factory that offers UTF-8 alone; queryInterface then decides what can be used.
std::unique_ptr<ug_base> host(Factory& factory)
{
    return std::unique_ptr<ug_base>(
        engineHooks().hostPluginFactory(olderType(), static_cast<gmpi::IModuleFactoryWide*>(&factory)));
}
} // namespace

// The wide call makes a first object with no host, then the hosted call makes a second one that
// has it. One call of each and a live count of 1 show that the first was dropped and the second
// kept.
TEST(PluginFactoryHosting, AnOlderObjectIsMadeAgainByTheHostedFactoryWithItsHost)
{
    Factory factory(Makes::olderObject, true);
    {
        std::unique_ptr<ug_base> module = host(factory);
        auto* older = dynamic_cast<ug_plugin3<gmpi::IMpPlugin>*>(module.get());
        ASSERT_NE(older, nullptr);
        EXPECT_EQ(factory.wideCalls, 1);
        EXPECT_EQ(factory.hostedCalls, 1);
        EXPECT_EQ(factory.lastId, L"Test Older Plugin");
        EXPECT_EQ(OlderPlugin::live, 1); // the first one was released
        auto* object = static_cast<OlderPlugin*>(older->plugin);
        // The cast goes through IMpHost because the module has several interface bases, and the
        // address of its IMpUnknown depends on which one is taken.
        EXPECT_EQ(object->host, static_cast<gmpi::IMpUnknown*>(static_cast<gmpi::IMpHost*>(older)));
        EXPECT_EQ(module->moduleType, &olderType());
        EXPECT_EQ(module->flags, static_cast<uint32_t>(olderType().getDspFlags()));
        EXPECT_TRUE(module->flags & UGF_POLYPHONIC);
    }
    // Checked after the block, once the module is destroyed and has released its object.
    EXPECT_EQ(OlderPlugin::live, 0);
}

TEST(PluginFactoryHosting, AFailingHostedFactoryIsReportedAndMakesNoModule)
{
    MessageCapture messages;
    // The last argument makes the hosted call fail after the wide call has already produced an
    // object.
    Factory factory(Makes::olderObject, true, true);
    EXPECT_EQ(host(factory), nullptr);
    // Comparing the whole list also demands that exactly one message was sent.
    EXPECT_EQ(messages.texts(),
              std::vector<std::wstring>{
                  L"Fail to instansiate module audio class (Test Older Plugin). check RegisterPlugin() matches XML "
                  L"file module id"});
    // The object from the wide call must be released on the failing path too.
    EXPECT_EQ(OlderPlugin::live, 0);
}

TEST(PluginFactoryHosting, ANewerObjectGetsTheGmpiHostFaceAndAProcessorItsOwnHost)
{
    {
        Factory factory(Makes::newerObject, true);
        std::unique_ptr<ug_base> module = host(factory);
        RecordingPlugin* plugin = recordingPluginOf(module.get());
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(factory.lastSubType, 0);
        // An object that answers IMpPlugin2 is used as it is, with no second creation.
        EXPECT_EQ(factory.hostedCalls, 0);
        // Both sides are the IGmpiHost base of the module, the pointer that setHost obtained by
        // its query.
        EXPECT_EQ(plugin->gmpiHost, static_cast<gmpi::IGmpiHost*>(dynamic_cast<ug_plugin3Base*>(module.get())));
    }
    EXPECT_EQ(RecordingPlugin::live, 0);
    {
        // With wide set to false the host has to fall back to the UTF-8 face.
        Factory factory(Makes::processor, false);
        std::unique_ptr<ug_base> module = host(factory);
        ASSERT_NE(recordingProcessorOf(module.get()), nullptr);
        EXPECT_EQ(factory.utf8Calls, 1);
        // A recorder starts with one reference, so any taken by queries while hosting must have
        // been given back.
        EXPECT_EQ(recordingProcessorOf(module.get())->references, 1); // the host's own
    }
    EXPECT_EQ(RecordingProcessor::live, 0);
    // A factory that makes nothing gives no module, through either face.
    Factory wideNothing(Makes::nothing, true);
    EXPECT_EQ(host(wideNothing), nullptr);
    // A null object from the wide call ends the attempt before the hosted factory is tried.
    EXPECT_EQ(wideNothing.hostedCalls, 0);
    Factory utf8Nothing(Makes::nothing, false);
    EXPECT_EQ(host(utf8Nothing), nullptr);
}

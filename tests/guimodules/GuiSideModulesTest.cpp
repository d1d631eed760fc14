// The GUI halves built into the program: the patch automator's pins, the patch point's socket,
// the CPU meter, the cable notifier and its blob pin.

#include "drawing/Factory.h"
#include "drawing/legacy/DeviceContextLegacyAdapter.h"
#include "drawing/legacy/GmpiToSDK3Factory.h"
#include "guimodules/CpuMeterGui.h"
#include "guimodules/GuiPatchAutomator3.h"
#include "guimodules/PatchCableChangeNotifier.h"
#include "guimodules/PatchPointsGui.h"
#include "moduledb/ModuleRegistry.h"
#include "support/RecordingDeviceContext.h"
#include "views/ModuleView.h"
#include "views/ViewBase.h"
#include "views/guihost/Sdk3Helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// A parameter host: module parameter (module, id) has handle module * 100 + id; host control
// PatchCables (id -50) handle 49; anything with module 9 is unknown.
class FakeParameterHost final : public IGuiHost2
{
public:
    int32_t addObserver(gmpi::api::IParameterObserver* observer) override
    {
        // The pointer is kept without a reference, so an observer must remove itself before it is
        // destroyed.
        observers.push_back(observer);
        return 0;
    }
    int32_t removeObserver(gmpi::api::IParameterObserver* observer) override
    {
        // Removes each entry equal to the observer; one that was never added leaves the list as it
        // is.
        observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
        return 0;
    }
    FieldData getParameterField(int32_t, int32_t, int32_t) override { return {}; }
    void setParameterField(const void* data, int32_t size, int32_t parameterHandle, int32_t field,
                           int32_t voice) override
    {
        // The bytes are copied with their size, so zero bytes inside a value are kept and the
        // caller's buffer may go away afterwards.
        sets.push_back({parameterHandle, field, voice, std::string(static_cast<const char*>(data), size)});
    }
    void reportVoiceFields(gmpi::api::IParameterObserver* observer, int32_t parameterHandle, int32_t field) override
    {
        // Calls straight back into the observer before returning, with one 4-byte value for voice
        // 0. The value is on the stack, so the observer must copy it during the call.
        const float value = 0.25f;
        observer->setParameter(parameterHandle, field, 0, 4, &value);
    }
    int32_t sendModuleMessage(int32_t, int32_t, int32_t, const void*) override { return -1; }
    int32_t getParameterHandle(int32_t moduleHandle, int32_t parameterId) override
    {
        // Counted before any test on the arguments, so failed look-ups count too. For example
        // module 3 with parameter 1 gives 301, and module 4 with parameter 1 gives 401.
        ++handleLookups;
        if (moduleHandle == 9)
            return -1;
        if (parameterId == -50)
            return 49;
        return moduleHandle * 100 + parameterId;
    }
    int32_t getParameterModuleAndId(int32_t, int32_t&, int32_t&) override { return -1; }
    int32_t resolveFilename(const wchar_t*, int32_t, wchar_t*) override { return -1; }
    int32_t getModuleController(int32_t, gmpi::IMpUnknown**) override { return -1; }
    int32_t serviceHostQueues() override { return 0; }

    struct Set
    {
        int32_t handle, field, voice;
        std::string bytes;
    };
    std::vector<gmpi::api::IParameterObserver*> observers;
    std::vector<Set> sets;
    int handleLookups = 0;
};

// The pin face of a GUI host: records what the GUI sends on its pins; handle 0.
class PinRecorder final : public gmpi::IMpUserInterfaceHost2
{
public:
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        *out = nullptr;
        // Answers to two interface ids and gives -2 with a null pointer for the rest, so a GUI
        // that asks for a richer host is turned down here.
        if (!(iid == gmpi::iid::IMpUserInterfaceHost2) && !(iid == gmpi::iid::IMpUnknown))
            return -2;
        *out = static_cast<gmpi::IMpUserInterfaceHost2*>(this);
        return 0;
    }
    // The recorder lives on the test's stack, so references are not counted and release never
    // deletes it.
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice) override
    {
        float value = 0.0f;
        // Copies at most 4 bytes into a zeroed float, so a shorter value leaves the remaining
        // bytes zero and a longer one is cut off.
        std::memcpy(&value, data, std::min(size, 4));
        sent.push_back({pinId, voice, value});
        return 0;
    }
    int32_t createPinIterator(gmpi::IMpPinIterator**) override { return -1; }
    int32_t getHandle(int32_t* handle) override
    {
        *handle = moduleHandle;
        return 0;
    }
    int32_t sendMessageToAudio(int32_t, int32_t, const void*) override { return -1; }
    int32_t clearResourceUris() override { return -1; }
    int32_t registerResourceUri(const char*, const char*, gmpi::IString*) override { return -1; }
    int32_t openUri(const char*, gmpi::IProtectedFile2**) override { return -1; }
    int32_t findResourceUri(const char*, const char*, gmpi::IString*) override { return -1; }
    int32_t reservedOperation11() override { return -1; }

    struct Sent
    {
        int32_t pin, voice;
        float value;
        // Compares pin, voice and value, which lets a test check a whole list of sends, order
        // included, in one go.
        bool operator==(const Sent&) const = default;
    };
    std::vector<Sent> sent;
    int32_t moduleHandle = 0;
};

template <class Gui> Gui* made(SdkFactory factory)
{
    // Goes to the interface first and only then down to Gui. A static_cast checks nothing at run
    // time, so the caller must name the class that the factory really makes.
    return static_cast<Gui*>(static_cast<gmpi::IMpUserInterface2B*>(factory()));
}

// The GUI object the registry makes for a type.
template <class Gui> Gui* madeFor(const wchar_t* id)
{
    Module_Info* record = ModuleRegistry::instance().findModule(id);
    // Gives null for an id that is not registered as well as for a type that makes no GUI object,
    // so callers check for null before use. The void pointer is read as the interface first, since
    // the address of a base may differ from that of the whole object.
    void* object = record ? record->createInstance(subtype::gui, true) : nullptr;
    return object ? static_cast<Gui*>(static_cast<gmpi::IMpUserInterface2B*>(object)) : nullptr;
}
} // namespace

TEST(GuiPatchAutomator, AHostControlBoundTwiceHasOnePinAndAFieldBoundTwiceHasTwo)
{
    FakeParameterHost host;
    PinRecorder pins;
    auto* automator = made<GuiPatchAutomator3>(&GuiPatchAutomator3::CreateInstance);
    automator->setHost(&pins);
    automator->setParameterHost(&host);
    // Setting the parameter host is enough to register the automator as an observer, before any
    // pin exists.
    ASSERT_EQ(host.observers.size(), 1u);

    // Pins are numbered from 0 in the order they are added. The host control (handle 49) returns
    // its first pin again, while handle 301 field 0 gets pins 1 and 2, and field 2 gets pin 3. The
    // unknown module returns -1 and adds nothing, so the count ends at 4.
    EXPECT_EQ(automator->getOrAddParameterPin(-1, -50, 0), 0);
    EXPECT_EQ(automator->getOrAddParameterPin(-1, -50, 0), 0);
    EXPECT_EQ(automator->getOrAddParameterPin(3, 1, 0), 1);
    EXPECT_EQ(automator->getOrAddParameterPin(3, 1, 0), 2);  // a second control of the same field
    EXPECT_EQ(automator->getOrAddParameterPin(3, 1, 2), 3);  // another field
    EXPECT_EQ(automator->getOrAddParameterPin(9, 1, 0), -1); // unknown to the host
    EXPECT_EQ(automator->pinCount(), 4);

    // The initial report reaches both pins of the field bound twice.
    automator->initialize();
    std::vector<int32_t> reported;
    for (const auto& sent : pins.sent)
        reported.push_back(sent.pin);
    // Sorted because the order of the first reports is not part of the check. Each pin must appear
    // exactly once, so a field with two pins must not be reported twice over.
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<int32_t>{0, 1, 2, 3}));

    // A later host value reaches every pin of its field, and no other.
    pins.sent.clear();
    const float value = 0.75f;
    // The arguments are handle, field, voice, size and data. Handle 301 with field 0 matches pins
    // 1 and 2, which get voice 2; pin 3 has the same handle but field 2 and stays silent. Handle
    // 555 has no pin, and the call still returns 0.
    EXPECT_EQ(automator->setParameter(301, 0, 2, 4, &value), 0);
    EXPECT_EQ(pins.sent, (std::vector<PinRecorder::Sent>{{1, 2, 0.75f}, {2, 2, 0.75f}}));
    pins.sent.clear();
    EXPECT_EQ(automator->setParameter(555, 0, 0, 4, &value), 0);
    EXPECT_TRUE(pins.sent.empty());

    // A value set on a pin goes to its field.
    const float knob = 0.5f;
    automator->setPin(2, 1, 4, &knob);
    // The list of sets has not been cleared since the start, so a size of 1 also shows that the
    // values sent by the host earlier were not written back to it.
    ASSERT_EQ(host.sets.size(), 1u);
    EXPECT_EQ(host.sets[0].handle, 301);
    EXPECT_EQ(host.sets[0].field, 0);
    EXPECT_EQ(host.sets[0].voice, 1);

    // Releasing the automator must take it off the observer list while the host still exists.
    automator->release();
    EXPECT_TRUE(host.observers.empty());
}

TEST(GuiPatchAutomator, TheLastHandleLookUpIsCached)
{
    FakeParameterHost host;
    auto* automator = made<GuiPatchAutomator3>(&GuiPatchAutomator3::CreateInstance);
    automator->setParameterHost(&host);
    automator->getOrAddParameterPin(3, 1, 0);
    // The field is not part of a handle look-up, so the same module and parameter with another
    // field needs no new call. Changing the module to 4 does need one.
    automator->getOrAddParameterPin(3, 1, 2);
    EXPECT_EQ(host.handleLookups, 1);
    automator->getOrAddParameterPin(4, 1, 0);
    EXPECT_EQ(host.handleLookups, 2);
    // Detaches the automator from the host before it is released.
    automator->setParameterHost(nullptr);
    automator->release();
}

TEST(PatchPointGui, TheSocketIsTwentyDipsAndHitsInsideItsDisc)
{
    auto* socket = madeFor<PatchPointsGui>(L"WB Patch Point out");
    ASSERT_NE(socket, nullptr);
    gmpi::drawing::Size desired{};
    // The wanted size is 20 by 20 whatever is offered, here more width and less height than that.
    socket->measure({300, 7}, &desired);
    EXPECT_EQ(desired.width, 20.0f);
    EXPECT_EQ(desired.height, 20.0f);
    struct Case
    {
        gmpi::drawing::Point point;
        int32_t hit;
    };
    // The disc has its centre at (10, 10) and radius 9, edge included. (10, 19) and (1, 10) are
    // exactly 9 away and hit; 9.01 and 9.1 miss. (17, 17) is inside the 20 by 20 square but about
    // 9.9 from the centre, so it misses.
    for (const Case c : {Case{{10, 10}, 1}, Case{{10, 19}, 1}, Case{{1, 10}, 1}, Case{{10, 19.01f}, 0},
                         Case{{0.9f, 10}, 0}, Case{{17, 17}, 0}})
        EXPECT_EQ(socket->hitTest(c.point), c.hit) << c.point.x << "," << c.point.y;
    socket->release();
    // The in-socket is its own class with the same behaviour.
    auto* in = madeFor<PatchPointsGui>(L"WB Patch Point in");
    ASSERT_NE(in, nullptr);
    EXPECT_NE(dynamic_cast<PatchPointsGuiIn*>(in), nullptr);
    EXPECT_EQ(in->hitTest({10, 1}), 1);
    in->release();
}

namespace
{
// Draws an older-family GUI into a recording context over a CPU target at 4x, and reads pixels.
struct Picture
{
    gmpi::directx::Factory factory;
    // Built from the address of factory, so factory must stay declared above it: members are made
    // in order of declaration and destroyed in reverse.
    wb::GmpiToSDK3Factory older{&factory};
    gmpi::drawing::api::IBitmapRenderTarget* target = nullptr;
    std::vector<std::string> calls;

    // Returns void because the ASSERT macros need that. A failed one leaves only this method, not
    // the test that called it.
    void draw(gmpi_gui_api::IMpGraphics& gui, uint32_t width, uint32_t height)
    {
        // 384 is 4 times 96 dots per inch, so drawing coordinates stay in DIPs while each DIP
        // covers 4 by 4 pixels.
        ASSERT_EQ(factory.createCpuRenderTarget({width * 4, height * 4}, 4, &target, 384.0f), 0);
        target->beginDraw();
        {
            wbtest::RecordingDeviceContext recorder(target);
            DeviceContextLegacyAdapter adapter(&recorder, &older);
            gmpi::IMpUnknown* context = nullptr;
            ASSERT_EQ(adapter.queryInterface(&GmpiDrawing_API::SE_IID_DEVICECONTEXT_MPGUI,
                                             reinterpret_cast<void**>(&context)),
                      0);
            EXPECT_EQ(gui.OnRender(context), 0);
            context->release();
            // Copied out here because the recorder ends with this block, before the drawing on the
            // target is closed.
            calls = recorder.calls();
        }
        target->endDraw();
    }
    // The 8-bit premultiplied pixel at a DIP position (B, G, R, A).
    std::vector<int> pixel(float x, float y)
    {
        gmpi::drawing::api::IBitmap* bitmap = nullptr;
        target->getBitmap(&bitmap);
        gmpi::drawing::api::IBitmapPixels* pixels = nullptr;
        bitmap->lockPixels(&pixels, 0);
        uint8_t* address = nullptr;
        int32_t stride = 0;
        pixels->getAddress(&address);
        pixels->getBytesPerRow(&stride);
        // The scaling comes before the cut to a whole number, so parts of a DIP count: (10, 18.9)
        // is column 40, byte 160, of row 75. The stride is used for rows because they may be
        // longer than their pixels.
        const uint8_t* p = address + static_cast<int>(y * 4) * stride + static_cast<int>(x * 4) * 4;
        // The four bytes are copied before the lock is released, as the address is not to be used
        // after that.
        std::vector<int> bgra{p[0], p[1], p[2], p[3]};
        pixels->release();
        bitmap->release();
        return bgra;
    }
    ~Picture()
    {
        if (target)
            target->release();
    }
    bool called(const std::string& prefix) const
    {
        // Searching backwards from position 0 can only match at the start, so this is a
        // starts-with test. The prefixes end in a space or bracket, so that a width of 1 does not
        // match 1.5 or 10.
        return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }
};
} // namespace

TEST(PatchPointGui, DrawsAWhiteDiscWithABlackHoleAndAHexagon)
{
    PinRecorder host;
    auto* socket = made<PatchPointsGui>(&PatchPointsGui::CreateInstance);
    // The drawing depends on the module handle, which the recorder gives as 0.
    socket->setHost(&host);
    Picture picture;
    picture.draw(*socket, 20, 20);
    EXPECT_EQ(picture.pixel(10, 10), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(picture.pixel(16, 10), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_TRUE(picture.called("drawGeometry("));
    EXPECT_TRUE(picture.called("drawEllipse(10,10,9.5,9.5,1 "));
    // At handle 0 a vertex lies straight below the centre, at (10, 19): on the hexagon's grey edge.
    const auto vertex = picture.pixel(10, 18.9f);
    // Index 2 is the red byte; a plain white disc would give 255 here.
    EXPECT_LT(vertex[2], 250);
    socket->release();
}

TEST(CpuMeterGui, DrawsAnEmptyBarAndZero)
{
    auto* meter = madeFor<CpuMeterGui>(L"WB CPU Meter");
    ASSERT_NE(meter, nullptr);
    // The meter is given its rectangle before drawing, and the numbers expected below follow from
    // it.
    meter->arrange({0, 0, 40, 60});
    Picture picture;
    picture.draw(*meter, 40, 60);
    // Top and bottom are both 60, so the bar has no height at a reading of zero. The text box is
    // 10000 wide and high from (10, 40), far larger than the meter, so the clip is what keeps the
    // text within 40 by 60.
    EXPECT_TRUE(picture.called("fillRectangle(0,60,40,60 ")) << testing::PrintToString(picture.calls);
    EXPECT_TRUE(picture.called("drawTextU(\"0.0\" format 10,40,10010,10040 ")) << testing::PrintToString(picture.calls);
    EXPECT_TRUE(picture.called("pushAxisAlignedClip(0,0,40,60)"));
    meter->release();
}

namespace
{
class CableListView final : public WB2::ViewBase
{
public:
    CableListView() : ViewBase(100, 100) {}
    void buildModules(const Json::Value&, WB2::ChildMap&) override {}
    int getViewType() override { return 128; }
    std::string getSkinName() override { return "default"; }
    int32_t startCableDrag(WB2::ModuleView*, int32_t, WB2::Point, WB2::Point) override { return 0; }
    int viewType() const override { return 128; }
    void refresh(const Json::Value&, std::map<int32_t, WB2::IPresentedChild*>&) override {}
    void setChildBounds(int32_t, const WB2::RectF&) override {}
    void setLineNodes(int32_t, const std::vector<DocPointF>&) override {}
    void setChildSelected(int32_t, bool) override {}
    void removeChild(int32_t) override {}
    void setLineHighlight(int32_t, int) override {}
    void sendToModuleGui(void*) override {}
    void closeNativeDialog() override {}
    void unload() override {}
    void updateConnectors() override {}
    void closeModulePicker() override {}
    void invalidateViewRect(const WB2::RectF&) override {}
    WB2::IPresenter* viewPresenter() override { return nullptr; }
    void onPatchCablesChanged(const char* bytes, int32_t length) override
    {
        // A string cannot be built from a null pointer, so a null list is read from "" instead.
        // The length, not a terminator, ends the bytes.
        lists.emplace_back(bytes ? bytes : "", static_cast<std::size_t>(length));
    }
    std::vector<std::string> lists;
};

class PlainModuleView final : public WB2::ModuleView
{
public:
    using ModuleView::ModuleView;
    WB2::Size measure(WB2::Size available) override { return available; }
    void render(gmpi::drawing::api::IDeviceContext*) override {}
    bool isRackModule() override { return false; }
};
} // namespace

TEST(PatchCableChangeNotifier, HandsEveryChangedListToTheViewOfAnOlderFamilyHostOnly)
{
    // The module view points to this view and the helper to the module view, so they are declared
    // in this order and destroyed in reverse.
    CableListView view;
    PlainModuleView moduleView(L"WB PatchCableChangeNotifier", &view, 7);
    WB2::Sdk3Helper helper(&moduleView);
    auto* notifier = madeFor<PatchCableChangeNotifier>(L"WB PatchCableChangeNotifier");
    ASSERT_NE(notifier, nullptr);
    notifier->setHost(static_cast<gmpi::IMpUserInterfaceHost2*>(&helper));
    for (const std::string& list : {std::string("abc"), std::string("abc"), std::string("xy"), std::string()})
    {
        // setPin stores the list and notifyPin passes it on, so both are needed in this order. The
        // repeated "abc" must arrive twice, as notices are not filtered by value.
        notifier->setPin(0, 0, static_cast<int32_t>(list.size()), list.data());
        notifier->notifyPin(0, 0);
    }
    // Each notice passes on the pin's current list; an empty list after a full one is a change too.
    EXPECT_EQ(view.lists, (std::vector<std::string>{"abc", "abc", "xy", ""}));
    notifier->release();

    // Another host: nothing happens.
    PinRecorder other;
    // PinRecorder has no view behind it, so the count must stay at the 4 lists received above.
    auto* second = made<PatchCableChangeNotifier>(&PatchCableChangeNotifier::CreateInstance);
    second->setHost(&other);
    second->setPin(0, 0, 3, "abc");
    second->notifyPin(0, 0);
    EXPECT_EQ(view.lists.size(), 4u);
    second->release();
}

TEST(MpGuiBlobPinEmpty, AnEmptyValueAfterAFullOneIsAChange)
{
    MpGuiPin<MpBlob> pin;
    // The result tells whether the value changed. A new pin is already empty, so setting it empty
    // changes nothing.
    EXPECT_FALSE(pin.setValueRaw(0, 0, nullptr));
    EXPECT_TRUE(pin.setValueRaw(0, 2, "ab"));
    EXPECT_TRUE(pin.setValueRaw(0, 0, nullptr));
    EXPECT_EQ(pin.getValueSize(), 0);
    // A negative size, or a null pointer with a size above 0, is no valid value and must report no
    // change.
    EXPECT_FALSE(pin.setValueRaw(0, -1, "ab"));
    EXPECT_FALSE(pin.setValueRaw(0, 3, nullptr));
}

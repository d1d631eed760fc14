// What a parameter sends the engine and takes from it: the "ppc" value message of its changed
// voices, messages written at once, values arriving from the engine, and the waiting list.

#include "ParameterTestSupport.h"

#include "core/NumberUtils.h"
#include "core/ParameterFieldType.h"
#include "core/TextEncoding.h"
#include "editing/PatchParameter.h"
#include "support/MemoryInputStream.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace paramtest;

namespace
{
// Checks the bytes that pass between a parameter and the engine, in both directions. Setting a
// value puts the parameter on a waiting list, and application.service() later turns that into
// queued messages; automation, grab and enum-list fields are queued at once. The helper sent()
// runs the service, reads the queue and empties it, so each call reports only what came since the
// last. Engine values travel the other way as byte streams handed to OnUiMsg.
constexpr int32_t idPpc = 0x70706300;

struct EngineLink : ::testing::Test
{
    CPatchManager& manager() { return fx.manager(); }
    std::vector<Message> sent()
    {
        // Must run before the queue is read: until then a changed value is only waiting.
        fx.application.service();
        auto messages = messagesOf(fx.application.queue);
        fx.application.queue.bytes.clear();
        fx.application.queue.published = 0;
        return messages;
    }
    // What went out for one handle ("Presets/ProgramModified" follows every stateful change).
    std::vector<Message> sentFor(int32_t handle)
    {
        // sent() empties the whole queue, so messages for other handles are dropped here and
        // cannot be fetched by a second call.
        std::vector<Message> messages;
        for (Message& m : sent())
            if (m.handle == handle)
                messages.push_back(std::move(m));
        return messages;
    }
    // A parameter of the master's manager made like a module's.
    template <class P> P* made(uint8_t datatype, int32_t flags = paramflag::persistent)
    {
        // The caller must pair the datatype with P, as the tests do: 8 with the int class, 6 with
        // float, 12 with the 8-bit filename, 1 with text and 0 with enum.
        ParameterDescription d;
        d.datatype = datatype;
        d.flags = flags;
        d.name = L"P";
        auto* p = new P(d, nullptr);
        p->isPolyphonic = (flags & paramflag::isPolyphonic) != 0;
        p->setIgnoreProgramChange(false);
        p->createValueStores(true, -1);
        // The handle has to exist before a message is built, since it is the first word of each
        // one.
        fx.document->GetHandles().RegisterWithNewHandle(p, false);
        manager().AddParameter(p);
        return p;
    }

    ParameterFixture fx;
};

std::string le(int32_t v)
{
    return bytesOf(v);
}
} // namespace

TEST_F(EngineLink, ValueMessageOfAPlainInt)
{
    auto* p = made<PatchParameterInt>(8);
    // The arguments are value, voice and program; a program of -1 means the current one.
    p->setValue(7, 0, -1);
    fx.application.service();
    // Handle, id, payload length 4, then the value 7. The id's bytes appear lowest first: 0, c, p,
    // p. The explicit lengths are needed because a plain C string would stop at the first zero
    // byte. With a single voice, no voice number is sent.
    const std::string expected = le(p->GetHandle()) + std::string("\x00\x63\x70\x70", 4) +
                                 std::string("\x04\x00\x00\x00", 4) + std::string("\x07\x00\x00\x00", 4);
    // The parameter's message comes first; "Presets/ProgramModified" follows.
    EXPECT_EQ(fx.application.queue.bytes.substr(0, expected.size()), expected);
}

TEST_F(EngineLink, ValueMessageOfAPolyphonicFloat)
{
    auto* p = made<PatchParameterFloat>(6, paramflag::persistent | paramflag::isPolyphonic);
    p->setValue(0.5f, 3, -1);
    p->setValue(0.25f, 7, -1);
    const auto messages = sentFor(p->GetHandle());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, idPpc);
    // Only the voices that changed are listed, each as number and value, and -1 ends the list: two
    // pairs of 8 bytes and a last 4 make 20. Both writes share one message because they were made
    // before the service ran.
    EXPECT_EQ(messages[0].payload, le(3) + bytesOf(0.5f) + le(7) + bytesOf(0.25f) + le(-1));
    EXPECT_EQ(messages[0].payload.size(), 20u);
}

TEST_F(EngineLink, ValueMessageOfAText)
{
    auto* p = made<PatchParameterFilename8>(12);
    p->setValue("abc", 0, -1);
    const auto messages = sentFor(p->GetHandle());
    ASSERT_EQ(messages.size(), 1u);
    // A single-voice text has its byte count in front, here 3, and no voice number.
    EXPECT_EQ(messages[0].payload, le(3) + "abc");
}

TEST_F(EngineLink, ATextLongerThanTheRingArrivesWhole)
{
    // The payload comes to 78376 bytes, about nineteen times this capacity, so it cannot go out in
    // one piece.
    fx.application.queue.capacity = 4096;
    auto* p = made<PatchParameterText>(1, paramflag::persistent | paramflag::isPolyphonic);
    const std::wstring long_(300, L'x');
    std::string expected;
    for (int voice = 0; voice < 128; ++voice)
    {
        // The voice number at the end makes each text different, so a lost or swapped piece shows
        // in the comparison.
        p->setValue(long_ + std::to_wstring(voice), voice, -1);
        const std::string units = toUtf16Bytes(long_ + std::to_wstring(voice));
        expected += le(voice) + le(static_cast<int32_t>(units.size())) + units;
    }
    expected += le(-1);

    // The queue is read and emptied between services, as the engine would.
    std::string assembled;
    int32_t announced = -1;
    // The limit makes a transfer that never finishes fail the checks below instead of hanging the
    // test.
    for (int turn = 0; turn < 1000; ++turn)
    {
        for (const Message& m : sent())
        {
            // MPAR announces the total length and starts the assembly afresh; the MPCK payloads
            // are then joined in the order they arrive.
            if (m.id == fourCharCode("MPAR"))
            {
                std::memcpy(&announced, m.payload.data(), 4);
                assembled.clear();
            }
            else if (m.id == fourCharCode("MPCK"))
                assembled += m.payload;
            else if (m.handle == p->GetHandle())
                ADD_FAILURE() << "a message of " << m.payload.size() << " bytes in one piece";
        }
        // The announced test keeps the loop from ending before the transfer has begun. The other
        // two make sure that neither a waiting parameter nor a half-sent message remains.
        if (fx.application.waiting.empty() && !fx.application.waiting.sendingLongMessage() && announced >= 0)
            break;
    }
    ASSERT_EQ(announced, static_cast<int32_t>(assembled.size()));
    ASSERT_GE(assembled.size(), 12u);
    int32_t header[3];
    std::memcpy(header, assembled.data(), 12);
    EXPECT_EQ(header[0], p->GetHandle());
    EXPECT_EQ(header[1], idPpc);
    // The length inside the assembled message leaves out its 12-byte header, while the announced
    // length includes it.
    EXPECT_EQ(header[2], static_cast<int32_t>(assembled.size()) - 12);
    EXPECT_EQ(assembled.substr(12), expected);
}

TEST_F(EngineLink, AnUnchangedValueQueuesNothingAndChangesNothing)
{
    auto* p = made<PatchParameterInt>(8);
    p->setValue(4, 0, -1);
    // Throws away the message of the first write, so that the next call can only show one caused
    // by the repeat.
    sent();
    // The first write marked the document modified; without this reset the check below could not
    // tell the two writes apart.
    fx.document->SetModified(false);
    RecordingObserver observer;
    manager().addObserver(&observer);
    p->setValue(4, 0, -1);
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(fx.document->IsModified());
    // The manager's observers still hear the write to the current program.
    ASSERT_EQ(observer.calls.size(), 1u);
    EXPECT_EQ(observer.calls[0].field, FT_VALUE);
    // The observer is a local of this test, so it is taken out of the manager before it goes out
    // of scope.
    manager().removeObserver(&observer);

    p->setValue(5, 0, -1);
    EXPECT_TRUE(fx.document->IsModified());
}

TEST_F(EngineLink, AnotherProgramSendsTheCurrentValue)
{
    auto* p = made<PatchParameterInt>(8);
    p->setValue(1, 0, 0);
    sent();
    RecordingObserver observer;
    manager().addObserver(&observer);
    p->setValue(9, 0, 5);
    // Looks only for this parameter's handle, because observers may hear of other parameters that
    // follow a change.
    EXPECT_TRUE(std::none_of(observer.calls.begin(), observer.calls.end(),
                             [p](const RecordingObserver::Call& c) { return c.handle == p->GetHandle(); }));
    const auto messages = sentFor(p->GetHandle());
    ASSERT_EQ(messages.size(), 1u);
    // The write to program 5 still causes a message, but it carries the current program's 1, not
    // the 9 just stored.
    EXPECT_EQ(messages[0].payload, le(1));
    manager().removeObserver(&observer);
}

TEST_F(EngineLink, ValuesFromTheEngineAreNotSentBack)
{
    auto* p = made<PatchParameterFloat>(6);
    // Incoming values have one leading byte, then voice and value pairs ended by -1. The voice is
    // present even for a single-voice parameter, unlike in the outgoing message.
    wbtest::MemoryInputStream stream(std::string("\x00", 1) + le(0) + bytesOf(3.5f) + le(-1));
    p->OnUiMsg(idPpc, stream, static_cast<int32_t>(stream.bytes.size()));
    EXPECT_EQ(p->getValue(0, -1), 3.5f);
    EXPECT_TRUE(p->grabbed);
    EXPECT_EQ(p->incomingFlag, 0);
    // An echo would return to the engine each value it had just reported.
    EXPECT_TRUE(sentFor(p->GetHandle()).empty());

    // A payload cut short is read no further than it goes.
    wbtest::MemoryInputStream cut(std::string("\x00", 1) + le(0) + std::string("\x01\x02", 2));
    // Seven bytes: the leading byte, the voice and only two of the four value bytes. The
    // incomplete value is not applied, so 3.5 stays.
    p->OnUiMsg(idPpc, cut, static_cast<int32_t>(cut.bytes.size()));
    EXPECT_EQ(p->getValue(0, -1), 3.5f);

    wbtest::MemoryInputStream learned(le(0x01000030));
    p->OnUiMsg(fourCharCode("lern"), learned, 4);
    EXPECT_EQ(p->automation, 0x01000030);
    wbtest::MemoryInputStream normalised(bytesOf(0.2f));
    p->OnUiMsg(fourCharCode("ppca"), normalised, 4);
    // The "ppca" value is a fraction of the parameter's range: 0.2 becomes 2.0, as on a range from
    // 0 to 10. The comparison allows for rounding in the scaling.
    EXPECT_FLOAT_EQ(p->getValue(0, -1), 2.0f);
}

TEST_F(EngineLink, ImmediateMessages)
{
    auto* p = made<PatchParameterEnum>(0);
    const int32_t automation = 0x01000010;
    p->setField(FT_AUTOMATION, &automation, 4, 0, -1);
    const std::string sysex = toUtf16Bytes(L"F0");
    p->setField(FT_AUTOMATION_SYSEX, sysex.data(), static_cast<int32_t>(sysex.size()), 0, -1);
    const uint8_t grab = 1;
    p->setField(FT_GRAB, &grab, 1, 0, -1);
    const std::string list = toUtf16Bytes(L"A,B");
    p->setField(FT_ENUM_LIST, list.data(), static_cast<int32_t>(list.size()), 0, -1);
    // The queue is read without running the service, which shows that these four were written at
    // once.
    const auto messages = messagesOf(fx.application.queue);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].id, fourCharCode("CCID"));
    EXPECT_EQ(messages[0].payload, le(automation));
    EXPECT_EQ(messages[1].id, fourCharCode("CCSX"));
    // The count is in UTF-16 units, 2 for "F0", although four bytes follow. Polyphonic text values
    // count bytes instead, so the two forms must not be mixed up.
    EXPECT_EQ(messages[1].payload, le(2) + sysex);
    EXPECT_EQ(messages[2].id, fourCharCode("GRAB"));
    EXPECT_EQ(messages[2].payload, std::string("\x01", 1));
    EXPECT_EQ(messages[3].id, fourCharCode("meta"));
    EXPECT_EQ(messages[3].payload, le(3) + list);
    for (const Message& m : messages)
        EXPECT_EQ(m.handle, p->GetHandle());
}

TEST_F(EngineLink, WithoutAnEngineNothingIsQueued)
{
    fx.application.engineRuns = false;
    auto* p = made<PatchParameterInt>(8);
    p->setValue(3, 0, -1);
    const int32_t automation = 5;
    p->setField(FT_AUTOMATION, &automation, 4, 0, -1);
    EXPECT_EQ(p->getValue(0, -1), 3);
    // The value is stored, but with no engine the parameter does not join the waiting list.
    EXPECT_FALSE(p->inList);
    EXPECT_TRUE(fx.application.queue.bytes.empty());
}

TEST_F(EngineLink, AModuleDeletedWhileItsParameterWaitsLeavesTheList)
{
    Module_Info* type = parameterType(L"Test Waiting", {{0, L"Amount", 6, L"0", paramflag::persistent, L""}});
    CUG* module = fx.add(type);
    PatchParameter_base* p = manager().GetModuleParameter(module, 0);
    const float half = 0.5f;
    p->setField(FT_VALUE, &half, 4, 0, -1);
    // If the parameter were not waiting at this point, the deletion below would prove nothing.
    ASSERT_TRUE(p->inList);
    // Copied now, because p must not be used after the module is deleted.
    const int32_t handle = p->GetHandle();
    module->Delete();
    // The service runs over the list: a parameter left in it would be read after it was freed.
    EXPECT_TRUE(sentFor(handle).empty());
}

TEST_F(EngineLink, TheGrabIndicatorFallsBackAfterTheEngineStopsSending)
{
    auto* p = made<PatchParameterFloat>(6);
    wbtest::MemoryInputStream stream(std::string("\x00", 1) + le(0) + bytesOf(1.0f) + le(-1));
    p->OnUiMsg(idPpc, stream, static_cast<int32_t>(stream.bytes.size()));
    ASSERT_TRUE(p->grabbed);
    // The first four ticks return true and leave the indicator on; the fifth returns false and
    // clears it.
    for (int tick = 0; tick < 4; ++tick)
        EXPECT_TRUE(p->onTimer()) << tick;
    EXPECT_TRUE(p->grabbed);
    EXPECT_FALSE(p->onTimer());
    EXPECT_FALSE(p->grabbed);
    p->stopTimer();
}

TEST_F(EngineLink, EditingTheAutomationAsksTheApplication)
{
    struct Listener : Notifiable
    {
        void OnNotify(Notifier*, int code, void* data) override
        {
            if (code == 73)
                asked.push_back(data);
        }
        std::vector<void*> asked;
    };
    Listener listener;
    fx.application.AddListener(&listener);
    auto* p = made<PatchParameterInt>(8);
    const int32_t edit = 3;
    p->setField(FT_MENU_SELECTION, &edit, 4, 0, -1);
    const int32_t nothing = 9;
    p->setField(FT_MENU_SELECTION, &nothing, 4, 0, -1);
    // Removed before the ASSERT, which returns from the test on failure and would leave a dead
    // local registered.
    fx.application.RemoveListener(&listener);
    ASSERT_EQ(listener.asked.size(), 1u);
    // The notification carries a void pointer, so the expected pointer is first converted to the
    // base class: a base can sit at another address than the derived object.
    EXPECT_EQ(listener.asked[0], static_cast<PatchParameter_base*>(p));
    EXPECT_EQ(p->automation, -1);
}

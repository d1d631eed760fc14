// The patch manager of a container: programs and their names, module and host-control
// parameters, numbering for the host, handles, and the host interface of module GUIs.

#include "ParameterTestSupport.h"

#include "core/HandleRegistry.h"
#include "core/ParameterFieldType.h"
#include "core/TextEncoding.h"
#include "document/DocObFactory.h"
#include "editing/PatchParameter.h"
#include "editing/PatchParameter_host.h"
#include "moduledb/Module_Info.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

using namespace paramtest;

namespace
{
// Each test runs on its own ParameterFixture, so programs, handles and parameters start afresh.
// Observers and listeners are locals of the tests and go before the fixture does, so every test
// that adds one must also remove it.
struct Manager : ::testing::Test
{
    CPatchManager& manager() { return fx.manager(); }
    // Makes the control when it is missing. For some ids the manager makes none and the result is
    // null, so callers may only follow the pointer for ids that have a control.
    PatchParameter_base* hostControl(int id, CUG* module = nullptr)
    {
        return manager().GetHostControlParameter(id, true, module, L"");
    }

    ParameterFixture fx;
};

// Keeps every code in the order received, so a test can check both that nothing was sent and how
// often one code came.
struct ProgramListener : Notifiable
{
    void OnNotify(Notifier*, int code, void*) override { codes.push_back(code); }
    std::vector<int> codes;
};

Module_Info* levelType()
{
    return parameterType(L"Test Level", {{0, L"Level", 8, L"2", paramflag::persistent, L"0, 100"}});
}

int32_t intValue(const PatchParameter_base* p, int voice = 0, int program = -1)
{
    // The voice comes before the program here. With the default of -1 the value read is that of
    // the current program, so the same call can give another result after SetProgram.
    return p->getIntValue(FT_VALUE, voice, program);
}
} // namespace

TEST_F(Manager, ModuleParametersAreMadeOnceWithTheirDefaults)
{
    CUG* module = fx.add(levelType());
    PatchParameter_base* level = manager().GetModuleParameter(module, 0);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->name, L"Level");
    // There is one value for each of the 128 programs. The first and last are read to show that
    // the default fills the whole range and not only the current program.
    EXPECT_EQ(level->getProgramCount(), 128);
    EXPECT_EQ(intValue(level, 0, 0), 2);
    EXPECT_EQ(intValue(level, 0, 127), 2);
    EXPECT_EQ(manager().GetParameterByHandle(level->GetHandle()), level);

    const int32_t nine = 9;
    level->setField(FT_VALUE, &nine, 4, 0, -1);
    ParameterDescription again = *module->GetType()->getParameter(0);
    // Creating the same parameter id again returns the existing object. The 9 stored just before
    // shows that its value is not reset to the default of 2.
    EXPECT_EQ(manager().CreateModuleParameter(module, again), level);
    EXPECT_EQ(intValue(level), 9);
    EXPECT_EQ(manager().GetModuleParameter(module, -1), nullptr);

    again.datatype = 2; // no parameter class holds MIDI
    // The id is changed along with the type. With id 0 the manager could return the existing
    // parameter, and the null would not show that the type was refused.
    again.id = 4;
    EXPECT_EQ(manager().CreateModuleParameter(module, again), nullptr);
}

TEST_F(Manager, SetProgramOfTheCurrentProgramTellsNobody)
{
    CUG* module = fx.add(levelType());
    PatchParameter_base* level = manager().GetModuleParameter(module, 0);
    const int32_t seven = 7;
    // The 7 goes into program 5 while program 0 is current, so it must only become visible, and be
    // sent, once the program changes.
    level->setField(FT_VALUE, &seven, 4, 0, 5);
    fx.application.service();
    // Creating the parameter and writing to it can queue messages of their own. They are serviced
    // and then cleared, with the published count, so that what is found later comes from the
    // program changes alone.
    fx.application.queue.bytes.clear();
    fx.application.queue.published = 0;

    RecordingObserver observer;
    manager().addObserver(&observer);
    ProgramListener listener;
    fx.application.AddListener(&listener);

    manager().SetProgram(0);
    // Messages reach the queue when the application is serviced. Without this call the empty queue
    // below would prove nothing.
    fx.application.service();
    EXPECT_TRUE(observer.calls.empty());
    EXPECT_TRUE(listener.codes.empty());
    EXPECT_TRUE(messagesOf(fx.application.queue).empty());

    const uint8_t modified = 1;
    // This control takes a single byte. It is set to 1 so that the 0 read after the change of
    // program shows it was reset.
    hostControl(54)->setField(FT_VALUE, &modified, 1, 0, -1);
    manager().SetProgram(5);
    EXPECT_EQ(manager().GetCurrentProgram(), 5);
    EXPECT_EQ(intValue(level), 7);
    EXPECT_EQ(intValue(hostControl(54)), 0);
    // Code 67 must be sent exactly once for one change of program. Other codes may be in the list
    // and are not checked.
    EXPECT_EQ(std::count(listener.codes.begin(), listener.codes.end(), 67), 1);
    fx.application.service();
    const auto messages = messagesOf(fx.application.queue);
    // The change may also send messages for other parameters, such as host controls, so the one
    // for level is picked by its handle rather than by position.
    const auto sent = std::find_if(messages.begin(), messages.end(),
                                   [level](const Message& m) { return m.handle == level->GetHandle(); });
    ASSERT_NE(sent, messages.end());
    EXPECT_EQ(sent->payload, bytesOf(seven));
    // The listener is a local while the application belongs to the fixture, so it has to be taken
    // off before this scope ends.
    fx.application.RemoveListener(&listener);
    manager().removeObserver(&observer);
}

TEST_F(Manager, ProgramsStayInTheirRange)
{
    PatchParameter_base* program = hostControl(3);
    const int32_t far = 300;
    // Writing the host control is another way to change the program, and it has the same limits as
    // SetProgram: 300 becomes 127, and -8 below becomes 0.
    program->setField(FT_VALUE, &far, 4, 0, -1);
    EXPECT_EQ(manager().GetCurrentProgram(), 127);
    manager().SetProgram(-8);
    EXPECT_EQ(manager().GetCurrentProgram(), 0);

    auto* typed = dynamic_cast<PatchParameter_host_Program*>(program);
    ASSERT_NE(typed, nullptr);
    // The range 0 to 1 is spread over programs 0 to 127 and cut down: 0.5 gives 63.5 and so 63,
    // while 1.0 gives 127. Values outside the range end at its nearest limit. Only the first
    // element names std::pair, and the others take their type from it.
    for (const auto& [x, expected] : {std::pair{0.5f, 63}, {1.0f, 127}, {-0.1f, 0}, {2.0f, 127}})
    {
        typed->setNormalizedProgram(x);
        EXPECT_EQ(manager().GetCurrentProgram(), expected) << x;
        EXPECT_EQ(intValue(program), expected);
    }
}

TEST_F(Manager, ProgramNames)
{
    // The list parameter is made before the observer is added, so the single call counted below
    // comes from the renaming and not from creating the list.
    PatchParameter_base* list = hostControl(2);
    RecordingObserver observer;
    manager().addObserver(&observer);
    manager().SetProgramName(L"My=Bass,1", 5);
    EXPECT_EQ(manager().GetProgramName(5), L"MyBass1");
    EXPECT_EQ(observer.calls.size(), 1u);
    // This equals the name as stored, after the comma and equals sign were removed. Nothing
    // changes, so the observer gets no second call.
    manager().SetProgramName(L"MyBass1", 5);
    EXPECT_EQ(observer.calls.size(), 1u);
    manager().removeObserver(&observer);

    manager().SetProgramName(L"Lead", 1);
    manager().SetProgram(3);
    // An index of -1 means the current program, here 3.
    manager().SetProgramName(L"Three", -1);
    EXPECT_EQ(manager().GetProgramName(-1), L"Three");
    // A program that was never named gives an empty string here, while the list below shows it as
    // Patch 005.
    EXPECT_EQ(manager().GetProgramName(4), L"");

    manager().SetProgramName(L"", 5); // an empty name is kept as a name
    const std::wstring names = list->getFieldText(FT_VALUE, 0, -1);
    // 128 entries need 127 commas. This holds only because commas are removed from names as they
    // are stored.
    EXPECT_EQ(std::count(names.begin(), names.end(), L','), 127);
    // Names count from 1 and indexes from 0, so index 1 holds Lead where Patch 002 would stand and
    // index 3 holds Three in place of Patch 004.
    EXPECT_EQ(names.substr(0, 35), L"Patch 001,Lead,Patch 003,Three,Patc");
    // Index 5 was given an empty name and stays empty between its neighbours. It does not fall
    // back to Patch 006, as a program never named would.
    EXPECT_NE(names.find(L"Patch 005,,Patch 007"), std::wstring::npos);
    EXPECT_EQ(names.substr(names.size() - 9), L"Patch 128");
    // Host control 4 gives the name of the current program, which is still 3.
    EXPECT_EQ(fromUtf16Bytes(hostControl(4)->getFieldBytes(FT_VALUE, 0, -1)), L"Three");
}

TEST_F(Manager, HostControlsByScope)
{
    // Polyphony is kept per voice container.
    CContainer* first = fx.addContainer();
    CContainer* second = fx.addContainer();
    Module_Info* voice = doctest::testType(L"Test Voice Source", 0x100 | 0x20, {}, {{L"Out", 1, 5}});
    CUG* inFirst = fx.add(voice, first);
    CUG* inSecond = fx.add(voice, second);
    PatchParameter_base* a = hostControl(21, inFirst);
    PatchParameter_base* b = hostControl(21, inSecond);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // The control asked for with a module is tied to the container that holds the module. This is
    // why the two modules, each in its own container, get separate parameters.
    EXPECT_EQ(a->module, first);
    EXPECT_EQ(b->module, second);
    EXPECT_EQ(intValue(a), 6);
    // Without a module to narrow the search, the first one made is returned. The false keeps the
    // lookup from creating anything.
    EXPECT_EQ(manager().GetHostControlParameter(21, false, nullptr, L""), a);

    a->inUse = false;
    // Asking again gives the same object and turns inUse back on, so a control that was given up
    // can be taken up again with its state.
    EXPECT_EQ(hostControl(21, inFirst), a);
    EXPECT_TRUE(a->inUse);

    // These ids have no host control, so null comes back even though creation is asked for. The
    // ids -1 and 63 check values next to the valid ones.
    for (int id : {11, 13, 55, 56, 62, -1, 63})
        EXPECT_EQ(hostControl(id), nullptr) << id;
    // A valid control that nobody has made yet is not created when the second argument is false.
    EXPECT_EQ(manager().GetHostControlParameter(20, false, nullptr, L""), nullptr);

    // For this control the name comes from the last argument, which the other calls leave empty.
    PatchParameter_base* user = manager().GetHostControlParameter(46, true, nullptr, L"Depth");
    EXPECT_EQ(user->name, L"Depth");
    EXPECT_EQ(intValue(user), 0);
    EXPECT_TRUE(user->stateful.value);
    EXPECT_TRUE(user->privateState.value);

    // Oversampling is kept per module; a module without container has nothing to choose from.
    CUG* orphan = dynamic_cast<CUG*>(createDocOb(levelType()));
    PatchParameter_base* rate = hostControl(23, orphan);
    EXPECT_EQ(fromUtf16Bytes(rate->getFieldBytes(FT_ENUM_LIST, 0, -1)), L"N/A");
    PatchParameter_base* placed = hostControl(23, inFirst);
    EXPECT_EQ(fromUtf16Bytes(placed->getFieldBytes(FT_ENUM_LIST, 0, -1)), L"Off=0,2x=2,4x=4,8x=8,16x=16,32x=32");
    // The manager still holds a parameter tied to this module. It has to go before the delete, or
    // its module pointer would be left dangling.
    manager().RemoveModuleParameters(orphan, -1);
    delete orphan;
}

TEST_F(Manager, VoicePitchStartsAtTheKeysPitch)
{
    PatchParameter_base* pitch = hostControl(7);
    // There is one voice for each of the 128 keys, so the voice index used below is the key
    // number.
    ASSERT_EQ(pitch->getVoiceCount(), 128);
    // The pitch rises by 1 for every 12 keys and is 0 at key 9: (69 - 9) / 12 is 5, and key 81 is
    // one octave higher at 6.
    EXPECT_EQ(pitch->getNumericValue(FT_VALUE, 69, -1), 5.0);
    EXPECT_EQ(pitch->getNumericValue(FT_VALUE, 81, -1), 6.0);
    EXPECT_EQ(pitch->getNumericValue(FT_VALUE, 9, -1), 0.0);
    EXPECT_TRUE(pitch->isPolyphonic);
}

TEST_F(Manager, GuiHandlesOfParametersAndHostControls)
{
    CUG* module = fx.add(levelType());
    PatchParameter_base* level = manager().GetModuleParameter(module, 0);
    EXPECT_EQ(manager().getParameterHandle(module->GetHandle(), 0), level->GetHandle());
    EXPECT_EQ(manager().getParameterHandle(module->GetHandle(), 7), -1);

    // A host control is asked for with module -1 and a negative id, -1 minus its number: -4 stands
    // for host control 3. The getter makes the parameter if needed, and getParameterModuleAndId
    // returns the same pair below.
    const int32_t program = manager().getParameterHandle(-1, -4);
    PatchParameter_base* made = manager().GetParameterByHandle(program);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->hostControl, 3);
    made->inUse = false;
    // The second request returns the same handle and marks the control as in use again, just as a
    // lookup by number does.
    EXPECT_EQ(manager().getParameterHandle(-1, -4), program);
    EXPECT_TRUE(made->inUse);

    int32_t owner = 99;
    int32_t id = 99;
    EXPECT_EQ(manager().getParameterModuleAndId(level->GetHandle(), owner, id), 0);
    EXPECT_EQ(owner, module->GetHandle());
    EXPECT_EQ(id, 0);
    EXPECT_EQ(manager().getParameterModuleAndId(program, owner, id), 0);
    EXPECT_EQ(owner, -1);
    EXPECT_EQ(id, -4);
    // Both are set to a recognisable value first, so the checks after the failed call show that it
    // leaves its outputs alone.
    owner = id = 99;
    EXPECT_EQ(manager().getParameterModuleAndId(123456789, owner, id), -1);
    EXPECT_EQ(owner, 99);
    EXPECT_EQ(id, 99);
}

TEST_F(Manager, GuiFieldAccessChecksVoiceAndByteCount)
{
    CUG* module = fx.add(levelType());
    PatchParameter_base* level = manager().GetModuleParameter(module, 0);
    const int32_t handle = level->GetHandle();
    const int32_t eight = 8;
    manager().setParameterField(&eight, 4, handle, FT_VALUE, 0);
    FieldData d = manager().getParameterField(handle, FT_VALUE, 0);
    ASSERT_EQ(d.size, 4);
    EXPECT_EQ(std::memcmp(d.data, &eight, 4), 0);

    const int32_t nine = 9;
    manager().setParameterField(&nine, 4, handle, FT_VALUE, 1);
    // Three writes that must change nothing: voice 1 of a parameter with a single voice, 2 bytes
    // where the type needs 4, and a handle that should belong to no parameter. The value stays 8.
    manager().setParameterField(&nine, 2, handle, FT_VALUE, 0);
    manager().setParameterField(&nine, 4, handle + 1, FT_VALUE, 0);
    EXPECT_EQ(intValue(level), 8);
    // A voice outside the range gives null data, and an unknown handle gives size 0, so a caller
    // has to check the result before reading it.
    EXPECT_EQ(manager().getParameterField(handle, FT_VALUE, 3).data, nullptr);
    EXPECT_EQ(manager().getParameterField(handle + 1, FT_VALUE, 0).size, 0);

    RecordingObserver observer;
    manager().reportVoiceFields(&observer, hostControl(7)->GetHandle(), FT_VALUE);
    // One call comes for each voice, in order, so the call at index 69 is the one for key 69,
    // whose pitch is 5.0.
    ASSERT_EQ(observer.calls.size(), 128u);
    EXPECT_EQ(observer.calls[69].voice, 69);
    EXPECT_EQ(observer.calls[69].bytes, bytesOf(5.0f));
}

TEST_F(Manager, ObserversHearFieldsAndCanReadOthers)
{
    CUG* module = fx.add(levelType());
    PatchParameter_base* level = manager().GetModuleParameter(module, 0);
    // An observer that reads another computed field of the same parameter while it is told.
    struct Reader : gmpi::api::IParameterObserver
    {
        int32_t setParameter(int32_t, int32_t field, int32_t, int32_t size, const void* data) override
        {
            // The bytes are copied before the other field is read, because that read may reuse the
            // buffer that data points to.
            seen.push_back({field, std::string(static_cast<const char*>(data), static_cast<size_t>(size))});
            (void)parameter->getFieldBytes(FT_FULL_NAME, 0, -1);
            return 0;
        }
        PatchParameter_base* parameter = nullptr;
        std::vector<std::pair<int32_t, std::string>> seen;
    };
    Reader first;
    first.parameter = level;
    RecordingObserver second;
    // The order matters: the observer that reads another field must be told first, so that its
    // read falls between the two notifications.
    manager().addObserver(&first);
    manager().addObserver(&second);
    const std::string name = toUtf16Bytes(L"Gain");
    level->setField(FT_SHORT_NAME, name.data(), static_cast<int32_t>(name.size()), 0, -1);
    ASSERT_EQ(second.calls.size(), 1u);
    // The second observer must still get the bytes of the short name. If the read in between
    // overwrote a shared buffer, the full name or a broken text would arrive here.
    EXPECT_EQ(second.calls[0].bytes, name);
    EXPECT_EQ(first.seen.at(0).second, name);
    manager().removeObserver(&first);
    manager().removeObserver(&second);
}

TEST_F(Manager, NumberingForTheHostNeverRepeatsANumber)
{
    // Puts a parameter in the manager with a chosen number, as if it had been loaded. A number of
    // -1 means that none has been assigned yet.
    auto numbered = [this](const wchar_t* name, int32_t number, bool isPrivate)
    {
        auto* p = new PatchParameterInt();
        p->name = name;
        p->vstParameterNumber = number;
        p->privateState.set(isPrivate);
        p->createValueStores(true, -1);
        manager().AddParameter(p);
        return p;
    };
    PatchParameterInt* a = numbered(L"A", 3, false);
    PatchParameterInt* b = numbered(L"B", 3, false);
    PatchParameterInt* c = numbered(L"C", -1, false);
    PatchParameterInt* top = numbered(L"Top", 5, false);
    manager().AssignVstParameterNumbers();
    EXPECT_EQ(a->vstParameterNumber, 3);
    // The first holder of 3 keeps it and the second gets a new number. New numbers start above the
    // highest in use, which is 5, so B gets 6 and C gets 7, and the gap at 4 is not filled.
    EXPECT_EQ(b->vstParameterNumber, 6);
    EXPECT_EQ(c->vstParameterNumber, 7);
    EXPECT_EQ(top->vstParameterNumber, 5);

    // A private parameter keeps its number and no other gets it.
    PatchParameterInt* hidden = numbered(L"Hidden", 8, true);
    PatchParameterInt* fresh = numbered(L"Fresh", -1, false);
    PatchParameterInt* clash = numbered(L"Clash", 8, false);
    manager().AssignVstParameterNumbers();
    std::set<int32_t> numbers;
    for (PatchParameter_base* p : manager().GetParameters())
    {
        // Parameters without a number all have -1, which may repeat, so they are left out of the
        // check for duplicates.
        if (p->vstParameterNumber != -1)
        {
            EXPECT_TRUE(numbers.insert(p->vstParameterNumber).second) << p->vstParameterNumber;
        }
    }
    EXPECT_EQ(hidden->vstParameterNumber, 8);
    // Clash gives way to the private holder of 8 and takes the next number, 9. Fresh was added
    // earlier but had no number, and comes after it with 10.
    EXPECT_EQ(clash->vstParameterNumber, 9);
    EXPECT_EQ(fresh->vstParameterNumber, 10);
}

TEST_F(Manager, ClashingStoredHandlesGetFreshOnes)
{
    HandleRegistry& registry = fx.document->GetHandles();
    auto* first = new PatchParameterInt();
    auto* second = new PatchParameterInt();
    // SetHandle only stores the number. Nothing is registered until RegisterParameterHandles runs,
    // and this is where the clash is found.
    first->SetHandle(4242);
    second->SetHandle(4242);
    first->vstParameterNumber = 1;
    second->vstParameterNumber = 2;
    first->createValueStores(true, -1);
    second->createValueStores(true, -1);
    manager().AddParameter(first);
    manager().AddParameter(second);
    manager().RegisterParameterHandles(registry, false);
    EXPECT_EQ(first->GetHandle(), 4242);
    EXPECT_EQ(first->vstParameterNumber, 1);
    EXPECT_NE(second->GetHandle(), 4242);
    // The parameter that loses its handle also loses its host number, although 2 did not clash
    // with anything.
    EXPECT_EQ(second->vstParameterNumber, -1);
    EXPECT_EQ(registry.Find(second->GetHandle()), second);
}

// A module made again (a redone insert) gets the parameter handles listed for it, one time each,
// unless another object holds one.
TEST_F(Manager, ReusedParameterHandlesGoToTheListedModuleWhenFree)
{
    Module_Info* type = parameterType(L"Test Three Levels", {{0, L"A", 8, L"1", paramflag::persistent, L"0, 9"},
                                                             {1, L"B", 8, L"1", paramflag::persistent, L"0, 9"},
                                                             {2, L"C", 8, L"1", paramflag::persistent, L"0, 9"}});
    HandleRegistry& registry = fx.document->GetHandles();
    const int32_t moduleHandle = 1001;
    const int32_t free = 2002;
    // The top container already holds this handle, so the manager has to refuse it to parameter 1
    // and draw another.
    const int32_t taken = fx.master()->GetHandle();
    ASSERT_EQ(registry.Find(free), nullptr);
    // The list maps parameter ids to handles and waits for a module with this handle. Id 2 is left
    // out on purpose and must get a new handle.
    manager().ReuseParameterHandles(moduleHandle, {{0, free}, {1, taken}});

    // Another module's parameters take none of them.
    CUG* other = fx.add(type);
    ASSERT_NE(other->GetHandle(), moduleHandle);
    EXPECT_EQ(manager().GetModuleParameterHandles(other).count(0), 1u);
    EXPECT_NE(manager().GetModuleParameterHandles(other).at(0), free);

    auto* module = dynamic_cast<CUG*>(createDocOb(type));
    // The handle has to be set before the module is adopted, as the listed handles are given out
    // by the time its parameters are read below.
    module->SetHandle(moduleHandle);
    fx.master()->AdoptChild(module);
    ASSERT_EQ(module->GetHandle(), moduleHandle);
    const auto handles = manager().GetModuleParameterHandles(module);
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_EQ(handles.at(0), free);
    EXPECT_NE(handles.at(1), taken);
    // The handle still leads to the container, so the refused entry has not displaced its owner in
    // the registry.
    EXPECT_EQ(registry.Find(taken), fx.master());
    for (const auto& [id, handle] : handles)
        EXPECT_EQ(registry.Find(handle), manager().GetModuleParameter(module, id)) << id;

    // Used once: the module made once more draws new ones.
    module->Delete();
    ASSERT_EQ(registry.Find(free), nullptr);
    auto* again = dynamic_cast<CUG*>(createDocOb(type));
    again->SetHandle(moduleHandle);
    fx.master()->AdoptChild(again);
    EXPECT_NE(manager().GetModuleParameterHandles(again).at(0), free);
}

TEST_F(Manager, IteratorOverAModulesParameters)
{
    CUG* module = fx.add(levelType());
    CUG* bare = fx.add(doctest::floatType());
    IGuiHostParameterIterator* it = nullptr;
    // A module without parameters still gets an iterator, one that is done right after first(), so
    // callers need no special case for null.
    manager().CreateParameterIterator(bare->GetHandle(), &it);
    it->first();
    bool done = false;
    it->isDone(done);
    EXPECT_TRUE(done);
    // The variable is reused for the next iterator, so this one has to be released before its
    // pointer is overwritten.
    it->release();

    manager().CreateParameterIterator(module->GetHandle(), &it);
    std::vector<int32_t> handles;
    for (it->first(), it->isDone(done); !done; it->next(), it->isDone(done))
    {
        int32_t handle = -1;
        it->current(handle);
        handles.push_back(handle);
    }
    it->release();
    EXPECT_EQ(handles, std::vector<int32_t>{manager().GetModuleParameter(module, 0)->GetHandle()});
}

TEST_F(Manager, ParameterEnumerationForTheExporter)
{
    auto named = [this](const wchar_t* name, bool isPrivate)
    {
        auto* p = new PatchParameterFloat();
        p->name = name;
        p->privateState.set(isPrivate);
        p->createValueStores(true, -1);
        // The handle must exist before the names are made, as the result is keyed by it. Without
        // one, the four parameters could not be told apart in the map.
        fx.document->GetHandles().RegisterWithNewHandle(p, false);
        manager().AddParameter(p);
        return p;
    };
    PatchParameterFloat* hidden = named(L"Cutoff", true);
    PatchParameterFloat* shown = named(L"Cutoff", false);
    PatchParameterFloat* attack = named(L"Env 1-Attack", false);
    PatchParameterFloat* odd = named(L"Say \"\u00e9t\u00e9\"", false);
    std::map<int32_t, std::pair<std::string, int32_t>> names;
    manager().MakeParameterEnumNames(names);
    // The private parameter was added first, yet the public one gets the plain name and the
    // private one the suffix _2. The order of adding does not decide it.
    EXPECT_EQ(names.at(shown->GetHandle()), (std::pair<std::string, int32_t>{"PARAM_CUTOFF", 6}));
    EXPECT_EQ(names.at(hidden->GetHandle()).first, "PARAM_CUTOFF_2");
    EXPECT_EQ(names.at(attack->GetHandle()).first, "PARAM_ENV_1_ATTACK");
    const std::string identifier = names.at(odd->GetHandle()).first;
    // Only the kind of characters is checked, as the quotes and accented letters may be replaced
    // in more than one way. The cast is needed because isalnum is undefined for negative char
    // values.
    EXPECT_TRUE(std::all_of(identifier.begin(), identifier.end(),
                            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }))
        << identifier;

    // The exported header compiles.
    wbtest::TempFolder folder;
    const auto header = folder.path() / "parameters.h";
    {
        // The inner scope closes the stream, so the whole header is on disk before the compiler
        // reads it.
        std::ofstream out(header);
        out << "enum Parameters\n{\n";
        for (const auto& [handle, entry] : names)
            out << "    " << entry.first << " = " << handle << ",\n";
        out << "};\n";
    }
    // The test needs g++ on the search path. -x c++ makes it treat the header as source, and
    // -fsyntax-only leaves no output behind. A repeated or invalid name in the enum makes it
    // return an error.
    const std::string command = "g++ -fsyntax-only -x c++ '" + header.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(PatchCommands, RunOnTheContainerAndReadAsZero)
{
    struct CommandContainer : CContainer
    {
        using CContainer::CContainer;
        // Records the command instead of running it, so the test sees which number reached the
        // container.
        void DoHostCommand(int command) override { commands.push_back(command); }
        std::vector<int> commands;
    };
    CommandContainer container(doctest::realType(L"Container"));
    // The manager works on a container outside any document. It is declared after the container
    // and so is destroyed before it.
    CPatchManager manager(&container);
    PatchParameter_base* commands = manager.GetHostControlParameter(0, true, nullptr, L"");
    ASSERT_NE(commands, nullptr);
    EXPECT_EQ(fromUtf16Bytes(commands->getFieldBytes(FT_ENUM_LIST, 0, -1)),
              L"Copy Patch=1,Load Preset,Save Preset,Load Bank,Save Bank");
    const int32_t save = 3;
    // Writing the value is what starts the command. In the list above only the first entry has a
    // number, and the rest count on from 1, so 3 is Save Preset.
    commands->setField(FT_VALUE, &save, 4, 0, -1);
    EXPECT_EQ(container.commands, std::vector<int>{3});
    // The value reads as 0 again after the command, so it does not stay behind as a setting.
    EXPECT_EQ(commands->getIntValue(FT_VALUE, 0, -1), 0);
    EXPECT_FALSE(commands->isRegular());
    EXPECT_EQ(manager.GetHostControlParameter(43, true, nullptr, L"")->name, L"SubPatchCommands");
}

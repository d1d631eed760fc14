// The base of built-in processors: references, interfaces, events in three passes, sleep.

#include "engine/gmpi/Processor.h"
#include "engine/gmpi/PinBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using gmpi::api::Event;

// Pins and processor write here without being handed a log. It is null outside the life of a
// Journal, so a test declares its Journal before it makes or runs a processor.
std::vector<std::string>* journal = nullptr;

class LoggingPin : public gmpi::PinBase
{
public:
    LoggingPin(int32_t pinDirection, std::string pinName) : gmpi::PinBase(pinDirection), name(std::move(pinName)) {}
    void setBuffer(float* buffer) override { lastBuffer = buffer; }
    void preProcessEvent(const Event* e) override { log("pre", e); }
    void processEvent(const Event* e) override
    {
        // The base handler runs in this pass too, since the override would otherwise replace it;
        // the other two passes just log.
        gmpi::PinBase::processEvent(e);
        log("process", e);
    }
    void postProcessEvent(const Event* e) override { log("post", e); }
    void sendFirstUpdate() override { journal->push_back(name + " first update"); }

    void log(const char* pass, const Event* e)
    {
        // An entry such as "pre in 1@10" reads as pass, pin name, event type and offset in the
        // block.
        journal->push_back(std::string(pass) + " " + name + " " + std::to_string(e->eventType) + "@" +
                           std::to_string(e->timeDelta));
    }
    std::string name;
    float* lastBuffer = nullptr;
};

class TestProcessor : public gmpi::Processor
{
public:
    TestProcessor() { setSubProcess(&TestProcessor::Render); }
    ~TestProcessor() override
    {
        if (deleted)
            *deleted = true;
    }
    void Render(int32_t frames)
    {
        // Logs start and length, so "render 10+6" covers samples 10 to 15 of the block.
        journal->push_back("render " + std::to_string(blockPos) + "+" + std::to_string(frames));
        rendered += frames;
    }
    void onSetPins() override { journal->push_back("set pins"); }

    // Members are built after the Processor base and in the order they are declared, which gives
    // in index 0 and out index 1. Swapping the two lines would change the indices the tests rely
    // on.
    LoggingPin in{0, "in"};
    LoggingPin out{1, "out"};
    bool* deleted = nullptr;
    int32_t rendered = 0;
};

TestProcessor* makeProcessor()
{
    auto* processor = new TestProcessor();
    // Ends the construction phase, so that a pin made later is not taken for one of this
    // processor's.
    gmpi::Processor::underConstruction() = nullptr;
    return processor;
}

// A host that lives on the stack: it counts references from 0 and does not delete itself when the
// count returns there.
class TestHost : public gmpi::api::IProcessorHost
{
public:
    int32_t queryInterface(const gmpi::api::Guid& iid, void** out) override
    {
        // With answers set to false the host denies even its own interface, which lets a test see
        // open fail on a host that is not null.
        if (iid == gmpi::api::IProcessorHostIid && answers)
        {
            *out = static_cast<gmpi::api::IProcessorHost*>(this);
            ++references;
            return 0;
        }
        *out = nullptr;
        return -2;
    }
    int32_t addRef() override { return ++references; }
    int32_t release() override { return --references; }
    int32_t setPin(int32_t, int32_t, int32_t, const void*) override { return -1; }
    int32_t setPinStreaming(int32_t, int32_t, bool) override { return -1; }
    int32_t setLatency(int32_t) override { return 0; }
    int32_t sleep() override
    {
        ++sleeps;
        return 0;
    }
    int32_t getBlockSize() override { return 32; }
    float getSampleRate() override { return 44100.0f; }
    int32_t getHandle() override { return 1; }

    bool answers = true;
    int32_t references = 0;
    int sleeps = 0;
};

struct Journal
{
    Journal() { journal = &lines; }
    // Runs also when a failed ASSERT leaves the test early, so the pointer cannot outlast the
    // lines it refers to.
    ~Journal() { journal = nullptr; }
    std::vector<std::string> lines;
};

TEST(Processor, PinsRegisterInOrderWhileTheProcessorIsMade)
{
    Journal log;
    TestProcessor* p = makeProcessor();
    ASSERT_EQ(p->pins.size(), 2u);
    EXPECT_EQ(p->pins[0], &p->in);
    EXPECT_EQ(p->in.index, 0);
    EXPECT_EQ(p->out.index, 1);
    EXPECT_EQ(gmpi::Processor::underConstruction(), nullptr);
    float buffer[4];
    EXPECT_EQ(p->setBuffer(1, buffer), 0);
    EXPECT_EQ(p->out.lastBuffer, buffer);
    // Two pins make 0 and 1 the valid indices; the values just outside on either side are refused.
    EXPECT_EQ(p->setBuffer(-1, buffer), -1);
    EXPECT_EQ(p->setBuffer(2, buffer), -1);
    p->release();
}

TEST(Processor, InterfacesAndReferences)
{
    Journal log;
    bool deleted = false;
    TestProcessor* p = makeProcessor();
    p->deleted = &deleted;
    void* out = nullptr;
    EXPECT_EQ(p->queryInterface(gmpi::api::IProcessorIid, &out), 0);
    EXPECT_EQ(out, static_cast<gmpi::api::IProcessor*>(p));
    EXPECT_EQ(p->queryInterface(gmpi::api::IUnknownIid, &out), 0);
    // One reference from construction plus one for each of the two successful queries.
    EXPECT_EQ(p->refCount(), 3);
    // Preset to something other than null, so that the null afterwards proves the refused query
    // wrote to it.
    out = p;
    EXPECT_EQ(p->queryInterface(gmpi::api::IProcessorHostIid, &out), -2);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(p->release(), 2);
    EXPECT_EQ(p->release(), 1);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(p->release(), 0);
    EXPECT_TRUE(deleted);
}

TEST(Processor, OpenKeepsTheHostInterface)
{
    Journal log;
    TestHost host;
    TestProcessor* p = makeProcessor();
    EXPECT_EQ(p->open(&host), 0);
    EXPECT_EQ(host.references, 1);
    EXPECT_EQ(p->open(&host), 0); // the previous one is released
    // The second open takes one reference and gives one back, so the count stays at 1 instead of
    // rising to 2.
    EXPECT_EQ(host.references, 1);
    TestHost deaf;
    deaf.answers = false;
    EXPECT_EQ(p->open(&deaf), -1);
    EXPECT_EQ(p->open(nullptr), -1);
    p->release();
    EXPECT_EQ(host.references, 0);
}

TEST(Processor, EventsOfOneInstantGoToThePinsInThreePasses)
{
    Journal log;
    TestProcessor* p = makeProcessor();
    // No host is opened here, and a quiet processor that may sleep renders nothing, as the sleep
    // test below shows; the log needs the whole block rendered.
    p->setSleep(false);
    Event graphStart{nullptr, 0, gmpi::api::GraphStart, 0, 0, {}};
    Event value{nullptr, 0, gmpi::api::PinSet, 0, 0, {}};
    Event later{nullptr, 10, gmpi::api::PinStreamingStart, 0, 0, {}};
    // The chain is linked by hand in time order. The first two share offset 0 and so form one
    // instant; the third cuts the 16 frames into 10 and 6.
    graphStart.next = &value;
    value.next = &later;

    p->process(16, &graphStart);
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "pre in 0@0",
                             "out first update", // graph start, before the set-pins notification
                             "process in 0@0",
                             "set pins",
                             "post in 0@0",
                             "render 0+10",
                             "pre in 1@10",
                             "process in 1@10",
                             "set pins",
                             "post in 1@10",
                             "render 10+6",
                         }));
    EXPECT_EQ(p->streamingInputs, 1);
    p->release();
}

TEST(Processor, AQuietProcessorSleepsAtTheEndOfTheNextBlock)
{
    Journal log;
    TestHost host;
    TestProcessor* p = makeProcessor();
    p->open(&host);

    // Nothing streams and no countdown is left: it sleeps at once.
    p->process(32, nullptr);
    EXPECT_EQ(host.sleeps, 1);
    EXPECT_EQ(p->rendered, 0);

    // An event part way: the stretch before it is rendered, the rest of the block sleeps.
    Event value{nullptr, 8, gmpi::api::PinSet, 0, 0, {}};
    p->process(32, &value);
    // The 8 frames before the event are rendered, then the processor sleeps, so blockPos stays at
    // 8 instead of reaching 32.
    EXPECT_EQ(p->rendered, 8);
    EXPECT_EQ(host.sleeps, 2);
    EXPECT_EQ(p->blockPos, 8);

    // Streaming input: the wrapper steps aside for good.
    Event start{nullptr, 0, gmpi::api::PinStreamingStart, 0, 0, {}};
    p->process(32, &start);
    EXPECT_EQ(p->subProcess, p->realSubProcess);
    // This time the whole block is rendered, 8 + 32 = 40, and the host is not asked to sleep
    // again.
    EXPECT_EQ(p->rendered, 40);
    EXPECT_EQ(host.sleeps, 2);
    p->release();
}
} // namespace

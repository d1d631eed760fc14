// Observer lists of the application, documents and their objects: who hears what, in which order,
// and what is left when either side goes.

#include "document/Notifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Every listener writes "<name>:<code>" into one shared log.
struct Listener : Notifiable
{
    // The log is held by reference, so the vector has to outlive the listener; the tests declare
    // it first for that reason.
    Listener(std::string name_, std::vector<std::string>& log_) : name(std::move(name_)), log(log_) {}
    void OnNotify(Notifier* from, int code, void*) override
    {
        // The entry is written before any removal, so a listener that leaves on a code still shows
        // that code in the log.
        log.push_back(name + ":" + std::to_string(code));
        // On goingAway the listener always leaves, whatever removeSelfOn says. The default of -1
        // matches none of the codes these tests send.
        if (removeSelfOn == code || code == notify::goingAway)
            from->RemoveListener(this);
        // This does not look at the code: while removeOther is set, every notification asks for
        // the removal again.
        if (removeOther)
            from->RemoveListener(removeOther);
    }
    std::string name;
    std::vector<std::string>& log;
    int removeSelfOn = -1;
    Listener* removeOther = nullptr;
};

// A listener that ignores being told that its notifier goes.
struct Stubborn : Notifiable
{
    // It never calls RemoveListener, so its registration can only end from the notifier's side or
    // through its own destruction.
    void OnNotify(Notifier*, int, void*) override { ++heard; }
    int heard = 0;
};
} // namespace

TEST(ObserverList, DeliveryOrderAndRemovalDuringDelivery)
{
    struct Case
    {
        const char* what;
        int firstRemovesSelfOn; // -1: stays
        bool firstRemovesSecond;
        std::vector<std::string> heard;
        std::size_t left;
    };
    // In the third row a removes b during its own turn, before b is reached. So "b:1" is absent
    // and two listeners stay, while c still hears the code after the list has shrunk under the
    // delivery.
    const Case cases[] = {
        {"registration order", -1, false, {"a:1", "b:1", "c:1"}, 3},
        {"self-removal hears once", 1, false, {"a:1", "b:1", "c:1"}, 2},
        {"removed by an earlier listener hears nothing", -1, true, {"a:1", "c:1"}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        Notifier notifier;
        Listener a("a", log), b("b", log), cl("c", log);
        a.removeSelfOn = c.firstRemovesSelfOn;
        if (c.firstRemovesSecond)
            a.removeOther = &b;
        notifier.AddListener(&a);
        notifier.AddListener(&b);
        notifier.AddListener(&cl);
        notifier.NotifySafe(1);
        EXPECT_EQ(log, c.heard);
        EXPECT_EQ(notifier.ListenerCount(), c.left);

        // A second notification reaches only who is left, once each.
        log.clear();
        // Both triggers are cleared so that the list stays still during the second delivery and
        // its size can be compared with the count taken before.
        a.removeSelfOn = -1;
        a.removeOther = nullptr;
        notifier.Notify(2);
        // For the self-removal row this means two entries, from b and c; a third one would show
        // that a was still being called.
        EXPECT_EQ(log.size(), c.left);
    }
}

TEST(ObserverList, AListenerAddedTwiceHearsOnce)
{
    std::vector<std::string> log;
    Notifier notifier;
    Listener once("once", log);
    notifier.AddListener(&once);
    notifier.AddListener(&once);
    EXPECT_EQ(notifier.ListenerCount(), 1u);
    notifier.Notify(4);
    EXPECT_EQ(log, (std::vector<std::string>{"once:4"}));
    // One removal undoes both additions, since the second addition left no extra entry on either
    // side.
    notifier.RemoveListener(&once);
    EXPECT_EQ(once.NotifierCount(), 0u);
}

TEST(ObserverList, DestroyingTheNotifierTellsTheLastListenerFirst)
{
    std::vector<std::string> log;
    // The listeners live outside the inner scope, so they outlast the notifier and can be asked
    // afterwards whether they still count it. Each removes itself while being told, so the list
    // also shrinks during destruction.
    Listener first("first", log), second("second", log), third("third", log);
    {
        Notifier notifier;
        notifier.AddListener(&first);
        notifier.AddListener(&second);
        notifier.AddListener(&third);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"third:8", "second:8", "first:8"}));
    EXPECT_EQ(first.NotifierCount(), 0u);
    EXPECT_EQ(third.NotifierCount(), 0u);
}

TEST(ObserverList, DestroyingAListenerLeavesEveryNotifier)
{
    std::vector<std::string> log;
    Notifier one, two;
    Listener stays("stays", log);
    one.AddListener(&stays);
    {
        // This listener is destroyed while still registered with two notifiers; no test code
        // unregisters it. The later notifications would reach a dead object if either list kept
        // its entry.
        Listener leaves("leaves", log);
        one.AddListener(&leaves);
        two.AddListener(&leaves);
        EXPECT_EQ(leaves.NotifierCount(), 2u);
    }
    EXPECT_EQ(one.ListenerCount(), 1u);
    EXPECT_TRUE(one.HasListener(&stays));
    EXPECT_EQ(two.ListenerCount(), 0u);
    one.Notify(3);
    two.Notify(3);
    EXPECT_EQ(log, (std::vector<std::string>{"stays:3"}));
}

TEST(ObserverList, RemovingAnUnregisteredListenerChangesNothing)
{
    std::vector<std::string> log;
    Notifier notifier, other;
    // The stranger is registered elsewhere on purpose: a removal that cleared the listener's side
    // without checking would drop its count to 0.
    Listener registered("r", log), stranger("s", log);
    notifier.AddListener(&registered);
    other.AddListener(&stranger);
    notifier.RemoveListener(&stranger);
    EXPECT_EQ(notifier.ListenerCount(), 1u);
    EXPECT_EQ(stranger.NotifierCount(), 1u);
    EXPECT_TRUE(other.HasListener(&stranger));
}

TEST(ObserverList, ListenersThatNeverUnregisterCannotStallDetachOrDestruction)
{
    auto stubborn = std::make_unique<Stubborn>();
    Stubborn second;
    {
        Notifier notifier;
        notifier.AddListener(stubborn.get());
        notifier.AddListener(&second);
        // Neither listener removes itself, so the list can only become empty because DetachAll
        // drops each entry itself.
        notifier.DetachAll(notify::goingAway);
        EXPECT_EQ(notifier.ListenerCount(), 0u);
        EXPECT_EQ(stubborn->NotifierCount(), 0u);
        // Added again after the detach, this one is told a second time by the destructor. That
        // gives 2 for it and 1 for the heap listener.
        notifier.AddListener(&second);
    } // the destructor tells the one left, once
    EXPECT_EQ(stubborn->heard, 1);
    EXPECT_EQ(second.heard, 2);
    EXPECT_EQ(second.NotifierCount(), 0u);
    stubborn.reset(); // nothing left to unregister from, and nothing dangling
}

TEST(ObserverList, ACopiedListenerListensToNothing)
{
    std::vector<std::string> log;
    Notifier notifier;
    Listener original("o", log);
    notifier.AddListener(&original);
    // The copy shares the name and the log but must not take over the registration: the notifier
    // knows only the original's address.
    Listener copy(original);
    EXPECT_EQ(copy.NotifierCount(), 0u);
    EXPECT_EQ(notifier.ListenerCount(), 1u);
}

// Observer lists of documents and their objects.

#include "document/Notifier.h"

#include <gtest/gtest.h>

namespace
{
struct Listener : Notifiable
{
    explicit Listener(bool leaves_ = true) : leaves(leaves_) {}
    void OnNotify(Notifier* from, int code, void*) override
    {
        codes.push_back(code);
        if (code == notify::goingAway && leaves)
            from->RemoveListener(this);
        if (code == 1 && other)
            from->RemoveListener(other);
    }
    bool leaves;
    Listener* other = nullptr;
    std::vector<int> codes;
};
} // namespace

TEST(Notifier, ListenersHearInOrderAndOneRemovedMeanwhileIsSkipped)
{
    Notifier notifier;
    Listener first;
    Listener second;
    first.other = &second;
    notifier.AddListener(&first);
    notifier.AddListener(&second);
    notifier.AddListener(&first); // once only
    notifier.Notify(1, nullptr);
    EXPECT_EQ(first.codes, (std::vector<int>{1}));
    EXPECT_TRUE(second.codes.empty());
    EXPECT_EQ(notifier.ListenerCount(), 1u);
    notifier.RemoveListener(&first);
}

TEST(Notifier, DetachAllEndsEvenWhenAListenerStays)
{
    Listener polite;
    Listener stubborn(false);
    {
        Notifier notifier;
        notifier.AddListener(&polite);
        notifier.AddListener(&stubborn);
        notifier.DetachAll(notify::goingAway);
        EXPECT_EQ(notifier.ListenerCount(), 0u);
        notifier.AddListener(&polite);
    } // the destructor tells the rest
    EXPECT_EQ(polite.codes, (std::vector<int>{notify::goingAway, notify::goingAway}));
    EXPECT_EQ(stubborn.codes, (std::vector<int>{notify::goingAway}));
}

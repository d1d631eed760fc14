#include "document/Notifier.h"

#include <algorithm>

Notifiable::~Notifiable()
{
    while (!notifiers_.empty())
    {
        Notifier* last = notifiers_.back();
        last->RemoveListener(this);
        // Never loop on an entry the notifier did not know about.
        if (!notifiers_.empty() && notifiers_.back() == last)
            notifiers_.pop_back();
    }
}

Notifier::~Notifier()
{
    DetachAll(notify::goingAway);
}

void Notifier::AddListener(Notifiable* listener)
{
    if (!listener || HasListener(listener))
        return;
    listeners_.push_back(listener);
    listener->notifiers_.push_back(this);
}

void Notifier::RemoveListener(Notifiable* listener)
{
    const auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end())
        return;
    listeners_.erase(it);
    std::erase(listener->notifiers_, this);
}

bool Notifier::HasListener(const Notifiable* listener) const
{
    return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

void Notifier::Notify(int code, void* data)
{
    // Listeners may detach themselves (or others) while being told.
    const auto snapshot = listeners_;
    for (auto* listener : snapshot)
    {
        if (HasListener(listener))
            listener->OnNotify(this, code, data);
    }
}

void Notifier::DetachAll(int code)
{
    while (!listeners_.empty())
    {
        auto* last = listeners_.back();
        last->OnNotify(this, code, nullptr);
        // A listener that did not remove itself would otherwise be told forever.
        if (!listeners_.empty() && listeners_.back() == last)
            RemoveListener(last);
    }
}

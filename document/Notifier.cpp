#include "document/Notifier.h"

#include <algorithm>

Notifier::~Notifier()
{
    DetachAll(notify::goingAway);
}

void Notifier::AddListener(Notifiable* listener)
{
    if (listener && !HasListener(listener))
        listeners_.push_back(listener);
}

void Notifier::RemoveListener(Notifiable* listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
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
            listeners_.pop_back();
    }
}

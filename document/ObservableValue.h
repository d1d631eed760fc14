#pragma once
// An observable value as the document's titles and pin values need it: setting
// an equal value does nothing; otherwise the value is stored and every observer
// runs in ascending id. Ids come from a counter that starts at 0. (The forms
// toolkit's State is the full version; the document layer links without it.)

#include <functional>
#include <map>
#include <utility>

template <typename T> class ObservableValue
{
public:
    ObservableValue() = default;
    explicit ObservableValue(T initial) : value_(std::move(initial)) {}

    const T& get() const { return value_; }

    void set(const T& value)
    {
        if (value == value_)
            return;
        value_ = value;
        // Observers may add or remove observers; walk ids, not iterators.
        for (auto it = observers_.begin(); it != observers_.end();)
        {
            const int id = it->first;
            auto callback = it->second;
            callback();
            it = observers_.upper_bound(id);
        }
    }

    int addObserver(std::function<void()> callback)
    {
        const int id = nextId_++;
        observers_.emplace(id, std::move(callback));
        return id;
    }
    void removeObserver(int id) { observers_.erase(id); }
    std::size_t observerCount() const { return observers_.size(); }

private:
    T value_{};
    std::map<int, std::function<void()>> observers_;
    int nextId_ = 0;
};

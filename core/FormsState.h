#pragma once
// Observable values of the forms toolkit. Header-only so that the document layer
// (module titles, pin values, parameter flags) links without the forms library.
// Everything runs on one thread; nothing is locked.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace gmpi_forms
{
// Common base so an environment can own states of any type.
class thing
{
public:
    virtual ~thing() = default;
};

// Told that something it shows has changed.
class IObserver
{
public:
    virtual ~IObserver() = default;
    virtual void markDirty() = 0;
};

template <typename T> class StateRef;

namespace detail
{
template <typename T> bool sameValue(const T& a, const T& b)
{
    return a == b;
}
// Neither less nor greater: NaN never differs from itself, so a NaN does not notify forever.
inline bool sameValue(const float& a, const float& b)
{
    return !(a < b) && !(a > b);
}
} // namespace detail

template <typename T> class State : public thing
{
public:
    State() = default;
    explicit State(T initial) : value(std::move(initial)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void set(const T& v)
    {
        if (detail::sameValue(v, value))
            return;
        value = v;
        for (auto* ref : refs)
            for (auto& callback : ref->callbacks)
                callback();
        for (auto& observer : observers)
            observer.second();
    }

    int32_t addObserver(std::function<void()> observer)
    {
        const int32_t id = nextObserverId++;
        observers.emplace(id, std::move(observer));
        return id;
    }

    T value{};
    int32_t nextObserverId = 0;
    std::map<int32_t, std::function<void()>> observers;
    std::vector<StateRef<T>*> refs;
};

template <typename T> class StateRef : public thing
{
public:
    StateRef() = default;
    // A copy shares the state and the callbacks but is not listed with the state.
    StateRef(const StateRef& other) : state(other.state), callbacks(other.callbacks) {}
    StateRef& operator=(const StateRef& other)
    {
        if (this != &other)
        {
            detach();
            state = other.state;
            callbacks = other.callbacks;
        }
        return *this;
    }
    ~StateRef() override
    {
        detach();
        callbacks.clear();
    }

    void attach(State<T>* s)
    {
        detach();
        state = s;
        if (s)
            s->refs.push_back(this);
    }

    void detach()
    {
        if (state)
        {
            auto& refs = state->refs;
            refs.erase(std::remove(refs.begin(), refs.end(), this), refs.end());
        }
        state = nullptr;
    }

    void addCallback(std::function<void()> callback) { callbacks.push_back(std::move(callback)); }
    void set(const T& v) { state->set(v); }

    State<T>* state = nullptr;
    std::vector<std::function<void()>> callbacks;
};

// Keeps a state of type B in step with a state of type A.
template <typename A, typename B> class StateTypeConverter : public thing
{
public:
    StateTypeConverter()
    {
        source.addCallback(
            [this]
            {
                if (source.state && toConverted)
                    converted.set(toConverted(source.state->value));
            });
    }

    // The owner attaches `source` and sets both conversions first.
    void init()
    {
        converted.set(toConverted(source.state->value));
        observerId = converted.addObserver(
            [this]
            {
                if (source.state)
                    source.set(toSource(converted.value));
            });
    }

    StateRef<A> source;
    State<B> converted;
    int32_t observerId = -1;
    std::function<B(const A&)> toConverted;
    std::function<A(const B&)> toSource;
};
} // namespace gmpi_forms

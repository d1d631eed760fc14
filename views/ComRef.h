#pragma once
// One counted reference to an object of the plug-in and drawing interfaces:
// released when replaced or destroyed. `put()` hands out the slot for a call
// that returns a new reference.

#include <utility>

namespace WB2
{
template <class T> class ComRef
{
public:
    ComRef() = default;
    // Takes over a reference the caller holds.
    explicit ComRef(T* adopted) : p_(adopted) {}
    ComRef(const ComRef& other) : p_(other.p_)
    {
        if (p_)
            p_->addRef();
    }
    ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComRef& operator=(ComRef other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComRef() { reset(); }

    void reset()
    {
        if (p_)
            std::exchange(p_, nullptr)->release();
    }
    // Adds a reference of its own.
    static ComRef share(T* object)
    {
        if (object)
            object->addRef();
        return ComRef(object);
    }
    // Empties the slot for a call that fills it with a new reference.
    T** put()
    {
        reset();
        return &p_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};
} // namespace WB2

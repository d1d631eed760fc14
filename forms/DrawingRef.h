#pragma once
// Counted references to drawing-interface objects as the forms toolkit keeps them.

#include "interfaces/DrawingApi.h"

namespace gmpi::drawing
{
class IHasBrush
{
public:
    virtual ~IHasBrush() = default;
    // The brush, null while none has been made.
    virtual api::IBrush* get() const = 0;
};

// Holds one reference to a brush and releases it when replaced or destroyed.
class Brush : public IHasBrush
{
public:
    Brush() = default;
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;
    ~Brush() override { reset(); }

    api::IBrush* get() const override { return brush_; }
    bool isNull() const { return brush_ == nullptr; }
    void reset()
    {
        if (brush_)
            brush_->release();
        brush_ = nullptr;
    }
    // Takes over the reference of a newly made brush.
    void adopt(api::IBrush* brush)
    {
        reset();
        brush_ = brush;
    }

private:
    api::IBrush* brush_ = nullptr;
};
} // namespace gmpi::drawing

namespace gmpi::forms
{
// Releases an interface when it goes; the holder owns one reference.
template <class T> class ComRef
{
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { reset(); }
    void reset()
    {
        if (p_)
            p_->release();
        p_ = nullptr;
    }
    T** put()
    {
        reset();
        return &p_;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};
} // namespace gmpi::forms

#pragma once
// The one reference count behind every object handed out through addRef and
// release, whichever interface family it belongs to.

#include <cstdint>

namespace wb
{
// Counts references on behalf of every interface the object inherits through
// Bases (one at construction, the creator's); release deletes it at 0 and
// answers the references left.
template <class... Bases> class RefCounted : public Bases...
{
public:
    using Bases::Bases...;

    int32_t addRef() override { return ++refCount_; } // [any thread] one at a time: a plain counter
    // [any thread] one at a time: a plain counter
    int32_t release() override
    {
        const int32_t left = --refCount_;
        if (left == 0)
            delete this;
        return left;
    }

    virtual ~RefCounted() = default;

    // The references held now.
    int32_t refCount() const { return refCount_; } // [any thread]

private:
    int32_t refCount_ = 1;
};
} // namespace wb

#pragma once
// One step of the undo history. A step is recorded after the document has
// changed; it refers to objects by handle only, so that it still applies to a
// document rebuilt from an older snapshot. Main thread only.

#include <cstdint>
#include <string>
#include <utility>

class CWirebenchDocBase;

class Checkpoint
{
public:
    explicit Checkpoint(std::wstring description) : description_(std::move(description)) {}
    virtual ~Checkpoint() = default;
    Checkpoint(const Checkpoint&) = delete;
    Checkpoint& operator=(const Checkpoint&) = delete;

    virtual bool IsFast() const { return false; }
    // Takes the document back to the state before the step.
    virtual void Revert(CWirebenchDocBase* document) = 0;
    // Brings the document into the state after the step.
    virtual void Apply(CWirebenchDocBase* document) = 0;

    const std::wstring& GetDescription() const { return description_; }
    // The view that was current when the step was recorded.
    void Stamp(int32_t containerHandle, int32_t viewType)
    {
        containerHandle_ = containerHandle;
        viewType_ = viewType;
    }
    int32_t GetContainerHandle() const { return containerHandle_; }
    int32_t GetViewType() const { return viewType_; }

private:
    std::wstring description_;
    int32_t containerHandle_ = -1;
    int32_t viewType_ = 0;
};

#pragma once
// A step described by two functions over the document: one undoes the change,
// one redoes it. They capture handles and plain values, never pointers.

#include "editing/Checkpoint.h"

#include <functional>

using CheckpointFunction = std::function<void(CWirebenchDocBase* document)>;

class CheckpointFast : public Checkpoint
{
public:
    CheckpointFast(std::wstring description, CheckpointFunction undo, CheckpointFunction redo);

    bool IsFast() const override { return true; }
    void Revert(CWirebenchDocBase* document) override;
    void Apply(CWirebenchDocBase* document) override;

private:
    CheckpointFunction undo_;
    CheckpointFunction redo_;
};

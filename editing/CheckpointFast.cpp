/*
 * Forwards undo and redo of one step to two stored functions; an empty function or a null document
 * makes the call do nothing.
 */
#include "editing/CheckpointFast.h"

#include <utility>

CheckpointFast::CheckpointFast(std::wstring description, CheckpointFunction undo, CheckpointFunction redo)
    : Checkpoint(std::move(description)), undo_(std::move(undo)), redo_(std::move(redo))
{
}

void CheckpointFast::Revert(CWirebenchDocBase* document)
{
    if (undo_ && document)
        undo_(document);
}

void CheckpointFast::Apply(CWirebenchDocBase* document)
{
    if (redo_ && document)
        redo_(document);
}

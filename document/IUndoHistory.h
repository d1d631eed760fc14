#pragma once
// What the document model needs of the undo history (editing/CommandMgr
// implements it; the document reaches it through ApplicationBase).

#include <string>

class IUndoHistory
{
public:
    virtual ~IUndoHistory() = default;
    // Drops every step and keeps one snapshot of the document as loaded.
    virtual void ResetHistory() = 0;
    // Drops the redo part and pushes a whole-document snapshot.
    virtual void PushFullCheckpoint(const std::wstring& description) = 0;
};

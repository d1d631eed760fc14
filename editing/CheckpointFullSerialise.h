#pragma once
// A step that holds the whole document as it was after the change. It cannot
// be reverted by itself: the history restores an older snapshot instead.

#include "editing/Checkpoint.h"

#include <tinyxml2.h>

class CheckpointFullSerialise : public Checkpoint
{
public:
    CheckpointFullSerialise(CWirebenchDocBase* document, std::wstring description);

    void Revert(CWirebenchDocBase*) override {}
    // Rebuilds the document from the snapshot and reopens the stamped view.
    void Apply(CWirebenchDocBase* document) override;

    const tinyxml2::XMLDocument& GetSnapshot() const { return snapshot_; }

private:
    tinyxml2::XMLDocument snapshot_{true, tinyxml2::PRESERVE_WHITESPACE};
};

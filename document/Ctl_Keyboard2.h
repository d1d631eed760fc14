#pragma once
// The "KeyBoard" module: a module object with a rectangle of its own in the panel view.

#include "document/CUG.h"

class Ctl_Keyboard2 : public CUG
{
public:
    using CUG::CUG;

    // Saved like the other controls' rectangles (older files without one read as 0).
    void Serialise(DocArchive& archive) override;
    DocRect GetRect(int viewType) override;
    void SetRect(int viewType, const DocRect& rect) override;
    bool GetShowTitleOnPanel() override { return true; }

private:
    DocRect panelRect_;
};

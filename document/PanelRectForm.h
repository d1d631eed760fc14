#pragma once
// The "panelRect" child by which panel controls save their rectangle in the panel view.

#include "document/DocTypes.h"

struct DocArchive;

namespace tinyxml2
{
class XMLElement;
}

// Stores the rectangle as a "panelRect" child, or reads it back (all zeros
// for an element without one: older files of the keyboard).
void serialisePanelRect(const DocArchive& archive, DocRect& rect);

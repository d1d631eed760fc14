#pragma once
// The "panelRect" child by which panel controls save their rectangle in the panel view.

#include "document/DocTypes.h"

namespace tinyxml2
{
class XMLElement;
}

void writePanelRect(tinyxml2::XMLElement* element, const DocRect& rect);
// All zeros for a file without one (older files of the keyboard).
DocRect readPanelRect(const tinyxml2::XMLElement* element);

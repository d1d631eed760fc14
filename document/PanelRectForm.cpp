#include "document/PanelRectForm.h"

#include "document/XmlFormHelpers.h"

void writePanelRect(tinyxml2::XMLElement* element, const DocRect& rect)
{
    writeRectElement(element, "panelRect", rect);
}

DocRect readPanelRect(const tinyxml2::XMLElement* element)
{
    return readRectElement(element, "panelRect");
}

/*
 * Saves or loads one panel rectangle; archive.storing picks the direction, and loading overwrites
 * the caller's rectangle.
 */
#include "document/PanelRectForm.h"

#include "document/CDocOb.h"
#include "document/XmlFormHelpers.h"

void serialisePanelRect(const DocArchive& archive, DocRect& rect)
{
    if (archive.storing)
        writeRectElement(archive.element, "panelRect", rect);
    else
        rect = readRectElement(archive.source, "panelRect");
}

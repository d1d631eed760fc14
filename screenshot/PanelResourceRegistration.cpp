#include "screenshot/PanelResourceRegistration.h"

// Not built yet: the headless panel view that draws the container's front panel. Until it is,
// nothing is drawn and only the resources the exporter resolves itself (the skin's global text, the
// panel background) are recorded, so the images of module GUIs are missing from an export.
void registerPanelResources(CContainer& /*container*/)
{
}

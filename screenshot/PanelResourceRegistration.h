#pragma once
// What the plug-in exporter asks of the screenshot views: draw a container's
// front panel once, headless and without writing anything back to the
// document, so that the module GUIs on it resolve their skin resources and the
// resource manager records them. Main thread only.

class CContainer;

void registerPanelResources(CContainer& container);

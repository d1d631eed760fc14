#pragma once
// Draws one view of a document without a window and saves it as a PNG file:
// the structure view or the front panel, with room for the module browser on
// the left and the properties panel on the right. A fault inside a module's
// drawing code becomes an error instead of ending the process. Main thread only.

#include "drawing/legacy/GmpiToSDK3Factory.h"
#include "interfaces/DrawingApi.h"

#include <functional>
#include <string>

class CContainer;

namespace wb_cl
{
class IScreenshotView;

// Image limits and room.
inline constexpr float screenshotMargin = 16.0f;      // DIP around the content
inline constexpr float maxViewPartPixels = 4096.0f;   // device pixels a side
inline constexpr float browserPanelWidth = 400.0f;    // DIP
inline constexpr float propertiesPanelWidth = 320.0f; // DIP
inline constexpr float composedPanelHeight = 600.0f;  // DIP
inline constexpr float minScreenshotScale = 0.1f;
inline constexpr float maxScreenshotScale = 16.0f;

// True only when the image was drawn and the file written. verbose prints the "wrote" line.
bool renderProjectScreenshot(CContainer* container, const std::string& path, const std::string& viewName,
                             bool transparent, float scale, bool verbose, bool includeBrowser, bool includeProperties,
                             std::string* error);

// Draws; when the drawing counts as done, hands the finished target to onRendered and answers true.
bool renderScreenshotImage(CContainer* container, const std::string& viewName, bool transparent, float scale,
                           const std::function<void(gmpi::drawing::api::IBitmapRenderTarget&)>& onRendered,
                           bool includeBrowser, bool includeProperties, std::string* error);

struct GuardedRenderJob
{
    IScreenshotView* view = nullptr;
    gmpi::drawing::api::IDeviceContext* context = nullptr;
    wb::GmpiToSDK3Factory* legacyFactory = nullptr;
    bool transparent = false;
    bool panel = false;
    float offset = 0.0f; // DIP left of the view part
};

// Where the pictures' CPU render targets come from: the drawing factory's own eight-bit targets
// unless a maker is set (tests pass the real target through a recorder). Answers 0 and the
// target, which the renderer releases once.
using CpuTargetMaker = std::function<int32_t(gmpi::drawing::api::IFactory& factory, gmpi::drawing::SizeU size,
                                             float dpi, gmpi::drawing::api::IBitmapRenderTarget** target)>;
// Sets the maker (an empty one restores the factory's own) and answers the one it replaces.
CpuTargetMaker setCpuTargetMaker(CpuTargetMaker maker);

// Draws the view under the fault guard: false when a fault was caught.
bool renderGuarded(const GuardedRenderJob& job);

// "screenshot: " + message on standard error; the message into error when given.
void reportScreenshotError(std::string* error, const std::string& message);

// The scale the renderer draws at: 0.1 to 16; a value that is not finite and positive counts as 1.
float screenshotScale(float scale);

// Sizes of one composed image (DIP, and the pixels of the whole).
struct ScreenshotLayout
{
    float zoom = 1.0f;
    float viewWidth = 0.0f;  // Wv
    float viewHeight = 0.0f; // Hv
    float offset = 0.0f;     // bx
    float totalWidth = 0.0f;
    float totalHeight = 0.0f;
    int64_t pixelWidth = 1;
    int64_t pixelHeight = 1;
};
// The layout of an image of content bounds padded by the margin, at a scale already clamped.
ScreenshotLayout screenshotLayout(gmpi::drawing::Rect padded, float scale, bool includeBrowser, bool includeProperties);
} // namespace wb_cl

/*
 * Draws a document's view, or the browser or properties panel alone, into a CPU bitmap without a
 * window, and can save the result as a PNG. renderProjectScreenshot wraps renderScreenshotImage
 * and hands it a callback that runs once drawing has ended, while the render target is still
 * alive. The view is presented, measured, laid out and arranged before anything is drawn, and its
 * drawing runs under a fault guard. After a normal run the view goes before the target and the
 * factories; after a fault the view, host, adapter and factories are kept alive instead, because
 * the interrupted view may still point at them.
 */
#include "screenshot/ScreenshotRenderer.h"

#include "core/PrintableText.h"
#include "core/TextEncoding.h"
#include "document/CContainer.h"
#include "document/DocIterators.h"
#include "drawing/DrawingLibrary.h"
#include "drawing/ImageSize.h"
#include "drawing/UniversalFactory.h"
#include "drawing/legacy/DeviceContextLegacyAdapter.h"
#include "panels/PanelDrawing.h"
#include "platform/Folders.h"
#include "screenshot/FaultGuard.h"
#include "screenshot/HeadlessDrawingHost.h"
#include "screenshot/PngWriter.h"
#include "screenshot/ScreenshotUniversalFactory.h"
#include "screenshot/ScreenshotView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <locale>
#include <sstream>
#include <utility>

namespace wb_cl
{
namespace
{
using gmpi::drawing::Matrix3x2;
using gmpi::drawing::Rect;

constexpr const char* crashText =
    "rendering crashed inside a plugin module's render method (SIGSEGV/SIGBUS caught by signal handler; the "
    "headless host probably doesn't satisfy a dependency the plugin's GUI expects)";

// The values are linear light, not sRGB: linearToSrgb8 turns the opaque grey of 0.66 into code
// 212.
gmpi::drawing::Color background(bool transparent)
{
    return transparent ? gmpi::drawing::Color{0.0f, 0.0f, 0.0f, 0.0f} : gmpi::drawing::Color{0.66f, 0.66f, 0.66f, 1.0f};
}

// The drawing factories of one screenshot; after a fault they are kept, since the abandoned view
// still holds what they made.
struct Factories
{
    // Null until start() has made it; release() gives it up last, since the drawing face came from
    // it.
    UniversalFactory* universal = nullptr;
    // The reference queryInterface handed out, given back separately in release().
    gmpi::drawing::api::IFactory* drawing = nullptr;

    // Makes the universal factory and takes its drawing face; false (reported) when it cannot start.
    bool start(std::string* error)
    {
        universal = createUniversalFactory();
        if (!universal)
        {
            reportScreenshotError(error, "cannot draw: " + drawingLibraryError());
            return false;
        }
        if (!universal->startupError().empty())
        {
            reportScreenshotError(error, "cannot draw: " + universal->startupError());
            // Cleans up here, so a caller that gets false has nothing to release.
            release(false);
            return false;
        }
        // Starts null so that a query that yields nothing leaves the drawing face null, which
        // makeCpuTarget answers with no target.
        void* found = nullptr;
        universal->queryInterface(&gmpi::drawing::api::IFactory_iid, &found);
        drawing = static_cast<gmpi::drawing::api::IFactory*>(found);
        return true;
    }

    // Call it once, after the view, host and target made from these factories are done with. Pass
    // true only after a fault: then neither factory is released.
    void release(bool abandoned)
    {
        if (abandoned)
        {
            keepAbandoned(universal);
            return;
        }
        if (drawing)
            drawing->release();
        destroyUniversalFactory(universal);
    }
};

// The one stored override for making targets, empty until setCpuTargetMaker fills it. Returning a
// reference lets the setter replace it in place.
CpuTargetMaker& cpuTargetMaker()
{
    static CpuTargetMaker maker;
    return maker;
}

// The picture's CPU render target, eight-bit pixels at 96 x scale DPI; null when there is none.
gmpi::drawing::api::IBitmapRenderTarget* makeCpuTarget(gmpi::drawing::api::IFactory* factory, int64_t width,
                                                       int64_t height, float scale)
{
    // The size is checked while still 64-bit, before the casts below could cut it down to 32 bits.
    if (!factory || !gmpi::directx::isAcceptedImageSize(width, height))
        return nullptr;
    const gmpi::drawing::SizeU size{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    gmpi::drawing::api::IBitmapRenderTarget* target = nullptr;
    // An installed maker takes the place of the factory altogether. Both get the scale as DPI, so
    // a scale of 2 gives 192 DPI, and callers go on drawing in unscaled units.
    const int32_t result = cpuTargetMaker()
                               ? cpuTargetMaker()(*factory, size, 96.0f * scale, &target)
                               : factory->createCpuRenderTarget(size, gmpi::drawing::RenderTargetFlags::EightBitPixels,
                                                                &target, 96.0f * scale);
    // A call may fail and still have set the pointer; that target is given back so callers need
    // only test for null.
    if (result != 0 && target)
    {
        target->release();
        target = nullptr;
    }
    return target;
}

// What passes through the guard's single void pointer: the job going in, the adapter coming out.
struct GuardedCall
{
    const GuardedRenderJob* job = nullptr;
    // Kept here rather than in a local of the guarded function, so renderGuarded can still find it
    // when that function never returns.
    DeviceContextLegacyAdapter* adapter = nullptr;
};

// Runs inside the fault guard and may be left at any point, so it owns nothing itself: the adapter
// is recorded in the call and renderGuarded decides its fate.
void renderViewWithLegacyAdapter(void* context)
{
    auto& call = *static_cast<GuardedCall*>(context);
    const GuardedRenderJob& job = *call.job;
    call.adapter = new DeviceContextLegacyAdapter(job.context, job.legacyFactory);
    DeviceContextLegacyAdapter& adapter = *call.adapter;
    if (job.transparent)
    {
        // Children are drawn directly here, so the view-to-host transform has to be set by hand.
        // The offset is added to its horizontal translation, after zoom, and so moves the picture
        // by exactly the browser's width.
        Matrix3x2 transform = job.view->viewToHost();
        transform._31 += job.offset;
        adapter.setTransform(&transform);
        job.view->renderChildren(&adapter);
        // The side panels are drawn on the same target afterwards in host coordinates, so no view
        // transform may be left behind.
        const Matrix3x2 identity;
        adapter.setTransform(&identity);
    }
    else
    {
        if (job.offset != 0.0f)
        {
            // Only the shift is set on this path; the view is drawn as a whole through
            // renderWithCanvas.
            Matrix3x2 shift;
            shift._31 = job.offset;
            adapter.setTransform(&shift);
        }
        job.view->renderWithCanvas(&adapter);
        if (job.offset != 0.0f)
        {
            const Matrix3x2 identity;
            adapter.setTransform(&identity);
        }
    }
}

std::string scaleText(float scale)
{
    std::ostringstream text;
    // The classic locale keeps the decimal point a point: 1.5 never prints as 1,5.
    text.imbue(std::locale::classic());
    text << scale;
    return text.str();
}

// The container's document's application; null when either is missing.
ApplicationBase* applicationOf(CContainer* container)
{
    return container->GetApplication();
}

// The first direct child of the container whose selected flag is set.
CDocOb* firstSelectedChild(CContainer* container)
{
    // Stops at the first match in document order, so with several modules selected the properties
    // panel shows just one. Null, when none is selected, is passed on to the panel as it is.
    it_doc_ob it(container);
    for (it.First(); !it.IsDone(); it.Next())
    {
        if (CDocOb* child = it.CurrentItem(); child && child->IsSelected())
            return child;
    }
    return nullptr;
}

// Draws the module browser or the properties panel alone.
bool renderPanelImage(CContainer* container, bool browser, bool transparent, float scale,
                      const std::function<void(gmpi::drawing::api::IBitmapRenderTarget&)>& onRendered,
                      std::string* error)
{
    const std::string name = browser ? "browser" : "properties";
    ApplicationBase* application = applicationOf(container);
    if (!application)
    {
        reportScreenshotError(error, "--view " + name + " needs a loaded document (call --new first)");
        return false;
    }
    const float width = browser ? browserPanelWidth : propertiesPanelWidth;
    const int64_t pixelWidth = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(width * scale)));
    const int64_t pixelHeight = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(composedPanelHeight * scale)));

    Factories factories;
    if (!factories.start(error))
        return false;
    ScreenshotUniversalFactory screenshotFactory(factories.universal, factories.drawing);
    HeadlessDrawingHost host(&screenshotFactory, scale);

    gmpi::drawing::api::IBitmapRenderTarget* target = makeCpuTarget(factories.drawing, pixelWidth, pixelHeight, scale);
    if (!target)
    {
        reportScreenshotError(error, "failed to create CPU render target for " + name);
        factories.release(false);
        return false;
    }
    target->beginDraw();
    const gmpi::drawing::Color clearColour = background(transparent);
    target->clear(&clearColour);
    const Rect rect{0.0f, 0.0f, width, composedPanelHeight};
    // The host has three interface bases, so the cast names the one whose pointer is handed over.
    auto* hostUnknown = static_cast<gmpi::api::IDrawingHost*>(&host);
    if (browser)
        wirebench::panels::drawModuleBrowser(application, target, rect, 1.0f, hostUnknown);
    else
        wirebench::panels::drawPropertiesPanel(application, firstSelectedChild(container), target, rect, 1.0f,
                                               hostUnknown);
    // A failed end of drawing is told, and the picture is kept all the same.
    if (target->endDraw() != 0)
        std::cerr << "screenshot: endDraw failed (" << name << ")\n" << std::flush;
    // The target is only lent to the callback: it is released straight after, so anything to be
    // kept must be copied or referenced there.
    onRendered(*target);
    target->release();
    factories.release(false);
    return true;
}

std::wstring absolutePath(const std::string& path)
{
    // If no absolute name can be made, the path is used as given and the writer reports what is
    // wrong with it.
    std::error_code ec;
    const std::filesystem::path target = wb::platform::absoluteName(path, ec);
    return utf8ToWide((ec ? std::filesystem::path(path) : target).string());
}
} // namespace

CpuTargetMaker setCpuTargetMaker(CpuTargetMaker maker)
{
    // The previous maker is returned, so a caller can put it back later.
    return std::exchange(cpuTargetMaker(), std::move(maker));
}

// The message goes to stderr in every case; the string is filled only when the caller gave one.
void reportScreenshotError(std::string* error, const std::string& message)
{
    std::cerr << "screenshot: " << message << "\n" << std::flush;
    if (error)
        *error = message;
}

float screenshotScale(float scale)
{
    // Zero, negative, infinite and NaN scales become 1 rather than being clamped to the minimum.
    if (!std::isfinite(scale) || !(scale > 0.0f))
        return 1.0f;
    return std::clamp(scale, minScreenshotScale, maxScreenshotScale);
}

// Sizes are in unscaled units until the last two lines. Suppose the limit is 1000 units, the
// starting zoom 1 and the padded area 2000 x 500: width sets zoom to 0.5 and the view part becomes
// 1000 x 250. Were the height 4000, the second test would lower zoom to 0.25, giving 500 x 1000.
// The scale must be above zero, as screenshotScale ensures.
ScreenshotLayout screenshotLayout(Rect padded, float scale, bool includeBrowser, bool includeProperties)
{
    ScreenshotLayout layout;
    const float width = padded.right - padded.left;
    const float height = padded.bottom - padded.top;
    const float limit = maxViewPartPixels / scale;
    if (width > limit)
        layout.zoom = std::min(limit / width, layout.zoom);
    if (height > limit)
        layout.zoom = std::min(limit / height, layout.zoom);
    // Never past the cap through rounding.
    layout.viewWidth = std::min(width * layout.zoom, std::max(limit, 0.0f));
    layout.viewHeight = std::min(height * layout.zoom, std::max(limit, 0.0f));
    layout.offset = includeBrowser ? browserPanelWidth : 0.0f;
    const float right = includeProperties ? propertiesPanelWidth : 0.0f;
    layout.totalWidth = layout.viewWidth + layout.offset + right;
    layout.totalHeight = layout.viewHeight;
    // With a side panel the picture is at least as tall as the panels need, even beside a shorter
    // view.
    if (includeBrowser || includeProperties)
        layout.totalHeight = std::max(layout.totalHeight, composedPanelHeight);
    // Rounds up so that a partly covered last pixel is kept: 100.2 units at scale 2 is 200.4,
    // hence 201 pixels. An empty size still gives 1.
    layout.pixelWidth = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(layout.totalWidth * scale)));
    layout.pixelHeight = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(layout.totalHeight * scale)));
    return layout;
}

// True when the view drew to its end. On false the caller must neither use nor destroy the view,
// and must keep alive what it refers to.
bool renderGuarded(const GuardedRenderJob& job)
{
    GuardedCall call;
    call.job = &job;
    const bool finished = runWithFaultGuard(&renderViewWithLegacyAdapter, &call);
    if (finished)
        delete call.adapter;
    else if (call.adapter)
        keepAbandoned(call.adapter); // it still holds the render target; nothing may touch it now
    return finished;
}

// The callback is not called when this returns false. Any view name other than browser, properties
// or panel falls through to the non-panel view.
bool renderScreenshotImage(CContainer* container, const std::string& viewName, bool transparent, float scale,
                           const std::function<void(gmpi::drawing::api::IBitmapRenderTarget&)>& onRendered,
                           bool includeBrowser, bool includeProperties, std::string* error)
{
    if (!container)
    {
        reportScreenshotError(error, "no project loaded");
        return false;
    }
    scale = screenshotScale(scale);
    initComApartment();
    const bool browser = viewName == "browser";
    const bool properties = !browser && viewName == "properties";
    const bool panel = !browser && !properties && viewName == "panel";

    // The side-panel flags have no effect here, as these two pictures are a panel by themselves.
    if (browser || properties)
        return renderPanelImage(container, browser, transparent, scale, onRendered, error);

    Factories factories;
    if (!factories.start(error))
        return false;
    // On the heap: after a fault the abandoned view still points at them, and they are kept with it.
    auto screenshotFactory = std::make_unique<ScreenshotUniversalFactory>(factories.universal, factories.drawing);
    auto host = std::make_unique<HeadlessDrawingHost>(screenshotFactory.get(), scale);

    std::unique_ptr<IScreenshotView> view = makeScreenshotView(panel, *host);
    // Must come before contentBounds, which measures what was presented.
    view->present(container);

    Rect bounds = view->contentBounds();
    // A panel whose contents have no width falls back on the rectangle stored in the container.
    if (panel && !(bounds.right > bounds.left))
    {
        const DocRect stored = container->GetPanelRect();
        bounds = {static_cast<float>(stored.left), static_cast<float>(stored.top), static_cast<float>(stored.right),
                  static_cast<float>(stored.bottom)};
    }
    // Written as negated comparisons so that NaN bounds count as empty too.
    if (!(bounds.right > bounds.left) || !(bounds.bottom > bounds.top))
    {
        std::cout << "screenshot: project has no visible content for " << viewName << " view\n" << std::flush;
        // The JSON result says why as well.
        if (error)
            *error = "project has no visible content for " + viewName + " view";
        // The view goes before the factories its resources came from.
        view->unloadView();
        view.reset();
        factories.release(false);
        return false;
    }
    const Rect padded{bounds.left - screenshotMargin, bounds.top - screenshotMargin, bounds.right + screenshotMargin,
                      bounds.bottom + screenshotMargin};
    const ScreenshotLayout layout = screenshotLayout(padded, scale, includeBrowser, includeProperties);

    gmpi::drawing::api::IBitmapRenderTarget* target =
        makeCpuTarget(factories.drawing, layout.pixelWidth, layout.pixelHeight, scale);
    if (!target)
    {
        reportScreenshotError(error, "failed to create CPU render target");
        view->unloadView();
        view.reset();
        factories.release(false);
        return false;
    }

    // The view is centred on the middle of the padded area: with left -10 and right 110 it looks
    // at x = 50.
    view->arrangeAt({0.0f, 0.0f, layout.viewWidth, layout.viewHeight}, layout.zoom,
                    {(padded.left + padded.right) / 2.0f, (padded.top + padded.bottom) / 2.0f});

    target->beginDraw();
    const gmpi::drawing::Color clearColour = background(transparent);
    target->clear(&clearColour);

    const bool composed = includeBrowser || includeProperties;
    if (composed)
    {
        // Keeps a view that draws beyond its own part from painting over the browser or properties
        // area.
        const Rect clip{layout.offset, 0.0f, layout.offset + layout.viewWidth, layout.totalHeight};
        target->pushAxisAlignedClip(&clip);
    }
    GuardedRenderJob job;
    job.view = view.get();
    job.context = target;
    job.legacyFactory = &screenshotFactory->legacyFactory();
    job.transparent = transparent;
    job.panel = panel;
    job.offset = layout.offset;
    const bool finished = renderGuarded(job);

    if (finished)
    {
        // Popped before the panels are drawn, since they lie outside the clip. After a fault it
        // stays pushed, as nothing more is drawn.
        if (composed)
            target->popAxisAlignedClip();
        // Without an application both panels are left out: their room stays background.
        if (ApplicationBase* application = composed ? applicationOf(container) : nullptr)
        {
            auto* hostUnknown = static_cast<gmpi::api::IDrawingHost*>(host.get());
            if (includeBrowser)
                wirebench::panels::drawModuleBrowser(
                    application, target, {0.0f, 0.0f, layout.offset, layout.totalHeight}, 1.0f, hostUnknown);
            if (includeProperties)
            {
                // The properties panel starts where the view part ends and fills the rest up to
                // the total width.
                const float left = layout.offset + layout.viewWidth;
                wirebench::panels::drawPropertiesPanel(application, firstSelectedChild(container), target,
                                                       {left, 0.0f, layout.totalWidth, layout.totalHeight}, 1.0f,
                                                       hostUnknown);
            }
        }
    }
    else
    {
        // Nothing more is drawn, and the faulted view is never touched again.
        reportScreenshotError(error, crashText);
        // Ownership is given up without running destructors: the view first, then the host it
        // uses, then the factory the host points at.
        view->abandon(); // keeps itself reachable
        static_cast<void>(view.release());
        keepAbandoned(host.release());
        keepAbandoned(screenshotFactory.release());
    }

    // A failed end of drawing is told, and the picture is kept all the same.
    if (target->endDraw() != 0)
        std::cerr << "screenshot: endDraw failed\n" << std::flush;
    // A picture cut short by a fault is never handed out.
    if (finished)
        onRendered(*target);

    if (finished)
    {
        view->unloadView();
        view.reset();
    }
    target->release();
    factories.release(!finished);
    return finished;
}

bool renderProjectScreenshot(CContainer* container, const std::string& path, const std::string& viewName,
                             bool transparent, float scale, bool verbose, bool includeBrowser, bool includeProperties,
                             std::string* error)
{
    // Set by the callback and still false if the callback never runs, so a failed rendering cannot
    // count as saved.
    bool saved = false;
    const auto onRendered = [&](gmpi::drawing::api::IBitmapRenderTarget& target)
    {
        gmpi::drawing::api::IBitmap* bitmap = nullptr;
        int failure = 0;
        std::string reason;
        if (target.getBitmap(&bitmap) == 0 && bitmap)
            saved = writePngFile(absolutePath(path), *bitmap, &failure, &reason);
        // The cause is added only when there is an error number; unreadable pixels, for one, have
        // none.
        if (!saved)
            reportScreenshotError(error, "failed to save PNG to " + path + (failure != 0 ? ": " + reason : ""));
        else if (verbose)
        {
            // The bitmap cannot be null here, because saved becomes true only after a bitmap was
            // obtained.
            gmpi::drawing::SizeU size{};
            bitmap->getSizeU(&size);
            std::cout << "screenshot: wrote " << size.width << "x" << size.height << " PNG (" << scaleText(scale)
                      << "x DPI) to " << printableLine(path) << "\n"
                      << std::flush;
        }
        // Released on success and failure alike, before the renderer lets go of the target it came
        // from.
        if (bitmap)
            bitmap->release();
    };
    const bool rendered = renderScreenshotImage(container, viewName, transparent, scale, onRendered, includeBrowser,
                                                includeProperties, error);
    return rendered && saved;
}
} // namespace wb_cl

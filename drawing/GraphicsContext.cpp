/*
 * Turns the calls of a device context into Cairo operations on the surface of its pixel store.
 * Shapes hand a path-building function to paintPath, which makes the brush's pattern, fills or
 * strokes, and finishes in afterDraw; bitmaps, text, masked fills and clears talk to Cairo
 * directly but finish in the same step. The transform and the clip stack live in members beside
 * Cairo's own state, so rebuildCairo can replay them on a new context after an error. A draw call
 * that lacks a usable argument does nothing and still answers ok; Cairo errors surface in the
 * result of endDraw.
 */
#include "drawing/GraphicsContext.h"

#include "drawing/Bitmap.h"
#include "drawing/BitmapRenderTarget.h"
#include "drawing/Brushes.h"
#include "drawing/CairoMatrix.h"
#include "drawing/Factory.h"
#include "drawing/MatrixMath.h"
#include "drawing/PathGeometry.h"
#include "drawing/RichTextFormat.h"
#include "drawing/StrokeStyle.h"
#include "drawing/TextFormat.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gmpi::directx
{
namespace api = gmpi::drawing::api;
using gmpi::drawing::Rect;

namespace
{
// Pixel edges of an aliased clip: rounded to whole device pixels.
double pixelEdge(float dips, float scale)
{
    // Halves round upward on both sides of zero, so adjoining clips that share an edge share the
    // pixel too. At scale 1.25, 10 DIPs are 12.5 pixels and become 13.
    const double v = std::floor(static_cast<double>(dips) * scale + 0.5);
    return std::clamp(v, -1.0e7, 1.0e7);
}

// An elliptical arc as a piece of the current path, drawn in a scaled frame.
void ellipticArc(cairo_t* cr, double cx, double cy, double rx, double ry, double from, double to)
{
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_translate(cr, cx, cy);
    // The unit circle below becomes the ellipse through this scale. Both radii must be non-zero,
    // since a zero scale is not invertible and would put the Cairo context into its error state;
    // both callers test for that first.
    cairo_scale(cr, rx, ry);
    // With a current point present, Cairo first draws a line from it to the start of the arc.
    // roundedRectPath gets its straight sides that way.
    cairo_arc(cr, 0.0, 0.0, 1.0, from, to);
    // Points already in the path keep their place when the matrix changes. Putting it back before
    // the stroke keeps the pen from being stretched with the ellipse.
    cairo_set_matrix(cr, &saved);
}
} // namespace

GraphicsContext_base::GraphicsContext_base(Factory_base* factory, std::shared_ptr<PixelStore> store, float dpi)
    : factory_(factory), store_(std::move(store))
{
    // A DPI that is zero, negative or not finite counts as 96, giving scale 1; 144 gives 1.5.
    dpiScale_ = std::isfinite(dpi) && dpi > 0.0f ? dpi / 96.0f : 1.0f;
    // This catch-all entry is not applied to Cairo. It gives getAxisAlignedClip something to
    // answer when nothing has been pushed, and it matches the initial baseClips_ of 1.
    clipStack_.push_back({-100000.0f, -100000.0f, 100000.0f, 100000.0f});
    // Without a store there is no Cairo context: transforms and clips are still tracked, but
    // nothing draws and endDraw fails.
    if (store_)
        rebuildCairo();
}

GraphicsContext_base::~GraphicsContext_base()
{
    if (cr_)
        cairo_destroy(cr_);
}

// Takes a rectangle in device DIPs, untouched by the transform.
void GraphicsContext_base::addBaseClip(const Rect& rect)
{
    clipStack_.push_back(rect);
    // The whole current stack becomes permanent, so this belongs before the first
    // pushAxisAlignedClip; a clip pushed earlier could no longer be popped.
    baseClips_ = clipStack_.size();
    if (cr_)
    {
        cairo_save(cr_);
        applyClip(rect);
    }
}

// Replaces the Cairo context and replays the clips and the transform from the members. The store
// must be present.
void GraphicsContext_base::rebuildCairo()
{
    // Destroying the old context drops its sticky error together with its saved states, which is
    // why the loop below has to build those up again.
    if (cr_)
        cairo_destroy(cr_);
    cr_ = cairo_create(store_->surface);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GRAY);
    cairo_set_tolerance(cr_, 0.1);
    // Every entry after the first is a clip inside its own saved state.
    for (std::size_t i = 1; i < clipStack_.size(); ++i)
    {
        // One save for each entry after the first keeps Cairo's save depth at the stack size minus
        // one, so that a later pop restores to the right clip.
        cairo_save(cr_);
        applyClip(clipStack_[i]);
    }
    // applyClip already ends with this, but with only the initial entry on the stack the loop does
    // not run.
    applyTransform();
}

void GraphicsContext_base::applyTransform()
{
    gmpi::drawing::Matrix3x2 inverse;
    // Recorded even without a Cairo context, so the flag always belongs to the current transform_.
    transformUsable_ = invertMatrix(transform_, inverse);
    if (!cr_)
        return;
    // Cairo goes into its error state when given a matrix without an inverse, so the identity
    // stands in while canDraw holds drawing back.
    cairo_matrix_t m = toCairo(transformUsable_ ? transform_ : gmpi::drawing::Matrix3x2{});
    cairo_matrix_t scale;
    cairo_matrix_init_scale(&scale, dpiScale_, dpiScale_);
    cairo_matrix_t combined;
    // Cairo applies the first operand first: the caller's transform works in DIPs and the DPI
    // scale follows. A translation by 10 at scale 1.5 moves the drawing by 15 pixels.
    cairo_matrix_multiply(&combined, &m, &scale);
    cairo_set_matrix(cr_, &combined);
}

// Narrows Cairo's current clip to the rectangle. A Cairo clip can only shrink until a restore, so
// the caller must have called cairo_save just before.
void GraphicsContext_base::applyClip(const Rect& deviceRect)
{
    // The edges are computed in device pixels already; under the current matrix they would be
    // transformed a second time.
    cairo_identity_matrix(cr_);
    const double x0 = pixelEdge(deviceRect.left, dpiScale_);
    const double y0 = pixelEdge(deviceRect.top, dpiScale_);
    const double x1 = pixelEdge(deviceRect.right, dpiScale_);
    const double y1 = pixelEdge(deviceRect.bottom, dpiScale_);
    cairo_new_path(cr_);
    // An inverted or zero-width box adds no rectangle, so the path stays empty.
    if (x1 > x0 && y1 > y0)
        cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
    cairo_clip(cr_); // an empty path clips everything away
    applyTransform();
}

bool GraphicsContext_base::canDraw() const
{
    return cr_ && transformUsable_;
}

// Runs after each operation that touched the surface. It needs a live store and Cairo context,
// which canDraw or the caller's own check has established.
void GraphicsContext_base::afterDraw()
{
    // The new count marks the pixels as changed for whoever compares generations.
    ++store_->generation;
    // A Cairo error is sticky: the context ignores every later call. Rebuilding lets the rest of
    // the frame draw, while frameFailed_ keeps the failure for endDraw.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS)
    {
        frameFailed_ = true;
        rebuildCairo();
    }
}

int32_t GraphicsContext_base::queryInterface(const api::Guid* iid, void** returnInterface)
{
    if (!returnInterface)
        return gmpi::result::fail;
    *returnInterface = nullptr;
    // The output is already null at this point, so a caller who ignores the result does not read a
    // stale pointer. A null id is answered like an unknown one.
    if (!iid || (!gmpi::guidEquals(*iid, api::IDeviceContext_iid) && !gmpi::guidEquals(*iid, gmpi::api::IUnknown_iid)))
        return gmpi::result::notSupported;
    *returnInterface = static_cast<api::IDeviceContext*>(this);
    // A successful query hands out a reference that the caller has to release.
    addRef();
    return gmpi::result::ok;
}

int32_t GraphicsContext_base::getFactory(api::IFactory** returnFactory)
{
    return answerFactory(factory_, returnFactory);
}

int32_t GraphicsContext_base::createBitmapBrush(api::IBitmap* bitmap, const gmpi::drawing::BrushProperties* props,
                                                api::IBitmapBrush** returnBitmapBrush)
{
    return gmpi::directx::createBitmapBrush(factory_, this, bitmap, props, returnBitmapBrush);
}

int32_t GraphicsContext_base::createSolidColorBrush(const gmpi::drawing::Color* color,
                                                    const gmpi::drawing::BrushProperties*,
                                                    api::ISolidColorBrush** returnSolidColorBrush)
{
    return gmpi::directx::createSolidColorBrush(factory_, color, returnSolidColorBrush);
}

int32_t GraphicsContext_base::createGradientstopCollection(const gmpi::drawing::Gradientstop* gradientstops,
                                                           uint32_t gradientstopsCount, int32_t,
                                                           api::IGradientstopCollection** returnCollection)
{
    if (!returnCollection)
        return gmpi::result::fail;
    *returnCollection = nullptr;
    // A null array is accepted together with a count of zero; with a count of 3 it fails.
    if (!gradientstops && gradientstopsCount > 0)
        return gmpi::result::fail;
    return handOut(new GradientstopCollection(factory_, gradientstops, gradientstopsCount),
                   api::IGradientstopCollection_iid, returnCollection);
}

int32_t GraphicsContext_base::createLinearGradientBrush(const gmpi::drawing::LinearGradientBrushProperties* props,
                                                        const gmpi::drawing::BrushProperties* brushProps,
                                                        api::IGradientstopCollection* stops,
                                                        api::ILinearGradientBrush** returnBrush)
{
    return gmpi::directx::createLinearGradientBrush(factory_, props, brushProps, stops, returnBrush);
}

int32_t GraphicsContext_base::createRadialGradientBrush(const gmpi::drawing::RadialGradientBrushProperties* props,
                                                        const gmpi::drawing::BrushProperties* brushProps,
                                                        api::IGradientstopCollection* stops,
                                                        api::IRadialGradientBrush** returnBrush)
{
    return gmpi::directx::createRadialGradientBrush(factory_, props, brushProps, stops, returnBrush);
}

// The common route of the shape calls. The builder runs before this returns, so callers may
// capture their arguments by reference; it should only add to the path, since source, stroke
// settings and painting follow here.
void GraphicsContext_base::paintPath(api::IBrush* brush, const std::function<void()>& buildPath, bool stroke,
                                     float strokeWidth, api::IStrokeStyle* strokeStyle)
{
    Brush* ours = ourBrush(brush);
    if (!canDraw() || !ours)
        return;
    cairo_pattern_t* pattern = ours->makePattern();
    if (!pattern)
        return;
    // Cairo's path is not part of its saved state and could hold leftovers; without this they
    // would be painted along with the shape.
    cairo_new_path(cr_);
    buildPath();
    cairo_set_source(cr_, pattern);
    if (stroke)
    {
        applyStroke(cr_, ourStrokeStyle(strokeStyle), strokeWidth);
        // Stroking, like filling, also consumes the path.
        cairo_stroke(cr_);
    }
    else
    {
        cairo_fill(cr_);
    }
    // The context took its own reference in cairo_set_source, so the one from makePattern can go
    // at once.
    cairo_pattern_destroy(pattern);
    afterDraw();
}

int32_t GraphicsContext_base::drawLine(gmpi::drawing::Point point0, gmpi::drawing::Point point1, api::IBrush* brush,
                                       float strokeWidth, api::IStrokeStyle* strokeStyle)
{
    paintPath(
        brush,
        [&]
        {
            cairo_move_to(cr_, point0.x, point0.y);
            cairo_line_to(cr_, point1.x, point1.y);
        },
        true, strokeWidth, strokeStyle);
    return gmpi::result::ok;
}

int32_t GraphicsContext_base::drawRectangle(const Rect* rect, api::IBrush* brush, float strokeWidth,
                                            api::IStrokeStyle* strokeStyle)
{
    if (rect)
    {
        paintPath(
            brush,
            [&] { cairo_rectangle(cr_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top); },
            true, strokeWidth, strokeStyle);
    }
    return gmpi::result::ok;
}

int32_t GraphicsContext_base::fillRectangle(const Rect* rect, api::IBrush* brush)
{
    if (rect)
    {
        // A rectangle with swapped edges still covers its area: left 30 and right 10 give a width
        // of -20, which Cairo draws from 30 back to 10.
        paintPath(
            brush,
            [&] { cairo_rectangle(cr_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top); },
            false);
    }
    return gmpi::result::ok;
}

namespace
{
void roundedRectPath(cairo_t* cr, const gmpi::drawing::RoundedRect& r)
{
    // Sorted edges keep the half extents below from being negative, whichever corner the caller
    // named first.
    const double left = std::min(r.rect.left, r.rect.right);
    const double right = std::max(r.rect.left, r.rect.right);
    const double top = std::min(r.rect.top, r.rect.bottom);
    const double bottom = std::max(r.rect.top, r.rect.bottom);
    // Radii are taken without sign and capped at half the side, so opposite corners meet but do
    // not overlap: a width of 100 with radius 80 uses 50.
    const double rx = std::min<double>(std::fabs(r.radiusX), (right - left) * 0.5);
    const double ry = std::min<double>(std::fabs(r.radiusY), (bottom - top) * 0.5);
    // Written as a negated comparison so that NaN, for which every comparison is false, also lands
    // on the plain rectangle. It also keeps a zero radius away from ellipticArc.
    if (!(rx > 0.0) || !(ry > 0.0))
    {
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        return;
    }
    constexpr double pi = std::numbers::pi;
    // Starts without a current point, so no stray line leads into the first arc.
    cairo_new_sub_path(cr);
    // Clockwise on the screen from the top of the right corner. The arcs' connecting lines give
    // the right, bottom and left sides, and closing the path gives the top one.
    ellipticArc(cr, right - rx, top + ry, rx, ry, -pi / 2.0, 0.0);
    ellipticArc(cr, right - rx, bottom - ry, rx, ry, 0.0, pi / 2.0);
    ellipticArc(cr, left + rx, bottom - ry, rx, ry, pi / 2.0, pi);
    ellipticArc(cr, left + rx, top + ry, rx, ry, pi, 1.5 * pi);
    cairo_close_path(cr);
}

bool ellipsePath(cairo_t* cr, const gmpi::drawing::Ellipse& e)
{
    const double rx = std::fabs(e.radiusX);
    const double ry = std::fabs(e.radiusY);
    // Returns before touching the path. The draw and fill calls ignore the result: paintPath then
    // works on an empty path and nothing appears.
    if (!(rx > 0.0) || !(ry > 0.0) || !std::isfinite(rx) || !std::isfinite(ry))
        return false;
    cairo_new_sub_path(cr);
    ellipticArc(cr, e.point.x, e.point.y, rx, ry, 0.0, 2.0 * std::numbers::pi);
    cairo_close_path(cr);
    return true;
}
} // namespace

int32_t GraphicsContext_base::drawRoundedRectangle(const gmpi::drawing::RoundedRect* roundedRect, api::IBrush* brush,
                                                   float strokeWidth, api::IStrokeStyle* strokeStyle)
{
    if (roundedRect)
        paintPath(
            brush, [&] { roundedRectPath(cr_, *roundedRect); }, true, strokeWidth, strokeStyle);
    return gmpi::result::ok;
}

int32_t GraphicsContext_base::fillRoundedRectangle(const gmpi::drawing::RoundedRect* roundedRect, api::IBrush* brush)
{
    if (roundedRect)
        paintPath(
            brush, [&] { roundedRectPath(cr_, *roundedRect); }, false);
    return gmpi::result::ok;
}

int32_t GraphicsContext_base::drawEllipse(const gmpi::drawing::Ellipse* ellipse, api::IBrush* brush, float strokeWidth,
                                          api::IStrokeStyle* strokeStyle)
{
    if (ellipse)
        paintPath(
            brush, [&] { ellipsePath(cr_, *ellipse); }, true, strokeWidth, strokeStyle);
    return gmpi::result::ok;
}

int32_t GraphicsContext_base::fillEllipse(const gmpi::drawing::Ellipse* ellipse, api::IBrush* brush)
{
    if (ellipse)
        paintPath(
            brush, [&] { ellipsePath(cr_, *ellipse); }, false);
    return gmpi::result::ok;
}

int32_t GraphicsContext_base::drawGeometry(api::IPathGeometry* pathGeometry, api::IBrush* brush, float strokeWidth,
                                           api::IStrokeStyle* strokeStyle)
{
    Geometry* geometry = ourGeometry(pathGeometry);
    if (geometry && geometry->isReady())
        paintPath(
            brush, [&] { geometry->path().emit(cr_, false); }, true, strokeWidth, strokeStyle);
    return gmpi::result::ok;
}

// Fills with one brush, optionally modulated by the alpha of a second. Without a usable opacity
// brush it becomes an ordinary paintPath fill.
int32_t GraphicsContext_base::fillGeometry(api::IPathGeometry* pathGeometry, api::IBrush* brush,
                                           api::IBrush* opacityBrush)
{
    Geometry* geometry = ourGeometry(pathGeometry);
    Brush* paint = ourBrush(brush);
    if (!geometry || !geometry->isReady() || !paint || !canDraw())
        return gmpi::result::ok;
    // The rule governs cairo_fill and cairo_clip alike, so one setting serves both branches. Each
    // has to put WINDING back, because the other shapes do not set a rule themselves.
    cairo_set_fill_rule(cr_, geometry->path().fillMode == static_cast<int32_t>(gmpi::drawing::FillMode::Winding)
                                 ? CAIRO_FILL_RULE_WINDING
                                 : CAIRO_FILL_RULE_EVEN_ODD);
    Brush* mask = ourBrush(opacityBrush);
    if (!mask)
    {
        paintPath(
            brush, [&] { geometry->path().emit(cr_, true); }, false);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        return gmpi::result::ok;
    }
    cairo_pattern_t* pattern = paint->makePattern();
    cairo_pattern_t* maskPattern = mask->makePattern();
    if (pattern && maskPattern)
    {
        // The fill's coverage as a clip; the opacity brush's alpha modulates the paint.
        cairo_save(cr_);
        cairo_new_path(cr_);
        geometry->path().emit(cr_, true);
        // Cairo can take either a shape or a mask pattern in one paint; turning the shape into a
        // clip leaves the mask free for the opacity brush.
        cairo_clip(cr_);
        cairo_set_source(cr_, pattern);
        // Where paint alpha is 0.8 and mask alpha 0.5, a fully covered pixel receives 0.4.
        cairo_mask(cr_, maskPattern);
        // Drops the geometry's clip. The fill rule was set before the save and so survives this,
        // which is why it is reset separately below.
        cairo_restore(cr_);
    }
    // Tested one by one, since one pattern can exist when the other could not be made.
    if (pattern)
        cairo_pattern_destroy(pattern);
    if (maskPattern)
        cairo_pattern_destroy(maskPattern);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    afterDraw();
    return gmpi::result::ok;
}

int32_t GraphicsContext_base::drawBitmap(api::IBitmap* bitmap, const Rect* destinationRectangle, float opacity,
                                         int32_t interpolationMode, const Rect* sourceRectangle)
{
    Bitmap* ours = ourBitmap(bitmap);
    cairo_surface_t* surface = ours && canDraw() ? ours->drawingForm(static_cast<api::IDeviceContext*>(this)) : nullptr;
    if (!surface)
        return gmpi::result::ok;
    const float width = static_cast<float>(cairo_image_surface_get_width(surface));
    const float height = static_cast<float>(cairo_image_surface_get_height(surface));
    // Without a source rectangle the whole surface is used; without a destination the source's
    // size is drawn at the origin, one pixel to a DIP.
    const Rect source = sourceRectangle ? *sourceRectangle : Rect{0.0f, 0.0f, width, height};
    const Rect destination = destinationRectangle
                                 ? *destinationRectangle
                                 : Rect{0.0f, 0.0f, source.right - source.left, source.bottom - source.top};
    // A source 100 wide going to a destination 50 wide gives 0.5. An empty source divides by zero,
    // and the infinity or NaN is caught below.
    const double sx = (destination.right - destination.left) / static_cast<double>(source.right - source.left);
    const double sy = (destination.bottom - destination.top) / static_cast<double>(source.bottom - source.top);
    // Zero would make the matrix non-invertible. Negative factors pass and mirror the image.
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx == 0.0 || sy == 0.0)
        return gmpi::result::ok;

    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, destination.left, destination.top, destination.right - destination.left,
                    destination.bottom - destination.top);
    // The paint below has no edge of its own, because the padded pattern extends without limit;
    // this clip confines it to the destination.
    cairo_clip(cr_);
    // Later calls act on the image first: move the source corner to the origin, scale, then move
    // to the destination. With source left 20, factor 0.5 and destination left 100, pixel column
    // 30 lands at 105.
    cairo_translate(cr_, destination.left, destination.top);
    cairo_scale(cr_, sx, sy);
    cairo_translate(cr_, -source.left, -source.top);
    cairo_set_source_surface(cr_, surface, 0.0, 0.0);
    // Borrowed from the context and released with it, so it must not be destroyed here.
    cairo_pattern_t* pattern = cairo_get_source(cr_);
    // Repeats the border pixels outward, so bilinear sampling at the rim does not blend with
    // transparent black.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, interpolationMode == 0 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_paint_with_alpha(cr_, clamp01(opacity));
    cairo_restore(cr_);
    afterDraw();
    return gmpi::result::ok;
}

// Draws a finished layout at x, y under the current transform; drawTextU and drawRichText both end
// here.
void GraphicsContext_base::fillText(const TextLayout& layout, float x, float y, api::IBrush* brush, bool clip,
                                    const Rect& clipRect)
{
    Brush* ours = ourBrush(brush);
    if (!canDraw() || !ours)
        return;
    cairo_pattern_t* pattern = ours->makePattern();
    if (!pattern)
        return;
    cairo_save(cr_);
    if (clip)
    {
        cairo_new_path(cr_);
        cairo_rectangle(cr_, clipRect.left, clipRect.top, clipRect.right - clipRect.left,
                        clipRect.bottom - clipRect.top);
        // Unlike the pushed clips, this one goes through the current matrix without pixel
        // rounding, so it turns with rotated text. The enclosing save and restore limit it to this
        // call.
        cairo_clip(cr_);
    }
    // Glyph outlines filled like any shape: positions stay unrounded and the
    // antialiasing is the geometry's greyscale one.
    cairo_new_path(cr_);
    layout.appendPath(cr_, x, y);
    cairo_set_source(cr_, pattern);
    cairo_fill(cr_);
    cairo_restore(cr_);
    cairo_pattern_destroy(pattern);
    afterDraw();
}

int32_t GraphicsContext_base::drawTextU(const char* string, uint32_t stringLength, api::ITextFormat* textFormat,
                                        const Rect* layoutRect, api::IBrush* defaultForegroundBrush, int32_t options)
{
    TextFormat* format = ourTextFormat(textFormat);
    if (!format || !layoutRect || !ourBrush(defaultForegroundBrush) || !canDraw())
        return gmpi::result::ok;
    Rect rect = *layoutRect;
    // Computed from the untouched top edge, so it has to come before the rectangle is changed.
    const float shift = baselineSnapShift(format->ascent() + rect.top);
    // Only the top takes the adjustment, while both edges take the shift, so the layout height
    // grows by topAdjustment. Edges 10 and 50 with an adjustment of 2 and a shift of 0.25 become
    // 8.25 and 50.25, a height of 42.
    rect.top = rect.top - format->topAdjustment() + shift;
    rect.bottom = rect.bottom + shift;
    // A null string is passed on with length zero, whatever length the caller gave.
    const auto layout =
        format->layout(validUtf8(string, string ? stringLength : 0), rect.right - rect.left, rect.bottom - rect.top);
    fillText(*layout, rect.left, rect.top, defaultForegroundBrush,
             (options & static_cast<int32_t>(gmpi::drawing::DrawTextOptions::Clip)) != 0, rect);
    return gmpi::result::ok;
}

int32_t GraphicsContext_base::drawRichText(api::IRichTextFormat* textFormat, const Rect* layoutRect,
                                           api::IBrush* defaultForegroundBrush, int32_t options)
{
    RichTextFormat* format = ourRichTextFormat(textFormat);
    if (!format || !layoutRect || !ourBrush(defaultForegroundBrush) || !canDraw())
        return gmpi::result::ok;
    const Rect& rect = *layoutRect;
    const auto layout = format->layout(rect.right - rect.left, rect.bottom - rect.top);
    const float shift = baselineSnapShift(format->firstBaseline() + rect.top);
    // Offset and shift move only the text's origin here; the layout size and the optional clip use
    // the caller's rectangle as given, unlike in drawTextU.
    fillText(*layout, rect.left, rect.top - format->topOffset() + shift, defaultForegroundBrush,
             (options & static_cast<int32_t>(gmpi::drawing::DrawTextOptions::Clip)) != 0, rect);
    return gmpi::result::ok;
}

int32_t GraphicsContext_base::setTransform(const gmpi::drawing::Matrix3x2* transform)
{
    if (!transform)
        return gmpi::result::fail;
    // Stored even when it has no inverse: getTransform still returns it, and drawing pauses until
    // an invertible one is set.
    transform_ = *transform;
    applyTransform();
    return gmpi::result::ok;
}

int32_t GraphicsContext_base::getTransform(gmpi::drawing::Matrix3x2* returnTransform)
{
    if (!returnTransform)
        return gmpi::result::fail;
    *returnTransform = transform_;
    return gmpi::result::ok;
}

int32_t GraphicsContext_base::pushAxisAlignedClip(const Rect* clipRect)
{
    if (!clipRect)
        return gmpi::result::fail;
    // The box around all four corners: under rotation or a flip it still has left <= right.
    const Rect device = transformedBounds(transform_, *clipRect);
    // The box is fixed at push time in device DIPs, so a later setTransform does not move it.
    clipStack_.push_back(device);
    if (cr_)
    {
        // Must pair with the cairo_restore in popAxisAlignedClip; a missing save would make the
        // pop undo an outer clip.
        cairo_save(cr_);
        applyClip(device);
    }
    return gmpi::result::ok;
}

int32_t GraphicsContext_base::popAxisAlignedClip()
{
    if (clipStack_.size() <= baseClips_)
        return gmpi::result::fail; // never the initial entries
    clipStack_.pop_back();
    if (cr_)
    {
        // The way to widen a Cairo clip again: it returns to the state saved before the matching
        // push.
        cairo_restore(cr_);
        applyTransform(); // the transform is the caller's, not the one saved with the clip
    }
    return gmpi::result::ok;
}

// Gives the innermost pushed box in the coordinates of the current transform. With a scale of 2, a
// device box from 0 to 100 reads as 0 to 50; under rotation the answer is a bounding box and can
// exceed the real clip.
int32_t GraphicsContext_base::getAxisAlignedClip(Rect* returnClipRect)
{
    if (!returnClipRect)
        return gmpi::result::fail;
    gmpi::drawing::Matrix3x2 inverse;
    // A transform without an inverse has no coordinates to answer in, so the result is an empty
    // rectangle and still ok.
    if (!invertMatrix(transform_, inverse))
    {
        *returnClipRect = {};
        return gmpi::result::ok;
    }
    *returnClipRect = transformedBounds(inverse, clipStack_.back());
    return gmpi::result::ok;
}

int32_t GraphicsContext_base::clear(const gmpi::drawing::Color* clearColor)
{
    // Asks for the context but not for a usable transform, since painting the whole clip area does
    // not depend on the matrix.
    if (!cr_ || !clearColor)
        return gmpi::result::ok;
    cairo_save(cr_);
    // SOURCE replaces the pixels, alpha included, instead of blending, so clearing to a
    // transparent colour really empties them. The clip still limits the area.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr_, clamp01(clearColor->r), clamp01(clearColor->g), clamp01(clearColor->b),
                          clamp01(clearColor->a));
    cairo_paint(cr_);
    cairo_restore(cr_);
    afterDraw();
    return gmpi::result::ok;
}

int32_t GraphicsContext_base::beginDraw()
{
    frameFailed_ = false;
    return gmpi::result::ok;
}

int32_t GraphicsContext_base::endDraw()
{
    if (!cr_)
        return gmpi::result::fail;
    // Cairo may hold drawing back; after the flush the surface's memory can be read directly.
    cairo_surface_flush(store_->surface);
    ++store_->generation;
    // The flag covers errors whose context was already replaced during the frame, the status one
    // that is still pending.
    return frameFailed_ || cairo_status(cr_) != CAIRO_STATUS_SUCCESS ? gmpi::result::fail : gmpi::result::ok;
}

int32_t GraphicsContext_base::createCompatibleRenderTarget(gmpi::drawing::Size desiredSize, int32_t flags,
                                                           api::IBitmapRenderTarget** returnBitmapRenderTarget)
{
    return createBitmapRenderTarget(factory_, static_cast<api::IDeviceContext*>(this), desiredSize.width,
                                    desiredSize.height, flags, 96.0f, returnBitmapRenderTarget);
}
} // namespace gmpi::directx

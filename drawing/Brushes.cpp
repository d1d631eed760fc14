/*
 * Keeps brushes as plain properties and turns them into cairo patterns on demand. The create
 * functions check their input, turn interface pointers back into objects of this back end, and
 * copy the stops or take a reference on the bitmap. Setters change just the stored values;
 * makePattern builds a new pattern from them, which its caller has to destroy. Gradient stops are
 * sorted once in the collection and clamped when they are added to a pattern. A null pattern means
 * the brush cannot draw, as with a transform that has no inverse.
 */
#include "drawing/Brushes.h"

#include "drawing/Bitmap.h"
#include "drawing/CairoMatrix.h"
#include "drawing/Factory.h"
#include "drawing/MatrixMath.h"

#include <algorithm>
#include <cmath>

namespace gmpi::directx
{
namespace api = gmpi::drawing::api;
using gmpi::drawing::Color;
using gmpi::drawing::Gradientstop;

namespace
{
// Reference count, factory and registration shared by the four brush classes.
template <class Interface> class BrushObject : public RefCounted<Interface>, public Brush
{
public:
    BrushObject(Factory_base* factory, const api::Guid& ownIid) : factory_(factory), ownIid_(ownIid)
    {
        // Stored as Brush* because ourBrush asks for a Brush: with two base classes, a pointer to
        // the interface part differs from one to the Brush part.
        registerResource(static_cast<Interface*>(this), ResourceKind::Brush, static_cast<Brush*>(this));
    }
    ~BrushObject() override { unregisterResource(static_cast<Interface*>(this)); }

    int32_t queryInterface(const api::Guid* iid, void** returnInterface) override
    {
        // Answering to the concrete interface as well as to IBrush lets one implementation serve
        // the four classes.
        return this->answer(iid, returnInterface, {&ownIid_, &api::IBrush_iid});
    }
    int32_t getFactory(api::IFactory** returnFactory) override { return answerFactory(factory_, returnFactory); }

private:
    Factory_base* factory_;
    // Held by reference, so the id must outlive the brush; the classes below pass constants of the
    // api namespace.
    const api::Guid& ownIid_;
};

class SolidColorBrush final : public BrushObject<api::ISolidColorBrush>
{
public:
    SolidColorBrush(Factory_base* factory, const Color& color)
        : BrushObject(factory, api::ISolidColorBrush_iid), color_(color)
    {
    }
    void setColor(const Color* color) override
    {
        // A null colour leaves the current one in place.
        if (color)
            color_ = *color;
    }
    cairo_pattern_t* makePattern() override
    {
        // Clamping waits until here, so color_ keeps the values as given; a red of 1.5 is drawn as
        // 1.0.
        return cairo_pattern_create_rgba(clamp01(color_.r), clamp01(color_.g), clamp01(color_.b), clamp01(color_.a));
    }

private:
    Color color_;
};

// The pattern matrix maps user space to pattern space: the inverse of the
// brush transform. False when the transform cannot be inverted.
bool setBrushTransform(cairo_pattern_t* pattern, const gmpi::drawing::BrushProperties& props,
                       const gmpi::drawing::Matrix3x2& patternFromBrush = {})
{
    gmpi::drawing::Matrix3x2 inverse;
    if (!invertMatrix(props.transform, inverse))
        return false;
    cairo_matrix_t userToBrush = toCairo(inverse);
    const cairo_matrix_t brushToPattern = toCairo(patternFromBrush);
    cairo_matrix_t userToPattern;
    // cairo_matrix_multiply applies its first matrix first, so a point goes from user to brush
    // space and then on to pattern space. With a brush moved by (10, 0) and an identity
    // patternFromBrush, user point (10, 0) looks up pattern point (0, 0).
    cairo_matrix_multiply(&userToPattern, &userToBrush, &brushToPattern);
    cairo_pattern_set_matrix(pattern, &userToPattern);
    return true;
}

class LinearGradientBrush final : public BrushObject<api::ILinearGradientBrush>
{
public:
    LinearGradientBrush(Factory_base* factory, const gmpi::drawing::LinearGradientBrushProperties& props,
                        const gmpi::drawing::BrushProperties& brushProps, std::vector<Gradientstop> stops)
        : BrushObject(factory, api::ILinearGradientBrush_iid), props_(props), brushProps_(brushProps),
          stops_(std::move(stops))
    {
    }
    void setStartPoint(gmpi::drawing::Point p) override { props_.startPoint = p; }
    void setEndPoint(gmpi::drawing::Point p) override { props_.endPoint = p; }
    cairo_pattern_t* makePattern() override
    {
        // Start and end points are already in brush space, so this pattern needs no second matrix,
        // unlike the radial one.
        cairo_pattern_t* pattern =
            cairo_pattern_create_linear(props_.startPoint.x, props_.startPoint.y, props_.endPoint.x, props_.endPoint.y);
        addGradientStops(pattern, stops_, brushProps_.opacity);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        if (!setBrushTransform(pattern, brushProps_))
        {
            // This function holds the one reference to the new pattern, so it must drop it before
            // answering null.
            cairo_pattern_destroy(pattern);
            return nullptr;
        }
        return pattern;
    }

private:
    gmpi::drawing::LinearGradientBrushProperties props_;
    gmpi::drawing::BrushProperties brushProps_;
    // A copy of the collection's sorted stops, so the brush does not need the collection after
    // creation.
    std::vector<Gradientstop> stops_;
};

class RadialGradientBrush final : public BrushObject<api::IRadialGradientBrush>
{
public:
    RadialGradientBrush(Factory_base* factory, const gmpi::drawing::RadialGradientBrushProperties& props,
                        const gmpi::drawing::BrushProperties& brushProps, std::vector<Gradientstop> stops)
        : BrushObject(factory, api::IRadialGradientBrush_iid), props_(props), brushProps_(brushProps),
          stops_(std::move(stops))
    {
    }
    void setCenter(gmpi::drawing::Point p) override { props_.center = p; }
    // The offset counts from the centre, so a later setCenter carries the gradient origin along.
    void setGradientOriginOffset(gmpi::drawing::Point p) override { props_.gradientOriginOffset = p; }
    void setRadiusX(float r) override { props_.radiusX = r; }
    void setRadiusY(float r) override { props_.radiusY = r; }
    cairo_pattern_t* makePattern() override
    {
        const float rx = props_.radiusX;
        const float ry = props_.radiusY;
        // Written as a negated comparison so that a NaN radius ends up here too; both radii are
        // divisors below. A negative radius passes, because the origin and the matrix are divided
        // by the same value and the mirroring cancels out.
        if (!(std::fabs(rx) > 0.0f) || !(std::fabs(ry) > 0.0f) || stops_.empty())
        {
            // A zero-sized ellipse: everything lies beyond the last stop.
            const Color c = stops_.empty() ? Color{} : stops_.back().color;
            // The stops are sorted, so back() is the outermost one. Opacity is multiplied in here
            // because this path does not go through addGradientStops.
            return cairo_pattern_create_rgba(clamp01(c.r), clamp01(c.g), clamp01(c.b),
                                             clamp01(c.a) * clamp01(brushProps_.opacity));
        }
        // Pattern space: the ellipse is the unit circle around the origin, the
        // gradient origin a point inside it.
        cairo_pattern_t* pattern = cairo_pattern_create_radial(props_.gradientOriginOffset.x / rx,
                                                               props_.gradientOriginOffset.y / ry, 0.0, 0.0, 0.0, 1.0);
        addGradientStops(pattern, stops_, brushProps_.opacity);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        // Moves the centre to the origin and scales the radii to 1. With centre x 100 and radius
        // 50, x = 150 becomes 150 / 50 - 100 / 50 = 1, which is on the rim.
        gmpi::drawing::Matrix3x2 brushToPattern;
        brushToPattern._11 = 1.0f / rx;
        brushToPattern._22 = 1.0f / ry;
        brushToPattern._31 = -props_.center.x / rx;
        brushToPattern._32 = -props_.center.y / ry;
        if (!setBrushTransform(pattern, brushProps_, brushToPattern))
        {
            cairo_pattern_destroy(pattern);
            return nullptr;
        }
        return pattern;
    }

private:
    gmpi::drawing::RadialGradientBrushProperties props_;
    gmpi::drawing::BrushProperties brushProps_;
    std::vector<Gradientstop> stops_;
};

class BitmapBrush final : public BrushObject<api::IBitmapBrush>
{
public:
    BitmapBrush(Factory_base* factory, const void* context, api::IBitmap* bitmap,
                const gmpi::drawing::BrushProperties& brushProps)
        : BrushObject(factory, api::IBitmapBrush_iid), context_(context), bitmap_(bitmap), brushProps_(brushProps)
    {
        // Held until the destructor releases it, so the bitmap stays alive after the caller lets
        // go of its own reference.
        bitmap_->addRef();
    }
    ~BitmapBrush() override { bitmap_->release(); }
    cairo_pattern_t* makePattern() override
    {
        // The surface is fetched anew for each pattern, so pixels changed since the brush was made
        // show up in the next one.
        Bitmap* bitmap = ourBitmap(bitmap_);
        cairo_surface_t* surface = bitmap ? bitmap->drawingForm(context_) : nullptr;
        if (!surface)
            return nullptr;
        cairo_surface_t* faded = nullptr;
        // An opacity of 1 or more uses the surface as it is. Below that the fading goes into a
        // separate image, since the bitmap's own surface is shared and must not change.
        if (brushProps_.opacity < 1.0f)
        {
            // The tile painted once with the opacity; the pattern keeps it alive.
            faded = cairo_surface_create_similar_image(surface, cairo_image_surface_get_format(surface),
                                                       cairo_image_surface_get_width(surface),
                                                       cairo_image_surface_get_height(surface));
            cairo_t* cr = cairo_create(faded);
            cairo_set_source_surface(cr, surface, 0.0, 0.0);
            cairo_paint_with_alpha(cr, clamp01(brushProps_.opacity));
            cairo_destroy(cr);
            surface = faded;
        }
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
        if (faded)
            cairo_surface_destroy(faded);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        // Nearest takes single source pixels without blending, so an enlarged tile keeps hard
        // pixel edges.
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
        if (!setBrushTransform(pattern, brushProps_))
        {
            cairo_pattern_destroy(pattern);
            return nullptr;
        }
        return pattern;
    }

private:
    // Serves as an identity that drawingForm compares by address; it is not dereferenced here.
    const void* context_;
    api::IBitmap* bitmap_;
    gmpi::drawing::BrushProperties brushProps_;
};
} // namespace

// stops must point to at least count entries, which are copied.
GradientstopCollection::GradientstopCollection(Factory_base* factory, const Gradientstop* stops, uint32_t count)
    : factory_(factory), stops_(stops, stops + count)
{
    // stopsWithClampCrossings interpolates between neighbours and the radial brush takes the last
    // stop as the outermost, so both need this order. The sort is stable so that stops at one
    // position stay in the caller's order, which decides the sides of a hard edge: with red and
    // then blue at 0.5, red stays on the lower side.
    std::stable_sort(stops_.begin(), stops_.end(),
                     [](const Gradientstop& a, const Gradientstop& b) { return a.position < b.position; });
    registerResource(static_cast<api::IGradientstopCollection*>(this), ResourceKind::GradientstopCollection, this);
}

GradientstopCollection::~GradientstopCollection()
{
    unregisterResource(static_cast<api::IGradientstopCollection*>(this));
}

int32_t GradientstopCollection::queryInterface(const api::Guid* iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&api::IGradientstopCollection_iid});
}

int32_t GradientstopCollection::getFactory(api::IFactory** returnFactory)
{
    return answerFactory(factory_, returnFactory);
}

// Clamping the given stops alone would change the slope of a ramp that leaves the range 0 to 1, so
// a stop is added wherever a channel crosses a limit. Red going from 0 at position 0 to 2 at
// position 1 crosses 1 at fraction (1 - 0) / (2 - 0) = 0.5. The new stop there has red 1, so after
// clamping the ramp rises to the middle and then stays flat.
std::vector<Gradientstop> stopsWithClampCrossings(const std::vector<Gradientstop>& stops)
{
    std::vector<Gradientstop> out;
    for (std::size_t i = 0; i < stops.size(); ++i)
    {
        if (i > 0)
        {
            const Gradientstop& s0 = stops[i - 1];
            const Gradientstop& s1 = stops[i];
            const float v0[4] = {s0.color.r, s0.color.g, s0.color.b, s0.color.a};
            const float v1[4] = {s1.color.r, s1.color.g, s1.color.b, s1.color.a};
            std::vector<float> fractions;
            for (int c = 0; c < 4; ++c)
            {
                // One channel can cross both limits between two stops: from -1 to 2 it passes 0 at
                // one third and 1 at two thirds.
                for (const float limit : {0.0f, 1.0f})
                {
                    // A negative product means the two values lie on opposite sides of the limit.
                    // A value right on the limit adds no stop, and the divisor cannot be zero
                    // because the values differ.
                    if ((v0[c] - limit) * (v1[c] - limit) < 0.0f)
                        fractions.push_back((limit - v0[c]) / (v1[c] - v0[c]));
                }
            }
            // The fractions were gathered channel by channel, so they are sorted to keep the new
            // stops in order of position.
            std::sort(fractions.begin(), fractions.end());
            for (const float f : fractions)
            {
                const auto lerp = [f](float a, float b) { return a + (b - a) * f; };
                // The other channels may still be out of range at this point; addGradientStops
                // clamps them afterwards.
                out.push_back({lerp(s0.position, s1.position),
                               {lerp(s0.color.r, s1.color.r), lerp(s0.color.g, s1.color.g),
                                lerp(s0.color.b, s1.color.b), lerp(s0.color.a, s1.color.a)}});
            }
        }
        out.push_back(stops[i]);
    }
    return out;
}

void addGradientStops(cairo_pattern_t* pattern, const std::vector<Gradientstop>& stops, float opacity)
{
    // Opacity scales the alpha after that has been clamped: alpha 2 at opacity 0.5 gives 0.5, not
    // 1.
    const float alphaScale = clamp01(opacity);
    for (const auto& stop : stopsWithClampCrossings(stops))
    {
        cairo_pattern_add_color_stop_rgba(pattern, stop.position, clamp01(stop.color.r), clamp01(stop.color.g),
                                          clamp01(stop.color.b), clamp01(stop.color.a) * alphaScale);
    }
}

// As in the other create functions, the result is set to null before the remaining checks, so a
// failure after that point leaves a null brush and not an old pointer.
int32_t createSolidColorBrush(Factory_base* factory, const Color* color, api::ISolidColorBrush** returnBrush)
{
    if (!returnBrush)
        return gmpi::result::fail;
    *returnBrush = nullptr;
    if (!color)
        return gmpi::result::fail;
    return handOut(new SolidColorBrush(factory, *color), api::ISolidColorBrush_iid, returnBrush);
}

namespace
{
// The result points into the collection, so it is good only while the collection lives. The create
// functions copy the stops before they return.
const std::vector<Gradientstop>* stopsOf(api::IGradientstopCollection* collection)
{
    auto* ours = findOurs<GradientstopCollection>(collection, ResourceKind::GradientstopCollection);
    return ours ? &ours->stops() : nullptr;
}
} // namespace

int32_t createLinearGradientBrush(Factory_base* factory, const gmpi::drawing::LinearGradientBrushProperties* props,
                                  const gmpi::drawing::BrushProperties* brushProps,
                                  api::IGradientstopCollection* collection, api::ILinearGradientBrush** returnBrush)
{
    if (!returnBrush)
        return gmpi::result::fail;
    *returnBrush = nullptr;
    const auto* stops = stopsOf(collection);
    // Geometry and stops are required, while null brush properties take their defaults.
    if (!props || !stops)
        return gmpi::result::fail;
    return handOut(
        new LinearGradientBrush(factory, *props, brushProps ? *brushProps : gmpi::drawing::BrushProperties{}, *stops),
        api::ILinearGradientBrush_iid, returnBrush);
}

int32_t createRadialGradientBrush(Factory_base* factory, const gmpi::drawing::RadialGradientBrushProperties* props,
                                  const gmpi::drawing::BrushProperties* brushProps,
                                  api::IGradientstopCollection* collection, api::IRadialGradientBrush** returnBrush)
{
    if (!returnBrush)
        return gmpi::result::fail;
    *returnBrush = nullptr;
    const auto* stops = stopsOf(collection);
    // Zero radii are not refused here, as makePattern has a case for them and the setters can
    // bring them about later.
    if (!props || !stops)
        return gmpi::result::fail;
    return handOut(
        new RadialGradientBrush(factory, *props, brushProps ? *brushProps : gmpi::drawing::BrushProperties{}, *stops),
        api::IRadialGradientBrush_iid, returnBrush);
}

int32_t createBitmapBrush(Factory_base* factory, const void* context, api::IBitmap* bitmap,
                          const gmpi::drawing::BrushProperties* brushProps, api::IBitmapBrush** returnBrush)
{
    if (!returnBrush)
        return gmpi::result::fail;
    *returnBrush = nullptr;
    Bitmap* ours = ourBitmap(bitmap);
    // Asking for the surface now refuses a bitmap tied to another context at creation instead of
    // at drawing time. For 8-bit pixels the decoded copy stays in the bitmap, so the first
    // makePattern can reuse it.
    if (!ours || !ours->drawingForm(context))
        return gmpi::result::fail;
    return handOut(
        new BitmapBrush(factory, context, bitmap, brushProps ? *brushProps : gmpi::drawing::BrushProperties{}),
        api::IBitmapBrush_iid, returnBrush);
}

Brush* ourBrush(api::IBrush* brush)
{
    return findOurs<Brush>(brush, ResourceKind::Brush);
}
} // namespace gmpi::directx

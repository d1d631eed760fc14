/*
 * Records figures through a sink and replays them into Cairo for drawing, hit tests and bounds. A
 * Geometry goes from New to Open when open hands out its GeometrySink, and to Closed when the
 * sink's close is called; only then do the queries work. The sink writes straight into the
 * geometry's path_, reducing each shape to lines and cubics, so emit has just two segment kinds to
 * replay. Each query builds a throwaway Cairo context, emits the path into it and asks Cairo for
 * the answer.
 */
#include "drawing/PathGeometry.h"

#include "drawing/CairoMatrix.h"
#include "drawing/MatrixMath.h"
#include "drawing/StrokeStyle.h"

#include <cmath>
#include <numbers>

namespace gmpi::directx
{
namespace api = gmpi::drawing::api;
using gmpi::drawing::Point;

// The point where the next segment begins. A line keeps its end in p1, a cubic in p3.
Point PathFigure::current() const
{
    if (segments.empty())
        return start;
    return segments.back().cubic ? segments.back().p3 : segments.back().p1;
}

// Adds to whatever path the context already holds. Cairo transforms points as they are added, so
// the matrix must be set before this call.
void PathData::emit(cairo_t* cr, bool forFill) const
{
    for (const auto& figure : figures)
    {
        if (forFill && !figure.filled)
            continue;
        cairo_new_sub_path(cr);
        cairo_move_to(cr, figure.start.x, figure.start.y);
        for (const auto& s : figure.segments)
        {
            if (s.cubic)
                cairo_curve_to(cr, s.p1.x, s.p1.y, s.p2.x, s.p2.y, s.p3.x, s.p3.y);
            else
                cairo_line_to(cr, s.p1.x, s.p1.y);
        }
        // Matters for strokes, which get a join here instead of two caps. Cairo's fill closes open
        // figures by itself.
        if (figure.closed)
            cairo_close_path(cr);
    }
}

void appendArc(PathFigure& figure, const gmpi::drawing::ArcSegment& arc)
{
    // Endpoint to centre parameterisation, in double precision.
    const Point from = figure.current();
    const double x1 = from.x, y1 = from.y, x2 = arc.point.x, y2 = arc.point.y;
    if (x1 == x2 && y1 == y2)
        return;
    // The sign of a radius is ignored. The negated comparisons below also catch NaN, which would
    // fail a plain test for <= 0.
    double rx = std::fabs(arc.size.width);
    double ry = std::fabs(arc.size.height);
    if (!(rx > 0.0) || !(ry > 0.0) || !std::isfinite(rx) || !std::isfinite(ry))
    {
        figure.segments.push_back({false, arc.point, {}, {}});
        return;
    }
    const double phi = arc.rotationAngle * std::numbers::pi / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    // Half the chord from end to start, then turned into the ellipse's own axes, where the
    // rotation drops out of the equations.
    const double dx = (x1 - x2) / 2.0, dy = (y1 - y2) / 2.0;
    const double x1p = cosPhi * dx + sinPhi * dy;
    const double y1p = -sinPhi * dx + cosPhi * dy;
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // Above 1 the ellipse is too small to reach both ends, so both radii grow until it just does.
    // Radii of 10 with ends 40 apart give lambda 4 and become 20, with the centre midway between
    // the ends.
    if (lambda > 1.0)
    {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    const bool large = arc.arcSize == static_cast<int32_t>(gmpi::drawing::ArcSize::Large);
    const bool clockwise = arc.sweepDirection == static_cast<int32_t>(gmpi::drawing::SweepDirection::Clockwise);
    // Rounding can make num slightly negative when the ellipse only just fits; the max keeps the
    // square root from returning NaN.
    double coef = den > 0.0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
    // Two centres fit, one on each side of the chord, and the sign picks the one matching the size
    // and direction flags. From (10, 0) to (0, 10) with radius 10, a small clockwise arc gets the
    // centre (0, 0), a large one (10, 10).
    if (large == clockwise)
        coef = -coef;
    const double cxp = coef * rx * y1p / ry;
    const double cyp = -coef * ry * x1p / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (x1 + x2) / 2.0;
    const double cy = sinPhi * cxp + cosPhi * cyp + (y1 + y2) / 2.0;

    const auto angle = [](double ux, double uy, double vx, double vy)
    { return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy); };
    const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    const double theta1 = angle(1.0, 0.0, ux, uy);
    // atan2 gives the shorter way round, so a full turn is added or taken off when its sign
    // disagrees with the direction. The large clockwise arc above starts as -90 degrees and
    // becomes 270.
    double delta = angle(ux, uy, vx, vy);
    if (!clockwise && delta > 0.0)
        delta -= 2.0 * std::numbers::pi;
    else if (clockwise && delta < 0.0)
        delta += 2.0 * std::numbers::pi;

    // Takes a point on the unit circle to the scaled, rotated and shifted ellipse; only here are
    // values narrowed to float.
    const auto map = [&](double ex, double ey)
    {
        return Point{static_cast<float>(cx + rx * cosPhi * ex - ry * sinPhi * ey),
                     static_cast<float>(cy + rx * sinPhi * ex + ry * cosPhi * ey)};
    };
    // At most a quarter turn for each cubic, which keeps the error small. The 1e-9 stops rounding
    // from splitting an exact quarter in two; 270 degrees gives 3 pieces.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (std::numbers::pi / 2.0) - 1e-9)));
    const double step = delta / pieces;
    // Control point distance along the tangent for a unit circle, about 0.5523 for a quarter turn.
    // It has the sign of step, so it serves both directions.
    const double k = 4.0 / 3.0 * std::tan(step / 4.0);
    double t = theta1;
    for (int i = 0; i < pieces; ++i)
    {
        const double c0 = std::cos(t), s0 = std::sin(t);
        const double c1 = std::cos(t + step), s1 = std::sin(t + step);
        PathSegment segment;
        segment.cubic = true;
        segment.p1 = map(c0 - k * s0, s0 + k * c0);
        segment.p2 = map(c1 + k * s1, s1 - k * c1);
        // The last piece ends on the exact point asked for, so rounding leaves no gap before the
        // next segment.
        segment.p3 = i + 1 == pieces ? arc.point : map(c1, s1);
        figure.segments.push_back(segment);
        t += step;
    }
}

Geometry::Geometry()
{
    // Registered under the interface pointer and kind that ourGeometry looks up; the destructor
    // removes the same pointer.
    registerResource(static_cast<api::IPathGeometry*>(this), ResourceKind::PathGeometry, this);
}

Geometry::~Geometry()
{
    unregisterResource(static_cast<api::IPathGeometry*>(this));
}

int32_t Geometry::queryInterface(const api::Guid* iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&api::IPathGeometry_iid});
}

int32_t Geometry::getFactory(api::IFactory** returnFactory)
{
    if (returnFactory)
        *returnFactory = nullptr;
    return gmpi::result::fail;
}

// Works once for each geometry. Releasing the sink without calling close leaves the state Open, so
// the geometry never becomes ready and cannot be opened again.
int32_t Geometry::open(api::IGeometrySink** returnGeometrySink)
{
    if (!returnGeometrySink)
        return gmpi::result::fail;
    *returnGeometrySink = nullptr;
    if (state_ != State::New)
        return gmpi::result::fail; // a geometry is built once
    state_ = State::Open;
    return handOut(new GeometrySink(this), api::IGeometrySink_iid, returnGeometrySink);
}

namespace
{
// A scratch context for hit tests: the world transform, tolerance 0.25.
struct HitTestContext
{
    // Nothing is drawn, so one pixel is enough: Cairo's stroke and fill tests ignore the surface
    // size. The surface is declared before cr because cr is created from it.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    bool usable = true;

    explicit HitTestContext(const gmpi::drawing::Matrix3x2* world)
    {
        cairo_set_tolerance(cr, 0.25);
        if (world)
        {
            gmpi::drawing::Matrix3x2 inverse;
            // The inverse itself is not used. A singular matrix would put the Cairo context into
            // an error state, so it is ruled out first.
            usable = invertMatrix(*world, inverse);
            if (usable)
            {
                const cairo_matrix_t m = toCairo(*world);
                cairo_set_matrix(cr, &m);
            }
        }
    }
    ~HitTestContext()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // The point given in world space, in the path's own space.
    void toUser(Point p, double& x, double& y) const
    {
        x = p.x;
        y = p.y;
        cairo_device_to_user(cr, &x, &y);
    }
};
} // namespace

int32_t Geometry::strokeContainsPoint(Point point, float strokeWidth, api::IStrokeStyle* strokeStyle,
                                      const gmpi::drawing::Matrix3x2* worldTransform, bool* returnContains)
{
    if (!returnContains)
        return gmpi::result::fail;
    *returnContains = false;
    HitTestContext hit(worldTransform);
    if (!isReady() || !hit.usable)
        return gmpi::result::fail;
    // Hollow figures are included, since they are still stroked.
    path_.emit(hit.cr, false);
    applyStroke(hit.cr, ourStrokeStyle(strokeStyle), strokeWidth);
    double x, y;
    hit.toUser(point, x, y);
    *returnContains = cairo_in_stroke(hit.cr, x, y);
    // Cairo errors stick to the context, so one check at the end covers all the calls before it.
    return cairo_status(hit.cr) == CAIRO_STATUS_SUCCESS ? gmpi::result::ok : gmpi::result::fail;
}

int32_t Geometry::fillContainsPoint(Point point, const gmpi::drawing::Matrix3x2* worldTransform, bool* returnContains)
{
    if (!returnContains)
        return gmpi::result::fail;
    *returnContains = false;
    HitTestContext hit(worldTransform);
    if (!isReady() || !hit.usable)
        return gmpi::result::fail;
    path_.emit(hit.cr, true);
    // Any mode other than Winding means even-odd. For two nested squares drawn in the same
    // direction, a point in the inner one is inside under winding and outside under even-odd.
    cairo_set_fill_rule(hit.cr, path_.fillMode == static_cast<int32_t>(gmpi::drawing::FillMode::Winding)
                                    ? CAIRO_FILL_RULE_WINDING
                                    : CAIRO_FILL_RULE_EVEN_ODD);
    double x, y;
    hit.toUser(point, x, y);
    *returnContains = cairo_in_fill(hit.cr, x, y);
    return cairo_status(hit.cr) == CAIRO_STATUS_SUCCESS ? gmpi::result::ok : gmpi::result::fail;
}

int32_t Geometry::getWidenedBounds(float strokeWidth, api::IStrokeStyle* strokeStyle,
                                   const gmpi::drawing::Matrix3x2* worldTransform, gmpi::drawing::Rect* returnBounds)
{
    if (!returnBounds)
        return gmpi::result::fail;
    *returnBounds = {};
    if (!isReady())
        return gmpi::result::fail;
    // No inverse is needed here, so a singular world transform is accepted, unlike in the hit
    // tests.
    HitTestContext hit(nullptr); // the stroke is measured in the path's space, then mapped
    path_.emit(hit.cr, false);
    applyStroke(hit.cr, ourStrokeStyle(strokeStyle), strokeWidth);
    double x1, y1, x2, y2;
    cairo_stroke_extents(hit.cr, &x1, &y1, &x2, &y2);
    if (cairo_status(hit.cr) != CAIRO_STATUS_SUCCESS)
        return gmpi::result::fail;
    gmpi::drawing::Rect bounds{static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                               static_cast<float>(y2)};
    // Maps the box, not the outline, so under rotation the result can be larger than the tightest
    // bounds.
    if (worldTransform)
        bounds = transformedBounds(*worldTransform, bounds);
    *returnBounds = bounds;
    return gmpi::result::ok;
}

GeometrySink::GeometrySink(Geometry* geometry) : geometry_(geometry)
{
    // Keeps the geometry alive while the sink exists, even if the caller has released it.
    geometry_->addRef();
}

GeometrySink::~GeometrySink()
{
    geometry_->release();
}

int32_t GeometrySink::queryInterface(const api::Guid* iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&api::IGeometrySink_iid});
}

// Null outside a figure or after close, which makes the add methods do nothing. The pointer refers
// into the figures vector, so it must not be kept across beginFigure.
PathFigure* GeometrySink::openFigure()
{
    if (!inFigure_ || geometry_->state_ != Geometry::State::Open || geometry_->path_.figures.empty())
        return nullptr;
    return &geometry_->path_.figures.back();
}

// A figure still in progress is simply left unclosed and the new one takes over. Anything but
// Hollow counts as filled.
void GeometrySink::beginFigure(Point startPoint, int32_t figureBegin)
{
    if (geometry_->state_ != Geometry::State::Open)
        return;
    PathFigure figure;
    figure.start = startPoint;
    figure.filled = figureBegin != static_cast<int32_t>(gmpi::drawing::FigureBegin::Hollow);
    geometry_->path_.figures.push_back(std::move(figure));
    inFigure_ = true;
}

// Later segments are ignored until the next beginFigure.
void GeometrySink::endFigure(int32_t figureEnd)
{
    if (PathFigure* figure = openFigure())
        figure->closed = figureEnd == static_cast<int32_t>(gmpi::drawing::FigureEnd::Closed);
    inFigure_ = false;
}

void GeometrySink::setFillMode(int32_t fillMode)
{
    if (geometry_->state_ == Geometry::State::Open)
        geometry_->path_.fillMode = fillMode;
}

// Makes the geometry ready and freezes its path. A figure without endFigure is kept, unclosed; a
// second call fails.
int32_t GeometrySink::close()
{
    if (geometry_->state_ != Geometry::State::Open)
        return gmpi::result::fail;
    geometry_->state_ = Geometry::State::Closed;
    inFigure_ = false;
    return gmpi::result::ok;
}

void GeometrySink::addLine(Point point)
{
    if (PathFigure* figure = openFigure())
        figure->segments.push_back({false, point, {}, {}});
}

void GeometrySink::addLines(const Point* points, uint32_t pointsCount)
{
    for (uint32_t i = 0; points && i < pointsCount; ++i)
        addLine(points[i]);
}

void GeometrySink::addBezier(const gmpi::drawing::BezierSegment* bezier)
{
    PathFigure* figure = openFigure();
    if (figure && bezier)
        figure->segments.push_back({true, bezier->point1, bezier->point2, bezier->point3});
}

void GeometrySink::addBeziers(const gmpi::drawing::BezierSegment* beziers, uint32_t beziersCount)
{
    for (uint32_t i = 0; beziers && i < beziersCount; ++i)
        addBezier(&beziers[i]);
}

void GeometrySink::addQuadraticBezier(const gmpi::drawing::QuadraticBezierSegment* bezier)
{
    PathFigure* figure = openFigure();
    if (!figure || !bezier)
        return;
    // The same curve as a cubic: control points two thirds of the way to the quadratic's.
    const Point p0 = figure->current();
    const Point c = bezier->point1;
    const Point p3 = bezier->point2;
    // Start (0, 0), control (3, 3) and end (6, 0) give the control points (2, 2) and (4, 2).
    const Point c1{p0.x + 2.0f / 3.0f * (c.x - p0.x), p0.y + 2.0f / 3.0f * (c.y - p0.y)};
    const Point c2{p3.x + 2.0f / 3.0f * (c.x - p3.x), p3.y + 2.0f / 3.0f * (c.y - p3.y)};
    figure->segments.push_back({true, c1, c2, p3});
}

void GeometrySink::addQuadraticBeziers(const gmpi::drawing::QuadraticBezierSegment* beziers, uint32_t beziersCount)
{
    for (uint32_t i = 0; beziers && i < beziersCount; ++i)
        addQuadraticBezier(&beziers[i]);
}

void GeometrySink::addArc(const gmpi::drawing::ArcSegment* arc)
{
    PathFigure* figure = openFigure();
    if (figure && arc)
        appendArc(*figure, *arc);
}

int32_t createPathGeometry(api::IPathGeometry** returnGeometry)
{
    if (!returnGeometry)
        return gmpi::result::fail;
    *returnGeometry = nullptr;
    return handOut(new Geometry(), api::IPathGeometry_iid, returnGeometry);
}

Geometry* ourGeometry(api::IPathGeometry* geometry)
{
    return findOurs<Geometry>(geometry, ResourceKind::PathGeometry);
}
} // namespace gmpi::directx

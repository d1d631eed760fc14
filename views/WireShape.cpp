/*
 * Turns a wire's two ends and its bend points into path recipes for drawing and hit testing.
 * wireRoute lays out the corner points; wireRecipe thins them and builds the drawn line with its
 * arrow head, while wireSegmentRecipes cuts the unthinned route, so its piece numbers still follow
 * the route's points. For a curved wire both rely on curveControlPoints, whose flat array has the
 * route points at multiples of 3 and two handles between neighbours. Nothing is kept between
 * calls.
 */
#include "views/WireShape.h"

#include <algorithm>
#include <cmath>

namespace WB2
{
namespace drawing = gmpi::drawing;
using drawing::Point;

namespace
{
Point operator+(Point a, Point b)
{
    return {a.x + b.x, a.y + b.y};
}
Point operator-(Point a, Point b)
{
    return {a.x - b.x, a.y - b.y};
}
Point operator*(Point a, float f)
{
    return {a.x * f, a.y * f};
}
float length(Point a)
{
    return std::sqrt(a.x * a.x + a.y * a.y);
}

// Shorter than this, a segment or direction points nowhere.
constexpr float shortest = 0.001f;

struct Pair
{
    Point before;
    Point after;
};

// The two handles at b lie on a line parallel to a-c, which makes the curve smooth there; each
// handle's length follows the distance to its own neighbour. With x = 1/6, a = (0,0), b = (10,0)
// and c = (40,0), d1 is 10 and d2 is 30, so the handles are at about 6.67 and 20.
Pair controlPair(Point a, Point b, Point c, float x)
{
    const float d1 = length(b - a);
    const float d2 = length(b - c);
    // The floor of 1 avoids a division by zero when a, b and c coincide.
    const float g = 1.0f / std::max(d1 + d2, 1.0f);
    const Point span = c - a;
    return {b - span * (2.0f * x * d1 * g), b + span * (2.0f * x * d2 * g)};
}

void addArrowHead(PathRecipe& path, Point tip, Point unit, const WireShapeOptions& options)
{
    const Point base = tip - unit * options.arrowLength;
    const Point across = Point{unit.y, -unit.x} * (options.arrowWidth / 2.0f);
    path.begin(base + across, drawing::FigureBegin::Hollow);
    path.line(tip);
    path.line(base - across);
    path.end(drawing::FigureEnd::Closed);
}
} // namespace

WireRoute wireRoute(Point from, Point to, const std::vector<Point>& nodes, bool endDragged)
{
    WireRoute route;
    if (!endDragged && from.x > to.x - 10.0f && std::fabs(from.y - to.y) > 10.0f)
        route.stub = 10.0f;
    route.points.push_back(from);
    if (route.stub > 0.0f)
        route.points.push_back({from.x + route.stub, from.y});
    for (const Point& node : nodes)
    {
        if (std::isfinite(node.x) && std::isfinite(node.y))
            route.points.push_back(node);
    }
    if (route.stub > 0.0f)
        route.points.push_back({to.x - route.stub, to.y});
    route.points.push_back(to);
    return route;
}

std::vector<Point> withoutNearDuplicates(std::vector<Point> points)
{
    // i stays put after an erase, so the next point is compared with the last one kept. The first
    // and last points are never removed.
    for (std::size_t i = 1; i + 1 < points.size();)
    {
        const Point d = points[i] - points[i - 1];
        if (d.x * d.x + d.y * d.y < 0.01f)
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    return points;
}

std::vector<Point> curveControlPoints(const std::vector<Point>& p, float tension)
{
    const std::size_t n = p.size();
    if (n < 2)
        return p;
    const float x = tension / 3.0f;
    std::vector<Point> b(3 * n - 2);
    // An imagined neighbour gives the first point its tangent. Mirrored in x only, (0,0) and
    // (30,20) give (-30,20), so the curve leaves horizontally; when the wire starts leftwards, a
    // full mirror aims it straight at the next point.
    const Point before = p[1].x >= p[0].x ? Point{2.0f * p[0].x - p[1].x, p[1].y} : p[0] * 2.0f - p[1];
    b[0] = p[0];
    b[1] = controlPair(before, p[0], p[1], x).after;
    for (std::size_t i = 1; i + 1 < n; ++i)
    {
        const Pair pair = controlPair(p[i - 1], p[i], p[i + 1], x);
        b[3 * i - 1] = pair.before;
        b[3 * i] = p[i];
        b[3 * i + 1] = pair.after;
    }
    const Point& a = p[n - 2];
    const Point& z = p[n - 1];
    const Point after = a.x <= z.x ? Point{2.0f * z.x - a.x, a.y} : z * 2.0f - a;
    b[3 * n - 4] = controlPair(a, z, after, x).before;
    b[3 * n - 3] = z;
    return b;
}

PathRecipe wireRecipe(const WireRoute& route, const WireShapeOptions& options)
{
    PathRecipe path;
    const std::vector<Point> points = withoutNearDuplicates(route.points);
    if (points.size() < 2)
        return path;
    if (options.lineType != 0)
    {
        path.begin(points.front(), drawing::FigureBegin::Hollow);
        for (std::size_t i = 1; i < points.size(); ++i)
            path.line(points[i]);
        path.end(drawing::FigureEnd::Open);
        if (options.noArrow)
            return path;
        const std::size_t i = (points.size() + 1) / 4;
        const Point a = points[i];
        const Point d = points[i + 1] - a;
        const float len = length(d);
        if (!(len >= shortest))
            return path;
        // Centres the head on the segment but keeps its tip within it: with length 20 and arrow
        // length 8 the tip is at 14 and the base at 6; with length 6 the tip stops at 6.
        const Point tip = a + d * (std::min((len + options.arrowLength) / 2.0f, len) / len);
        addArrowHead(path, tip, d * (1.0f / len), options);
        return path;
    }

    const std::vector<Point> b = curveControlPoints(points, 0.5f);
    path.begin(b[0], drawing::FigureBegin::Hollow);
    for (std::size_t k = 1; k + 2 < b.size(); k += 3)
        path.bezier(b[k], b[k + 1], b[k + 2]);
    path.end(drawing::FigureEnd::Open);
    if (options.noArrow)
        return path;
    const std::size_t segments = (b.size() - 1) / 3;
    // Start of the middle segment, or the middle route point when the segment count is even: 10
    // control points (3 segments) and 7 (2 segments) both give 3.
    const std::size_t start = 3 * ((b.size() - 1) / 6);
    Point position;
    Point direction;
    if (segments % 2 == 1)
    {
        const Point& b0 = b[start];
        const Point& b1 = b[start + 1];
        const Point& b2 = b[start + 2];
        const Point& b3 = b[start + 3];
        // The Bezier and its derivative at t = 0.5, hence the weights 1/8 and 3/8, then 3/4 and
        // 3/2.
        position = (b0 + b3) * 0.125f + (b1 + b2) * 0.375f;
        direction = (b1 - b0) * 0.75f + (b2 - b1) * 1.5f + (b3 - b2) * 0.75f;
    }
    else
    {
        position = b[start];
        direction = b[start] - b[start - 1];
    }
    const float len = length(direction);
    if (!(len >= shortest))
        return path;
    const Point unit = direction * (1.0f / len);
    addArrowHead(path, position + unit * (options.arrowLength / 2.0f), unit, options);
    return path;
}

std::vector<PathRecipe> wireSegmentRecipes(const WireRoute& route, int lineType)
{
    std::vector<PathRecipe> segments;
    const std::vector<Point>& points = route.points;
    const std::size_t s = route.stub > 0.0f ? 1 : 0;
    if (lineType != 0)
    {
        for (std::size_t i = s; i + 2 + s <= points.size(); ++i)
        {
            PathRecipe& piece = segments.emplace_back();
            piece.begin(points[i], drawing::FigureBegin::Hollow);
            piece.line(points[i + 1]);
            piece.end(drawing::FigureEnd::Open);
        }
        return segments;
    }
    const std::vector<Point> b = curveControlPoints(points, 0.5f);
    // The handles are computed with the stubs present and the stub pieces skipped afterwards: 5
    // points with stubs give 13 control points and pieces starting at 3 and 6.
    for (std::size_t i = 3 * s; i + 1 + 3 * s < b.size() && i + 3 < b.size(); i += 3)
    {
        PathRecipe& piece = segments.emplace_back();
        piece.begin(b[i], drawing::FigureBegin::Hollow);
        piece.bezier(b[i + 1], b[i + 2], b[i + 3]);
        piece.end(drawing::FigureEnd::Open);
    }
    return segments;
}

PathRecipe patchCableRecipe(Point from, Point to)
{
    PathRecipe path;
    path.begin(from, drawing::FigureBegin::Hollow);
    // Only the handles lie 20 lower; with a weight of 3/8 each at the middle, the curve there is
    // 15 below the line between the plugs.
    path.bezier({from.x, from.y + 20.0f}, {to.x, to.y + 20.0f}, to);
    path.end(drawing::FigureEnd::Open);
    return path;
}
} // namespace WB2

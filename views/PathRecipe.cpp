/*
 * Collects the steps of a path as plain values and later replays them into a drawing geometry.
 * begin, line, bezier, arc and end each append one PathStep, and writeTo turns the steps into sink
 * calls in the same order. Nothing checks that figures are opened and closed in pairs, so the
 * builder has to call begin before and end after the segments of each figure.
 */
#include "views/PathRecipe.h"

#include <cmath>

namespace WB2
{
namespace drawing = gmpi::drawing;

void PathRecipe::begin(drawing::Point start, drawing::FigureBegin how)
{
    PathStep step;
    step.kind = PathStep::Kind::Begin;
    step.point = start;
    step.code = static_cast<int32_t>(how);
    steps_.push_back(step);
}

void PathRecipe::line(drawing::Point to)
{
    PathStep step;
    step.kind = PathStep::Kind::Line;
    step.point = to;
    steps_.push_back(step);
}

void PathRecipe::bezier(drawing::Point c1, drawing::Point c2, drawing::Point to)
{
    PathStep step;
    step.kind = PathStep::Kind::Bezier;
    step.control1 = c1;
    step.control2 = c2;
    step.point = to;
    steps_.push_back(step);
}

void PathRecipe::arc(drawing::Point to, float radius, drawing::SweepDirection direction)
{
    PathStep step;
    step.kind = PathStep::Kind::Arc;
    step.point = to;
    step.arcRadius = {radius, radius};
    step.code = static_cast<int32_t>(direction);
    steps_.push_back(step);
}

void PathRecipe::end(drawing::FigureEnd how)
{
    PathStep step;
    step.kind = PathStep::Kind::End;
    step.code = static_cast<int32_t>(how);
    steps_.push_back(step);
}

// An empty recipe counts as finite. The control points are tested for every kind of step, not just
// for curves.
bool PathRecipe::isFinite() const
{
    auto finite = [](drawing::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    for (const PathStep& step : steps_)
    {
        if (!finite(step.point) || !finite(step.control1) || !finite(step.control2))
            return false;
    }
    return true;
}

void PathRecipe::writeTo(drawing::api::IGeometrySink* sink) const
{
    if (!sink)
        return;
    for (const PathStep& step : steps_)
    {
        switch (step.kind)
        {
        case PathStep::Kind::Begin:
            sink->beginFigure(step.point, step.code);
            break;
        case PathStep::Kind::Line:
            sink->addLine(step.point);
            break;
        case PathStep::Kind::Bezier:
        {
            // The braces give the segment its own scope, since a jump to a later case label may
            // not pass an initialised variable.
            const drawing::BezierSegment segment{step.control1, step.control2, step.point};
            sink->addBezier(&segment);
            break;
        }
        case PathStep::Kind::Arc:
        {
            drawing::ArcSegment segment;
            segment.point = step.point;
            segment.size = step.arcRadius;
            segment.sweepDirection = step.code;
            // Small picks the arc of at most half a turn, which leaves the sweep direction to
            // decide on which side it bulges.
            segment.arcSize = static_cast<int32_t>(drawing::ArcSize::Small);
            sink->addArc(&segment);
            break;
        }
        case PathStep::Kind::End:
            sink->endFigure(step.code);
            break;
        }
    }
}

ComRef<drawing::api::IPathGeometry> PathRecipe::makeGeometry(drawing::api::IFactory* factory) const
{
    ComRef<drawing::api::IPathGeometry> geometry;
    if (!factory || factory->createPathGeometry(geometry.put()) != 0 || !geometry)
        return {};
    ComRef<drawing::api::IGeometrySink> sink;
    if (geometry->open(sink.put()) != 0 || !sink)
        return {};
    writeTo(sink.get());
    // The sink has to be closed before the geometry can be drawn or measured. A failure in the
    // steps above has already returned null, so callers must test the result.
    sink->close();
    return geometry;
}
} // namespace WB2

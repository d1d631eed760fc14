#pragma once
// A path described as values before it becomes a path geometry: the figures
// of a box outline, a wire, a cable or a meter trace. Built and checked
// without a drawing factory, then written into a geometry sink.

#include "interfaces/DrawingApi.h"
#include "views/ComRef.h"

#include <cstdint>
#include <vector>

namespace WB2
{
struct PathStep
{
    enum class Kind
    {
        Begin,
        Line,
        Bezier,
        Arc,
        End,
    };
    Kind kind = Kind::Line;
    gmpi::drawing::Point point;    // begin and line: the point; bezier and arc: the end point
    gmpi::drawing::Point control1; // bezier
    gmpi::drawing::Point control2; // bezier
    gmpi::drawing::Size arcRadius; // arc
    int32_t code = 0;              // begin: figure begin; end: figure end; arc: sweep direction
};

class PathRecipe
{
public:
    void begin(gmpi::drawing::Point start, gmpi::drawing::FigureBegin how);
    void line(gmpi::drawing::Point to);
    void bezier(gmpi::drawing::Point c1, gmpi::drawing::Point c2, gmpi::drawing::Point to);
    // A small arc of that radius.
    void arc(gmpi::drawing::Point to, float radius, gmpi::drawing::SweepDirection direction);
    void end(gmpi::drawing::FigureEnd how);

    const std::vector<PathStep>& steps() const { return steps_; }
    bool empty() const { return steps_.empty(); }
    // Every point of every step is finite.
    bool isFinite() const;

    void writeTo(gmpi::drawing::api::IGeometrySink* sink) const;
    // A new path geometry of the factory holding the recipe; null when the factory fails.
    ComRef<gmpi::drawing::api::IPathGeometry> makeGeometry(gmpi::drawing::api::IFactory* factory) const;

private:
    std::vector<PathStep> steps_;
};
} // namespace WB2

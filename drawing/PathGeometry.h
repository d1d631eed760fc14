#pragma once
// Path geometries and their figure builder. Figures are kept as lines and
// cubic curves in DIPs (quadratic curves raised to cubic, arcs turned into
// centre form and split into cubic pieces) and replayed into Cairo to draw,
// fill or hit-test them.

#include "drawing/DrawingObject.h"

#include <cairo.h>

#include <vector>

namespace gmpi::directx
{
class StrokeStyle;

struct PathSegment
{
    bool cubic = false;
    gmpi::drawing::Point p1; // end point of a line; first control point of a curve
    gmpi::drawing::Point p2;
    gmpi::drawing::Point p3; // end point of a curve
};

struct PathFigure
{
    gmpi::drawing::Point start;
    bool filled = true;
    bool closed = false;
    std::vector<PathSegment> segments;
    gmpi::drawing::Point current() const;
};

struct PathData
{
    std::vector<PathFigure> figures;
    int32_t fillMode = 0;

    // Appends the figures to the context's path; hollow figures only when stroking.
    void emit(cairo_t* cr, bool forFill) const;
};

// The centre form of an arc from `from`, split into cubic pieces; a line when
// a radius is zero, nothing when the end is the start.
void appendArc(PathFigure& figure, const gmpi::drawing::ArcSegment& arc);

class Geometry final : public RefCounted<gmpi::drawing::api::IPathGeometry>
{
public:
    Geometry();
    ~Geometry() override;

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    // A path geometry keeps no factory: the result is null and -1.
    int32_t getFactory(gmpi::drawing::api::IFactory** returnFactory) override;
    int32_t open(gmpi::drawing::api::IGeometrySink** returnGeometrySink) override;
    int32_t strokeContainsPoint(gmpi::drawing::Point point, float strokeWidth,
                                gmpi::drawing::api::IStrokeStyle* strokeStyle,
                                const gmpi::drawing::Matrix3x2* worldTransform, bool* returnContains) override;
    int32_t fillContainsPoint(gmpi::drawing::Point point, const gmpi::drawing::Matrix3x2* worldTransform,
                              bool* returnContains) override;
    int32_t getWidenedBounds(float strokeWidth, gmpi::drawing::api::IStrokeStyle* strokeStyle,
                             const gmpi::drawing::Matrix3x2* worldTransform,
                             gmpi::drawing::Rect* returnBounds) override;

    // Drawable once its sink was closed.
    bool isReady() const { return state_ == State::Closed; }
    const PathData& path() const { return path_; }

private:
    friend class GeometrySink;
    enum class State
    {
        New,
        Open,
        Closed,
    };
    State state_ = State::New;
    PathData path_;
};

class GeometrySink final : public RefCounted<gmpi::drawing::api::IGeometrySink>
{
public:
    explicit GeometrySink(Geometry* geometry);
    ~GeometrySink() override;

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    void beginFigure(gmpi::drawing::Point startPoint, int32_t figureBegin) override;
    void endFigure(int32_t figureEnd) override;
    void setFillMode(int32_t fillMode) override;
    int32_t close() override;
    void addLine(gmpi::drawing::Point point) override;
    void addLines(const gmpi::drawing::Point* points, uint32_t pointsCount) override;
    void addBezier(const gmpi::drawing::BezierSegment* bezier) override;
    void addBeziers(const gmpi::drawing::BezierSegment* beziers, uint32_t beziersCount) override;
    void addQuadraticBezier(const gmpi::drawing::QuadraticBezierSegment* bezier) override;
    void addQuadraticBeziers(const gmpi::drawing::QuadraticBezierSegment* beziers, uint32_t beziersCount) override;
    void addArc(const gmpi::drawing::ArcSegment* arc) override;

private:
    PathFigure* openFigure();
    Geometry* geometry_; // holds a reference
    bool inFigure_ = false;
};

int32_t createPathGeometry(gmpi::drawing::api::IPathGeometry** returnGeometry);
Geometry* ourGeometry(gmpi::drawing::api::IPathGeometry* geometry);
} // namespace gmpi::directx

#pragma once
// The shape of a structure-view wire: its route from the output's dot through
// the bend points to the input's dot (with short stubs when it runs
// backwards), straight or as a smooth curve, an arrow head in its middle, and
// one piece per segment for the hit test. Plain values: no factory needed.

#include "interfaces/DrawingTypes.h"
#include "views/PathRecipe.h"

#include <vector>

namespace WB2
{
struct WireRoute
{
    std::vector<gmpi::drawing::Point> points;
    float stub = 0.0f; // 10 when the route has stubs at both ends
};

// F, a stub point, the nodes, a stub point, T. Stubs only when no end is
// dragged, F.x > T.x - 10 and the ends are more than 10 apart vertically.
WireRoute wireRoute(gmpi::drawing::Point from, gmpi::drawing::Point to, const std::vector<gmpi::drawing::Point>& nodes,
                    bool endDragged);
// Inner points closer than 0.1 DIP to the point before them removed.
std::vector<gmpi::drawing::Point> withoutNearDuplicates(std::vector<gmpi::drawing::Point> points);
// 3n - 2 points of a smooth curve through n >= 2 points; fewer points give them back.
std::vector<gmpi::drawing::Point> curveControlPoints(const std::vector<gmpi::drawing::Point>& points, float tension);

struct WireShapeOptions
{
    int lineType = 1; // 0 curved, else straight
    bool noArrow = false;
    float arrowLength = 8.0f;
    float arrowWidth = 4.0f;
};
// The line (an open figure) and, unless left out or too short to point
// anywhere, the arrow head (a closed figure). Both only stroked.
PathRecipe wireRecipe(const WireRoute& route, const WireShapeOptions& options);
// One open figure per segment between the stubs.
std::vector<PathRecipe> wireSegmentRecipes(const WireRoute& route, int lineType);

// A patch cable: one Bezier sagging 20 DIPs below both plugs.
PathRecipe patchCableRecipe(gmpi::drawing::Point from, gmpi::drawing::Point to);
} // namespace WB2

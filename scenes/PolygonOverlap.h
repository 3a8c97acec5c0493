// The overlap of two convex polygon fixtures, found by clipping one polygon
// against the other edge by edge (Sutherland-Hodgman), and the area and
// centroid of a polygon. The floating scenes use them to find the part of a
// body that lies inside a fluid. Only polygon shapes have an overlap
// polygon; circles, edges and chains have none.
#pragma once

#include <box2d/box2d.h>

#include <vector>

// Whether p lies strictly on the left of the directed edge from a to b. A
// point on the edge's line is outside; for a counter-clockwise polygon the
// left side is the interior.
bool inside(b2Vec2 a, b2Vec2 b, b2Vec2 p);

// Where the line through the edge a..b crosses the line through s..e. The
// clipping only asks for segments whose ends lie on different sides of the
// edge, so the lines cross; should rounding make them exactly parallel all
// the same, s is returned rather than a point at infinity.
b2Vec2 intersection(b2Vec2 a, b2Vec2 b, b2Vec2 s, b2Vec2 e);

// The overlap of the polygon of fixture A (the subject) and the polygon of
// fixture B (the clip polygon), in world coordinates, counter-clockwise,
// appended to outputVertices. Vertices are not welded. False, with nothing
// appended, when the two do not overlap with some area or either shape is
// not a polygon.
bool findIntersectionOfFixtures(b2Fixture* fA, b2Fixture* fB, std::vector<b2Vec2>& outputVertices);

// The centroid of a polygon and its signed area, taken from the world
// origin. A clockwise or degenerate polygon reports area 0 and an unscaled
// point; callers weigh every use of the point by the area.
b2Vec2 ComputeCentroid(const std::vector<b2Vec2>& vs, float& area);

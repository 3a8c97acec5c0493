// Checks of what a scene file asks of Box2D: the library asserts on a
// polygon it cannot build and on mass data it cannot use, so the reader asks
// these first.
#pragma once

#include <box2d/box2d.h>

#include <string>

#include "b2compat/B2Compat.h"

// Whether b2PolygonShape::Set accepts these vertices and yields a usable
// polygon: 3 to b2_maxPolygonVertices finite vertices whose welded convex
// hull has at least 3 corners, edges of non-zero length and an area above
// b2_epsilon that does not overflow. It repeats the library's own welding
// and hull steps, so it agrees with Set on every input.
bool polygonVerticesUsable(const b2Vec2* vertices, int count, std::string* why);

// The normals and the centroid that b2PolygonShape::Set computes for a
// polygon whose vertices stand in this order: the unit normal of each edge
// to the next vertex, and the centroid summed from the first vertex.
void polygonNormalsAndCentroid(const b2Vec2* vertices, int count, b2Vec2* normals, b2Vec2* centroid);

// Whether a polygon's own centroid, or the normal of an edge, stands close
// enough to the one computed from its vertices to be the polygon's: Box2D's
// SetAsBox places and turns them on their own, a few units in the last
// place away. The centroid may be b2_linearSlop away, a normal's components
// 1e-4.
bool centroidNearComputed(const b2Vec2& own, const b2Vec2& computed);
bool normalNearComputed(const b2Vec2& own, const b2Vec2& computed);

// Builds the polygon from vertices that passed polygonVerticesUsable,
// keeping them in the order given when they already are a convex
// counter-clockwise polygon (Set would keep every one of them, starting
// elsewhere): b2PolygonShape::Set's vertices and normals turned to start at
// the first vertex given, and the centroid Set computes for that order. Any
// other vertex list is rebuilt by Set. True when the order was kept.
bool setPolygonKeepingOrder(b2PolygonShape& polygon, const b2Vec2* vertices, int count);

// Whether b2Body::SetMassData accepts this mass data for the body: finite
// values, and for a rotating dynamic body an inertia above mass times the
// squared distance of the centre from the origin (after the library's own
// rounding). Static and kinematic bodies ignore mass data: always usable.
bool massDataUsable(const b2Body* body, const b2MassData& massData, std::string* why);
// The same for the body that CreateBody makes of this definition.
bool massDataUsable(const b2BodyDef& def, const b2MassData& massData, std::string* why);

// Whether b2Body::ResetMassData would succeed for the body's fixtures, with
// `extra` (when not null) standing for one more fixture's mass data at the
// head of the fixture list, where CreateFixture puts a new fixture.
bool fixtureMassUsable(const b2Body* body, const b2MassData* extra, std::string* why);

// The mass data b2Body::GetMassData would report after ResetMassData, summed
// as the library sums it, for a dynamic body whose fixtures passed
// fixtureMassUsable. A file's mass data that equals it bit for bit is what
// the fixtures gave the body, and ResetMassData gives it the inertia about
// its centre bit for bit too, which SetMassData, taking the inertia about
// the origin, may round.
b2MassData fixtureMassData(const b2Body* body);

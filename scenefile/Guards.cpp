// Checks of what a scene file asks of Box2D before it reaches the library,
// whose assertions would end the program: polygons and mass data.
#include "scenefile/Guards.h"

#include <cmath>
#include <cstdio>

namespace {

// Returns false in every case, so a check can end with it; a null `why` only drops the text.
bool fail(std::string* why, const char* text) {
    if (why) {
        *why = text;
    }
    return false;
}

// The signed area and the centroid of a polygon as the library sums them,
// in triangles fanned out from the first vertex.
float fanArea(const b2Vec2* vs, int count, b2Vec2* centroid) {
    // Working relative to the first vertex loses less to rounding far from the origin; s is added
    // back at the end. For the square (0,0), (1,0), (1,1), (0,1) the triangles at i = 1 and i = 2
    // give 0.5 each and the other two nothing: area 1, centroid (0.5, 0.5). Clockwise order makes
    // the area negative.
    const b2Vec2 s = vs[0];
    const float inv3 = 1.0f / 3.0f;
    float area = 0.0f;
    b2Vec2 c(0.0f, 0.0f);
    for (int i = 0; i < count; ++i) {
        const b2Vec2 p1 = vs[0] - s;
        const b2Vec2 p2 = vs[i] - s;
        const b2Vec2 p3 = i + 1 < count ? vs[i + 1] - s : vs[0] - s;
        const float a = 0.5f * b2Cross(p2 - p1, p3 - p1);
        area += a;
        c += a * inv3 * (p1 + p2 + p3);
    }
    *centroid = (1.0f / area) * c + s;
    return area;
}

}  // namespace

bool polygonVerticesUsable(const b2Vec2* vertices, int count, std::string* why) {
    char text[96];
    if (count < 3 || count > b2_maxPolygonVertices) {
        std::snprintf(text, sizeof text, "polygon has %d vertices, needs 3 to %d", count,
                      b2_maxPolygonVertices);
        return fail(why, text);
    }
    // Must precede the welding: a distance of NaN is never below the limit, so such a vertex would
    // count as distinct.
    for (int i = 0; i < count; ++i) {
        if (!isFinite(vertices[i])) {
            std::snprintf(text, sizeof text, "vertex %d is not a finite number", i);
            return fail(why, text);
        }
    }
    // Welding, as Set does it: drop vertices closer than half the slop to an
    // earlier one.
    b2Vec2 ps[b2_maxPolygonVertices];
    int n = 0;
    // Squared, to match b2DistanceSquared. Only kept vertices are compared: of points at 0, 0.4
    // and 0.8 slop on a line the second is dropped and the third stays.
    const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    for (int i = 0; i < count; ++i) {
        bool unique = true;
        for (int j = 0; j < n; ++j) {
            if (b2DistanceSquared(vertices[i], ps[j]) < weld) {
                unique = false;
                break;
            }
        }
        if (unique) {
            ps[n++] = vertices[i];
        }
    }
    if (n < 3) {
        return fail(why, "polygon has fewer than 3 distinct vertices");
    }
    // Gift wrapping from the right-most point, step for step as Set does it.
    // Rounding can make the walk miss its start; the library asserts then.
    int i0 = 0;
    float x0 = ps[0].x;
    for (int i = 1; i < n; ++i) {
        const float x = ps[i].x;
        // Among equal x the lowest wins, so the walk starts at a corner and not in the middle of a
        // vertical edge.
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }
    int hull[b2_maxPolygonVertices];
    int m = 0;
    int ih = i0;
    for (;;) {
        // A hull has at most n corners; a walk that needs more has missed its start and would run
        // past the end of hull.
        if (m >= n) {
            return fail(why, "polygon has no convex hull");
        }
        hull[m] = ih;
        int ie = 0;
        for (int j = 1; j < n; ++j) {
            // The candidate must differ from the current corner, or r would be zero and every
            // cross product with it.
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[m]];
            const b2Vec2 v = ps[j] - ps[hull[m]];
            const float c = b2Cross(r, v);
            // Negative means j lies to the right of the line to the candidate, so j takes over and
            // the hull runs counter-clockwise. From (1,0) of the unit square, (0,0) gives way to
            // (1,1): the cross product of (-1,0) and (0,1) is -1.
            if (c < 0.0f) {
                ie = j;
            }
            // Of points on one line the farthest wins, which leaves out those inside an edge.
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) {
                ie = j;
            }
        }
        ++m;
        ih = ie;
        if (ie == i0) {
            break;
        }
    }
    if (m < 3) {
        return fail(why, "polygon vertices are collinear");
    }
    b2Vec2 hv[b2_maxPolygonVertices];
    for (int i = 0; i < m; ++i) {
        hv[i] = ps[hull[i]];
    }
    for (int i = 0; i < m; ++i) {
        const b2Vec2 edge = hv[i + 1 < m ? i + 1 : 0] - hv[i];
        const float lengthSquared = edge.LengthSquared();
        // Negated so that NaN fails too; finite vertices can lie so far apart that the square
        // overflows.
        if (!(lengthSquared > b2_epsilon * b2_epsilon) || !isFinite(lengthSquared)) {
            return fail(why, "polygon has an edge of unusable length");
        }
    }
    b2Vec2 centroid;
    // An area of zero leaves no finite centroid, so the area is judged first and gets its own
    // message.
    const float area = fanArea(hv, m, &centroid);
    if (!isFinite(area)) {
        return fail(why, "polygon is too large");
    }
    if (!(area > b2_epsilon)) {
        return fail(why, "polygon has no area");
    }
    if (!isFinite(centroid)) {
        return fail(why, "polygon is too large");
    }
    return true;
}

void polygonNormalsAndCentroid(const b2Vec2* vertices, int count, b2Vec2* normals, b2Vec2* centroid) {
    for (int i = 0; i < count; ++i) {
        const b2Vec2 edge = vertices[i + 1 < count ? i + 1 : 0] - vertices[i];
        // This is (edge.y, -edge.x), a quarter turn clockwise: the bottom edge (1,0) of a
        // counter-clockwise square gets (0,-1), pointing outward. Edges must have length, or there
        // is no direction to normalize.
        normals[i] = b2Cross(edge, 1.0f);
        normals[i].Normalize();
    }
    fanArea(vertices, count, centroid);
}

bool centroidNearComputed(const b2Vec2& own, const b2Vec2& computed) {
    return b2Distance(own, computed) <= b2_linearSlop;
}

bool normalNearComputed(const b2Vec2& own, const b2Vec2& computed) {
    const b2Vec2 d = own - computed;
    return std::fabs(d.x) <= 1e-4f && std::fabs(d.y) <= 1e-4f;
}

bool setPolygonKeepingOrder(b2PolygonShape& polygon, const b2Vec2* vertices, int count) {
    // Set runs first, so whenever false is returned the polygon is the one Set built.
    polygon.Set(vertices, count);
    const int n = polygon.m_count;
    if (n != count) {
        return false;
    }
    int start = 0;
    while (start < n && !(polygon.m_vertices[start] == vertices[0])) {
        ++start;
    }
    // Compares exactly, wrapping round. For (0,0), (1,0), (1,1), (0,1) Set starts at (1,0), so
    // start is 3 and i = 1 looks at index 0; the same square given clockwise fails there. If the
    // first vertex was not found, the first pass returns.
    for (int i = 0; i < n; ++i) {
        if (start == n || !(polygon.m_vertices[(start + i) % n] == vertices[i])) {
            return false;
        }
    }
    // The normals belong to their edges wherever the list starts; the
    // centroid is summed from the first vertex.
    b2Vec2 centroid;
    const float area = fanArea(vertices, n, &centroid);
    // Summing from another vertex rounds differently, so this order is tested on its own, before
    // the polygon is overwritten.
    if (!(area > b2_epsilon) || !isFinite(centroid)) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        polygon.m_vertices[i] = vertices[i];
    }
    polygonNormalsAndCentroid(polygon.m_vertices, n, polygon.m_normals, &polygon.m_centroid);
    return true;
}

namespace {

bool massDataUsable(b2BodyType type, bool fixedRotation, const b2Transform& transform,
                    const b2MassData& massData, std::string* why) {
    if (type != b2_dynamicBody) {
        return true;
    }
    if (!isFinite(massData.mass) || !isFinite(massData.center) || !isFinite(massData.I)) {
        return fail(why, "mass data is not finite");
    }
    // SetMassData also takes a mass of zero or less as 1. The reciprocal of a tiny mass overflows:
    // 1e-39 gives infinity.
    const float mass = massData.mass > 0.0f ? massData.mass : 1.0f;
    if (!isFinite(1.0f / mass)) {
        return fail(why, "mass is too small");
    }
    if (massData.I > 0.0f && !fixedRotation) {
        // Moves the inertia from the body's origin to the centre of mass. Mass 2 at (3,0) takes
        // off 18, so an inertia of 20 leaves 2 and one of 18 is refused.
        const float centred = massData.I - mass * b2Dot(massData.center, massData.center);
        if (!(centred > 0.0f)) {
            return fail(why, "inertia is not above mass times the squared distance of the centre");
        }
        if (!isFinite(1.0f / centred)) {
            return fail(why, "inertia about the centre is too small");
        }
    }
    // A finite local centre can still overflow once turned and moved into the world.
    if (!isFinite(b2Mul(transform, massData.center))) {
        return fail(why, "centre of mass is too far away");
    }
    return true;
}

}  // namespace

bool massDataUsable(const b2Body* body, const b2MassData& massData, std::string* why) {
    return massDataUsable(body->GetType(), body->IsFixedRotation(), body->GetTransform(), massData, why);
}

bool massDataUsable(const b2BodyDef& def, const b2MassData& massData, std::string* why) {
    return massDataUsable(def.type, def.fixedRotation, b2Transform(def.position, b2Rot(def.angle)), massData,
                          why);
}

bool fixtureMassUsable(const b2Body* body, const b2MassData* extra, std::string* why) {
    if (body->GetType() != b2_dynamicBody) {
        return true;
    }
    float mass = 0.0f;
    float inertia = 0.0f;
    b2Vec2 centre(0.0f, 0.0f);
    auto add = [&](const b2MassData& md) {
        mass += md.mass;
        centre += md.mass * md.center;
        inertia += md.I;
    };
    // Float sums depend on their order, so the extra fixture is added first, as the head of the
    // list.
    if (extra) {
        add(*extra);
    }
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        if (f->GetDensity() == 0.0f) {
            continue;
        }
        b2MassData md;
        f->GetMassData(&md);
        add(md);
    }
    if (!isFinite(mass) || !isFinite(centre) || !isFinite(inertia)) {
        return fail(why, "mass of the fixtures is not finite");
    }
    if (mass > 0.0f) {
        const float invMass = 1.0f / mass;
        if (!isFinite(invMass)) {
            return fail(why, "mass of the fixtures is too small");
        }
        centre *= invMass;
        if (!isFinite(centre)) {
            return fail(why, "centre of mass of the fixtures is not finite");
        }
    }
    if (inertia > 0.0f && !body->IsFixedRotation()) {
        // For fixtures far from the origin this subtracts two large, nearly equal numbers, and
        // rounding can leave zero or less.
        const float centred = inertia - mass * b2Dot(centre, centre);
        if (!(centred > 0.0f) || !isFinite(1.0f / centred)) {
            return fail(why, "inertia of the fixtures about their centre rounds to nothing");
        }
    }
    if (!isFinite(b2Mul(body->GetTransform(), centre))) {
        return fail(why, "centre of mass of the fixtures is too far away");
    }
    return true;
}

b2MassData fixtureMassData(const b2Body* body) {
    b2MassData sum = {0.0f, b2Vec2(0.0f, 0.0f), 0.0f};
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        if (f->GetDensity() == 0.0f) {
            continue;
        }
        b2MassData md;
        f->GetMassData(&md);
        sum.mass += md.mass;
        sum.center += md.mass * md.center;
        sum.I += md.I;
    }
    if (sum.mass > 0.0f) {
        sum.center *= 1.0f / sum.mass;
    }
    // Taking the centre's share off and adding it back is not idle: both steps round, and a
    // comparison bit for bit needs that rounding. With fixed rotation this stays 0, so mass 2 at
    // (3,0) reports an inertia of 18.
    float centred = 0.0f;
    if (sum.I > 0.0f && !body->IsFixedRotation()) {
        centred = sum.I - sum.mass * b2Dot(sum.center, sum.center);
    }
    // GetMassData adds the centre's share again.
    sum.I = centred + sum.mass * b2Dot(sum.center, sum.center);
    return sum;
}

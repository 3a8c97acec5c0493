/*
 * Clips one convex polygon by the edges of another and measures polygons.
 * findIntersectionOfFixtures brings both shapes into world coordinates; each clip edge then cuts
 * the polygon left by the edge before it, with inside choosing the vertices to keep and
 * intersection making new ones on the edge. The working vectors are reused by later calls on the
 * same thread, so the result is copied out to the caller at the end.
 */
#include "scenes/PolygonOverlap.h"

namespace {

// The clipping works in these, so that a frame of floating bodies does not
// allocate once their capacity has grown to fit.
struct ClipScratch {
    std::vector<b2Vec2> output;
    std::vector<b2Vec2> input;
};

ClipScratch& clipScratch() {
    static thread_local ClipScratch scratch;
    return scratch;
}

// The polygon of a fixture in world coordinates, or false for any other
// shape.
bool worldPolygon(const b2Fixture* fixture, std::vector<b2Vec2>& out) {
    const b2Shape* shape = fixture->GetShape();
    if (shape->GetType() != b2Shape::e_polygon) {
        return false;
    }
    const b2PolygonShape* poly = static_cast<const b2PolygonShape*>(shape);
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    for (int32 i = 0; i < poly->m_count; ++i) {
        out.push_back(b2Mul(xf, poly->m_vertices[i]));
    }
    return true;
}

}  // namespace

bool inside(b2Vec2 a, b2Vec2 b, b2Vec2 p) {
    return (b.x - a.x) * (p.y - a.y) > (b.y - a.y) * (p.x - a.x);
}

b2Vec2 intersection(b2Vec2 a, b2Vec2 b, b2Vec2 s, b2Vec2 e) {
    const b2Vec2 dc = a - b;
    const b2Vec2 dp = s - e;
    const float k1 = a.x * b.y - a.y * b.x;
    const float k2 = s.x * e.y - s.y * e.x;
    const float denominator = dc.x * dp.y - dc.y * dp.x;
    if (denominator == 0.0f) {
        return s;
    }
    // For the edge (0, 0) to (2, 0) and the segment (1, -1) to (1, 1), k1 is 0, k2 is 2 and the
    // denominator is 4, which gives the point (1, 0).
    const float k3 = 1.0f / denominator;
    return b2Vec2((k1 * dp.x - k2 * dc.x) * k3, (k1 * dp.y - k2 * dc.y) * k3);
}

bool findIntersectionOfFixtures(b2Fixture* fA, b2Fixture* fB, std::vector<b2Vec2>& outputVertices) {
    if (fA->GetShape()->GetType() != b2Shape::e_polygon || fB->GetShape()->GetType() != b2Shape::e_polygon) {
        return false;
    }
    ClipScratch& scratch = clipScratch();
    std::vector<b2Vec2>& out = scratch.output;
    std::vector<b2Vec2>& in = scratch.input;
    out.clear();
    worldPolygon(fA, out);
    // The clip polygon is at most b2_maxPolygonVertices long.
    b2Vec2 clip[b2_maxPolygonVertices];
    const b2PolygonShape* clipShape = static_cast<const b2PolygonShape*>(fB->GetShape());
    const b2Transform& xfB = fB->GetBody()->GetTransform();
    const int32 clipCount = clipShape->m_count;
    for (int32 i = 0; i < clipCount; ++i) {
        clip[i] = b2Mul(xfB, clipShape->m_vertices[i]);
    }

    b2Vec2 edgeStart = clip[clipCount - 1];
    for (int32 j = 0; j < clipCount; ++j) {
        // Tested before each edge because back() below needs at least one vertex.
        if (out.empty()) {
            return false;
        }
        const b2Vec2 edgeEnd = clip[j];
        in.swap(out);
        out.clear();
        // Starting from the last vertex makes the polygon's closing side the first one examined.
        b2Vec2 s = in.back();
        for (const b2Vec2& e : in) {
            if (inside(edgeStart, edgeEnd, e)) {
                // A side that enters adds its crossing before its end point, which keeps the
                // vertices in order around the polygon; a side that leaves adds the crossing
                // alone.
                if (!inside(edgeStart, edgeEnd, s)) {
                    out.push_back(intersection(edgeStart, edgeEnd, s, e));
                }
                out.push_back(e);
            } else if (inside(edgeStart, edgeEnd, s)) {
                out.push_back(intersection(edgeStart, edgeEnd, s, e));
            }
            s = e;
        }
        edgeStart = edgeEnd;
    }
    if (out.empty()) {
        return false;
    }
    outputVertices.insert(outputVertices.end(), out.begin(), out.end());
    return true;
}

b2Vec2 ComputeCentroid(const std::vector<b2Vec2>& vs, float& area) {
    b2Vec2 c(0.0f, 0.0f);
    area = 0.0f;
    const size_t n = vs.size();
    if (n == 0) {
        return c;
    }
    const b2Vec2 origin(0.0f, 0.0f);
    const float inv3 = 1.0f / 3.0f;
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2& p2 = vs[i];
        const b2Vec2& p3 = i + 1 < n ? vs[i + 1] : vs[0];
        const float D = b2Cross(p2, p3);
        const float triangleArea = 0.5f * D;
        area += triangleArea;
        // Each triangle from the origin counts with its sign, so the parts outside the polygon
        // cancel. The square (0, 0), (2, 0), (2, 2), (0, 2) gives area 4 and the sum (4, 4), hence
        // the centroid (1, 1).
        c += triangleArea * inv3 * (origin + p2 + p3);
    }
    if (area > b2_epsilon) {
        c *= 1.0f / area;
    } else {
        area = 0.0f;
    }
    return c;
}

// The polygon overlap geometry: clipping one fixture's polygon by another's,
// and the area and centroid of a polygon.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scenes/PolygonOverlap.h"

namespace {

// Checks how one polygon is clipped by another and how the area and centroid of the result are
// computed. A table of shape pairs is turned into fixtures in a world that is never stepped, so
// shapes may overlap freely without being pushed apart. Each pair is clipped, the outline is
// measured, and its vertices are tested against both shapes. The smaller tests cover the parts
// separately: vertex order, the centroid of given polygons, the side test for an edge and the
// crossing of two lines.
enum class ShapeKind { Box, Circle };

// A shape on its own static body: a box of half-extents (h, h) or a circle
// of radius h, centred at `at` and turned by `angle`.
struct ShapeSpec {
    ShapeKind kind;
    b2Vec2 at;
    float h;
    float angle;
};

// The body type is left at Box2D's default, static. The fixture belongs to the world, which must
// outlive its use.
b2Fixture* make(b2World& world, const ShapeSpec& s) {
    b2BodyDef bd;
    bd.position = s.at;
    bd.angle = s.angle;
    b2Body* body = world.CreateBody(&bd);
    if (s.kind == ShapeKind::Circle) {
        b2CircleShape circle;
        circle.m_radius = s.h;
        return body->CreateFixture(&circle, 1.0f);
    }
    b2PolygonShape box;
    box.SetAsBox(s.h, s.h);
    return body->CreateFixture(&box, 1.0f);
}

ShapeSpec box(float x, float y, float h, float angle = 0.0f) {
    return {ShapeKind::Box, b2Vec2(x, y), h, angle};
}
ShapeSpec circle(float x, float y, float r) {
    return {ShapeKind::Circle, b2Vec2(x, y), r, 0.0f};
}

struct OverlapCase {
    const char* name;
    ShapeSpec subject;
    ShapeSpec clip;
    // When false, the output must gain no vertices, and area and centroid are not looked at.
    bool overlaps;
    float area;
    b2Vec2 centroid;
};

// The turned square cuts a right triangle with legs 2 - sqrt(2) off each corner, about 0.172 in
// area. Four of them taken from 4 leave about 3.314.
const float kOctagonArea = 8.0f * (std::sqrt(2.0f) - 1.0f);  // square of side 2 and itself turned 45 degrees

// Circles are refused in either role, and contact along an edge counts as no overlap. The
// overlapping squares span 0 to 2 and 1 to 3 on both axes and share the square from 1 to 2. In the
// last row the quarter is a right triangle with legs sqrt(2), so its area is 1 and its centroid
// lies a third of a leg along each axis.
const OverlapCase kOverlapCases[] = {
    {"circle as subject", circle(0, 0, 1), box(0, 0, 1), false, 0, b2Vec2(0, 0)},
    {"circle as clip", box(0, 0, 1), circle(0, 0, 1), false, 0, b2Vec2(0, 0)},
    {"disjoint squares", box(0, 0, 1), box(5, 0, 1), false, 0, b2Vec2(0, 0)},
    {"squares touching along an edge", box(0.5f, 0.5f, 0.5f), box(1.5f, 0.5f, 0.5f), false, 0, b2Vec2(0, 0)},
    {"unit square inside a large one", box(0.5f, 0.5f, 0.5f), box(0, 0, 10), true, 1, b2Vec2(0.5f, 0.5f)},
    {"large square around a unit one", box(0, 0, 10), box(0.5f, 0.5f, 0.5f), true, 1, b2Vec2(0.5f, 0.5f)},
    {"overlapping squares", box(1, 1, 1), box(2, 2, 1), true, 1, b2Vec2(1.5f, 1.5f)},
    {"square and itself turned 45 degrees", box(3, -2, 1), box(3, -2, 1, 0.25f * b2_pi), true, kOctagonArea,
     b2Vec2(3, -2)},
    // The quarter of a diamond |x| + |y| <= sqrt(2) in the first quadrant.
    {"turned square over a corner", box(0, 0, 1, 0.25f * b2_pi), box(1, 1, 1), true, 1.0f,
     b2Vec2(std::sqrt(2.0f) / 3.0f, std::sqrt(2.0f) / 3.0f)},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OverlapCase; failures then show the name instead of raw bytes.
void PrintTo(const OverlapCase& c, std::ostream* os) {
    *os << c.name;
}

class OverlapTable : public ::testing::TestWithParam<OverlapCase> {};

}  // namespace

TEST_P(OverlapTable, AreaAndCentroidOfTheOverlap) {
    const OverlapCase& c = GetParam();
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Fixture* subject = make(world, c.subject);
    b2Fixture* clip = make(world, c.clip);

    // Results are appended: what the caller already holds stays in front.
    const b2Vec2 sentinel(-99.0f, -99.0f);
    std::vector<b2Vec2> out{sentinel};
    EXPECT_EQ(findIntersectionOfFixtures(subject, clip, out), c.overlaps);
    ASSERT_GE(out.size(), 1u);
    EXPECT_EQ(out[0].x, sentinel.x);
    out.erase(out.begin());
    if (!c.overlaps) {
        EXPECT_TRUE(out.empty());
        return;
    }
    // An area is never negative here, so a leftover -1 would show that the output argument was not
    // written.
    float area = -1.0f;
    const b2Vec2 centroid = ComputeCentroid(out, area);
    EXPECT_NEAR(area, c.area, 1e-4f);
    EXPECT_NEAR(centroid.x, c.centroid.x, 1e-4f);
    EXPECT_NEAR(centroid.y, c.centroid.y, 1e-4f);
    // Every vertex lies in both shapes (on or within the boundary).
    for (const b2Vec2& v : out) {
        for (b2Fixture* f : {subject, clip}) {
            const b2PolygonShape* p = static_cast<const b2PolygonShape*>(f->GetShape());
            // The shape's vertices and normals are stored in body coordinates, so the world-space
            // vertex is moved there first.
            const b2Vec2 local = b2MulT(f->GetBody()->GetTransform(), v);
            for (int i = 0; i < p->m_count; ++i) {
                // The dot product is the distance by which the vertex lies outside edge i. A
                // convex shape contains the point when no edge gives a positive value, apart from
                // rounding.
                EXPECT_LE(b2Dot(p->m_normals[i], local - p->m_vertices[i]), 1e-4f);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Geometry, OverlapTable, ::testing::ValuesIn(kOverlapCases),
                         [](const ::testing::TestParamInfo<OverlapCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "circle as clip" becomes "circle_as_clip". Two names must
                             // not become equal by this.
                             std::string n = info.param.name;
                             for (char& ch : n) {
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             }
                             return n;
                         });

TEST(Geometry, ContainedSquareKeepsItsCornersInTheirOwnOrder) {
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Fixture* unit = make(world, box(0.5f, 0.5f, 0.5f));
    b2Fixture* large = make(world, box(0, 0, 10));
    std::vector<b2Vec2> out;
    ASSERT_TRUE(findIntersectionOfFixtures(unit, large, out));
    // No edge of the large square cuts the unit one, so the result is the subject's own corners,
    // counter-clockwise from the lower left.
    const b2Vec2 corners[4] = {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 1), b2Vec2(0, 1)};
    ASSERT_EQ(out.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(out[i].x, corners[i].x, 1e-6f) << i;
        EXPECT_NEAR(out[i].y, corners[i].y, 1e-6f) << i;
    }
}

TEST(Geometry, CentroidOfPolygons) {
    struct Case {
        const char* name;
        std::vector<b2Vec2> polygon;
        float area;
        b2Vec2 centroid;
    };
    // Clockwise order yields area 0, not 1 or -1. The triangle has base 2 and height 3, so area 3,
    // and its centroid is the mean of its corners: 32 / 3 and 33 / 3.
    const Case cases[] = {
        {"empty", {}, 0.0f, b2Vec2(0, 0)},
        {"counter-clockwise unit square",
         {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 1), b2Vec2(0, 1)},
         1.0f,
         b2Vec2(0.5f, 0.5f)},
        {"clockwise unit square",
         {b2Vec2(0, 0), b2Vec2(0, 1), b2Vec2(1, 1), b2Vec2(1, 0)},
         0.0f,
         b2Vec2(0, 0)},
        {"triangle far from the origin",
         {b2Vec2(10, 10), b2Vec2(12, 10), b2Vec2(10, 13)},
         3.0f,
         b2Vec2(32.0f / 3.0f, 11.0f)},
        {"points on one line", {b2Vec2(0, 0), b2Vec2(1, 1), b2Vec2(2, 2)}, 0.0f, b2Vec2(0, 0)},
    };
    for (const Case& c : cases) {
        float area = -1.0f;
        const b2Vec2 centroid = ComputeCentroid(c.polygon, area);
        EXPECT_NEAR(area, c.area, 1e-4f) << c.name;
        // The table's centroid is compared only for a positive area; the empty polygon's zero
        // centroid is checked after the loop.
        if (c.area > 0.0f) {
            EXPECT_NEAR(centroid.x, c.centroid.x, 1e-4f) << c.name;
            EXPECT_NEAR(centroid.y, c.centroid.y, 1e-4f) << c.name;
        }
    }
    float area = -1.0f;
    const b2Vec2 none = ComputeCentroid({}, area);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
}

TEST(Geometry, InsideMeansStrictlyLeftOfTheEdge) {
    const b2Vec2 a(0, 0), b(2, 1);
    struct Case {
        b2Vec2 p;
        bool inside;
    };
    // For this edge the sign of 2 * y - x decides. The point (1, 0.5) gives 0 and is not inside,
    // (1, 0.50001) gives a small positive value and is. Points on the line beyond the ends of the
    // edge, such as (4, 2), also give 0.
    const Case cases[] = {
        {b2Vec2(0, 1), true},  {b2Vec2(1, 0), false},   {b2Vec2(1, 0.5f), false},
        {b2Vec2(4, 2), false}, {b2Vec2(-2, -1), false}, {b2Vec2(1, 0.50001f), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(inside(a, b, c.p), c.inside) << c.p.x << ", " << c.p.y;
    }
}

TEST(Geometry, IntersectionOfTwoLines) {
    struct Case {
        b2Vec2 a, b, s, e;
        b2Vec2 expected;
    };
    // In the second row y = x meets x + y = 5 at 2.5. In the third, the line from (0, 2) to (6, 4)
    // has risen by 1 when it reaches x = 3.
    const Case cases[] = {
        {b2Vec2(0, 0), b2Vec2(2, 0), b2Vec2(1, -1), b2Vec2(1, 1), b2Vec2(1, 0)},
        // The lines cross outside both segments.
        {b2Vec2(0, 0), b2Vec2(1, 1), b2Vec2(5, 0), b2Vec2(4, 1), b2Vec2(2.5f, 2.5f)},
        {b2Vec2(3, 1), b2Vec2(3, 7), b2Vec2(0, 2), b2Vec2(6, 4), b2Vec2(3, 3)},
        // Parallel lines have no crossing; the segment's start stands in.
        {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(0, 1), b2Vec2(1, 1), b2Vec2(0, 1)},
    };
    for (const Case& c : cases) {
        const b2Vec2 p = intersection(c.a, c.b, c.s, c.e);
        EXPECT_NEAR(p.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(p.y, c.expected.y, 1e-5f);
    }
}

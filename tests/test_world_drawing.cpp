// The world's drawing walk (framework/WorldDrawing.h) against Box2D's own
// b2World::DebugDraw: the same calls in the same order with the same
// numbers, to the last bit, for every kind of body, shape and joint, every
// drawing switch, the walk shared with threads in chunks of any size or
// made alone, and through a drawing object of a scene's own kind.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "framework/WorldDrawing.h"
#include "tests/EveryKindWorld.h"
#include "framework/DebugDraw.h"

namespace {

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameColor(const b2Color& a, const b2Color& b) {
    return sameBits(a.r, b.r) && sameBits(a.g, b.g) && sameBits(a.b, b.b) && sameBits(a.a, b.a);
}

bool samePoint(const b2Vec2& a, const b2Vec2& b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y);
}

// Where two recordings first differ, or "" when they hold the same calls.
std::string firstDifference(const DrawRecorder& a, const DrawRecorder& b) {
    if (a.shapes.size() != b.shapes.size()) {
        return std::to_string(a.shapes.size()) + " calls against " + std::to_string(b.shapes.size());
    }
    for (size_t i = 0; i < a.shapes.size(); ++i) {
        const DrawRecorder::Shape& s = a.shapes[i];
        const DrawRecorder::Shape& t = b.shapes[i];
        bool same = s.kind == t.kind && s.vertexCount == t.vertexCount && sameColor(s.color, t.color) &&
                    sameColor(s.color2, t.color2) && sameBits(s.radius, t.radius) &&
                    sameBits(s.size, t.size) && samePoint(s.axis, t.axis);
        for (int k = 0; same && k < s.vertexCount; ++k) {
            same = samePoint(a.Vertex(s, k), b.Vertex(t, k));
        }
        if (!same) {
            return "call " + std::to_string(i) + " of kind " + std::to_string(static_cast<int>(s.kind));
        }
    }
    return "";
}

// Copies of the world of every kind side by side, some of them stepped
// awake, one body made to sleep, one without its mass.
std::unique_ptr<b2World> bigWorld(int copies) {
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
    Sarnex names(false);
    for (int i = 0; i < copies; ++i) {
        addEveryKind(world.get(), names, b2Vec2(50.0f * (i % 10), 30.0f * (i / 10)));
    }
    for (int i = 0; i < 3; ++i) {
        world->Step(1.0f / 60.0f, 8, 3);
    }
    int n = 0;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext(), ++n) {
        if (n == 5) {
            b->SetAwake(false);
        }
    }
    return world;
}

DrawRecorder drawnByBox2D(b2World* world, uint32 flags) {
    DrawRecorder out;
    DebugDraw draw;
    draw.SetOutput(&out);
    draw.SetFlags(flags);
    world->SetDebugDraw(&draw);
    world->DebugDraw();
    world->SetDebugDraw(nullptr);
    return out;
}

DrawRecorder drawnByWalk(b2World* world, uint32 flags, int threadedFrom, int chunk) {
    DrawRecorder out;
    DebugDraw draw;
    draw.SetOutput(&out);
    draw.SetFlags(flags);
    drawWorld(world, &draw, threadedFrom, chunk);
    EXPECT_EQ(draw.GetFlags(), flags);  // as it was given
    world->SetDebugDraw(nullptr);
    return out;
}

const uint32 kShapes = b2Draw::e_shapeBit, kJoints = b2Draw::e_jointBit, kBoxes = b2Draw::e_aabbBit,
             kCentres = b2Draw::e_centerOfMassBit;

TEST(WorldDrawing, MakesTheLibrarysCallsInItsOrder) {
    const std::unique_ptr<b2World> world = bigWorld(60);
    ASSERT_GT(world->GetBodyCount() + world->GetJointCount(), 1000);
    const uint32 flagSets[] = {
        kShapes, kJoints, kShapes | kJoints, kShapes | kJoints | kBoxes | kCentres, kBoxes | kCentres, 0};
    // Shared in chunks of one, of a few, of many and of more than there
    // are; and walked alone.
    const int chunks[] = {1, 7, 256, 100000};
    for (uint32 flags : flagSets) {
        const DrawRecorder expected = drawnByBox2D(world.get(), flags);
        if (flags & (kShapes | kJoints)) {
            ASSERT_GT(expected.shapes.size(), 1000u);
        }
        for (int chunk : chunks) {
            EXPECT_EQ(firstDifference(expected, drawnByWalk(world.get(), flags, 0, chunk)), "")
                << "flags " << flags << ", chunks of " << chunk;
        }
        EXPECT_EQ(firstDifference(expected, drawnByWalk(world.get(), flags, 1 << 30, 256)), "")
            << "flags " << flags << ", alone";
    }
}

// A scene's own drawing object gets every call the walk makes, also when
// the walk is shared: here one that draws polygons as their outlines.
class OutlineDraw : public DebugDraw {
public:
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override {
        DrawPolygon(vertices, count, color);
        ++solid;
    }
    int solid = 0;
};

TEST(WorldDrawing, GoesThroughTheScenesDrawingObject) {
    const std::unique_ptr<b2World> world = bigWorld(60);
    DrawRecorder byBox2D, byWalk;
    OutlineDraw box2dDraw, walkDraw;
    box2dDraw.SetOutput(&byBox2D);
    walkDraw.SetOutput(&byWalk);
    box2dDraw.SetFlags(kShapes | kJoints);
    walkDraw.SetFlags(kShapes | kJoints);
    world->SetDebugDraw(&box2dDraw);
    world->DebugDraw();
    drawWorld(world.get(), &walkDraw, 0, 16);
    EXPECT_GT(walkDraw.solid, 100);
    EXPECT_EQ(walkDraw.solid, box2dDraw.solid);
    EXPECT_EQ(byWalk.Count(DrawRecorder::Kind::SolidPolygon), 0);
    EXPECT_EQ(firstDifference(byBox2D, byWalk), "");
    world->SetDebugDraw(nullptr);
}

}  // namespace

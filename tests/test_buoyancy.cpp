// The buoyancy scene and the fluid forces: floating by the submerged area,
// drag and lift on the submerged edges, the pairs of fluid and floating
// fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "scenes/FluidForces.h"
#include "scenes/PolygonOverlap.h"
#include "scenes/kovrel_Buoyancy.h"
#include "tests/TestSupport.h"

namespace {

const float kFluidDensity = 2.0f;

// The box's fixture made a sensor: a fluid for the scene's contact listener.
b2Fixture* fluidOf(b2Body* box) {
    b2Fixture* fixture = box->GetFixtureList();
    fixture->SetSensor(true);
    return fixture;
}

// The pool of the scene, found by its sensor.
b2Fixture* poolFixture(b2World* world) {
    for (b2Body* b : worldBodies(world)) {
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            if (f->IsSensor() && b->GetType() == b2_staticBody) {
                return f;
            }
        }
    }
    return nullptr;
}

float submergedArea(b2Fixture* fluid, b2Fixture* floating) {
    std::vector<b2Vec2> polygon;
    if (!findIntersectionOfFixtures(fluid, floating, polygon)) {
        return 0.0f;
    }
    float area = 0.0f;
    ComputeCentroid(polygon, area);
    return area;
}

// The scene with a pond of its own far to the right of its walls: fluid of
// density 2 over x 80..120, surface at y = 20, so that nothing of the scene
// falls into it.
class PondTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = runner.Make<kovrel_Buoyancy>();
        pond = fluidOf(
            addBox(scene->m_world, b2_staticBody, b2Vec2(100.0f, 10.0f), 20.0f, 10.0f, kFluidDensity));
    }
    SceneRunner runner;
    kovrel_Buoyancy* scene = nullptr;
    b2Fixture* pond = nullptr;
};

}  // namespace

// Damping only shortens the approach to rest; where the box comes to rest,
// weight equals buoyancy: the submerged share of its area is its density
// over the fluid's. (A square half as dense as the fluid rests corner down;
// the share is the same.)
TEST_F(PondTest, FloatingBoxSubmergesByItsShareOfTheFluidDensity) {
    struct Case {
        float density;
        float submerged;
    };
    const Case cases[] = {{0.5f, 0.25f}, {1.0f, 0.5f}, {1.5f, 0.75f}};
    std::vector<b2Body*> boxes;
    for (const Case& c : cases) {
        b2Body* b = addBox(scene->m_world, b2_dynamicBody, b2Vec2(80.0f + 10.0f * boxes.size() + 5.0f, 21.5f),
                           1.0f, 1.0f, c.density);
        b->SetLinearDamping(1.0f);
        b->SetAngularDamping(1.0f);
        boxes.push_back(b);
    }
    runner.Frames(900);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const float share = submergedArea(pond, boxes[i]->GetFixtureList()) / 4.0f;
        EXPECT_NEAR(share, cases[i].submerged, 0.02f * cases[i].submerged) << "density " << cases[i].density;
        EXPECT_LT(boxes[i]->GetLinearVelocity().Length(), 0.01f);
    }
}

TEST_F(PondTest, BoxAsDenseAsTheFluidStaysWhereItIsPut) {
    const b2Vec2 start(100.0f, 10.0f);
    b2Body* b = addBox(scene->m_world, b2_dynamicBody, start, 1.0f, 1.0f, kFluidDensity, 0.3f);
    // The first step falls freely: the fluid's forces are added after each
    // step for the next. Put the box back at rest where it was.
    runner.Frame();
    b->SetTransform(start, 0.3f);
    b->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    runner.Frames(300);
    EXPECT_LT((b->GetPosition() - start).Length(), 0.01f);
    EXPECT_NEAR(b->GetAngle(), 0.3f, 0.01f);
}

TEST_F(PondTest, PairIsHeldExactlyWhileTheFixturesOverlap) {
    b2Body* b = addBox(scene->m_world, b2_dynamicBody, b2Vec2(100.0f, 10.0f), 1.0f, 1.0f, kFluidDensity);
    const FluidPair pair(pond, b->GetFixtureList());
    runner.Frame();
    EXPECT_EQ(scene->m_fixturePairs.count(pair), 1u);
    b->SetTransform(b2Vec2(100.0f, 30.0f), 0.0f);
    runner.Frame();
    EXPECT_EQ(scene->m_fixturePairs.count(pair), 0u);
    // A static box in the pond is no floating body: no pair.
    b2Body* fixed = addBox(scene->m_world, b2_staticBody, b2Vec2(90.0f, 10.0f), 1.0f, 1.0f, 1.0f);
    b->SetTransform(b2Vec2(100.0f, 10.0f), 0.0f);
    runner.Frame();
    EXPECT_EQ(scene->m_fixturePairs.count(pair), 1u);
    for (const FluidPair& p : scene->m_fixturePairs) {
        EXPECT_TRUE(p.first->IsSensor());
        EXPECT_NE(p.second->GetBody(), fixed);
        EXPECT_EQ(p.second->GetBody()->GetType(), b2_dynamicBody);
    }
}

TEST_F(PondTest, CircleGetsAPairButNoForceAndNoOutline) {
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position.Set(95.0f, 10.0f);
    b2Body* ball = scene->m_world->CreateBody(&bd);
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    b2Fixture* ballFixture = ball->CreateFixture(&circle, 0.5f);
    // A box beside it, to show that the pond does push and outline.
    b2Body* box = addBox(scene->m_world, b2_dynamicBody, b2Vec2(105.0f, 10.0f), 1.0f, 1.0f, 0.5f);

    const int frames = 30;
    int outlinesNearBall = 0, outlinesNearBox = 0;
    for (int i = 0; i < frames; ++i) {
        runner.Frame();
        for (const DrawRecorder::Shape& s : runner.recorder.shapes) {
            if (s.kind != DrawRecorder::Kind::Polygon || s.color.r != 0.0f || s.color.g != 1.0f ||
                s.color.b != 1.0f) {
                continue;
            }
            EXPECT_EQ(s.lineWidth, 2.0f);
            const b2Vec2 v = runner.recorder.Vertex(s, 0);
            outlinesNearBall += std::fabs(v.x - 95.0f) < 3.0f ? 1 : 0;
            outlinesNearBox += std::fabs(v.x - 105.0f) < 3.0f ? 1 : 0;
        }
    }
    EXPECT_EQ(scene->m_fixturePairs.count(FluidPair(pond, ballFixture)), 1u);
    EXPECT_EQ(outlinesNearBall, 0);
    EXPECT_EQ(outlinesNearBox, frames);
    // The ball falls freely, as without the fluid; the box rises.
    EXPECT_NEAR(ball->GetLinearVelocity().y, -10.0f * frames / 60.0f, 1e-3f);
    EXPECT_GT(box->GetLinearVelocity().y, 0.0f);
}

namespace {

// Bodies placed by hand in a world that is never stepped: the forces are
// read, not applied.
class FluidForceTest : public ::testing::Test {
protected:
    FluidForceTest() : world(b2Vec2(0.0f, -10.0f)) {}

    b2Fixture* fluid(b2BodyType type = b2_staticBody) {
        return fluidOf(addBox(&world, type, b2Vec2(0.0f, -10.0f), 20.0f, 10.0f, kFluidDensity));
    }
    b2Fixture* floating(float angle = 0.0f, float halfSize = 1.0f) {
        return addBox(&world, b2_dynamicBody, b2Vec2(0.0f, -2.0f), halfSize, halfSize, 1.0f, angle)
            ->GetFixtureList();
    }

    b2World world;
    std::vector<b2Vec2> polygon;
    std::vector<FluidForce> forces;
};

b2Vec2 total(const std::vector<FluidForce>& forces, FluidForce::Kind kind) {
    b2Vec2 sum(0.0f, 0.0f);
    for (const FluidForce& f : forces) {
        if (f.kind == kind)
            sum += f.force;
    }
    return sum;
}

}  // namespace

TEST_F(FluidForceTest, BodyAtRestInStillFluidFeelsOnlyBuoyancy) {
    b2Fixture* water = fluid();
    b2Fixture* box = floating(0.4f);
    ASSERT_TRUE(computeFluidForces(water, box, polygon, forces));
    for (const FluidForce& f : forces) {
        if (f.kind != FluidForce::Buoyancy) {
            EXPECT_EQ(f.force.x, 0.0f);
            EXPECT_EQ(f.force.y, 0.0f);
        }
    }
    // Fully submerged: the displaced fluid's weight, straight up.
    const b2Vec2 buoyancy = total(forces, FluidForce::Buoyancy);
    EXPECT_NEAR(buoyancy.x, 0.0f, 1e-4f);
    EXPECT_NEAR(buoyancy.y, kFluidDensity * 4.0f * 10.0f, 1e-3f);
}

// The drag opposes the motion through the fluid, whichever of the two moves;
// moving together there is none.
TEST_F(FluidForceTest, DragOpposesTheFlowRelativeToTheFluid) {
    struct Case {
        const char* name;
        b2Vec2 bodyVelocity;
        b2Vec2 fluidVelocity;
        float bodySpin;
    };
    const Case cases[] = {
        {"body moves right", b2Vec2(3, 0), b2Vec2(0, 0), 0.0f},
        {"body sinks", b2Vec2(0, -2), b2Vec2(0, 0), 0.0f},
        {"fluid streams left past the body", b2Vec2(0, 0), b2Vec2(-3, 0), 0.0f},
        {"both move together", b2Vec2(2, 1), b2Vec2(2, 1), 0.0f},
        {"body spins in place", b2Vec2(0, 0), b2Vec2(0, 0), 2.0f},
    };
    for (const Case& c : cases) {
        b2World scratchWorld(b2Vec2(0.0f, -10.0f));
        b2Fixture* water =
            fluidOf(addBox(&scratchWorld, b2_dynamicBody, b2Vec2(0.0f, -10.0f), 20.0f, 10.0f, kFluidDensity));
        b2Fixture* box = addBox(&scratchWorld, b2_dynamicBody, b2Vec2(0.0f, -2.0f), 1.0f, 1.0f, 1.0f, 0.2f)
                             ->GetFixtureList();
        water->GetBody()->SetLinearVelocity(c.fluidVelocity);
        box->GetBody()->SetLinearVelocity(c.bodyVelocity);
        box->GetBody()->SetAngularVelocity(c.bodySpin);
        ASSERT_TRUE(computeFluidForces(water, box, polygon, forces)) << c.name;

        const b2Vec2 relative = c.bodyVelocity - c.fluidVelocity;
        const b2Vec2 drag = total(forces, FluidForce::Drag);
        float torque = 0.0f;
        for (const FluidForce& f : forces) {
            if (f.kind == FluidForce::Drag) {
                torque += b2Cross(f.point - box->GetBody()->GetWorldCenter(), f.force);
            }
        }
        if (relative.LengthSquared() == 0.0f && c.bodySpin == 0.0f) {
            EXPECT_EQ(drag.Length(), 0.0f) << c.name;
            EXPECT_EQ(total(forces, FluidForce::Lift).Length(), 0.0f) << c.name;
        } else if (relative.LengthSquared() > 0.0f) {
            EXPECT_LT(b2Dot(drag, relative), 0.0f) << c.name;
        } else {
            EXPECT_LT(torque * c.bodySpin, 0.0f) << c.name;
        }
    }
}

// A fast body: each edge's drag is at most 2000 and its lift at most 500,
// and both caps are reached; a lift that points the other way is not
// capped.
TEST_F(FluidForceTest, DragAndLiftPerEdgeAreCapped) {
    b2Fixture* water = fluid();
    float largestDrag = 0.0f, largestLift = 0.0f, smallestLift = 0.0f;
    for (int degrees = 0; degrees < 180; degrees += 10) {
        for (float speed : {5.0f, 50.0f, 120.0f}) {
            b2Fixture* box = floating(degrees * b2_pi / 180.0f, 2.0f);
            box->GetBody()->SetLinearVelocity(b2Vec2(speed, -0.3f * speed));
            ASSERT_TRUE(computeFluidForces(water, box, polygon, forces));
            for (const FluidForce& f : forces) {
                if (f.kind == FluidForce::Drag) {
                    EXPECT_LE(f.magnitude, kFluidMaxDrag);
                    EXPECT_LE(f.force.Length(), kFluidMaxDrag * 1.0001f);
                    largestDrag = std::max(largestDrag, f.magnitude);
                } else if (f.kind == FluidForce::Lift) {
                    EXPECT_LE(f.magnitude, kFluidMaxLift);
                    largestLift = std::max(largestLift, f.magnitude);
                    smallestLift = std::min(smallestLift, f.magnitude);
                }
            }
            world.DestroyBody(box->GetBody());
        }
    }
    EXPECT_EQ(largestDrag, 2000.0f);
    EXPECT_EQ(largestLift, 500.0f);
    EXPECT_LT(smallestLift, -500.0f);
}

TEST_F(FluidForceTest, BodyTouchingTheSurfaceAlongAnEdgeGetsNothing) {
    b2Fixture* water = fluid();  // surface at y = 0
    b2Fixture* box = addBox(&world, b2_dynamicBody, b2Vec2(0.0f, 1.0f), 1.0f, 1.0f, 1.0f)->GetFixtureList();
    box->GetBody()->SetLinearVelocity(b2Vec2(0.0f, -5.0f));
    EXPECT_FALSE(computeFluidForces(water, box, polygon, forces));
    EXPECT_TRUE(forces.empty());
}

TEST(Buoyancy, SceneWorld) {
    SceneRunner runner;
    kovrel_Buoyancy* scene = runner.Make<kovrel_Buoyancy>();
    const std::vector<b2Body*> bodies = worldBodies(scene->m_world);
    EXPECT_EQ(bodies.size(), 19u);  // 18 and the origin body
    EXPECT_EQ(scene->m_world->GetJointCount(), 0);
    int sensors = 0;
    for (b2Body* b : bodies) {
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            sensors += f->IsSensor() ? 1 : 0;
        }
    }
    EXPECT_EQ(sensors, 2);  // the pool and the tub's water
    b2Fixture* pool = poolFixture(scene->m_world);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetDensity(), 2.0f);
    b2AABB span;
    span.lowerBound.Set(1e9f, 1e9f);
    span.upperBound.Set(-1e9f, -1e9f);
    const b2PolygonShape* shape = static_cast<const b2PolygonShape*>(pool->GetShape());
    for (int i = 0; i < shape->m_count; ++i) {
        const b2Vec2 v = b2Mul(pool->GetBody()->GetTransform(), shape->m_vertices[i]);
        span.lowerBound = b2Min(span.lowerBound, v);
        span.upperBound = b2Max(span.upperBound, v);
    }
    EXPECT_NEAR(span.lowerBound.x, -54.5431f, 1e-3f);
    EXPECT_NEAR(span.upperBound.x, -11.6807f, 1e-3f);
    EXPECT_NEAR(span.lowerBound.y, 0.23568f, 1e-3f);
    EXPECT_NEAR(span.upperBound.y, 9.26728f, 1e-3f);
    runner.Frame();
    EXPECT_EQ(runner.recorder.Lines(), std::vector<std::string>{"Scene"});  // no lines of its own
}

// The scene's own boxes, carried into the pool: the one as dense as the
// pool's fluid stays there, the lighter ones come up and float.
TEST(Buoyancy, SceneBoxesCarriedIntoThePool) {
    SceneRunner runner;
    kovrel_Buoyancy* scene = runner.Make<kovrel_Buoyancy>();
    b2Fixture* pool = poolFixture(scene->m_world);
    std::vector<b2Body*> boxes;  // densities 1, 2 and 1.5
    for (b2Body* b : worldBodies(scene->m_world)) {
        const b2Fixture* f = b->GetFixtureList();
        if (b->GetType() == b2_dynamicBody && f && f->GetNext() == nullptr && b->GetMass() > 3.9f &&
            std::fabs(b->GetPosition().y - 1.78f) < 0.1f) {
            boxes.push_back(b);
        }
    }
    ASSERT_EQ(boxes.size(), 3u);
    const b2Vec2 places[3] = {b2Vec2(-16.0f, 5.0f), b2Vec2(-19.0f, 5.0f), b2Vec2(-14.0f, 5.0f)};
    // The first step after the move falls freely (the fluid's forces are
    // added after each step, for the next); then put them back at rest.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < boxes.size(); ++i) {
            boxes[i]->SetTransform(places[i], 0.0f);
            boxes[i]->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        }
        if (pass == 0)
            runner.Frame();
    }
    runner.Frames(60);
    for (b2Body* b : boxes) {
        const float density = b->GetFixtureList()->GetDensity();
        const b2Vec2 v = b->GetLinearVelocity();
        if (density == 2.0f) {
            EXPECT_LT(v.Length(), 1e-3f);
        } else {
            EXPECT_GT(v.y, 0.5f) << density;
        }
        EXPECT_EQ(scene->m_fixturePairs.count(FluidPair(pool, b->GetFixtureList())), 1u) << density;
    }
}

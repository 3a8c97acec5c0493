// The top-down car on our race track, data/racetrack.json: what the scene
// finds in it, walls that face the track, a full lap by a simple driver, and
// barrels that slide and stop.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "b2compat/B2Compat.h"
#include "scenes/kovrel_TopdownCarRaceTrack.h"
#include "tests/TestSupport.h"

namespace {

typedef std::vector<b2Vec2> Loop;

// The closed chains of the world's static bodies, without the repeated
// closing vertex.
std::vector<Loop> wallLoops(b2World* world) {
    std::vector<Loop> loops;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        if (b->GetType() != b2_staticBody)
            continue;
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            if (f->GetType() != b2Shape::e_chain)
                continue;
            const b2ChainShape* chain = static_cast<const b2ChainShape*>(f->GetShape());
            Loop loop;
            for (int i = 0; i < chain->m_count; ++i)
                loop.push_back(b->GetWorldPoint(chain->m_vertices[i]));
            if (loop.size() > 2 && b2DistanceSquared(loop.front(), loop.back()) < 1e-6f)
                loop.pop_back();
            loops.push_back(loop);
        }
    }
    return loops;
}

bool inside(const Loop& loop, const b2Vec2& p) {
    bool in = false;
    for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
        const b2Vec2& a = loop[i];
        const b2Vec2& b = loop[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

// On the track: inside an odd number of wall loops (inside the outer wall,
// outside the inner one).
bool onTrack(const std::vector<Loop>& loops, const b2Vec2& p) {
    bool in = false;
    for (const Loop& loop : loops)
        in ^= inside(loop, p);
    return in;
}

// A driver's plan of the circuit: the centre line's straights and the
// middle of each corner, counter-clockwise from the start.
const b2Vec2 kPlan[] = {
    b2Vec2(0.0f, 0.0f),       b2Vec2(0.0f, 96.0f),      b2Vec2(-7.03f, 112.97f), b2Vec2(-24.0f, 120.0f),
    b2Vec2(-76.0f, 120.0f),   b2Vec2(-92.97f, 112.97f), b2Vec2(-100.0f, 96.0f),  b2Vec2(-100.0f, 84.0f),
    b2Vec2(-92.97f, 67.03f),  b2Vec2(-75.0f, 60.0f),    b2Vec2(-57.03f, 52.97f), b2Vec2(-50.0f, 36.0f),
    b2Vec2(-50.0f, 24.0f),    b2Vec2(-57.03f, 7.03f),   b2Vec2(-74.0f, 0.0f),    b2Vec2(-126.0f, 0.0f),
    b2Vec2(-142.97f, -7.03f), b2Vec2(-150.0f, -24.0f),  b2Vec2(-150.0f, -56.0f), b2Vec2(-142.97f, -72.97f),
    b2Vec2(-126.0f, -80.0f),  b2Vec2(-24.0f, -80.0f),   b2Vec2(-7.03f, -72.97f), b2Vec2(0.0f, -56.0f),
};

// The plan as points every 3 units, from the start round to the start.
std::vector<b2Vec2> route() {
    std::vector<b2Vec2> points;
    const int n = sizeof kPlan / sizeof kPlan[0];
    for (int i = 0; i < n; ++i) {
        const b2Vec2 a = kPlan[i], b = kPlan[(i + 1) % n];
        const int pieces = b2Max(1, static_cast<int>((b - a).Length() / 3.0f));
        for (int k = 0; k < pieces; ++k)
            points.push_back(a + (static_cast<float>(k) / pieces) * (b - a));
    }
    return points;
}

class CarTrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::internal::CaptureStdout();
        scene = runner.Make<kovrel_TopdownCarRaceTrack>();
        startupOutput = testing::internal::GetCapturedStdout();
        loops = wallLoops(scene->m_world);
    }
    b2Body* carBody() const { return scene->m_car->m_body; }
    float carSpeed() const {
        return b2Dot(carBody()->GetWorldVector(b2Vec2(0.0f, 1.0f)), carBody()->GetLinearVelocity());
    }
    std::vector<b2Body*> barrels() const {
        std::vector<b2Body*> out;
        for (b2JointEdge* e = scene->m_originBody->GetJointList(); e; e = e->next) {
            if (e->joint->GetType() == e_frictionJoint)
                out.push_back(e->other);
        }
        return out;
    }
    // The car's outline corners and tire centres.
    std::vector<b2Vec2> carPoints() const {
        std::vector<b2Vec2> points;
        const b2PolygonShape* outline =
            static_cast<const b2PolygonShape*>(carBody()->GetFixtureList()->GetShape());
        for (int i = 0; i < outline->m_count; ++i)
            points.push_back(carBody()->GetWorldPoint(outline->m_vertices[i]));
        for (const TDRTire* t : scene->m_car->m_tireList)
            points.push_back(t->m_body->GetPosition());
        return points;
    }
    void holdSpeed(float target) {
        if (carSpeed() < target) {
            scene->Keyboard('w');
        } else {
            scene->KeyboardUp('w');
        }
    }

    ScratchFolder dir{ScratchFolder::kWithTrack};
    SceneRunner runner;
    kovrel_TopdownCarRaceTrack* scene = nullptr;
    std::string startupOutput;
    std::vector<Loop> loops;
};

}  // namespace

TEST_F(CarTrackTest, LoadsQuietlyAndMarksBarrelsAndWater) {
    EXPECT_EQ(startupOutput, "");
    EXPECT_EQ(scene->m_world->GetGravity(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(scene->m_originBody->GetType(), b2_staticBody);
    EXPECT_EQ(scene->m_originBody->GetPosition(), b2Vec2(0.0f, 0.0f));

    const std::vector<b2Body*> tied = barrels();
    EXPECT_GE(tied.size(), 6u);
    for (b2Body* barrel : tied) {
        EXPECT_EQ(barrel->GetType(), b2_dynamicBody);
        EXPECT_TRUE(onTrack(loops, barrel->GetPosition()));
    }
    for (b2JointEdge* e = scene->m_originBody->GetJointList(); e; e = e->next) {
        const b2FrictionJoint* j = static_cast<const b2FrictionJoint*>(e->joint);
        EXPECT_EQ(j->GetMaxForce(), 400.0f);
        EXPECT_EQ(j->GetMaxTorque(), 400.0f);
        EXPECT_TRUE(j->GetCollideConnected());
    }

    int water = 0;
    for (b2Body* b : worldBodies(scene->m_world)) {
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            FixtureUserDataR* data = userPointer<FixtureUserDataR>(f);
            if (!data || data->getType() != kindGroundArea)
                continue;
            ++water;
            const GroundAreaFUDR* area = static_cast<GroundAreaFUDR*>(data);
            EXPECT_EQ(area->m_tractionFactor, 1.0f);
            EXPECT_EQ(area->m_dragFactor, 30.0f);
            EXPECT_TRUE(f->IsSensor());
            EXPECT_TRUE(onTrack(loops, f->GetAABB(0).GetCenter()));
        }
    }
    EXPECT_GE(water, 3);
}

TEST_F(CarTrackTest, TwoClosedWallsFaceTheTrackWithTheirSolidSide) {
    ASSERT_EQ(loops.size(), 2u);
    for (b2Body* b : worldBodies(scene->m_world)) {
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            if (f->GetType() != b2Shape::e_chain)
                continue;
            const b2ChainShape* chain = static_cast<const b2ChainShape*>(f->GetShape());
            // Closed: the last vertex repeats the first, the ghosts are the
            // neighbours across the join.
            ASSERT_GE(chain->m_count, 4);
            EXPECT_EQ(chain->m_vertices[0], chain->m_vertices[chain->m_count - 1]);
            EXPECT_EQ(chain->m_prevVertex, chain->m_vertices[chain->m_count - 2]);
            EXPECT_EQ(chain->m_nextVertex, chain->m_vertices[1]);
            // A chain stops bodies on the right of its direction: the track
            // must lie there, everywhere.
            for (int i = 0; i + 1 < chain->m_count; ++i) {
                const b2Vec2 a = b->GetWorldPoint(chain->m_vertices[i]);
                const b2Vec2 c = b->GetWorldPoint(chain->m_vertices[i + 1]);
                b2Vec2 right(c.y - a.y, a.x - c.x);
                right.Normalize();
                const b2Vec2 mid = 0.5f * (a + c);
                EXPECT_TRUE(onTrack(loops, mid + 0.5f * right)) << "segment " << i;
                EXPECT_FALSE(onTrack(loops, mid - 0.5f * right)) << "segment " << i;
            }
        }
    }
}

TEST_F(CarTrackTest, StartsAtTheOriginFacingUpTheStraight) {
    runner.Frames(30);
    EXPECT_NEAR(carBody()->GetPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(carBody()->GetPosition().y, 0.0f, 1e-3f);
    EXPECT_NEAR(carBody()->GetAngle(), 0.0f, 1e-4f);
    for (const b2Vec2& p : carPoints())
        EXPECT_TRUE(onTrack(loops, p));
    // Clear road ahead and behind, nothing touching the car.
    for (float y = -40.0f; y <= 90.0f; y += 5.0f) {
        for (float x = -8.0f; x <= 8.0f; x += 4.0f)
            EXPECT_TRUE(onTrack(loops, b2Vec2(x, y))) << x << ", " << y;
    }
    for (b2ContactEdge* e = carBody()->GetContactList(); e; e = e->next)
        EXPECT_FALSE(e->contact->IsTouching());
    EXPECT_TRUE(runner.recorder.HasLine("Speed: 0.00"));
}

struct LapCase {
    float cruiseSpeed;
};

class Lap : public CarTrackTest, public ::testing::WithParamInterface<LapCase> {};

TEST_P(Lap, SimpleDriverGoesRoundAndBackToTheStartWithoutLeavingTheTrack) {
    const std::vector<b2Vec2> path = route();
    const float lookahead = 15.0f;
    size_t next = 1;
    bool wet = false, finished = false;
    int frame = 0;
    for (; frame < 60 * 120 && !finished; ++frame) {
        // Aim from the middle of the car at the first route point more
        // than the lookahead away; steer with a or d, keep the speed with w.
        const b2Vec2 middle = carBody()->GetWorldPoint(b2Vec2(0.0f, 5.0f));
        while (next < path.size() && (path[next] - middle).Length() < lookahead)
            ++next;
        const b2Vec2 aim = next < path.size() ? path[next] : b2Vec2(0.0f, 30.0f);
        b2Vec2 local = carBody()->GetLocalPoint(aim);
        local.y -= 5.0f;
        const float bearing = std::atan2(-local.x, local.y);
        scene->KeyboardUp('a');
        scene->KeyboardUp('d');
        if (bearing > 0.05f)
            scene->Keyboard('a');
        if (bearing < -0.05f)
            scene->Keyboard('d');
        holdSpeed(GetParam().cruiseSpeed);

        runner.Frame();

        for (const b2Vec2& p : carPoints())
            ASSERT_TRUE(onTrack(loops, p)) << "frame " << frame;
        for (const TDRTire* t : scene->m_car->m_tireList)
            wet |= t->m_drag == 30.0f;
        // Back over the start line after the whole route.
        const b2Vec2 p = carBody()->GetPosition();
        finished = next == path.size() && p.y >= 0.0f && std::fabs(p.x) < 12.0f && p.y < 20.0f;
    }
    EXPECT_TRUE(finished) << "reached route point " << next << " of " << path.size();
    EXPECT_TRUE(wet) << "the lap crosses water";
    // Out of the water again by the finish.
    for (const TDRTire* t : scene->m_car->m_tireList) {
        EXPECT_EQ(t->m_traction, 1.0f);
        EXPECT_EQ(t->m_drag, 1.0f);
    }
    // Heading up the start straight again.
    const b2Vec2 heading = carBody()->GetWorldVector(b2Vec2(0.0f, 1.0f));
    EXPECT_GT(heading.y, 0.9f);
}

INSTANTIATE_TEST_SUITE_P(Speeds, Lap, ::testing::Values(LapCase{20.0f}, LapCase{35.0f}, LapCase{50.0f}),
                         [](const ::testing::TestParamInfo<LapCase>& info) {
                             return "Cruise" + std::to_string(static_cast<int>(info.param.cruiseSpeed));
                         });

TEST_F(CarTrackTest, BarrelsHitByTheCarSlideAndStop) {
    const std::vector<b2Body*> all = barrels();
    std::vector<b2Vec2> start;
    for (b2Body* b : all)
        start.push_back(b->GetPosition());

    // Straight on up the start straight, into the barrels at the end.
    for (int frame = 0; frame < 300; ++frame) {
        holdSpeed(30.0f);
        runner.Frame();
    }
    scene->KeyboardUp('w');
    int moved = 0;
    for (size_t i = 0; i < all.size(); ++i)
        moved += (all[i]->GetPosition() - start[i]).Length() > 1.0f ? 1 : 0;
    EXPECT_GE(moved, 1);

    // Friction with the ground brings them to rest, on the track.
    runner.Frames(120);
    std::vector<b2Vec2> rest;
    for (b2Body* b : all) {
        EXPECT_LT(b->GetLinearVelocity().Length(), 0.01f);
        EXPECT_LT(std::fabs(b->GetAngularVelocity()), 0.01f);
        EXPECT_TRUE(onTrack(loops, b->GetPosition()));
        rest.push_back(b->GetPosition());
    }
    runner.Frames(60);
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_LT((all[i]->GetPosition() - rest[i]).Length(), 1e-3f);
}

TEST_F(CarTrackTest, FullThrottleIntoTheFirstCornerTheWallsHoldTheCar) {
    scene->Keyboard('w');
    float fastest = 0.0f;
    for (int frame = 0; frame < 400; ++frame) {
        runner.Frame();
        fastest = b2Max(fastest, carSpeed());
        for (const b2Vec2& p : carPoints())
            ASSERT_TRUE(onTrack(loops, p)) << "frame " << frame;
    }
    EXPECT_GT(fastest, 100.0f);
    // Stopped by the wall at the end of the straight, not beyond it.
    EXPECT_GT(carBody()->GetPosition().y, 90.0f);
}

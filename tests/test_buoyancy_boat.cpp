// The boat on the endless sea: the world, the drive and its wake, the view
// that follows, and the jump back by 900 that keeps the sea endless.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "b2compat/B2Compat.h"
#include "scenes/kovrel_Buoyancy_boat.h"
#include "tests/TestSupport.h"

namespace {

const float kDriveDepth = 10.1f;

// Lets the boat fall onto the sea and come to float.
void settle(SceneRunner& runner, kovrel_Buoyancy_boat* scene) {
    runner.Frames(200);
    ASSERT_NE(scene->m_boatBody, nullptr);
    ASSERT_LT(scene->m_boatBody->GetPosition().y, kDriveDepth);
}

std::vector<b2Body*> dynamicBodies(b2World* world) {
    std::vector<b2Body*> out;
    for (b2Body* b : worldBodies(world)) {
        if (b->GetType() == b2_dynamicBody)
            out.push_back(b);
    }
    return out;
}

}  // namespace

TEST(BuoyancyBoat, SceneWorld) {
    SceneRunner runner;
    kovrel_Buoyancy_boat* scene = runner.Make<kovrel_Buoyancy_boat>();
    EXPECT_EQ(worldBodies(scene->m_world).size(), 9u);  // 8 and the origin body
    EXPECT_EQ(scene->m_boatBody, nullptr);

    // The sea: a sensor of density 2 over x -600..600 with its surface at 10.
    const b2Fixture* sea = nullptr;
    for (b2Body* b : worldBodies(scene->m_world)) {
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            if (f->IsSensor())
                sea = f;
        }
    }
    ASSERT_NE(sea, nullptr);
    EXPECT_EQ(sea->GetDensity(), 2.0f);
    const b2PolygonShape* shape = static_cast<const b2PolygonShape*>(sea->GetShape());
    b2Vec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
    for (int i = 0; i < shape->m_count; ++i) {
        const b2Vec2 v = b2Mul(const_cast<b2Fixture*>(sea)->GetBody()->GetTransform(), shape->m_vertices[i]);
        lo = b2Min(lo, v);
        hi = b2Max(hi, v);
    }
    EXPECT_NEAR(lo.x, -600.0f, 1e-3f);
    EXPECT_NEAR(hi.x, 600.0f, 1e-3f);
    EXPECT_NEAR(lo.y, -242.892f, 1e-3f);
    EXPECT_NEAR(hi.y, 10.0f, 1e-3f);

    // The distance joints are springs of the given frequency and damping
    // ratio; the hinges have their limits on.
    const float springs[4] = {4.0f, 8.0f, 4.5f, 1.5f};
    const float hingeLimits[4][2] = {
        {-0.523599f, 0.523599f}, {-0.698132f, 0.698132f}, {-0.523599f, 0.523599f}, {-0.607138f, 0.378351f}};
    int distance = 0, revolute = 0;
    for (b2Joint* j = scene->m_world->GetJointList(); j; j = j->GetNext()) {
        EXPECT_FALSE(j->GetCollideConnected());
        if (j->GetType() == b2JointType::e_distanceJoint) {
            b2DistanceJoint* d = static_cast<b2DistanceJoint*>(j);
            ASSERT_LT(distance, 4);
            const SpringFrequency f = distanceJointFrequency(d);
            EXPECT_NEAR(f.frequencyHz, springs[3 - distance], 1e-3f);  // the world lists joints newest first
            EXPECT_NEAR(f.dampingRatio, 0.5f, 1e-4f);
            EXPECT_LE(d->GetMinLength(), b2_linearSlop);  // 2.4 keeps the minimum at least this
            EXPECT_GT(d->GetMaxLength(), 1e30f);
            EXPECT_FALSE(isRopeJoint(d));
            ++distance;
        } else {
            ASSERT_EQ(j->GetType(), b2JointType::e_revoluteJoint);
            ASSERT_LT(revolute, 4);
            b2RevoluteJoint* r = static_cast<b2RevoluteJoint*>(j);
            EXPECT_TRUE(r->IsLimitEnabled());
            EXPECT_FALSE(r->IsMotorEnabled());
            EXPECT_NEAR(r->GetLowerLimit(), hingeLimits[3 - revolute][0], 1e-6f);
            EXPECT_NEAR(r->GetUpperLimit(), hingeLimits[3 - revolute][1], 1e-6f);
            ++revolute;
        }
    }
    EXPECT_EQ(distance, 4);
    EXPECT_EQ(revolute, 4);

    runner.Frame();
    const std::vector<std::string> lines = runner.recorder.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Press a to drive the boat");
    EXPECT_EQ(runner.recorder.FindLine("Press a to drive the boat")->y, 30);
}

// Holding a from the start changes nothing while the boat is unknown or its
// origin is at or above y = 10.1: it falls exactly as a boat left alone.
TEST(BuoyancyBoat, NoThrustOrWakeWhileTheSternIsAboveTheWater) {
    SceneRunner driven, alone;
    kovrel_Buoyancy_boat* a = driven.Make<kovrel_Buoyancy_boat>();
    kovrel_Buoyancy_boat* b = alone.Make<kovrel_Buoyancy_boat>();
    a->Keyboard('a');
    int knownAboveDepth = 0;
    int firstDriven = -1;
    for (int frame = 0; frame < 200 && firstDriven < 0; ++frame) {
        driven.Frame();
        alone.Frame();
        ASSERT_EQ(a->m_boatBody != nullptr, b->m_boatBody != nullptr);
        if (a->m_boatBody == nullptr) {
            EXPECT_EQ(a->m_nextWake, 0);
            continue;
        }
        const b2Vec2 p = a->m_boatBody->GetPosition();
        EXPECT_EQ(p.x, b->m_boatBody->GetPosition().x);
        EXPECT_EQ(p.y, b->m_boatBody->GetPosition().y);
        if (p.y >= kDriveDepth) {
            ++knownAboveDepth;
            EXPECT_EQ(a->m_nextWake, 0);
            for (b2Body* slot : a->m_wakeBodies)
                EXPECT_EQ(slot, nullptr);
        } else {
            firstDriven = frame;
            EXPECT_EQ(a->m_nextWake, 1);  // the first step below the line already emits
        }
    }
    EXPECT_GT(knownAboveDepth, 0);
    ASSERT_GE(firstDriven, 0);
    // The thrust added on that frame acts in the next step.
    driven.Frame();
    alone.Frame();
    EXPECT_GT(a->m_boatBody->GetLinearVelocity().x, b->m_boatBody->GetLinearVelocity().x);
}

TEST(BuoyancyBoat, DrivingEmitsOneWakeBoxPerStepInto32ReusedSlots) {
    SceneRunner runner;
    kovrel_Buoyancy_boat* scene = runner.Make<kovrel_Buoyancy_boat>();
    settle(runner, scene);
    const size_t bodiesBefore = worldBodies(scene->m_world).size();
    scene->Keyboard('a');

    int emitted = 0;
    b2Body* firstBox = nullptr;
    for (int frame = 0; frame < 100; ++frame) {
        const int slot = scene->m_nextWake;
        runner.Frame();
        b2Body* boat = scene->m_boatBody;
        const b2Vec2 p = boat->GetPosition();
        if (p.y >= kDriveDepth) {
            EXPECT_EQ(scene->m_nextWake, slot);
            continue;
        }
        ++emitted;
        EXPECT_EQ(scene->m_nextWake, (slot + 1) % 32);
        b2Body* box = scene->m_wakeBodies[slot];
        ASSERT_NE(box, nullptr);
        if (slot == 0) {
            if (firstBox == nullptr)
                firstBox = box;
            EXPECT_EQ(box, firstBox);  // taken again, not made anew
        }
        // Shot out from the stern: backwards at 50 and down at 20 to 60 in
        // the boat's frame, at an angle in [0, 1).
        EXPECT_EQ(box->GetPosition().x, p.x);
        EXPECT_EQ(box->GetPosition().y, p.y);
        EXPECT_GE(box->GetAngle(), 0.0f);
        EXPECT_LT(box->GetAngle(), 1.0f);
        const b2Vec2 local = b2MulT(boat->GetTransform().q, box->GetLinearVelocity());
        EXPECT_NEAR(local.x, -50.0f, 1e-3f);
        EXPECT_LE(local.y, -20.0f + 1e-3f);
        EXPECT_GT(local.y, -60.0f - 1e-3f);
        EXPECT_EQ(worldBodies(scene->m_world).size(), bodiesBefore + std::min(emitted, 32));
    }
    EXPECT_GT(emitted, 64);
    EXPECT_GT(scene->m_boatBody->GetLinearVelocity().x, 5.0f);

    // Letting go stops the thrust and the wake at once.
    scene->KeyboardUp('a');
    const int slot = scene->m_nextWake;
    runner.Frames(30);
    EXPECT_EQ(scene->m_nextWake, slot);
}

// Forces and the view keep going on paused frames; the world does not.
TEST(BuoyancyBoat, PausedFramesEaseTheViewButThrowNoWake) {
    SceneRunner runner;
    kovrel_Buoyancy_boat* scene = runner.Make<kovrel_Buoyancy_boat>();
    settle(runner, scene);
    runner.settings.pause = 1;
    scene->Keyboard('a');
    const b2Vec2 p = scene->m_boatBody->GetPosition();
    const b2Vec2 target =
        scene->m_boatBody->GetWorldCenter() + 0.25f * scene->m_boatBody->GetLinearVelocity();
    runner.settings.viewCenter.Set(target.x + 10.0f, target.y);
    const int wake = scene->m_nextWake;
    runner.Frames(5);
    EXPECT_EQ(scene->m_boatBody->GetPosition().x, p.x);
    EXPECT_EQ(scene->m_nextWake, wake) << "the wake goes with the steps";
    EXPECT_NEAR(runner.settings.viewCenter.x, target.x + 10.0f * std::pow(0.9f, 5), 1e-3f);
    runner.settings.pause = 0;
    runner.Frame();
    EXPECT_EQ(scene->m_nextWake, (wake + 1) % kovrel_Buoyancy_boat::kWakeCount);
}

// Past x = 450 every dynamic body jumps by -900 and the view with it;
// nothing else changes. A twin scene takes the same world step without
// the jump.
TEST(BuoyancyBoat, CrossingX450MovesEveryDynamicBodyAndTheViewBy900) {
    SceneRunner runnerA, runnerB;
    kovrel_Buoyancy_boat* a = runnerA.Make<kovrel_Buoyancy_boat>();
    kovrel_Buoyancy_boat* b = runnerB.Make<kovrel_Buoyancy_boat>();
    settle(runnerA, a);
    settle(runnerB, b);
    // Carry both to just short of the line, heading right.
    for (kovrel_Buoyancy_boat* s : {a, b}) {
        const float dx = 449.8f - s->m_boatBody->GetPosition().x;
        for (b2Body* body : dynamicBodies(s->m_world)) {
            body->SetTransform(body->GetPosition() + b2Vec2(dx, 0.0f), body->GetAngle());
            body->SetLinearVelocity(body->GetLinearVelocity() + b2Vec2(30.0f, 0.0f));
        }
    }
    runnerA.settings.viewCenter.Set(440.0f, 12.0f);
    const b2Vec2 viewBefore = runnerA.settings.viewCenter;
    ASSERT_LT(a->m_boatBody->GetPosition().x, 450.0f);

    runnerA.Frame();
    b->m_world->Step(1.0f / 60.0f, runnerB.settings.velIters, runnerB.settings.posIters);
    ASSERT_GT(b->m_boatBody->GetPosition().x, 450.0f);

    const std::vector<b2Body*> bodiesA = worldBodies(a->m_world), bodiesB = worldBodies(b->m_world);
    ASSERT_EQ(bodiesA.size(), bodiesB.size());
    for (size_t i = 0; i < bodiesA.size(); ++i) {
        const float shift = bodiesA[i]->GetType() == b2_dynamicBody ? -900.0f : 0.0f;
        EXPECT_NEAR(bodiesA[i]->GetPosition().x, bodiesB[i]->GetPosition().x + shift, 1e-4f) << i;
        EXPECT_EQ(bodiesA[i]->GetPosition().y, bodiesB[i]->GetPosition().y) << i;
        EXPECT_EQ(bodiesA[i]->GetAngle(), bodiesB[i]->GetAngle()) << i;
        EXPECT_EQ(bodiesA[i]->GetLinearVelocity().x, bodiesB[i]->GetLinearVelocity().x) << i;
        EXPECT_EQ(bodiesA[i]->GetAngularVelocity(), bodiesB[i]->GetAngularVelocity()) << i;
    }
    EXPECT_EQ(a->m_fixturePairs.size(), b->m_fixturePairs.size());
    EXPECT_EQ(a->m_world->GetJointCount(), b->m_world->GetJointCount());

    const b2Body* boatB = b->m_boatBody;
    const b2Vec2 eased =
        0.1f * (boatB->GetWorldCenter() + 0.25f * boatB->GetLinearVelocity()) + 0.9f * viewBefore;
    EXPECT_NEAR(runnerA.settings.viewCenter.x, eased.x - 900.0f, 1e-3f);
    EXPECT_NEAR(runnerA.settings.viewCenter.y, eased.y, 1e-4f);

    // Once over, the boat floats on from the left part of the sea.
    runnerA.Frames(10);
    EXPECT_LT(a->m_boatBody->GetPosition().x, -440.0f);
    EXPECT_LT(a->m_boatBody->GetPosition().y, 11.0f);
}

TEST(BuoyancyBoat, SceneryLineSpansTheSeaWithPeriod300) {
    SceneRunner runner;
    kovrel_Buoyancy_boat* scene = runner.Make<kovrel_Buoyancy_boat>();
    runner.Frame();
    std::vector<std::pair<b2Vec2, b2Vec2>> segments;
    for (const DrawRecorder::Shape& s : runner.recorder.shapes) {
        if (s.kind == DrawRecorder::Kind::Segment && s.color.r == 0.5f && s.color.g == 0.9f &&
            s.color.b == 0.5f) {
            segments.emplace_back(runner.recorder.Vertex(s, 0), runner.recorder.Vertex(s, 1));
        }
    }
    ASSERT_EQ(segments.size(), 400u);
    float lo = 1e9f, hi = -1e9f;
    for (size_t i = 0; i < segments.size(); ++i) {
        lo = std::min(lo, std::min(segments[i].first.x, segments[i].second.x));
        hi = std::max(hi, std::max(segments[i].first.x, segments[i].second.x));
        // Each segment starts where the one before ended, across the copies.
        if (i > 0) {
            EXPECT_NEAR(segments[i].first.x, segments[i - 1].second.x, 1e-3f) << i;
            EXPECT_NEAR(segments[i].first.y, segments[i - 1].second.y, 1e-6f) << i;
        }
        if (i >= 100) {
            EXPECT_NEAR(segments[i].first.x, segments[i - 100].first.x + 300.0f, 1e-3f) << i;
            EXPECT_EQ(segments[i].first.y, segments[i - 100].first.y) << i;
        }
        EXPECT_GE(segments[i].first.y, 0.0f);
        EXPECT_LT(segments[i].first.y, 3.0f);
    }
    EXPECT_NEAR(lo, -600.0f, 1e-3f);
    EXPECT_NEAR(hi, 600.0f, 1e-3f);
    EXPECT_EQ(scene->m_sceneryPoints[0].x, 0.0f);
    EXPECT_EQ(scene->m_sceneryPoints[99].x, 297.0f);
}

TEST(BuoyancyBoat, Rnd1StaysBelowOne) {
    struct Case {
        int r;
        float value;
    };
    const Case cases[] = {{0, 0.0f}, {1 << 30, 0.5f}, {1 << 29, 0.25f}, {INT_MAX, 1.0f - 1.0f / 16777216.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(unitFromRand(c.r), c.value) << c.r;
    }
    // The largest values of rand() would round up to 1 in a float product.
    for (int r = INT_MAX - 1000; r < INT_MAX; ++r) {
        ASSERT_LT(unitFromRand(r), 1.0f) << r;
    }
    double sum = 0.0;
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        const float v = rnd_1();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        sum += v;
    }
    EXPECT_NEAR(sum / n, 0.5, 0.01);
}

// The mouse grab, the slingshot and random bombs, and the destruction
// listener that keeps the grab joint pointer valid.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/Test.h"
#include "tests/TestSupport.h"

namespace {

// Ground, one dynamic box of mass 2 and one box of each other kind.
class GrabScene : public Test {
public:
    GrabScene() {
        // Sizes are half extents, so the ground spans y from -1 to 1. The box on the next line is
        // 1 by 1 and, at density 2, has mass 2.
        ground = addBox(m_world, b2_staticBody, b2Vec2(0.0f, 0.0f), 20.0f, 1.0f, 2.0f);
        box = addBox(m_world, b2_dynamicBody, b2Vec2(0.0f, 5.0f), 0.5f, 0.5f, 2.0f);
        kinematic = addBox(m_world, b2_kinematicBody, b2Vec2(5.0f, 5.0f), 0.5f, 0.5f, 2.0f);
        fixed = addBox(m_world, b2_staticBody, b2Vec2(-5.0f, 5.0f), 0.5f, 0.5f, 2.0f);
    }
    // Records what the destruction listener passes on to the scene, so the tests can tell the
    // scene's own joints from the grab joint.
    void JointDestroyed(b2Joint* joint) override { destroyed.push_back(joint); }

    b2Body *ground, *box, *kinematic, *fixed;
    // These joints are freed soon after they are reported, so compare the stored pointers but do
    // not dereference them.
    std::vector<b2Joint*> destroyed;
};

// GoogleTest builds a new fixture for each TEST_F, so every test starts with a fresh scene and no
// grab or bomb left from another.
class GrabBombTest : public ::testing::Test {
protected:
    void SetUp() override { scene = runner.Make<GrabScene>(); }
    b2World* World() { return scene->m_world; }
    SceneRunner runner;
    GrabScene* scene = nullptr;
};

const float kTwoPiFive = 2.0f * b2_pi * 5.0f;  // 5 Hz in radians per second

TEST_F(GrabBombTest, GrabsOnlyDynamicBodies) {
    struct Case {
        b2Vec2 p;
        bool grabs;
        const char* what;
    };
    // The first point is off the box's centre but inside its span of -0.5 to 0.5 by 4.5 to 5.5, so
    // the target check below cannot pass by using the body's position instead.
    const Case cases[] = {
        {b2Vec2(0.2f, 5.3f), true, "dynamic box"},    {b2Vec2(5.0f, 5.0f), false, "kinematic box"},
        {b2Vec2(-5.0f, 5.0f), false, "static box"},   {b2Vec2(0.0f, 0.5f), false, "ground"},
        {b2Vec2(10.0f, 10.0f), false, "empty space"},
    };
    for (const Case& c : cases) {
        scene->MouseDown(c.p);
        EXPECT_EQ(scene->m_pointer, c.p) << c.what;
        // Must be an ASSERT: the checks below dereference the joint when a grab is expected.
        ASSERT_EQ(scene->m_grabJoint != nullptr, c.grabs) << c.what;
        EXPECT_EQ(World()->GetJointCount(), c.grabs ? 1 : 0) << c.what;
        if (c.grabs) {
            EXPECT_EQ(scene->m_grabJoint->GetBodyA(), scene->m_originBody);
            EXPECT_EQ(scene->m_grabJoint->GetBodyB(), scene->box);
            EXPECT_EQ(scene->m_grabJoint->GetTarget(), c.p);
        }
        // Each case has to end with a release, because a press during a grab would not start a new
        // one.
        scene->MouseUp(c.p);
        EXPECT_EQ(scene->m_grabJoint, nullptr) << c.what;
        EXPECT_EQ(World()->GetJointCount(), 0) << c.what;
    }
    // Box2D reports only joints that die along with a body. A release destroys the grab joint
    // directly, so nothing reaches the listener.
    EXPECT_TRUE(scene->destroyed.empty());
}

TEST_F(GrabBombTest, GrabIsAFiveHertzSpringWithDampingRatioPointSeven) {
    // Put to sleep first so that the IsAwake check at the end shows that the press itself wakes
    // the body.
    scene->box->SetAwake(false);
    scene->MouseDown(b2Vec2(0.0f, 5.0f));
    ASSERT_NE(scene->m_grabJoint, nullptr);
    const float mass = scene->box->GetMass();
    EXPECT_FLOAT_EQ(mass, 2.0f);
    EXPECT_FLOAT_EQ(scene->m_grabJoint->GetMaxForce(), 1000.0f * mass);
    // For mass 2 this is 2 * 31.416^2, about 1974, and the damping below is 2 * 2 * 0.7 * 31.416,
    // about 88. Both scale with the mass of the grabbed body.
    EXPECT_NEAR(scene->m_grabJoint->GetStiffness(), mass * kTwoPiFive * kTwoPiFive, 1e-2f);
    EXPECT_NEAR(scene->m_grabJoint->GetDamping(), 2.0f * mass * 0.7f * kTwoPiFive, 1e-3f);
    EXPECT_FALSE(scene->m_grabJoint->GetCollideConnected());
    EXPECT_TRUE(scene->box->IsAwake());
}

TEST_F(GrabBombTest, DraggedBodySettlesAtTheTargetSaggingByGravity) {
    scene->MouseDown(b2Vec2(0.0f, 5.0f));
    scene->MouseMove(b2Vec2(3.0f, 8.0f));
    EXPECT_EQ(scene->m_grabJoint->GetTarget(), b2Vec2(3.0f, 8.0f));
    // 180 frames are three seconds of simulation, long enough for the damped spring to come to
    // rest. The expected sag is 10 / 31.416^2, about 0.010.
    runner.Frames(180);
    // A spring of stiffness m w^2 holding m g hangs g / w^2 below its target.
    const b2Vec2 at = scene->box->GetPosition();
    EXPECT_NEAR(at.x, 3.0f, 1e-3f);
    EXPECT_NEAR(8.0f - at.y, 10.0f / (kTwoPiFive * kTwoPiFive), 2e-3f);
    EXPECT_NEAR(scene->box->GetLinearVelocity().Length(), 0.0f, 1e-3f);
}

TEST_F(GrabBombTest, SecondPressDuringAGrabOnlyMovesThePointer) {
    scene->MouseDown(b2Vec2(0.0f, 5.0f));
    b2MouseJoint* joint = scene->m_grabJoint;
    scene->MouseDown(b2Vec2(0.1f, 5.1f));
    // A shift press would normally start a slingshot, but a grab in progress takes precedence, so
    // m_spawning stays false.
    scene->ShiftMouseDown(b2Vec2(0.2f, 5.2f));
    EXPECT_EQ(scene->m_grabJoint, joint);
    EXPECT_FALSE(scene->m_spawning);
    EXPECT_EQ(scene->m_pointer, b2Vec2(0.2f, 5.2f));
    EXPECT_EQ(World()->GetJointCount(), 1);
}

TEST_F(GrabBombTest, ShiftPressOnABodyStartsASlingshotNotAGrab) {
    scene->ShiftMouseDown(b2Vec2(0.0f, 5.0f));
    EXPECT_TRUE(scene->m_spawning);
    EXPECT_EQ(scene->m_spawnPoint, b2Vec2(0.0f, 5.0f));
    EXPECT_EQ(scene->m_grabJoint, nullptr);
    EXPECT_EQ(World()->GetJointCount(), 0);
    EXPECT_EQ(scene->m_bomb, nullptr) << "nothing is made before the release";
}

TEST_F(GrabBombTest, SlingshotFliesFromThePressPointAwayFromTheRelease) {
    // Counted before the press so that the check after the release proves exactly one body was
    // added.
    const int bodies = World()->GetBodyCount();
    scene->ShiftMouseDown(b2Vec2(-10.0f, 10.0f));
    scene->MouseMove(b2Vec2(-12.0f, 9.0f));
    runner.Frame();
    // While dragging: a blue dot at the launch point, a grey line to the mouse.
    int blue = 0;
    for (const DrawRecorder::Shape& s : runner.recorder.shapes) {
        if (s.kind == DrawRecorder::Kind::Point && s.color.b == 1.0f && s.color.g == 0.0f) {
            ++blue;
            EXPECT_EQ(runner.recorder.Vertex(s, 0), b2Vec2(-10.0f, 10.0f));
            EXPECT_EQ(s.size, 4.0f);
        }
        // No colour filter here: any segment in the frame is taken for the drag line, and the
        // count of 1 below holds only if nothing else draws one.
        if (s.kind == DrawRecorder::Kind::Segment) {
            EXPECT_EQ(runner.recorder.Vertex(s, 0), b2Vec2(-12.0f, 9.0f));
            EXPECT_EQ(runner.recorder.Vertex(s, 1), b2Vec2(-10.0f, 10.0f));
        }
    }
    EXPECT_EQ(blue, 1);
    EXPECT_EQ(runner.recorder.Count(DrawRecorder::Kind::Segment), 1);

    scene->MouseUp(b2Vec2(-12.0f, 9.0f));
    EXPECT_FALSE(scene->m_spawning);
    b2Body* bomb = scene->m_bomb;
    ASSERT_NE(bomb, nullptr);
    EXPECT_EQ(World()->GetBodyCount(), bodies + 1);
    EXPECT_EQ(bomb->GetPosition(), b2Vec2(-10.0f, 10.0f));
    // Velocity is (press - release) * 30: (-10 + 12, 10 - 9) = (2, 1) gives (60, 30). Pulling left
    // and down throws the bomb right and up.
    EXPECT_EQ(bomb->GetLinearVelocity(), b2Vec2(60.0f, 30.0f));
    EXPECT_EQ(bomb->GetType(), b2_dynamicBody);
    EXPECT_TRUE(bomb->IsBullet());
    const b2Fixture* f = bomb->GetFixtureList();
    ASSERT_NE(f, nullptr);
    // Fixtures form a linked list, so a null next pointer means the circle is the only one.
    EXPECT_EQ(f->GetNext(), nullptr);
    EXPECT_EQ(f->GetType(), b2Shape::e_circle);
    EXPECT_EQ(f->GetShape()->m_radius, 0.3f);
    EXPECT_EQ(f->GetDensity(), 20.0f);
    EXPECT_EQ(f->GetFriction(), 0.2f);
    EXPECT_EQ(f->GetRestitution(), 0.0f);
    EXPECT_FALSE(f->IsSensor());
    EXPECT_NEAR(bomb->GetMass(), 20.0f * b2_pi * 0.09f, 1e-4f);
}

TEST_F(GrabBombTest, ZeroLengthSlingshotDropsTheBomb) {
    scene->ShiftMouseDown(b2Vec2(8.0f, 12.0f));
    scene->MouseUp(b2Vec2(8.0f, 12.0f));
    ASSERT_NE(scene->m_bomb, nullptr);
    EXPECT_EQ(scene->m_bomb->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
    runner.Frame();
    // One step of free fall from rest.
    EXPECT_NEAR(scene->m_bomb->GetLinearVelocity().x, 0.0f, 1e-6f);
    EXPECT_NEAR(scene->m_bomb->GetLinearVelocity().y, -10.0f / 60.0f, 1e-5f);
}

TEST_F(GrabBombTest, ReleaseWithoutALaunchInProgressLaunchesNothing) {
    // Called directly as well as through MouseUp, so the guard has to hold in CompleteBombSpawn
    // and not just in its caller.
    scene->CompleteBombSpawn(b2Vec2(1.0f, 1.0f));
    scene->MouseUp(b2Vec2(1.0f, 1.0f));
    EXPECT_EQ(scene->m_bomb, nullptr);
}

TEST_F(GrabBombTest, RandomBombStartsAtHeightThirtyAimedAtTheOrigin) {
    const int bodies = World()->GetBodyCount();
    // The extremes start at the opposite ends of the range so that the first sample replaces both.
    float lowest = 15.0f, highest = -15.0f;
    for (int i = 0; i < 50; ++i) {
        scene->LaunchBomb();
        const b2Vec2 p = scene->m_bomb->GetPosition();
        EXPECT_EQ(p.y, 30.0f);
        EXPECT_GE(p.x, -15.0f);
        EXPECT_LE(p.x, 15.0f);
        // The velocity depends on the start: from x = 6 it is (-30, -150), which without gravity
        // would reach the origin in 0.2 s.
        EXPECT_EQ(scene->m_bomb->GetLinearVelocity(), -5.0f * p);
        // The count stays at one extra body on every pass because each launch destroys the
        // previous bomb.
        EXPECT_EQ(World()->GetBodyCount(), bodies + 1) << "one bomb at a time";
        lowest = b2Min(lowest, p.x);
        highest = b2Max(highest, p.x);
    }
    // Guards against a start that hardly varies. With x uniform over -15 to 15, the chance that 50
    // draws all miss the part below -5 is (2/3)^50, about 2 in a billion.
    EXPECT_LT(lowest, -5.0f);
    EXPECT_GT(highest, 5.0f);
}

TEST_F(GrabBombTest, NewBombEndsTheGrabOfTheOldOneThroughTheListener) {
    // Launched at rest, with no frame run before the press, so the bomb is still exactly at (10,
    // 10) when it is grabbed.
    scene->LaunchBomb(b2Vec2(10.0f, 10.0f), b2Vec2(0.0f, 0.0f));
    b2Body* old = scene->m_bomb;
    scene->MouseDown(b2Vec2(10.0f, 10.0f));
    ASSERT_NE(scene->m_grabJoint, nullptr);
    ASSERT_EQ(scene->m_grabJoint->GetBodyB(), old);
    // A joint of the scene's own on the old bomb.
    b2DistanceJointDef dd;
    dd.Initialize(old, scene->box, old->GetPosition(), scene->box->GetPosition());
    b2Joint* tether = World()->CreateJoint(&dd);
    // Taken while the old bomb exists: the relaunch removes one body and adds one, so the total
    // must not change.
    const int bodies = World()->GetBodyCount();

    // Destroying the old bomb makes Box2D destroy both joints attached to it and report each to
    // the listener, which must clear m_grabJoint for one and forward the other to the scene. From
    // here on, old and tether dangle.
    scene->LaunchBomb();
    EXPECT_EQ(scene->m_grabJoint, nullptr);
    ASSERT_EQ(scene->destroyed.size(), 1u) << "the scene hears of its joint, not of the grab";
    EXPECT_EQ(scene->destroyed[0], tether);
    EXPECT_EQ(World()->GetJointCount(), 0);
    EXPECT_EQ(World()->GetBodyCount(), bodies);
    // Only checked for null, not against the old pointer: Box2D's allocator may hand the new bomb
    // the same address.
    EXPECT_NE(scene->m_bomb, nullptr);

    // The grab is over: moving and releasing touch nothing.
    scene->MouseMove(b2Vec2(0.0f, 0.0f));
    // With a stale joint pointer, the move would write to freed memory and this release would
    // destroy the joint a second time.
    scene->MouseUp(b2Vec2(0.0f, 0.0f));
    runner.Frames(2);
    EXPECT_EQ(World()->GetJointCount(), 0);
}

TEST_F(GrabBombTest, SceneDestroyingTheGrabbedBodyEndsTheGrab) {
    scene->MouseDown(b2Vec2(0.0f, 5.0f));
    ASSERT_NE(scene->m_grabJoint, nullptr);
    // The body is destroyed by the scene rather than by a bomb launch, so the grab must end
    // whatever the cause. scene->box dangles after this.
    World()->DestroyBody(scene->box);
    EXPECT_EQ(scene->m_grabJoint, nullptr);
    EXPECT_TRUE(scene->destroyed.empty());
    scene->MouseMove(b2Vec2(1.0f, 1.0f));
    scene->MouseUp(b2Vec2(1.0f, 1.0f));
    runner.Frame();
}

TEST_F(GrabBombTest, GrabIndicatorJoinsTheAnchorAndTheTarget) {
    scene->MouseDown(b2Vec2(0.25f, 5.25f));
    scene->MouseMove(b2Vec2(2.0f, 9.0f));
    // Paused so that no step pulls the box toward the target; the anchor stays where it was
    // pressed, at (0.25, 5.25).
    runner.settings.pause = 1;
    // Box2D 2.4 draws a mouse joint the same way itself; keep only ours.
    runner.settings.drawJoints = 0;
    runner.Frame();
    std::vector<b2Vec2> green;
    for (const DrawRecorder::Shape& s : runner.recorder.shapes) {
        if (s.kind == DrawRecorder::Kind::Point) {
            EXPECT_EQ(s.size, 4.0f);
            EXPECT_EQ(s.color.g, 1.0f);
            green.push_back(runner.recorder.Vertex(s, 0));
        }
    }
    ASSERT_EQ(green.size(), 2u);
    // The anchor is computed back from the body's local coordinates, hence the tolerance. The
    // target is stored as given and compares exactly.
    EXPECT_NEAR(green[0].x, 0.25f, 1e-5f);
    EXPECT_NEAR(green[0].y, 5.25f, 1e-5f);
    EXPECT_EQ(green[1], b2Vec2(2.0f, 9.0f));
    ASSERT_EQ(runner.recorder.Count(DrawRecorder::Kind::Segment), 1);
    for (const DrawRecorder::Shape& s : runner.recorder.shapes) {
        if (s.kind == DrawRecorder::Kind::Segment) {
            EXPECT_EQ(s.color.r, 0.8f);
        }
    }
}

TEST_F(GrabBombTest, PointerFollowsPressesAndMoves) {
    // The first point lies above the ground's top at y = 1 and clear of the boxes, so the pointer
    // is tested without a grab.
    const b2Vec2 points[] = {b2Vec2(1, 2), b2Vec2(-3, 4), b2Vec2(7, -1)};
    scene->MouseDown(points[0]);
    EXPECT_EQ(scene->m_pointer, points[0]);
    scene->MouseMove(points[1]);
    EXPECT_EQ(scene->m_pointer, points[1]);
    scene->MouseUp(points[2]);
    EXPECT_EQ(scene->m_pointer, points[1]) << "a release is not a move";
    scene->ShiftMouseDown(points[2]);
    EXPECT_EQ(scene->m_pointer, points[2]);
}

}  // namespace

// Storms of keys and odd aims on the two launcher scenes: speeds stay
// finite and bounded, nothing reaches Box2D's assertions, and the scenes
// never touch a body that the world has destroyed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "b2compat/B2Compat.h"
#include "scenes/kovrel_StickyProjectiles.h"
#include "scenes/kovrel_Trajectories.h"
#include "tests/Storm.h"
#include "tests/TestSupport.h"

namespace {

void expectDrawingFinite(const DrawRecorder& rec) {
    for (const b2Vec2& v : rec.vertices) {
        ASSERT_TRUE(isFinite(v));
    }
}

TEST(RobustTrajectories, SpeedKeysStayWithinWhatBox2DCanFly) {
    SceneRunner runner;
    kovrel_Trajectories* scene = runner.Make<kovrel_Trajectories>();
    for (int i = 0; i < 10000; ++i) {
        scene->Keyboard('a');
    }
    EXPECT_EQ(scene->m_launchSpeed, kovrel_Trajectories::kMaxLaunchSpeed);
    EXPECT_EQ(kovrel_Trajectories::kMaxLaunchSpeed, 120.0f);
    scene->m_launcherBody->SetTransform(b2Vec2(-15.0f, 5.0f), 0.3f);
    scene->Keyboard('q');
    runner.Frames(120);
    ASSERT_TRUE(everyBodyFinite(scene->m_world));
    expectDrawingFinite(runner.recorder);

    // Shrinking only approaches 0 (and ends there): the path becomes a drop.
    for (int i = 0; i < 10000; ++i) {
        scene->Keyboard('s');
    }
    EXPECT_GE(scene->m_launchSpeed, 0.0f);
    EXPECT_LT(scene->m_launchSpeed, 1e-6f);
    scene->Keyboard('q');
    runner.Frames(60);
    ASSERT_TRUE(everyBodyFinite(scene->m_world));
    expectDrawingFinite(runner.recorder);
}

TEST(RobustTrajectories, StraightUpLaunchesDoNotCastZeroLengthRays) {
    // Straight up, the top of the arc lands two predicted points on the same
    // spot for speeds that are multiples of 1/6.
    SceneRunner runner;
    kovrel_Trajectories* scene = runner.Make<kovrel_Trajectories>();
    for (float speed : {10.0f, 5.0f, 20.0f, 1.0f / 6.0f, 30.0f}) {
        for (float angle : {0.5f * b2_pi, -0.5f * b2_pi, 1.5f * b2_pi}) {
            scene->m_launcherBody->SetTransform(b2Vec2(-15.0f, 5.0f), angle);
            scene->m_launchSpeed = speed;
            runner.Frame();
            expectDrawingFinite(runner.recorder);
        }
    }
}

TEST(RobustTrajectories, TargetsAnywhereGiveFiniteComputerShots) {
    SceneRunner runner;
    kovrel_Trajectories* scene = runner.Make<kovrel_Trajectories>();
    const b2Vec2 targets[] = {b2Vec2(1e6f, 1e6f),   b2Vec2(-1e6f, -1e6f), b2Vec2(15.0f, 4.74f),
                              b2Vec2(15.25f, 4.0f), b2Vec2(15.0f, 5.0f),  b2Vec2(15.0f, 100.0f),
                              b2Vec2(-1e5f, 4.74f), b2Vec2(11.0f, -1e6f)};
    for (const b2Vec2& t : targets) {
        scene->m_pointer = t;
        scene->Keyboard('m');
        runner.Frame();
        scene->Keyboard('d');
        runner.Frames(5);
        scene->Keyboard('f');
        runner.Frame();
        ASSERT_TRUE(everyBodyFinite(scene->m_world));
        expectDrawingFinite(runner.recorder);
    }
}

TEST(RobustSticky, SpeedKeysStayWithinWhatBox2DCanFly) {
    SceneRunner runner;
    kovrel_StickyProjectiles* scene = runner.Make<kovrel_StickyProjectiles>();
    for (int i = 0; i < 10000; ++i) {
        scene->Keyboard('a');
    }
    EXPECT_EQ(scene->m_launchSpeed, kovrel_StickyProjectiles::kMaxLaunchSpeed);
    // Still fast enough for the hardest target.
    EXPECT_GT(kovrel_StickyProjectiles::kMaxLaunchSpeed, scene->m_hardnessHard);
    runner.Frame();
    EXPECT_TRUE(runner.recorder.HasLine("Current launch velocity: 120.0"));

    // Into the left wall, which takes only arrows faster than 100.
    scene->m_launcherBody->SetTransform(b2Vec2(-35.0f, 5.0f), b2_pi);
    runner.Frame();
    scene->Keyboard('q');
    b2Body* arrow = scene->m_firedArrows.back();
    for (int i = 0; i < 30; ++i) {
        runner.Frame();
    }
    int welds = 0;
    for (b2JointEdge* je = arrow->GetJointList(); je; je = je->next) {
        welds += je->joint->GetType() == e_weldJoint ? 1 : 0;
    }
    EXPECT_EQ(welds, 1);

    for (int i = 0; i < 10000; ++i) {
        scene->Keyboard('s');
    }
    EXPECT_GE(scene->m_launchSpeed, 0.0f);
    scene->Keyboard('q');
    runner.Frames(60);
    ASSERT_TRUE(everyBodyFinite(scene->m_world));
    expectDrawingFinite(runner.recorder);
}

// The pointers the scene keeps must always name live bodies.
void expectSceneBodiesAlive(kovrel_StickyProjectiles* scene) {
    ASSERT_TRUE(inWorld(scene->m_world, scene->m_loadedArrowBody));
    ASSERT_TRUE(inWorld(scene->m_world, scene->m_movingTargetBody));
    ASSERT_TRUE(inWorld(scene->m_world, scene->m_launcherBody));
    for (b2Body* arrow : scene->m_firedArrows) {
        if (arrow) {
            ASSERT_TRUE(inWorld(scene->m_world, arrow));
        }
    }
}

TEST(RobustSticky, StormOfArrowsInBothModesKeepsEveryPointerAlive) {
    SceneRunner runner;
    kovrel_StickyProjectiles* scene = runner.Make<kovrel_StickyProjectiles>();
    SceneStorm storm(7u, runner, b2Vec2(-40.0f, 0.0f), b2Vec2(40.0f, 40.0f));
    int fired = 0;
    const Storm::Table table = {
        {"aim and fire", 30,
         [&] {
             scene->m_launcherBody->SetTransform(b2Vec2(-35.0f, 5.0f), storm.Float(-b2_pi, b2_pi));
             scene->Keyboard('q');
             ++fired;
         }},
        storm.Press(5, "m"),
        storm.Press(5, "w"),
        storm.Press(10, "a"),
        storm.Press(3, "s"),
        storm.DropBomb(2),
        storm.Nothing(45),
    };
    for (int frame = 0; frame < 1500; ++frame) {
        const char* action = storm.Act(table);
        runner.Frame();
        SCOPED_TRACE(action);
        expectSceneBodiesAlive(scene);
    }
    EXPECT_EQ(static_cast<int>(scene->m_firedArrows.size()), fired);
    ASSERT_TRUE(everyBodyFinite(scene->m_world));
}

TEST(RobustSticky, LoadedArrowKnockedIntoTheFloorStaysLoaded) {
    for (bool weld : {true, false}) {
        SceneRunner runner;
        kovrel_StickyProjectiles* scene = runner.Make<kovrel_StickyProjectiles>();
        if (!weld) {
            scene->Keyboard('m');
        }
        // Pointing down, the loaded arrow's tip reaches into the floor.
        scene->m_launcherBody->SetTransform(b2Vec2(-35.0f, 5.0f), -0.5f * b2_pi);
        for (int i = 0; i < 10; ++i) {
            scene->m_loadedArrowBody->SetLinearVelocity(b2Vec2(0.0f, -30.0f));
            runner.Frame();
            expectSceneBodiesAlive(scene);
        }
        EXPECT_EQ(scene->m_loadedArrowBody->GetJointList(), nullptr);
        scene->Keyboard('q');
        runner.Frames(10);
        expectSceneBodiesAlive(scene);
    }
}

TEST(RobustSticky, MovingTargetPushedIntoTargetsInFixtureModeStaysABody) {
    SceneRunner runner;
    kovrel_StickyProjectiles* scene = runner.Make<kovrel_StickyProjectiles>();
    scene->Keyboard('m');
    // A free target box in the moving target's way, and arrows stuck into
    // the moving target itself: it moves faster than both are hard.
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position.Set(40.0f, 40.0f);
    bd.gravityScale = 0.0f;
    b2Body* box = scene->m_world->CreateBody(&bd);
    b2PolygonShape shape;
    shape.SetAsBox(2.0f, 0.5f);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = 2.0f;
    setUserPointer(fd, &scene->m_hardnessSoft);
    box->CreateFixture(&fd);
    for (int frame = 0; frame < 600; ++frame) {
        if (frame % 50 == 0) {
            scene->Keyboard('q');
            b2Body* arrow = scene->m_firedArrows.back();
            const b2Vec2 p = scene->m_movingTargetBody->GetPosition();
            arrow->SetTransform(p + b2Vec2(-1.6f, 0.0f), 0.0f);
            arrow->SetLinearVelocity(b2Vec2(30.0f, 0.0f));
        }
        runner.Frame();
        expectSceneBodiesAlive(scene);
    }
    ASSERT_TRUE(everyBodyFinite(scene->m_world));
}

TEST(RobustSticky, BodyTurnedIntoAFixtureWhileAnotherArrowHitsIt) {
    // In one step a fast target box sticks into the floor while an arrow
    // sticks into the box. The records are handled in the order of the
    // bodies' addresses; both orders must leave nothing used after it is
    // gone.
    bool arrowFirst = false, boxFirst = false;
    for (bool boxMadeFirst : {false, true}) {
        SceneRunner runner;
        kovrel_StickyProjectiles* scene = runner.Make<kovrel_StickyProjectiles>();
        scene->Keyboard('m');
        auto makeBox = [&]() {
            b2BodyDef bd;
            bd.type = b2_dynamicBody;
            bd.position.Set(-20.0f, 1.0f + 0.5f + 0.005f);
            b2Body* box = scene->m_world->CreateBody(&bd);
            b2PolygonShape shape;
            shape.SetAsBox(0.5f, 0.5f);
            b2FixtureDef fd;
            fd.shape = &shape;
            fd.density = 1.0f;
            setUserPointer(fd, &scene->m_hardnessMedium);
            box->CreateFixture(&fd);
            return box;
        };
        b2Body* box = nullptr;
        if (boxMadeFirst) {
            box = makeBox();
            scene->Keyboard('q');
            scene->Keyboard('q');
        } else {
            scene->Keyboard('q');
            box = makeBox();
        }
        b2Body* arrow = scene->m_firedArrows.back();
        (std::less<b2Body*>()(arrow, box) ? arrowFirst : boxFirst) = true;

        box->SetLinearVelocity(b2Vec2(0.0f, -20.0f));
        arrow->SetTransform(b2Vec2(-20.0f - 0.5f - 0.6f - 0.005f, 1.5f), 0.0f);
        arrow->SetLinearVelocity(b2Vec2(20.0f, 0.0f));
        runner.Frames(5);
        expectSceneBodiesAlive(scene);
        // The box is gone either way; an arrow whose target went first
        // flies on.
        EXPECT_FALSE(inWorld(scene->m_world, box));
        ASSERT_TRUE(everyBodyFinite(scene->m_world));
    }
    EXPECT_TRUE(arrowFirst);
    EXPECT_TRUE(boxFirst);
}

}  // namespace

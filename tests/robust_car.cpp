// The race scene made and deleted again and again, with tires standing in
// water, bombs, grabs and key storms: the leak checker at exit finds any
// tire or ground area data that the destruction listener did not free, and
// the address checker any use of a destroyed joint.
#include <gtest/gtest.h>

#include <string>

#include "b2compat/B2Compat.h"
#include "scenes/kovrel_TopdownCarRaceTrack.h"
#include "tests/SceneFixtures.h"
#include "tests/Storm.h"
#include "tests/TestSupport.h"

namespace {

int tiresInWater(const kovrel_TopdownCarRaceTrack* scene) {
    int n = 0;
    for (const TDRTire* t : scene->m_car->m_tireList)
        n += t->m_touchedAreas.empty() ? 0 : 1;
    return n;
}

class RobustCar : public ::testing::TestWithParam<ScratchFolder::Track> {};

}  // namespace

TEST_P(RobustCar, SceneMadeAndDeletedWithTiresInWater) {
    ScratchFolder scratch(GetParam());
    SceneRunner runner;
    for (int round = 0; round < 5; ++round) {
        auto* scene = runner.Make<kovrel_TopdownCarRaceTrack>();
        // Puddles around the start, one under the car and one ahead, and a
        // second fixture on one body.
        addWater(scene->m_world, b2Vec2(0.0f, 5.0f), 6.0f, 8.0f);
        addWater(scene->m_world, b2Vec2(0.0f, 12.0f + round), 10.0f, 3.0f);
        scene->Keyboard('w');
        if (round % 2)
            scene->Keyboard('a');
        runner.Frames(5 + 7 * round);
        EXPECT_GT(tiresInWater(scene), 0) << "round " << round;
        runner.Set(new kovrel_TopdownCarRaceTrack);  // deletes the previous scene
    }
}

TEST_P(RobustCar, BombGrabbedAndReplacedLeavesNoDanglingGrab) {
    ScratchFolder scratch(GetParam());
    SceneRunner runner;
    auto* scene = runner.Make<kovrel_TopdownCarRaceTrack>();
    runner.Frames(2);
    scene->LaunchBomb(b2Vec2(-40.0f, 40.0f), b2Vec2(0.0f, 0.0f));
    runner.Frame();
    const b2Vec2 at = scene->m_bomb->GetPosition();
    scene->MouseDown(at);
    ASSERT_NE(scene->m_grabJoint, nullptr);
    // The held bomb is replaced: its grab joint goes with it.
    scene->LaunchBomb(b2Vec2(-40.0f, 60.0f), b2Vec2(1.0f, 0.0f));
    EXPECT_EQ(scene->m_grabJoint, nullptr);
    scene->MouseMove(at + b2Vec2(1.0f, 1.0f));
    runner.Frame();
    scene->MouseUp(at);
    runner.Frames(2);
    // Grabbing the car itself and letting go works as before.
    scene->MouseDown(scene->m_car->m_body->GetWorldPoint(b2Vec2(0.0f, 5.0f)));
    ASSERT_NE(scene->m_grabJoint, nullptr);
    scene->MouseMove(b2Vec2(3.0f, 3.0f));
    runner.Frames(3);
    scene->MouseUp(b2Vec2(3.0f, 3.0f));
    EXPECT_EQ(scene->m_grabJoint, nullptr);
}

TEST_P(RobustCar, KeyStormKeepsTheWorldFinite) {
    ScratchFolder scratch(GetParam());
    SceneRunner runner;
    auto* scene = runner.Make<kovrel_TopdownCarRaceTrack>();
    SceneStorm storm(7u, runner, b2Vec2(-50.0f, -50.0f), b2Vec2(50.0f, 50.0f));
    const std::string keys = "wasdWASDxq \033";
    // About one bomb in 300 frames of three key events.
    const Storm::Table table = {storm.Press(450, keys), storm.Release(450, keys), storm.DropBomb(1)};
    for (int frame = 0; frame < 1500; ++frame) {
        for (int k = 0; k < 3; ++k) {
            storm.Act(table);
        }
        runner.Frame();
        ASSERT_GE(scene->m_keyState, 0);
        ASSERT_LE(scene->m_keyState, 15);
    }
    EXPECT_TRUE(everyBodyFinite(scene->m_world));
    EXPECT_TRUE(isFinite(runner.settings.viewCenter));
}

INSTANTIATE_TEST_SUITE_P(Ground, RobustCar,
                         ::testing::Values(ScratchFolder::kWithoutTrack, ScratchFolder::kWithTrack),
                         [](const ::testing::TestParamInfo<ScratchFolder::Track>& info) {
                             return info.param == ScratchFolder::kWithTrack ? "OnTheTrack"
                                                                            : "OnTheEmptyPlane";
                         });

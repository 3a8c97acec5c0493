// The explosions scene under storms of keys, blasts, clicks and pause
// changes: memory stays bounded and nothing touches a destroyed body.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "scenes/kovrel_Explosions.h"
#include "tests/SceneFixtures.h"
#include "tests/Storm.h"
#include "tests/TestSupport.h"

namespace {

const int kRoomBodies = 36;  // the room's 35 and the origin body

using ExplosionsStorm = ExplosionsFixture;

}  // namespace

TEST_F(ExplosionsStorm, RandomKeysClicksAndPausesKeepEverythingBounded) {
    SceneStorm storm(7u, runner, b2Vec2(-30.0f, 0.0f), b2Vec2(30.0f, 60.0f));
    const std::string keys = "abqswbbbwwwsssaxyz1 ";
    int singleStepsSinceReset = 0;
    int lastParticleCount = 0;
    const Storm::Table table = {
        {"key", 8,
         [&] {
             const unsigned char key = storm.Key(keys);
             const bool particleBlast = key == 'b' && g_explosionType == 2;
             scene->Keyboard(key);
             if (particleBlast) {
                 singleStepsSinceReset = 0;
                 lastParticleCount = g_numRays;
             }
         }},
        // Frames with every mix of pause and single step, a stale single
        // step without pause included.
        {"frame", 8,
         [&] {
             runner.settings.pause = storm.Int(0, 1);
             runner.settings.singleStep = storm.Int(0, 2) == 0;
             // The scene may pause itself on a pending blast before it looks.
             const bool stepRequested = runner.settings.singleStep != 0;
             const bool mayPause = runner.settings.pause != 0 || scene->m_pausePending;
             runner.Frame();
             if (stepRequested && mayPause)
                 ++singleStepsSinceReset;
         }},
        storm.Click(1),
        storm.Slingshot(1),
        storm.DropBomb(2),
    };
    for (int i = 0; i < 6000; ++i) {
        const char* action = storm.Act(table);
        SCOPED_TRACE(action);
        ASSERT_GE(g_numRays, kMinBlastRays);
        ASSERT_LE(g_numRays, kMaxBlastRays);
        ASSERT_LE(static_cast<int>(scene->m_trailSnapshots.size()),
                  std::min(kRunningTrailSnapshots + singleStepsSinceReset, kMaxTrailSnapshots));
        ASSERT_LE(Particles(), lastParticleCount);
        ASSERT_LE(scene->m_world->GetBodyCount(), kRoomBodies + lastParticleCount + 1);  // and the bomb
    }
}

TEST_F(ExplosionsStorm, LeftOverSingleStepWithoutPauseRecordsNothingExtra) {
    runner.settings.pause = 0;
    runner.settings.singleStep = 1;
    runner.Frames(300);
    EXPECT_EQ(scene->m_trailSnapshots.size(), 0u);
    g_explosionType = 2;
    scene->Keyboard('b');
    runner.Frames(300);
    EXPECT_EQ(static_cast<int>(scene->m_trailSnapshots.size()), kRunningTrailSnapshots);
}

TEST_F(ExplosionsStorm, SingleStepsGrowTheTrailOnlyUpToItsCap) {
    g_explosionType = 2;
    g_numRays = 8;
    scene->Keyboard('b');
    scene->Keyboard('a');  // proximity: the trail keeps growing by single steps only
    runner.settings.pause = 1;
    for (int i = 0; i < kMaxTrailSnapshots + 100; ++i) {
        runner.settings.singleStep = 1;
        runner.Frame();
    }
    EXPECT_EQ(static_cast<int>(scene->m_trailSnapshots.size()), kMaxTrailSnapshots);
    // Back in the particle method the whole trail is drawn, and a new
    // particle blast frees it.
    scene->Keyboard('a');
    scene->Keyboard('a');
    runner.Frame();
    scene->Keyboard('b');
    EXPECT_TRUE(scene->m_trailSnapshots.empty());
}

TEST_F(ExplosionsStorm, BlastStormInEveryMethodReplacesParticlesEachTime) {
    g_numRays = 128;
    for (int round = 0; round < 150; ++round) {
        g_explosionType = round % 3;
        if (round % 7 == 0)
            g_numRays = 8 + (round * 13) % 121;
        scene->Keyboard('b');
        runner.Frame();
        ASSERT_LE(scene->m_world->GetBodyCount(), kRoomBodies + kMaxBlastRays);
    }
}

TEST_F(ExplosionsStorm, RestartsKeepNothingButTheSettings) {
    g_explosionType = 2;
    for (int i = 0; i < 40; ++i) {
        scene->Keyboard('b');
        runner.Frames(3);
        scene = runner.Make<kovrel_Explosions>();
        EXPECT_EQ(scene->m_world->GetBodyCount(), kRoomBodies);
        EXPECT_TRUE(scene->m_trailSnapshots.empty());
    }
    EXPECT_EQ(g_explosionType, 2);
}

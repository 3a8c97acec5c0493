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
             const bool particleBlast = key == 'b' && scene->explosionType() == ExplosionType::Particle;
             scene->Keyboard(key);
             if (particleBlast) {
                 singleStepsSinceReset = 0;
                 lastParticleCount = scene->numRays();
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
        ASSERT_GE(scene->numRays(), kMinBlastRays);
        ASSERT_LE(scene->numRays(), kMaxBlastRays);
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
    scene->setExplosionType(ExplosionType::Particle);
    scene->Keyboard('b');
    runner.Frames(300);
    EXPECT_EQ(static_cast<int>(scene->m_trailSnapshots.size()), kRunningTrailSnapshots);
}

TEST_F(ExplosionsStorm, SingleStepsGrowTheTrailOnlyUpToItsCap) {
    scene->setExplosionType(ExplosionType::Particle);
    scene->setNumRays(8);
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
    const ExplosionType types[] = {ExplosionType::Proximity, ExplosionType::Raycast, ExplosionType::Particle};
    scene->setNumRays(128);
    for (int round = 0; round < 150; ++round) {
        scene->setExplosionType(types[round % 3]);
        if (round % 7 == 0)
            scene->setNumRays(8 + (round * 13) % 121);
        scene->Keyboard('b');
        runner.Frame();
        ASSERT_LE(scene->m_world->GetBodyCount(), kRoomBodies + kMaxBlastRays);
    }
}

// Restarts as the shell makes them: the options go over to the new scene,
// nothing else does.
TEST_F(ExplosionsStorm, RestartsKeepNothingButTheOptions) {
    scene->setExplosionType(ExplosionType::Particle);
    KeptSceneOptions kept;
    for (int i = 0; i < 40; ++i) {
        scene->Keyboard('b');
        runner.Frames(3);
        kept.Keep(0, scene);
        scene = runner.Make<kovrel_Explosions>();
        kept.Hand(0, scene);
        EXPECT_EQ(scene->m_world->GetBodyCount(), kRoomBodies);
        EXPECT_TRUE(scene->m_trailSnapshots.empty());
    }
    EXPECT_EQ(scene->explosionType(), ExplosionType::Particle);
}

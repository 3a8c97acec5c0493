// Storms on the floating scenes: keys, grabs and bombs into the fluid,
// pauses and odd rates, run under the sanitizers. Every held pair must name
// fixtures that are still in the world.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "scenes/kovrel_Buoyancy.h"
#include "scenes/kovrel_Buoyancy_boat.h"
#include "tests/Storm.h"
#include "tests/TestSupport.h"

namespace {

void expectPairsLive(b2World* world, const FluidPairSet& pairs) {
    std::set<const b2Fixture*> live;
    for (b2Body* b : worldBodies(world)) {
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
            live.insert(f);
    }
    for (const FluidPair& p : pairs) {
        ASSERT_EQ(live.count(p.first), 1u);
        ASSERT_EQ(live.count(p.second), 1u);
    }
}

template <typename Scene>
void storm(const b2Vec2& lower, const b2Vec2& upper, int frames) {
    SceneRunner runner;
    Scene* scene = runner.Make<Scene>();
    SceneStorm storm(12345u, runner, lower, upper);
    const Storm::Table table = {
        storm.Press(1),      storm.Release(1), storm.Press(1, "a"),  storm.MouseDown(1),
        storm.MouseMove(1),  storm.MouseUp(1), storm.Bomb(1, 60.0f), storm.Pause(1),
        storm.SingleStep(1), storm.Hertz(1),   storm.Nothing(2),
    };
    for (int frame = 0; frame < frames; ++frame) {
        const char* action = storm.Act(table);
        runner.Frame();
        expectPairsLive(scene->m_world, scene->m_fixturePairs);
        if (::testing::Test::HasFatalFailure()) {
            ADD_FAILURE() << "frame " << frame << ", after " << action;
            return;
        }
    }
}

}  // namespace

TEST(RobustFloating, StormOverThePool) {
    storm<kovrel_Buoyancy>(b2Vec2(-55.0f, 0.0f), b2Vec2(20.0f, 20.0f), 3000);
}

TEST(RobustFloating, StormOverTheBoat) {
    storm<kovrel_Buoyancy_boat>(b2Vec2(-20.0f, 0.0f), b2Vec2(20.0f, 20.0f), 3000);
}

// A boat driven without pause until it has jumped back more than once.
TEST(RobustFloating, LongDriveOverTheEndlessSea) {
    SceneRunner runner;
    kovrel_Buoyancy_boat* scene = runner.Make<kovrel_Buoyancy_boat>();
    scene->Keyboard('a');
    float lastX = -1e9f;
    int jumps = 0;
    for (int frame = 0; frame < 6000 && jumps < 2; ++frame) {
        runner.Frame();
        if (scene->m_boatBody) {
            const float x = scene->m_boatBody->GetPosition().x;
            jumps += x < lastX - 800.0f ? 1 : 0;
            lastX = x;
            ASSERT_TRUE(std::isfinite(x));
        }
        expectPairsLive(scene->m_world, scene->m_fixturePairs);
    }
    EXPECT_EQ(jumps, 2);
}

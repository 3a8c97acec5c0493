// Storms on the floating scenes: keys, grabs and bombs into the fluid,
// pauses and odd rates, run under the sanitizers. Every held pair must name
// fixtures that are still in the world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "scenes/kovrel_Buoyancy.h"
#include "scenes/kovrel_Buoyancy_boat.h"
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

// Pseudo-random but repeatable, apart from the scenes' own rand().
struct Storm {
    unsigned state = 12345u;
    unsigned next() {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xFFFFu;
    }
    float unit() { return static_cast<float>(next()) / 65536.0f; }
};

template <typename Scene>
void storm(const b2Vec2& lo, const b2Vec2& hi, int frames) {
    SceneRunner runner;
    Scene* scene = runner.Make<Scene>();
    Storm s;
    for (int frame = 0; frame < frames; ++frame) {
        const b2Vec2 p(lo.x + (hi.x - lo.x) * s.unit(), lo.y + (hi.y - lo.y) * s.unit());
        switch (s.next() % 12) {
            case 0:
                scene->Keyboard(static_cast<unsigned char>(s.next() & 0xFF));
                break;
            case 1:
                scene->KeyboardUp(static_cast<unsigned char>(s.next() & 0xFF));
                break;
            case 2:
                scene->Keyboard('a');
                break;
            case 3:
                scene->MouseDown(p);
                break;
            case 4:
                scene->MouseMove(p);
                break;
            case 5:
                scene->MouseUp(p);
                break;
            case 6:
                scene->LaunchBomb(p + b2Vec2(0.0f, 10.0f), b2Vec2(0.0f, -60.0f * s.unit()));
                break;
            case 7:
                runner.settings.pause = !runner.settings.pause;
                break;
            case 8:
                runner.settings.singleStep = 1;
                break;
            case 9:
                runner.settings.hertz = (s.next() % 4 == 0) ? 0.0f : 5.0f + 195.0f * s.unit();
                break;
            default:
                break;
        }
        runner.Frame();
        expectPairsLive(scene->m_world, scene->m_fixturePairs);
        if (::testing::Test::HasFatalFailure())
            return;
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

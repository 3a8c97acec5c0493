// A paused world stores nothing up: the scenes that push their bodies every
// frame (fluid forces, hover springs, thrust, tire impulses) act after a
// pause exactly as if there had been none.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "framework/Test.h"
#include "scenes/TestEntries.h"
#include "tests/TestSupport.h"

namespace {

struct BodyState {
    b2Vec2 position;
    float angle;
    b2Vec2 velocity;
    float angularVelocity;
};

std::vector<BodyState> bodyStates(b2World* world) {
    std::vector<BodyState> states;
    for (b2Body* b : worldBodies(world)) {
        states.push_back({b->GetPosition(), b->GetAngle(), b->GetLinearVelocity(), b->GetAngularVelocity()});
    }
    return states;
}

float fastestSpeed(b2World* world) {
    float fastest = 0.0f;
    for (b2Body* b : worldBodies(world)) {
        fastest = b2Max(fastest, b->GetLinearVelocity().Length());
    }
    return fastest;
}

TestCreateFcn* factoryOf(const char* name) {
    for (int i = 0; g_testEntries[i].factory != nullptr; ++i) {
        if (std::strcmp(g_testEntries[i].name, name) == 0) {
            return g_testEntries[i].factory;
        }
    }
    return nullptr;
}

struct PauseCase {
    const char* scene;
    char heldKey;  // held for the whole run (0: none)
    int before;    // frames before the pause: while things move
};

void PrintTo(const PauseCase& c, std::ostream* os) {
    *os << c.scene;
}

// Runs a scene from a fresh start with a key held, for `before` frames, then
// `paused` paused frames, then `after` frames. Notes the speed of the
// fastest body on the last frame before the pause and on the first after.
struct PauseRun {
    PauseRun(const PauseCase& c, int paused, int after) {
        const int before = c.before;
        std::srand(1);  // the scenes' random numbers as at program start
        SceneRunner runner;
        runner.Set(factoryOf(c.scene)());
        if (c.heldKey) {
            runner.Scene()->Keyboard(static_cast<unsigned char>(c.heldKey));
        }
        runner.Frames(before);
        fastestBefore = fastestSpeed(runner.Scene()->m_world);
        runner.settings.pause = 1;
        runner.Frames(paused);
        runner.settings.pause = 0;
        runner.Frame();
        fastestAfter = fastestSpeed(runner.Scene()->m_world);
        runner.Frames(after - 1);
        end = bodyStates(runner.Scene()->m_world);
        steps = runner.Scene()->m_steps;
    }
    float fastestBefore = 0.0f;
    float fastestAfter = 0.0f;
    std::vector<BodyState> end;
    int steps = 0;
};

class PauseTest : public ::testing::TestWithParam<PauseCase> {
protected:
    // The car race reads its track from the working folder.
    void SetUp() override {
        m_old = getcwd(m_cwd, sizeof m_cwd) != nullptr;
        ASSERT_EQ(chdir(sourcePath("data").c_str()), 0);
    }
    void TearDown() override {
        if (m_old) {
            EXPECT_EQ(chdir(m_cwd), 0);
        }
    }

private:
    char m_cwd[4096];
    bool m_old = false;
};

}  // namespace

TEST_P(PauseTest, ThreeSecondPauseChangesNothingAfterIt) {
    const PauseCase& c = GetParam();
    const PauseRun straight(c, 0, 120);
    const PauseRun paused(c, 180, 120);

    EXPECT_EQ(paused.steps, straight.steps);
    ASSERT_EQ(paused.end.size(), straight.end.size());
    for (size_t i = 0; i < straight.end.size(); ++i) {
        const BodyState& a = straight.end[i];
        const BodyState& b = paused.end[i];
        EXPECT_NEAR(b.position.x, a.position.x, 1e-4f) << "body " << i;
        EXPECT_NEAR(b.position.y, a.position.y, 1e-4f) << "body " << i;
        EXPECT_NEAR(b.angle, a.angle, 1e-4f) << "body " << i;
        EXPECT_NEAR(b.velocity.x, a.velocity.x, 1e-4f) << "body " << i;
        EXPECT_NEAR(b.velocity.y, a.velocity.y, 1e-4f) << "body " << i;
        EXPECT_NEAR(b.angularVelocity, a.angularVelocity, 1e-4f) << "body " << i;
    }
    // What the user sees: nothing is thrown faster after the pause than it
    // moved before it, give or take one step's change.
    EXPECT_LE(paused.fastestAfter, 1.05f * paused.fastestBefore + 0.5f);
    RecordProperty("fastestBefore", std::to_string(paused.fastestBefore));
    RecordProperty("fastestAfter", std::to_string(paused.fastestAfter));
}

TEST_P(PauseTest, SingleStepsActWithOneFramesForces) {
    const PauseCase& c = GetParam();
    const PauseRun straight(c, 0, 3);

    std::srand(1);
    SceneRunner runner;
    runner.Set(factoryOf(c.scene)());
    if (c.heldKey) {
        runner.Scene()->Keyboard(static_cast<unsigned char>(c.heldKey));
    }
    runner.Frames(c.before);
    runner.settings.pause = 1;
    for (int i = 0; i < 3; ++i) {
        runner.Frames(60);
        runner.settings.singleStep = 1;
        runner.Frame();
    }
    const std::vector<BodyState> end = bodyStates(runner.Scene()->m_world);
    ASSERT_EQ(end.size(), straight.end.size());
    for (size_t i = 0; i < end.size(); ++i) {
        EXPECT_NEAR(end[i].velocity.x, straight.end[i].velocity.x, 1e-4f) << "body " << i;
        EXPECT_NEAR(end[i].velocity.y, straight.end[i].velocity.y, 1e-4f) << "body " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, PauseTest,
                         ::testing::Values(PauseCase{"Buoyancy", 0, 240},
                                           PauseCase{"Buoyancy - boat", 'a', 240},
                                           PauseCase{"Hovercar suspension", 'd', 240},
                                           // the car is at 86 m/s after 40 frames, against a wall after 100
                                           PauseCase{"Top-down car race", 'w', 40},
                                           PauseCase{"One-way walls example", 'd', 240}),
                         [](const ::testing::TestParamInfo<PauseCase>& info) {
                             std::string name;
                             for (const char* p = info.param.scene; *p; ++p) {
                                 if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) {
                                     name += *p;
                                 }
                             }
                             return name;
                         });

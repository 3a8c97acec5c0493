// The platform level: the player against the one-way planks, the foot's
// ground contacts, the jump and the moving planks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "b2compat/B2Compat.h"
#include "scenes/TestEntries.h"
#include "scenes/kovrel_OneWayWalls_demo.h"
#include "tests/TestSupport.h"

namespace {

using Level = kovrel_OneWayWalls_demo;

b2Body* bodyAt(b2World* world, const b2Vec2& position, b2BodyType type) {
    for (b2Body* b : worldBodies(world)) {
        if (b->GetType() == type && b2Distance(b->GetPosition(), position) < 1e-4f) {
            return b;
        }
    }
    return nullptr;
}

struct LevelFixture {
    SceneRunner runner;
    Level* level;

    LevelFixture() { level = runner.Make<Level>(); }

    // One frame, checking that the foot count matches the world.
    void frame() {
        runner.Frame();
        ASSERT_GE(level->m_footContacts, 0);
        ASSERT_EQ(level->m_footContacts, solidContacts(level->m_footBody));
    }
    void frames(int n) {
        for (int i = 0; i < n && !::testing::Test::HasFatalFailure(); ++i) {
            frame();
        }
    }
    // Puts the player, at rest, with its foot's lowest point at (x, y).
    void placePlayer(float x, float y) {
        level->m_footBody->SetTransform(b2Vec2(x, y + 0.5f), 0.0f);
        level->m_playerBody->SetTransform(b2Vec2(x, y + 1.25f), 0.0f);
        for (b2Body* b : {level->m_footBody, level->m_playerBody}) {
            b->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
            b->SetAwake(true);
        }
    }
    float footBottom() const { return level->m_footBody->GetPosition().y - 0.5f; }
    float momentumX() const {
        return level->m_playerBody->GetMass() * level->m_playerBody->GetLinearVelocity().x +
               level->m_footBody->GetMass() * level->m_footBody->GetLinearVelocity().x;
    }
    void press(unsigned char key) { level->Keyboard(key); }
    void release(unsigned char key) { level->KeyboardUp(key); }
};

}  // namespace

TEST(OneWayLevel, TableRowBuildsThisScene) {
    for (const TestRegistryEntry* e = g_testEntries; e->factory; ++e) {
        if (std::strcmp(e->name, "One-way walls example") == 0) {
            SceneRunner runner;
            runner.Set(e->factory());
            EXPECT_NE(dynamic_cast<Level*>(runner.Scene()), nullptr);
            return;
        }
    }
    FAIL() << "no row \"One-way walls example\"";
}

TEST(OneWayLevel, HelpLineComesAfterTheFrameworkLines) {
    LevelFixture f;
    f.runner.settings.drawStatistics = 1;
    f.runner.Frame("One-way walls example");
    const std::vector<std::string> lines = f.runner.recorder.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Press a/w/d to control player body");
    const DrawRecorder::Text* t = f.runner.recorder.FindLine("Press a/w/d to control player body");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->x, 5);
    EXPECT_EQ(t->y, 60);
}

// Key sequences that must move the player as holding only `held` does:
// keys other than a, d and w (capitals too) do nothing, and a release lets
// go of its own key only.
TEST(OneWayLevel, KeysMoveThePlayerAsOnlyTheKeysStillHeld) {
    const struct {
        const char* pressed;
        const char* released;
        const char* held;
    } cases[] = {{"sADWq", "", ""},  {"a", "a", ""},    {"d", "d", ""},  {"w", "w", ""},
                 {"adw", "w", "ad"}, {"ad", "A", "ad"}, {"da", "a", "d"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pressed) + " up " + c.released);
        LevelFixture pressed, held;
        for (const char* k = c.pressed; *k; ++k)
            pressed.press(static_cast<unsigned char>(*k));
        for (const char* k = c.released; *k; ++k)
            pressed.release(static_cast<unsigned char>(*k));
        for (const char* k = c.held; *k; ++k)
            held.press(static_cast<unsigned char>(*k));
        for (int i = 0; i < 40; ++i) {
            pressed.frame();
            held.frame();
            ASSERT_EQ(pressed.level->m_playerBody->GetPosition(), held.level->m_playerBody->GetPosition())
                << "frame " << i;
            ASSERT_EQ(pressed.level->m_playerBody->GetLinearVelocity(),
                      held.level->m_playerBody->GetLinearVelocity())
                << "frame " << i;
        }
    }
}

TEST(OneWayLevel, JumpSpeedClimbsSixUnits) {
    float speed = 0.0f;
    ASSERT_TRUE(jumpSpeed(-10.0f, 6.0f, &speed));
    EXPECT_NEAR(speed, 11.04f, 0.01f);
    EXPECT_FALSE(jumpSpeed(0.0f, 6.0f, &speed));
    EXPECT_FALSE(jumpSpeed(10.0f, 6.0f, &speed));
}

// Whatever the gravity, the launch speed is made for a climb of 6 with
// steps of 1/60 s.
TEST(OneWayLevel, JumpFromTheFloorPeaksSixAboveTakeOff) {
    for (float gravity : {-10.0f, -20.0f, -5.0f}) {
        SCOPED_TRACE(gravity);
        LevelFixture f;
        f.level->m_world->SetGravity(b2Vec2(0.0f, gravity));
        f.frames(5);
        ASSERT_EQ(f.level->m_footContacts, 1);
        const float start = f.level->m_playerBody->GetPosition().y;
        f.press('w');
        f.frame();
        f.release('w');
        float peak = start;
        for (int i = 0; i < 300; ++i) {
            f.frame();
            peak = b2Max(peak, f.level->m_playerBody->GetPosition().y);
        }
        EXPECT_NEAR(peak - start, 6.0f, 0.02f);
        // Landed where it started from.
        EXPECT_NEAR(f.level->m_playerBody->GetPosition().y, start, 0.02f);
        EXPECT_EQ(f.level->m_footContacts, 1);
    }
}

TEST(OneWayLevel, JumpPassesPlankTwelveFromBelowLandsOnItAndHitsTheUpsideDownPlankAbove) {
    LevelFixture f;
    f.placePlayer(-2.5f, 0.0f);
    f.frames(5);
    ASSERT_EQ(f.level->m_footContacts, 1);
    f.press('w');
    f.frame();
    f.release('w');
    // Plank 12: from 4.25 (its point) to 5.5 (its flat face).
    bool passedThrough = false;
    for (int i = 0; i < 150; ++i) {
        f.frame();
        const float foot = f.footBottom();
        if (foot > 3.5f && foot < 5.5f && f.level->m_footBody->GetLinearVelocity().y > 0.0f) {
            passedThrough = true;
            EXPECT_EQ(f.level->m_footContacts, 0) << "no ground inside a plank";
        }
    }
    EXPECT_TRUE(passedThrough);
    EXPECT_NEAR(f.footBottom(), 5.5f, 0.03f);
    EXPECT_EQ(f.level->m_footContacts, 1);

    // Plank 16 above is upside down: its flat face at 9.5 faces the player.
    f.press('w');
    f.frame();
    f.release('w');
    float highestTop = 0.0f;
    for (int i = 0; i < 150; ++i) {
        f.frame();
        highestTop = b2Max(highestTop, f.level->m_playerBody->GetPosition().y + 0.75f);
    }
    EXPECT_LT(highestTop, 9.5f);
    EXPECT_GT(highestTop, 9.4f);
    EXPECT_NEAR(f.footBottom(), 5.5f, 0.03f);
}

TEST(OneWayLevel, UpsideDownPlankLetsThePlayerFallThrough) {
    LevelFixture f;
    f.placePlayer(-7.5f, 6.5f);  // above plank 11, whose flat face is below
    f.frames(120);
    EXPECT_NEAR(f.footBottom(), 0.0f, 0.03f);
    EXPECT_EQ(f.level->m_footContacts, 1);
}

// Plank 2 stands with its flat face toward +x, plank 6 toward -x.
TEST(OneWayLevel, WalkingPassesPointedSidesAndStopsAtFlatFaces) {
    const struct {
        float startX;
        unsigned char key;
        float passedX;  // the plank passed on the way
        float stopX;    // player's centre against the flat face it meets
    } walks[] = {
        {-17.5f, 'd', -15.0f, -11.0f},
        {-8.0f, 'a', -10.0f, -14.0f},
    };
    for (const auto& w : walks) {
        SCOPED_TRACE(w.key);
        LevelFixture f;
        f.placePlayer(w.startX, 0.0f);
        f.frames(2);
        f.press(w.key);
        bool passed = false;
        for (int i = 0; i < 180; ++i) {
            f.frame();
            const float x = f.level->m_footBody->GetPosition().x;
            if (std::fabs(x - w.passedX) < 0.5f) {
                passed = true;
                EXPECT_EQ(f.level->m_footContacts, 1) << "only the floor counts";
            }
        }
        EXPECT_TRUE(passed);
        EXPECT_NEAR(f.level->m_playerBody->GetPosition().x, w.stopX, 0.05f);
        EXPECT_LT(std::fabs(f.level->m_playerBody->GetLinearVelocity().x), 0.01f);
    }
}

TEST(OneWayLevel, DoorSwingsThroughThePlanksAroundIt) {
    LevelFixture f;
    b2Body* door = bodyAt(f.level->m_world, b2Vec2(-5.0f, 2.5f), b2_dynamicBody);
    ASSERT_NE(door, nullptr);
    // Turning about its pin fast enough to go over the top: it would hit
    // planks 4, 11, 12, 15 and 16 on the way round if one-way fixtures met.
    const float spin = 6.0f;
    const b2Vec2 pin(-5.0f, 5.0f);
    door->SetAngularVelocity(spin);
    door->SetLinearVelocity(b2Cross(spin, door->GetWorldCenter() - pin));
    const float start = door->GetAngle();
    f.frames(180);
    EXPECT_GT(door->GetAngle() - start, 4.0f * b2_pi);
}

// Deterministic worlds: the same start and the same keys give the same
// motion, so holding both keys is shown to be the same as holding none.
TEST(OneWayLevel, HoldingLeftAndRightStopsThePlayerLikeNoKey) {
    LevelFixture none, both;
    for (LevelFixture* f : {&none, &both}) {
        f->press('d');
        f->frames(30);
        f->release('d');
    }
    ASSERT_NEAR(none.level->m_playerBody->GetLinearVelocity().x, 5.0f, 0.3f);
    both.press('a');
    both.press('d');
    for (int i = 0; i < 20; ++i) {
        none.frame();
        both.frame();
        EXPECT_EQ(none.level->m_playerBody->GetLinearVelocity().x,
                  both.level->m_playerBody->GetLinearVelocity().x);
        EXPECT_EQ(none.level->m_playerBody->GetPosition().x, both.level->m_playerBody->GetPosition().x);
    }
    EXPECT_LT(std::fabs(both.level->m_playerBody->GetLinearVelocity().x), 0.01f);
}

// The impulse on the player's box is the change of the pair's momentum when
// nothing else pushes sideways; on the floor the foot's friction takes at
// most friction x weight x step, with the mixed friction sqrt(0.2 x 0.8).
TEST(OneWayLevel, InTheAirTheSteeringImpulseIsATenth) {
    const struct {
        const char* what;
        float footY;
        float fraction;  // of the full impulse
        bool friction;
    } cases[] = {{"in the air", 15.0f, 0.1f, false}, {"on the floor", 0.0f, 1.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LevelFixture f;
        f.placePlayer(-17.5f, c.footY);
        f.frames(2);
        ASSERT_EQ(f.level->m_footContacts, c.footY > 0.0f ? 0 : 1);
        const float full = f.level->m_playerBody->GetMass() * 0.5f;
        const float before = f.momentumX();
        f.press('d');
        f.frame();
        const float gained = f.momentumX() - before;
        const float weight = (f.level->m_playerBody->GetMass() + f.level->m_footBody->GetMass()) * 10.0f;
        const float lost = c.friction ? std::sqrt(0.2f * 0.8f) * weight / 60.0f : 0.0f;
        EXPECT_LE(gained, c.fraction * full + 1e-4f);
        EXPECT_GE(gained, c.fraction * full - lost - 2e-3f);
    }
}

TEST(OneWayLevel, JumpKeyDoesNothingInTheAir) {
    LevelFixture f;
    f.placePlayer(-17.5f, 15.0f);
    f.frame();
    ASSERT_EQ(f.level->m_footContacts, 0);
    f.press('w');
    float vy = f.level->m_playerBody->GetLinearVelocity().y;
    for (int i = 0; i < 30; ++i) {
        f.frame();
        const float now = f.level->m_playerBody->GetLinearVelocity().y;
        // Free fall: 10/60 faster every step.
        EXPECT_NEAR(now - vy, -10.0f / 60.0f, 1e-4f);
        vy = now;
    }
}

// While paused the world does not move, so the foot stays on the floor and
// every call that may jump shows as a fresh launch speed.
TEST(OneWayLevel, HoldingJumpWhilePausedWaitsForTheNextStep) {
    LevelFixture f;
    f.frames(2);
    ASSERT_EQ(f.level->m_footContacts, 1);
    f.runner.settings.pause = 1;
    f.press('w');
    const float vy = f.level->m_playerBody->GetLinearVelocity().y;
    for (int call = 1; call <= 64; ++call) {
        f.frame();
        ASSERT_EQ(f.level->m_playerBody->GetLinearVelocity().y, vy) << "no jump while paused, call " << call;
    }
    // The first step jumps: the jump's speed, less one step of gravity.
    f.runner.settings.pause = 0;
    f.frame();
    EXPECT_NEAR(f.level->m_playerBody->GetLinearVelocity().y, 11.04f - 10.0f / 60.0f, 0.02f);
}

TEST(OneWayLevel, WhilePausedKeysDoNotSteerAndTheFlipPlankHoldsStill) {
    LevelFixture f;
    f.frames(150);  // the flip plank is turning now
    const float angle = f.level->m_flipPlatform->GetAngle();
    f.runner.settings.pause = 1;
    f.press('d');
    const float vx = f.level->m_playerBody->GetLinearVelocity().x;
    for (int i = 1; i <= 12; ++i) {
        f.frame();
        EXPECT_EQ(f.level->m_playerBody->GetLinearVelocity().x, vx) << "frame " << i;
    }
    EXPECT_EQ(f.level->m_flipPlatform->GetAngle(), angle);
    EXPECT_NE(f.level->m_ellipsePlatform->GetLinearVelocity().Length(), 0.0f);
    // Running again, the key steers from the first step on.
    f.runner.settings.pause = 0;
    f.frame();
    EXPECT_GT(f.level->m_playerBody->GetLinearVelocity().x, vx);
}

// A cycle is 181 unpaused steps; the half turn starts at the 112th and ends
// snapped onto a multiple of 180 degrees.
TEST(OneWayLevel, FlipPlankTurnsEvery181StepsAndSnaps) {
    for (int pausedCalls : {0, 40}) {
        SCOPED_TRACE(pausedCalls);
        LevelFixture f;
        b2Body* flip = f.level->m_flipPlatform;
        std::vector<float> angle(1, 0.0f);  // angle[u] after the u-th unpaused step
        std::vector<float> spin(1, 0.0f);
        while (angle.size() <= 400) {
            if (angle.size() == 60 && pausedCalls > 0) {
                f.runner.settings.pause = 1;
                f.frames(pausedCalls);
                f.runner.settings.pause = 0;
            }
            f.frame();
            angle.push_back(flip->GetAngle());
            spin.push_back(flip->GetAngularVelocity());
        }
        for (int u = 1; u < 112; ++u) {
            ASSERT_EQ(angle[u], 0.0f) << u;
        }
        EXPECT_NEAR(angle[112], b2_pi / 60.0f, 1e-5f);
        EXPECT_NEAR(angle[140] - angle[139], b2_pi / 60.0f, 1e-5f);
        for (int u = 172; u <= 292; ++u) {
            ASSERT_NEAR(angle[u], b2_pi, 1e-6f) << u;
            ASSERT_EQ(angle[u], angle[172]) << u;
        }
        EXPECT_EQ(spin[292], 0.0f);
        EXPECT_GT(angle[293], angle[292]);
        for (int u = 353; u <= 400; ++u) {
            ASSERT_NEAR(angle[u], 2.0f * b2_pi, 1e-6f) << u;
        }
    }
}

TEST(OneWayLevel, FootCountFollowsDestroyedGround) {
    LevelFixture f;
    b2Body* plank12 = bodyAt(f.level->m_world, b2Vec2(-2.5f, 5.0f), b2_staticBody);
    ASSERT_NE(plank12, nullptr);
    f.placePlayer(-2.5f, 5.52f);
    f.frames(30);
    ASSERT_EQ(f.level->m_footContacts, 1);
    f.level->m_world->DestroyBody(plank12);
    EXPECT_EQ(f.level->m_footContacts, 0);
    f.frames(120);
    EXPECT_NEAR(f.footBottom(), 0.0f, 0.03f);
    EXPECT_EQ(f.level->m_footContacts, 1);
}

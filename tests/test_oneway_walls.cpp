// The plank scene: what passes through a one-way plank and what lands on it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "b2compat/B2Compat.h"
#include "scenes/TestEntries.h"
#include "scenes/kovrel_OneWayWalls.h"
#include "tests/TestSupport.h"

namespace {

// The body created at `position`, found while the scene is still unstepped.
b2Body* bodyAt(b2World* world, const b2Vec2& position, b2BodyType type) {
    for (b2Body* b : worldBodies(world)) {
        if (b->GetType() == type && b2Distance(b->GetPosition(), position) < 1e-4f) {
            return b;
        }
    }
    return nullptr;
}

b2Contact* contactBetween(b2World* world, const b2Body* a, const b2Body* b) {
    for (b2Contact* c = world->GetContactList(); c; c = c->GetNext()) {
        const b2Body* ca = c->GetFixtureA()->GetBody();
        const b2Body* cb = c->GetFixtureB()->GetBody();
        if ((ca == a && cb == b) || (ca == b && cb == a)) {
            return c;
        }
    }
    return nullptr;
}

b2Body* createPlank(b2World* world, b2BodyType type, const b2Vec2& position, float angle) {
    const b2Vec2 v[5] = {b2Vec2(0.0f, -0.75f), b2Vec2(2.5f, -0.5f), b2Vec2(2.5f, 0.5f), b2Vec2(-2.5f, 0.5f),
                         b2Vec2(-2.5f, -0.5f)};
    b2PolygonShape shape;
    shape.Set(v, 5);
    b2BodyDef bd;
    bd.type = type;
    bd.position = position;
    bd.angle = angle;
    b2Body* body = world->CreateBody(&bd);
    setUserTag(body->CreateFixture(&shape, 1.0f), 1);
    return body;
}

// The scene with fixed plank 3 at (-10, 7.5) cleared of the plank that would
// fall onto it, and the scene's box ready to be placed.
struct PlankThree {
    SceneRunner runner;
    kovrel_OneWayWalls* scene;
    b2Body* plank;
    b2Body* box;

    PlankThree() {
        scene = runner.Make<kovrel_OneWayWalls>();
        plank = bodyAt(scene->m_world, b2Vec2(-10.0f, 7.5f), b2_staticBody);
        box = bodyAt(scene->m_world, b2Vec2(0.0f, 8.6f), b2_dynamicBody);
        scene->m_world->DestroyBody(bodyAt(scene->m_world, b2Vec2(-10.0f, 15.0f), b2_dynamicBody));
    }
    void place(const b2Vec2& p, const b2Vec2& v, float gravityScale) {
        box->SetTransform(p, 0.0f);
        box->SetLinearVelocity(v);
        box->SetAngularVelocity(0.0f);
        box->SetGravityScale(gravityScale);
        box->SetAwake(true);
    }
};

}  // namespace

TEST(OneWayWalls, TableRowBuildsThisScene) {
    for (const TestRegistryEntry* e = g_testEntries; e->factory; ++e) {
        if (std::strcmp(e->name, "One-way walls") == 0) {
            SceneRunner runner;
            runner.Set(e->factory());
            EXPECT_NE(dynamic_cast<kovrel_OneWayWalls*>(runner.Scene()), nullptr);
            return;
        }
    }
    FAIL() << "no row \"One-way walls\"";
}

// Without gravity the box keeps its speed until a contact stops it, so where
// it ends up shows whether the plank was solid to it.
struct Approach {
    const char* what;
    b2Vec2 start;
    b2Vec2 velocity;
    bool stopped;
};

TEST(OneWayWalls, PlankIsSolidOnlyWhereTheRuleSays) {
    const Approach cases[] = {
        {"falling fast onto the flat face", {-10.0f, 8.8f}, {0.0f, -5.0f}, true},
        {"sinking slowly onto the flat face", {-10.0f, 8.8f}, {0.0f, -0.5f}, true},
        {"rising slowly into the pointed side", {-10.0f, 6.0f}, {0.0f, 0.5f}, false},
        {"rising fast into the pointed side", {-10.0f, 6.0f}, {0.0f, 5.0f}, false},
        {"sliding into the end, low", {-13.2f, 7.2f}, {2.0f, 0.0f}, false},
        {"sliding into the end, level with the flat face", {-13.2f, 7.9f}, {2.0f, 0.0f}, true},
    };
    for (const Approach& c : cases) {
        SCOPED_TRACE(c.what);
        PlankThree f;
        f.place(c.start, c.velocity, 0.0f);
        // Long enough to cross the plank at this speed with room to spare.
        const int frames = static_cast<int>(60.0f * 6.0f / c.velocity.Length()) + 30;
        f.runner.Frames(frames);
        const b2Vec2 moved = f.box->GetPosition() - c.start;
        const float along = b2Dot(moved, c.velocity) / c.velocity.Length();
        if (c.stopped) {
            EXPECT_LT(f.box->GetLinearVelocity().Length(), 0.01f);
            EXPECT_LT(along, 1.0f);
        } else {
            EXPECT_NEAR(f.box->GetLinearVelocity().Length(), c.velocity.Length(), 1e-3f);
            EXPECT_GT(along, 5.5f);
        }
    }
}

TEST(OneWayWalls, BoxDroppedFromAboveLandsAndRests) {
    PlankThree f;
    f.place(b2Vec2(-10.0f, 12.0f), b2Vec2(0.0f, 0.0f), 1.0f);
    f.runner.Frames(180);
    // Plank face at 8, half a box above it, plus the two skins.
    EXPECT_NEAR(f.box->GetPosition().y, 8.5f, 0.03f);
    EXPECT_LT(f.box->GetLinearVelocity().Length(), 0.01f);
    b2Contact* c = contactBetween(f.scene->m_world, f.box, f.plank);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->IsTouching());
    EXPECT_TRUE(c->IsEnabled());
}

TEST(OneWayWalls, BoxDraggedUpFromBelowPassesAndThenRestsOnTop) {
    PlankThree f;
    f.place(b2Vec2(-10.0f, 1.5f), b2Vec2(0.0f, 0.0f), 1.0f);
    f.runner.Frame();
    f.scene->MouseDown(b2Vec2(-10.0f, 1.5f));
    ASSERT_NE(f.scene->m_grabJoint, nullptr);
    f.scene->MouseMove(b2Vec2(-10.0f, 10.5f));
    float highest = 0.0f;
    for (int i = 0; i < 120; ++i) {
        f.runner.Frame();
        highest = b2Max(highest, f.box->GetPosition().y);
    }
    EXPECT_GT(highest, 9.5f);
    f.scene->MouseUp(b2Vec2(-10.0f, 10.5f));
    f.runner.Frames(180);
    EXPECT_NEAR(f.box->GetPosition().y, 8.5f, 0.03f);
    EXPECT_LT(f.box->GetLinearVelocity().Length(), 0.01f);
}

// Thrown up into the plank so that it turns while still inside it: the
// contact was judged passable on the way up and stays so on the way down.
TEST(OneWayWalls, PassableContactStaysPassableWhenTheBoxFallsBack) {
    const float launchSpeeds[] = {5.5f, 4.0f};
    for (float speed : launchSpeeds) {
        SCOPED_TRACE(speed);
        PlankThree f;
        f.place(b2Vec2(-10.0f, 6.0f), b2Vec2(0.0f, speed), 1.0f);
        float highest = 0.0f;
        int touchingFrames = 0;
        for (int i = 0; i < 150; ++i) {
            f.runner.Frame();
            highest = b2Max(highest, f.box->GetPosition().y);
            b2Contact* c = contactBetween(f.scene->m_world, f.box, f.plank);
            if (c && c->IsTouching()) {
                ++touchingFrames;
                EXPECT_FALSE(c->IsEnabled()) << "frame " << i;
            }
        }
        // It turned with its top inside the plank (underside at 6.75).
        EXPECT_GT(highest + 0.5f, 7.0f);
        EXPECT_LT(highest + 0.5f, 8.0f);
        EXPECT_GT(touchingFrames, 10);
        // Back on the floor, whose top is at 1.
        EXPECT_NEAR(f.box->GetPosition().y, 1.5f, 0.03f);
        b2Contact* floor = f.box->GetContactList() ? f.box->GetContactList()->contact : nullptr;
        ASSERT_NE(floor, nullptr);
        EXPECT_TRUE(floor->IsEnabled());
        EXPECT_EQ(f.scene->m_passable.Count(), 0u);
    }
}

TEST(OneWayWalls, InvertedPlankComesToRestOnPlankThree) {
    SceneRunner runner;
    auto* scene = runner.Make<kovrel_OneWayWalls>();
    b2Body* inverted = bodyAt(scene->m_world, b2Vec2(-10.0f, 15.0f), b2_dynamicBody);
    b2Body* plank = bodyAt(scene->m_world, b2Vec2(-10.0f, 7.5f), b2_staticBody);
    ASSERT_NE(inverted, nullptr);
    EXPECT_NEAR(inverted->GetAngle(), b2_pi, 1e-6f);
    runner.Frames(300);
    // Flat face on flat face: 1 above the fixed plank, plus the skins.
    EXPECT_NEAR(inverted->GetPosition().y, 8.5f, 0.03f);
    EXPECT_NEAR(inverted->GetPosition().x, -10.0f, 0.05f);
    EXPECT_NEAR(inverted->GetAngle(), b2_pi, 0.01f);
    EXPECT_LT(inverted->GetLinearVelocity().Length(), 0.01f);
    b2Contact* c = contactBetween(scene->m_world, inverted, plank);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->IsEnabled());
}

// An upright plank falling onto a fixed upright plank is moving onto the
// flat face of the lower one, but away through the upper one: the outcome
// shows which of the two was taken as the platform.
TEST(OneWayWalls, BetweenTwoPlanksFixtureAIsThePlatform) {
    for (bool lowerFirst : {true, false}) {
        SCOPED_TRACE(lowerFirst ? "lower plank is fixture A" : "upper plank is fixture A");
        SceneRunner runner;
        auto* scene = runner.Make<kovrel_OneWayWalls>();
        b2Body* lower;
        b2Body* upper;
        // Proxies made in this order on a fresh world get rising ids, and
        // the pair's fixture A is the one with the smaller id.
        if (lowerFirst) {
            lower = createPlank(scene->m_world, b2_staticBody, b2Vec2(15.0f, 3.0f), 0.0f);
            upper = createPlank(scene->m_world, b2_dynamicBody, b2Vec2(15.0f, 6.0f), 0.0f);
        } else {
            upper = createPlank(scene->m_world, b2_dynamicBody, b2Vec2(15.0f, 6.0f), 0.0f);
            lower = createPlank(scene->m_world, b2_staticBody, b2Vec2(15.0f, 3.0f), 0.0f);
        }
        const b2Body* fixtureABody = nullptr;
        for (int i = 0; i < 180; ++i) {
            runner.Frame();
            b2Contact* c = contactBetween(scene->m_world, lower, upper);
            if (c && c->IsTouching() && fixtureABody == nullptr) {
                fixtureABody = c->GetFixtureA()->GetBody();
            }
        }
        ASSERT_NE(fixtureABody, nullptr);
        EXPECT_EQ(fixtureABody, lowerFirst ? lower : upper);
        if (lowerFirst) {
            // Resting on its point, 0.75 below its origin, on the face at 3.5.
            EXPECT_NEAR(upper->GetPosition().y, 4.25f, 0.03f);
        } else {
            EXPECT_LT(upper->GetPosition().y, 3.0f);
        }
    }
}

TEST(OneWayWalls, KinematicPlanksFollowTheirPathsAndHoldStillWhilePaused) {
    SceneRunner runner;
    auto* scene = runner.Make<kovrel_OneWayWalls>();
    // The first target is 2.55 away, more than the library lets a body
    // move in one step (b2_maxTranslation), so the planks reach their paths
    // in the second step.
    for (int n : {2, 40, 126, 251}) {
        while (scene->m_steps < n) {
            runner.Frame();
        }
        // The frame that made step n aimed at the target of step n - 1.
        const float t = 0.025f * static_cast<float>(n - 1);
        const b2Vec2 e = scene->m_ellipsePlatform->GetPosition();
        const b2Vec2 v = scene->m_verticalPlatform->GetPosition();
        EXPECT_NEAR(e.x, 2.0f * std::sin(t), 1e-3f) << n;
        EXPECT_NEAR(e.y, 10.0f + 2.55f * std::cos(t), 1e-3f) << n;
        EXPECT_NEAR(v.x, 0.0f, 1e-3f) << n;
        EXPECT_NEAR(v.y, 15.0f - 2.55f * std::cos(t), 1e-3f) << n;
    }
    const b2Vec2 before = scene->m_verticalPlatform->GetPosition();
    runner.settings.pause = 1;
    runner.Frames(20);
    EXPECT_EQ(scene->m_verticalPlatform->GetPosition(), before);
}

TEST(OneWayWalls, PrintsNothingOfItsOwn) {
    SceneRunner runner;
    runner.Make<kovrel_OneWayWalls>();
    runner.Frame("One-way walls");
    EXPECT_EQ(runner.recorder.Lines(), std::vector<std::string>{"One-way walls"});
}

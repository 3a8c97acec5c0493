// One frame of the scene base class: stepping, pausing, the step counter
// and the lines it prints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "framework/Test.h"
#include "tests/TestSupport.h"

namespace {

// A scene with one falling box and one line of its own.
class FallingBox : public Test {
public:
    FallingBox() {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(0.0f, 10.0f);
        body = m_world->CreateBody(&bd);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        body->CreateFixture(&box, 1.0f);
    }
    void Step(Settings* settings) override {
        PrintLine("own line");
        Test::Step(settings);
    }
    b2Body* body;
};

class StepTest : public ::testing::Test {
protected:
    void SetUp() override { scene = runner.Make<FallingBox>(); }
    SceneRunner runner;
    FallingBox* scene = nullptr;
};

}  // namespace

TEST_F(StepTest, RunningFrameStepsOnceAtTheRateAndCounts) {
    runner.Frame();
    EXPECT_EQ(scene->m_steps, 1);
    // One step of 1/60 s from rest: v = g dt, semi-implicit Euler.
    EXPECT_NEAR(scene->body->GetLinearVelocity().y, -10.0f / 60.0f, 1e-6f);
    EXPECT_NEAR(scene->body->GetPosition().y, 10.0f - 10.0f / 3600.0f, 1e-5f);
    EXPECT_FALSE(runner.recorder.HasLine("****PAUSED****"));
}

TEST_F(StepTest, PausedFrameDoesNotMoveButStillDraws) {
    runner.settings.pause = 1;
    runner.Frames(3);
    EXPECT_EQ(scene->m_steps, 0);
    EXPECT_EQ(scene->body->GetPosition().y, 10.0f);
    EXPECT_EQ(runner.recorder.Count(DrawRecorder::Kind::SolidPolygon), 1);
    const std::vector<std::string> lines = runner.recorder.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "own line");
    EXPECT_EQ(lines[1], "****PAUSED****");
    EXPECT_EQ(runner.recorder.FindLine("****PAUSED****")->y, 45);
}

TEST_F(StepTest, SingleStepWhilePausedRunsExactlyOneStep) {
    runner.settings.pause = 1;
    runner.settings.singleStep = 1;
    runner.Frame();
    EXPECT_EQ(scene->m_steps, 1);
    EXPECT_EQ(runner.settings.singleStep, 0);
    EXPECT_TRUE(runner.recorder.HasLine("****PAUSED****"));
    const float y = scene->body->GetPosition().y;
    EXPECT_LT(y, 10.0f);
    runner.Frames(5);
    EXPECT_EQ(scene->m_steps, 1);
    EXPECT_EQ(scene->body->GetPosition().y, y);
}

TEST_F(StepTest, RateAtOrBelowZeroDoesNotStep) {
    for (float hz : {0.0f, -30.0f}) {
        runner.settings.hertz = hz;
        runner.Frame();
        EXPECT_EQ(scene->m_steps, 0) << hz;
        EXPECT_EQ(scene->body->GetPosition().y, 10.0f) << hz;
        EXPECT_FALSE(runner.recorder.HasLine("****PAUSED****")) << hz;
    }
    runner.settings.pause = 1;
    runner.Frame();
    EXPECT_TRUE(runner.recorder.HasLine("****PAUSED****"));
}

TEST_F(StepTest, RateSetsTheTimeStep) {
    runner.settings.hertz = 30.0f;
    runner.Frame();
    EXPECT_NEAR(scene->body->GetLinearVelocity().y, -10.0f / 30.0f, 1e-6f);
}

TEST_F(StepTest, LinesComeInOrderFifteenPixelsApartBelowTheScenesOwn) {
    runner.settings.pause = 1;
    runner.settings.drawStatistics = 1;
    runner.settings.drawProfile = 1;
    runner.Frame("Title");
    const std::vector<DrawRecorder::Text>& texts = runner.recorder.texts;
    const char* expected[] = {"own line",
                              "****PAUSED****",
                              "bodies/contacts/joints = ",
                              "proxies/height/balance/quality = ",
                              "step [ave] (max) = ",
                              "collide [ave] (max) = ",
                              "solve [ave] (max) = ",
                              "solve init [ave] (max) = ",
                              "solve velocity [ave] (max) = ",
                              "solve position [ave] (max) = ",
                              "solveTOI [ave] (max) = ",
                              "broad-phase [ave] (max) = ",
                              "Title"};
    ASSERT_EQ(texts.size(), 13u);
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(texts[i].text.rfind(expected[i], 0), 0u) << texts[i].text;
        EXPECT_EQ(texts[i].x, 5);
        EXPECT_EQ(texts[i].y, 30 + 15 * static_cast<int>(i));
    }
    EXPECT_EQ(texts[12].text, "Title");
    EXPECT_EQ(texts[12].y, 15);
    // Two bodies: the origin body and the box.
    EXPECT_EQ(texts[2].text, "bodies/contacts/joints = 2/0/0");
    EXPECT_EQ(texts[4].text, "step [ave] (max) =  0.00 [  0.00] (  0.00)");
}

TEST_F(StepTest, ProfileAverageMovesOnePercentPerFrameOnlyWhileShown) {
    runner.Frames(10);
    EXPECT_EQ(scene->m_profileAverage.step, 0.0f);
    EXPECT_GE(scene->m_profileMax.step, scene->m_world->GetProfile().step);
    runner.settings.pause = 1;  // the profile of the last step stays
    const float current = scene->m_world->GetProfile().step;
    runner.settings.drawProfile = 1;
    runner.Frame();
    EXPECT_FLOAT_EQ(scene->m_profileAverage.step, 0.01f * current);
    runner.Frame();
    EXPECT_FLOAT_EQ(scene->m_profileAverage.step, 0.01f * current + 0.99f * 0.01f * current);
}

TEST_F(StepTest, ForcesAppliedWhilePausedAreNotStoredUp) {
    runner.settings.pause = 1;
    const float m = scene->body->GetMass();
    for (int i = 0; i < 3; ++i) {
        scene->body->ApplyForceToCenter(b2Vec2(60.0f * m, 0.0f), true);
        runner.Frame();
    }
    EXPECT_EQ(scene->body->GetLinearVelocity().x, 0.0f);
    // The force of the last paused frame, added after its Step as scenes do,
    // is the one the next step acts with: 60 m for 1/60 s gives dv = 1.
    scene->body->ApplyForceToCenter(b2Vec2(60.0f * m, 0.0f), true);
    runner.settings.pause = 0;
    runner.Frame();
    EXPECT_NEAR(scene->body->GetLinearVelocity().x, 1.0f, 1e-4f);
    runner.Frame();
    EXPECT_NEAR(scene->body->GetLinearVelocity().x, 1.0f, 1e-4f);
}

TEST_F(StepTest, FrameTimeStepIsZeroExactlyWhenTheWorldStandsStill) {
    Settings& s = runner.settings;
    EXPECT_FLOAT_EQ(::Test::FrameTimeStep(&s), 1.0f / 60.0f);
    s.pause = 1;
    EXPECT_EQ(::Test::FrameTimeStep(&s), 0.0f);
    s.singleStep = 1;
    EXPECT_FLOAT_EQ(::Test::FrameTimeStep(&s), 1.0f / 60.0f);
    s.pause = 0;
    s.hertz = 0.0f;
    EXPECT_EQ(::Test::FrameTimeStep(&s), 0.0f);
    s.hertz = std::nanf("");
    EXPECT_EQ(::Test::FrameTimeStep(&s), 0.0f);
}

TEST_F(StepTest, SwitchesReachTheWorldAndTheDrawFlags) {
    runner.settings.sleep = 0;
    runner.settings.warmStarting = 0;
    runner.settings.timeOfImpact = 0;
    runner.settings.subStepping = 1;
    runner.settings.drawShapes = 0;
    runner.settings.drawJoints = 1;
    runner.settings.drawAABBs = 1;
    runner.settings.drawCentersOfMass = 1;
    runner.Frame();
    EXPECT_FALSE(scene->m_world->GetAllowSleeping());
    EXPECT_FALSE(scene->m_world->GetWarmStarting());
    EXPECT_FALSE(scene->m_world->GetContinuousPhysics());
    EXPECT_TRUE(scene->m_world->GetSubStepping());
    EXPECT_EQ(scene->m_draw.GetFlags(),
              uint32(b2Draw::e_jointBit | b2Draw::e_aabbBit | b2Draw::e_centerOfMassBit));
    EXPECT_EQ(runner.recorder.Count(DrawRecorder::Kind::SolidPolygon), 0);
    // The library draws bounding boxes as polygon outlines.
    EXPECT_EQ(runner.recorder.Count(DrawRecorder::Kind::Polygon), 1);
    EXPECT_EQ(runner.recorder.Count(DrawRecorder::Kind::Transform), 2);
}

TEST(DebugDrawTest, LongTextIsCutAtTheBufferNeverPastIt) {
    DrawRecorder recorder;
    DebugDraw draw;
    draw.SetOutput(&recorder);
    const std::string longText(500, 'x');
    draw.DrawString(5, 30, "%s", longText.c_str());
    draw.DrawString(b2Vec2(1.0f, 2.0f), "%s", longText.c_str());
    draw.DrawString(5, 45, "%s", "");
    ASSERT_EQ(recorder.texts.size(), 3u);
    EXPECT_EQ(recorder.texts[0].text, std::string(127, 'x'));
    EXPECT_EQ(recorder.texts[1].text, std::string(127, 'x'));
    EXPECT_TRUE(recorder.texts[1].inWorld);
    EXPECT_EQ(recorder.texts[2].text, "");
}

TEST(DebugDrawTest, WithoutAnOutputNothingIsDrawnAndNothingBreaks) {
    // A null output discards: it does not fall back to the default output.
    DrawRecorder recorder;
    DebugDraw::SetDefaultOutput(&recorder);
    DebugDraw draw;
    draw.SetOutput(nullptr);
    DebugDraw::SetDefaultOutput(nullptr);
    DebugDraw fresh;  // made while there is no default output
    const b2Vec2 v[3] = {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(0, 1)};
    for (DebugDraw* d : {&draw, &fresh}) {
        ASSERT_NE(d->Output(), nullptr);
        d->DrawSolidPolygon(v, 3, b2Color(1, 1, 1));
        d->DrawSegment(v[0], v[1], b2Color(1, 1, 1));
        d->DrawString(5, 5, "text %d", 1);
        d->DrawString(v[2], "text");
        d->SetPointSmoothing(true);
    }
    EXPECT_TRUE(recorder.shapes.empty());
    EXPECT_TRUE(recorder.texts.empty());
    EXPECT_FALSE(recorder.pointSmoothing);
    // Given an output again, it draws there.
    draw.SetOutput(&recorder);
    draw.DrawSolidPolygon(v, 3, b2Color(1, 1, 1));
    EXPECT_EQ(recorder.Count(DrawRecorder::Kind::SolidPolygon), 1);
}

TEST(DebugDrawTest, RecorderKeepsLineWidthAndBothEndColoursOfAGradient) {
    DrawRecorder recorder;
    DebugDraw draw;
    draw.SetOutput(&recorder);
    draw.SetLineWidth(2.0f);
    draw.DrawSegment(b2Vec2(0, 0), b2Color(1, 1, 0, 0.25f), b2Vec2(1, 0), b2Color(1, 1, 0, 0.75f));
    draw.SetLineWidth(1.0f);
    draw.DrawSegment(b2Vec2(0, 0), b2Vec2(0, 1), b2Color(1, 1, 1, 0.5f));
    ASSERT_EQ(recorder.shapes.size(), 2u);
    EXPECT_EQ(recorder.shapes[0].lineWidth, 2.0f);
    EXPECT_EQ(recorder.shapes[0].color.a, 0.25f);
    EXPECT_EQ(recorder.shapes[0].color2.a, 0.75f);
    EXPECT_EQ(recorder.shapes[1].lineWidth, 1.0f);
    EXPECT_EQ(recorder.shapes[1].color2.a, 0.5f);
}

namespace {

// A scene whose world was made elsewhere, as a scene file's is: a ball
// 10 m inside the edge of the coordinate range flying out at 100 m/s, and
// one at rest.
class AdoptedWorld : public Test {
public:
    AdoptedWorld() {
        b2World* world = new b2World(b2Vec2(0.0f, 0.0f));
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        bd.position.Set(99990.0f, 0.0f);
        bd.linearVelocity.Set(100.0f, 0.0f);
        world->CreateBody(&bd)->CreateFixture(&circle, 1.0f);
        bd.position.Set(0.0f, 0.0f);
        bd.linearVelocity.Set(0.0f, 0.0f);
        resting = world->CreateBody(&bd);
        resting->CreateFixture(&circle, 1.0f);
        AdoptWorld(world);
    }
    void GuardReported(const std::vector<std::string>& lines) override {
        reported.insert(reported.end(), lines.begin(), lines.end());
    }
    b2Body* resting;
    std::vector<std::string> reported;
};

// A scene's own world, with the same ball.
class OwnWorld : public Test {
public:
    OwnWorld() {
        m_world->SetGravity(b2Vec2(0.0f, 0.0f));
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(99990.0f, 0.0f);
        bd.linearVelocity.Set(100.0f, 0.0f);
        ball = m_world->CreateBody(&bd);
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        ball->CreateFixture(&circle, 1.0f);
    }
    b2Body* ball;
};

}  // namespace

// Test::Step steps an adopted world behind the guard: what would break the
// step is taken out with a line on standard output and to the scene, and
// the scene goes on.
TEST(AdoptedWorldStep, TheGuardTakesOutWhatWouldBreakTheStep) {
    SceneRunner runner;
    AdoptedWorld* scene = runner.Make<AdoptedWorld>();
    const int bodies = scene->m_world->GetBodyCount();
    testing::internal::CaptureStdout();
    runner.Frames(10);
    const std::string said = testing::internal::GetCapturedStdout();
    const std::string line =
        "Removed the body at (99999.98, 0): it reaches (100000.5, 0.5), outside the range of +-100000 m";
    EXPECT_EQ(said, line + "\n");
    EXPECT_EQ(scene->reported, std::vector<std::string>{line});
    EXPECT_EQ(scene->m_world->GetBodyCount(), bodies - 1);
    EXPECT_EQ(scene->m_steps, 10);
    EXPECT_TRUE(inWorld(scene->m_world, scene->resting));
}

// The bomb belongs to the framework, which forgets it as it goes.
TEST(AdoptedWorldStep, TheBombIsTakenOutWithItsOwnLine) {
    SceneRunner runner;
    AdoptedWorld* scene = runner.Make<AdoptedWorld>();
    scene->m_world->DestroyBody(scene->resting);
    scene->LaunchBomb(b2Vec2(-99990.0f, 0.0f), b2Vec2(-100.0f, 0.0f));
    testing::internal::CaptureStdout();
    runner.Frames(10);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scene->m_bomb, nullptr);
    ASSERT_EQ(scene->reported.size(), 2u);
    EXPECT_EQ(scene->reported[1].rfind("Removed the bomb: the body at (-99999.98, 0) reaches", 0), 0u)
        << scene->reported[1];
    // A new bomb works as before.
    scene->LaunchBomb(b2Vec2(0.0f, 5.0f), b2Vec2(0.0f, 0.0f));
    runner.Frames(2);
    EXPECT_NE(scene->m_bomb, nullptr);
}

// A scene's own world is the scene's business: nothing is taken out.
TEST(AdoptedWorldStep, AScenesOwnWorldIsSteppedAsItIs) {
    SceneRunner runner;
    OwnWorld* scene = runner.Make<OwnWorld>();
    runner.Frames(10);
    EXPECT_TRUE(inWorld(scene->m_world, scene->ball));
    EXPECT_GT(scene->ball->GetPosition().x, 100000.0f);
}

namespace {

// Boxes stacked in columns that come to rest, each fixture numbered in its
// user data, with a log of the contacts that begin and end.
class RestingPile : public Test {
public:
    RestingPile() {
        b2BodyDef groundDef;
        b2Body* ground = m_world->CreateBody(&groundDef);
        b2PolygonShape floor;
        floor.SetAsBox(20.0f, 0.5f);
        Number(ground->CreateFixture(&floor, 0.0f));
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        for (int column = 0; column < 3; ++column) {
            for (int row = 0; row < 4; ++row) {
                b2BodyDef bd;
                bd.type = b2_dynamicBody;
                bd.position.Set(2.0f * column + 0.05f * row, 1.0f + 1.05f * row);
                b2Body* body = m_world->CreateBody(&bd);
                Number(body->CreateFixture(&box, 1.0f));
                boxes.push_back(body);
            }
        }
    }
    void Number(b2Fixture* f) { f->GetUserData().pointer = ++m_fixtures; }
    static uintptr_t NumberOf(b2Fixture* f) { return f->GetUserData().pointer; }
    void BeginContact(b2Contact* c) override { Log('+', c); }
    void EndContact(b2Contact* c) override { Log('-', c); }
    void Log(char what, b2Contact* c) {
        log += what + std::to_string(NumberOf(c->GetFixtureA())) + "/" +
               std::to_string(NumberOf(c->GetFixtureB())) + " ";
    }

    std::vector<b2Body*> boxes;
    std::string log;

private:
    uintptr_t m_fixtures = 0;
};

bool allAsleep(b2World* world) {
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        if (b->IsAwake()) {
            return false;
        }
    }
    return true;
}

// Every number of the bodies and contacts that a later step may use, as
// bits: two worlds that give the same go on alike.
std::vector<uint32_t> stateOf(b2World* world) {
    std::vector<uint32_t> out;
    const auto put = [&](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        out.push_back(bits);
    };
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        put(b->GetPosition().x), put(b->GetPosition().y), put(b->GetAngle());
        put(b->GetLinearVelocity().x), put(b->GetLinearVelocity().y), put(b->GetAngularVelocity());
        out.push_back(b->IsAwake());
    }
    for (b2Contact* c = world->GetContactList(); c; c = c->GetNext()) {
        out.push_back(static_cast<uint32_t>(RestingPile::NumberOf(c->GetFixtureA())));
        out.push_back(static_cast<uint32_t>(RestingPile::NumberOf(c->GetFixtureB())));
        out.push_back(c->IsTouching());
        out.push_back(c->IsEnabled());
    }
    return out;
}

struct Switches {
    int timeOfImpact, subStepping;
};

}  // namespace

// Once every body sleeps, the frame leaves out Box2D's step, which would
// change nothing but the contacts, and does that contact work itself. The
// world goes on, bit for bit, as one stepped by Box2D every frame: while it
// rests, when fixtures are moved, added and filtered out under it, and once
// it is woken; with the time of impact pass on and off and with sub-steps.
TEST(RestingWorldStep, GoesOnAsBox2DsOwnStepsWould) {
    for (const Switches sw : {Switches{1, 0}, Switches{0, 0}, Switches{1, 1}}) {
        SCOPED_TRACE("time of impact " + std::to_string(sw.timeOfImpact) + ", sub-steps " +
                     std::to_string(sw.subStepping));
        SceneRunner runner;
        runner.settings.timeOfImpact = sw.timeOfImpact;
        runner.settings.subStepping = sw.subStepping;
        RestingPile* scene = runner.Make<RestingPile>();
        RestingPile reference;
        b2World* ref = reference.m_world;
        ref->SetContinuousPhysics(sw.timeOfImpact > 0);
        ref->SetSubStepping(sw.subStepping > 0);
        const auto frame = [&] {
            runner.Frame();
            ref->Step(1.0f / runner.settings.hertz, runner.settings.velIters, runner.settings.posIters);
            ASSERT_EQ(stateOf(scene->m_world), stateOf(ref));
        };
        const auto both = [&](auto change) {
            change(scene);
            change(&reference);
        };

        int frames = 0;
        while (!allAsleep(scene->m_world) && frames < 3000) {
            frame();
            ++frames;
        }
        ASSERT_TRUE(allAsleep(scene->m_world)) << "after " << frames << " frames";
        const int restedAt = scene->m_steps;
        for (int i = 0; i < 20; ++i) {
            frame();
        }
        // At rest no step of Box2D's is made (its profile stays that of the
        // last), and the frames count as steps.
        const b2Profile last = scene->m_world->GetProfile();
        frame();
        EXPECT_EQ(std::memcmp(&last, &scene->m_world->GetProfile(), sizeof last), 0);
        EXPECT_EQ(scene->m_steps, restedAt + 21);

        // Under the sleeping bodies, a box moved into another and a fixture
        // added overlapping a neighbour get their contacts, and sleep on.
        both([](RestingPile* s) {
            s->boxes[3]->SetTransform(s->boxes[7]->GetPosition() + b2Vec2(0.3f, 0.2f), 0.1f);
            b2CircleShape circle;
            circle.m_radius = 0.7f;
            circle.m_p.Set(0.8f, 0.0f);
            s->Number(s->boxes[8]->CreateFixture(&circle, 1.0f));
        });
        const int contacts = scene->m_world->GetContactCount();
        for (int i = 0; i < 20; ++i) {
            frame();
        }
        EXPECT_TRUE(allAsleep(scene->m_world));
        EXPECT_GT(scene->m_world->GetContactCount(), contacts);
        EXPECT_EQ(std::memcmp(&last, &scene->m_world->GetProfile(), sizeof last), 0);

        // A box filtered out of its contacts: they end, and wake the boxes
        // they held.
        both([](RestingPile* s) {
            b2Filter none;
            none.maskBits = 0;
            s->boxes[1]->GetFixtureList()->SetFilterData(none);
        });
        const size_t logged = scene->log.size();
        for (int i = 0; i < 20; ++i) {
            frame();
        }
        EXPECT_FALSE(allAsleep(scene->m_world));
        EXPECT_GT(scene->log.size(), logged);
        EXPECT_EQ(scene->log, reference.log);

        // Woken, it tumbles the same way.
        both([](RestingPile* s) { s->boxes[10]->ApplyLinearImpulseToCenter(b2Vec2(30.0f, 5.0f), true); });
        for (int i = 0; i < 400; ++i) {
            frame();
        }
        EXPECT_EQ(scene->log, reference.log);
        EXPECT_GT(scene->m_world->GetContactCount(), 10);
    }
}

// The hovercar: a ray cast down from the car's bottom face holds it at ride
// height over the ground; a/d drive it sideways up to a top speed, w lifts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "scenes/kovrel_HovercarSuspension.h"
#include "tests/TestSupport.h"

namespace {

const float kDt = 1.0f / 60.0f;
const float kCarMass = 4.0f;  // 4 x 1 box of density 1

b2Body* groundBody(b2World* world) {
    for (b2Body* b : worldBodies(world)) {
        const b2Fixture* f = b->GetFixtureList();
        if (b->GetType() == b2_staticBody && f && f->GetShape()->GetType() == b2Shape::e_edge) {
            return b;
        }
    }
    return nullptr;
}

// Height of the terrain at x, read from the edges themselves (right of the
// fold at the left end).
float groundHeightAt(b2World* world, float x) {
    for (b2Fixture* f = groundBody(world)->GetFixtureList(); f; f = f->GetNext()) {
        const b2EdgeShape* e = static_cast<const b2EdgeShape*>(f->GetShape());
        const b2Vec2 a = e->m_vertex1, b = e->m_vertex2;
        if (a.x < b.x && a.x <= x && x <= b.x) {
            return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        }
    }
    ADD_FAILURE() << "no ground at " << x;
    return 0.0f;
}

// The distance the scene printed on the last frame; NAN if none was printed.
float printedDistance(const DrawRecorder& recorder) {
    for (const std::string& line : recorder.Lines()) {
        float d = 0.0f;
        if (std::sscanf(line.c_str(), "Distance above ground: %f", &d) == 1) {
            return d;
        }
    }
    return NAN;
}

class HovercarTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = runner.Make<kovrel_HovercarSuspension>();
        car = scene->m_car;
    }
    // Puts the car at rest with the middle of its bottom face `height` above
    // the ground below it. Away from x = 0, where the ten boxes fall.
    void PlaceCar(float x, float height) {
        car->SetTransform(b2Vec2(x, groundHeightAt(scene->m_world, x) + height + 0.5f), 0.0f);
        car->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    }
    float Height() const {
        const b2Vec2 p = car->GetPosition();
        return p.y - 0.5f - groundHeightAt(scene->m_world, p.x);
    }
    void Hold(const char* keys) {
        for (const char* k = keys; *k; ++k)
            scene->Keyboard(static_cast<unsigned char>(*k));
    }

    SceneRunner runner;
    kovrel_HovercarSuspension* scene = nullptr;
    b2Body* car = nullptr;
};

}  // namespace

TEST_F(HovercarTest, WorldHasTerrainCarAndTenBoxes) {
    b2Body* ground = groundBody(scene->m_world);
    ASSERT_NE(ground, nullptr);
    int edges = 0;
    for (b2Fixture* f = ground->GetFixtureList(); f; f = f->GetNext()) {
        const b2EdgeShape* e = static_cast<const b2EdgeShape*>(f->GetShape());
        EXPECT_NEAR(std::fabs(e->m_vertex2.x - e->m_vertex1.x), 1.0f, 1e-6f);
        for (const b2Vec2& v : {e->m_vertex1, e->m_vertex2}) {
            EXPECT_GE(v.y, 0.0f);
            EXPECT_LE(v.y, 2.0f);
        }
        ++edges;
    }
    EXPECT_EQ(edges, 121);
    EXPECT_TRUE(car->IsFixedRotation());
    EXPECT_FLOAT_EQ(car->GetMass(), kCarMass);
    // ground, car, ten boxes, and the framework's origin body
    EXPECT_EQ(scene->m_world->GetBodyCount(), 13);
}

TEST_F(HovercarTest, EachCreationDrawsAFreshTerrain) {
    const float here = groundHeightAt(scene->m_world, 10.5f);
    kovrel_HovercarSuspension* again = runner.Make<kovrel_HovercarSuspension>();
    EXPECT_NE(groundHeightAt(again->m_world, 10.5f), here);
}

TEST_F(HovercarTest, PrintsHelpAndDistanceUnderTheFrameworkLines) {
    PlaceCar(-30.5f, 2.0f);
    runner.Frame();
    const std::vector<std::string> lines = runner.recorder.Lines();
    ASSERT_EQ(lines.size(), 3u);  // two of the scene's, then the title
    EXPECT_EQ(lines[0], "Press a/d to move left/right, w to fly upwards");
    EXPECT_EQ(runner.recorder.FindLine(lines[0])->y, 30);
    EXPECT_EQ(lines[1], "Distance above ground: 2.000");
    EXPECT_EQ(runner.recorder.FindLine(lines[1])->y, 45);
}

TEST_F(HovercarTest, DrawsTheRayFromTheBottomFaceFourAndAHalfDown) {
    PlaceCar(30.25f, 2.0f);
    const b2Vec2 p = car->GetPosition();
    runner.Frame();
    bool found = false;
    for (const DrawRecorder::Shape& s : runner.recorder.shapes) {
        if (s.kind == DrawRecorder::Kind::Segment && s.color.r == 1.0f && s.color.g == 1.0f &&
            s.color.b == 1.0f) {
            const b2Vec2 a = runner.recorder.Vertex(s, 0), b = runner.recorder.Vertex(s, 1);
            found = b2Distance(a, p + b2Vec2(0.0f, -0.5f)) < 1e-5f &&
                    b2Distance(b, p + b2Vec2(0.0f, -5.0f)) < 1e-5f;
            if (found)
                break;
        }
    }
    EXPECT_TRUE(found);
}

// The first step from rest: within hover range gravity is cancelled and the
// spring gives 50 per unit below 3; beyond 3 only gravity acts.
struct FirstStepCase {
    float height;
    float expectedVy;
    const char* line;  // null: a distance equal to the height
};

class HovercarFirstStep : public HovercarTest, public ::testing::WithParamInterface<FirstStepCase> {};

TEST_P(HovercarFirstStep, AcceleratesAsTheHoverForceSays) {
    const FirstStepCase c = GetParam();
    PlaceCar(-35.7f, c.height);
    runner.Frame();
    EXPECT_NEAR(car->GetLinearVelocity().y, c.expectedVy, 1e-4f);
    if (c.line) {
        EXPECT_TRUE(runner.recorder.HasLine(c.line));
    } else {
        EXPECT_NEAR(printedDistance(runner.recorder), c.height, 1e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, HovercarFirstStep,
                         ::testing::Values(FirstStepCase{1.0f, (2.0f * 50.0f / kCarMass) * kDt, nullptr},
                                           FirstStepCase{2.5f, (0.5f * 50.0f / kCarMass) * kDt, nullptr},
                                           FirstStepCase{4.0f, -10.0f * kDt, nullptr},
                                           FirstStepCase{6.0f, -10.0f * kDt,
                                                         "Distance above ground: (out of range)"}));

// A moving car: the spring acts on the distance a quarter second ahead
// (distance + 0.25 vy), but the line shows the distance the ray measured.
TEST_F(HovercarTest, ShowsTheMeasuredDistanceWhileTheSpringSeesItDamped) {
    for (const float vy : {-8.0f, 4.0f}) {
        PlaceCar(-35.7f, 2.0f);
        car->SetLinearVelocity(b2Vec2(0.0f, vy));
        runner.Frame();
        EXPECT_TRUE(runner.recorder.HasLine("Distance above ground: 2.000")) << "vy " << vy;
        const float spring = (3.0f - (2.0f + 0.25f * vy)) * 50.0f;
        EXPECT_NEAR(car->GetLinearVelocity().y, vy + spring / kCarMass * kDt, 1e-4f) << "vy " << vy;
    }
}

// From its start, 9.5 up, the car falls fast into hover range; every frame
// shows how far above the ground it is, never less than 0.
TEST_F(HovercarTest, FirstSecondsShowTheHeightAboveTheGround) {
    int shown = 0;
    for (int i = 0; i < 180; ++i) {
        const float height = Height();
        runner.Frame();
        const float printed = printedDistance(runner.recorder);
        if (std::isnan(printed))
            continue;
        ++shown;
        EXPECT_NEAR(printed, height, 2e-3f) << "frame " << i;
    }
    EXPECT_GT(shown, 100);
}

TEST_F(HovercarTest, LeftAloneSettlesThreeAboveTheGround) {
    for (float x : {-40.2f, -22.6f, 24.4f, 41.5f}) {
        PlaceCar(x, 3.8f);
        runner.Frames(600);
        EXPECT_NEAR(Height(), 3.0f, 0.05f) << "at x = " << x;
        EXPECT_NEAR(printedDistance(runner.recorder), 3.0f, 0.05f) << "at x = " << x;
        EXPECT_NEAR(car->GetLinearVelocity().y, 0.0f, 0.05f) << "at x = " << x;
    }
}

TEST_F(HovercarTest, HoversOverABoxAsOverGround) {
    PlaceCar(-40.5f, 2.5f);
    // A box whose top is 1.5 above the ground, right under the car.
    b2Body* box = nullptr;
    for (b2Body* b : worldBodies(scene->m_world)) {
        if (b->GetType() == b2_dynamicBody && b != car)
            box = b;
    }
    ASSERT_NE(box, nullptr);
    box->SetTransform(b2Vec2(-40.5f, groundHeightAt(scene->m_world, -40.5f) + 1.0f), 0.0f);
    runner.Frame();
    EXPECT_NEAR(printedDistance(runner.recorder), 1.0f, 1e-3f);
}

// Sideways drive: 50 on a mass of 4 until the speed reaches 10, then off;
// nothing drags a hovering car, so the speed stays there.
struct DriveCase {
    const char* keys;
    float x;
    float topSpeed;
};

class HovercarDrive : public HovercarTest, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(HovercarDrive, SpeedStopsGrowingAtTen) {
    const DriveCase c = GetParam();
    PlaceCar(c.x, 3.0f);
    runner.Frames(300);
    ASSERT_NEAR(car->GetLinearVelocity().x, 0.0f, 1e-6f);
    Hold(c.keys);
    runner.Frames(24);
    EXPECT_NEAR(car->GetLinearVelocity().x, c.topSpeed / 10.0f * 24.0f * 50.0f / kCarMass * kDt, 1e-3f);
    float fastest = 0.0f;
    for (int i = 0; i < 150; ++i) {
        runner.Frame();
        fastest = std::max(fastest, std::fabs(car->GetLinearVelocity().x));
    }
    const float lastStep = 50.0f / kCarMass * kDt;
    EXPECT_GE(fastest, std::fabs(c.topSpeed));
    EXPECT_LE(fastest, std::fabs(c.topSpeed) + lastStep + 1e-4f);
    EXPECT_NEAR(car->GetLinearVelocity().x, c.topSpeed, lastStep + 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Keys, HovercarDrive,
                         ::testing::Values(DriveCase{"", -45.5f, 0.0f}, DriveCase{"ad", -45.5f, 0.0f},
                                           DriveCase{"d", -45.5f, 10.0f}, DriveCase{"a", 45.5f, -10.0f}));

TEST_F(HovercarTest, ReleasedKeysStopTheDrive) {
    PlaceCar(-45.5f, 3.0f);
    runner.Frames(120);
    Hold("dw");
    scene->KeyboardUp('d');
    scene->KeyboardUp('w');
    EXPECT_EQ(scene->m_controlState, 0);
    runner.Frames(60);
    EXPECT_NEAR(car->GetLinearVelocity().x, 0.0f, 1e-6f);
}

TEST_F(HovercarTest, LiftTakesItOutOfHoverRangeAndItComesBack) {
    PlaceCar(-30.5f, 3.0f);
    runner.Frames(300);
    Hold("w");
    runner.Frames(90);
    EXPECT_GT(Height(), 4.5f);
    EXPECT_GT(car->GetLinearVelocity().y, 0.0f);
    EXPECT_TRUE(runner.recorder.HasLine("Distance above ground: (out of range)"));
    scene->KeyboardUp('w');
    runner.Frames(900);
    EXPECT_NEAR(Height(), 3.0f, 0.05f);
}

TEST_F(HovercarTest, ForcesAppliedWhilePausedAreNotStoredUp) {
    PlaceCar(-35.7f, 2.0f);
    const b2Vec2 start = car->GetPosition();
    runner.settings.pause = 1;
    runner.Frames(3);
    EXPECT_EQ(car->GetPosition(), start);
    EXPECT_EQ(car->GetLinearVelocity().y, 0.0f);
    runner.settings.pause = 0;
    runner.Frame();
    // One frame of spring (50) and gravity cancelling (40), one step of
    // gravity: the paused frames' forces were not kept.
    EXPECT_NEAR(car->GetLinearVelocity().y, (90.0f / kCarMass - 10.0f) * kDt, 1e-4f);
}

// The top-down car: tire model, steering, ground areas, keys, camera and
// text, on the empty plane the scene drives on when racetrack.json is not
// in the working directory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "b2compat/B2Compat.h"
#include "scenes/kovrel_TopdownCarRaceTrack.h"
#include "tests/SceneFixtures.h"
#include "tests/TestSupport.h"

namespace {

const int W = kovrel_TopdownCarRaceTrack::TDC_UP;
const int S = kovrel_TopdownCarRaceTrack::TDC_DOWN;
const int A = kovrel_TopdownCarRaceTrack::TDC_LEFT;
const int D = kovrel_TopdownCarRaceTrack::TDC_RIGHT;
const float kTurn = 0.09308422f;
const float kLock = 0.6108652f;

// One tire alone in a world without gravity, at rest, facing +y.
struct LoneTire {
    LoneTire() : world(b2Vec2(0.0f, 0.0f)) {
        world.SetDestructionListener(&listener);
        tire = new TDRTire(&world);
    }
    ~LoneTire() {
        world.DestroyBody(tire->m_body);
        delete tire;
    }
    // Velocity in the tire's frame: x across, y along.
    void setVelocity(float lateral, float forward) {
        tire->m_body->SetLinearVelocity(b2Vec2(lateral, forward));
    }
    b2World world;
    MyDestructionListenerR listener;
    TDRTire* tire;
};

class CarSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::internal::CaptureStdout();
        scene = runner.Make<kovrel_TopdownCarRaceTrack>();
        startupOutput = testing::internal::GetCapturedStdout();
    }
    TDRCar* car() const { return scene->m_car; }
    float carForwardSpeed() const {
        const b2Body* b = car()->m_body;
        return b2Dot(b->GetWorldVector(b2Vec2(0.0f, 1.0f)), b->GetLinearVelocity());
    }
    // A water area from (x0, y0) to (x1, y1).
    GroundAreaFUDR* addWater(float x0, float y0, float x1, float y1) {
        return ::addWater(scene->m_world, b2Vec2(0.5f * (x0 + x1), 0.5f * (y0 + y1)), 0.5f * (x1 - x0),
                          0.5f * (y1 - y0));
    }
    void press(const char* keys) {
        for (const char* k = keys; *k; ++k)
            scene->Keyboard(static_cast<unsigned char>(*k));
    }
    void release(const char* keys) {
        for (const char* k = keys; *k; ++k)
            scene->KeyboardUp(static_cast<unsigned char>(*k));
    }

    ScratchFolder scratch{ScratchFolder::kWithoutTrack};
    SceneRunner runner;
    kovrel_TopdownCarRaceTrack* scene = nullptr;
    std::string startupOutput;
};

}  // namespace

// ---- the tire model, one tire at a time -------------------------------------

struct DriveCase {
    float driveForce;
    int keys;
    float forwardSpeed;
    float expectedImpulse;  // along the tire's forward axis
};

class DriveImpulse : public ::testing::TestWithParam<DriveCase> {};

TEST_P(DriveImpulse, MatchesTheDesiredSpeedRule) {
    const DriveCase& c = GetParam();
    LoneTire t;
    t.tire->m_driveForce = c.driveForce;
    t.setVelocity(0.0f, c.forwardSpeed);
    const float m = t.tire->m_body->GetMass();
    t.tire->driveAndGrip(c.keys);
    const b2Vec2 v = t.tire->m_body->GetLinearVelocity();
    EXPECT_NEAR(m * (v.y - c.forwardSpeed), c.expectedImpulse, 1e-4f);
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Pedals, DriveImpulse,
    ::testing::Values(
        // From rest: back tires capped at 9, front tires 400/60.
        DriveCase{950.0f, W, 0.0f, 9.0f}, DriveCase{400.0f, W, 0.0f, 400.0f / 60.0f},
        // Reverse from rest brakes at half force.
        DriveCase{950.0f, S, 0.0f, -475.0f / 60.0f}, DriveCase{400.0f, S, 0.0f, -200.0f / 60.0f},
        // Reversing faster than the reverse top speed pushes forward.
        DriveCase{950.0f, S, -50.0f, 9.0f},
        // w and s together drive towards speed 0 from either side.
        DriveCase{950.0f, W | S, 5.0f, -475.0f / 60.0f}, DriveCase{400.0f, W | S, 5.0f, -200.0f / 60.0f},
        DriveCase{950.0f, W | S, -5.0f, 9.0f}, DriveCase{400.0f, W | S, -5.0f, 400.0f / 60.0f},
        DriveCase{950.0f, W | S, 0.0f, 0.0f},
        // No pedal, no drive; at top speed, no drive; above it, braking.
        DriveCase{950.0f, 0, 5.0f, 0.0f}, DriveCase{950.0f, W, 300.0f, 0.0f},
        DriveCase{950.0f, W, 310.0f, -475.0f / 60.0f},
        // Steering keys do not drive.
        DriveCase{950.0f, A | D, 0.0f, 0.0f}));

struct GripCase {
    int keys;
    float lateralSpeed;
    float forwardSpeed;
    float expectedLateral;  // impulse across the tire
    float expectedForward;  // impulse along it
};

class GripImpulse : public ::testing::TestWithParam<GripCase> {};

TEST_P(GripImpulse, CancelsSidewaysMotionUpToTheCap) {
    const GripCase& c = GetParam();
    LoneTire t;
    t.setVelocity(c.lateralSpeed, c.forwardSpeed);
    const float m = t.tire->m_body->GetMass();
    t.tire->driveAndGrip(c.keys);
    const b2Vec2 v = t.tire->m_body->GetLinearVelocity();
    EXPECT_NEAR(m * (v.x - c.lateralSpeed), c.expectedLateral, 1e-4f);
    EXPECT_NEAR(m * (v.y - c.forwardSpeed), c.expectedForward, 1e-4f);
}

// The tire's mass is 2.5 (1 by 2.5 at density 1); the cap is 4.5 or 9 s / 60.
INSTANTIATE_TEST_SUITE_P(
    Sideways, GripImpulse,
    ::testing::Values(GripCase{0, 1.0f, 0.0f, -2.5f, 0.0f},     // small slide: stopped completely
                      GripCase{0, 4.0f, 0.0f, -4.5f, 0.0f},     // capped at half the limit
                      GripCase{0, -4.0f, -60.0f, 4.5f, 0.0f},   // rolling backwards: still half
                      GripCase{0, 4.0f, 45.0f, -6.75f, 0.0f},   // the cap grows with speed
                      GripCase{0, 4.0f, 60.0f, -9.0f, 0.0f},    //
                      GripCase{0, 10.0f, 600.0f, -9.0f, 0.0f},  // total limit 9
                      // Drive 9 and grip 4.5 together exceed 9: both scaled down alike.
                      GripCase{W, 4.0f, 0.0f, -4.5f * 9.0f / std::sqrt(81.0f + 20.25f),
                               9.0f * 9.0f / std::sqrt(81.0f + 20.25f)}));

TEST(TireTraction, ScalesTheWholeImpulse) {
    LoneTire t;
    GroundAreaFUDR mud(0.5f, 1.0f);
    t.tire->addArea(&mud);
    t.setVelocity(1.0f, 0.0f);
    const float m = t.tire->m_body->GetMass();
    t.tire->driveAndGrip(W);
    const b2Vec2 v = t.tire->m_body->GetLinearVelocity();
    EXPECT_NEAR(m * v.y, 0.5f * 9.0f * 9.0f / std::sqrt(81.0f + 6.25f), 1e-4f);
    EXPECT_NEAR(m * (v.x - 1.0f), 0.5f * -2.5f * 9.0f / std::sqrt(81.0f + 6.25f), 1e-4f);
}

struct DragCase {
    float traction;
    float drag;
    float lateralSpeed;
    float forwardSpeed;
    float spin;
};

class DampAndDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P(DampAndDrag, SlowsRollingAndSpinningOnly) {
    const DragCase& c = GetParam();
    LoneTire t;
    GroundAreaFUDR area(c.traction, c.drag);
    if (c.traction != 1.0f || c.drag != 1.0f)
        t.tire->addArea(&area);
    t.setVelocity(c.lateralSpeed, c.forwardSpeed);
    t.tire->m_body->SetAngularVelocity(c.spin);

    t.tire->dampAndDrag();
    // The angular impulse acts at once: a tenth of the spin, times traction.
    EXPECT_NEAR(t.tire->m_body->GetAngularVelocity(), c.spin * (1.0f - 0.1f * c.traction), 1e-5f);

    // The drag force acts through the next step: -0.25 v per tire, on mass 2.5.
    t.tire->m_body->SetAngularVelocity(0.0f);
    t.world.Step(1.0f / 60.0f, 8, 3);
    const b2Vec2 v = t.tire->m_body->GetLinearVelocity();
    const float m = t.tire->m_body->GetMass();
    EXPECT_NEAR(v.y, c.forwardSpeed * (1.0f - c.traction * c.drag * 0.25f / (60.0f * m)), 1e-4f);
    EXPECT_NEAR(v.x, c.lateralSpeed, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Ground, DampAndDrag,
                         ::testing::Values(DragCase{1.0f, 1.0f, 0.0f, 10.0f, 2.0f},
                                           DragCase{1.0f, 30.0f, 0.0f, 10.0f, -2.0f},  // water
                                           DragCase{0.5f, 2.0f, 0.0f, -10.0f, 1.0f},
                                           DragCase{1.0f, 1.0f, 5.0f, 0.0f,
                                                    0.0f},  // sliding sideways: no drag
                                           DragCase{1.0f, 1.0f, 0.0f, 0.0f, 0.0f}));

struct AreaSetCase {
    std::vector<std::pair<float, float>> areas;  // traction, drag factors
    float traction;
    float drag;
};

class RefreshTraction : public ::testing::TestWithParam<AreaSetCase> {};

TEST_P(RefreshTraction, TakesTheLargestFactors) {
    const AreaSetCase& c = GetParam();
    LoneTire t;
    std::vector<std::unique_ptr<GroundAreaFUDR>> areas;
    for (const auto& a : c.areas) {
        areas.emplace_back(new GroundAreaFUDR(a.first, a.second));
        t.tire->addArea(areas.back().get());
    }
    EXPECT_FLOAT_EQ(t.tire->m_traction, c.traction);
    EXPECT_FLOAT_EQ(t.tire->m_drag, c.drag);
    // Leaving every area brings plain ground back.
    for (const auto& a : areas)
        t.tire->removeArea(a.get());
    EXPECT_FLOAT_EQ(t.tire->m_traction, 1.0f);
    EXPECT_FLOAT_EQ(t.tire->m_drag, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Areas, RefreshTraction,
                         ::testing::Values(AreaSetCase{{}, 1.0f, 1.0f},
                                           AreaSetCase{{{1.0f, 30.0f}}, 1.0f, 30.0f},
                                           AreaSetCase{{{1.0f, 30.0f}, {1.0f, 30.0f}}, 1.0f, 30.0f},
                                           AreaSetCase{{{0.5f, 2.0f}, {0.2f, 5.0f}}, 0.5f, 5.0f},
                                           AreaSetCase{{{0.5f, 0.5f}}, 0.5f, 1.0f}));

TEST(TireAreas, AnAreaIsHeldOnce) {
    LoneTire t;
    GroundAreaFUDR water(1.0f, 30.0f);
    t.tire->addArea(&water);
    t.tire->addArea(&water);
    EXPECT_EQ(t.tire->m_touchedAreas.size(), 1u);
    t.tire->removeArea(&water);
    EXPECT_TRUE(t.tire->m_touchedAreas.empty());
    EXPECT_FLOAT_EQ(t.tire->m_drag, 1.0f);
}

// ---- the scene on the empty plane ----------------------------------------------

TEST_F(CarSceneTest, WithoutTrackFileSaysSoOnceAndBuildsTheCarOnAnEmptyPlane) {
    EXPECT_EQ(startupOutput, "Could not open file racetrack.json for reading\n");
    EXPECT_EQ(scene->m_world->GetGravity(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(scene->m_world->GetBodyCount(), 6);  // origin body, car, four tires
    EXPECT_EQ(scene->m_world->GetJointCount(), 4);
    ASSERT_EQ(car()->m_tireList.size(), 4u);
    const float driveForces[4] = {950.0f, 950.0f, 400.0f, 400.0f};
    for (int i = 0; i < 4; ++i) {
        const TDRTire* tire = car()->m_tireList[i];
        EXPECT_EQ(tire->m_driveForce, driveForces[i]);
        EXPECT_EQ(userPointer<TDRTire>(tire->m_body), tire);
        EXPECT_EQ(userPointer<FixtureUserDataR>(tire->m_body->GetFixtureList())->getType(), kindCarTire);
    }
    // The car body's mass: the outline's area at density 0.1.
    EXPECT_NEAR(car()->m_body->GetMass(), 0.1f * 45.75f, 1e-3f);

    // The car stands at its start, facing +y, tires on their mounts.
    runner.Frames(60);
    EXPECT_NEAR(car()->m_body->GetPosition().x, 0.0f, 1e-4f);
    EXPECT_NEAR(car()->m_body->GetPosition().y, 0.0f, 1e-4f);
    EXPECT_NEAR(car()->m_body->GetAngle(), 0.0f, 1e-5f);
    EXPECT_TRUE(runner.recorder.HasLine("Press w/a/s/d to control the car"));
    EXPECT_TRUE(runner.recorder.HasLine("Speed: 0.00"));
    const b2Vec2 frontLeft = car()->m_body->GetLocalPoint(car()->m_tireList[2]->m_body->GetPosition());
    EXPECT_NEAR(frontLeft.x, -3.0f, 1e-2f);
    EXPECT_NEAR(frontLeft.y, 8.5f, 1e-2f);
}

TEST_F(CarSceneTest, TextLinesFollowTheBaseLines) {
    runner.settings.pause = 1;
    runner.Frame();
    const std::vector<std::string> lines = runner.recorder.Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "****PAUSED****");
    EXPECT_EQ(lines[1], "Press w/a/s/d to control the car");
    EXPECT_EQ(lines[2], "Speed: 0.00");
    EXPECT_EQ(runner.recorder.FindLine(lines[2])->y, 60);
    // Without its track file the scene says so in the window too.
    EXPECT_EQ(lines[3], "racetrack.json could not be read: driving on an empty plane");
    EXPECT_EQ(lines[4], "Scene");
}

// Key sequences that must drive the car as holding only `held` does: keys
// other than w, a, s and d (capitals too) do nothing, a key pressed twice
// is held once, and a release lets go of its own key only.
struct SameDriveCase {
    const char* name;
    const char* pressed;
    const char* released;
    const char* held;
};

void PrintTo(const SameDriveCase& c, std::ostream* os) {
    *os << c.name;
}

class SameDrive : public ::testing::TestWithParam<SameDriveCase> {};

TEST_P(SameDrive, AsOnlyTheKeysStillHeld) {
    ScratchFolder scratch(ScratchFolder::kWithoutTrack);
    SceneRunner pressedRunner, heldRunner;
    testing::internal::CaptureStdout();
    auto* pressed = pressedRunner.Make<kovrel_TopdownCarRaceTrack>();
    auto* held = heldRunner.Make<kovrel_TopdownCarRaceTrack>();
    testing::internal::GetCapturedStdout();
    for (const char* k = GetParam().pressed; *k; ++k)
        pressed->Keyboard(static_cast<unsigned char>(*k));
    for (const char* k = GetParam().released; *k; ++k)
        pressed->KeyboardUp(static_cast<unsigned char>(*k));
    for (const char* k = GetParam().held; *k; ++k)
        held->Keyboard(static_cast<unsigned char>(*k));
    for (int i = 0; i < 60; ++i) {
        pressedRunner.Frame();
        heldRunner.Frame();
        ASSERT_EQ(pressed->m_car->m_body->GetPosition(), held->m_car->m_body->GetPosition()) << "frame " << i;
        ASSERT_EQ(pressed->m_car->m_body->GetAngle(), held->m_car->m_body->GetAngle()) << "frame " << i;
        ASSERT_EQ(pressed->m_car->m_frontLeftJoint->GetLowerLimit(),
                  held->m_car->m_frontLeftJoint->GetLowerLimit())
            << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, SameDrive,
                         ::testing::Values(SameDriveCase{"OtherKeys", "WASDqe 1", "", ""},
                                           SameDriveCase{"PressedTwice", "ww", "w", ""},
                                           SameDriveCase{"SomeReleased", "wasd", "ad", "ws"},
                                           SameDriveCase{"CapitalsReleased", "wasd", "WASD", "wasd"},
                                           SameDriveCase{"AllReleased", "wasd", "dsaw", ""}),
                         [](const ::testing::TestParamInfo<SameDriveCase>& info) {
                             return std::string(info.param.name);
                         });

struct SteerCase {
    const char* keys;
    float target;
};

class Steering : public CarSceneTest, public ::testing::WithParamInterface<SteerCase> {};

TEST_P(Steering, TurnsTheFrontTiresAtMostTheTurnRatePerStep) {
    // Start from the opposite lock (or from the left lock when centring).
    const float start = GetParam().target > 0.0f ? -kLock : kLock;
    press(start > 0.0f ? "a" : "d");
    runner.Frames(20);
    release("ad");
    press(GetParam().keys);

    b2RevoluteJoint* left = car()->m_frontLeftJoint;
    b2RevoluteJoint* right = car()->m_frontRightJoint;
    EXPECT_NEAR(left->GetLowerLimit(), start, 1e-3f);
    int steps = 0;
    for (; steps < 40 && std::fabs(left->GetLowerLimit() - GetParam().target) > 1e-4f; ++steps) {
        // Each step turns the lock from where the tire stands now.
        const float angle = left->GetJointAngle();
        runner.Frame();
        const float now = left->GetLowerLimit();
        EXPECT_LE(std::fabs(now - angle), kTurn * 1.000001f) << "step " << steps;
        EXPECT_EQ(left->GetUpperLimit(), now);
        EXPECT_EQ(right->GetLowerLimit(), now);
        EXPECT_EQ(right->GetUpperLimit(), now);
    }
    // The travel takes as many steps as the turn rate allows, and no more.
    const int fewest = static_cast<int>(std::ceil(std::fabs(GetParam().target - start) / kTurn - 1e-3f));
    EXPECT_GE(steps, fewest);
    EXPECT_LE(steps, fewest + 2);
    runner.Frames(5);
    EXPECT_NEAR(left->GetJointAngle(), GetParam().target, 1e-2f);
    EXPECT_NEAR(right->GetJointAngle(), GetParam().target, 1e-2f);
    for (int i = 0; i < 2; ++i) {
        const b2Body* back = car()->m_tireList[i]->m_body;
        EXPECT_NEAR(back->GetAngle() - car()->m_body->GetAngle(), 0.0f, 1e-2f);
    }
}

INSTANTIATE_TEST_SUITE_P(Wheel, Steering,
                         ::testing::Values(SteerCase{"a", kLock}, SteerCase{"d", -kLock},
                                           SteerCase{"ad", 0.0f}, SteerCase{"", 0.0f}));

struct PedalCase {
    const char* keys;
    float direction;  // sign of the forward velocity the car reaches
};

class Pedals : public CarSceneTest, public ::testing::WithParamInterface<PedalCase> {};

TEST_P(Pedals, SpeedLineShowsThePositiveSpeedEitherWay) {
    runner.Frames(30);
    press(GetParam().keys);
    runner.Frames(60);
    const float v = carForwardSpeed();
    EXPECT_GT(v * GetParam().direction, 5.0f);
    char line[64];
    std::snprintf(line, sizeof line, "Speed: %.2f", std::fabs(v));
    EXPECT_TRUE(runner.recorder.HasLine(line)) << line;
    // Driving straight: no sideways drift.
    EXPECT_NEAR(car()->m_body->GetPosition().x, 0.0f, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Drive, Pedals, ::testing::Values(PedalCase{"w", 1.0f}, PedalCase{"s", -1.0f}));

TEST_F(CarSceneTest, ReverseSpeedLevelsOffAtTheReverseTopSpeed) {
    runner.Frames(30);
    press("s");
    runner.Frames(600);
    EXPECT_NEAR(carForwardSpeed(), -40.0f, 2.5f);
}

TEST_F(CarSceneTest, RollingCarWithoutKeysSlowsOnlyByTireDrag) {
    runner.Frames(30);
    press("w");
    runner.Frames(30);
    release("w");
    runner.Frame();
    // Four tires with drag 0.25 v each: the whole car loses v / M per second.
    float mass = car()->m_body->GetMass();
    for (const TDRTire* t : car()->m_tireList)
        mass += t->m_body->GetMass();
    const float v0 = carForwardSpeed();
    ASSERT_GT(v0, 20.0f);
    const int n = 120;
    runner.Frames(n);
    EXPECT_NEAR(carForwardSpeed(), v0 * std::pow(1.0f - 1.0f / (60.0f * mass), static_cast<float>(n)),
                0.01f * v0);
    EXPECT_NEAR(car()->m_body->GetAngle(), 0.0f, 1e-3f);
}

TEST_F(CarSceneTest, CameraEasesToAPointAQuarterSecondAheadOfTheCar) {
    runner.settings.viewCenter.Set(50.0f, -50.0f);
    runner.Frames(10);
    // One frame moves the view a tenth of the way.
    const b2Vec2 before = runner.settings.viewCenter;
    runner.Frame();
    const b2Body* b = car()->m_body;
    const b2Vec2 ahead = b->GetPosition() + 0.25f * b->GetLinearVelocity();
    EXPECT_NEAR(runner.settings.viewCenter.x, 0.9f * before.x + 0.1f * ahead.x, 1e-4f);
    EXPECT_NEAR(runner.settings.viewCenter.y, 0.9f * before.y + 0.1f * ahead.y, 1e-4f);

    // Cruising steadily, it settles there.
    press("s");
    runner.Frames(600);
    const b2Vec2 target = b->GetPosition() + 0.25f * b->GetLinearVelocity();
    const b2Vec2 lag = (9.0f / 60.0f) * b->GetLinearVelocity();  // steady-state lag of the easing
    EXPECT_NEAR(runner.settings.viewCenter.x, target.x - lag.x, 0.5f);
    EXPECT_NEAR(runner.settings.viewCenter.y, target.y - lag.y, 0.5f);
}

TEST_F(CarSceneTest, TiresDragInWaterAndRecoverWhenTheyLeaveTheLastArea) {
    // Two overlapping puddles across the road ahead.
    GroundAreaFUDR* first = addWater(-10.0f, 20.0f, 10.0f, 30.0f);
    GroundAreaFUDR* second = addWater(-10.0f, 26.0f, 10.0f, 40.0f);
    runner.Frames(30);
    press("w");
    struct Seen {
        bool inFirstOnly = false, inBoth = false, inSecondOnly = false, afterwardsDry = false;
    };
    std::vector<Seen> seen(4);
    for (int frame = 0; frame < 600 && car()->m_body->GetPosition().y < 60.0f; ++frame) {
        runner.Frame();
        for (int i = 0; i < 4; ++i) {
            const TDRTire* t = car()->m_tireList[i];
            const std::set<GroundAreaFUDR*>& in = t->m_touchedAreas;
            const bool a = in.count(first) > 0, b = in.count(second) > 0;
            if (a || b) {
                EXPECT_EQ(t->m_drag, 30.0f);
                EXPECT_EQ(t->m_traction, 1.0f);
            } else {
                EXPECT_EQ(t->m_drag, 1.0f);
                EXPECT_EQ(t->m_traction, 1.0f);
            }
            seen[i].inFirstOnly |= a && !b;
            seen[i].inBoth |= a && b;
            seen[i].inSecondOnly |= b && !a;
            seen[i].afterwardsDry |= seen[i].inSecondOnly && in.empty();
        }
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(seen[i].inFirstOnly) << "tire " << i;
        EXPECT_TRUE(seen[i].inBoth) << "tire " << i;
        EXPECT_TRUE(seen[i].inSecondOnly) << "tire " << i;
        EXPECT_TRUE(seen[i].afterwardsDry) << "tire " << i;
    }
    EXPECT_GE(car()->m_body->GetPosition().y, 60.0f);
}

TEST_F(CarSceneTest, WaterHoldsTheCarBackButItStillDrivesThrough) {
    addWater(-100.0f, 5.0f, 100.0f, 1000.0f);
    runner.Frames(30);
    press("w");
    runner.Frames(600);
    // Drive 31.3 per step against water drag of 0.5 v per step: about 62.
    const float v = carForwardSpeed();
    EXPECT_GT(v, 40.0f);
    EXPECT_LT(v, 70.0f);
}

TEST_F(CarSceneTest, BodiesWithoutTireOrAreaDataDoNotTouchTheTires) {
    // A sensor without user data is no ground area.
    b2BodyDef bd;
    bd.position.Set(0.0f, 30.0f);
    b2Body* body = scene->m_world->CreateBody(&bd);
    b2PolygonShape box;
    box.SetAsBox(20.0f, 5.0f);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.isSensor = true;
    body->CreateFixture(&fd);
    runner.Frames(30);
    press("w");
    for (int frame = 0; frame < 120; ++frame) {
        runner.Frame();
        for (const TDRTire* t : car()->m_tireList)
            ASSERT_TRUE(t->m_touchedAreas.empty());
    }
    EXPECT_GT(car()->m_body->GetPosition().y, 40.0f);
}

struct TrackFileCase {
    const char* name;
    const char* text;
    const char* outputStart;  // what the reader says first
    bool loaded;              // whether the scene runs in the file's world
};

class TrackFile : public ::testing::TestWithParam<TrackFileCase> {};

TEST_P(TrackFile, AnyFileLeavesADrivableCar) {
    ScratchFolder scratch{ScratchFolder::kWithoutTrack};
    {
        FILE* f = std::fopen("racetrack.json", "w");
        ASSERT_NE(f, nullptr);
        std::fputs(GetParam().text, f);
        std::fclose(f);
    }
    SceneRunner runner;
    testing::internal::CaptureStdout();
    auto* scene = runner.Make<kovrel_TopdownCarRaceTrack>();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.rfind(GetParam().outputStart, 0), 0u) << output;
    // Origin body, car and tires, plus whatever the file holds.
    EXPECT_EQ(scene->m_world->GetBodyCount(), GetParam().loaded ? 7 : 6);
    EXPECT_EQ(scene->m_world->GetJointCount(), 4);
    EXPECT_EQ(scene->m_world->GetGravity(), b2Vec2(0.0f, 0.0f));
    scene->Keyboard('w');
    runner.Frame();
    EXPECT_EQ(runner.recorder.HasLine("racetrack.json could not be read: driving on an empty plane"),
              !GetParam().loaded);
    runner.Frames(60);
    EXPECT_GT(scene->m_car->m_body->GetPosition().y, 10.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TrackFile,
    ::testing::Values(
        TrackFileCase{"NotJson", "this is not a scene", "Failed to parse racetrack.json\n", false},
        TrackFileCase{"Truncated", "{ \"gravity\" : 0, \"body\" : [ {", "Failed to parse racetrack.json\n",
                      false},
        // A world without barrels or water, and with gravity the scene switches off.
        TrackFileCase{"NoNames",
                      "{ \"gravity\" : { \"x\" : 0, \"y\" : -10 }, \"autoClearForces\" : true,"
                      " \"body\" : [ { \"type\" : 0, \"name\" : \"rock\", \"fixture\" : [ {"
                      " \"circle\" : { \"radius\" : 2, \"center\" : { \"x\" : 30, \"y\" : 0 } } } ] } ] }",
                      "", true}),
    [](const ::testing::TestParamInfo<TrackFileCase>& info) { return std::string(info.param.name); });

// The trajectories scene against the physics it predicts: real flights at
// 60 Hz are compared with the drawn path, its cut and its height line.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scenes/kovrel_Trajectories.h"
#include "tests/TestSupport.h"

namespace {

const float kDeg = b2_pi / 180.0f;

// The vertices of the dashed path in drawing order (two per dash).
std::vector<b2Vec2> pathVertices(const DrawRecorder& rec) {
    // Yellow is what marks the path, so any other segment in that colour would be mixed in. Index
    // n in the result is the predicted position after n steps, which the flight tests rely on.
    std::vector<b2Vec2> v;
    for (const auto& s : rec.shapes) {
        if (s.kind == DrawRecorder::Kind::Segment && sameColor(s.color, b2Color(1, 1, 0))) {
            v.push_back(rec.Vertex(s, 0));
            v.push_back(rec.Vertex(s, 1));
        }
    }
    return v;
}

// Gives the points in drawing order. The tests use it with cyan, the colour of the marker where
// the path is cut.
std::vector<b2Vec2> pointsOfColor(const DrawRecorder& rec, float r, float g, float b) {
    std::vector<b2Vec2> v;
    for (const auto& s : rec.shapes) {
        if (s.kind == DrawRecorder::Kind::Point && sameColor(s.color, b2Color(r, g, b))) {
            v.push_back(rec.Vertex(s, 0));
        }
    }
    return v;
}

// The height of the half-transparent white line across the room.
bool heightLine(const DrawRecorder& rec, float* y) {
    // The ends at -20 and 20 tell this line from other segments in the same colour. Both numbers
    // are exact in a float, so comparing with == works. The output is written only when the line
    // is found.
    for (const auto& s : rec.shapes) {
        if (s.kind == DrawRecorder::Kind::Segment && sameColor(s.color, b2Color(1, 1, 1, 0.5f)) &&
            rec.Vertex(s, 0).x == -20.0f && rec.Vertex(s, 1).x == 20.0f) {
            *y = rec.Vertex(s, 0).y;
            return true;
        }
    }
    return false;
}

// The far end of the computer's red-to-green velocity line from (15, 5).
bool computerLineEnd(const DrawRecorder& rec, b2Vec2* end) {
    // Both colours and the exact start are needed to pick this line out. If it is not found, end
    // keeps its old value.
    for (const auto& s : rec.shapes) {
        if (s.kind == DrawRecorder::Kind::Segment && sameColor(s.color, b2Color(1, 0, 0)) &&
            sameColor(s.color2, b2Color(0, 1, 0)) && rec.Vertex(s, 0) == b2Vec2(15.0f, 5.0f)) {
            *end = rec.Vertex(s, 1);
            return true;
        }
    }
    return false;
}

// Box2D lists a contact as soon as two bounding boxes overlap, so IsTouching is needed to tell a
// real touch from a near miss. The other body is the first touching one in the list, and it is
// left unset when the result is false.
bool touchingAnything(b2Body* body, b2Body** other = nullptr) {
    for (b2ContactEdge* ce = body->GetContactList(); ce; ce = ce->next) {
        if (ce->contact->IsTouching()) {
            if (other) {
                *other = ce->other;
            }
            return true;
        }
    }
    return false;
}

class Trajectories : public ::testing::Test {
protected:
    // Also called by hand in the middle of a test to start over with a new scene. Pointers to
    // bodies of the previous scene must not be used after that.
    void SetUp() override { scene = runner.Make<kovrel_Trajectories>(); }

    // The angle is in radians. The spin is cleared so that the launcher does not turn away from
    // the angle during the next frame. The launch point lies 3 from the centre given here, so
    // angle 0 puts it at (-12, 5).
    void AimLauncher(float angle, float speed) {
        scene->m_launcherBody->SetTransform(b2Vec2(-15.0f, 5.0f), angle);
        scene->m_launcherBody->SetAngularVelocity(0.0f);
        scene->m_launchSpeed = speed;
    }

    // Stands in for a mouse click by setting the pointer first, because the key sends the target
    // to wherever the pointer is at that moment.
    void MoveTarget(const b2Vec2& p) {
        scene->m_pointer = p;
        scene->Keyboard('m');
    }

    SceneRunner runner;
    kovrel_Trajectories* scene = nullptr;
};

TEST_F(Trajectories, LevelPathStartsAtTheLaunchPointAndIsCutAtTheFloor) {
    runner.Frame();
    const std::vector<b2Vec2> path = pathVertices(runner.recorder);
    ASSERT_GE(path.size(), 4u);
    EXPECT_NEAR(path[0].x, -12.0f, 1e-5f);
    EXPECT_NEAR(path[0].y, 5.0f, 1e-5f);
    EXPECT_GT(path[1].x, path[0].x);

    // A parabola: one step of 1/6 to the right each, and the height falls by
    // gravity's 10/3600 more with every step.
    const float stepDrop = 10.0f / 3600.0f;
    // Box2D changes the velocity before it moves the body, so step k falls k times stepDrop and n
    // steps add up to (n * n + n) / 2 of them. After 2 steps the drop is 3 * 10 / 3600, about
    // 0.0083.
    for (size_t n = 0; n + 1 < path.size(); ++n) {
        EXPECT_NEAR(path[n + 1].x - path[n].x, 10.0f / 60.0f, 1e-4f) << n;
        const float fn = static_cast<float>(n);
        EXPECT_NEAR(path[n].y, 5.0f - 0.5f * (fn * fn + fn) * stepDrop, 1e-4f) << n;
    }

    // The floor's top face is at y = 1: 4 below the launch point, reached
    // after n steps with (n * n + n) / 2 * 10 / 3600 = 4.
    const std::vector<b2Vec2> hits = pointsOfColor(runner.recorder, 0, 1, 1);
    ASSERT_EQ(hits.size(), 1u);
    // This is the positive root of n * n + n = 2 * 4 / stepDrop. With 4 / stepDrop = 1440 it gives
    // n of about 53.17, so the path is cut near x = -3.14.
    const float n = 0.5f * (-1.0f + std::sqrt(1.0f + 8.0f * 4.0f / stepDrop));
    EXPECT_NEAR(hits[0].y, 1.0f, 1e-3f);
    EXPECT_NEAR(hits[0].x, -12.0f + n * 10.0f / 60.0f, 0.01f);
    EXPECT_TRUE(runner.recorder.pointSmoothing);
}

TEST_F(Trajectories, PathThatMeetsNothingIsDrawnInFull) {
    // The fixtures are collected first because destroying one unlinks it from the list and frees
    // it, which would break a loop that is still walking that list.
    std::vector<b2Fixture*> room;
    for (b2Fixture* f = scene->m_originBody->GetFixtureList(); f; f = f->GetNext()) {
        room.push_back(f);
    }
    for (b2Fixture* f : room) {
        scene->m_originBody->DestroyFixture(f);
    }
    runner.Frame();
    // With nothing to cut it, the path has its full 150 dashes of two vertices each.
    EXPECT_EQ(pathVertices(runner.recorder).size(), 300u);
    EXPECT_TRUE(pointsOfColor(runner.recorder, 0, 1, 1).empty());
}

// The angle is in degrees and is converted with kDeg where it is used.
struct Launch {
    float angleDeg;
    float speed;
};

class TrajectoriesFlight : public Trajectories, public ::testing::WithParamInterface<Launch> {};

TEST_P(TrajectoriesFlight, ProjectileStaysOnThePredictedPointsUntilItHitsSomething) {
    AimLauncher(GetParam().angleDeg * kDeg, GetParam().speed);
    runner.Frame();
    // The path is read before the launch, so it is a true prediction. Index 0 is the launch point,
    // and frame n of the flight is compared with index n.
    const std::vector<b2Vec2> path = pathVertices(runner.recorder);

    scene->Keyboard('q');
    int compared = 0;
    for (size_t n = 1; n < path.size(); ++n) {
        runner.Frame();
        // Checked before the comparison, because a collision changes the flight in a way the path
        // does not predict.
        if (touchingAnything(scene->m_projectileBody)) {
            break;
        }
        const b2Vec2 p = scene->m_projectileBody->GetPosition();
        EXPECT_NEAR(p.x, path[n].x, 2e-3f) << "step " << n;
        EXPECT_NEAR(p.y, path[n].y, 2e-3f) << "step " << n;
        ++compared;
    }
    // Makes sure that a flight which ends at once does not pass with hardly a point compared.
    EXPECT_GE(compared, 20);
}

TEST_P(TrajectoriesFlight, HeightLineIsTheHighestPointOfTheRealFlight) {
    AimLauncher(GetParam().angleDeg * kDeg, GetParam().speed);
    runner.Frame();
    float line = 0.0f;
    ASSERT_TRUE(heightLine(runner.recorder, &line));

    const float startY = scene->LaunchPoint().y;
    scene->Keyboard('q');
    // Starting from the launch position makes the result right for a downward launch too, where no
    // later position is higher.
    float highest = scene->m_projectileBody->GetPosition().y;
    for (int n = 0; n < 300 && !touchingAnything(scene->m_projectileBody); ++n) {
        runner.Frame();
        highest = std::max(highest, scene->m_projectileBody->GetPosition().y);
    }
    EXPECT_NEAR(line, highest, 2e-3f);
    // Continuous motion tops out at v*v / 2g above the start; stepping
    // loses a little of that, never more than one step's rise.
    const float vy = GetParam().speed * std::sin(GetParam().angleDeg * kDeg);
    // For 60 degrees at 14 the upward speed is about 12.12, so the ideal rise is 147 / 20 = 7.35.
    // The line may lie up to 12.12 / 60, about 0.2, below that.
    if (vy > 0.0f) {
        EXPECT_LE(line, startY + vy * vy / 20.0f + 1e-3f);
        EXPECT_GE(line, startY + vy * vy / 20.0f - vy / 60.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Launches, TrajectoriesFlight,
                         ::testing::Values(Launch{0.0f, 10.0f}, Launch{30.0f, 10.0f}, Launch{60.0f, 14.0f},
                                           Launch{85.0f, 12.0f}, Launch{-20.0f, 10.0f}));

TEST_F(Trajectories, DownwardOrLevelLaunchPutsTheHeightLineAtTheLaunchHeight) {
    for (float deg : {-30.0f, -89.0f, -150.0f, 0.0f, 180.0f}) {
        AimLauncher(deg * kDeg, 10.0f);
        runner.Frame();
        float line = 0.0f;
        ASSERT_TRUE(heightLine(runner.recorder, &line));
        // The launch point is 3 from the launcher's centre at height 5, so -30 degrees gives 5 -
        // 1.5 = 3.5.
        EXPECT_NEAR(line, 5.0f + 3.0f * std::sin(deg * kDeg), 1e-4f) << deg;
    }
}

TEST_F(Trajectories, OnlyTheOwnProjectileIsIgnoredByThePath) {
    enum Which { kOwnProjectile, kComputerProjectile, kTarget };
    struct Case {
        const char* name;
        Which which;
        bool cuts;
    };
    const Case cases[] = {
        {"own projectile", kOwnProjectile, false},
        {"computer projectile", kComputerProjectile, true},
        {"target marker", kTarget, true},
    };
    for (const Case& c : cases) {
        // Builds a new scene for each case, so that a body moved onto the path earlier cannot cut
        // it again.
        SetUp();
        runner.Frame();
        // The position after 20 steps: x = -12 + 20 / 6, about -8.67, and y = 5 - 210 * 10 / 3600,
        // about 4.42.
        const b2Vec2 onPath = pathVertices(runner.recorder)[20];
        if (c.which == kTarget) {
            // The marker's top is a notch: its solid part lies below its
            // origin.
            MoveTarget(onPath + b2Vec2(0.0f, 0.3f));
        } else {
            // In flight, so the scene leaves it where it is put.
            b2Body* body =
                c.which == kOwnProjectile ? scene->m_projectileBody : scene->m_computerProjectileBody;
            // The launch has to come first, since it sets the body's position and velocity itself.
            // Without gravity or speed the body then stays on the path through the next frame.
            scene->Keyboard(c.which == kOwnProjectile ? 'q' : 'd');
            body->SetGravityScale(0.0f);
            body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
            body->SetTransform(onPath, 0.0f);
        }
        runner.Frame();
        const std::vector<b2Vec2> hits = pointsOfColor(runner.recorder, 0, 1, 1);
        ASSERT_EQ(hits.size(), 1u) << c.name;
        if (c.cuts) {
            EXPECT_LT(b2Distance(hits[0], onPath), 0.8f) << c.name;
            // The floor is some 53 steps away, so fewer than 24 vertices shows that the path ended
            // near step 20.
            EXPECT_LT(pathVertices(runner.recorder).size(), 24u) << c.name;
        } else {
            EXPECT_NEAR(hits[0].y, 1.0f, 1e-3f) << c.name;
        }
    }
}

TEST_F(Trajectories, PathFallingBackOntoTheLauncherIsCutThere) {
    AimLauncher(100.0f * kDeg, 5.0f);
    runner.Frame();
    const std::vector<b2Vec2> hits = pointsOfColor(runner.recorder, 0, 1, 1);
    ASSERT_EQ(hits.size(), 1u);
    // The hit lies on the launcher's rim, 2 from its centre, while the path starts 3 from it.
    EXPECT_NEAR(b2Distance(hits[0], b2Vec2(-15.0f, 5.0f)), 2.0f, 1e-3f);
}

TEST_F(Trajectories, RelaunchWhileInFlightStartsAgainFromTheLaunchPoint) {
    AimLauncher(45.0f * kDeg, 10.0f);
    runner.Frame();
    scene->Keyboard('q');
    runner.Frames(20);
    scene->Keyboard('q');
    // Read before another frame runs, so position and velocity are exactly what the key has set.
    const b2Vec2 p = scene->m_projectileBody->GetPosition();
    EXPECT_NEAR(p.x, scene->LaunchPoint().x, 1e-5f);
    EXPECT_NEAR(p.y, scene->LaunchPoint().y, 1e-5f);
    const b2Vec2 v = scene->m_projectileBody->GetLinearVelocity();
    EXPECT_NEAR(v.x, 10.0f * std::cos(45.0f * kDeg), 1e-3f);
    EXPECT_NEAR(v.y, 10.0f * std::sin(45.0f * kDeg), 1e-3f);

    // Reset: parked again, it stays by the launch point.
    scene->Keyboard('w');
    runner.Frames(5);
    // The allowance is the distance covered in one step at speed 10, about 0.167.
    EXPECT_LT(b2Distance(scene->m_projectileBody->GetPosition(), scene->LaunchPoint()),
              10.0f / 60.0f + 1e-3f);
    EXPECT_FALSE(scene->m_launched);
}

TEST_F(Trajectories, SpeedKeysScaleTheLaunchSpeed) {
    scene->Keyboard('a');
    EXPECT_FLOAT_EQ(scene->m_launchSpeed, 10.0f * 1.02f);
    scene->Keyboard('s');
    scene->Keyboard('s');
    // Both keys multiply, so one press each way does not cancel out: 10 * 1.02 * 0.98 is 9.996.
    EXPECT_FLOAT_EQ(scene->m_launchSpeed, 10.0f * 1.02f * 0.98f * 0.98f);
}

TEST_F(Trajectories, MBeforeAnyClickKeepsTheTargetWhereItIs) {
    scene->Keyboard('m');
    EXPECT_EQ(scene->m_targetBody->GetPosition(), b2Vec2(11.0f, 22.0f));
}

class TrajectoriesComputer : public Trajectories, public ::testing::WithParamInterface<b2Vec2> {};

TEST_P(TrajectoriesComputer, ProjectilePeaksJustAboveTheTargetOnTheLauncherSide) {
    const b2Vec2 target = GetParam();
    MoveTarget(target);
    runner.Frame();
    b2Vec2 lineEnd;
    ASSERT_TRUE(computerLineEnd(runner.recorder, &lineEnd));

    scene->Keyboard('d');
    b2Body* ball = scene->m_computerProjectileBody;
    // Taken before any frame runs, because gravity would already have changed the upward speed
    // after one step.
    const b2Vec2 v0 = ball->GetLinearVelocity();
    // The drawn line is a tenth of the launch velocity.
    EXPECT_NEAR(lineEnd.x, 15.0f + 0.1f * v0.x, 1e-3f);
    EXPECT_NEAR(lineEnd.y, 5.0f + 0.1f * v0.y, 1e-3f);

    // The free arc: at its top the ball skims the marker's corner within
    // the contact margin, and a touch would push it.
    scene->m_targetBody->SetEnabled(false);
    b2Vec2 highest = ball->GetPosition();
    for (int n = 0; n < 600; ++n) {
        runner.Frame();
        // Ends the flight at the first touch, so that a bounce cannot count as the highest point.
        if (touchingAnything(ball)) {
            break;
        }
        if (ball->GetPosition().y > highest.y) {
            highest = ball->GetPosition();
        }
    }
    // The aim is a quarter unit towards the launcher at x = 15: a target at 18 is aimed at 17.75,
    // one at 11 at 11.25.
    const float aimX = target.x > 15.0f ? target.x - 0.25f : target.x + 0.25f;
    EXPECT_NEAR(highest.y, target.y + 0.26f, 2e-3f);
    // Positions exist once per step, so the highest one may be up to a step's sideways travel away
    // from the true peak.
    EXPECT_NEAR(highest.x, aimX, std::fabs(v0.x) / 60.0f + 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Targets, TrajectoriesComputer,
                         ::testing::Values(b2Vec2(11.0f, 22.0f), b2Vec2(-10.0f, 28.0f), b2Vec2(18.0f, 12.0f),
                                           b2Vec2(8.0f, 9.0f)));

class TrajectoriesLowTarget : public Trajectories, public ::testing::WithParamInterface<b2Vec2> {};

TEST_P(TrajectoriesLowTarget, ComputerLobsOntoATargetAtOrBelowItsLaunchHeight) {
    const b2Vec2 target = GetParam();
    MoveTarget(target);
    runner.Frame();
    b2Vec2 lineEnd;
    ASSERT_TRUE(computerLineEnd(runner.recorder, &lineEnd));

    scene->Keyboard('d');
    b2Body* ball = scene->m_computerProjectileBody;
    const b2Vec2 v0 = ball->GetLinearVelocity();
    EXPECT_NEAR(lineEnd.x, 15.0f + 0.1f * v0.x, 1e-3f);
    EXPECT_NEAR(lineEnd.y, 5.0f + 0.1f * v0.y, 1e-3f);
    // Towards the target, at a speed Box2D can fly.
    EXPECT_GT(v0.x * (target.x - 15.0f), 0.0f);
    // This also fails if the computed speed is not a number, since such a comparison is false.
    EXPECT_LT(v0.Length(), kovrel_Trajectories::kMaxLaunchSpeed);

    b2Body* touched = nullptr;
    // If nothing is hit within 600 frames, touched stays null and the check below fails. It fails
    // too when a wall or the floor is touched before the target.
    for (int n = 0; n < 600 && !touchingAnything(ball, &touched); ++n) {
        runner.Frame();
    }
    EXPECT_EQ(touched, scene->m_targetBody);
}

// At 4.74 the target plus the 0.26 clearance of the peak test comes to 5, the very height the ball
// starts from.
INSTANTIATE_TEST_SUITE_P(Targets, TrajectoriesLowTarget,
                         ::testing::Values(b2Vec2(5.0f, 3.0f), b2Vec2(-8.0f, 2.0f), b2Vec2(18.0f, 2.0f),
                                           b2Vec2(11.0f, 4.74f), b2Vec2(14.0f, 4.0f)));

TEST_F(Trajectories, HelpTextLines) {
    runner.Frame();
    const char* lines[] = {
        "Rotate the circle on the left to change launch direction",
        "Use a/s to change the launch speed",
        "Use q/w to launch and reset the projectile",
        "Use d/f to launch and reset the computer controlled projectile",
        "Hold down m and use the left mouse button to move the computer's target",
    };
    // Lines are 15 pixels apart, and the jump from 60 to 90 leaves one row empty before the
    // computer's keys.
    const int ys[] = {30, 45, 60, 90, 105};
    for (int i = 0; i < 5; ++i) {
        const DrawRecorder::Text* t = runner.recorder.FindLine(lines[i]);
        ASSERT_NE(t, nullptr) << lines[i];
        EXPECT_EQ(t->x, 5);
        EXPECT_EQ(t->y, ys[i]) << lines[i];
    }

    // The framework's own lines come first.
    runner.settings.pause = 1;
    // The pause line takes the row at 30, so the help text has to move down one row to 45.
    runner.Frame();
    EXPECT_EQ(runner.recorder.FindLine("****PAUSED****")->y, 30);
    EXPECT_EQ(runner.recorder.FindLine(lines[0])->y, 45);
}

}  // namespace

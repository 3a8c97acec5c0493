// The conveyor belts scene: boxes ride the belts by contact tangent speed;
// the circle and the trapezoid drive on their own undersides.
#include <gtest/gtest.h>

#include <cmath>

#include "b2compat/B2Compat.h"
#include "scenes/kovrel_Conveyors.h"
#include "tests/TestSupport.h"

namespace {

// Picks boxes by traits alone: a dynamic body whose first fixture is a polygon of density exactly
// 3. Another scene body with those traits would be counted too and break the count of 25.
std::vector<b2Body*> boxes(b2World* world) {
    std::vector<b2Body*> out;
    for (b2Body* b : worldBodies(world)) {
        const b2Fixture* f = b->GetFixtureList();
        if (b->GetType() == b2_dynamicBody && f && f->GetShape()->GetType() == b2Shape::e_polygon &&
            f->GetDensity() == 3.0f) {
            out.push_back(b);
        }
    }
    return out;
}

// GoogleTest builds a new fixture for each TEST_F, so keys held and frames run in one test never
// reach the next. The fixture doesn't delete the scene pointer it gets from the runner.
class ConveyorsTest : public ::testing::Test {
protected:
    void SetUp() override { scene = runner.Make<kovrel_Conveyors>(); }
    SceneRunner runner;
    kovrel_Conveyors* scene = nullptr;
};

}  // namespace

TEST_F(ConveyorsTest, BoxesRideUpperBeltRightThenLowerBeltLeftThenDropToTheFloor) {
    const std::vector<b2Body*> all = boxes(scene->m_world);
    ASSERT_EQ(all.size(), 25u);
    // Follow each box: seen riding the upper belt (y > 29) far right, then
    // the lower belt (19 < y < 25), then on the floor (y < 5) left of the
    // lower belt's left end.
    std::vector<int> stage(all.size(), 0);
    std::vector<float> maxUpperX(all.size(), -100.0f);
    for (int frame = 0; frame < 60 * 60; ++frame) {
        runner.Frame();
        for (size_t i = 0; i < all.size(); ++i) {
            const b2Vec2 p = all[i]->GetPosition();
            // The else-if chain moves a box at most one stage per frame and only in order, so a
            // box that drops to the floor without riding the lower belt stays at stage 1.
            if (stage[i] == 0 && p.y > 29.0f && p.y < 32.0f) {
                maxUpperX[i] = std::max(maxUpperX[i], p.x);
                if (p.x > 8.0f)
                    stage[i] = 1;
            } else if (stage[i] == 1 && p.y > 19.0f && p.y < 22.5f && all[i]->GetLinearVelocity().x < -1.0f) {
                // Reached only when moving left faster than 1, so a box merely falling through
                // this height band doesn't count as carried.
                stage[i] = 2;
            } else if (stage[i] == 2 && p.y < 7.0f && p.x < -9.0f) {
                stage[i] = 3;
            }
        }
    }
    int finished = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        finished += stage[i] == 3 ? 1 : 0;
    }
    EXPECT_EQ(finished, 25) << "boxes that went round";
}

TEST_F(ConveyorsTest, UpperBeltCarriesAtItsSpeed) {
    runner.Frames(240);
    // Some box on the upper belt moves right at about the belt speed of 6.
    float fastest = 0.0f;
    for (b2Body* b : boxes(scene->m_world)) {
        if (b->GetPosition().y > 29.0f)
            fastest = std::max(fastest, b->GetLinearVelocity().x);
    }
    // Accepts 5.4 to 6.6. With no box above y = 29, fastest stays 0 and this fails.
    EXPECT_NEAR(fastest, 6.0f, 0.6f);
}

TEST_F(ConveyorsTest, CircleDrivesAlongTheFloorWithoutTurning) {
    b2Body* circle = scene->m_circleBody;
    runner.Frames(120);  // settle on the floor
    // Taken after settling, so sideways drift during the fall isn't counted as driving.
    const float x0 = circle->GetPosition().x;
    // Up to speed within a second, well before it reaches the trapezoid.
    scene->Keyboard('e');
    runner.Frames(50);
    EXPECT_NEAR(circle->GetLinearVelocity().x, 5.0f, 0.05f);
    EXPECT_GT(circle->GetPosition().x, x0 + 2.0f);
    // A rolling circle would have built up an angle over the distance driven; zero means only the
    // contact surface moved it.
    EXPECT_FLOAT_EQ(circle->GetAngle(), 0.0f);
    scene->KeyboardUp('e');
    runner.Frames(60);
    EXPECT_NEAR(circle->GetLinearVelocity().x, 0.0f, 0.05f);

    scene->Keyboard('q');
    runner.Frames(60);
    EXPECT_NEAR(circle->GetLinearVelocity().x, -5.0f, 0.05f);
    EXPECT_FLOAT_EQ(circle->GetAngle(), 0.0f);
    scene->KeyboardUp('q');
}

// No frame runs here: the key handlers set the surface speed directly. The last press wins, and q
// then e gives 5, yet releasing q gives 0 with e still down.
TEST_F(ConveyorsTest, ReleasingEitherKeyOfAPairStopsTheSurface) {
    scene->Keyboard('q');
    scene->Keyboard('e');
    EXPECT_EQ(scene->m_circleSurface.speed, 5.0f);
    scene->KeyboardUp('q');
    EXPECT_EQ(scene->m_circleSurface.speed, 0.0f);
    scene->Keyboard('a');
    EXPECT_EQ(scene->m_polygonSurface.speed, -5.0f);
    // d was never pressed, but its release still clears the -5 that a set.
    scene->KeyboardUp('d');
    EXPECT_EQ(scene->m_polygonSurface.speed, 0.0f);
}

TEST_F(ConveyorsTest, JumpAddsTheImpulseEachPressEvenInTheAir) {
    b2Body* circle = scene->m_circleBody;
    runner.Frames(120);
    const float mass = circle->GetMass();
    const float vy = circle->GetLinearVelocity().y;
    scene->Keyboard('w');
    // Checked before any step, so gravity has no part: the change is exactly impulse over mass,
    // 150 / mass.
    EXPECT_NEAR(circle->GetLinearVelocity().y, vy + 150.0f / mass, 1e-3f);
    runner.Frame();
    // Read again because the step has changed the velocity since the first press.
    const float vy2 = circle->GetLinearVelocity().y;
    scene->Keyboard('w');
    EXPECT_NEAR(circle->GetLinearVelocity().y, vy2 + 150.0f / mass, 1e-3f);
    EXPECT_FLOAT_EQ(circle->GetAngularVelocity(), 0.0f);
}

TEST_F(ConveyorsTest, TrapezoidDrivesOnItsUndersideOnlyUntilTipped) {
    b2Body* trapezoid = nullptr;
    for (b2Body* b : worldBodies(scene->m_world)) {
        const b2Fixture* f = b->GetFixtureList();
        // Recognises the trapezoid by its first fixture's user pointer, which must be the address
        // of this scene's polygon surface.
        if (f && userPointer<ConveyorSurface>(f) == &scene->m_polygonSurface)
            trapezoid = b;
    }
    ASSERT_NE(trapezoid, nullptr);
    runner.Frames(120);
    scene->Keyboard('d');
    runner.Frames(60);
    EXPECT_NEAR(trapezoid->GetLinearVelocity().x, 5.0f, 0.3f);
    scene->KeyboardUp('d');
    runner.Frames(60);

    // Tip it onto its top: its own underside no longer touches anything.
    trapezoid->SetTransform(trapezoid->GetPosition() + b2Vec2(0.0f, 1.0f), b2_pi);
    runner.Frames(120);
    const float x0 = trapezoid->GetPosition().x;
    scene->Keyboard('d');
    runner.Frames(60);
    // Position is checked as well as velocity, since a body that moved and then stopped would pass
    // on velocity alone.
    EXPECT_NEAR(trapezoid->GetPosition().x, x0, 0.05f);
    EXPECT_NEAR(trapezoid->GetLinearVelocity().x, 0.0f, 0.05f);
}

TEST_F(ConveyorsTest, PrintsItsHelpLineFirstAndRecordsNoContactPoints) {
    // Switched on so that the zero counts below can't come from the setting being off.
    runner.settings.drawContactPoints = 1;
    runner.Frames(120);
    const std::vector<std::string> lines = runner.recorder.Lines();
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Use q/w/e to control circle, a/d to control polygon");
    EXPECT_EQ(runner.recorder.FindLine(lines[0])->y, 30);
    EXPECT_EQ(scene->m_contactCount, 0);
    EXPECT_EQ(runner.recorder.Count(DrawRecorder::Kind::Point), 0);
}

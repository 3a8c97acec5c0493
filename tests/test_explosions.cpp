// The explosions scene: its room, the blast centre, the three blast methods
// and their pictures, the pause after a blast and the particle trails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "scenes/TestEntries.h"
#include "scenes/kovrel_Explosions.h"
#include "tests/SceneFixtures.h"
#include "tests/ShellFixture.h"
#include "tests/TestSupport.h"

namespace {

// Drives the explosions scene without a window and checks its room, its help text, its three blast
// methods and what it draws. Keys go straight to the scene: a proximity or raycast blast changes
// velocities during the key press itself, while a particle blast creates bodies that need frames
// to travel and hit. Most blast tests therefore move the centre to an empty spot, press b and read
// momentum before running a frame, so gravity and contacts have no part in the numbers. Picture
// tests run a frame and search what the recorder captured. The impulse rule is also checked in
// small worlds of its own, and the options that outlast a scene are checked through the shell.
const b2Color kYellow(1.0f, 1.0f, 0.0f, 0.5f);

// The circle sits on the body's origin, so the centre of mass is exactly p and a push through it
// causes no spin. The world owns the body and puts it at the head of its list, which shifts the
// list positions of the room's own bodies; look those up before adding circles.
b2Body* addCircle(b2World* world, const b2Vec2& p, float radius = 0.25f) {
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position = p;
    b2Body* body = world->CreateBody(&bd);
    b2CircleShape circle;
    circle.m_radius = radius;
    body->CreateFixture(&circle, 1.0f);
    return body;
}

class ExplosionsTest : public ExplosionsFixture {
protected:
    // Moves the blast centre to a spot of the room with nothing else
    // within blast range.
    b2Vec2 IsolateCentre(const b2Vec2& c) {
        scene->m_centerBody->SetTransform(c, 0.0f);
        // Handing the argument back lets a test move the centre and name its position in one
        // statement.
        return c;
    }
    // Sends the characters one after another with no frame in between, so their effects add up
    // before the next step is simulated or drawn.
    void Press(const char* keys) {
        for (const char* k = keys; *k; ++k)
            scene->Keyboard(static_cast<unsigned char>(*k));
    }
    // Returns a count rather than a yes or no, so that a point drawn twice fails a test that
    // expects one. Size must match exactly; the position may differ by less than 1e-5.
    int Points(const b2Vec2& at, float size, const b2Color& color) const {
        int n = 0;
        for (const DrawRecorder::Shape& s : runner.recorder.shapes) {
            if (s.kind == DrawRecorder::Kind::Point && s.size == size && sameColor(s.color, color) &&
                b2Distance(runner.recorder.Vertex(s, 0), at) < 1e-5f) {
                ++n;
            }
        }
        return n;
    }
};

}  // namespace

TEST_F(ExplosionsTest, IsRowZeroOfTheSceneTable) {
    EXPECT_STREQ(g_testEntries[0].name, "Explosions");
    ::Test* t = g_testEntries[0].factory();
    // The cast gives null if row zero builds some other scene. The factory hands over ownership,
    // so the test deletes the object through its base class.
    EXPECT_NE(dynamic_cast<kovrel_Explosions*>(t), nullptr);
    delete t;
}

TEST_F(ExplosionsTest, BuildsThirtyFiveBodiesAndFourteenJointsInOrder) {
    // Box2D links a new body in at the head of its list. With 36 entries, entry 0 is body 34,
    // entry 1 is body 33, entry 34 is body 0 and entry 35 is the origin body.
    const std::vector<b2Body*> list = worldBodies(scene->m_world);
    ASSERT_EQ(list.size(), 36u);  // and the framework's origin body, made first
    // Body i of the room is list entry 34 - i: the list runs newest first.
    struct Row {
        int body;
        b2Vec2 position;
        float angle;
        b2Shape::Type shape;
        float density;
        float damping;
    };
    const Row rows[] = {
        {0, b2Vec2(20.3491f, 2.02277f), 0.0f, b2Shape::e_polygon, 1.0f, 0.0f},
        {7, b2Vec2(-7.5f, 10.9726f), 0.0f, b2Shape::e_polygon, 1.0f, 0.0f},
        {8, b2Vec2(-4.40881f, 1.25411f), 0.0f, b2Shape::e_circle, 1.0f, 0.0f},
        {9, b2Vec2(2.10514f, -1.23863f), -1.5708f, b2Shape::e_polygon, 5.0f, 0.25f},
        {16, b2Vec2(4.84006f, 7.675f), 0.0f, b2Shape::e_polygon, 5.0f, 0.25f},
        {32, b2Vec2(-4.0f, 5.65987f), 0.0f, b2Shape::e_polygon, 1.0f, 0.0f},
        {33, b2Vec2(0.0f, 20.0f), 0.0f, b2Shape::e_circle, 1.0f, 0.0f},
    };
    for (const Row& r : rows) {
        // Body 7, for example, is list entry 27. Creating one more body in the room, or reordering
        // two, shifts these lookups.
        const b2Body* b = list[34 - r.body];
        EXPECT_EQ(b->GetType(), b2_dynamicBody) << r.body;
        // Exact comparison works only before the world has been stepped, as a simulated frame
        // would let bodies move.
        EXPECT_EQ(b->GetPosition(), r.position) << r.body;
        EXPECT_FLOAT_EQ(b->GetAngle(), r.angle) << r.body;
        EXPECT_EQ(b->GetFixtureList()->GetType(), r.shape) << r.body;
        EXPECT_FLOAT_EQ(b->GetFixtureList()->GetDensity(), r.density) << r.body;
        EXPECT_FLOAT_EQ(b->GetLinearDamping(), r.damping) << r.body;
    }
    // The room itself is created last, as body 34, and is therefore at the head of the list.
    const b2Body* ground = list[0];
    EXPECT_EQ(ground->GetType(), b2_staticBody);
    int parts = 0;
    // Box2D chains a body's fixtures in a linked list, so counting the 13 parts means walking it
    // to the null at its end.
    for (const b2Fixture* f = ground->GetFixtureList(); f; f = f->GetNext())
        ++parts;
    EXPECT_EQ(parts, 13);

    // Joints, newest first in the list: creation order R R D D R then nine D.
    std::vector<b2JointType> types;
    // The joint list also runs newest first; inserting at the front turns it back into creation
    // order.
    for (b2Joint* j = scene->m_world->GetJointList(); j; j = j->GetNext())
        types.insert(types.begin(), j->GetType());
    ASSERT_EQ(types.size(), 14u);
    for (int i = 0; i < 14; ++i) {
        // Indices 0, 1 and 4 are the revolute joints of R R D D R; the other eleven are distance
        // joints.
        const bool revolute = i == 0 || i == 1 || i == 4;
        EXPECT_EQ(types[i], revolute ? e_revoluteJoint : e_distanceJoint) << i;
    }
}

TEST_F(ExplosionsTest, CentreIsTheSmallCircleNearestTheHeadOfTheBodyList) {
    const std::vector<b2Body*> list = worldBodies(scene->m_world);
    // Entry 1 is body 33, the circle made at (0, 20) just before the room body.
    EXPECT_EQ(scene->m_centerBody, list[1]);
    const b2Fixture* f = scene->m_centerBody->GetFixtureList();
    EXPECT_FLOAT_EQ(f->GetShape()->m_radius, 0.25f);
    // In Box2D, fixtures that share the same negative group index never collide with one another.
    EXPECT_EQ(f->GetFilterData().groupIndex, -1);
    EXPECT_FLOAT_EQ(f->GetFriction(), 0.5f);
    EXPECT_FLOAT_EQ(f->GetRestitution(), 0.25f);
}

TEST_F(ExplosionsTest, RoomHangsTogether) {
    // The chain, planks and pendants hang from the room and the stacks
    // stand: after five seconds nothing has fallen out of it, and the hanging
    // plank is still near its anchor.
    runner.Frames(300);
    // The limits are looser than the room needs for small swings, so settling is allowed but a
    // body that drops out or is flung sideways is caught.
    for (b2Body* b : worldBodies(scene->m_world)) {
        const b2Vec2 p = b->GetPosition();
        EXPECT_GT(p.y, -6.5f);
        EXPECT_LT(std::fabs(p.x), 30.0f);
    }
    // Entry 28 is body 6, the hanging plank.
    const b2Body* plank = worldBodies(scene->m_world)[34 - 6];
    EXPECT_NEAR(plank->GetPosition().x, 7.5f, 0.1f);
}

TEST_F(ExplosionsTest, PrintsItsFourLinesFirst) {
    runner.Frame();
    const std::vector<std::string> lines = runner.recorder.Lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Press a to change explosion type (current type: proximity)");
    EXPECT_EQ(lines[1], "Press b to go bang");
    EXPECT_EQ(lines[2], "Press s/w to change the number of rays (current number: 32)");
    EXPECT_EQ(lines[3], "Press q to toggle pausing after blast (currently: false)");
    // The lines are 15 apart starting at 30, that is 30, 45, 60 and 75. The next free line is at
    // 90, where the pause test below expects the pause text.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(runner.recorder.FindLine(lines[i])->y, 30 + 15 * i);
}

// The help line of the count names what is counted: rays, or particles.
TEST_F(ExplosionsTest, KeyACyclesTheThreeMethods) {
    struct Method {
        const char* name;
        const char* counted;
    };
    // The scene starts on proximity, so the first press gives raycast and the third comes back to
    // proximity. The fourth row shows that the cycle goes on after wrapping round.
    const Method methods[] = {
        {"raycast", "rays"}, {"particle", "particles"}, {"proximity", "rays"}, {"raycast", "rays"}};
    for (const Method& m : methods) {
        Press("a");
        runner.Frame();
        const std::vector<std::string> lines = runner.recorder.Lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], std::string("Press a to change explosion type (current type: ") + m.name + ")");
        EXPECT_EQ(lines[2],
                  std::string("Press s/w to change the number of ") + m.counted + " (current number: 32)");
    }
}

TEST_F(ExplosionsTest, RayCountClampsAtEightAndOneHundredTwentyEight) {
    struct Case {
        int start;
        char key;
        int presses;
        int expected;
    };
    // The rows cover one plain step each way, running into a limit and pressing while already on
    // it. From 9, five presses of s reach 8 on the first and stay there for the other four; from
    // 127, w reaches 128 in the same way.
    const Case cases[] = {{32, 's', 1, 31}, {32, 'w', 1, 33},   {9, 's', 5, 8},
                          {8, 's', 1, 8},   {127, 'w', 5, 128}, {128, 'w', 1, 128}};
    for (const Case& c : cases) {
        // Setting the start directly keeps the rows independent of the count the previous row left
        // behind.
        scene->setNumRays(c.start);
        for (int i = 0; i < c.presses; ++i)
            scene->Keyboard(static_cast<unsigned char>(c.key));
        EXPECT_EQ(scene->numRays(), c.expected) << c.start << c.key;
        runner.Frame();
        EXPECT_TRUE(runner.recorder.HasLine(
            "Press s/w to change the number of rays (current number: " + std::to_string(c.expected) + ")"));
    }
}

// In the program the method, the number of rays and the pause switch
// outlast the scene: the shell hands them to the next explosions scene on
// r, on the panel's Restart and on coming back from another scene.
TEST(ExplosionsInTheShell, OptionsOutlastRestartsAndSwitches) {
    DrawRecorder recorder;
    // The output is set before the shell exists, so that the shell's scenes draw into the recorder
    // from their first frame. The recorder is declared first and so outlives the shell.
    DebugDraw::SetDefaultOutput(&recorder);
    HeadlessHost host;
    std::unique_ptr<Shell> shell(new Shell(host, g_testEntries));
    // Runs one pass of the shell's loop and returns what that pass printed, so a call also
    // advances the running scene. Clearing first keeps lines of earlier passes out of the result.
    auto helpLines = [&recorder, &shell] {
        recorder.Clear();
        shell->SimulationLoop();
        const std::vector<std::string> lines = recorder.Lines();
        // Taking the smaller of the line count and 4 keeps the end iterator within the vector when
        // fewer lines were printed; the comparison then fails instead of reading past the end.
        return std::vector<std::string>(lines.begin(), lines.begin() + std::min<size_t>(lines.size(), 4));
    };
    const std::vector<std::string> chosen = {
        "Press a to change explosion type (current type: raycast)",
        "Press b to go bang",
        "Press s/w to change the number of rays (current number: 37)",
        "Press q to toggle pausing after blast (currently: true)",
    };
    // One a moves from proximity to raycast, q switches pausing on and five presses of w raise the
    // count from 32 to 37, so all three options differ from their defaults.
    for (const char key : std::string("aqwwwww"))
        shell->Keyboard(static_cast<unsigned char>(key));
    EXPECT_EQ(helpLines(), chosen);

    // The scene must have taken a step first, otherwise the count of 0 after r would not prove
    // that the scene was replaced.
    ASSERT_EQ(shell->scene()->m_steps, 1);
    shell->Keyboard('r');
    EXPECT_EQ(shell->scene()->m_steps, 0) << "a new scene";
    EXPECT_EQ(helpLines(), chosen) << "after r";
    // Here a loop pass runs between the request and the check, whereas r has already replaced the
    // scene when the key handler returns.
    shell->RequestRestart();
    shell->SimulationLoop();
    EXPECT_EQ(helpLines(), chosen) << "after Restart";
    shell->Keyboard(']');
    shell->SimulationLoop();
    shell->Keyboard('[');
    shell->SimulationLoop();
    // Makes sure that the two bracket keys led back to row zero, since the help lines of another
    // scene would say nothing about the options.
    ASSERT_EQ(shell->table().index, 0);
    EXPECT_EQ(helpLines(), chosen) << "back from the next scene";

    // A new start of the program starts from the defaults.
    shell.reset();
    // The old shell is already gone at this point. A single reset with a new shell would construct
    // the second one while the first was still alive.
    shell.reset(new Shell(host, g_testEntries));
    EXPECT_EQ(helpLines()[0], "Press a to change explosion type (current type: proximity)");
    shell.reset();
    // The recorder is a local of this test, so the global pointer must be cleared before it goes
    // out of scope.
    DebugDraw::SetDefaultOutput(nullptr);
}

TEST_F(ExplosionsTest, PointSmoothingIsAskedForAndHarmlessWithoutAWindow) {
    EXPECT_TRUE(runner.recorder.pointSmoothing);
    DebugDraw::SetDefaultOutput(nullptr);
    ::Test* bare = kovrel_Explosions::Create();
    // No runner prepares this scene, so the test sets the first text line itself before stepping.
    bare->m_textY = 30;
    Settings settings;
    bare->Step(&settings);
    delete bare;
    // Puts the fixture's recorder back as the output once the bare scene has been deleted.
    DebugDraw::SetDefaultOutput(&runner.recorder);
}

// The impulse rule on one body: momentum gained equals the impulse,
// power / d^2 away from the centre, at most 500, none on the centre.
struct ImpulseCase {
    b2Vec2 offset;
    float power;
    float magnitude;
};

class BlastImpulse : public ::testing::TestWithParam<ImpulseCase> {};

TEST_P(BlastImpulse, GivesTheBodyThatMomentum) {
    const ImpulseCase c = GetParam();
    b2World world(b2Vec2(0.0f, -10.0f));
    const b2Vec2 centre(1.0f, 2.0f);
    b2Body* body = addCircle(&world, centre + c.offset);
    // A sleeping body has zero velocity, and a real impulse wakes it. This lets the last check
    // tell an impulse that was applied from one that was left out.
    body->SetAwake(false);
    // The point of application is the centre of mass, so there is no lever arm and the angular
    // velocity must stay exactly zero.
    applyBlastImpulse(body, centre, body->GetWorldCenter(), c.power);
    const b2Vec2 momentum = body->GetMass() * body->GetLinearVelocity();
    const float d = c.offset.Length();
    // Dividing the offset by its length gives the direction away from the centre; on the centre
    // there is no direction, and the test avoids dividing by zero.
    const b2Vec2 expected = d > 0.0f ? (c.magnitude / d) * c.offset : b2Vec2(0.0f, 0.0f);
    // The tolerance grows with the impulse: about 0.5 at the cap of 500, but 0.001 where nothing
    // is expected.
    EXPECT_NEAR(momentum.x, expected.x, 1e-3f * (1.0f + c.magnitude));
    EXPECT_NEAR(momentum.y, expected.y, 1e-3f * (1.0f + c.magnitude));
    EXPECT_EQ(body->GetAngularVelocity(), 0.0f);
    EXPECT_EQ(body->IsAwake(), c.magnitude > 0.0f);
}

// The offset of 1e-7 is lost when added to the centre's y of 2 in single precision, so that body
// lies exactly on the centre. At 1e-5 it survives and the cap applies. At 0.3, 50 / 0.09 is about
// 556 and is cut to 500, while at 0.5, 50 / 0.25 gives 200 uncut. The offset (3, 4) has length 5,
// so 50 / 25 gives 2.
INSTANTIATE_TEST_SUITE_P(Cases, BlastImpulse,
                         ::testing::Values(ImpulseCase{b2Vec2(0.0f, 0.0f), 50.0f, 0.0f},
                                           ImpulseCase{b2Vec2(0.0f, 1e-7f), 50.0f, 0.0f},
                                           ImpulseCase{b2Vec2(1e-5f, 0.0f), 50.0f, 500.0f},
                                           ImpulseCase{b2Vec2(0.3f, 0.0f), 50.0f, 500.0f},
                                           ImpulseCase{b2Vec2(0.0f, -0.5f), 50.0f, 200.0f},
                                           ImpulseCase{b2Vec2(3.0f, 4.0f), 50.0f, 2.0f},
                                           ImpulseCase{b2Vec2(-2.0f, 0.0f), 1000.0f, 250.0f}));

TEST(BlastImpulseOffCentre, AlsoTurnsTheBody) {
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* body = addCircle(&world, b2Vec2(2.0f, 0.0f), 0.5f);
    // Hit at the top of the circle, pushed along +x from a centre level with
    // that point: angular momentum r x J about the centre of mass.
    const b2Vec2 hit(2.0f, 0.5f);
    applyBlastImpulse(body, b2Vec2(0.0f, 0.5f), hit, 40.0f);  // J = 40 / 4 = 10 along +x
    EXPECT_NEAR(body->GetMass() * body->GetLinearVelocity().x, 10.0f, 1e-4f);
    // The cross product is 0 * 0 - 0.5 * 10 = -5, a clockwise turn. GetInertia is taken about the
    // body origin, which for this circle is also the centre of mass.
    EXPECT_NEAR(body->GetInertia() * body->GetAngularVelocity(),
                b2Cross(b2Vec2(0.0f, 0.5f), b2Vec2(10.0f, 0.0f)), 1e-4f);
}

TEST_F(ExplosionsTest, ProximityBlastPushesBodiesStrictlyInsideTheRadius) {
    const b2Vec2 c = IsolateCentre(b2Vec2(0.0f, 40.0f));
    struct Case {
        b2Vec2 offset;
        float magnitude;  // 50 / d^2 with the initial power
    };
    // At 0.2 the rule gives 50 / 0.04 = 1250, cut to 500. The last two offsets are both exactly 10
    // long, one along an axis and one from a 6-8-10 triangle, and get nothing because the radius
    // itself is excluded.
    const Case cases[] = {
        {b2Vec2(0.0f, 0.0f), 0.0f},
        {b2Vec2(0.2f, 0.0f), 500.0f},
        {b2Vec2(0.0f, 1.0f), 50.0f},
        {b2Vec2(-3.0f, 4.0f), 2.0f},
        {b2Vec2(0.0f, -9.9f), 50.0f / (9.9f * 9.9f)},
        {b2Vec2(10.0f, 0.0f), 0.0f},
        {b2Vec2(-6.0f, -8.0f), 0.0f},
    };
    std::vector<b2Body*> bodies;
    for (const Case& k : cases)
        bodies.push_back(addCircle(scene->m_world, c + k.offset));
    // One blast acts on all the circles at once. Some of them overlap each other and the centre
    // body, which does not matter because no step runs that could push them apart.
    Press("b");
    for (size_t i = 0; i < bodies.size(); ++i) {
        const Case& k = cases[i];
        const float d = k.offset.Length();
        const b2Vec2 expected = d > 0.0f ? (k.magnitude / d) * k.offset : b2Vec2(0.0f, 0.0f);
        const b2Vec2 momentum = bodies[i]->GetMass() * bodies[i]->GetLinearVelocity();
        EXPECT_NEAR(momentum.x, expected.x, 1e-3f * (1.0f + k.magnitude)) << i;
        EXPECT_NEAR(momentum.y, expected.y, 1e-3f * (1.0f + k.magnitude)) << i;
    }
    EXPECT_EQ(scene->m_centerBody->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
}

TEST_F(ExplosionsTest, ProximityPictureDrawsTheRadiusInclusively) {
    const b2Vec2 c = IsolateCentre(b2Vec2(0.0f, 40.0f));
    // A body exactly on the radius is drawn here, although the proximity blast above gives such a
    // body no push.
    b2Body* onEdge = addCircle(scene->m_world, c + b2Vec2(10.0f, 0.0f));
    b2Body* inside = addCircle(scene->m_world, c + b2Vec2(0.0f, -5.0f));
    b2Body* outside = addCircle(scene->m_world, c + b2Vec2(-10.1f, 0.0f));
    // Pausing keeps the step from moving the bodies, so the points can be looked up at the
    // positions the test chose.
    runner.settings.pause = 1;  // the picture of this very arrangement
    runner.Frame();
    EXPECT_EQ(Points(onEdge->GetWorldCenter(), 8.0f, kYellow), 1);
    EXPECT_EQ(Points(inside->GetWorldCenter(), 8.0f, kYellow), 1);
    EXPECT_EQ(Points(outside->GetWorldCenter(), 8.0f, kYellow), 0);
    EXPECT_EQ(Points(c, 8.0f, kYellow), 0);  // not the centre itself
    // The blast circle: 32 vertices from straight up, clockwise.
    bool circle = false;
    for (const DrawRecorder::Shape& s : runner.recorder.shapes) {
        if (s.kind == DrawRecorder::Kind::Polygon && s.vertexCount == 32) {
            // With 32 vertices, vertex 8 is a quarter turn from vertex 0. Checking both fixes the
            // radius, the starting direction and the clockwise order.
            circle = b2Distance(runner.recorder.Vertex(s, 0), c + b2Vec2(0.0f, 10.0f)) < 1e-4f &&
                     b2Distance(runner.recorder.Vertex(s, 8), c + b2Vec2(10.0f, 0.0f)) < 1e-4f &&
                     sameColor(s.color, b2Color(0.5f, 0.5f, 0.5f, 0.5f));
        }
    }
    EXPECT_TRUE(circle);
}

// A raycast blast on a block 2.5 to the right of the centre, its face 4
// high: every ray that reaches the face pushes once, with 1000 / n / d^2
// along the ray. The block's momentum is the sum of those impulses.
class RaycastBlast : public ExplosionsTest, public ::testing::WithParamInterface<int> {};

TEST_P(RaycastBlast, PushesOncePerRayThatHits) {
    const int n = GetParam();
    scene->setNumRays(n);
    scene->setExplosionType(ExplosionType::Raycast);
    const b2Vec2 c = IsolateCentre(b2Vec2(-20.0f, 40.0f));
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    // The block is 1 wide and 4 high, so its near face is at 3 - 0.5 = 2.5 from the centre and
    // reaches 2 above and 2 below it.
    bd.position = c + b2Vec2(3.0f, 0.0f);
    b2Body* block = scene->m_world->CreateBody(&bd);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 2.0f);
    block->CreateFixture(&box, 1.0f);

    b2Vec2 expected(0.0f, 0.0f);
    float torque = 0.0f;
    int hits = 0;
    for (int i = 0; i < n; ++i) {
        // Ray 0 points straight up and the angle grows clockwise, which is why x takes the sine
        // and y the cosine; ray n / 4 points right.
        const float theta = 2.0f * b2_pi * static_cast<float>(i) / static_cast<float>(n);
        const b2Vec2 dir(std::sin(theta), std::cos(theta));
        // Skips rays that never reach x = 2.5 and those that cross it beyond the ends of the face.
        // With 8 rays the diagonals cross at a height of 2.5 and miss, leaving one hit; with 32
        // rays seven hit.
        if (dir.x <= 0.0f || std::fabs(2.5f * dir.y / dir.x) > 2.0f)
            continue;
        const float d = 2.5f / dir.x;
        // For the horizontal ray of 32, 1000 / 32 is 31.25, and divided by 2.5 squared, 6.25, it
        // gives an impulse of 5.
        const b2Vec2 impulse = std::min(1000.0f / n / (d * d), 500.0f) * dir;
        expected += impulse;
        // The lever arm runs from the block's centre of mass to the point where the ray meets the
        // face.
        torque += b2Cross(c + d * dir - block->GetWorldCenter(), impulse);
        ++hits;
    }
    // Without a hit the expected sums would be zero and the comparisons would prove nothing.
    ASSERT_GT(hits, 0);
    Press("b");
    const b2Vec2 momentum = block->GetMass() * block->GetLinearVelocity();
    EXPECT_NEAR(momentum.x, expected.x, 1e-3f * expected.x) << hits << " rays hit";
    // The rays lie symmetrically above and below the horizontal, so vertical push and torque
    // nearly cancel. Their tolerance is therefore scaled by the horizontal momentum.
    EXPECT_NEAR(momentum.y, expected.y, 1e-3f * expected.x);
    EXPECT_NEAR(block->GetInertia() * block->GetAngularVelocity(), torque, 1e-3f * expected.x);

    // The picture: every ray in grey, each hit in yellow.
    runner.settings.pause = 1;
    // The blast changed velocities but not positions, and the paused frame does not move the
    // block, so the drawn rays meet it where the blast did.
    runner.Frame();
    int grey = 0, yellow = 0;
    for (const DrawRecorder::Shape& s : runner.recorder.shapes) {
        if (s.kind != DrawRecorder::Kind::Segment)
            continue;
        grey += sameColor(s.color, b2Color(0.5f, 0.5f, 0.5f, 0.5f)) ? 1 : 0;
        yellow += sameColor(s.color, kYellow) ? 1 : 0;
    }
    EXPECT_EQ(grey, n);
    EXPECT_GE(yellow, hits);  // the left wall is within reach too
}

INSTANTIATE_TEST_SUITE_P(Rays, RaycastBlast, ::testing::Values(8, 32, 128));

TEST_F(ExplosionsTest, RaycastBlastPushesNothingBehindAStaticBody) {
    scene->setExplosionType(ExplosionType::Raycast);
    // The hidden circle is 4 from this centre, well within the blast range of 10, so it is the
    // wall and not the distance that must spare it.
    const b2Vec2 c = IsolateCentre(b2Vec2(-27.0f, 40.0f));
    // Behind the left wall, seen from the centre.
    b2Body* hidden = addCircle(scene->m_world, b2Vec2(-31.0f, 40.0f), 0.5f);
    B2_NOT_USED(c);
    Press("b");
    EXPECT_EQ(hidden->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
}

class ParticleBlast : public ExplosionsTest, public ::testing::WithParamInterface<int> {};

TEST_P(ParticleBlast, FillsOneSlotPerRay) {
    const int n = GetParam();
    scene->setNumRays(n);
    scene->setExplosionType(ExplosionType::Particle);
    const b2Vec2 c = scene->m_centerBody->GetPosition();
    Press("b");
    // The table has a fixed size of kMaxBlastRays: a blast fills slots 0 to n - 1 and leaves the
    // rest null.
    for (int k = 0; k < kMaxBlastRays; ++k) {
        EXPECT_EQ(scene->m_particles[k] != nullptr, k < n) << k;
    }
    // Slot 0 flies straight up, slot n/4 to the right, at 125.
    EXPECT_NEAR(scene->m_particles[0]->GetLinearVelocity().x, 0.0f, 1e-4f);
    EXPECT_NEAR(scene->m_particles[0]->GetLinearVelocity().y, 125.0f, 1e-4f);
    EXPECT_NEAR(scene->m_particles[n / 4]->GetLinearVelocity().x, 125.0f, 1e-4f);
    EXPECT_NEAR(scene->m_particles[n / 4]->GetLinearVelocity().y, 0.0f, 1e-3f);
    for (int k = 0; k < n; ++k) {
        const b2Body* p = scene->m_particles[k];
        EXPECT_EQ(p->GetPosition(), c);
        // At 125 a particle covers about 2 units in a 1/60 s step, some forty times its radius.
        // The bullet flag makes Box2D sweep it against moving bodies too, which it could otherwise
        // jump across.
        EXPECT_TRUE(p->IsBullet());
        EXPECT_EQ(p->GetGravityScale(), 0.0f);
        // All particles together weigh as much whatever their number.
        EXPECT_NEAR(p->GetMass() * n, 60.0f * b2_pi * 0.05f * 0.05f, 1e-5f);
    }
    EXPECT_EQ(scene->m_world->GetBodyCount(), 36 + n);
}

INSTANTIATE_TEST_SUITE_P(Rays, ParticleBlast, ::testing::Values(8, 128));

TEST_F(ExplosionsTest, NextParticleBlastRemovesTheEarlierParticles) {
    scene->setExplosionType(ExplosionType::Particle);
    scene->setNumRays(128);
    Press("b");
    runner.Frames(10);
    scene->setNumRays(8);
    Press("b");
    EXPECT_EQ(Particles(), 8);
    EXPECT_EQ(scene->m_world->GetBodyCount(), 36 + 8);
    int particleBodies = 0;
    // Searches the world itself for circles of the particle radius, so an old particle that lost
    // its slot but was never destroyed would still be counted.
    for (b2Body* b : worldBodies(scene->m_world)) {
        const b2Fixture* f = b->GetFixtureList();
        // GetFixtureList returns null for a body without fixtures, so the pointer is tested before
        // use.
        particleBodies += f && f->GetShape()->m_radius == 0.05f ? 1 : 0;
    }
    EXPECT_EQ(particleBodies, 8);
    // Another method leaves the particles where they are.
    Press("a");
    // One a leads from particle to proximity, so this blast pushes bodies but neither clears nor
    // adds particles.
    Press("b");
    EXPECT_EQ(Particles(), 8);
}

TEST_F(ExplosionsTest, ParticlesPushBodiesByHittingThem) {
    scene->setExplosionType(ExplosionType::Particle);
    scene->setNumRays(128);
    const b2Vec2 c = IsolateCentre(b2Vec2(0.0f, 40.0f));
    b2Body* target = addCircle(scene->m_world, c + b2Vec2(3.0f, 0.0f), 0.5f);
    // Without gravity the target stays level with the spot the particles start from.
    target->SetGravityScale(0.0f);
    scene->m_centerBody->SetGravityScale(0.0f);
    Press("b");
    // Nothing is pushed on the key press here: momentum passes through contacts, so the world has
    // to be stepped.
    runner.Frames(10);
    EXPECT_GT(target->GetLinearVelocity().x, 0.1f);
}

TEST_F(ExplosionsTest, TrailRecordsTwentySnapshotsRunningAndOneMorePerSingleStep) {
    scene->setExplosionType(ExplosionType::Particle);
    Press("b");
    runner.Frames(30);
    // Thirty frames ran, but recording while running stops at 20 snapshots.
    EXPECT_EQ(scene->m_trailSnapshots.size(), 20u);
    runner.settings.pause = 1;
    for (int i = 0; i < 5; ++i) {
        // A frame uses up the single-step flag, so it has to be set again for each step.
        runner.settings.singleStep = 1;
        runner.Frame();
    }
    EXPECT_EQ(scene->m_trailSnapshots.size(), 25u);
    runner.Frames(5);  // paused without stepping: nothing
    EXPECT_EQ(scene->m_trailSnapshots.size(), 25u);
    // In another method only single steps add.
    Press("a");
    runner.settings.pause = 0;
    runner.Frames(5);
    EXPECT_EQ(scene->m_trailSnapshots.size(), 25u);
    runner.settings.pause = 1;
    runner.settings.singleStep = 1;
    runner.Frame();
    EXPECT_EQ(scene->m_trailSnapshots.size(), 26u);
}

TEST_F(ExplosionsTest, SnapshotHoldsEachParticleBeforeItsStep) {
    scene->setExplosionType(ExplosionType::Particle);
    scene->setNumRays(8);
    Press("b");
    const b2Vec2 start = scene->m_particles[2]->GetPosition();
    runner.Frame();
    runner.Frame();
    ASSERT_EQ(scene->m_trailSnapshots.size(), 2u);
    // Snapshot 0 is taken before the first step and so holds the starting position. The blast had
    // 8 particles, so entry 100 belongs to an empty slot and stays zero.
    EXPECT_EQ((*scene->m_trailSnapshots[0])[2], start);
    EXPECT_EQ((*scene->m_trailSnapshots[0])[100], b2Vec2(0.0f, 0.0f));
    EXPECT_GT((*scene->m_trailSnapshots[1])[2].x, start.x);  // particle 2 of 8 flies along +x
}

TEST_F(ExplosionsTest, TrailsFadeInTowardsEachParticle) {
    scene->setExplosionType(ExplosionType::Particle);
    scene->setNumRays(8);
    Press("b");
    runner.Frames(6);  // five snapshots drawn, the sixth frame records one more
    const int n = static_cast<int>(scene->m_trailSnapshots.size());
    ASSERT_EQ(n, 6);
    // The pointers refer into the recorder's shapes and hold only while that list is unchanged, so
    // no further frame may run before the checks.
    std::vector<const DrawRecorder::Shape*> trail;
    for (const DrawRecorder::Shape& s : runner.recorder.shapes) {
        // Alpha is left out of the match because it is what varies along a trail.
        if (s.kind == DrawRecorder::Kind::Segment && s.color.r == 1.0f && s.color.g == 1.0f &&
            s.color.b == 0.0f) {
            trail.push_back(&s);
        }
    }
    ASSERT_EQ(trail.size(), 8u * n);  // n - 1 between snapshots, one to the particle
    for (int k = 0; k < 8; ++k) {
        for (int i = 0; i < n; ++i) {
            // Segments come particle by particle, oldest first. With n = 6 the first fades from 0
            // to 1/6 and the last from 5/6 to 1, so neighbouring segments meet at equal alpha.
            const DrawRecorder::Shape* s = trail[k * n + i];
            EXPECT_FLOAT_EQ(s->color.a, i / static_cast<float>(n));
            EXPECT_FLOAT_EQ(s->color2.a, (i + 1) / static_cast<float>(n));
        }
        const DrawRecorder::Shape* last = trail[k * n + n - 1];
        EXPECT_EQ(runner.recorder.Vertex(*last, 1), scene->m_particles[k]->GetPosition());
    }
}

TEST_F(ExplosionsTest, PauseAfterBlastHoldsTheWorldUntilAStep) {
    Press("q");
    runner.Frame();
    EXPECT_TRUE(runner.recorder.HasLine("Press q to toggle pausing after blast (currently: true)"));
    b2Body* plank = worldBodies(scene->m_world)[34 - 6];  // 8 from the centre
    Press("b");
    // The push is already there before a frame runs; the pause must hold back its effect, not the
    // blast.
    const b2Vec2 pushed = plank->GetLinearVelocity();
    const b2Vec2 at = plank->GetPosition();
    EXPECT_GT(pushed.Length(), 0.0f);

    runner.Frame();
    EXPECT_EQ(runner.settings.pause, 1);
    EXPECT_TRUE(runner.recorder.HasLine("****PAUSED****"));
    EXPECT_EQ(runner.recorder.FindLine("****PAUSED****")->y, 90);  // below the scene's four lines
    // Exact equality shows that no step ran at all, since even gravity alone would have changed
    // the velocity.
    EXPECT_EQ(plank->GetPosition(), at);
    EXPECT_EQ(plank->GetLinearVelocity(), pushed);
    runner.Frames(3);
    EXPECT_EQ(plank->GetPosition(), at);

    // A single step lets the stored push act while the pause stays on, and the flag is back at
    // zero afterwards.
    runner.settings.singleStep = 1;
    runner.Frame();
    EXPECT_NE(plank->GetPosition(), at);
    EXPECT_EQ(runner.settings.singleStep, 0);
}

TEST_F(ExplosionsTest, WithoutPauseSwitchTheWorldGoesOn) {
    b2Body* plank = worldBodies(scene->m_world)[34 - 6];
    Press("b");
    // Read after the blast and before the frame, as in the pause test, so the one difference is
    // the switch that was left off.
    const b2Vec2 at = plank->GetPosition();
    runner.Frame();
    EXPECT_EQ(runner.settings.pause, 0);
    EXPECT_NE(plank->GetPosition(), at);
}

// Sticky arrows: flight that turns them point first, the hardness rule for
// sticking, the two ways of sticking, and the arrow picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "b2compat/B2Compat.h"
#include "scenes/TestEntries.h"
#include "scenes/kovrel_StickyProjectiles.h"
#include "tests/ShellFixture.h"
#include "tests/TestSupport.h"

namespace {

// Walks the body's own fixture list. The tests below compare this number before and after a hit,
// because in fixture mode a stuck arrow shows up as one more fixture on the target.
int fixtureCount(const b2Body* body) {
    int n = 0;
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        ++n;
    }
    return n;
}

// The weld joints that hold `body`.
std::vector<b2WeldJoint*> weldsOf(b2Body* body) {
    // A body's joint list holds an edge for every joint attached to it, so the type check matters:
    // a box being dragged also has the mouse joint in its list, and that must not be taken for a
    // weld.
    std::vector<b2WeldJoint*> welds;
    for (b2JointEdge* je = body->GetJointList(); je; je = je->next) {
        if (je->joint->GetType() == e_weldJoint) {
            welds.push_back(static_cast<b2WeldJoint*>(je->joint));
        }
    }
    return welds;
}

// Passes everything on to the scene's own listener, and remembers where a
// watched body was when the world destroyed it.
class WatchingListener : public b2DestructionListener {
public:
    // Both pointers are borrowed. The inner listener has to outlive this one, since every notice
    // is forwarded to it.
    WatchingListener(b2DestructionListener* inner, const b2Body* watched)
        : m_inner(inner), m_watched(watched) {}
    void SayGoodbye(b2Joint* joint) override { m_inner->SayGoodbye(joint); }
    // Box2D calls this for each fixture of a body while DestroyBody is still running, so the body
    // can still be read here. The transform is copied because the body's memory is given back soon
    // after.
    void SayGoodbye(b2Fixture* fixture) override {
        if (fixture->GetBody() == m_watched) {
            m_seen = true;
            m_transform = fixture->GetBody()->GetTransform();
        }
        m_inner->SayGoodbye(fixture);
    }

    b2DestructionListener* m_inner;
    const b2Body* m_watched;
    bool m_seen = false;
    // Holds nothing meaningful until m_seen is true, because b2Transform's default constructor
    // leaves its members unset.
    b2Transform m_transform;
};

// Counts, per step, the stick records that the scene's contact test makes.
class CountingScene : public kovrel_StickyProjectiles {
public:
    // The count is the growth of m_stickyInfos across the base call, so records already waiting
    // from earlier contacts are not counted twice. The total is not reset here; a test that wants
    // the figure for one step must read it after one frame.
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override {
        const size_t before = m_stickyInfos.size();
        kovrel_StickyProjectiles::PreSolve(contact, oldManifold);
        m_recordsMade += static_cast<int>(m_stickyInfos.size() - before);
    }
    int m_recordsMade = 0;
};

class Sticky : public ::testing::Test {
protected:
    void SetUp() override { scene = runner.Make<CountingScene>(); }

    // Fires the loaded arrow and then puts it where the test wants it.
    b2Body* ArrowAt(const b2Vec2& p, float angle, const b2Vec2& velocity) {
        // Firing appends to m_firedArrows, so back() is the arrow just fired. The transform and
        // velocity set next replace those the launcher gave it, while the normal gravity that
        // firing switched on stays.
        scene->Keyboard('q');
        b2Body* arrow = scene->m_firedArrows.back();
        arrow->SetTransform(p, angle);
        arrow->SetLinearVelocity(velocity);
        return arrow;
    }

    // Makes a box 1 wide and 8 tall, since SetAsBox takes half sizes. A box at x = 0 therefore has
    // its left face at x = -0.5.
    b2Body* TargetBox(b2BodyType type, const b2Vec2& p, float* hardness) {
        b2BodyDef bd;
        bd.type = type;
        bd.position = p;
        b2Body* body = scene->m_world->CreateBody(&bd);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 4.0f);
        b2FixtureDef fd;
        fd.shape = &box;
        fd.density = 2.0f;
        fd.friction = 0.2f;
        // The fixture keeps the pointer and not the number, so the float must live as long as the
        // body. The tests pass members of the scene. It is also what tells a target's own fixture
        // from a copied arrow, which has none.
        setUserPointer(fd, hardness);
        body->CreateFixture(&fd);
        return body;
    }

    SceneRunner runner;
    CountingScene* scene = nullptr;
};

TEST_F(Sticky, LoadedArrowSitsOnTheLauncherAndFiresFromItTowardsTheSoftTarget) {
    // One frame is run first so that the loaded arrow has been placed on the launcher before its
    // position is read.
    runner.Frame();
    b2Body* loaded = scene->m_loadedArrowBody;
    EXPECT_NEAR(loaded->GetPosition().x, -31.5f, 1e-5f);
    EXPECT_NEAR(loaded->GetPosition().y, 5.0f, 1e-5f);
    EXPECT_EQ(loaded->GetGravityScale(), 0.0f);

    scene->Keyboard('q');
    ASSERT_EQ(scene->m_firedArrows.size(), 1u);
    EXPECT_EQ(scene->m_firedArrows[0], loaded);
    // Firing hands over the very body that was loaded, so another body must have taken its place
    // as the loaded arrow.
    EXPECT_NE(scene->m_loadedArrowBody, loaded);
    EXPECT_NEAR(loaded->GetPosition().x, -32.0f, 1e-5f);
    EXPECT_NEAR(loaded->GetPosition().y, 5.0f, 1e-5f);
    EXPECT_NEAR(loaded->GetLinearVelocity().x, 50.0f, 1e-4f);
    EXPECT_NEAR(loaded->GetLinearVelocity().y, 0.0f, 1e-4f);
    EXPECT_EQ(loaded->GetGravityScale(), 1.0f);

    // 32 units at 50 per second: it drops about 2 and meets the soft target
    // standing at the origin, and sticks there.
    for (int i = 0; i < 90 && weldsOf(loaded).empty(); ++i) {
        runner.Frame();
    }
    const std::vector<b2WeldJoint*> welds = weldsOf(loaded);
    ASSERT_EQ(welds.size(), 1u);
    EXPECT_EQ(welds[0]->GetBodyA()->GetType(), b2_staticBody);
    EXPECT_NEAR(welds[0]->GetBodyA()->GetPosition().x, 0.0f, 1e-5f);
    EXPECT_NEAR(welds[0]->GetBodyA()->GetPosition().y, 5.0f, 1e-5f);
}

class StickyTurning : public Sticky, public ::testing::WithParamInterface<float> {};

// The cosine of the angle between where the arrow points and where it flies.
float alignment(const b2Body* arrow) {
    // Gives 1 for point first, 0 for sideways and -1 for tail first. The arrow has to be moving: a
    // zero velocity stays zero through Normalize and would read as 0, as if it flew sideways.
    b2Vec2 d = arrow->GetLinearVelocity();
    d.Normalize();
    return b2Dot(d, arrow->GetWorldVector(b2Vec2(1.0f, 0.0f)));
}

TEST_P(StickyTurning, ArrowFlyingOffItsAxisTurnsPointFirst) {
    // High in the empty room, flying right, pointing elsewhere. Like a
    // weathervane it swings about its flight direction, less and less.
    b2Body* arrow = ArrowAt(b2Vec2(-45.0f, 90.0f), GetParam(), b2Vec2(40.0f, 0.0f));
    // Keeps the worst alignment of the first 30 frames. Even the mildest start, 45 degrees off,
    // has a cosine of about 0.71, which is under the 0.8 limit checked below.
    float early = 1.0f;
    for (int i = 0; i < 30; ++i) {
        runner.Frame();
        early = std::min(early, alignment(arrow));
    }
    // Gives the swinging time to die down before the second measurement. That one also keeps the
    // worst of 30 frames, so a single lucky moment in a swing cannot pass; 0.95 means within about
    // 18 degrees.
    runner.Frames(90);
    float late = 1.0f;
    for (int i = 0; i < 30; ++i) {
        runner.Frame();
        late = std::min(late, alignment(arrow));
    }
    // Box2D lists a contact as soon as bounding boxes overlap, so an empty list means that nothing
    // is even close to the arrow at the end of the flight.
    ASSERT_EQ(arrow->GetContactList(), nullptr);
    EXPECT_LT(early, 0.8f);
    EXPECT_GT(late, 0.95f);
}

// These are 90, -90, 45 and 144 degrees. The last has a cosine of about -0.81, so that arrow
// starts out flying mostly backwards.
INSTANTIATE_TEST_SUITE_P(Angles, StickyTurning,
                         ::testing::Values(0.5f * b2_pi, -0.5f * b2_pi, 0.25f * b2_pi, 0.8f * b2_pi));

struct Hit {
    const char* name;
    bool rightWall;  // else the left wall, hardness 100
    float speed;
    bool sticks;
};

class StickyHardness : public Sticky, public ::testing::WithParamInterface<Hit> {};

TEST_P(StickyHardness, ArrowSticksOnlyWhenFasterThanTheTargetsHardness) {
    const Hit& hit = GetParam();
    // The tip 0.05 short of the wall's inner face.
    const float side = hit.rightWall ? 1.0f : -1.0f;
    b2Body* arrow = ArrowAt(b2Vec2(side * (49.0f - 0.65f), 50.0f), hit.rightWall ? 0.0f : b2_pi,
                            b2Vec2(side * hit.speed, 0.0f));
    std::vector<b2WeldJoint*> welds;
    // A sticking arrow ends the loop at its weld, so the checks below see it as it was then. An
    // arrow that should not stick runs through all ten frames.
    for (int i = 0; i < 10 && welds.empty(); ++i) {
        runner.Frame();
        welds = weldsOf(arrow);
    }
    if (!hit.sticks) {
        EXPECT_TRUE(welds.empty());
        // Not sticking must still mean being stopped: the tip may pass the wall's face at 49 by no
        // more than 0.02. Multiplying by side makes the left wall read as 49 as well.
        EXPECT_LT(side * arrow->GetWorldPoint(kovrel_StickyProjectiles::kArrowTip).x, 49.02f);
        return;
    }
    ASSERT_EQ(welds.size(), 1u);
    b2WeldJoint* weld = welds[0];
    // The target is body A and the arrow body B. The walls are fixtures of the origin body, so
    // that is the body a wall hit welds to.
    EXPECT_EQ(weld->GetBodyA(), scene->m_originBody);
    EXPECT_EQ(weld->GetBodyB(), arrow);
    // Welded at the tip, as it lay when the weld was made.
    const b2Vec2 tip = arrow->GetWorldPoint(kovrel_StickyProjectiles::kArrowTip);
    // Each anchor is worked out from its own body's local point, so checking both shows that the
    // two local points were set for the same place in the world.
    EXPECT_LT(b2Distance(weld->GetAnchorA(), tip), 1e-4f);
    EXPECT_LT(b2Distance(weld->GetAnchorB(), tip), 1e-4f);
    // A weld joint pulls the bodies towards this angle difference. If it differed from the angle
    // at the hit, the arrow would twist after sticking.
    EXPECT_NEAR(weld->GetReferenceAngle(), arrow->GetAngle() - scene->m_originBody->GetAngle(), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Walls, StickyHardness,
    ::testing::Values(Hit{"SlowIntoRight", true, 3.0f, false}, Hit{"FastIntoRight", true, 8.0f, true},
                      Hit{"SlowIntoLeft", false, 90.0f, false}, Hit{"FastIntoLeft", false, 110.0f, true}),
    [](const ::testing::TestParamInfo<Hit>& info) { return std::string(info.param.name); });

TEST_F(Sticky, InFixtureModeTheArrowBecomesPartOfTheTargetWhereItWas) {
    scene->Keyboard('m');
    // The box is dynamic so that its mass can show the added shape; a static body's mass is 0.
    // Without gravity it hangs at y = 60 until the arrow, whose tip starts 0.05 from its left
    // face, arrives.
    b2Body* box = TargetBox(b2_dynamicBody, b2Vec2(0.0f, 60.0f), &scene->m_hardnessMedium);
    box->SetGravityScale(0.0f);
    const float boxMass = box->GetMass();
    b2Body* arrow = ArrowAt(b2Vec2(-0.5f - 0.65f, 60.0f), 0.0f, b2Vec2(20.0f, 0.0f));
    const float arrowMass = arrow->GetMass();
    // Wraps the scene's own listener, so the scene still hears of everything destroyed while the
    // test watches the arrow.
    WatchingListener listener(&scene->m_destroyListener, arrow);
    scene->m_world->SetDestructionListener(&listener);

    // The loop asks the listener and not the arrow, because the arrow's body may be gone after any
    // frame. From here on the arrow pointer serves only as an address to look for.
    for (int i = 0; i < 10 && !listener.m_seen; ++i) {
        runner.Frame();
    }
    ASSERT_TRUE(listener.m_seen);
    EXPECT_FALSE(inWorld(scene->m_world, arrow));
    ASSERT_EQ(fixtureCount(box), 2);
    EXPECT_NEAR(box->GetMass(), boxMass + arrowMass, 1e-4f);

    // The copied shape lies exactly where the arrow's shape was.
    const b2Fixture* copy = nullptr;
    for (const b2Fixture* f = box->GetFixtureList(); f; f = f->GetNext()) {
        // The box's own fixture carries a hardness pointer, so the one without it is the copy.
        if (userPointer<float>(f) == nullptr) {
            copy = f;
        }
    }
    ASSERT_NE(copy, nullptr);
    const b2PolygonShape* poly = static_cast<const b2PolygonShape*>(copy->GetShape());
    ASSERT_EQ(poly->m_count, 4);
    // Each arrow corner is matched with the nearest corner of the copy, so the check does not
    // depend on the order in which the polygon stores them. It compares world positions, and so
    // needs the box where it was when the arrow went.
    for (const b2Vec2& v : kovrel_StickyProjectiles::kArrowVertices) {
        const b2Vec2 where = b2Mul(listener.m_transform, v);
        float nearest = 1e9f;
        for (int i = 0; i < 4; ++i) {
            nearest = std::min(nearest, b2Distance(where, box->GetWorldPoint(poly->m_vertices[i])));
        }
        EXPECT_LT(nearest, 1e-4f);
    }

    // Still counted as fired; the frames after it go on without the body.
    scene->m_world->SetDestructionListener(&scene->m_destroyListener);
    runner.Frames(3);
    EXPECT_TRUE(runner.recorder.HasLine("Number of arrows: 1"));
}

class StickyTwoTargets : public Sticky, public ::testing::WithParamInterface<bool> {};

TEST_P(StickyTwoTargets, ArrowTouchingTwoTargetsInOneStepIsHandledOnce) {
    const bool weld = GetParam();
    if (!weld) {
        scene->Keyboard('m');
    }
    // Two small soft blocks under the two ends of a flat arrow that falls
    // onto them: both contacts start in the same step.
    b2Body* blocks[2];
    // The arrow reaches from 1.4 behind its origin to 0.6 ahead of it. With the origin at -19.4
    // its ends are at -20.8 and -18.8, right over the block centres, and its axis starts 0.005
    // above their tops at 60.5.
    const float xs[2] = {-20.8f, -18.8f};
    for (int i = 0; i < 2; ++i) {
        b2BodyDef bd;
        bd.position.Set(xs[i], 60.0f);
        blocks[i] = scene->m_world->CreateBody(&bd);
        b2PolygonShape box;
        box.SetAsBox(0.3f, 0.5f);
        b2FixtureDef fd;
        fd.shape = &box;
        setUserPointer(fd, &scene->m_hardnessSoft);
        blocks[i]->CreateFixture(&fd);
    }
    b2Body* arrow = ArrowAt(b2Vec2(-19.4f, 60.505f), 0.0f, b2Vec2(0.0f, -10.0f));
    // Taken after the arrow is fired and the blocks are made, so that only what the next frame
    // does can change them.
    const int bodies = scene->m_world->GetBodyCount();
    const int joints = scene->m_world->GetJointCount();

    runner.Frame();
    // The case is only tested if both contacts really made a record in this one frame, so anything
    // else ends the test here.
    ASSERT_EQ(scene->m_recordsMade, 2);
    if (weld) {
        EXPECT_EQ(weldsOf(arrow).size(), 1u);
        EXPECT_EQ(scene->m_world->GetJointCount(), joints + 1);
    } else {
        // The arrow's body goes once, and its shape is copied to just one block: one fixture each
        // plus one copy makes 3.
        EXPECT_EQ(scene->m_world->GetBodyCount(), bodies - 1);
        EXPECT_EQ(fixtureCount(blocks[0]) + fixtureCount(blocks[1]), 3);
    }
    runner.Frames(3);
}

INSTANTIATE_TEST_SUITE_P(Modes, StickyTwoTargets, ::testing::Bool());

struct Drag {
    const char* name;
    bool weld;
    bool release;  // let go before the hit: while held, nothing collides with the origin body's walls
    b2Vec2 from, to;
};

class StickyDraggedBox : public Sticky, public ::testing::WithParamInterface<Drag> {};

TEST_P(StickyDraggedBox, TargetBoxDraggedFastIntoAnotherTargetSticksLikeAnArrow) {
    const Drag& drag = GetParam();
    if (!drag.weld) {
        scene->Keyboard('m');
    }
    b2Body* box = TargetBox(b2_dynamicBody, drag.from, &scene->m_hardnessMedium);
    // Taken after the box is made, so the box is in the list too. Both vectors keep the same
    // order, which lets the loop at the end pair them by index.
    std::vector<b2Body*> before = worldBodies(scene->m_world);
    std::vector<int> fixturesBefore;
    for (b2Body* b : before) {
        fixturesBefore.push_back(fixtureCount(b));
    }
    scene->MouseDown(drag.from);
    // The press must have caught the box, as nothing else sets it moving towards the other target.
    ASSERT_NE(scene->m_grabJoint, nullptr);
    scene->MouseMove(drag.to);

    for (int i = 0; i < 120; ++i) {
        runner.Frame();
        // Lets go once the box moves faster than 20 units per second, and only while the joint
        // still exists, so the button is released once.
        if (drag.release && scene->m_grabJoint && box->GetLinearVelocity().Length() > 20.0f) {
            scene->MouseUp(drag.to);
        }
        if (!weldsOf(box).empty() || !inWorld(scene->m_world, box)) {
            break;
        }
    }
    if (drag.weld) {
        const std::vector<b2WeldJoint*> welds = weldsOf(box);
        ASSERT_EQ(welds.size(), 1u);
        // The dragged box takes the arrow's place as body B, and it is held at the arrow's tip
        // point in its own coordinates, although that lies 0.1 outside its face.
        EXPECT_EQ(welds[0]->GetBodyB(), box);
        EXPECT_LT(b2Distance(welds[0]->GetLocalAnchorB(), kovrel_StickyProjectiles::kArrowTip), 1e-4f);
        return;
    }
    // Gone, and the body it hit gained an arrow-shaped fixture.
    EXPECT_FALSE(inWorld(scene->m_world, box));
    // In the held case the joint is destroyed along with the box, so the scene must have dropped
    // its pointer by then.
    EXPECT_EQ(scene->m_grabJoint, nullptr);
    int grown = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        // The comparison with box has to come first: the box has been destroyed, and counting its
        // fixtures would read freed memory.
        if (before[i] == box || fixtureCount(before[i]) == fixturesBefore[i]) {
            continue;
        }
        ++grown;
        ASSERT_EQ(fixtureCount(before[i]), fixturesBefore[i] + 1);
        const b2PolygonShape* poly =
            static_cast<const b2PolygonShape*>(before[i]->GetFixtureList()->GetShape());
        ASSERT_EQ(poly->m_count, 4);
        // Corners 1 and 3 lie across the arrow's width of 0.2. In a copy of the box itself they
        // would be about 8 apart.
        EXPECT_NEAR(b2Distance(poly->m_vertices[1], poly->m_vertices[3]), 0.2f, 1e-4f);
    }
    EXPECT_EQ(grown, 1);
}

// The pointer's goal lies beyond the face of the target, 70 against a wall at 49 and 10 against a
// target at 0, so the pull does not fade before the hit.
INSTANTIATE_TEST_SUITE_P(Drags, StickyDraggedBox,
                         ::testing::Values(Drag{"FlungIntoTheRightWallWelds", true, true,
                                                b2Vec2(44.0f, 50.0f), b2Vec2(70.0f, 50.0f)},
                                           Drag{"FlungIntoTheRightWallTurnsIntoAFixture", false, true,
                                                b2Vec2(44.0f, 50.0f), b2Vec2(70.0f, 50.0f)},
                                           Drag{"HeldIntoTheSoftTargetTurnsIntoAFixture", false, false,
                                                b2Vec2(-6.0f, 5.05f), b2Vec2(10.0f, 5.05f)}),
                         [](const ::testing::TestParamInfo<Drag>& info) {
                             return std::string(info.param.name);
                         });

// Whether the frame drew the arrow picture for an arrow with this transform:
// the shaft from red behind the head to white at the tail, and the head's
// white line from the tip.
bool drewPicture(const DrawRecorder& rec, const b2Body* arrow) {
    const b2Vec2 tip = arrow->GetWorldPoint(b2Vec2(0.6f, 0.0f));
    const b2Vec2 barb = arrow->GetWorldPoint(b2Vec2(0.2f, 0.075f));
    const b2Vec2 shaftFront = arrow->GetWorldPoint(b2Vec2(0.2f, 0.0f));
    const b2Vec2 tail = arrow->GetWorldPoint(b2Vec2(-1.4f, 0.0f));
    bool head = false, shaft = false;
    for (const auto& s : rec.shapes) {
        if (s.kind != DrawRecorder::Kind::Segment) {
            continue;
        }
        const b2Vec2 a = rec.Vertex(s, 0), b = rec.Vertex(s, 1);
        // The two segments may come anywhere in the frame's list, so each flag stays set once
        // found. The direction counts: a line drawn from barb to tip would not match.
        head = head || (b2Distance(a, tip) < 1e-4f && b2Distance(b, barb) < 1e-4f);
        shaft = shaft || (b2Distance(a, shaftFront) < 1e-4f && b2Distance(b, tail) < 1e-4f &&
                          s.color.r == 1.0f && s.color.g == 0.0f && s.color2.g == 1.0f && s.color2.b == 1.0f);
    }
    return head && shaft;
}

// Knows a filled arrow by its four corners with the tip recorded first. Comparing the tip's
// position tells this arrow from others in the frame.
bool drewFilled(const DrawRecorder& rec, const b2Body* arrow) {
    const b2Vec2 tip = arrow->GetWorldPoint(b2Vec2(0.6f, 0.0f));
    for (const auto& s : rec.shapes) {
        if (s.kind == DrawRecorder::Kind::SolidPolygon && s.vertexCount == 4 &&
            b2Distance(rec.Vertex(s, 0), tip) < 1e-4f) {
            return true;
        }
    }
    return false;
}

TEST_F(Sticky, PictureDrawsLinesForArrowsAndFilledPolygonsOtherwise) {
    for (float angle : {0.0f, 1.0f, -2.5f}) {
        b2Body* arrow = ArrowAt(b2Vec2(-20.0f, 70.0f), angle, b2Vec2(0.0f, 0.0f));
        arrow->SetGravityScale(0.0f);
        // Paused, the arrow is drawn exactly where its transform is read afterwards. The arrows
        // from earlier rounds also stay put at the same spot, and their different angles keep
        // their tips apart.
        runner.settings.pause = 1;
        runner.Frame();
        EXPECT_TRUE(drewPicture(runner.recorder, arrow)) << angle;
        EXPECT_FALSE(drewFilled(runner.recorder, arrow)) << angle;
        // The four target boxes and the loaded arrow's neighbours are still
        // filled: the walls, the floor and the ceiling too.
        EXPECT_GE(runner.recorder.Count(DrawRecorder::Kind::SolidPolygon), 8) << angle;

        scene->Keyboard('w');
        runner.Frame();
        EXPECT_FALSE(drewPicture(runner.recorder, arrow)) << angle;
        EXPECT_TRUE(drewFilled(runner.recorder, arrow)) << angle;
        // The key is a toggle, so this brings the line picture back for the next angle.
        scene->Keyboard('w');
    }
}

TEST_F(Sticky, HelpAndStateLines) {
    runner.Frame();
    const std::vector<std::string> expected = {
        "Use q to fire an arrow",
        "Use a/s to change the launch velocity",
        "Use m to toggle stick-in mode",
        "Use w to toggle arrow draw",
        "Current launch velocity: 50.0",
        "Number of arrows: 0",
        "Current stick-in mode: weld joint",
    };
    const std::vector<std::string> lines = runner.recorder.Lines();
    // The loop indexes up to the expected count, so too few lines must end the test. Further lines
    // after these seven are allowed.
    ASSERT_GE(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lines[i], expected[i]);
        // Lines are 15 apart from y = 30, which puts the seventh at 120.
        EXPECT_EQ(runner.recorder.FindLine(expected[i])->y, 30 + 15 * static_cast<int>(i));
    }

    scene->Keyboard('q');
    scene->Keyboard('q');
    scene->Keyboard('a');
    scene->Keyboard('m');
    runner.Frame();
    EXPECT_TRUE(runner.recorder.HasLine("Number of arrows: 2"));
    EXPECT_TRUE(runner.recorder.HasLine("Current launch velocity: 51.0"));
    EXPECT_TRUE(runner.recorder.HasLine("Current stick-in mode: create new fixture"));
    scene->Keyboard('s');
    // The two keys do not cancel out: 50 goes up to 51 and then down to 49.98.
    EXPECT_FLOAT_EQ(scene->m_launchSpeed, 50.0f * 1.02f * 0.98f);
}

// In the program the choice of the arrow picture outlasts the scene (the
// shell hands it to the next one on r and on coming back from another
// scene); the stick-in mode and the speed start again.
TEST(StickyInTheShell, ArrowPictureChoiceOutlastsRestartsAndSwitches) {
    HeadlessHost host;
    Shell shell(host, g_testEntries);
    int row = 0;
    while (std::strcmp(g_testEntries[row].name, "Sticky projectiles") != 0)
        ++row;
    // Asks the shell each time, because a restart or a switch replaces the scene and a kept
    // pointer would be left pointing at the old one.
    auto sticky = [&shell] { return static_cast<kovrel_StickyProjectiles*>(shell.scene()); };
    // Setting the selection alone changes nothing in the scene; the shell acts on it in the loop
    // call that follows.
    auto choose = [&shell](int r) {
        shell.table().selection = r;
        shell.SimulationLoop();
    };
    choose(row);
    EXPECT_TRUE(sticky()->showArrowGraphic());
    // Changes all three choices away from their starting values, so that after the restart a kept
    // one can be told from a reset one.
    for (const char key : std::string("wma"))
        shell.Keyboard(static_cast<unsigned char>(key));
    shell.Keyboard('r');
    EXPECT_FALSE(sticky()->showArrowGraphic());
    EXPECT_TRUE(sticky()->m_weldMode);
    EXPECT_EQ(sticky()->m_launchSpeed, 50.0f);
    choose(row + 1);
    choose(row);
    EXPECT_FALSE(sticky()->showArrowGraphic());
    // The same check with the picture switched on again, so that both values are seen to survive a
    // restart.
    shell.Keyboard('w');
    shell.Keyboard('r');
    EXPECT_TRUE(sticky()->showArrowGraphic());
}

TEST_F(Sticky, DrawingGoesThroughTheScenesOutput) {
    DrawRecorder other;
    // Set before the first frame, so every shape of that frame has to go to the new recorder and
    // none to the runner's own.
    scene->m_draw.SetOutput(&other);
    runner.Frame();
    EXPECT_GT(other.Count(DrawRecorder::Kind::SolidPolygon), 0);
    EXPECT_EQ(runner.recorder.shapes.size(), 0u);
}

}  // namespace

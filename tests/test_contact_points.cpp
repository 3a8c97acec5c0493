// Contact points recorded during the world step and their display: new and
// persisting points, normals, impulses, the 2048 cap and pausing.
#include <gtest/gtest.h>

#include <vector>

#include "framework/Test.h"
#include "tests/TestSupport.h"

namespace {

// Unit boxes (mass 1) on a long static ground, 1.5 apart, their bottoms at
// the given height above it.
class Boxes : public Test {
public:
    // The ground is centred on the origin with half-height 1, so its top is at y = 1. A box centre
    // at 1.5 + gap puts the box's bottom at 1 + gap. Boxes are 1 wide and 1.5 apart, which leaves
    // 0.5 between neighbours, so each one touches only the ground. The ground's half-width grows
    // with count: for 1100 boxes it is 1660, while the outermost box stands at x = -825.
    explicit Boxes(int count, float gap = 0.0f) {
        b2BodyDef gd;
        ground = m_world->CreateBody(&gd);
        b2PolygonShape g;
        g.SetAsBox(1.5f * count + 10.0f, 1.0f);
        ground->CreateFixture(&g, 0.0f);
        for (int i = 0; i < count; ++i) {
            b2BodyDef bd;
            bd.type = b2_dynamicBody;
            bd.position.Set(1.5f * i - 0.75f * count, 1.5f + gap);
            b2Body* body = m_world->CreateBody(&bd);
            b2PolygonShape box;
            box.SetAsBox(0.5f, 0.5f);
            b2FixtureDef fd;
            fd.shape = &box;
            fd.density = 1.0f;
            fd.friction = 0.6f;
            body->CreateFixture(&fd);
            boxes.push_back(body);
        }
    }
    // These bodies belong to m_world, so the pointers are good only as long as the scene lives.
    b2Body* ground;
    std::vector<b2Body*> boxes;
};

class OneBox : public Boxes {
public:
    OneBox() : Boxes(1) {}
};

class ContactPointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = runner.Make<OneBox>();
        runner.settings.drawContactPoints = 1;
    }
    // The pointers lead into the recorder's own list, so they must be fetched again after each
    // frame, as the tests do.
    std::vector<const DrawRecorder::Shape*> Of(DrawRecorder::Kind kind) {
        std::vector<const DrawRecorder::Shape*> found;
        for (const DrawRecorder::Shape& s : runner.recorder.shapes) {
            if (s.kind == kind) {
                found.push_back(&s);
            }
        }
        return found;
    }
    SceneRunner runner;
    // Names the scene made in SetUp. A test that installs another one with runner.Set must go
    // through runner.Scene() instead.
    OneBox* scene = nullptr;
};

// Starts with its bottom at y = 1.5, clear of the ground, so that a test can catch the very step
// on which the touch begins.
class DroppedBox : public Boxes {
public:
    DroppedBox() : Boxes(1, 0.5f) {}
};

TEST_F(ContactPointsTest, GreenOnTheFirstStepOfATouchBlueAfter) {
    runner.Set(new DroppedBox);
    int frames = 0;
    // The count goes up only after a frame without contacts, so the loop stops on the first
    // touching step with its points still in the recorder. Falling 0.5 at 10 per second squared
    // takes sqrt(0.1) = 0.316 s, or 19 steps of 1/60 s. The limit of 60 ends the loop if the box
    // never lands.
    do {
        runner.Frame();
    } while (runner.Scene()->m_contactCount == 0 && ++frames < 60);
    // A fall of 0.5 takes about 0.32 s.
    EXPECT_NEAR(frames, 19, 2);
    std::vector<const DrawRecorder::Shape*> points = Of(DrawRecorder::Kind::Point);
    // A box landing flat touches with both bottom corners, hence two points.
    ASSERT_EQ(points.size(), 2u);
    for (const DrawRecorder::Shape* p : points) {
        EXPECT_EQ(p->size, 10.0f);
        EXPECT_EQ(p->color.r, 0.3f);
        EXPECT_EQ(p->color.g, 0.95f);
        EXPECT_EQ(p->color.b, 0.3f);
        // On the box's bottom face, the ground's top.
        EXPECT_NEAR(runner.recorder.Vertex(*p, 0).y, 1.0f, 0.02f);
    }
    for (int frame = 0; frame < 3; ++frame) {
        runner.Frame();
        points = Of(DrawRecorder::Kind::Point);
        // A time-of-impact sub-step may show the same points once more.
        ASSERT_GE(points.size(), 2u);
        for (const DrawRecorder::Shape* p : points) {
            EXPECT_EQ(p->size, 5.0f);
            EXPECT_EQ(p->color.r, 0.3f);
            EXPECT_EQ(p->color.g, 0.3f);
            EXPECT_EQ(p->color.b, 0.95f);
        }
    }
}

TEST_F(ContactPointsTest, RecordsDescribeTheContact) {
    runner.settings.sleep = 0;  // a sleeping box has no contact to solve
    runner.Frames(60);
    ASSERT_EQ(scene->m_contactCount, 2);
    float impulse = 0.0f;
    for (int i = 0; i < scene->m_contactCount; ++i) {
        const ContactRecord& r = scene->m_contactRecords[i];
        EXPECT_EQ(r.state, b2_persistState);
        const b2Body* a = r.fixtureA->GetBody();
        const b2Body* b = r.fixtureB->GetBody();
        // Which fixture comes first is left open, so both orders pass. The normal is then checked
        // relative to whichever body is A.
        EXPECT_TRUE((a == scene->ground && b == scene->boxes[0]) ||
                    (b == scene->ground && a == scene->boxes[0]));
        // Unit length, vertical, from A to B.
        EXPECT_NEAR(r.normal.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(r.normal.x, 0.0f, 1e-5f);
        EXPECT_GT(b2Dot(r.normal, b->GetPosition() - a->GetPosition()), 0.0f);
        // The two corners share the load, so only the sum, about 0.167, is compared, not the share
        // of each point.
        impulse += r.normalImpulse;
    }
    // At rest the ground pushes back the box's weight: m g over one step.
    EXPECT_NEAR(impulse, 1.0f * 10.0f / 60.0f, 0.01f);
}

struct SwitchCase {
    int normals, impulses, friction;
    // Multiplied by the box's two contact points when compared with the counts.
    int grey, yellow;  // segments expected per point
    const char* what;
};

TEST_F(ContactPointsTest, NormalsWinOverImpulses) {
    const SwitchCase cases[] = {
        {0, 0, 0, 0, 0, "points only"}, {1, 0, 0, 1, 0, "normals"},
        {0, 1, 0, 0, 1, "impulses"},    {1, 1, 0, 1, 0, "normals and impulses: normals"},
        {0, 0, 1, 0, 1, "friction"},    {1, 1, 1, 1, 1, "all three: normal and friction"},
    };
    // Sliding, so that friction pushes too.
    scene->boxes[0]->SetLinearVelocity(b2Vec2(3.0f, 0.0f));
    // The box must still be sliding in the last case. Friction slows it by at most 0.6 * 10 = 6
    // per second squared, so these 3 steps and the 6 cases take at most 0.9 off the speed of 3.
    runner.Frames(3);
    for (const SwitchCase& c : cases) {
        runner.settings.drawContactNormals = c.normals;
        runner.settings.drawContactImpulses = c.impulses;
        runner.settings.drawFrictionImpulses = c.friction;
        runner.Frame();
        ASSERT_EQ(scene->m_contactCount, 2) << c.what;
        int grey = 0, yellow = 0;
        for (const DrawRecorder::Shape* s : Of(DrawRecorder::Kind::Segment)) {
            const b2Vec2 from = runner.recorder.Vertex(*s, 0);
            const b2Vec2 d = runner.recorder.Vertex(*s, 1) - from;
            // A line is traced back to its record by exact equality of its start with the recorded
            // position, so a start that is even slightly off fails the test.
            const ContactRecord* r = nullptr;
            for (int i = 0; i < scene->m_contactCount; ++i) {
                if (scene->m_contactRecords[i].position == from) {
                    r = scene->m_contactRecords + i;
                }
            }
            ASSERT_NE(r, nullptr) << c.what << ": every line starts at a point";
            // Both colours have the same red, so blue tells them apart: 0.9 for grey, 0.3 for
            // yellow.
            if (s->color.r == 0.9f && s->color.b == 0.9f) {
                ++grey;
                EXPECT_NEAR(d.Length(), 0.3f, 1e-5f) << c.what;
                // A zero cross product only shows that the line is parallel to the normal; the dot
                // product below rules out the opposite direction.
                EXPECT_NEAR(b2Cross(d, r->normal), 0.0f, 1e-6f) << c.what;
                EXPECT_GT(b2Dot(d, r->normal), 0.0f) << c.what;
            } else if (s->color.r == 0.9f && s->color.b == 0.3f) {
                ++yellow;
                const b2Vec2 tangent(r->normal.y, -r->normal.x);
                // Normal impulses and friction share the yellow colour, so the line's direction
                // decides which impulse its length is compared with. For a normal of (0, 1) the
                // tangent is (1, 0).
                const bool alongNormal = std::fabs(b2Cross(d, r->normal)) < 1e-6f;
                const b2Vec2 expected =
                    alongNormal ? 0.1f * r->normalImpulse * r->normal : 0.1f * r->tangentImpulse * tangent;
                EXPECT_NEAR(d.x, expected.x, 1e-6f) << c.what;
                EXPECT_NEAR(d.y, expected.y, 1e-6f) << c.what;
                // Without this, a line of no length would pass whenever the recorded impulse was
                // zero too.
                EXPECT_GT(d.Length(), 1e-4f) << c.what << ": a real push";
            } else {
                ADD_FAILURE() << c.what << ": unexpected colour";
            }
        }
        EXPECT_EQ(grey, 2 * c.grey) << c.what;
        EXPECT_EQ(yellow, 2 * c.yellow) << c.what;
    }
}

// Recording does not depend on the drawing switches, and the points switch overrules the three
// line switches.
TEST_F(ContactPointsTest, SwitchedOffPointsHideEverything) {
    runner.settings.drawContactPoints = 0;
    runner.settings.drawContactNormals = 1;
    runner.settings.drawContactImpulses = 1;
    runner.settings.drawFrictionImpulses = 1;
    runner.Frames(3);
    EXPECT_EQ(scene->m_contactCount, 2) << "still recorded";
    EXPECT_EQ(runner.recorder.Count(DrawRecorder::Kind::Point), 0);
    EXPECT_EQ(runner.recorder.Count(DrawRecorder::Kind::Segment), 0);
}

// A paused frame must also empty the record count, not just skip the drawing. The single step is
// requested once, and the frame after it is expected to be paused again without the test clearing
// anything.
TEST_F(ContactPointsTest, NothingWhilePausedASingleStepShowsItsOwn) {
    runner.Frames(2);
    runner.settings.pause = 1;
    runner.Frames(2);
    EXPECT_EQ(scene->m_contactCount, 0);
    EXPECT_EQ(runner.recorder.Count(DrawRecorder::Kind::Point), 0);
    runner.settings.singleStep = 1;
    runner.Frame();
    EXPECT_EQ(runner.recorder.Count(DrawRecorder::Kind::Point), 2);
    runner.Frame();
    EXPECT_EQ(runner.recorder.Count(DrawRecorder::Kind::Point), 0);
}

TEST(ContactPointsCap, ExactlyTheFirst2048AreDrawn) {
    SceneRunner runner;
    runner.settings.drawContactPoints = 1;
    Boxes* scene = new Boxes(1100);
    runner.Set(scene);
    runner.Frame();
    // Counted from the world's own manifolds, independently of the records, to prove that the
    // scene really exceeds the cap: 1100 boxes with 2 points each give 2200, 152 more than can be
    // drawn.
    int touching = 0;
    for (b2Contact* c = scene->m_world->GetContactList(); c; c = c->GetNext()) {
        if (c->IsTouching()) {
            touching += c->GetManifold()->pointCount;
        }
    }
    EXPECT_EQ(touching, 2200);
    EXPECT_EQ(scene->m_contactCount, kMaxContactRecords);
    EXPECT_EQ(runner.recorder.Count(DrawRecorder::Kind::Point), 2048);
    // A second step shows that the count starts afresh each time; if it stayed full, no new points
    // could be recorded.
    runner.Frame();
    EXPECT_EQ(runner.recorder.Count(DrawRecorder::Kind::Point), 2048) << "and again on the next step";
}

}  // namespace

// Worlds modelled on the well-known testbed worlds (a pyramid, a bridge, a
// car, a cantilever, a pulley, gears, a prismatic slider, chains and loops,
// sensors and filters, sleeping and fixed-rotation bodies, distance joints
// of every 2.4 shape) go through a scene file and back: every property the
// format holds comes back, and the two worlds move alike when they are
// stepped together.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "b2compat/B2Compat.h"
#include "scenefile/Sarnex.h"

namespace {

// ---- the worlds -----------------------------------------------------------

b2Body* addGround(b2World* world) {
    b2BodyDef bd;
    b2Body* ground = world->CreateBody(&bd);
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(-40.0f, 0.0f), b2Vec2(40.0f, 0.0f));
    b2FixtureDef fd;
    fd.shape = &edge;
    fd.friction = 0.6f;
    ground->CreateFixture(&fd);
    return ground;
}

b2Body* addBox(b2World* world, b2Vec2 position, float hx, float hy, float density, float angle = 0.0f) {
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position = position;
    bd.angle = angle;
    b2Body* body = world->CreateBody(&bd);
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.density = density;
    fd.friction = 0.3f;
    body->CreateFixture(&fd);
    return body;
}

b2Body* addBall(b2World* world, b2Vec2 position, float radius, float density) {
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position = position;
    b2Body* body = world->CreateBody(&bd);
    b2CircleShape circle;
    circle.m_radius = radius;
    b2FixtureDef fd;
    fd.shape = &circle;
    fd.density = density;
    fd.friction = 0.9f;
    fd.restitution = 0.125f;
    body->CreateFixture(&fd);
    return body;
}

void pyramid(b2World* world) {
    addGround(world);
    const int rows = 10;
    const float a = 0.5f;
    b2Vec2 x(-7.0f, 0.75f);
    const b2Vec2 dx(0.5625f, 1.25f);
    const b2Vec2 dy(1.125f, 0.0f);
    for (int i = 0; i < rows; ++i) {
        b2Vec2 y = x;
        for (int j = i; j < rows; ++j) {
            addBox(world, y, a, a, 5.0f);
            y += dy;
        }
        x += dx;
    }
}

void bridge(b2World* world) {
    b2Body* ground = addGround(world);
    const int planks = 30;
    b2Body* previous = ground;
    for (int i = 0; i < planks; ++i) {
        b2Body* plank = addBox(world, b2Vec2(-14.5f + 1.0f * float(i), 5.0f), 0.5f, 0.125f, 20.0f);
        b2RevoluteJointDef jd;
        jd.Initialize(previous, plank, b2Vec2(-15.0f + 1.0f * float(i), 5.0f));
        world->CreateJoint(&jd);
        previous = plank;
    }
    b2RevoluteJointDef jd;
    jd.Initialize(previous, ground, b2Vec2(-15.0f + 1.0f * float(planks), 5.0f));
    world->CreateJoint(&jd);
    for (int i = 0; i < 2; ++i) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(-8.0f + 8.0f * float(i), 12.0f);
        b2Body* body = world->CreateBody(&bd);
        const b2Vec2 triangle[3] = {b2Vec2(-0.5f, 0.0f), b2Vec2(0.5f, 0.0f), b2Vec2(0.0f, 1.5f)};
        b2PolygonShape shape;
        shape.Set(triangle, 3);
        body->CreateFixture(&shape, 1.0f);
    }
    addBall(world, b2Vec2(4.0f, 10.0f), 0.5f, 1.0f);
}

void car(b2World* world) {
    b2Body* ground = addGround(world);
    {
        const b2Vec2 hills[6] = {b2Vec2(30.0f, 0.0f),  b2Vec2(20.0f, 1.5f), b2Vec2(15.0f, 0.25f),
                                 b2Vec2(10.0f, 0.75f), b2Vec2(5.0f, 0.25f), b2Vec2(0.0f, 0.0f)};
        b2ChainShape chain;
        createChain23(chain, hills, 6);
        b2FixtureDef fd;
        fd.shape = &chain;
        fd.friction = 0.6f;
        ground->CreateFixture(&fd);
    }
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position.Set(0.0f, 1.0f);
    b2Body* chassis = world->CreateBody(&bd);
    const b2Vec2 outline[6] = {b2Vec2(-1.5f, -0.5f), b2Vec2(1.5f, -0.5f),  b2Vec2(1.5f, 0.0f),
                               b2Vec2(0.0f, 0.9f),   b2Vec2(-1.15f, 0.9f), b2Vec2(-1.5f, 0.2f)};
    b2PolygonShape body;
    body.Set(outline, 6);
    chassis->CreateFixture(&body, 1.0f);
    const float axles[2] = {-1.0f, 1.0f};
    const float torques[2] = {20.0f, 10.0f};
    for (int i = 0; i < 2; ++i) {
        b2Body* wheel = addBall(world, b2Vec2(axles[i], 0.35f), 0.4f, 1.0f);
        b2WheelJointDef jd;
        jd.Initialize(chassis, wheel, wheel->GetPosition(), b2Vec2(0.0f, 1.0f));
        jd.enableMotor = true;
        jd.motorSpeed = -20.0f;
        jd.maxMotorTorque = torques[i];
        setWheelJointSpring(jd, 4.0f, 0.7f);
        world->CreateJoint(&jd);
    }
}

void cantilever(b2World* world) {
    b2Body* ground = addGround(world);
    b2Body* previous = ground;
    for (int i = 0; i < 8; ++i) {
        b2Body* plank = addBox(world, b2Vec2(-14.5f + 1.0f * float(i), 5.0f), 0.5f, 0.125f, 20.0f);
        b2WeldJointDef jd;
        jd.Initialize(previous, plank, b2Vec2(-15.0f + 1.0f * float(i), 5.0f));
        world->CreateJoint(&jd);
        previous = plank;
    }
    addBall(world, b2Vec2(-8.0f, 7.0f), 0.5f, 2.0f);
}

void pulley(b2World* world) {
    addGround(world);
    const float y = 16.0f;
    const float length = 12.0f;
    b2Body* left = addBox(world, b2Vec2(-10.0f, y - length), 2.0f, 0.5f, 5.0f);
    b2Body* right = addBox(world, b2Vec2(10.0f, y - length), 2.0f, 0.5f, 5.0f);
    b2PulleyJointDef jd;
    jd.Initialize(left, right, b2Vec2(-10.0f, y + 2.0f), b2Vec2(10.0f, y + 2.0f),
                  b2Vec2(-10.0f, y - length + 0.5f), b2Vec2(10.0f, y - length + 0.5f), 1.5f);
    world->CreateJoint(&jd);
}

void gears(b2World* world) {
    b2Body* ground = addGround(world);
    b2Body* wheel1 = addBall(world, b2Vec2(10.0f, 9.0f), 1.0f, 5.0f);
    b2RevoluteJointDef r1;
    r1.Initialize(ground, wheel1, wheel1->GetPosition());
    b2Joint* joint1 = world->CreateJoint(&r1);
    b2Body* wheel2 = addBall(world, b2Vec2(10.0f, 12.0f), 2.0f, 5.0f);
    b2RevoluteJointDef r2;
    r2.Initialize(ground, wheel2, wheel2->GetPosition());
    b2Joint* joint2 = world->CreateJoint(&r2);
    b2Body* box = addBox(world, b2Vec2(10.0f, 15.0f), 0.5f, 5.0f, 5.0f);
    b2PrismaticJointDef p;
    p.Initialize(ground, box, box->GetPosition(), b2Vec2(0.0f, 1.0f));
    p.lowerTranslation = -5.0f;
    p.upperTranslation = 5.0f;
    p.enableLimit = true;
    b2Joint* slider = world->CreateJoint(&p);

    b2GearJointDef g1;
    g1.bodyA = wheel1;
    g1.bodyB = wheel2;
    g1.joint1 = joint1;
    g1.joint2 = joint2;
    g1.ratio = 2.0f;
    world->CreateJoint(&g1);
    b2GearJointDef g2;
    g2.bodyA = wheel2;
    g2.bodyB = box;
    g2.joint1 = joint2;
    g2.joint2 = slider;
    g2.ratio = -1.0f / 2.0f;
    world->CreateJoint(&g2);
    // Something to turn them.
    addBox(world, b2Vec2(8.2f, 20.0f), 0.5f, 0.5f, 10.0f);
}

void prismatic(b2World* world) {
    b2Body* ground = addGround(world);
    b2Body* box = addBox(world, b2Vec2(0.0f, 10.0f), 1.0f, 1.0f, 5.0f, 0.5f * b2_pi);
    b2PrismaticJointDef jd;
    b2Vec2 axis(2.0f, 1.0f);
    axis.Normalize();
    jd.Initialize(ground, box, b2Vec2(0.0f, 5.0f), axis);
    jd.motorSpeed = 10.0f;
    jd.maxMotorForce = 10000.0f;
    jd.enableMotor = true;
    jd.lowerTranslation = -10.0f;
    jd.upperTranslation = 3.0f;
    jd.enableLimit = true;
    world->CreateJoint(&jd);
    // A top-down puck held back by friction against the ground.
    b2Body* puck = addBall(world, b2Vec2(-5.0f, 3.0f), 0.5f, 1.0f);
    puck->SetGravityScale(0.0f);
    puck->SetLinearVelocity(b2Vec2(3.0f, 0.0f));
    b2FrictionJointDef fd;
    fd.Initialize(ground, puck, puck->GetPosition());
    fd.maxForce = 2.5f;
    fd.maxTorque = 0.75f;
    world->CreateJoint(&fd);
}

void chainsAndLoops(b2World* world) {
    b2Body* ground = addGround(world);
    b2FixtureDef fd;
    // An open chain laid from right to left, with ghost vertices of its own.
    const b2Vec2 path[4] = {b2Vec2(12.0f, 4.0f), b2Vec2(8.0f, 2.0f), b2Vec2(4.0f, 2.5f), b2Vec2(0.0f, 1.0f)};
    const b2Vec2 before(14.0f, 5.0f);
    const b2Vec2 after(-2.0f, 1.0f);
    b2ChainShape chain;
    createChain23(chain, path, 4, &before, &after);
    fd.shape = &chain;
    fd.friction = 0.4f;
    ground->CreateFixture(&fd);
    const b2Vec2 ring[5] = {b2Vec2(-12.0f, 2.0f), b2Vec2(-8.0f, 2.0f), b2Vec2(-7.0f, 5.0f),
                            b2Vec2(-10.0f, 7.0f), b2Vec2(-13.0f, 5.0f)};
    b2ChainShape loop;
    loop.CreateLoop(ring, 5);
    fd.shape = &loop;
    ground->CreateFixture(&fd);
    b2EdgeShape ledge;
    ledge.SetOneSided(b2Vec2(-20.0f, 8.0f), b2Vec2(-18.0f, 8.0f), b2Vec2(-15.0f, 8.5f), b2Vec2(-13.0f, 9.0f));
    fd.shape = &ledge;
    ground->CreateFixture(&fd);
    // A hanging chain of links.
    b2Body* previous = ground;
    for (int i = 0; i < 12; ++i) {
        b2Body* link = addBox(world, b2Vec2(20.5f + float(i), 20.0f), 0.6f, 0.125f, 20.0f);
        b2RevoluteJointDef jd;
        jd.Initialize(previous, link, b2Vec2(20.0f + float(i), 20.0f));
        jd.collideConnected = false;
        world->CreateJoint(&jd);
        previous = link;
    }
    addBall(world, b2Vec2(-10.0f, 4.0f), 0.5f, 1.0f);
    addBall(world, b2Vec2(6.0f, 6.0f), 0.5f, 1.0f);
}

void sensorsAndFilters(b2World* world) {
    b2Body* ground = addGround(world);
    b2CircleShape zone;
    zone.m_radius = 5.0f;
    zone.m_p.Set(0.0f, 10.0f);
    b2FixtureDef sensor;
    sensor.shape = &zone;
    sensor.isSensor = true;
    ground->CreateFixture(&sensor);
    // Two of a negative group pass through each other; the third falls on
    // them; a fourth sees only the ground (its mask).
    const int16 groups[3] = {-1, -1, 2};
    for (int i = 0; i < 3; ++i) {
        b2Body* box = addBox(world, b2Vec2(0.25f * float(i), 2.0f + 1.5f * float(i)), 1.0f, 0.5f, 1.0f);
        b2Filter filter;
        filter.groupIndex = groups[i];
        filter.categoryBits = uint16(0x0002 << i);
        box->GetFixtureList()->SetFilterData(filter);
    }
    b2Body* ghost = addBall(world, b2Vec2(0.0f, 8.0f), 0.5f, 1.0f);
    b2Filter only;
    only.categoryBits = 0x8000;
    only.maskBits = 0x0001;
    ghost->GetFixtureList()->SetFilterData(only);
}

void sleepingAndFixedRotation(b2World* world) {
    addGround(world);
    // Asleep with a velocity, its centre of mass off the origin.
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position.Set(-5.0f, 3.0f);
    bd.angle = 0.25f;
    bd.awake = false;
    bd.linearVelocity.Set(0.8f, 1.6f);
    bd.angularVelocity = 0.5f;
    b2Body* sleeper = world->CreateBody(&bd);
    b2PolygonShape offCentre;
    offCentre.SetAsBox(0.5f, 0.5f, b2Vec2(1.0f, 2.0f), 0.0f);
    sleeper->CreateFixture(&offCentre, 1.0f);

    bd = b2BodyDef();
    bd.type = b2_dynamicBody;
    bd.position.Set(0.0f, 4.0f);
    bd.fixedRotation = true;
    bd.angularVelocity = 2.0f;
    bd.allowSleep = false;
    b2Body* upright = world->CreateBody(&bd);
    upright->CreateFixture(&offCentre, 2.0f);

    b2Body* bullet = addBall(world, b2Vec2(5.0f, 10.0f), 0.25f, 1.0f);
    bullet->SetBullet(true);
    bullet->SetLinearVelocity(b2Vec2(0.0f, -50.0f));
    bullet->SetLinearDamping(0.25f);
    bullet->SetAngularDamping(0.75f);

    b2Body* off = addBox(world, b2Vec2(8.0f, 2.0f), 0.5f, 0.5f, 1.0f);
    off->SetEnabled(false);

    bd = b2BodyDef();
    bd.type = b2_kinematicBody;
    bd.position.Set(-10.0f, 6.0f);
    bd.linearVelocity.Set(1.0f, 0.0f);
    bd.angularVelocity = 0.5f;
    b2Body* platform = world->CreateBody(&bd);
    b2PolygonShape plank;
    plank.SetAsBox(2.0f, 0.125f);
    platform->CreateFixture(&plank, 0.0f);
}

// A distance joint of the library's own definition (no spring, no upper
// limit) from a ground anchor to a box, which `shape` then changes.
b2DistanceJoint* addDistance(b2World* world, b2Body* ground, b2Vec2 anchor, b2Vec2 at,
                             const std::function<void(b2DistanceJointDef&)>& shape) {
    b2Body* box = addBox(world, at, 0.5f, 0.5f, 1.0f);
    b2DistanceJointDef jd;
    jd.bodyA = ground;
    jd.bodyB = box;
    jd.localAnchorA = anchor;
    shape(jd);
    return static_cast<b2DistanceJoint*>(world->CreateJoint(&jd));
}

void distanceJoints(b2World* world) {
    b2BodyDef bd;
    b2Body* ground = world->CreateBody(&bd);
    // As it comes: the box falls; the joint never pulls.
    addDistance(world, ground, b2Vec2(-8.0f, 20.0f), b2Vec2(-8.0f, 15.0f), [](b2DistanceJointDef&) {});
    // A pure damper: no stiffness, so it does nothing either.
    addDistance(world, ground, b2Vec2(-4.0f, 20.0f), b2Vec2(-4.0f, 15.0f),
                [](b2DistanceJointDef& d) { d.damping = 5.0f; });
    // Rigid at 5 whatever its rest length.
    addDistance(world, ground, b2Vec2(0.0f, 20.0f), b2Vec2(0.0f, 15.0f), [](b2DistanceJointDef& d) {
        d.length = 3.0f;
        d.minLength = 5.0f;
        d.maxLength = 5.0f;
    });
    // A rope of 6.
    addDistance(world, ground, b2Vec2(4.0f, 20.0f), b2Vec2(4.0f, 15.0f),
                [](b2DistanceJointDef& d) { d.maxLength = 6.0f; });
    // Held where it was made, as Initialize makes it.
    addDistance(world, ground, b2Vec2(12.0f, 20.0f), b2Vec2(12.0f, 15.0f), [](b2DistanceJointDef& d) {
        d.Initialize(d.bodyA, d.bodyB, b2Vec2(12.0f, 20.0f), b2Vec2(12.0f, 15.0f));
    });
    // A spring of the 2.4 kind: stiffness and damping not made from a
    // frequency.
    addDistance(world, ground, b2Vec2(8.0f, 20.0f), b2Vec2(8.0f, 15.0f), [](b2DistanceJointDef& d) {
        d.length = 4.0f;
        d.stiffness = 37.7f;
        d.damping = 1.3f;
    });
}

struct RoundTripCase {
    const char* name;
    void (*build)(b2World*);
};

const RoundTripCase kCases[] = {
    {"pyramid", pyramid},
    {"bridge", bridge},
    {"car", car},
    {"cantilever", cantilever},
    {"pulley", pulley},
    {"gears", gears},
    {"prismatic", prismatic},
    {"chainsAndLoops", chainsAndLoops},
    {"sensorsAndFilters", sensorsAndFilters},
    {"sleepingAndFixedRotation", sleepingAndFixedRotation},
    {"distanceJoints", distanceJoints},
};

// ---- comparing --------------------------------------------------------------

// The objects of a world in the order of a document written from it, and
// of a world read from that document in the same order: the library lists
// objects newest first, the reader creates them in document order.
std::vector<b2Body*> bodiesInDocumentOrder(b2World* world, bool read) {
    std::vector<b2Body*> out;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        out.push_back(b);
    }
    if (read) {
        std::reverse(out.begin(), out.end());
    }
    return out;
}

std::vector<b2Fixture*> fixturesInDocumentOrder(b2Body* body, bool read) {
    std::vector<b2Fixture*> out;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        out.push_back(f);
    }
    if (read) {
        std::reverse(out.begin(), out.end());
    }
    return out;
}

// Gear joints come after all others in a document.
std::vector<b2Joint*> jointsInDocumentOrder(b2World* world, bool read) {
    std::vector<b2Joint*> plain;
    std::vector<b2Joint*> gear;
    for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
        (j->GetType() == e_gearJoint ? gear : plain).push_back(j);
    }
    if (read) {
        std::reverse(plain.begin(), plain.end());
        std::reverse(gear.begin(), gear.end());
    }
    plain.insert(plain.end(), gear.begin(), gear.end());
    return plain;
}

void expectSameVector(const b2Vec2& a, const b2Vec2& b, const char* what) {
    EXPECT_EQ(a.x, b.x) << what;
    EXPECT_EQ(a.y, b.y) << what;
}

// Values the writer derives from others (inertia about the origin, anchors
// of world points) come back up to the rounding of that step, and so does
// an axis, which the library normalises once more when it reads it.
void expectNearVector(const b2Vec2& a, const b2Vec2& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-5f * std::max(1.0f, std::fabs(a.x))) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f * std::max(1.0f, std::fabs(a.y))) << what;
}

// Polygons are rebuilt by b2PolygonShape::Set, which may start the same
// outline at another vertex.
void expectSamePolygon(const b2PolygonShape* a, const b2PolygonShape* b) {
    ASSERT_EQ(a->m_count, b->m_count);
    int shift = 0;
    while (shift < b->m_count && !(b->m_vertices[shift] == a->m_vertices[0])) {
        ++shift;
    }
    ASSERT_LT(shift, b->m_count) << "vertex 0 is not a vertex of the polygon read back";
    for (int i = 0; i < a->m_count; ++i) {
        expectSameVector(a->m_vertices[i], b->m_vertices[(i + shift) % b->m_count], "polygon vertex");
    }
}

void expectSameShape(const b2Shape* a, const b2Shape* b) {
    ASSERT_EQ(a->GetType(), b->GetType());
    EXPECT_EQ(a->m_radius, b->m_radius);
    switch (a->GetType()) {
        case b2Shape::e_circle:
            expectSameVector(static_cast<const b2CircleShape*>(a)->m_p,
                             static_cast<const b2CircleShape*>(b)->m_p, "circle centre");
            break;
        case b2Shape::e_edge: {
            const b2EdgeShape* ea = static_cast<const b2EdgeShape*>(a);
            const b2EdgeShape* eb = static_cast<const b2EdgeShape*>(b);
            expectSameVector(ea->m_vertex1, eb->m_vertex1, "edge vertex1");
            expectSameVector(ea->m_vertex2, eb->m_vertex2, "edge vertex2");
            EXPECT_EQ(ea->m_oneSided, eb->m_oneSided);
            if (ea->m_oneSided) {
                expectSameVector(ea->m_vertex0, eb->m_vertex0, "edge vertex0");
                expectSameVector(ea->m_vertex3, eb->m_vertex3, "edge vertex3");
            }
            break;
        }
        case b2Shape::e_polygon:
            expectSamePolygon(static_cast<const b2PolygonShape*>(a), static_cast<const b2PolygonShape*>(b));
            break;
        case b2Shape::e_chain: {
            const b2ChainShape* ca = static_cast<const b2ChainShape*>(a);
            const b2ChainShape* cb = static_cast<const b2ChainShape*>(b);
            ASSERT_EQ(ca->m_count, cb->m_count);
            for (int i = 0; i < ca->m_count; ++i) {
                expectSameVector(ca->m_vertices[i], cb->m_vertices[i], "chain vertex");
            }
            expectSameVector(ca->m_prevVertex, cb->m_prevVertex, "chain prevVertex");
            expectSameVector(ca->m_nextVertex, cb->m_nextVertex, "chain nextVertex");
            break;
        }
        default:
            break;
    }
}

void expectSameFixture(b2Fixture* a, b2Fixture* b) {
    EXPECT_EQ(a->GetFriction(), b->GetFriction());
    EXPECT_EQ(a->GetRestitution(), b->GetRestitution());
    EXPECT_EQ(a->GetDensity(), b->GetDensity());
    EXPECT_EQ(a->IsSensor(), b->IsSensor());
    EXPECT_EQ(a->GetFilterData().categoryBits, b->GetFilterData().categoryBits);
    EXPECT_EQ(a->GetFilterData().maskBits, b->GetFilterData().maskBits);
    EXPECT_EQ(a->GetFilterData().groupIndex, b->GetFilterData().groupIndex);
    expectSameShape(a->GetShape(), b->GetShape());
}

void expectSameBody(b2Body* a, b2Body* b) {
    EXPECT_EQ(a->GetType(), b->GetType());
    expectSameVector(a->GetPosition(), b->GetPosition(), "position");
    EXPECT_EQ(a->GetAngle(), b->GetAngle());
    expectSameVector(a->GetLinearVelocity(), b->GetLinearVelocity(), "linear velocity");
    EXPECT_EQ(a->GetAngularVelocity(), b->GetAngularVelocity());
    EXPECT_EQ(a->GetLinearDamping(), b->GetLinearDamping());
    EXPECT_EQ(a->GetAngularDamping(), b->GetAngularDamping());
    EXPECT_EQ(a->GetGravityScale(), b->GetGravityScale());
    EXPECT_EQ(a->IsBullet(), b->IsBullet());
    EXPECT_EQ(a->IsSleepingAllowed(), b->IsSleepingAllowed());
    EXPECT_EQ(a->IsAwake(), b->IsAwake());
    EXPECT_EQ(a->IsEnabled(), b->IsEnabled());
    EXPECT_EQ(a->IsFixedRotation(), b->IsFixedRotation());
    b2MassData ma;
    b2MassData mb;
    a->GetMassData(&ma);
    b->GetMassData(&mb);
    EXPECT_EQ(ma.mass, mb.mass);
    expectSameVector(ma.center, mb.center, "centre of mass");
    EXPECT_NEAR(ma.I, mb.I, 1e-5f * std::max(1.0f, ma.I));
    const std::vector<b2Fixture*> fa = fixturesInDocumentOrder(a, false);
    const std::vector<b2Fixture*> fb = fixturesInDocumentOrder(b, true);
    ASSERT_EQ(fa.size(), fb.size());
    for (size_t i = 0; i < fa.size(); ++i) {
        SCOPED_TRACE("fixture " + std::to_string(i));
        expectSameFixture(fa[i], fb[i]);
    }
}

// Springs made from a frequency (every spring read from a file) come back
// bit for bit; a spring of stiffness and damping of its own comes back as
// near as a frequency and a ratio can say it.
void expectSameSpring(float stiffnessA, float dampingA, float stiffnessB, float dampingB) {
    EXPECT_NEAR(stiffnessA, stiffnessB, 4e-7f * stiffnessA);
    EXPECT_NEAR(dampingA, dampingB, 4e-7f * dampingA);
}

// A distance joint is rigid (held at min = max), a spring (stiffness
// between the limits), or free between its limits; the rest length and the
// damping act only through the spring.
void expectSameDistanceJoint(const b2DistanceJoint* a, const b2DistanceJoint* b) {
    EXPECT_EQ(a->GetMinLength(), b->GetMinLength());
    EXPECT_EQ(a->GetMaxLength(), b->GetMaxLength());
    const bool spring = a->GetStiffness() > 0.0f && a->GetMinLength() < a->GetMaxLength();
    EXPECT_EQ(b->GetStiffness() > 0.0f, spring);
    if (spring) {
        EXPECT_EQ(a->GetLength(), b->GetLength());
        expectSameSpring(a->GetStiffness(), a->GetDamping(), b->GetStiffness(), b->GetDamping());
    }
}

template <typename J>
void expectSameLocalAnchors(const J* a, const J* b) {
    expectSameVector(a->GetLocalAnchorA(), b->GetLocalAnchorA(), "local anchor A");
    expectSameVector(a->GetLocalAnchorB(), b->GetLocalAnchorB(), "local anchor B");
}

void expectSameJoint(b2Joint* a, b2Joint* b, const std::vector<b2Joint*>& jointsA,
                     const std::vector<b2Joint*>& jointsB) {
    ASSERT_EQ(a->GetType(), b->GetType());
    EXPECT_EQ(a->GetCollideConnected(), b->GetCollideConnected());
    switch (a->GetType()) {
        case e_revoluteJoint: {
            auto ja = static_cast<b2RevoluteJoint*>(a);
            auto jb = static_cast<b2RevoluteJoint*>(b);
            expectSameLocalAnchors(ja, jb);
            EXPECT_EQ(ja->GetReferenceAngle(), jb->GetReferenceAngle());
            EXPECT_EQ(ja->IsLimitEnabled(), jb->IsLimitEnabled());
            EXPECT_EQ(ja->GetLowerLimit(), jb->GetLowerLimit());
            EXPECT_EQ(ja->GetUpperLimit(), jb->GetUpperLimit());
            EXPECT_EQ(ja->IsMotorEnabled(), jb->IsMotorEnabled());
            EXPECT_EQ(ja->GetMotorSpeed(), jb->GetMotorSpeed());
            EXPECT_EQ(ja->GetMaxMotorTorque(), jb->GetMaxMotorTorque());
            break;
        }
        case e_prismaticJoint: {
            auto ja = static_cast<b2PrismaticJoint*>(a);
            auto jb = static_cast<b2PrismaticJoint*>(b);
            expectSameLocalAnchors(ja, jb);
            expectNearVector(ja->GetLocalAxisA(), jb->GetLocalAxisA(), "axis");
            EXPECT_EQ(ja->GetReferenceAngle(), jb->GetReferenceAngle());
            EXPECT_EQ(ja->IsLimitEnabled(), jb->IsLimitEnabled());
            EXPECT_EQ(ja->GetLowerLimit(), jb->GetLowerLimit());
            EXPECT_EQ(ja->GetUpperLimit(), jb->GetUpperLimit());
            EXPECT_EQ(ja->IsMotorEnabled(), jb->IsMotorEnabled());
            EXPECT_EQ(ja->GetMotorSpeed(), jb->GetMotorSpeed());
            EXPECT_EQ(ja->GetMaxMotorForce(), jb->GetMaxMotorForce());
            break;
        }
        case e_distanceJoint: {
            auto ja = static_cast<b2DistanceJoint*>(a);
            auto jb = static_cast<b2DistanceJoint*>(b);
            expectSameLocalAnchors(ja, jb);
            expectSameDistanceJoint(ja, jb);
            break;
        }
        case e_pulleyJoint: {
            auto ja = static_cast<b2PulleyJoint*>(a);
            auto jb = static_cast<b2PulleyJoint*>(b);
            expectSameVector(ja->GetGroundAnchorA(), jb->GetGroundAnchorA(), "ground anchor A");
            expectSameVector(ja->GetGroundAnchorB(), jb->GetGroundAnchorB(), "ground anchor B");
            expectNearVector(ja->GetAnchorA(), jb->GetAnchorA(), "anchor A");
            expectNearVector(ja->GetAnchorB(), jb->GetAnchorB(), "anchor B");
            EXPECT_NEAR(ja->GetLengthA(), jb->GetLengthA(), 1e-5f * ja->GetLengthA());
            EXPECT_NEAR(ja->GetLengthB(), jb->GetLengthB(), 1e-5f * ja->GetLengthB());
            EXPECT_EQ(ja->GetRatio(), jb->GetRatio());
            break;
        }
        case e_gearJoint: {
            auto ja = static_cast<b2GearJoint*>(a);
            auto jb = static_cast<b2GearJoint*>(b);
            const auto position = [](const std::vector<b2Joint*>& list, b2Joint* j) {
                return std::find(list.begin(), list.end(), j) - list.begin();
            };
            EXPECT_EQ(position(jointsA, ja->GetJoint1()), position(jointsB, jb->GetJoint1()));
            EXPECT_EQ(position(jointsA, ja->GetJoint2()), position(jointsB, jb->GetJoint2()));
            EXPECT_EQ(ja->GetRatio(), jb->GetRatio());
            break;
        }
        case e_wheelJoint: {
            auto ja = static_cast<b2WheelJoint*>(a);
            auto jb = static_cast<b2WheelJoint*>(b);
            expectSameLocalAnchors(ja, jb);
            expectNearVector(ja->GetLocalAxisA(), jb->GetLocalAxisA(), "axis");
            EXPECT_EQ(ja->IsMotorEnabled(), jb->IsMotorEnabled());
            EXPECT_EQ(ja->GetMotorSpeed(), jb->GetMotorSpeed());
            EXPECT_EQ(ja->GetMaxMotorTorque(), jb->GetMaxMotorTorque());
            EXPECT_EQ(ja->GetStiffness(), jb->GetStiffness());
            EXPECT_EQ(ja->GetDamping(), jb->GetDamping());
            break;
        }
        case e_weldJoint: {
            auto ja = static_cast<b2WeldJoint*>(a);
            auto jb = static_cast<b2WeldJoint*>(b);
            expectSameLocalAnchors(ja, jb);
            EXPECT_EQ(ja->GetReferenceAngle(), jb->GetReferenceAngle());
            break;
        }
        case e_frictionJoint: {
            auto ja = static_cast<b2FrictionJoint*>(a);
            auto jb = static_cast<b2FrictionJoint*>(b);
            expectSameLocalAnchors(ja, jb);
            EXPECT_EQ(ja->GetMaxForce(), jb->GetMaxForce());
            EXPECT_EQ(ja->GetMaxTorque(), jb->GetMaxTorque());
            break;
        }
        default:
            ADD_FAILURE() << "joint type " << a->GetType() << " in a test world";
            break;
    }
}

void expectSameWorld(b2World* a, b2World* b) {
    expectSameVector(a->GetGravity(), b->GetGravity(), "gravity");
    EXPECT_EQ(a->GetAllowSleeping(), b->GetAllowSleeping());
    EXPECT_EQ(a->GetAutoClearForces(), b->GetAutoClearForces());
    EXPECT_EQ(a->GetWarmStarting(), b->GetWarmStarting());
    EXPECT_EQ(a->GetContinuousPhysics(), b->GetContinuousPhysics());
    EXPECT_EQ(a->GetSubStepping(), b->GetSubStepping());
    const std::vector<b2Body*> ba = bodiesInDocumentOrder(a, false);
    const std::vector<b2Body*> bb = bodiesInDocumentOrder(b, true);
    ASSERT_EQ(ba.size(), bb.size());
    for (size_t i = 0; i < ba.size(); ++i) {
        SCOPED_TRACE("body " + std::to_string(i));
        expectSameBody(ba[i], bb[i]);
    }
    const std::vector<b2Joint*> ja = jointsInDocumentOrder(a, false);
    const std::vector<b2Joint*> jb = jointsInDocumentOrder(b, true);
    ASSERT_EQ(ja.size(), jb.size());
    for (size_t i = 0; i < ja.size(); ++i) {
        SCOPED_TRACE("joint " + std::to_string(i));
        EXPECT_EQ(std::find(ba.begin(), ba.end(), ja[i]->GetBodyA()) - ba.begin(),
                  std::find(bb.begin(), bb.end(), jb[i]->GetBodyA()) - bb.begin());
        EXPECT_EQ(std::find(ba.begin(), ba.end(), ja[i]->GetBodyB()) - ba.begin(),
                  std::find(bb.begin(), bb.end(), jb[i]->GetBodyB()) - bb.begin());
        expectSameJoint(ja[i], jb[i], ja, jb);
    }
}

std::unique_ptr<b2World> readBack(Sarnex& sarnex, const std::string& text) {
    return sarnex.readString(text).world;
}

class SceneFileRoundTripOf : public testing::TestWithParam<RoundTripCase> {};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

b2Body* firstDynamic(b2World* world) {
    b2Body* body = world->GetBodyList();
    while (body->GetType() != b2_dynamicBody) {
        body = body->GetNext();
    }
    return body;
}

// The world after `trips` times through a hex document.
std::unique_ptr<b2World> throughFile(b2World* world, int trips) {
    std::unique_ptr<b2World> current;
    for (int i = 0; i < trips; ++i) {
        Sarnex writer(false);
        const std::string text = writer.writeToString(current ? current.get() : world);
        Sarnex reader(false);
        current = readBack(reader, text);
    }
    return current;
}

}  // namespace

TEST_P(SceneFileRoundTripOf, KeepsEveryPropertyAndMovesAlike) {
    for (bool decimal : {false, true}) {
        SCOPED_TRACE(decimal ? "decimal" : "hex");
        b2World original(b2Vec2(0.0f, -10.0f));
        GetParam().build(&original);
        Sarnex writer(decimal);
        std::string text;
        EXPECT_TRUE(writer.writeString(&original, &text).ok());
        Sarnex reader(decimal);
        sarnex::ReadResult read = reader.readString(text);
        std::unique_ptr<b2World> back = std::move(read.world);
        ASSERT_TRUE(back);
        EXPECT_EQ(read.count(sarnex::Severity::kError), 0u);
        // Nor a warning, except for the body built asleep in the air on
        // purpose.
        for (const sarnex::Problem& p : read.problems) {
            EXPECT_TRUE(p.severity == sarnex::Severity::kNote || p.code == sarnex::Code::kAsleepInTheAir)
                << sarnex::formatProblem("", p);
        }
        expectSameWorld(&original, back.get());

        // The library solves bodies, contacts and joints in the order of its
        // lists, which a read reverses, and a stack of boxes magnifies the
        // rounding of another order. Twice through the file the lists stand
        // in the original order again, so the two worlds must move alike
        // step by step.
        Sarnex again(decimal);
        std::unique_ptr<b2World> twice = readBack(again, reader.writeToString(back.get()));
        ASSERT_TRUE(twice);
        const std::vector<b2Body*> ba = bodiesInDocumentOrder(&original, false);
        const std::vector<b2Body*> bc = bodiesInDocumentOrder(twice.get(), false);
        ASSERT_EQ(ba.size(), bc.size());
        for (int step = 1; step <= 90; ++step) {
            original.Step(1.0f / 60.0f, 8, 3);
            twice->Step(1.0f / 60.0f, 8, 3);
            if (step % 30 != 0) {
                continue;
            }
            for (size_t i = 0; i < ba.size(); ++i) {
                SCOPED_TRACE("body " + std::to_string(i) + " after step " + std::to_string(step));
                EXPECT_NEAR(ba[i]->GetPosition().x, bc[i]->GetPosition().x, 1e-4f);
                EXPECT_NEAR(ba[i]->GetPosition().y, bc[i]->GetPosition().y, 1e-4f);
                EXPECT_NEAR(ba[i]->GetAngle(), bc[i]->GetAngle(), 1e-4f);
                EXPECT_EQ(ba[i]->IsAwake(), bc[i]->IsAwake());
            }
        }
    }
}

// The three ways in which Box2D 2.4 worlds used to change on the trip.
TEST(SceneFileRoundTrip, DistanceJointsAndSleepingBodiesSurviveIt) {
    {
        // The library's default distance joint never pulls: the box falls
        // freely, 5 m in the first second, after the trip too.
        b2World world(b2Vec2(0.0f, -10.0f));
        b2BodyDef bd;
        b2Body* ground = world.CreateBody(&bd);
        addDistance(&world, ground, b2Vec2(0.0f, 20.0f), b2Vec2(0.0f, 15.0f), [](b2DistanceJointDef&) {});
        std::unique_ptr<b2World> back = throughFile(&world, 1);
        b2Body* box = firstDynamic(back.get());
        for (int i = 0; i < 60; ++i) {
            back->Step(1.0f / 60.0f, 8, 3);
        }
        EXPECT_NEAR(box->GetPosition().y, 10.0f, 0.1f);
    }
    {
        // A rigid joint holds its body where it is, not at its rest length.
        b2World world(b2Vec2(0.0f, 0.0f));
        b2BodyDef bd;
        b2Body* ground = world.CreateBody(&bd);
        addDistance(&world, ground, b2Vec2(0.0f, 20.0f), b2Vec2(0.0f, 15.0f), [](b2DistanceJointDef& d) {
            d.length = 3.0f;
            d.minLength = 5.0f;
            d.maxLength = 5.0f;
        });
        std::unique_ptr<b2World> back = throughFile(&world, 1);
        back->Step(1.0f / 60.0f, 8, 3);
        EXPECT_NEAR(firstDynamic(back.get())->GetPosition().y, 15.0f, 1e-3f);
    }
    {
        // A sleeping body with its centre of mass off its origin keeps its
        // velocity and its sleep, trip after trip.
        b2World world(b2Vec2(0.0f, -10.0f));
        sleepingAndFixedRotation(&world);
        std::vector<b2Body*> bodies = bodiesInDocumentOrder(&world, false);
        const auto sleeper =
            std::find_if(bodies.begin(), bodies.end(), [](b2Body* b) { return !b->IsAwake(); });
        ASSERT_NE(sleeper, bodies.end());
        const size_t at = size_t(sleeper - bodies.begin());
        for (int trips = 1; trips <= 3; ++trips) {
            std::unique_ptr<b2World> back = throughFile(&world, trips);
            b2Body* again = bodiesInDocumentOrder(back.get(), trips % 2 == 1)[at];
            EXPECT_FALSE(again->IsAwake());
            expectSameVector((*sleeper)->GetLinearVelocity(), again->GetLinearVelocity(), "velocity");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TestbedWorlds, SceneFileRoundTripOf, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

// Worlds modelled on the well-known testbed worlds (a pyramid, a bridge, a
// car, a cantilever, a pulley, gears, a prismatic slider, chains and loops,
// sensors and filters, sleeping, disabled, kinematic and fixed-rotation
// bodies, bullets, distance joints of every 2.4 shape, the motor joint,
// wheel limits, weld springs, restitution thresholds, mass overrides and
// compound shapes), the world with every kind of object and the ten
// scenes' worlds as their constructors leave them go through a scene file
// and back: every property the library keeps comes back bit for bit, the
// world written again is the same text, and the two worlds run the same
// 600 steps bit for bit.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "b2compat/B2Compat.h"
#include "scenefile/Sarnex.h"
#include "scenes/TestEntries.h"
#include "tests/EveryKindWorld.h"
#include "tests/TestSupport.h"

namespace {

// ---- the worlds -----------------------------------------------------------

b2Body* addGround(b2World* world) {
    // A default b2BodyDef is a static body at the origin with no rotation, so local coordinates on
    // the ground equal world coordinates. The builders rely on this when they pass world points as
    // shapes or anchors on it.
    b2BodyDef bd;
    b2Body* ground = world->CreateBody(&bd);
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(-40.0f, 0.0f), b2Vec2(40.0f, 0.0f));
    b2FixtureDef fd;
    fd.shape = &edge;
    fd.friction = 0.6f;
    // CreateFixture clones the shape, so the edge on this stack frame may go out of scope once the
    // call returns.
    ground->CreateFixture(&fd);
    return ground;
}

// A dynamic box of friction 0.3.
b2Body* dynamicBox(b2World* world, b2Vec2 position, float hx, float hy, float density, float angle = 0.0f) {
    b2Body* body = addBox(world, b2_dynamicBody, position, hx, hy, density, angle);
    // Sets the friction on the head of the fixture list, so it counts on addBox having given the
    // body its box fixture already.
    body->GetFixtureList()->SetFriction(0.3f);
    return body;
}

// A dynamic circle centred on its body. Callers that need another restitution, filter or gravity
// scale change the returned body afterwards; the fixture settings here are just starting values.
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

// Row i holds 10 - i boxes, 55 in all. The boxes are 1 wide on a pitch of 1.125, and each row
// starts 0.5625 further right, half a pitch, so a box sits over the gap between two below. Rows
// are 1.25 apart, which leaves 0.25 of air between them: the pile first falls together and then
// settles, giving the 600 steps many contacts to agree on.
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
            dynamicBox(world, y, a, a, 5.0f);
            y += dy;
        }
        x += dx;
    }
}

// Plank i is centred at x = -14.5 + i and pinned at its left end, x = -15 + i, to the plank before
// it, or to the ground for i = 0. The joint after the loop pins the last plank to the ground at x
// = 15, so 30 planks take 31 joints.
void bridge(b2World* world) {
    b2Body* ground = addGround(world);
    const int planks = 30;
    b2Body* previous = ground;
    for (int i = 0; i < planks; ++i) {
        b2Body* plank = dynamicBox(world, b2Vec2(-14.5f + 1.0f * float(i), 5.0f), 0.5f, 0.125f, 20.0f);
        b2RevoluteJointDef jd;
        // Initialize turns the world anchor into local anchors using where both bodies are now, so
        // the plank must be in place before this call.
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
        // The two triangles start at x = -8 and x = 0, both above the planks, and the ball added
        // below falls at x = 4.
        bd.position.Set(-8.0f + 8.0f * float(i), 12.0f);
        b2Body* body = world->CreateBody(&bd);
        const b2Vec2 triangle[3] = {b2Vec2(-0.5f, 0.0f), b2Vec2(0.5f, 0.0f), b2Vec2(0.0f, 1.5f)};
        b2PolygonShape shape;
        shape.Set(triangle, 3);
        body->CreateFixture(&shape, 1.0f);
    }
    addBall(world, b2Vec2(4.0f, 10.0f), 0.5f, 1.0f);
}

// A chassis polygon on two sprung wheels, driven over low hills by wheel motors. The ground
// carries two fixtures here: the edge from addGround and the chain of hills laid over its right
// half.
void car(b2World* world) {
    b2Body* ground = addGround(world);
    {
        // The points run from x = 30 down to x = 0. A Box2D 2.4 chain is solid on the right-hand
        // side of its direction, so with points taken right to left the hills are solid from
        // above.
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
        // With its centre at 0.35 and a radius of 0.4 a wheel starts 0.05 into the ground, so
        // there is contact from the first step.
        b2Body* wheel = addBall(world, b2Vec2(axles[i], 0.35f), 0.4f, 1.0f);
        b2WheelJointDef jd;
        jd.Initialize(chassis, wheel, wheel->GetPosition(), b2Vec2(0.0f, 1.0f));
        jd.enableMotor = true;
        // The joint's speed is that of the wheel relative to the chassis, and a negative one is
        // clockwise, which drives the car to the right, toward the hills.
        jd.motorSpeed = -20.0f;
        jd.maxMotorTorque = torques[i];
        setWheelJointSpring(jd, 4.0f, 0.7f);
        world->CreateJoint(&jd);
    }
}

// The eight planks reach from x = -15 to x = -7, welded end to end and held by the ground at the
// left end alone. The ball comes down at x = -8, on the seam between the last two planks, so the
// load travels through the whole row of welds.
void cantilever(b2World* world) {
    b2Body* ground = addGround(world);
    b2Body* previous = ground;
    for (int i = 0; i < 8; ++i) {
        b2Body* plank = dynamicBox(world, b2Vec2(-14.5f + 1.0f * float(i), 5.0f), 0.5f, 0.125f, 20.0f);
        b2WeldJointDef jd;
        jd.Initialize(previous, plank, b2Vec2(-15.0f + 1.0f * float(i), 5.0f));
        world->CreateJoint(&jd);
        previous = plank;
    }
    addBall(world, b2Vec2(-8.0f, 7.0f), 0.5f, 2.0f);
}

// Both boxes hang at y = 16 - 12 = 4 with their anchors on top at 4.5 and the ground anchors at
// 18, so each rope length starts at 13.5. The boxes weigh the same, but the ratio of 1.5 pulls the
// right one harder than the left, so the left sinks and the right rises.
void pulley(b2World* world) {
    addGround(world);
    const float y = 16.0f;
    const float length = 12.0f;
    b2Body* left = dynamicBox(world, b2Vec2(-10.0f, y - length), 2.0f, 0.5f, 5.0f);
    b2Body* right = dynamicBox(world, b2Vec2(10.0f, y - length), 2.0f, 0.5f, 5.0f);
    b2PulleyJointDef jd;
    jd.Initialize(left, right, b2Vec2(-10.0f, y + 2.0f), b2Vec2(10.0f, y + 2.0f),
                  b2Vec2(-10.0f, y - length + 0.5f), b2Vec2(10.0f, y - length + 0.5f), 1.5f);
    world->CreateJoint(&jd);
}

// Two wheels and a sliding box coupled by two gear joints. A gear joint refers to two existing
// revolute or prismatic joints, so joint1, joint2 and slider have to be created first. In all
// three the ground is body A and the moving body is body B, the arrangement Box2D's gear joint
// expects.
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
    b2Body* box = dynamicBox(world, b2Vec2(10.0f, 15.0f), 0.5f, 5.0f, 5.0f);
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
    // A gear keeps coordinate1 + ratio * coordinate2 constant. The radii are 1 and 2, so with
    // ratio 2 the small wheel turns twice as far as the large one, the other way.
    g1.ratio = 2.0f;
    world->CreateJoint(&g1);
    b2GearJointDef g2;
    g2.bodyA = wheel2;
    g2.bodyB = box;
    g2.joint1 = joint2;
    g2.joint2 = slider;
    // With ratio -0.5 the box moves 2 units for each radian wheel2 turns, which is that wheel's
    // radius, like a rack on a pinion. The box starts at y = 10 and wheel2 reaches y = 14, so they
    // overlap; being connected by this joint with collideConnected left false keeps them from
    // colliding.
    g2.ratio = -1.0f / 2.0f;
    world->CreateJoint(&g2);
    // Something to turn them.
    dynamicBox(world, b2Vec2(8.2f, 20.0f), 0.5f, 0.5f, 10.0f);
}

// A motor-driven slider on a slanted axis, with limits, and beside it an unrelated puck on a
// friction joint.
void prismatic(b2World* world) {
    b2Body* ground = addGround(world);
    b2Body* box = dynamicBox(world, b2Vec2(0.0f, 10.0f), 1.0f, 1.0f, 5.0f, 0.5f * b2_pi);
    b2PrismaticJointDef jd;
    b2Vec2 axis(2.0f, 1.0f);
    // The unit axis has components of about 0.894 and 0.447, which are not short binary fractions,
    // so any rounding on the way through the file shows up in the comparison.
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
    // Without gravity the puck moves under its own velocity and the friction joint alone.
    puck->SetGravityScale(0.0f);
    puck->SetLinearVelocity(b2Vec2(3.0f, 0.0f));
    b2FrictionJointDef fd;
    fd.Initialize(ground, puck, puck->GetPosition());
    // The puck weighs about 0.785 (radius 0.5, density 1), so a force of 2.5 slows it by about 3.2
    // per second each second. From a speed of 3 it comes to rest in a little under one second,
    // well inside the 600 steps.
    fd.maxForce = 2.5f;
    fd.maxTorque = 0.75f;
    world->CreateJoint(&fd);
}

// One-sided shapes with ghost vertices and a row of hinged links. The same b2FixtureDef serves the
// three ground fixtures, so the friction of 0.4 set for the first carries over to the loop and the
// ledge.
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
    // The ring runs anticlockwise, which puts the solid side on the outside. CreateLoop stores the
    // first vertex again at the end, so five points give an m_count of 6, and it takes the ghost
    // vertices from the ring itself.
    loop.CreateLoop(ring, 5);
    fd.shape = &loop;
    ground->CreateFixture(&fd);
    b2EdgeShape ledge;
    // The first and last arguments are the ghost vertices; the solid part runs from (-18, 8) to
    // (-15, 8.5). This is the edge for which expectSameShape goes on to compare vertex0 and
    // vertex3.
    ledge.SetOneSided(b2Vec2(-20.0f, 8.0f), b2Vec2(-18.0f, 8.0f), b2Vec2(-15.0f, 8.5f), b2Vec2(-13.0f, 9.0f));
    fd.shape = &ledge;
    ground->CreateFixture(&fd);
    // A hanging chain of links.
    b2Body* previous = ground;
    for (int i = 0; i < 12; ++i) {
        // Links are 1.2 long on a pitch of 1, so neighbours overlap by 0.2 around each pin. That
        // works because collideConnected is false and bodies joined to each other are then not
        // tested for contact.
        b2Body* link = dynamicBox(world, b2Vec2(20.5f + float(i), 20.0f), 0.6f, 0.125f, 20.0f);
        b2RevoluteJointDef jd;
        jd.Initialize(previous, link, b2Vec2(20.0f + float(i), 20.0f));
        jd.collideConnected = false;
        world->CreateJoint(&jd);
        previous = link;
    }
    addBall(world, b2Vec2(-10.0f, 4.0f), 0.5f, 1.0f);
    addBall(world, b2Vec2(6.0f, 6.0f), 0.5f, 1.0f);
}

// Covers the sensor flag and the three filter fields. Fixtures that are given no filter keep the
// default: category 0x0001, mask 0xFFFF and group 0. That applies to the ground edge and the zone.
void sensorsAndFilters(b2World* world) {
    b2Body* ground = addGround(world);
    b2CircleShape zone;
    zone.m_radius = 5.0f;
    zone.m_p.Set(0.0f, 10.0f);
    b2FixtureDef sensor;
    // A sensor reports overlaps but makes no contact response, so bodies fall through this circle
    // of radius 5.
    sensor.shape = &zone;
    sensor.isSensor = true;
    ground->CreateFixture(&sensor);
    // Two of a negative group pass through each other; the third falls on
    // them; a fourth sees only the ground (its mask).
    const int16 groups[3] = {-1, -1, 2};
    for (int i = 0; i < 3; ++i) {
        b2Body* box = dynamicBox(world, b2Vec2(0.25f * float(i), 2.0f + 1.5f * float(i)), 1.0f, 0.5f, 1.0f);
        b2Filter filter;
        filter.groupIndex = groups[i];
        // Gives the categories 0x0002, 0x0004 and 0x0008. The first two boxes share group -1,
        // which settles their pair before categories count. The third has group 2, which matches
        // no other body's group, so its pairs are decided by category and mask.
        filter.categoryBits = uint16(0x0002 << i);
        box->GetFixtureList()->SetFilterData(filter);
    }
    b2Body* ghost = addBall(world, b2Vec2(0.0f, 8.0f), 0.5f, 1.0f);
    b2Filter only;
    only.categoryBits = 0x8000;
    // The mask holds just the ground's default category. The boxes' categories 2, 4 and 8 miss it,
    // so the ball drops past them and lands on the ground.
    only.maskBits = 0x0001;
    ghost->GetFixtureList()->SetFilterData(only);
}

// One body for each kind of state that is easily lost when a body is made again: asleep while
// holding a velocity, fixed rotation while holding a spin, bullet with damping, disabled, and
// kinematic.
void sleepingAndFixedRotation(b2World* world) {
    addGround(world);
    // Asleep with a velocity, its centre of mass off the origin.
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position.Set(-5.0f, 3.0f);
    bd.angle = 0.25f;
    // Sleep and velocity have to be given together in the definition. On an existing body
    // SetAwake(false) clears the velocities, and setting a velocity other than zero wakes it.
    bd.awake = false;
    bd.linearVelocity.Set(0.8f, 1.6f);
    bd.angularVelocity = 0.5f;
    b2Body* sleeper = world->CreateBody(&bd);
    b2PolygonShape offCentre;
    offCentre.SetAsBox(0.5f, 0.5f, b2Vec2(1.0f, 2.0f), 0.0f);
    // Adding the fixture moves the centre of mass to local (1, 2), and Box2D then corrects the
    // velocity, which is that of the centre, by the spin times the offset. With 0.5 rad/s at an
    // angle of 0.25 the velocity goes from (0.8, 1.6) to about (-0.29, 1.84). A reader that feeds
    // the final velocity back in and then adds fixtures would have it shifted a second time.
    sleeper->CreateFixture(&offCentre, 1.0f);

    // Starts from a fresh definition so that the sleeper's angle, velocity and cleared awake flag
    // do not leak into the next body.
    bd = b2BodyDef();
    bd.type = b2_dynamicBody;
    bd.position.Set(0.0f, 4.0f);
    bd.fixedRotation = true;
    // A definition keeps this spin alongside fixedRotation, while calling SetFixedRotation on a
    // living body would set it to zero. The two ways are not interchangeable for a reader.
    bd.angularVelocity = 2.0f;
    bd.allowSleep = false;
    b2Body* upright = world->CreateBody(&bd);
    upright->CreateFixture(&offCentre, 2.0f);

    b2Body* bullet = addBall(world, b2Vec2(5.0f, 10.0f), 0.25f, 1.0f);
    bullet->SetBullet(true);
    // At 50 per second the ball covers about 0.83 in a step, more than its diameter of 0.5, so
    // continuous collision matters to where it ends up.
    bullet->SetLinearVelocity(b2Vec2(0.0f, -50.0f));
    bullet->SetLinearDamping(0.25f);
    bullet->SetAngularDamping(0.75f);

    b2Body* off = dynamicBox(world, b2Vec2(8.0f, 2.0f), 0.5f, 0.5f, 1.0f);
    // Disabling takes the body out of collision and simulation but leaves its fixture and mass in
    // place, so those can still be compared.
    off->SetEnabled(false);

    bd = b2BodyDef();
    bd.type = b2_kinematicBody;
    bd.position.Set(-10.0f, 6.0f);
    bd.linearVelocity.Set(1.0f, 0.0f);
    // A kinematic body has no mass and moves by its velocities alone, so these two values decide
    // its whole path.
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
    // The anchor on the box stays at the definition's default, the box's centre. The anchor on the
    // ground can be given in world coordinates because the ground sits at the origin.
    b2Body* box = dynamicBox(world, at, 0.5f, 0.5f, 1.0f);
    b2DistanceJointDef jd;
    jd.bodyA = ground;
    jd.bodyB = box;
    jd.localAnchorA = anchor;
    // Runs after the bodies are filled in and before the joint exists, since callbacks read
    // d.bodyA and d.bodyB to work out lengths or stiffness.
    shape(jd);
    return static_cast<b2DistanceJoint*>(world->CreateJoint(&jd));
}

// The ground here has no fixture, so nothing catches a box: one that its joint does not hold falls
// through all 600 steps. The boxes start 5 below their anchors.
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
        // Initialize measures the 5 between the two points and sets the rest length and both
        // limits to it, which makes the joint rigid at that distance.
        d.Initialize(d.bodyA, d.bodyB, b2Vec2(12.0f, 20.0f), b2Vec2(12.0f, 15.0f));
    });
    // A spring of the 2.4 kind: stiffness and damping not made from a
    // frequency.
    addDistance(world, ground, b2Vec2(8.0f, 20.0f), b2Vec2(8.0f, 15.0f), [](b2DistanceJointDef& d) {
        // The box starts 5 away, so the spring is stretched by 1 and pulls with 37.7 on a body of
        // mass 1. Under a gravity of 10 it would settle about 0.27 beyond its rest length, near
        // 4.27.
        d.length = 4.0f;
        d.stiffness = 37.7f;
        d.damping = 1.3f;
    });
}

// A body driven toward a target pose relative to the ground, with a ball dropped from above to
// disturb it.
void motorJoint(b2World* world) {
    b2Body* ground = addGround(world);
    b2Body* body = dynamicBox(world, b2Vec2(0.0f, 8.0f), 2.0f, 0.5f, 2.0f);
    b2MotorJointDef md;
    md.Initialize(ground, body);
    // Initialize fills the offsets from the present poses, here (0, 8) and angle 0, so the targets
    // have to be set after it or they would be overwritten.
    md.linearOffset.Set(4.0f, 10.0f);
    md.angularOffset = 0.75f;
    md.maxForce = 1000.0f;
    md.maxTorque = 1000.0f;
    md.correctionFactor = 0.125f;
    world->CreateJoint(&md);
    addBall(world, b2Vec2(2.0f, 14.0f), 0.5f, 1.0f);
}

// Box2D 2.4's wheel joint with its limit, a spring given by stiffness, and
// a motor.
void wheelLimits(b2World* world) {
    b2Body* ground = addGround(world);
    b2Body* chassis = dynamicBox(world, b2Vec2(0.0f, 2.0f), 1.5f, 0.25f, 1.0f);
    for (float x : {-1.0f, 1.0f}) {
        b2Body* wheel = addBall(world, b2Vec2(x, 1.0f), 0.4f, 1.0f);
        b2WheelJointDef jd;
        // The axis leans outward on both sides: (-0.25, 1) for the left wheel and (0.25, 1) for
        // the right, before it is normalised.
        b2Vec2 axis(0.25f * x, 1.0f);
        axis.Normalize();
        jd.Initialize(chassis, wheel, wheel->GetPosition(), axis);
        jd.enableLimit = true;
        jd.lowerTranslation = -0.25f;
        jd.upperTranslation = 0.125f;
        // The left wheel alone is driven. The right one still gets a speed and a torque, so the
        // file has to keep motor values whose motor is off.
        jd.enableMotor = x < 0.0f;
        jd.motorSpeed = -5.0f;
        jd.maxMotorTorque = 4.0f;
        jd.stiffness = 37.7f;
        jd.damping = 1.3f;
        world->CreateJoint(&jd);
    }
    // A prismatic slider held by the ground, beside it.
    b2Body* box = dynamicBox(world, b2Vec2(6.0f, 1.0f), 0.5f, 0.5f, 1.0f);
    // Left without limit and motor, in contrast to the slider in prismatic, so the default values
    // of those fields make the trip as well.
    b2PrismaticJointDef pd;
    pd.Initialize(ground, box, box->GetPosition(), b2Vec2(1.0f, 0.0f));
    world->CreateJoint(&pd);
}

// Welded pairs at reference angles that are not 0, some of them soft.
void weldSprings(b2World* world) {
    b2Body* ground = addGround(world);
    b2Body* previous = ground;
    for (int i = 0; i < 6; ++i) {
        // Each plank is turned 0.25 further than the one before it. Initialize stores the
        // difference of the two angles, so the reference angle is about 0.25 from the second joint
        // on.
        b2Body* plank =
            dynamicBox(world, b2Vec2(-4.5f + float(i), 6.0f), 0.5f, 0.125f, 20.0f, 0.25f * float(i));
        b2WeldJointDef jd;
        jd.Initialize(previous, plank, b2Vec2(-5.0f + float(i), 6.0f));
        if (i % 2 == 1) {
            // Turns 5 Hz and a damping ratio of 0.7 into stiffness and damping from the bodies'
            // rotational inertia, so both planks need their mass first. This happens for i = 1, 3
            // and 5; the other welds keep a stiffness of 0 and are rigid.
            b2AngularStiffness(jd.stiffness, jd.damping, 5.0f, 0.7f, previous, plank);
        }
        world->CreateJoint(&jd);
        previous = plank;
    }
}

// Balls that bounce, below their fixtures' restitution thresholds or above.
void restitution(b2World* world) {
    addGround(world);
    const float thresholds[] = {0.0f, 0.5f, 1.0f, 2.5f, 10.0f};
    for (int i = 0; i < 5; ++i) {
        b2Body* ball = addBall(world, b2Vec2(-6.0f + 3.0f * float(i), 4.0f), 0.5f, 1.0f);
        ball->GetFixtureList()->SetRestitution(0.25f * float(i));
        ball->GetFixtureList()->SetRestitutionThreshold(thresholds[i]);
    }
}

// Mass data set by hand, a centre off the origin included, and a dynamic
// body whose fixtures have no density: Box2D 2.4 gives it no mass.
void massOverrides(b2World* world) {
    addGround(world);
    b2Body* heavy = dynamicBox(world, b2Vec2(-4.0f, 2.0f), 0.5f, 0.5f, 1.0f);
    b2MassData md;
    md.mass = 10.0f;
    md.center.SetZero();
    md.I = 3.0f;
    // SetMassData has to follow the fixtures: adding one with a density computes the mass afresh
    // and would discard these values.
    heavy->SetMassData(&md);
    b2Body* lopsided = dynamicBox(world, b2Vec2(0.0f, 2.0f), 1.0f, 0.5f, 1.0f);
    md.mass = 2.0f;
    md.center.Set(0.75f, 0.25f);
    // The inertia is taken about the body's origin. Box2D subtracts mass times the squared offset
    // of the centre, here 2 * (0.5625 + 0.0625) = 1.25, and asserts that what is left, 2.25, is
    // positive. Keep that in mind when changing the centre or the mass.
    md.I = 3.5f;
    lopsided->SetMassData(&md);
    b2Body* massless = dynamicBox(world, b2Vec2(4.0f, 3.0f), 0.5f, 0.5f, 0.0f);
    // With zero mass gravity has no effect on the body, so it drifts sideways at 0.5 instead of
    // falling. The ball added last drops toward it.
    massless->SetLinearVelocity(b2Vec2(0.5f, 0.0f));
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position.Set(8.0f, 3.0f);
    // A dynamic body with no fixture at all, the other way to end up without mass.
    world->CreateBody(&bd);
    addBall(world, b2Vec2(4.0f, 6.0f), 0.5f, 1.0f);
}

// Boxes placed and turned by SetAsBox, whose centroids and normals are
// not those their vertices give, on bodies of several fixtures.
void compoundShapes(b2World* world) {
    // Four copies of the same compound at different places and angles. Fixtures of one body do not
    // collide with each other, so the parts may overlap.
    addGround(world);
    for (int i = 0; i < 4; ++i) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(-6.0f + 4.0f * float(i), 2.0f + 2.0f * float(i % 2));
        bd.angle = 0.1f * float(i);
        b2Body* body = world->CreateBody(&bd);
        b2PolygonShape left;
        left.SetAsBox(0.3f, 0.7f, b2Vec2(-0.7f, 0.1f), 0.3f);
        b2PolygonShape right;
        right.SetAsBox(0.3f, 0.7f, b2Vec2(0.7f, 0.1f), -0.3f);
        b2PolygonShape bar;
        bar.SetAsBox(1.1f, 0.15f, b2Vec2(0.0f, -0.4f), 0.0f);
        // The densities differ, so the centre of mass is a weighted sum over the fixtures. Float
        // sums depend on their order, and a reader that made the fixtures in another order could
        // end with a different last bit in the mass or the centre.
        body->CreateFixture(&left, 2.0f);
        body->CreateFixture(&right, 2.0f);
        body->CreateFixture(&bar, 1.5f);
        b2CircleShape knob;
        knob.m_radius = 0.3f;
        knob.m_p.Set(0.0f, 0.5f);
        body->CreateFixture(&knob, 1.0f);
    }
}

// A stack of boxes and a bullet fired into it.
void verticalStack(b2World* world) {
    b2Body* ground = addGround(world);
    b2EdgeShape wall;
    wall.SetTwoSided(b2Vec2(20.0f, 0.0f), b2Vec2(20.0f, 20.0f));
    ground->CreateFixture(&wall, 0.0f);
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 10; ++i) {
            // Two columns of ten at x = -2 and x = 2. Boxes 1 high on a pitch of 1.54 leave gaps
            // of 0.54, so the columns drop together before the bullet's contacts add to theirs.
            dynamicBox(world, b2Vec2(-2.0f + 4.0f * float(j), 0.752f + 1.54f * float(i)), 0.5f, 0.5f, 1.0f,
                       0.0f);
        }
    }
    b2Body* bullet = addBall(world, b2Vec2(-31.0f, 5.0f), 0.25f, 20.0f);
    bullet->SetBullet(true);
    // Box2D limits a body to 2 units of travel per step, so the first step cuts this to about 120
    // per second. The file still has to carry the 400, because the worlds are compared before any
    // step.
    bullet->SetLinearVelocity(b2Vec2(400.0f, 0.0f));
}

// Distance joints of 2.4 with limits beside their springs, springs given
// by stiffness, and a rope that does not shorten to nothing.
void distanceLimits(b2World* world) {
    b2BodyDef bd;
    b2Body* ground = world->CreateBody(&bd);
    addDistance(world, ground, b2Vec2(-6.0f, 20.0f), b2Vec2(-6.0f, 15.0f), [](b2DistanceJointDef& d) {
        d.length = 5.0f;
        d.minLength = 4.0f;
        d.maxLength = 7.0f;
        // For the box of mass 1 on a static ground, 2 Hz and a ratio of 0.25 give a stiffness of
        // about 158 and a damping of about 6.28. The bodies are known here because addDistance
        // sets them before the callback.
        b2LinearStiffness(d.stiffness, d.damping, 2.0f, 0.25f, d.bodyA, d.bodyB);
    });
    addDistance(world, ground, b2Vec2(0.0f, 20.0f), b2Vec2(0.0f, 15.0f), [](b2DistanceJointDef& d) {
        d.length = 3.0f;
        d.maxLength = 6.5f;
        d.stiffness = 41.3f;
        d.damping = 0.7f;
    });
    addDistance(world, ground, b2Vec2(6.0f, 20.0f), b2Vec2(6.5f, 15.0f), [](b2DistanceJointDef& d) {
        // The anchors start about 5.02 apart, between the two limits, so the joint is slack at
        // first. It has no stiffness, which leaves the default rest length without effect.
        d.minLength = 4.5f;
        d.maxLength = 6.0f;
    });
}

void everyKind(b2World* world) {
    Sarnex names(false);
    // This is the one builder here that itself changes a setting of the world. Continuous physics
    // is on by default, so a file that dropped the setting would be caught by expectSameWorld.
    world->SetContinuousPhysics(false);
    addEveryKind(world, names, b2Vec2(0.0f, 0.0f));
}

// One world to test. The builder receives an empty world and adds to it; the test chooses the
// gravity.
struct RoundTripCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    void (*build)(b2World*);
};

// A new builder is run once it is listed here; nothing else finds it.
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
    {"motorJoint", motorJoint},
    {"wheelLimits", wheelLimits},
    {"weldSprings", weldSprings},
    {"restitution", restitution},
    {"massOverrides", massOverrides},
    {"compoundShapes", compoundShapes},
    {"verticalStack", verticalStack},
    {"distanceLimits", distanceLimits},
    {"everyKind", everyKind},
};

// ---- comparing --------------------------------------------------------------

// Gear joints come after all others in a document and in the reader's
// joint list.
std::vector<b2Joint*> jointsInDocumentOrder(b2World* world) {
    // Splits the list while keeping the order within both halves. A world's joint list starts with
    // the newest, so for the gears world it reads gear 2, gear 1, slider, joint 2, joint 1 and
    // comes out as slider, joint 2, joint 1, gear 2, gear 1.
    std::vector<b2Joint*> plain;
    std::vector<b2Joint*> gear;
    for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
        (j->GetType() == e_gearJoint ? gear : plain).push_back(j);
    }
    plain.insert(plain.end(), gear.begin(), gear.end());
    return plain;
}

// Bit for bit, but for the sign of zero: the format writes -0 as 0 (and
// Box2D's arithmetic does not tell them apart).
uint32_t bitsOf(float f) {
    // The comparison is true for both zeros, so -0 with bits 0x80000000 also gives 0.
    if (f == 0.0f) {
        return 0;
    }
    uint32_t u;
    // Copying the bytes is the well-defined way to see a float's bits. As bits, two equal NaN
    // patterns also compare equal, which a float comparison would deny.
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Expands to a plain EXPECT_EQ, so a message can be streamed after it and a mismatch does not end
// the function. A failure prints the two bit patterns as integers.
#define EXPECT_BITS(a, b) EXPECT_EQ(bitsOf(a), bitsOf(b))

void expectSameVector(const b2Vec2& a, const b2Vec2& b, const char* what) {
    EXPECT_BITS(a.x, b.x) << what;
    EXPECT_BITS(a.y, b.y) << what;
}

// The type check is an ASSERT because the casts below assume both shapes are of a's type. An
// ASSERT returns from this function alone; the callers carry on with their next comparison.
void expectSameShape(const b2Shape* a, const b2Shape* b) {
    ASSERT_EQ(a->GetType(), b->GetType());
    EXPECT_BITS(a->m_radius, b->m_radius);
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
            // A two-sided edge does not use its ghost vertices and SetTwoSided does not set them,
            // so they are compared for one-sided edges alone.
            if (ea->m_oneSided) {
                expectSameVector(ea->m_vertex0, eb->m_vertex0, "edge vertex0");
                expectSameVector(ea->m_vertex3, eb->m_vertex3, "edge vertex3");
            }
            break;
        }
        case b2Shape::e_polygon: {
            // Vertices in the stored order, and the normals and centroid the
            // collision code uses.
            const b2PolygonShape* pa = static_cast<const b2PolygonShape*>(a);
            const b2PolygonShape* pb = static_cast<const b2PolygonShape*>(b);
            // Fatal on a mismatch, because the loop indexes both shapes with a's count.
            ASSERT_EQ(pa->m_count, pb->m_count);
            for (int i = 0; i < pa->m_count; ++i) {
                expectSameVector(pa->m_vertices[i], pb->m_vertices[i], "polygon vertex");
                expectSameVector(pa->m_normals[i], pb->m_normals[i], "polygon normal");
            }
            expectSameVector(pa->m_centroid, pb->m_centroid, "polygon centroid");
            break;
        }
        case b2Shape::e_chain: {
            const b2ChainShape* ca = static_cast<const b2ChainShape*>(a);
            const b2ChainShape* cb = static_cast<const b2ChainShape*>(b);
            ASSERT_EQ(ca->m_count, cb->m_count);
            for (int i = 0; i < ca->m_count; ++i) {
                expectSameVector(ca->m_vertices[i], cb->m_vertices[i], "chain vertex");
            }
            // The ghost vertices decide how a body slides over the ends of the chain, so a
            // difference here would first show as a different motion.
            expectSameVector(ca->m_prevVertex, cb->m_prevVertex, "chain prevVertex");
            expectSameVector(ca->m_nextVertex, cb->m_nextVertex, "chain nextVertex");
            break;
        }
        default:
            break;
    }
}

void expectSameFixture(b2Fixture* a, b2Fixture* b) {
    EXPECT_BITS(a->GetFriction(), b->GetFriction());
    EXPECT_BITS(a->GetRestitution(), b->GetRestitution());
    EXPECT_BITS(a->GetRestitutionThreshold(), b->GetRestitutionThreshold());
    EXPECT_BITS(a->GetDensity(), b->GetDensity());
    EXPECT_EQ(a->IsSensor(), b->IsSensor());
    EXPECT_EQ(a->GetFilterData().categoryBits, b->GetFilterData().categoryBits);
    EXPECT_EQ(a->GetFilterData().maskBits, b->GetFilterData().maskBits);
    EXPECT_EQ(a->GetFilterData().groupIndex, b->GetFilterData().groupIndex);
    expectSameShape(a->GetShape(), b->GetShape());
}

// Compares what the getters report, before any step. The fixtures are matched by position, so both
// bodies must list them in the same order.
void expectSameBody(b2Body* a, b2Body* b) {
    EXPECT_EQ(a->GetType(), b->GetType());
    expectSameVector(a->GetPosition(), b->GetPosition(), "position");
    EXPECT_BITS(a->GetAngle(), b->GetAngle());
    expectSameVector(a->GetLinearVelocity(), b->GetLinearVelocity(), "linear velocity");
    EXPECT_BITS(a->GetAngularVelocity(), b->GetAngularVelocity());
    EXPECT_BITS(a->GetLinearDamping(), b->GetLinearDamping());
    EXPECT_BITS(a->GetAngularDamping(), b->GetAngularDamping());
    EXPECT_BITS(a->GetGravityScale(), b->GetGravityScale());
    EXPECT_EQ(a->IsBullet(), b->IsBullet());
    EXPECT_EQ(a->IsSleepingAllowed(), b->IsSleepingAllowed());
    EXPECT_EQ(a->IsAwake(), b->IsAwake());
    EXPECT_EQ(a->IsEnabled(), b->IsEnabled());
    EXPECT_EQ(a->IsFixedRotation(), b->IsFixedRotation());
    b2MassData ma;
    b2MassData mb;
    a->GetMassData(&ma);
    b->GetMassData(&mb);
    EXPECT_BITS(ma.mass, mb.mass);
    expectSameVector(ma.center, mb.center, "centre of mass");
    EXPECT_BITS(ma.I, mb.I);
    // The solver moves the centre of mass, and the body's origin is worked out from it. Two bodies
    // can agree in position and still differ in the last bit of the centre, which would part them
    // after some steps.
    expectSameVector(a->GetWorldCenter(), b->GetWorldCenter(), "world centre");
    const std::vector<b2Fixture*> fa = bodyFixtures(a);
    const std::vector<b2Fixture*> fb = bodyFixtures(b);
    ASSERT_EQ(fa.size(), fb.size());
    for (size_t i = 0; i < fa.size(); ++i) {
        SCOPED_TRACE("fixture " + std::to_string(i));
        expectSameFixture(fa[i], fb[i]);
    }
}

// A distance joint is rigid (held at min = max), a spring (stiffness
// between the limits), or free between its limits; the rest length and the
// damping act only through the spring.
void expectSameDistanceJoint(const b2DistanceJoint* a, const b2DistanceJoint* b) {
    EXPECT_BITS(a->GetMinLength(), b->GetMinLength());
    EXPECT_BITS(a->GetMaxLength(), b->GetMaxLength());
    const bool spring = a->GetStiffness() > 0.0f && a->GetMinLength() < a->GetMaxLength();
    // The copy must have stiffness exactly when the original acts as a spring. A damping of 5
    // without stiffness, or a rest length of 3 on a joint rigid at 5, need not come back, since
    // neither changes the motion.
    EXPECT_EQ(b->GetStiffness() > 0.0f, spring);
    if (spring) {
        EXPECT_BITS(a->GetLength(), b->GetLength());
        EXPECT_BITS(a->GetStiffness(), b->GetStiffness());
        EXPECT_BITS(a->GetDamping(), b->GetDamping());
    }
}

// For joint classes that offer both local anchor getters. Pulley and mouse joints are compared by
// world anchors instead, and motor joints by their offsets.
template <typename J>
void expectSameLocalAnchors(const J* a, const J* b) {
    expectSameVector(a->GetLocalAnchorA(), b->GetLocalAnchorA(), "local anchor A");
    expectSameVector(a->GetLocalAnchorB(), b->GetLocalAnchorB(), "local anchor B");
}

// The two lists are needed for gear joints alone: their partner joints are different objects in
// the two worlds, so they can be matched just by their place in the lists.
void expectSameJoint(b2Joint* a, b2Joint* b, const std::vector<b2Joint*>& jointsA,
                     const std::vector<b2Joint*>& jointsB) {
    // Fatal, since the casts below take b to be of the same class as a.
    ASSERT_EQ(a->GetType(), b->GetType());
    EXPECT_EQ(a->GetCollideConnected(), b->GetCollideConnected());
    switch (a->GetType()) {
        case e_revoluteJoint: {
            auto ja = static_cast<b2RevoluteJoint*>(a);
            auto jb = static_cast<b2RevoluteJoint*>(b);
            expectSameLocalAnchors(ja, jb);
            EXPECT_BITS(ja->GetReferenceAngle(), jb->GetReferenceAngle());
            EXPECT_EQ(ja->IsLimitEnabled(), jb->IsLimitEnabled());
            EXPECT_BITS(ja->GetLowerLimit(), jb->GetLowerLimit());
            EXPECT_BITS(ja->GetUpperLimit(), jb->GetUpperLimit());
            EXPECT_EQ(ja->IsMotorEnabled(), jb->IsMotorEnabled());
            EXPECT_BITS(ja->GetMotorSpeed(), jb->GetMotorSpeed());
            EXPECT_BITS(ja->GetMaxMotorTorque(), jb->GetMaxMotorTorque());
            break;
        }
        case e_prismaticJoint: {
            auto ja = static_cast<b2PrismaticJoint*>(a);
            auto jb = static_cast<b2PrismaticJoint*>(b);
            expectSameLocalAnchors(ja, jb);
            expectSameVector(ja->GetLocalAxisA(), jb->GetLocalAxisA(), "axis");
            EXPECT_BITS(ja->GetReferenceAngle(), jb->GetReferenceAngle());
            EXPECT_EQ(ja->IsLimitEnabled(), jb->IsLimitEnabled());
            EXPECT_BITS(ja->GetLowerLimit(), jb->GetLowerLimit());
            EXPECT_BITS(ja->GetUpperLimit(), jb->GetUpperLimit());
            EXPECT_EQ(ja->IsMotorEnabled(), jb->IsMotorEnabled());
            EXPECT_BITS(ja->GetMotorSpeed(), jb->GetMotorSpeed());
            EXPECT_BITS(ja->GetMaxMotorForce(), jb->GetMaxMotorForce());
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
            // Written as world points and the current lengths, which the
            // library turns back as it made them.
            auto ja = static_cast<b2PulleyJoint*>(a);
            auto jb = static_cast<b2PulleyJoint*>(b);
            expectSameVector(ja->GetGroundAnchorA(), jb->GetGroundAnchorA(), "ground anchor A");
            expectSameVector(ja->GetGroundAnchorB(), jb->GetGroundAnchorB(), "ground anchor B");
            expectSameVector(ja->GetAnchorA(), jb->GetAnchorA(), "anchor A");
            expectSameVector(ja->GetAnchorB(), jb->GetAnchorB(), "anchor B");
            EXPECT_BITS(ja->GetLengthA(), jb->GetLengthA());
            EXPECT_BITS(ja->GetLengthB(), jb->GetLengthB());
            EXPECT_BITS(ja->GetRatio(), jb->GetRatio());
            break;
        }
        case e_mouseJoint: {
            auto ja = static_cast<b2MouseJoint*>(a);
            auto jb = static_cast<b2MouseJoint*>(b);
            expectSameVector(ja->GetTarget(), jb->GetTarget(), "target");
            expectSameVector(ja->GetAnchorB(), jb->GetAnchorB(), "anchor B");
            EXPECT_BITS(ja->GetMaxForce(), jb->GetMaxForce());
            EXPECT_BITS(ja->GetStiffness(), jb->GetStiffness());
            EXPECT_BITS(ja->GetDamping(), jb->GetDamping());
            break;
        }
        case e_gearJoint: {
            auto ja = static_cast<b2GearJoint*>(a);
            auto jb = static_cast<b2GearJoint*>(b);
            // Gives the index of a joint in its list, or the list's size when it is not there.
            // Both lists must come from jointsInDocumentOrder, or equal indices would not mean
            // matching joints.
            const auto position = [](const std::vector<b2Joint*>& list, b2Joint* j) {
                return std::find(list.begin(), list.end(), j) - list.begin();
            };
            EXPECT_EQ(position(jointsA, ja->GetJoint1()), position(jointsB, jb->GetJoint1()));
            EXPECT_EQ(position(jointsA, ja->GetJoint2()), position(jointsB, jb->GetJoint2()));
            EXPECT_BITS(ja->GetRatio(), jb->GetRatio());
            break;
        }
        case e_wheelJoint: {
            auto ja = static_cast<b2WheelJoint*>(a);
            auto jb = static_cast<b2WheelJoint*>(b);
            expectSameLocalAnchors(ja, jb);
            expectSameVector(ja->GetLocalAxisA(), jb->GetLocalAxisA(), "axis");
            EXPECT_EQ(ja->IsLimitEnabled(), jb->IsLimitEnabled());
            EXPECT_BITS(ja->GetLowerLimit(), jb->GetLowerLimit());
            EXPECT_BITS(ja->GetUpperLimit(), jb->GetUpperLimit());
            EXPECT_EQ(ja->IsMotorEnabled(), jb->IsMotorEnabled());
            EXPECT_BITS(ja->GetMotorSpeed(), jb->GetMotorSpeed());
            EXPECT_BITS(ja->GetMaxMotorTorque(), jb->GetMaxMotorTorque());
            EXPECT_BITS(ja->GetStiffness(), jb->GetStiffness());
            EXPECT_BITS(ja->GetDamping(), jb->GetDamping());
            break;
        }
        case e_weldJoint: {
            auto ja = static_cast<b2WeldJoint*>(a);
            auto jb = static_cast<b2WeldJoint*>(b);
            expectSameLocalAnchors(ja, jb);
            EXPECT_BITS(ja->GetReferenceAngle(), jb->GetReferenceAngle());
            EXPECT_BITS(ja->GetStiffness(), jb->GetStiffness());
            EXPECT_BITS(ja->GetDamping(), jb->GetDamping());
            break;
        }
        case e_frictionJoint: {
            auto ja = static_cast<b2FrictionJoint*>(a);
            auto jb = static_cast<b2FrictionJoint*>(b);
            expectSameLocalAnchors(ja, jb);
            EXPECT_BITS(ja->GetMaxForce(), jb->GetMaxForce());
            EXPECT_BITS(ja->GetMaxTorque(), jb->GetMaxTorque());
            break;
        }
        case e_motorJoint: {
            auto ja = static_cast<b2MotorJoint*>(a);
            auto jb = static_cast<b2MotorJoint*>(b);
            expectSameVector(ja->GetLinearOffset(), jb->GetLinearOffset(), "linear offset");
            EXPECT_BITS(ja->GetAngularOffset(), jb->GetAngularOffset());
            EXPECT_BITS(ja->GetMaxForce(), jb->GetMaxForce());
            EXPECT_BITS(ja->GetMaxTorque(), jb->GetMaxTorque());
            EXPECT_BITS(ja->GetCorrectionFactor(), jb->GetCorrectionFactor());
            break;
        }
        default:
            // Fails on a joint kind that has no case above, so that a new kind in a builder cannot
            // pass without being compared.
            ADD_FAILURE() << "joint type " << a->GetType() << " in a test world";
            break;
    }
}

// Compares settings, then bodies, then joints, pairing objects by index. The size checks are fatal
// because the loops index the second list with the first one's size.
void expectSameWorld(b2World* a, b2World* b) {
    expectSameVector(a->GetGravity(), b->GetGravity(), "gravity");
    EXPECT_EQ(a->GetAllowSleeping(), b->GetAllowSleeping());
    EXPECT_EQ(a->GetAutoClearForces(), b->GetAutoClearForces());
    EXPECT_EQ(a->GetWarmStarting(), b->GetWarmStarting());
    EXPECT_EQ(a->GetContinuousPhysics(), b->GetContinuousPhysics());
    EXPECT_EQ(a->GetSubStepping(), b->GetSubStepping());
    const std::vector<b2Body*> ba = worldBodies(a);
    const std::vector<b2Body*> bb = worldBodies(b);
    ASSERT_EQ(ba.size(), bb.size());
    for (size_t i = 0; i < ba.size(); ++i) {
        SCOPED_TRACE("body " + std::to_string(i));
        expectSameBody(ba[i], bb[i]);
    }
    const std::vector<b2Joint*> ja = jointsInDocumentOrder(a);
    const std::vector<b2Joint*> jb = jointsInDocumentOrder(b);
    ASSERT_EQ(ja.size(), jb.size());
    for (size_t i = 0; i < ja.size(); ++i) {
        SCOPED_TRACE("joint " + std::to_string(i));
        // Pointers differ between the worlds, so the joined bodies are compared by their index in
        // each world's body list.
        EXPECT_EQ(std::find(ba.begin(), ba.end(), ja[i]->GetBodyA()) - ba.begin(),
                  std::find(bb.begin(), bb.end(), jb[i]->GetBodyA()) - bb.begin());
        EXPECT_EQ(std::find(ba.begin(), ba.end(), ja[i]->GetBodyB()) - ba.begin(),
                  std::find(bb.begin(), bb.end(), jb[i]->GetBodyB()) - bb.begin());
        expectSameJoint(ja[i], jb[i], ja, jb);
    }
}

// The first step (from 1) after which some body's position or angle
// differ in any bit, with what differed, or 0 when all `steps` agree. The
// original runs without the code of whoever built it: its listeners and
// filter are the library's defaults, as a world read from a file has them.
int firstDivergence(b2World* original, b2World* back, int steps, std::string* what) {
    // Static because the world keeps these pointers after the function returns, and the caller
    // goes on owning and destroying that world later.
    static b2ContactFilter defaultFilter;
    static b2ContactListener defaultListener;
    original->SetContactFilter(&defaultFilter);
    original->SetContactListener(&defaultListener);
    original->SetDestructionListener(nullptr);
    // The lists are taken once, before stepping. With the default listeners in place nothing
    // creates or destroys bodies during the steps, so the pointers stay valid.
    const std::vector<b2Body*> a = worldBodies(original);
    const std::vector<b2Body*> b = worldBodies(back);
    if (a.size() != b.size()) {
        *what = "body count";
        // A negative result also differs from the 0 the caller expects, so a wrong body count
        // fails there with this text.
        return -1;
    }
    for (int step = 1; step <= steps; ++step) {
        // Both worlds get the same time step and iteration counts. Box2D is deterministic for the
        // same state in the same program, so a difference points at state the copy does not share.
        original->Step(1.0f / 60.0f, 8, 3);
        back->Step(1.0f / 60.0f, 8, 3);
        for (size_t i = 0; i < a.size(); ++i) {
            const b2Vec2 pa = a[i]->GetPosition();
            const b2Vec2 pb = b[i]->GetPosition();
            if (bitsOf(pa.x) != bitsOf(pb.x) || bitsOf(pa.y) != bitsOf(pb.y) ||
                bitsOf(a[i]->GetAngle()) != bitsOf(b[i]->GetAngle())) {
                char text[160];
                // Nine significant digits are enough to tell any two floats apart, so bodies that
                // differ in the last bit print differently.
                std::snprintf(text, sizeof text, "body %zu at (%.9g, %.9g) %.9g rad vs (%.9g, %.9g) %.9g rad",
                              i, double(pa.x), double(pa.y), double(a[i]->GetAngle()), double(pb.x),
                              double(pb.y), double(b[i]->GetAngle()));
                *what = text;
                return step;
            }
        }
    }
    return 0;
}

// Ten seconds at 60 steps a second. A tiny difference in the starting state has time to grow
// through contacts and joints until it shows.
const int kSteps = 600;

// Writes the world, reads it back and checks the copy: the same
// properties, the same text written again, no error and no warning beyond
// `allowed`, and the same 600 steps. Both go on from there.
void expectExactCopy(b2World* original, bool decimal, const std::vector<sarnex::Code>& allowed = {}) {
    // The text is read by a separate Sarnex, so nothing the writer remembers about the objects can
    // help the reader.
    Sarnex writer(decimal);
    std::string text;
    EXPECT_TRUE(writer.writeString(original, &text).ok());
    Sarnex reader(decimal);
    sarnex::ReadResult read = reader.readString(text);
    // Stops here when there is no world, as everything below uses it. `read` owns the copy and has
    // to live until the end of the function.
    ASSERT_TRUE(read.world);
    for (const sarnex::Problem& p : read.problems) {
        EXPECT_TRUE(p.severity == sarnex::Severity::kNote ||
                    std::find(allowed.begin(), allowed.end(), p.code) != allowed.end())
            << sarnex::formatProblem("", p);
    }
    expectSameWorld(original, read.world.get());
    std::string again;
    // Comparing and writing again must come before firstDivergence, which moves both worlds on and
    // would change the text.
    reader.writeString(read.world.get(), &again);
    EXPECT_EQ(again, text) << "written again";
    std::string what;
    EXPECT_EQ(firstDivergence(original, read.world.get(), kSteps, &what), 0) << what;
}

// Adds nothing to the fixture; the parameter chooses the builder.
class SceneFileRoundTripOf : public testing::TestWithParam<RoundTripCase> {};

// Google Test finds this by the argument's type, so it has to stay in the same namespace as
// RoundTripCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

b2Body* firstDynamic(b2World* world) {
    // The body list starts with the newest body, so this finds the dynamic body created last. The
    // world must hold at least one, since the loop has no check for the end of the list.
    b2Body* body = world->GetBodyList();
    while (body->GetType() != b2_dynamicBody) {
        body = body->GetNext();
    }
    return body;
}

// The world after `trips` times through a hex document.
std::unique_ptr<b2World> throughFile(b2World* world, int trips) {
    // Stays empty until the first trip is done, so `trips` must be at least 1 for the caller to
    // get a world.
    std::unique_ptr<b2World> current;
    for (int i = 0; i < trips; ++i) {
        Sarnex writer(false);
        // The first trip starts from the caller's world and later ones from the previous copy. The
        // text is complete before `current` is replaced, which destroys that copy.
        const std::string text = writer.writeToString(current ? current.get() : world);
        Sarnex reader(false);
        current = reader.readString(text).world;
    }
    return current;
}

}  // namespace

TEST_P(SceneFileRoundTripOf, KeepsEveryPropertyAndRunsTheSameSteps) {
    for (bool decimal : {false, true}) {
        SCOPED_TRACE(decimal ? "decimal" : "hex");
        // Built anew for both number formats, because expectExactCopy leaves its original 600
        // steps further on.
        b2World original(b2Vec2(0.0f, -10.0f));
        GetParam().build(&original);
        // Bodies built asleep in the air on purpose, and the massless one.
        expectExactCopy(&original, decimal, {sarnex::Code::kAsleepInTheAir, sarnex::Code::kZeroDensity});
    }
}

// The ten scenes' worlds as their constructors leave them, stepped without
// the scenes' own code.
TEST(SceneFileRoundTrip, EverySceneRunsTheSameStepsAsBuilt) {
    ScratchFolder folder(ScratchFolder::kWithTrack);
    int scenes = 0;
    // The table ends at an entry without a factory.
    for (const TestRegistryEntry* entry = g_testEntries; entry->factory; ++entry, ++scenes) {
        for (bool decimal : {false, true}) {
            SCOPED_TRACE(std::string(entry->name) + (decimal ? ", decimal" : ", hex"));
            // A fresh runner and scene for both formats, since the comparison steps the scene's
            // world.
            SceneRunner runner;
            // Swallows what the scene prints while it is set up. The capture must be ended before
            // the next one begins, as Google Test allows one at a time.
            testing::internal::CaptureStdout();
            runner.Set(entry->factory());
            testing::internal::GetCapturedStdout();
            // No codes are allowed here, so anything above a note fails, unlike in the
            // parameterised test.
            expectExactCopy(runner.Scene()->m_world, decimal);
        }
    }
    // Guards against a table that shrank: with no entries the loop would check nothing and pass.
    EXPECT_EQ(scenes, 10);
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
        // Box2D updates the velocity before the position, so 60 steps fall 10 / 3600 * (60 * 61 /
        // 2), about 5.08 rather than 5. The box ends near 9.92, inside the tolerance of 0.1.
        EXPECT_NEAR(box->GetPosition().y, 10.0f, 0.1f);
    }
    {
        // A rigid joint holds its body where it is, not at its rest length.
        b2World world(b2Vec2(0.0f, 0.0f));
        b2BodyDef bd;
        b2Body* ground = world.CreateBody(&bd);
        addDistance(&world, ground, b2Vec2(0.0f, 20.0f), b2Vec2(0.0f, 15.0f), [](b2DistanceJointDef& d) {
            // Were this taken as the held length, the joint would pull the box from y = 15 up
            // toward y = 17. There is no gravity, so any movement in the single step comes from
            // the joint.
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
        std::vector<b2Body*> bodies = worldBodies(&world);
        const auto sleeper =
            std::find_if(bodies.begin(), bodies.end(), [](b2Body* b) { return !b->IsAwake(); });
        ASSERT_NE(sleeper, bodies.end());
        // The index stands for the body across copies, which holds as long as a trip keeps the
        // order of the bodies.
        const size_t at = size_t(sleeper - bodies.begin());
        for (int trips = 1; trips <= 3; ++trips) {
            // Starts again from the untouched original with one, two and then three trips, so an
            // error that builds up by a little on every trip is caught too.
            std::unique_ptr<b2World> back = throughFile(&world, trips);
            b2Body* again = worldBodies(back.get())[at];
            EXPECT_FALSE(again->IsAwake());
            expectSameVector((*sleeper)->GetLinearVelocity(), again->GetLinearVelocity(), "velocity");
        }
    }
}

// A 2.3 file's spring of a negative frequency or damping ratio reads as it
// always did, into a negative damping; written again, that damping must
// read back too.
TEST(SceneFileRoundTrip, SpringsOfNegativeRatiosReadBackAsWritten) {
    // Fragments that complete the joint object opened in `document` below. The first gives its
    // spring values as quoted strings, the others as plain JSON numbers.
    const char* const springs[] = {
        R"("type": "wheel", "springFrequency": "91700121", "springDampingRatio": "3F400001")",
        R"("type": "wheel", "springFrequency": 4, "springDampingRatio": -0.5)",
        R"("type": "distance", "length": 1, "frequency": 3, "dampingRatio": -0.25)",
        R"("type": "mouse", "target": {"x": 1, "y": 2}, "anchorB": {"x": 1, "y": 2}, "maxForce": 10,
           "frequency": 5, "dampingRatio": -0.7)",
    };
    for (const char* spring : springs) {
        // Body 0 is static and body 1 dynamic. Body 1 has no fixtures, so its mass is given
        // directly; the spring formulas scale with mass. By Box2D's formula, mass 2, 3 Hz and a
        // ratio of -0.25 make a damping of 2 * 2 * -0.25 * 2 * pi * 3, about -18.8.
        const std::string document =
            std::string(R"({"body": [{"type": 0}, {"type": 2, "awake": true, "position": {"x": 1, "y": 2},
                "massData-mass": 2, "massData-I": 1}], "joint": [{"bodyA": 0, "bodyB": 1, )") +
            spring + "}]}";
        Sarnex first(false);
        sarnex::ReadResult read = first.readString(document);
        ASSERT_TRUE(read.world) << spring;
        // Without this check a joint dropped on the first read would leave two equal texts with no
        // spring in them, and the test would pass without testing one.
        ASSERT_EQ(read.world->GetJointCount(), 1) << spring;
        std::string written;
        first.writeString(read.world.get(), &written);
        Sarnex second(false);
        sarnex::ReadResult again = second.readString(written);
        ASSERT_TRUE(again.world) << written;
        EXPECT_EQ(again.world->GetJointCount(), 1) << written;
        for (const sarnex::Problem& p : again.problems) {
            // Errors fail the test, while warnings and notes about the written text are tolerated.
            EXPECT_NE(p.severity, sarnex::Severity::kError) << p.path << ": " << p.message << "\n" << written;
        }
        std::string rewritten;
        second.writeString(again.world.get(), &rewritten);
        // Compares the two written texts with each other and not with `document`, which may
        // express the spring in another way than the writer does.
        EXPECT_EQ(rewritten, written);
    }
}

// The last argument names each instance after its case, so a single world can be picked with a
// filter ending in, say, /pyramid instead of a number.
INSTANTIATE_TEST_SUITE_P(TestbedWorlds, SceneFileRoundTripOf, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

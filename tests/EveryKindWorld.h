// A world holding one object of every kind the scene file knows, for the
// scene file tests, the scenetool tests and the scene file benchmarks:
// every body type and setting (rotated, moving, damped, bullet, fixed
// rotation, asleep, disabled, without fixtures and so without mass), every
// shape (two-sided and one-sided edges, an open chain, a loop, circles with
// offset centres, polygons, a box turned by SetAsBox), every joint type
// (springs, limits and a rope among them, a gear on two of them, joints made
// after the gear), a fixture's restitution threshold, and names on bodies,
// fixtures and joints.
#pragma once

#include <box2d/box2d.h>

#include "b2compat/B2Compat.h"
#include "scenefile/Sarnex.h"

// Adds one object of every kind to the world, `at` from the origin, with
// names in `names`.
inline void addEveryKind(b2World* world, Sarnex& names, const b2Vec2& at) {
    b2BodyDef groundDef;
    groundDef.position = at;
    b2Body* ground = world->CreateBody(&groundDef);
    names.setBodyName(ground, "ground");
    {
        b2EdgeShape edge;
        setEdge23(edge, b2Vec2(-20.0f, 0.0f), b2Vec2(20.0f, 0.0f), false, b2Vec2(), false, b2Vec2());
        b2FixtureDef fd;
        fd.shape = &edge;
        fd.friction = 0.625f;
        ground->CreateFixture(&fd);

        setEdge23(edge, b2Vec2(-20.0f, 1.0f), b2Vec2(-19.0f, 1.5f), true, b2Vec2(-21.0f, 1.0f), true,
                  b2Vec2(-18.0f, 2.0f));
        fd.friction = 0.0f;
        names.setFixtureName(ground->CreateFixture(&fd), "ledge");

        const b2Vec2 path[4] = {b2Vec2(10.0f, 2.0f), b2Vec2(8.0f, 1.0f), b2Vec2(6.0f, 1.5f),
                                b2Vec2(4.0f, 1.0f)};
        const b2Vec2 before(11.0f, 2.5f);
        b2ChainShape chain;
        createChain23(chain, path, 4, &before, nullptr);
        fd.shape = &chain;
        fd.friction = 0.25f;
        ground->CreateFixture(&fd);

        const b2Vec2 ring[4] = {b2Vec2(-10.0f, 5.0f), b2Vec2(-8.0f, 5.0f), b2Vec2(-8.0f, 7.0f),
                                b2Vec2(-10.0f, 7.0f)};
        b2ChainShape loop;
        loop.CreateLoop(ring, 4);
        fd.shape = &loop;
        fd.restitution = 0.25f;
        fd.isSensor = true;
        fd.filter.categoryBits = 0x8000;
        fd.filter.maskBits = 0x00FF;
        fd.filter.groupIndex = -3;
        names.setFixtureName(ground->CreateFixture(&fd), "loop");

        // Placed and turned by SetAsBox, which sets its centroid and
        // normals itself.
        b2PolygonShape ramp;
        ramp.SetAsBox(1.5f, 0.25f, b2Vec2(14.0f, 1.0f), 0.3f);
        b2FixtureDef rampDef;
        rampDef.shape = &ramp;
        rampDef.friction = 0.5f;
        ground->CreateFixture(&rampDef);
    }

    // A pentagon made with Set, so its vertices already stand in the order
    // Set gives them.
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position = at + b2Vec2(0.5f, 4.0f);
    bd.angle = 0.25f;
    bd.linearVelocity.Set(1.0f, -0.5f);
    bd.angularVelocity = 0.75f;
    bd.linearDamping = 0.125f;
    bd.angularDamping = 0.5f;
    bd.gravityScale = 0.5f;
    bd.bullet = true;
    b2Body* box = world->CreateBody(&bd);
    names.setBodyName(box, "box");
    {
        const b2Vec2 pentagon[5] = {b2Vec2(1.0f, 0.0f), b2Vec2(0.25f, 1.0f), b2Vec2(-0.75f, 0.5f),
                                    b2Vec2(-0.75f, -0.5f), b2Vec2(0.25f, -1.0f)};
        b2PolygonShape shape;
        shape.Set(pentagon, 5);
        b2FixtureDef fd;
        fd.shape = &shape;
        fd.density = 2.0f;
        fd.friction = 0.1f;
        fd.restitution = 0.5f;
        fd.restitutionThreshold = 0.25f;
        box->CreateFixture(&fd);
    }

    bd = b2BodyDef();
    bd.type = b2_dynamicBody;
    bd.position = at + b2Vec2(3.0f, 4.0f);
    b2Body* wheel = world->CreateBody(&bd);
    names.setBodyName(wheel, "barrel");
    {
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        circle.m_p.Set(0.25f, 0.0f);
        wheel->CreateFixture(&circle, 1.0f);
    }

    bd = b2BodyDef();
    bd.type = b2_dynamicBody;
    bd.position = at + b2Vec2(-3.0f, 4.0f);
    bd.angle = -0.5f;
    bd.fixedRotation = true;
    bd.allowSleep = false;
    b2Body* slider = world->CreateBody(&bd);
    {
        const b2Vec2 quad[4] = {b2Vec2(0.5f, -0.25f), b2Vec2(0.5f, 0.25f), b2Vec2(-0.5f, 0.25f),
                                b2Vec2(-0.5f, -0.25f)};
        b2PolygonShape shape;
        shape.Set(quad, 4);
        slider->CreateFixture(&shape, 3.0f);
    }

    bd = b2BodyDef();
    bd.type = b2_dynamicBody;
    bd.position = at + b2Vec2(6.0f, 4.0f);
    bd.awake = false;
    b2Body* sleeper = world->CreateBody(&bd);
    names.setBodyName(sleeper, "barrel");
    {
        b2CircleShape circle;
        circle.m_radius = 0.75f;
        sleeper->CreateFixture(&circle, 0.5f);
    }

    bd = b2BodyDef();
    bd.type = b2_kinematicBody;
    bd.position = at + b2Vec2(0.0f, 8.0f);
    bd.linearVelocity.Set(0.5f, 0.0f);
    bd.angularVelocity = -0.25f;
    bd.enabled = false;
    b2Body* platform = world->CreateBody(&bd);
    {
        const b2Vec2 tri[3] = {b2Vec2(2.0f, 0.0f), b2Vec2(0.0f, 1.0f), b2Vec2(-2.0f, 0.0f)};
        b2PolygonShape shape;
        shape.Set(tri, 3);
        platform->CreateFixture(&shape, 0.0f);
    }

    bd = b2BodyDef();
    bd.type = b2_dynamicBody;
    bd.position = at + b2Vec2(-6.0f, 3.0f);
    world->CreateBody(&bd);  // no fixtures: the library's mass 1

    b2RevoluteJointDef revolute;
    revolute.Initialize(ground, box, at + b2Vec2(0.5f, 4.0f));
    revolute.enableLimit = true;
    revolute.lowerAngle = -0.5f;
    revolute.upperAngle = 1.25f;
    revolute.enableMotor = true;
    revolute.motorSpeed = 2.0f;
    revolute.maxMotorTorque = 10.0f;
    b2Joint* hinge = world->CreateJoint(&revolute);
    names.setJointName(hinge, "hinge");

    b2PrismaticJointDef prismatic;
    prismatic.Initialize(ground, slider, at + b2Vec2(-3.0f, 4.0f), b2Vec2(1.0f, 0.0f));
    prismatic.enableLimit = true;
    prismatic.lowerTranslation = -1.0f;
    prismatic.upperTranslation = 2.0f;
    prismatic.enableMotor = true;
    prismatic.maxMotorForce = 5.0f;
    prismatic.motorSpeed = -1.0f;
    b2Joint* track = world->CreateJoint(&prismatic);

    b2GearJointDef gear;
    gear.bodyA = box;
    gear.bodyB = slider;
    gear.joint1 = hinge;
    gear.joint2 = track;
    gear.ratio = 2.5f;
    names.setJointName(world->CreateJoint(&gear), "gear");

    b2DistanceJointDef distance;
    distance.bodyA = box;
    distance.bodyB = wheel;
    distance.localAnchorA.Set(0.5f, 0.0f);
    distance.collideConnected = true;
    setDistanceJoint23(distance, 3.0f, 0.0f, 0.0f);
    world->CreateJoint(&distance);

    // A spring between limits, of a stiffness of its own.
    distance = b2DistanceJointDef();
    distance.bodyA = wheel;
    distance.bodyB = sleeper;
    setDistanceJoint23(distance, 2.5f, 4.0f, 0.5f);
    distance.minLength = 1.5f;
    distance.maxLength = 4.0f;
    distance.stiffness = 37.5f;
    world->CreateJoint(&distance);

    distance = b2DistanceJointDef();
    distance.bodyA = box;
    distance.bodyB = sleeper;
    distance.localAnchorB.Set(0.0f, 0.5f);
    setRopeJoint(distance, 6.0f);
    distance.minLength = 1.0f;
    names.setJointName(world->CreateJoint(&distance), "rope");

    b2PulleyJointDef pulley;
    pulley.Initialize(wheel, slider, at + b2Vec2(3.0f, 10.0f), at + b2Vec2(-3.0f, 10.0f),
                      at + b2Vec2(3.0f, 4.0f), at + b2Vec2(-3.0f, 4.0f), 1.5f);
    world->CreateJoint(&pulley);

    b2MouseJointDef mouse;
    mouse.bodyA = ground;
    mouse.bodyB = wheel;
    mouse.target = at + b2Vec2(3.0f, 4.0f);
    mouse.maxForce = 100.0f;
    setMouseJointSpring(mouse, 5.0f, 0.75f);
    b2MouseJoint* grab = static_cast<b2MouseJoint*>(world->CreateJoint(&mouse));
    grab->SetTarget(at + b2Vec2(3.5f, 5.0f));

    b2WheelJointDef wheelJoint;
    wheelJoint.Initialize(box, wheel, at + b2Vec2(3.0f, 4.0f), b2Vec2(0.0f, 1.0f));
    wheelJoint.enableMotor = true;
    wheelJoint.motorSpeed = -3.0f;
    wheelJoint.maxMotorTorque = 20.0f;
    setWheelJointSpring(wheelJoint, 4.0f, 0.75f);
    wheelJoint.enableLimit = true;
    wheelJoint.lowerTranslation = -0.25f;
    wheelJoint.upperTranslation = 0.5f;
    world->CreateJoint(&wheelJoint);

    b2WeldJointDef weld;
    weld.bodyA = slider;
    weld.bodyB = sleeper;
    weld.localAnchorA.Set(1.0f, 0.0f);
    weld.localAnchorB.Set(-1.0f, 0.0f);
    weld.referenceAngle = 0.375f;
    setWeldJointSpring(weld, 2.0f, 0.5f);
    world->CreateJoint(&weld);

    b2FrictionJointDef friction;
    friction.bodyA = ground;
    friction.bodyB = box;
    friction.localAnchorA.Set(0.5f, 4.0f);
    friction.maxForce = 3.0f;
    friction.maxTorque = 1.5f;
    world->CreateJoint(&friction);

    b2MotorJointDef motor;
    motor.Initialize(ground, wheel);
    motor.linearOffset += b2Vec2(0.5f, 1.0f);
    motor.angularOffset = 0.25f;
    motor.maxForce = 50.0f;
    motor.maxTorque = 5.0f;
    motor.correctionFactor = 0.125f;
    names.setJointName(world->CreateJoint(&motor), "motor");
}

// A new world with `copies` of everything, side by side in rows of 40,
// the first at the origin, with names in `names`; it belongs to the caller.
inline b2World* buildEveryKindWorld(Sarnex& names, int copies = 1) {
    b2World* world = new b2World(b2Vec2(0.0f, -10.0f));
    world->SetContinuousPhysics(false);
    for (int i = 0; i < copies; ++i) {
        addEveryKind(world, names, b2Vec2(50.0f * float(i % 40), 25.0f * float(i / 40)));
    }
    return world;
}

/*
 * Builds the launcher's wheel and its braking joint in one call and returns the body, which the
 * world owns along with the joint.
 */
#include "scenes/LauncherWheel.h"

b2Body* createLauncherWheel(b2World* world, b2Body* anchor, const b2Vec2& position, float friction) {
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position = position;
    b2Body* wheel = world->CreateBody(&bd);

    b2CircleShape circle;
    circle.m_radius = 2.0f;
    b2FixtureDef fd;
    fd.shape = &circle;
    fd.density = 1.0f;
    fd.friction = friction;
    wheel->CreateFixture(&fd);

    b2RevoluteJointDef jd;
    jd.bodyA = anchor;
    jd.bodyB = wheel;
    // Derived from the world position, so both joint anchors coincide at creation wherever the
    // anchor body stands.
    jd.localAnchorA = anchor->GetLocalPoint(position);
    jd.localAnchorB.Set(0.0f, 0.0f);
    jd.enableMotor = true;
    jd.motorSpeed = 0.0f;
    jd.maxMotorTorque = 250.0f;
    jd.collideConnected = false;
    world->CreateJoint(&jd);
    return wheel;
}

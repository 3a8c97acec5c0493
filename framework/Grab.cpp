// The grab of Grab.h.
#include "framework/Grab.h"

#include <algorithm>
#include <cmath>

#include "b2compat/B2Compat.h"

float grabMass(const b2Body* body, const b2Vec2& point) {
    // The speed of the pressed point, in double: a body from a file may move
    // at any finite speed.
    const b2Vec2 v = body->GetLinearVelocity();
    const b2Vec2 r = point - body->GetWorldCenter();
    const double w = body->GetAngularVelocity();
    const double speed = std::hypot(double(v.x) - w * double(r.y), double(v.y) + w * double(r.x));
    double mass = std::min(double(body->GetMass()), double(kMaxGrabMass));
    if (mass * speed > kMaxGrabMomentum) {
        mass = kMaxGrabMomentum / speed;
    }
    return float(mass);
}

b2MouseJointDef grabJointDef(b2Body* ground, b2Body* body, const b2Vec2& point) {
    const float mass = grabMass(body, point);
    const SpringParams spring = springOfMass(mass, kGrabFrequencyHz, kGrabDampingRatio);
    b2MouseJointDef def;
    def.bodyA = ground;
    def.bodyB = body;
    def.target = point;
    def.maxForce = kGrabForcePerMass * mass;
    def.stiffness = spring.stiffness;
    def.damping = spring.damping;
    return def;
}

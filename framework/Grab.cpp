// The grab of Grab.h.
#include "framework/Grab.h"

#include <algorithm>
#include <cmath>

#include "b2compat/B2Compat.h"

b2Vec2 grabAnchor(const b2Body* body, const b2Vec2& point) {
    const b2Vec2 centre = body->GetWorldCenter();
    const b2Vec2 local = body->GetLocalCenter();
    // The inertia about the centre of mass; Box2D reports it about the
    // origin.
    const double inertia = double(body->GetInertia()) -
                           double(body->GetMass()) * (double(local.x) * local.x + double(local.y) * local.y);
    const double dx = double(point.x) - centre.x;
    const double dy = double(point.y) - centre.y;
    if (inertia > 0.0 && (dx * dx + dy * dy) / inertia > kMaxGrabTurn) {
        return centre;
    }
    return point;
}

float grabMass(const b2Body* body, const b2Vec2& anchor) {
    // The speed of the held point, in double: a body from a file may move
    // at any finite speed.
    const b2Vec2 v = body->GetLinearVelocity();
    const b2Vec2 r = anchor - body->GetWorldCenter();
    const double w = body->GetAngularVelocity();
    const double speed = std::hypot(double(v.x) - w * double(r.y), double(v.y) + w * double(r.x));
    double mass = std::min(double(body->GetMass()), double(kMaxGrabMass));
    if (mass * speed > kMaxGrabMomentum) {
        mass = kMaxGrabMomentum / speed;
    }
    return float(mass);
}

b2MouseJointDef grabJointDef(b2Body* ground, b2Body* body, const b2Vec2& point) {
    const b2Vec2 anchor = grabAnchor(body, point);
    const float mass = grabMass(body, anchor);
    const SpringParams spring = springOfMass(mass, kGrabFrequencyHz, kGrabDampingRatio);
    b2MouseJointDef def;
    def.bodyA = ground;
    def.bodyB = body;
    def.target = anchor;
    def.maxForce = kGrabForcePerMass * mass;
    def.stiffness = spring.stiffness;
    def.damping = spring.damping;
    return def;
}

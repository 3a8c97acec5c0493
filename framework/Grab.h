// The grab: a mouse joint that drags a dynamic body by the point that was
// pressed, on a spring of 5 Hz and damping ratio 0.7 that pulls with up to
// 1000 times the body's mass in newtons.
//
// Box2D's mouse joint pulls with an impulse of about the spring's mass times
// the speed it must remove. For a body of mass 1e36 the force and the
// stiffness overflow the float range, and the next step leaves the world's
// state not finite. So the joint is set up for the body's mass only up to
// kMaxGrabMass, and for less when the pointer moves so fast that even that
// would overflow. A heavier body follows the pointer slowly.
//
// The joint also inverts a 2x2 matrix through its determinant. For a body
// that turns almost freely (an inertia near 0, from a file) and is held away
// from its centre, both products of the determinant overflow. Such a body is
// held by its centre of mass.
#pragma once

#include <box2d/box2d.h>

constexpr float kGrabFrequencyHz = 5.0f;
constexpr float kGrabDampingRatio = 0.7f;
// The pull per kilogram of the mass the grab is made for, in newtons.
constexpr float kGrabForcePerMass = 1000.0f;
// A million tonnes: with any point the range holds and any speed a step
// leaves, the joint's impulses and their squares stay far inside the float
// range.
constexpr float kMaxGrabMass = 1.0e9f;
// The largest momentum (the mass times the point's speed, in kg m/s) the
// grab is made for: a body faster than the steps ever leave one (a sleeping
// body's velocity from a file) gets a lighter grab.
constexpr double kMaxGrabMomentum = 1.0e30;

// The largest inverse inertia times the square of the lever (the distance
// from the centre of mass to the point held), in 1/kg, for which the grab
// holds the point pressed.
constexpr double kMaxGrabTurn = 1.0e15;

// The world point the grab of `body` pressed at `point` holds: that point,
// or the centre of mass.
b2Vec2 grabAnchor(const b2Body* body, const b2Vec2& point);

// The mass the grab of `body` by the world point `anchor` is made for.
float grabMass(const b2Body* body, const b2Vec2& anchor);

// The mouse joint of the grab pressed at `point`, held by `ground` (a
// static body); its target starts at the anchor.
b2MouseJointDef grabJointDef(b2Body* ground, b2Body* body, const b2Vec2& point);

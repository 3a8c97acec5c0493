// The launcher of the two shooting scenes: a dynamic wheel pinned to an
// anchor body, which the user turns with the mouse to aim.
#pragma once

#include <box2d/box2d.h>

// A circle of radius 2 and density 1 at `position`, on a revolute joint to
// `anchor` whose motor is held at speed 0 with a torque of 250: a brake, so
// the wheel keeps the angle it is turned to.
b2Body* createLauncherWheel(b2World* world, b2Body* anchor, const b2Vec2& position, float friction);

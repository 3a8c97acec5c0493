// The closed room of boxes that several scenes stand in.
#pragma once

#include <box2d/box2d.h>

struct BoxRoom {
    b2Fixture* floor;
    b2Fixture* ceiling;
    b2Fixture* leftWall;
    b2Fixture* rightWall;
};

// Adds four boxes 1 thick to `ground`, in this order: the floor of half-width
// `halfSize` centred at (0, 0), the ceiling at (0, 2 halfSize), the left and
// right walls of half-height `halfSize` at (-halfSize, halfSize) and
// (halfSize, halfSize). Every fixture takes `def` but its shape.
BoxRoom addBoxRoom(b2Body* ground, float halfSize, b2FixtureDef def);

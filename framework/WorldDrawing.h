// Draws a world through a drawing object with the object's flags: the same
// calls, in the same order, with the same numbers as b2World::DebugDraw.
//
// A big world's drawing is mostly the walk over its bodies, fixtures,
// shapes and joints, which lie all over memory; the drawing object's own
// work is the smaller part. So from kThreadedFrom bodies and joints on,
// worker threads walk the world in chunks of bodies and of joints, each
// recording the calls its chunk makes, and the calling thread hands the
// recordings to the drawing object in order, as they come in. The world
// only is read while it is drawn, which Box2D allows from several threads;
// the drawing object is called from the calling thread alone.
#pragma once

#include <box2d/box2d.h>

// Bodies and joints from which the walk is shared with worker threads.
constexpr int kThreadedFrom = 4096;

// Draws `world` through `draw`, which becomes the world's drawing object:
// its shapes, joints, boxes and centres of mass, as draw's flags say.
void drawWorld(b2World* world, b2Draw* draw);

// The same, sharing the walk from `threadedFrom` bodies and joints on, in
// chunks of `chunk` bodies or joints (for the tests).
void drawWorld(b2World* world, b2Draw* draw, int threadedFrom, int chunk);

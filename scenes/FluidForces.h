// Fluids made of sensor fixtures: which floating fixtures overlap which
// fluid, and the buoyancy, drag and lift a fluid puts on the submerged part
// of a body. A sensor's density is the fluid's density. Shared by the
// floating scenes.
#pragma once

#include <box2d/box2d.h>

#include <set>
#include <utility>
#include <vector>

#include "framework/DebugDraw.h"

// (fluid fixture, floating fixture): the first is a sensor, the second a
// fixture of a dynamic body.
using FluidPair = std::pair<b2Fixture*, b2Fixture*>;
using FluidPairSet = std::set<FluidPair>;

// The pair a contact makes, if any: A as the fluid when it is a sensor and
// B's body is dynamic, otherwise B as the fluid when it is a sensor and A's
// body is dynamic.
bool fluidPairOf(b2Contact* contact, FluidPair* pair);
// Sensors report overlap, so a pair is held exactly while its fixtures
// overlap. Both return whether the contact makes a pair.
bool beginFluidContact(FluidPairSet& pairs, b2Contact* contact);
bool endFluidContact(FluidPairSet& pairs, b2Contact* contact);

// The scenes assume gravity (0, -10); buoyancy is its opposite, fixed.
const b2Vec2 kFluidBuoyancyPerArea(0.0f, 10.0f);
const float kFluidDragFactor = 0.25f;
const float kFluidMaxDrag = 2000.0f;
const float kFluidLiftFactor = 0.25f;
const float kFluidMaxLift = 500.0f;
const b2Color kSubmergedOutlineColor(0.0f, 1.0f, 1.0f);

struct FluidForce {
    enum Kind { Buoyancy, Drag, Lift };
    Kind kind;
    b2Vec2 force;
    b2Vec2 point;
    // The magnitude the force was scaled by: density times area for the
    // buoyancy, the capped drag or lift magnitude for an edge. A negative
    // lift magnitude turns the lift around and is not capped.
    float magnitude;
};

// The forces the fluid puts on the floating fixture's body: the buoyancy at
// the submerged polygon's centroid, then drag and lift for each edge that
// faces the flow. `polygon` receives the submerged polygon, `forces` the
// forces (both cleared first). False when there is no overlap polygon.
bool computeFluidForces(b2Fixture* fluid, b2Fixture* floating, std::vector<b2Vec2>& polygon,
                        std::vector<FluidForce>& forces);

// The whole pass of a frame: every pair's forces applied to its floating
// body (waking it); each submerged polygon outlined on `outline` unless it
// is null.
void applyFluidForces(const FluidPairSet& pairs, DebugDraw* outline);

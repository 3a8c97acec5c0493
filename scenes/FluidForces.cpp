/*
 * Turns sensor contacts into forces on floating bodies. Contact begin and end keep a set of pairs,
 * the fluid fixture first and the floating one second; applyFluidForces walks that set, takes the
 * overlap polygon of each pair and applies one buoyancy force, then drag and lift for the edges
 * that meet the flow. Both fixtures of a pair must exist for as long as it is in the set, since
 * each pass dereferences them.
 */
#include "scenes/FluidForces.h"

#include "scenes/PolygonOverlap.h"

namespace {

// Reused from frame to frame so that the pass does not allocate once warm.
struct FluidScratch {
    std::vector<b2Vec2> polygon;
    std::vector<FluidForce> forces;
};

FluidScratch& fluidScratch() {
    static thread_local FluidScratch scratch;
    return scratch;
}

// The length of v, with v made a unit vector; a vector shorter than
// b2_epsilon counts as length 0 and is left as it is.
float normalizeOrZero(b2Vec2& v) {
    const float length = v.Length();
    if (length < b2_epsilon) {
        return 0.0f;
    }
    v *= 1.0f / length;
    return length;
}

}  // namespace

bool fluidPairOf(b2Contact* contact, FluidPair* pair) {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    // Where both fixtures are sensors on dynamic bodies this test wins, and A is the fluid. Begin
    // and end both decide here, so the pair erased matches the pair inserted.
    if (a->IsSensor() && b->GetBody()->GetType() == b2_dynamicBody) {
        *pair = FluidPair(a, b);
        return true;
    }
    if (b->IsSensor() && a->GetBody()->GetType() == b2_dynamicBody) {
        *pair = FluidPair(b, a);
        return true;
    }
    return false;
}

bool beginFluidContact(FluidPairSet& pairs, b2Contact* contact) {
    FluidPair pair;
    if (!fluidPairOf(contact, &pair)) {
        return false;
    }
    pairs.insert(pair);
    return true;
}

bool endFluidContact(FluidPairSet& pairs, b2Contact* contact) {
    FluidPair pair;
    if (!fluidPairOf(contact, &pair)) {
        return false;
    }
    pairs.erase(pair);
    return true;
}

bool computeFluidForces(b2Fixture* fluid, b2Fixture* floating, std::vector<b2Vec2>& polygon,
                        std::vector<FluidForce>& forces) {
    polygon.clear();
    forces.clear();
    if (!findIntersectionOfFixtures(fluid, floating, polygon)) {
        return false;
    }
    const float density = fluid->GetDensity();
    const b2Body* body = floating->GetBody();
    const b2Body* fluidBody = fluid->GetBody();

    float area = 0.0f;
    const b2Vec2 centroid = ComputeCentroid(polygon, area);
    const float displaced = density * area;
    // Buoyancy acts at the centroid of the overlap, not of the body, so a partly submerged body
    // also gets a torque.
    forces.push_back(
        FluidForce{FluidForce::Buoyancy, displaced * kFluidBuoyancyPerArea, centroid, displaced});

    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2 v0 = polygon[i];
        // The last edge closes the polygon: with 4 vertices it runs from 3 to 0.
        const b2Vec2 v1 = polygon[i + 1 < n ? i + 1 : 0];
        const b2Vec2 midpoint = 0.5f * (v0 + v1);

        // The flow seen from the body: its own velocity at the edge less
        // the fluid's, which moves when the fluid belongs to a moving body.
        b2Vec2 flow = body->GetLinearVelocityFromWorldPoint(midpoint) -
                      fluidBody->GetLinearVelocityFromWorldPoint(midpoint);
        // With hardly any relative motion the speed is 0, which makes drag and lift 0 although
        // `flow` is left unnormalized.
        const float speed = normalizeOrZero(flow);

        b2Vec2 edge = v1 - v0;
        const float edgeLength = normalizeOrZero(edge);
        const b2Vec2 normal(edge.y, -edge.x);  // outward, counter-clockwise polygon

        const float dragDot = b2Dot(normal, flow);
        if (dragDot < 0.0f) {
            continue;  // the edge faces away from the flow
        }
        // A level bottom edge sinking at 2 through still fluid has normal and flow (0, -1), so
        // dragDot is 1, the drag scales with 2 * 2 = 4, and -flow points it up.
        const float drag =
            b2Min(dragDot * kFluidDragFactor * edgeLength * density * speed * speed, kFluidMaxDrag);
        forces.push_back(FluidForce{FluidForce::Drag, drag * -flow, midpoint, drag});

        const float liftDot = b2Dot(edge, flow);
        // dragDot * liftDot is 0 for an edge square to the flow or along it and peaks at 0.5 at 45
        // degrees; its sign picks the side.
        const float lift =
            b2Min(dragDot * liftDot * kFluidLiftFactor * edgeLength * density * speed * speed, kFluidMaxLift);
        forces.push_back(FluidForce{FluidForce::Lift, lift * b2Vec2(-flow.y, flow.x), midpoint, lift});
    }
    return true;
}

void applyFluidForces(const FluidPairSet& pairs, DebugDraw* outline) {
    FluidScratch& scratch = fluidScratch();
    for (const FluidPair& pair : pairs) {
        if (!computeFluidForces(pair.first, pair.second, scratch.polygon, scratch.forces)) {
            continue;
        }
        b2Body* body = pair.second->GetBody();
        for (const FluidForce& f : scratch.forces) {
            // Box2D gathers forces until the next step, so velocities stay put during this loop
            // and the order of the pairs does not change what each one computes.
            body->ApplyForce(f.force, f.point, true);
        }
        if (outline) {
            outline->SetLineWidth(2.0f);
            outline->DrawPolygon(scratch.polygon.data(), static_cast<int32>(scratch.polygon.size()),
                                 kSubmergedOutlineColor);
            outline->SetLineWidth(1.0f);
        }
    }
}

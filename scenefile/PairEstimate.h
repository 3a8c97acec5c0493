// The broad phase's pair work in the next step, estimated before the step.
//
// Each step Box2D moves the proxy of every fixture box that left its fat
// box (the box grown by a margin and by four times the step's motion) and
// pairs each moved proxy with every fat box it overlaps, whatever the
// bodies: kinematic bodies, and fixtures that filter each other out, make no
// contacts, so the contact limit never sees them, but the pair buffer holds
// them all. Thousands of such boxes meeting at one spot make hundreds of
// millions of pairs in one step, gigabytes of buffer that Box2D does not
// survive failing to allocate.
//
// The estimate predicts the step's motion from the velocities (a kinematic
// body's exactly, a dynamic body's with gravity), finds the proxies the
// step moves with Box2D's own rule, and counts their overlaps in the broad
// phase's own tree. A world whose moving proxies are too few to reach the
// limit is not counted at all; a larger one is counted on a sample of them,
// drawn afresh each step from the bodies' positions, and counted whole only
// when the sample says it is past the limit. A pile-up stays for steps
// while it forms, and the sample meets it.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

namespace scenefile {

class PairEstimate {
public:
    PairEstimate(b2World* world, float timeStep);

    // Whether the proxies the step moves make at most `limit` pairs.
    bool within(long limit);

    // The bodies of moved proxies whose fat boxes overlap at least
    // limit / (moved proxies) others, in the order of the world's list:
    // without them the rest make at most `limit` pairs. Counting costs at
    // most about `limit` overlaps.
    std::vector<b2Body*> crowdedBodies(long limit);

    // Proxies a sample holds at most; fewer moving proxies are counted
    // whole.
    static const long kSample = 256;

private:
    struct Motion {
        b2Vec2 step;
        float turn;
        b2Vec2 centre;
    };
    struct Moved {
        int32 proxyId;
        b2AABB fatBox;
        b2Body* body;
    };

    Motion motionOf(b2Body* body) const;
    // Whether the step moves the proxy of the fixture's child; its new fat
    // box goes to `fat`.
    bool moves(const Motion& motion, const b2Transform& xf, b2Fixture* fixture, int child, b2AABB* fat) const;
    void predictAll();
    bool countedWithin(long limit);
    bool sampledWithin(long limit);

    const b2BroadPhase& m_broadPhase;
    float m_timeStep;
    b2Vec2 m_gravity;
    // The bodies the step moves, and the number of their proxies.
    std::vector<b2Body*> m_moving;
    long m_proxies = 0;
    // Drawn from the moving bodies' positions: another sample each step.
    uint64_t m_seed = 0;
    bool m_predicted = false;
    std::vector<Moved> m_moved;
    // By proxy id: whether the step moves it.
    std::vector<bool> m_isMoved;
};

}  // namespace scenefile

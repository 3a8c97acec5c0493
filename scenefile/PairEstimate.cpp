// The estimate of PairEstimate.h: Box2D's own rules for moving a proxy and
// growing its fat box (b2Fixture::Synchronize, b2DynamicTree::MoveProxy),
// applied to the motion the velocities predict.
#include "scenefile/PairEstimate.h"

#include "b2compat/B2Compat.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <unordered_set>

namespace scenefile {

namespace {

// A fixture keeps its proxies in an array of b2FixtureProxy, whose first
// member is the box GetAABB returns: from that reference, the proxy and its
// id in the broad phase, which Box2D does not hand out otherwise.
static_assert(std::is_standard_layout<b2FixtureProxy>::value, "b2FixtureProxy must stay a plain struct");
static_assert(offsetof(b2FixtureProxy, aabb) == 0, "the box must be the first member of b2FixtureProxy");

int32 proxyIdOf(const b2Fixture* fixture, int child) {
    return reinterpret_cast<const b2FixtureProxy*>(&fixture->GetAABB(child))->proxyId;
}

b2AABB grown(const b2AABB& box, float by) {
    const b2Vec2 r(by, by);
    return b2AABB{box.lowerBound - r, box.upperBound + r};
}

b2AABB shifted(const b2AABB& box, const b2Vec2& d) {
    return b2AABB{box.lowerBound + d, box.upperBound + d};
}

// How far a point of the box can get from `centre`.
float reachFrom(const b2Vec2& centre, const b2AABB& box) {
    const float x = std::max(std::fabs(box.lowerBound.x - centre.x), std::fabs(box.upperBound.x - centre.x));
    const float y = std::max(std::fabs(box.lowerBound.y - centre.y), std::fabs(box.upperBound.y - centre.y));
    return std::sqrt(x * x + y * y);
}

bool stateFinite(b2Body* body) {
    return isFinite(body->GetPosition()) && isFinite(body->GetAngle()) &&
           isFinite(body->GetLinearVelocity()) && isFinite(body->GetAngularVelocity());
}

// A pseudo-random sequence (splitmix64).
class Draws {
public:
    explicit Draws(uint64_t seed) : m_state(seed) {}
    // True with the probability p.
    bool next(double p) {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return double(z >> 11) * 0x1.0p-53 < p;
    }

private:
    uint64_t m_state;
};

uint64_t mixed(uint64_t h, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (h ^ bits) * 0x100000001B3ull;
}

b2Body* bodyOfProxy(const b2BroadPhase& broadPhase, int32 proxyId) {
    return static_cast<const b2FixtureProxy*>(broadPhase.GetUserData(proxyId))->fixture->GetBody();
}

// Counts what a query reports, as the broad phase pairs it.
class OverlapCounter {
public:
    OverlapCounter(const std::vector<bool>& isMoved, int32 self, long stop, bool once)
        : m_isMoved(isMoved), m_self(self), m_stop(stop), m_once(once) {}

    bool QueryCallback(int32 proxyId) {
        if (proxyId == m_self) {
            return true;
        }
        if (m_once && proxyId > m_self && std::size_t(proxyId) < m_isMoved.size() && m_isMoved[proxyId]) {
            return true;
        }
        return ++m_count < m_stop;
    }
    long count() const { return m_count; }

private:
    const std::vector<bool>& m_isMoved;
    int32 m_self;
    long m_stop;
    bool m_once;
    long m_count = 0;
};

// Counts a sampled proxy's overlaps in half pairs: a pair with another
// proxy that may move too is the broad phase's once, counted from either
// side; one with a proxy that stays counts whole.
class SampleCounter {
public:
    SampleCounter(const b2BroadPhase& broadPhase, int32 self, long stop)
        : m_broadPhase(broadPhase), m_self(self), m_stop(stop) {}

    bool QueryCallback(int32 proxyId) {
        if (proxyId == m_self) {
            return true;
        }
        const b2Body* other = bodyOfProxy(m_broadPhase, proxyId);
        m_halves += other->GetType() != b2_staticBody && other->IsAwake() ? 1 : 2;
        return m_halves < m_stop;
    }
    long halves() const { return m_halves; }

private:
    const b2BroadPhase& m_broadPhase;
    int32 m_self;
    long m_stop;
    long m_halves = 0;
};

}  // namespace

PairEstimate::PairEstimate(b2World* world, float timeStep)
    : m_broadPhase(world->GetContactManager().m_broadPhase),
      m_timeStep(timeStep),
      m_gravity(world->GetGravity()) {
    uint64_t seed = 0xCBF29CE484222325ull;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        // The step moves the proxies of awake bodies that can move; a state
        // that is not finite is a hazard of its own.
        if (body->GetType() == b2_staticBody || !body->IsAwake() || !body->IsEnabled() ||
            !stateFinite(body)) {
            continue;
        }
        m_moving.push_back(body);
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            m_proxies += f->GetShape()->GetChildCount();
        }
        seed = mixed(mixed(seed, body->GetPosition().x), body->GetPosition().y);
    }
    m_seed = seed;
}

PairEstimate::Motion PairEstimate::motionOf(b2Body* body) const {
    b2Vec2 velocity = body->GetLinearVelocity();
    if (body->GetType() == b2_dynamicBody) {
        velocity += (m_timeStep * body->GetGravityScale()) * m_gravity;
    }
    // The solver moves no body farther, nor turns it more, in one step.
    Motion motion;
    motion.step = m_timeStep * velocity;
    const float length = motion.step.Length();
    if (length > b2_maxTranslation) {
        motion.step *= b2_maxTranslation / length;
    }
    motion.turn = std::min(std::fabs(m_timeStep * body->GetAngularVelocity()), b2_maxRotation);
    motion.centre = body->GetWorldCenter();
    return motion;
}

bool PairEstimate::moves(const Motion& motion, const b2Transform& xf, b2Fixture* fixture, int child,
                         b2AABB* fat) const {
    // The box the step sweeps: from here to where the motion takes it, each
    // point turned at most `turn` about the centre of mass.
    b2AABB now;
    fixture->GetShape()->ComputeAABB(&now, xf, child);
    const b2AABB next = grown(shifted(now, motion.step), motion.turn * reachFrom(motion.centre, now));
    b2AABB swept;
    swept.Combine(now, next);

    const b2Vec2 margin(b2_aabbExtension, b2_aabbExtension);
    const b2Vec2 ahead = b2_aabbMultiplier * motion.step;
    *fat = b2AABB{swept.lowerBound - margin, swept.upperBound + margin};
    (ahead.x < 0.0f ? fat->lowerBound.x : fat->upperBound.x) += ahead.x;
    (ahead.y < 0.0f ? fat->lowerBound.y : fat->upperBound.y) += ahead.y;

    // The proxy stays where it is while its fat box holds the swept box and
    // is not too large for it.
    const b2AABB& current = m_broadPhase.GetFatAABB(proxyIdOf(fixture, child));
    return !(current.Contains(swept) && grown(*fat, 4.0f * b2_aabbExtension).Contains(current));
}

void PairEstimate::predictAll() {
    if (m_predicted) {
        return;
    }
    m_predicted = true;
    int32 largest = -1;
    for (b2Body* body : m_moving) {
        const Motion motion = motionOf(body);
        const b2Transform& xf = body->GetTransform();
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            const int children = f->GetShape()->GetChildCount();
            for (int i = 0; i < children; ++i) {
                b2AABB fat;
                if (moves(motion, xf, f, i, &fat)) {
                    m_moved.push_back(Moved{proxyIdOf(f, i), fat, body});
                    largest = std::max(largest, m_moved.back().proxyId);
                }
            }
        }
    }
    m_isMoved.assign(std::size_t(largest + 1), false);
    for (const Moved& m : m_moved) {
        m_isMoved[std::size_t(m.proxyId)] = true;
    }
}

bool PairEstimate::countedWithin(long limit) {
    predictAll();
    const long moved = long(m_moved.size());
    const long others = std::max(0L, long(m_broadPhase.GetProxyCount()) - 1);
    if (moved == 0 || others <= limit / moved) {
        return true;
    }
    long pairs = 0;
    for (const Moved& m : m_moved) {
        OverlapCounter counter(m_isMoved, m.proxyId, limit - pairs + 1, true);
        m_broadPhase.Query(&counter, m.fatBox);
        pairs += counter.count();
        if (pairs > limit) {
            return false;
        }
    }
    return true;
}

bool PairEstimate::sampledWithin(long limit) {
    const double share = double(kSample) / double(m_proxies);
    // Half pairs in the sample beyond which the estimate is past the limit.
    const long stop = long(2.0 * double(limit) * share) + 1;
    Draws draws(m_seed);
    long sampled = 0;
    long halves = 0;
    for (b2Body* body : m_moving) {
        bool hasMotion = false;
        Motion motion;
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            const int children = f->GetShape()->GetChildCount();
            for (int i = 0; i < children; ++i) {
                if (!draws.next(share)) {
                    continue;
                }
                ++sampled;
                if (!hasMotion) {
                    motion = motionOf(body);
                    hasMotion = true;
                }
                b2AABB fat;
                if (!moves(motion, body->GetTransform(), f, i, &fat)) {
                    continue;
                }
                SampleCounter counter(m_broadPhase, proxyIdOf(f, i), stop - halves);
                m_broadPhase.Query(&counter, fat);
                halves += counter.halves();
                if (halves >= stop) {
                    return false;
                }
            }
        }
    }
    return sampled == 0 || 0.5 * double(halves) * double(m_proxies) / double(sampled) <= double(limit);
}

bool PairEstimate::within(long limit) {
    // No moved proxy can pair with more than every other proxy.
    const long others = std::max(0L, long(m_broadPhase.GetProxyCount()) - 1);
    if (m_proxies == 0 || others <= limit / m_proxies) {
        return true;
    }
    if (m_proxies <= kSample) {
        return countedWithin(limit);
    }
    // A sample past the limit is counted whole before the step is refused.
    return sampledWithin(limit) || countedWithin(limit);
}

std::vector<b2Body*> PairEstimate::crowdedBodies(long limit) {
    predictAll();
    std::vector<b2Body*> bodies;
    if (m_moved.empty()) {
        return bodies;
    }
    // Every proxy left overlaps fewer than `crowd` others, so all of them
    // together make fewer than moved * crowd <= limit pairs.
    const long crowd = std::max(1L, limit / long(m_moved.size()));
    std::unordered_set<b2Body*> taken;
    for (const Moved& m : m_moved) {
        if (taken.count(m.body)) {
            continue;
        }
        OverlapCounter counter(m_isMoved, m.proxyId, crowd, false);
        m_broadPhase.Query(&counter, m.fatBox);
        if (counter.count() >= crowd) {
            taken.insert(m.body);
            bodies.push_back(m.body);
        }
    }
    return bodies;
}

}  // namespace scenefile

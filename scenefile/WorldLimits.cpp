// The coordinate range, the pile-up limit and the gear check of
// WorldLimits.h; the values are in SceneLimits.h.
#include "scenefile/WorldLimits.h"

#include <memory>
#include <system_error>
#include <thread>

#include "b2compat/B2Compat.h"
#include "scenefile/SceneLimits.h"

#include <cmath>
#include <cstdio>

namespace {

using scenelimits::kCoordinateLimit;

bool within(const b2Vec2& p, float limit) {
    // False for NaN as well.
    return std::fabs(p.x) <= limit && std::fabs(p.y) <= limit;
}

std::string numberText(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", double(v));
    return text;
}

bool boxInRange(const b2AABB& box) {
    return within(box.lowerBound, kCoordinateLimit) && within(box.upperBound, kCoordinateLimit);
}

// The corner of a box that is out of range, for the message.
b2Vec2 outerCorner(const b2AABB& box) {
    return within(box.lowerBound, kCoordinateLimit) ? box.upperBound : box.lowerBound;
}

bool pointInRange(const char* what, const b2Vec2& p, std::string* why) {
    if (coordinateInRange(p)) {
        return true;
    }
    *why = std::string(what) + " " + outOfRangeText(p);
    return false;
}

std::string limitText(float limit) {
    char text[48];
    std::snprintf(text, sizeof text, "+-%.0f m", double(limit));
    return text;
}


// Counts the boxes of the broad phase that overlap one box, stopping once
// the count passes `stop`. It asks the broad phase's tree itself, which
// spares a call through the world for every box found.
class OverlapCounter {
public:
    explicit OverlapCounter(long stop) : m_stop(stop) {}
    bool QueryCallback(int32) { return ++m_count <= m_stop; }
    long count() const { return m_count; }

private:
    long m_stop;
    long m_count = 0;
};

}  // namespace

bool coordinateInRange(const b2Vec2& p) {
    return within(p, kCoordinateLimit);
}

bool ghostVertexInRange(const b2Vec2& p) {
    return within(p, scenelimits::kGhostVertexLimit);
}

std::string outOfRangeText(const b2Vec2& p) {
    return pointText(p) + " is outside " + rangeText();
}

bool shapeInRange(const b2Shape& shape, const b2Transform& xf, std::string* why) {
    const int children = shape.GetChildCount();
    for (int i = 0; i < children; ++i) {
        b2AABB box;
        shape.ComputeAABB(&box, xf, i);
        if (!boxInRange(box)) {
            *why = "the shape reaches " + pointText(outerCorner(box)) + ", outside " + rangeText();
            return false;
        }
    }
    b2Vec2 ghosts[2];
    bool hasGhosts = false;
    if (shape.GetType() == b2Shape::e_edge && static_cast<const b2EdgeShape&>(shape).m_oneSided) {
        const b2EdgeShape& edge = static_cast<const b2EdgeShape&>(shape);
        ghosts[0] = edge.m_vertex0;
        ghosts[1] = edge.m_vertex3;
        hasGhosts = true;
    } else if (shape.GetType() == b2Shape::e_chain) {
        const b2ChainShape& chain = static_cast<const b2ChainShape&>(shape);
        ghosts[0] = chain.m_prevVertex;
        ghosts[1] = chain.m_nextVertex;
        hasGhosts = true;
    }
    for (int k = 0; hasGhosts && k < 2; ++k) {
        if (!ghostVertexInRange(ghosts[k])) {
            *why = "the ghost vertex " + pointText(ghosts[k]) + " is farther from its body than " +
                   limitText(scenelimits::kGhostVertexLimit);
            return false;
        }
    }
    return true;
}

bool anchorInRange(const char* what, const b2Vec2& local, std::string* why) {
    if (within(local, scenelimits::kAnchorLimit)) {
        return true;
    }
    *why = std::string(what) + " " + pointText(local) + " is farther from its body than " +
           limitText(scenelimits::kAnchorLimit);
    return false;
}

bool jointDefInRange(const b2JointDef& def, std::string* why) {
    auto anchors = [&](const b2Vec2& localA, const b2Vec2& localB) {
        return anchorInRange("\"anchorA\"", localA, why) && anchorInRange("\"anchorB\"", localB, why);
    };
    switch (def.type) {
        case e_revoluteJoint: {
            const auto& d = static_cast<const b2RevoluteJointDef&>(def);
            return anchors(d.localAnchorA, d.localAnchorB);
        }
        case e_prismaticJoint: {
            const auto& d = static_cast<const b2PrismaticJointDef&>(def);
            return anchors(d.localAnchorA, d.localAnchorB);
        }
        case e_distanceJoint: {
            const auto& d = static_cast<const b2DistanceJointDef&>(def);
            return anchors(d.localAnchorA, d.localAnchorB);
        }
        case e_pulleyJoint: {
            const auto& d = static_cast<const b2PulleyJointDef&>(def);
            return anchors(d.localAnchorA, d.localAnchorB) &&
                   pointInRange("\"groundAnchorA\"", d.groundAnchorA, why) &&
                   pointInRange("\"groundAnchorB\"", d.groundAnchorB, why);
        }
        case e_mouseJoint: {
            // The definition's target is the world point that fixes the
            // anchor on body B.
            const b2Vec2 local =
                b2MulT(def.bodyB->GetTransform(), static_cast<const b2MouseJointDef&>(def).target);
            return anchorInRange("\"anchorB\" in body coordinates", local, why);
        }
        case e_wheelJoint: {
            const auto& d = static_cast<const b2WheelJointDef&>(def);
            return anchors(d.localAnchorA, d.localAnchorB);
        }
        case e_weldJoint: {
            const auto& d = static_cast<const b2WeldJointDef&>(def);
            return anchors(d.localAnchorA, d.localAnchorB);
        }
        case e_frictionJoint: {
            const auto& d = static_cast<const b2FrictionJointDef&>(def);
            return anchors(d.localAnchorA, d.localAnchorB);
        }
        case e_motorJoint: {
            const auto& d = static_cast<const b2MotorJointDef&>(def);
            return anchorInRange("\"linearOffset\"", d.linearOffset, why);
        }
        default:
            return true;
    }
}

bool gearBodiesEnabled(const b2Joint* joint1, const b2Joint* joint2, std::string* why) {
    // The gear steps the bodies of both joints together, so all four must
    // be in the island Box2D builds; a disabled one never is.
    const b2Joint* joints[2] = {joint1, joint2};
    for (int k = 0; k < 2; ++k) {
        const b2Joint* j = joints[k];
        if (!const_cast<b2Joint*>(j)->GetBodyA()->IsEnabled() ||
            !const_cast<b2Joint*>(j)->GetBodyB()->IsEnabled()) {
            *why = std::string(k == 0 ? "\"joint1\"" : "\"joint2\"") + " joins a disabled body";
            return false;
        }
    }
    return true;
}

namespace {

// The boxes Box2D's broad phase holds for the fixtures of enabled bodies,
// grown by its margin, in the order of the world's lists.
std::vector<b2AABB> fixtureBoxes(b2World* world) {
    std::vector<b2AABB> boxes;
    const b2Vec2 margin(b2_aabbExtension, b2_aabbExtension);
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        if (!body->IsEnabled()) {
            continue;
        }
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            const int children = f->GetShape()->GetChildCount();
            for (int i = 0; i < children; ++i) {
                b2AABB box = f->GetAABB(i);
                box.lowerBound -= margin;
                box.upperBound += margin;
                boxes.push_back(box);
            }
        }
    }
    return boxes;
}

// Box2D's broad phase pairs every two overlapping boxes, whatever the
// bodies; each box also meets itself.
bool boxesWithinLimit(const b2BroadPhase& broadPhase, const std::vector<b2AABB>& boxes) {
    const long limit = scenelimits::kMaxOverlappingPairs;
    long reported = 0;
    long counted = 0;
    for (const b2AABB& box : boxes) {
        OverlapCounter counter(2 * limit + 2 + counted - reported);
        broadPhase.Query(&counter, box);
        reported += counter.count();
        ++counted;
        if ((reported - counted) / 2 > limit) {
            return false;
        }
    }
    return true;
}

std::string pileUpText() {
    return "more than " + std::to_string(scenelimits::kMaxOverlappingPairs) +
           " pairs of fixture boxes overlap (a pile-up Box2D cannot step)";
}

}  // namespace

bool overlapsWithinLimit(b2World* world, std::string* why) {
    if (!boxesWithinLimit(world->GetContactManager().m_broadPhase, fixtureBoxes(world))) {
        *why = pileUpText();
        return false;
    }
    return true;
}

struct OverlapCount::Count {
    std::vector<b2AABB> boxes;
    bool within = true;
    std::thread thread;
};

OverlapCount::~OverlapCount() {
    if (m_count) {
        m_count->thread.join();
        delete m_count;
    }
}

void OverlapCount::start(b2World* world) {
    // Fewer boxes than this are counted faster than a thread starts.
    const size_t kThreadBoxes = 2000;
    std::vector<b2AABB> boxes = fixtureBoxes(world);
    if (m_count || boxes.size() < kThreadBoxes) {
        return;
    }
    std::unique_ptr<Count> count(new Count);
    count->boxes.swap(boxes);
    const b2BroadPhase* broadPhase = &world->GetContactManager().m_broadPhase;
    Count* c = count.get();
    try {
        c->thread = std::thread([c, broadPhase] { c->within = boxesWithinLimit(*broadPhase, c->boxes); });
    } catch (const std::system_error&) {
        return;  // no thread: counted when asked
    }
    m_count = count.release();
}

bool OverlapCount::withinLimit(b2World* world, std::string* why) {
    if (!m_count) {
        return overlapsWithinLimit(world, why);
    }
    m_count->thread.join();
    const bool within = m_count->within;
    delete m_count;
    m_count = nullptr;
    if (!within) {
        *why = pileUpText();
    }
    return within;
}

std::string pointText(const b2Vec2& p) {
    return "(" + numberText(p.x) + ", " + numberText(p.y) + ")";
}

std::string rangeText() {
    char text[48];
    std::snprintf(text, sizeof text, "the range of +-%.0f m", double(kCoordinateLimit));
    return text;
}

// Whether a body's fixture boxes lie in range. Box2D keeps boxes only for
// enabled bodies; each covers the fixture before and after the last step.
bool bodyBoxesInRange(b2Body* body, b2Vec2* corner) {
    if (!coordinateInRange(body->GetPosition())) {
        *corner = body->GetPosition();
        return false;
    }
    if (!body->IsEnabled()) {
        return true;
    }
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const int children = f->GetShape()->GetChildCount();
        for (int i = 0; i < children; ++i) {
            if (!boxInRange(f->GetAABB(i))) {
                *corner = outerCorner(f->GetAABB(i));
                return false;
            }
        }
    }
    return true;
}

bool bodyShapesInRange(b2Body* body, b2Vec2* corner) {
    if (!coordinateInRange(body->GetPosition())) {
        *corner = body->GetPosition();
        return false;
    }
    const b2Transform& xf = body->GetTransform();
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const int children = f->GetShape()->GetChildCount();
        for (int i = 0; i < children; ++i) {
            b2AABB box;
            f->GetShape()->ComputeAABB(&box, xf, i);
            if (!boxInRange(box)) {
                *corner = outerCorner(box);
                return false;
            }
        }
    }
    return true;
}

bool gearReachesDisabledBody(b2Joint* joint) {
    if (joint->GetType() != e_gearJoint) {
        return false;
    }
    b2GearJoint* gear = static_cast<b2GearJoint*>(joint);
    std::string why;
    return !gearBodiesEnabled(gear->GetJoint1(), gear->GetJoint2(), &why);
}

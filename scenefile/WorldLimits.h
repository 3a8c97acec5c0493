// What keeps Box2D's own assertions and buffers out of reach of a world that
// came from a scene file: the coordinate range and the pile-up limit of
// SceneLimits.h, and gear joints that reach a disabled body (Box2D would
// index the disabled body's velocity with an island index it never set).
//
// The reader refuses such elements; a world that drifts out of the limits
// while it runs is caught by stepHazards before the step that would break,
// and removeStepHazards takes the offending bodies and joints out so that a
// window can go on.
#pragma once

#include <box2d/box2d.h>

#include <functional>
#include <string>
#include <vector>

// ---- single values, for the reader -----------------------------------------

bool coordinateInRange(const b2Vec2& p);
bool ghostVertexInRange(const b2Vec2& p);
// "(12, -3) is outside the range of +-100000 m"
std::string outOfRangeText(const b2Vec2& p);

// Whether the shape, placed by the transform, lies inside the range (every
// child's box), with its ghost vertices within their limit. On failure
// `why` names the corner that is out.
bool shapeInRange(const b2Shape& shape, const b2Transform& xf, std::string* why);

// The anchors of a joint definition whose bodies are set (in body
// coordinates, within the anchor limit) and its ground anchors (within the
// range).
bool jointDefInRange(const b2JointDef& def, std::string* why);

// Whether a gear over these two joints reaches only enabled bodies.
bool gearBodiesEnabled(const b2Joint* joint1, const b2Joint* joint2, std::string* why);

// Whether the world's fixture boxes overlap in no more pairs than the
// limit; counts at most one pair beyond it.
bool overlapsWithinLimit(b2World* world, std::string* why);

// ---- while the world runs ----------------------------------------------------

struct StepHazard {
    // One of the two is set: the body that left the range, or the gear
    // joint that reaches a disabled body. Neither for too many contacts.
    b2Body* body = nullptr;
    b2Joint* joint = nullptr;
    std::string reason;
};

// What would make the next b2World::Step break, at most `max` of them; an
// empty list means the step is safe. One pass over the bodies, their
// fixture boxes and the joints, cheap enough for every step.
std::vector<StepHazard> stepHazards(b2World* world, size_t max = size_t(-1));

// Takes out what stepHazards finds: bodies that left the range, gear joints
// that reach a disabled body, and dynamic bodies with contacts until the
// contacts are within the limit again. Bodies for which `keep` says true
// are not removed; their hazards are returned instead, for the caller to
// resolve (a scene that owns such a body puts it back). Each removal is
// reported in `removed`, one line each.
std::vector<StepHazard> removeStepHazards(b2World* world, std::vector<std::string>* removed,
                                          const std::function<bool(b2Body*)>& keep = nullptr);

// What keeps Box2D's own assertions and buffers out of reach of a world that
// came from a scene file: the coordinate range and the pile-up limit of
// SceneLimits.h, and gear joints that reach a disabled body (Box2D would
// index the disabled body's velocity with an island index it never set).
//
// The reader refuses such elements; a world that drifts out of the limits
// while it runs is caught by the guarded step (Step.h) before the step that
// would break.
#pragma once

#include <box2d/box2d.h>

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

// Whether a point in body coordinates lies within the anchor limit;
// otherwise `why` says so of `what`.
bool anchorInRange(const char* what, const b2Vec2& local, std::string* why);

// The anchors of a joint definition whose bodies are set (in body
// coordinates, within the anchor limit) and its ground anchors (within the
// range).
bool jointDefInRange(const b2JointDef& def, std::string* why);

// Whether a gear over these two joints reaches only enabled bodies.
bool gearBodiesEnabled(const b2Joint* joint1, const b2Joint* joint2, std::string* why);

// Whether the world's fixture boxes overlap in no more pairs than the
// limit; counts at most one pair beyond it.
bool overlapsWithinLimit(b2World* world, std::string* why);

// The same count on a thread of its own, for the boxes the world's
// fixtures have when it starts: the world may go on changing meanwhile in
// anything but its broad phase (a reader creates the joints). Worlds of few
// boxes are counted at once.
class OverlapCount {
public:
    OverlapCount() = default;
    ~OverlapCount();
    OverlapCount(const OverlapCount&) = delete;
    OverlapCount& operator=(const OverlapCount&) = delete;

    void start(b2World* world);
    // overlapsWithinLimit's answer for the boxes at the start (for the
    // world now, when it was not started).
    bool withinLimit(b2World* world, std::string* why);

private:
    struct Count;
    Count* m_count = nullptr;
};

// ---- while the world runs ----------------------------------------------------

// Whether a body's position and fixture boxes lie in the range; otherwise
// `corner` is the point that does not (the position when that is it).
bool bodyBoxesInRange(b2Body* body, b2Vec2* corner);
// The same for the shapes placed at the body's transform, as the reader
// checks them: what a document written now would hold.
bool bodyShapesInRange(b2Body* body, b2Vec2* corner);
// The texts of the guard's messages: "(12, -3)", "the range of +-100000 m".
std::string pointText(const b2Vec2& p);
std::string rangeText();
// Whether a gear joint reaches a disabled body through the joints it joins.
bool gearReachesDisabledBody(b2Joint* joint);

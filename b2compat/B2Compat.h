// The one place where the program meets the differences between the Box2D
// 2.3 interface that its scenes and its scene file speak and the Box2D 2.4
// library it links against. Nothing here uses OpenGL or a window.
//
//  - springs: 2.3 gives distance, mouse and wheel joints a frequency and a
//    damping ratio; 2.4 wants stiffness and damping, computed from the masses
//    of the two bodies. Weld joints use the angular form with inertias.
//  - distance and rope joints: a rigid 2.3 distance joint is min = max =
//    length; a soft one has no limits; a rope of length L (the largest
//    float for one without an upper limit) is min 0, max L,
//    no stiffness.
//  - edges: 2.4 knows two-sided edges and one-sided edges with both ghost
//    vertices, nothing in between.
//  - chains: every 2.4 chain has both ghost vertices and is one-sided; a
//    missing ghost vertex becomes the straight extension of the end segment.
//  - user data: bodies, fixtures and joints hold a uintptr_t.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <string>

// ---- user data ----------------------------------------------------------

template <typename T>
T* userPointer(const b2Fixture* fixture) {
    return reinterpret_cast<T*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}
template <typename T>
T* userPointer(const b2Body* body) {
    return reinterpret_cast<T*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}
template <typename T>
T* userPointer(const b2Joint* joint) {
    return reinterpret_cast<T*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
}
inline void setUserPointer(b2Fixture* fixture, const void* p) {
    fixture->GetUserData().pointer = reinterpret_cast<uintptr_t>(p);
}
inline void setUserPointer(b2Body* body, const void* p) {
    body->GetUserData().pointer = reinterpret_cast<uintptr_t>(p);
}
inline void setUserPointer(b2Joint* joint, const void* p) {
    joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(p);
}
inline void setUserPointer(b2FixtureDef& def, const void* p) {
    def.userData.pointer = reinterpret_cast<uintptr_t>(p);
}
inline void setUserPointer(b2BodyDef& def, const void* p) {
    def.userData.pointer = reinterpret_cast<uintptr_t>(p);
}
inline void setUserPointer(b2JointDef& def, const void* p) {
    def.userData.pointer = reinterpret_cast<uintptr_t>(p);
}
// Integer tags share the same slot.
inline void setUserTag(b2Fixture* fixture, uintptr_t tag) {
    fixture->GetUserData().pointer = tag;
}
inline uintptr_t userTag(const b2Fixture* fixture) {
    return const_cast<b2Fixture*>(fixture)->GetUserData().pointer;
}

// ---- springs ------------------------------------------------------------

// The effective mass of a linear spring between two bodies, as
// b2LinearStiffness computes it (a body without mass counts as fixed).
float springMass(const b2Body* a, const b2Body* b);
// The same for an angular spring, from the rotational inertias.
float springInertia(const b2Body* a, const b2Body* b);

struct SpringParams {
    float stiffness = 0.0f;
    float damping = 0.0f;
};
struct SpringFrequency {
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

// Frequency and damping ratio to stiffness and damping (distance, mouse,
// wheel joints). With no mass on either side the spring has no force.
SpringParams linearSpring(float frequencyHz, float dampingRatio, const b2Body* a, const b2Body* b);
// The same for a spring of the given effective mass.
SpringParams springOfMass(float mass, float frequencyHz, float dampingRatio);
// The reverse, with the same masses: what a 2.3 joint would report.
SpringFrequency linearFrequency(float stiffness, float damping, const b2Body* a, const b2Body* b);
// The weld joint's angular form.
SpringParams angularSpring(float frequencyHz, float dampingRatio, const b2Body* a, const b2Body* b);
SpringFrequency angularFrequency(float stiffness, float damping, const b2Body* a, const b2Body* b);

// Mouse joint with a 2.3 frequency and damping ratio. bodyA and bodyB of the
// definition must be set.
void setMouseJointSpring(b2MouseJointDef& def, float frequencyHz, float dampingRatio);
// Wheel joint suspension, likewise.
void setWheelJointSpring(b2WheelJointDef& def, float frequencyHz, float dampingRatio);
// Weld joint softness, likewise.
void setWeldJointSpring(b2WeldJointDef& def, float frequencyHz, float dampingRatio);

// ---- distance and rope joints -------------------------------------------

// A 2.3 distance joint: frequency 0 is rigid (min = max = length), anything
// else a spring without limits. bodyA and bodyB must be set.
void setDistanceJoint23(b2DistanceJointDef& def, float length, float frequencyHz, float dampingRatio);
// A 2.3 rope joint of the given maximum length. The largest float is a rope
// without an upper limit, which never pulls: the library's default distance
// joint.
void setRopeJoint(b2DistanceJointDef& def, float maxLength);
// Whether a distance joint has the shape of a rope: a maximum above the
// minimum (the largest float included) and no stiffness. Damping without
// stiffness does nothing, so a pure damper is a rope too.
bool isRopeJoint(const b2DistanceJoint* joint);
// The 2.3 frequency and damping ratio of a distance joint (0 for a rigid one).
SpringFrequency distanceJointFrequency(const b2DistanceJoint* joint);

// ---- edges and chains ---------------------------------------------------

// A 2.3 edge: with both ghost vertices it is one-sided, otherwise two-sided.
void setEdge23(b2EdgeShape& edge, const b2Vec2& v1, const b2Vec2& v2, bool hasVertex0, const b2Vec2& v0,
               bool hasVertex3, const b2Vec2& v3);

// The ghost vertex that continues an end segment straight on: for the
// segment from `inner` to `end`, the point beyond `end`.
inline b2Vec2 straightExtension(const b2Vec2& inner, const b2Vec2& end) {
    return end + (end - inner);
}

// An open chain with ghost vertices; a null ghost vertex becomes the straight
// extension of its end segment. The vertices must pass chainVerticesUsable.
void createChain23(b2ChainShape& chain, const b2Vec2* vertices, int count, const b2Vec2* prevVertex = nullptr,
                   const b2Vec2* nextVertex = nullptr);

// ---- what the library would assert on ----------------------------------

inline bool isFinite(float v) {
    return v - v == 0.0f;
}
inline bool isFinite(const b2Vec2& v) {
    return isFinite(v.x) && isFinite(v.y);
}

// Whether a chain (or loop) can be built from these vertices without
// tripping the library: enough of them, all finite, no two neighbours
// closer than b2_linearSlop. On failure `why` says what is wrong.
bool chainVerticesUsable(const b2Vec2* vertices, int count, bool loop, std::string* why);

// The frequency and damping ratio that linearSpring turns back into exactly
// this stiffness and damping for these bodies, where there are such (a few
// float steps away from what linearFrequency computes); otherwise what
// linearFrequency computes. A joint written this way reads back with its
// spring unchanged, bit for bit.
SpringFrequency linearFrequencyExact(float stiffness, float damping, const b2Body* a, const b2Body* b);

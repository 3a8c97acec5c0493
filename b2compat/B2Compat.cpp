/*
 * Converts springs between a frequency with a damping ratio and a stiffness with damping, and
 * fills joint, edge and chain shapes from 2.3-style arguments. A conversion first reduces the two
 * bodies to one effective mass or inertia, then does the arithmetic on that number alone. The
 * joint setters store the result in the definition, so the bodies need their final masses before
 * the call. The exact search at the end runs the forward conversion on neighbouring floats to find
 * values that survive the round trip. No state is kept between calls.
 */
#include "b2compat/B2Compat.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

// What a 2.4 distance joint uses for "no upper limit".
const float kUnlimitedLength = FLT_MAX;

// Combines the two sides the way b2LinearStiffness and b2AngularStiffness
// do: in series when both move, the moving one when only one does.
float combine(float a, float b) {
    // Masses 2 and 6 give 12 / 8 = 1.5; masses 3 and 0 give 3; two zeros give 0, which the
    // conversions treat as no spring.
    if (a > 0.0f && b > 0.0f) {
        return a * b / (a + b);
    }
    return a > 0.0f ? a : b;
}

// With mass 2, 1 Hz and ratio 0.5, omega is about 6.283, so stiffness is about 78.96 and damping
// about 12.57.
SpringParams springFrom(float mass, float frequencyHz, float dampingRatio) {
    SpringParams p;
    if (mass <= 0.0f) {
        return p;
    }
    const float omega = 2.0f * b2_pi * frequencyHz;
    p.stiffness = mass * omega * omega;
    p.damping = 2.0f * mass * dampingRatio * omega;
    return p;
}

SpringFrequency frequencyFrom(float mass, float stiffness, float damping) {
    SpringFrequency f;
    // Zero stiffness makes omega zero, and the damping ratio below divides by it. Such a spring
    // reads back as 0 and 0, whatever its damping.
    if (mass <= 0.0f || stiffness <= 0.0f) {
        return f;
    }
    const float omega = std::sqrt(stiffness / mass);
    f.frequencyHz = omega / (2.0f * b2_pi);
    f.dampingRatio = damping / (2.0f * mass * omega);
    return f;
}

}  // namespace

// A null body counts as massless, so the other body's mass is used alone.
float springMass(const b2Body* a, const b2Body* b) {
    return combine(a ? a->GetMass() : 0.0f, b ? b->GetMass() : 0.0f);
}

float springInertia(const b2Body* a, const b2Body* b) {
    return combine(a ? a->GetInertia() : 0.0f, b ? b->GetInertia() : 0.0f);
}

SpringParams springOfMass(float mass, float frequencyHz, float dampingRatio) {
    return springFrom(mass, frequencyHz, dampingRatio);
}

SpringParams linearSpring(float frequencyHz, float dampingRatio, const b2Body* a, const b2Body* b) {
    return springFrom(springMass(a, b), frequencyHz, dampingRatio);
}

SpringFrequency linearFrequency(float stiffness, float damping, const b2Body* a, const b2Body* b) {
    return frequencyFrom(springMass(a, b), stiffness, damping);
}

SpringParams angularSpring(float frequencyHz, float dampingRatio, const b2Body* a, const b2Body* b) {
    return springFrom(springInertia(a, b), frequencyHz, dampingRatio);
}

SpringFrequency angularFrequency(float stiffness, float damping, const b2Body* a, const b2Body* b) {
    return frequencyFrom(springInertia(a, b), stiffness, damping);
}

void setMouseJointSpring(b2MouseJointDef& def, float frequencyHz, float dampingRatio) {
    const SpringParams p = linearSpring(frequencyHz, dampingRatio, def.bodyA, def.bodyB);
    def.stiffness = p.stiffness;
    def.damping = p.damping;
}

void setWheelJointSpring(b2WheelJointDef& def, float frequencyHz, float dampingRatio) {
    const SpringParams p = linearSpring(frequencyHz, dampingRatio, def.bodyA, def.bodyB);
    def.stiffness = p.stiffness;
    def.damping = p.damping;
}

// Weld springs resist rotation, so inertias take the place of masses here.
void setWeldJointSpring(b2WeldJointDef& def, float frequencyHz, float dampingRatio) {
    const SpringParams p = angularSpring(frequencyHz, dampingRatio, def.bodyA, def.bodyB);
    def.stiffness = p.stiffness;
    def.damping = p.damping;
}

void setDistanceJoint23(b2DistanceJointDef& def, float length, float frequencyHz, float dampingRatio) {
    def.length = length;
    // A negative frequency is treated as rigid too. Equal limits hold the length, so no spring is
    // needed.
    if (frequencyHz <= 0.0f) {
        def.minLength = length;
        def.maxLength = length;
        def.stiffness = 0.0f;
        def.damping = 0.0f;
        return;
    }
    const SpringParams p = linearSpring(frequencyHz, dampingRatio, def.bodyA, def.bodyB);
    def.minLength = 0.0f;
    def.maxLength = kUnlimitedLength;
    def.stiffness = p.stiffness;
    def.damping = p.damping;
}

void setRopeJoint(b2DistanceJointDef& def, float maxLength) {
    def.length = maxLength;
    // Without stiffness the rest length plays no part in the solver; a rope
    // without an upper limit rests where its anchors are, as Initialize
    // makes it, rather than at the largest float, where it would be drawn.
    if (maxLength >= kUnlimitedLength && def.bodyA && def.bodyB) {
        const float distance =
            (def.bodyB->GetWorldPoint(def.localAnchorB) - def.bodyA->GetWorldPoint(def.localAnchorA))
                .Length();
        // If the distance overflows or is NaN, the length set at the top stays.
        if (isFinite(distance)) {
            def.length = distance;
        }
    }
    def.minLength = 0.0f;
    def.maxLength = maxLength;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
}

bool isRopeJoint(const b2DistanceJoint* joint) {
    // The limits tell a rope from a rigid joint, which also has no stiffness but has equal limits.
    return joint->GetStiffness() == 0.0f && joint->GetMinLength() < joint->GetMaxLength();
}

SpringFrequency distanceJointFrequency(const b2DistanceJoint* joint) {
    // Box2D's body getters are not const, hence the casts; the bodies are only read.
    const b2Body* a = const_cast<b2DistanceJoint*>(joint)->GetBodyA();
    const b2Body* b = const_cast<b2DistanceJoint*>(joint)->GetBodyB();
    return linearFrequency(joint->GetStiffness(), joint->GetDamping(), a, b);
}

void setEdge23(b2EdgeShape& edge, const b2Vec2& v1, const b2Vec2& v2, bool hasVertex0, const b2Vec2& v0,
               bool hasVertex3, const b2Vec2& v3) {
    if (hasVertex0 && hasVertex3) {
        edge.SetOneSided(v0, v1, v2, v3);
    } else {
        // A single ghost vertex is dropped, since the one-sided form needs both.
        edge.SetTwoSided(v1, v2);
    }
}

void createChain23(b2ChainShape& chain, const b2Vec2* vertices, int count, const b2Vec2* prevVertex,
                   const b2Vec2* nextVertex) {
    // For vertices (0,0) and (1,0) the missing ghosts become (-1,0) and (2,0). Both ends read two
    // vertices, so count must be at least 2.
    const b2Vec2 prev = prevVertex ? *prevVertex : straightExtension(vertices[1], vertices[0]);
    const b2Vec2 next =
        nextVertex ? *nextVertex : straightExtension(vertices[count - 2], vertices[count - 1]);
    chain.CreateChain(vertices, count, prev, next);
}

bool chainVerticesUsable(const b2Vec2* vertices, int count, bool loop, std::string* why) {
    char text[96];
    const int minimum = loop ? 3 : 2;
    if (count < minimum) {
        std::snprintf(text, sizeof text, "%s needs at least %d vertices, has %d", loop ? "loop" : "chain",
                      minimum, count);
        if (why)
            *why = text;
        return false;
    }
    // This runs before the distance test because a comparison with NaN is false and would let the
    // vertex through.
    for (int i = 0; i < count; ++i) {
        if (!isFinite(vertices[i])) {
            std::snprintf(text, sizeof text, "vertex %d is not a finite number", i);
            if (why)
                *why = text;
            return false;
        }
    }
    // A loop has one more segment, from the last vertex back to the first; the modulo below wraps
    // the index for it.
    const int segments = loop ? count : count - 1;
    for (int i = 0; i < segments; ++i) {
        const b2Vec2& a = vertices[i];
        const b2Vec2& b = vertices[(i + 1) % count];
        // Squared lengths avoid a root. A gap of exactly the slop is refused as well.
        if (b2DistanceSquared(a, b) <= b2_linearSlop * b2_linearSlop) {
            std::snprintf(text, sizeof text, "vertices %d and %d are closer than %g", i, (i + 1) % count,
                          b2_linearSlop);
            if (why)
                *why = text;
            return false;
        }
    }
    return true;
}

SpringFrequency linearFrequencyExact(float stiffness, float damping, const b2Body* a, const b2Body* b) {
    const SpringFrequency nearest = linearFrequency(stiffness, damping, a, b);
    // Stepping from an infinity or NaN leads to no useful candidate, so the search is skipped.
    if (!isFinite(nearest.frequencyHz) || !isFinite(nearest.dampingRatio)) {
        return nearest;
    }
    // Candidates nearest first: 0, +1, -1, +2, -2, ... float steps away.
    const int kCandidates = 17;
    auto candidate = [](float v, int i) {
        // Indices 0, 1, 2, 3, 4 give steps 0, 1, 1, 2, 2, odd ones upwards and even ones
        // downwards; 17 candidates reach 8 steps each way.
        const int step = (i + 1) / 2;
        const float direction = i % 2 ? INFINITY : -INFINITY;
        for (int k = 0; k < step; ++k) {
            v = std::nextafter(v, direction);
        }
        return v;
    };
    SpringFrequency best = nearest;
    bool stiffnessFound = false;
    for (int i = 0; i < kCandidates; ++i) {
        const float frequency = candidate(nearest.frequencyHz, i);
        // Stiffness does not depend on the damping ratio, so 0 serves here and frequencies that
        // miss are dropped before the inner loop. The comparison is deliberately exact.
        if (linearSpring(frequency, 0.0f, a, b).stiffness != stiffness) {
            continue;
        }
        // Keeps the nearest frequency that restores the stiffness, in case no ratio restores the
        // damping too.
        if (!stiffnessFound) {
            best.frequencyHz = frequency;
            stiffnessFound = true;
        }
        for (int k = 0; k < kCandidates; ++k) {
            const float ratio = candidate(nearest.dampingRatio, k);
            if (linearSpring(frequency, ratio, a, b).damping == damping) {
                best.frequencyHz = frequency;
                best.dampingRatio = ratio;
                return best;
            }
        }
    }
    // Reached when no pair matches both values: the ratio is the computed one, and the frequency
    // is the one kept above, if there was one.
    return best;
}

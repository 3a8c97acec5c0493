#include "b2compat/B2Compat.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// What a 2.4 distance joint uses for "no upper limit".
const float kUnlimitedLength = FLT_MAX;

// Combines the two sides the way b2LinearStiffness and b2AngularStiffness
// do: in series when both move, the moving one when only one does.
float combine(float a, float b) {
    if (a > 0.0f && b > 0.0f) {
        return a * b / (a + b);
    }
    return a > 0.0f ? a : b;
}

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
    if (mass <= 0.0f || stiffness <= 0.0f) {
        return f;
    }
    const float omega = std::sqrt(stiffness / mass);
    f.frequencyHz = omega / (2.0f * b2_pi);
    f.dampingRatio = damping / (2.0f * mass * omega);
    return f;
}

}  // namespace

float springMass(const b2Body* a, const b2Body* b) {
    return combine(a ? a->GetMass() : 0.0f, b ? b->GetMass() : 0.0f);
}

float springInertia(const b2Body* a, const b2Body* b) {
    return combine(a ? a->GetInertia() : 0.0f, b ? b->GetInertia() : 0.0f);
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

void setWeldJointSpring(b2WeldJointDef& def, float frequencyHz, float dampingRatio) {
    const SpringParams p = angularSpring(frequencyHz, dampingRatio, def.bodyA, def.bodyB);
    def.stiffness = p.stiffness;
    def.damping = p.damping;
}

void setDistanceJoint23(b2DistanceJointDef& def, float length, float frequencyHz, float dampingRatio) {
    def.length = length;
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
    def.minLength = 0.0f;
    def.maxLength = maxLength;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
}

bool isRopeJoint(const b2DistanceJoint* joint) {
    return joint->GetStiffness() == 0.0f && joint->GetMaxLength() < kUnlimitedLength &&
           joint->GetMinLength() < joint->GetMaxLength();
}

SpringFrequency distanceJointFrequency(const b2DistanceJoint* joint) {
    const b2Body* a = const_cast<b2DistanceJoint*>(joint)->GetBodyA();
    const b2Body* b = const_cast<b2DistanceJoint*>(joint)->GetBodyB();
    return linearFrequency(joint->GetStiffness(), joint->GetDamping(), a, b);
}

void setEdge23(b2EdgeShape& edge, const b2Vec2& v1, const b2Vec2& v2, bool hasVertex0, const b2Vec2& v0,
               bool hasVertex3, const b2Vec2& v3) {
    if (hasVertex0 && hasVertex3) {
        edge.SetOneSided(v0, v1, v2, v3);
    } else {
        edge.SetTwoSided(v1, v2);
    }
}

void createChain23(b2ChainShape& chain, const b2Vec2* vertices, int count, const b2Vec2* prevVertex,
                   const b2Vec2* nextVertex) {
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
    for (int i = 0; i < count; ++i) {
        if (!isFinite(vertices[i])) {
            std::snprintf(text, sizeof text, "vertex %d is not a finite number", i);
            if (why)
                *why = text;
            return false;
        }
    }
    const int segments = loop ? count : count - 1;
    for (int i = 0; i < segments; ++i) {
        const b2Vec2& a = vertices[i];
        const b2Vec2& b = vertices[(i + 1) % count];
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

namespace {

bool fail(std::string* why, const char* text) {
    if (why) {
        *why = text;
    }
    return false;
}

// The signed area and the centroid of a polygon as the library sums them,
// in triangles fanned out from the first vertex.
float fanArea(const b2Vec2* vs, int count, b2Vec2* centroid) {
    const b2Vec2 s = vs[0];
    const float inv3 = 1.0f / 3.0f;
    float area = 0.0f;
    b2Vec2 c(0.0f, 0.0f);
    for (int i = 0; i < count; ++i) {
        const b2Vec2 p1 = vs[0] - s;
        const b2Vec2 p2 = vs[i] - s;
        const b2Vec2 p3 = i + 1 < count ? vs[i + 1] - s : vs[0] - s;
        const float a = 0.5f * b2Cross(p2 - p1, p3 - p1);
        area += a;
        c += a * inv3 * (p1 + p2 + p3);
    }
    *centroid = (1.0f / area) * c + s;
    return area;
}

}  // namespace

bool polygonVerticesUsable(const b2Vec2* vertices, int count, std::string* why) {
    char text[96];
    if (count < 3 || count > b2_maxPolygonVertices) {
        std::snprintf(text, sizeof text, "polygon has %d vertices, needs 3 to %d", count,
                      b2_maxPolygonVertices);
        return fail(why, text);
    }
    for (int i = 0; i < count; ++i) {
        if (!isFinite(vertices[i])) {
            std::snprintf(text, sizeof text, "vertex %d is not a finite number", i);
            return fail(why, text);
        }
    }
    // Welding, as Set does it: drop vertices closer than half the slop to an
    // earlier one.
    b2Vec2 ps[b2_maxPolygonVertices];
    int n = 0;
    const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    for (int i = 0; i < count; ++i) {
        bool unique = true;
        for (int j = 0; j < n; ++j) {
            if (b2DistanceSquared(vertices[i], ps[j]) < weld) {
                unique = false;
                break;
            }
        }
        if (unique) {
            ps[n++] = vertices[i];
        }
    }
    if (n < 3) {
        return fail(why, "polygon has fewer than 3 distinct vertices");
    }
    // Gift wrapping from the right-most point, step for step as Set does it.
    // Rounding can make the walk miss its start; the library asserts then.
    int i0 = 0;
    float x0 = ps[0].x;
    for (int i = 1; i < n; ++i) {
        const float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }
    int hull[b2_maxPolygonVertices];
    int m = 0;
    int ih = i0;
    for (;;) {
        if (m >= n) {
            return fail(why, "polygon has no convex hull");
        }
        hull[m] = ih;
        int ie = 0;
        for (int j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[m]];
            const b2Vec2 v = ps[j] - ps[hull[m]];
            const float c = b2Cross(r, v);
            if (c < 0.0f) {
                ie = j;
            }
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) {
                ie = j;
            }
        }
        ++m;
        ih = ie;
        if (ie == i0) {
            break;
        }
    }
    if (m < 3) {
        return fail(why, "polygon vertices are collinear");
    }
    b2Vec2 hv[b2_maxPolygonVertices];
    for (int i = 0; i < m; ++i) {
        hv[i] = ps[hull[i]];
    }
    for (int i = 0; i < m; ++i) {
        const b2Vec2 edge = hv[i + 1 < m ? i + 1 : 0] - hv[i];
        const float lengthSquared = edge.LengthSquared();
        if (!(lengthSquared > b2_epsilon * b2_epsilon) || !isFinite(lengthSquared)) {
            return fail(why, "polygon has an edge of unusable length");
        }
    }
    b2Vec2 centroid;
    const float area = fanArea(hv, m, &centroid);
    if (!isFinite(area)) {
        return fail(why, "polygon is too large");
    }
    if (!(area > b2_epsilon)) {
        return fail(why, "polygon has no area");
    }
    if (!isFinite(centroid)) {
        return fail(why, "polygon is too large");
    }
    return true;
}

bool massDataUsable(const b2Body* body, const b2MassData& massData, std::string* why) {
    if (body->GetType() != b2_dynamicBody) {
        return true;
    }
    if (!isFinite(massData.mass) || !isFinite(massData.center) || !isFinite(massData.I)) {
        return fail(why, "mass data is not finite");
    }
    const float mass = massData.mass > 0.0f ? massData.mass : 1.0f;
    if (!isFinite(1.0f / mass)) {
        return fail(why, "mass is too small");
    }
    if (massData.I > 0.0f && !body->IsFixedRotation()) {
        const float centred = massData.I - mass * b2Dot(massData.center, massData.center);
        if (!(centred > 0.0f)) {
            return fail(why, "inertia is not above mass times the squared distance of the centre");
        }
        if (!isFinite(1.0f / centred)) {
            return fail(why, "inertia about the centre is too small");
        }
    }
    if (!isFinite(b2Mul(body->GetTransform(), massData.center))) {
        return fail(why, "centre of mass is too far away");
    }
    return true;
}

bool fixtureMassUsable(const b2Body* body, const b2MassData* extra, std::string* why) {
    if (body->GetType() != b2_dynamicBody) {
        return true;
    }
    float mass = 0.0f;
    float inertia = 0.0f;
    b2Vec2 centre(0.0f, 0.0f);
    auto add = [&](const b2MassData& md) {
        mass += md.mass;
        centre += md.mass * md.center;
        inertia += md.I;
    };
    if (extra) {
        add(*extra);
    }
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        if (f->GetDensity() == 0.0f) {
            continue;
        }
        b2MassData md;
        f->GetMassData(&md);
        add(md);
    }
    if (!isFinite(mass) || !isFinite(centre) || !isFinite(inertia)) {
        return fail(why, "mass of the fixtures is not finite");
    }
    if (mass > 0.0f) {
        const float invMass = 1.0f / mass;
        if (!isFinite(invMass)) {
            return fail(why, "mass of the fixtures is too small");
        }
        centre *= invMass;
        if (!isFinite(centre)) {
            return fail(why, "centre of mass of the fixtures is not finite");
        }
    }
    if (inertia > 0.0f && !body->IsFixedRotation()) {
        const float centred = inertia - mass * b2Dot(centre, centre);
        if (!(centred > 0.0f) || !isFinite(1.0f / centred)) {
            return fail(why, "inertia of the fixtures about their centre rounds to nothing");
        }
    }
    if (!isFinite(b2Mul(body->GetTransform(), centre))) {
        return fail(why, "centre of mass of the fixtures is too far away");
    }
    return true;
}

SpringFrequency linearFrequencyExact(float stiffness, float damping, const b2Body* a, const b2Body* b) {
    const SpringFrequency nearest = linearFrequency(stiffness, damping, a, b);
    if (!isFinite(nearest.frequencyHz) || !isFinite(nearest.dampingRatio)) {
        return nearest;
    }
    // Candidates nearest first: 0, +1, -1, +2, -2, ... float steps away.
    const int kCandidates = 17;
    auto candidate = [](float v, int i) {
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
        if (linearSpring(frequency, 0.0f, a, b).stiffness != stiffness) {
            continue;
        }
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
    return best;
}

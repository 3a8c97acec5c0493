// libFuzzer target for the window's grab on a world read from a scene file:
// any bytes are read as a document; in a world that comes out, a dynamic
// body picked from the input's hash is grabbed with the window's own mouse
// joint (framework/Grab.h) at a point of its first fixture's box and
// dragged along a path drawn from the same hash (up to 2 km away, as far as
// the view reaches zoomed out) for up to 120 steps within a quarter of a
// second, stepped as the window steps such a world (the guard removing what
// would break). Nothing the mouse does may make a state not finite: the
// first step of the grab leaves the world finite whenever the same step of
// a copy without the grab does (the two are the same world but for the
// grab), and in every later step a grabbed body that nothing else touches
// or holds stays finite, with a finite impulse of the grab, while the same
// body of the copy does.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "b2compat/B2Compat.h"
#include "framework/Grab.h"
#include "scenefile/Sarnex.h"
#include "scenefile/Step.h"

namespace {

const int kSteps = 120;
const std::chrono::milliseconds kBudget(250);
const float kTimeStep = 1.0f / 60.0f;
const float kReach = 2000.0f;

[[noreturn]] void fail(const std::string& what, const std::string& document) {
    std::cerr << what << "\n" << document << std::endl;
    std::abort();
}

// The input's choices: a sequence drawn from its hash (FNV-1a, then
// splitmix64).
class Choices {
public:
    explicit Choices(const std::string& text) {
        for (unsigned char c : text) {
            m_state = (m_state ^ c) * 0x100000001B3ull;
        }
    }
    uint64_t next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // From 0 to 1.
    float unit() { return float(double(next() >> 11) * 0x1.0p-53); }

private:
    uint64_t m_state = 0xCBF29CE484222325ull;
};

bool stateFinite(b2Body* body) {
    return isFinite(body->GetPosition()) && isFinite(body->GetAngle()) &&
           isFinite(body->GetLinearVelocity()) && isFinite(body->GetAngularVelocity());
}

// Held by nothing but the grab, and no other body's fixture box within the
// reach of one step (Box2D moves a body at most b2_maxTranslation, and
// turns it at most a quarter turn, in a step): no contact can act on it in
// the next step.
class Near : public b2QueryCallback {
public:
    explicit Near(const b2Body* body) : m_body(body) {}
    bool ReportFixture(b2Fixture* fixture) override {
        m_found = fixture->GetBody() != m_body;
        return !m_found;
    }
    bool found() const { return m_found; }

private:
    const b2Body* m_body;
    bool m_found = false;
};

bool alone(b2World* world, b2Body* body, const b2Joint* grab) {
    for (b2JointEdge* j = body->GetJointList(); j; j = j->next) {
        if (j->joint != grab) {
            return false;
        }
    }
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        for (int i = 0; i < f->GetShape()->GetChildCount(); ++i) {
            const b2AABB& box = f->GetAABB(i);
            if (!isFinite(box.lowerBound) || !isFinite(box.upperBound)) {
                return false;
            }
            const b2Vec2 size = box.upperBound - box.lowerBound;
            const float reach = 2.0f * b2_maxTranslation + b2_aabbExtension + size.x + size.y;
            const b2Vec2 margin(reach, reach);
            Near near(body);
            world->QueryAABB(&near, b2AABB{box.lowerBound - margin, box.upperBound + margin});
            if (near.found()) {
                return false;
            }
        }
    }
    return true;
}

struct Copy {
    std::unique_ptr<b2World> world;
    std::vector<b2Body*> dynamic;
    b2Body* ground = nullptr;
};

Copy read(const std::string& text) {
    Copy copy;
    Sarnex reader(false);
    copy.world = reader.readString(text).world;
    if (!copy.world) {
        return copy;
    }
    for (b2Body* b = copy.world->GetBodyList(); b; b = b->GetNext()) {
        if (b->GetType() == b2_dynamicBody && b->IsEnabled()) {
            copy.dynamic.push_back(b);
        }
    }
    // The window's origin body holds the grab; both copies get one.
    b2BodyDef ground;
    copy.ground = copy.world->CreateBody(&ground);
    return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Copy grabbed = read(text);
    if (!grabbed.world || grabbed.dynamic.empty()) {
        return 0;
    }
    Copy plain = read(text);
    Choices choices(text);
    const std::size_t pick = std::size_t(choices.next() % grabbed.dynamic.size());
    b2Body* body = grabbed.dynamic[pick];
    if (!stateFinite(body)) {
        return 0;
    }
    b2Vec2 point = body->GetPosition();
    if (b2Fixture* f = body->GetFixtureList()) {
        const b2AABB& box = f->GetAABB(0);
        point.Set(box.lowerBound.x + choices.unit() * (box.upperBound.x - box.lowerBound.x),
                  box.lowerBound.y + choices.unit() * (box.upperBound.y - box.lowerBound.y));
    }
    if (!isFinite(point)) {
        return 0;
    }

    const b2MouseJointDef def = grabJointDef(grabbed.ground, body, point);
    b2MouseJoint* grab = static_cast<b2MouseJoint*>(grabbed.world->CreateJoint(&def));
    body->SetAwake(true);

    sarnex::StepGuard guard;
    guard.action = sarnex::StepGuard::Action::kRemove;
    // The grabbed body stays the guard's to remove, but then the grab ends.
    bool grabbing = true;
    guard.ownBody = [&](const sarnex::Hazard& h) {
        if (h.body == body) {
            grabbing = false;
        }
        return false;
    };
    // The same body in the copy, while the copy's guard has not removed it.
    b2Body* twin = plain.dynamic[pick];
    twin->SetAwake(true);
    sarnex::StepGuard plainGuard;
    plainGuard.action = sarnex::StepGuard::Action::kRemove;
    plainGuard.ownBody = [&](const sarnex::Hazard& h) {
        if (h.body == twin) {
            twin = nullptr;
        }
        return false;
    };

    b2Vec2 target = point;
    const auto start = std::chrono::steady_clock::now();
    for (int step = 1; step <= kSteps && grabbing && std::chrono::steady_clock::now() - start < kBudget;
         ++step) {
        // The pointer wanders, and now and then jumps, within the reach.
        const float jump = choices.next() % 8 == 0 ? kReach : 5.0f;
        target += b2Vec2(jump * (2.0f * choices.unit() - 1.0f), jump * (2.0f * choices.unit() - 1.0f));
        target.x = std::max(point.x - kReach, std::min(point.x + kReach, target.x));
        target.y = std::max(point.y - kReach, std::min(point.y + kReach, target.y));
        grab->SetTarget(target);
        const bool wasAlone = alone(grabbed.world.get(), body, grab);

        const sarnex::StepResult r = sarnex::guardedStep(grabbed.world.get(), kTimeStep, 8, 3, guard);
        const sarnex::StepResult p = sarnex::guardedStep(plain.world.get(), kTimeStep, 8, 3, plainGuard);
        if (!grabbing || !r.stepped) {
            break;
        }
        if (step == 1 && p.stepped && p.after.empty() && !r.after.empty()) {
            fail("the grab's first step left the world not finite, the same step without it did not:", text);
        }
        // Gravity alone overflows for a mass near the largest float: the
        // copy's body shows what the world does without the grab.
        if (wasAlone && twin && stateFinite(twin) &&
            (!stateFinite(body) || !isFinite(grab->GetReactionForce(1.0f)))) {
            fail("the grab left a body it alone holds not finite after step " + std::to_string(step) + ":",
                 text);
        }
        if (!r.after.empty()) {
            break;
        }
    }
    return 0;
}

// libFuzzer target for a world read from a scene file while it runs: any
// bytes are read as a document, and a world that comes out is stepped for up
// to 300 steps (within a quarter of a second) behind the guarded step, once
// as `scenetool simulate` steps it (the guard refuses, a step that leaves a
// state not finite is the last) and once as the window steps it (the guard
// removes what would break). Box2D's assertions and the sanitizers turn
// anything the guard lets through into a crash; besides, no step may leave
// a static body not finite, and what simulate or the window's save would
// write (the guard's read-back check passing) must read back without an
// error.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <unordered_set>

#include "b2compat/B2Compat.h"
#include "scenefile/PairEstimate.h"
#include "scenefile/Sarnex.h"
#include "scenefile/Step.h"

namespace {

const int kSteps = 300;
const std::chrono::milliseconds kBudget(250);

[[noreturn]] void fail(const std::string& what, const std::string& document,
                       const sarnex::ReadResult* read = nullptr) {
    std::cerr << what << "\n";
    if (read) {
        for (const sarnex::Problem& p : read->problems) {
            std::cerr << "  " << sarnex::formatProblem("", p) << "\n";
        }
    }
    std::cerr << document << std::endl;
    std::abort();
}

bool stateFinite(b2Body* body) {
    return isFinite(body->GetPosition()) && isFinite(body->GetAngle()) &&
           isFinite(body->GetLinearVelocity()) && isFinite(body->GetAngularVelocity());
}

void checkStatics(const sarnex::StepResult& r, b2World* world, int step, const std::string& document) {
    for (const sarnex::Hazard& h : r.after) {
        if (h.body && h.body->GetType() == b2_staticBody) {
            fail("step " + std::to_string(step) + " left a static body not finite:", document);
        }
    }
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        if (body->GetType() == b2_staticBody && !stateFinite(body)) {
            fail("a static body is not finite after step " + std::to_string(step) + ":", document);
        }
    }
}

// The pile-up estimate on limits a small world can pass: a world past the
// limit has bodies to thin out, and without them it is within the limit.
void checkEstimate(b2World* world, const std::string& document) {
    for (long limit : {0L, 3L, 40L}) {
        if (scenefile::PairEstimate(world, 1.0f / 60.0f).within(limit)) {
            continue;
        }
        if (scenefile::PairEstimate(world, 1.0f / 60.0f).crowdedBodies(limit).empty()) {
            fail("more than " + std::to_string(limit) + " pairs but no crowded body:", document);
        }
    }
}

// What a tool would write now reads back whole and without an error.
void writtenReadsBack(b2World* world, const std::string& document) {
    if (!sarnex::readBackHazards(world, 1).empty()) {
        return;
    }
    Sarnex writer(false);
    std::string written;
    writer.writeString(world, &written);
    Sarnex reader(false);
    const sarnex::ReadResult back = reader.readString(written);
    if (!back.world || back.world->GetBodyCount() != world->GetBodyCount() ||
        back.world->GetJointCount() != world->GetJointCount() || back.count(sarnex::Severity::kError) != 0) {
        fail("A stepped world passed the read-back check but does not read back whole:\n" + written, document,
             &back);
    }
}

void run(const std::string& text, sarnex::StepGuard::Action action) {
    Sarnex reader(false);
    std::unique_ptr<b2World> world = reader.readString(text).world;
    if (!world) {
        return;
    }
    sarnex::StepGuard guard;
    guard.action = action;
    const auto start = std::chrono::steady_clock::now();
    for (int step = 1; step <= kSteps && std::chrono::steady_clock::now() - start < kBudget; ++step) {
        std::unordered_set<const b2Body*> statics;
        for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
            if (body->GetType() == b2_staticBody) {
                statics.insert(body);
            }
        }
        const sarnex::StepResult r = sarnex::guardedStep(world.get(), 1.0f / 60.0f, 8, 3, guard);
        // A removed body is gone: only its address is compared.
        for (const sarnex::Hazard& h : r.removed) {
            if (h.code == sarnex::Code::kNotFinite && statics.count(h.body)) {
                fail("the guard removed a static body as not finite:", text);
            }
        }
        if (!r.stepped) {
            break;
        }
        checkStatics(r, world.get(), step, text);
        if (step % 10 == 1) {
            checkEstimate(world.get(), text);
        }
        if (action == sarnex::StepGuard::Action::kRefuse && !r.after.empty()) {
            return;
        }
    }
    writtenReadsBack(world.get(), text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    run(text, sarnex::StepGuard::Action::kRefuse);
    run(text, sarnex::StepGuard::Action::kRemove);
    return 0;
}

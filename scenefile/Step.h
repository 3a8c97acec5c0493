// One guarded step of a world that came from a scene file. Such a world may
// leave, while it runs, what Box2D can step: a body flies out of the
// coordinate range or its state overflows, a scene disables a body under a
// gear joint, bodies fall into one heap, or boxes that make no contacts
// (kinematic bodies, fixtures that filter each other out) meet at one spot
// and flood the broad phase with pairs. Box2D would then abort on an
// assertion, corrupt memory or run out of it. guardedStep looks for all of that before the
// step, refuses the step or takes out what it found, steps, and says what
// it did.
#pragma once

#include <box2d/box2d.h>

#include <functional>
#include <string>
#include <vector>

#include "Result.h"

namespace sarnex {

// Something that would make the next b2World::Step break.
struct Hazard {
    // kOutOfRange, kNotFinite, kDisabledGear, kTooManyContacts or
    // kTooCrowded (the step would pair more fixture boxes than the pile-up
    // limit).
    Code code = Code::kOutOfRange;
    // The body it is about, or the gear joint; neither for the world as a
    // whole (too many contacts, too many pairs). Once the hazard was removed, the pointer
    // names an object that no longer exists.
    b2Body* body = nullptr;
    b2Joint* joint = nullptr;
    // "the body at (99999.98, 0) reaches (100000.5, 0.5), outside the range of +-100000 m"
    std::string message;
};

// What to do with what the guard finds.
struct StepGuard {
    enum class Action {
        kRefuse,  // do not step (a tool stops, the world stays as it was)
        kRemove,  // take out the bodies and gear joints found, then step (a window goes on)
    };
    Action action = Action::kRefuse;
    // With kRemove, asked first for each body the guard would take out: a
    // caller that owns the body (a scene's car, the bomb) puts it right
    // itself (moves it back, or destroys it and forgets it) and returns
    // true; false lets the guard remove it.
    std::function<bool(const Hazard&)> ownBody;
};

struct StepResult {
    // Whether b2World::Step ran.
    bool stepped = false;
    // Taken out before the step (kRemove), in the order found, and the ones
    // the caller put right itself.
    std::vector<Hazard> removed;
    std::vector<Hazard> ownedByCaller;
    // What kept the step from running: everything found (kRefuse), or what
    // was still there after the removal (kRemove).
    std::vector<Hazard> refused;
    // Found right after the step: bodies whose state the step left not
    // finite. The next guarded step refuses or removes them; a tool stops
    // here.
    std::vector<Hazard> after;
};

// Checks the world, then steps it by b2World::Step(timeStep,
// velocityIterations, positionIterations) when it is safe. One pass over the
// bodies, their fixture boxes and the joints before the step, an estimate
// of the pairs the step's broad phase makes (counted in its tree only for
// worlds large enough to reach the limit), and one pass over the bodies
// after it: cheap beside the step itself. A static body that the step left
// not finite (the solver writes back zero times an impulse that
// overflowed) gets its place back.
StepResult guardedStep(b2World* world, float timeStep, int velocityIterations, int positionIterations,
                       const StepGuard& guard = StepGuard());

// What would make the next step of `timeStep` seconds break, at most `max`
// of them; empty when the step is safe.
std::vector<Hazard> stepHazards(b2World* world, std::size_t max = std::size_t(-1),
                                float timeStep = 1.0f / 60.0f);

// What of the world its reader would refuse, were it written now: a body
// whose position or fixtures lie outside the range, a state that is not
// finite, a gear joint that reaches a disabled body, a mouse joint's target
// outside the range, more overlapping fixture boxes than the pile-up limit;
// at most `max` of them. The guarded step checks before each step only, so
// what the last step left is checked here before it is written: empty when
// the document written now reads back whole.
std::vector<Hazard> readBackHazards(b2World* world, std::size_t max = std::size_t(-1));

// The line that tells a user what the guard took out:
// "Removed the body at (99999.98, 0): it reaches (100000.5, 0.5), outside the range of +-100000 m".
std::string removalLine(const Hazard& hazard);

// The lines for everything one step took out: a line for each, but the
// bodies of a pile-up, which can be thousands in one step, share one line:
// "Removed 1875 bodies in a pile-up of more than 1000000 pairs of fixture boxes".
std::vector<std::string> removalLines(const std::vector<Hazard>& removed);

}  // namespace sarnex

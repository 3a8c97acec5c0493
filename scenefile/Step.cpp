// The guarded step of Step.h: the limits of WorldLimits.h checked before
// every step, what breaks them refused or taken out.
#include "scenefile/Step.h"

#include "b2compat/B2Compat.h"
#include "scenefile/PairEstimate.h"
#include "scenefile/SceneLimits.h"
#include "scenefile/WorldLimits.h"

namespace sarnex {

namespace {

bool stateFinite(b2Body* body) {
    return isFinite(body->GetPosition()) && isFinite(body->GetAngle()) &&
           isFinite(body->GetLinearVelocity()) && isFinite(body->GetAngularVelocity());
}

const char* const kNotFiniteText = "a body whose state is not finite";

// "the body at (99999.98, 0) reaches (100000.5, 0.5), outside the range of
// +-100000 m", or, when the corner is its position, "the body at (100000.4,
// 0) is outside the range of +-100000 m".
std::string outsideText(b2Body* body, const b2Vec2& corner) {
    const std::string at = "the body at " + pointText(body->GetPosition());
    if (corner == body->GetPosition()) {
        return at + " is outside " + rangeText();
    }
    return at + " reaches " + pointText(corner) + ", outside " + rangeText();
}

std::string contactsText(b2World* world) {
    return std::to_string(world->GetContactCount()) + " contacts, more than the limit of " +
           std::to_string(scenelimits::kMaxOverlappingPairs);
}

bool tooManyContacts(b2World* world) {
    return long(world->GetContactCount()) > scenelimits::kMaxOverlappingPairs;
}

std::string pairsText() {
    return "more than " + std::to_string(scenelimits::kMaxOverlappingPairs) +
           " pairs of fixture boxes would overlap in the step (a pile-up Box2D cannot step)";
}

// Box2D moves no static body, yet the solver writes back the positions it
// computed for every body of an island, a static body's being its own less
// zero times the impulses: not finite once an impulse overflowed. Such a
// body gets back the place it had before the step.
struct StaticPlace {
    b2Body* body;
    b2Vec2 position;
    float angle;
};

// A static body enters an island through a contact, which may begin in
// the step itself, or a joint: any with fixtures or joints may.
std::vector<StaticPlace> staticPlaces(b2World* world) {
    std::vector<StaticPlace> places;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        if (body->GetType() == b2_staticBody && (body->GetFixtureList() || body->GetJointList())) {
            places.push_back(StaticPlace{body, body->GetPosition(), body->GetAngle()});
        }
    }
    return places;
}

void restorePlaces(const std::vector<StaticPlace>& places) {
    for (const StaticPlace& place : places) {
        b2Body* body = place.body;
        if (stateFinite(body)) {
            continue;
        }
        body->SetTransform(place.position, place.angle);
        if (!isFinite(body->GetLinearVelocity()) || !isFinite(body->GetAngularVelocity())) {
            // A static body refuses new velocities; becoming static again
            // sets them to zero.
            body->SetType(b2_kinematicBody);
            body->SetType(b2_staticBody);
        }
    }
}

// Box2D leaves a gear joint over one of the body's joints pointing at the
// freed joint, so those gears go first.
void destroyBody(b2World* world, b2Body* body) {
    for (b2Joint* j = world->GetJointList(); j;) {
        b2Joint* next = j->GetNext();
        if (j->GetType() == e_gearJoint) {
            b2GearJoint* gear = static_cast<b2GearJoint*>(j);
            for (b2Joint* inner : {gear->GetJoint1(), gear->GetJoint2()}) {
                if (inner->GetBodyA() == body || inner->GetBodyB() == body) {
                    world->DestroyJoint(j);
                    break;
                }
            }
        }
        j = next;
    }
    world->DestroyBody(body);
}

// The bodies whose boxes the step moves into the most others go, spread
// over the pile-up: a sixteenth of them, another, then twice as many each
// time, until the rest are within the limit (with all of them gone, they
// are).
void thinPileUp(b2World* world, float timeStep, const StepGuard& guard, StepResult* result) {
    const long limit = scenelimits::kMaxOverlappingPairs;
    const std::vector<b2Body*> crowded = scenefile::PairEstimate(world, timeStep).crowdedBodies(limit);
    // The rounds take the positions whose last four bits, reversed, count
    // up to 1, 2, 4, 8 and 16: 0; 8; 4 and 12; 2, 6, 10 and 14; the odd.
    const int kRoundEnds[] = {1, 2, 4, 8, 16};
    int taken = 0;
    for (int end : kRoundEnds) {
        for (std::size_t i = 0; i < crowded.size(); ++i) {
            int reversed = 0;
            for (int bit = 0; bit < 4; ++bit) {
                reversed |= int((i >> bit) & 1u) << (3 - bit);
            }
            if (reversed < taken || reversed >= end) {
                continue;
            }
            Hazard h{Code::kTooCrowded, crowded[i], nullptr,
                     "a body in a pile-up of more than " + std::to_string(limit) + " pairs of fixture boxes"};
            if (guard.ownBody && guard.ownBody(h)) {
                result->ownedByCaller.push_back(h);
            } else {
                destroyBody(world, crowded[i]);
                result->removed.push_back(h);
            }
        }
        taken = end;
        if (end < 16 && scenefile::PairEstimate(world, timeStep).within(limit)) {
            return;
        }
    }
}

// Takes out what `hazards` names; the caller's own bodies go to the
// caller.
void removeHazards(b2World* world, float timeStep, const std::vector<Hazard>& hazards, const StepGuard& guard,
                   StepResult* result) {
    // Joints first: removing a body below also removes the gears over it.
    for (const Hazard& h : hazards) {
        if (h.joint) {
            world->DestroyJoint(h.joint);
            result->removed.push_back(h);
        }
    }
    for (const Hazard& h : hazards) {
        if (!h.body) {
            continue;
        }
        if (guard.ownBody && guard.ownBody(h)) {
            result->ownedByCaller.push_back(h);
        } else {
            destroyBody(world, h.body);
            result->removed.push_back(h);
        }
    }
    for (const Hazard& h : hazards) {
        if (h.code == Code::kTooCrowded) {
            thinPileUp(world, timeStep, guard, result);
        }
    }
    // Too many contacts: dynamic bodies that touch others go first.
    for (b2Body* body = world->GetBodyList(); body && tooManyContacts(world);) {
        b2Body* next = body->GetNext();
        if (body->GetType() == b2_dynamicBody && body->GetContactList()) {
            Hazard h{Code::kTooManyContacts, body, nullptr,
                     "a body in a pile-up of more than " + std::to_string(scenelimits::kMaxOverlappingPairs) +
                         " contacts"};
            if (guard.ownBody && guard.ownBody(h)) {
                result->ownedByCaller.push_back(h);
            } else {
                destroyBody(world, body);
                result->removed.push_back(h);
            }
        }
        body = next;
    }
}

}  // namespace

std::vector<Hazard> stepHazards(b2World* world, std::size_t max, float timeStep) {
    std::vector<Hazard> found;
    if (max == 0) {
        return found;
    }
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        b2Vec2 corner;
        if (!bodyBoxesInRange(body, &corner)) {
            // A state that overflowed has no place to name (the corner is
            // the position when that is what left the range).
            if (isFinite(corner)) {
                found.push_back(Hazard{Code::kOutOfRange, body, nullptr, outsideText(body, corner)});
            } else {
                found.push_back(Hazard{Code::kNotFinite, body, nullptr, kNotFiniteText});
            }
        } else if (!stateFinite(body)) {
            found.push_back(Hazard{Code::kNotFinite, body, nullptr, kNotFiniteText});
        }
        if (found.size() >= max) {
            return found;
        }
    }
    for (b2Joint* joint = world->GetJointList(); joint; joint = joint->GetNext()) {
        if (gearReachesDisabledBody(joint)) {
            found.push_back(
                Hazard{Code::kDisabledGear, nullptr, joint, "a gear joint reaches a disabled body"});
            if (found.size() >= max) {
                return found;
            }
        }
    }
    if (tooManyContacts(world)) {
        found.push_back(Hazard{Code::kTooManyContacts, nullptr, nullptr, contactsText(world)});
        if (found.size() >= max) {
            return found;
        }
    }
    if (!scenefile::PairEstimate(world, timeStep).within(scenelimits::kMaxOverlappingPairs)) {
        found.push_back(Hazard{Code::kTooCrowded, nullptr, nullptr, pairsText()});
    }
    return found;
}

StepResult guardedStep(b2World* world, float timeStep, int velocityIterations, int positionIterations,
                       const StepGuard& guard) {
    StepResult result;
    const bool removing = guard.action == StepGuard::Action::kRemove;
    std::vector<Hazard> hazards = stepHazards(world, removing ? std::size_t(-1) : 1, timeStep);
    if (!hazards.empty() && removing) {
        removeHazards(world, timeStep, hazards, guard, &result);
        // What the caller put right must be right now.
        hazards = stepHazards(world, 1, timeStep);
    }
    if (!hazards.empty()) {
        result.refused = std::move(hazards);
        return result;
    }
    const std::vector<StaticPlace> places = staticPlaces(world);
    world->Step(timeStep, velocityIterations, positionIterations);
    result.stepped = true;
    restorePlaces(places);
    // A state that overflowed would trip the library's assertions in the
    // next step.
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        if (!stateFinite(body)) {
            result.after.push_back(Hazard{Code::kNotFinite, body, nullptr, kNotFiniteText});
        }
    }
    return result;
}

std::vector<Hazard> readBackHazards(b2World* world, std::size_t max) {
    std::vector<Hazard> found;
    if (max == 0) {
        return found;
    }
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        b2Vec2 corner;
        if (!stateFinite(body)) {
            found.push_back(Hazard{Code::kNotFinite, body, nullptr, kNotFiniteText});
        } else if (!bodyShapesInRange(body, &corner)) {
            found.push_back(Hazard{Code::kOutOfRange, body, nullptr, outsideText(body, corner)});
        }
        if (found.size() >= max) {
            return found;
        }
    }
    for (b2Joint* joint = world->GetJointList(); joint; joint = joint->GetNext()) {
        if (gearReachesDisabledBody(joint)) {
            found.push_back(
                Hazard{Code::kDisabledGear, nullptr, joint, "a gear joint reaches a disabled body"});
        } else if (joint->GetType() == e_mouseJoint &&
                   !coordinateInRange(static_cast<b2MouseJoint*>(joint)->GetTarget())) {
            found.push_back(Hazard{Code::kOutOfRange, nullptr, joint,
                                   "the mouse joint's target " +
                                       outOfRangeText(static_cast<b2MouseJoint*>(joint)->GetTarget())});
        }
        if (found.size() >= max) {
            return found;
        }
    }
    std::string why;
    if (!overlapsWithinLimit(world, &why)) {
        found.push_back(Hazard{Code::kTooCrowded, nullptr, nullptr, why});
    }
    return found;
}

std::string removalLine(const Hazard& hazard) {
    switch (hazard.code) {
        case Code::kDisabledGear:
            return "Removed a gear joint: it reaches a disabled body";
        case Code::kTooManyContacts:
        case Code::kTooCrowded:
            return "Removed " + hazard.message;
        default:
            break;
    }
    std::string what = hazard.message;
    for (const char* verb : {" reaches ", " is outside "}) {
        const size_t at = what.find(verb);
        if (at != std::string::npos) {
            what.replace(at, 1, ": it ");
            break;
        }
    }
    return "Removed " + what;
}

std::vector<std::string> removalLines(const std::vector<Hazard>& removed) {
    std::vector<std::string> lines;
    // One line per message of a pile-up, where its first body was taken.
    std::vector<std::pair<std::size_t, int>> pileUps;  // line index, count
    for (const Hazard& h : removed) {
        const bool pileUp = h.code == Code::kTooCrowded || h.code == Code::kTooManyContacts;
        const std::string line = removalLine(h);
        bool counted = false;
        for (auto& p : pileUps) {
            if (pileUp && lines[p.first] == line) {
                ++p.second;
                counted = true;
            }
        }
        if (counted) {
            continue;
        }
        if (pileUp) {
            pileUps.emplace_back(lines.size(), 1);
        }
        lines.push_back(line);
    }
    const std::string kOne = "Removed a body ";
    for (const auto& p : pileUps) {
        std::string& line = lines[p.first];
        if (p.second > 1 && line.compare(0, kOne.size(), kOne) == 0) {
            line = "Removed " + std::to_string(p.second) + " bodies " + line.substr(kOne.size());
        }
    }
    return lines;
}

}  // namespace sarnex

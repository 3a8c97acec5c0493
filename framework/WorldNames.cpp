/*
 * Sets, drops and copies names in the inherited maps, whose keys are the objects' addresses and
 * where an unnamed object has no entry.
 */
#include "framework/WorldNames.h"

namespace {

template <typename T>
void nameIn(std::map<T*, std::string>& names, T* object, const std::string& name) {
    if (name.empty()) {
        names.erase(object);
    } else {
        names[object] = name;
    }
}

}  // namespace

void WorldNames::Name(b2Body* body, const std::string& name) {
    nameIn(m_bodyNames, body, name);
}

void WorldNames::Name(b2Fixture* fixture, const std::string& name) {
    nameIn(m_fixtureNames, fixture, name);
}

void WorldNames::Name(b2Joint* joint, const std::string& name) {
    nameIn(m_jointNames, joint, name);
}

void WorldNames::Forget(b2Body* body) {
    // The pointer serves only as a key and is not followed. Names of the body's fixtures and
    // joints stay until they are forgotten themselves.
    m_bodyNames.erase(body);
}

void WorldNames::Forget(b2Fixture* fixture) {
    m_fixtureNames.erase(fixture);
}

void WorldNames::Forget(b2Joint* joint) {
    m_jointNames.erase(joint);
}

// Looks names up by pointer, so `from` must know this very world, not a copy of it. An empty name
// there removes the one kept here.
void WorldNames::TakeFrom(Sarnex& from, b2World* world) {
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        Name(b, from.getBodyName(b));
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            Name(f, from.getFixtureName(f));
        }
    }
    for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
        Name(j, from.getJointName(j));
    }
}

// The names of a running world's bodies, fixtures and joints: those a scene
// file gave them, and those the user typed in the inspector. A save writes
// them. Kept as the serializer keeps names, with what the world destroys
// taken out again, so that nothing made later at the same place in memory
// inherits a stale name.
#pragma once

#include <box2d/box2d.h>

#include <string>

#include "scenefile/Sarnex.h"

class WorldNames : public Sarnex {
public:
    WorldNames() : Sarnex(false) {}

    // Names an object; an empty name takes its name away.
    void Name(b2Body* body, const std::string& name);
    void Name(b2Fixture* fixture, const std::string& name);
    void Name(b2Joint* joint, const std::string& name);

    void Forget(b2Body* body);
    void Forget(b2Fixture* fixture);
    void Forget(b2Joint* joint);

    // Takes the names that `from` has for the objects of `world`.
    void TakeFrom(Sarnex& from, b2World* world);
};

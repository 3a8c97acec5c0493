// Part of a running world, described as a scene file describes it and read
// back through the scene file reader into a world of its own. The editor
// tries every edit this way, so an edit passes the same checks as a scene
// file before any of it reaches the running world. Undoing a delete uses it
// too: the reader builds the body or joint again from the description kept
// when it was deleted.
#pragma once

#include <box2d/box2d.h>
#include <json/json.h>

#include <vector>

#include "scenefile/Sarnex.h"

class WorldNames;

class WorldExcerpt : public Sarnex {
public:
    // Floats as hex strings, bit exact.
    WorldExcerpt() : Sarnex(false) {}

    // A scene document of these bodies and joints, named as `names` names
    // them: its joints name bodies and joints by their place in the two
    // lists. Every body a joint joins, and every joint a gear joins, must
    // be in them; gears come after all other joints.
    Json::Value Describe(const std::vector<b2Body*>& bodies, const std::vector<b2Joint*>& joints,
                         WorldNames& names);

    // Reads such a document into a world of its own; prints nothing.
    sarnex::ReadResult Read(const Json::Value& document);

    // Reads one body of such a document, with its fixtures in the order
    // they had (the reader keeps the document's order), into `world`; its
    // names go into `names`. Null when the
    // reader refused it (the reader says why on standard output).
    b2Body* ReadBody(b2World* world, const Json::Value& body, WorldNames& names);
    // Reads one joint of such a document into `world`; it names bodies and
    // joints by their place in these lists.
    b2Joint* ReadJoint(b2World* world, const Json::Value& joint, const std::vector<b2Body*>& bodies,
                       const std::vector<b2Joint*>& joints, WorldNames& names);

    // The writer's encoding of a float (a hex string) and of a vector.
    Json::Value Number(float f);
    Json::Value Vector(const b2Vec2& v);
};

// Helpers for the scene file tests: a small world with every body setting,
// shape and joint type, float decoding, and the order in which a document
// comes back after reading and writing it once more.
#pragma once

#include <box2d/box2d.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "b2compat/B2Compat.h"
#include "scenefile/Sarnex.h"

// The classic jsoncpp reader is the one the serializer uses too.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace scenefile_test {

// Builds a world with every body type and setting, every shape (two-sided
// and one-sided edges, an open chain, a loop, circles, polygons) and every
// joint type the format knows, with names in `names`.
inline b2World* buildEveryKindWorld(Sarnex& names) {
    b2World* world = new b2World(b2Vec2(0.0f, -10.0f));
    world->SetContinuousPhysics(false);

    b2BodyDef groundDef;
    b2Body* ground = world->CreateBody(&groundDef);
    names.setBodyName(ground, "ground");
    {
        b2EdgeShape edge;
        setEdge23(edge, b2Vec2(-20.0f, 0.0f), b2Vec2(20.0f, 0.0f), false, b2Vec2(), false, b2Vec2());
        b2FixtureDef fd;
        fd.shape = &edge;
        fd.friction = 0.625f;
        ground->CreateFixture(&fd);

        setEdge23(edge, b2Vec2(-20.0f, 1.0f), b2Vec2(-19.0f, 1.5f), true, b2Vec2(-21.0f, 1.0f), true,
                  b2Vec2(-18.0f, 2.0f));
        fd.friction = 0.0f;
        names.setFixtureName(ground->CreateFixture(&fd), "ledge");

        const b2Vec2 path[4] = {b2Vec2(10.0f, 2.0f), b2Vec2(8.0f, 1.0f), b2Vec2(6.0f, 1.5f),
                                b2Vec2(4.0f, 1.0f)};
        const b2Vec2 before(11.0f, 2.5f);
        b2ChainShape chain;
        createChain23(chain, path, 4, &before, nullptr);
        fd.shape = &chain;
        fd.friction = 0.25f;
        ground->CreateFixture(&fd);

        const b2Vec2 ring[4] = {b2Vec2(-10.0f, 5.0f), b2Vec2(-8.0f, 5.0f), b2Vec2(-8.0f, 7.0f),
                                b2Vec2(-10.0f, 7.0f)};
        b2ChainShape loop;
        loop.CreateLoop(ring, 4);
        fd.shape = &loop;
        fd.restitution = 0.25f;
        fd.isSensor = true;
        fd.filter.categoryBits = 0x8000;
        fd.filter.maskBits = 0x00FF;
        fd.filter.groupIndex = -3;
        names.setFixtureName(ground->CreateFixture(&fd), "loop");
    }

    // A pentagon made with Set, so its vertices already stand in the order
    // Set gives them.
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position.Set(0.5f, 4.0f);
    bd.angle = 0.25f;
    bd.linearVelocity.Set(1.0f, -0.5f);
    bd.angularVelocity = 0.75f;
    bd.linearDamping = 0.125f;
    bd.angularDamping = 0.5f;
    bd.gravityScale = 0.5f;
    bd.bullet = true;
    b2Body* box = world->CreateBody(&bd);
    names.setBodyName(box, "box");
    {
        const b2Vec2 pentagon[5] = {b2Vec2(1.0f, 0.0f), b2Vec2(0.25f, 1.0f), b2Vec2(-0.75f, 0.5f),
                                    b2Vec2(-0.75f, -0.5f), b2Vec2(0.25f, -1.0f)};
        b2PolygonShape shape;
        shape.Set(pentagon, 5);
        b2FixtureDef fd;
        fd.shape = &shape;
        fd.density = 2.0f;
        fd.friction = 0.1f;
        box->CreateFixture(&fd);
    }

    bd = b2BodyDef();
    bd.type = b2_dynamicBody;
    bd.position.Set(3.0f, 4.0f);
    b2Body* wheel = world->CreateBody(&bd);
    names.setBodyName(wheel, "barrel");
    {
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        circle.m_p.Set(0.25f, 0.0f);
        wheel->CreateFixture(&circle, 1.0f);
    }

    bd = b2BodyDef();
    bd.type = b2_dynamicBody;
    bd.position.Set(-3.0f, 4.0f);
    bd.angle = -0.5f;
    bd.fixedRotation = true;
    bd.allowSleep = false;
    b2Body* slider = world->CreateBody(&bd);
    {
        const b2Vec2 quad[4] = {b2Vec2(0.5f, -0.25f), b2Vec2(0.5f, 0.25f), b2Vec2(-0.5f, 0.25f),
                                b2Vec2(-0.5f, -0.25f)};
        b2PolygonShape shape;
        shape.Set(quad, 4);
        slider->CreateFixture(&shape, 3.0f);
    }

    bd = b2BodyDef();
    bd.type = b2_dynamicBody;
    bd.position.Set(6.0f, 4.0f);
    bd.awake = false;
    b2Body* sleeper = world->CreateBody(&bd);
    names.setBodyName(sleeper, "barrel");
    {
        b2CircleShape circle;
        circle.m_radius = 0.75f;
        sleeper->CreateFixture(&circle, 0.5f);
    }

    bd = b2BodyDef();
    bd.type = b2_kinematicBody;
    bd.position.Set(0.0f, 8.0f);
    bd.linearVelocity.Set(0.5f, 0.0f);
    bd.angularVelocity = -0.25f;
    bd.enabled = false;
    b2Body* platform = world->CreateBody(&bd);
    {
        const b2Vec2 tri[3] = {b2Vec2(2.0f, 0.0f), b2Vec2(0.0f, 1.0f), b2Vec2(-2.0f, 0.0f)};
        b2PolygonShape shape;
        shape.Set(tri, 3);
        platform->CreateFixture(&shape, 0.0f);
    }

    bd = b2BodyDef();
    bd.type = b2_dynamicBody;
    bd.position.Set(-6.0f, 3.0f);
    world->CreateBody(&bd);  // no fixtures: the library's mass 1

    b2RevoluteJointDef revolute;
    revolute.Initialize(ground, box, b2Vec2(0.5f, 4.0f));
    revolute.enableLimit = true;
    revolute.lowerAngle = -0.5f;
    revolute.upperAngle = 1.25f;
    revolute.enableMotor = true;
    revolute.motorSpeed = 2.0f;
    revolute.maxMotorTorque = 10.0f;
    b2Joint* hinge = world->CreateJoint(&revolute);
    names.setJointName(hinge, "hinge");

    b2PrismaticJointDef prismatic;
    prismatic.Initialize(ground, slider, b2Vec2(-3.0f, 4.0f), b2Vec2(1.0f, 0.0f));
    prismatic.enableLimit = true;
    prismatic.lowerTranslation = -1.0f;
    prismatic.upperTranslation = 2.0f;
    prismatic.enableMotor = true;
    prismatic.maxMotorForce = 5.0f;
    prismatic.motorSpeed = -1.0f;
    b2Joint* track = world->CreateJoint(&prismatic);

    b2GearJointDef gear;
    gear.bodyA = box;
    gear.bodyB = slider;
    gear.joint1 = hinge;
    gear.joint2 = track;
    gear.ratio = 2.5f;
    names.setJointName(world->CreateJoint(&gear), "gear");

    b2DistanceJointDef distance;
    distance.bodyA = box;
    distance.bodyB = wheel;
    distance.localAnchorA.Set(0.5f, 0.0f);
    distance.collideConnected = true;
    setDistanceJoint23(distance, 3.0f, 0.0f, 0.0f);
    world->CreateJoint(&distance);

    distance = b2DistanceJointDef();
    distance.bodyA = wheel;
    distance.bodyB = sleeper;
    setDistanceJoint23(distance, 2.5f, 4.0f, 0.5f);
    world->CreateJoint(&distance);

    distance = b2DistanceJointDef();
    distance.bodyA = box;
    distance.bodyB = sleeper;
    distance.localAnchorB.Set(0.0f, 0.5f);
    setRopeJoint(distance, 6.0f);
    names.setJointName(world->CreateJoint(&distance), "rope");

    b2PulleyJointDef pulley;
    pulley.Initialize(wheel, slider, b2Vec2(3.0f, 10.0f), b2Vec2(-3.0f, 10.0f), b2Vec2(3.0f, 4.0f),
                      b2Vec2(-3.0f, 4.0f), 1.5f);
    world->CreateJoint(&pulley);

    b2MouseJointDef mouse;
    mouse.bodyA = ground;
    mouse.bodyB = wheel;
    mouse.target.Set(3.0f, 4.0f);
    mouse.maxForce = 100.0f;
    setMouseJointSpring(mouse, 5.0f, 0.75f);
    b2MouseJoint* grab = static_cast<b2MouseJoint*>(world->CreateJoint(&mouse));
    grab->SetTarget(b2Vec2(3.5f, 5.0f));

    b2WheelJointDef wheelJoint;
    wheelJoint.Initialize(box, wheel, b2Vec2(3.0f, 4.0f), b2Vec2(0.0f, 1.0f));
    wheelJoint.enableMotor = true;
    wheelJoint.motorSpeed = -3.0f;
    wheelJoint.maxMotorTorque = 20.0f;
    setWheelJointSpring(wheelJoint, 4.0f, 0.75f);
    world->CreateJoint(&wheelJoint);

    b2WeldJointDef weld;
    weld.bodyA = slider;
    weld.bodyB = sleeper;
    weld.localAnchorA.Set(1.0f, 0.0f);
    weld.localAnchorB.Set(-1.0f, 0.0f);
    weld.referenceAngle = 0.375f;
    world->CreateJoint(&weld);

    b2FrictionJointDef friction;
    friction.bodyA = ground;
    friction.bodyB = box;
    friction.localAnchorA.Set(0.5f, 4.0f);
    friction.maxForce = 3.0f;
    friction.maxTorque = 1.5f;
    world->CreateJoint(&friction);
    return world;
}

// A float as the file stores it: integer, hex string or real number.
inline float fileFloat(const Json::Value& v) {
    if (v.isString()) {
        return Sarnex::hexToFloat(v.asString());
    }
    if (v.isNumeric()) {
        return v.asFloat();
    }
    return 0.0f;
}

// Polygons come back from the library's hull step starting at the vertex
// with the largest x (the lowest of those); lists compare once both start
// there.
inline void startPolygonsAtRightmost(Json::Value& doc) {
    if (!doc.isMember("body")) {
        return;
    }
    for (Json::Value& body : doc["body"]) {
        if (!body.isMember("fixture")) {
            continue;
        }
        for (Json::Value& fixture : body["fixture"]) {
            if (!fixture.isMember("polygon")) {
                continue;
            }
            Json::Value& list = fixture["polygon"]["vertices"];
            const Json::ArrayIndex n = list["x"].size();
            Json::ArrayIndex start = 0;
            for (Json::ArrayIndex i = 1; i < n; ++i) {
                const float x = fileFloat(list["x"][i]);
                const float xs = fileFloat(list["x"][start]);
                if (x > xs || (x == xs && fileFloat(list["y"][i]) < fileFloat(list["y"][start]))) {
                    start = i;
                }
            }
            Json::Value rotated(Json::objectValue);
            for (Json::ArrayIndex i = 0; i < n; ++i) {
                rotated["x"][i] = list["x"][(start + i) % n];
                rotated["y"][i] = list["y"][(start + i) % n];
            }
            list = rotated;
        }
    }
}

// The document that reading `doc` and writing the world again produces, as
// far as order goes: the library lists the objects most recent first, so
// bodies, each body's fixtures, and the joints within each of the two
// joint passes come back reversed, and the indices follow them. A weld
// joint's reference angle is not read and comes back as 0, and a dynamic
// body without mass comes back with the library's mass 1.
inline Json::Value orderAfterRoundTrip(const Json::Value& doc) {
    Json::Value out = doc;
    const Json::Value& bodies = doc.isMember("body") ? doc["body"] : Json::Value::nullSingleton();
    const int n = int(bodies.size());
    if (n > 0) {
        Json::Value reversed(Json::arrayValue);
        for (int i = n - 1; i >= 0; --i) {
            Json::Value body = bodies[i];
            if (body["type"].asInt() == 2 && !body.isMember("massData-mass")) {
                body["massData-mass"] = 1;
            }
            if (body.isMember("fixture")) {
                Json::Value fixtures(Json::arrayValue);
                for (int k = int(body["fixture"].size()) - 1; k >= 0; --k) {
                    fixtures.append(body["fixture"][k]);
                }
                body["fixture"] = fixtures;
            }
            reversed.append(body);
        }
        out["body"] = reversed;
    }
    const Json::Value& joints = doc.isMember("joint") ? doc["joint"] : Json::Value::nullSingleton();
    if (joints.size() > 0) {
        std::vector<Json::Value> plain, gears;
        for (const Json::Value& j : joints) {
            (j["type"].asString() == "gear" ? gears : plain).push_back(j);
        }
        const int k = int(plain.size());
        Json::Value reversed(Json::arrayValue);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<Json::Value>& list = pass == 0 ? plain : gears;
            for (int i = int(list.size()) - 1; i >= 0; --i) {
                Json::Value j = list[i];
                j["bodyA"] = n - 1 - j["bodyA"].asInt();
                j["bodyB"] = n - 1 - j["bodyB"].asInt();
                if (pass == 1) {
                    j["joint1"] = k - 1 - j["joint1"].asInt();
                    j["joint2"] = k - 1 - j["joint2"].asInt();
                }
                if (j["type"].asString() == "weld") {
                    j["refAngle"] = 0;
                }
                reversed.append(j);
            }
        }
        out["joint"] = reversed;
    }
    startPolygonsAtRightmost(out);
    return out;
}

// Compares two documents; keys in `derived` may differ by rounding (the
// writer computes them from other quantities). Returns the first
// difference as a path, or the empty string.
inline std::string firstDifference(const Json::Value& expected, const Json::Value& actual,
                                   const std::set<std::string>& derived, const std::string& path = "",
                                   bool tolerant = false) {
    if (tolerant && (expected.isNumeric() || expected.isString()) &&
        (actual.isNumeric() || actual.isString())) {
        const float a = fileFloat(expected);
        const float b = fileFloat(actual);
        const float scale = std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
        return std::fabs(a - b) <= 1e-4f * scale
                   ? std::string()
                   : path + " (" + std::to_string(a) + " vs " + std::to_string(b) + ")";
    }
    if (expected.type() != actual.type()) {
        return path + " (type differs)";
    }
    if (expected.isObject()) {
        if (expected.getMemberNames() != actual.getMemberNames()) {
            std::string keys = path + " (keys differ:";
            for (const std::string& k : expected.getMemberNames()) {
                keys += " " + k;
            }
            keys += " vs";
            for (const std::string& k : actual.getMemberNames()) {
                keys += " " + k;
            }
            return keys + ")";
        }
        for (const std::string& key : expected.getMemberNames()) {
            const std::string d = firstDifference(expected[key], actual[key], derived, path + "/" + key,
                                                  tolerant || derived.count(key) > 0);
            if (!d.empty()) {
                return d;
            }
        }
        return std::string();
    }
    if (expected.isArray()) {
        if (expected.size() != actual.size()) {
            return path + " (sizes differ)";
        }
        for (Json::ArrayIndex i = 0; i < expected.size(); ++i) {
            const std::string d =
                firstDifference(expected[i], actual[i], derived, path + "/" + std::to_string(i), tolerant);
            if (!d.empty()) {
                return d;
            }
        }
        return std::string();
    }
    return expected == actual
               ? std::string()
               : path + " (" + expected.toStyledString() + " vs " + actual.toStyledString() + ")";
}

inline Json::Value parse(const std::string& text) {
    Json::Value root;
    Json::Reader reader;
    reader.parse(text, root, true);
    return root;
}

}  // namespace scenefile_test

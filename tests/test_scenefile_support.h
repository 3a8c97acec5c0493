// Helpers for the scene file tests: float decoding, and the order in which a
// document comes back after reading and writing it once more. The world
// with every kind of object is in EveryKindWorld.h.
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
#include "tests/EveryKindWorld.h"

// The classic jsoncpp reader is the one the serializer uses too.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace scenefile_test {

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

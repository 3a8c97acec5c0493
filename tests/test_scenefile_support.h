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

// Every joint type of Box2D 2.4 has a word in the format. While this
// lives, a joint passes for one of a type it has none for: e_ropeJoint,
// which 2.4 still names but no longer makes.
class DisguisedJoint {
public:
    explicit DisguisedJoint(b2Joint* joint) : m_joint(joint), m_type(joint->GetType()) {
        m_joint->*typeMember() = e_ropeJoint;
    }
    ~DisguisedJoint() { m_joint->*typeMember() = m_type; }
    DisguisedJoint(const DisguisedJoint&) = delete;
    DisguisedJoint& operator=(const DisguisedJoint&) = delete;

private:
    struct Access : b2Joint {
        static b2JointType b2Joint::*type() { return &Access::m_type; }
    };
    static b2JointType b2Joint::*typeMember() { return Access::type(); }

    b2Joint* m_joint;
    b2JointType m_type;
};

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

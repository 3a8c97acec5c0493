#include "scenefile/Sarnex.h"

#include "b2compat/B2Compat.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// jsoncpp 1.9 marks its classic reader and styled writers deprecated; they
// are the ones that produce and accept our layout.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

const char* const kShapeKeys[] = {"circle", "edge", "loop", "chain", "polygon"};

// The member under `key`, or null when the object lacks it (or is no
// object at all, where jsoncpp's own lookup would throw).
const Json::Value* member(const Json::Value& object, const char* key) {
    if (!object.isObject()) {
        return nullptr;
    }
    return object.find(key, key + std::strlen(key));
}

// A member that is absent or null counts as absent everywhere.
const Json::Value* present(const Json::Value& object, const char* key) {
    const Json::Value* v = member(object, key);
    return v && !v->isNull() ? v : nullptr;
}

// Narrowing a double outside the float range is undefined behaviour; such
// numbers become infinities, which the checks then refuse.
float narrow(double d) {
    if (std::fabs(d) <= double(FLT_MAX)) {
        return static_cast<float>(d);
    }
    if (d > 0.0) {
        return INFINITY;
    }
    return d < 0.0 ? -INFINITY : NAN;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The first eight characters as the bit pattern of a float, most
// significant digit first. False for a shorter string or a character that
// is not an upper-case hex digit.
bool decodeHex(const std::string& text, float* out) {
    if (text.size() < 8) {
        return false;
    }
    uint32_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0) {
            return false;
        }
        bits = (bits << 4) | uint32_t(d);
    }
    std::memcpy(out, &bits, sizeof bits);
    return true;
}

// A float stored as a number or as a hex string; false for any other type
// or a bad hex string.
bool numberValue(const Json::Value& v, float* out) {
    if (v.isInt()) {
        *out = float(v.asInt());
        return true;
    }
    if (v.isString()) {
        return decodeHex(v.asString(), out);
    }
    if (v.isNumeric()) {
        *out = narrow(v.asDouble());
        return true;
    }
    return false;
}

// Reads the values of one element (body, fixture, shape, joint) and keeps
// the first problem. Every reader returns its default once a problem was
// found; the caller looks at `ok` before it builds anything.
class Fields {
public:
    explicit Fields(const Json::Value& object) : m_object(object) {}

    bool ok() const { return m_why.empty(); }
    const std::string& why() const { return m_why; }
    void problem(const std::string& why) {
        if (m_why.empty()) {
            m_why = why;
        }
    }

    float number(const char* key, float fallback = 0.0f) {
        const Json::Value* v = present(m_object, key);
        if (!v || !ok()) {
            return fallback;
        }
        float f = fallback;
        if (!numberValue(*v, &f)) {
            problem(quoted(key) + (v->isString() ? " is not an eight-digit hex string" : " is not a number"));
            return fallback;
        }
        if (!isFinite(f)) {
            problem(quoted(key) + " is not a finite number");
            return fallback;
        }
        return f;
    }

    float nonNegative(const char* key, float fallback = 0.0f) {
        const float f = number(key, fallback);
        if (f < 0.0f) {
            problem(quoted(key) + " is negative");
            return fallback;
        }
        return f;
    }

    b2Vec2 vector(const char* key, b2Vec2 fallback = b2Vec2(0.0f, 0.0f)) {
        const Json::Value* v = member(m_object, key);
        if (!v || !ok()) {
            return fallback;
        }
        if (v->isNull() || v->type() == Json::intValue || v->type() == Json::uintValue) {
            return b2Vec2(0.0f, 0.0f);
        }
        if (!v->isObject()) {
            problem(quoted(key) + " is not a vector");
            return fallback;
        }
        Fields inner(*v);
        const b2Vec2 result(inner.number("x"), inner.number("y"));
        if (!inner.ok()) {
            problem(quoted(key) + ": " + inner.why());
            return fallback;
        }
        return result;
    }

    // The vertex list under `key`; an absent list has no vertices.
    void vertices(const char* key, std::vector<b2Vec2>* out) {
        out->clear();
        const Json::Value* list = present(m_object, key);
        if (!list || !ok()) {
            return;
        }
        if (!list->isObject()) {
            problem(quoted(key) + " is not an object");
            return;
        }
        const Json::Value* xs = present(*list, "x");
        const Json::Value* ys = present(*list, "y");
        if ((xs && !xs->isArray()) || (ys && !ys->isArray())) {
            problem(quoted(key) + " does not hold arrays \"x\" and \"y\"");
            return;
        }
        if (!xs) {
            return;
        }
        const Json::ArrayIndex n = xs->size();
        out->resize(n);
        for (Json::ArrayIndex i = 0; i < n; ++i) {
            float c[2] = {0.0f, 0.0f};
            const Json::Value* arrays[2] = {xs, ys};
            for (int k = 0; k < 2; ++k) {
                if (!arrays[k] || i >= arrays[k]->size()) {
                    continue;
                }
                const Json::Value& e = (*arrays[k])[i];
                if (e.isNull()) {
                    continue;
                }
                if (!numberValue(e, &c[k]) || !isFinite(c[k])) {
                    char text[64];
                    std::snprintf(text, sizeof text, " element %u of \"%c\" is not a finite number", i,
                                  "xy"[k]);
                    problem(quoted(key) + text);
                    out->clear();
                    return;
                }
            }
            (*out)[i] = b2Vec2(c[0], c[1]);
        }
    }

    bool flag(const char* key, bool fallback) {
        const Json::Value* v = present(m_object, key);
        if (!v || !ok()) {
            return fallback;
        }
        if (v->isBool()) {
            return v->asBool();
        }
        if (v->isNumeric()) {
            return v->asDouble() != 0.0;
        }
        problem(quoted(key) + " is not a boolean");
        return fallback;
    }

    // An integer of any size; false (with no problem recorded) when absent.
    bool wideInteger(const char* key, int64_t* out) {
        const Json::Value* v = present(m_object, key);
        if (!v || !ok()) {
            return false;
        }
        if (v->isInt64()) {
            *out = v->asInt64();
            return true;
        }
        if (v->isUInt64()) {
            *out = INT64_MAX;
            return true;
        }
        problem(quoted(key) + " is not an integer");
        return false;
    }

    int integer(const char* key, int fallback) {
        const Json::Value* v = present(m_object, key);
        if (!v || !ok()) {
            return fallback;
        }
        if (v->isInt()) {
            return v->asInt();
        }
        problem(quoted(key) + " is not an integer" + (v->isIntegral() ? " of 32 bits" : ""));
        return fallback;
    }

    // The low 16 bits of an integer, as the filter fields store it.
    uint16_t bits16(const char* key, uint16_t fallback) {
        int64_t wide = fallback;
        if (!wideInteger(key, &wide)) {
            return fallback;
        }
        return uint16_t(uint64_t(wide) & 0xFFFFu);
    }

    std::string text(const char* key) {
        const Json::Value* v = present(m_object, key);
        if (!v || !ok()) {
            return std::string();
        }
        if (!v->isString()) {
            problem(quoted(key) + " is not a string");
            return std::string();
        }
        return v->asString();
    }

    // The array under `key`, or null when it is absent.
    const Json::Value* array(const char* key) {
        const Json::Value* v = present(m_object, key);
        if (!v || !ok()) {
            return nullptr;
        }
        if (!v->isArray()) {
            problem(quoted(key) + " is not an array");
            return nullptr;
        }
        return v;
    }

private:
    static std::string quoted(const char* key) { return std::string("\"") + key + "\""; }

    const Json::Value& m_object;
    std::string m_why;
};

bool isGearElement(const Json::Value& element) {
    const Json::Value* type = present(element, "type");
    return type && type->isString() && type->asString() == "gear";
}

std::string elementPath(const char* key, int index) {
    return std::string(key) + "[" + std::to_string(index) + "]";
}

int16_t signed16(uint16_t bits) {
    int16_t v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace

Sarnex::Sarnex(bool decimalFloats) : m_decimalFloats(decimalFloats) {}

Sarnex::~Sarnex() = default;

// ---- writer ---------------------------------------------------------------

std::string Sarnex::writeToString(b2World* world) {
    if (!world) {
        return std::string();
    }
    Json::StyledWriter writer;
    return writer.write(b2j(world));
}

namespace {

bool writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

}  // namespace

void Sarnex::writeToFile(b2World* world, const char* filename) {
    if (!world || !filename) {
        return;
    }
    // A symbolic link stays a link; the file it points at is replaced.
    std::string target = filename;
    struct stat st;
    if (::lstat(filename, &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(filename, nullptr);
        if (resolved) {
            target = resolved;
            std::free(resolved);
        }
    }
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0)) {
        std::cout << "Could not open file " << filename << " for writing\n";
        return;
    }

    // The new text goes to a temporary file in the same folder, which
    // replaces the old file in one rename once all of it is on disk.
    static unsigned counter = 0;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        std::cout << "Could not open file " << filename << " for writing\n";
        return;
    }
    if (exists) {
        ::fchmod(fd, st.st_mode & 07777);
    }

    std::ostringstream out;
    Json::StyledStreamWriter writer("   ");
    writer.write(out, b2j(world));

    const char* failedStep = nullptr;
    if (!writeAll(fd, out.str())) {
        failedStep = "write";
    } else if (::fsync(fd) != 0) {
        failedStep = "flush";
    }
    const int error = failedStep ? errno : 0;
    if (::close(fd) != 0 && !failedStep) {
        failedStep = "close";
    }
    if (!failedStep && ::rename(temporary.c_str(), target.c_str()) != 0) {
        failedStep = "replace";
    }
    if (failedStep) {
        const int shown = error ? error : errno;
        ::unlink(temporary.c_str());
        std::cout << "Could not " << failedStep << " file " << filename << " (" << std::strerror(shown)
                  << "); the old file is unchanged\n";
    }
}

std::string Sarnex::floatToHex(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    static const char digits[] = "0123456789ABCDEF";
    char text[8];
    for (int i = 7; i >= 0; --i) {
        text[i] = digits[bits & 0xFu];
        bits >>= 4;
    }
    return std::string(text, 8);
}

void Sarnex::floatToJson(const char* name, float f, Json::Value& value) {
    Json::Value& slot = value[name];
    if (f == 0.0f) {
        slot = 0;
    } else if (f == 1.0f) {
        slot = 1;
    } else if (m_decimalFloats) {
        slot = double(f);
    } else {
        slot = floatToHex(f);
    }
}

void Sarnex::vecToJson(const char* name, b2Vec2 vec, Json::Value& value, int index) {
    Json::Value& slot = value[name];
    if (index < 0) {
        if (vec.x == 0.0f && vec.y == 0.0f) {
            slot = 0;
        } else {
            floatToJson("x", vec.x, slot);
            floatToJson("y", vec.y, slot);
        }
        return;
    }
    const float c[2] = {vec.x, vec.y};
    const char* keys[2] = {"x", "y"};
    for (int k = 0; k < 2; ++k) {
        Json::Value& element = slot[keys[k]][Json::ArrayIndex(index)];
        if (m_decimalFloats) {
            element = double(c[k]);
        } else if (c[k] == 0.0f) {
            element = 0;
        } else {
            element = floatToHex(c[k]);
        }
    }
}

Json::Value Sarnex::b2j(b2World* world) {
    m_bodyIndices.clear();
    m_jointIndices.clear();

    Json::Value value(Json::objectValue);
    vecToJson("gravity", world->GetGravity(), value);
    value["allowSleep"] = world->GetAllowSleeping();
    value["autoClearForces"] = world->GetAutoClearForces();
    value["warmStarting"] = world->GetWarmStarting();
    value["continuousPhysics"] = world->GetContinuousPhysics();
    value["subStepping"] = world->GetSubStepping();

    int i = 0;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        m_bodyIndices[body] = i++;
        value["body"].append(b2j(body));
    }

    b2Joint* joints = world->GetJointList();
    if (joints) {
        Json::Value& list = value["joint"];
        i = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (b2Joint* joint = joints; joint; joint = joint->GetNext()) {
                const bool gear = joint->GetType() == e_gearJoint;
                if (gear != (pass == 1)) {
                    continue;
                }
                list.append(b2j(joint));
                m_jointIndices[joint] = i++;
            }
        }
    }
    return value;
}

Json::Value Sarnex::b2j(b2Body* body) {
    Json::Value value(Json::objectValue);
    const std::string name = getBodyName(body);
    if (!name.empty()) {
        value["name"] = name;
    }
    static const char* const typeComments[] = {"//static", "//kinematic", "//dynamic"};
    const int type = int(body->GetType());
    Json::Value& typeValue = value["type"];
    typeValue = type;
    if (type >= 0 && type <= 2) {
        typeValue.setComment(std::string(typeComments[type]), Json::commentAfterOnSameLine);
    }

    vecToJson("position", body->GetPosition(), value);
    floatToJson("angle", body->GetAngle(), value);
    vecToJson("linearVelocity", body->GetLinearVelocity(), value);
    floatToJson("angularVelocity", body->GetAngularVelocity(), value);
    if (body->GetLinearDamping() != 0.0f) {
        floatToJson("linearDamping", body->GetLinearDamping(), value);
    }
    if (body->GetAngularDamping() != 0.0f) {
        floatToJson("angularDamping", body->GetAngularDamping(), value);
    }
    if (body->GetGravityScale() != 1.0f) {
        floatToJson("gravityScale", body->GetGravityScale(), value);
    }
    if (body->IsBullet()) {
        value["bullet"] = true;
    }
    if (!body->IsSleepingAllowed()) {
        value["allowSleep"] = false;
    }
    if (body->IsAwake()) {
        value["awake"] = true;
    }
    if (!body->IsEnabled()) {
        value["active"] = false;
    }
    if (body->IsFixedRotation()) {
        value["fixedRotation"] = true;
    }

    b2MassData massData;
    body->GetMassData(&massData);
    if (massData.mass != 0.0f) {
        floatToJson("massData-mass", massData.mass, value);
    }
    if (massData.center.x != 0.0f || massData.center.y != 0.0f) {
        vecToJson("massData-center", massData.center, value);
    }
    if (massData.I != 0.0f) {
        floatToJson("massData-I", massData.I, value);
    }

    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
        value["fixture"].append(b2j(fixture));
    }
    return value;
}

Json::Value Sarnex::b2j(b2Fixture* fixture) {
    Json::Value value(Json::objectValue);
    const std::string name = getFixtureName(fixture);
    if (!name.empty()) {
        value["name"] = name;
    }
    if (fixture->GetRestitution() != 0.0f) {
        floatToJson("restitution", fixture->GetRestitution(), value);
    }
    if (fixture->GetFriction() != 0.0f) {
        floatToJson("friction", fixture->GetFriction(), value);
    }
    if (fixture->GetDensity() != 0.0f) {
        floatToJson("density", fixture->GetDensity(), value);
    }
    if (fixture->IsSensor()) {
        value["sensor"] = true;
    }
    const b2Filter& filter = fixture->GetFilterData();
    if (filter.categoryBits != 0x0001) {
        value["filter-categoryBits"] = int(filter.categoryBits);
    }
    if (filter.maskBits != 0xFFFF) {
        value["filter-maskBits"] = int(filter.maskBits);
    }
    if (filter.groupIndex != 0) {
        value["filter-groupIndex"] = int(filter.groupIndex);
    }

    const b2Shape* shape = fixture->GetShape();
    switch (shape->GetType()) {
        case b2Shape::e_circle: {
            const b2CircleShape* circle = static_cast<const b2CircleShape*>(shape);
            Json::Value& s = value["circle"];
            floatToJson("radius", circle->m_radius, s);
            vecToJson("center", circle->m_p, s);
            break;
        }
        case b2Shape::e_edge: {
            // A one-sided edge is what the older interface called an edge
            // with both ghost vertices.
            const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(shape);
            Json::Value& s = value["edge"];
            vecToJson("vertex1", edge->m_vertex1, s);
            vecToJson("vertex2", edge->m_vertex2, s);
            if (edge->m_oneSided) {
                s["hasVertex0"] = true;
                s["hasVertex3"] = true;
                vecToJson("vertex0", edge->m_vertex0, s);
                vecToJson("vertex3", edge->m_vertex3, s);
            }
            break;
        }
        case b2Shape::e_polygon: {
            const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
            Json::Value& s = value["polygon"];
            for (int i = 0; i < polygon->m_count; ++i) {
                vecToJson("vertices", polygon->m_vertices[i], s, i);
            }
            break;
        }
        case b2Shape::e_chain: {
            // Every chain of this library has both ghost vertices.
            const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
            Json::Value& s = value["chain"];
            for (int i = 0; i < chain->m_count; ++i) {
                vecToJson("vertices", chain->m_vertices[i], s, i);
            }
            s["hasPrevVertex"] = true;
            s["hasNextVertex"] = true;
            vecToJson("prevVertex", chain->m_prevVertex, s);
            vecToJson("nextVertex", chain->m_nextVertex, s);
            break;
        }
        default:
            std::cout << "Unknown shape type : " << int(shape->GetType()) << std::endl;
            break;
    }
    return value;
}

Json::Value Sarnex::b2j(b2Joint* joint) {
    Json::Value value(Json::objectValue);
    b2Body* bodyA = joint->GetBodyA();
    b2Body* bodyB = joint->GetBodyB();
    value["bodyA"] = lookupBodyIndex(bodyA);
    value["bodyB"] = lookupBodyIndex(bodyB);
    if (joint->GetCollideConnected()) {
        value["collideConnected"] = true;
    }
    const std::string name = getJointName(joint);
    if (!name.empty()) {
        value["name"] = name;
    }

    // The joints that keep their anchors in body coordinates give them
    // directly, bit for bit.
    auto anchors = [&](const b2Vec2& localA, const b2Vec2& localB) {
        vecToJson("anchorA", localA, value);
        vecToJson("anchorB", localB, value);
    };

    switch (joint->GetType()) {
        case e_revoluteJoint: {
            const b2RevoluteJoint* j = static_cast<const b2RevoluteJoint*>(joint);
            value["type"] = "revolute";
            anchors(j->GetLocalAnchorA(), j->GetLocalAnchorB());
            floatToJson("refAngle", j->GetReferenceAngle(), value);
            floatToJson("jointSpeed", j->GetJointSpeed(), value);
            value["enableLimit"] = j->IsLimitEnabled();
            floatToJson("lowerLimit", j->GetLowerLimit(), value);
            floatToJson("upperLimit", j->GetUpperLimit(), value);
            value["enableMotor"] = j->IsMotorEnabled();
            floatToJson("motorSpeed", j->GetMotorSpeed(), value);
            floatToJson("maxMotorTorque", j->GetMaxMotorTorque(), value);
            break;
        }
        case e_prismaticJoint: {
            const b2PrismaticJoint* j = static_cast<const b2PrismaticJoint*>(joint);
            value["type"] = "prismatic";
            anchors(j->GetLocalAnchorA(), j->GetLocalAnchorB());
            vecToJson("localAxisA", j->GetLocalAxisA(), value);
            floatToJson("refAngle", j->GetReferenceAngle(), value);
            value["enableLimit"] = j->IsLimitEnabled();
            floatToJson("lowerLimit", j->GetLowerLimit(), value);
            floatToJson("upperLimit", j->GetUpperLimit(), value);
            value["enableMotor"] = j->IsMotorEnabled();
            floatToJson("maxMotorForce", j->GetMaxMotorForce(), value);
            floatToJson("motorSpeed", j->GetMotorSpeed(), value);
            break;
        }
        case e_distanceJoint: {
            const b2DistanceJoint* j = static_cast<const b2DistanceJoint*>(joint);
            anchors(j->GetLocalAnchorA(), j->GetLocalAnchorB());
            if (isRopeJoint(j)) {
                value["type"] = "rope";
                floatToJson("maxLength", j->GetMaxLength(), value);
                break;
            }
            value["type"] = "distance";
            floatToJson("length", j->GetLength(), value);
            // A joint held at one length is rigid whatever its stiffness.
            SpringFrequency spring;
            if (j->GetMinLength() < j->GetMaxLength()) {
                spring = linearFrequencyExact(j->GetStiffness(), j->GetDamping(), bodyA, bodyB);
            }
            floatToJson("frequency", spring.frequencyHz, value);
            floatToJson("dampingRatio", spring.dampingRatio, value);
            break;
        }
        case e_pulleyJoint: {
            const b2PulleyJoint* j = static_cast<const b2PulleyJoint*>(joint);
            value["type"] = "pulley";
            vecToJson("groundAnchorA", j->GetGroundAnchorA(), value);
            vecToJson("groundAnchorB", j->GetGroundAnchorB(), value);
            anchors(bodyA->GetLocalPoint(j->GetAnchorA()), bodyB->GetLocalPoint(j->GetAnchorB()));
            floatToJson("lengthA", j->GetCurrentLengthA(), value);
            floatToJson("lengthB", j->GetCurrentLengthB(), value);
            floatToJson("ratio", j->GetRatio(), value);
            break;
        }
        case e_mouseJoint: {
            const b2MouseJoint* j = static_cast<const b2MouseJoint*>(joint);
            value["type"] = "mouse";
            vecToJson("target", j->GetTarget(), value);
            vecToJson("anchorB", j->GetAnchorB(), value);
            floatToJson("maxForce", j->GetMaxForce(), value);
            const SpringFrequency spring =
                linearFrequencyExact(j->GetStiffness(), j->GetDamping(), bodyA, bodyB);
            floatToJson("frequency", spring.frequencyHz, value);
            floatToJson("dampingRatio", spring.dampingRatio, value);
            break;
        }
        case e_gearJoint: {
            b2GearJoint* j = static_cast<b2GearJoint*>(joint);
            value["type"] = "gear";
            value["joint1"] = lookupJointIndex(j->GetJoint1());
            value["joint2"] = lookupJointIndex(j->GetJoint2());
            value["ratio"] = double(j->GetRatio());
            break;
        }
        case e_wheelJoint: {
            const b2WheelJoint* j = static_cast<const b2WheelJoint*>(joint);
            value["type"] = "wheel";
            anchors(j->GetLocalAnchorA(), j->GetLocalAnchorB());
            vecToJson("localAxisA", j->GetLocalAxisA(), value);
            value["enableMotor"] = j->IsMotorEnabled();
            floatToJson("motorSpeed", j->GetMotorSpeed(), value);
            floatToJson("maxMotorTorque", j->GetMaxMotorTorque(), value);
            const SpringFrequency spring =
                linearFrequencyExact(j->GetStiffness(), j->GetDamping(), bodyA, bodyB);
            floatToJson("springFrequency", spring.frequencyHz, value);
            floatToJson("springDampingRatio", spring.dampingRatio, value);
            break;
        }
        case e_weldJoint: {
            const b2WeldJoint* j = static_cast<const b2WeldJoint*>(joint);
            value["type"] = "weld";
            anchors(j->GetLocalAnchorA(), j->GetLocalAnchorB());
            floatToJson("refAngle", j->GetReferenceAngle(), value);
            break;
        }
        case e_frictionJoint: {
            const b2FrictionJoint* j = static_cast<const b2FrictionJoint*>(joint);
            value["type"] = "friction";
            anchors(j->GetLocalAnchorA(), j->GetLocalAnchorB());
            floatToJson("maxForce", j->GetMaxForce(), value);
            floatToJson("maxTorque", j->GetMaxTorque(), value);
            break;
        }
        default:
            std::cout << "Unknown joint type not stored in snapshot : " << int(joint->GetType()) << std::endl;
            break;
    }
    return value;
}

// ---- reader ---------------------------------------------------------------

b2World* Sarnex::readFromFile(const char* filename) {
    m_readProblems.clear();
    if (!filename) {
        return nullptr;
    }
    std::ifstream in(filename);
    if (!in.is_open()) {
        std::cout << "Could not open file " << filename << " for reading\n";
        return nullptr;
    }
    // jsoncpp's stream overload parses a copy it frees before returning, and
    // its error messages then count lines in freed memory: keep the text
    // alive here until the messages are made.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json::Value root;
    Json::Reader reader;
    bool parsed = false;
    std::string errors;
    try {
        parsed = reader.parse(text.data(), text.data() + text.size(), root, true);
        errors = reader.getFormattedErrorMessages();
    } catch (const std::exception& e) {
        // jsoncpp throws instead of reporting when nesting is too deep.
        errors = std::string(e.what()) + "\n";
    }
    if (!parsed) {
        std::cout << "Failed to parse " << filename << std::endl << errors;
        return nullptr;
    }
    in.close();
    return j2b2World(std::move(root));
}

b2World* Sarnex::readFromString(std::string str) {
    m_readProblems.clear();
    Json::Value root;
    Json::Reader reader;
    bool parsed = false;
    std::string errors;
    try {
        parsed = reader.parse(str, root, true);
        errors = reader.getFormattedErrorMessages();
    } catch (const std::exception& e) {
        errors = std::string(e.what()) + "\n";
    }
    if (!parsed) {
        std::cout << "Failed to parse string\n" << errors;
        return nullptr;
    }
    return j2b2World(std::move(root));
}

b2World* Sarnex::j2b2World(Json::Value worldValue) {
    m_readBodies.clear();
    m_readJoints.clear();
    m_readProblems.clear();

    static const Json::Value emptyObject(Json::objectValue);
    const Json::Value* root = &worldValue;
    if (!worldValue.isObject()) {
        addReadProblem("", "the root is not an object");
        std::cout << "Ignored the document: its root is not an object" << std::endl;
        root = &emptyObject;
    }

    // The world itself cannot be skipped; a bad value falls back to its
    // default.
    auto worldFlag = [&](const char* key) {
        Fields f(*root);
        const bool v = f.flag(key, false);
        if (!f.ok()) {
            addReadProblem("", f.why());
            std::cout << "Ignored a value of the world: " << f.why() << std::endl;
        }
        return v;
    };
    Fields g(*root);
    b2Vec2 gravity = g.vector("gravity");
    if (!g.ok()) {
        addReadProblem("", g.why());
        std::cout << "Ignored a value of the world: " << g.why() << std::endl;
        gravity.SetZero();
    }

    b2World* world = new b2World(gravity);
    world->SetAllowSleeping(worldFlag("allowSleep"));
    world->SetAutoClearForces(worldFlag("autoClearForces"));
    world->SetWarmStarting(worldFlag("warmStarting"));
    world->SetContinuousPhysics(worldFlag("continuousPhysics"));
    world->SetSubStepping(worldFlag("subStepping"));

    bool noted = false;
    if (!world->GetAutoClearForces()) {
        std::cout << "Note: world is not set to auto clear forces.\n";
        noted = true;
    }
    if (world->GetWarmStarting()) {
        std::cout << "Note: world is set to use warm starting.\n";
        noted = true;
    }
    if (world->GetContinuousPhysics()) {
        std::cout << "Note: world is set to use continuous physics.\n";
        noted = true;
    }
    if (world->GetSubStepping()) {
        std::cout << "Note: world is set to use sub stepping.\n";
        noted = true;
    }
    if (noted) {
        std::cout << "Recreated behaviour may differ from original.\n";
    }

    auto worldArray = [&](const char* key) -> const Json::Value* {
        Fields f(*root);
        const Json::Value* list = f.array(key);
        if (!f.ok()) {
            addReadProblem("", f.why());
            std::cout << "Ignored a value of the world: " << f.why() << std::endl;
        }
        return list;
    };

    if (const Json::Value* bodies = worldArray("body")) {
        for (Json::ArrayIndex i = 0; i < bodies->size() && !(*bodies)[i].isNull(); ++i) {
            m_readBodies.push_back(readBody(world, (*bodies)[i], int(i)));
        }
        noteHiddenElements(*bodies, "body");
    }
    if (const Json::Value* joints = worldArray("joint")) {
        // Gear joints refer to other joints, so they come after all others.
        for (int pass = 0; pass < 2; ++pass) {
            for (Json::ArrayIndex i = 0; i < joints->size() && !(*joints)[i].isNull(); ++i) {
                const Json::Value& element = (*joints)[i];
                if (isGearElement(element) == (pass == 1)) {
                    m_readJoints.push_back(readJoint(world, element, int(i)));
                }
            }
        }
        noteHiddenElements(*joints, "joint");
    }
    return world;
}

b2Body* Sarnex::j2b2Body(b2World* world, Json::Value bodyValue) {
    if (!world) {
        return nullptr;
    }
    return readBody(world, bodyValue, int(m_readBodies.size()));
}

b2Body* Sarnex::readBody(b2World* world, const Json::Value& value, int index) {
    if (!value.isObject()) {
        addReadProblem(elementPath("body", index), "it is not an object");
        std::cout << "Skipped body " << index << ": it is not an object" << std::endl;
        return nullptr;
    }
    Fields f(value);
    b2BodyDef def;
    const int type = f.integer("type", 0);
    def.position = f.vector("position");
    def.angle = f.number("angle");
    def.linearVelocity = f.vector("linearVelocity");
    def.angularVelocity = f.number("angularVelocity");
    def.linearDamping = f.nonNegative("linearDamping");
    def.angularDamping = f.nonNegative("angularDamping");
    def.gravityScale = f.number("gravityScale", 1.0f);
    def.allowSleep = f.flag("allowSleep", true);
    def.awake = f.flag("awake", false);
    def.fixedRotation = f.flag("fixedRotation", false);
    def.bullet = f.flag("bullet", false);
    def.enabled = f.flag("active", true);
    const std::string name = f.text("name");
    const Json::Value* fixtures = f.array("fixture");
    if (f.ok() && (type < 0 || type > 2)) {
        f.problem("\"type\" is " + std::to_string(type) + ", not 0, 1 or 2");
    }
    if (!f.ok()) {
        addReadProblem(elementPath("body", index), f.why());
        std::cout << "Skipped body " << index << ": " << f.why() << std::endl;
        return nullptr;
    }
    def.type = b2BodyType(type);

    b2Body* body = world->CreateBody(&def);
    if (!name.empty()) {
        setBodyName(body, name.c_str());
    }

    // Fixtures are created without density, which spares the library a
    // mass update per fixture; the densities are set afterwards and the
    // mass comes from the file's mass data in one step.
    if (fixtures) {
        for (Json::ArrayIndex i = 0; i < fixtures->size() && !(*fixtures)[i].isNull(); ++i) {
            readFixture(body, (*fixtures)[i], index, int(i), true);
        }
        noteHiddenElements(*fixtures, elementPath("body", index) + ".fixture");
    }

    Fields m(value);
    b2MassData massData;
    massData.mass = m.number("massData-mass");
    massData.center = m.vector("massData-center");
    massData.I = m.number("massData-I");
    std::string why;
    if (!m.ok()) {
        why = m.why();
    }
    if (why.empty() && massDataUsable(body, massData, &why)) {
        body->SetMassData(&massData);
    } else {
        addReadProblem(elementPath("body", index), "mass data skipped: " + why);
        std::cout << "Skipped mass data of body " << index << ": " << why << std::endl;
        if (fixtureMassUsable(body, nullptr, &why)) {
            body->ResetMassData();
        } else {
            addReadProblem(elementPath("body", index), "gets mass 1: " + why);
            std::cout << "Body " << index << " gets mass 1: " << why << std::endl;
            b2MassData unit = {0.0f, b2Vec2(0.0f, 0.0f), 0.0f};
            body->SetMassData(&unit);
        }
    }

    // Moving the centre of mass changed the body's velocity; the file holds
    // the velocity of the centre of mass. Setting it would wake a sleeping
    // body, whose velocity is zero anyway.
    if (body->GetType() == b2_dynamicBody && body->IsAwake() &&
        body->GetLinearVelocity() != def.linearVelocity) {
        body->SetLinearVelocity(def.linearVelocity);
    }
    return body;
}

b2Fixture* Sarnex::j2b2Fixture(b2Body* body, Json::Value fixtureValue) {
    if (!body || fixtureValue.isNull()) {
        return nullptr;
    }
    int fixtureIndex = 0;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        ++fixtureIndex;
    }
    int bodyIndex = -1;
    for (size_t i = 0; i < m_readBodies.size(); ++i) {
        if (m_readBodies[i] == body) {
            bodyIndex = int(i);
        }
    }
    return readFixture(body, fixtureValue, bodyIndex, fixtureIndex, false);
}

b2Fixture* Sarnex::readFixture(b2Body* body, const Json::Value& value, int bodyIndex, int index,
                               bool deferMass) {
    auto skip = [&](const std::string& why) -> b2Fixture* {
        addReadProblem(elementPath("body", bodyIndex) + "." + elementPath("fixture", index), why);
        std::cout << "Skipped fixture " << index << " of body " << bodyIndex << ": " << why << std::endl;
        return nullptr;
    };
    if (!value.isObject()) {
        return skip("it is not an object");
    }
    Fields f(value);
    b2FixtureDef def;
    def.restitution = f.number("restitution");
    def.friction = f.nonNegative("friction");
    const float density = f.nonNegative("density");
    def.isSensor = f.flag("sensor", false);
    def.filter.categoryBits = f.bits16("filter-categoryBits", 0x0001);
    def.filter.maskBits = f.bits16("filter-maskBits", 0xFFFF);
    def.filter.groupIndex = signed16(f.bits16("filter-groupIndex", 0));

    const char* shapeKey = nullptr;
    const Json::Value* shapeValue = nullptr;
    for (const char* key : kShapeKeys) {
        shapeValue = present(value, key);
        if (shapeValue) {
            shapeKey = key;
            break;
        }
    }
    if (!shapeKey) {
        addReadProblem(elementPath("body", bodyIndex) + "." + elementPath("fixture", index),
                       "no shape key (\"circle\", \"edge\", \"loop\", \"chain\" or \"polygon\")");
        return nullptr;
    }
    if (!f.ok()) {
        return skip(f.why());
    }
    if (!shapeValue->isObject()) {
        return skip(std::string("\"") + shapeKey + "\" is not an object");
    }

    Fields s(*shapeValue);
    b2CircleShape circle;
    b2EdgeShape edge;
    b2ChainShape chain;
    b2PolygonShape polygon;
    std::vector<b2Vec2> vertices;
    std::string why;
    const std::string what = shapeKey;
    if (what == "circle") {
        circle.m_radius = s.nonNegative("radius");
        circle.m_p = s.vector("center");
        def.shape = &circle;
    } else if (what == "edge") {
        const b2Vec2 v1 = s.vector("vertex1");
        const b2Vec2 v2 = s.vector("vertex2");
        const bool has0 = s.flag("hasVertex0", false);
        const bool has3 = s.flag("hasVertex3", false);
        const b2Vec2 v0 = has0 ? s.vector("vertex0") : b2Vec2(0.0f, 0.0f);
        const b2Vec2 v3 = has3 ? s.vector("vertex3") : b2Vec2(0.0f, 0.0f);
        setEdge23(edge, v1, v2, has0, v0, has3, v3);
        def.shape = &edge;
    } else if (what == "loop") {
        s.vertices("vertices", &vertices);
        if (s.ok() && !chainVerticesUsable(vertices.data(), int(vertices.size()), true, &why)) {
            s.problem(why);
        }
        if (s.ok()) {
            chain.CreateLoop(vertices.data(), int(vertices.size()));
        }
        def.shape = &chain;
    } else if (what == "chain") {
        s.vertices("vertices", &vertices);
        const bool hasPrev = s.flag("hasPrevVertex", false);
        const bool hasNext = s.flag("hasNextVertex", false);
        const b2Vec2 prev = hasPrev ? s.vector("prevVertex") : b2Vec2(0.0f, 0.0f);
        const b2Vec2 next = hasNext ? s.vector("nextVertex") : b2Vec2(0.0f, 0.0f);
        if (s.ok() && !chainVerticesUsable(vertices.data(), int(vertices.size()), false, &why)) {
            s.problem(why);
        }
        if (s.ok()) {
            // A missing ghost vertex continues the end segment straight on.
            createChain23(chain, vertices.data(), int(vertices.size()), hasPrev ? &prev : nullptr,
                          hasNext ? &next : nullptr);
        }
        def.shape = &chain;
    } else {
        s.vertices("vertices", &vertices);
        if (s.ok() && !polygonVerticesUsable(vertices.data(), int(vertices.size()), &why)) {
            s.problem(why);
        }
        if (s.ok()) {
            polygon.Set(vertices.data(), int(vertices.size()));
        }
        def.shape = &polygon;
    }
    if (!s.ok()) {
        return skip("\"" + what + "\": " + s.why());
    }
    const std::string name = f.text("name");
    if (!f.ok()) {
        return skip(f.why());
    }

    b2Fixture* fixture = nullptr;
    if (deferMass || density == 0.0f) {
        def.density = 0.0f;
        fixture = body->CreateFixture(&def);
        fixture->SetDensity(density);
    } else {
        b2MassData added;
        def.shape->ComputeMass(&added, density);
        if (!fixtureMassUsable(body, &added, &why)) {
            return skip(why);
        }
        def.density = density;
        fixture = body->CreateFixture(&def);
    }
    if (!name.empty()) {
        setFixtureName(fixture, name.c_str());
    }
    return fixture;
}

b2Joint* Sarnex::j2b2Joint(b2World* world, Json::Value jointValue) {
    if (!world) {
        return nullptr;
    }
    return readJoint(world, jointValue, int(m_readJoints.size()));
}

b2Joint* Sarnex::readJoint(b2World* world, const Json::Value& value, int index) {
    auto skip = [&](const std::string& why) -> b2Joint* {
        addReadProblem(elementPath("joint", index), why);
        std::cout << "Skipped joint " << index << ": " << why << std::endl;
        return nullptr;
    };
    if (!value.isObject()) {
        return skip("it is not an object");
    }
    Fields f(value);
    int64_t indexA = 0;
    int64_t indexB = 0;
    f.wideInteger("bodyA", &indexA);
    f.wideInteger("bodyB", &indexB);
    const std::string type = f.text("type");
    if (!f.ok()) {
        return skip(f.why());
    }
    // Indices outside the body list (negative ones included) and unknown
    // type words create no joint, silently.
    const int64_t bodyCount = int64_t(m_readBodies.size());
    if (indexA < 0 || indexA >= bodyCount || indexB < 0 || indexB >= bodyCount) {
        const bool badA = indexA < 0 || indexA >= bodyCount;
        addReadProblem(elementPath("joint", index), std::string(badA ? "\"bodyA\" (" : "\"bodyB\" (") +
                                                        std::to_string(badA ? indexA : indexB) +
                                                        ") is not the index of a body");
        return nullptr;
    }
    static const char* const kTypes[] = {"revolute", "prismatic", "distance", "pulley",   "mouse",
                                         "gear",     "wheel",     "weld",     "friction", "rope"};
    bool known = false;
    for (const char* word : kTypes) {
        known = known || type == word;
    }
    if (!known) {
        addReadProblem(elementPath("joint", index), type.empty()
                                                        ? std::string("no \"type\"")
                                                        : "\"type\" \"" + type + "\" is not a joint type");
        return nullptr;
    }
    b2Body* bodyA = m_readBodies[size_t(indexA)];
    b2Body* bodyB = m_readBodies[size_t(indexB)];
    if (!bodyA || !bodyB) {
        return skip("body " + std::to_string(bodyA ? indexB : indexA) + " was not created");
    }
    if (bodyA == bodyB) {
        return skip("both ends are body " + std::to_string(indexA));
    }
    const bool collideConnected = f.flag("collideConnected", false);

    b2RevoluteJointDef revolute;
    b2PrismaticJointDef prismatic;
    b2DistanceJointDef distance;
    b2PulleyJointDef pulley;
    b2MouseJointDef mouse;
    b2GearJointDef gear;
    b2WheelJointDef wheel;
    b2WeldJointDef weld;
    b2FrictionJointDef friction;
    b2JointDef* def = nullptr;
    b2Vec2 mouseTarget(0.0f, 0.0f);
    // The spring conversions need the bodies of the definition.
    auto bodies = [&](b2JointDef& d) {
        d.bodyA = bodyA;
        d.bodyB = bodyB;
        d.collideConnected = collideConnected;
        def = &d;
    };

    if (type == "revolute") {
        bodies(revolute);
        revolute.localAnchorA = f.vector("anchorA");
        revolute.localAnchorB = f.vector("anchorB");
        revolute.referenceAngle = f.number("refAngle");
        revolute.enableLimit = f.flag("enableLimit", false);
        revolute.lowerAngle = f.number("lowerLimit");
        revolute.upperAngle = f.number("upperLimit");
        revolute.enableMotor = f.flag("enableMotor", false);
        revolute.motorSpeed = f.number("motorSpeed");
        revolute.maxMotorTorque = f.number("maxMotorTorque");
    } else if (type == "prismatic") {
        bodies(prismatic);
        prismatic.localAnchorA = f.vector("anchorA");
        prismatic.localAnchorB = f.vector("anchorB");
        prismatic.localAxisA = present(value, "localAxisA") ? f.vector("localAxisA") : f.vector("localAxis1");
        prismatic.referenceAngle = f.number("refAngle");
        prismatic.enableLimit = f.flag("enableLimit", false);
        prismatic.lowerTranslation = f.number("lowerLimit");
        prismatic.upperTranslation = f.number("upperLimit");
        prismatic.enableMotor = f.flag("enableMotor", false);
        prismatic.maxMotorForce = f.number("maxMotorForce");
        prismatic.motorSpeed = f.number("motorSpeed");
        if (f.ok() && prismatic.lowerTranslation > prismatic.upperTranslation) {
            f.problem("\"lowerLimit\" is above \"upperLimit\"");
        }
    } else if (type == "distance") {
        bodies(distance);
        distance.localAnchorA = f.vector("anchorA");
        distance.localAnchorB = f.vector("anchorB");
        const float length = f.number("length");
        const float frequency = f.number("frequency");
        const float ratio = f.number("dampingRatio");
        setDistanceJoint23(distance, length, frequency, ratio);
        if (f.ok() && (!isFinite(distance.stiffness) || !isFinite(distance.damping))) {
            f.problem("spring is out of range");
        }
    } else if (type == "rope") {
        bodies(distance);
        distance.localAnchorA = f.vector("anchorA");
        distance.localAnchorB = f.vector("anchorB");
        setRopeJoint(distance, f.number("maxLength"));
    } else if (type == "pulley") {
        bodies(pulley);
        pulley.groundAnchorA = f.vector("groundAnchorA");
        pulley.groundAnchorB = f.vector("groundAnchorB");
        pulley.localAnchorA = f.vector("anchorA");
        pulley.localAnchorB = f.vector("anchorB");
        pulley.lengthA = f.number("lengthA");
        pulley.lengthB = f.number("lengthB");
        pulley.ratio = f.number("ratio");
        if (f.ok() && pulley.ratio == 0.0f) {
            f.problem("\"ratio\" is 0");
        }
    } else if (type == "mouse") {
        bodies(mouse);
        mouseTarget = f.vector("target");
        mouse.target = f.vector("anchorB");
        mouse.maxForce = f.number("maxForce");
        const float frequency = f.number("frequency");
        const float ratio = f.number("dampingRatio");
        setMouseJointSpring(mouse, frequency, ratio);
        if (f.ok() && (!isFinite(mouse.stiffness) || !isFinite(mouse.damping))) {
            f.problem("spring is out of range");
        }
    } else if (type == "gear") {
        bodies(gear);
        b2Joint* joined[2] = {nullptr, nullptr};
        const char* keys[2] = {"joint1", "joint2"};
        for (int k = 0; k < 2; ++k) {
            int64_t position = 0;
            f.wideInteger(keys[k], &position);
            if (!f.ok()) {
                break;
            }
            b2Joint* j = position >= 0 && position < int64_t(m_readJoints.size())
                             ? m_readJoints[size_t(position)]
                             : nullptr;
            if (!j || (j->GetType() != e_revoluteJoint && j->GetType() != e_prismaticJoint)) {
                f.problem(std::string("\"") + keys[k] + "\" (" + std::to_string(position) +
                          ") names no created revolute or prismatic joint");
                break;
            }
            if (j->GetBodyB()->GetType() != b2_dynamicBody) {
                f.problem(std::string("\"") + keys[k] + "\" joins a body B that is not dynamic");
                break;
            }
            joined[k] = j;
        }
        // The library moves body B of each joined joint; those are the
        // gear's own two bodies and must differ.
        if (f.ok() && joined[0]->GetBodyB() == joined[1]->GetBodyB()) {
            f.problem("\"joint1\" and \"joint2\" move the same body");
        }
        gear.joint1 = joined[0];
        gear.joint2 = joined[1];
        gear.ratio = f.number("ratio", 0.0f);
    } else if (type == "wheel") {
        bodies(wheel);
        wheel.localAnchorA = f.vector("anchorA");
        wheel.localAnchorB = f.vector("anchorB");
        wheel.localAxisA = f.vector("localAxisA");
        wheel.enableMotor = f.flag("enableMotor", false);
        wheel.motorSpeed = f.number("motorSpeed");
        wheel.maxMotorTorque = f.number("maxMotorTorque");
        const float frequency = f.number("springFrequency");
        const float ratio = f.number("springDampingRatio");
        setWheelJointSpring(wheel, frequency, ratio);
        if (f.ok() && (!isFinite(wheel.stiffness) || !isFinite(wheel.damping))) {
            f.problem("spring is out of range");
        }
    } else if (type == "weld") {
        bodies(weld);
        weld.localAnchorA = f.vector("anchorA");
        weld.localAnchorB = f.vector("anchorB");
        weld.referenceAngle = 0.0f;
    } else {
        bodies(friction);
        friction.localAnchorA = f.vector("anchorA");
        friction.localAnchorB = f.vector("anchorB");
        friction.maxForce = f.number("maxForce");
        friction.maxTorque = f.number("maxTorque");
    }
    const std::string name = f.text("name");
    if (!f.ok()) {
        return skip("\"" + type + "\": " + f.why());
    }

    b2Joint* joint = world->CreateJoint(def);
    if (type == "mouse") {
        static_cast<b2MouseJoint*>(joint)->SetTarget(mouseTarget);
    }
    if (!name.empty()) {
        setJointName(joint, name.c_str());
    }
    return joint;
}

float Sarnex::jsonToFloat(const char* name, Json::Value& value, float defaultValue) {
    const Json::Value* v = present(value, name);
    if (!v) {
        return defaultValue;
    }
    float f = defaultValue;
    return numberValue(*v, &f) ? f : defaultValue;
}

b2Vec2 Sarnex::jsonToVec(const char* name, Json::Value& value, int index, b2Vec2 defaultValue) {
    const Json::Value* v = member(value, name);
    if (!v) {
        return defaultValue;
    }
    if (index < 0) {
        if (v->type() == Json::intValue || v->type() == Json::uintValue) {
            return b2Vec2(0.0f, 0.0f);
        }
        Json::Value copy = *v;
        return b2Vec2(jsonToFloat("x", copy, 0.0f), jsonToFloat("y", copy, 0.0f));
    }
    b2Vec2 result(0.0f, 0.0f);
    float* c[2] = {&result.x, &result.y};
    const char* keys[2] = {"x", "y"};
    for (int k = 0; k < 2; ++k) {
        const Json::Value* list = present(*v, keys[k]);
        if (list && list->isArray() && Json::ArrayIndex(index) < list->size()) {
            const Json::Value& e = (*list)[Json::ArrayIndex(index)];
            if (!e.isNull() && !numberValue(e, c[k])) {
                *c[k] = 0.0f;
            }
        }
    }
    return result;
}

float Sarnex::hexToFloat(std::string str) {
    float f = 0.0f;
    return decodeHex(str, &f) ? f : 0.0f;
}

// Problems of a read are kept beside the messages, for callers that report
// them themselves.
void Sarnex::addReadProblem(const std::string& path, const std::string& reason) {
    m_readProblems.push_back(ReadProblem{path, reason});
}

// The reader stops at the first null element of an array; what follows it
// is lost.
void Sarnex::noteHiddenElements(const Json::Value& list, const std::string& key) {
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        if (list[i].isNull()) {
            const Json::ArrayIndex after = list.size() - i - 1;
            if (after > 0) {
                addReadProblem(key + "[" + std::to_string(i) + "]",
                               "null, so the " + std::to_string(after) +
                                   (after == 1 ? " element after it is" : " elements after it are") +
                                   " not read");
            }
            return;
        }
    }
}

// ---- name registry --------------------------------------------------------

void Sarnex::setBodyName(b2Body* body, const char* name) {
    m_bodyNames[body] = name ? name : "";
}

void Sarnex::setFixtureName(b2Fixture* fixture, const char* name) {
    m_fixtureNames[fixture] = name ? name : "";
}

void Sarnex::setJointName(b2Joint* joint, const char* name) {
    m_jointNames[joint] = name ? name : "";
}

namespace {

template <typename T>
std::string nameOf(const std::map<T*, std::string>& names, T* object) {
    auto it = names.find(object);
    return it == names.end() ? std::string() : it->second;
}

template <typename T>
T* firstNamed(const std::map<T*, std::string>& names, const std::string& name) {
    for (const auto& entry : names) {
        if (entry.second == name) {
            return entry.first;
        }
    }
    return nullptr;
}

template <typename T>
int allNamed(const std::map<T*, std::string>& names, const std::string& name, std::vector<T*>& out) {
    for (const auto& entry : names) {
        if (entry.second == name) {
            out.push_back(entry.first);
        }
    }
    return int(out.size());
}

}  // namespace

std::string Sarnex::getBodyName(b2Body* body) {
    return nameOf(m_bodyNames, body);
}

std::string Sarnex::getFixtureName(b2Fixture* fixture) {
    return nameOf(m_fixtureNames, fixture);
}

std::string Sarnex::getJointName(b2Joint* joint) {
    return nameOf(m_jointNames, joint);
}

b2Body* Sarnex::getBodyByName(std::string name) {
    return firstNamed(m_bodyNames, name);
}

b2Fixture* Sarnex::getFixtureByName(std::string name) {
    return firstNamed(m_fixtureNames, name);
}

b2Joint* Sarnex::getJointByName(std::string name) {
    return firstNamed(m_jointNames, name);
}

int Sarnex::getBodiesByName(std::string name, std::vector<b2Body*>& bodies) {
    return allNamed(m_bodyNames, name, bodies);
}

int Sarnex::getFixturesByName(std::string name, std::vector<b2Fixture*>& fixtures) {
    return allNamed(m_fixtureNames, name, fixtures);
}

int Sarnex::getJointsByName(std::string name, std::vector<b2Joint*>& joints) {
    return allNamed(m_jointNames, name, joints);
}

int Sarnex::lookupBodyIndex(b2Body* body) {
    auto it = m_bodyIndices.find(body);
    return it == m_bodyIndices.end() ? 0 : it->second;
}

int Sarnex::lookupJointIndex(b2Joint* joint) {
    auto it = m_jointIndices.find(joint);
    return it == m_jointIndices.end() ? 0 : it->second;
}

// Sarnex, the writer: a live world to the scene file document.
#include "scenefile/Sarnex.h"

#include "b2compat/B2Compat.h"
#include "scenefile/ReadBack.h"
#include "scenefile/SafeFile.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include <sys/mman.h>

// jsoncpp 1.9 marks its classic reader and styled writers deprecated; they
// are the ones that produce and accept our layout.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// ---- writer ---------------------------------------------------------------
//
// One description of the document (the describe* members below, keys in
// ascending byte order) feeds two sinks: TreeSink builds the Json::Value
// tree that b2j returns and writeToFile hands to the stream writer;
// TextSink writes the text of Json::StyledWriter directly, without a tree,
// which is what makes writeToString fast.

namespace {

void appendHex(std::string& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    static const char digits[] = "0123456789ABCDEF";
    char text[10];
    text[0] = '"';
    for (int i = 8; i >= 1; --i) {
        text[i] = digits[bits & 0xFu];
        bits >>= 4;
    }
    text[9] = '"';
    out.append(text, 10);
}

// The float rule: 0 and 1 as integers, anything else as hex, or in decimal
// mode as a real number. JSON has no infinities or NaN, so those stay hex.
void appendFloat(std::string& out, float f, bool decimal) {
    if (f == 0.0f) {
        out += '0';
    } else if (f == 1.0f) {
        out += '1';
    } else if (decimal && isFinite(f)) {
        out += Json::valueToString(double(f));
    } else {
        appendHex(out, f);
    }
}

// The vertex list rule: in decimal mode every element a real number, in hex
// mode 0 as an integer and everything else as hex.
void appendVertexElement(std::string& out, float f, bool decimal) {
    if (decimal && isFinite(f)) {
        out += Json::valueToString(double(f));
    } else if (f == 0.0f) {
        out += '0';
    } else {
        appendHex(out, f);
    }
}

std::string quoted(const std::string& text) {
    return Json::valueToQuotedString(text.c_str());  // names hold no NUL bytes
}

Json::Value floatValue(float f, bool decimal) {
    if (f == 0.0f) {
        return Json::Value(0);
    }
    if (f == 1.0f) {
        return Json::Value(1);
    }
    if (decimal && isFinite(f)) {
        return Json::Value(double(f));
    }
    return Json::Value(Sarnex::floatToHex(f));
}

Json::Value vertexElementValue(float f, bool decimal) {
    if (decimal && isFinite(f)) {
        return Json::Value(double(f));
    }
    if (f == 0.0f) {
        return Json::Value(0);
    }
    return Json::Value(Sarnex::floatToHex(f));
}

// Builds the Json::Value tree.
class TreeSink {
public:
    explicit TreeSink(bool decimal) : m_decimal(decimal) {}

    Json::Value take() { return std::move(m_root); }

    void beginObject(const char* key) {
        Json::Value* v = slot(key);
        *v = Json::Value(Json::objectValue);
        m_stack.push_back(v);
    }
    void endObject() { m_stack.pop_back(); }
    void beginArray(const char* key) {
        Json::Value* v = slot(key);
        *v = Json::Value(Json::arrayValue);
        m_stack.push_back(v);
    }
    void endArray() { m_stack.pop_back(); }

    void number(const char* key, float f) { *slot(key) = floatValue(f, m_decimal); }
    void vector(const char* key, const b2Vec2& v) {
        if (v.x == 0.0f && v.y == 0.0f) {
            *slot(key) = 0;
            return;
        }
        Json::Value& o = *slot(key);
        o = Json::Value(Json::objectValue);
        o[Json::StaticString("x")] = floatValue(v.x, m_decimal);
        o[Json::StaticString("y")] = floatValue(v.y, m_decimal);
    }
    void vertices(const char* key, const b2Vec2* v, int count) {
        Json::Value& o = *slot(key);
        o = Json::Value(Json::objectValue);
        Json::Value& xs = o[Json::StaticString("x")];
        Json::Value& ys = o[Json::StaticString("y")];
        xs = Json::Value(Json::arrayValue);
        ys = Json::Value(Json::arrayValue);
        for (int i = 0; i < count; ++i) {
            xs.append(vertexElementValue(v[i].x, m_decimal));
            ys.append(vertexElementValue(v[i].y, m_decimal));
        }
    }
    void integer(const char* key, int i, const char* comment = nullptr) {
        Json::Value& v = *slot(key);
        v = i;
        if (comment) {
            v.setComment(std::string(comment), Json::commentAfterOnSameLine);
        }
    }
    void boolean(const char* key, bool b) { *slot(key) = b; }
    void real(const char* key, double d) { *slot(key) = d; }
    void word(const char* key, const char* w) { *slot(key) = Json::StaticString(w); }
    void text(const char* key, const std::string& s) { *slot(key) = s; }

private:
    // The value under the key of the open object, a new element of the
    // open array, or the root.
    Json::Value* slot(const char* key) {
        if (m_stack.empty()) {
            return &m_root;
        }
        Json::Value& top = *m_stack.back();
        if (top.isArray()) {
            return &top.append(Json::Value());
        }
        return &top[Json::StaticString(key)];
    }

    bool m_decimal;
    Json::Value m_root;
    std::vector<Json::Value*> m_stack;
};

// Writes the text that Json::StyledWriter writes for the same tree: three
// spaces of indent per level, a line per member, arrays of scalars on one
// line while they are short, comments after their value.
class TextSink {
public:
    explicit TextSink(bool decimal) : m_decimal(decimal) {}

    std::string& text() { return m_out; }
    // A large text lands in freshly mapped memory, where the first write to
    // each 4 KiB page costs a page fault; huge pages take a fraction of
    // those. Only a hint: nothing changes where the system declines it.
    void reserve(size_t n) {
        m_out.reserve(n);
#ifdef MADV_HUGEPAGE
        const uintptr_t kHuge = uintptr_t(2) << 20;
        if (m_out.capacity() >= 4 * kHuge) {
            const uintptr_t begin = reinterpret_cast<uintptr_t>(m_out.data());
            const uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
            const uintptr_t last = (begin + m_out.capacity()) & ~(kHuge - 1);
            if (last > first) {
                ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
            }
        }
#endif
    }
    void finish() {
        m_out += '\n';
    }

    void beginObject(const char* key) {
        start(key);
        m_out += '{';
        open(false);
    }
    void endObject() {
        close('}');
    }
    void beginArray(const char* key) {
        start(key);
        m_out += '[';
        open(true);
    }
    void endArray() {
        close(']');
    }

    void number(const char* key, float f) {
        start(key);
        appendFloat(m_out, f, m_decimal);
    }
    void vector(const char* key, const b2Vec2& v) {
        if (v.x == 0.0f && v.y == 0.0f) {
            start(key);
            m_out += '0';
            return;
        }
        beginObject(key);
        number("x", v.x);
        number("y", v.y);
        endObject();
    }
    void vertices(const char* key, const b2Vec2* v, int count) {
        beginObject(key);
        scalars("x", v, count, 0);
        scalars("y", v, count, 1);
        endObject();
    }
    void integer(const char* key, int i, const char* comment = nullptr) {
        start(key);
        m_out += Json::valueToString(Json::LargestInt(i));
        m_levels.back().comment = comment;
    }
    void boolean(const char* key, bool b) {
        start(key);
        m_out += b ? "true" : "false";
    }
    void real(const char* key, double d) {
        start(key);
        m_out += Json::valueToString(d);
    }
    void word(const char* key, const char* w) {
        start(key);
        m_out += '"';
        m_out += w;
        m_out += '"';
    }
    void text(const char* key, const std::string& s) {
        start(key);
        m_out += quoted(s);
    }

private:
    struct Level {
        bool array;
        int count;
        const char* comment;
    };

    void indentLine() {
        if (!m_out.empty()) {
            const char last = m_out.back();
            if (last == ' ') {
                return;
            }
            if (last != '\n') {
                m_out += '\n';
            }
        }
        m_out += m_indent;
    }

    // Everything that comes before a value: the separator after the
    // previous member or element, its comment, and the key.
    void start(const char* key) {
        if (m_levels.empty()) {
            return;
        }
        Level& level = m_levels.back();
        if (level.count++ > 0) {
            m_out += ',';
        }
        if (level.comment) {
            m_out += ' ';
            m_out += level.comment;
            level.comment = nullptr;
        }
        indentLine();
        if (!level.array) {
            m_out += '"';
            m_out += key;
            m_out += "\" : ";
        }
    }

    void open(bool array) {
        m_levels.push_back(Level{array, 0, nullptr});
        m_indent += "   ";
    }

    void close(char bracket) {
        const Level level = m_levels.back();
        m_levels.pop_back();
        m_indent.resize(m_indent.size() - 3);
        if (level.count == 0) {
            m_out += bracket;  // "{}" or "[]"
            return;
        }
        if (level.comment) {
            m_out += ' ';
            m_out += level.comment;
        }
        indentLine();
        m_out += bracket;
    }

    // One coordinate of a vertex list as an array of scalars: on one line
    // unless it has 25 elements or more or the line would reach 74
    // characters, as the styled writer decides.
    void scalars(const char* key, const b2Vec2* v, int count, int axis) {
        start(key);
        if (count == 0) {
            m_out += "[]";
            return;
        }
        m_elements.clear();
        m_ends.clear();
        for (int i = 0; i < count; ++i) {
            appendVertexElement(m_elements, axis == 0 ? v[i].x : v[i].y, m_decimal);
            m_ends.push_back(m_elements.size());
        }
        const size_t lineLength = 4 + size_t(count - 1) * 2 + m_elements.size();
        const bool multiLine = size_t(count) * 3 >= 74 || lineLength >= 74;
        size_t from = 0;
        if (!multiLine) {
            m_out += "[ ";
            for (int i = 0; i < count; ++i) {
                if (i > 0) {
                    m_out += ", ";
                }
                m_out.append(m_elements, from, m_ends[size_t(i)] - from);
                from = m_ends[size_t(i)];
            }
            m_out += " ]";
            return;
        }
        m_out += '[';
        m_indent += "   ";
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                m_out += ',';
            }
            indentLine();
            m_out.append(m_elements, from, m_ends[size_t(i)] - from);
            from = m_ends[size_t(i)];
        }
        m_indent.resize(m_indent.size() - 3);
        indentLine();
        m_out += ']';
    }

    bool m_decimal;
    std::string m_out;
    std::string m_indent;
    std::vector<Level> m_levels;
    std::string m_elements;
    std::vector<size_t> m_ends;
};

}  // namespace

namespace {

// A generous estimate of the text's length, so that it is written into one
// buffer without growing.
size_t textSizeEstimate(b2World* world) {
    size_t size = 256 + size_t(world->GetJointCount()) * 800;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        size += 700;
        for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
            size += 600;
            const b2Shape* shape = fixture->GetShape();
            if (shape->GetType() == b2Shape::e_chain) {
                size += size_t(static_cast<const b2ChainShape*>(shape)->m_count) * 2 * 40;
            } else if (shape->GetType() == b2Shape::e_polygon) {
                size += size_t(static_cast<const b2PolygonShape*>(shape)->m_count) * 2 * 40;
            }
        }
    }
    return size;
}

}  // namespace

std::string Sarnex::writeToString(b2World* world) {
    if (!world) {
        return std::string();
    }
    TextSink sink(m_decimalFloats);
    sink.reserve(textSizeEstimate(world));
    describeWorld(sink, world);
    sink.finish();
    return std::move(sink.text());
}

Json::Value Sarnex::b2j(b2World* world) {
    TreeSink sink(m_decimalFloats);
    describeWorld(sink, world);
    return sink.take();
}

Json::Value Sarnex::b2j(b2Body* body) {
    TreeSink sink(m_decimalFloats);
    describeBody(sink, body);
    return sink.take();
}

Json::Value Sarnex::b2j(b2Fixture* fixture) {
    TreeSink sink(m_decimalFloats);
    describeFixture(sink, fixture);
    return sink.take();
}

Json::Value Sarnex::b2j(b2Joint* joint) {
    TreeSink sink(m_decimalFloats);
    describeJoint(sink, joint);
    return sink.take();
}

template <typename Sink>
void Sarnex::describeWorld(Sink& sink, b2World* world) {
    m_bodyIndices.clear();
    m_jointIndices.clear();
    sink.beginObject(nullptr);
    sink.boolean("allowSleep", world->GetAllowSleeping());
    sink.boolean("autoClearForces", world->GetAutoClearForces());
    if (world->GetBodyList()) {
        sink.beginArray("body");
        int i = 0;
        for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
            m_bodyIndices[body] = i++;
            describeBody(sink, body);
        }
        sink.endArray();
    }
    sink.boolean("continuousPhysics", world->GetContinuousPhysics());
    sink.vector("gravity", world->GetGravity());
    if (world->GetJointList()) {
        // Gear joints refer to other joints by index, so all others come
        // first.
        sink.beginArray("joint");
        int i = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (b2Joint* joint = world->GetJointList(); joint; joint = joint->GetNext()) {
                if ((joint->GetType() == e_gearJoint) != (pass == 1)) {
                    continue;
                }
                describeJoint(sink, joint);
                m_jointIndices[joint] = i++;
            }
        }
        sink.endArray();
    }
    sink.boolean("subStepping", world->GetSubStepping());
    sink.boolean("warmStarting", world->GetWarmStarting());
    sink.endObject();
}

template <typename Sink>
void Sarnex::describeBody(Sink& sink, b2Body* body) {
    static const char* const typeComments[] = {"//static", "//kinematic", "//dynamic"};
    const b2MassData massData = massDataToWrite(body);
    const std::string name = getBodyName(body);

    sink.beginObject(nullptr);
    if (!body->IsEnabled()) {
        sink.boolean("active", false);
    }
    if (!body->IsSleepingAllowed()) {
        sink.boolean("allowSleep", false);
    }
    sink.number("angle", body->GetAngle());
    if (body->GetAngularDamping() != 0.0f) {
        sink.number("angularDamping", body->GetAngularDamping());
    }
    sink.number("angularVelocity", body->GetAngularVelocity());
    if (body->IsAwake()) {
        sink.boolean("awake", true);
    }
    if (body->IsBullet()) {
        sink.boolean("bullet", true);
    }
    if (body->IsFixedRotation()) {
        sink.boolean("fixedRotation", true);
    }
    if (body->GetFixtureList()) {
        sink.beginArray("fixture");
        for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
            describeFixture(sink, fixture);
        }
        sink.endArray();
    }
    if (body->GetGravityScale() != 1.0f) {
        sink.number("gravityScale", body->GetGravityScale());
    }
    if (body->GetLinearDamping() != 0.0f) {
        sink.number("linearDamping", body->GetLinearDamping());
    }
    sink.vector("linearVelocity", body->GetLinearVelocity());
    // Mass data as the library reports it: the inertia is about the body
    // origin.
    if (massData.I != 0.0f) {
        sink.number("massData-I", massData.I);
    }
    if (massData.center.x != 0.0f || massData.center.y != 0.0f) {
        sink.vector("massData-center", massData.center);
    }
    if (massData.mass != 0.0f) {
        sink.number("massData-mass", massData.mass);
    }
    if (!name.empty()) {
        sink.text("name", name);
    }
    sink.vector("position", body->GetPosition());
    const int type = int(body->GetType());
    sink.integer("type", type, type >= 0 && type <= 2 ? typeComments[type] : nullptr);
    sink.endObject();
}

template <typename Sink>
void Sarnex::describeFixture(Sink& sink, b2Fixture* fixture) {
    const std::string name = getFixtureName(fixture);
    const b2Filter& filter = fixture->GetFilterData();
    const b2Shape* shape = fixture->GetShape();
    const b2Shape::Type type = shape->GetType();
    if (type != b2Shape::e_circle && type != b2Shape::e_edge && type != b2Shape::e_polygon &&
        type != b2Shape::e_chain) {
        std::cout << "Unknown shape type : " << int(type) << std::endl;
    }

    sink.beginObject(nullptr);
    if (type == b2Shape::e_chain) {
        // Every chain of this library has both ghost vertices; a closed
        // loop is stored with its repeated closing vertex.
        const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
        sink.beginObject("chain");
        sink.boolean("hasNextVertex", true);
        sink.boolean("hasPrevVertex", true);
        sink.vector("nextVertex", chain->m_nextVertex);
        sink.vector("prevVertex", chain->m_prevVertex);
        sink.vertices("vertices", chain->m_vertices, chain->m_count);
        sink.endObject();
    }
    if (type == b2Shape::e_circle) {
        const b2CircleShape* circle = static_cast<const b2CircleShape*>(shape);
        sink.beginObject("circle");
        sink.vector("center", circle->m_p);
        sink.number("radius", circle->m_radius);
        sink.endObject();
    }
    if (fixture->GetDensity() != 0.0f) {
        sink.number("density", fixture->GetDensity());
    }
    if (type == b2Shape::e_edge) {
        // A one-sided edge is what the older interface called an edge with
        // both ghost vertices.
        const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(shape);
        sink.beginObject("edge");
        if (edge->m_oneSided) {
            sink.boolean("hasVertex0", true);
            sink.boolean("hasVertex3", true);
            sink.vector("vertex0", edge->m_vertex0);
        }
        sink.vector("vertex1", edge->m_vertex1);
        sink.vector("vertex2", edge->m_vertex2);
        if (edge->m_oneSided) {
            sink.vector("vertex3", edge->m_vertex3);
        }
        sink.endObject();
    }
    if (filter.categoryBits != 0x0001) {
        sink.integer("filter-categoryBits", int(filter.categoryBits));
    }
    if (filter.groupIndex != 0) {
        sink.integer("filter-groupIndex", int(filter.groupIndex));
    }
    if (filter.maskBits != 0xFFFF) {
        sink.integer("filter-maskBits", int(filter.maskBits));
    }
    if (fixture->GetFriction() != 0.0f) {
        sink.number("friction", fixture->GetFriction());
    }
    if (!name.empty()) {
        sink.text("name", name);
    }
    if (type == b2Shape::e_polygon) {
        const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
        sink.beginObject("polygon");
        sink.vertices("vertices", polygon->m_vertices, polygon->m_count);
        sink.endObject();
    }
    if (fixture->GetRestitution() != 0.0f) {
        sink.number("restitution", fixture->GetRestitution());
    }
    if (fixture->IsSensor()) {
        sink.boolean("sensor", true);
    }
    sink.endObject();
}

template <typename Sink>
void Sarnex::describeJoint(Sink& sink, b2Joint* joint) {
    b2Body* bodyA = joint->GetBodyA();
    b2Body* bodyB = joint->GetBodyB();
    const std::string name = getJointName(joint);
    const b2JointType type = joint->GetType();

    // The keys every joint has, each at its place in the key order.
    auto bodies = [&] {
        sink.integer("bodyA", lookupBodyIndex(bodyA));
        sink.integer("bodyB", lookupBodyIndex(bodyB));
        if (joint->GetCollideConnected()) {
            sink.boolean("collideConnected", true);
        }
    };
    auto nameKey = [&] {
        if (!name.empty()) {
            sink.text("name", name);
        }
    };
    // The joints that keep their anchors in body coordinates give them
    // bit for bit.
    auto anchors = [&](const b2Vec2& localA, const b2Vec2& localB) {
        sink.vector("anchorA", localA);
        sink.vector("anchorB", localB);
    };

    sink.beginObject(nullptr);
    switch (type) {
        case e_revoluteJoint: {
            const b2RevoluteJoint* j = static_cast<const b2RevoluteJoint*>(joint);
            anchors(j->GetLocalAnchorA(), j->GetLocalAnchorB());
            bodies();
            sink.boolean("enableLimit", j->IsLimitEnabled());
            sink.boolean("enableMotor", j->IsMotorEnabled());
            sink.number("jointSpeed", j->GetJointSpeed());
            sink.number("lowerLimit", j->GetLowerLimit());
            sink.number("maxMotorTorque", j->GetMaxMotorTorque());
            sink.number("motorSpeed", j->GetMotorSpeed());
            nameKey();
            sink.number("refAngle", j->GetReferenceAngle());
            sink.word("type", "revolute");
            sink.number("upperLimit", j->GetUpperLimit());
            break;
        }
        case e_prismaticJoint: {
            const b2PrismaticJoint* j = static_cast<const b2PrismaticJoint*>(joint);
            anchors(j->GetLocalAnchorA(), j->GetLocalAnchorB());
            bodies();
            sink.boolean("enableLimit", j->IsLimitEnabled());
            sink.boolean("enableMotor", j->IsMotorEnabled());
            sink.vector("localAxisA", j->GetLocalAxisA());
            sink.number("lowerLimit", j->GetLowerLimit());
            sink.number("maxMotorForce", j->GetMaxMotorForce());
            sink.number("motorSpeed", j->GetMotorSpeed());
            nameKey();
            sink.number("refAngle", j->GetReferenceAngle());
            sink.word("type", "prismatic");
            sink.number("upperLimit", j->GetUpperLimit());
            break;
        }
        case e_distanceJoint: {
            const b2DistanceJoint* j = static_cast<const b2DistanceJoint*>(joint);
            anchors(j->GetLocalAnchorA(), j->GetLocalAnchorB());
            bodies();
            if (isRopeJoint(j)) {
                sink.number("maxLength", j->GetMaxLength());
                nameKey();
                sink.word("type", "rope");
                break;
            }
            // A joint held at one length is rigid whatever its stiffness.
            SpringFrequency spring;
            if (j->GetMinLength() < j->GetMaxLength()) {
                spring = linearFrequencyExact(j->GetStiffness(), j->GetDamping(), bodyA, bodyB);
            }
            sink.number("dampingRatio", spring.dampingRatio);
            sink.number("frequency", spring.frequencyHz);
            sink.number("length", j->GetLength());
            nameKey();
            sink.word("type", "distance");
            break;
        }
        case e_pulleyJoint: {
            const b2PulleyJoint* j = static_cast<const b2PulleyJoint*>(joint);
            anchors(bodyA->GetLocalPoint(j->GetAnchorA()), bodyB->GetLocalPoint(j->GetAnchorB()));
            bodies();
            sink.vector("groundAnchorA", j->GetGroundAnchorA());
            sink.vector("groundAnchorB", j->GetGroundAnchorB());
            sink.number("lengthA", j->GetCurrentLengthA());
            sink.number("lengthB", j->GetCurrentLengthB());
            nameKey();
            sink.number("ratio", j->GetRatio());
            sink.word("type", "pulley");
            break;
        }
        case e_mouseJoint: {
            const b2MouseJoint* j = static_cast<const b2MouseJoint*>(joint);
            const SpringFrequency spring =
                linearFrequencyExact(j->GetStiffness(), j->GetDamping(), bodyA, bodyB);
            sink.vector("anchorB", j->GetAnchorB());  // a world point
            bodies();
            sink.number("dampingRatio", spring.dampingRatio);
            sink.number("frequency", spring.frequencyHz);
            sink.number("maxForce", j->GetMaxForce());
            nameKey();
            sink.vector("target", j->GetTarget());
            sink.word("type", "mouse");
            break;
        }
        case e_gearJoint: {
            b2GearJoint* j = static_cast<b2GearJoint*>(joint);
            bodies();
            sink.integer("joint1", lookupJointIndex(j->GetJoint1()));
            sink.integer("joint2", lookupJointIndex(j->GetJoint2()));
            nameKey();
            // A real number in both modes; JSON has none for infinities.
            if (isFinite(j->GetRatio())) {
                sink.real("ratio", double(j->GetRatio()));
            } else {
                sink.number("ratio", j->GetRatio());
            }
            sink.word("type", "gear");
            break;
        }
        case e_wheelJoint: {
            const b2WheelJoint* j = static_cast<const b2WheelJoint*>(joint);
            const SpringFrequency spring =
                linearFrequencyExact(j->GetStiffness(), j->GetDamping(), bodyA, bodyB);
            anchors(j->GetLocalAnchorA(), j->GetLocalAnchorB());
            bodies();
            sink.boolean("enableMotor", j->IsMotorEnabled());
            sink.vector("localAxisA", j->GetLocalAxisA());
            sink.number("maxMotorTorque", j->GetMaxMotorTorque());
            sink.number("motorSpeed", j->GetMotorSpeed());
            nameKey();
            sink.number("springDampingRatio", spring.dampingRatio);
            sink.number("springFrequency", spring.frequencyHz);
            sink.word("type", "wheel");
            break;
        }
        case e_weldJoint: {
            const b2WeldJoint* j = static_cast<const b2WeldJoint*>(joint);
            anchors(j->GetLocalAnchorA(), j->GetLocalAnchorB());
            bodies();
            nameKey();
            sink.number("refAngle", j->GetReferenceAngle());
            sink.word("type", "weld");
            break;
        }
        case e_frictionJoint: {
            const b2FrictionJoint* j = static_cast<const b2FrictionJoint*>(joint);
            anchors(j->GetLocalAnchorA(), j->GetLocalAnchorB());
            bodies();
            sink.number("maxForce", j->GetMaxForce());
            sink.number("maxTorque", j->GetMaxTorque());
            nameKey();
            sink.word("type", "friction");
            break;
        }
        default:
            std::cout << "Unknown joint type not stored in snapshot : " << int(type) << std::endl;
            bodies();
            nameKey();
            break;
    }
    sink.endObject();
}

void Sarnex::writeToFile(b2World* world, const char* filename) {
    if (!world || !filename) {
        return;
    }
    std::ostringstream out;
    Json::StyledStreamWriter writer("   ");
    writer.write(out, b2j(world));
    std::string failure;
    if (!writeFileSafely(filename, out.str(), &failure)) {
        std::cout << failure << "\n";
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
    } else if (m_decimalFloats && isFinite(f)) {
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
        if (m_decimalFloats && isFinite(c[k])) {
            element = double(c[k]);
        } else if (c[k] == 0.0f) {
            element = 0;
        } else {
            element = floatToHex(c[k]);
        }
    }
}

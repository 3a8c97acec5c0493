// Sarnex, the writer: a live world to the scene file document.
#include "scenefile/Sarnex.h"

#include "b2compat/B2Compat.h"
#include "scenefile/JointTypes.h"
#include "scenefile/ReadBack.h"
#include "scenefile/SafeFile.h"
#include "scenefile/ShapeTypes.h"
#include "scenefile/WriterSinks.h"

#include <cstring>
#include <sstream>

// jsoncpp 1.9 marks its classic reader and styled writers deprecated; they
// are the ones that produce and accept our layout.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using scenefile::DocumentSink;
using scenefile::TextSink;
using scenefile::TreeSink;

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

// Whether the list (of bodies or of joints) holds anything to write.
template <typename T>
bool Sarnex::anyWritten(T* first) const {
    for (T* item = first; item; item = item->GetNext()) {
        if (!leavesOut(item)) {
            return true;
        }
    }
    return false;
}

std::string Sarnex::writeToString(b2World* world) {
    m_writeProblems.clear();
    if (!world) {
        return std::string();
    }
    TextSink sink(m_decimalFloats);
    sink.reserve(textSizeEstimate(world));
    describeWorld(sink, world);
    sink.finish();
    return std::move(sink.text());
}

void Sarnex::leaveOut(const b2Body* body, const b2Joint* joint) {
    m_leftOutBody = body;
    m_leftOutJoint = joint;
}

bool Sarnex::leavesOut(const b2Body* body) const {
    return body && body == m_leftOutBody;
}

bool Sarnex::leavesOut(const b2Joint* joint) const {
    if (!joint) {
        return false;
    }
    // The library's getters of a joint's bodies and joints are not const.
    b2Joint* j = const_cast<b2Joint*>(joint);
    if (joint == m_leftOutJoint || leavesOut(j->GetBodyA()) || leavesOut(j->GetBodyB())) {
        return true;
    }
    if (j->GetType() == e_gearJoint) {
        b2GearJoint* gear = static_cast<b2GearJoint*>(j);
        return leavesOut(gear->GetJoint1()) || leavesOut(gear->GetJoint2());
    }
    return false;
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

void Sarnex::describeWorld(DocumentSink& sink, b2World* world) {
    m_writeProblems.clear();
    m_bodyIndices.clear();
    m_jointIndices.clear();
    // The members stand in the layout's order already here, so the text
    // sink need not move the whole document around once more.
    sink.beginObject(nullptr);
    sink.boolean("allowSleep", world->GetAllowSleeping());
    sink.boolean("autoClearForces", world->GetAutoClearForces());
    if (anyWritten(world->GetBodyList())) {
        sink.beginArray("body");
        int i = 0;
        for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
            if (leavesOut(body)) {
                continue;
            }
            m_bodyIndices[body] = i++;
            describeBody(sink, body);
        }
        sink.endArray();
    }
    sink.boolean("continuousPhysics", world->GetContinuousPhysics());
    sink.vector("gravity", world->GetGravity());
    if (anyWritten(world->GetJointList())) {
        // Gear joints refer to other joints by index, so all others come
        // first.
        sink.beginArray("joint");
        int i = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (b2Joint* joint = world->GetJointList(); joint; joint = joint->GetNext()) {
                if ((joint->GetType() == e_gearJoint) != (pass == 1) || leavesOut(joint)) {
                    continue;
                }
                m_jointIndices[joint] = i++;
                describeJoint(sink, joint);
            }
        }
        sink.endArray();
    }
    sink.boolean("subStepping", world->GetSubStepping());
    sink.boolean("warmStarting", world->GetWarmStarting());
    sink.endObject();
}

void Sarnex::describeBody(DocumentSink& sink, b2Body* body) {
    static const char* const typeComments[] = {"//static", "//kinematic", "//dynamic"};
    const b2MassData massData = massDataToWrite(body);
    const std::string name = getBodyName(body);

    // In the layout's order, ascending keys: the text sink would otherwise
    // move the body's text, fixtures and all, once more.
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
    sink.commentedInteger("type", type, type >= 0 && type <= 2 ? typeComments[type] : nullptr);
    sink.endObject();
}

void Sarnex::describeFixture(DocumentSink& sink, b2Fixture* fixture) {
    const std::string name = getFixtureName(fixture);
    const b2Filter& filter = fixture->GetFilterData();
    const b2Shape* shape = fixture->GetShape();
    const scenefile::ShapeType* shapeType = scenefile::shapeTypeOf(shape);
    if (!shapeType) {
        const int type = int(shape->GetType());
        int position = 0;
        for (const b2Fixture* f = fixture->GetBody()->GetFixtureList(); f && f != fixture; f = f->GetNext()) {
            ++position;
        }
        const std::string path = "body[" + std::to_string(lookupBodyIndex(fixture->GetBody())) +
                                 "].fixture[" + std::to_string(position) + "]";
        report(m_writeProblems, path, "shape type " + std::to_string(type) + " has no key in the format",
               "Unknown shape type : " + std::to_string(type));
    }

    // In the layout's order, as a body's keys are; the shape's object takes
    // its place among the other keys.
    bool shapeWritten = !shapeType;
    auto shapeIfBefore = [&](const char* next) {
        if (!shapeWritten && std::strcmp(shapeType->key, next) < 0) {
            sink.beginObject(shapeType->key);
            shapeType->write(sink, shape);
            sink.endObject();
            shapeWritten = true;
        }
    };
    sink.beginObject(nullptr);
    shapeIfBefore("density");
    if (fixture->GetDensity() != 0.0f) {
        sink.number("density", fixture->GetDensity());
    }
    shapeIfBefore("filter-categoryBits");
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
    shapeIfBefore("restitution");
    if (fixture->GetRestitution() != 0.0f) {
        sink.number("restitution", fixture->GetRestitution());
    }
    if (fixture->IsSensor()) {
        sink.boolean("sensor", true);
    }
    shapeIfBefore("~");  // after every key
    sink.endObject();
}

void Sarnex::describeJoint(DocumentSink& sink, b2Joint* joint) {
    const scenefile::JointType* jointType = scenefile::jointTypeOf(joint);
    if (!jointType) {
        const int type = int(joint->GetType());
        report(m_writeProblems, "joint[" + std::to_string(lookupJointIndex(joint)) + "]",
               "joint type " + std::to_string(type) + " has no word in the format",
               "Unknown joint type not stored in snapshot : " + std::to_string(type));
    }
    const std::string name = getJointName(joint);

    sink.beginObject(nullptr);
    if (jointType) {
        sink.text("type", jointType->word);
    }
    sink.integer("bodyA", lookupBodyIndex(joint->GetBodyA()));
    sink.integer("bodyB", lookupBodyIndex(joint->GetBodyB()));
    if (joint->GetCollideConnected()) {
        sink.boolean("collideConnected", true);
    }
    if (!name.empty()) {
        sink.text("name", name);
    }
    if (jointType) {
        jointType->write(sink, joint, *this);
    }
    sink.endObject();
}

void Sarnex::writeToFile(b2World* world, const char* filename) {
    m_writeProblems.clear();
    if (!world || !filename) {
        return;
    }
    std::ostringstream out;
    Json::StyledStreamWriter writer("   ");
    writer.write(out, b2j(world));
    std::string failure;
    if (!writeFileSafely(filename, out.str(), &failure)) {
        report(m_writeProblems, "", failure, failure);
    }
}

std::string Sarnex::floatToHex(float f) {
    char text[8];
    scenefile::hexDigits(f, text);
    return std::string(text, 8);
}

void Sarnex::floatToJson(const char* name, float f, Json::Value& value) {
    value[name] = scenefile::floatValue(f, m_decimalFloats);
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
    slot["x"][Json::ArrayIndex(index)] = scenefile::floatValue(vec.x, m_decimalFloats, true);
    slot["y"][Json::ArrayIndex(index)] = scenefile::floatValue(vec.y, m_decimalFloats, true);
}

// Sarnex, the writer: a live world to the scene file document.
#include "scenefile/Sarnex.h"

#include "b2compat/B2Compat.h"
#include "scenefile/JointTypes.h"
#include "scenefile/ReadBack.h"
#include "scenefile/SafeFile.h"
#include "scenefile/ShapeTypes.h"
#include "scenefile/WriterSinks.h"

#include <cstring>
#include <iostream>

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
    // Two joints and one body with a four-cornered polygon give 256 + 1600 + 700 + 600 + 320 =
    // 3476. Bodies and joints set aside by leaveOut() are counted too, since the figure only
    // reserves room.
    size_t size = 256 + size_t(world->GetJointCount()) * 800;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        size += 700;
        for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
            size += 600;
            const b2Shape* shape = fixture->GetShape();
            if (shape->GetType() == b2Shape::e_chain) {
                // Two coordinates a vertex, 40 characters allowed for each. Chains and polygons
                // hold vertex lists; the other shapes fit in the fixture's flat 600.
                size += size_t(static_cast<const b2ChainShape*>(shape)->m_count) * 2 * 40;
            } else if (shape->GetType() == b2Shape::e_polygon) {
                size += size_t(static_cast<const b2PolygonShape*>(shape)->m_count) * 2 * 40;
            }
        }
    }
    return size;
}

// Makes `problems` the current write's for as long as it lives, unless a
// write is under way already; a write that began here tells of its
// problems on standard output when `told`.
class WriteScope {
public:
    // `current` is a reference to the writer's own pointer, so setting it here is what lets
    // reportWrite() find the list. m_outer has to be taken before the body overwrites that
    // pointer. In a nested scope m_result.problems stays empty, because its problems go to the
    // outer list.
    WriteScope(std::vector<sarnex::Problem>*& current, bool told)
        : m_current(current), m_outer(current != nullptr), m_told(told) {
        if (!m_outer) {
            m_current = &m_result.problems;
        }
    }
    // The pointer is cleared before m_result is destroyed, so a later reportWrite() finds null
    // rather than a dead list. A nested scope leaves both the pointer and the telling to the outer
    // one.
    ~WriteScope() {
        if (!m_outer) {
            m_current = nullptr;
            if (m_told) {
                std::cout << sarnex::messageText(m_result) << std::flush;
            }
        }
    }
    // A copy would run the destructor a second time and clear the pointer while the first scope
    // still needs it.
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
    // The reference is good only while the scope lives; the callers return it by value, which
    // copies it before the destructor runs.
    sarnex::WriteResult& result() { return m_result; }

private:
    std::vector<sarnex::Problem>*& m_current;
    bool m_outer;
    bool m_told;
    sarnex::WriteResult m_result;
};

}  // namespace

// Whether the list (of bodies or of joints) holds anything to write.
template <typename T>
bool Sarnex::anyWritten(T* first) const {
    // T picks the leavesOut() overload for bodies or for joints. describeWorld() asks first so
    // that a list whose items are all left out gets no key, rather than an empty array.
    for (T* item = first; item; item = item->GetNext()) {
        if (!leavesOut(item)) {
            return true;
        }
    }
    return false;
}

std::string Sarnex::writeToString(b2World* world) {
    std::string text;
    std::cout << sarnex::messageText(writeString(world, &text)) << std::flush;
    return text;
}

// `text` must not be null: it is emptied before anything else, so a null world yields an empty
// string, and no problem is reported for it.
sarnex::WriteResult Sarnex::writeString(b2World* world, std::string* text) {
    // Not told here, because the result carries the problems and writeToString() prints them;
    // telling here as well would print them twice.
    WriteScope scope(m_writing, false);
    text->clear();
    if (!world) {
        return scope.result();
    }
    TextSink sink(m_decimalFloats);
    sink.reserve(textSizeEstimate(world));
    describeWorld(sink, world);
    sink.finish();
    *text = std::move(sink.text());
    scope.result().written = true;
    return scope.result();
}

// Holds one body and one joint at a time, each call replacing both, so leaveOut(nullptr, nullptr)
// makes the next write complete again. The pointers are compared, not followed, when a write asks
// leavesOut().
void Sarnex::leaveOut(const b2Body* body, const b2Joint* joint) {
    m_leftOutBody = body;
    m_leftOutJoint = joint;
}

bool Sarnex::leavesOut(const b2Body* body) const {
    // Without the null test, a null body would equal an unset m_leftOutBody and count as left out.
    return body && body == m_leftOutBody;
}

bool Sarnex::leavesOut(const b2Joint* joint) const {
    if (!joint) {
        return false;
    }
    // The library's getters of a joint's bodies and joints are not const.
    b2Joint* j = const_cast<b2Joint*>(joint);
    // A joint goes with either of its bodies, since its "bodyA" or "bodyB" would otherwise name a
    // body that has no index in the document.
    if (joint == m_leftOutJoint || leavesOut(j->GetBodyA()) || leavesOut(j->GetBodyB())) {
        return true;
    }
    // Leaving out a wheel's body also drops the revolute joint on it, and with that joint the gear
    // over it. The recursion ends one level down, because Box2D builds gears over revolute and
    // prismatic joints only.
    if (j->GetType() == e_gearJoint) {
        b2GearJoint* gear = static_cast<b2GearJoint*>(j);
        return leavesOut(gear->GetJoint1()) || leavesOut(gear->GetJoint2());
    }
    return false;
}

// `world` must not be null. The return value has room for the document alone, so the scope is told
// to print the problems, unless an outer write is collecting them.
Json::Value Sarnex::b2j(b2World* world) {
    WriteScope scope(m_writing, true);
    TreeSink sink(m_decimalFloats);
    describeWorld(sink, world);
    return sink.take();
}

// leavesOut() is not asked here: a body set aside by leaveOut() is still written when it is asked
// for directly.
Json::Value Sarnex::b2j(b2Body* body) {
    WriteScope scope(m_writing, true);
    TreeSink sink(m_decimalFloats);
    describeBody(sink, body);
    return sink.take();
}

Json::Value Sarnex::b2j(b2Fixture* fixture) {
    WriteScope scope(m_writing, true);
    TreeSink sink(m_decimalFloats);
    describeFixture(sink, fixture);
    return sink.take();
}

// The body numbers come from lookupBodyIndex(), and this call numbers no bodies itself as
// describeWorld() does, so they depend on what was numbered before.
Json::Value Sarnex::b2j(b2Joint* joint) {
    WriteScope scope(m_writing, true);
    TreeSink sink(m_decimalFloats);
    describeJoint(sink, joint);
    return sink.take();
}

void Sarnex::reportWrite(sarnex::Code code, const std::string& path, const std::string& message,
                         sarnex::Severity severity) {
    // m_writing is set only while a WriteScope lives; a report made outside a write is dropped.
    if (!m_writing) {
        return;
    }
    sarnex::Problem p;
    p.severity = severity;
    p.code = code;
    p.path = path;
    p.message = message;
    // Recording a problem does not stop the write: the describe methods carry on and leave out
    // what they cannot express.
    m_writing->push_back(std::move(p));
}

void Sarnex::describeWorld(DocumentSink& sink, b2World* world) {
    // Both tables are keyed by pointer, so entries of an earlier write have to go before the
    // bodies and joints are numbered anew. Bodies are numbered before joints are described,
    // because joints refer to them by index.
    m_bodyIndices.clear(size_t(world->GetBodyCount()));
    m_jointIndices.clear(size_t(world->GetJointCount()));
    // The members stand in the layout's order already here, so the text
    // sink need not move the whole document around once more, and hands
    // it on as it goes.
    sink.beginOrderedObject(nullptr);
    sink.boolean("allowSleep", world->GetAllowSleeping());
    sink.boolean("autoClearForces", world->GetAutoClearForces());
    if (anyWritten(world->GetBodyList())) {
        sink.beginArray("body");
        int i = 0;
        for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
            if (leavesOut(body)) {
                continue;
            }
            // Only written bodies count: with A, B and C in the list and B left out, A gets 0 and
            // C gets 1, their places in the array. The number is set before describeBody(), since
            // a fixture's problem path looks it up.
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
        // Pass 0 takes the joints that are not gears, pass 1 the gears. A list of gear, revolute,
        // prismatic is written as revolute 0, prismatic 1, gear 2.
        for (int pass = 0; pass < 2; ++pass) {
            for (b2Joint* joint = world->GetJointList(); joint; joint = joint->GetNext()) {
                if ((joint->GetType() == e_gearJoint) != (pass == 1) || leavesOut(joint)) {
                    continue;
                }
                // Entered before describeJoint(), which looks up the joint's own index when it has
                // to report an unknown type.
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

// Members equal to the value tested for are skipped, so a body without damping gets no damping
// keys. A new member has to be added at its place in key order, not at the end, because the object
// is opened as ordered.
void Sarnex::describeBody(DocumentSink& sink, b2Body* body) {
    static const char* const typeComments[] = {"//static", "//kinematic", "//dynamic"};
    const b2MassData massData = massDataToWrite(body);
    const std::string name = getBodyName(body);

    // In the layout's order, ascending keys: the text sink would otherwise
    // move the body's text, fixtures and all, once more.
    sink.beginOrderedObject(nullptr);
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
    // origin. Box2D 2.4 leaves a dynamic body whose fixtures have no density
    // without mass, which mass data cannot say (a mass of 0 reads as 1): it
    // takes its mass from its fixtures again.
    const bool fromFixtures = body->GetType() == b2_dynamicBody && massData.mass == 0.0f;
    if (!fromFixtures && massData.I != 0.0f) {
        sink.number("massData-I", massData.I);
    }
    if (!fromFixtures && (massData.center.x != 0.0f || massData.center.y != 0.0f)) {
        sink.vector("massData-center", massData.center);
    }
    if (fromFixtures) {
        sink.boolean("massData-fromFixtures", true);
    }
    if (massData.mass != 0.0f) {
        sink.number("massData-mass", massData.mass);
    }
    if (!name.empty()) {
        sink.text("name", name);
    }
    sink.vector("position", body->GetPosition());
    const int type = int(body->GetType());
    // The range test guards the index into typeComments: type 2 gets "//dynamic", while a value
    // outside 0 to 2 is written without a comment.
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
        // Counts along the list that describeBody() walks, so the path agrees with the array: the
        // third fixture of body 0 is "body[0].fixture[2]".
        for (const b2Fixture* f = fixture->GetBody()->GetFixtureList(); f && f != fixture; f = f->GetNext()) {
            ++position;
        }
        const std::string path = "body[" + std::to_string(lookupBodyIndex(fixture->GetBody())) +
                                 "].fixture[" + std::to_string(position) + "]";
        // The fixture is still written, only without a shape object, so the fixtures after it keep
        // their positions.
        reportWrite(sarnex::Code::kUnwritableShape, path, "Unknown shape type : " + std::to_string(type));
    }

    // In the layout's order, as a body's keys are; the shape's object takes
    // its place among the other keys.
    bool shapeWritten = !shapeType;
    // Called before a key to slip the shape in ahead of it, once at most. "chain" and "circle" go
    // before "density", "edge" before "filter-categoryBits" and "polygon" before "restitution". A
    // new shape key that sorts between two other members, say between "friction" and "name", would
    // need a call of its own there.
    auto shapeIfBefore = [&](const char* next) {
        if (!shapeWritten && std::strcmp(shapeType->key, next) < 0) {
            sink.beginOrderedObject(shapeType->key);  // the rows write their keys in order
            shapeType->write(sink, shape);
            sink.endObject();
            shapeWritten = true;
        }
    };
    sink.beginOrderedObject(nullptr);
    shapeIfBefore("density");
    if (fixture->GetDensity() != 0.0f) {
        sink.number("density", fixture->GetDensity());
    }
    shapeIfBefore("filter-categoryBits");
    // 0x0001 and 0xFFFF are the library's default category and mask, so an ordinary fixture gets
    // no filter keys.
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
    // Compared with a fresh b2FixtureDef rather than a number, so the test follows the library's
    // own default.
    if (fixture->GetRestitutionThreshold() != b2FixtureDef().restitutionThreshold) {
        sink.number("restitutionThreshold", fixture->GetRestitutionThreshold());
    }
    if (fixture->IsSensor()) {
        sink.boolean("sensor", true);
    }
    // By now each shape that has a writer is already out; this call catches a future key that
    // sorts after "restitution". "~" comes after all letters in ASCII.
    shapeIfBefore("~");  // after every key
    sink.endObject();
}

void Sarnex::describeJoint(DocumentSink& sink, b2Joint* joint) {
    const scenefile::JointType* jointType = scenefile::jointTypeOf(joint);
    if (!jointType) {
        const int type = int(joint->GetType());
        reportWrite(sarnex::Code::kUnwritableJoint, "joint[" + std::to_string(lookupJointIndex(joint)) + "]",
                    "Unknown joint type not stored in snapshot : " + std::to_string(type));
    }
    const std::string name = getJointName(joint);

    // Not opened as ordered: "type" is written ahead of "bodyA", and the joint type's row adds its
    // own members at the end. An unknown type still yields an object, so later joints keep the
    // indices they were given.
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

namespace {

// The text sink's pieces, straight into the file.
class FileOutput : public scenefile::TextOutput {
public:
    // Keeps a reference, so the file has to outlive this object.
    explicit FileOutput(SafeFileWriter& file) : m_file(file) {}
    bool put(const char* data, size_t size) override { return m_file.write(data, size); }
    bool putFront(std::string* text, size_t n) override { return m_file.writeFront(text, n); }

private:
    SafeFileWriter& m_file;
};

}  // namespace

// Succeeds only when the sink ended without failure and the file committed; the other paths meet
// at the report below the branches. It has to run inside a WriteScope, or that report is lost.
bool Sarnex::streamDocument(b2World* world, SafeFileWriter& file, Layout layout) {
    if (world) {
        FileOutput output(file);
        TextSink sink(m_decimalFloats,
                      layout == Layout::kFile ? scenefile::TextLayout::kStyledStreamWriter
                                              : scenefile::TextLayout::kStyledWriter,
                      &output);
        // Room for a piece and the end of an object that may still move.
        sink.text() = SafeFileWriter::pieceBuffer(TextSink::kPiece + TextSink::kPiece / 4);
        describeWorld(sink, world);
        sink.finish();
        // Handed back before the failure is looked at, so the buffer is kept for reuse on both
        // outcomes.
        SafeFileWriter::keepPieceBuffer(std::move(sink.text()));
        if (sink.failure()) {
            file.abandon(sink.failure());  // keeps the file's own reason, if it has one
        } else if (file.commit()) {
            // The file's other hard links keep the old text.
            if (!file.notice().empty()) {
                // A note, not a failure: the write still returns true.
                reportWrite(sarnex::Code::kHardLinksKeepOldText, "", file.notice(), sarnex::Severity::kNote);
            }
            return true;
        }
    } else {
        file.abandon("no world");
    }
    reportWrite(sarnex::Code::kCannotWrite, "", file.failure());
    return false;
}

// For a file the caller has opened already. A null world is reported here as a failed write,
// whereas writeFile() returns early without a report.
sarnex::WriteResult Sarnex::writeDocument(b2World* world, SafeFileWriter& file, Layout layout) {
    WriteScope scope(m_writing, false);
    scope.result().written = streamDocument(world, file, layout);
    return scope.result();
}

void Sarnex::writeToFile(b2World* world, const char* filename) {
    std::cout << sarnex::messageText(writeFile(world, filename)) << std::flush;
}

sarnex::WriteResult Sarnex::writeFile(b2World* world, const char* filename) {
    WriteScope scope(m_writing, false);
    // Tested before the file is opened, so a null world or name touches nothing on disk.
    if (!world || !filename) {
        return scope.result();
    }
    SafeFileWriter file;
    if (!file.open(filename)) {
        reportWrite(sarnex::Code::kCannotWrite, "", file.failure());
    } else {
        scope.result().written = streamDocument(world, file, Layout::kFile);
    }
    return scope.result();
}

std::string Sarnex::floatToHex(float f) {
    char text[8];
    scenefile::hexDigits(f, text);
    // The eight digits fill the array and leave no room for a terminator, so the length has to be
    // given.
    return std::string(text, 8);
}

void Sarnex::floatToJson(const char* name, float f, Json::Value& value) {
    value[name] = scenefile::floatValue(f, m_decimalFloats);
}

// A negative index writes one vector, as an object with x and y or as a plain 0 when both are
// zero. Otherwise the vector joins two parallel arrays: (1, 2) at index 0 and (3, 4) at index 1
// put 1 and 3 under "x", 2 and 4 under "y".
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

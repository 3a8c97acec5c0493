// Sarnex, the reader: a scene file document to a new world, every value
// checked before it reaches Box2D.
#include "scenefile/Sarnex.h"

#include "b2compat/B2Compat.h"
#include "scenefile/DocumentText.h"
#include "scenefile/FileAccess.h"
#include "scenefile/Guards.h"
#include "scenefile/JointTypes.h"
#include "scenefile/ReaderFields.h"
#include "scenefile/ShapeTypes.h"
#include "scenefile/WorldLimits.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>

// jsoncpp 1.9 marks its classic reader and styled writers deprecated; they
// are the ones that produce and accept our layout.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using scenefile::decodeHex;
using scenefile::Fields;
using scenefile::member;
using scenefile::numberValue;
using scenefile::present;

namespace {

// Calls f(element, index) for the elements of an array up to the first one
// that is null or missing, walking the array in order (cheaper than looking
// up each index). True when such an element stopped the walk.
template <typename F>
bool forEachElement(const Json::Value& list, F f) {
    Json::ArrayIndex expected = 0;
    const Json::Value::const_iterator last = list.end();
    for (Json::Value::const_iterator it = list.begin(); it != last; ++it, ++expected) {
        if (it.index() != expected || (*it).isNull()) {
            return true;
        }
        f(*it, expected);
    }
    return false;
}

bool isGearElement(const Json::Value& element) {
    const Json::Value* type = present(element, "type");
    if (!type || !type->isString()) {
        return false;
    }
    const scenefile::JointType* row = scenefile::jointTypeOfWord(type->asString());
    return row && row->type == e_gearJoint;
}

// The shape keys as a reader looks for them: "circle", "edge", ... or "polygon".
std::string shapeKeyList() {
    std::string list;
    for (int i = 0; i < scenefile::kShapeTypeCount; ++i) {
        list += i == 0 ? "" : i + 1 < scenefile::kShapeTypeCount ? ", " : " or ";
        list += std::string("\"") + scenefile::kShapeTypes[i].key + "\"";
    }
    return list;
}

// The velocity u for which u + added, in floats, is `velocity`, or as near
// to it as floats come: the library adds w x (the shift of the centre of
// mass) to the velocity of a body whose centre moves.
float componentBeforeShift(float velocity, float added) {
    float best = velocity - added;
    float bestError = std::fabs((best + added) - velocity);
    for (int direction = -1; direction <= 1 && bestError > 0.0f; direction += 2) {
        float u = best;
        for (int step = 0; step < 4 && bestError > 0.0f; ++step) {
            u = std::nextafter(u, direction * INFINITY);
            const float error = std::fabs((u + added) - velocity);
            if (error < bestError) {
                best = u;
                bestError = error;
            }
        }
    }
    return isFinite(best) ? best : velocity;
}

b2Vec2 velocityBeforeShift(const b2Vec2& velocity, const b2Vec2& added) {
    return b2Vec2(componentBeforeShift(velocity.x, added.x), componentBeforeShift(velocity.y, added.y));
}

std::string elementPath(const char* key, int index) {
    return std::string(key) + "[" + std::to_string(index) + "]";
}

std::string withoutLastLineBreak(std::string text) {
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

int16_t signed16(uint16_t bits) {
    int16_t v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace

// ---- reader ---------------------------------------------------------------

b2World* Sarnex::readFromFile(const char* filename) {
    m_readProblems.clear();
    if (!filename) {
        return nullptr;
    }
    std::string text;
    std::string why;
    const ReadFailure failure = readSceneText(filename, &text, &why);
    if (failure == ReadFailure::kOpen) {
        const std::string line = std::string("Could not open file ") + filename + " for reading";
        report(m_readProblems, "", line, line);
        return nullptr;
    }
    if (failure != ReadFailure::kNone) {
        const std::string line = std::string("Could not read file ") + filename + ": " + why;
        report(m_readProblems, "", line, line);
        return nullptr;
    }
    return readDocument(text, filename);
}

b2World* Sarnex::readFromString(std::string str) {
    m_readProblems.clear();
    return readDocument(str, nullptr);
}

b2World* Sarnex::readDocument(const std::string& text, const char* filename) {
    const std::string source = filename ? std::string("file ") + filename : std::string("string");
    const std::string outOfMemory = "Could not read " + source + ": out of memory";
    // jsoncpp's error messages count lines in the text they parsed, which
    // stays alive until they are made. A byte order mark is no part of it.
    const char* begin = text.data() + byteOrderMarkLength(text);
    const char* end = text.data() + text.size();
    Json::Value root;
    Json::Reader reader;
    bool parsed = false;
    std::string errors;
    try {
        parsed = reader.parse(begin, end, root, true);
        errors = reader.getFormattedErrorMessages();
    } catch (const std::bad_alloc&) {
        report(m_readProblems, "", outOfMemory, outOfMemory);
        return nullptr;
    } catch (const std::exception& e) {
        // jsoncpp throws instead of reporting when nesting is too deep.
        errors = std::string(e.what()) + "\n";
    }
    if (!parsed) {
        const std::string failure =
            std::string("Failed to parse ") + (filename ? filename : "string") + "\n" + errors;
        report(m_readProblems, "", withoutLastLineBreak(failure), failure);
        return nullptr;
    }
    b2World* world = nullptr;
    try {
        world = j2b2World(std::move(root));
    } catch (const std::bad_alloc&) {
        // What was built so far is lost with the memory it took.
        report(m_readProblems, "", outOfMemory, outOfMemory);
        return nullptr;
    }
    for (const std::string& problem : documentTextProblems(begin, end)) {
        report(m_readProblems, "", problem, "Ignored text of the document: " + problem);
    }
    // Box2D's first step would overflow its pair buffer.
    std::string why;
    if (!overlapsWithinLimit(world, &why)) {
        report(m_readProblems, "", why,
               std::string("Refused ") + (filename ? filename : "the document") + ": " + why);
        delete world;
        return nullptr;
    }
    return world;
}

b2World* Sarnex::j2b2World(Json::Value worldValue) {
    m_readBodies.clear();
    m_readJoints.clear();
    m_readProblems.clear();

    // The world itself cannot be skipped; a bad value falls back to its
    // default.
    auto ignore = [&](const std::string& why) {
        report(m_readProblems, "", why, "Ignored a value of the world: " + why);
    };

    static const Json::Value emptyObject(Json::objectValue);
    const Json::Value* root = &worldValue;
    if (!worldValue.isObject()) {
        report(m_readProblems, "", "the root is not an object",
               "Ignored the document: its root is not an object");
        root = &emptyObject;
    }

    auto worldFlag = [&](const char* key) {
        Fields f(*root);
        const bool v = f.flag(key, false);
        if (!f.ok()) {
            ignore(f.why());
        }
        return v;
    };
    Fields g(*root);
    b2Vec2 gravity = g.vector("gravity");
    if (!g.ok()) {
        ignore(g.why());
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
            ignore(f.why());
        }
        return list;
    };

    if (const Json::Value* bodies = worldArray("body")) {
        const bool stopped = forEachElement(*bodies, [&](const Json::Value& element, Json::ArrayIndex i) {
            m_readBodies.push_back(readBody(world, element, int(i)));
        });
        if (stopped) {
            noteHiddenElements(*bodies, "body");
        }
    }
    if (const Json::Value* joints = worldArray("joint")) {
        // Gear joints refer to other joints, so they come after all others.
        bool stopped = false;
        for (int pass = 0; pass < 2; ++pass) {
            stopped = forEachElement(*joints, [&](const Json::Value& element, Json::ArrayIndex i) {
                if (isGearElement(element) == (pass == 1)) {
                    m_readJoints.push_back(readJoint(world, element, int(i)));
                }
            });
        }
        if (stopped) {
            noteHiddenElements(*joints, "joint");
        }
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
    auto skip = [&](const std::string& why) -> b2Body* {
        report(m_readProblems, elementPath("body", index), why,
               "Skipped body " + std::to_string(index) + ": " + why);
        return nullptr;
    };
    if (!value.isObject()) {
        return skip("it is not an object");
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
    if (f.ok() && !coordinateInRange(def.position)) {
        f.problem("\"position\" " + outOfRangeText(def.position));
    }
    if (!f.ok()) {
        return skip(f.why());
    }
    def.type = b2BodyType(type);

    // The body's own keys were all usable, so the same reader goes on with
    // the mass data, whose problems skip only the mass data. It is read
    // before the body is made, for the velocity of a sleeping body (below).
    b2MassData massData;
    massData.mass = f.number("massData-mass");
    massData.center = f.vector("massData-center");
    massData.I = f.number("massData-I");
    std::string why = f.ok() ? std::string() : f.why();
    const bool fileMass = why.empty() && massDataUsable(def, massData, &why);

    // The file holds the velocity of the centre of mass. Moving the centre
    // to the file's adds w x (its shift) to the velocity; an awake body gets
    // the file's velocity again afterwards, but setting a velocity wakes a
    // body, so a sleeping one is made with that shift taken off beforehand.
    const b2Vec2 velocity = def.linearVelocity;
    if (fileMass && def.type == b2_dynamicBody && !def.awake) {
        const b2Vec2 shift =
            b2Mul(b2Transform(def.position, b2Rot(def.angle)), massData.center) - def.position;
        def.linearVelocity = velocityBeforeShift(velocity, b2Cross(def.angularVelocity, shift));
    }

    b2Body* body = world->CreateBody(&def);
    if (!name.empty()) {
        setBodyName(body, name.c_str());
    }

    // Fixtures are created without density, which spares the library a
    // mass update per fixture; the densities are set afterwards and the
    // mass comes from the file's mass data in one step.
    if (fixtures) {
        const bool stopped = forEachElement(*fixtures, [&](const Json::Value& element, Json::ArrayIndex i) {
            readFixture(body, element, index, int(i), true);
        });
        if (stopped) {
            noteHiddenElements(*fixtures, elementPath("body", index) + ".fixture");
        }
    }

    if (fileMass) {
        body->SetMassData(&massData);
    } else {
        report(m_readProblems, elementPath("body", index), "mass data skipped: " + why,
               "Skipped mass data of body " + std::to_string(index) + ": " + why);
        if (fixtureMassUsable(body, nullptr, &why)) {
            body->ResetMassData();
        } else {
            report(m_readProblems, elementPath("body", index), "gets mass 1: " + why,
                   "Body " + std::to_string(index) + " gets mass 1: " + why);
            b2MassData unit = {0.0f, b2Vec2(0.0f, 0.0f), 0.0f};
            body->SetMassData(&unit);
        }
    }

    // A sleeping body whose mass data was skipped keeps the velocity the
    // fixtures' centre gives it rather than wake up, unless that overflowed.
    if (body->GetType() == b2_dynamicBody && body->GetLinearVelocity() != velocity &&
        (body->IsAwake() || !isFinite(body->GetLinearVelocity()))) {
        body->SetLinearVelocity(velocity);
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
        report(m_readProblems, elementPath("body", bodyIndex) + "." + elementPath("fixture", index), why,
               "Skipped fixture " + std::to_string(index) + " of body " + std::to_string(bodyIndex) + ": " +
                   why);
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

    const scenefile::ShapeType* shapeType = nullptr;
    const Json::Value* shapeValue = nullptr;
    for (int i = 0; i < scenefile::kShapeTypeCount && !shapeType; ++i) {
        shapeValue = f.at(scenefile::kShapeTypes[i].key);
        shapeType = shapeValue ? &scenefile::kShapeTypes[i] : nullptr;
    }
    if (!shapeType) {
        report(m_readProblems, elementPath("body", bodyIndex) + "." + elementPath("fixture", index),
               "no shape key (" + shapeKeyList() + ")", "");
        return nullptr;
    }
    if (!f.ok()) {
        return skip(f.why());
    }
    const std::string what = shapeType->key;
    if (!shapeValue->isObject()) {
        return skip("\"" + what + "\" is not an object");
    }

    // One buffer for the vertices of every shape read, kept small.
    static thread_local std::vector<b2Vec2> vertices;
    if (vertices.capacity() > 4096) {
        std::vector<b2Vec2>().swap(vertices);
    }
    Fields s(*shapeValue);
    scenefile::ShapeRoom room{b2CircleShape(), b2EdgeShape(), b2ChainShape(), b2PolygonShape(), vertices};
    def.shape = shapeType->read(s, room);
    std::string outside;
    if (s.ok() && !shapeInRange(*def.shape, body->GetTransform(), &outside)) {
        s.problem(outside);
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
        std::string why;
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
        report(m_readProblems, elementPath("joint", index), why,
               "Skipped joint " + std::to_string(index) + ": " + why);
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
        report(m_readProblems, elementPath("joint", index),
               std::string(badA ? "\"bodyA\" (" : "\"bodyB\" (") + std::to_string(badA ? indexA : indexB) +
                   ") is not the index of a body",
               "");
        return nullptr;
    }
    const scenefile::JointType* jointType = scenefile::jointTypeOfWord(type);
    if (!jointType) {
        report(m_readProblems, elementPath("joint", index),
               type.empty() ? std::string("no \"type\"") : "\"type\" \"" + type + "\" is not a joint type",
               "");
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
    scenefile::JointReading reading{f, bodyA, bodyB, collideConnected, m_readJoints};
    jointType->read(reading);
    const std::string name = f.text("name");
    std::string outside;
    if (f.ok() && reading.def && !jointDefInRange(*reading.def, &outside)) {
        f.problem(outside);
    }
    if (f.ok() && reading.def->type == e_mouseJoint && !coordinateInRange(reading.target)) {
        f.problem("\"target\" " + outOfRangeText(reading.target));
    }
    if (f.ok() && reading.def->type == e_gearJoint) {
        const b2GearJointDef* gear = static_cast<const b2GearJointDef*>(reading.def);
        if (!gearBodiesEnabled(gear->joint1, gear->joint2, &outside)) {
            f.problem(outside);
        }
    }
    if (!f.ok()) {
        return skip("\"" + type + "\": " + f.why());
    }

    b2Joint* joint = world->CreateJoint(reading.def);
    if (jointType->created) {
        jointType->created(joint, reading);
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
    return decodeHex(str.data(), str.size(), &f) ? f : 0.0f;
}

// Problems are kept beside the messages, for callers that report them
// themselves. A line that ends in a line break (jsoncpp's error messages
// do) is printed as it is.
void Sarnex::report(std::vector<Problem>& problems, const std::string& path, const std::string& reason,
                    const std::string& line) {
    problems.push_back(Problem{path, reason});
    if (line.empty()) {
        return;
    }
    std::cout << line;
    if (line.back() != '\n') {
        std::cout << '\n';
    }
    std::cout.flush();
}

// The reader stops at the first null element of an array; what follows it
// is lost.
void Sarnex::noteHiddenElements(const Json::Value& list, const std::string& key) {
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        if (list[i].isNull()) {
            const Json::ArrayIndex after = list.size() - i - 1;
            if (after > 0) {
                report(m_readProblems, key + "[" + std::to_string(i) + "]",
                       "null, so the " + std::to_string(after) +
                           (after == 1 ? " element after it is" : " elements after it are") + " not read",
                       "");
            }
            return;
        }
    }
}

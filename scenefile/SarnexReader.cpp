// Sarnex, the reader: a scene file document to a new world, every value
// checked before it reaches Box2D.
#include "scenefile/Sarnex.h"

#include "b2compat/B2Compat.h"
#include "scenefile/DocumentText.h"
#include "scenefile/FileAccess.h"
#include "scenefile/WorldLimits.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <sstream>

#include <fcntl.h>
#include <sys/mman.h>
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
bool decodeHex(const char* text, size_t length, float* out) {
    if (length < 8) {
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
    const char* begin = nullptr;
    const char* end = nullptr;
    if (v.isString() && v.getString(&begin, &end)) {
        return decodeHex(begin, size_t(end - begin), out);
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
    // The members are listed once, so that looking up the many optional
    // keys that a document leaves out costs a short scan, not a map search.
    explicit Fields(const Json::Value& object) : m_object(object) {
        if (!object.isObject() || object.size() > Json::ArrayIndex(kListed)) {
            return;
        }
        const Json::Value::const_iterator last = object.end();
        for (Json::Value::const_iterator it = object.begin(); it != last; ++it) {
            const char* end = nullptr;
            const char* name = it.memberName(&end);
            m_members[m_count++] = Listed{name, size_t(end - name), &*it};
        }
        m_listed = true;
    }

    bool ok() const { return m_why.empty(); }
    const std::string& why() const { return m_why; }
    // The member under `key` when it is present and not null.
    const Json::Value* at(const char* key) const { return get(key); }
    void problem(const std::string& why) {
        if (m_why.empty()) {
            m_why = why;
        }
    }

    float number(const char* key, float fallback = 0.0f) {
        const Json::Value* v = get(key);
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
        const Json::Value* v = getOrNull(key);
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
        const Json::Value* list = get(key);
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
        out->assign(n, b2Vec2(0.0f, 0.0f));
        // Walking the arrays in order is cheaper than looking up each index.
        const Json::Value* arrays[2] = {xs, ys};
        for (int k = 0; k < 2; ++k) {
            if (!arrays[k]) {
                continue;
            }
            for (Json::Value::const_iterator it = arrays[k]->begin(); it != arrays[k]->end(); ++it) {
                const Json::ArrayIndex i = it.index();
                if (i >= n) {
                    break;
                }
                const Json::Value& e = *it;
                if (e.isNull()) {
                    continue;
                }
                float c = 0.0f;
                if (!numberValue(e, &c) || !isFinite(c)) {
                    char text[64];
                    std::snprintf(text, sizeof text, " element %u of \"%c\" is not a finite number", i,
                                  "xy"[k]);
                    problem(quoted(key) + text);
                    out->clear();
                    return;
                }
                (k == 0 ? (*out)[i].x : (*out)[i].y) = c;
            }
        }
    }

    bool flag(const char* key, bool fallback) {
        const Json::Value* v = get(key);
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
        const Json::Value* v = get(key);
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
        const Json::Value* v = get(key);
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
        const Json::Value* v = get(key);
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
        const Json::Value* v = get(key);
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

    // The member under `key`, null when absent; a member that is null
    // counts as absent in get.
    const Json::Value* getOrNull(const char* key) const {
        if (!m_listed) {
            return member(m_object, key);
        }
        const size_t length = std::strlen(key);
        for (int i = 0; i < m_count; ++i) {
            const Listed& m = m_members[i];
            if (m.length == length && std::memcmp(m.name, key, length) == 0) {
                return m.value;
            }
        }
        return nullptr;
    }
    const Json::Value* get(const char* key) const {
        const Json::Value* v = getOrNull(key);
        return v && !v->isNull() ? v : nullptr;
    }

    struct Listed {
        const char* name;
        size_t length;
        const Json::Value* value;
    };
    // Room for the members of any element the format describes (a body has
    // at most 18 keys, a joint 15, a fixture 9) and a few the reader does
    // not know. An object with more members is not listed: each key is then
    // looked up in jsoncpp's own map, which is slower but has no limit.
    static const int kListed = 24;

    const Json::Value& m_object;
    std::string m_why;
    Listed m_members[kListed];
    int m_count = 0;
    bool m_listed = false;
};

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
        std::cout << "Could not open file " << filename << " for reading\n";
        return nullptr;
    }
    if (failure != ReadFailure::kNone) {
        std::cout << "Could not read file " << filename << ": " << why << "\n";
        return nullptr;
    }
    return readDocument(text, filename);
}

b2World* Sarnex::readFromString(std::string str) {
    m_readProblems.clear();
    return readDocument(str, nullptr);
}

b2World* Sarnex::readDocument(const std::string& text, const char* filename) {
    const char* begin = text.data() + byteOrderMarkLength(text);
    const char* end = text.data() + text.size();
    Json::Value root;
    Json::Reader reader;
    bool parsed = false;
    std::string errors;
    try {
        // jsoncpp's error messages count lines in the text they parsed, so
        // it stays alive until they are made.
        parsed = reader.parse(begin, end, root, true);
        errors = reader.getFormattedErrorMessages();
    } catch (const std::bad_alloc&) {
        std::cout << "Could not read " << (filename ? "file " + std::string(filename) : std::string("string"))
                  << ": out of memory\n";
        return nullptr;
    } catch (const std::exception& e) {
        // jsoncpp throws instead of reporting when nesting is too deep.
        errors = std::string(e.what()) + "\n";
    }
    if (!parsed) {
        if (filename) {
            std::cout << "Failed to parse " << filename << std::endl << errors;
        } else {
            std::cout << "Failed to parse string\n" << errors;
        }
        return nullptr;
    }
    b2World* world = nullptr;
    try {
        world = j2b2World(std::move(root));
    } catch (const std::bad_alloc&) {
        // What was built so far is lost with the memory it took.
        std::cout << "Could not read " << (filename ? "file " + std::string(filename) : std::string("string"))
                  << ": out of memory\n";
        return nullptr;
    }
    for (const std::string& problem : documentTextProblems(begin, end)) {
        addReadProblem("", problem);
        std::cout << "Ignored text of the document: " << problem << std::endl;
    }
    // Box2D's first step would overflow its pair buffer.
    std::string why;
    if (!overlapsWithinLimit(world, &why)) {
        addReadProblem("", why);
        std::cout << "Refused " << (filename ? filename : "the document") << ": " << why << std::endl;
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
        addReadProblem("", why);
        std::cout << "Ignored a value of the world: " << why << std::endl;
    };

    static const Json::Value emptyObject(Json::objectValue);
    const Json::Value* root = &worldValue;
    if (!worldValue.isObject()) {
        addReadProblem("", "the root is not an object");
        std::cout << "Ignored the document: its root is not an object" << std::endl;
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
        addReadProblem(elementPath("body", index), why);
        std::cout << "Skipped body " << index << ": " << why << std::endl;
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

    // The body's own keys were all usable, so the same reader goes on with
    // the mass data, whose problems skip only the mass data.
    Fields& m = f;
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
    // body, whose velocity is zero anyway, unless the move made it
    // overflow.
    if (body->GetType() == b2_dynamicBody && body->GetLinearVelocity() != def.linearVelocity &&
        (body->IsAwake() || !isFinite(body->GetLinearVelocity()))) {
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
        shapeValue = f.at(key);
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
    // One buffer for the vertices of every shape read, kept small.
    static thread_local std::vector<b2Vec2> vertices;
    if (vertices.capacity() > 4096) {
        std::vector<b2Vec2>().swap(vertices);
    }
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

    if (!shapeInRange(*def.shape, body->GetTransform(), &why)) {
        return skip("\"" + what + "\": " + why);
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
    // A spring must also give a finite frequency again when written.
    auto springUsable = [&](float stiffness, float damping) {
        if (!isFinite(stiffness) || !isFinite(damping)) {
            return false;
        }
        const SpringFrequency back = linearFrequency(stiffness, damping, bodyA, bodyB);
        return isFinite(back.frequencyHz) && isFinite(back.dampingRatio);
    };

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
        prismatic.localAxisA = f.at("localAxisA") ? f.vector("localAxisA") : f.vector("localAxis1");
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
        if (f.ok() && !springUsable(distance.stiffness, distance.damping)) {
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
        // The solver sums the two lengths, and the writer stores the
        // current lengths and the anchors in body coordinates again.
        if (f.ok()) {
            const b2Vec2 worldA = bodyA->GetWorldPoint(pulley.localAnchorA);
            const b2Vec2 worldB = bodyB->GetWorldPoint(pulley.localAnchorB);
            const float currentA = (worldA - pulley.groundAnchorA).Length();
            const float currentB = (worldB - pulley.groundAnchorB).Length();
            if (!isFinite(pulley.lengthA + pulley.ratio * pulley.lengthB) ||
                !isFinite(currentA + pulley.ratio * currentB) || !isFinite(bodyA->GetLocalPoint(worldA)) ||
                !isFinite(bodyB->GetLocalPoint(worldB))) {
                f.problem("lengths are out of range");
            }
        }
    } else if (type == "mouse") {
        bodies(mouse);
        mouseTarget = f.vector("target");
        mouse.target = f.vector("anchorB");
        mouse.maxForce = f.number("maxForce");
        const float frequency = f.number("frequency");
        const float ratio = f.number("dampingRatio");
        setMouseJointSpring(mouse, frequency, ratio);
        // The joint keeps the anchor in body B's coordinates; the writer
        // turns it back into a world point.
        const b2Vec2 local = b2MulT(bodyB->GetTransform(), mouse.target);
        if (f.ok() && (!isFinite(local) || !isFinite(b2Mul(bodyB->GetTransform(), local)))) {
            f.problem("\"anchorB\" is out of range");
        }
        if (f.ok() && !springUsable(mouse.stiffness, mouse.damping)) {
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
        std::string why;
        if (f.ok() && !gearBodiesEnabled(joined[0], joined[1], &why)) {
            f.problem(why);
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
        if (f.ok() && !springUsable(wheel.stiffness, wheel.damping)) {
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
    std::string outside;
    if (f.ok() && !jointDefInRange(*def, &outside)) {
        f.problem(outside);
    }
    if (f.ok() && type == "mouse" && !coordinateInRange(mouseTarget)) {
        f.problem("\"target\" " + outOfRangeText(mouseTarget));
    }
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
    return decodeHex(str.data(), str.size(), &f) ? f : 0.0f;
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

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

Sarnex::Sarnex(bool decimalFloats) : m_decimalFloats(decimalFloats) {}

Sarnex::~Sarnex() = default;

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
    b2MassData massData;
    body->GetMassData(&massData);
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
        std::cout << "Could not write file " << filename << " (" << failedStep << ": " << std::strerror(shown)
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

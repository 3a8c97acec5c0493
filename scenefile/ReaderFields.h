// The reader's side of the value encodings: looking up members, decoding
// floats, and Fields, which reads the values of one element and keeps the
// first problem it finds.
#pragma once

#include <box2d/box2d.h>
#include <json/json.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>
#include <string>
#include <vector>

#include "b2compat/B2Compat.h"
#include "scenefile/Result.h"

namespace scenefile {

using sarnex::Code;

// Whether the floats of a document were hex strings or real numbers, for
// the read result's FloatStyle.
struct FloatTally {
    bool hex = false;
    bool decimal = false;

    void count(const Json::Value& v) {
        if (v.isString()) {
            hex = true;
        } else if (v.type() == Json::realValue) {
            decimal = true;
        }
    }
    sarnex::FloatStyle style() const {
        if (hex && decimal) {
            return sarnex::FloatStyle::kMixed;
        }
        return hex       ? sarnex::FloatStyle::kHex
               : decimal ? sarnex::FloatStyle::kDecimal
                         : sarnex::FloatStyle::kNone;
    }
};

// Where a value starts in the text it was parsed from; -1 for a value made
// in memory (jsoncpp gives it 0 and 0).
inline std::ptrdiff_t offsetOf(const Json::Value& v) {
    return v.getOffsetLimit() > v.getOffsetStart() ? v.getOffsetStart() : -1;
}

// The member under `key`, or null when the object lacks it (or is no
// object at all, where jsoncpp's own lookup would throw).
inline const Json::Value* member(const Json::Value& object, const char* key) {
    if (!object.isObject()) {
        return nullptr;
    }
    return object.find(key, key + std::strlen(key));
}

// A member that is absent or null counts as absent everywhere.
inline const Json::Value* present(const Json::Value& object, const char* key) {
    const Json::Value* v = member(object, key);
    return v && !v->isNull() ? v : nullptr;
}

// Narrowing a double outside the float range is undefined behaviour; such
// numbers become infinities, which the checks then refuse.
inline float narrow(double d) {
    if (std::fabs(d) <= double(FLT_MAX)) {
        return static_cast<float>(d);
    }
    if (d > 0.0) {
        return INFINITY;
    }
    return d < 0.0 ? -INFINITY : NAN;
}

inline int hexDigit(char c) {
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
inline bool decodeHex(const char* text, size_t length, float* out) {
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
// or a bad hex string. (jsoncpp's isInt holds for a real number of integer
// value too, -0.0 included, which must keep its sign.)
inline bool numberValue(const Json::Value& v, float* out) {
    if (v.type() == Json::intValue && v.isInt()) {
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
// the first problem: its code, its reason and the value it is about. Every
// reader returns its default once a problem was found; the caller looks at
// `ok` before it builds anything.
class Fields {
public:
    // The members are listed once, so that looking up the many optional
    // keys that a document leaves out costs a short scan, not a map search.
    // The floats read are counted in `tally` when it is given.
    explicit Fields(const Json::Value& object, FloatTally* tally = nullptr)
        : m_object(object), m_tally(tally) {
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
    Code code() const { return m_code; }
    // Where the value of the first problem starts, or -1 when the problem
    // is about the element as a whole.
    std::ptrdiff_t offset() const { return m_offset; }
    FloatTally* tally() const { return m_tally; }
    // The member under `key` when it is present and not null.
    const Json::Value* at(const char* key) const { return get(key); }
    void problem(Code code, const std::string& why, const Json::Value* value = nullptr) {
        problemAt(code, why, value ? offsetOf(*value) : -1);
    }
    void problemAt(Code code, const std::string& why, std::ptrdiff_t offset) {
        if (m_why.empty()) {
            m_code = code;
            m_why = why;
            m_offset = offset;
        }
    }

    // `counted` false: a real number that every writer mode writes as one
    // (a gear ratio), which says nothing of the document's float style.
    float number(const char* key, float fallback = 0.0f, bool counted = true) {
        const Json::Value* v = get(key);
        if (!v || !ok()) {
            return fallback;
        }
        float f = fallback;
        if (!numberValue(*v, &f)) {
            if (v->isString()) {
                problem(Code::kBadHex, quoted(key) + " is not an eight-digit hex string" + shown(*v), v);
            } else {
                problem(Code::kWrongType, quoted(key) + " is not a number", v);
            }
            return fallback;
        }
        if (!isFinite(f)) {
            problem(Code::kNotFinite, quoted(key) + notFinite(*v), v);
            return fallback;
        }
        if (m_tally && counted) {
            m_tally->count(*v);
        }
        return f;
    }

    float nonNegative(const char* key, float fallback = 0.0f) {
        const float f = number(key, fallback);
        if (f < 0.0f) {
            problem(Code::kNegative, quoted(key) + " is negative", get(key));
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
            problem(Code::kWrongType, quoted(key) + " is not a vector", v);
            return fallback;
        }
        Fields inner(*v, m_tally);
        const b2Vec2 result(inner.number("x"), inner.number("y"));
        if (!inner.ok()) {
            problemAt(inner.code(), quoted(key) + ": " + inner.why(), inner.offset());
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
            problem(Code::kWrongType, quoted(key) + " is not an object", list);
            return;
        }
        const Json::Value* xs = present(*list, "x");
        const Json::Value* ys = present(*list, "y");
        if ((xs && !xs->isArray()) || (ys && !ys->isArray())) {
            problem(Code::kWrongType, quoted(key) + " does not hold arrays \"x\" and \"y\"", list);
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
                    problem(e.isString() && !numberValue(e, &c) ? Code::kBadHex
                            : e.isNumeric() || e.isString()     ? Code::kNotFinite
                                                                : Code::kWrongType,
                            quoted(key) + text, &e);
                    out->clear();
                    return;
                }
                if (m_tally) {
                    m_tally->count(e);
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
        problem(Code::kWrongType, quoted(key) + " is not a boolean", v);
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
        problem(Code::kWrongType, quoted(key) + " is not an integer", v);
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
        problem(v->isIntegral() ? Code::kBadValue : Code::kWrongType,
                quoted(key) + " is not an integer" + (v->isIntegral() ? " of 32 bits" : ""), v);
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
            problem(Code::kWrongType, quoted(key) + " is not a string", v);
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
            problem(Code::kWrongType, quoted(key) + " is not an array", v);
            return nullptr;
        }
        return v;
    }

private:
    static std::string quoted(const char* key) { return std::string("\"") + key + "\""; }

    // The start of a string that is no hex float, to show what it holds.
    static std::string shown(const Json::Value& v) {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (!v.getString(&begin, &end)) {
            return std::string();
        }
        const size_t n = size_t(end - begin);
        return " (\"" + std::string(begin, n > 16 ? 16 : n) + (n > 16 ? "...\")" : "\")");
    }

    // A real number beyond the float range reads as an infinity.
    static std::string notFinite(const Json::Value& v) {
        if (v.type() == Json::realValue && std::isfinite(v.asDouble())) {
            char text[48];
            std::snprintf(text, sizeof text, " (%g) is beyond the range of a float", v.asDouble());
            return text;
        }
        return " is not a finite number";
    }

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
    FloatTally* m_tally;
    std::string m_why;
    Code m_code = Code::kBadValue;
    std::ptrdiff_t m_offset = -1;
    Listed m_members[kListed];
    int m_count = 0;
    bool m_listed = false;
};

// A joint while it is read: the members of its object, its two bodies, the
// joints read before it (which gear joints name) and room for the
// definition of its type.
struct JointReading {
    JointReading(Fields& f, b2Body* a, b2Body* b, bool collide, const std::vector<b2Joint*>& read)
        : fields(f), bodyA(a), bodyB(b), collideConnected(collide), joints(read) {}

    Fields& fields;
    b2Body* bodyA;
    b2Body* bodyB;
    bool collideConnected;
    const std::vector<b2Joint*>& joints;
    b2JointDef* def = nullptr;
    // For mouse joints: the point the joint pulls towards, and the anchor in
    // body B's coordinates where the file gives it.
    b2Vec2 target = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchor = b2Vec2(0.0f, 0.0f);
    bool hasLocalAnchor = false;

    // A new definition of the type, with the two bodies set (the spring
    // conversions need their masses).
    template <typename Def>
    Def& define() {
        static_assert(sizeof(Def) <= sizeof room && std::is_trivially_destructible<Def>::value,
                      "a joint definition fits the room");
        Def* d = new (room) Def();
        d->bodyA = bodyA;
        d->bodyB = bodyB;
        d->collideConnected = collideConnected;
        def = d;
        return *d;
    }

    alignas(alignof(std::max_align_t)) unsigned char room[256];
};

}  // namespace scenefile

// The reader's side of the value encodings: looking up members, decoding
// floats, and Fields, which reads the values of one element and keeps the
// first problem it finds. They read a document through Node (Node.h), the
// same way whether jsoncpp's tree or the fast parser holds it.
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
#include "scenefile/HexFloat.h"
#include "scenefile/Node.h"
#include "scenefile/Result.h"

namespace scenefile {

using sarnex::Code;

// Whether the floats of a document were hex strings or real numbers, for
// the read result's FloatStyle.
struct FloatTally {
    bool hex = false;
    bool decimal = false;

    void count(const Node& v) {
        if (v.isString()) {
            hex = true;
        } else if (v.isReal()) {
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
// in memory.
inline std::ptrdiff_t offsetOf(const Node& v) {
    return v.offset();
}

// The member under `key`, or none when the object lacks it (or is no
// object at all, where jsoncpp's own lookup would throw).
inline Node member(const Node& object, const char* key) {
    return object.member(key);
}

// A member that is absent or null counts as absent everywhere.
inline Node present(const Node& object, const char* key) {
    const Node v = object.member(key);
    return v && !v.isNull() ? v : Node();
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

// A float stored as a number or as a hex string; false for any other type
// or a bad hex string. (jsoncpp's isInt holds for a real number of integer
// value too, -0.0 included, which must keep its sign.)
inline bool numberValue(const Node& v, float* out) {
    // The same steps for a value of the fast parser, without asking the
    // node its model at each.
    if (const FastNode* n = v.fastNode()) {
        switch (n->kind) {
            case FastNode::kInt:
                *out = n->integer >= INT_MIN && n->integer <= INT_MAX ? float(int(n->integer))
                                                                      : narrow(double(n->integer));
                return true;
            case FastNode::kUInt:
                *out = narrow(double(n->unsignedInteger));
                return true;
            case FastNode::kReal:
                *out = narrow(n->real);
                return true;
            case FastNode::kString:
                // Decoded where the piece was read.
                if (n->hex) {
                    std::memcpy(out, &n->string.hexBits, sizeof *out);
                }
                return n->hex;
            default:
                return false;
        }
    }
    if (v.isIntValue() && v.isInt()) {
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
    explicit Fields(const Node& object, FloatTally* tally = nullptr)
        : m_object(object), m_names(object.nameBits()), m_tally(tally) {
        // An object of a few members (a vector, a shape) is looked through
        // at each lookup instead, and the fast parser's objects have their
        // tables already (FastDocument.h).
        const Json::ArrayIndex size = object.isObject() ? object.size() : 0;
        if (size <= 3 || size > Json::ArrayIndex(kListed) || !object.membersListable() || object.hasMemberTable()) {
            return;
        }
        std::memset(m_heads, -1, sizeof m_heads);
        Listed* members = listed();
        object.forEachMember([&](const char* name, size_t length, uint64_t prefix, const Node& value) {
            // Each bucket lists the later member of a name first.
            const int bucket = memberBucket(nameHash(prefix, length));
            new (&members[m_count]) Listed{name, length, prefix, value, m_heads[bucket]};
            m_heads[bucket] = int8_t(m_count++);
        });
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
    Node at(Key key) const { return get(key); }
    void problem(Code code, const std::string& why, const Node& value = Node()) {
        problemAt(code, why, value ? offsetOf(value) : -1);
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
    float number(Key key, float fallback = 0.0f, bool counted = true) {
        const Node v = get(key);
        if (!v || !ok()) {
            return fallback;
        }
        float f = fallback;
        if (!numberValue(v, &f)) {
            if (v.isString()) {
                problem(Code::kBadHex, quoted(key) + " is not an eight-digit hex string" + shown(v), v);
            } else {
                problem(Code::kWrongType, quoted(key) + " is not a number", v);
            }
            return fallback;
        }
        if (!isFinite(f)) {
            problem(Code::kNotFinite, quoted(key) + notFinite(v), v);
            return fallback;
        }
        if (m_tally && counted) {
            m_tally->count(v);
        }
        return f;
    }

    float nonNegative(Key key, float fallback = 0.0f) {
        const float f = number(key, fallback);
        if (f < 0.0f) {
            problem(Code::kNegative, quoted(key) + " is negative", get(key));
            return fallback;
        }
        return f;
    }

    b2Vec2 vector(Key key, b2Vec2 fallback = b2Vec2(0.0f, 0.0f)) {
        const Node v = getOrNull(key);
        if (!v || !ok()) {
            return fallback;
        }
        if (v.isNull() || v.isIntegerType()) {
            return b2Vec2(0.0f, 0.0f);
        }
        if (!v.isObject()) {
            problem(Code::kWrongType, quoted(key) + " is not a vector", v);
            return fallback;
        }
        Fields inner(v, m_tally);
        const b2Vec2 result(inner.number("x"), inner.number("y"));
        if (!inner.ok()) {
            problemAt(inner.code(), quoted(key) + ": " + inner.why(), inner.offset());
            return fallback;
        }
        return result;
    }

    // The vertex list under `key`; an absent list has no vertices.
    void vertices(Key key, std::vector<b2Vec2>* out) {
        out->clear();
        const Node list = get(key);
        if (!list || !ok()) {
            return;
        }
        if (!list.isObject()) {
            problem(Code::kWrongType, quoted(key) + " is not an object", list);
            return;
        }
        const Node xs = present(list, "x");
        const Node ys = present(list, "y");
        if ((xs && !xs.isArray()) || (ys && !ys.isArray())) {
            problem(Code::kWrongType, quoted(key) + " does not hold arrays \"x\" and \"y\"", list);
            return;
        }
        if (!xs) {
            return;
        }
        const Json::ArrayIndex n = xs.size();
        out->assign(n, b2Vec2(0.0f, 0.0f));
        // Walking the arrays in order is cheaper than looking up each index.
        const Node arrays[2] = {xs, ys};
        for (int k = 0; k < 2; ++k) {
            if (!arrays[k]) {
                continue;
            }
            const bool whole = arrays[k].forEachElement([&](const Node& e, Json::ArrayIndex i) {
                if (i >= n) {
                    return false;
                }
                if (e.isNull()) {
                    return true;
                }
                float c = 0.0f;
                if (!numberValue(e, &c) || !isFinite(c)) {
                    char text[64];
                    std::snprintf(text, sizeof text, " element %u of \"%c\" is not a finite number", i, "xy"[k]);
                    problem(e.isString() && !numberValue(e, &c) ? Code::kBadHex
                            : e.isNumeric() || e.isString()     ? Code::kNotFinite
                                                                : Code::kWrongType,
                            quoted(key) + text, e);
                    return false;
                }
                if (m_tally) {
                    m_tally->count(e);
                }
                (k == 0 ? (*out)[i].x : (*out)[i].y) = c;
                return true;
            });
            if (!whole && !ok()) {
                out->clear();
                return;
            }
        }
    }

    bool flag(Key key, bool fallback) {
        const Node v = get(key);
        if (!v || !ok()) {
            return fallback;
        }
        if (v.isBool()) {
            return v.asBool();
        }
        if (v.isNumeric()) {
            return v.asDouble() != 0.0;
        }
        problem(Code::kWrongType, quoted(key) + " is not a boolean", v);
        return fallback;
    }

    // An integer of any size; false (with no problem recorded) when absent.
    bool wideInteger(Key key, int64_t* out) {
        const Node v = get(key);
        if (!v || !ok()) {
            return false;
        }
        if (v.isInt64()) {
            *out = v.asInt64();
            return true;
        }
        if (v.isUInt64()) {
            *out = INT64_MAX;
            return true;
        }
        problem(Code::kWrongType, quoted(key) + " is not an integer", v);
        return false;
    }

    int integer(Key key, int fallback) {
        const Node v = get(key);
        if (!v || !ok()) {
            return fallback;
        }
        if (v.isInt()) {
            return v.asInt();
        }
        problem(v.isIntegral() ? Code::kBadValue : Code::kWrongType,
                quoted(key) + " is not an integer" + (v.isIntegral() ? " of 32 bits" : ""), v);
        return fallback;
    }

    // The low 16 bits of an integer, as the filter fields store it.
    uint16_t bits16(Key key, uint16_t fallback) {
        int64_t wide = fallback;
        if (!wideInteger(key, &wide)) {
            return fallback;
        }
        return uint16_t(uint64_t(wide) & 0xFFFFu);
    }

    std::string text(Key key) {
        const Node v = get(key);
        if (!v || !ok()) {
            return std::string();
        }
        if (!v.isString()) {
            problem(Code::kWrongType, quoted(key) + " is not a string", v);
            return std::string();
        }
        return v.asString();
    }

    // The array under `key`, or null when it is absent.
    Node array(Key key) {
        const Node v = get(key);
        if (!v || !ok()) {
            return Node();
        }
        if (!v.isArray()) {
            problem(Code::kWrongType, quoted(key) + " is not an array", v);
            return Node();
        }
        return v;
    }

private:
    static std::string quoted(const Key& key) { return "\"" + std::string(key.text, key.length) + "\""; }

    // The start of a string that is no hex float, to show what it holds.
    static std::string shown(const Node& v) {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (!v.getString(&begin, &end)) {
            return std::string();
        }
        const size_t n = size_t(end - begin);
        return " (\"" + std::string(begin, n > 16 ? 16 : n) + (n > 16 ? "...\")" : "\")");
    }

    // A real number beyond the float range reads as an infinity.
    static std::string notFinite(const Node& v) {
        if (v.isReal() && std::isfinite(v.asDouble())) {
            char text[48];
            std::snprintf(text, sizeof text, " (%g) is beyond the range of a float", v.asDouble());
            return text;
        }
        return " is not a finite number";
    }

    // The member under `key`, null when absent; a member that is null
    // counts as absent in get.
    Node getOrNull(const Key& key) const {
        // Told here, without a look at the object's node.
        if (!(m_names & nameBit(key.hash))) {
            return Node();
        }
        if (!m_listed) {
            return m_object.member(key);
        }
        // The last of two members of one name counts.
        const Listed* members = listed();
        for (int i = m_heads[memberBucket(key.hash)]; i >= 0; i = members[i].next) {
            const Listed& m = members[i];
            if (m.prefix == key.prefix && m.length == key.length && sameTail(m.name, key.text, key.length)) {
                return m.value;
            }
        }
        return Node();
    }
    Node get(const Key& key) const {
        const Node v = getOrNull(key);
        return v && !v.isNull() ? v : Node();
    }

    struct Listed {
        const char* name;
        size_t length;
        uint64_t prefix;
        Node value;
        int8_t next;  // the earlier member in the same bucket, or -1
    };
    // Left unset until the members are listed: most objects (those of the
    // fast document) have their table already, and a Fields is made for
    // every element read.
    Listed* listed() { return reinterpret_cast<Listed*>(m_room); }
    const Listed* listed() const { return reinterpret_cast<const Listed*>(m_room); }

    // Room for the members of any element the format describes (a body has
    // at most 18 keys, a joint 15, a fixture 9) and a few the reader does
    // not know. An object with more members is not listed: each key is then
    // looked up in jsoncpp's own map, which is slower but has no limit.
    static const int kListed = 24;

    Node m_object;
    uint64_t m_names;  // m_object.nameBits()
    FloatTally* m_tally;
    std::string m_why;
    Code m_code = Code::kBadValue;
    std::ptrdiff_t m_offset = -1;
    static_assert(std::is_trivially_copyable<Listed>::value && std::is_trivially_destructible<Listed>::value,
                  "the listed members need no destructor");
    alignas(Listed) unsigned char m_room[kListed * sizeof(Listed)];
    int8_t m_heads[16];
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

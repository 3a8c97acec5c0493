// A value of the document being read, in either of its two models: a node
// of jsoncpp's tree (the specified Json::Value members, and any text the
// fast path does not take) or of the fast parser's document (FastDocument.h).
// Both answer as jsoncpp's Json::Value does (its types, its conversions,
// the last of two members of one name), so that one reader with one set of
// rules reads both.
#pragma once

#include <json/json.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "scenefile/FastDocument.h"

namespace scenefile {

// The first eight bytes of a member name (fewer for a shorter name, the rest
// 0), the first in the lowest byte: with the length, what tells most names
// apart at once.
// Written without a loop, and always inline, so that the compiler works it
// out for a name written in the code (a Key made of it where it is asked
// for is no constant expression, and a call would be made at run time).
[[gnu::always_inline]] constexpr uint64_t nameByte(const char* name, size_t length, size_t i) {
    return i < length ? uint64_t(static_cast<unsigned char>(name[i])) << (8 * i) : 0;
}
[[gnu::always_inline]] constexpr uint64_t namePrefix(const char* name, size_t length) {
    return nameByte(name, length, 0) | nameByte(name, length, 1) | nameByte(name, length, 2) |
           nameByte(name, length, 3) | nameByte(name, length, 4) | nameByte(name, length, 5) |
           nameByte(name, length, 6) | nameByte(name, length, 7);
}

// A member name as the reader asks for it: its characters, length, first
// sixteen bytes and nameHash (FastDocument.h), worked out by the compiler
// for the names written in the code.
struct Key {
    template <size_t N>
    [[gnu::always_inline]] constexpr Key(const char (&name)[N]) : Key(name, N - 1, 0) {}
    // Any other C string.
    template <typename T, typename = typename std::enable_if<std::is_same<T, const char*>::value ||
                                                             std::is_same<T, char*>::value>::type>
    Key(T name) : Key(name, std::strlen(name), 0) {}
    // A name of `n` bytes (which may hold a NUL).
    Key(const char* name, size_t n) : Key(name, n, 0) {}

    const char* text;
    size_t length;
    uint64_t prefix;
    uint64_t prefix2;
    uint64_t hash;

private:
    // Always inline, as namePrefix is.
    [[gnu::always_inline]] constexpr Key(const char* name, size_t n, int)
        : text(name),
          length(n),
          prefix(namePrefix(name, n)),
          prefix2(n > 8 ? namePrefix(name + 8, n - 8) : 0),
          hash(nameHash(prefix, n)) {}
};

// Whether two names of the same length and first eight bytes are the same:
// the rest compared in place (names are short).
inline bool sameTail(const char* a, const char* b, size_t length) {
    for (size_t i = 8; i < length; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

class Node {
public:
    // No value: a member the object lacks.
    Node() = default;
    Node(const Json::Value* tree) : m_tree(tree) {}
    Node(const Json::Value& tree) : m_tree(&tree) {}
    Node(const FastNode* fast, FastDocument* document) : m_fast(fast), m_document(document) {}

    explicit operator bool() const { return m_tree || m_fast; }
    // The fast parser's node, or null for jsoncpp's tree.
    const FastNode* fastNode() const { return m_fast; }

    // jsoncpp's types.
    bool isNull() const { return m_fast ? m_fast->kind == FastNode::kNull : m_tree->isNull(); }
    bool isBool() const { return m_fast ? m_fast->kind == FastNode::kBool : m_tree->isBool(); }
    bool isString() const { return m_fast ? m_fast->kind == FastNode::kString : m_tree->isString(); }
    bool isArray() const { return m_fast ? m_fast->kind == FastNode::kArray : m_tree->isArray(); }
    bool isObject() const { return m_fast ? m_fast->kind == FastNode::kObject : m_tree->isObject(); }
    // Json::intValue or Json::uintValue; Json::realValue.
    bool isIntegerType() const {
        if (m_fast) {
            return m_fast->kind == FastNode::kInt || m_fast->kind == FastNode::kUInt;
        }
        return m_tree->type() == Json::intValue || m_tree->type() == Json::uintValue;
    }
    bool isReal() const { return m_fast ? m_fast->kind == FastNode::kReal : m_tree->type() == Json::realValue; }
    // Json::intValue alone.
    bool isIntValue() const { return m_fast ? m_fast->kind == FastNode::kInt : m_tree->type() == Json::intValue; }
    bool isNumeric() const { return m_fast ? isIntegerType() || isReal() : m_tree->isNumeric(); }

    // As Json::Value's isInt, isInt64, isUInt64, isIntegral (a real number
    // counts where it is integral and in range).
    bool isInt() const {
        if (!m_fast) {
            return m_tree->isInt();
        }
        switch (m_fast->kind) {
            case FastNode::kInt:
                return m_fast->integer >= INT_MIN && m_fast->integer <= INT_MAX;
            case FastNode::kUInt:
                return m_fast->unsignedInteger <= uint64_t(INT_MAX);
            case FastNode::kReal:
                return m_fast->real >= INT_MIN && m_fast->real <= INT_MAX && integral(m_fast->real);
            default:
                return false;
        }
    }
    bool isInt64() const {
        if (!m_fast) {
            return m_tree->isInt64();
        }
        switch (m_fast->kind) {
            case FastNode::kInt:
                return true;
            case FastNode::kUInt:
                return m_fast->unsignedInteger <= uint64_t(INT64_MAX);
            case FastNode::kReal:
                return m_fast->real >= double(INT64_MIN) && m_fast->real < double(INT64_MAX) &&
                       integral(m_fast->real);
            default:
                return false;
        }
    }
    bool isUInt64() const {
        if (!m_fast) {
            return m_tree->isUInt64();
        }
        switch (m_fast->kind) {
            case FastNode::kInt:
                return m_fast->integer >= 0;
            case FastNode::kUInt:
                return true;
            case FastNode::kReal:
                return m_fast->real >= 0 && m_fast->real < 18446744073709551616.0 && integral(m_fast->real);
            default:
                return false;
        }
    }
    bool isIntegral() const {
        if (!m_fast) {
            return m_tree->isIntegral();
        }
        switch (m_fast->kind) {
            case FastNode::kInt:
            case FastNode::kUInt:
                return true;
            case FastNode::kReal:
                return m_fast->real >= double(INT64_MIN) && m_fast->real < 18446744073709551616.0 &&
                       integral(m_fast->real);
            default:
                return false;
        }
    }

    // Conversions, where the test above holds.
    bool asBool() const { return m_fast ? m_fast->boolean : m_tree->asBool(); }
    int asInt() const {
        if (!m_fast) {
            return m_tree->asInt();
        }
        switch (m_fast->kind) {
            case FastNode::kInt:
                return int(m_fast->integer);
            case FastNode::kUInt:
                return int(m_fast->unsignedInteger);
            default:
                return int(m_fast->real);
        }
    }
    int64_t asInt64() const {
        if (!m_fast) {
            return m_tree->asInt64();
        }
        switch (m_fast->kind) {
            case FastNode::kInt:
                return m_fast->integer;
            case FastNode::kUInt:
                return int64_t(m_fast->unsignedInteger);
            default:
                return int64_t(m_fast->real);
        }
    }
    double asDouble() const {
        if (!m_fast) {
            return m_tree->asDouble();
        }
        switch (m_fast->kind) {
            case FastNode::kInt:
                return double(m_fast->integer);
            case FastNode::kUInt:
                return double(m_fast->unsignedInteger);
            case FastNode::kReal:
                return m_fast->real;
            case FastNode::kBool:
                return m_fast->boolean ? 1.0 : 0.0;
            default:
                return 0.0;
        }
    }
    // The bytes of a string; false for another type.
    bool getString(const char** begin, const char** end) const {
        if (!m_fast) {
            return m_tree->isString() && m_tree->getString(begin, end);
        }
        if (m_fast->kind != FastNode::kString) {
            return false;
        }
        *begin = m_fast->string.data;
        *end = m_fast->string.data + m_fast->string.length;
        return true;
    }
    std::string asString() const {
        const char* begin = nullptr;
        const char* end = nullptr;
        return getString(&begin, &end) ? std::string(begin, end) : std::string();
    }

    // Where the value starts in the text it was parsed from; -1 for a value
    // made in memory (jsoncpp gives it 0 and 0).
    std::ptrdiff_t offset() const {
        if (m_fast) {
            return m_fast->offset;
        }
        return m_tree->getOffsetLimit() > m_tree->getOffsetStart() ? m_tree->getOffsetStart() : -1;
    }

    // Elements of an array, members of an object (as written, for the
    // fast document; jsoncpp keeps one of each name).
    Json::ArrayIndex size() const {
        if (m_fast) {
            return m_fast->kind == FastNode::kArray || m_fast->kind == FastNode::kObject ? m_fast->count : 0;
        }
        return m_tree->isArray() || m_tree->isObject() ? m_tree->size() : 0;
    }

    // The member under this name (the last of them), or none; none also
    // for a value that is no object.
    // A name an object of the fast document lacks is told by its bit
    // alone, here, where the compiler knows the bit of a name written in
    // the code.
    Node member(const Key& key) const {
        if (m_fast && m_fast->kind == FastNode::kObject && !m_fast->large &&
            !(m_fast->object.names & nameBit(key.hash))) {
            return Node();
        }
        return lookUp(key);
    }
    Node member(const char* key, size_t length) const { return member(Key(key, length)); }
    // The bits of the names (nameBit) of an object of the fast document, or
    // all bits: a name whose bit is not among them is not a member.
    uint64_t nameBits() const {
        return m_fast && m_fast->kind == FastNode::kObject && !m_fast->large ? m_fast->object.names
                                                                             : ~uint64_t(0);
    }

    // f(name, length, prefix, member) for each member of an object, with
    // the name's namePrefix. A name may come twice in the fast document,
    // where the later one counts.
    template <typename F>
    void forEachMember(F f) const {
        if (!m_fast) {
            const Json::Value::const_iterator last = m_tree->end();
            for (Json::Value::const_iterator it = m_tree->begin(); it != last; ++it) {
                const char* end = nullptr;
                const char* name = it.memberName(&end);
                f(name, size_t(end - name), namePrefix(name, size_t(end - name)), Node(&*it));
            }
        } else if (m_fast->large) {
            m_document->forEachMember(*m_fast->container, [&](const FastNode& m) {
                f(m.key, size_t(m.keyLength), m.keyPrefix, Node(&m, m_document));
            });
        } else {
            const FastNode* m = m_fast->firstChild();
            for (uint32_t i = 0; i < m_fast->count; ++i, m = FastNode::nextSibling(m)) {
                f(m->key, size_t(m->keyLength), m->keyPrefix, Node(m, m_document));
            }
        }
    }
    // The same value, valid until the read is over (an element of a large
    // array is only while it is walked); none where too much is kept.
    Node kept() const {
        if (!m_fast) {
            return *this;
        }
        const FastNode* copy = m_document->keep(*m_fast);
        return copy ? Node(copy, m_document) : Node();
    }

    // Whether an object of the fast document has a table of its members,
    // which member looks them up in.
    bool hasMemberTable() const {
        return m_fast && m_fast->kind == FastNode::kObject && !m_fast->large && m_fast->object.table;
    }

    // Whether forEachMember may be called: the members of a large object
    // with many of them are looked up one by one instead.
    bool membersListable() const { return !m_fast || !m_fast->large || m_fast->count <= FastDocument::kListedMembers; }

    // f(element, index) for the elements of an array in order, or from the
    // last to the first, those before `limit`; f returns false to stop.
    // False when f stopped it.
    template <typename F>
    bool forEachElement(F f, bool reverse = false, Json::ArrayIndex limit = Json::ArrayIndex(-1)) const {
        const Json::ArrayIndex n = std::min(size(), limit);
        if (!m_fast) {
            if (!reverse) {
                Json::ArrayIndex index = 0;
                const Json::Value::const_iterator last = m_tree->end();
                for (Json::Value::const_iterator it = m_tree->begin(); it != last && index < n; ++it, ++index) {
                    if (!f(Node(&*it), index)) {
                        return false;
                    }
                }
            } else {
                for (Json::ArrayIndex i = n; i-- > 0;) {
                    if (!f(Node(&(*m_tree)[i]), i)) {
                        return false;
                    }
                }
            }
            return true;
        }
        if (m_fast->large) {
            return m_document->forEachElement(
                *m_fast->container, reverse, uint32_t(n),
                [&](const FastNode& e, uint32_t index) { return f(Node(&e, m_document), Json::ArrayIndex(index)); });
        }
        if (!reverse) {
            const FastNode* e = m_fast->firstChild();
            for (uint32_t i = 0; i < n; ++i, e = FastNode::nextSibling(e)) {
                if (!f(Node(e, m_document), Json::ArrayIndex(i))) {
                    return false;
                }
            }
            return true;
        }
        const FastNode* elements[64];
        std::vector<const FastNode*> more;
        const FastNode** list = elements;
        if (n > 64) {
            more.resize(n);
            list = more.data();
        }
        const FastNode* e = m_fast->firstChild();
        for (uint32_t i = 0; i < n; ++i, e = FastNode::nextSibling(e)) {
            list[i] = e;
        }
        for (uint32_t i = n; i-- > 0;) {
            if (!f(Node(list[i], m_document), Json::ArrayIndex(i))) {
                return false;
            }
        }
        return true;
    }

    // How many elements come before the first null one: all for an array
    // without one.
    Json::ArrayIndex elementsBeforeNull() const {
        if (m_fast && m_fast->large) {
            return m_fast->container->firstNull;
        }
        Json::ArrayIndex count = 0;
        forEachElement([&](const Node& e, Json::ArrayIndex) {
            if (e.isNull()) {
                return false;
            }
            ++count;
            return true;
        });
        return count;
    }

    // f(element) for the element at `index` of an array that holds it.
    template <typename F>
    void withElement(Json::ArrayIndex index, F f) const {
        if (m_fast && m_fast->large) {
            m_document->withElement(*m_fast->container, uint32_t(index),
                                    [&](const FastNode& e) { f(Node(&e, m_document)); });
            return;
        }
        forEachElement([&](const Node& e, Json::ArrayIndex i) {
            if (i == index) {
                f(e);
                return false;
            }
            return true;
        });
    }

private:
    friend class ElementSearch;
    Node lookUp(const Key& key) const;
    static bool integral(double d) {
        double whole;
        return std::modf(d, &whole) == 0.0;
    }

    const Json::Value* m_tree = nullptr;
    const FastNode* m_fast = nullptr;
    FastDocument* m_document = nullptr;
};

// A search of a large array of the fast document for the elements that
// `keep` keeps, run on a thread of its own from `start` on while the caller
// reads other things (FastDocument::startSearch); nothing for any other
// array.
class ElementSearch {
public:
    void start(const Node& array, Json::ArrayIndex limit, FastDocument::Keep keep) {
        const FastNode* n = array.fastNode();
        if (n && n->kind == FastNode::kArray && n->large && array.m_document) {
            m_document = array.m_document;
            m_search = m_document->startSearch(*n->container, uint32_t(limit), keep);
        }
    }
    // The elements kept (their indexes and the elements, valid while the
    // document is), in order; false where there was no search or it gave
    // up: the caller walks the array itself.
    bool finish(std::vector<std::pair<Json::ArrayIndex, Node>>* elements) {
        if (!m_search) {
            return false;
        }
        std::vector<std::pair<uint32_t, const FastNode*>> found;
        const bool complete = m_document->finishSearch(m_search, &found);
        m_search = nullptr;
        for (const auto& e : found) {
            elements->emplace_back(Json::ArrayIndex(e.first), Node(e.second, m_document));
        }
        return complete;
    }

private:
    FastDocument* m_document = nullptr;
    FastDocument::Search* m_search = nullptr;
};

inline Node Node::lookUp(const Key& key) const {
    if (!m_fast) {
        return m_tree->isObject() ? Node(m_tree->find(key.text, key.text + key.length)) : Node();
    }
    if (m_fast->kind != FastNode::kObject) {
        return Node();
    }
    if (m_fast->large) {
        const FastNode* m = m_document->member(*m_fast->container, key.text, key.length);
        return m ? Node(m, m_document) : Node();
    }
    if (const MemberTable* table = m_fast->object.table) {
        for (int i = table->heads[memberBucket(key.hash)]; i >= 0; i = table->next[i]) {
            const MemberTable::Entry& e = table->entries[i];
            if (e.prefix == key.prefix && e.length == key.length && e.prefix2 == key.prefix2 &&
                (key.length <= 16 || std::memcmp(m_fast[e.offset].key + 16, key.text + 16, key.length - 16) == 0)) {
                return Node(m_fast + e.offset, m_document);
            }
        }
        return Node();
    }
    const FastNode* found = nullptr;
    const FastNode* m = m_fast->firstChild();
    for (uint32_t i = 0; i < m_fast->count; ++i, m = FastNode::nextSibling(m)) {
        if (m->keyPrefix == key.prefix && m->keyLength == key.length && sameTail(m->key, key.text, key.length)) {
            found = m;
        }
    }
    return found ? Node(found, m_document) : Node();
}

}  // namespace scenefile

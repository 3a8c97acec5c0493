// The fast document of FastDocument.h on simdjson's DOM parser. A piece of
// text is copied into a padded buffer with each large container inside it
// replaced by "[]" or "{}", parsed, and walked together with the parser's
// structural indexes (the position of every bracket, comma, colon and
// value start, in text order), which give each value's place in the text.
#include "scenefile/FastDocument.h"

#include <simdjson.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace scenefile {

struct FastDocument::Parser {
    simdjson::dom::parser dom;
    std::vector<char> scratch;
    // Where the copied stretches of text lie in the scratch buffer.
    struct Segment {
        uint32_t scratch;
        uint32_t text;
    };
    std::vector<Segment> segments;
    struct Placeholder {
        uint32_t scratch;
        const LargeContainer* container;
    };
    std::vector<Placeholder> placeholders;
};

FastDocument::FastDocument(const char* text, size_t size, const JsonScan& scan)
    : m_text(text), m_size(size), m_scan(scan), m_parser(new Parser) {}

FastDocument::~FastDocument() = default;

const FastNode* FastDocument::root() {
    if (!m_rootDone) {
        m_rootDone = true;
        const auto large = std::lower_bound(
            m_scan.large.begin(), m_scan.large.end(), m_scan.rootStart,
            [](const LargeContainer& c, uint32_t start) { return c.start < start; });
        if (large != m_scan.large.end() && large->start == m_scan.rootStart) {
            FastNode n;
            n.kind = large->object ? FastNode::kObject : FastNode::kArray;
            n.large = true;
            n.offset = large->start;
            n.count = large->count;
            n.container = &*large;
            m_rootPiece.nodes.push_back(n);
        } else {
            Piece* piece = materialize(m_scan.rootStart, m_scan.rootEnd, 0);
            if (!piece) {
                FastNode n;
                m_rootPiece.nodes.push_back(n);
            } else {
                m_rootPiece.nodes.swap(piece->nodes);
                release(piece);
            }
        }
    }
    return m_rootPiece.nodes.data();
}

void FastDocument::release(Piece* piece) {
    m_free.push_back(piece);
}

FastDocument::Piece* FastDocument::materialize(uint32_t begin, uint32_t end, char wrap) {
    Parser& p = *m_parser;
    std::vector<char>& scratch = p.scratch;
    scratch.clear();
    p.segments.clear();
    p.placeholders.clear();
    if (wrap) {
        scratch.push_back(wrap);
    }
    uint32_t at = begin;
    auto copy = [&](uint32_t from, uint32_t to) {
        if (to > from) {
            p.segments.push_back(Parser::Segment{uint32_t(scratch.size()), from});
            scratch.insert(scratch.end(), m_text + from, m_text + to);
        }
    };
    auto large = std::lower_bound(m_scan.large.begin(), m_scan.large.end(), begin,
                                  [](const LargeContainer& c, uint32_t start) { return c.start < start; });
    for (; large != m_scan.large.end() && large->start < end; ++large) {
        if (large->start < at) {
            continue;  // inside a placeholder already
        }
        copy(at, large->start);
        p.placeholders.push_back(Parser::Placeholder{uint32_t(scratch.size()), &*large});
        scratch.push_back(large->object ? '{' : '[');
        scratch.push_back(large->object ? '}' : ']');
        at = large->end;
    }
    copy(at, end);
    if (wrap) {
        scratch.push_back(wrap == '[' ? ']' : '}');
    }
    const size_t length = scratch.size();
    scratch.resize(length + simdjson::SIMDJSON_PADDING, '\0');

    simdjson::dom::element rootElement;
    if (p.dom.parse(scratch.data(), length, false).get(rootElement) != simdjson::SUCCESS) {
        m_failed = true;
        return nullptr;
    }
    Piece* piece = nullptr;
    if (!m_free.empty()) {
        piece = m_free.back();
        m_free.pop_back();
    } else {
        m_pieces.emplace_back(new Piece);
        piece = m_pieces.back().get();
    }
    std::vector<FastNode>& nodes = piece->nodes;
    nodes.clear();

    // The structural indexes and the pieces of text they fall in.
    const uint32_t* indexes = p.dom.implementation->structural_indexes.get();
    const uint32_t indexCount = p.dom.implementation->n_structural_indexes;
    uint32_t si = 0;
    size_t segment = 0;
    size_t placeholder = 0;
    auto textOffset = [&](uint32_t q) -> uint32_t {
        if (p.segments.empty()) {
            return begin;
        }
        while (segment + 1 < p.segments.size() && p.segments[segment + 1].scratch <= q) {
            ++segment;
        }
        const Parser::Segment& s = p.segments[segment];
        return s.text + (q - s.scratch);
    };
    bool ok = true;

    // Recursion over the parsed tree, which is no deeper than jsoncpp lets
    // a document be.
    struct Walk {
        FastDocument& doc;
        Parser& p;
        std::vector<FastNode>& nodes;
        const uint32_t* indexes;
        uint32_t indexCount;
        uint32_t& si;
        size_t& placeholder;
        decltype(textOffset)& offsetOf;
        bool& ok;

        uint32_t next() {
            if (si >= indexCount) {
                ok = false;
                return 0;
            }
            return indexes[si++];
        }

        void value(simdjson::dom::element e, const char* key, uint32_t keyLength) {
            const uint32_t q = si < indexCount ? indexes[si] : 0;
            const size_t me = nodes.size();
            nodes.emplace_back();
            {
                FastNode& n = nodes.back();
                n.key = key;
                n.keyLength = keyLength;
            }
            const simdjson::dom::element_type type = e.type();
            if ((type == simdjson::dom::element_type::ARRAY || type == simdjson::dom::element_type::OBJECT) &&
                placeholder < p.placeholders.size() && p.placeholders[placeholder].scratch == q) {
                const LargeContainer* c = p.placeholders[placeholder++].container;
                FastNode& n = nodes[me];
                n.kind = c->object ? FastNode::kObject : FastNode::kArray;
                n.large = true;
                n.offset = c->start;
                n.count = c->count;
                n.container = c;
                next();
                next();
                return;
            }
            nodes[me].offset = offsetOf(q);
            switch (type) {
                case simdjson::dom::element_type::ARRAY: {
                    next();
                    uint32_t count = 0;
                    simdjson::dom::array array;
                    if (e.get_array().get(array) != simdjson::SUCCESS) {
                        ok = false;
                        break;
                    }
                    for (simdjson::dom::element child : array) {
                        if (count++) {
                            next();
                        }
                        value(child, nullptr, 0);
                    }
                    next();
                    nodes[me].kind = FastNode::kArray;
                    nodes[me].count = count;
                    break;
                }
                case simdjson::dom::element_type::OBJECT: {
                    next();
                    uint32_t count = 0;
                    simdjson::dom::object object;
                    if (e.get_object().get(object) != simdjson::SUCCESS) {
                        ok = false;
                        break;
                    }
                    for (simdjson::dom::key_value_pair member : object) {
                        if (count++) {
                            next();
                        }
                        const uint32_t keyAt = offsetOf(next());
                        next();  // the colon
                        const char* name = nullptr;
                        uint32_t nameLength = 0;
                        doc.resolveString(keyAt, member.key.data(), member.key.size(), &name, &nameLength);
                        value(member.value, name, nameLength);
                    }
                    next();
                    nodes[me].kind = FastNode::kObject;
                    nodes[me].count = count;
                    break;
                }
                case simdjson::dom::element_type::STRING: {
                    next();
                    const std::string_view s = e.get_string().value_unsafe();
                    FastNode& n = nodes[me];
                    n.kind = FastNode::kString;
                    if (doc.m_scan.original && doc.m_scan.original[n.offset] != '"') {
                        doc.originalNumber(n.offset, &n);  // a number the scan blanked
                    } else {
                        doc.resolveString(n.offset, s.data(), s.size(), &n.string.data, &n.string.length);
                    }
                    break;
                }
                case simdjson::dom::element_type::INT64: {
                    next();
                    const int64_t v = e.get_int64().value_unsafe();
                    FastNode& n = nodes[me];
                    if (v > INT_MAX) {
                        n.kind = FastNode::kUInt;
                        n.unsignedInteger = uint64_t(v);
                    } else {
                        n.kind = FastNode::kInt;
                        n.integer = v;
                    }
                    break;
                }
                case simdjson::dom::element_type::UINT64: {
                    next();
                    FastNode& n = nodes[me];
                    n.kind = FastNode::kUInt;
                    n.unsignedInteger = e.get_uint64().value_unsafe();
                    break;
                }
                case simdjson::dom::element_type::DOUBLE: {
                    next();
                    FastNode& n = nodes[me];
                    n.kind = FastNode::kReal;
                    n.real = e.get_double().value_unsafe();
                    break;
                }
                case simdjson::dom::element_type::BOOL: {
                    next();
                    FastNode& n = nodes[me];
                    n.kind = FastNode::kBool;
                    n.boolean = e.get_bool().value_unsafe();
                    break;
                }
                default:
                    next();
                    nodes[me].kind = FastNode::kNull;
                    break;
            }
            nodes[me].span = uint32_t(nodes.size() - me);
        }
    };
    if (wrap) {
        // The bracket around the piece is no text of the document.
        p.segments.insert(p.segments.begin(), Parser::Segment{0, begin});
    }
    Walk walk{*this, p, nodes, indexes, indexCount, si, placeholder, textOffset, ok};
    walk.value(rootElement, nullptr, 0);
    if (!ok) {
        m_failed = true;
        release(piece);
        return nullptr;
    }
    return piece;
}

void FastDocument::resolveString(uint32_t offset, const char* decoded, size_t length, const char** data,
                                 uint32_t* size) {
    const char* raw = m_text + offset;
    const char* original = m_scan.original;
    if (original) {
        // Where the scan blanked the string, the original holds it.
        const char* end = raw + 1;
        while (*end != '"') {
            end += *end == '\\' ? 2 : 1;
        }
        ++end;
        if (std::memcmp(original + offset, raw, size_t(end - raw)) != 0) {
            m_strings.push_back(decodeJsonString(original + offset, original + offset + (end - raw)));
            *data = m_strings.back().data();
            *size = uint32_t(m_strings.back().size());
            return;
        }
    }
    if (offset + 1 + length < m_size && raw[1 + length] == '"' && !std::memchr(raw + 1, '\\', length)) {
        *data = raw + 1;
        *size = uint32_t(length);
        return;
    }
    m_strings.emplace_back(decoded, length);
    *data = m_strings.back().data();
    *size = uint32_t(length);
}

void FastDocument::originalNumber(uint32_t offset, FastNode* node) {
    const char* begin = m_scan.original + offset;
    const char* end = jsonNumberEnd(begin, m_scan.original + m_size);
    JsonNumber number;
    decodeJsonNumber(begin, end, &number);
    if (!number.isInteger) {
        node->kind = FastNode::kReal;
        node->real = number.real;
    } else if (number.negative) {
        node->kind = FastNode::kInt;
        node->integer = number.magnitude == 0 ? 0 : int64_t(0 - number.magnitude);
    } else if (number.magnitude > uint64_t(INT_MAX)) {
        node->kind = FastNode::kUInt;
        node->unsignedInteger = number.magnitude;
    } else {
        node->kind = FastNode::kInt;
        node->integer = int64_t(number.magnitude);
    }
}

const std::vector<FastDocument::Piece*>* FastDocument::membersOf(const LargeContainer& object) {
    for (const auto& entry : m_members) {
        if (entry.first == &object) {
            return &entry.second;
        }
    }
    std::vector<Piece*> pieces;
    for (const TextChunk& chunk : object.chunks) {
        Piece* piece = materialize(chunk.begin, chunk.end, '{');
        if (piece) {
            // Kept: taken out of the pool for good.
            pieces.push_back(piece);
        }
    }
    m_members.emplace_back(&object, std::move(pieces));
    return &m_members.back().second;
}

const FastNode* FastDocument::member(const LargeContainer& object, const char* key, size_t length) {
    auto matches = [&](const FastNode& m) {
        return m.keyLength == length && std::memcmp(m.key, key, length) == 0;
    };
    if (object.count <= kListedMembers) {
        const FastNode* found = nullptr;
        forEachMember(object, [&](const FastNode& m) {
            if (matches(m)) {
                found = &m;
            }
        });
        return found;
    }
    // Too many members to keep: each chunk is read again, and the last
    // match kept in a piece of its own.
    std::unique_ptr<Piece> kept(new Piece);
    for (const TextChunk& chunk : object.chunks) {
        Piece* piece = materialize(chunk.begin, chunk.end, '{');
        if (!piece) {
            return nullptr;
        }
        const FastNode* wrapper = piece->nodes.data();
        const FastNode* m = wrapper->firstChild();
        for (uint32_t i = 0; i < wrapper->count; ++i, m = FastNode::nextSibling(m)) {
            if (matches(*m)) {
                kept->nodes.assign(m, m + m->span);
            }
        }
        release(piece);
    }
    if (kept->nodes.empty()) {
        return nullptr;
    }
    m_pieces.push_back(std::move(kept));
    return m_pieces.back()->nodes.data();
}

}  // namespace scenefile

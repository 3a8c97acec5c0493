// The fast document of FastDocument.h on simdjson's DOM parser. A piece of
// text is copied into a padded buffer with each large container inside it
// replaced by "[]" or "{}", parsed, and walked together with the parser's
// structural indexes (the position of every bracket, comma, colon and
// value start, in text order), which give each value's place in the text.
#include "scenefile/FastDocument.h"

#include "scenefile/HexFloat.h"
#include "scenefile/Node.h"

#include <simdjson.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace scenefile {

struct FastPieceReader::Parser {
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
    // The open brackets of a walk: their node, how many values they hold
    // so far, whether they are objects, and the bits of an object's names
    // so far.
    // Made in place by emplace_back: a copy made on the stack first is
    // read back before its stores land.
    struct Open {
        Open(uint32_t n, bool o) : node(n), object(o) {}
        uint32_t node;
        uint32_t count = 0;
        bool object;
        uint64_t names = 0;
    };
    std::vector<Open> stack;
    // The objects of a walk that get a table, by node.
    std::vector<uint32_t> tabled;
    // Bytes 8 to 15 of the member names of more than eight bytes (0 past
    // their end), by FastNode::keyTail: read where the walk reads the name,
    // for the tables, so that a lookup of a name of up to 16 bytes need not
    // read the text again.
    std::vector<uint64_t> tails;
    // Whether `dom` holds a parse that no nodes were made of yet.
    bool parsed = false;
};

FastPieceReader::FastPieceReader(const char* text, size_t size, const JsonScan& scan)
    : m_text(text), m_size(size), m_scan(scan), m_parser(new Parser) {}

FastPieceReader::~FastPieceReader() = default;

FastPieceReader::Outcome FastPieceReader::read(uint32_t begin, uint32_t end, char wrap, FastPiece& piece) {
    const Outcome parsed = parse(begin, end, wrap);
    return parsed == Outcome::kRead ? nodesOfParse(piece) : parsed;
}

FastPieceReader::Outcome FastPieceReader::parse(uint32_t begin, uint32_t end, char wrap) {
    Parser& p = *m_parser;
    p.parsed = false;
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

    const simdjson::error_code parsed = p.dom.parse(scratch.data(), length, false).error();
    if (parsed != simdjson::SUCCESS) {
        return parsed == simdjson::MEMALLOC ? Outcome::kOutOfMemory : Outcome::kRefused;
    }
    if (wrap) {
        // The bracket around the piece is no text of the document.
        p.segments.insert(p.segments.begin(), Parser::Segment{0, begin});
    }
    p.parsed = true;
    return Outcome::kRead;
}

FastPieceReader::Outcome FastPieceReader::nodesOfParse(FastPiece& piece) {
    Parser& p = *m_parser;
    if (!p.parsed) {
        return Outcome::kRefused;
    }
    p.parsed = false;
    std::vector<FastNode>& nodes = piece.nodes;
    nodes.clear();
    piece.tables.clear();
    piece.strings.clear();
    // A node for every value, and every value has a structural index.
    const uint32_t* indexes = p.dom.implementation->structural_indexes.get();
    const uint32_t indexCount = p.dom.implementation->n_structural_indexes;
    nodes.reserve(indexCount);
    p.tails.clear();
    if (!walk(indexes, indexCount, piece)) {
        return Outcome::kRefused;
    }
    tableMembers(piece);
    return Outcome::kRead;
}

// Objects of more than three members (fewer are looked through) and at
// most MemberTable::kMembers have a table.
static bool getsTable(uint32_t members) {
    return members > 3 && members <= uint32_t(MemberTable::kMembers);
}

void FastPieceReader::tableMembers(FastPiece& piece) {
    std::vector<FastNode>& nodes = piece.nodes;
    std::vector<MemberTable>& tables = piece.tables;
    const std::vector<uint32_t>& objects = m_parser->tabled;
    const uint64_t* tails = m_parser->tails.data();
    tables.resize(objects.size());
    size_t t = 0;
    for (const uint32_t object : objects) {
        FastNode& n = nodes[object];
        MemberTable& table = tables[t++];
        std::memset(table.heads, -1, sizeof table.heads);
        const FastNode* m = n.firstChild();
        for (uint32_t i = 0; i < n.count; ++i, m = FastNode::nextSibling(m)) {
            const int bucket = memberBucket(nameHash(m->keyPrefix, m->keyLength));
            table.next[i] = table.heads[bucket];
            table.heads[bucket] = int8_t(i);
            table.entries[i] = MemberTable::Entry{m->keyPrefix, m->keyLength > 8 ? tails[m->keyTail] : 0,
                                                  m->keyLength, uint32_t(m - &n)};
        }
        n.object.table = &table;
    }
}

// The parser's tape (simdjson's documented layout: one 64-bit word a value,
// its type in the top byte; a bracket's word holds the index after its
// match and its count; a string's the place of its length and bytes; a
// number is followed by a word holding it) walked beside the structural
// indexes, which give each value's place.
bool FastPieceReader::walk(const uint32_t* indexes, uint32_t indexCount, FastPiece& piece) {
    Parser& p = *m_parser;
    std::vector<FastNode>& nodes = piece.nodes;
    const uint64_t* tape = p.dom.doc.tape.get();
    const uint8_t* strings = p.dom.doc.string_buf.get();
    const uint64_t valueMask = (uint64_t(1) << 56) - 1;
    size_t segment = 0;
    auto textOffset = [&](uint32_t q) -> uint32_t {
        if (p.segments.empty()) {
            return 0;
        }
        while (segment + 1 < p.segments.size() && p.segments[segment + 1].scratch <= q) {
            ++segment;
        }
        const Parser::Segment& s = p.segments[segment];
        return s.text + (q - s.scratch);
    };
    auto stringAt = [&](uint64_t entry, const char** data, uint32_t* length) {
        const size_t at = size_t(entry & valueMask);
        std::memcpy(length, strings + at, sizeof *length);
        *data = reinterpret_cast<const char*>(strings + at + sizeof(uint32_t));
    };
    using Open = Parser::Open;
    std::vector<Open>& stack = p.stack;
    stack.clear();
    p.tabled.clear();
    size_t placeholder = 0;
    size_t ti = 1;  // after the root word
    uint32_t si = 0;
    bool atKey = false;
    const char* key = nullptr;
    uint32_t keyLength = 0;
    uint64_t keyPrefix = 0;
    uint64_t keyTail = 0;
    for (;;) {
        if (si >= indexCount) {
            return false;
        }
        const uint64_t entry = tape[ti];
        const char type = char(entry >> 56);
        if (type == '}' || type == ']') {
            const Open open = stack.back();
            stack.pop_back();
            FastNode& closed = nodes[open.node];
            closed.count = open.count;
            closed.span = uint32_t(nodes.size() - open.node);
            if (open.object) {
                closed.object.table = nullptr;
                closed.object.names = open.names;
                if (getsTable(open.count)) {
                    p.tabled.push_back(open.node);
                }
            }
            ++si;
            ++ti;
            if (stack.empty()) {
                break;
            }
            atKey = stack.back().object;
            continue;
        }
        Open* parent = stack.empty() ? nullptr : &stack.back();
        if (parent) {
            if (parent->object && atKey) {
                if (parent->count > 0) {
                    ++si;  // the comma
                }
                const uint32_t keyScratch = indexes[si];
                const uint32_t keyAt = textOffset(keyScratch);
                si += 2;  // the key and the colon
                const char* decoded = nullptr;
                uint32_t decodedLength = 0;
                stringAt(entry, &decoded, &decodedLength);
                resolveString(keyAt, decoded, decodedLength, piece, &key, &keyLength);
                // Eight bytes at once where the key is the text itself and
                // the text goes on that far: from the text, which the test
                // above has just read (the parser's copy of it lies in the
                // cache of the thread that parsed it).
                auto bytes = [&](uint32_t from) -> uint64_t {
                    if (keyLength <= from) {
                        return 0;
                    }
                    const uint32_t n = keyLength - from;
                    if (key == m_text + keyAt + 1 && keyAt + 1 + from + 8 <= m_size) {
                        uint64_t w;
                        std::memcpy(&w, key + from, sizeof w);
                        return n >= 8 ? w : w & ((uint64_t(1) << (8 * n)) - 1);
                    }
                    return namePrefix(key + from, n);
                };
                keyPrefix = bytes(0);
                keyTail = bytes(8);
                parent->names |= nameBit(nameHash(keyPrefix, keyLength));
                atKey = false;
                ++ti;
                continue;
            }
            if (!parent->object && parent->count > 0) {
                ++si;  // the comma
            }
            ++parent->count;
        }
        const uint32_t q = indexes[si];
        nodes.emplace_back();
        const uint32_t me = uint32_t(nodes.size() - 1);
        FastNode& n = nodes.back();
        if (parent && parent->object) {
            n.key = key;
            n.keyLength = keyLength;
            n.keyPrefix = keyPrefix;
            if (keyLength > 8) {
                n.keyTail = uint32_t(p.tails.size());
                p.tails.push_back(keyTail);
            }
        }
        n.offset = textOffset(q);
        bool scalar = true;
        switch (type) {
            case '[':
            case '{':
                if (placeholder < p.placeholders.size() && p.placeholders[placeholder].scratch == q) {
                    const LargeContainer* c = p.placeholders[placeholder++].container;
                    n.kind = c->object ? FastNode::kObject : FastNode::kArray;
                    n.large = true;
                    n.offset = c->start;
                    n.count = c->count;
                    n.container = c;
                    si += 2;
                    ti = uint32_t(entry);  // after the matching bracket
                    break;
                }
                n.kind = type == '{' ? FastNode::kObject : FastNode::kArray;
                stack.emplace_back(me, type == '{');
                atKey = type == '{';
                ++si;
                ++ti;
                scalar = false;
                break;
            case '"':
                if (m_scan.original && m_scan.original[n.offset] != '"') {
                    originalNumber(n.offset, &n);  // a number the scan blanked
                } else {
                    const char* decoded = nullptr;
                    uint32_t decodedLength = 0;
                    stringAt(entry, &decoded, &decodedLength);
                    n.kind = FastNode::kString;
                    resolveString(n.offset, decoded, decodedLength, piece, &n.string.data, &n.string.length);
                    float f;
                    if (decodeHex(n.string.data, n.string.length, &f)) {
                        n.hex = true;
                        std::memcpy(&n.string.hexBits, &f, sizeof f);
                    }
                }
                ++si;
                ++ti;
                break;
            case 'l': {
                int64_t v;
                std::memcpy(&v, &tape[ti + 1], sizeof v);
                if (v > INT_MAX) {
                    n.kind = FastNode::kUInt;
                    n.unsignedInteger = uint64_t(v);
                } else {
                    n.kind = FastNode::kInt;
                    n.integer = v;
                }
                ++si;
                ti += 2;
                break;
            }
            case 'u':
                n.kind = FastNode::kUInt;
                std::memcpy(&n.unsignedInteger, &tape[ti + 1], sizeof n.unsignedInteger);
                ++si;
                ti += 2;
                break;
            case 'd':
                n.kind = FastNode::kReal;
                std::memcpy(&n.real, &tape[ti + 1], sizeof n.real);
                ++si;
                ti += 2;
                break;
            case 't':
            case 'f':
                n.kind = FastNode::kBool;
                n.boolean = type == 't';
                ++si;
                ++ti;
                break;
            case 'n':
                n.kind = FastNode::kNull;
                ++si;
                ++ti;
                break;
            default:
                return false;
        }
        if (scalar) {
            if (!parent) {
                break;  // the piece is one scalar
            }
            atKey = parent->object;
        }
    }
    return si == indexCount;
}

void FastPieceReader::copiedString(uint32_t offset, const char* decoded, size_t length, FastPiece& piece,
                                   const char** data, uint32_t* size) {
    const char* raw = m_text + offset;
    if (m_scan.original) {
        // Where the scan blanked the string, the original holds it.
        const char* end = raw + 1;
        while (*end != '"') {
            end += *end == '\\' ? 2 : 1;
        }
        ++end;
        const char* original = m_scan.original + offset;
        if (std::memcmp(original, raw, size_t(end - raw)) != 0) {
            piece.strings.push_back(decodeJsonString(original, original + (end - raw)));
            *data = piece.strings.back().data();
            *size = uint32_t(piece.strings.back().size());
            return;
        }
    }
    if (isItsText(offset, length)) {
        *data = raw + 1;
        *size = uint32_t(length);
        return;
    }
    piece.strings.emplace_back(decoded, length);
    *data = piece.strings.back().data();
    *size = uint32_t(length);
}

void FastPieceReader::originalNumber(uint32_t offset, FastNode* node) {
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

// ---- the document ---------------------------------------------------------

// Parses the chunks of one large array in the order they are walked, on a
// thread of its own, at most a few ahead of the walk, each in a reader of
// its own; the walk makes the nodes of each.
class FastDocument::Prefetch {
public:
    Prefetch(const char* text, size_t size, const JsonScan& scan, const LargeContainer& array, bool reverse,
             size_t chunks)
        : m_array(array), m_reverse(reverse), m_chunks(chunks) {
        for (auto& reader : m_readers) {
            reader.reset(new FastPieceReader(text, size, scan));
            m_free.push_back(reader.get());
        }
        m_thread = std::thread([this] { run(); });
    }
    ~Prefetch() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The reader that parsed the next chunk; null where it could not be
    // parsed (`outOfMemory` then says whether memory ran out).
    FastPieceReader* next(bool* outOfMemory) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_ready.empty(); });
        FastPieceReader* reader = m_ready.front();
        m_ready.pop_front();
        *outOfMemory = m_outOfMemory;
        return reader;
    }
    // The parsing thread, far faster than the walk, mostly waits for a free
    // reader: it is woken once a few are free, not for each, since waking
    // a thread costs the walk a system call.
    void done(FastPieceReader* reader) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_free.push_back(reader);
            wake = m_free.size() >= kWakeWhenFree;
        }
        if (wake) {
            m_changed.notify_all();
        }
    }

private:
    void run() {
        const size_t n = m_chunks;
        for (size_t k = 0; k < n; ++k) {
            FastPieceReader* reader = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stop || !m_free.empty(); });
                if (m_stop) {
                    return;
                }
                reader = m_free.back();
                m_free.pop_back();
            }
            const TextChunk& chunk = m_array.chunks[m_reverse ? n - 1 - k : k];
            FastPieceReader::Outcome outcome = FastPieceReader::Outcome::kOutOfMemory;
            try {
                outcome = reader->parse(chunk.begin, chunk.end, '[');
            } catch (const std::bad_alloc&) {
            }
            const bool parsed = outcome == FastPieceReader::Outcome::kRead;
            const bool outOfMemory = outcome == FastPieceReader::Outcome::kOutOfMemory;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_outOfMemory = m_outOfMemory || outOfMemory;
                m_ready.push_back(parsed ? reader : nullptr);
            }
            m_changed.notify_all();
            if (!parsed) {
                return;
            }
        }
    }

    const LargeContainer& m_array;
    bool m_reverse;
    size_t m_chunks;
    // Readers whose chunks are parsed or being parsed, or free.
    static const size_t kReaders = 4;
    static const size_t kWakeWhenFree = 2;
    std::unique_ptr<FastPieceReader> m_readers[kReaders];
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<FastPieceReader*> m_free;
    std::deque<FastPieceReader*> m_ready;
    bool m_stop = false;
    bool m_outOfMemory = false;
    std::thread m_thread;
};

// The search of startSearch: one thread, its own reader and piece, and the
// copies it keeps.
class FastDocument::Search {
public:
    Search(const char* text, size_t size, const JsonScan& scan, const LargeContainer& array, uint32_t limit,
           Keep keep)
        : m_text(text), m_size(size), m_reader(text, size, scan), m_array(array), m_limit(limit), m_keep(keep) {
        m_thread = std::thread([this] { run(); });
    }
    ~Search() { join(); }
    void join() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    bool complete() const { return m_complete; }
    std::vector<std::unique_ptr<FastPiece>>& kept() { return m_kept; }
    const std::vector<uint32_t>& indexes() const { return m_indexes; }

private:
    void run() {
        try {
            m_complete = search();
        } catch (const std::bad_alloc&) {
            m_complete = false;
        }
    }
    bool search() {
        size_t nodes = 0;
        for (const TextChunk& chunk : m_array.chunks) {
            if (chunk.first >= m_limit) {
                break;
            }
            if (m_reader.read(chunk.begin, chunk.end, '[', m_piece) != FastPieceReader::Outcome::kRead) {
                return false;
            }
            const FastNode* wrapper = m_piece.nodes.data();
            const FastNode* e = wrapper->firstChild();
            for (uint32_t i = 0; i < wrapper->count && chunk.first + i < m_limit; ++i, e = FastNode::nextSibling(e)) {
                const int keep = m_keep(*e);
                if (keep < 0 || (keep > 0 && (nodes += e->span) > kKeptNodes)) {
                    return false;
                }
                if (keep > 0) {
                    m_kept.emplace_back(new FastPiece);
                    detach(*e, m_text, m_size, m_kept.back().get());
                    m_indexes.push_back(chunk.first + i);
                }
            }
        }
        return true;
    }

    const char* m_text;
    size_t m_size;
    FastPieceReader m_reader;
    const LargeContainer& m_array;
    uint32_t m_limit;
    Keep m_keep;
    FastPiece m_piece;
    std::vector<std::unique_ptr<FastPiece>> m_kept;
    std::vector<uint32_t> m_indexes;
    bool m_complete = false;
    std::thread m_thread;
};

FastDocument::FastDocument(const char* text, size_t size, const JsonScan& scan)
    : m_text(text), m_size(size), m_scan(scan), m_reader(text, size, scan) {}

FastDocument::~FastDocument() = default;

FastDocument::Search* FastDocument::startSearch(const LargeContainer& array, uint32_t limit, Keep keep) {
    try {
        m_searches.emplace_back(new Search(m_text, m_size, m_scan, array, limit, keep));
    } catch (const std::system_error&) {
        return nullptr;
    }
    return m_searches.back().get();
}

bool FastDocument::finishSearch(Search* search, std::vector<std::pair<uint32_t, const FastNode*>>* elements) {
    search->join();
    if (!search->complete()) {
        return false;
    }
    // The copies stay with the document.
    for (size_t i = 0; i < search->kept().size(); ++i) {
        m_pieces.push_back(std::move(search->kept()[i]));
        elements->emplace_back(search->indexes()[i], m_pieces.back()->nodes.data());
    }
    search->kept().clear();
    return true;
}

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
        } else if (FastPiece* piece = materialize(m_scan.rootStart, m_scan.rootEnd, 0)) {
            // The tables go with the nodes that point into them.
            m_rootPiece.nodes.swap(piece->nodes);
            m_rootPiece.tables.swap(piece->tables);
            m_rootPiece.strings.swap(piece->strings);
            release(piece);
        } else {
            m_rootPiece.nodes.push_back(FastNode());
        }
    }
    return m_rootPiece.nodes.data();
}

FastPiece* FastDocument::pooledPiece() {
    if (!m_free.empty()) {
        FastPiece* piece = m_free.back();
        m_free.pop_back();
        return piece;
    }
    m_pieces.emplace_back(new FastPiece);
    return m_pieces.back().get();
}

FastPiece* FastDocument::materialize(uint32_t begin, uint32_t end, char wrap) {
    FastPiece* piece = pooledPiece();
    FastPieceReader::Outcome outcome = FastPieceReader::Outcome::kOutOfMemory;
    try {
        outcome = m_reader.read(begin, end, wrap, *piece);
    } catch (const std::bad_alloc&) {
    }
    m_outOfMemory = m_outOfMemory || outcome == FastPieceReader::Outcome::kOutOfMemory;
    if (outcome != FastPieceReader::Outcome::kRead) {
        m_failed = true;
        release(piece);
        return nullptr;
    }
    return piece;
}

void FastDocument::release(FastPiece* piece) {
    m_free.push_back(piece);
}

FastDocument::Prefetch* FastDocument::startPrefetch(const LargeContainer& array, bool reverse, size_t chunks) {
    if (m_prefetching || chunks < 2) {
        return nullptr;
    }
    // Where no thread can be started, the chunks are parsed as they are
    // walked.
    try {
        m_prefetch.reset(new Prefetch(m_text, m_size, m_scan, array, reverse, chunks));
    } catch (const std::system_error&) {
        return nullptr;
    }
    m_prefetching = true;
    return m_prefetch.get();
}

FastPiece* FastDocument::nextPrefetched(Prefetch* prefetch) {
    bool outOfMemory = false;
    FastPieceReader* reader = prefetch->next(&outOfMemory);
    FastPiece* piece = nullptr;
    if (reader) {
        piece = pooledPiece();
        FastPieceReader::Outcome outcome = FastPieceReader::Outcome::kOutOfMemory;
        try {
            outcome = reader->nodesOfParse(*piece);
        } catch (const std::bad_alloc&) {
        }
        prefetch->done(reader);
        outOfMemory = outcome == FastPieceReader::Outcome::kOutOfMemory;
        if (outcome != FastPieceReader::Outcome::kRead) {
            release(piece);
            piece = nullptr;
        }
    }
    if (!piece) {
        m_failed = true;
        m_outOfMemory = m_outOfMemory || outOfMemory;
    }
    return piece;
}

void FastDocument::stopPrefetch(Prefetch* prefetch) {
    if (prefetch) {
        m_prefetch.reset();
        m_prefetching = false;
    }
}

const std::vector<FastPiece*>* FastDocument::membersOf(const LargeContainer& object) {
    for (const auto& entry : m_members) {
        if (entry.first == &object) {
            return &entry.second;
        }
    }
    std::vector<FastPiece*> pieces;
    for (const TextChunk& chunk : object.chunks) {
        // Kept: taken out of the pool for good.
        if (FastPiece* piece = materialize(chunk.begin, chunk.end, '{')) {
            pieces.push_back(piece);
        }
    }
    m_members.emplace_back(&object, std::move(pieces));
    return &m_members.back().second;
}

void FastDocument::detach(const FastNode& node, const char* text, size_t size, FastPiece* kept) {
    kept->nodes.assign(&node, &node + node.span);
    kept->strings.clear();
    // Strings that are not the text itself lie in the piece, which is read
    // again: they go with the copy.
    auto own = [&](const char** data, uint32_t length) {
        if (*data && (*data < text || *data > text + size)) {
            kept->strings.emplace_back(*data, length);
            *data = kept->strings.back().data();
        }
    };
    for (FastNode& n : kept->nodes) {
        // The tables stay with the piece: the copy looks its members up
        // without them.
        if (n.kind == FastNode::kObject && !n.large) {
            n.object.table = nullptr;
        }
        own(&n.key, n.keyLength);
        if (n.kind == FastNode::kString) {
            own(&n.string.data, n.string.length);
        }
    }
}

const FastNode* FastDocument::keep(const FastNode& node) {
    if (m_keptNodes + node.span > kKeptNodes) {
        return nullptr;
    }
    m_keptNodes += node.span;
    m_pieces.emplace_back(new FastPiece);
    detach(node, m_text, m_size, m_pieces.back().get());
    return m_pieces.back()->nodes.data();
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
    std::unique_ptr<FastPiece> kept(new FastPiece);
    for (const TextChunk& chunk : object.chunks) {
        FastPiece* piece = materialize(chunk.begin, chunk.end, '{');
        if (!piece) {
            return nullptr;
        }
        const FastNode* wrapper = piece->nodes.data();
        const FastNode* m = wrapper->firstChild();
        for (uint32_t i = 0; i < wrapper->count; ++i, m = FastNode::nextSibling(m)) {
            if (matches(*m)) {
                detach(*m, m_text, m_size, kept.get());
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

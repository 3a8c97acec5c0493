// The fast parser's document: the text as scanJsonText left it (JsonScan.h),
// parsed by simdjson a piece at a time into FastNodes, which hold each
// value as jsoncpp would (its type, its number, its string) and where it
// starts in the text. An array or object spanning more than a chunk stands
// as one large node in the piece around it, and its elements come a chunk
// at a time, so that a piece holds at most about a chunk of text whatever
// the document's size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "scenefile/JsonScan.h"

namespace scenefile {

struct MemberTable;

struct FastNode {
    enum Kind : uint8_t { kNull, kBool, kInt, kUInt, kReal, kString, kArray, kObject };
    Kind kind = kNull;
    // An array or object read chunk by chunk: its elements are not in the
    // piece, `container` says where they are.
    bool large = false;
    // A string that is a hex float (ReaderFields.h: decodeHex), its bits in
    // `string.hexBits`: decoded where the piece is read.
    bool hex = false;
    uint32_t offset = 0;  // where the value starts in the text
    uint32_t span = 1;    // nodes of its subtree in the piece, itself included
    uint32_t count = 0;   // elements, or members as written
    // The member's name, for a member of an object, and its first eight
    // bytes (the first in the lowest byte, 0 past its end).
    uint32_t keyLength = 0;
    // While the piece is made, for a name of more than eight bytes: where
    // its bytes 8 to 15 wait for the tables (FastPieceReader::tableMembers).
    uint32_t keyTail = 0;
    const char* key = nullptr;
    uint64_t keyPrefix = 0;
    union {
        bool boolean;
        int64_t integer;           // kInt: jsoncpp's intValue
        uint64_t unsignedInteger;  // kUInt: jsoncpp's uintValue (above 2^31 - 1)
        double real;
        struct {
            const char* data;
            uint32_t length;
            uint32_t hexBits;
        } string;
        const LargeContainer* container;
        // An object that is not large: its members by name (MemberTable), or
        // null, and a bit for each of its names (nameBit), which tells most
        // names it lacks without a look at its members. A writer leaves out
        // the members at their default, so most names asked for are absent.
        struct {
            const MemberTable* table;
            uint64_t names;
        } object;
    };

    FastNode() : integer(0) {}
    // The first child of an array or object that is not large, and the
    // node after `child` among its siblings.
    const FastNode* firstChild() const { return this + 1; }
    static const FastNode* nextSibling(const FastNode* child) { return child + child->span; }
};

// A hash of a member name by its first eight bytes (namePrefix, Node.h) and
// its length, which tell apart the names that share their first eight bytes
// ("massData-mass", "massData-I"). Its top six bits choose the name's bit
// among 64 (nameBit), its top four its bucket among 16 (memberBucket).
constexpr uint64_t nameHash(uint64_t prefix, size_t length) {
    return (prefix + uint64_t(length)) * 0x9E3779B97F4A7C15ull;
}
constexpr uint64_t nameBit(uint64_t hash) {
    return uint64_t(1) << (hash >> 58);
}
inline int memberBucket(uint64_t hash) {
    return int(hash >> 60);
}

// The members of an object by name, made where the piece is read: buckets
// by memberBucket, each listing the later member of a name first; each
// member's name by its length and first sixteen bytes, which a lookup
// compares without reading the name or the member's node, and the node as
// an offset from the object's.
struct MemberTable {
    static const int kMembers = 24;
    // Left unset: tableMembers sets the heads and the entries of the
    // members there are, which is all a lookup reads.
    MemberTable() {}
    struct Entry {
        uint64_t prefix;   // bytes 0 to 7 of the name, namePrefix
        uint64_t prefix2;  // bytes 8 to 15
        uint32_t length;
        uint32_t offset;
    };
    int8_t heads[16];
    int8_t next[kMembers];
    Entry entries[kMembers];
};

// Values the fast parser read from one stretch of the text: its nodes in
// text order (children after their parent) and the strings that had to be
// decoded or read from the original text.
struct FastPiece {
    std::vector<FastNode> nodes;
    std::vector<MemberTable> tables;
    std::deque<std::string> strings;
    std::vector<const FastNode*> order;
};

// Reads pieces of the text; one for each thread that reads them.
class FastPieceReader {
public:
    FastPieceReader(const char* text, size_t size, const JsonScan& scan);
    ~FastPieceReader();
    FastPieceReader(const FastPieceReader&) = delete;
    FastPieceReader& operator=(const FastPieceReader&) = delete;

    // Parses [begin, end) of the text (wrapped in the bracket `wrap`, or a
    // single value for wrap 0) into `piece`, with the large containers
    // inside it as large nodes.
    enum class Outcome { kRead, kRefused, kOutOfMemory };
    Outcome read(uint32_t begin, uint32_t end, char wrap, FastPiece& piece);
    // The same in two steps, which may run on two threads one after the
    // other: the fast parser's pass over the text, kept in the reader, and
    // the nodes made from it. The nodes are the larger part by far, so the
    // thread that reads them makes them, and finds them in its own cache.
    Outcome parse(uint32_t begin, uint32_t end, char wrap);
    Outcome nodesOfParse(FastPiece& piece);

private:
    struct Parser;
    // The nodes of what the parser holds; false where the parser's
    // document and its structural indexes do not agree.
    bool walk(const uint32_t* indexes, uint32_t indexCount, FastPiece& piece);
    // The tables of the objects `walk` listed in `tabled`.
    void tableMembers(FastPiece& piece);
    // A string or a key whose token starts at `offset`, with the fast
    // parser's decoding `decoded`: the text itself where it holds no
    // escape, else a copy; from the original text where the scan blanked
    // it.
    void resolveString(uint32_t offset, const char* decoded, size_t length, FastPiece& piece,
                       const char** data, uint32_t* size) {
        // Most strings hold no escape, and are told here without a call.
        if (!m_scan.original && isItsText(offset, length)) {
            *data = m_text + offset + 1;
            *size = uint32_t(length);
            return;
        }
        copiedString(offset, decoded, length, piece, data, size);
    }
    // Whether the string token at `offset`, decoded to `length` bytes, holds
    // no escape, so that its text is the string: an escape always makes the
    // decoded string shorter than its text, so a quote right after as many
    // characters, and not escaped, closes a string without any.
    bool isItsText(uint32_t offset, size_t length) const {
        const char* raw = m_text + offset;
        return offset + 1 + length < m_size && raw[1 + length] == '"' && raw[length] != '\\';
    }
    void copiedString(uint32_t offset, const char* decoded, size_t length, FastPiece& piece,
                      const char** data, uint32_t* size);
    // A number the scan could not write in JSON of its length, read from
    // the original text.
    void originalNumber(uint32_t offset, FastNode* node);

    const char* m_text;
    size_t m_size;
    const JsonScan& m_scan;
    std::unique_ptr<Parser> m_parser;
};

class FastDocument {
public:
    // `text` is the text scanJsonText rewrote (SIMDJSON padding need not
    // follow it); `scan` its result, which must outlive the document.
    FastDocument(const char* text, size_t size, const JsonScan& scan);
    ~FastDocument();
    FastDocument(const FastDocument&) = delete;
    FastDocument& operator=(const FastDocument&) = delete;

    // The root value.
    const FastNode* root();
    // Whether the fast parser refused a piece, which a correct scan never
    // gives it: the read is then worthless and is done again with jsoncpp.
    bool failed() const { return m_failed; }
    // Whether memory ran out while reading a piece.
    bool outOfMemory() const { return m_outOfMemory; }

    // The elements of a large array, chunk by chunk, first to last or last
    // to first: f(element, index) returns false to stop. False when a
    // call stopped it (or a piece failed). The outermost such walk has the
    // next chunks parsed on a thread of their own while f builds what the
    // current one holds.
    // Elements from `limit` on are left out (their chunks not read).
    template <typename F>
    bool forEachElement(const LargeContainer& array, bool reverse, uint32_t limit, F f) {
        // The chunks that hold an element before the limit.
        size_t n = 0;
        while (n < array.chunks.size() && array.chunks[n].first < limit) {
            ++n;
        }
        Prefetch* prefetch = startPrefetch(array, reverse, n);
        bool go = true;
        for (size_t k = 0; k < n && go; ++k) {
            const TextChunk& chunk = array.chunks[reverse ? n - 1 - k : k];
            FastPiece* piece = prefetch ? nextPrefetched(prefetch) : materialize(chunk.begin, chunk.end, '[');
            if (!piece) {
                go = false;
                break;
            }
            const FastNode* wrapper = piece->nodes.data();
            const FastNode* e = wrapper->firstChild();
            const uint32_t count = std::min(wrapper->count, limit - chunk.first);
            if (!reverse) {
                uint32_t index = chunk.first;
                for (uint32_t i = 0; i < count && go; ++i, ++index, e = FastNode::nextSibling(e)) {
                    go = f(*e, index);
                }
            } else {
                std::vector<const FastNode*>& list = piece->order;
                list.clear();
                for (uint32_t i = 0; i < count; ++i, e = FastNode::nextSibling(e)) {
                    list.push_back(e);
                }
                for (size_t i = list.size(); i-- > 0 && go;) {
                    go = f(*list[i], uint32_t(chunk.first + i));
                }
            }
            release(piece);
        }
        stopPrefetch(prefetch);
        return go;
    }

    // f(element) for the element of a large array at `index` (which it
    // holds); false where its chunk could not be read.
    template <typename F>
    bool withElement(const LargeContainer& array, uint32_t index, F f) {
        const auto chunk = std::upper_bound(array.chunks.begin(), array.chunks.end(), index,
                                            [](uint32_t i, const TextChunk& c) { return i < c.first; });
        if (chunk == array.chunks.begin()) {
            return false;
        }
        const TextChunk& c = *(chunk - 1);
        FastPiece* piece = materialize(c.begin, c.end, '[');
        if (!piece) {
            return false;
        }
        const FastNode* e = piece->nodes.data()->firstChild();
        for (uint32_t i = c.first; i < index; ++i) {
            e = FastNode::nextSibling(e);
        }
        f(*e);
        release(piece);
        return true;
    }

    // The last member of a large object under this name, or null. It
    // stays valid until the document goes.
    const FastNode* member(const LargeContainer& object, const char* key, size_t length);
    // A copy of the node (and its subtree) that stays until the document
    // goes; null once the copies would hold more than kKeptNodes nodes.
    static const size_t kKeptNodes = size_t(1) << 18;
    const FastNode* keep(const FastNode& node);

    // The elements of a large array (those before `limit`) that `keep`
    // keeps, searched and copied on a thread of its own while the caller
    // goes on. `keep` returns 1 to keep an element, 0 not to, and -1 where
    // it cannot tell (the search then gives up, and so does it where the
    // copies would pass kKeptNodes).
    class Search;
    using Keep = int (*)(const FastNode& element);
    Search* startSearch(const LargeContainer& array, uint32_t limit, Keep keep);
    // The search's elements (index and copy, which stays until the
    // document goes), in order; false where it gave up.
    bool finishSearch(Search* search, std::vector<std::pair<uint32_t, const FastNode*>>* elements);

    // The members of a large object of few members (kListedMembers), in
    // the order written: f(member). They stay valid until the document goes.
    static const uint32_t kListedMembers = 32;
    template <typename F>
    void forEachMember(const LargeContainer& object, F f) {
        const std::vector<FastPiece*>* pieces = membersOf(object);
        for (const FastPiece* piece : *pieces) {
            const FastNode* wrapper = piece->nodes.data();
            const FastNode* m = wrapper->firstChild();
            for (uint32_t i = 0; i < wrapper->count; ++i, m = FastNode::nextSibling(m)) {
                f(*m);
            }
        }
    }

private:
    class Prefetch;

    // A piece read on this thread, from the pool; null when the fast
    // parser refused it or memory ran out.
    FastPiece* materialize(uint32_t begin, uint32_t end, char wrap);
    // A piece from the pool, or a new one.
    FastPiece* pooledPiece();
    void release(FastPiece* piece);
    const std::vector<FastPiece*>* membersOf(const LargeContainer& object);
    // `node` and its subtree copied into `kept`, which owns its strings
    // (those that are not the text itself).
    static void detach(const FastNode& node, const char* text, size_t size, FastPiece* kept);
    // The thread that parses the chunks of a large array ahead, for the
    // outermost walk of one with more than one chunk; null otherwise.
    Prefetch* startPrefetch(const LargeContainer& array, bool reverse, size_t chunks);
    FastPiece* nextPrefetched(Prefetch* prefetch);
    void stopPrefetch(Prefetch* prefetch);

    const char* m_text;
    size_t m_size;
    const JsonScan& m_scan;
    FastPieceReader m_reader;
    std::vector<std::unique_ptr<FastPiece>> m_pieces;
    std::vector<FastPiece*> m_free;
    FastPiece m_rootPiece;
    bool m_rootDone = false;
    // The members of the large objects read so far, by container.
    std::vector<std::pair<const LargeContainer*, std::vector<FastPiece*>>> m_members;
    size_t m_keptNodes = 0;
    std::unique_ptr<Prefetch> m_prefetch;
    std::vector<std::unique_ptr<Search>> m_searches;
    bool m_prefetching = false;
    bool m_failed = false;
    bool m_outOfMemory = false;
};

}  // namespace scenefile

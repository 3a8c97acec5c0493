// The one pass of JsonScan.h. Its reading functions follow jsoncpp's classic
// Reader (1.9) step for step, under jsoncpp's own names (readValue,
// readObject, readArray, readToken, readString, decodeString, readNumber,
// decodeNumber, readComment), so that the text is accepted or refused at
// exactly the point where jsoncpp accepts or refuses it.
#include "scenefile/JsonScan.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>

namespace scenefile {

namespace {

// ---- eight bytes at a time ----------------------------------------------

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
constexpr uint64_t kSpaces = 0x2020202020202020ull;

inline uint64_t load8(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
// The high bit of each byte that is below n (n at most 128); the lowest
// set bit marks the first such byte.
inline uint64_t bytesBelow(uint64_t w, uint8_t n) {
    return (w - kOnes * n) & ~w & kHighs;
}
inline uint64_t bytesEqual(uint64_t w, uint8_t b) {
    return bytesBelow(w ^ (kOnes * b), 1);
}
// The high bit of each byte that is not zero, exactly (no carries cross
// bytes).
inline uint64_t nonZeroBytes(uint64_t v) {
    return (((v & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | v) & kHighs;
}
// What ends the plain run of a string: a quote, a backslash, a control
// character or a byte of a multi-byte UTF-8 sequence.
inline uint64_t stringStops(uint64_t w) {
    return (w & kHighs) | bytesBelow(w, 0x20) | bytesEqual(w, '"') | bytesEqual(w, '\\');
}

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Whether [p, end) is well-formed UTF-8, as the fast parser requires.
bool validUtf8(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        unsigned min = 0;
        unsigned cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1, min = 0x80, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, min = 0x800, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= more) {
            return false;
        }
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        p += more + 1;
    }
    return true;
}

// The JSON number grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(const char* p, const char* end) {
    if (p < end && *p == '-') {
        ++p;
    }
    if (p >= end || !isDigit(*p)) {
        return false;
    }
    if (*p == '0') {
        ++p;
    } else {
        while (p < end && isDigit(*p)) {
            ++p;
        }
    }
    if (p < end && *p == '.') {
        ++p;
        if (p >= end || !isDigit(*p)) {
            return false;
        }
        while (p < end && isDigit(*p)) {
            ++p;
        }
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) {
            ++p;
        }
        if (p >= end || !isDigit(*p)) {
            return false;
        }
        while (p < end && isDigit(*p)) {
            ++p;
        }
    }
    return p == end;
}

// jsoncpp's integer rule (decodeNumber): digits after an optional '-' that
// fit in 64 bits (down to -2^63). False: jsoncpp reads the token as a real.
bool jsoncppInteger(const char* p, const char* end, bool* negative, uint64_t* magnitude) {
    const bool minus = p < end && *p == '-';
    if (minus) {
        ++p;
    }
    const uint64_t max = minus ? uint64_t(INT64_MAX) + 1 : UINT64_MAX;
    const uint64_t threshold = max / 10;
    uint64_t value = 0;
    while (p < end) {
        const char c = *p++;
        if (!isDigit(c)) {
            return false;
        }
        const unsigned digit = unsigned(c - '0');
        if (value >= threshold && (value > threshold || p != end || digit > max % 10)) {
            return false;
        }
        value = value * 10 + digit;
    }
    *negative = minus;
    *magnitude = value;
    return true;
}

// jsoncpp's real rule (decodeDouble): what a string stream reads from the
// whole token, or false where it fails (overflow included).
bool jsoncppReal(const char* p, const char* end, double* out) {
    std::istringstream in(std::string(p, end));
    double value = 0.0;
    if (!(in >> value)) {
        return false;
    }
    *out = value;
    return true;
}

// A JSON text of the real number d of at most `room` characters, the
// shortest of its plain and scientific forms; false when none fits.
bool jsonRealText(double d, size_t room, std::string* out) {
    char sci[40];
    const std::to_chars_result r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
    if (r.ec != std::errc()) {
        return false;
    }
    const std::string s(sci, r.ptr);
    // s is "-D.DDDe+XX" or "-De+XX".
    const size_t e = s.find('e');
    const bool minus = s[0] == '-';
    std::string digits;
    for (size_t i = minus ? 1 : 0; i < e; ++i) {
        if (s[i] != '.') {
            digits += s[i];
        }
    }
    const long exponent = std::strtol(s.c_str() + e + 1, nullptr, 10);
    std::vector<std::string> candidates;
    const std::string sign = minus ? "-" : "";
    // D.DDDeX and DDDDeY with the point taken out.
    candidates.push_back(sign + digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") +
                         "e" + std::to_string(exponent));
    candidates.push_back(sign + digits + "e" + std::to_string(exponent - long(digits.size()) + 1));
    char fixed[400];
    const std::to_chars_result f = std::to_chars(fixed, fixed + sizeof fixed, d, std::chars_format::fixed);
    if (f.ec == std::errc()) {
        std::string plain(fixed, f.ptr);
        if (plain.find('.') == std::string::npos) {
            plain += "e0";
        }
        candidates.push_back(plain);
    }
    const std::string* best = nullptr;
    for (const std::string& c : candidates) {
        if (c.size() <= room && (!best || c.size() < best->size())) {
            best = &c;
        }
    }
    if (!best) {
        return false;
    }
    *out = *best;
    return true;
}

enum TokenType : uint8_t {
    kObjectBegin,
    kObjectEnd,
    kArrayBegin,
    kArrayEnd,
    kString,
    kNumber,
    kTrue,
    kFalse,
    kNull,
    kArraySeparator,
    kMemberSeparator,
    kComment,
    kEndOfStream,
    kError,
};

struct Token {
    TokenType type = kError;
    char* start = nullptr;
    char* end = nullptr;
};

// What a string token held besides plain ASCII.
enum StringFlags : unsigned { kEscape = 1, kControl = 2, kNonAscii = 4 };

// The bookkeeping of one open array or object.
struct Frame {
    explicit Frame(char* at, bool isObject) : start(at), object(isObject) {}
    char* start;
    bool object;
    uint32_t count = 0;
    uint32_t firstNull = UINT32_MAX;
    // The chunk under way and the chunks cut so far.
    char* chunkBegin = nullptr;
    uint32_t chunkFirst = 0;
    uint32_t chunkCount = 0;
    std::vector<TextChunk> chunks;
    // For the placeholders of a refused text: where the first child starts
    // (an object's first key), where the last completed one ends, and of an
    // object where the member before the last ends and the last value
    // starts.
    char* firstChild = nullptr;
    char* lastEnd = nullptr;
    char* previousEnd = nullptr;
    char* lastValue = nullptr;
};

// A stretch of a refused text to blank, with the placeholder written at
// its first characters that are no line breaks.
struct Collapse {
    char* begin;
    char* end;
    const char* placeholder;
};

class Scanner {
public:
    Scanner(char* begin, char* end, const char* original, uint32_t chunkBytes, JsonScan& out)
        : m_begin(begin),
          m_p(begin),
          m_end(end),
          m_chunkBytes(std::max<uint32_t>(chunkBytes, 1)),
          m_out(out) {
        m_out.original = original;
    }
    ~Scanner() { settleSegments(); }

    void run(size_t parallelFrom) {
        startSegments(parallelFrom);
        char* rootStart = nullptr;
        const bool read = readValue(1, &rootStart);
        settleSegments();
        if (!read) {
            if (m_tooDeep) {
                m_out.verdict = JsonVerdict::kTooDeep;
            } else {
                m_out.verdict = JsonVerdict::kSyntaxError;
                makeSkeleton();
            }
            return;
        }
        m_out.rootStart = offset(rootStart);
        m_out.rootEnd = offset(m_p);
        blankComments();
        textAfterDocument();
        std::sort(m_out.large.begin(), m_out.large.end(),
                  [](const LargeContainer& a, const LargeContainer& b) { return a.start < b.start; });
    }

private:
    uint32_t offset(const char* p) const { return uint32_t(p - m_begin); }

    // ---- stretches scanned ahead on other threads ---------------------------
    //
    // A large text is cut at a few places that look like the start of an
    // element of a long array (a '{' or '[' at the start of a line after a
    // comma), and each place is scanned on a thread of its own from there on,
    // as the elements of an array, up to the next such place or the end of
    // the array. Whether a place really is an element start is only known
    // when this scan arrives there: in an array, at an element, at the same
    // nesting. Then what the stretch found is taken as if read here, and the
    // scan goes on where it ended; elsewhere it is dropped. A stretch never
    // writes the text: what would be rewritten, a number jsoncpp reads
    // otherwise than JSON or a string the fast parser cannot take, gives the
    // stretch up, and this scan reads that part itself.

    struct Segment {
        char* start = nullptr;
        // What the stretch found: whether it got to the next place or to
        // the end of its array, where it ended, its elements (start, end),
        // its comments, its large containers, and its deepest value counted
        // from its elements (1).
        bool ok = false;
        bool closed = false;
        char* end = nullptr;
        std::vector<std::pair<char*, char*>> elements;
        std::vector<std::pair<uint32_t, uint32_t>> comments;
        std::vector<LargeContainer> large;
        int deepest = 0;
        std::thread thread;
    };

    // Texts smaller than this are read in one go (kParallelScanBytes).
    void startSegments(size_t parallelFrom) {
        const size_t size = size_t(m_end - m_begin);
        if (parallelFrom == 0 || size < parallelFrom) {
            return;
        }
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        const size_t pieces = std::min<size_t>({kMaxScanThreads, threads, size / (parallelFrom / 4 + 1)});
        std::vector<char*> places;
        for (size_t k = 1; k < pieces; ++k) {
            char* place = elementPlace(m_begin + size * k / pieces, std::min(m_end, m_begin + size * (k + 1) / pieces));
            if (place && (places.empty() || place > places.back())) {
                places.push_back(place);
            }
        }
        m_segments.reserve(places.size());
        for (char* place : places) {
            m_segments.emplace_back(new Segment);
            m_segments.back()->start = place;
        }
        m_stops.assign(places.begin(), places.end());
        for (size_t i = 0; i < m_segments.size(); ++i) {
            Segment* segment = m_segments[i].get();
            try {
                segment->thread = std::thread([this, segment, i] { scanSegment(segment, i + 1); });
            } catch (const std::system_error&) {
                // No thread: this place is not scanned ahead.
            }
        }
    }

    // The place in [from, to) that looks most like an element start of the
    // outermost long array there: a '{' or '[' first on its line, after a
    // line ending in a comma, with the least indentation among the first
    // few such lines; null where there is none.
    char* elementPlace(char* from, char* to) {
        char* best = nullptr;
        ptrdiff_t bestIndent = 0;
        int seen = 0;
        const char* p = from;
        while (p < to && seen < 64) {
            const void* found = std::memchr(p, '\n', size_t(to - p));
            if (!found) {
                break;
            }
            const char* line = static_cast<const char*>(found);
            p = line + 1;
            const char* q = line;
            if (q > m_begin && q[-1] == '\r') {
                --q;
            }
            while (q > m_begin && (q[-1] == ' ' || q[-1] == '\t')) {
                --q;
            }
            if (q == m_begin || q[-1] != ',') {
                continue;
            }
            const char* c = p;
            while (c < m_end && (*c == ' ' || *c == '\t')) {
                ++c;
            }
            if (c == m_end || (*c != '{' && *c != '[')) {
                continue;
            }
            ++seen;
            if (!best || c - p < bestIndent) {
                best = m_begin + (c - m_begin);
                bestIndent = c - p;
            }
        }
        return best;
    }

    // On the segment's thread: the elements from its place on, as readArray
    // reads them, up to the next place (from stops[next] on) after a comma
    // or to the end of the array.
    void scanSegment(Segment* segment, size_t next) {
        JsonScan out;
        Scanner ahead(m_begin, m_end, nullptr, m_chunkBytes, out);
        ahead.m_speculative = true;
        ahead.m_p = segment->start;
        for (;;) {
            if (m_cancel.load(std::memory_order_relaxed)) {
                return;
            }
            char* elementStart = nullptr;
            if (!ahead.readValueHere(1, &elementStart) || ahead.m_abandoned) {
                return;
            }
            segment->elements.emplace_back(elementStart, ahead.m_p);
            Token separator;
            bool ok = ahead.readTokenExpecting(separator, ',', kArraySeparator);
            while (separator.type == kComment && ok) {
                ok = ahead.readToken(separator);
            }
            if (!ok || (separator.type != kArraySeparator && separator.type != kArrayEnd)) {
                return;
            }
            if (separator.type == kArrayEnd) {
                segment->closed = true;
                break;
            }
            ahead.skipSpaces();
            while (next < m_stops.size() && m_stops[next] < ahead.m_p) {
                ++next;
            }
            if (next < m_stops.size() && m_stops[next] == ahead.m_p) {
                break;
            }
        }
        segment->end = ahead.m_p;
        segment->deepest = ahead.m_deepest;
        segment->comments.reserve(ahead.m_comments.size());
        for (const Range& r : ahead.m_comments) {
            segment->comments.emplace_back(r.begin, r.end);
        }
        segment->large = std::move(out.large);
        segment->ok = !ahead.m_abandoned && !ahead.m_tooDeep;
    }

    // In readArray, at an element start at `depth`: the stretch scanned
    // ahead from here taken into `frame`, true; false where there is none
    // or it does not hold here.
    bool takeSegment(Frame& frame, int depth) {
        while (m_nextSegment < m_segments.size() && m_segments[m_nextSegment]->start < m_p) {
            ++m_nextSegment;
        }
        if (m_nextSegment == m_segments.size() || m_segments[m_nextSegment]->start != m_p) {
            return false;
        }
        Segment& segment = *m_segments[m_nextSegment++];
        if (segment.thread.joinable()) {
            segment.thread.join();
        } else if (!segment.ok) {
            return false;
        }
        if (!segment.ok || depth + segment.deepest - 1 > kMaxNesting) {
            return false;
        }
        for (const auto& e : segment.elements) {
            completed(frame, e.first, e.second);
        }
        for (const auto& c : segment.comments) {
            m_comments.push_back(Range{c.first, c.second});
        }
        for (LargeContainer& c : segment.large) {
            m_out.large.push_back(std::move(c));
        }
        m_p = segment.end;
        m_segmentClosed = segment.closed;
        return true;
    }

    // Every stretch stopped and waited for: before this scan writes the
    // text, which one may be reading, and at the end.
    void settleSegments() {
        if (m_segments.empty()) {
            return;
        }
        m_cancel.store(true, std::memory_order_relaxed);
        for (auto& segment : m_segments) {
            if (segment->thread.joinable()) {
                segment->thread.join();
            }
        }
        m_segments.clear();
        m_nextSegment = 0;
    }

    // Before the text is written: false, and the stretch given up, for a
    // stretch scanned ahead, which never writes.
    bool mayWrite() {
        if (m_speculative) {
            m_abandoned = true;
            return false;
        }
        settleSegments();
        return true;
    }

    // ---- tokens -------------------------------------------------------------

    // Inlined into each caller, whose next characters differ (after a key
    // one space, after a comma a line break and indentation), so that each
    // has its own branches to predict.
#define SCAN_INLINE inline __attribute__((always_inline))
    SCAN_INLINE void skipSpaces() {
        // Most tokens follow the one before directly or after one space.
        if (m_p == m_end || static_cast<unsigned char>(*m_p) > ' ') {
            return;
        }
        if (*m_p == ' ' && m_end - m_p > 1 && static_cast<unsigned char>(m_p[1]) > ' ') {
            ++m_p;
            return;
        }
        skipLongSpaces();
    }

    // A line break and the next line's indentation, or any other run.
    void skipLongSpaces() {
        char* p = m_p;
        for (;;) {
            if (m_end - p >= 8) {
                const uint64_t other = nonZeroBytes(load8(p) ^ kSpaces);
                if (!other) {
                    p += 8;
                    continue;
                }
                p += __builtin_ctzll(other) / 8;
            }
            if (p == m_end) {
                break;
            }
            const char c = *p;
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
                break;
            }
            ++p;
        }
        m_p = p;
    }

    // readToken, first trying the one character a caller expects there.
    SCAN_INLINE bool readTokenExpecting(Token& token, char expected, TokenType type) {
        skipSpaces();
        if (m_p != m_end && *m_p == expected) {
            token.start = m_p++;
            token.type = type;
            token.end = m_p;
            return true;
        }
        return readToken(token);
    }

    bool match(const char* pattern, int length) {
        if (m_end - m_p < length || std::memcmp(m_p, pattern, size_t(length)) != 0) {
            return false;
        }
        m_p += length;
        return true;
    }

    SCAN_INLINE bool readToken(Token& token) {
        skipSpaces();
        token.start = m_p;
        bool ok = true;
        if (m_p == m_end) {
            token.type = kEndOfStream;
        } else {
            const char c = *m_p++;
            switch (c) {
                case '{':
                    token.type = kObjectBegin;
                    break;
                case '}':
                    token.type = kObjectEnd;
                    break;
                case '[':
                    token.type = kArrayBegin;
                    break;
                case ']':
                    token.type = kArrayEnd;
                    break;
                case '"':
                    token.type = kString;
                    ok = readString();
                    break;
                case '/':
                    token.type = kComment;
                    ok = readComment(token.start, true);
                    break;
                case '0':
                case '1':
                case '2':
                case '3':
                case '4':
                case '5':
                case '6':
                case '7':
                case '8':
                case '9':
                case '-':
                    token.type = kNumber;
                    readNumber();
                    break;
                case 't':
                    token.type = kTrue;
                    ok = match("rue", 3);
                    break;
                case 'f':
                    token.type = kFalse;
                    ok = match("alse", 4);
                    break;
                case 'n':
                    token.type = kNull;
                    ok = match("ull", 3);
                    break;
                case ',':
                    token.type = kArraySeparator;
                    break;
                case ':':
                    token.type = kMemberSeparator;
                    break;
                case '\0':
                    token.type = kEndOfStream;
                    break;
                default:
                    ok = false;
                    break;
            }
        }
        if (!ok) {
            token.type = kError;
        }
        token.end = m_p;
        return ok;
    }

    // A member name: readToken, first trying a string.
    SCAN_INLINE bool readName(Token& token) {
        skipSpaces();
        if (m_p != m_end && *m_p == '"') {
            token.start = m_p++;
            const bool ok = readString();
            token.type = ok ? kString : kError;
            token.end = m_p;
            return ok;
        }
        return readToken(token);
    }

    // From after the opening quote to after the closing one; a backslash
    // takes the next character whatever it is. Notes in m_stringFlags what
    // the string holds besides plain ASCII.
    bool readString() {
        unsigned flags = 0;
        for (;;) {
            while (m_end - m_p >= 8) {
                const uint64_t stops = stringStops(load8(m_p));
                if (stops) {
                    m_p += __builtin_ctzll(stops) / 8;
                    break;
                }
                m_p += 8;
            }
            if (m_p == m_end) {
                m_stringFlags = flags;
                return false;
            }
            const unsigned char c = static_cast<unsigned char>(*m_p++);
            if (c == '"') {
                m_stringFlags = flags;
                return true;
            }
            if (c == '\\') {
                flags |= kEscape;
                if (m_p == m_end) {
                    m_stringFlags = flags;
                    return false;
                }
                ++m_p;
            } else if (c < 0x20) {
                flags |= kControl;
            } else if (c >= 0x80) {
                flags |= kNonAscii;
            }
        }
    }

    // After the '/': a C comment (up to "*/", or at the very end of the
    // text a last '/') or a C++ comment (up to a line break); kept to be
    // blanked (line breaks stay) when `blank`.
    bool readComment(char* start, bool blank) {
        if (m_p == m_end) {
            return false;
        }
        const char c = *m_p++;
        if (c == '*') {
            for (;;) {
                if (m_end - m_p < 2) {
                    break;
                }
                const void* star = std::memchr(m_p, '*', size_t(m_end - 1 - m_p));
                if (!star) {
                    m_p = m_end - 1;
                    break;
                }
                m_p = static_cast<char*>(const_cast<void*>(star)) + 1;
                if (*m_p == '/') {
                    break;
                }
            }
            if (m_p == m_end || *m_p != '/') {
                if (m_p != m_end) {
                    ++m_p;
                }
                return false;
            }
            ++m_p;
        } else if (c == '/') {
            while (m_p != m_end) {
                const char d = *m_p++;
                if (d == '\n') {
                    break;
                }
                if (d == '\r') {
                    if (m_p != m_end && *m_p == '\n') {
                        ++m_p;
                    }
                    break;
                }
            }
        } else {
            return false;
        }
        if (blank) {
            m_comments.push_back(Range{offset(start), offset(m_p)});
        }
        return true;
    }

    // Comments are blanked once the whole text is accepted: jsoncpp's
    // errors depend on them ("[ /**/ ]" is refused, "[ ]" is not).
    void blankComments() {
        for (const Range& r : m_comments) {
            for (char* q = m_begin + r.begin; q < m_begin + r.end; ++q) {
                if (*q != '\n' && *q != '\r') {
                    *q = ' ';
                }
            }
        }
    }

    // After the first character, as jsonNumberEnd reads the token.
    void readNumber() { m_p += jsonNumberEnd(m_p - 1, m_end) - m_p; }

    // ---- values -----------------------------------------------------------

    // The usual values, a string or a number at the current place, without
    // the general token switch: true when it read one, with `ok` saying
    // whether it was sound.
    SCAN_INLINE bool readScalarHere(char** start, bool* ok) {
        if (m_p == m_end) {
            return false;
        }
        const char c = *m_p;
        Token token;
        token.start = m_p;
        if (c == '"') {
            *start = m_p;
            ++m_p;
            token.type = readString() ? kString : kError;
            token.end = m_p;
            *ok = token.type == kString && decodeString(token, nullptr);
            return true;
        }
        if (isDigit(c) || c == '-') {
            *start = m_p;
            ++m_p;
            readNumber();
            token.type = kNumber;
            token.end = m_p;
            *ok = decodeNumber(token);
            return true;
        }
        return false;
    }

    // readValue with the usual scalars read in place, in each caller (an
    // object's member values, an array's elements).
    SCAN_INLINE bool readValueHere(int depth, char** start) {
        skipSpaces();
        m_deepest = std::max(m_deepest, depth);
        bool ok = false;
        if (depth <= kMaxNesting && readScalarHere(start, &ok)) {
            return ok;
        }
        return readValue(depth, start);
    }

    bool readValue(int depth, char** start) {
        m_deepest = std::max(m_deepest, depth);
        if (depth > kMaxNesting) {
            m_tooDeep = true;
            m_out.tooDeepAt = offset(m_p);
            return false;
        }
        skipSpaces();
        bool ok = false;
        if (readScalarHere(start, &ok)) {
            return ok;
        }
        Token token;
        do {
            readToken(token);
        } while (token.type == kComment);
        *start = token.start;
        switch (token.type) {
            case kObjectBegin:
                return readObject(token, depth);
            case kArrayBegin:
                return readArray(token, depth);
            case kNumber:
                return decodeNumber(token);
            case kString:
                return decodeString(token, nullptr);
            case kTrue:
            case kFalse:
            case kNull:
                return true;
            default:
                return false;  // "Syntax error: value, object or array expected."
        }
    }

    bool readArray(const Token& token, int depth) {
        Frame frame(token.start, false);
        skipSpaces();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            return finish(frame);
        }
        for (;;) {
            if (!m_segments.empty()) {
                skipSpaces();
                if (takeSegment(frame, depth + 1)) {
                    if (m_segmentClosed) {
                        return finish(frame);
                    }
                    continue;
                }
            }
            char* elementStart = nullptr;
            if (!readValueHere(depth + 1, &elementStart)) {
                return fail(frame);
            }
            completed(frame, elementStart, m_p);
            Token next;
            bool ok = readTokenExpecting(next, ',', kArraySeparator);
            while (next.type == kComment && ok) {
                ok = readToken(next);
            }
            if (!ok || (next.type != kArraySeparator && next.type != kArrayEnd)) {
                return fail(frame);  // "Missing ',' or ']' in array declaration"
            }
            if (next.type == kArrayEnd) {
                return finish(frame);
            }
        }
    }

    bool readObject(const Token& token, int depth) {
        Frame frame(token.start, true);
        bool nameEmpty = true;
        char* separator = nullptr;
        Token name;
        while (readName(name)) {
            bool ok = true;
            while (name.type == kComment && ok) {
                ok = readName(name);
            }
            if (!ok) {
                break;
            }
            if (name.type == kObjectEnd && nameEmpty) {
                // After a member with an empty key jsoncpp takes a
                // trailing separator, which JSON does not.
                if (separator) {
                    if (!mayWrite()) {
                        return fail(frame);
                    }
                    *separator = ' ';
                }
                return finish(frame);
            }
            nameEmpty = true;
            if (name.type != kString) {
                break;
            }
            if (!decodeString(name, &nameEmpty)) {
                return fail(frame);
            }
            Token colon;
            if (!readTokenExpecting(colon, ':', kMemberSeparator) || colon.type != kMemberSeparator) {
                return fail(frame);  // "Missing ':' after object member name"
            }
            char* valueStart = nullptr;
            if (!readValueHere(depth + 1, &valueStart)) {
                return fail(frame);
            }
            frame.previousEnd = frame.lastEnd;
            frame.lastValue = valueStart;
            completed(frame, name.start, m_p);
            // After a comment, jsoncpp takes whatever token follows as the
            // separator.
            Token comma;
            if (!readTokenExpecting(comma, ',', kArraySeparator) ||
                (comma.type != kObjectEnd && comma.type != kArraySeparator && comma.type != kComment)) {
                return fail(frame);  // "Missing ',' or '}' in object declaration"
            }
            ok = true;
            while (comma.type == kComment && ok) {
                ok = readToken(comma);
            }
            if (comma.type == kObjectEnd) {
                return finish(frame);
            }
            if (comma.type != kArraySeparator && comma.end > comma.start) {
                if (!mayWrite()) {
                    return fail(frame);
                }
                // The pass over the structure reads the text as it was.
                keepOriginal();
                asSeparator(comma);
            }
            separator = comma.end > comma.start ? comma.start : nullptr;
        }
        return fail(frame);  // "Missing '}' or object member name"
    }

    // A token jsoncpp took as the separator of two members becomes one.
    static void asSeparator(const Token& token) {
        token.start[0] = ',';
        for (char* q = token.start + 1; q < token.end; ++q) {
            if (*q != '\n' && *q != '\r') {
                *q = ' ';
            }
        }
    }

    // A child of the frame is complete: [start, end) is the element, or
    // the member from its key to the end of its value.
    void completed(Frame& frame, char* start, char* end) {
        if (frame.count == 0) {
            frame.firstChild = start;
        }
        // Only the literal null starts with an 'n'.
        if (!frame.object && frame.firstNull == UINT32_MAX && *start == 'n') {
            frame.firstNull = frame.count;
        }
        frame.lastEnd = end;
        if (frame.chunkCount == 0) {
            frame.chunkBegin = start;
            frame.chunkFirst = frame.count;
        }
        ++frame.chunkCount;
        ++frame.count;
        if (end - frame.chunkBegin >= std::ptrdiff_t(m_chunkBytes)) {
            frame.chunks.push_back(
                TextChunk{offset(frame.chunkBegin), offset(end), frame.chunkFirst, frame.chunkCount});
            frame.chunkCount = 0;
        }
    }

    bool finish(Frame& frame) {
        if (m_p - frame.start >= std::ptrdiff_t(m_chunkBytes)) {
            if (frame.chunkCount > 0) {
                frame.chunks.push_back(TextChunk{offset(frame.chunkBegin), offset(frame.lastEnd),
                                                 frame.chunkFirst, frame.chunkCount});
            }
            m_out.large.push_back(LargeContainer{offset(frame.start), offset(m_p), frame.object, frame.count,
                                                 std::min(frame.firstNull, frame.count),
                                                 std::move(frame.chunks)});
        }
        return true;
    }

    // The text is refused inside this container: what it completed is
    // blanked to a placeholder. The last member of an object keeps its key,
    // since an empty last key lets jsoncpp take a trailing comma.
    bool fail(Frame& frame) {
        if (m_tooDeep || frame.count == 0) {
            return false;
        }
        if (!frame.object) {
            m_collapses.push_back(Collapse{frame.firstChild, frame.lastEnd, "0"});
        } else {
            if (frame.count > 1) {
                m_collapses.push_back(Collapse{frame.firstChild, frame.previousEnd, "\"\":0"});
            }
            m_collapses.push_back(Collapse{frame.lastValue, frame.lastEnd, "0"});
        }
        return false;
    }

    void makeSkeleton() {
        // From the text before the rewrites made so far, where there was
        // one; those in the text lie in what is blanked below, or made a
        // token jsoncpp takes as a separator a comma.
        std::string& skeleton = m_out.skeleton;
        skeleton.assign(m_out.original ? m_out.original : m_begin, size_t(m_end - m_begin));
        for (const Collapse& c : m_collapses) {
            const char* placeholder = c.placeholder;
            char* q = &skeleton[0] + (c.begin - m_begin);
            char* end = &skeleton[0] + (c.end - m_begin);
            for (; q < end; ++q) {
                if (*q == '\n' || *q == '\r') {
                    continue;
                }
                *q = *placeholder ? *placeholder++ : ' ';
            }
        }
    }

    // ---- strings ----------------------------------------------------------

    // The string token's content as jsoncpp decodes it: false where jsoncpp
    // refuses it. A string the fast parser cannot take, or would decode
    // otherwise (raw control characters, invalid UTF-8, surrogates alone),
    // is blanked; `empty` tells whether the string holds nothing.
    bool decodeString(const Token& token, bool* empty) {
        char* begin = token.start + 1;
        char* end = token.end - 1;
        if (empty) {
            *empty = begin == end;
        }
        const unsigned flags = m_stringFlags;
        if (flags == 0) {
            return true;
        }
        bool plain = (flags & kControl) == 0;
        if (flags & kEscape) {
            bool escapesPlain = true;
            if (!checkEscapes(begin, end, &escapesPlain)) {
                return false;
            }
            plain = plain && escapesPlain;
        }
        if (plain && (flags & kNonAscii)) {
            plain = validUtf8(reinterpret_cast<const unsigned char*>(begin),
                              reinterpret_cast<const unsigned char*>(end));
        }
        if (!plain) {
            if (!mayWrite()) {
                return false;
            }
            keepOriginal();
            std::memset(begin, ' ', size_t(end - begin));
        }
        return true;
    }

    // jsoncpp's escapes: \" \/ \\ \b \f \n \r \t and \uXXXX, a high
    // surrogate followed by a second \uXXXX of any value. `plain` false
    // where the fast parser would refuse or decode it otherwise.
    static bool checkEscapes(const char* p, const char* end, bool* plain) {
        while (p != end) {
            const char c = *p++;
            if (c != '\\') {
                continue;
            }
            if (p == end) {
                return false;  // "Empty escape sequence in string"
            }
            const char escape = *p++;
            switch (escape) {
                case '"':
                case '/':
                case '\\':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't':
                    break;
                case 'u': {
                    unsigned unicode = 0;
                    if (!unicodeEscape(p, end, &unicode)) {
                        return false;
                    }
                    if (unicode >= 0xD800 && unicode <= 0xDBFF) {
                        if (end - p < 6) {
                            return false;  // "additional six characters expected ..."
                        }
                        if (*p++ != '\\' || *p++ != 'u') {
                            return false;  // "expecting another \\u token ..."
                        }
                        unsigned second = 0;
                        if (!unicodeEscape(p, end, &second)) {
                            return false;
                        }
                        if (second < 0xDC00 || second > 0xDFFF) {
                            *plain = false;
                        }
                    } else if (unicode >= 0xDC00 && unicode <= 0xDFFF) {
                        *plain = false;
                    }
                    break;
                }
                default:
                    return false;  // "Bad escape sequence in string"
            }
        }
        return true;
    }

    static bool unicodeEscape(const char*& p, const char* end, unsigned* out) {
        if (end - p < 4) {
            return false;
        }
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(*p++);
            if (digit < 0) {
                return false;
            }
            value = value * 16 + unsigned(digit);
        }
        *out = value;
        return true;
    }

    // ---- numbers ----------------------------------------------------------

    bool decodeNumber(const Token& token) {
        char* begin = token.start;
        char* end = token.end;
        const size_t length = size_t(end - begin);
        // The common case: a JSON integer of up to 18 digits.
        const char* digits = begin + (*begin == '-' ? 1 : 0);
        const size_t count = size_t(end - digits);
        bool allDigits = count > 0;
        for (const char* q = digits; q < end && allDigits; ++q) {
            allDigits = isDigit(*q);
        }
        if (allDigits && count <= 18 && (count == 1 || *digits != '0')) {
            return true;
        }
        const bool json = isJsonNumber(begin, end);
        if (json && !allDigits && !mayOverflow(digits, end)) {
            return true;
        }
        if (!json) {
            if (!mayWrite()) {
                return false;
            }
            notJsonNumber(begin, end);
        }
        bool negative = false;
        uint64_t magnitude = 0;
        if (jsoncppInteger(begin, end, &negative, &magnitude)) {
            if (json) {
                return true;
            }
            // "-", "007": the same integer without the zeros.
            char text[24];
            const int n =
                negative && magnitude != 0
                    ? std::snprintf(text, sizeof text, "-%llu", static_cast<unsigned long long>(magnitude))
                    : std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(magnitude));
            if (!mayWrite()) {
                return false;
            }
            rewrite(begin, end, std::string(text, size_t(n)));
            return true;
        }
        double value = 0.0;
        if (!jsoncppReal(begin, end, &value)) {
            return false;  // "'1e400' is not a number."
        }
        if (json && !allDigits) {
            return true;
        }
        std::string text;
        if (!mayWrite()) {
            return false;
        }
        if (jsonRealText(value, length, &text)) {
            rewrite(begin, end, text);
        } else {
            // No JSON real of this length ("1.", "-.5"): read from the
            // original text.
            keepOriginal();
            begin[0] = '"';
            std::memset(begin + 1, ' ', length - 2);
            end[-1] = '"';
        }
        return true;
    }

    // Whether a JSON real number might lie beyond the range of a double,
    // which jsoncpp refuses: a long integer part or a large exponent.
    static bool mayOverflow(const char* p, const char* end) {
        const char* e = p;
        while (e < end && *e != 'e' && *e != 'E') {
            ++e;
        }
        if (e - p > 300) {
            return true;
        }
        if (e == end) {
            return false;
        }
        ++e;
        if (e < end && (*e == '+' || *e == '-')) {
            ++e;
        }
        while (e < end && *e == '0') {
            ++e;
        }
        return end - e >= 3;
    }

    void rewrite(char* begin, char* end, const std::string& text) {
        std::memcpy(begin, text.data(), text.size());
        std::memset(begin + text.size(), ' ', size_t(end - begin) - text.size());
    }

    // A few are enough to show what is wrong.
    void notJsonNumber(const char* begin, const char* end) {
        if (m_out.problems.size() >= 20) {
            return;
        }
        const std::string token(begin, end);
        char value[32];
        std::snprintf(value, sizeof value, "%g", std::strtod(token.c_str(), nullptr));
        m_out.problems.push_back(
            TextProblem{sarnex::Code::kNotJsonNumber, std::ptrdiff_t(offset(begin)),
                        "\"" + token + "\" is not a JSON number (read as " + value + ")"});
    }

    // ---- the rest ---------------------------------------------------------

    void keepOriginal() {
        if (!m_out.original) {
            m_out.originalCopy.assign(m_begin, m_end);
            m_out.original = m_out.originalCopy.data();
        }
    }

    // jsoncpp reads comments after the document and stops at anything else,
    // which it never reads.
    void textAfterDocument() {
        for (;;) {
            skipSpaces();
            if (m_p == m_end) {
                return;
            }
            char* at = m_p;
            if (*m_p == '/') {
                ++m_p;
                if (readComment(at, false)) {
                    continue;
                }
            }
            m_out.problems.push_back(TextProblem{sarnex::Code::kTextAfterDocument, std::ptrdiff_t(offset(at)),
                                                 "text after the end of the document is ignored"});
            return;
        }
    }

    char* m_begin;
    char* m_p;
    char* m_end;
    uint32_t m_chunkBytes;
    JsonScan& m_out;
    unsigned m_stringFlags = 0;
    bool m_tooDeep = false;
    std::vector<Collapse> m_collapses;
    struct Range {
        uint32_t begin;
        uint32_t end;
    };
    std::vector<Range> m_comments;
    // The stretches scanned ahead, in the order of their places, which
    // m_stops lists; the next one this scan may arrive at.
    std::vector<std::unique_ptr<Segment>> m_segments;
    std::vector<char*> m_stops;
    size_t m_nextSegment = 0;
    bool m_segmentClosed = false;
    std::atomic<bool> m_cancel{false};
    // Of a stretch: its scanner, which gives up instead of writing, and
    // the deepest value it read.
    bool m_speculative = false;
    bool m_abandoned = false;
    int m_deepest = 0;
};

}  // namespace

JsonScan scanJsonText(char* begin, char* end, const char* original, uint32_t chunkBytes, size_t parallelFrom) {
    JsonScan scan;
    if (size_t(end - begin) > kMaxScanBytes) {
        scan.verdict = JsonVerdict::kSyntaxError;
        return scan;
    }
    Scanner(begin, end, original, chunkBytes, scan).run(parallelFrom);
    return scan;
}

std::string decodeJsonString(const char* begin, const char* end) {
    std::string decoded;
    const char* p = begin + 1;
    const char* last = end - 1;
    decoded.reserve(size_t(last - p));
    auto put = [&](unsigned cp) {
        if (cp <= 0x7F) {
            decoded += char(cp);
        } else if (cp <= 0x7FF) {
            decoded += char(0xC0 | (cp >> 6));
            decoded += char(0x80 | (cp & 0x3F));
        } else if (cp <= 0xFFFF) {
            decoded += char(0xE0 | (cp >> 12));
            decoded += char(0x80 | ((cp >> 6) & 0x3F));
            decoded += char(0x80 | (cp & 0x3F));
        } else if (cp <= 0x10FFFF) {
            decoded += char(0xF0 | (cp >> 18));
            decoded += char(0x80 | ((cp >> 12) & 0x3F));
            decoded += char(0x80 | ((cp >> 6) & 0x3F));
            decoded += char(0x80 | (cp & 0x3F));
        }
    };
    auto hex4 = [&](const char*& q) {
        unsigned value = 0;
        for (int i = 0; i < 4 && q < last; ++i) {
            const int d = hexValue(*q++);
            value = value * 16 + unsigned(d < 0 ? 0 : d);
        }
        return value;
    };
    while (p < last) {
        const char c = *p++;
        if (c != '\\' || p == last) {
            decoded += c;
            continue;
        }
        const char escape = *p++;
        switch (escape) {
            case 'b':
                decoded += '\b';
                break;
            case 'f':
                decoded += '\f';
                break;
            case 'n':
                decoded += '\n';
                break;
            case 'r':
                decoded += '\r';
                break;
            case 't':
                decoded += '\t';
                break;
            case 'u': {
                unsigned unicode = hex4(p);
                if (unicode >= 0xD800 && unicode <= 0xDBFF && last - p >= 6) {
                    p += 2;
                    const unsigned second = hex4(p);
                    unicode = 0x10000 + ((unicode & 0x3FF) << 10) + (second & 0x3FF);
                }
                put(unicode);
                break;
            }
            default:
                decoded += escape;  // " / and backslash
                break;
        }
    }
    return decoded;
}

const char* jsonNumberEnd(const char* p, const char* end) {
    if (p < end) {
        ++p;  // the digit or '-'
    }
    while (p < end && isDigit(*p)) {
        ++p;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && isDigit(*p)) {
            ++p;
        }
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) {
            ++p;
        }
        while (p < end && isDigit(*p)) {
            ++p;
        }
    }
    return p;
}

bool decodeJsonNumber(const char* begin, const char* end, JsonNumber* out) {
    *out = JsonNumber();
    if (jsoncppInteger(begin, end, &out->negative, &out->magnitude)) {
        out->isInteger = true;
        return true;
    }
    return jsoncppReal(begin, end, &out->real);
}

}  // namespace scenefile

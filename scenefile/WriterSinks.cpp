#include "scenefile/WriterSinks.h"

#include "b2compat/B2Compat.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/mman.h>

namespace scenefile {

namespace {

// The float rule, in one place: the form a float takes in the document.
// A plain float is 0 and 1 as integers and anything else as hex, or in
// decimal mode as a real number; an element of a vertex list is a real
// number in decimal mode, and 0 as an integer and anything else as hex in
// hex mode. JSON has no infinities or NaN, so those stay hex.
enum class FloatForm { kZero, kOne, kReal, kHex };

FloatForm floatForm(float f, bool decimal, bool vertexElement) {
    if (decimal && isFinite(f) && (vertexElement || (f != 0.0f && f != 1.0f))) {
        return FloatForm::kReal;
    }
    if (f == 0.0f) {
        return FloatForm::kZero;
    }
    return f == 1.0f && !vertexElement ? FloatForm::kOne : FloatForm::kHex;
}

void appendFloat(std::string& out, float f, bool decimal, bool vertexElement = false) {
    switch (floatForm(f, decimal, vertexElement)) {
        case FloatForm::kZero:
            out += '0';
            break;
        case FloatForm::kOne:
            out += '1';
            break;
        case FloatForm::kReal:
            out += Json::valueToString(double(f));
            break;
        case FloatForm::kHex: {
            char text[10];
            text[0] = '"';
            hexDigits(f, text + 1);
            text[9] = '"';
            out.append(text, 10);
            break;
        }
    }
}

}  // namespace

void hexDigits(float f, char* out) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 7; i >= 0; --i) {
        out[i] = digits[bits & 0xFu];
        bits >>= 4;
    }
}

Json::Value floatValue(float f, bool decimal, bool vertexElement) {
    switch (floatForm(f, decimal, vertexElement)) {
        case FloatForm::kZero:
            return Json::Value(0);
        case FloatForm::kOne:
            return Json::Value(1);
        case FloatForm::kReal:
            return Json::Value(double(f));
        case FloatForm::kHex:
            break;
    }
    char text[8];
    hexDigits(f, text);
    return Json::Value(std::string(text, 8));
}

// ---- the tree -------------------------------------------------------------

void TreeSink::beginObject(const char* key) {
    Json::Value* v = slot(key);
    *v = Json::Value(Json::objectValue);
    m_stack.push_back(v);
}

void TreeSink::beginArray(const char* key) {
    Json::Value* v = slot(key);
    *v = Json::Value(Json::arrayValue);
    m_stack.push_back(v);
}

void TreeSink::number(const char* key, float f) {
    *slot(key) = floatValue(f, m_decimal);
}

void TreeSink::vector(const char* key, const b2Vec2& v) {
    if (v.x == 0.0f && v.y == 0.0f) {
        *slot(key) = 0;
        return;
    }
    Json::Value& o = *slot(key);
    o = Json::Value(Json::objectValue);
    o[Json::StaticString("x")] = floatValue(v.x, m_decimal);
    o[Json::StaticString("y")] = floatValue(v.y, m_decimal);
}

void TreeSink::vertices(const char* key, const b2Vec2* v, int count) {
    Json::Value& o = *slot(key);
    o = Json::Value(Json::objectValue);
    Json::Value& xs = o[Json::StaticString("x")];
    Json::Value& ys = o[Json::StaticString("y")];
    xs = Json::Value(Json::arrayValue);
    ys = Json::Value(Json::arrayValue);
    for (int i = 0; i < count; ++i) {
        xs.append(floatValue(v[i].x, m_decimal, true));
        ys.append(floatValue(v[i].y, m_decimal, true));
    }
}

void TreeSink::commentedInteger(const char* key, int i, const char* comment) {
    Json::Value& v = *slot(key);
    v = i;
    if (comment) {
        v.setComment(std::string(comment), Json::commentAfterOnSameLine);
    }
}

void TreeSink::boolean(const char* key, bool b) {
    *slot(key) = b;
}

void TreeSink::real(const char* key, double d) {
    *slot(key) = d;
}

void TreeSink::text(const char* key, const std::string& s) {
    *slot(key) = s;
}

// The value under the key of the open object (whose map keeps the keys in
// order), a new element of the open array, or the root.
Json::Value* TreeSink::slot(const char* key) {
    if (m_stack.empty()) {
        return &m_root;
    }
    Json::Value& top = *m_stack.back();
    if (top.isArray()) {
        return &top.append(Json::Value());
    }
    return &top[Json::StaticString(key)];
}

// ---- the text -------------------------------------------------------------
//
// The text of jsoncpp's styled writers: three spaces of indent per level, a
// line per member, arrays of scalars on one line while they are short,
// comments after their value. Members are written as they come; an object
// whose keys came out of order is put in order when it closes. Positions are
// counted in the whole text, of which m_out holds what was not handed on.

// A large text lands in freshly mapped memory, where the first write to
// each 4 KiB page costs a page fault: about 0.6 ms per MB, a third of what
// making the text takes. A thread of its own faults the pages in
// (MADV_POPULATE_WRITE, which writes nothing) two megabytes ahead of the
// text, so that the writer finds them there. Huge pages would take fewer
// faults, but where free ones are scarce the kernel compacts memory for
// each: a 180 MB text took from 7 to 700 ms of faults with them, 90 to
// 130 ms without. Only a hint: nothing changes where the system declines.
class TextSink::PagesAhead {
public:
    // The pages of [begin, end); the text is at `begin` now.
    PagesAhead(const char* begin, const char* end)
        : m_begin(reinterpret_cast<uintptr_t>(begin)), m_end(reinterpret_cast<uintptr_t>(end)), m_at(m_begin) {
        m_thread = std::thread([this] { run(); });
    }
    ~PagesAhead() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    // The text reaches `at` now.
    void tell(const char* at) { m_at.store(reinterpret_cast<uintptr_t>(at), std::memory_order_relaxed); }
    const char* begin() const { return reinterpret_cast<const char*>(m_begin); }

private:
    static constexpr uintptr_t kPage = 4096;
    // The writer makes about half a megabyte of text a millisecond; the
    // thread faults in 512 KiB in a third of that. What it faulted in beyond
    // the end of the text counts in the write's peak memory.
    static constexpr uintptr_t kStep = uintptr_t(512) << 10;
    static constexpr uintptr_t kAhead = uintptr_t(2) << 20;

    void run() {
        uintptr_t next = m_begin & ~(kPage - 1);
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop && next < m_end) {
            const uintptr_t at = m_at.load(std::memory_order_relaxed);
            next = std::max(next, at & ~(kPage - 1));  // what the text passed is there
            const uintptr_t until = std::min(m_end, at + kAhead) & ~(kPage - 1);
            if (next >= until) {
                m_wake.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_stop; });
                continue;
            }
            lock.unlock();
            const uintptr_t n = std::min(kStep, until - next);
            const bool ok = ::madvise(reinterpret_cast<void*>(next), n, kPopulateWrite) == 0;
            next += n;
            lock.lock();
            if (!ok) {
                break;  // a kernel without it, or no memory: the writer faults them in
            }
        }
    }

#ifdef MADV_POPULATE_WRITE
    static constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
    static constexpr int kPopulateWrite = 23;  // Linux 5.14
#endif
    const uintptr_t m_begin;
    const uintptr_t m_end;
    std::atomic<uintptr_t> m_at;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

TextSink::TextSink(bool decimal, TextLayout layout, TextOutput* output, size_t piece)
    : m_decimal(decimal), m_layout(layout), m_output(output), m_piece(piece) {}

TextSink::~TextSink() = default;

void TextSink::reserve(size_t n) {
    m_out.reserve(n);
    const size_t kLarge = size_t(16) << 20;
    if (m_out.capacity() < kLarge) {
        return;
    }
    // It stops well before the end of the room, so that it never touches
    // a buffer that growing the text let go.
    const char* begin = m_out.data();
    try {
        m_pagesAhead.reset(new PagesAhead(begin, begin + m_out.capacity() - kLarge / 2));
    } catch (const std::system_error&) {
        m_pagesAhead.reset();  // no thread: the writer faults them in
    }
}

// Where the text outgrew its room, its buffer moved: the thread stops.
void TextSink::tellPagesAhead() {
    if (m_out.data() != m_pagesAhead->begin()) {
        m_pagesAhead.reset();
        return;
    }
    m_pagesAhead->tell(m_out.data() + m_out.size());
}

void TextSink::finish() {
    m_pagesAhead.reset();
    m_out += '\n';
    if (m_output) {
        handOnUpTo(written());
    }
}

void TextSink::beginObject(const char* key) {
    start(key);
    open(key, false, false);
}

void TextSink::beginOrderedObject(const char* key) {
    start(key);
    open(key, false, true);
}

void TextSink::endObject() {
    close('}');
}

void TextSink::beginArray(const char* key) {
    start(key);
    open(key, true, true);
}

void TextSink::endArray() {
    close(']');
}

void TextSink::number(const char* key, float f) {
    start(key);
    appendFloat(m_out, f, m_decimal);
}

void TextSink::vector(const char* key, const b2Vec2& v) {
    if (v.x == 0.0f && v.y == 0.0f) {
        start(key);
        m_out += '0';
        return;
    }
    beginOrderedObject(key);
    number("x", v.x);
    number("y", v.y);
    endObject();
}

void TextSink::vertices(const char* key, const b2Vec2* v, int count) {
    beginOrderedObject(key);
    scalars("x", v, count, 0);
    scalars("y", v, count, 1);
    endObject();
}

void TextSink::commentedInteger(const char* key, int i, const char* comment) {
    start(key);
    m_out += Json::valueToString(Json::LargestInt(i));
    Level& level = m_levels.back();
    level.comment = comment;
    if (!level.array) {
        m_members.back().comment = comment;
    }
}

void TextSink::boolean(const char* key, bool b) {
    start(key);
    m_out += b ? "true" : "false";
}

void TextSink::real(const char* key, double d) {
    start(key);
    m_out += Json::valueToString(d);
}

void TextSink::text(const char* key, const std::string& s) {
    start(key);
    m_out += Json::valueToQuotedString(s.c_str());  // names hold no NUL bytes
}

void TextSink::indentLine() {
    if (written() > 0) {
        const char last = lastChar();
        if (last == ' ') {
            return;
        }
        if (last != '\n') {
            m_out += '\n';
        }
    }
    m_out += m_indent;
}

// Everything that comes before a value: the opening bracket of its object or
// array where that was held back, the separator after the previous member or
// element, its comment, and the key.
void TextSink::start(const char* key) {
    if (m_levels.empty()) {
        return;
    }
    Level& level = m_levels.back();
    if (level.deferred) {
        // On a line of its own, at the indent of the member it belongs to.
        m_out += '\n';
        m_out.append(m_indent, 0, m_indent.size() - 3);
        m_out += level.deferred;
        level.deferred = '\0';
    }
    if (!level.array && level.count > 0) {
        Member& previous = m_members.back();
        previous.end = written();
        // Most keys differ in their first letter.
        level.inOrder = level.inOrder && (previous.key[0] != key[0] ? previous.key[0] < key[0]
                                                                    : std::strcmp(previous.key, key) < 0);
    }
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
        m_members.push_back(Member{key, written(), 0, nullptr});
        m_out += '"';
        m_out += key;
        m_out += "\" : ";
    }
}

// The stream writer's layout holds back the bracket of a member's object or
// array until its first member or element: an empty one stays on the key's
// line ("key" : {}).
void TextSink::open(const char* key, bool array, bool ordered) {
    const char bracket = array ? '[' : '{';
    const bool member = key && !m_levels.empty() && !m_levels.back().array;
    const bool deferred = member && m_layout == TextLayout::kStyledStreamWriter;
    if (!deferred) {
        m_out += bracket;
    }
    m_levels.push_back(
        Level{array, ordered, 0, nullptr, m_members.size(), true, written(), deferred ? bracket : '\0'});
    m_indent += "   ";
}

void TextSink::close(char bracket) {
    Level level = m_levels.back();
    if (!level.array && level.count > 0) {
        m_members.back().end = written();
        if (!level.inOrder) {
            if (m_members[level.firstMember].begin < m_base) {
                // Said to come in order, and part of it is handed on.
                m_failure = "the keys of an object came out of order";
            } else {
                putInOrder(level);
            }
        }
    }
    m_members.resize(level.firstMember);
    m_levels.pop_back();
    m_indent.resize(m_indent.size() - 3);
    if (level.count == 0) {
        if (level.deferred) {
            m_out += level.deferred;
        }
        m_out += bracket;  // "{}" or "[]"
        return;
    }
    if (level.comment) {
        m_out += ' ';
        m_out += level.comment;
    }
    indentLine();
    m_out += bracket;
    handOn();
}

// The end of what no object still open can move: the beginning of the
// members of the outermost object that may yet be put in order.
size_t TextSink::settled() const {
    for (const Level& level : m_levels) {
        if (!level.ordered) {
            return level.contentBegin;
        }
    }
    return written();
}

void TextSink::handOnUpTo(size_t end) {
    const size_t n = end - m_base;
    if (n == 0) {
        return;
    }
    m_lastHandedOn = m_out[n - 1];
    if (m_failure) {
        m_out.erase(0, n);
    } else if (!m_output->putFront(&m_out, n)) {
        m_failure = "the output took no more";
    }
    m_base = end;
}

// Writes the members of the object again, sorted by key, each with the
// separator and the comment that its new place gives it.
void TextSink::putInOrder(Level& level) {
    const auto first = m_members.begin() + std::ptrdiff_t(level.firstMember);
    const size_t begin = first->begin - m_base;
    // Few members, nearly in order: an insertion sort, looking at the first
    // letters before whole keys.
    const auto before = [](const Member& a, const Member& b) {
        return a.key[0] != b.key[0] ? a.key[0] < b.key[0] : std::strcmp(a.key, b.key) < 0;
    };
    for (auto it = first + 1; it < m_members.end(); ++it) {
        const Member moving = *it;
        auto to = it;
        for (; to > first && before(moving, *(to - 1)); --to) {
            *to = *(to - 1);
        }
        *to = moving;
    }
    // One copy out and one back, each piece and separator straight into its
    // place.
    m_scratch.assign(m_out, begin, std::string::npos);
    size_t size = 0;
    const char* comment = nullptr;
    for (auto it = first; it != m_members.end(); ++it) {
        if (it != first) {
            size += 2 + m_indent.size() + (comment ? 1 + std::strlen(comment) : 0);
        }
        size += it->end - it->begin;
        comment = it->comment;
    }
    m_out.resize(begin + size);
    char* out = &m_out[begin];
    const auto put = [&out](const char* text, size_t n) {
        std::memcpy(out, text, n);
        out += n;
    };
    comment = nullptr;
    for (auto it = first; it != m_members.end(); ++it) {
        if (it != first) {
            *out++ = ',';
            if (comment) {
                *out++ = ' ';
                put(comment, std::strlen(comment));
            }
            *out++ = '\n';
            put(m_indent.data(), m_indent.size());
        }
        put(m_scratch.data() + (it->begin - m_base - begin), it->end - it->begin);
        comment = it->comment;
    }
    level.comment = comment;
}

// One coordinate of a vertex list as an array of scalars: on one line
// unless it has 25 elements or more or the line would reach 74 characters,
// as the styled writers decide. A long one is handed on as it is written.
void TextSink::scalars(const char* key, const b2Vec2* v, int count, int axis) {
    start(key);
    if (count == 0) {
        m_out += "[]";
        return;
    }
    const auto coordinate = [v, axis](int i) { return axis == 0 ? v[i].x : v[i].y; };
    bool multiLine = size_t(count) * 3 >= 74;
    if (!multiLine) {
        m_elements.clear();
        m_ends.clear();
        for (int i = 0; i < count; ++i) {
            appendFloat(m_elements, coordinate(i), m_decimal, true);
            m_ends.push_back(m_elements.size());
        }
        const size_t lineLength = 4 + size_t(count - 1) * 2 + m_elements.size();
        multiLine = lineLength >= 74;
        if (!multiLine) {
            m_out += "[ ";
            size_t from = 0;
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
    }
    if (m_layout == TextLayout::kStyledStreamWriter) {
        m_out += '\n';
        m_out += m_indent;
    }
    m_out += '[';
    m_indent += "   ";
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            m_out += ',';
        }
        indentLine();
        appendFloat(m_out, coordinate(i), m_decimal, true);
        handOn();
    }
    m_indent.resize(m_indent.size() - 3);
    indentLine();
    m_out += ']';
}

}  // namespace scenefile

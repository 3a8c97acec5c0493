// The pass of DocumentStructure.h: a stack of the open arrays and objects,
// the keys of every open object on one shared stack, and the element paths
// of the format ("body[3].fixture[1]", "joint[2]") kept by the containers
// that start an element.
#include "scenefile/DocumentStructure.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <utility>

namespace scenefile {

namespace {

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hexValue(const char* p) {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        v = v * 16 + unsigned(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
}

void appendUtf8(unsigned cp, std::string* out) {
    if (cp < 0x80) {
        *out += char(cp);
    } else if (cp < 0x800) {
        *out += char(0xC0 | (cp >> 6));
        *out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += char(0xE0 | (cp >> 12));
        *out += char(0x80 | ((cp >> 6) & 0x3F));
        *out += char(0x80 | (cp & 0x3F));
    } else {
        *out += char(0xF0 | (cp >> 18));
        *out += char(0x80 | ((cp >> 12) & 0x3F));
        *out += char(0x80 | ((cp >> 6) & 0x3F));
        *out += char(0x80 | (cp & 0x3F));
    }
}

// The key as jsoncpp decodes it: the short escapes, and \uXXXX (a pair of
// surrogates as one code point) in UTF-8.
std::string decoded(const char* p, const char* end) {
    std::string out;
    while (p < end) {
        if (*p != '\\' || p + 1 >= end) {
            out += *p++;
            continue;
        }
        const char e = p[1];
        p += 2;
        switch (e) {
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                if (end - p < 4 || !isHex(p[0]) || !isHex(p[1]) || !isHex(p[2]) || !isHex(p[3])) {
                    return out;
                }
                unsigned cp = hexValue(p);
                p += 4;
                if (cp >= 0xD800 && cp <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u' &&
                    isHex(p[2]) && isHex(p[3]) && isHex(p[4]) && isHex(p[5])) {
                    const unsigned low = hexValue(p + 2);
                    cp = 0x10000 + ((cp & 0x3FF) << 10) + (low & 0x3FF);
                    p += 6;
                }
                appendUtf8(cp, &out);
                break;
            }
            default:  // " \ /
                out += e;
                break;
        }
    }
    return out;
}

// 16 bytes, since an object may hold millions of keys: the name is in the
// text after the quote at `offset`, or the decoded name `decoded` (an index
// into the scanner's list of them), or -1.
struct Key {
    std::ptrdiff_t offset;
    std::uint32_t length;
    std::int32_t decoded;
};

// At most so many places of ignored keys are named in a message.
constexpr std::size_t kPlacesNamed = 10;

// What a container is to the format's element paths.
enum class Role {
    kOther,
    kRoot,         // the document's object
    kList,         // the root's "body" or "joint" array
    kFixtureList,  // a body's "fixture" array
    kBody,         // an element of "body"
    kElement,      // an element of "joint" or "fixture"
};

struct Frame {
    bool object;
    Role role;
    // The frame whose `path` names the element this container is in, or -1
    // for the document itself.
    int pathFrame;
    // An element's path; for a list, what its elements' paths start with.
    std::string path;
    // Arrays: the elements so far.
    long count = 0;
    // Objects: where its keys start on the key stack, and whether a key
    // comes next.
    std::size_t firstKey = 0;
    bool expectKey = true;
};

class Scanner {
public:
    Scanner(const char* begin, const char* end) : m_begin(begin), m_p(begin), m_end(end) {}

    DocumentStructure run() {
        while (skipSpaceAndComments()) {
            const char c = *m_p;
            // jsoncpp counts values: the document is the first level, what
            // an array or object holds the next.
            if (m_frames.size() >= std::size_t(kMaxNesting) && startsValue(c)) {
                m_result.tooDeep = m_p - m_begin;
                break;
            }
            if (c == '{' || c == '[') {
                open(c == '{');
                ++m_p;
            } else if (c == '}' || c == ']') {
                close();
                ++m_p;
            } else if (c == ',') {
                if (!m_frames.empty() && m_frames.back().object) {
                    m_frames.back().expectKey = true;
                }
                ++m_p;
            } else if (c == ':') {
                ++m_p;
            } else if (c == '"') {
                string();
            } else {
                scalar();
            }
        }
        placeLines();
        return std::move(m_result);
    }

private:
    // False at the end of the text.
    bool skipSpaceAndComments() {
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++m_p;
            } else if (c == '/' && m_p + 1 < m_end && m_p[1] == '/') {
                while (m_p < m_end && *m_p != '\n') {
                    ++m_p;
                }
            } else if (c == '/' && m_p + 1 < m_end && m_p[1] == '*') {
                m_p += 2;
                while (m_p + 1 < m_end && !(m_p[0] == '*' && m_p[1] == '/')) {
                    ++m_p;
                }
                m_p = m_p + 2 <= m_end ? m_p + 2 : m_end;
            } else {
                return true;
            }
        }
        return false;
    }

    bool startsValue(char c) const {
        if (c == '}' || c == ']' || c == ',' || c == ':') {
            return false;
        }
        // A key is no value.
        return !(c == '"' && !m_frames.empty() && m_frames.back().object && m_frames.back().expectKey);
    }

    // A value that is an element of the array on top gets its index.
    long element() {
        if (m_frames.empty() || m_frames.back().object) {
            return -1;
        }
        return m_frames.back().count++;
    }

    std::string_view currentKey() const {
        const Frame& f = m_frames.back();
        return m_keys.size() > f.firstKey && !f.expectKey ? nameOf(m_keys.back()) : std::string_view();
    }

    void open(bool object) {
        Frame frame{object, Role::kOther, -1, std::string()};
        frame.firstKey = m_keys.size();
        if (m_frames.empty()) {
            frame.role = object ? Role::kRoot : Role::kOther;
        } else {
            const Frame& up = m_frames.back();
            frame.pathFrame = up.pathFrame;
            if (up.object) {
                const std::string_view key = currentKey();
                if (!object && up.role == Role::kRoot && (key == "body" || key == "joint")) {
                    frame.role = Role::kList;
                    frame.path = std::string(key);
                } else if (!object && up.role == Role::kBody && key == "fixture") {
                    frame.role = Role::kFixtureList;
                    frame.path = up.path + ".fixture";
                }
            } else {
                const long index = m_frames.back().count;
                if (up.role == Role::kList || up.role == Role::kFixtureList) {
                    frame.role = !object ? Role::kOther : up.path == "body" ? Role::kBody : Role::kElement;
                    frame.path = up.path + "[" + std::to_string(index) + "]";
                    frame.pathFrame = int(m_frames.size());
                }
            }
        }
        element();
        m_frames.push_back(std::move(frame));
    }

    void close() {
        if (m_frames.empty()) {
            return;
        }
        const Frame& f = m_frames.back();
        if (f.object) {
            findDuplicates(f);
            m_keys.resize(f.firstKey);
        }
        m_frames.pop_back();
    }

    void skipString() {
        ++m_p;
        // Up to the next quote; only a backslash before it makes the
        // characters count one by one.
        const void* quote = std::memchr(m_p, '"', std::size_t(m_end - m_p));
        const char* q = quote ? static_cast<const char*>(quote) : m_end;
        if (!std::memchr(m_p, '\\', std::size_t(q - m_p))) {
            m_p = q < m_end ? q + 1 : m_end;
            return;
        }
        while (m_p < m_end && *m_p != '"') {
            m_p += *m_p == '\\' ? 2 : 1;
        }
        m_p = m_p < m_end ? m_p + 1 : m_end;
    }

    void string() {
        const char* start = m_p;
        skipString();
        if (m_frames.empty() || !m_frames.back().object || !m_frames.back().expectKey) {
            element();
            return;
        }
        const char* first = start + 1;
        const char* last = std::max(first, m_p[-1] == '"' && m_p - 1 > start ? m_p - 1 : m_p);
        Key key{start - m_begin, std::uint32_t(last - first), -1};
        if (std::memchr(first, '\\', std::size_t(last - first))) {
            m_decoded.push_back(decoded(first, last));
            key.length = std::uint32_t(m_decoded.back().size());
            key.decoded = std::int32_t(m_decoded.size() - 1);
        }
        m_keys.push_back(key);
        m_frames.back().expectKey = false;
    }

    // Numbers, true, false, null, or what jsoncpp would not have read.
    void scalar() {
        element();
        const char* start = m_p;
        while (m_p < m_end && ((*m_p >= 'a' && *m_p <= 'z') || (*m_p >= '0' && *m_p <= '9') || *m_p == '.' ||
                               *m_p == '+' || *m_p == '-' || *m_p == 'E')) {
            ++m_p;
        }
        if (m_p == start) {
            ++m_p;
        }
    }

    std::string_view nameOf(const Key& key) const {
        return key.decoded >= 0 ? std::string_view(m_decoded[std::size_t(key.decoded)])
                                : std::string_view(m_begin + key.offset + 1, key.length);
    }

    // Most objects are small and hold no key twice: a look at each pair.
    bool anyTwice(const Key* keys, std::size_t n) const {
        for (std::size_t i = 1; i < n; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (keys[i].length == keys[j].length && nameOf(keys[i]) == nameOf(keys[j])) {
                    return true;
                }
            }
        }
        return false;
    }

    void findDuplicates(const Frame& f) {
        const std::size_t n = m_keys.size() - f.firstKey;
        if (n < 2 || m_result.duplicates.size() >= kMaxDuplicates) {
            return;
        }
        Key* keys = m_keys.data() + f.firstKey;
        if (n <= 16 && !anyTwice(keys, n)) {
            return;
        }
        // The object's keys go once it is closed: sorted where they are,
        // by name and in text order within each name.
        std::sort(keys, keys + n, [this](const Key& a, const Key& b) {
            const int c = nameOf(a).compare(nameOf(b));
            return c < 0 || (c == 0 && a.offset < b.offset);
        });
        for (std::size_t i = 0; i < n;) {
            std::size_t j = i + 1;
            while (j < n && nameOf(keys[j]) == nameOf(keys[i])) {
                ++j;
            }
            if (j - i > 1 && m_result.duplicates.size() < kMaxDuplicates) {
                Pending pending;
                pending.name = std::string(nameOf(keys[i]));
                // The first few are named; the rest counted.
                for (std::size_t k = i; k + 1 < j && pending.ignored.size() < kPlacesNamed; ++k) {
                    pending.ignored.push_back(keys[k].offset);
                }
                pending.unnamed = j - 1 - i - pending.ignored.size();
                m_result.duplicates.push_back(DuplicateKey{
                    keys[j - 1].offset, f.pathFrame >= 0 ? m_frames[std::size_t(f.pathFrame)].path : "", ""});
                m_pending.push_back(std::move(pending));
            }
            i = j;
        }
    }

    // The lines of the ignored keys, for the messages: one pass over the
    // text, counting lines as jsoncpp does.
    void placeLines() {
        std::vector<std::pair<std::ptrdiff_t, int>> places;
        for (const Pending& p : m_pending) {
            for (std::ptrdiff_t offset : p.ignored) {
                places.emplace_back(offset, 0);
            }
        }
        std::sort(places.begin(), places.end());
        std::vector<std::string> texts(places.size());
        const char* p = m_begin;
        const char* lineStart = m_begin;
        int line = 1;
        for (std::size_t i = 0; i < places.size(); ++i) {
            const char* at = m_begin + places[i].first;
            for (; p < at; ++p) {
                if (*p == '\r' && p + 1 < m_end && p[1] == '\n') {
                    ++p;
                }
                if (*p == '\n' || *p == '\r') {
                    ++line;
                    lineStart = p + 1;
                }
            }
            texts[i] = std::to_string(line) + ":" + std::to_string(at - lineStart + 1);
        }
        auto placeOf = [&](std::ptrdiff_t offset) {
            return texts[std::size_t(
                std::lower_bound(places.begin(), places.end(), std::make_pair(offset, 0)) - places.begin())];
        };
        for (std::size_t i = 0; i < m_pending.size(); ++i) {
            const Pending& pending = m_pending[i];
            const std::size_t named = pending.ignored.size();
            const std::size_t ignored = named + pending.unnamed;
            std::string lines;
            for (std::size_t k = 0; k < named; ++k) {
                lines += k == 0 ? "" : k + 1 < named || pending.unnamed > 0 ? ", " : " and ";
                lines += placeOf(pending.ignored[k]);
            }
            if (pending.unnamed > 0) {
                lines += " and " + std::to_string(pending.unnamed) + " more";
            }
            m_result.duplicates[i].message =
                "\"" + pending.name + "\" is given " +
                (ignored == 1 ? "twice" : std::to_string(ignored + 1) + " times") + ": this one counts, " +
                (ignored == 1 ? "the one at " : "the ones at ") + lines + (ignored == 1 ? " is" : " are") +
                " ignored";
        }
        std::stable_sort(m_result.duplicates.begin(), m_result.duplicates.end(),
                         [](const DuplicateKey& a, const DuplicateKey& b) { return a.offset < b.offset; });
    }

    struct Pending {
        std::string name;
        std::vector<std::ptrdiff_t> ignored;  // the first kPlacesNamed
        std::size_t unnamed = 0;              // and how many more
    };

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    std::vector<Frame> m_frames;
    std::vector<Key> m_keys;
    // Keys with escapes, decoded; a deque keeps them where they are.
    std::deque<std::string> m_decoded;
    std::vector<Pending> m_pending;
    DocumentStructure m_result;
};

}  // namespace

DocumentStructure documentStructure(const char* begin, const char* end) {
    return Scanner(begin, end).run();
}

}  // namespace scenefile

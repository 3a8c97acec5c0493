// The text checks of DocumentText.h; the number tokens and the text after
// the document come from the scan of JsonScan.h, which reads tokens,
// strings and comments as jsoncpp does.
#include "scenefile/DocumentText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "scenefile/JsonScan.h"
#include "scenefile/OnThreads.h"

size_t byteOrderMarkLength(const std::string& text) {
    return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

std::vector<TextProblem> documentTextProblems(const char* begin, const char* end) {
    std::string copy(begin, end);
    return scenefile::scanJsonText(&copy[0], &copy[0] + copy.size(), begin).problems;
}

namespace {

// The LF bytes in [p, end), sixteen at a time: a vector compare gives -1 in
// each byte that is one, and a byte of counts holds up to 255 blocks.
std::ptrdiff_t lineFeeds(const char* p, const char* end) {
    typedef signed char Bytes __attribute__((vector_size(16)));
    const Bytes feeds = {'\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n',
                         '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n'};
    std::ptrdiff_t n = 0;
    while (end - p >= 16) {
        Bytes counts = {};
        for (int block = 0; block < 255 && end - p >= 16; ++block, p += 16) {
            Bytes b;
            std::memcpy(&b, p, sizeof b);
            counts -= (b == feeds);
        }
        for (int i = 0; i < 16; ++i) {
            n += static_cast<unsigned char>(counts[i]);
        }
    }
    for (; p < end; ++p) {
        n += *p == '\n';
    }
    return n;
}

// The LF bytes of a long text counted in parts on several threads, and
// whether it holds a CR: what placing a problem near the end of an 18 MB
// text took most of its time for, a millisecond or two on one thread.
class LineFeeds {
public:
    LineFeeds(const char* begin, const char* end) : m_begin(begin), m_end(end) {
        const size_t size = size_t(end - begin);
        const unsigned n = scenefile::textParts(size);
        m_part = (size + n - 1) / n;
        if (n == 1) {
            m_carriageReturn = std::memchr(begin, '\r', size) != nullptr;
            return;
        }
        m_counts.assign(n, 0);
        std::vector<char> returns(n, 0);
        scenefile::onThreads(n, [&](unsigned i) {
            const char* b = partBegin(i);
            const char* e = partEnd(i);
            returns[i] = std::memchr(b, '\r', size_t(e - b)) != nullptr;
            m_counts[i] = lineFeeds(b, e);
        });
        m_carriageReturn = std::find(returns.begin(), returns.end(), 1) != returns.end();
    }
    bool carriageReturn() const { return m_carriageReturn; }

    // The LF bytes in [p, at), whole parts from their counts.
    std::ptrdiff_t between(const char* p, const char* at) const {
        if (m_counts.empty()) {
            return lineFeeds(p, at);
        }
        std::ptrdiff_t n = 0;
        while (p < at) {
            const unsigned i = unsigned(size_t(p - m_begin) / m_part);
            const char* e = partEnd(i);
            if (p == partBegin(i) && at >= e) {
                n += m_counts[i];
                p = e;
            } else {
                const char* q = std::min(at, e);
                n += lineFeeds(p, q);
                p = q;
            }
        }
        return n;
    }

private:
    const char* partBegin(unsigned i) const {
        return m_begin + std::min(size_t(m_end - m_begin), i * m_part);
    }
    const char* partEnd(unsigned i) const {
        return m_begin + std::min(size_t(m_end - m_begin), (i + 1) * m_part);
    }

    const char* m_begin;
    const char* m_end;
    size_t m_part = 0;
    std::vector<std::ptrdiff_t> m_counts;
    bool m_carriageReturn = false;
};

}  // namespace

void placeProblems(const char* begin, const char* end, std::vector<sarnex::Problem>* problems) {
    std::stable_sort(problems->begin(), problems->end(),
                     [](const sarnex::Problem& a, const sarnex::Problem& b) { return a.offset < b.offset; });
    // Lines are counted up to the last problem placed in the text.
    std::ptrdiff_t last = -1;
    for (const sarnex::Problem& problem : *problems) {
        if (problem.offset >= 0 && problem.offset <= end - begin) {
            last = std::max(last, problem.offset);
        }
    }
    if (last < 0) {
        return;
    }
    // Without a CR every line ends at a LF, which can be counted a block at
    // a time.
    const LineFeeds feeds(begin, begin + last);
    const bool onlyLineFeeds = !feeds.carriageReturn();
    const char* p = begin;
    const char* lineStart = begin;
    int line = 1;
    for (sarnex::Problem& problem : *problems) {
        if (problem.offset < 0 || problem.offset > end - begin) {
            continue;
        }
        const char* at = begin + problem.offset;
        if (onlyLineFeeds && p < at) {
            const std::ptrdiff_t breaks = feeds.between(p, at);
            if (breaks > 0) {
                line += int(breaks);
                const char* last = at - 1;
                while (*last != '\n') {
                    --last;
                }
                lineStart = last + 1;
            }
            p = at;
        }
        for (; p < at; ++p) {
            if (*p == '\r' && p + 1 < end && p[1] == '\n') {
                ++p;
            }
            if (*p == '\n' || *p == '\r') {
                ++line;
                lineStart = p + 1;
            }
        }
        problem.line = line;
        problem.column = int(at - lineStart) + 1;
    }
}

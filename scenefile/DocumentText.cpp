// The text checks of DocumentText.h; the number tokens and the text after
// the document come from the scan of JsonScan.h, which reads tokens,
// strings and comments as jsoncpp does.
#include "scenefile/DocumentText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "scenefile/JsonScan.h"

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
    const bool onlyLineFeeds = !std::memchr(begin, '\r', size_t(last));
    const char* p = begin;
    const char* lineStart = begin;
    int line = 1;
    for (sarnex::Problem& problem : *problems) {
        if (problem.offset < 0 || problem.offset > end - begin) {
            continue;
        }
        const char* at = begin + problem.offset;
        if (onlyLineFeeds && p < at) {
            const std::ptrdiff_t breaks = lineFeeds(p, at);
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

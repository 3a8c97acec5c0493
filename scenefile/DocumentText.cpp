// The text checks of DocumentText.h; the number tokens and the text after
// the document come from the scan of JsonScan.h, which reads tokens,
// strings and comments as jsoncpp does.
#include "scenefile/DocumentText.h"

#include <algorithm>

#include "scenefile/JsonScan.h"

size_t byteOrderMarkLength(const std::string& text) {
    return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

std::vector<TextProblem> documentTextProblems(const char* begin, const char* end) {
    std::string copy(begin, end);
    return scenefile::scanJsonText(&copy[0], &copy[0] + copy.size(), begin).problems;
}

void placeProblems(const char* begin, const char* end, std::vector<sarnex::Problem>* problems) {
    std::stable_sort(problems->begin(), problems->end(),
                     [](const sarnex::Problem& a, const sarnex::Problem& b) { return a.offset < b.offset; });
    const char* p = begin;
    const char* lineStart = begin;
    int line = 1;
    for (sarnex::Problem& problem : *problems) {
        if (problem.offset < 0 || problem.offset > end - begin) {
            continue;
        }
        const char* at = begin + problem.offset;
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

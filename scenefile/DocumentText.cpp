// The text checks of DocumentText.h: one pass over the characters, strings
// and comments skipped as jsoncpp skips them.
#include "scenefile/DocumentText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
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

// The characters jsoncpp takes into a number token.
bool inNumberToken(char c) {
    return isDigit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

class Scanner {
public:
    Scanner(const char* begin, const char* end) : m_begin(begin), m_p(begin), m_end(end) {}

    std::vector<TextProblem> run() {
        int depth = 0;
        bool rootDone = false;
        while (skipSpaceAndComments()) {
            if (rootDone) {
                m_problems.push_back(TextProblem{sarnex::Code::kTextAfterDocument, m_p - m_begin,
                                                 "text after the end of the document is ignored"});
                break;
            }
            const char c = *m_p;
            if (c == '{' || c == '[') {
                ++depth;
                ++m_p;
                continue;
            }
            if (c == '}' || c == ']') {
                --depth;
                ++m_p;
            } else if (c == '"') {
                skipString();
            } else if (c == '-' || isDigit(c)) {
                number();
            } else {
                ++m_p;  // , : and the letters of true, false, null
                while (m_p < m_end && *m_p >= 'a' && *m_p <= 'z') {
                    ++m_p;
                }
                if (c == ',' || c == ':') {
                    continue;
                }
            }
            rootDone = depth <= 0;
        }
        return m_problems;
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

    void skipString() {
        ++m_p;
        while (m_p < m_end && *m_p != '"') {
            m_p += *m_p == '\\' ? 2 : 1;
        }
        m_p = m_p < m_end ? m_p + 1 : m_end;
    }

    void number() {
        const char* start = m_p;
        while (m_p < m_end && inNumberToken(*m_p)) {
            ++m_p;
        }
        // A few are enough to show what is wrong.
        if (!isJsonNumber(start, m_p) && m_problems.size() < 20) {
            const std::string token(start, m_p);
            char value[32];
            std::snprintf(value, sizeof value, "%g", std::strtod(token.c_str(), nullptr));
            m_problems.push_back(
                TextProblem{sarnex::Code::kNotJsonNumber, start - m_begin,
                            "\"" + token + "\" is not a JSON number (read as " + value + ")"});
        }
    }

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    std::vector<TextProblem> m_problems;
};

}  // namespace

size_t byteOrderMarkLength(const std::string& text) {
    return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

std::vector<TextProblem> documentTextProblems(const char* begin, const char* end) {
    return Scanner(begin, end).run();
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

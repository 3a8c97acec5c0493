// The text checks of DocumentText.h: one pass over the characters, strings
// and comments skipped as jsoncpp skips them.
#include "scenefile/DocumentText.h"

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
    Scanner(const char* begin, const char* end)
        : m_p(begin), m_end(end), m_counted(begin), m_lineStart(begin) {}

    std::vector<std::string> run() {
        int depth = 0;
        bool rootDone = false;
        while (skipSpaceAndComments()) {
            if (rootDone) {
                m_problems.push_back(place(m_p) + ": text after the end of the document is ignored");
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
    // Places are asked for in text order, so lines are counted once.
    std::string place(const char* at) {
        for (; m_counted < at; ++m_counted) {
            if (*m_counted == '\n') {
                ++m_line;
                m_lineStart = m_counted + 1;
            }
        }
        return "line " + std::to_string(m_line) + ", column " + std::to_string(at - m_lineStart + 1);
    }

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
            m_problems.push_back(place(start) + ": \"" + token + "\" is not a JSON number (read as " + value +
                                 ")");
        }
    }

    const char* m_p;
    const char* m_end;
    const char* m_counted;
    const char* m_lineStart;
    int m_line = 1;
    std::vector<std::string> m_problems;
};

}  // namespace

size_t byteOrderMarkLength(const std::string& text) {
    return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

std::vector<std::string> documentTextProblems(const char* begin, const char* end) {
    return Scanner(begin, end).run();
}

/*
 * Finds a text's float style by vote: a state machine walks the characters, and a string that
 * begins like hex bits or a number with a point or an exponent adds one to its side's tally. Both
 * entry points drive the same scanner, one over a whole buffer and the other over blocks of a
 * file: feed, finish, then ask for the style. Its progress sits in its fields, so a token may be
 * split between two pieces. A string or number is counted only when something follows it, so
 * finishing is needed for one at the very end.
 */
#include "scenefile/FloatStyle.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace scenefile {

namespace {

// The first floats decide; more would only take longer on a large file.
const int kEnoughVotes = 64;

// Capitals only: a string such as "3f800000" casts no vote.
bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// A scanner of JSON text with comments, fed in pieces: it counts the floats
// written each way, as far as it has seen.
class StyleScanner {
public:
    void Feed(const char* text, size_t size) {
        for (size_t i = 0; i < size && !Decided(); ++i) {
            step(text[i]);
        }
    }
    void Finish() { endNumber(); }
    bool Decided() const { return m_hex + m_decimal >= kEnoughVotes; }
    // A tie, 0 to 0 included, goes to hex.
    FloatStyle Style() const { return m_decimal > m_hex ? FloatStyle::Decimal : FloatStyle::Hex; }

private:
    enum class State { Between, String, Escape, Number, Slash, LineComment, BlockComment, BlockStar };

    void step(char c) {
        switch (m_state) {
            case State::String:
                if (c == '\\') {
                    m_state = State::Escape;
                } else if (c == '"') {
                    m_state = State::Between;
                    m_stringDone = true;
                } else {
                    addToString(c);
                }
                return;
            case State::Escape:
                addToString('\\');  // an escape is never a hex digit
                m_state = State::String;
                return;
            case State::LineComment:
                m_state = c == '\n' ? State::Between : m_state;
                return;
            case State::BlockComment:
                m_state = c == '*' ? State::BlockStar : m_state;
                return;
            case State::BlockStar:
                m_state = c == '/' ? State::Between : (c == '*' ? State::BlockStar : State::BlockComment);
                return;
            case State::Slash:
                m_state = c == '/' ? State::LineComment : (c == '*' ? State::BlockComment : State::Between);
                return;
            case State::Number:
                if ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
                    m_real = m_real || c == '.' || c == 'e' || c == 'E';
                    return;
                }
                // The character that ends a number is not part of it, so it goes on to between(),
                // which may find a quote or a slash there.
                endNumber();
                break;
            case State::Between:
                break;
        }
        between(c);
    }

    // Outside strings, numbers and comments.
    void between(char c) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            return;
        }
        // Tested before the pending string, so a comment between a key and its colon does not turn
        // the key into a value.
        if (c == '/') {
            m_state = State::Slash;
            return;
        }
        // A string just ended: a key when a colon follows, else a value.
        if (m_stringDone) {
            m_stringDone = false;
            if (c == ':') {
                std::memcpy(m_key, m_string, sizeof m_key);
                m_keyLength = m_stringLength;
                return;
            }
            voteForString();
        }
        if (c == '"') {
            m_state = State::String;
            m_stringLength = 0;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            m_state = State::Number;
            m_real = false;
        }
    }

    void addToString(char c) {
        // Only the first eight characters are kept while the length counts on, so a longer key
        // that starts with "name" is still told apart.
        if (m_stringLength < sizeof m_string) {
            m_string[m_stringLength] = c;
        }
        ++m_stringLength;
    }

    void voteForString() {
        const bool name = m_keyLength == 4 && std::memcmp(m_key, "name", 4) == 0;
        // The length test must precede the digits: m_string may still hold characters of an
        // earlier string.
        if (name || m_stringLength < 8) {
            return;
        }
        for (int i = 0; i < 8; ++i) {
            if (!isHexDigit(m_string[i])) {
                return;
            }
        }
        ++m_hex;
    }

    void endNumber() {
        // Only Finish() can find a string pending here; between() settles it before a number
        // starts.
        if (m_stringDone) {
            m_stringDone = false;
            voteForString();
        }
        if (m_state == State::Number) {
            // 12 adds nothing, 1.5 or 1e3 adds one.
            m_decimal += m_real ? 1 : 0;
            m_state = State::Between;
        }
    }

    State m_state = State::Between;
    char m_string[8] = {};
    size_t m_stringLength = 0;
    bool m_stringDone = false;
    char m_key[8] = {};
    size_t m_keyLength = 0;
    bool m_real = false;
    int m_hex = 0;
    int m_decimal = 0;
};

}  // namespace

FloatStyle floatStyleOfText(const char* text, size_t size) {
    StyleScanner scanner;
    scanner.Feed(text, size);
    scanner.Finish();
    return scanner.Style();
}

FloatStyle floatStyleOfFile(const char* path) {
    StyleScanner scanner;
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) {
        return FloatStyle::Hex;
    }
    char buffer[1 << 16];
    size_t n = 0;
    // A read error ends the loop as the end of the file does, and the votes so far decide.
    while (!scanner.Decided() && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        scanner.Feed(buffer, n);
    }
    std::fclose(file);
    scanner.Finish();
    return scanner.Style();
}

}  // namespace scenefile

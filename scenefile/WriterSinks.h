// What the writer describes a world into. The descriptions (the world,
// bodies, fixtures, shapes, joints) name each member once, in the order that
// reads best; a sink puts the members of each object into the layout's
// order, ascending bytes of their keys, as jsoncpp's styled writers do.
//
// TreeSink builds the Json::Value tree that b2j returns. TextSink writes
// the text that jsoncpp's styled writers would make of that tree directly,
// without building it: Json::StyledWriter's for writeToString, in one
// string, and Json::StyledStreamWriter's for writeToFile, handed on in
// pieces as it is written, so that no file's text is ever whole in memory
// (bench/bench_scenefile.cpp).
#pragma once

#include <box2d/box2d.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

namespace scenefile {

class DocumentSink {
public:
    virtual ~DocumentSink() = default;

    // An object or an array under `key` (ignored inside an array and for
    // the root).
    virtual void beginObject(const char* key) = 0;
    // An object whose members come in ascending order of their keys, so
    // that a sink may hand them on as they come.
    virtual void beginOrderedObject(const char* key) { beginObject(key); }
    virtual void endObject() = 0;
    virtual void beginArray(const char* key) = 0;
    virtual void endArray() = 0;

    // A float by the float rule, a vector by the vector rule, a vertex list
    // by the vertex list rule.
    virtual void number(const char* key, float f) = 0;
    virtual void vector(const char* key, const b2Vec2& v) = 0;
    virtual void vertices(const char* key, const b2Vec2* v, int count) = 0;
    // An integer with a comment after it on the same line.
    virtual void commentedInteger(const char* key, int i, const char* comment) = 0;
    virtual void boolean(const char* key, bool b) = 0;
    // A real number in both writer modes.
    virtual void real(const char* key, double d) = 0;
    virtual void text(const char* key, const std::string& s) = 0;

    void integer(const char* key, int i) { commentedInteger(key, i, nullptr); }
};

// The value of a float by the float rule (or, for an element of a vertex
// list, by the vertex list rule).
Json::Value floatValue(float f, bool decimal, bool vertexElement = false);
// The eight upper-case hex digits of the float's bit pattern.
void hexDigits(float f, char* out);

class TreeSink : public DocumentSink {
public:
    explicit TreeSink(bool decimal) : m_decimal(decimal) {}

    Json::Value take() { return std::move(m_root); }

    void beginObject(const char* key) override;
    void endObject() override { m_stack.pop_back(); }
    void beginArray(const char* key) override;
    void endArray() override { m_stack.pop_back(); }
    void number(const char* key, float f) override;
    void vector(const char* key, const b2Vec2& v) override;
    void vertices(const char* key, const b2Vec2* v, int count) override;
    void commentedInteger(const char* key, int i, const char* comment) override;
    void boolean(const char* key, bool b) override;
    void real(const char* key, double d) override;
    void text(const char* key, const std::string& s) override;

private:
    Json::Value* slot(const char* key);

    bool m_decimal;
    Json::Value m_root;
    std::vector<Json::Value*> m_stack;
};

// The two layouts of jsoncpp's styled writers. They differ in one thing:
// StyledStreamWriter puts an object or a multi-line array that is the value
// of a member on a line of its own ("key" : , then "{" below it), where
// StyledWriter keeps it after the key ("key" : {).
enum class TextLayout { kStyledWriter, kStyledStreamWriter };

// Where a text written in pieces goes.
class TextOutput {
public:
    virtual ~TextOutput() = default;
    // The next piece; false once the output takes no more (the sink then
    // drops the rest).
    virtual bool put(const char* data, size_t size) = 0;
    // The next piece as the first n bytes of *text, which then holds the
    // rest. An output that keeps its pieces may take the buffer with them
    // rather than copy them.
    virtual bool putFront(std::string* text, size_t n) {
        const bool ok = put(text->data(), n);
        text->erase(0, n);
        return ok;
    }
};

class TextSink : public DocumentSink {
public:
    // Without an output the whole text stays in text(); with one, the text
    // is handed to it in pieces of about `piece` bytes as it is written.
    static const size_t kPiece = 256 * 1024;
    explicit TextSink(bool decimal, TextLayout layout = TextLayout::kStyledWriter,
                      TextOutput* output = nullptr, size_t piece = kPiece);
    ~TextSink();

    // Room for the text to come, so that it is written without growing.
    // Where that is large, its pages are faulted in on a thread of its own
    // a little ahead of the text, until finish().
    void reserve(size_t n);
    // Ends the text with its line break and hands the rest to the output;
    // without one, text() is then the document.
    void finish();
    std::string& text() { return m_out; }
    // What went wrong: the output refused a piece, or an object said to
    // come in order did not, after part of it was handed on. Empty when the
    // whole text is right.
    const char* failure() const { return m_failure; }

    void beginObject(const char* key) override;
    void beginOrderedObject(const char* key) override;
    void endObject() override;
    void beginArray(const char* key) override;
    void endArray() override;
    void number(const char* key, float f) override;
    void vector(const char* key, const b2Vec2& v) override;
    void vertices(const char* key, const b2Vec2* v, int count) override;
    void commentedInteger(const char* key, int i, const char* comment) override;
    void boolean(const char* key, bool b) override;
    void real(const char* key, double d) override;
    void text(const char* key, const std::string& s) override;

private:
    // One member of an open object: its key and where its text ("key" :
    // value) stands in the whole text (not in m_out, which holds only what
    // was not handed on yet), and the comment after its value.
    struct Member {
        const char* key;
        size_t begin;
        size_t end;
        const char* comment;
    };
    struct Level {
        bool array;
        bool ordered;  // an array, or an object said to come in order
        int count;
        const char* comment;  // of the last value, written before the next line
        size_t firstMember;   // index in m_members
        bool inOrder;
        size_t contentBegin;  // where its members or elements begin in the whole text
        char deferred;        // its opening bracket, not written yet (0: written)
    };

    void indentLine();
    void start(const char* key);
    void open(const char* key, bool array, bool ordered);
    void close(char bracket);
    void putInOrder(Level& level);
    void scalars(const char* key, const b2Vec2* v, int count, int axis);
    // The whole text's length so far, and its last character.
    size_t written() const { return m_base + m_out.size(); }
    char lastChar() const { return m_out.empty() ? m_lastHandedOn : m_out.back(); }
    // Hands on what no reordering can move any more, once there is a
    // piece; tells the thread that faults in pages how far the text is.
    void handOn() {
        if (m_output && m_out.size() >= m_piece) {
            handOnUpTo(settled());
        }
        if (m_pagesAhead) {
            tellPagesAhead();
        }
    }
    void tellPagesAhead();
    size_t settled() const;
    void handOnUpTo(size_t end);

    bool m_decimal;
    TextLayout m_layout;
    TextOutput* m_output;
    size_t m_piece;
    const char* m_failure = nullptr;
    std::string m_out;
    size_t m_base = 0;  // bytes handed on before m_out
    char m_lastHandedOn = '\0';
    std::string m_indent;
    std::vector<Level> m_levels;
    std::vector<Member> m_members;
    std::string m_elements;
    std::vector<size_t> m_ends;
    std::string m_scratch;
    class PagesAhead;
    std::unique_ptr<PagesAhead> m_pagesAhead;
};

}  // namespace scenefile

// What the writer describes a world into. The descriptions (the world,
// bodies, fixtures, shapes, joints) name each member once, in the order that
// reads best; a sink puts the members of each object into the layout's
// order, ascending bytes of their keys, as jsoncpp's styled writers do.
//
// TreeSink builds the Json::Value tree that b2j returns and writeToFile
// hands to the stream writer. TextSink writes the text of
// Json::StyledWriter for that tree directly, without building it, which
// makes writeToString several times faster (bench/bench_scenefile.cpp).
#pragma once

#include <box2d/box2d.h>
#include <json/json.h>

#include <string>
#include <vector>

namespace scenefile {

class DocumentSink {
public:
    virtual ~DocumentSink() = default;

    // An object or an array under `key` (ignored inside an array and for
    // the root).
    virtual void beginObject(const char* key) = 0;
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

class TextSink : public DocumentSink {
public:
    explicit TextSink(bool decimal) : m_decimal(decimal) {}

    // Room for the text to come, so that it is written without growing.
    void reserve(size_t n);
    // Ends the text with its line break; then text() is the document.
    void finish() { m_out += '\n'; }
    std::string& text() { return m_out; }

    void beginObject(const char* key) override;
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
    // value) stands in m_out, and the comment after its value.
    struct Member {
        const char* key;
        size_t begin;
        size_t end;
        const char* comment;
    };
    struct Level {
        bool array;
        int count;
        const char* comment;  // of the last value, written before the next line
        size_t firstMember;   // index in m_members
        bool inOrder;
    };

    void indentLine();
    void start(const char* key);
    void open(bool array);
    void close(char bracket);
    void putInOrder(Level& level);
    void scalars(const char* key, const b2Vec2* v, int count, int axis);

    bool m_decimal;
    std::string m_out;
    std::string m_indent;
    std::vector<Level> m_levels;
    std::vector<Member> m_members;
    std::string m_elements;
    std::vector<size_t> m_ends;
    std::string m_scratch;
};

}  // namespace scenefile

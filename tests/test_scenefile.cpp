// The scene file: value encodings, the writer's document, reading back,
// the reader's rules and defaults, the mapping onto Box2D 2.4, the name
// registry, and writing files safely.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "TestSupport.h"
#include "framework/Test.h"
#include "scenefile/SafeFile.h"
#include "scenefile/WriterSinks.h"
#include "scenes/TestEntries.h"
#include "test_scenefile_support.h"

using namespace scenefile_test;

namespace {

// Exposes the reader's per-read lists.
class OpenSarnex : public Sarnex {
public:
    using Sarnex::Sarnex;
    // The bodies of the latest read, each at the index its document gave it, which is the index
    // that joints use for "bodyA" and "bodyB". A new read replaces the list, while the names of
    // earlier reads stay registered.
    const std::vector<b2Body*>& readBodies() const { return m_readBodies; }
    // The joints of the latest read, gears after all others. A joint that could not be made leaves
    // a null pointer at its place, so that the indices of later joints still hold. Check an entry
    // before using it.
    const std::vector<b2Joint*>& readJoints() const { return m_readJoints; }
};

// The world of a document, read without a word on standard output.
std::unique_ptr<b2World> readQuietly(Sarnex& s, const std::string& text) {
    // Moves the world out of the temporary result, and the read's problems go with the rest of it.
    // A test that needs the problems calls readString itself.
    return s.readString(text).world;
}

// The float's bit pattern, copied with memcpy because a pointer cast would break the aliasing
// rules. Comparing bits is stricter than ==, which takes 0.0 and -0.0 as equal.
uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// A world with gravity and one body, as a document, for the reader rules.
const char* const kOneBody = R"({"autoClearForces": true, "body": [ %s ]})";

// Puts a body's JSON into the one-body document. The body is an argument and not the format, so a
// percent sign in it does no harm. The whole document must fit into 4095 characters, since
// snprintf cuts off the rest and leaves JSON that does not parse.
std::string withBody(const std::string& body) {
    char text[4096];
    std::snprintf(text, sizeof text, kOneBody, body.c_str());
    return text;
}

// A temporary folder for the tests that write files.
class ScratchDir {
public:
    // The pattern is an array and not a pointer to a literal, because mkdtemp writes the folder's
    // real name over the X characters.
    ScratchDir() {
        char pattern[] = "/tmp/scenefile-test-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    // Removes the folder with whatever the test left in it. A test that made it the working
    // directory has to leave it first, as SceneFolder does.
    ~ScratchDir() { std::filesystem::remove_all(m_path); }
    // Gives a string, so that a caller can pass (dir / "x").c_str() straight to a call: the
    // temporary lives until the end of that full expression.
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    // The names in the folder, sorted because a directory iterator has no defined order. Tests
    // compare the whole list with what they expect, which also catches a temporary file that a
    // write left behind.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(m_path)) {
            out.push_back(e.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace

// ---- value encodings -------------------------------------------------------

struct FloatCase {
    // One float and the JSON text expected for it in each mode. The quotes belong to the expected
    // text: hex values are JSON strings, while decimal values and the short forms 0 and 1 are
    // numbers.
    float value;
    const char* hexForm;      // as the hex writer writes it (compact JSON)
    const char* decimalForm;  // as the decimal writer writes it
};

// Zero and one are written as short integers in both modes. Other values become the eight hex
// digits of their bits, or a decimal number with enough digits to give the same float again. For
// example 0.5 has sign 0, exponent 126 and no fraction, which makes 3F000000, and -2.5 has sign 1,
// exponent 128 and fraction 0.25, which makes C0200000.
TEST(SceneFileEncoding, FloatsInBothModes) {
    const FloatCase cases[] = {
        {0.0f, "0", "0"},
        {-0.0f, "0", "0"},
        {1.0f, "1", "1"},
        {0.5f, "\"3F000000\"", "0.5"},
        {-2.5f, "\"C0200000\"", "-2.5"},
        {0.1f, "\"3DCCCCCD\"", "0.10000000149011612"},
    };
    Json::FastWriter compact;
    for (const FloatCase& c : cases) {
        for (bool decimal : {false, true}) {
            Sarnex s(decimal);
            Json::Value object(Json::objectValue);
            s.floatToJson("f", c.value, object);
            std::string text = compact.write(object["f"]);
            text.pop_back();  // newline
            EXPECT_EQ(text, decimal ? c.decimalForm : c.hexForm)
                << c.value << (decimal ? " decimal" : " hex");

            // Reading the text back gives the float again; hex bit for bit.
            Json::Value parsed = parse(std::string("{\"f\": ") + text + "}");
            // The default 42 is none of the cases' values, so a read that fell back to it would
            // show up.
            const float back = Sarnex::jsonToFloat("f", parsed, 42.0f);
            if (c.value == 0.0f) {
                // Compared by value and not by bits: -0.0 is written as 0 and comes back as +0.0,
                // so its sign is lost on the way.
                EXPECT_EQ(back, 0.0f);
            } else {
                EXPECT_EQ(bitsOf(back), bitsOf(c.value)) << text;
            }
        }
    }
    // JSON has no infinities or NaN: the decimal writer keeps those in hex,
    // so that its document can be read again.
    for (float odd : {INFINITY, -INFINITY, NAN}) {
        Sarnex s(true);
        Json::Value object(Json::objectValue);
        s.floatToJson("f", odd, object);
        EXPECT_EQ(object["f"].asString(), Sarnex::floatToHex(odd));
    }
    // The bare conversion keeps the sign of -0.0. It is floatToJson that shortens both zeros to 0
    // before any hex is made.
    EXPECT_EQ(Sarnex::floatToHex(0.1f), "3DCCCCCD");
    EXPECT_EQ(Sarnex::floatToHex(-0.0f), "80000000");
}

// The same vertex written in two ways. As an element of a list each coordinate is an array entry
// in which only zero has a short form: 1 stays "3F800000" in hex mode and 1.0 in decimal mode. As
// a vector of its own it uses the short forms 0 and 1, and a vector of two zeros, whatever their
// sign, shrinks to the single number 0.
TEST(SceneFileEncoding, VertexListsAndVectors) {
    Json::FastWriter compact;
    struct Case {
        bool decimal;
        b2Vec2 vertex;
        const char* list;  // "vertices" after writing the vertex as element 0
        const char* vector;
    };
    const Case cases[] = {
        {false, b2Vec2(0.0f, 1.0f), R"({"x":[0],"y":["3F800000"]})", R"({"x":0,"y":1})"},
        {true, b2Vec2(0.0f, 1.0f), R"({"x":[0.0],"y":[1.0]})", R"({"x":0,"y":1})"},
        {false, b2Vec2(0.5f, 0.0f), R"({"x":["3F000000"],"y":[0]})", R"({"x":"3F000000","y":0})"},
        {true, b2Vec2(0.0f, 0.0f), R"({"x":[0.0],"y":[0.0]})", "0"},
        {false, b2Vec2(-0.0f, 0.0f), R"({"x":[0],"y":[0]})", "0"},
    };
    for (const Case& c : cases) {
        Sarnex s(c.decimal);
        Json::Value object(Json::objectValue);
        // With an index the coordinates go into the "x" and "y" arrays at that place. The call
        // below it has no index and writes one plain vector.
        s.vecToJson("vertices", c.vertex, object, 0);
        s.vecToJson("v", c.vertex, object);
        std::string list = compact.write(object["vertices"]);
        std::string vector = compact.write(object["v"]);
        list.pop_back();
        vector.pop_back();
        EXPECT_EQ(list, c.list);
        EXPECT_EQ(vector, c.vector);
        // Reads element 0 of the list. The default (7, 7) is in none of the cases, so a lookup
        // that failed would be seen.
        const b2Vec2 back = Sarnex::jsonToVec("vertices", object, 0, b2Vec2(7.0f, 7.0f));
        EXPECT_EQ(back.x, c.vertex.x);
        EXPECT_EQ(back.y, c.vertex.y);
    }
}

// The fallbacks differ between vectors and floats. A vector key that holds any plain number or
// null reads as (0, 0), and a coordinate missing from an object reads as 0, so "half" gives (2, 0)
// and not (2, 6). The default counts only when the key is absent. For a float, null gives the
// default too.
TEST(SceneFileEncoding, ReadingVectorsAndFloats) {
    Json::Value doc = parse(R"({"zero": 0, "seven": 7, "half": {"x": 2}, "none": null, "hex": "3DCCCCCD",
                               "int": 3, "real": 0.25, "short": "3F80", "lower": "3f800000", "long": "3F800000FF"})");
    const b2Vec2 d(5.0f, 6.0f);
    struct VecCase {
        const char* key;
        b2Vec2 expected;
    };
    for (const VecCase& c :
         {VecCase{"zero", b2Vec2(0, 0)}, VecCase{"seven", b2Vec2(0, 0)}, VecCase{"half", b2Vec2(2, 0)},
          VecCase{"none", b2Vec2(0, 0)}, VecCase{"missing", d}}) {
        const b2Vec2 v = Sarnex::jsonToVec(c.key, doc, -1, d);
        EXPECT_EQ(v.x, c.expected.x) << c.key;
        EXPECT_EQ(v.y, c.expected.y) << c.key;
    }
    struct FloatReadCase {
        const char* key;
        float expected;
    };
    // In "long" the first eight digits, 3F800000, are taken and the rest is ignored, which gives
    // 1.
    for (const FloatReadCase& c :
         {FloatReadCase{"hex", 0.1f}, FloatReadCase{"int", 3.0f}, FloatReadCase{"real", 0.25f},
          FloatReadCase{"none", -1.0f}, FloatReadCase{"missing", -1.0f}, FloatReadCase{"long", 1.0f},
          // Hex strings that are short or not upper-case hex are refused.
          FloatReadCase{"short", -1.0f}, FloatReadCase{"lower", -1.0f}}) {
        EXPECT_EQ(Sarnex::jsonToFloat(c.key, doc, -1.0f), c.expected) << c.key;
    }
    // Called directly, hexToFloat has no default to fall back on, so a string that is too short
    // gives 0.
    EXPECT_EQ(Sarnex::hexToFloat("C0200000"), -2.5f);
    EXPECT_EQ(Sarnex::hexToFloat("C02"), 0.0f);
}

// ---- the writer's document ---------------------------------------------------

TEST(SceneFileWriter, GoldenDocumentInHexMode) {
    // The whole text is compared, so a change of layout, key order or number format fails here
    // even if the document still means the same.
    Sarnex s(false);
    std::unique_ptr<b2World> world(buildEveryKindWorld(s));
    std::string text;
    const std::string out = stdoutOf([&] { text = s.writeToString(world.get()); });
    EXPECT_EQ(out, "");
    const std::string golden = readFile(sourcePath("tests/data/scenefile/every_kind_hex.json"));
    if (text != golden) {
        // Written before the assertion below, which leaves the test early, so the actual text is
        // there even when the golden file reads as empty.
        std::ofstream("every_kind_hex.actual.json") << text;  // to look at, or to check in
    }
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(text, golden);
}

TEST(SceneFileWriter, LayoutAndOrder) {
    Sarnex s(false);
    std::unique_ptr<b2World> world(buildEveryKindWorld(s));
    const std::string text = s.writeToString(world.get());
    // Three-space indent, sorted keys, type comments on the same line.
    EXPECT_EQ(text.rfind("{\n   \"allowSleep\" : true,\n   \"autoClearForces\" : true,\n", 0), 0u);
    EXPECT_NE(text.find("\"type\" : 2 //dynamic\n"), std::string::npos);
    EXPECT_NE(text.find("\"type\" : 1 //kinematic\n"), std::string::npos);
    EXPECT_NE(text.find("\"type\" : 0 //static\n"), std::string::npos);

    const Json::Value doc = parse(text);
    const Json::Value& joints = doc["joint"];
    // Twelve joints, so that the gear is at index 11 and the loop further down covers the other
    // eleven.
    ASSERT_EQ(joints.size(), 12u);
    // The gear joint comes last, though joints were made after it; its
    // indices name the revolute and prismatic joints it joins, and
    // "createdAfter" the joint made just before it.
    const Json::Value& gear = joints[11];
    EXPECT_EQ(gear["type"].asString(), "gear");
    EXPECT_EQ(joints[gear["joint1"].asInt()]["type"].asString(), "revolute");
    EXPECT_EQ(joints[gear["joint2"].asInt()]["type"].asString(), "prismatic");
    EXPECT_EQ(gear["createdAfter"].asInt(), gear["joint2"].asInt());
    EXPECT_TRUE(gear["ratio"].isDouble());
    for (Json::ArrayIndex i = 0; i < 11; ++i) {
        EXPECT_NE(joints[i]["type"].asString(), "gear");
    }
    // Indices are positions in the arrays just written.
    const Json::Value& bodies = doc["body"];
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        // The lookups answer for the document written last, so this part has to come after the
        // writeToString call above.
        const int i = s.lookupBodyIndex(b);
        EXPECT_EQ(bodies[i]["name"].asString(), s.getBodyName(b));
        Json::Value body = bodies[i];
        EXPECT_EQ(Sarnex::jsonToVec("position", body), b->GetPosition());
    }
    for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
        EXPECT_EQ(joints[s.lookupJointIndex(j)]["name"].asString(), s.getJointName(j));
    }
}

// The pieces a text sink hands on, kept together.
class StringOutput : public scenefile::TextOutput {
public:
    // Takes each piece and never reports a failure. The count of calls lets a test see whether the
    // text really came in parts.
    bool put(const char* data, size_t size) override {
        text.append(data, size);
        ++pieces;
        return true;
    }
    std::string text;
    int pieces = 0;
};

// The every-kind world with what the layouts treat apart: names that need
// escaping, a chain long enough to be written one element per line, a short
// list whose line grows past the margin.
std::unique_ptr<b2World> layoutWorld(Sarnex& s, int copies = 1) {
    // With more copies the document grows, which the file test uses to get past several pieces.
    // The changes below go to the head of the body list, and the serializer passed in must be the
    // one that writes the world, because it holds the names.
    std::unique_ptr<b2World> world(buildEveryKindWorld(s, copies));
    b2Body* body = world->GetBodyList();
    s.setBodyName(body, "quote \" back \\ tab \t \xC3\xBC");
    s.setFixtureName(body->GetFixtureList(), "control \x01 character");
    std::vector<b2Vec2> path;
    for (int i = 0; i < 30; ++i) {
        // The points are at least 0.37 apart in x, because Box2D does not accept chain vertices
        // that nearly coincide.
        path.push_back(b2Vec2(0.37f * float(i), std::sin(float(i))));
    }
    b2ChainShape chain;
    createChain23(chain, path.data(), int(path.size()));
    b2Fixture* longChain = body->CreateFixture(&chain, 0.0f);
    const b2Vec2 hexagon[6] = {b2Vec2(1.1f, 0.1f),  b2Vec2(0.6f, 0.9f),   b2Vec2(-0.6f, 0.9f),
                               b2Vec2(-1.1f, 0.1f), b2Vec2(-0.6f, -0.9f), b2Vec2(0.6f, -0.9f)};
    b2PolygonShape polygon;
    polygon.Set(hexagon, 6);
    // CreateFixture clones the shape, so the local polygon and chain may go out of scope when this
    // function returns.
    body->CreateFixture(&polygon, 1.0f);
    s.setFixtureName(longChain, "a very long name for a chain that goes on and on");
    return world;
}

// The indent is given explicitly, since this jsoncpp writer indents with a tab by default while
// the scene files use three spaces.
std::string streamWriterText(const Json::Value& value) {
    std::ostringstream out;
    Json::StyledStreamWriter("   ").write(out, value);
    return out.str();
}

// writeToString and writeToFile write their text directly; each must be
// the text that its jsoncpp styled writer makes of the tree that b2j
// builds: StyledWriter's for the string, StyledStreamWriter's (an object's
// brace on a line of its own) for the file, which is streamed in pieces.
TEST(SceneFileWriter, TextIsTheStyledWritersTextOfTheTree) {
    Json::StyledWriter styled;
    ScratchDir dir;
    const std::string path = dir / "scene.json";
    for (bool decimal : {false, true}) {
        SCOPED_TRACE(decimal ? "decimal" : "hex");
        Sarnex s(decimal);
        // Large enough for the file to be written in many pieces.
        std::unique_ptr<b2World> world = layoutWorld(s, 60);
        // The tree is the reference for both layouts: jsoncpp's own writers turn it into the
        // expected text, so the direct writer is checked without any text being spelled out here.
        const Json::Value tree = s.b2j(world.get());
        const std::string text = s.writeToString(world.get());
        EXPECT_EQ(text, styled.write(tree));
        EXPECT_NE(text.find("\\u00fc"), std::string::npos);

        EXPECT_EQ(stdoutOf([&] { s.writeToFile(world.get(), path.c_str()); }), "");
        const std::string file = readFile(path);
        EXPECT_EQ(file, streamWriterText(tree));
        // Makes sure that the file did go out in several pieces. A smaller world would pass the
        // comparison above without crossing a piece boundary.
        EXPECT_GT(file.size(), 2 * scenefile::TextSink::kPiece);
        EXPECT_NE(file.find("\"body\" : \n   [\n"), std::string::npos);

        // The string's layout written through a file writer. The path still holds the other layout
        // from the step before, so the comparison holds only if writeDocument also commits the
        // file it was given.
        SafeFileWriter out;
        ASSERT_TRUE(out.open(path.c_str()));
        EXPECT_TRUE(s.writeDocument(world.get(), out, Sarnex::Layout::kString).ok());
        EXPECT_EQ(readFile(path), text);
    }
    // A world without bodies and joints has no arrays to write, a shape of document that the large
    // world does not cover.
    b2World empty(b2Vec2(0.0f, 0.0f));
    Sarnex s(false);
    EXPECT_EQ(s.writeToString(&empty), styled.write(s.b2j(&empty)));
    s.writeToFile(&empty, path.c_str());
    EXPECT_EQ(readFile(path), streamWriterText(s.b2j(&empty)));
}

// The writer's descriptions may name an object's members in any order; the
// text sink puts them in the styled writers' order, with the comment after
// the value it belongs to and the separators of the new places, in either
// layout, whatever the size of the pieces it hands on. An object said to
// come in order that does not is put in order while it is all in the sink,
// and is a failure once part of it was handed on.
TEST(SceneFileWriter, TextSinkPutsMembersInOrder) {
    // Describes one document to any sink, with nullptr as the key of the root and of array
    // elements. The object with "z", "middle", "kind" and "a" makes no promise of order, so the
    // sink has to turn it into "a", "kind", "middle", "z". The root does promise order and keeps
    // it with "tail" as its last key, while "flag" belongs before "list" and breaks the promise.
    auto describe = [](scenefile::DocumentSink& sink, bool ordered) {
        sink.beginOrderedObject(nullptr);
        sink.beginArray("a");
        sink.endArray();
        sink.beginObject("b");
        sink.endObject();
        sink.beginArray("list");
        sink.beginObject(nullptr);
        sink.number("z", 0.5f);
        sink.vector("middle", b2Vec2(1.0f, 2.0f));
        sink.commentedInteger("kind", 1, "//kinematic");
        sink.text("a", "first");
        sink.endObject();
        sink.beginOrderedObject(nullptr);
        sink.commentedInteger("type", 2, "//dynamic");
        sink.endObject();
        sink.endArray();
        const b2Vec2 square[4] = {b2Vec2(0.5f, 0.0f), b2Vec2(1.0f, 0.25f), b2Vec2(0.0f, 2.0f),
                                  b2Vec2(3.0f, 1.0f)};
        sink.vertices("square", square, 4);
        if (ordered) {
            sink.boolean("tail", true);
        } else {
            sink.boolean("flag", true);  // before "list": out of order
        }
        sink.endObject();
    };
    // The tree keeps members sorted by key, as Json::Value does, so the order in which they were
    // described has no effect on it. That makes its styled text the reference for the text sinks
    // below.
    scenefile::TreeSink tree(false);
    describe(tree, true);
    const Json::Value value = tree.take();
    const std::string styled = Json::StyledWriter().write(value);
    // The comma comes before the comment. If it followed the comment it would be part of it, and
    // the document would not parse.
    EXPECT_NE(styled.find("\"kind\" : 1, //kinematic"), std::string::npos) << styled;
    const std::string stream = streamWriterText(value);
    EXPECT_NE(stream.find("\"b\" : {},"), std::string::npos) << stream;

    for (auto layout : {scenefile::TextLayout::kStyledWriter, scenefile::TextLayout::kStyledStreamWriter}) {
        const bool isStream = layout == scenefile::TextLayout::kStyledStreamWriter;
        SCOPED_TRACE(isStream ? "stream writer" : "styled writer");
        // Without an output the sink keeps the whole text, which text() gives after finish().
        scenefile::TextSink whole(false, layout);
        describe(whole, true);
        whole.finish();
        EXPECT_EQ(whole.text(), isStream ? stream : styled);
        // Piece sizes of one byte, of an odd few bytes and of the normal amount put the borders at
        // different places in the text. The result must not depend on them.
        for (size_t piece : {size_t(1), size_t(7), scenefile::TextSink::kPiece}) {
            StringOutput out;
            scenefile::TextSink sink(false, layout, &out, piece);
            describe(sink, true);
            sink.finish();
            EXPECT_EQ(sink.failure(), nullptr);
            EXPECT_EQ(out.text, isStream ? stream : styled) << piece;
            // With pieces of one byte the sink must hand text on several times along the way. With
            // the larger sizes a single piece at the end would be enough.
            EXPECT_GT(out.pieces, piece == 1 ? 3 : 0);
        }
    }

    scenefile::TreeSink unordered(false);
    describe(unordered, false);
    scenefile::TextSink whole(false, scenefile::TextLayout::kStyledStreamWriter);
    describe(whole, false);
    whole.finish();
    // Nothing was handed on here, so the sink can still move "flag" to its place before "list",
    // and the text equals that of the sorted tree.
    EXPECT_EQ(whole.text(), streamWriterText(unordered.take()));
    StringOutput out;
    // With pieces of one byte the part with "list" is already gone when "flag" arrives. It cannot
    // be put in front any more, so the sink reports a failure instead of a wrong order.
    scenefile::TextSink handedOn(false, scenefile::TextLayout::kStyledStreamWriter, &out, 1);
    describe(handedOn, false);
    handedOn.finish();
    EXPECT_STREQ(handedOn.failure(), "the keys of an object came out of order");
}

TEST(SceneFileWriter, OptionalKeys) {
    Sarnex s(false);
    b2World world(b2Vec2(0.0f, 0.0f));
    // Without a world there is no document at all, and the text is empty rather than "{}".
    EXPECT_EQ(s.writeToString(nullptr), "");
    Json::Value doc = parse(s.writeToString(&world));
    EXPECT_FALSE(doc.isMember("body"));
    EXPECT_FALSE(doc.isMember("joint"));
    EXPECT_EQ(doc["gravity"], Json::Value(0));

    b2BodyDef bd;
    bd.position.Set(0.5f, 0.0f);
    b2Body* plain = world.CreateBody(&bd);
    b2Body* filtered = world.CreateBody(&bd);
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    plain->CreateFixture(&circle, 0.0f);
    b2FixtureDef fd;
    fd.shape = &circle;
    fd.filter.categoryBits = 0x8000;
    filtered->CreateFixture(&fd);
    b2BodyDef bare;
    world.CreateBody(&bare);

    doc = parse(s.writeToString(&world));
    EXPECT_FALSE(doc.isMember("joint"));
    const Json::Value& bodies = doc["body"];
    // Box2D puts new bodies at the head of its list and the writer follows the list, so the order
    // is the reverse of creation: 0 is the bare body, 1 the one with the filter, 2 the plain one.
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_FALSE(bodies[0].isMember("fixture"));
    EXPECT_EQ(bodies[0]["position"], Json::Value(0));
    EXPECT_EQ(bodies[1]["position"]["x"].asString(), "3F000000");
    EXPECT_EQ(bodies[1]["position"]["y"], Json::Value(0));
    const Json::Value& f1 = bodies[1]["fixture"][0];
    // The category 0x8000 is 32768 and differs from the default, so it is written. The mask beside
    // it still has its default and is left out, since each filter value is decided by itself.
    EXPECT_EQ(f1["filter-categoryBits"], Json::Value(32768));
    EXPECT_FALSE(f1.isMember("filter-maskBits"));
    const Json::Value& f2 = bodies[2]["fixture"][0];
    for (const char* key : {"filter-categoryBits", "filter-maskBits", "filter-groupIndex", "density",
                            "sensor", "name", "restitution"}) {
        EXPECT_FALSE(f2.isMember(key)) << key;
    }
    // The library's default friction is written; the file's default is 0.
    EXPECT_EQ(f2["friction"].asString(), "3E4CCCCD");
    for (const char* key :
         {"name", "awake", "bullet", "allowSleep", "active", "fixedRotation", "linearDamping",
          "angularDamping", "gravityScale", "massData-mass", "massData-center", "massData-I"}) {
        EXPECT_FALSE(bodies[2].isMember(key)) << key;
    }
}

TEST(SceneFileWriter, UnknownJointTypeIsKeptWithoutType) {
    Sarnex s(false);
    b2World world(b2Vec2(0.0f, -10.0f));
    b2BodyDef bd;
    b2Body* a = world.CreateBody(&bd);
    bd.type = b2_dynamicBody;
    b2Body* b = world.CreateBody(&bd);
    b2MotorJointDef motor;
    motor.Initialize(a, b);
    // Makes the motor joint report a type that the writer does not know, here e_ropeJoint, whose
    // number appears in the message below.
    DisguisedJoint unknown(world.CreateJoint(&motor));
    std::string text;
    EXPECT_EQ(stdoutOf([&] { text = s.writeToString(&world); }),
              "Unknown joint type not stored in snapshot : " + std::to_string(int(e_ropeJoint)) + "\n");
    // The same, without the message, as a result.
    std::string again;
    const sarnex::WriteResult result = s.writeString(&world, &again);
    EXPECT_EQ(again, text);
    // A joint that cannot be written does not make the write fail. The document is still complete
    // text, and the problem names the joint's place in the array.
    EXPECT_TRUE(result.written);
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_EQ(result.problems[0].code, sarnex::Code::kUnwritableJoint);
    EXPECT_EQ(result.problems[0].path, "joint[0]");
    const Json::Value doc = parse(text);
    // The element stays in the array without its "type", so the indices of the joints after it
    // remain right. The reader then makes no joint of it and leaves a null entry, as checked at
    // the end.
    ASSERT_EQ(doc["joint"].size(), 1u);
    EXPECT_FALSE(doc["joint"][0].isMember("type"));
    EXPECT_EQ(doc["joint"][0]["bodyA"].asInt(), s.lookupBodyIndex(a));

    OpenSarnex r(false);
    auto back = readQuietly(r, text);
    EXPECT_EQ(back->GetJointCount(), 0);
    ASSERT_EQ(r.readJoints().size(), 1u);
    EXPECT_EQ(r.readJoints()[0], nullptr);
}

// ---- round trips -------------------------------------------------------------

TEST(SceneFileRoundTrip, EveryKindBitForBit) {
    // A document read and written again is the same text: the reader puts
    // everything in the lists in the document's order, polygons keep their
    // vertices, and every property has a key.
    for (bool decimal : {false, true}) {
        Sarnex s(decimal);
        std::unique_ptr<b2World> world(buildEveryKindWorld(s));
        const std::string first = s.writeToString(world.get());

        // A serializer of its own for the way back, so that the names in the second text can only
        // have come from the document and not from the registry of the first.
        Sarnex r(decimal);
        std::unique_ptr<b2World> back = readQuietly(r, first);
        ASSERT_TRUE(back);
        const std::string second = r.writeToString(back.get());
        // Comparing the parsed trees first names the place where they differ. The comparison of
        // the texts after it is stricter and also covers layout and number format.
        EXPECT_EQ(firstDifference(parse(first), parse(second), {}), "") << (decimal ? "decimal" : "hex");
        EXPECT_EQ(second, first);
    }
}

namespace {

// Runs scene factories in a folder of their own that holds the race track.
class SceneFolder {
public:
    // Remembers the working directory before changing it. The track is copied only if it is there,
    // and the change of folder comes last, after the copy is in place.
    SceneFolder() : m_old(std::filesystem::current_path()) {
        const std::string track = sourcePath("data/racetrack.json");
        if (std::filesystem::exists(track)) {
            std::filesystem::copy_file(track, m_dir / "racetrack.json");
        }
        std::filesystem::current_path(m_dir.path());
    }
    // This body runs before the members are destroyed, so the program has left the scratch folder
    // by the time m_dir removes it.
    ~SceneFolder() { std::filesystem::current_path(m_old); }

private:
    ScratchDir m_dir;
    std::filesystem::path m_old;
};

}  // namespace

TEST(SceneFileRoundTrip, EverySceneAfterSomeSteps) {
    SceneFolder folder;
    // What the writer derives from other quantities, and so may round.
    const std::set<std::string> derived = {"massData-I",      "frequency",          "dampingRatio",
                                           "springFrequency", "springDampingRatio", "lengthA",
                                           "lengthB"};
    // The table ends at the entry with a null factory. The count is checked at the end, so that an
    // empty or shortened table cannot pass without testing anything.
    int scenes = 0;
    for (const TestRegistryEntry* entry = g_testEntries; entry->factory; ++entry, ++scenes) {
        SCOPED_TRACE(entry->name);
        SceneRunner runner;
        // Scenes may print while they are built and run, and the capture keeps that out of the
        // test's output.
        testing::internal::CaptureStdout();
        runner.Set(entry->factory());
        runner.Frames(30);
        testing::internal::GetCapturedStdout();
        b2World* world = runner.Scene()->m_world;

        Sarnex s(false);
        const std::string first = s.writeToString(world);
        // The direct writers are held against the tree's text in both layouts again, now with the
        // worlds of real scenes in motion.
        EXPECT_EQ(first, Json::StyledWriter().write(s.b2j(world)));
        s.writeToFile(world, "scene.json");
        EXPECT_EQ(readFile("scene.json"), streamWriterText(s.b2j(world)));
        Sarnex r(false);
        std::unique_ptr<b2World> back = readQuietly(r, first);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetBodyCount(), world->GetBodyCount());
        EXPECT_EQ(back->GetJointCount(), world->GetJointCount());
        const std::string second = r.writeToString(back.get());
        // Only the derived keys listed above may differ. A frequency, for example, is worked out
        // from stiffness and mass on writing and turned back on reading, and each way can round.
        EXPECT_EQ(firstDifference(parse(first), parse(second), derived), "");
    }
    EXPECT_GE(scenes, 10);
}

// ---- reader rules --------------------------------------------------------------

TEST(SceneFileReader, EmptyDocumentDefaultsAndNotes) {
    Sarnex s(false);
    b2World* raw = nullptr;
    EXPECT_EQ(
        stdoutOf([&] { raw = s.readFromString("{}"); }),
        "Note: world is not set to auto clear forces.\nRecreated behaviour may differ from original.\n");
    std::unique_ptr<b2World> world(raw);
    // Every absent world flag reads as false and not as Box2D's own default, which is true for
    // sleeping, clearing forces, warm starting and continuous physics. A writer of files has to
    // name the flags it wants on.
    ASSERT_TRUE(world);
    EXPECT_EQ(world->GetGravity(), b2Vec2(0.0f, 0.0f));
    EXPECT_FALSE(world->GetAllowSleeping());
    EXPECT_FALSE(world->GetAutoClearForces());
    EXPECT_FALSE(world->GetWarmStarting());
    EXPECT_FALSE(world->GetContinuousPhysics());
    EXPECT_FALSE(world->GetSubStepping());
    EXPECT_EQ(world->GetBodyCount(), 0);
    EXPECT_EQ(world->GetJointCount(), 0);

    std::unique_ptr<b2World> quiet;
    EXPECT_EQ(stdoutOf([&] { quiet.reset(s.readFromString(R"({"autoClearForces": true})")); }), "");
    std::unique_ptr<b2World> all;
    // There is one note for each flag that differs from what the format expects, and a single
    // closing line after them however many there are.
    EXPECT_EQ(stdoutOf([&] {
                  all.reset(s.readFromString(
                      R"({"warmStarting": true, "continuousPhysics": true, "subStepping": true})"));
              }),
              "Note: world is not set to auto clear forces.\n"
              "Note: world is set to use warm starting.\n"
              "Note: world is set to use continuous physics.\n"
              "Note: world is set to use sub stepping.\n"
              "Recreated behaviour may differ from original.\n");
}

TEST(SceneFileReader, BodyDefaults) {
    Sarnex s(false);
    auto world =
        readQuietly(s, withBody(R"({"type": 2, "fixture": [{"density": 1, "circle": {"radius": 1}}]})"));
    ASSERT_EQ(world->GetBodyCount(), 1);
    b2Body* body = world->GetBodyList();
    EXPECT_FALSE(body->IsAwake());  // no "awake": starts asleep
    // An absent "allowSleep" means true for a body, although for the world it means false.
    EXPECT_TRUE(body->IsSleepingAllowed());
    EXPECT_TRUE(body->IsEnabled());
    EXPECT_FALSE(body->IsBullet());
    EXPECT_FALSE(body->IsFixedRotation());
    EXPECT_EQ(body->GetGravityScale(), 1.0f);
    // Mass data always comes from the file: without mass keys the body has
    // the library's mass 1 and no rotational inertia, whatever the density.
    EXPECT_EQ(body->GetMass(), 1.0f);
    EXPECT_EQ(body->GetInertia(), 0.0f);
    b2Fixture* f = body->GetFixtureList();
    EXPECT_EQ(f->GetFriction(), 0.0f);  // the file's default, not the library's
    EXPECT_EQ(f->GetDensity(), 1.0f);
    EXPECT_EQ(f->GetFilterData().categoryBits, 1);
    EXPECT_EQ(f->GetFilterData().maskBits, 0xFFFF);
}

TEST(SceneFileReader, WorldWithoutAllowSleepKeepsBodiesAwake) {
    // A box resting on the ground: it falls asleep only where the world
    // allows sleeping.
    const char* doc = R"({"autoClearForces": true, %s "gravity": {"x": 0, "y": -10}, "body": [
        {"type": 0, "fixture": [{"edge": {"vertex1": {"x": -10, "y": 0}, "vertex2": {"x": 10, "y": 0}},
                                 "friction": 0.5}]},
        {"type": 2, "awake": true, "position": {"x": 0, "y": 0.5}, "massData-mass": 1, "massData-I": 0.5,
         "fixture": [{"density": 1, "friction": 0.5,
                      "polygon": {"vertices": {"x": [0.5, 0.5, -0.5, -0.5], "y": [-0.5, 0.5, 0.5, -0.5]}}}]}]})";
    for (bool allow : {false, true}) {
        char text[1024];
        std::snprintf(text, sizeof text, doc, allow ? "\"allowSleep\": true," : "");
        Sarnex s(false);
        auto world = readQuietly(s, text);
        ASSERT_EQ(world->GetBodyCount(), 2);
        // The reader leaves the bodies in the list in the document's order, so the ground comes
        // first and the box second, although Box2D itself puts new bodies at the head.
        b2Body* box = world->GetBodyList()->GetNext();
        ASSERT_EQ(box->GetType(), b2_dynamicBody);
        // Five seconds of simulated time, well beyond the half second of rest that Box2D waits
        // before it lets a body sleep.
        for (int i = 0; i < 300; ++i) {
            world->Step(1.0f / 60.0f, 8, 3);
        }
        // The box is one unit high and starts with its centre at 0.5, so it already rests on the
        // edge at y = 0 and should not have moved.
        EXPECT_NEAR(box->GetPosition().y, 0.5f, 0.02f);
        EXPECT_EQ(box->IsAwake(), !allow);
    }
}

TEST(SceneFileReader, ShapeKeyPriority) {
    Sarnex s(false);
    const std::string square = R"({"vertices": {"x": [0, 1, 1, 0], "y": [0, 0, 1, 1]}})";
    struct Case {
        std::string fixture;
        b2Shape::Type type;
        int childCount;
    };
    // Where a fixture has several shape keys just one is used: here a circle wins over a polygon,
    // and a loop or an edge over a chain. A null value counts as absent, so the fourth case falls
    // through to its polygon. The child counts tell loop and chain apart: four points make three
    // edges as an open chain and four as a loop.
    const Case cases[] = {
        {R"({"polygon": )" + square + R"(, "circle": {"radius": 1}})", b2Shape::e_circle, 1},
        {R"({"chain": )" + square + R"(, "loop": )" + square + "}", b2Shape::e_chain, 4},  // the loop
        {R"({"chain": )" + square + R"(, "edge": {"vertex2": {"x": 1, "y": 0}}})", b2Shape::e_edge, 1},
        {R"({"circle": null, "polygon": )" + square + "}", b2Shape::e_polygon, 1},
        {R"({"chain": )" + square + "}", b2Shape::e_chain, 3},
    };
    for (const Case& c : cases) {
        auto world = readQuietly(s, withBody(R"({"fixture": [)" + c.fixture + "]}"));
        b2Fixture* f = world->GetBodyList()->GetFixtureList();
        ASSERT_TRUE(f) << c.fixture;
        EXPECT_EQ(f->GetType(), c.type) << c.fixture;
        EXPECT_EQ(f->GetShape()->GetChildCount(), c.childCount) << c.fixture;
    }
    // No shape key: no fixture and no name.
    OpenSarnex n(false);
    auto world = readQuietly(n, withBody(R"({"fixture": [{"name": "ghost", "density": 1}]})"));
    EXPECT_EQ(world->GetBodyList()->GetFixtureList(), nullptr);
    EXPECT_EQ(n.getFixtureByName("ghost"), nullptr);
}

TEST(SceneFileReader, ArraysEndAtTheFirstNull) {
    OpenSarnex s(false);
    const std::string circle = R"({"circle": {"radius": 1}})";
    auto world = readQuietly(s, R"({"autoClearForces": true, "body": [{"name": "a", "fixture": [)" + circle +
                                    ", null, " + circle +
                                    R"(]}, {"name": "b"}, null, {"name": "hidden"}],
              "joint": [{"type": "weld", "bodyA": 0, "bodyB": 1}, null, {"type": "weld", "bodyA": 1, "bodyB": 0}]})");
    // Null ends an array rather than being skipped: the second circle, the body "hidden" and the
    // second weld all come after one and are not read.
    EXPECT_EQ(world->GetBodyCount(), 2);
    EXPECT_EQ(s.readBodies().size(), 2u);
    EXPECT_EQ(s.getBodyByName("hidden"), nullptr);
    EXPECT_EQ(bodyFixtures(s.getBodyByName("a")).size(), 1u);
    EXPECT_EQ(world->GetJointCount(), 1);
}

TEST(SceneFileReader, OutOfRangeBodyIndicesLeaveNullEntries) {
    OpenSarnex s(false);
    const std::string bodies =
        R"("body": [{"type": 0}, {"type": 2, "name": "wheel", "massData-mass": 1}, {"type": 2, "massData-mass": 1}])";
    std::unique_ptr<b2World> world;
    const std::string out = stdoutOf([&] {
        world.reset(s.readFromString(R"({"autoClearForces": true, )" + bodies + R"(, "joint": [
            {"type": "revolute", "bodyA": -1, "bodyB": 1},
            {"type": "revolute", "bodyA": 0, "bodyB": 3, "name": "lost"},
            {"type": "revolute", "bodyA": 0, "bodyB": 1, "name": "hub"},
            {"type": "spring", "bodyA": 0, "bodyB": 1},
            {"bodyA": 0, "bodyB": 2},
            {"type": "prismatic", "bodyA": 0, "bodyB": 2, "localAxisA": {"x": 1, "y": 0}},
            {"type": "gear", "bodyA": 1, "bodyB": 2, "joint1": 2, "joint2": 5, "ratio": 2}]})"));
    });
    EXPECT_EQ(out, "");  // none of these cases is reported
    // All seven joints have an entry. Four of them are null: a body index of -1, a body index of 3
    // where only 0 to 2 exist, an unknown type and no type at all. Because the places are kept,
    // the gear's "joint1" 2 and "joint2" 5 still find the revolute and the prismatic joint.
    ASSERT_EQ(s.readJoints().size(), 7u);
    EXPECT_EQ(s.readJoints()[0], nullptr);
    EXPECT_EQ(s.readJoints()[1], nullptr);
    EXPECT_EQ(s.readJoints()[3], nullptr);
    EXPECT_EQ(s.readJoints()[4], nullptr);
    ASSERT_NE(s.readJoints()[2], nullptr);
    EXPECT_EQ(s.readJoints()[2], s.getJointByName("hub"));
    // A joint that was not made does not register its name either, so a lookup cannot return
    // something that is not in the world.
    EXPECT_EQ(s.getJointByName("lost"), nullptr);
    ASSERT_NE(s.readJoints()[6], nullptr);
    b2GearJoint* gear = static_cast<b2GearJoint*>(s.readJoints()[6]);
    EXPECT_EQ(gear->GetJoint1(), s.readJoints()[2]);
    EXPECT_EQ(gear->GetJoint2(), s.readJoints()[5]);
    // Joints 2, 5 and 6 of the document; null entries are in the list only and not in the world.
    EXPECT_EQ(world->GetJointCount(), 3);
}

TEST(SceneFileReader, GearJointsComeInTheSecondPass) {
    OpenSarnex s(false);
    auto world = readQuietly(s, R"({"autoClearForces": true,
        "body": [{"type": 0}, {"type": 2, "massData-mass": 1, "massData-I": 1},
                 {"type": 2, "massData-mass": 1, "massData-I": 1}],
        "joint": [{"type": "gear", "bodyA": 1, "bodyB": 2, "joint1": 0, "joint2": 1, "ratio": "40000000"},
                  {"type": "revolute", "bodyA": 0, "bodyB": 1, "name": "first"},
                  {"type": "revolute", "bodyA": 0, "bodyB": 2, "name": "second"}]})");
    ASSERT_EQ(s.readJoints().size(), 3u);
    ASSERT_NE(s.readJoints()[2], nullptr);
    // The gear stands first in the document but last in the list, since it can be made only once
    // the joints it connects exist. Its "joint1" 0 and "joint2" 1 therefore count places in the
    // finished list, where the two revolute joints have moved up, and not places in the document.
    ASSERT_EQ(s.readJoints()[2]->GetType(), e_gearJoint);
    b2GearJoint* gear = static_cast<b2GearJoint*>(s.readJoints()[2]);
    EXPECT_EQ(gear->GetJoint1(), s.getJointByName("first"));
    EXPECT_EQ(gear->GetJoint2(), s.getJointByName("second"));
    EXPECT_EQ(gear->GetRatio(), 2.0f);

    // The gear couples the two wheels: turning one turns the other.
    b2Body* first = s.readBodies()[1];
    b2Body* second = s.readBodies()[2];
    // The bodies have no "awake" key and start asleep. Setting a velocity other than zero wakes
    // this one, and the joints bring the other into the same island.
    first->SetAngularVelocity(1.0f);
    world->Step(1.0f / 60.0f, 8, 3);
    // A gear keeps the first speed plus the ratio times the second constant, here zero. With an
    // inertia of 1 on both wheels, the speeds 1 and 0 become about 0.8 and -0.4, and 0.8 + 2 *
    // -0.4 is 0. The next check rules out that both wheels simply stopped.
    EXPECT_NEAR(first->GetAngularVelocity() + 2.0f * second->GetAngularVelocity(), 0.0f, 1e-4f);
    EXPECT_GT(std::fabs(second->GetAngularVelocity()), 0.1f);
}

TEST(SceneFileReader, MassDataAfterFixturesAndVelocityOfTheCentre) {
    Sarnex s(false);
    auto world = readQuietly(s, withBody(R"({"type": 2, "awake": true, "angularVelocity": 2,
        "linearVelocity": {"x": 1, "y": 0},
        "massData-mass": 5, "massData-center": {"x": 1, "y": 0}, "massData-I": 7,
        "fixture": [{"density": 3, "circle": {"radius": 1}}]})"));
    b2Body* body = world->GetBodyList();
    // The fixture alone would give 3 * pi, about 9.42. Creating a fixture with density recomputes
    // the body's mass, so the file's values have to be set after the fixtures, or they would be
    // lost.
    EXPECT_EQ(body->GetMass(), 5.0f);
    EXPECT_EQ(body->GetLocalCenter(), b2Vec2(1.0f, 0.0f));
    // Both the file and GetInertia refer to the body's origin, while Box2D stores the value about
    // the centre of mass: 7 - 5 * 1 = 2 inside, and 2 + 5 * 1 = 7 again on the way out. The detour
    // may round, so this is not an exact comparison.
    EXPECT_FLOAT_EQ(body->GetInertia(), 7.0f);
    // The file holds the velocity of the centre of mass, and the body
    // keeps it although its centre moved away from the origin.
    EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(1.0f, 0.0f));
}

TEST(SceneFileReader, MouseJointTargetAndAnchor) {
    Sarnex s(false);
    auto world = readQuietly(s, R"({"autoClearForces": true, "body": [{"type": 0},
        {"type": 2, "awake": true, "position": {"x": 2, "y": 1}, "massData-mass": 1, "massData-I": 1}],
        "joint": [{"type": "mouse", "bodyA": 0, "bodyB": 1, "target": {"x": 5, "y": 1},
                   "anchorB": {"x": 2.5, "y": 1.5}, "maxForce": 1000, "frequency": 5, "dampingRatio": 0.7}]})");
    ASSERT_EQ(world->GetJointCount(), 1);
    b2MouseJoint* mouse = static_cast<b2MouseJoint*>(world->GetJointList());
    // Box2D takes the anchor on the body from the target that the joint is created with. To have
    // both values of the file, the joint must be made at (2.5, 1.5) and its target moved to (5, 1)
    // afterwards.
    EXPECT_EQ(mouse->GetTarget(), b2Vec2(5.0f, 1.0f));
    EXPECT_NEAR(mouse->GetAnchorB().x, 2.5f, 1e-6f);
    EXPECT_NEAR(mouse->GetAnchorB().y, 1.5f, 1e-6f);
    EXPECT_GT(mouse->GetStiffness(), 0.0f);
    // The anchor is pulled to the target.
    for (int i = 0; i < 240; ++i) {
        // Four seconds in all. The document sets no gravity, so nothing holds the anchor away from
        // the target once the swing has died down.
        world->Step(1.0f / 60.0f, 8, 3);
    }
    EXPECT_NEAR(mouse->GetAnchorB().x, 5.0f, 0.05f);
    EXPECT_NEAR(mouse->GetAnchorB().y, 1.0f, 0.05f);
}

TEST(SceneFileReader, OlderKeysAndWeldReferenceAngle) {
    Sarnex s(false);
    auto world = readQuietly(s, R"({"autoClearForces": true, "body": [{"type": 0}, {"type": 2}],
        "joint": [{"type": "prismatic", "bodyA": 0, "bodyB": 1, "localAxis1": {"x": 0, "y": 1}},
                  {"type": "weld", "bodyA": 0, "bodyB": 1, "refAngle": "3F000000"}],
        "x": 0})");
    std::vector<b2Joint*> joints = worldJoints(world.get());
    ASSERT_EQ(joints.size(), 2u);
    // "localAxis1" is the older name of "localAxisA" and is used when the newer one is absent. The
    // unknown key "x" in the document changes nothing.
    EXPECT_EQ(static_cast<b2PrismaticJoint*>(joints[0])->GetLocalAxisA(), b2Vec2(0.0f, 1.0f));
    // The file says 3F000000, which is 0.5, but "refAngle" is not applied. The test keeps it so,
    // because files that have this key have been read with an angle of 0.
    EXPECT_EQ(static_cast<b2WeldJoint*>(joints[1])->GetReferenceAngle(), 0.0f);
}

// A weld joint's own key gives its reference angle back; "refAngle" alone
// still reads as 0. The new keys are read with the checks of every other
// value.
TEST(SceneFileReader, KeysForExactCopies) {
    OpenSarnex s(false);
    auto world = readQuietly(s, R"({"autoClearForces": true, "body": [{"type": 0}, {"type": 2},
            {"type": 2, "massData-fromFixtures": true,
             "fixture": [{"density": 2, "restitutionThreshold": 0.25, "circle": {"radius": 0.5}}]}],
        "joint": [{"type": "weld", "bodyA": 0, "bodyB": 1, "refAngle": "3F000000", "referenceAngle": 0.25,
                   "stiffness": 3, "damping": 0.5},
                  {"type": "wheel", "bodyA": 0, "bodyB": 2, "localAxisA": {"x": 0, "y": 1},
                   "enableLimit": true, "lowerLimit": -1, "upperLimit": 2, "stiffness": 7},
                  {"type": "motor", "bodyA": 0, "bodyB": 2, "maxTorque": 4},
                  {"type": "distance", "bodyA": 0, "bodyB": 2, "length": 2, "frequency": 1,
                   "minLength": 1, "maxLength": 3, "damping": 0.125},
                  {"type": "rope", "bodyA": 0, "bodyB": 1, "maxLength": 4, "minLength": 2}]})");
    const std::vector<b2Joint*>& joints = s.readJoints();
    ASSERT_EQ(joints.size(), 5u);
    for (b2Joint* j : joints) {
        ASSERT_NE(j, nullptr);
    }
    const b2WeldJoint* weld = static_cast<b2WeldJoint*>(joints[0]);
    // Both keys are present here, and the 0.25 of "referenceAngle" counts, not the 0.5 of
    // "refAngle".
    EXPECT_EQ(weld->GetReferenceAngle(), 0.25f);
    EXPECT_EQ(weld->GetStiffness(), 3.0f);
    EXPECT_EQ(weld->GetDamping(), 0.5f);
    const b2WheelJoint* wheel = static_cast<b2WheelJoint*>(joints[1]);
    EXPECT_TRUE(wheel->IsLimitEnabled());
    EXPECT_EQ(wheel->GetLowerLimit(), -1.0f);
    EXPECT_EQ(wheel->GetUpperLimit(), 2.0f);
    EXPECT_EQ(wheel->GetStiffness(), 7.0f);
    EXPECT_EQ(wheel->GetDamping(), 0.0f);
    // The motor joint's absent keys keep the library's defaults.
    const b2MotorJoint* motor = static_cast<b2MotorJoint*>(joints[2]);
    // Compared with a definition made on the spot, so the test follows the library's defaults
    // instead of repeating their numbers.
    const b2MotorJointDef defaults;
    EXPECT_EQ(motor->GetMaxTorque(), 4.0f);
    EXPECT_EQ(motor->GetMaxForce(), defaults.maxForce);
    EXPECT_EQ(motor->GetCorrectionFactor(), defaults.correctionFactor);
    const b2DistanceJoint* spring = static_cast<b2DistanceJoint*>(joints[3]);
    EXPECT_EQ(spring->GetMinLength(), 1.0f);
    EXPECT_EQ(spring->GetMaxLength(), 3.0f);
    // The two spring values come from different keys: stiffness is derived from "frequency", while
    // "damping" is given directly and is taken as it stands.
    EXPECT_GT(spring->GetStiffness(), 0.0f);
    EXPECT_EQ(spring->GetDamping(), 0.125f);
    // Box2D 2.4 has no rope joint, so a rope is read as a distance joint, which is why this cast
    // is right for it.
    EXPECT_EQ(static_cast<b2DistanceJoint*>(joints[4])->GetMinLength(), 2.0f);
    // A 2.3 spring of a negative ratio reads as it always did.
    {
        Sarnex old(false);
        const sarnex::ReadResult read = old.readString(R"({"autoClearForces": true,
            "body": [{"type": 0}, {"type": 2, "massData-mass": 1}], "joint": [{"type": "wheel", "bodyA": 0,
            "bodyB": 1, "localAxisA": {"x": 0, "y": 1}, "springFrequency": 2, "springDampingRatio": -0.5}]})");
        ASSERT_TRUE(read.world);
        EXPECT_EQ(read.count(sarnex::Severity::kError), 0u);
        // The derived damping is 2 * mass * ratio * angular frequency and takes its sign from the
        // ratio. A negative ratio passes without an error, whereas a negative "stiffness" given
        // directly is refused in the cases below.
        EXPECT_LT(static_cast<b2WheelJoint*>(read.world->GetJointList())->GetDamping(), 0.0f);
    }
    b2Body* fromFixtures = s.readBodies()[2];
    // With "massData-fromFixtures" the mass comes from density and area: 2 * pi * 0.5 * 0.5, about
    // 1.57. The other factors are powers of two, so nothing rounds and the values can be compared
    // exactly.
    EXPECT_EQ(fromFixtures->GetMass(), 2.0f * b2_pi * 0.25f);
    EXPECT_EQ(fromFixtures->GetFixtureList()->GetRestitutionThreshold(), 0.25f);

    // Bad values of them leave their element out, as any bad value does.
    struct Bad {
        const char* joint;
        const char* message;
    };
    for (const Bad& c : {
             Bad{R"({"type": "weld", "bodyA": 0, "bodyB": 1, "stiffness": -1})", "\"stiffness\" is negative"},
             Bad{R"({"type": "wheel", "bodyA": 0, "bodyB": 1, "lowerLimit": 1, "upperLimit": -1})",
                 "\"lowerLimit\" is above \"upperLimit\""},
             Bad{R"({"type": "motor", "bodyA": 0, "bodyB": 1, "correctionFactor": 1.5})",
                 "\"correctionFactor\" is not within 0 to 1"},
             Bad{R"({"type": "motor", "bodyA": 0, "bodyB": 1, "maxForce": -2})", "\"maxForce\" is negative"},
             Bad{R"({"type": "motor", "bodyA": 0, "bodyB": 1, "linearOffset": {"x": 3e5, "y": 0}})",
                 "\"linearOffset\""},
             Bad{R"({"type": "distance", "bodyA": 0, "bodyB": 1, "minLength": "3F80"})", "\"minLength\""},
         }) {
        SCOPED_TRACE(c.joint);
        Sarnex r(false);
        // The dynamic body has a mass, because one without it gives a warning of its own, and the
        // test looks at the first problem in the list.
        const sarnex::ReadResult read = r.readString(std::string(R"({"autoClearForces": true,
            "body": [{"type": 0}, {"type": 2, "massData-mass": 1}], "joint": [)") + c.joint + "]}");
        ASSERT_TRUE(read.world);
        // The bad joint is left out and the rest of the document still gives a world. Exactly one
        // error is expected, so that one mistake is not reported twice.
        EXPECT_EQ(read.world->GetJointCount(), 0);
        ASSERT_EQ(read.count(sarnex::Severity::kError), 1u);
        EXPECT_NE(read.problems[0].message.find(c.message), std::string::npos) << read.problems[0].message;
    }
}

// The file the writer wrote before these keys came (the golden file of
// that time): every element reads as it always did, in the order of the
// document, and written again gives the same text, but for what the
// format never read: a weld joint's "refAngle" (read as 0) and the mass of
// a dynamic body without mass data (1).
TEST(SceneFileReader, FilesWrittenBeforeReadAsBefore) {
    const std::string before = readFile(sourcePath("tests/data/scenefile/written_before_hex.json"));
    ASSERT_FALSE(before.empty());
    Sarnex s(false);
    const sarnex::ReadResult read = s.readString(before);
    ASSERT_TRUE(read.world);
    ASSERT_EQ(read.count(sarnex::Severity::kError), 0u);
    ASSERT_EQ(read.count(sarnex::Severity::kWarning), 1u);
    std::string again;
    s.writeString(read.world.get(), &again);
    std::string expected = before;
    // Edits the expected text at the first match. A text that is not found fails the test, but the
    // assertion leaves only this lambda, and the comparison at the end still runs.
    const auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("\"refAngle\" : \"3EC00000\",\n         \"type\" : \"weld\"",
            "\"refAngle\" : 0,\n         \"type\" : \"weld\"");
    // The x coordinate C0C00000, which is -6, is part of the search text to pick out the right
    // body. The mass goes between "linearVelocity" and "position", where the sorted keys put it.
    replace("\"linearVelocity\" : 0,\n         \"position\" : {\n            \"x\" : \"C0C00000\"",
            "\"linearVelocity\" : 0,\n         \"massData-mass\" : 1,\n         \"position\" : {\n            "
            "\"x\" : \"C0C00000\"");
    EXPECT_EQ(again, expected);
}

TEST(SceneFileReader, FilterBitsAreTheLow16Bits) {
    Sarnex s(false);
    auto world = readQuietly(s, withBody(R"({"fixture": [{"circle": {"radius": 1},
        "filter-categoryBits": 98304, "filter-maskBits": -1, "filter-groupIndex": -3}]})"));
    const b2Filter& filter = world->GetBodyList()->GetFixtureList()->GetFilterData();
    // 98304 is 0x18000, and its low 16 bits are 0x8000. The mask -1 has all bits set and gives
    // 0xFFFF. The group index is signed and keeps its -3.
    EXPECT_EQ(filter.categoryBits, 0x8000);
    EXPECT_EQ(filter.maskBits, 0xFFFF);
    EXPECT_EQ(filter.groupIndex, -3);
}

TEST(SceneFileReader, FileFailures) {
    Sarnex s(false);
    // A pointer that is not null to begin with, so that the null checked below must have come from
    // the call. It is never followed.
    b2World* world = reinterpret_cast<b2World*>(1);
    EXPECT_EQ(stdoutOf([&] { world = s.readFromFile(nullptr); }), "");
    EXPECT_EQ(world, nullptr);
    EXPECT_EQ(stdoutOf([&] { world = s.readFromFile("/nonexistent/scene.json"); }),
              "Could not open file /nonexistent/scene.json for reading\n");
    EXPECT_EQ(world, nullptr);

    ScratchDir dir;
    const std::string bad = dir / "bad.json";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before it is read.
    std::ofstream(bad) << "{\"body\": [ 1, 2 \n";
    const std::string out = stdoutOf([&] { world = s.readFromFile(bad.c_str()); });
    EXPECT_EQ(world, nullptr);
    EXPECT_EQ(out.rfind("Failed to parse " + bad + "\n* Line ", 0), 0u) << out;
    // The failure is the result of the read too, as it was printed.
    const sarnex::ReadResult result = s.readFile(bad.c_str());
    EXPECT_EQ(result.failure, sarnex::ReadFailure::kNotJson);
    // The printed message can be built from the result, so callers of readFile can show the same
    // words as readFromFile prints.
    EXPECT_EQ(sarnex::messageText(result, bad.c_str()), out);

    const std::string str = stdoutOf([&] { world = s.readFromString("{\"a\": }"); });
    EXPECT_EQ(world, nullptr);
    // Columns count from 1: in {"a": } the closing brace, where a value should stand, is the
    // seventh character.
    EXPECT_EQ(str.rfind("Failed to parse string\n* Line 1, Column 7", 0), 0u) << str;

    // Comments are allowed wherever whitespace is.
    std::unique_ptr<b2World> commented(
        s.readFromString("/* scene */ {\"autoClearForces\": true, // the world\n \"body\": [{}]}"));
    ASSERT_TRUE(commented);
    EXPECT_EQ(commented->GetBodyCount(), 1);
}

// ---- the 2.3 interface on Box2D 2.4 -------------------------------------------

TEST(SceneFileMapping, SpringsFromFrequencyAndBack) {
    Sarnex s(false);
    auto world = readQuietly(s, R"({"autoClearForces": true, "body": [
        {"type": 2, "massData-mass": 2, "massData-I": 1}, {"type": 2, "massData-mass": 2, "massData-I": 1},
        {"type": 0}],
        "joint": [{"type": "distance", "bodyA": 0, "bodyB": 1, "length": 3, "frequency": 2, "dampingRatio": 0.5},
                  {"type": "distance", "bodyA": 0, "bodyB": 1, "length": 3, "frequency": 0, "dampingRatio": 0.5},
                  {"type": "rope", "bodyA": 0, "bodyB": 1, "maxLength": 4},
                  {"type": "wheel", "bodyA": 2, "bodyB": 0, "localAxisA": {"x": 0, "y": 1},
                   "springFrequency": 3, "springDampingRatio": 0.25},
                  {"type": "mouse", "bodyA": 2, "bodyB": 1, "maxForce": 10, "frequency": 5, "dampingRatio": 1}]})");
    std::vector<b2Joint*> joints = worldJoints(world.get());
    ASSERT_EQ(joints.size(), 5u);
    // Effective mass of the pair: 2 * 2 / (2 + 2) = 1.
    const float omega2 = 2.0f * b2_pi * 2.0f;
    b2DistanceJoint* soft = static_cast<b2DistanceJoint*>(joints[0]);
    // Two hertz make an angular frequency of 4 * pi, about 12.57. With an effective mass of 1 the
    // stiffness is its square, about 157.9, and the damping 2 * 0.5 * 12.57, again about 12.57.
    EXPECT_NEAR(soft->GetStiffness(), omega2 * omega2, 1e-3f);
    EXPECT_NEAR(soft->GetDamping(), 2.0f * 0.5f * omega2, 1e-4f);
    EXPECT_EQ(soft->GetMinLength(), b2_linearSlop);  // no limits
    b2DistanceJoint* rigid = static_cast<b2DistanceJoint*>(joints[1]);
    // A frequency of 0 meant a rigid joint in the older interface. In 2.4 it has to be said with
    // limits: minimum and maximum both equal the length, with no stiffness.
    EXPECT_EQ(rigid->GetMinLength(), 3.0f);
    EXPECT_EQ(rigid->GetMaxLength(), 3.0f);
    EXPECT_EQ(rigid->GetStiffness(), 0.0f);
    b2DistanceJoint* rope = static_cast<b2DistanceJoint*>(joints[2]);
    EXPECT_EQ(rope->GetMaxLength(), 4.0f);
    EXPECT_LE(rope->GetMinLength(), b2_linearSlop);
    EXPECT_EQ(rope->GetStiffness(), 0.0f);
    const float omega3 = 2.0f * b2_pi * 3.0f;  // body 0 alone moves: mass 2
    EXPECT_NEAR(static_cast<b2WheelJoint*>(joints[3])->GetStiffness(), 2.0f * omega3 * omega3, 1e-2f);

    // Written back as the older interface describes them.
    const Json::Value doc = parse(s.writeToString(world.get()));
    // Grouped by type, so that the checks do not depend on the places the writer gives the joints.
    std::map<std::string, std::vector<Json::Value>> byType;
    for (const Json::Value& j : doc["joint"]) {
        byType[j["type"].asString()].push_back(j);
    }
    ASSERT_EQ(byType["distance"].size(), 2u);
    ASSERT_EQ(byType["rope"].size(), 1u);
    EXPECT_EQ(fileFloat(byType["rope"][0]["maxLength"]), 4.0f);
    EXPECT_FALSE(byType["rope"][0].isMember("length"));
    std::vector<float> frequencies;
    for (const Json::Value& j : byType["distance"]) {
        frequencies.push_back(fileFloat(j["frequency"]));
        if (fileFloat(j["frequency"]) == 0.0f) {
            EXPECT_EQ(j["frequency"], Json::Value(0));
            // The file gave a ratio of 0.5 here, but without stiffness there is no spring that
            // could hold it, so it comes back as 0.
            EXPECT_EQ(j["dampingRatio"], Json::Value(0));
        } else {
            EXPECT_NEAR(fileFloat(j["dampingRatio"]), 0.5f, 1e-5f);
        }
    }
    // Sorted because the two distance joints may come in either order: the rigid one is then first
    // with 0 and the soft one second with 2.
    std::sort(frequencies.begin(), frequencies.end());
    EXPECT_EQ(frequencies[0], 0.0f);
    EXPECT_NEAR(frequencies[1], 2.0f, 1e-5f);
    EXPECT_NEAR(fileFloat(byType["wheel"][0]["springFrequency"]), 3.0f, 1e-5f);
    EXPECT_NEAR(fileFloat(byType["wheel"][0]["springDampingRatio"]), 0.25f, 1e-5f);
    EXPECT_NEAR(fileFloat(byType["mouse"][0]["frequency"]), 5.0f, 1e-5f);
    EXPECT_NEAR(fileFloat(byType["mouse"][0]["dampingRatio"]), 1.0f, 1e-5f);
}

TEST(SceneFileMapping, RopeHoldsOnlyAtItsMaximumLength) {
    Sarnex s(false);
    auto world = readQuietly(s, R"({"autoClearForces": true, "gravity": {"x": 0, "y": -10}, "body": [
        {"type": 0}, {"type": 2, "awake": true, "position": {"x": 0, "y": -1}, "massData-mass": 1}],
        "joint": [{"type": "rope", "bodyA": 0, "bodyB": 1, "maxLength": 3}]})");
    b2Body* bob = worldBodies(world.get())[1];
    // Slack at first: the bob falls freely until the rope is taut.
    world->Step(1.0f / 60.0f, 8, 3);
    // One step of free fall gives 10 / 60, about 0.17 downwards. A joint that already held at the
    // starting length of 1 would keep the bob in place.
    EXPECT_LT(bob->GetLinearVelocity().y, -0.1f);
    for (int i = 0; i < 300; ++i) {
        world->Step(1.0f / 60.0f, 8, 3);
    }
    EXPECT_NEAR(bob->GetPosition().Length(), 3.0f, 0.02f);
}

TEST(SceneFileMapping, EdgesAndChainGhostVertices) {
    Sarnex s(false);
    auto world = readQuietly(s, withBody(R"({"fixture": [
        {"edge": {"vertex1": {"x": 0, "y": 0}, "vertex2": {"x": 1, "y": 0}, "hasVertex0": true,
                  "vertex0": {"x": -1, "y": 0}, "hasVertex3": true, "vertex3": {"x": 2, "y": 1}}},
        {"edge": {"vertex1": {"x": 0, "y": 0}, "vertex2": {"x": 1, "y": 0}, "hasVertex0": true,
                  "vertex0": {"x": -1, "y": 0}}},
        {"chain": {"vertices": {"x": [0, 1, 2], "y": [0, 0, 1]}}},
        {"chain": {"vertices": {"x": [0, 1, 2], "y": [0, 0, 1]}, "hasPrevVertex": true,
                   "prevVertex": {"x": -1, "y": -1}, "hasNextVertex": true, "nextVertex": {"x": 3, "y": 3}}},
        {"loop": {"vertices": {"x": [0, 1, 1], "y": [0, 0, 1]}, "hasPrevVertex": true,
                  "prevVertex": {"x": 9, "y": 9}}}]})"));
    std::vector<b2Fixture*> f = bodyFixtures(world->GetBodyList());
    ASSERT_EQ(f.size(), 5u);
    const b2EdgeShape* oneSided = static_cast<const b2EdgeShape*>(f[0]->GetShape());
    // An edge is one-sided only with both outer vertices. The second fixture gives just one, so it
    // stays two-sided and that vertex is dropped, also when the world is written again.
    EXPECT_TRUE(oneSided->m_oneSided);
    EXPECT_EQ(oneSided->m_vertex0, b2Vec2(-1.0f, 0.0f));
    EXPECT_EQ(oneSided->m_vertex3, b2Vec2(2.0f, 1.0f));
    EXPECT_FALSE(static_cast<const b2EdgeShape*>(f[1]->GetShape())->m_oneSided);
    const b2ChainShape* extended = static_cast<const b2ChainShape*>(f[2]->GetShape());
    // A chain without outer vertices gets them by extending its end segments: 2 * (0, 0) - (1, 0)
    // is (-1, 0) at the start, and 2 * (2, 1) - (1, 0) is (3, 2) at the end. Box2D 2.4 asks for
    // both whenever it makes an open chain.
    EXPECT_EQ(extended->m_prevVertex, b2Vec2(-1.0f, 0.0f));
    EXPECT_EQ(extended->m_nextVertex, b2Vec2(3.0f, 2.0f));
    const b2ChainShape* ghosts = static_cast<const b2ChainShape*>(f[3]->GetShape());
    EXPECT_EQ(ghosts->m_prevVertex, b2Vec2(-1.0f, -1.0f));
    EXPECT_EQ(ghosts->m_nextVertex, b2Vec2(3.0f, 3.0f));
    const b2ChainShape* loop = static_cast<const b2ChainShape*>(f[4]->GetShape());
    // CreateLoop stores the first vertex once more at the end, so three vertices become four. The
    // outer vertices follow from the loop itself, and the file's (9, 9) is ignored.
    EXPECT_EQ(loop->m_count, 4);
    EXPECT_EQ(loop->m_prevVertex, b2Vec2(1.0f, 1.0f));  // from CreateLoop, not from the file
    EXPECT_EQ(loop->m_nextVertex, b2Vec2(1.0f, 0.0f));

    // Written back: one-sided edges and every chain with both flags.
    const Json::Value doc = parse(s.writeToString(world.get()));
    const Json::Value& fixtures = doc["body"][0]["fixture"];  // in the order read
    EXPECT_TRUE(fixtures[0]["edge"]["hasVertex0"].asBool());
    EXPECT_TRUE(fixtures[0]["edge"]["hasVertex3"].asBool());
    EXPECT_FALSE(fixtures[1]["edge"].isMember("hasVertex0"));
    EXPECT_FALSE(fixtures[1]["edge"].isMember("vertex0"));
    for (int i : {2, 3, 4}) {
        EXPECT_TRUE(fixtures[i]["chain"]["hasPrevVertex"].asBool());
        EXPECT_TRUE(fixtures[i]["chain"]["hasNextVertex"].asBool());
    }
    EXPECT_EQ(fixtures[4]["chain"]["vertices"]["x"].size(), 4u);  // the loop with its closing vertex
    // In Box2D a loop is a chain whose last vertex equals its first, and it is written as such.
    // The key "loop" does not survive a round trip, but the geometry does.
    EXPECT_FALSE(fixtures[4].isMember("loop"));
}

TEST(SceneFileMapping, BodyTypesFlagsAndNames) {
    Sarnex s(false);
    auto world = readQuietly(s, R"({"autoClearForces": true, "body": [
        {"type": 1, "active": false, "name": "lift"},
        {"type": 2, "bullet": true, "fixedRotation": true, "allowSleep": false, "awake": true,
         "linearDamping": 0.5, "angularDamping": "3E800000", "gravityScale": -1, "angle": 1.5,
         "position": {"x": 1, "y": 2}}]})");
    std::vector<b2Body*> bodies = worldBodies(world.get());
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0]->GetType(), b2_kinematicBody);
    // The key "active" has its name from the older interface; in 2.4 the same property is called
    // enabled.
    EXPECT_FALSE(bodies[0]->IsEnabled());
    EXPECT_EQ(s.getBodyName(bodies[0]), "lift");
    b2Body* b = bodies[1];
    EXPECT_EQ(b->GetType(), b2_dynamicBody);
    EXPECT_TRUE(b->IsBullet());
    EXPECT_TRUE(b->IsFixedRotation());
    EXPECT_FALSE(b->IsSleepingAllowed());
    EXPECT_TRUE(b->IsAwake());
    EXPECT_EQ(b->GetLinearDamping(), 0.5f);
    EXPECT_EQ(b->GetAngularDamping(), 0.25f);
    EXPECT_EQ(b->GetGravityScale(), -1.0f);
    EXPECT_EQ(b->GetAngle(), 1.5f);
    EXPECT_EQ(b->GetPosition(), b2Vec2(1.0f, 2.0f));
}

// ---- name registry -------------------------------------------------------------

TEST(SceneFileNames, LookupsByObjectAndByName) {
    b2World world(b2Vec2(0.0f, 0.0f));
    Sarnex s(false);
    b2BodyDef bd;
    std::vector<b2Body*> barrels;
    for (int i = 0; i < 3; ++i) {
        barrels.push_back(world.CreateBody(&bd));
        s.setBodyName(barrels.back(), "barrel");
    }
    b2Body* unnamed = world.CreateBody(&bd);
    EXPECT_EQ(s.getBodyName(unnamed), "");

    std::vector<b2Body*> found;
    EXPECT_EQ(s.getBodiesByName("barrel", found), 3);
    EXPECT_EQ(s.getBodiesByName("barrel", found), 6);  // appended, never cleared
    // Only the first three entries, the result of the first call. The second call put the same
    // three after them.
    std::vector<b2Body*> sorted(found.begin(), found.begin() + 3);
    // Sorts the list itself, so from here on barrels[0] is the body with the lowest address and
    // not necessarily the one created first.
    std::sort(barrels.begin(), barrels.end());
    EXPECT_EQ(sorted, barrels);  // in pointer order
    EXPECT_EQ(s.getBodyByName("barrel"), barrels.front());
    EXPECT_EQ(s.getBodyByName("Barrel"), nullptr);
    EXPECT_EQ(s.getBodyByName("barrel "), nullptr);

    s.setBodyName(barrels[0], "crate");
    // A body has one name at a time: the second call replaces the first, and the old name finds
    // nothing.
    s.setBodyName(barrels[0], "box");
    EXPECT_EQ(s.getBodyName(barrels[0]), "box");
    EXPECT_EQ(s.getBodyByName("crate"), nullptr);

    b2CircleShape circle;
    circle.m_radius = 1.0f;
    b2Fixture* water = unnamed->CreateFixture(&circle, 0.0f);
    s.setFixtureName(water, "water");
    std::vector<b2Fixture*> fixtures = {water};
    EXPECT_EQ(s.getFixtureByName("lava"), nullptr);
    // The return value is the length of the list after the call and not the number of matches.
    // Nothing is called "lava", yet the result is 1, because "water" was in the list already.
    EXPECT_EQ(s.getFixturesByName("lava", fixtures), 1);
    EXPECT_EQ(fixtures.size(), 1u);
    EXPECT_EQ(s.getFixtureByName("water"), water);

    b2WeldJointDef weld;
    weld.bodyA = barrels[1];
    weld.bodyB = barrels[2];
    b2Joint* first = world.CreateJoint(&weld);
    b2Joint* second = world.CreateJoint(&weld);
    s.setJointName(second, "glue");
    std::vector<b2Joint*> joints;
    EXPECT_EQ(s.getJointsByName("glue", joints), 1);
    EXPECT_EQ(s.getJointByName("glue"), second);
    EXPECT_EQ(s.getJointName(first), "");

    // Index lookups answer for the last world written.
    EXPECT_EQ(s.lookupJointIndex(first), 0);
    const Json::Value doc = parse(s.writeToString(&world));
    EXPECT_EQ(doc["joint"][s.lookupJointIndex(second)]["name"].asString(), "glue");
    EXPECT_EQ(doc["body"][s.lookupBodyIndex(barrels[0])]["name"].asString(), "box");
    EXPECT_FALSE(doc["body"][s.lookupBodyIndex(unnamed)].isMember("name"));
    b2World other(b2Vec2(0.0f, 0.0f));
    b2Body* stranger = other.CreateBody(&bd);
    EXPECT_EQ(s.lookupBodyIndex(stranger), 0);
}

TEST(SceneFileNames, ReadsAddToTheRegistry) {
    OpenSarnex s(false);
    auto first = readQuietly(s, R"({"body": [{"name": "barrel", "fixture": [{"name": "water",
        "circle": {"radius": 1}}]}, {"name": "barrel"}]})");
    auto second = readQuietly(s, R"({"body": [{"name": "Barrel"}, {"name": "barrel"}],
        "joint": [{"type": "weld", "bodyA": 0, "bodyB": 1, "name": "seam"}]})");
    std::vector<b2Body*> barrels;
    // Two from the first document and one from the second. "Barrel" is a different name, since
    // case counts. Both worlds stay alive through the test, as the registry refers to their
    // objects.
    EXPECT_EQ(s.getBodiesByName("barrel", barrels), 3);
    EXPECT_EQ(s.getBodyByName("Barrel"), s.readBodies()[0]);
    // The second read's indices refer to the second document only.
    ASSERT_EQ(s.readBodies().size(), 2u);
    b2Joint* seam = s.getJointByName("seam");
    ASSERT_NE(seam, nullptr);
    // Index 0 means the body "Barrel" of the second document, although the first document had a
    // body 0 of its own.
    EXPECT_EQ(seam->GetBodyA(), s.readBodies()[0]);
    EXPECT_EQ(seam->GetBodyB(), s.readBodies()[1]);
    EXPECT_EQ(s.getFixtureByName("water"), first->GetBodyList()->GetFixtureList());
    // The world outlives its serializer.
    OpenSarnex* temporary = new OpenSarnex(false);
    auto kept = readQuietly(*temporary, R"({"body": [{"type": 2, "name": "x"}]})");
    delete temporary;
    kept->Step(1.0f / 60.0f, 8, 3);
    EXPECT_EQ(kept->GetBodyCount(), 1);
}

// ---- files -------------------------------------------------------------------------

TEST(SceneFileFiles, WriteAndReadBack) {
    ScratchDir dir;
    Sarnex s(false);
    std::unique_ptr<b2World> world(buildEveryKindWorld(s));
    const std::string path = dir / "scene.json";
    EXPECT_EQ(stdoutOf([&] { s.writeToFile(world.get(), path.c_str()); }), "");
    const std::string text = readFile(path);
    // The stream writer puts an object's brace on a line of its own.
    EXPECT_NE(text.find("\"body\" : \n   [\n"), std::string::npos);
    // File and string differ in layout only, so they are compared as parsed documents.
    EXPECT_EQ(parse(text), parse(s.writeToString(world.get())));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"scene.json"});

    Sarnex r(false);
    std::unique_ptr<b2World> back;
    stdoutOf([&] { back.reset(r.readFromFile(path.c_str())); });
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetBodyCount(), world->GetBodyCount());
    EXPECT_EQ(back->GetJointCount(), world->GetJointCount());

    // Nothing happens without a world or a name.
    EXPECT_EQ(stdoutOf([&] { s.writeToFile(nullptr, path.c_str()); }), "");
    EXPECT_EQ(stdoutOf([&] { s.writeToFile(world.get(), nullptr); }), "");
    // A call without a world must not touch the file that is already there, not even to empty it.
    EXPECT_EQ(readFile(path), text);
}

TEST(SceneFileFiles, OpenFailureIsReported) {
    Sarnex s(false);
    b2World world(b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(stdoutOf([&] { s.writeToFile(&world, "/nonexistent/folder/scene.json"); }),
              "Could not open file /nonexistent/folder/scene.json for writing (No such file or directory)\n");
    ScratchDir dir;
    EXPECT_EQ(stdoutOf([&] { s.writeToFile(&world, dir.path().c_str()); }),
              "Could not open file " + dir.path().string() + " for writing (Is a directory)\n");
    const sarnex::WriteResult failed = s.writeFile(&world, dir.path().c_str());
    EXPECT_FALSE(failed.written);
    ASSERT_EQ(failed.problems.size(), 1u);
    EXPECT_EQ(failed.problems[0].code, sarnex::Code::kCannotWrite);
    EXPECT_EQ(failed.problems[0].message,
              "Could not open file " + dir.path().string() + " for writing (Is a directory)");
    EXPECT_EQ(stdoutOf([&] { s.writeToFile(&world, (dir / "scene.json").c_str()); }), "");
    // Success after the failures shows that they leave nothing behind in the serializer that would
    // spoil the next write.
    EXPECT_TRUE(s.writeFile(&world, (dir / "scene.json").c_str()).ok());
}

TEST(SceneFileFiles, FailedWriteLeavesTheOldFileWhole) {
    ScratchDir dir;
    const std::string path = dir / "scene.json";
    // Known contents to compare with after the failed write. The mode 0640 set below is unlike the
    // usual one for new files, so a replacement that did not copy it would be noticed.
    std::ofstream(path) << "old contents\n";
    ::chmod(path.c_str(), 0640);

    Sarnex s(false);
    std::unique_ptr<b2World> world(buildEveryKindWorld(s));
    // A file size limit makes the write fail part way.
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Only the soft limit is lowered, so the process can raise it again without special rights.
    // The 1000 bytes must stay below the size of the world's text, or the write would succeed.
    small.rlim_cur = 1000;
    // Going past the limit sends SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error that the code under test can handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string out = stdoutOf([&] { s.writeToFile(world.get(), path.c_str()); });
    const sarnex::WriteResult failed = s.writeFile(world.get(), path.c_str());
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler belong to the whole process, so both are put back before the checks, which
    // could leave the test early or have to write files themselves.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(out.rfind("Could not write file " + path + " (", 0), 0u) << out;
    EXPECT_FALSE(failed.written);
    EXPECT_EQ(sarnex::messageText(failed), out);
    EXPECT_EQ(readFile(path), "old contents\n");
    // The failed writes must clean up as well, so no partial file may stand beside the old one.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"scene.json"});

    // A write that succeeds replaces the file and keeps its permissions.
    EXPECT_EQ(stdoutOf([&] { s.writeToFile(world.get(), path.c_str()); }), "");
    EXPECT_EQ(parse(readFile(path)), parse(s.writeToString(world.get())));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask leaves only the permission bits, since st_mode holds the file type too.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"scene.json"});
}

// A text handed on in pieces, whose buffers the file writer takes and
// hands back, between pieces copied from elsewhere: the file holds the
// text in its order, and the buffers keep the room they had. (reserve()
// doubled a buffer that lacked a little room, and the buffers handed round
// grew with every piece, to gigabytes in a save of 10,000 bodies.)
TEST(SceneFileFiles, PiecesHandedOnInTheirBuffersKeepTheirSize) {
    ScratchDir dir;
    const std::string path = dir / "pieces.txt";
    SafeFileWriter file;
    ASSERT_TRUE(file.open(path.c_str()));
    std::string text = SafeFileWriter::pieceBuffer(1500);
    // The room to measure against. The longest text is 1299 + 7 characters in the last round,
    // below 1500, so no buffer needs to grow.
    const size_t room = std::max<size_t>(text.capacity(), 1500);
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        const size_t n = 1000 + size_t(i % 300);
        // Fills the text up to n characters plus 7 that stay behind. In the first round n is 1000
        // and the text 1007 long; in the second the 7 left over come first and 1001 new ones
        // follow. Each round has its own letter, so pieces in the wrong order would show.
        text.append(n + 7 - text.size(), char('a' + i % 26));
        // Recorded before the call below, which hands the buffer over and leaves only the last 7
        // characters in the text.
        expected.append(text, 0, n);
        ASSERT_TRUE(file.writeFront(&text, n));
        ASSERT_EQ(text.size(), 7u);
        // The buffer that comes back may be another one than was given, so this checks every
        // buffer in circulation. The factor of two allows for rounding, but growth with every
        // round would soon exceed it.
        ASSERT_LE(text.capacity(), 2 * room) << i;
        // Pieces of other sizes, copied into the writer's buffers.
        const std::string other(900 + size_t(i % 500), char('A' + i % 26));
        ASSERT_TRUE(file.write(other.data(), other.size()));
        expected += other;
    }
    // The 7 characters left from the last round are still to be written, this time with nothing
    // kept back.
    expected += text;
    ASSERT_TRUE(file.writeFront(&text, text.size()));
    // Until the commit the target path does not have the new contents, so the file is read only
    // after it.
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readFile(path), expected);
    // Gives the buffer back for later calls of pieceBuffer. It is moved, and the text is not used
    // after that.
    SafeFileWriter::keepPieceBuffer(std::move(text));
}

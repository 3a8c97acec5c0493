// Sarnex: turns a whole Box2D world into a JSON scene document and back, and
// keeps the optional names that the document gives bodies, fixtures and
// joints. It uses no window and no OpenGL; it links only the Box2D mapping
// module and jsoncpp.
//
// Reading never aborts, throws or reads out of bounds, whatever the input:
// every value is checked before it reaches Box2D, and an element that cannot
// be built is skipped and reported, and the rest is read.
//
// readFile, readString, writeFile, ... return what happened (Result.h) and
// print nothing. The classic members readFromFile, readFromString,
// writeToFile, ... do the same and print its messages on standard output.
// A world read from a file is stepped with guardedStep (Step.h).
#pragma once

#include <box2d/box2d.h>
#include <json/json.h>

#include <map>
#include <string>
#include <vector>

#include "PointerIndex.h"
#include "Result.h"

namespace scenefile {
class DocumentSink;
class Fields;
class Node;
struct DocumentStructure;
struct JsonScan;
struct ReadContext;
}  // namespace scenefile
struct TextProblem;
class SafeFileWriter;

class Sarnex {
public:
    // decimalFloats false: floats are written as eight-digit hex strings
    // (bit exact); true: as decimal real numbers.
    Sarnex(bool decimalFloats);
    ~Sarnex();

    Sarnex(const Sarnex&) = delete;
    Sarnex& operator=(const Sarnex&) = delete;

    // ---- writer --------------------------------------------------------

    // The whole document; the empty string for a null world.
    std::string writeToString(b2World* world);
    // Writes the document into the file, in Json::StyledStreamWriter's
    // layout, piece by piece as it is made. The text goes to a temporary
    // file beside it first, which replaces the old file only once
    // everything was written (SafeFile.h), so a failed or interrupted write
    // never leaves the old file half written. A file with other hard links
    // becomes a file of its own (those names keep the old text), which a
    // line on standard output says.
    void writeToFile(b2World* world, const char* filename);

    // The same without a word on standard output: the text of
    // writeToString into `text`, and the file of writeToFile. `written` is
    // false for a null world or name, and for a file that could not be
    // written (a problem says why; the old file is then unchanged).
    sarnex::WriteResult writeString(b2World* world, std::string* text);
    sarnex::WriteResult writeFile(b2World* world, const char* filename);

    // The layouts of the two writers: writeToFile's (Json::StyledStreamWriter)
    // and writeToString's (Json::StyledWriter).
    enum class Layout { kFile, kString };
    // The document written into an open file piece by piece, never whole in
    // memory, and the file committed; `written` false when it was not (the
    // file's failure() is then the problem that says why, and the old file
    // is unchanged).
    sarnex::WriteResult writeDocument(b2World* world, SafeFileWriter& file, Layout layout = Layout::kFile);

    // What the documents written from now on leave out: `body` with every
    // joint on it (and any gear joint on such a joint), and `joint`. Either
    // may be null; null for both writes everything again. The window leaves
    // out its mouse grab's anchor body and joint this way.
    void leaveOut(const b2Body* body, const b2Joint* joint = nullptr);
    bool leavesOut(const b2Body* body) const;
    bool leavesOut(const b2Joint* joint) const;

    Json::Value b2j(b2World* world);
    Json::Value b2j(b2Body* body);
    Json::Value b2j(b2Fixture* fixture);
    Json::Value b2j(b2Joint* joint);

    void floatToJson(const char* name, float f, Json::Value& value);
    // index < 0: a vector under the key; index >= 0: element `index` of the
    // vertex list under the key.
    void vecToJson(const char* name, b2Vec2 vec, Json::Value& value, int index = -1);
    static std::string floatToHex(float f);

    // ---- reader --------------------------------------------------------

    // What may be read as a file: anything that gives text (a FIFO is read
    // once, to its end), or regular files only, for a caller that must
    // not wait on a pipe.
    enum class Files { kAny, kRegularOnly };

    // The world, or why there is none, with every problem (Result.h). A
    // read fails for a file that cannot be opened, is a folder or a device
    // or larger than the size limit, for text that is not JSON, and for a
    // world piled up beyond the limit of overlapping fixture boxes
    // (FORMAT.md). Names go into this object's registry.
    sarnex::ReadResult readFile(const char* filename, Files files = Files::kAny);
    sarnex::ReadResult readString(const std::string& text);
    // Reads an open descriptor to its end (standard input); only folders
    // are refused.
    sarnex::ReadResult readDescriptor(int fd);

    // The same, with the messages on standard output; null on failure. The
    // world belongs to the caller.
    b2World* readFromFile(const char* filename);
    b2World* readFromString(std::string str);

    b2World* j2b2World(Json::Value worldValue);
    b2Body* j2b2Body(b2World* world, Json::Value bodyValue);
    b2Fixture* j2b2Fixture(b2Body* body, Json::Value fixtureValue);
    b2Joint* j2b2Joint(b2World* world, Json::Value jointValue);

    static float jsonToFloat(const char* name, Json::Value& value, float defaultValue = 0.0f);
    // index < 0: a vector under the key; index >= 0: element `index` of the
    // vertex list under the key.
    static b2Vec2 jsonToVec(const char* name, Json::Value& value, int index = -1,
                            b2Vec2 defaultValue = b2Vec2(0.0f, 0.0f));
    static float hexToFloat(std::string str);

    // ---- name registry -------------------------------------------------

    void setBodyName(b2Body* body, const char* name);
    void setFixtureName(b2Fixture* fixture, const char* name);
    void setJointName(b2Joint* joint, const char* name);

    std::string getBodyName(b2Body* body);
    std::string getFixtureName(b2Fixture* fixture);
    std::string getJointName(b2Joint* joint);

    // The first object (in pointer order) with exactly this name, or null.
    b2Body* getBodyByName(std::string name);
    b2Fixture* getFixtureByName(std::string name);
    b2Joint* getJointByName(std::string name);

    // Append every object with exactly this name (the vector is not cleared)
    // and return the vector's size afterwards.
    int getBodiesByName(std::string name, std::vector<b2Body*>& bodies);
    int getFixturesByName(std::string name, std::vector<b2Fixture*>& fixtures);
    int getJointsByName(std::string name, std::vector<b2Joint*>& joints);

    // Index of the object in the last document written; 0 when it has none.
    int lookupBodyIndex(b2Body* body);
    int lookupJointIndex(b2Joint* joint);

protected:
    // One description of the document for the tree of b2j and for the
    // text of writeToString.
    void describeWorld(scenefile::DocumentSink& sink, b2World* world);
    void describeBody(scenefile::DocumentSink& sink, b2Body* body);
    void describeFixture(scenefile::DocumentSink& sink, b2Fixture* fixture);
    void describeJoint(scenefile::DocumentSink& sink, b2Joint* joint);

    template <typename T>
    bool anyWritten(T* first) const;
    // Parses a document and builds its world. `text` may be rewritten;
    // `original` is the caller's unchanged copy of it, or null.
    sarnex::ReadResult readDocument(std::string& text, const char* original);
    // Which parser reads a document: the fast one wherever it takes the
    // text (jsoncpp decides on the rest), or jsoncpp alone (what the fast
    // one is compared with).
    enum class Parser { kFast, kJsonTree };
    sarnex::ReadResult readDocumentWith(const std::string& text, Parser parser);
    // The steps of readDocument: the fast parser's read of a text the scan
    // accepted, jsoncpp's of any text, jsoncpp's errors in a text the scan
    // refused (`text` is the text as it was), and what every read does
    // once its world is built (`structure` is the pass over the text's
    // structure). The texts begin after any byte order mark of `bom` bytes.
    sarnex::ReadResult readFast(char* begin, char* end, const scenefile::JsonScan& scan, size_t bom);
    sarnex::ReadResult readWithTree(const char* begin, std::ptrdiff_t size, size_t bom);
    sarnex::ReadResult syntaxErrors(const scenefile::JsonScan& scan, const char* text, std::ptrdiff_t size,
                                    size_t bom);
    sarnex::ReadResult finishRead(scenefile::ReadContext& context,
                                  const std::vector<TextProblem>& textProblems,
                                  const scenefile::DocumentStructure& structure, const char* begin,
                                  const char* end, size_t bom);
    // Takes the names of a world that a read built and then dropped out of
    // the registry.
    void forgetNames(b2World* world);
    // Builds the world of a parsed document into the current read.
    void buildWorld(const scenefile::Node& root);
    // The readers behind the j2b2 members: they take the element by
    // reference and know its position for their problems.
    b2Body* readBody(b2World* world, const scenefile::Node& value, int index);
    b2Fixture* readFixture(b2Body* body, const scenefile::Node& value, int bodyIndex, int index,
                           bool deferMass);
    b2Joint* readJoint(b2World* world, const scenefile::Node& value, int index);
    // Adds a problem to the current read; `offset` is where in the text it
    // is (-1: nowhere in particular).
    void report(sarnex::Severity severity, sarnex::Code code, const std::string& path, std::ptrdiff_t offset,
                const std::string& message);
    // Notes the elements that a null element of the array hides from the
    // reader; `key` is the array's path.
    void noteHiddenElements(const scenefile::Node& list, const std::string& key);
    // The warnings of content that is legal but rarely meant: of a dynamic
    // body as it is read (`fileMass` null when its mass data was skipped or
    // the body takes its mass from its fixtures, `fromFixtures`),
    // and of sleeping bodies once the world is built.
    void warnDynamicBody(b2Body* body, scenefile::Fields& fields, const b2MassData* fileMass,
                         bool fromFixtures, int index, std::ptrdiff_t start);
    void warnAsleepInTheAir();
    // A read of its own for a j2b2 member called alone.
    class ElementRead;
    // Writes the document into the file and commits it; false when it was
    // not, with the problem in the current write.
    bool streamDocument(b2World* world, SafeFileWriter& file, Layout layout);
    // Adds a problem to the current write.
    void reportWrite(sarnex::Code code, const std::string& path, const std::string& message,
                     sarnex::Severity severity = sarnex::Severity::kError);

    bool m_decimalFloats;
    scenefile::PointerIndex<b2Body> m_bodyIndices;
    scenefile::PointerIndex<b2Joint> m_jointIndices;
    std::vector<b2Body*> m_readBodies;
    std::vector<b2Joint*> m_readJoints;
    std::map<b2Body*, std::string> m_bodyNames;
    std::map<b2Fixture*, std::string> m_fixtureNames;
    std::map<b2Joint*, std::string> m_jointNames;
    // The read and the write under way, while one is.
    scenefile::ReadContext* m_reading = nullptr;
    // Whether jsoncpp's tree built the last read's world (or found its
    // syntax errors in the whole text): what the fast parser leaves to it.
    bool m_readByTree = false;
    // How much text the fast parser takes at once (small in the tests,
    // which then also have every text scanned on several threads wherever
    // it can be cut).
    uint32_t m_chunkBytes;
    std::vector<sarnex::Problem>* m_writing = nullptr;
    const b2Body* m_leftOutBody = nullptr;
    const b2Joint* m_leftOutJoint = nullptr;
};

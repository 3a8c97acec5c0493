// Sarnex: turns a whole Box2D world into a JSON scene document and back, and
// keeps the optional names that the document gives bodies, fixtures and
// joints. It uses no window and no OpenGL; it links only the Box2D mapping
// module and jsoncpp.
//
// Reading never aborts, throws or reads out of bounds, whatever the input:
// every value is checked before it reaches Box2D, and an element that cannot
// be built is skipped with a one-line message on standard output.
#pragma once

#include <box2d/box2d.h>
#include <json/json.h>

#include <map>
#include <string>
#include <vector>

namespace scenefile {
class DocumentSink;
}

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
    // Writes the document into the file. The text goes to a temporary file
    // beside it first, which replaces the old file only once everything was
    // written, so a failed write never leaves the old file half written.
    void writeToFile(b2World* world, const char* filename);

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

    // Null on failure (with a message); the world belongs to the caller.
    // Failure includes a file that is a folder, a device or larger than the
    // size limit, and a world piled up beyond the limit of overlapping
    // fixture boxes (SceneLimits.h). A world that came back is safe to step
    // as long as stepHazards (WorldLimits.h) finds nothing before each step.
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

    // ---- problems of the last read and of the last write ---------------

    // A problem: its place in the document ("body[3].fixture[1]",
    // "joint[2]"; empty for the document or the file itself) and why.
    struct Problem {
        std::string path;
        std::string reason;
    };
    using ReadProblem = Problem;

    // Every element that the last read could not build as the document
    // says. The messages on standard output tell most of them to a person;
    // the ones the format skips quietly (a joint on a body that does not
    // exist, an unknown joint type, a fixture without a shape) are only
    // listed here.
    const std::vector<Problem>& readProblems() const { return m_readProblems; }
    // What went wrong in the last world written: an object the format has
    // no word for, or a file that could not be written (the old file is
    // then unchanged). Empty after a write that went well.
    const std::vector<Problem>& writeProblems() const { return m_writeProblems; }

protected:
    // One description of the document for the tree of b2j and for the
    // text of writeToString.
    void describeWorld(scenefile::DocumentSink& sink, b2World* world);
    void describeBody(scenefile::DocumentSink& sink, b2Body* body);
    void describeFixture(scenefile::DocumentSink& sink, b2Fixture* fixture);
    void describeJoint(scenefile::DocumentSink& sink, b2Joint* joint);

    template <typename T>
    bool anyWritten(T* first) const;
    // Parses a document and builds its world; `filename` is null for a
    // string.
    b2World* readDocument(const std::string& text, const char* filename);
    // The readers behind the j2b2 members: they take the element by
    // reference and know its position for their messages.
    b2Body* readBody(b2World* world, const Json::Value& value, int index);
    b2Fixture* readFixture(b2Body* body, const Json::Value& value, int bodyIndex, int index, bool deferMass);
    b2Joint* readJoint(b2World* world, const Json::Value& value, int index);
    // Records a problem in `problems` and prints `line`, when it is not
    // empty, as one line on standard output.
    static void report(std::vector<Problem>& problems, const std::string& path, const std::string& reason,
                       const std::string& line);
    // Notes the elements that a null element of the array hides from the
    // reader; `key` is the array's path.
    void noteHiddenElements(const Json::Value& list, const std::string& key);

    bool m_decimalFloats;
    std::map<b2Body*, int> m_bodyIndices;
    std::map<b2Joint*, int> m_jointIndices;
    std::vector<b2Body*> m_readBodies;
    std::vector<b2Joint*> m_readJoints;
    std::map<b2Body*, std::string> m_bodyNames;
    std::map<b2Fixture*, std::string> m_fixtureNames;
    std::map<b2Joint*, std::string> m_jointNames;
    std::vector<Problem> m_readProblems;
    std::vector<Problem> m_writeProblems;
    const b2Body* m_leftOutBody = nullptr;
    const b2Joint* m_leftOutJoint = nullptr;
};

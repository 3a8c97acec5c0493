// Malformed scene documents: whatever the text, reading neither aborts nor
// throws nor reads out of bounds. An element that cannot be built is skipped
// and reported with its code and path, and the rest of the document is read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/Storm.h"
#include "tests/TestSupport.h"
#include "scenefile/Sarnex.h"

namespace {

// What one reading gave, in a form a test can compare whole. It owns the world, which goes on
// living after the Sarnex that read it is gone.
struct Outcome {
    std::string out;  // one line per problem: severity, code, path and message
    std::unique_ptr<b2World> world;
    // Kept beside the text because a null world alone does not tell why the reading gave nothing;
    // UnparsableText tells kTooDeep from kNotJson by it.
    sarnex::ReadFailure failure;
};

// Reads the text with a new Sarnex, so nothing carries over from one case to the next, and turns
// the result into an Outcome.
Outcome read(const std::string& text) {
    Sarnex s(false);
    sarnex::ReadResult r = s.readString(text);
    Outcome o;
    // The lines keep the order in which the reader lists its problems. The expected texts rely on
    // it: where a skipped body makes a joint fail, the body's line comes first.
    for (const sarnex::Problem& p : r.problems) {
        // A problem of the whole document has an empty path and gets no colon for it, as in "error
        // root-not-object the root is not an object". One with a path reads "error negative
        // body[0]: ...". Each line ends in a newline, so a reading without problems gives the
        // empty string.
        o.out += std::string(sarnex::severityName(p.severity)) + " " + sarnex::codeName(p.code) + " " +
                 (p.path.empty() ? "" : p.path + ": ") + p.message + "\n";
    }
    // The unique_ptr is moved out; left in r, the world would be destroyed on return, together
    // with the result.
    o.world = std::move(r.world);
    o.failure = r.failure;
    return o;
}

// Counts by walking the bodies and their fixtures, since b2World has no count of fixtures to ask
// for. A chain or loop counts as one fixture, however many edges it has. The world must not be
// null.
int fixtureCount(b2World* world) {
    int n = 0;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            ++n;
        }
    }
    return n;
}

// A document with these bodies and joints, without the world's notes.
std::string doc(const std::string& bodies, const std::string& joints = "") {
    // The autoClearForces switch keeps the line in kNotes out of the result, so that a case lists
    // only the problems of its own elements. The arguments are pasted in as they are: doc("5, {}")
    // gives a "body" array of the number 5 and an empty body.
    std::string text = "{\"autoClearForces\": true, \"body\": [" + bodies + "]";
    // Without joints the key is left out altogether, rather than written with an empty array.
    if (!joints.empty()) {
        text += ", \"joint\": [" + joints + "]";
    }
    return text + "}";
}

// One fixture on a static body, followed by a good fixture.
std::string fixture(const std::string& f) {
    // The good circle shows whether reading went on after the element under test: a refused first
    // fixture leaves a count of 1, an accepted one makes it 2. The element under test is thus at
    // body[0].fixture[0] in the expected path.
    return doc("{\"fixture\": [" + f + ", {\"circle\": {\"radius\": 1}}]}");
}

// Body 0 is static, bodies 1 and 2 are dynamic, and the joint cases name them by these indices.
// The mass keys are there because a dynamic body without "massData-mass" draws a no-mass-data
// warning, which would show up in every joint case.
const std::string kThreeBodies =
    R"({"type": 0}, {"type": 2, "massData-mass": 1, "massData-I": 1}, {"type": 2, "massData-mass": 1, "massData-I": 1})";

// Three bodies, the given joint, and a good weld joint after it.
std::string joint(const std::string& j) {
    // The weld plays the part that the circle plays in fixture(): a joint count of 1 means that
    // joint[0] was skipped and the one after it was still built. The argument has to be one array
    // element without a trailing comma.
    return doc(kThreeBodies, j + R"(, {"type": "weld", "bodyA": 1, "bodyB": 2})");
}

// Expected where the root is not an object, since such a document has no place to switch
// autoClearForces on.
const char* const kNotes = "note no-auto-clear-forces world is not set to auto clear forces\n";

// One malformed document and what must be left of it. The three counts are of objects built, not
// of elements in the text: doc("5, {}") has two body elements and expects one body.
struct Case {
    const char* what;
    std::string text;
    std::string out;  // every problem, as Outcome has them
    int bodies;
    int fixtures;
    // Joints that were built. Indices inside a document still count its elements, skipped ones
    // included: in "body not created" the first of three bodies is refused, two are built, and
    // "bodyB": 0 still means the refused one instead of sliding on to the next.
    int joints;
};

// Puts a newline after each line, the last one too, to match the form of Outcome::out. Cases with
// a single line from fixture() write that newline by hand.
std::string problems(std::initializer_list<const char*> l) {
    std::string out;
    for (const char* s : l) {
        out += s;
        out += "\n";
    }
    return out;
}

}  // namespace

// Text that parses as JSON gives a world in each of these cases, even an empty one when the root
// is an array. The cases also fix how much is lost with a bad value: a bad body field costs the
// whole body, a bad fixture only that fixture, bad mass data only the mass data, and a bad joint
// only that joint, plus the gears that refer to it.
TEST(RobustSceneFile, MalformedDocuments) {
    // Some values sit where a careless check would pass them. Type 4294967298 is 2^32 + 2 and
    // would become the valid type 2 if cut to 32 bits. 1e39 fits a double but not a float, whose
    // largest value is about 3.4e38. In "welded polygon" the points at 0 and 0.001 merge, and the
    // three left still make a triangle. In "fixtures' mass unusable too" the circle lies 10000 m
    // out: its squared distance is 1e8, beside which a radius term of 0.00005 vanishes in float
    // arithmetic.
    const Case cases[] = {
        // The document and the world.
        {"root array", "[1, 2]", std::string("error root-not-object the root is not an object\n") + kNotes, 0,
         0, 0},
        {"root string", "\"scene\"",
         std::string("error root-not-object the root is not an object\n") + kNotes, 0, 0, 0},
        {"gravity string", R"({"autoClearForces": true, "gravity": "down"})",
         problems({"error wrong-type \"gravity\" is not a vector"}), 0, 0, 0},
        {"gravity NaN", R"({"autoClearForces": true, "gravity": {"x": "7FC00000", "y": -10}})",
         problems({"error not-finite \"gravity\": \"x\" is not a finite number"}), 0, 0, 0},
        {"switch string", R"({"autoClearForces": true, "allowSleep": "yes"})",
         problems({"error wrong-type \"allowSleep\" is not a boolean"}), 0, 0, 0},
        {"bodies object", R"({"autoClearForces": true, "body": {"0": {}}})",
         problems({"error wrong-type \"body\" is not an array"}), 0, 0, 0},
        {"joints string", R"({"autoClearForces": true, "body": [{}], "joint": "none"})",
         problems({"error wrong-type \"joint\" is not an array"}), 1, 0, 0},
        // Bodies.
        {"body number", doc("5, {}"), problems({"error wrong-type body[0]: it is not an object"}), 1, 0, 0},
        {"position array", doc(R"({"position": [1, 2]}, {})"),
         problems({"error wrong-type body[0]: \"position\" is not a vector"}), 1, 0, 0},
        {"position real", doc(R"({"position": 0.5}, {})"),
         problems({"error wrong-type body[0]: \"position\" is not a vector"}), 1, 0, 0},
        {"short hex", doc(R"({"angle": "3F80"}, {})"),
         problems({"error bad-hex body[0]: \"angle\" is not an eight-digit hex string (\"3F80\")"}), 1, 0, 0},
        {"not hex", doc(R"({"angle": "GGGGGGGG"}, {})"),
         problems({"error bad-hex body[0]: \"angle\" is not an eight-digit hex string (\"GGGGGGGG\")"}), 1, 0,
         0},
        {"lower-case hex", doc(R"({"angle": "3f800000"}, {})"),
         problems({"error bad-hex body[0]: \"angle\" is not an eight-digit hex string (\"3f800000\")"}), 1, 0,
         0},
        {"infinite hex", doc(R"({"angle": "7F800000"}, {})"),
         problems({"error not-finite body[0]: \"angle\" is not a finite number"}), 1, 0, 0},
        {"number beyond float", doc(R"({"angularVelocity": 1e39}, {})"),
         problems({"error not-finite body[0]: \"angularVelocity\" (1e+39) is beyond the range of a float"}),
         1, 0, 0},
        {"angle object", doc(R"({"angle": {"x": 1}}, {})"),
         problems({"error wrong-type body[0]: \"angle\" is not a number"}), 1, 0, 0},
        {"negative damping", doc(R"({"linearDamping": -1}, {})"),
         problems({"error negative body[0]: \"linearDamping\" is negative"}), 1, 0, 0},
        {"type 3", doc(R"({"type": 3}, {})"),
         problems({"error bad-value body[0]: \"type\" is 3, not 0, 1 or 2"}), 1, 0, 0},
        {"type -1", doc(R"({"type": -1}, {})"),
         problems({"error bad-value body[0]: \"type\" is -1, not 0, 1 or 2"}), 1, 0, 0},
        {"type string", doc(R"({"type": "2"}, {})"),
         problems({"error wrong-type body[0]: \"type\" is not an integer"}), 1, 0, 0},
        {"type real", doc(R"({"type": 1.5}, {})"),
         problems({"error wrong-type body[0]: \"type\" is not an integer"}), 1, 0, 0},
        {"type wide", doc(R"({"type": 4294967298}, {})"),
         problems({"error bad-value body[0]: \"type\" is not an integer of 32 bits"}), 1, 0, 0},
        {"fixtures object", doc(R"({"fixture": {}}, {})"),
         problems({"error wrong-type body[0]: \"fixture\" is not an array"}), 1, 0, 0},
        {"body name number", doc(R"({"name": 5}, {})"),
         problems({"error wrong-type body[0]: \"name\" is not a string"}), 1, 0, 0},
        {"awake string", doc(R"({"awake": "true"}, {})"),
         problems({"error wrong-type body[0]: \"awake\" is not a boolean"}), 1, 0, 0},
        // Mass data: skipped alone; the fixtures' mass takes its place.
        {"inertia too small",
         doc(R"({"type": 2, "massData-mass": 1, "massData-center": {"x": 1, "y": 0}, "massData-I": 0.5,
                 "fixture": [{"density": 1, "circle": {"radius": 1}}]})"),
         problems({"error bad-mass-data body[0]: mass data skipped: inertia is not above mass times the "
                   "squared distance of the centre"}),
         1, 1, 0},
        {"mass not hex", doc(R"({"type": 2, "massData-mass": "heavy"})"),
         problems(
             {"error bad-hex body[0]: mass data skipped: \"massData-mass\" is not an eight-digit hex string "
              "(\"heavy\")"}),
         1, 0, 0},
        {"mass NaN", doc(R"({"type": 2, "massData-I": "FFC00000"})"),
         problems({"error not-finite body[0]: mass data skipped: \"massData-I\" is not a finite number"}), 1,
         0, 0},
        {"fixtures' mass unusable too",
         doc(R"({"type": 2, "massData-mass": -1, "massData-center": {"x": 2, "y": 0}, "massData-I": 1,
                 "fixture": [{"density": 1, "circle": {"radius": 0.01, "center": {"x": 10000, "y": 0}}}]})"),
         problems(
             {"error bad-mass-data body[0]: mass data skipped: inertia is not above mass times the squared "
              "distance of the centre",
              "note bad-fixture-mass body[0]: gets mass 1: inertia of the fixtures about their centre rounds "
              "to "
              "nothing"}),
         1, 1, 0},
        {"huge circle without mass keys",
         doc(R"({"type": 2, "fixture": [{"density": 1, "circle": {"radius": 1e20}}]})"),
         problems({"warning no-mass-data body[0]: dynamic body without \"massData-mass\": it gets mass 1, "
                   "whatever "
                   "its densities, and cannot rotate (\"massData-fromFixtures\": true gives it theirs)",
                   "error out-of-range body[0].fixture[0]: \"circle\": the shape reaches (-1e+20, -1e+20), "
                   "outside "
                   "the range of +-100000 m"}),
         1, 0, 0},
        // Fixtures.
        {"fixture number", fixture("7"), "error wrong-type body[0].fixture[0]: it is not an object\n", 1, 1,
         0},
        {"negative density", fixture(R"({"density": -1, "circle": {"radius": 1}})"),
         "error negative body[0].fixture[0]: \"density\" is negative\n", 1, 1, 0},
        {"negative friction", fixture(R"({"friction": -0.5, "circle": {"radius": 1}})"),
         "error negative body[0].fixture[0]: \"friction\" is negative\n", 1, 1, 0},
        {"NaN restitution", fixture(R"({"restitution": "7FC00001", "circle": {"radius": 1}})"),
         "error not-finite body[0].fixture[0]: \"restitution\" is not a finite number\n", 1, 1, 0},
        {"filter string", fixture(R"({"filter-categoryBits": "x", "circle": {"radius": 1}})"),
         "error wrong-type body[0].fixture[0]: \"filter-categoryBits\" is not an integer\n", 1, 1, 0},
        {"fixture name number", fixture(R"({"name": 5, "circle": {"radius": 1}})"),
         "error wrong-type body[0].fixture[0]: \"name\" is not a string\n", 1, 1, 0},
        {"circle number", fixture(R"({"circle": 5})"),
         "error wrong-type body[0].fixture[0]: \"circle\" is not an object\n", 1, 1, 0},
        {"negative radius", fixture(R"({"circle": {"radius": -1}})"),
         "error negative body[0].fixture[0]: \"circle\": \"radius\" is negative\n", 1, 1, 0},
        {"edge vertex string", fixture(R"({"edge": {"vertex1": "here"}})"),
         "error wrong-type body[0].fixture[0]: \"edge\": \"vertex1\" is not a vector\n", 1, 1, 0},
        {"polygon of 2", fixture(R"({"polygon": {"vertices": {"x": [0, 1], "y": [0, 1]}}})"),
         "error bad-polygon body[0].fixture[0]: \"polygon\": polygon has 2 vertices, needs 3 to 8\n", 1, 1,
         0},
        {"polygon of 9",
         fixture(
             R"({"polygon": {"vertices": {"x": [0, 1, 2, 3, 4, 5, 6, 7, 8], "y": [0, 1, 2, 3, 4, 5, 6, 7, 8]}}})"),
         "error bad-polygon body[0].fixture[0]: \"polygon\": polygon has 9 vertices, needs 3 to 8\n", 1, 1,
         0},
        {"polygon without vertices", fixture(R"({"polygon": {}})"),
         "error bad-polygon body[0].fixture[0]: \"polygon\": polygon has 0 vertices, needs 3 to 8\n", 1, 1,
         0},
        {"collinear polygon", fixture(R"({"polygon": {"vertices": {"x": [0, 1, 2], "y": [0, 0, 0]}}})"),
         "error bad-polygon body[0].fixture[0]: \"polygon\": polygon vertices are collinear\n", 1, 1, 0},
        {"short y array", fixture(R"({"polygon": {"vertices": {"x": [0, 1, 0], "y": [0]}}})"),
         "error bad-polygon body[0].fixture[0]: \"polygon\": polygon has fewer than 3 distinct vertices\n", 1,
         1, 0},
        // Welding near vertices, as the library does, can still leave a polygon.
        {"welded polygon",
         fixture(R"({"polygon": {"vertices": {"x": [0, 0.001, 1, 0], "y": [0, 0, 0, 1]}}})"), "", 1, 2, 0},
        {"coincident polygon", fixture(R"({"polygon": {"vertices": {"x": [0, 0, 0.001], "y": [0, 0, 0]}}})"),
         "error bad-polygon body[0].fixture[0]: \"polygon\": polygon has fewer than 3 distinct vertices\n", 1,
         1, 0},
        {"huge polygon", fixture(R"({"polygon": {"vertices": {"x": [-1e20, 1e20, 0], "y": [0, 0, 1e20]}}})"),
         "error bad-polygon body[0].fixture[0]: \"polygon\": polygon has an edge of unusable length\n", 1, 1,
         0},
        {"vertex string", fixture(R"({"polygon": {"vertices": {"x": [0, 1, "zz"], "y": [0, 0, 1]}}})"),
         "error bad-hex body[0].fixture[0]: \"polygon\": \"vertices\" element 2 of \"x\" is not a finite "
         "number\n",
         1, 1, 0},
        {"vertex bool", fixture(R"({"polygon": {"vertices": {"x": [0, 1, 0], "y": [0, 0, true]}}})"),
         "error wrong-type body[0].fixture[0]: \"polygon\": \"vertices\" element 2 of \"y\" is not a finite "
         "number\n",
         1, 1, 0},
        {"vertices array", fixture(R"({"polygon": {"vertices": [1, 2]}})"),
         "error wrong-type body[0].fixture[0]: \"polygon\": \"vertices\" is not an object\n", 1, 1, 0},
        {"vertex x object", fixture(R"({"polygon": {"vertices": {"x": {}, "y": []}}})"),
         "error wrong-type body[0].fixture[0]: \"polygon\": \"vertices\" does not hold arrays \"x\" and "
         "\"y\"\n",
         1, 1, 0},
        {"chain of 1", fixture(R"({"chain": {"vertices": {"x": [0], "y": [0]}}})"),
         "error bad-chain body[0].fixture[0]: \"chain\": chain needs at least 2 vertices, has 1\n", 1, 1, 0},
        {"chain coincident", fixture(R"({"chain": {"vertices": {"x": [0, 0, 1], "y": [0, 0, 0]}}})"),
         "error bad-chain body[0].fixture[0]: \"chain\": vertices 0 and 1 are closer than 0.005\n", 1, 1, 0},
        {"loop of 2", fixture(R"({"loop": {"vertices": {"x": [0, 1], "y": [0, 0]}}})"),
         "error bad-chain body[0].fixture[0]: \"loop\": loop needs at least 3 vertices, has 2\n", 1, 1, 0},
        {"loop closing coincident",
         fixture(R"({"loop": {"vertices": {"x": [0, 1, 1, 0], "y": [0, 0, 1, 0]}}})"),
         "error bad-chain body[0].fixture[0]: \"loop\": vertices 3 and 0 are closer than 0.005\n", 1, 1, 0},
        {"chain ghost NaN",
         fixture(R"({"chain": {"vertices": {"x": [0, 1], "y": [0, 0]}, "hasPrevVertex": true,
                     "prevVertex": {"x": "7FC00000", "y": 0}}})"),
         "error not-finite body[0].fixture[0]: \"chain\": \"prevVertex\": \"x\" is not a finite number\n", 1,
         1, 0},
        // Joints.
        {"joint string", joint("\"hinge\""), problems({"error wrong-type joint[0]: it is not an object"}), 3,
         0, 1},
        {"body index string", joint(R"({"type": "revolute", "bodyA": "0", "bodyB": 1})"),
         problems({"error wrong-type joint[0]: \"bodyA\" is not an integer"}), 3, 0, 1},
        {"body index real", joint(R"({"type": "revolute", "bodyA": 0, "bodyB": 1.5})"),
         problems({"error wrong-type joint[0]: \"bodyB\" is not an integer"}), 3, 0, 1},
        {"one body twice", joint(R"({"type": "revolute", "bodyA": 1, "bodyB": 1})"),
         problems({"error bad-joint joint[0]: both ends are body 1"}), 3, 0, 1},
        {"type number", joint(R"({"type": 5, "bodyA": 0, "bodyB": 1})"),
         problems({"error wrong-type joint[0]: \"type\" is not a string"}), 3, 0, 1},
        {"body not created", doc(R"({"type": 9}, {}, {})", R"({"type": "weld", "bodyA": 2, "bodyB": 0})"),
         problems({"error bad-value body[0]: \"type\" is 9, not 0, 1 or 2",
                   "error skipped-body joint[0]: body 0 was not created"}),
         2, 0, 0},
        {"anchor NaN", joint(R"({"type": "revolute", "bodyA": 0, "bodyB": 1, "anchorA": {"x": "7FC00000"}})"),
         problems({"error not-finite joint[0]: \"revolute\": \"anchorA\": \"x\" is not a finite number"}), 3,
         0, 1},
        {"prismatic limits swapped",
         joint(R"({"type": "prismatic", "bodyA": 0, "bodyB": 1, "lowerLimit": 1, "upperLimit": -1})"),
         problems({"error bad-joint joint[0]: \"prismatic\": \"lowerLimit\" is above \"upperLimit\""}), 3, 0,
         1},
        {"pulley ratio 0", joint(R"({"type": "pulley", "bodyA": 1, "bodyB": 2, "ratio": 0})"),
         problems({"error bad-joint joint[0]: \"pulley\": \"ratio\" is 0"}), 3, 0, 1},
        {"pulley without ratio", joint(R"({"type": "pulley", "bodyA": 1, "bodyB": 2})"),
         problems({"error bad-joint joint[0]: \"pulley\": \"ratio\" is 0"}), 3, 0, 1},
        {"pulley out of range",
         joint(R"({"type": "pulley", "bodyA": 1, "bodyB": 2, "ratio": 1, "groundAnchorA": {"x": 3e38, "y": 0},
                   "anchorA": {"x": -3e38, "y": 0}})"),
         problems({"error out-of-range joint[0]: \"pulley\": lengths are out of range"}), 3, 0, 1},
        {"mouse anchor out of range",
         doc(R"({"type": 0}, {"type": 2, "position": {"x": -3, "y": 0}, "massData-mass": 1})",
             R"({"type": "mouse", "bodyA": 0, "bodyB": 1, "anchorB": {"x": 3e38, "y": 0}, "maxForce": 1})"),
         problems({"error out-of-range joint[0]: \"mouse\": \"anchorB\" in body coordinates (3e+38, 0) is "
                   "farther from its body than +-200000 m"}),
         2, 0, 0},
        {"spring beyond float", joint(R"({"type": "mouse", "bodyA": 0, "bodyB": 1, "frequency": 1e30})"),
         problems({"error bad-joint joint[0]: \"mouse\": spring is out of range"}), 3, 0, 1},
        {"frequency infinite",
         joint(R"({"type": "distance", "bodyA": 0, "bodyB": 1, "frequency": "7F800000"})"),
         problems({"error not-finite joint[0]: \"distance\": \"frequency\" is not a finite number"}), 3, 0,
         1},
        {"joint name number", joint(R"({"type": "friction", "bodyA": 0, "bodyB": 1, "name": 7})"),
         problems({"error wrong-type joint[0]: \"friction\": \"name\" is not a string"}), 3, 0, 1},
        {"gear on a distance joint", doc(kThreeBodies, R"({"type": "distance", "bodyA": 0, "bodyB": 1},
                              {"type": "revolute", "bodyA": 0, "bodyB": 2},
                              {"type": "gear", "bodyA": 1, "bodyB": 2, "joint1": 0, "joint2": 1, "ratio": 1})"),
         problems({"error bad-joint joint[2]: \"gear\": \"joint1\" (0) names no created revolute or "
                   "prismatic joint"}),
         3, 0, 2},
        {"gear index out of range", doc(kThreeBodies, R"({"type": "revolute", "bodyA": 0, "bodyB": 1},
                              {"type": "gear", "bodyA": 1, "bodyB": 2, "joint1": 0, "joint2": 99, "ratio": 1},
                              {"type": "gear", "bodyA": 1, "bodyB": 2, "joint1": -1, "joint2": 0, "ratio": 1},
                              {"type": "gear", "bodyA": 1, "bodyB": 2, "joint1": 1, "joint2": 0, "ratio": 1})"),
         problems({"error bad-joint joint[1]: \"gear\": \"joint2\" (99) names no created revolute or "
                   "prismatic joint",
                   "error bad-joint joint[2]: \"gear\": \"joint1\" (-1) names no created revolute or "
                   "prismatic joint",
                   "error bad-joint joint[3]: \"gear\": \"joint1\" (1) names no created revolute or "
                   "prismatic joint"}),
         3, 0, 1},
        {"gear on a joint not created", doc(kThreeBodies, R"({"type": "revolute", "bodyA": 0, "bodyB": 7},
                              {"type": "revolute", "bodyA": 0, "bodyB": 2},
                              {"type": "gear", "bodyA": 1, "bodyB": 2, "joint1": 0, "joint2": 1, "ratio": 1})"),
         problems(
             {"error missing-body joint[0]: \"bodyB\" (7) is not the index of a body",
              "error bad-joint joint[2]: \"gear\": \"joint1\" (0) names no created revolute or prismatic "
              "joint"}),
         3, 0, 1},
        {"gear on a static body B", doc(kThreeBodies, R"({"type": "revolute", "bodyA": 1, "bodyB": 0},
                              {"type": "revolute", "bodyA": 0, "bodyB": 2},
                              {"type": "gear", "bodyA": 1, "bodyB": 2, "joint1": 0, "joint2": 1, "ratio": 1})"),
         problems({"error bad-joint joint[2]: \"gear\": \"joint1\" joins a body B that is not dynamic"}), 3,
         0, 2},
        {"gear on one body twice", doc(kThreeBodies, R"({"type": "revolute", "bodyA": 0, "bodyB": 1},
                              {"type": "prismatic", "bodyA": 2, "bodyB": 1},
                              {"type": "gear", "bodyA": 0, "bodyB": 2, "joint1": 0, "joint2": 1, "ratio": 1})"),
         problems({"error bad-joint joint[2]: \"gear\": \"joint1\" and \"joint2\" move the same body"}), 3, 0,
         2},
        {"gear index string", doc(kThreeBodies, R"({"type": "revolute", "bodyA": 0, "bodyB": 1},
                              {"type": "gear", "bodyA": 1, "bodyB": 2, "joint1": "0", "joint2": 0, "ratio": 1})"),
         problems({"error wrong-type joint[1]: \"gear\": \"joint1\" is not an integer"}), 3, 0, 1},
    };
    // The cases share one test, so the trace below is what names the failing row in a message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = read(c.text);
        // An assertion and not an expectation, because the lines below use the world. If it fails,
        // the rows after it are not run, whereas a wrong text or count lets the loop go on.
        ASSERT_TRUE(o.world) << c.text;
        // The whole text is compared, so a changed wording, code or order in the reader has to be
        // changed in the table too. An extra problem fails as surely as a missing one, and the
        // empty string asks for a reading without any.
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.world->GetBodyCount(), c.bodies);
        EXPECT_EQ(fixtureCount(o.world.get()), c.fixtures);
        EXPECT_EQ(o.world->GetJointCount(), c.joints);
        // What was built runs.
        for (int i = 0; i < 10; ++i) {
            // Nothing checks where the bodies go. The steps are there because the solver is the
            // first to calculate with the values that were let through, so a bad one can show up
            // here as a failed assertion or a sanitizer report.
            o.world->Step(1.0f / 60.0f, 8, 3);
        }
    }
}

// The table checks that the refused mass data is reported; this checks which mass the body has
// afterwards.
TEST(RobustSceneFile, SkippedMassDataFallsBackToTheFixtures) {
    // Mass 1 with its centre 1 m from the origin needs an inertia above 1 * 1 = 1, so 0.5 is
    // refused. The fixture's density is 2, which puts its mass far from the 1 in the document, and
    // the two cannot be confused.
    Outcome o =
        read(doc(R"({"type": 2, "massData-mass": 1, "massData-center": {"x": 1, "y": 0}, "massData-I": 0.5,
                            "fixture": [{"density": 2, "circle": {"radius": 1}}]})"));
    b2Body* body = o.world->GetBodyList();
    // Density times area: 2 * pi * 1 * 1, about 6.283.
    EXPECT_NEAR(body->GetMass(), 2.0f * b2_pi, 1e-5f);
    // A disc has half its mass times the squared radius: 0.5 * 6.283 * 1, about 3.142. GetInertia
    // is about the body's origin, which is also the circle's centre here, so no term for an offset
    // is added.
    EXPECT_NEAR(body->GetInertia(), 0.5f * 2.0f * b2_pi, 1e-5f);
}

// Text that does not parse gives no world at all, unlike the table's documents, which parse and
// merely hold wrong things.
TEST(RobustSceneFile, UnparsableText) {
    // The brackets are never closed either, so this is no valid JSON in any case. The limit of
    // 1000 levels is met long before the text ends at 5000, which is why the depth is the failure
    // reported.
    std::string deep(5000, '[');
    Outcome o = read(deep);
    EXPECT_EQ(o.world, nullptr);
    EXPECT_EQ(o.failure, sarnex::ReadFailure::kTooDeep);
    EXPECT_EQ(o.out, "error too-deep nested deeper than 1000 levels, the limit of the JSON reader\n");
    // Empty, cut short, wrongly nested, control bytes, a number too large for a double, and an
    // unfinished word. 1e999999 follows the JSON grammar yet fails here for the whole document,
    // while 1e39 in the table parses and costs only its body.
    for (const char* text : {"", "{", "{\"body\": [}", "\x01\x02", "{\"a\": 1e999999}", "nul"}) {
        Outcome bad = read(text);
        EXPECT_EQ(bad.world, nullptr) << text;
        EXPECT_EQ(bad.failure, sarnex::ReadFailure::kNotJson) << text;
        // With position 0, rfind tests only whether the text starts with these words. What follows
        // is left open, so the details of the syntax message may change.
        EXPECT_EQ(bad.out.rfind("error json-syntax ", 0), 0u) << text << ": " << bad.out;
    }
}

namespace {

// Reading, writing the result in both modes and reading that again.
void readWriteRead(const std::string& text) {
    // Failures are reported through gtest, and the function returns nothing because ASSERT_TRUE
    // needs a void function to leave early.
    Sarnex s(false);
    // The world is moved out of the temporary result and the problems are dropped with it: a
    // damaged document may rightly have some.
    std::unique_ptr<b2World> world = s.readString(text).world;
    // Not parsing is an accepted outcome, so the function ends without a failure and the caller is
    // not told.
    if (!world) {
        return;
    }
    // The writer and the reader are new in each turn and share its mode, so hex text is read back
    // by a hex Sarnex and decimal text by a decimal one.
    for (bool decimal : {false, true}) {
        Sarnex w(decimal);
        std::string written;
        w.writeString(world.get(), &written);
        Sarnex r(decimal);
        const sarnex::ReadResult again = r.readString(written);
        // This leaves only readWriteRead; the caller goes on with its next document.
        ASSERT_TRUE(again.world);
        // The counts are compared with the first world and not with the text, whose bad elements
        // were already skipped. Three bodies with one refused make a world of two, and both
        // written forms must give two again.
        EXPECT_EQ(again.world->GetBodyCount(), world->GetBodyCount());
        EXPECT_EQ(again.world->GetJointCount(), world->GetJointCount());
        // Only errors are ruled out. A warning or a note may remain, such as the one in kNotes
        // when the world has automatic clearing of forces switched off.
        EXPECT_EQ(again.count(sarnex::Severity::kError), 0u);
    }
    // Stepping comes after both round trips because it changes the world: this way the hex and the
    // decimal text are written from the same state.
    for (int i = 0; i < 5; ++i) {
        world->Step(1.0f / 60.0f, 8, 3);
    }
}

}  // namespace

TEST(RobustSceneFile, MutatedDocuments) {
    // Byte mutations of a document with every kind of object: each read
    // either fails to parse or yields a world that writes and reads again.
    const std::string golden = readFile(sourcePath("tests/data/scenefile/every_kind_hex.json"));
    // at() needs at least one character to choose from, and with an empty document the rounds
    // below would have nothing to damage.
    ASSERT_FALSE(golden.empty());
    // The hex digits, the JSON punctuation, and the letters of null, true and false. Edits from
    // these can turn one valid value into another, and so get past the parser more often than
    // arbitrary bytes would.
    const std::string alphabet = "0123456789ABCDEF-.e{}[]\":, nulltruefalse";
    // Started from a constant, not from the clock. One storm serves all the rounds, so what a
    // round does depends on the draws of the rounds before it.
    Storm storm(12345u);
    // Declared outside the loop because at() and the edits hold references to it; each round only
    // assigns new contents.
    std::string text;
    // A position within the text as it is now, read anew at each call since edits change the
    // length. The text must not run empty: six edits that erase up to 8 characters each take at
    // most 48, so the golden document has to be longer than that.
    auto at = [&] { return static_cast<size_t>(storm.Int(0, static_cast<int>(text.size()) - 1)); };
    // A replacement keeps the length, an insertion adds one character, and an erasure takes up to
    // 8. Near the end an erasure takes fewer, because std::string::erase stops at the end of the
    // string.
    const Storm::Table edits = {
        {"replace", 1, [&] { text[at()] = static_cast<char>(storm.Key(alphabet)); }},
        {"erase", 1, [&] { text.erase(at(), static_cast<size_t>(storm.Int(1, 8))); }},
        {"insert", 1, [&] { text.insert(at(), 1, static_cast<char>(storm.Key(alphabet))); }},
    };
    for (int round = 0; round < 400; ++round) {
        // Each round starts from the whole document again, so damage does not add up over the
        // rounds and the text stays close to something readable.
        text = golden;
        const int n = storm.Int(1, 6);
        for (int e = 0; e < n; ++e) {
            storm.Act(edits);
        }
        readWriteRead(text);
    }
}

// The same round trip over documents from the source tree, which, unlike the mutated ones, do not
// all derive from one file.
TEST(RobustSceneFile, FuzzSeedsAndRaceTrack) {
    int seen = 0;
    const std::filesystem::path seeds = sourcePath("fuzz/corpus");
    // A missing folder does not throw here, but it leaves seen at 0 and so fails the check at the
    // end. The race track further down is optional: without it the test can still pass.
    if (std::filesystem::is_directory(seeds)) {
        for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
            readWriteRead(readFile(entry.path().string()));
            // Counts the files tried, whether or not they gave a world.
            ++seen;
        }
    }
    const std::string track = sourcePath("data/racetrack.json");
    if (std::filesystem::exists(track)) {
        readWriteRead(readFile(track));
    }
    // Keeps the test from passing with little or nothing to read: ten seeds fail it, eleven are
    // enough.
    EXPECT_GT(seen, 10);
}

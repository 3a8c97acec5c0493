// Hostile scene files and paths, each through the library and through
// scenetool as a process, both built with AddressSanitizer and
// UndefinedBehaviorSanitizer: every case ends with its message, nothing
// aborts, and an old file that was there is byte for byte what it was.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"
#include "scenefile/FileAccess.h"
#include "scenefile/Sarnex.h"
#include "scenefile/SceneLimits.h"
#include "scenefile/Step.h"
#include "scenes/kovrel_SceneFile.h"
#include "scenes/kovrel_TopdownCarRaceTrack.h"

namespace {

namespace fs = std::filesystem;

const char* const kTool = SCENETOOL_SAN_PATH;
const char* const kPlainTool = SCENETOOL_PATH;

ProcessResult run(const char* tool, const std::vector<std::string>& args,
                  const ProcessOptions& limits = ProcessOptions()) {
    return runProcess(tool, args, limits);
}

// Steps a world the way scenetool simulate does: never a step the guard
// refuses. The number of steps taken.
int guardedSteps(b2World* world, int steps) {
    int n = 0;
    while (n < steps && sarnex::guardedStep(world, 1.0f / 60.0f, 8, 3).stepped) {
        ++n;
    }
    return n;
}

// The window's side of a world of two bodies, one of which the guard stops
// after `before` steps: that body alone is removed and the other runs on.
// Returns the removal's line.
std::string removedByTheGuard(const std::string& text, int before) {
    Sarnex sarnex(false);
    std::unique_ptr<b2World> read = sarnex.readString(text).world;
    EXPECT_TRUE(read);
    if (!read) {
        return "";
    }
    EXPECT_EQ(guardedSteps(read.get(), 100), before);
    sarnex::StepGuard guard;
    guard.action = sarnex::StepGuard::Action::kRemove;
    const sarnex::StepResult r = sarnex::guardedStep(read.get(), 1.0f / 60.0f, 8, 3, guard);
    EXPECT_TRUE(r.stepped);
    EXPECT_TRUE(r.refused.empty());
    EXPECT_EQ(r.removed.size(), 1u);
    EXPECT_EQ(read->GetBodyCount(), 1);
    EXPECT_EQ(guardedSteps(read.get(), 100), 100);
    return r.removed.empty() ? "" : sarnex::removalLine(r.removed[0]);
}

// Whether a problem of the read says `text` (its path included).
bool says(const sarnex::ReadResult& r, const std::string& text) {
    for (const sarnex::Problem& p : r.problems) {
        if (contains(sarnex::formatProblem("", p), text)) {
            return true;
        }
    }
    return false;
}

// ---- documents ----------------------------------------------------------

std::string circleBody(float x, float y, const char* extra = "") {
    char text[256];
    std::snprintf(text, sizeof text,
                  "{\"type\":2,\"awake\":true,\"position\":{\"x\":%.9g,\"y\":%.9g},"
                  "\"massData-mass\":0.7853982,\"massData-I\":0.09817477%s,"
                  "\"fixture\":[{\"density\":1,\"circle\":{\"radius\":0.5,\"center\":0}}]}",
                  double(x), double(y), extra);
    return text;
}

std::string world(const std::string& bodies, const std::string& joints = "") {
    return "{\"autoClearForces\":true,\"gravity\":{\"x\":0,\"y\":-10},\"body\":[" + bodies + "]" +
           (joints.empty() ? "" : ",\"joint\":[" + joints + "]") + "}";
}

// A gear over a revolute joint and a prismatic joint whose other body is
// disabled: Box2D would index that body's velocity with an island index it
// never set.
std::string gearOverDisabledBody() {
    return world("{\"type\":0}," + circleBody(0, 2) + "," + circleBody(3, 2, ",\"active\":false") + "," +
                     circleBody(5, 2),
                 "{\"type\":\"revolute\",\"bodyA\":0,\"bodyB\":1},"
                 "{\"type\":\"prismatic\",\"bodyA\":2,\"bodyB\":3,\"localAxisA\":{\"x\":1,\"y\":0}},"
                 "{\"type\":\"gear\",\"bodyA\":1,\"bodyB\":3,\"joint1\":0,\"joint2\":1,\"ratio\":1.0}");
}

std::string hugeEdgeAndTriangle() {
    return world(
        "{\"type\":0,\"fixture\":[{\"edge\":{\"vertex1\":{\"x\":-9e9,\"y\":0},\"vertex2\":{\"x\":9e9,\"y\":0}"
        "}},"
        "{\"polygon\":{\"vertices\":{\"x\":[-9e9,9e9,0],\"y\":[-1,-1,9e9]}}}]}," +
        circleBody(0, 3));
}

std::string edgeAndCircleNear1e9() {
    return world(
        "{\"type\":0,\"position\":{\"x\":1e9,\"y\":1e9},\"fixture\":[{\"edge\":{\"vertex1\":{\"x\":-50,"
        "\"y\":0},\"vertex2\":{\"x\":50,\"y\":0}}}]}," +
        circleBody(1e9f, 1e9f + 2.0f));
}

// 30,000 circles at one point, about 2 MB.
std::string pileUp() {
    std::string bodies;
    for (int i = 0; i < 30000; ++i) {
        bodies += (i ? "," : "") + circleBody(0, 0);
    }
    return world(bodies);
}

std::string farChain() {
    return world(
        "{\"type\":0,\"fixture\":[{\"chain\":{\"vertices\":{\"x\":[\"7F000000\",0,\"FF000000\"],"
        "\"y\":[0,1,0]}}}]}");
}

// More bodies listed than the reader builds: 12 MB, refused before any is
// made (4,000,000 empty bodies would take about 800 MB).
std::string tooManyBodies() {
    std::string bodies;
    bodies.reserve(12000000);
    for (int i = 0; i <= 4000000; ++i) {
        bodies += i ? ",{}" : "{}";
    }
    return "{\"body\":[" + bodies + "]}";
}

struct DocumentCase {
    const char* name;
    std::function<std::string()> text;
    const char* says;  // in the library's messages and in scenetool check's report
    bool readsAWorld;
};

const DocumentCase kDocuments[] = {
    {"gear joint over a disabled body", gearOverDisabledBody, "\"gear\": \"joint2\" joins a disabled body",
     true},
    {"edge and triangle of 9e9 m", hugeEdgeAndTriangle, "outside the range of +-100000 m", true},
    {"edge and circle near 1e9 m", edgeAndCircleNear1e9, "\"position\" (1e+09, 1e+09) is outside the range",
     true},
    {"30,000 circles at one point", pileUp, "more than 1000000 pairs of fixture boxes overlap", false},
    {"chain out to the float limit", farChain, "outside the range of +-100000 m", true},
    {"4,000,001 bodies", tooManyBodies, "more than 4000000 bodies, joints and fixture boxes", false},
    {"an angle of a lone minus",
     [] { return world("{\"type\":2,\"angle\": - ,\"position\":0,\"massData-mass\":1}"); },
     "1:78: error: \"-\" is not a JSON number (read as 0)", true},
    {"text after the document", [] { return world("") + "\n{\"gravity\":0}\n"; },
     "2:1: error: text after the end of the document is ignored", true},
};

TEST(HostileDocuments, EachIsRefusedOrReportedAndNothingThatReadsBreaksAStep) {
    for (const DocumentCase& c : kDocuments) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const std::string file = scratch.path("scene.json");
        writeFile(file, c.text());

        Sarnex sarnex(false);
        const sarnex::ReadResult read = sarnex.readFile(file.c_str());
        EXPECT_TRUE(says(read, c.says));
        EXPECT_EQ(bool(read.world), c.readsAWorld);
        if (read.world) {
            EXPECT_EQ(guardedSteps(read.world.get(), 60), 60);
        }

        // check says the same and exits 1; simulate and convert refuse and
        // leave their old output alone.
        const ProcessResult check = run(kTool, {"check", file});
        EXPECT_EQ(check.status, 1) << check.err;
        EXPECT_TRUE(contains(check.out + check.err, c.says)) << check.out << check.err;
        const std::string out = scratch.path("out.json");
        writeFile(out, "old output\n");
        for (const char* command : {"simulate", "convert"}) {
            const ProcessResult r = command == std::string("simulate")
                                        ? run(kTool, {"simulate", file, "--steps", "30", "-o", out})
                                        : run(kTool, {"convert", file, "--hex", "-o", out});
            EXPECT_EQ(r.status, 1) << command << r.err;
            EXPECT_TRUE(contains(r.err, c.says)) << command << r.err;
            EXPECT_EQ(readFile(out), "old output\n") << command;
        }
        EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"out.json", "scene.json"}));
    }
}

TEST(HostileDocuments, AByteOrderMarkIsSkipped) {
    Scratch scratch;
    const std::string file = scratch.path("bom.json");
    writeFile(file, "\xEF\xBB\xBF" + world(circleBody(1, 2)));
    Sarnex sarnex(false);
    const sarnex::ReadResult read = sarnex.readFile(file.c_str());
    ASSERT_TRUE(read.world);
    EXPECT_EQ(read.world->GetBodyCount(), 1);
    EXPECT_TRUE(read.problems.empty());
    const ProcessResult r = run(kTool, {"check", file});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, file + ": 1 body, 1 fixture, 0 joints, 0 names; ok\n");
}

// A world that reads well but drives a body out of the range: simulate
// stops before the step that would leave it, the library removes it.
TEST(HostileDocuments, ABodyLeavingTheRangeStopsSimulateAndIsRemovedInTheLibrary) {
    Scratch scratch;
    const std::string file = scratch.path("leaving.json");
    // 100 m/s from 10 m inside the edge: its box leaves after step 6.
    writeFile(file, world(circleBody(99990, 0, ",\"linearVelocity\":{\"x\":100,\"y\":0},\"gravityScale\":0") +
                          "," + circleBody(0, 0)));
    EXPECT_EQ(run(kTool, {"check", file}).status, 0);
    const std::string out = scratch.path("out.json");
    writeFile(out, "old output\n");
    const ProcessResult r = run(kTool, {"simulate", file, "--steps", "100", "-o", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err,
                         "leaving.json: before step 7: the body at (99999.98, 0) reaches (100000.5, 0.5), "
                         "outside the range of +-100000 m; nothing written"))
        << r.err;
    EXPECT_EQ(readFile(out), "old output\n");
    // After step 6 its circle reaches past the edge: written, it would not
    // read back.
    const ProcessResult six = run(kTool, {"simulate", file, "--steps", "6", "-o", out});
    EXPECT_EQ(six.status, 1);
    EXPECT_TRUE(contains(six.err,
                         "leaving.json: after step 6: the body at (99999.98, 0) reaches (100000.5, 0.5), "
                         "outside the range of +-100000 m; nothing written"))
        << six.err;
    EXPECT_EQ(readFile(out), "old output\n");
    EXPECT_EQ(run(kTool, {"simulate", file, "--steps", "5", "-o", out}).status, 0);
    EXPECT_TRUE(Sarnex(false).readFile(out.c_str()).ok());

    const std::string removed = removedByTheGuard(readFile(file), 6);
    EXPECT_EQ(removed.rfind("Removed the body at (99999.98, 0)", 0), 0u) << removed;
}

// Values that read well but overflow in the first step (a mass near the
// largest float times gravity, a gravity scale as large): check takes one
// step and calls the file not ok, simulate stops, and the library's guard
// removes what the step left not finite before the next one.
TEST(HostileDocuments, AWorldThatOverflowsInItsFirstStepIsNotCalledOk) {
    // The mass replaces the helper's own: a key given twice would be
    // warned about.
    std::string heavy = circleBody(0, 5);
    const std::string mass = "\"massData-mass\":0.7853982,\"massData-I\":0.09817477";
    heavy.replace(heavy.find(mass), mass.size(), "\"massData-mass\":3e38,\"massData-I\":1e-38");
    for (const std::string& body : {heavy, circleBody(0, 5, ",\"gravityScale\":3e38")}) {
        SCOPED_TRACE(body);
        Scratch scratch;
        const std::string file = scratch.path("overflow.json");
        writeFile(file, world(body + "," + circleBody(3, 0)));
        const ProcessResult check = run(kTool, {"check", file});
        EXPECT_EQ(check.status, 1);
        EXPECT_EQ(check.out, file + ": error: body[0]: step 1 left its state not finite\n" + file +
                                 ": 2 bodies, 2 fixtures, 0 joints, 0 names; 1 error\n");
        const std::string out = scratch.path("out.json");
        writeFile(out, "old output\n");
        const ProcessResult r = run(kTool, {"simulate", file, "--steps", "30", "-o", out});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, "step 1 left the world's state not finite; nothing written")) << r.err;
        EXPECT_EQ(readFile(out), "old output\n");

        EXPECT_EQ(removedByTheGuard(readFile(file), 1), "Removed a body whose state is not finite");
    }
}

// A gear joint whose joint's body is disabled later, by a scene.
TEST(HostileDocuments, AGearThatComesToReachADisabledBodyIsRemoved) {
    const std::string valid =
        world("{\"type\":0}," + circleBody(0, 2) + "," + circleBody(3, 2) + "," + circleBody(5, 2),
              "{\"type\":\"revolute\",\"bodyA\":0,\"bodyB\":1},"
              "{\"type\":\"prismatic\",\"bodyA\":2,\"bodyB\":3},"
              "{\"type\":\"gear\",\"bodyA\":1,\"bodyB\":3,\"joint1\":0,\"joint2\":1}");
    Sarnex sarnex(false);
    sarnex::ReadResult result = sarnex.readString(valid);
    std::unique_ptr<b2World> read = std::move(result.world);
    ASSERT_TRUE(read);
    EXPECT_TRUE(result.problems.empty());
    EXPECT_EQ(read->GetJointCount(), 3);
    result.bodies[2]->SetEnabled(false);
    EXPECT_EQ(sarnex::stepHazards(read.get()).size(), 1u);
    EXPECT_FALSE(sarnex::guardedStep(read.get(), 1.0f / 60.0f, 8, 3).stepped);
    sarnex::StepGuard guard;
    guard.action = sarnex::StepGuard::Action::kRemove;
    const sarnex::StepResult removed = sarnex::guardedStep(read.get(), 1.0f / 60.0f, 8, 3, guard);
    EXPECT_TRUE(removed.stepped);
    ASSERT_EQ(removed.removed.size(), 1u);
    EXPECT_EQ(removed.removed[0].code, sarnex::Code::kDisabledGear);
    EXPECT_EQ(sarnex::removalLine(removed.removed[0]), "Removed a gear joint: it reaches a disabled body");
    EXPECT_EQ(read->GetJointCount(), 2);
    EXPECT_EQ(guardedSteps(read.get(), 30), 30);
}

// Box2D leaves joints to a disabled body out of its islands; only a gear
// reaches past its own two bodies. Every other joint type on a disabled
// body reads and runs.
TEST(HostileDocuments, EveryOtherJointOnADisabledBodyReadsAndRuns) {
    const char* const types[] = {"revolute", "prismatic", "distance", "pulley", "mouse",
                                 "wheel",    "weld",      "friction", "rope"};
    std::string joints;
    for (const char* type : types) {
        joints += std::string(joints.empty() ? "" : ",") + "{\"type\":\"" + type +
                  "\",\"bodyA\":1,\"bodyB\":2,\"ratio\":1,\"length\":1,\"maxLength\":2,\"maxForce\":10,"
                  "\"frequency\":1,\"lengthA\":1,\"lengthB\":1}";
    }
    const std::string text =
        world("{\"type\":0}," + circleBody(0, 2) + "," + circleBody(1, 2, ",\"active\":false"), joints);
    Sarnex sarnex(false);
    const sarnex::ReadResult result = sarnex.readString(text);
    b2World* read = result.world.get();
    ASSERT_TRUE(read);
    EXPECT_TRUE(result.problems.empty());
    EXPECT_EQ(read->GetJointCount(), 9);
    EXPECT_EQ(guardedSteps(read, 60), 60);
}

// 100,000 bodies laid out as a game would (rows of boxes resting on the
// ground) are far from the pile-up limit and keep running.
TEST(HostileDocuments, AHundredThousandBodiesLaidOutNormallyReadAndRun) {
    b2World built(b2Vec2(0.0f, -10.0f));
    b2BodyDef ground;
    b2Body* floor = built.CreateBody(&ground);
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(-1000.0f, 0.0f), b2Vec2(1000.0f, 0.0f));
    floor->CreateFixture(&edge, 0.0f);
    b2PolygonShape box;
    box.SetAsBox(0.4f, 0.4f);
    for (int i = 0; i < 100000; ++i) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(-999.5f + float(i % 2000), 0.4f + 0.8f * float(i / 2000));
        built.CreateBody(&bd)->CreateFixture(&box, 1.0f);
    }
    Sarnex writer(false);
    const std::string text = writer.writeToString(&built);
    Sarnex sarnex(false);
    const sarnex::ReadResult result = sarnex.readString(text);
    ASSERT_TRUE(result.world);
    EXPECT_EQ(result.count(sarnex::Severity::kError) + result.count(sarnex::Severity::kWarning), 0u);
    EXPECT_EQ(result.world->GetBodyCount(), 100001);
    EXPECT_EQ(guardedSteps(result.world.get(), 2), 2);
}

// ---- special files --------------------------------------------------------

struct PathCase {
    const char* name;
    std::function<std::string(const Scratch&)> make;
    const char* why;
};

const PathCase kPaths[] = {
    {"a folder named like the race track",
     [](const Scratch& s) {
         fs::create_directory(s.path("racetrack.json"));
         return s.path("racetrack.json");
     },
     "is a directory"},
    {"/dev/zero", [](const Scratch&) { return std::string("/dev/zero"); }, "is a device"},
    {"/dev/urandom", [](const Scratch&) { return std::string("/dev/urandom"); }, "is a device"},
    {"a file above the size limit",
     [](const Scratch& s) {
         const std::string p = s.path("large.json");
         writeFile(p, "{}");
         fs::resize_file(p, scenelimits::kMaxFileBytes + 1);
         return p;
     },
     "is larger than the limit of 268435456 bytes (256 MiB)"},
};

TEST(HostilePaths, FoldersDevicesAndLargeFilesAreRefused) {
    for (const PathCase& c : kPaths) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const std::string path = c.make(scratch);
        Sarnex sarnex(false);
        b2World* read = nullptr;
        const std::string said = stdoutOf([&] { read = sarnex.readFromFile(path.c_str()); });
        EXPECT_EQ(read, nullptr);
        EXPECT_EQ(said, "Could not read file " + path + ": " + c.why + "\n");
        const ProcessResult r = run(kTool, {"check", path});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, path + ": error: " + c.why + "\n" + path + ": not read; 1 error\n");
        EXPECT_EQ(r.err, "");
    }
}

// A FIFO gives its text once: a second open would wait for a writer that
// never comes.
TEST(HostilePaths, AFifoIsReadOnce) {
    Scratch scratch;
    const std::string fifo = scratch.path("scene.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = world(circleBody(1, 1));
    auto feed = [&] { std::ofstream(fifo) << text; };
    std::thread writer(feed);
    Sarnex sarnex(false);
    std::unique_ptr<b2World> read(sarnex.readFromFile(fifo.c_str()));
    writer.join();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetBodyCount(), 1);

    std::thread again(feed);
    const ProcessResult r = run(kTool, {"check", fifo});
    again.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, fifo + ": 1 body, 1 fixture, 0 joints, 0 names; ok\n");
}

// A large file is read in stretches on several threads: every byte lands
// where it belongs, from a descriptor's position on too, which is left at
// the end as read() leaves it.
TEST(HostilePaths, ALargeFileIsReadWholeAndInOrder) {
    Scratch scratch;
    const std::string path = scratch.path("large.json");
    std::string bytes(size_t(9) << 20, '\0');
    bytes.resize(bytes.size() + 4099);  // not a whole number of pages
    uint32_t x = 12345;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    writeFile(path, bytes);

    std::string text, why;
    ASSERT_EQ(readSceneText(path.c_str(), &text, &why), sarnex::ReadFailure::kNone) << why;
    EXPECT_TRUE(text == bytes);

    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const off_t skipped = 1000001;
    ASSERT_EQ(::lseek(fd, skipped, SEEK_SET), skipped);
    ASSERT_EQ(readSceneDescriptor(fd, &text, &why), sarnex::ReadFailure::kNone) << why;
    EXPECT_TRUE(text == bytes.substr(size_t(skipped)));
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), off_t(bytes.size()));
    ::close(fd);
}

// Without sanitizers (whose shadow memory needs the address space) the tool
// runs under a small address space limit: a file it cannot hold is "out of
// memory", not "not valid JSON".
TEST(HostilePaths, RunningOutOfMemoryIsReportedAsThat) {
    Scratch scratch;
    const std::string path = scratch.path("big.json");
    writeFile(path, "{}");
    fs::resize_file(path, 200u << 20);
    ProcessOptions small;
    small.addressSpace = rlim_t(160) << 20;
    const ProcessResult r = run(kPlainTool, {"check", path}, small);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, path + ": error: out of memory\n" + path + ": not read; 1 error\n");
    EXPECT_EQ(r.err, "");
}

// ---- writing ----------------------------------------------------------------

const std::string kOld = "old contents, byte for byte\n";

struct WriteCase {
    const char* name;
    // Makes the target and returns the path to write to.
    std::function<std::string(const Scratch&)> make;
    const char* fails;  // part of the message; null when the write succeeds
    // Checks the folder afterwards (the document is `written`).
    std::function<void(const Scratch&, const std::string& written)> verify;
};

void expectDocument(const std::string& path) {
    Sarnex s(false);
    std::unique_ptr<b2World> back;
    stdoutOf([&] { back.reset(s.readFromFile(path.c_str())); });
    ASSERT_TRUE(back) << path;
    EXPECT_EQ(back->GetBodyCount(), 2);
}

const std::string kLongName = std::string(245, 'n') + ".json";  // 250 bytes

const WriteCase kWrites[] = {
    {"a name of 250 bytes", [](const Scratch& s) { return s.path(kLongName); }, nullptr,
     [](const Scratch& s, const std::string&) {
         expectDocument(s.path(kLongName));
         EXPECT_EQ(s.entries(), std::vector<std::string>{kLongName});
     }},
    {"a name of 255 bytes", [](const Scratch& s) { return s.path(std::string(250, 'm') + ".json"); }, nullptr,
     [](const Scratch& s, const std::string&) { expectDocument(s.path(std::string(250, 'm') + ".json")); }},
    {"/dev/null", [](const Scratch&) { return std::string("/dev/null"); }, nullptr,
     [](const Scratch& s, const std::string&) { EXPECT_TRUE(s.entries().empty()); }},
    {"a link to a file",
     [](const Scratch& s) {
         writeFile(s.path("target.json"), kOld);
         fs::create_symlink("target.json", s.path("link.json"));
         return s.path("link.json");
     },
     nullptr,
     [](const Scratch& s, const std::string&) {
         EXPECT_TRUE(fs::is_symlink(s.path("link.json")));
         expectDocument(s.path("target.json"));
         EXPECT_EQ(s.entries(), (std::vector<std::string>{"link.json", "target.json"}));
     }},
    {"a dangling link",
     [](const Scratch& s) {
         fs::create_symlink("made.json", s.path("link.json"));
         return s.path("link.json");
     },
     nullptr,
     [](const Scratch& s, const std::string&) {
         EXPECT_TRUE(fs::is_symlink(s.path("link.json")));
         expectDocument(s.path("made.json"));
     }},
    {"a loop of links",
     [](const Scratch& s) {
         fs::create_symlink("b.json", s.path("a.json"));
         fs::create_symlink("a.json", s.path("b.json"));
         return s.path("a.json");
     },
     "for writing (Too many levels of symbolic links)",
     [](const Scratch& s, const std::string&) {
         EXPECT_TRUE(fs::is_symlink(s.path("a.json")));
         EXPECT_EQ(s.entries(), (std::vector<std::string>{"a.json", "b.json"}));
     }},
    {"a file of mode 0640",
     [](const Scratch& s) {
         writeFile(s.path("kept.json"), kOld);
         ::chmod(s.path("kept.json").c_str(), 0640);
         // Only root may give a file away; then the owner must be kept too.
         if (::geteuid() == 0) {
             EXPECT_EQ(::chown(s.path("kept.json").c_str(), 1234, 1234), 0);
         }
         return s.path("kept.json");
     },
     nullptr,
     [](const Scratch& s, const std::string&) {
         struct stat st;
         ASSERT_EQ(::stat(s.path("kept.json").c_str(), &st), 0);
         EXPECT_EQ(st.st_mode & 07777, 0640u);
         EXPECT_EQ(st.st_uid, ::geteuid() == 0 ? 1234u : ::geteuid());
         EXPECT_EQ(st.st_gid, ::geteuid() == 0 ? 1234u : ::getegid());
         expectDocument(s.path("kept.json"));
     }},
    {"/dev/full", [](const Scratch&) { return std::string("/dev/full"); },
     "Could not write file /dev/full (write: No space left on device)",
     [](const Scratch& s, const std::string&) { EXPECT_TRUE(s.entries().empty()); }},
    // Root may write anywhere; for everyone else the folder takes no
    // temporary file, and the old file stays as it was.
    {"a file in a folder without write permission",
     [](const Scratch& s) {
         fs::create_directory(s.path("locked"));
         writeFile(s.path("locked/old.json"), kOld);
         ::chmod(s.path("locked").c_str(), ::geteuid() == 0 ? 0755 : 0555);
         return s.path("locked/old.json");
     },
     "for writing",
     [](const Scratch& s, const std::string&) {
         EXPECT_EQ(readFile(s.path("locked/old.json")), kOld);
         EXPECT_EQ(std::distance(fs::directory_iterator(s.path("locked")), fs::directory_iterator()), 1);
     }},
};

TEST(HostileWrites, PathsAreWrittenAsTrustedToolsWriteThem) {
    b2World built(b2Vec2(0.0f, -10.0f));
    b2BodyDef bd;
    built.CreateBody(&bd);
    bd.type = b2_dynamicBody;
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    built.CreateBody(&bd)->CreateFixture(&circle, 1.0f);
    Sarnex sarnex(false);
    const std::string document = sarnex.writeToString(&built);

    for (const WriteCase& c : kWrites) {
        for (bool throughTool : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (throughTool ? " (scenetool)" : " (library)"));
            Scratch source;
            const std::string input = source.path("in.json");
            writeFile(input, document);
            Scratch scratch;
            const std::string target = c.make(scratch);
            std::string said;
            int status = 0;
            if (throughTool) {
                const ProcessResult r = run(kTool, {"convert", input, "--hex", "-o", target});
                said = r.err;
                status = r.status;
                EXPECT_EQ(r.out, "");
            } else {
                said = stdoutOf([&] { sarnex.writeToFile(&built, target.c_str()); });
            }
            if (c.fails && std::string(c.name).find("permission") != std::string::npos && ::geteuid() == 0) {
                continue;
            }
            if (c.fails) {
                EXPECT_TRUE(contains(said, c.fails)) << said;
                EXPECT_EQ(status, throughTool ? 1 : 0);
            } else {
                EXPECT_EQ(said, "");
                EXPECT_EQ(status, 0);
            }
            c.verify(scratch, document);
        }
    }
}

TEST(HostileWrites, DevStdoutGetsTheDocument) {
    Scratch scratch;
    const std::string input = scratch.path("in.json");
    writeFile(input, world(circleBody(1, 2)));
    const ProcessResult r = run(kTool, {"convert", input, "--hex", "-o", "/dev/stdout"});
    EXPECT_EQ(r.status, 0) << r.err;
    Sarnex s(false);
    std::unique_ptr<b2World> back(s.readFromString(r.out));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetBodyCount(), 1);
}

// A file size limit stops the write part way, by SIGXFSZ for the process:
// the old file stays whole, a new one is not made, no temporary file stays.
TEST(HostileWrites, AWriteStoppedByTheFileSizeLimitLeavesNothingBehind) {
    b2World built(b2Vec2(0.0f, -10.0f));
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    for (int i = 0; i < 20; ++i) {
        bd.position.Set(float(i), 0.0f);
        built.CreateBody(&bd)->CreateFixture(&circle, 1.0f);
    }
    Sarnex sarnex(false);
    Scratch source;
    const std::string input = source.path("in.json");
    writeFile(input, sarnex.writeToString(&built));
    ProcessOptions small;
    small.fileSize = 512;

    for (bool old : {true, false}) {
        SCOPED_TRACE(old ? "over an old file" : "a new file");
        Scratch scratch;
        const std::string target = scratch.path("out.json");
        if (old) {
            writeFile(target, kOld);
        }
        const char* about = old ? "; the old file is unchanged\n" : "; no file was written\n";
        const ProcessResult r = run(kTool, {"convert", input, "--hex", "-o", target}, small);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "scenetool: Could not write file " + target + " (write: File too large)" + about);
        EXPECT_EQ(scratch.entries(), old ? std::vector<std::string>{"out.json"} : std::vector<std::string>{});
        if (old) {
            EXPECT_EQ(readFile(target), kOld);
        }

        // The library in this process: the limit gives EFBIG, not a signal.
        struct rlimit saved;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct rlimit limit = saved;
        limit.rlim_cur = 512;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        const std::string said = stdoutOf([&] { sarnex.writeToFile(&built, target.c_str()); });
        ::setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(said, "Could not write file " + target + " (write: File too large)" + about);
        EXPECT_EQ(scratch.entries(), old ? std::vector<std::string>{"out.json"} : std::vector<std::string>{});
        if (old) {
            EXPECT_EQ(readFile(target), kOld);
        }
    }
}

// ---- the race scene ---------------------------------------------------------

class TrackFolder {
public:
    TrackFolder() : m_old(fs::current_path()) { fs::current_path(m_scratch.dir()); }
    ~TrackFolder() { fs::current_path(m_old); }

private:
    Scratch m_scratch;
    fs::path m_old;
};

TEST(HostileTrack, AFolderNamedLikeTheTrackLeavesADrivableCar) {
    TrackFolder folder;
    fs::create_directory("racetrack.json");
    SceneRunner runner;
    kovrel_TopdownCarRaceTrack* scene = nullptr;
    const std::string said = stdoutOf([&] { scene = runner.Make<kovrel_TopdownCarRaceTrack>(); });
    EXPECT_EQ(said, "Could not read file racetrack.json: is a directory\n");
    scene->Keyboard('w');
    runner.Frames(60);
    EXPECT_GT(scene->m_car->m_body->GetPosition().y, 10.0f);
}

// A track body that drifts out of the range is removed with a message on
// standard output and on the screen; the scene goes on.
TEST(HostileTrack, ABodyLeavingTheRangeIsRemovedAndTheSceneGoesOn) {
    TrackFolder folder;
    writeFile("racetrack.json", world(circleBody(99990, 0, ",\"linearVelocity\":{\"x\":100,\"y\":0}") + "," +
                                      circleBody(-50, 0)));
    SceneRunner runner;
    kovrel_TopdownCarRaceTrack* scene = nullptr;
    stdoutOf([&] { scene = runner.Make<kovrel_TopdownCarRaceTrack>(); });
    const int bodies = scene->m_world->GetBodyCount();
    const std::string said = stdoutOf([&] { runner.Frames(20); });
    EXPECT_EQ(said.rfind("Removed the body at (99999.", 0), 0u) << said;
    EXPECT_TRUE(contains(said, "outside the range of +-100000 m\n")) << said;
    EXPECT_EQ(scene->m_world->GetBodyCount(), bodies - 1);
    EXPECT_TRUE(runner.recorder.HasLine(said.substr(0, said.size() - 1)));
    scene->Keyboard('w');
    runner.Frames(60);
    EXPECT_GT(scene->m_car->m_body->GetPosition().y, 10.0f);
}

// Any file opened in the window: the same removal, listed with the file's
// problems.
TEST(HostileTrack, TheFileSceneRemovesABodyLeavingTheRange) {
    Scratch scratch;
    const std::string file = scratch.path("level.json");
    writeFile(file, world(circleBody(99990, 0, ",\"linearVelocity\":{\"x\":100,\"y\":0},\"gravityScale\":0") +
                          "," + circleBody(0, 0)));
    SceneRunner runner;
    kovrel_SceneFile* scene = nullptr;
    stdoutOf([&] { scene = static_cast<kovrel_SceneFile*>(kovrel_SceneFile::Open(file.c_str())); });
    runner.Set(scene);
    ASSERT_TRUE(scene->Read());
    const int bodies = scene->m_world->GetBodyCount();
    const std::string said = stdoutOf([&] { runner.Frames(20); });
    EXPECT_EQ(said.rfind("Removed the body at (99999.98, 0): it reaches (100000.5, 0.5)", 0), 0u) << said;
    EXPECT_EQ(scene->m_world->GetBodyCount(), bodies - 1);
    ASSERT_EQ(scene->Problems().size(), 1u);
    EXPECT_TRUE(runner.recorder.HasLine(scene->Problems()[0]));
}

}  // namespace

// What a read, a write and a guarded step give back: the kind of failure,
// every problem with its severity, code, path, line and column, the classic
// messages made from the result, the warnings of legal but surprising
// content, and what the guard refused or took out.
#include <gtest/gtest.h>

#include <box2d/box2d.h>
#include <json/json.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "scenefile/Sarnex.h"
#include "scenefile/Step.h"
#include "scenes/TestEntries.h"
#include "tests/EveryKindWorld.h"
#include "tests/TestSupport.h"
#include "tests/test_scenefile_support.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

namespace fs = std::filesystem;

// One line per problem: "severity code path: message".
std::vector<std::string> described(const sarnex::ReadResult& r) {
    std::vector<std::string> lines;
    for (const sarnex::Problem& p : r.problems) {
        lines.push_back(std::string(sarnex::severityName(p.severity)) + " " + sarnex::codeName(p.code) + " " +
                        (p.path.empty() ? "" : p.path + ": ") + p.message);
    }
    return lines;
}

std::vector<std::string> codesOf(const sarnex::ReadResult& r, sarnex::Severity severity) {
    std::vector<std::string> codes;
    for (const sarnex::Problem& p : r.problems) {
        if (p.severity == severity) {
            codes.push_back(std::string(sarnex::codeName(p.code)) + " " + p.path);
        }
    }
    return codes;
}

}  // namespace

// ---- reading ---------------------------------------------------------------

// Each way a read can fail has its kind and its code, and readFromFile
// prints the result's classic message and nothing else.
TEST(ReadResults, EveryFailureHasItsKindCodeAndClassicMessage) {
    Scratch scratch;
    fs::create_directory(scratch.path("folder.json"));
    ASSERT_EQ(::mkfifo(scratch.path("pipe.json").c_str(), 0600), 0);
    std::ofstream(scratch.path("broken.json")) << "{\n  \"body\": [ {\"type\": 2 \n}\n";
    std::ofstream(scratch.path("deep.json")) << std::string(1001, '[') + std::string(1001, ']');
    const struct {
        std::string file;
        Sarnex::Files files;
        sarnex::ReadFailure failure;
        const char* problem;  // "code: message"
        std::string printed;
    } cases[] = {
        {scratch.path("missing.json"), Sarnex::Files::kAny, sarnex::ReadFailure::kCannotOpen,
         "cannot-open: No such file or directory",
         "Could not open file " + scratch.path("missing.json") + " for reading\n"},
        {scratch.path("folder.json"), Sarnex::Files::kAny, sarnex::ReadFailure::kNotAFile,
         "not-a-file: is a directory",
         "Could not read file " + scratch.path("folder.json") + ": is a directory\n"},
        // Asked for regular files only, a FIFO is refused at once instead of
        // waiting for its writer.
        {scratch.path("pipe.json"), Sarnex::Files::kRegularOnly, sarnex::ReadFailure::kNotAFile,
         "not-a-file: is not a regular file",
         "Could not read file " + scratch.path("pipe.json") + ": is not a regular file\n"},
        {scratch.path("broken.json"), Sarnex::Files::kAny, sarnex::ReadFailure::kNotJson,
         "json-syntax: Missing ',' or ']' in array declaration",
         "Failed to parse " + scratch.path("broken.json") +
             "\n* Line 4, Column 1\n  Missing ',' or ']' in array declaration\n"},
        {scratch.path("deep.json"), Sarnex::Files::kAny, sarnex::ReadFailure::kTooDeep,
         "too-deep: nested deeper than 1000 levels, the limit of the JSON reader",
         "Failed to parse " + scratch.path("deep.json") +
             "\n* Line 1, Column 1001\n  nested deeper than 1000 levels, the limit of the JSON reader\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Sarnex sarnex(false);
        const sarnex::ReadResult r = sarnex.readFile(c.file.c_str(), c.files);
        EXPECT_EQ(r.world, nullptr);
        EXPECT_EQ(r.failure, c.failure);
        ASSERT_EQ(r.problems.size(), 1u);
        EXPECT_EQ(r.problems[0].severity, sarnex::Severity::kError);
        EXPECT_EQ(std::string(sarnex::codeName(r.problems[0].code)) + ": " + r.problems[0].message,
                  c.problem);
        EXPECT_EQ(sarnex::messageText(r, c.file.c_str()), c.printed);
        if (c.files == Sarnex::Files::kAny) {
            b2World* world = reinterpret_cast<b2World*>(1);
            EXPECT_EQ(stdoutOf([&] { world = sarnex.readFromFile(c.file.c_str()); }), c.printed);
            EXPECT_EQ(world, nullptr);
        }
    }
}

// Every problem stands where its value does in the text, in the order of
// the text; columns count bytes from 1 on the line, after a byte order
// mark, whatever ends the lines.
TEST(ReadResults, ProblemsStandAtTheLineAndColumnOfTheirValue) {
    const std::string lines[] = {
        "{",
        "   \"autoClearForces\" : true,",
        "   \"joint\" : [ { \"type\" : \"hinge\", \"bodyA\" : 0, \"bodyB\" : 1 } ],",
        "   \"body\" : [",
        "      { \"type\" : 0 },",
        "      { \"type\" : 2, \"massData-mass\" : 1,",
        "        \"angle\" : \"zz\" },",
        "      { \"type\" : 2, \"massData-mass\" : 1, \"fixture\" : [ { \"circle\" : { \"radius\" : -1 } } ] "
        "}",
        "   ]",
        "}",
    };
    for (const char* ending : {"\n", "\r\n", "\r"}) {
        for (const bool mark : {false, true}) {
            SCOPED_TRACE(std::string(mark ? "with" : "without") + " a byte order mark, line end " +
                         (ending[0] == '\r' ? (ending[1] ? "CR LF" : "CR") : "LF"));
            std::string text = mark ? "\xEF\xBB\xBF" : "";
            for (const std::string& line : lines) {
                text += line + ending;
            }
            Sarnex sarnex(false);
            const sarnex::ReadResult r = sarnex.readString(text);
            ASSERT_TRUE(r.world);
            EXPECT_EQ(described(r),
                      (std::vector<std::string>{
                          "error unknown-joint-type joint[0]: \"type\" \"hinge\" is not a joint type",
                          "error bad-hex body[1]: \"angle\" is not an eight-digit hex string (\"zz\")",
                          "error negative body[2].fixture[0]: \"circle\": \"radius\" is negative",
                      }));
            ASSERT_EQ(r.problems.size(), 3u);
            const int places[3][2] = {{3, 27}, {7, 19}, {8, 82}};
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(r.problems[size_t(i)].line, places[i][0]) << i;
                EXPECT_EQ(r.problems[size_t(i)].column, places[i][1]) << i;
            }
            // The offset counts from the first byte, the mark included.
            const std::ptrdiff_t angle = std::ptrdiff_t(text.find("\"zz\""));
            EXPECT_EQ(r.problems[1].offset, angle);
        }
    }
}

// jsoncpp's formatted error messages are made again from the result, to
// the byte: readFromString prints what it always printed.
TEST(ReadResults, SyntaxErrorsPrintAsTheParserFormatsThem) {
    const char* const texts[] = {
        "",
        "{",
        "{\"a\" 1}",
        "{\"a\": 1 \"b\": 2}",
        "[1,2",
        "{\"body\": [}",
        "{\n  \"body\": [\n    {\"type\": 2,,}\n  ]\n}",
        "{\"x\": \"\\ud800x\"}",
        "{\"x\": \"\\uzz\"}",
        "\r\n{\r\n\"a\": nul}",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Json::Reader reader;
        Json::Value root;
        const std::string document = text;
        ASSERT_FALSE(reader.parse(document.data(), document.data() + document.size(), root, true));
        Sarnex sarnex(false);
        const sarnex::ReadResult r = sarnex.readString(document);
        EXPECT_EQ(r.failure, sarnex::ReadFailure::kNotJson);
        EXPECT_EQ(sarnex::messageText(r, nullptr),
                  "Failed to parse string\n" + reader.getFormattedErrorMessages());
        EXPECT_EQ(stdoutOf([&] { delete sarnex.readFromString(document); }),
                  "Failed to parse string\n" + reader.getFormattedErrorMessages());
        for (const sarnex::Problem& p : r.problems) {
            EXPECT_GT(p.line, 0);
            EXPECT_GT(p.column, 0);
        }
    }
}

// A document that reads prints the classic notes and a line for each other
// problem, made from the result; the quiet cases of the format stay quiet.
TEST(ReadResults, TheClassicMessagesOfADocumentThatReads) {
    const std::string text =
        "{\"warmStarting\": true, \"body\": [{\"type\": 7}, {}],\n"
        " \"joint\": [{\"type\": \"hinge\", \"bodyA\": 0, \"bodyB\": 1}, {\"type\": \"weld\", \"bodyA\": 0, "
        "\"bodyB\": 5}]}";
    Sarnex sarnex(false);
    const sarnex::ReadResult r = sarnex.readString(text);
    ASSERT_TRUE(r.world);
    EXPECT_EQ(codesOf(r, sarnex::Severity::kNote),
              (std::vector<std::string>{"no-auto-clear-forces ", "warm-starting "}));
    EXPECT_EQ(codesOf(r, sarnex::Severity::kError),
              (std::vector<std::string>{"bad-value body[0]", "unknown-joint-type joint[0]",
                                        "missing-body joint[1]"}));
    const std::string printed =
        "Note: world is not set to auto clear forces.\n"
        "Note: world is set to use warm starting.\n"
        "Recreated behaviour may differ from original.\n"
        "1:42: error: body[0]: \"type\" is 7, not 0, 1 or 2\n";
    EXPECT_EQ(sarnex::messageText(r, nullptr), printed);
    EXPECT_EQ(stdoutOf([&] { delete sarnex.readFromString(text); }), printed);
    EXPECT_EQ(
        stdoutOf([&] { delete sarnex.j2b2World(Json::Value(Json::objectValue)); }),
        "Note: world is not set to auto clear forces.\nRecreated behaviour may differ from original.\n");
}

// The result tells how the document wrote its floats, for a program that
// writes it again the same way; a gear's ratio is a real number in both
// writer modes and says nothing.
TEST(ReadResults, TheFloatStyleOfTheDocument) {
    Sarnex names(false);
    std::unique_ptr<b2World> world(buildEveryKindWorld(names));
    for (bool decimal : {false, true}) {
        Sarnex writer(decimal);
        std::string text;
        ASSERT_TRUE(writer.writeString(world.get(), &text).ok());
        Sarnex reader(false);
        EXPECT_EQ(reader.readString(text).floats,
                  decimal ? sarnex::FloatStyle::kDecimal : sarnex::FloatStyle::kHex);
    }
    Sarnex reader(false);
    EXPECT_EQ(reader.readString("{}").floats, sarnex::FloatStyle::kNone);
    EXPECT_EQ(reader.readString(R"({"gravity": {"x": 0, "y": -10}, "body": [{"angle": 1}]})").floats,
              sarnex::FloatStyle::kNone);
    EXPECT_EQ(reader.readString(R"({"gravity": {"x": 0.5, "y": "C1200000"}})").floats,
              sarnex::FloatStyle::kMixed);
}

// The result lists the bodies and joints in document order, which Box2D's
// lists do not keep.
TEST(ReadResults, BodiesAndJointsInDocumentOrder) {
    Sarnex sarnex(false);
    const sarnex::ReadResult r = sarnex.readString(R"({"body": [{"name": "a"}, {"type": 9}, {"name": "c"}],
        "joint": [{"type": "gear"}, {"type": "weld", "bodyA": 0, "bodyB": 2, "name": "w"}]})");
    ASSERT_EQ(r.bodies.size(), 3u);
    EXPECT_EQ(r.bodies[0], sarnex.getBodyByName("a"));
    EXPECT_EQ(r.bodies[1], nullptr);
    EXPECT_EQ(r.bodies[2], sarnex.getBodyByName("c"));
    // Gear joints come after all others.
    ASSERT_EQ(r.joints.size(), 2u);
    EXPECT_EQ(r.joints[0], sarnex.getJointByName("w"));
    EXPECT_EQ(r.joints[1], nullptr);
}

// ---- warnings ----------------------------------------------------------------

// Legal, but rarely what the author of a hand-written file meant: the world
// is read whole, and the read has no error.
TEST(ReadWarnings, LegalButSurprisingContent) {
    const std::string ground =
        R"({"type": 0, "fixture": [{"edge": {"vertex1": {"x": -10, "y": 0}, "vertex2": {"x": 10, "y": 0}}}]})";
    const std::string box =
        R"("fixture": [{"density": 1, "polygon": {"vertices": {"x": [-0.5, 0.5, 0.5, -0.5],
                                                                            "y": [-0.5, -0.5, 0.5, 0.5]}}}])";
    const std::string mass = R"("massData-mass": 1, "massData-I": 0.2, )";
    const struct {
        const char* what;
        std::string world;  // the root's members after gravity
        std::vector<std::string> warnings;
    } cases[] = {
        {"a dynamic body without mass data",
         R"("body": [{"type": 2, "awake": true, )" + box + "}]",
         {"no-mass-data body[0]"}},
        {"a dynamic body asleep in the air",
         R"("body": [)" + ground + R"(, {"type": 2, "position": {"x": 0, "y": 5}, )" + mass + box + "}]",
         {"asleep-in-the-air body[1]"}},
        {"asleep on the ground",
         R"("body": [)" + ground + R"(, {"type": 2, "position": {"x": 0, "y": 0.5}, )" + mass + box + "}]",
         {}},
        {"asleep on a body on the ground",
         R"("body": [)" + ground + R"(, {"type": 2, "position": {"x": 0, "y": 0.5}, )" + mass + box +
             R"(}, {"type": 2, "position": {"x": 0.2, "y": 1.5}, )" + mass + box + "}]",
         {}},
        {"asleep in the air on a joint",
         R"("body": [)" + ground + R"(, {"type": 2, "position": {"x": 0, "y": 5}, )" + mass + box +
             R"(}], "joint": [{"type": "revolute", "bodyA": 0, "bodyB": 1, "anchorA": {"x": 0, "y": 6}}])",
         {}},
        {"asleep in the air above a sensor",
         R"("body": [{"type": 0, "fixture": [{"sensor": true, "circle": {"radius": 3}}]},
                     {"type": 2, "position": {"x": 0, "y": 2}, )" +
             mass + box + "}]",
         {"asleep-in-the-air body[1]"}},
        {"asleep in the air, its filter passing through the ground",
         R"("body": [)" + ground + R"(, {"type": 2, "position": {"x": 0, "y": 0.5}, )" + mass +
             R"("fixture": [{"density": 1, "filter-maskBits": 0, "circle": {"radius": 0.5}}]}])",
         {"asleep-in-the-air body[1]"}},
        {"a joint between two static bodies",
         R"("body": [{"type": 0}, {"type": 0, "position": {"x": 1, "y": 0}}],
            "joint": [{"type": "weld", "bodyA": 0, "bodyB": 1}])",
         {"static-joint joint[0]"}},
        {"fixtures all of density 0",
         R"("body": [{"type": 2, "awake": true, )" + mass +
             R"("fixture": [{"circle": {"radius": 1}}, {"circle": {"radius": 2}}]}])",
         {"zero-density body[0]"}},
        {"one fixture with a density",
         R"("body": [{"type": 2, "awake": true, )" + mass +
             R"("fixture": [{"circle": {"radius": 1}}, {"density": 0.5, "circle": {"radius": 2}}]}])",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sarnex sarnex(false);
        const sarnex::ReadResult r =
            sarnex.readString(R"({"autoClearForces": true, "gravity": {"x": 0, "y": -10}, )" + c.world + "}");
        ASSERT_TRUE(r.world);
        EXPECT_EQ(r.count(sarnex::Severity::kError), 0u);
        EXPECT_EQ(codesOf(r, sarnex::Severity::kWarning), c.warnings);
        EXPECT_TRUE(r.ok());
    }
    // Without gravity a sleeping body stays where it is anyway.
    Sarnex sarnex(false);
    EXPECT_TRUE(sarnex.readString(R"({"autoClearForces": true, "body": [{"type": 2, )" + mass + box + "}]}")
                    .problems.empty());
}

// What the writer writes of the ten scenes' worlds, as their constructors
// build them and after ten seconds in which bodies come to rest and fall
// asleep, and of the race track, raises no warning.
TEST(ReadWarnings, NoneForWhatTheWriterWritesOfTheScenes) {
    ScratchFolder folder(ScratchFolder::kWithTrack);
    for (int row = 0; g_testEntries[row].factory; ++row) {
        SCOPED_TRACE(g_testEntries[row].name);
        SceneRunner runner;
        testing::internal::CaptureStdout();
        runner.Set(g_testEntries[row].factory());
        testing::internal::GetCapturedStdout();
        for (int frames : {0, 600}) {
            runner.Frames(frames);
            EXPECT_EQ(runner.Scene()->m_steps, frames);
            for (bool decimal : {false, true}) {
                Sarnex writer(decimal);
                std::string text;
                ASSERT_TRUE(writer.writeString(runner.Scene()->m_world, &text).ok());
                Sarnex reader(false);
                const sarnex::ReadResult r = reader.readString(text);
                ASSERT_TRUE(r.world);
                for (const sarnex::Problem& p : r.problems) {
                    EXPECT_EQ(p.severity, sarnex::Severity::kNote)
                        << "after " << frames << " frames: " << sarnex::formatProblem("", p);
                }
            }
        }
    }
    Sarnex reader(false);
    const sarnex::ReadResult track = reader.readFile(sourcePath("data/racetrack.json").c_str());
    ASSERT_TRUE(track.world);
    for (const sarnex::Problem& p : track.problems) {
        EXPECT_EQ(p.severity, sarnex::Severity::kNote) << sarnex::formatProblem("racetrack.json", p);
    }
}

// ---- writing -----------------------------------------------------------------

TEST(WriteResults, WhatWasWrittenAndWhy) {
    Sarnex sarnex(false);
    std::string text = "old";
    EXPECT_FALSE(sarnex.writeString(nullptr, &text).written);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(sarnex.writeFile(nullptr, "x.json").written);

    Scratch scratch;
    b2World world(b2Vec2(0.0f, -10.0f));
    b2BodyDef bd;
    world.CreateBody(&bd);
    const std::string file = scratch.path("world.json");
    EXPECT_EQ(stdoutOf([&] { EXPECT_TRUE(sarnex.writeFile(&world, file.c_str()).ok()); }), "");
    // A file with another name: written, and a note says the other name
    // keeps the old text.
    fs::create_hard_link(file, scratch.path("other.json"));
    const sarnex::WriteResult linked = sarnex.writeFile(&world, file.c_str());
    EXPECT_TRUE(linked.ok());
    ASSERT_EQ(linked.problems.size(), 1u);
    EXPECT_EQ(linked.problems[0].severity, sarnex::Severity::kNote);
    EXPECT_EQ(linked.problems[0].code, sarnex::Code::kHardLinksKeepOldText);
    // writeToFile prints that line, as it always did.
    fs::create_hard_link(file, scratch.path("third.json"));
    EXPECT_EQ(stdoutOf([&] { sarnex.writeToFile(&world, file.c_str()); }), sarnex::messageText(linked));
    // A joint of a type the format has no word for: written without it,
    // not ok.
    bd.type = b2_dynamicBody;
    b2Body* ground = world.GetBodyList();
    b2Body* moved = world.CreateBody(&bd);
    b2MotorJointDef motor;
    motor.Initialize(ground, moved);
    scenefile_test::DisguisedJoint unknown(world.CreateJoint(&motor));
    const sarnex::WriteResult left = sarnex.writeFile(&world, file.c_str());
    EXPECT_TRUE(left.written);
    EXPECT_FALSE(left.ok());
    ASSERT_EQ(left.problems.size(), 1u);
    EXPECT_EQ(left.problems[0].code, sarnex::Code::kUnwritableJoint);
}

// ---- the guarded step ------------------------------------------------------------

namespace {

// A world of two falling balls, one 10 m inside the edge of the range and
// flying out of it at 100 m/s.
std::unique_ptr<b2World> leavingWorld(b2Body** leaving, b2Body** staying) {
    std::unique_ptr<b2World> world(new b2World(b2Vec2(0.0f, 0.0f)));
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    bd.position.Set(99990.0f, 0.0f);
    bd.linearVelocity.Set(100.0f, 0.0f);
    *leaving = world->CreateBody(&bd);
    (*leaving)->CreateFixture(&circle, 1.0f);
    bd.position.Set(0.0f, 0.0f);
    bd.linearVelocity.Set(0.0f, 1.0f);
    *staying = world->CreateBody(&bd);
    (*staying)->CreateFixture(&circle, 1.0f);
    return world;
}

}  // namespace

TEST(GuardedStep, RefusesTheStepThatWouldBreak) {
    b2Body* leaving = nullptr;
    b2Body* staying = nullptr;
    std::unique_ptr<b2World> world = leavingWorld(&leaving, &staying);
    int steps = 0;
    sarnex::StepResult r;
    for (; steps < 100; ++steps) {
        r = sarnex::guardedStep(world.get(), 1.0f / 60.0f, 8, 3);
        if (!r.stepped) {
            break;
        }
    }
    // Its box leaves the range after the sixth step.
    EXPECT_EQ(steps, 6);
    ASSERT_EQ(r.refused.size(), 1u);
    EXPECT_EQ(r.refused[0].code, sarnex::Code::kOutOfRange);
    EXPECT_EQ(r.refused[0].body, leaving);
    EXPECT_EQ(r.refused[0].message,
              "the body at (99999.98, 0) reaches (100000.5, 0.5), outside the range of +-100000 m");
    EXPECT_TRUE(r.removed.empty());
    EXPECT_EQ(world->GetBodyCount(), 2);
    const b2Vec2 at = staying->GetPosition();
    EXPECT_FALSE(sarnex::guardedStep(world.get(), 1.0f / 60.0f, 8, 3).stepped);
    EXPECT_EQ(staying->GetPosition(), at);
}

TEST(GuardedStep, RemovesWhatWouldBreakOrLeavesItToItsOwner) {
    for (const char* owner : {"none", "moves it back", "does nothing"}) {
        SCOPED_TRACE(owner);
        b2Body* leaving = nullptr;
        b2Body* staying = nullptr;
        std::unique_ptr<b2World> world = leavingWorld(&leaving, &staying);
        sarnex::StepGuard guard;
        guard.action = sarnex::StepGuard::Action::kRemove;
        int asked = 0;
        if (owner != std::string("none")) {
            guard.ownBody = [&](const sarnex::Hazard& h) {
                ++asked;
                if (owner == std::string("moves it back")) {
                    h.body->SetTransform(b2Vec2(0.0f, 5.0f), 0.0f);
                }
                return true;
            };
        }
        sarnex::StepResult r;
        for (int i = 0; i < 7; ++i) {
            r = sarnex::guardedStep(world.get(), 1.0f / 60.0f, 8, 3, guard);
        }
        if (owner == std::string("none")) {
            EXPECT_TRUE(r.stepped);
            ASSERT_EQ(r.removed.size(), 1u);
            EXPECT_EQ(sarnex::removalLine(r.removed[0]),
                      "Removed the body at (99999.98, 0): it reaches (100000.5, 0.5), outside the range of "
                      "+-100000 m");
            EXPECT_EQ(world->GetBodyCount(), 1);
            EXPECT_EQ(world->GetBodyList(), staying);
        } else if (owner == std::string("moves it back")) {
            EXPECT_TRUE(r.stepped);
            EXPECT_EQ(asked, 1);
            ASSERT_EQ(r.ownedByCaller.size(), 1u);
            EXPECT_EQ(r.ownedByCaller[0].body, leaving);
            EXPECT_EQ(world->GetBodyCount(), 2);
        } else {
            // What the owner did not put right keeps the step from running.
            EXPECT_FALSE(r.stepped);
            ASSERT_EQ(r.refused.size(), 1u);
            EXPECT_EQ(r.refused[0].body, leaving);
            EXPECT_EQ(world->GetBodyCount(), 2);
        }
    }
}

// A step that overflows a body's state says so; the next one refuses it.
TEST(GuardedStep, AStateThatOverflowsIsToldAfterTheStep) {
    b2World world(b2Vec2(0.0f, -10.0f));
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.gravityScale = 3e38f;
    b2Body* body = world.CreateBody(&bd);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    body->CreateFixture(&circle, 1.0f);
    const sarnex::StepResult first = sarnex::guardedStep(&world, 1.0f / 60.0f, 8, 3);
    EXPECT_TRUE(first.stepped);
    ASSERT_EQ(first.after.size(), 1u);
    EXPECT_EQ(first.after[0].code, sarnex::Code::kNotFinite);
    EXPECT_EQ(first.after[0].body, body);
    const sarnex::StepResult second = sarnex::guardedStep(&world, 1.0f / 60.0f, 8, 3);
    EXPECT_FALSE(second.stepped);
    ASSERT_EQ(second.refused.size(), 1u);
    EXPECT_EQ(second.refused[0].message, "a body whose state is not finite");
}

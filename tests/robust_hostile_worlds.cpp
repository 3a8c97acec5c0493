// Worlds from scene files that turn hostile while they run, a user who grabs
// what no mouse can pull, and documents whose text hides what their tree
// shows: through the library, the window's file scene and scenetool as a
// process, all built with AddressSanitizer and UndefinedBehaviorSanitizer.
// Each case at the smallest size that shows it.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"
#include "b2compat/B2Compat.h"
#include "framework/Grab.h"
#include "scenefile/PairEstimate.h"
#include "scenefile/Sarnex.h"
#include "scenefile/SceneLimits.h"
#include "scenefile/Step.h"
#include "scenes/kovrel_SceneFile.h"

namespace {

namespace fs = std::filesystem;

const char* const kTool = SCENETOOL_SAN_PATH;
const float kTimeStep = 1.0f / 60.0f;

ProcessResult run(const std::vector<std::string>& args) {
    return runProcess(kTool, args);
}

std::string textOf(b2World* world) {
    Sarnex writer(false);
    return writer.writeToString(world);
}

std::unique_ptr<b2World> readWorld(const std::string& text) {
    Sarnex reader(false);
    return reader.readString(text).world;
}

// A file world in the window's file scene, its messages kept from the test's
// output.
kovrel_SceneFile* openScene(SceneRunner* runner, const std::string& file) {
    kovrel_SceneFile* scene = nullptr;
    stdoutOf([&] { scene = static_cast<kovrel_SceneFile*>(kovrel_SceneFile::Open(file.c_str())); });
    runner->Set(scene);
    return scene;
}

// ---- a pile-up that forms while stepping ----------------------------------

const char* const kPairsLine =
    "more than 1000000 pairs of fixture boxes would overlap in the step (a pile-up Box2D cannot step)";

// 1,600 circles of radius 0.5 on a grid 2.5 m apart that all reach the
// origin after two seconds (step 120): 1.28 million pairs of boxes there,
// just past the limit, and no contact among them.
std::string meetingCircles(b2BodyType type) {
    b2World world(b2Vec2(0.0f, type == b2_dynamicBody ? 0.0f : -10.0f));
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2FixtureDef fd;
    fd.shape = &circle;
    fd.density = 1.0f;
    // Dynamic circles that filter each other out make no contacts either.
    fd.filter.maskBits = 0;
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 40; ++j) {
            b2BodyDef bd;
            bd.type = type;
            bd.position.Set(2.5f * float(i - 20) + 1.25f, 2.5f * float(j - 20) + 1.25f);
            bd.linearVelocity = -0.5f * bd.position;
            bd.awake = true;
            world.CreateBody(&bd)->CreateFixture(&fd);
        }
    }
    return textOf(&world);
}

struct PileUp {
    const char* name;
    b2BodyType type;
};

const PileUp kPileUps[] = {{"kinematic circles", b2_kinematicBody},
                           {"dynamic circles with mask bits 0", b2_dynamicBody}};

// Box2D would pair all 1,600 boxes in the steps around the meeting; the
// guard refuses the step before: the library says why, and simulate stops
// and writes nothing.
TEST(HostileWorlds, APileUpOfBoxesThatMakeNoContactsStopsSimulate) {
    for (const PileUp& c : kPileUps) {
        SCOPED_TRACE(c.name);
        const std::string text = meetingCircles(c.type);
        std::unique_ptr<b2World> world = readWorld(text);
        ASSERT_TRUE(world);
        int steps = 0;
        sarnex::StepResult r;
        while (steps < 125 && (r = sarnex::guardedStep(world.get(), kTimeStep, 8, 3)).stepped) {
            ++steps;
        }
        EXPECT_GT(steps, 90);
        EXPECT_LT(steps, 120);
        EXPECT_EQ(world->GetContactCount(), 0);
        ASSERT_EQ(r.refused.size(), 1u);
        EXPECT_EQ(r.refused[0].code, sarnex::Code::kTooCrowded);
        EXPECT_EQ(r.refused[0].message, kPairsLine);

        Scratch scratch;
        const std::string file = scratch.path("crowd.json");
        const std::string out = scratch.path("out.json");
        writeFile(file, text);
        writeFile(out, "old output\n");
        const ProcessResult o = run({"simulate", file, "--steps", "125", "-o", out});
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(contains(o.err, "crowd.json: before step " + std::to_string(steps + 1) + ": " +
                                        kPairsLine + "; nothing written"))
            << o.err;
        EXPECT_EQ(readFile(out), "old output\n");
    }
}

// In the window the scene goes on: bodies of the pile-up are taken out,
// one line a step for all of them, until the rest are within the limit, and
// every frame steps.
TEST(HostileWorlds, TheWindowThinsOutAPileUpAndGoesOn) {
    Scratch scratch;
    const std::string file = scratch.path("crowd.json");
    writeFile(file, meetingCircles(b2_kinematicBody));
    SceneRunner runner;
    kovrel_SceneFile* scene = openScene(&runner, file);
    ASSERT_TRUE(scene->Read());
    const std::string said = stdoutOf([&] { runner.Frames(125); });
    EXPECT_EQ(scene->m_steps, 125);
    const int left = scene->m_world->GetBodyCount();
    EXPECT_GT(left, 1000);
    EXPECT_LT(left, 1601);
    std::istringstream lines(said);
    int removed = 0;
    int steps = 0;
    for (std::string line; std::getline(lines, line);) {
        int n = 1;
        if (line.compare(0, 14, "Removed a body") != 0) {
            ASSERT_EQ(std::sscanf(line.c_str(), "Removed %d bodies", &n), 1) << line;
        }
        EXPECT_EQ(line.substr(line.find(" in a pile-up")),
                  " in a pile-up of more than 1000000 pairs of fixture boxes");
        removed += n;
        ++steps;
    }
    // A few steps thin it out, a line each.
    EXPECT_LT(steps, 20);
    // The origin body of the file's world is not among the circles.
    EXPECT_EQ(removed + left, 1600 + 1);
    EXPECT_TRUE(everyBodyFinite(scene->m_world));
    EXPECT_TRUE(scenefile::PairEstimate(scene->m_world, kTimeStep).within(scenelimits::kMaxOverlappingPairs));
}

// ---- grabbing what no mouse can pull --------------------------------------

// A box resting on the static ground of a file world, with the extra keys.
std::string boxOnGround(const std::string& extra) {
    return "{\"autoClearForces\":true,\"gravity\":{\"x\":0,\"y\":-10},\"body\":["
           "{\"type\":0,\"fixture\":[{\"friction\":0.6,\"edge\":{\"vertex1\":{\"x\":-40,\"y\":0},"
           "\"vertex2\":{\"x\":40,\"y\":0}}}]},"
           "{\"type\":2,\"position\":{\"x\":0,\"y\":0.5},\"fixture\":[{\"density\":1,\"friction\":0.6,"
           "\"polygon\":{\"vertices\":{\"x\":[0.5,0.5,-0.5,-0.5],\"y\":[-0.5,0.5,0.5,-0.5]}}}]" +
           extra + "}]}";
}

struct Grab {
    const char* name;
    std::string extra;
};

const Grab kGrabs[] = {
    // 1000 times the mass is beyond the float range, and so is the
    // stiffness of a 5 Hz spring.
    {"mass 1e36", ",\"awake\":true,\"massData-mass\":1e36,\"massData-I\":1e36"},
    // Held off its centre, the joint's matrix has a determinant whose two
    // products both overflow.
    {"inertia 1e-30", ",\"awake\":true,\"massData-mass\":1,\"massData-I\":1e-30"},
    // Asleep with the velocity the file gave it: the grab wakes it.
    {"asleep at 1e30 m/s",
     ",\"awake\":false,\"linearVelocity\":{\"x\":1e30,\"y\":0},\"massData-mass\":1,\"massData-I\":0.2"},
};

// The mouse pressed on the box and dragged around it and far off (as far as
// the view reaches zoomed out): no state becomes not finite, the guard
// removes nothing, the ground stays where it was.
TEST(HostileWorlds, NoGrabMakesAStateNotFinite) {
    for (const Grab& c : kGrabs) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const std::string file = scratch.path("heavy.json");
        writeFile(file, boxOnGround(c.extra));
        SceneRunner runner;
        kovrel_SceneFile* scene = openScene(&runner, file);
        ASSERT_TRUE(scene->Read());
        const int bodies = scene->m_world->GetBodyCount();
        std::string said;
        for (int round = 0; round < 3; ++round) {
            said += stdoutOf([&] {
                scene->MouseDown(b2Vec2(0.3f, 0.8f));
                for (int i = 0; i < 40; ++i) {
                    const float reach = i % 10 == 9 ? 2000.0f : 3.0f;
                    scene->MouseMove(
                        b2Vec2(reach * std::sin(0.7f * float(i)), reach * std::cos(0.3f * float(i))));
                    runner.Frame();
                }
                scene->MouseUp(b2Vec2(0.0f, 0.0f));
                runner.Frames(5);
            });
        }
        EXPECT_EQ(said, "");
        EXPECT_EQ(scene->m_world->GetBodyCount(), bodies);
        EXPECT_TRUE(everyBodyFinite(scene->m_world));
    }
}

// An ordinary body gets the grab it always had: 1000 times its mass, a
// 5 Hz spring with damping ratio 0.7, held where it was pressed.
TEST(HostileWorlds, AnOrdinaryBodyIsGrabbedAsBefore) {
    b2World world(b2Vec2(0.0f, -10.0f));
    b2BodyDef gd;
    b2Body* ground = world.CreateBody(&gd);
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    b2Body* body = world.CreateBody(&bd);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 2.0f);
    body->CreateFixture(&box, 3.0f);
    b2MouseJointDef classic;
    classic.bodyA = ground;
    classic.bodyB = body;
    classic.target = b2Vec2(0.2f, 1.5f);
    classic.maxForce = 1000.0f * body->GetMass();
    setMouseJointSpring(classic, 5.0f, 0.7f);
    const b2MouseJointDef grab = grabJointDef(ground, body, b2Vec2(0.2f, 1.5f));
    EXPECT_EQ(grab.target, classic.target);
    EXPECT_EQ(grab.maxForce, classic.maxForce);
    EXPECT_EQ(grab.stiffness, classic.stiffness);
    EXPECT_EQ(grab.damping, classic.damping);
}

// ---- a static body that stepping cannot move --------------------------------

// A body near the largest float mass hits the ground it rests on: the
// step's contact impulse overflows. Box2D writes the ground's position and
// velocity back as its own less zero times that impulse, not finite; the
// guard gives it its place back and removes only the body that overflowed.
TEST(HostileWorlds, AStaticBodyIsNeverRemovedAsNotFinite) {
    const std::string text = boxOnGround(
        ",\"awake\":true,\"linearVelocity\":{\"x\":0,\"y\":-30},"
        "\"massData-mass\":3e38,\"massData-I\":3e38,\"gravityScale\":0");
    // The fault, without the guard.
    std::unique_ptr<b2World> plain = readWorld(text);
    ASSERT_TRUE(plain);
    b2Body* plainGround = plain->GetBodyList();
    while (plainGround->GetType() != b2_staticBody || !plainGround->GetFixtureList()) {
        plainGround = plainGround->GetNext();
    }
    plain->Step(kTimeStep, 8, 3);
    EXPECT_FALSE(isFinite(plainGround->GetPosition()));

    std::unique_ptr<b2World> world = readWorld(text);
    sarnex::StepGuard guard;
    guard.action = sarnex::StepGuard::Action::kRemove;
    const sarnex::StepResult first = sarnex::guardedStep(world.get(), kTimeStep, 8, 3, guard);
    EXPECT_TRUE(first.stepped);
    ASSERT_EQ(first.after.size(), 1u);
    EXPECT_EQ(first.after[0].body->GetType(), b2_dynamicBody);
    const sarnex::StepResult second = sarnex::guardedStep(world.get(), kTimeStep, 8, 3, guard);
    EXPECT_TRUE(second.stepped);
    ASSERT_EQ(second.removed.size(), 1u);
    EXPECT_EQ(sarnex::removalLine(second.removed[0]), "Removed a body whose state is not finite");
    EXPECT_EQ(world->GetBodyCount(), 1);
    b2Body* ground = world->GetBodyList();
    EXPECT_EQ(ground->GetType(), b2_staticBody);
    EXPECT_EQ(ground->GetPosition(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(ground->GetAngle(), 0.0f);
    EXPECT_EQ(ground->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
    EXPECT_TRUE(everyBodyFinite(world.get()));
}

// ---- what is written reads back ---------------------------------------------

// A circle at x = 99,999.4 moving at 60 m/s is in the range before the step
// and out of it after: simulate refuses to write it, the window's save
// refuses to save it until the guard has taken it out.
TEST(HostileWorlds, WhatSimulateAndTheWindowWriteReadsBack) {
    const std::string text =
        "{\"autoClearForces\":true,\"body\":[{\"type\":2,\"awake\":true,\"position\":{\"x\":99999.4,\"y\":0},"
        "\"linearVelocity\":{\"x\":60,\"y\":0},\"massData-mass\":0.7853982,\"massData-I\":0.09817477,"
        "\"fixture\":[{\"density\":1,\"circle\":{\"radius\":0.5,\"center\":0}}]},{\"type\":0,"
        "\"fixture\":[{\"circle\":{\"radius\":1,\"center\":0}}]}]}";
    Scratch scratch;
    const std::string file = scratch.path("edge.json");
    writeFile(file, text);
    EXPECT_EQ(run({"check", file}).status, 0);
    const std::string out = scratch.path("out.json");
    writeFile(out, "old output\n");
    const ProcessResult o = run({"simulate", file, "--steps", "1", "-o", out});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(
        contains(o.err,
                 "edge.json: after step 1: the body at (100000.4, 0) is outside the range of +-100000 m; "
                 "nothing written"))
        << o.err;
    EXPECT_EQ(readFile(out), "old output\n");
    // A hash of the state is no file: it is told whatever the state.
    const ProcessResult hash = run({"simulate", file, "--steps", "1", "--hash"});
    EXPECT_EQ(hash.status, 0) << hash.err;
    EXPECT_FALSE(hash.out.empty());
    EXPECT_EQ(run({"simulate", file, "--steps", "1", "--hash", "-o", out}).status, 1);
    EXPECT_EQ(readFile(out), "old output\n");
    EXPECT_EQ(run({"simulate", file, "--steps", "0", "-o", out}).status, 0);
    EXPECT_TRUE(Sarnex(false).readFile(out.c_str()).ok());

    SceneRunner runner;
    kovrel_SceneFile* scene = openScene(&runner, file);
    ASSERT_TRUE(scene->Read());
    runner.Frame();
    const std::string saved = scratch.path("saved.json");
    const SaveResult refused = kovrel_SceneFile::Save(scene, saved.c_str(), false);
    EXPECT_FALSE(refused.saved);
    EXPECT_EQ(refused.line, "Not saved: the body at (100000.4, 0) is outside the range of +-100000 m (" +
                                saved + " would not read back)");
    EXPECT_FALSE(fs::exists(saved));
    stdoutOf([&] { runner.Frame(); });
    const SaveResult later = kovrel_SceneFile::Save(scene, saved.c_str(), false);
    EXPECT_TRUE(later.saved) << later.line;
    EXPECT_TRUE(Sarnex(false).readFile(saved.c_str()).ok());
}

// A 2.3 spring of a negative frequency (here the smallest negative one, as
// a fuzzer found it) reads as it always did, with a negative damping; the
// writer gives it back as that frequency and ratio, never as exact keys the
// reader refuses.
TEST(HostileWorlds, ASpringOfANegativeFrequencyReadsBack) {
    const std::string text =
        "{\"autoClearForces\":true,\"body\":[{\"type\":0},{\"type\":2,\"awake\":true,\"massData-mass\":2,"
        "\"massData-I\":1}],\"joint\":[{\"type\":\"wheel\",\"bodyA\":0,\"bodyB\":1,\"localAxisA\":{\"x\":0,"
        "\"y\":1},\"springFrequency\":\"81600000\",\"springDampingRatio\":\"3F400001\"}]}";
    Sarnex sarnex(false);
    sarnex::ReadResult read = sarnex.readString(text);
    ASSERT_TRUE(read.ok());
    for (int i = 0; i < 30; ++i) {
        sarnex::guardedStep(read.world.get(), kTimeStep, 8, 3);
    }
    ASSERT_TRUE(sarnex::readBackHazards(read.world.get()).empty());
    std::string written;
    Sarnex(false).writeString(read.world.get(), &written);
    const sarnex::ReadResult back = Sarnex(false).readString(written);
    EXPECT_TRUE(back.ok()) << written;
    EXPECT_EQ(back.world->GetJointCount(), 1);
}

// A mouse joint whose target left the range would be skipped by the reader.
TEST(HostileWorlds, AMouseTargetOutsideTheRangeDoesNotReadBack) {
    std::unique_ptr<b2World> world = readWorld(boxOnGround(",\"awake\":true"));
    ASSERT_TRUE(world);
    EXPECT_TRUE(sarnex::readBackHazards(world.get()).empty());
    b2Body* box = world->GetBodyList();
    while (box->GetType() != b2_dynamicBody) {
        box = box->GetNext();
    }
    b2BodyDef gd;
    const b2MouseJointDef def = grabJointDef(world->CreateBody(&gd), box, box->GetPosition());
    b2MouseJoint* mouse = static_cast<b2MouseJoint*>(world->CreateJoint(&def));
    mouse->SetTarget(b2Vec2(150000.0f, 0.0f));
    const std::vector<sarnex::Hazard> hazards = sarnex::readBackHazards(world.get());
    ASSERT_EQ(hazards.size(), 1u);
    EXPECT_EQ(hazards[0].code, sarnex::Code::kOutOfRange);
    EXPECT_EQ(hazards[0].joint, mouse);
    EXPECT_EQ(hazards[0].message, "the mouse joint's target (150000, 0) is outside the range of +-100000 m");
}

// ---- what the text hides from the tree ----------------------------------------

struct TextCase {
    const char* name;
    std::string text;
    // scenetool check's lines for the file, without the file name and the
    // world's notes, and its summary's verdict.
    std::vector<std::string> lines;
    const char* verdict;
};

std::string nested(int levels, const std::string& inner) {
    return std::string(std::size_t(levels), '[') + inner + std::string(std::size_t(levels), ']');
}

std::string nestedObjects(int levels, const std::string& inner) {
    std::string text;
    for (int i = 0; i < levels; ++i) {
        text += "{\"a\":";
    }
    return text + inner + std::string(std::size_t(levels), '}');
}

const TextCase kTexts[] = {
    {"two body arrays",
     "{\"autoClearForces\":true,\n\"body\":[{\"type\":2}],\n\"body\":[{\"type\":0},{\"type\":0}]}",
     {":3:1: warning: \"body\" is given twice: this one counts, the one at 2:1 is ignored"},
     "2 bodies, 0 fixtures, 0 joints, 0 names; ok, 1 warning"},
    {"a fixture's key three times, one of them escaped",
     "{\"autoClearForces\":true,\"body\":[{\"type\":0,\"fixture\":[\n{\"friction\":1,\"fr\\u0069ction\":2,\n"
     "\"friction\":0.5,\"circle\":{\"radius\":1}}]}]}",
     {":3:1: warning: body[0].fixture[0]: \"friction\" is given 3 times: this one counts, the ones at 2:2 "
      "and "
      "2:15 are ignored"},
     "1 body, 1 fixture, 0 joints, 0 names; ok, 1 warning"},
    {"a key of a joint's anchor",
     "{\"autoClearForces\":true,\"body\":[{\"type\":0},{\"type\":2,\"awake\":true,\"massData-mass\":1}],"
     "\"joint\":[{\"type\":\"weld\",\"bodyA\":0,\"bodyB\":1,\"anchorA\":{\"x\":1,\"x\":2}}]}",
     {":1:148: warning: joint[0]: \"x\" is given twice: this one counts, the one at 1:142 is ignored"},
     "2 bodies, 0 fixtures, 1 joint, 0 names; ok, 1 warning"},
    // A message names the first ten places and counts the rest, however
    // many a file holds.
    {"a key given 13 times",
     "{\"autoClearForces\":true," +
         [] {
             std::string members;
             for (int i = 0; i < 13; ++i) {
                 members += "\n\"custom\":0,";
             }
             return members;
         }() +
         "\"body\":[]}",
     {":14:1: warning: \"custom\" is given 13 times: this one counts, the ones at 2:1, 3:1, 4:1, 5:1, 6:1, "
      "7:1, "
      "8:1, 9:1, 10:1, 11:1 and 2 more are ignored"},
     "0 bodies, 0 fixtures, 0 joints, 0 names; ok, 1 warning"},
    {"the same key in two objects",
     "{\"autoClearForces\":true,\"body\":[{\"type\":0},{\"type\":0}]}",
     {},
     "2 bodies, 0 fixtures, 0 joints, 0 names; ok"},
    // jsoncpp's limit counts values: the document is the first level.
    {"1000 levels of arrays",
     "{\"autoClearForces\":true,\"custom\":" + nested(998, "1") + "}",
     {},
     "0 bodies, 0 fixtures, 0 joints, 0 names; ok"},
    {"1001 levels of arrays",
     "{\"autoClearForces\":true,\"custom\":" + nested(999, "1") + "}",
     {":1:1033: error: nested deeper than 1000 levels, the limit of the JSON reader"},
     "not read; 1 error"},
    {"1001 levels of objects",
     nestedObjects(1000, "{}"),
     {":1:5001: error: nested deeper than 1000 levels, the limit of the JSON reader"},
     "not read; 1 error"},
    {"1001 levels with a string and a comment",
     "{\"autoClearForces\":true,\"custom\":" + nested(998, "[ /* [[ */ \"]]\"]") + "}",
     {":1:1043: error: nested deeper than 1000 levels, the limit of the JSON reader"},
     "not read; 1 error"},
};

TEST(HostileDocuments, DuplicateKeysAndDeepNestingAreToldWhere) {
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const std::string file = scratch.path("text.json");
        writeFile(file, c.text);
        const ProcessResult o = run({"check", file});
        std::string expected;
        for (const std::string& line : c.lines) {
            expected += file + line + "\n";
        }
        expected += file + ": " + c.verdict + "\n";
        EXPECT_EQ(o.out, expected);
        EXPECT_EQ(o.status, std::string(c.verdict).find("error") == std::string::npos ? 0 : 1);
    }
}

// The key that counts is the last, as jsoncpp keeps it.
TEST(HostileDocuments, TheLastOfADuplicateKeyCounts) {
    Sarnex sarnex(false);
    const sarnex::ReadResult r = sarnex.readString(kTexts[0].text);
    ASSERT_TRUE(r.world);
    EXPECT_EQ(r.world->GetBodyCount(), 2);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0].severity, sarnex::Severity::kWarning);
    EXPECT_EQ(r.problems[0].code, sarnex::Code::kDuplicateKey);
    EXPECT_EQ(sarnex::codeName(r.problems[0].code), std::string("duplicate-key"));
    EXPECT_EQ(r.problems[0].path, "");
}

}  // namespace

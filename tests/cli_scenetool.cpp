// The scenetool command line, run as a separate process on small scene
// files: exit statuses, what goes to which stream, and the results of each
// command.
#include <gtest/gtest.h>

#include <box2d/box2d.h>
#include <json/json.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/Settings.h"
#include "scenefile/Sarnex.h"
#include "tests/CommonSupport.h"
#include "tests/EveryKindWorld.h"
#include "tests/SvgRead.h"

namespace {

namespace fs = std::filesystem;

// Each test starts the scenetool program with one argument list and judges it by exit status,
// standard output, standard error and the files it wrote. Input comes either from fixed files
// under SCENETOOL_DATA or from worlds that the write...World helpers build in Box2D and save into
// a scratch folder. Results are compared as exact text, or read back through Sarnex, the JSON
// reader or the SVG reader when single values matter. The tests keep no common mutable state, so
// their order does not matter, but within a test later runs often take the file an earlier run
// wrote.
std::string data(const std::string& name) {
    return std::string(SCENETOOL_DATA) + "/" + name;
}

using Result = ProcessResult;
using Streams = ProcessOptions;

// The program name is not part of args: an empty list is the bare command line. Every call is a
// new process, so two calls agree only through their arguments, streams and files, which the hash
// and round-trip tests rely on.
Result run(const std::vector<std::string>& args, const Streams& streams = Streams()) {
    return runProcess(SCENETOOL_PATH, args, streams);
}

// The world with every kind of object as a scene file: rotated bodies,
// offset centres of mass, springs and names on all three kinds of object,
// so that a conversion has every derived quantity to get right.
void writeEveryKindWorld(const std::string& path) {
    Sarnex sarnex(true);
    // The builder and the writer must be given the same Sarnex: object names are kept in it and
    // not in the b2World, so another instance would write the file without them.
    std::unique_ptr<b2World> world(buildEveryKindWorld(sarnex));
    sarnex.writeToFile(world.get(), path.c_str());
}

// ---- the command line ----------------------------------------------------

TEST(ScenetoolUsage, ExitStatusAndMessageOfEachCommandLine) {
    const std::string valid = data("valid.json");
    // One command line with the status it must return and a piece of text it must print. onStdout
    // picks the stream for that text: help that was asked for is a result, a usage message after a
    // mistake is an error.
    struct Case {
        std::vector<std::string> args;
        int status;
        bool onStdout;
        const char* text;
    };
    const Case cases[] = {
        {{}, 2, false, "Usage: scenetool COMMAND"},
        {{"--help"}, 0, true, "Usage: scenetool COMMAND"},
        {{"help", "simulate"}, 0, true, "Usage: scenetool simulate"},
        {{"check", "--help"}, 0, true, "Usage: scenetool check"},
        {{"convert", "-h"}, 0, true, "Usage: scenetool convert"},
        {{"simulate", valid, "--help"}, 0, true, "Usage: scenetool simulate"},
        {{"stats", "--help"}, 0, true, "Usage: scenetool stats"},
        {{"frobnicate"}, 2, false, "unknown command 'frobnicate'"},
        {{"check"}, 2, false, "check needs at least one FILE"},
        {{"check", "--hex", valid}, 2, false, "unknown option '--hex' for check"},
        {{"convert", valid}, 2, false, "exactly one of --decimal and --hex"},
        {{"convert", valid, "--hex", "--decimal"}, 2, false, "exactly one of --decimal and --hex"},
        {{"convert", valid, valid, "--hex"}, 2, false, "convert takes one FILE"},
        {{"convert", valid, "--hex", "-o"}, 2, false, "option -o needs a value"},
        {{"convert", valid, "--hex=1"}, 2, false, "option --hex takes no value"},
        {{"convert", valid, "--hex", "--steps", "3"}, 2, false, "unknown option '--steps' for convert"},
        {{"simulate", valid}, 2, false, "simulate needs --steps N"},
        {{"simulate", valid, "--steps", "-3"},
         2,
         false,
         "--steps takes a whole number of 0 or more, not '-3'"},
        {{"simulate", valid, "--steps=ten"}, 2, false, "--steps takes a whole number"},
        {{"simulate", valid, "--steps", "1", "--hz", "0"}, 2, false, "--hz takes a number from 1 to 10000"},
        {{"simulate", valid, "--steps", "1", "--hz", "nan"}, 2, false, "--hz takes a number from 1 to 10000"},
        {{"simulate", valid, "--steps", "1", "--hz", "1e9"}, 2, false, "--hz takes a number from 1 to 10000"},
        {{"simulate", valid, "--steps", "1", "--velocity-iterations", "0"}, 2, false, "from 1 to 500"},
        {{"stats"}, 2, false, "stats needs a FILE"},
        {{"stats", valid, valid}, 2, false, "stats takes one FILE"},
        {{"help", "diff"}, 0, true, "Usage: scenetool diff A B [--tolerance T]"},
        {{"--help"}, 0, true, "diff A B [--tolerance T]"},
        {{"diff", valid}, 2, false, "diff takes two files, A and B"},
        {{"diff", valid, valid, "--tolerance", "-1"}, 2, false, "--tolerance takes a number from 0 to 1"},
        {{"diff", valid, valid, "--hash"}, 2, false, "unknown option '--hash' for diff"},
        {{"convert", valid, "--hex", "--hash"}, 2, false, "unknown option '--hash' for convert"},
        {{"--help"}, 0, true, "render FILE -o OUT [--steps N] [--size WxH]"},
        {{"help", "render"}, 0, true, "Usage: scenetool render FILE -o OUT"},
        {{"render", valid}, 2, false, "render needs -o OUT (- for standard output)"},
        {{"render", "-o", "x.svg"}, 2, false, "render needs a FILE"},
        {{"render", valid, "-o", "-", "--size", "800"},
         2,
         false,
         "--size takes WIDTHxHEIGHT in pixels, each from 32 to 10000, not '800'"},
        {{"render", valid, "-o", "-", "--size=31x600"}, 2, false, "not '31x600'"},
        {{"render", valid, "-o", "-", "--size", "800x600x2"}, 2, false, "not '800x600x2'"},
        {{"render", valid, "-o", "-", "--size", "x600"}, 2, false, "not 'x600'"},
        {{"render", valid, "-o", "-", "--steps", "-1"},
         2,
         false,
         "--steps takes a whole number of 0 or more"},
        {{"render", valid, "-o", "-", "--hex"}, 2, false, "unknown option '--hex' for render"},
    };
    for (const Case& c : cases) {
        // Only for the failure trace, so that a failing row shows the command line that caused it.
        std::string line;
        for (const std::string& a : c.args) {
            line += " " + a;
        }
        SCOPED_TRACE("scenetool" + line);
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        // A part of the text is enough here, so that rewording the rest of a help page does not
        // break the table. Both streams are shown on failure, since text on the wrong one is a
        // likely cause.
        EXPECT_TRUE(contains(c.onStdout ? r.out : r.err, c.text)) << r.out << r.err;
        // The stream not named by the row must stay empty: a message mixed into standard output
        // would end up in a scene or picture that is being piped on.
        EXPECT_TRUE((c.onStdout ? r.err : r.out).empty());
        // A mistake in a command line must also point to the help, with the command in quotes,
        // hence the quote after --help. The bare command line is exempt because it already prints
        // the whole usage.
        if (c.status == 2 && !c.args.empty()) {
            EXPECT_TRUE(contains(r.err, "--help'")) << r.err;
        }
    }
}

// The solver's iteration counts are the window's: the same defaults and
// limits as the panel and the settings file.
TEST(ScenetoolUsage, IterationOptionsTakeTheLimitsOfTheWindowsSettings) {
    const std::string valid = data("valid.json");
    // The limits are copied from the settings' constants and not written out again, so a change
    // there is expected of the tool's help, checks and messages at once.
    struct Case {
        const char* option;
        SettingLimits<int32> limits;
    };
    const Case cases[] = {{"--velocity-iterations", kVelIters}, {"--position-iterations", kPosIters}};
    const std::string help = run({"simulate", "--help"}).out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const std::string low = std::to_string(c.limits.low), high = std::to_string(c.limits.high);
        EXPECT_TRUE(
            contains(help, low + " to " + high + " (default " + std::to_string(c.limits.initial) + ")"))
            << help;
        // Both ends of the range belong to it. Two steps are enough to show that the value is
        // accepted, and keep the run with the highest count short.
        for (const std::string& ok : {low, high}) {
            const Result r = run({"simulate", valid, "--steps", "2", c.option, ok, "-o", "/dev/null"});
            EXPECT_EQ(r.status, 0) << ok << ": " << r.err;
        }
        // The nearest values outside the range. For the velocity iterations, whose range the table
        // above gives as 1 to 500, these are 0 and 501.
        for (int out : {c.limits.low - 1, c.limits.high + 1}) {
            const Result r = run({"simulate", valid, "--steps", "2", c.option, std::to_string(out)});
            EXPECT_EQ(r.status, 2);
            EXPECT_TRUE(contains(r.err, std::string(c.option) + " takes a whole number from " + low + " to " +
                                            high + ", not '" + std::to_string(out) + "'"))
                << r.err;
        }
    }
}

TEST(ScenetoolFiles, UnreadableFilesGiveStatusOneInEveryCommand) {
    // The command comes first and its options after it; the file is put between them below. diff
    // is not in the list because it takes two files; its own test covers an unreadable one.
    const std::vector<std::vector<std::string>> commands = {
        {"check"}, {"convert", "--hex"}, {"simulate", "--steps", "1"}, {"stats"}, {"render", "-o", "-"}};
    struct Broken {
        std::string file;
        std::string line;  // as check prints it, and the other commands on standard error
    };
    // A file that cannot be opened has no place to report, so its line goes straight from the name
    // to the severity. The one that fails in parsing gives line and column, here 3:1.
    const Broken files[] = {
        {data("missing.json"), data("missing.json") + ": error: No such file or directory"},
        {data("notjson.json"), data("notjson.json") + ":3:1: error: Missing ',' or ']' in array declaration"},
        {SCENETOOL_DATA, std::string(SCENETOOL_DATA) + ": error: is a directory"},
    };
    for (const std::vector<std::string>& command : commands) {
        for (const Broken& b : files) {
            SCOPED_TRACE(command[0] + " " + b.file);
            // The list {"convert", "--hex"} becomes convert FILE --hex: the name, then the file,
            // then whatever followed the name.
            std::vector<std::string> args = {command[0], b.file};
            args.insert(args.end(), command.begin() + 1, command.end());
            const Result r = run(args);
            EXPECT_EQ(r.status, 1);
            // For check the problems are the result asked for, so they go to standard output,
            // followed by a summary even for a file that was not read. The other commands keep
            // standard output for what they produce.
            if (command[0] == "check") {
                EXPECT_EQ(r.out, b.line + "\n" + b.file + ": not read; 1 error\n");
                EXPECT_EQ(r.err, "");
            } else {
                EXPECT_EQ(r.err, b.line + "\n");
                EXPECT_EQ(r.out, "");
            }
        }
    }
}

// ---- check -----------------------------------------------------------------

TEST(ScenetoolCheck, ValidFileGetsItsSummaryAndNothingElse) {
    const std::string valid = data("valid.json");
    const Result r = run({"check", valid});
    EXPECT_EQ(r.status, 0);
    // The whole output is compared, so an extra line fails too. The count decides the form of the
    // noun: 3 bodies, but 1 joint.
    EXPECT_EQ(r.out, valid + ": 3 bodies, 4 fixtures, 1 joint, 5 names; ok\n");
    EXPECT_EQ(r.err, "");
}

TEST(ScenetoolCheck, EveryProblemIsListedWithItsPlaceAsCompilersDo) {
    const std::string broken = data("broken.json");
    // Each entry is a line without the file name in front: place, severity, path of the element,
    // message. The order counts, since the lines are joined into one expected text; it follows the
    // place in the file.
    const char* const problems[] = {
        ":2:16: error: \"gravity\" is not a vector",
        ":7:7: warning: body[1]: all fixtures of this dynamic body have density 0: should Box2D take its "
        "mass from them (a fixture added or removed), it gets none and stops moving",
        ":9:41: error: body[1].fixture[0]: \"polygon\": polygon has 9 vertices, needs 3 to 8",
        ":11:12: error: body[1].fixture[1]: no shape key (\"circle\", \"edge\", \"loop\", \"chain\" or "
        "\"polygon\")",
        ":14:18: error: body[2]: \"type\" is 7, not 0, 1 or 2",
        ":15:7: error: body[3]: null, so the 1 element after it is not read",
        ":19:40: error: joint[0]: \"bodyA\" (9) is not the index of a body",
        ":20:18: error: joint[1]: \"type\" \"hinge\" is not a joint type",
        ":21:7: error: joint[2]: both ends are body 0",
    };
    std::string expected;
    for (const char* p : problems) {
        expected += broken + p + "\n";
    }
    // Elements with an error are left out of the counts and the rest are kept. So body[0] and
    // body[1] make the 2 bodies: body[2] has a bad type and the null at body[3] ends the list. The
    // nine lines above are 8 errors and 1 warning.
    expected += broken + ": 2 bodies, 2 fixtures, 1 joint, 2 names; 8 errors, 1 warning\n";
    const Result r = run({"check", broken});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
}

TEST(ScenetoolCheck, OneSummaryPerFileAndStatusOfTheWorst) {
    const std::string valid = data("valid.json");
    const std::string broken = data("broken.json");
    const std::string missing = data("missing.json");
    Result r = run({"check", valid, valid});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, valid + ": 3 bodies, 4 fixtures, 1 joint, 5 names; ok\n" + valid +
                         ": 3 bodies, 4 fixtures, 1 joint, 5 names; ok\n");

    // The broken file stands before the missing one to show that a failure does not end the run:
    // all three get their report, and the status is that of the worst.
    r = run({"check", valid, broken, missing});
    EXPECT_EQ(r.status, 1);
    // rfind from position 0 can only match at the very start, so 0 means that the output begins
    // with this text; any other output gives npos.
    EXPECT_EQ(r.out.rfind(valid + ": 3 bodies", 0), 0u) << r.out;
    EXPECT_TRUE(contains(
        r.out, "\n" + broken + ": 2 bodies, 2 fixtures, 1 joint, 2 names; 8 errors, 1 warning\n" + missing +
                   ": error: No such file or directory\n" + missing + ": not read; 1 error\n"))
        << r.out;
}

// Legal but surprising content is warned of, and a file with warnings only
// is ok: exit status 0.
TEST(ScenetoolCheck, WarningsAloneLeaveTheFileOk) {
    Scratch scratch;
    const std::string file = scratch.path("asleep.json");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the tool starts. The layout matters: the body's brace is the seventh character of the fifth
    // line, the 5:7 expected below.
    std::ofstream(file)
        << "{\n"
           "   \"autoClearForces\" : true,\n"
           "   \"gravity\" : { \"x\" : 0, \"y\" : -10 },\n"
           "   \"body\" : [\n"
           "      { \"type\" : 2, \"position\" : { \"x\" : 0, \"y\" : 5 },\n"
           "        \"fixture\" : [ { \"density\" : 1, \"circle\" : { \"radius\" : 0.5 } } ] }\n"
           "   ]\n"
           "}\n";
    const Result r = run({"check", file});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.out,
        file +
            ":5:7: warning: body[0]: dynamic body without \"massData-mass\": it gets mass 1, whatever its "
            "densities, and cannot rotate (\"massData-fromFixtures\": true gives it theirs)\n" +
            file +
            ":5:7: warning: body[0]: dynamic body starts asleep (no \"awake\": true) touching nothing: it "
            "hangs in the air until woken\n" +
            file + ": 1 body, 1 fixture, 0 joints, 0 names; ok, 2 warnings\n");
}

// The same report as one JSON document, as the help describes it.
TEST(ScenetoolCheck, TheJsonReportHoldsWhatTheLinesSay) {
    const std::string broken = data("broken.json");
    const std::string missing = data("missing.json");
    // The plain report of the same two files is what the JSON one is compared with further down.
    const Result lines = run({"check", broken, missing});
    const Result r = run({"check", "--json", broken, missing});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    Json::Value report;
    // Stop here if the output is not one JSON document; the lookups below would only add failures
    // that say nothing new.
    ASSERT_TRUE(Json::Reader().parse(r.out, report)) << r.out;
    ASSERT_EQ(report["files"].size(), 2u);

    const Json::Value& read = report["files"][0];
    EXPECT_EQ(read["file"].asString(), broken);
    EXPECT_FALSE(read["ok"].asBool());
    EXPECT_EQ(read["errors"].asInt(), 8);
    EXPECT_EQ(read["warnings"].asInt(), 1);
    EXPECT_EQ(read["notes"].asInt(), 0);
    EXPECT_EQ(read["world"]["bodies"].asInt(), 2);
    EXPECT_EQ(read["world"]["fixtures"].asInt(), 2);
    EXPECT_EQ(read["world"]["joints"].asInt(), 1);
    EXPECT_EQ(read["world"]["names"].asInt(), 2);
    // The problems keep the order of the plain report, where the polygon comes third, after the
    // gravity and the density warning.
    const Json::Value& polygon = read["problems"][2];
    EXPECT_EQ(polygon["file"].asString(), broken);
    EXPECT_EQ(polygon["line"].asInt(), 9);
    EXPECT_EQ(polygon["column"].asInt(), 41);
    EXPECT_EQ(polygon["path"].asString(), "body[1].fixture[0]");
    EXPECT_EQ(polygon["severity"].asString(), "error");
    EXPECT_EQ(polygon["code"].asString(), "bad-polygon");
    EXPECT_EQ(polygon["message"].asString(), "\"polygon\": polygon has 9 vertices, needs 3 to 8");
    // Every line of the plain report is a problem of the JSON one.
    std::string again;
    for (const Json::Value& file : report["files"]) {
        for (const Json::Value& p : file["problems"]) {
            again += p["file"].asString();
            // Line and column are null for a problem without a place in the text, such as a file
            // that cannot be opened. The plain line then has no numbers after the name either.
            if (!p["line"].isNull()) {
                again += ":" + std::to_string(p["line"].asInt()) + ":" + std::to_string(p["column"].asInt());
            }
            // The path is left out together with its colon when a problem belongs to no single
            // element, as with the gravity.
            again += ": " + p["severity"].asString() + ": " +
                     (p["path"].asString().empty() ? "" : p["path"].asString() + ": ") +
                     p["message"].asString() + "\n";
        }
    }
    std::string plain;
    std::istringstream in(lines.out);
    for (std::string line; std::getline(in, line);) {
        // Keeps the problem lines and drops the summaries. A summary such as "8 errors, 1 warning"
        // does not match, because the patterns ask for the singular word between colons.
        if (line.find(": error: ") != std::string::npos || line.find(": warning: ") != std::string::npos) {
            plain += line + "\n";
        }
    }
    EXPECT_EQ(again, plain);

    const Json::Value& unread = report["files"][1];
    // A file that was not read has no world at all, which is different from a world with 0 bodies.
    EXPECT_TRUE(unread["world"].isNull());
    ASSERT_EQ(unread["problems"].size(), 1u);
    EXPECT_TRUE(unread["problems"][0]["line"].isNull());
    EXPECT_EQ(unread["problems"][0]["code"].asString(), "cannot-open");
}

// ---- convert ---------------------------------------------------------------

TEST(ScenetoolConvert, HexToDecimalToHexGivesTheFirstHexOutput) {
    Scratch scratch;
    const std::string everyKind = scratch.path("every.json");
    writeEveryKindWorld(everyKind);
    // A float in hex form: eight upper-case digits in quotes, which is 32 bits. Finding it in one
    // output and not in the other tells the two forms apart.
    const std::regex hexFloat("\"[0-9A-F]{8}\"");
    // The small file is one the tool did not write; the every-kind world brings joints and derived
    // values that file lacks.
    for (const std::string& source : {data("valid.json"), everyKind}) {
        SCOPED_TRACE(source);
        const std::string hex = scratch.path("hex.json");
        const std::string decimal = scratch.path("decimal.json");
        Result r = run({"convert", source, "--hex", "-o", hex});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        // Warnings may appear on standard error, so only errors are ruled out here.
        EXPECT_FALSE(contains(r.err, "error")) << r.err;
        r = run({"convert", hex, "--decimal", "--output", decimal});
        ASSERT_EQ(r.status, 0) << r.err;
        r = run({"convert", decimal, "--hex"});
        ASSERT_EQ(r.status, 0) << r.err;

        const std::string firstHex = readFile(hex);
        // Equal byte for byte, so the decimal file in between lost no bit of any number. That
        // takes enough digits: nine significant ones are needed to tell all 32-bit floats apart.
        EXPECT_EQ(r.out, firstHex);
        EXPECT_TRUE(std::regex_search(firstHex, hexFloat));
        EXPECT_FALSE(std::regex_search(readFile(decimal), hexFloat));

        // Same objects, names and problems after the two conversions, where
        // the layout of decimal numbers leaves them (long lists take more
        // lines).
        const Result before = run({"check", hex});
        const Result after = run({"check", decimal});
        EXPECT_EQ(after.status, 0);
        // Makes the reports of two files comparable: the path becomes FILE and the line and column
        // go, so "FILE:9:41: error" turns into "FILE: error". A summary line has a space after the
        // colon and stays as it is.
        auto unnamed = [](std::string text, const std::string& file) {
            // The search goes on from the place just replaced. It ends because the replacement
            // FILE does not contain the path again.
            for (size_t at = text.find(file); at != std::string::npos; at = text.find(file, at)) {
                text.replace(at, file.size(), "FILE");
            }
            return std::regex_replace(text, std::regex("FILE:[0-9]+:[0-9]+:"), "FILE:");
        };
        EXPECT_EQ(unnamed(after.out, decimal), unnamed(before.out, hex));
    }
}

TEST(ScenetoolConvert, StandardInputAndStandardOutputGiveTheFileText) {
    Scratch scratch;
    const std::string file = scratch.path("valid.hex.json");
    // The value is joined to -o without a space here, the third way of giving it beside "-o FILE"
    // and "--output FILE".
    ASSERT_EQ(run({"convert", data("valid.json"), "--hex", "-o" + file}).status, 0);
    Streams streams;
    streams.in = data("valid.json");
    // A dash stands for standard input as FILE and for standard output after -o. The text must be
    // the same as from file to file, so neither path may leave a trace in it.
    const Result r = run({"convert", "-", "--hex", "-o", "-"}, streams);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, readFile(file));

    Sarnex sarnex(false);
    // What went through the two streams must also read as a world with its names on body, fixture
    // and joint.
    std::unique_ptr<b2World> world(sarnex.readFromString(r.out));
    ASSERT_TRUE(world);
    EXPECT_TRUE(sarnex.getBodyByName("ball"));
    EXPECT_TRUE(sarnex.getFixtureByName("floor"));
    EXPECT_TRUE(sarnex.getJointByName("hinge"));
}

TEST(ScenetoolConvert, SkippedElementsStopTheWriteUnlessForced) {
    Scratch scratch;
    const std::string out = scratch.path("out.json");
    Result r = run({"convert", data("broken.json"), "--hex", "-o", out});
    EXPECT_EQ(r.status, 1);
    // The file must not exist at all, not even empty: the decision not to write comes before the
    // output is opened.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(contains(r.err, "broken.json:9:41: error: body[1].fixture[0]: \"polygon\"")) << r.err;
    EXPECT_TRUE(contains(r.err, "8 elements could not be read; nothing written")) << r.err;
    EXPECT_EQ(r.out, "");

    // Forcing changes the outcome and not the report: the same problems are listed, but the
    // readable part is written and the status is 0.
    r = run({"convert", data("broken.json"), "--decimal", "--force", "-o", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.err, "broken.json:21:7: error: joint[2]: both ends are body 0")) << r.err;
    // What was written reads without an error; the dynamic body's one
    // fixture left has no density, as in the source.
    r = run({"check", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, ": warning: body[1]: all fixtures of this dynamic body have density 0"))
        << r.out;
    // The same counts as check gives for the source, now without errors, since the 8 elements that
    // could not be read are not in the new file.
    EXPECT_TRUE(contains(r.out, out + ": 2 bodies, 2 fixtures, 1 joint, 2 names; ok, 1 warning\n")) << r.out;
}

TEST(ScenetoolConvert, OutputThatCannotBeWrittenGivesStatusOne) {
    Scratch scratch;
    // The parent folders do not exist, and the tool does not create them.
    const std::string out = scratch.path("no/such/folder.json");
    Result r = run({"convert", data("valid.json"), "--hex", "-o", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Could not open file " + out + " for writing (No such file or directory)"))
        << r.err;

    Streams full;
    // This Linux device can be opened but refuses every write with "no space left". So the failure
    // appears only when the data is written or flushed, and status 0 after an unchecked flush
    // would be caught.
    full.out = "/dev/full";
    r = run({"convert", data("valid.json"), "--hex"}, full);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Could not write file standard output (write: No space left on device)"))
        << r.err;
}

// ---- simulate --------------------------------------------------------------

// The library integrates velocity before position (symplectic Euler), so a
// body falling from rest has v(n) = g dt n and y(n) = y0 + g dt^2 n(n+1)/2.
TEST(ScenetoolSimulate, FallingBoxFollowsTheClosedFormOfTheStepwiseIntegration) {
    struct Case {
        long long steps;
        double hz;
    };
    // The single step tells the integration order apart: v = -10/60 and y = 100 - 10/3600 =
    // 99.9972, while position before velocity would leave y at 100. The others vary step count and
    // rate: 60 steps at 60 Hz give 100 - 10/3600 * 1830 = 94.9167.
    const Case cases[] = {{1, 60}, {2, 60}, {60, 60}, {240, 60}, {45, 30}, {500, 240}};
    const double g = -10.0;
    const double y0 = 100.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.steps << " steps at " << c.hz << " Hz");
        // to_string writes the rate as "60.000000", so this also shows that --hz takes a number
        // with decimals.
        const Result r = run({"simulate", data("falling.json"), "--steps", std::to_string(c.steps), "--hz",
                              std::to_string(c.hz)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Sarnex sarnex(false);
        std::unique_ptr<b2World> world(sarnex.readFromString(r.out));
        ASSERT_TRUE(world);
        b2Body* box = sarnex.getBodyByName("box");
        ASSERT_TRUE(box);
        // The expected values are computed in double, so that the error measured is that of the
        // simulation's float sums and not of the formula.
        const double dt = 1.0 / c.hz;
        const double n = double(c.steps);
        const double y = y0 + g * dt * dt * n * (n + 1.0) / 2.0;
        // The float sums drift by a few units in the last place per step;
        // one step more or fewer would be off by g dt^2 n, far more.
        EXPECT_NEAR(box->GetPosition().y, y, 5e-5 * (1.0 + std::fabs(y - y0)));
        EXPECT_NEAR(box->GetLinearVelocity().y, g * dt * n, 1e-4 * std::fabs(g * dt * n));
        // Nothing acts sideways or turns the box, so x and angle must come out exactly as they
        // went in, without a tolerance.
        EXPECT_EQ(box->GetPosition().x, 1.5f);
        EXPECT_EQ(box->GetAngle(), 0.0f);
        EXPECT_TRUE(box->IsAwake());
    }
}

TEST(ScenetoolSimulate, ZeroStepsIsAConversionAndOutputsAgree) {
    Scratch scratch;
    const std::string falling = data("falling.json");
    Result zero = run({"simulate", falling, "--steps", "0"});
    EXPECT_EQ(zero.status, 0);
    // Equal text, so no step was taken and simulate writes hex unless told otherwise. Without -o
    // both commands write to standard output.
    EXPECT_EQ(zero.out, run({"convert", falling, "--hex"}).out);

    const std::string file = scratch.path("after.json");
    const Result toFile = run({"simulate", falling, "--steps", "30", "--decimal", "-o", file});
    const Result toStdout = run({"simulate", falling, "--steps", "30", "--decimal", "-o", "-"});
    EXPECT_EQ(toFile.status, 0);
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(toStdout.status, 0);
    EXPECT_EQ(readFile(file), toStdout.out);
    // Not a terminal: no progress line, however long the run.
    const Result longRun = run({"simulate", falling, "--steps", "20000"});
    EXPECT_EQ(longRun.status, 0);
    EXPECT_EQ(longRun.err, "");
}

// A pendulum of three links that swings without touching anything, in a
// world without warm starting: a world whose state is all in the file
// (contacts and the impulses that warm starting carries from step to step
// are not), so that written while it runs and read again it goes on as it
// would have.
void writePendulumWorld(const std::string& path) {
    b2World world(b2Vec2(0.0f, -10.0f));
    // Without this the solver would start each step from the impulses of the step before. Those
    // are not in the file, so a run split in two would differ from a run in one piece.
    world.SetWarmStarting(false);
    b2BodyDef bd;
    b2Body* previous = world.CreateBody(&bd);
    for (int i = 0; i < 3; ++i) {
        // The same definition made the fixed body before the loop, with Box2D's default static
        // type at the origin. From here on it makes the moving links.
        bd.type = b2_dynamicBody;
        // The links are 2 m long with centres at x = 1, 3 and 5, so their ends meet at x = 2 and 4
        // and the first begins at x = 0.
        bd.position.Set(1.0f + 2.0f * float(i), 10.0f);
        b2Body* link = world.CreateBody(&bd);
        b2PolygonShape box;
        box.SetAsBox(1.0f, 0.125f);
        b2FixtureDef fd;
        fd.shape = &box;
        fd.density = 1.0f + float(i);
        // Fixtures that share a negative group never collide. Neighbouring links touch at their
        // ends, so without this there would be contacts, which the file does not hold.
        fd.filter.groupIndex = -1;
        link->CreateFixture(&fd);
        b2RevoluteJointDef jd;
        // The joint sits at the left end of link i: x = 0 on the fixed body, then 2 and 4 on the
        // link before.
        jd.Initialize(previous, link, b2Vec2(2.0f * float(i), 10.0f));
        world.CreateJoint(&jd);
        previous = link;
    }
    Sarnex sarnex(false);
    sarnex.writeToFile(&world, path.c_str());
}

bool isHashLine(const std::string& text) {
    // regex_match takes the whole text, so a scene or a message printed along with the 16 digits
    // fails.
    return std::regex_match(text, std::regex("[0-9a-f]{16}\n"));
}

TEST(ScenetoolSimulate, TheHashOfTheFinalStateIsTheSameForTheSameRun) {
    Scratch scratch;
    const std::string pendulum = scratch.path("pendulum.json");
    writePendulumWorld(pendulum);
    // With --hash and no -o the hash is the only output; the scene itself is not printed.
    const Result first = run({"simulate", pendulum, "--steps", "120", "--hash"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(isHashLine(first.out)) << first.out;
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(run({"simulate", pendulum, "--steps", "120", "--hash"}).out, first.out);
    // Other steps, another state.
    EXPECT_NE(run({"simulate", pendulum, "--steps", "119", "--hash"}).out, first.out);

    // The same world in decimal, and the run in two halves through a file:
    // the same state bit for bit.
    const std::string decimal = scratch.path("pendulum.decimal.json");
    ASSERT_EQ(run({"convert", pendulum, "--decimal", "-o", decimal}).status, 0);
    // The decimal form must not round any number: a single different bit at the start would show
    // in the hash after 120 steps.
    EXPECT_EQ(run({"simulate", decimal, "--steps", "120", "--hash"}).out, first.out);
    const std::string half = scratch.path("half.json");
    // With -o as well, the scene goes to the file and the hash still goes to standard output.
    const Result halfway = run({"simulate", pendulum, "--steps", "60", "--hash", "-o", half});
    ASSERT_EQ(halfway.status, 0) << halfway.err;
    EXPECT_TRUE(isHashLine(halfway.out));
    // Reading the file and taking no step must give the hash printed when it was written: the file
    // holds the state that was hashed.
    EXPECT_EQ(halfway.out, run({"simulate", half, "--steps", "0", "--hash"}).out);
    // 60 steps and 60 more from the file make the 120 of the first run.
    EXPECT_EQ(run({"simulate", half, "--steps", "60", "--hash"}).out, first.out);

    // A scene's world as its constructor left it, through the file once,
    // runs as the original; the every-kind world likewise.
    const std::string every = scratch.path("every.json");
    writeEveryKindWorld(every);
    const std::string again = scratch.path("every.hex.json");
    ASSERT_EQ(run({"convert", every, "--hex", "-o", again}).status, 0);
    // Both runs start from a file and go through in one piece, so neither begins with contacts or
    // impulses that the other lacks. This world is not split halfway as the pendulum is.
    const Result a = run({"simulate", every, "--steps", "300", "--hash"});
    EXPECT_TRUE(isHashLine(a.out)) << a.out << a.err;
    EXPECT_EQ(run({"simulate", again, "--steps", "300", "--hash"}).out, a.out);
}

TEST(ScenetoolDiff, ComparesElementByElementAndSaysWhere) {
    Scratch scratch;
    const std::string every = scratch.path("every.json");
    writeEveryKindWorld(every);
    // Hex and decimal files of one world are equal.
    const std::string hex = scratch.path("every.hex.json");
    ASSERT_EQ(run({"convert", every, "--hex", "-o", hex}).status, 0);
    Result r = run({"diff", every, hex});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");

    // One body moved: the element, its name and the key.
    Sarnex sarnex(false);
    // Read through the same Sarnex that looks up and writes below, so the moved world keeps its
    // names and the report can call the body by them.
    std::unique_ptr<b2World> world = sarnex.readFile(hex.c_str()).world;
    ASSERT_TRUE(world);
    b2Body* box = sarnex.getBodyByName("box");
    ASSERT_TRUE(box);
    // Only x changes, from 0.5 to 1.5; the angle is passed back as it was, so that it does not
    // appear as a difference.
    box->SetTransform(box->GetPosition() + b2Vec2(1.0f, 0.0f), box->GetAngle());
    const std::string moved = scratch.path("moved.json");
    ASSERT_TRUE(sarnex.writeFile(world.get(), moved.c_str()).ok());
    r = run({"diff", hex, moved});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "\"box\": position.x: 0.5 vs 1.5\n")) << r.out;
    // The report must begin with the element: index, name in quotes, then key. The index may be
    // any single digit, so the test does not depend on where the builder makes this body.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("^body\\[[0-9]\\] \"box\": position.x"))) << r.out;

    // A world after some steps differs in its moving bodies, and says how
    // many more differences there are than it shows.
    const std::string later = scratch.path("later.json");
    // Sixty steps move enough bodies for the report to reach its limit and end with a count of the
    // rest.
    ASSERT_EQ(run({"simulate", hex, "--steps", "60", "-o", later}).status, 0);
    r = run({"diff", hex, later});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "\"barrel\": position.x: ")) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\\.\\.\\. [0-9]+ more differences\n$"))) << r.out;
}

TEST(ScenetoolDiff, BodiesMatchByNameAndNumbersWithinTheTolerance) {
    Scratch scratch;
    // The same two named bodies in the other order, and an unnamed one at
    // its index; B's wheel 1e-7 m away, as a decimal file of nine digits
    // would give it.
    const char* a = R"({"autoClearForces": true, "body": [
        {"name": "wheel", "type": 2, "position": {"x": 1.5, "y": 0}, "massData-mass": 1},
        {"name": "ground", "position": {"x": 0, "y": -1}},
        {"type": 2, "position": {"x": 3, "y": 0}, "massData-mass": 2}],
        "joint": [{"type": "revolute", "name": "axle", "bodyA": 1, "bodyB": 0}]})";
    // The joint's ends are swapped in number and not in meaning: bodyA is ground in both files,
    // index 1 in the first and 0 here, and bodyB is wheel.
    const char* b = R"({"autoClearForces": true, "body": [
        {"name": "ground", "position": {"x": 0, "y": -1}},
        {"name": "wheel", "type": 2, "position": {"x": 1.5000001, "y": 0}, "massData-mass": 1},
        {"type": 2, "position": {"x": 3, "y": 0}, "massData-mass": 2.5}],
        "joint": [{"type": "revolute", "name": "axle", "bodyA": 0, "bodyB": 1}]})";
    const std::string fileA = scratch.path("a.json");
    const std::string fileB = scratch.path("b.json");
    std::ofstream(fileA) << a;
    std::ofstream(fileB) << b;
    Result r = run({"diff", fileA, fileB});
    EXPECT_EQ(r.status, 1);
    // Just two lines: neither the other order nor the joint's changed indices count as
    // differences. 1.5000001 is read as the nearest float, 1.5 + 2^-23, which is 1.50000012 in
    // nine digits.
    EXPECT_EQ(r.out,
              "body[0] \"wheel\": position.x: 1.5 vs 1.50000012\n"
              "body[2]: massData-mass: 2 vs 2.5\n");
    // The wheel's distance of about 1.2e-7 is within 1e-6 and disappears; the mass still differs
    // by 0.5, so the status stays 1.
    r = run({"diff", fileA, fileB, "--tolerance", "1e-6"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "body[2]: massData-mass: 2 vs 2.5\n");
    // A body only one file has.
    std::ofstream(fileB) << R"({"autoClearForces": true, "body": [{"name": "ground", "position": {"x": 0, "y": -1}}]})";
    // Opening the stream again emptied the second file, so it now holds ground alone. Ground still
    // matches by name although its index is 1 in one file and 0 in the other.
    r = run({"diff", fileA, fileB});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "body count: 3 vs 1\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "body[0] \"wheel\": only in A\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "joint[0] \"axle\": only in A\n")) << r.out;
    // A file that cannot be read is a file problem, as in every command.
    r = run({"diff", fileA, data("notjson.json")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "notjson.json:3:1: error:")) << r.err;
}

TEST(ScenetoolSimulate, ProgressOnATerminalOnlyForLongRuns) {
    Streams terminal;
    // Standard error is a terminal here and standard output is not, which is the case of a user
    // who redirects the scene to a file.
    terminal.errOnTerminal = true;
    const Result longRun = run({"simulate", data("falling.json"), "--steps", "20000"}, terminal);
    EXPECT_EQ(longRun.status, 0);
    // The carriage return lets each progress text overwrite the one before. 200 of 20000 steps are
    // 1 percent, and the last text must reach 100.
    EXPECT_TRUE(contains(longRun.err, "\rstep 200 of 20000 (1%)")) << longRun.err;
    EXPECT_TRUE(contains(longRun.err, "\rstep 20000 of 20000 (100%)")) << longRun.err;
    Sarnex sarnex(false);
    std::unique_ptr<b2World> world(sarnex.readFromString(longRun.out));
    // The scene on standard output must still read while progress goes to the other stream.
    EXPECT_TRUE(world);

    const Result shortRun = run({"simulate", data("falling.json"), "--steps", "100"}, terminal);
    EXPECT_EQ(shortRun.status, 0);
    EXPECT_EQ(shortRun.err, "");
}

TEST(ScenetoolSimulate, StateThatOverflowsStopsTheRunWithStatusOne) {
    // The state is checked after each step, so the run ends at step 1 of the 10 asked for and the
    // message names that step.
    const Result r = run({"simulate", data("overflow.json"), "--steps", "10"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "overflow.json: step 1 left the world's state not finite; nothing written"))
        << r.err;
    EXPECT_EQ(r.out, "");
}

// ---- stats -----------------------------------------------------------------

TEST(ScenetoolStats, CountsBoundingBoxAndMass) {
    Result r = run({"stats", data("valid.json")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Body and fixture kinds are listed even at 0, as the kinematic bodies show, while only the
    // joint types that occur are named.
    EXPECT_EQ(r.out,
              "bodies: 3 (static 1, kinematic 0, dynamic 2)\n"
              "fixtures: 4 (circle 1, edge 1, polygon 1, chain 1)\n"
              "joints: 1 (revolute 1)\n"
              "bounding box: (-20, 0) to (20, 10.5)\n"
              "total mass: 2.5\n");

    Scratch scratch;
    const std::string everyKind = scratch.path("every.json");
    writeEveryKindWorld(everyKind);
    // The total mass is not compared for this world; the expected text ends with the bounding box.
    r = run({"stats", everyKind});
    EXPECT_EQ(r.status, 0);
    // The floor edge spans x from -20 to 20 at y 0; the platform's apex is
    // at y 9.
    EXPECT_TRUE(contains(r.out,
                         "bodies: 7 (static 1, kinematic 1, dynamic 5)\n"
                         "fixtures: 10 (circle 2, edge 2, polygon 4, chain 2)\n"
                         "joints: 12 (revolute 1, prismatic 1, distance 2, pulley 1, mouse 1, gear 1, "
                         "wheel 1, weld 1, friction 1, rope 1, motor 1)\n"
                         "bounding box: (-20, 0) to (20, 9)\n"))
        << r.out;
}

TEST(ScenetoolStats, FiguresOfWhatCouldBeReadAndTheProblemsOnStandardError) {
    const Result r = run({"stats", data("broken.json")});
    EXPECT_EQ(r.status, 1);
    // Unlike convert and render, stats needs no --force: it prints figures for the part that was
    // read, and the status 1 says that they are not complete.
    EXPECT_EQ(r.out.rfind("bodies: 2 (static 1, kinematic 0, dynamic 1)\n", 0), 0u) << r.out;
    EXPECT_TRUE(contains(r.err, "broken.json:20:18: error: joint[1]: \"type\" \"hinge\" is not a joint type"))
        << r.err;
}

// ---- render ----------------------------------------------------------------

// The colours the physics library's world drawing gives shapes and the
// default joint lines.
const b2Color kStaticColor(0.5f, 0.9f, 0.5f);
const b2Color kKinematicColor(0.5f, 0.5f, 0.9f);
const b2Color kAwakeColor(0.9f, 0.7f, 0.7f);
const b2Color kAsleepColor(0.6f, 0.6f, 0.6f);
const b2Color kInactiveColor(0.5f, 0.5f, 0.3f);
const b2Color kJointColor(0.5f, 0.8f, 0.8f);

// A colour written as "#rrggbb": within half a step of eight bits.
bool sameColor(const std::string& written, const b2Color& c) {
    // Calls the overload that takes a tolerance. The extra 1e-6 matters because several channels
    // fall midway between two steps: 0.7 * 255 is 178.5 and 0.9 * 255 is 229.5, so rounding either
    // way is off by the full half step and float error could tip it over.
    return sameColor(svgread::color(written), c, 0.5f / 255.0f + 1e-6f);
}

int countOf(const svgread::Document& doc, const std::string& cls, const b2Color& stroke) {
    int n = 0;
    // The class gives the kind of drawing and the outline colour the state of the body, so the two
    // together find one shape in a world that has one of each.
    for (const svgread::Element* e : doc.ofClass(cls)) {
        n += sameColor(e->get("stroke"), stroke) ? 1 : 0;
    }
    return n;
}

// The body belongs to the world, which also frees it. CreateFixture makes its own copy of the
// shape, so callers may pass a temporary.
b2Body* addBody(b2World& world, b2BodyType type, const b2Vec2& position, const b2Shape& shape) {
    b2BodyDef bd;
    bd.type = type;
    bd.position = position;
    b2Body* body = world.CreateBody(&bd);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = 1.0f;
    body->CreateFixture(&fd);
    return body;
}

b2PolygonShape boxShape(float halfWidth, float halfHeight, const b2Vec2& center = b2Vec2(0.0f, 0.0f)) {
    b2PolygonShape box;
    // Box2D takes half the width and height, so 0.5 and 0.5 make a box of 1 m by 1 m.
    box.SetAsBox(halfWidth, halfHeight, center, 0.0f);
    return box;
}

// One body of each colour and a weld joint, all in a row along y = 0, with
// a shape of each kind.
void writeColourWorld(const std::string& path) {
    // No gravity, and the bodies stand 2 m apart while each reaches only 0.5 m from its centre, so
    // none touches or moves another.
    b2World world(b2Vec2(0.0f, 0.0f));
    b2CircleShape ball;
    ball.m_radius = 0.5f;
    const b2PolygonShape box = boxShape(0.5f, 0.5f);
    addBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), box);
    addBody(world, b2_kinematicBody, b2Vec2(2.0f, 0.0f), ball);
    b2Body* awake = addBody(world, b2_dynamicBody, b2Vec2(4.0f, 0.0f), box);
    b2Body* asleep = addBody(world, b2_dynamicBody, b2Vec2(6.0f, 0.0f), ball);
    asleep->SetAwake(false);
    b2Body* inactive = addBody(world, b2_dynamicBody, b2Vec2(8.0f, 0.0f), box);
    inactive->SetEnabled(false);
    b2WeldJointDef weld;
    // The common anchor is halfway between the bodies at x = 4 and x = 6.
    weld.Initialize(awake, asleep, b2Vec2(5.0f, 0.0f));
    world.CreateJoint(&weld);
    // Sleep states are set after the joint is made, so that the file gets exactly one body asleep
    // and one awake of the two, whatever joining them does.
    asleep->SetAwake(false);
    awake->SetAwake(true);
    Sarnex sarnex(false);
    sarnex.writeToFile(&world, path.c_str());
}

TEST(ScenetoolRender, OneElementPerShapeInTheColoursOfTheWindow) {
    Scratch scratch;
    const std::string world = scratch.path("colours.json");
    writeColourWorld(world);
    const std::string picture = scratch.path("colours.svg");
    const Result r = run({"render", world, "-o", picture});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const svgread::Document doc = svgread::parse(readFile(picture));
    ASSERT_TRUE(doc.ok) << doc.error;
    ASSERT_FALSE(doc.elements.empty());
    EXPECT_EQ(doc.elements[0].name, "svg");

    // The static, awake and inactive bodies are boxes, the kinematic and sleeping ones circles.
    // Three and two elements therefore mean one for each shape.
    EXPECT_EQ(doc.ofClass("solid-polygon").size(), 3u);
    EXPECT_EQ(doc.ofClass("solid-circle").size(), 2u);
    EXPECT_EQ(countOf(doc, "solid-polygon", kStaticColor), 1);
    EXPECT_EQ(countOf(doc, "solid-circle", kKinematicColor), 1);
    EXPECT_EQ(countOf(doc, "solid-polygon", kAwakeColor), 1);
    EXPECT_EQ(countOf(doc, "solid-circle", kAsleepColor), 1);
    EXPECT_EQ(countOf(doc, "solid-polygon", kInactiveColor), 1);
    // The weld joint: body origin to anchor, anchor to anchor, anchor to
    // body origin.
    EXPECT_EQ(countOf(doc, "segment", kJointColor), 3);
    for (const svgread::Element* e : doc.ofClass("solid-polygon")) {
        // Filled with half the outline's colour, half transparent.
        const b2Color outline = svgread::color(e->get("stroke"));
        // The fill is compared with half of the outline colour as written, not with the constants,
        // so this holds for all three boxes whatever their state.
        EXPECT_TRUE(sameColor(e->get("fill"), b2Color(0.5f * outline.r, 0.5f * outline.g, 0.5f * outline.b)));
        EXPECT_EQ(e->get("fill-opacity"), "0.5");
    }
    // Nothing but shapes and joints: no centres of mass, boxes or text.
    EXPECT_TRUE(doc.ofClass("transform").empty());
    EXPECT_TRUE(doc.ofClass("box").empty());
    EXPECT_TRUE(doc.ofClass("pixel-text").empty());
}

// A ball falling past a tall wall that holds the frame still, and a box
// resting on a ledge, which goes to sleep.
void writeFallWorld(const std::string& path) {
    b2World world(b2Vec2(0.0f, -10.0f));
    // Spans x from -10 to -9 and y from 0 to 20: the left, top and bottom of the bounding box.
    // Being static, it keeps the scale fixed while the ball falls.
    addBody(world, b2_staticBody, b2Vec2(-9.5f, 10.0f), boxShape(0.5f, 10.0f));
    addBody(world, b2_staticBody, b2Vec2(-7.0f, 0.5f), boxShape(2.0f, 0.5f));
    // The ledge's top is at y = 1 and this box reaches from 1 to 2, so it starts at rest on it and
    // has no fall that would delay its sleep.
    addBody(world, b2_dynamicBody, b2Vec2(-7.0f, 1.5f), boxShape(0.5f, 0.5f));
    b2CircleShape ball;
    ball.m_radius = 0.5f;
    // The ball is the right edge of the bounding box, at x = 0.5, and falls straight down, so that
    // edge does not move either.
    addBody(world, b2_dynamicBody, b2Vec2(0.0f, 15.0f), ball);
    Sarnex sarnex(false);
    sarnex.writeToFile(&world, path.c_str());
}

// The centre of the one solid circle: M right,y A ... Z M x,y L ...
b2Vec2 circleCentre(const svgread::Document& doc) {
    const std::vector<const svgread::Element*> circles = doc.ofClass("solid-circle");
    if (circles.size() != 1) {
        // Adds a failure and goes on, because the fatal assertions of gtest cannot be used in a
        // function that returns a value.
        ADD_FAILURE() << circles.size() << " solid circles";
        return b2Vec2(0.0f, 0.0f);
    }
    const std::vector<double> n = svgread::numbers(circles[0]->get("d"));
    return n.size() == 20 ? b2Vec2(float(n[16]), float(n[17])) : b2Vec2(0.0f, 0.0f);
}

TEST(ScenetoolRender, FramedOnTheBoundingBoxAfterTheSteps) {
    Scratch scratch;
    const std::string world = scratch.path("fall.json");
    writeFallWorld(world);
    const Result stats = run({"stats", world});
    // The expected pixels below are worked out from these bounds, so they are confirmed first.
    EXPECT_TRUE(contains(stats.out, "bounding box: (-10, 0) to (0.5, 20)\n")) << stats.out;

    // 400 x 400 pixels, 10 free on each side: 20 m tall at 19 pixels a
    // metre, 10.5 m wide centred on x = 200.
    const double scale = 380.0 / 20.0;
    auto pixel = [&](double x, double y) {
        // The box's centre (-4.75, 10) goes to the picture's centre (200, 200). World y points up
        // and pixel y down, hence the minus: the wall's top left corner (-10, 20) comes to
        // (100.25, 10).
        return b2Vec2(float(200.0 + (x + 4.75) * scale), float(200.0 - (y - 10.0) * scale));
    };
    // At the start, in free fall, and after 1.5 s at 60 steps a second. Even then the ball's
    // centre is at y = 3.625, above the bottom of the frame, so the bounding box is the same for
    // all three pictures.
    const int steps[] = {0, 30, 90};
    b2Vec2 centres[3];
    std::string asleepFill[3];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << steps[i] << " steps");
        const Result r =
            run({"render", world, "--steps", std::to_string(steps[i]), "--size", "400x400", "-o", "-"});
        ASSERT_EQ(r.status, 0) << r.err;
        const svgread::Document doc = svgread::parse(r.out);
        ASSERT_TRUE(doc.ok) << doc.error;
        EXPECT_EQ(doc.elements[0].get("width"), "400");
        EXPECT_EQ(doc.elements[0].get("height"), "400");
        EXPECT_EQ(doc.ofClass("solid-polygon").size(), 3u);
        // Drawn in the world's order, newest first, as the window draws the
        // world the file was written from. The wall's corners are the
        // frame's: on the margin at top and bottom.
        const std::vector<double> wall = svgread::numbers(doc.ofClass("solid-polygon")[2]->get("points"));
        // Four corners of x and y each.
        ASSERT_EQ(wall.size(), 8u);
        // Pixel y grows downwards, so the top of the wall is its smallest y and the bottom its
        // largest.
        double top = 1e9, bottom = -1e9, left = 1e9;
        for (size_t k = 0; k < wall.size(); k += 2) {
            left = std::min(left, wall[k]);
            top = std::min(top, wall[k + 1]);
            bottom = std::max(bottom, wall[k + 1]);
        }
        EXPECT_NEAR(top, 10.0, 0.01);
        EXPECT_NEAR(bottom, 390.0, 0.01);
        EXPECT_NEAR(left, pixel(-10.0, 0.0).x, 0.01);
        centres[i] = circleCentre(doc);
        // The polygon drawn first is the box on the ledge, the newest of the three. Its outline
        // colour tells whether it sleeps.
        asleepFill[i] = doc.ofClass("solid-polygon")[0]->get("stroke");
        // The picture's title names the number of steps; the text stops at "step" so that the
        // plural does not matter.
        EXPECT_TRUE(contains(doc.elements[1].text, " after " + std::to_string(steps[i]) + " step"))
            << doc.elements[1].text;
    }
    // Free fall, velocity integrated before position: y(n) = y0 + g dt^2 n(n+1)/2.
    for (int i = 0; i < 3; ++i) {
        const double n = steps[i];
        // 3600 is 60 squared, the default rate. After 30 steps y = 15 - 10/3600 * 465 = 13.708,
        // which is 129.54 pixels from the top.
        const double y = 15.0 - 10.0 / 3600.0 * n * (n + 1.0) / 2.0;
        EXPECT_NEAR(centres[i].x, pixel(0.0, y).x, 0.01);
        EXPECT_NEAR(centres[i].y, pixel(0.0, y).y, 0.02) << n << " steps";
    }
    // The box on the ledge is awake in the file and asleep after 1.5 s at rest.
    EXPECT_TRUE(sameColor(asleepFill[0], kAwakeColor)) << asleepFill[0];
    EXPECT_TRUE(sameColor(asleepFill[2], kAsleepColor)) << asleepFill[2];
}

TEST(ScenetoolRender, PictureSizeFollowsTheWorldUnlessGiven) {
    Scratch scratch;
    const std::string world = scratch.path("fall.json");
    writeFallWorld(world);
    // Without --size the height settles the scale here: 780 pixels for 20 m is 39 a metre. The
    // width is then 10.5 * 39 + 20 = 429.5, written as 430.
    Result r = run({"render", world, "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    svgread::Document doc = svgread::parse(r.out);
    ASSERT_TRUE(doc.ok) << doc.error;
    // 10.5 m by 20 m: 780 pixels tall, 409.5 wide, 10 more on each side.
    EXPECT_EQ(doc.elements[0].get("width"), "430");
    EXPECT_EQ(doc.elements[0].get("height"), "800");
    EXPECT_EQ(doc.elements[0].get("viewBox"), "0 0 430 800");
}

TEST(ScenetoolRender, WritesLikeTheOtherCommands) {
    Scratch scratch;
    const std::string valid = data("valid.json");
    const std::string picture = scratch.path("valid.svg");
    {
        // The inner block closes the stream, so the old text is in the file before the tool has to
        // replace it.
        std::ofstream old(picture);
        old << "an older picture";
    }
    Result r = run({"render", valid, "--output", picture});
    ASSERT_EQ(r.status, 0) << r.err;
    const Result toStdout = run({"render", valid, "-o", "-"});
    EXPECT_EQ(toStdout.status, 0);
    // Any rest of the older text in the file would show as a difference from standard output.
    EXPECT_EQ(readFile(picture), toStdout.out);
    Streams streams;
    streams.in = valid;
    const Result fromStdin = run({"render", "-", "-o", "-"}, streams);
    EXPECT_EQ(fromStdin.status, 0);
    // With a dash there is no file name to show, so the title says "standard input" in its place.
    EXPECT_TRUE(contains(fromStdin.out, "<title>standard input after 0 steps</title>")) << fromStdin.out;

    const std::string nowhere = scratch.path("no/such/folder.svg");
    r = run({"render", valid, "-o", nowhere});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "scenetool: Could not open file " + nowhere + " for writing")) << r.err;

    const std::string broken = scratch.path("broken.svg");
    r = run({"render", data("broken.json"), "-o", broken});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "8 elements could not be read; nothing written")) << r.err;
    // As with convert, refusing to write leaves no empty file behind.
    EXPECT_FALSE(fs::exists(broken));
    r = run({"render", data("broken.json"), "-o", broken, "--force"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(svgread::parse(readFile(broken)).ok);

    // The output is the picture made above, which exists and is complete, so a failed run has
    // something to lose.
    r = run({"render", data("overflow.json"), "--steps", "10", "-o", picture});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "overflow.json: step 1 left the world's state not finite; nothing written"))
        << r.err;
    // The earlier picture is unchanged byte for byte: the run failed before its output was
    // touched.
    EXPECT_EQ(readFile(picture), toStdout.out);
}

// The README's picture is what the command beside it draws today.
TEST(ScenetoolRender, TheReadmesRaceTrackIsUpToDate) {
    Streams inSource;
    // The top of the source tree lies three folders above the test data. Running the tool there
    // lets the scene be named by a relative path.
    inSource.dir = fs::path(SCENETOOL_DATA).parent_path().parent_path().parent_path().string();
    const Result r = run({"render", "data/racetrack.json", "-o", "-"}, inSource);
    ASSERT_EQ(r.status, 0) << r.err;
    // Compared inside EXPECT_TRUE so that a difference prints the short message below and not both
    // pictures in full.
    EXPECT_TRUE(r.out == readFile(inSource.dir + "/docs/racetrack.svg"))
        << "docs/racetrack.svg is out of date; draw it again with the command in README.md";
}

}  // namespace

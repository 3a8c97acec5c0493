// scenetool: checks, converts, steps, summarises and draws scene files
// without a window.
//
//     scenetool check FILE...
//     scenetool convert FILE --decimal|--hex [-o OUT]
//     scenetool simulate FILE --steps N [--hz 60] [-o OUT] [--hash]
//     scenetool diff A B [--tolerance T]
//     scenetool stats FILE
//     scenetool render FILE -o OUT [--steps N] [--size WxH]
//
// Results go to standard output and messages to standard error. The exit
// status is 0 when everything went well, 1 when a file has problems or
// cannot be read or written, and 2 when the command line is wrong.
#include <box2d/box2d.h>
#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "b2compat/B2Compat.h"
#include "framework/Settings.h"
#include "framework/SvgDrawOutput.h"
#include "scenefile/JointTypes.h"
#include "scenefile/SafeFile.h"
#include "scenefile/Sarnex.h"
#include "scenefile/Step.h"

// jsoncpp 1.9 marks its styled writers deprecated; the serializer writes
// files with the stream writer, and standard output gets the same layout.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// Runs one of six commands on Box2D scene files from the command line. main finds the command's
// row in kCommands, parseOptions fills an Options with what that row's scope allows, and the row's
// run function does the work and returns the exit status. A command reads a file into a ReadResult
// that owns the world, and the Sarnex object that read it supplies the element names and writes
// the world out again, so the two are used as a pair. check, simulate and render all step through
// the same guarded step, while diff turns both worlds into JSON documents and compares those.
enum ExitStatus { kOk = 0, kFileProblem = 1, kUsage = 2 };

// The longer side of a picture, in pixels, when no size is asked for.
const int kPictureSide = 800;

// The solver's iteration counts are the window's, limits and defaults
// (framework/Settings.h). So is the rate's default, but the tool steps
// files at the rates of other programs (240 Hz, 1000 Hz), so it takes a
// wider range.
const SettingLimits<double> kRate = {kHertz.initial, 1.0, 10000.0};

// Shared by the help texts and the messages of setOption, so both quote the limits that are
// enforced. %g keeps six significant digits: kRate gives "1 to 10000", but a limit of 1234567
// would read 1.23457e+06.
template <typename T>
std::string rangeText(const SettingLimits<T>& limits) {
    char text[64];
    std::snprintf(text, sizeof text, "%g to %g", double(limits.low), double(limits.high));
    return text;
}

// One option's line of a help text, its name padded to `width`, with its
// range and default: "  --hz HZ   steps per simulated second, 1 to 10000 (default 60)".
template <typename T>
std::string optionHelp(int width, const char* option, const char* what, const SettingLimits<T>& limits) {
    // snprintf cuts a line that does not fit, and the newline at its end would go first, so a long
    // `what` text needs a larger buffer here.
    char text[160];
    std::snprintf(text, sizeof text, "  %-*s%s, %s (default %g)\n", width, option, what,
                  rangeText(limits).c_str(), double(limits.initial));
    return text;
}

const char* const kGeneralHelp =
    "Usage: scenetool COMMAND [OPTIONS] FILE...\n"
    "\n"
    "Checks, converts, steps, summarises and draws scene files (Box2D worlds as\n"
    "JSON).\n"
    "\n"
    "Commands:\n"
    "  check [--json] FILE...                 report every problem of the files, as\n"
    "                                         compilers do, and a first step that breaks\n"
    "  convert FILE --decimal|--hex [-o OUT]  write the world again with decimal or hex floats\n"
    "  simulate FILE --steps N [--hz 60] [-o OUT] [--hash]\n"
    "                                         step the world N times and write the result,\n"
    "                                         or a hash of its state\n"
    "  diff A B [--tolerance T]               compare two scene files element by element\n"
    "  stats FILE                             counts by type, bounding box, total mass\n"
    "  render FILE -o OUT [--steps N] [--size WxH]\n"
    "                                         draw the world as an SVG picture\n"
    "\n"
    "FILE may be - for standard input. OUT may be - for standard output, where the\n"
    "document goes when -o is not given (render needs -o).\n"
    "Run 'scenetool COMMAND --help' for the options of one command.\n"
    "\n"
    "Exit status: 0 success; 1 a file has errors, or cannot be read or written;\n"
    "2 wrong usage.\n";

// The JSON keys listed here are the ones jsonOf writes, so a change to one belongs in the other.
// check accepts neither --hz nor iteration counts, hence its trial step runs with the defaults
// that Options starts with.
const char* const kCheckHelp =
    "Usage: scenetool check [--json] FILE...\n"
    "\n"
    "Reads each file and lists, on standard output, every problem, one line each,\n"
    "at the line and column where it is in the file:\n"
    "  FILE:LINE:COLUMN: error: PATH: MESSAGE\n"
    "  level.json:12:7: error: body[3].fixture[1]: \"polygon\": polygon has 9 vertices, needs 3 to 8\n"
    "An error is something not built (the rest is read) or a file not read at all;\n"
    "a warning is legal but rarely meant (a dynamic body without mass data, a body\n"
    "that starts asleep in the air, a joint between two static bodies, a dynamic\n"
    "body whose fixtures all have density 0); a note is worth knowing. PATH is the\n"
    "element's place in the document; a problem of the whole file has none, one\n"
    "without a place in the text no LINE:COLUMN. Each file ends with a summary:\n"
    "  FILE: 4 bodies, 7 fixtures, 2 joints, 3 names; ok\n"
    "A world read without errors also takes one step, as simulate would step it;\n"
    "a step that leaves a body's state not finite is an error too.\n"
    "\n"
    "Options:\n"
    "  --json   print one JSON document instead of the lines:\n"
    "           {\"files\": [{\"file\", \"ok\", \"errors\", \"warnings\", \"notes\",\n"
    "           \"world\": {\"bodies\", \"fixtures\", \"joints\", \"names\"} or null,\n"
    "           \"problems\": [{\"file\", \"line\", \"column\", \"path\", \"severity\",\n"
    "           \"code\", \"message\"}]}]}\n"
    "           (line and column null where the problem has none); the codes are\n"
    "           listed in the scene file format's FORMAT.md\n"
    "\n"
    "Exit status: 0 when every file was read and stepped without errors (warnings\n"
    "and notes allowed); 1 when a file has an error or cannot be read; 2 wrong\n"
    "usage.\n";

const char* const kConvertHelp =
    "Usage: scenetool convert FILE --decimal|--hex [-o OUT] [--force]\n"
    "\n"
    "Reads the world and writes it again, names kept, with floats written as\n"
    "decimal numbers (--decimal) or as bit-exact eight-digit hex strings (--hex).\n"
    "\n"
    "Options:\n"
    "  --decimal        decimal floats\n"
    "  --hex            hex floats\n"
    "  -o, --output OUT write to OUT (replaced only once fully written);\n"
    "                   - or no -o: standard output\n"
    "  --force          write even when elements of FILE could not be read\n"
    "\n"
    "Exit status: 0 written; 1 FILE has problems (nothing is written without\n"
    "--force) or cannot be read, or OUT cannot be written; 2 wrong usage.\n";

// A std::string and not a literal, because the ranges and defaults are spliced in by optionHelp
// from the same SettingLimits that setOption checks. It is built during static initialization,
// before kCommands takes its c_str().
const std::string kSimulateHelp =
    std::string(
        "Usage: scenetool simulate FILE --steps N [--hz HZ] [-o OUT] [--decimal|--hex] [--hash]\n"
        "\n"
        "Reads the world, steps it N times by 1/HZ seconds and writes the result.\n"
        "A world written and read again runs as the original did, bit for bit, from\n"
        "where it was written (solver state aside: see FORMAT.md), so --hash tells\n"
        "whether two files, or two builds, run alike.\n"
        "\n"
        "Options:\n"
        "  --steps N                    number of steps, 0 or more (required)\n") +
    optionHelp(29, "--hz HZ", "steps per simulated second", kRate) +
    optionHelp(29, "--velocity-iterations N", "solver velocity iterations", kVelIters) +
    optionHelp(29, "--position-iterations N", "solver position iterations", kPosIters) +
    "  --decimal, --hex             float format of the result (default --hex)\n"
    "  -o, --output OUT             write to OUT; - or no -o: standard output\n"
    "  --hash                       print a 64-bit hash of the final state (every body's\n"
    "                               position, angle, velocities and awake flag, bit for\n"
    "                               bit, in the world's order) as 16 hex digits on a line\n"
    "                               of its own instead of the document (which goes to\n"
    "                               OUT when -o is given); the same file and steps give\n"
    "                               the same hash on every run of one build\n"
    "  --force                      go on even when elements of FILE could not be read\n"
    "\n"
    "On a terminal, long runs show their progress on standard error.\n"
    "\n"
    "Before each step the world is checked against the limits of the scene file\n"
    "format (coordinates within +-100000 m, no gear joint on a disabled body, no\n"
    "pile-up); a world that left them stops the run before the step.\n"
    "\n"
    "Exit status: 0 written; 1 FILE has problems (nothing is done without --force)\n"
    "or cannot be read, the world left the limits or its state stopped being\n"
    "finite, or OUT cannot be written; 2 wrong usage.\n";

const char* const kDiffHelp =
    "Usage: scenetool diff A B [--tolerance T] [--force]\n"
    "\n"
    "Reads both files and compares their worlds element by element: the world's\n"
    "keys, the bodies (matched by name where both have one, otherwise by index)\n"
    "with their fixtures, and the joints (likewise). Hex and decimal files of one\n"
    "world are equal; a key a file leaves out counts as its default. Prints the\n"
    "first differences, one a line, with the element in A:\n"
    "  body[3] \"wheel\": position.x: 1.5 vs 1.75\n"
    "\n"
    "Options:\n"
    "  --tolerance T  numbers that differ by at most T (times their size, when\n"
    "                 that is above 1) count as equal: for decimal files written\n"
    "                 with fewer digits; 0 (bit for bit) by default\n"
    "  --force        compare even when elements of A or B could not be read\n"
    "\n"
    "Exit status: 0 equal; 1 they differ, or a file has problems or cannot be\n"
    "read; 2 wrong usage.\n";

const char* const kStatsHelp =
    "Usage: scenetool stats FILE\n"
    "\n"
    "Reads the world and prints the number of bodies by type, fixtures by shape\n"
    "type and joints by type, the bounding box of all shapes in world coordinates\n"
    "and the total mass of the bodies.\n"
    "\n"
    "Exit status: 0 read without problems; 1 elements of FILE could not be read\n"
    "(the figures are of what could), or FILE cannot be read; 2 wrong usage.\n";

const std::string kRenderHelp =
    std::string(
        "Usage: scenetool render FILE -o OUT [--steps N] [--hz HZ] [--size WxH] [--force]\n"
        "\n"
        "Reads the world, steps it N times by 1/HZ seconds and draws its shapes and\n"
        "joints as an SVG picture, in the colours of the program's window, framed on\n"
        "the bounding box of the shapes (the one stats prints).\n"
        "\n"
        "Options:\n"
        "  -o, --output OUT  write the picture to OUT (required; replaced only once\n"
        "                    fully written); - for standard output\n"
        "  --steps N         number of steps before drawing, 0 or more (default 0)\n") +
    optionHelp(18, "--hz HZ", "steps per simulated second", kRate) +
    "  --size WxH        picture size in pixels, each side 32 to 10000; the frame\n"
    "                    is centred in it (default: 800 on the longer side, the\n"
    "                    other side as the frame needs)\n"
    "  --force           go on even when elements of FILE could not be read\n"
    "\n"
    "Exit status: 0 written; 1 FILE has problems (nothing is drawn without --force)\n"
    "or cannot be read, the world's state stopped being finite, or OUT cannot be\n"
    "written; 2 wrong usage.\n";

void message(const std::string& text) {
    std::cerr << "scenetool: " << text << "\n";
}

// Returns kUsage so that a command can end with "return usageError(...)"; setOption and
// parseOptions drop that value and return false, which main turns into kUsage. A null command
// stands for a command line without a known command and points to the general help.
int usageError(const std::string& text, const char* command) {
    message(text);
    if (command) {
        std::cerr << "Try 'scenetool " << command << " --help'.\n";
    } else {
        std::cerr << "Try 'scenetool --help'.\n";
    }
    return kUsage;
}

// The singular is taken for exactly 1, so 0 reads "0 bodies" and the title of an unstepped picture
// "after 0 steps".
std::string plural(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// ---- command line ------------------------------------------------------

struct Options {
    std::vector<std::string> files;
    // Empty means that no -o was given: convert and simulate then write to standard output, and
    // render refuses to run.
    std::string output;
    bool json = false;
    // Two flags instead of one, so that neither and both can be told apart: convert demands
    // exactly one of them, while simulate rejects both and takes neither as hex.
    bool decimal = false;
    bool hex = false;
    bool force = false;
    bool help = false;
    bool hash = false;
    double tolerance = 0.0;
    // -1 marks a missing --steps, since the option itself accepts 0 or more. simulate treats it as
    // wrong usage, and render turns it into 0.
    long long steps = -1;
    double hz = kRate.initial;
    int velocityIterations = kVelIters.initial;
    int positionIterations = kPosIters.initial;
    // The picture's size in pixels; 0 for a size that fits the world.
    int width = 0;
    int height = 0;
};

// Bits, so that one option row can belong to several commands. parseOptions tests them against the
// scope in the command's row; stats has scope 0 and therefore accepts --help alone.
enum OptionScope { kInConvert = 1, kInSimulate = 2, kInRender = 4, kInCheck = 8, kInDiff = 16 };

struct OptionSpec {
    const char* name;
    bool takesValue;
    int scope;
};

// The table decides which options exist for a command and whether they take a value; what they do
// is decided by name elsewhere. A new row also needs a branch in setOption if it takes a value, or
// a place in the flag chain of parseOptions if it does not.
const OptionSpec kOptionSpecs[] = {
    {"--json", false, kInCheck},
    {"-o", true, kInConvert | kInSimulate | kInRender},
    {"--output", true, kInConvert | kInSimulate | kInRender},
    {"--decimal", false, kInConvert | kInSimulate},
    {"--hex", false, kInConvert | kInSimulate},
    {"--force", false, kInConvert | kInSimulate | kInRender | kInDiff},
    {"--hash", false, kInSimulate},
    {"--tolerance", true, kInDiff},
    {"--steps", true, kInSimulate | kInRender},
    {"--hz", true, kInSimulate | kInRender},
    {"--size", true, kInRender},
    {"--velocity-iterations", true, kInSimulate},
    {"--position-iterations", true, kInSimulate},
};

// Accepts the whole text or nothing, and writes *out only on success. strtoll would skip leading
// blanks, so they are refused first: "12" passes, while " 12", "12x" and "" do not.
bool parseInteger(const std::string& text, long long low, long long high, long long* out) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    // strtoll reports overflow through errno but does not clear it on success, so an old value
    // left here would reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // With no digits at all, as in "-", end stays at the start of the text and the test for the
    // terminating zero rejects it too.
    if (errno != 0 || *end != '\0' || v < low || v > high) {
        return false;
    }
    *out = v;
    return true;
}

// Works as parseInteger does, for real numbers. strtod also understands "inf" and "nan"; a NaN
// would pass both range comparisons, as it is neither below low nor above high, so isfinite has to
// catch it.
bool parseReal(const std::string& text, double low, double high, double* out) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < low || v > high) {
        return false;
    }
    *out = v;
    return true;
}

// WIDTHxHEIGHT, each side a whole number from 32 to 10000.
bool parseSize(const std::string& text, Options* o) {
    // Splits at the first x: "640x400" gives 640 and 400. In "640x400x2" the second part is
    // "400x2", which parseInteger refuses. Both sides are stored together or not at all, so a
    // width of 0 later means that no size was given.
    const size_t x = text.find('x');
    long long w = 0;
    long long h = 0;
    if (x == std::string::npos || !parseInteger(text.substr(0, x), 32, 10000, &w) ||
        !parseInteger(text.substr(x + 1), 32, 10000, &h)) {
        return false;
    }
    o->width = int(w);
    o->height = int(h);
    return true;
}

// Stores one option's value; false (with a message) when it is out of range.
bool setOption(const std::string& name, const std::string& value, Options* o, const char* command) {
    // Receives whole numbers as long long before they are narrowed. The casts to int below are in
    // range because parseInteger has already applied the limits.
    long long n = 0;
    if (name == "-o" || name == "--output") {
        if (value.empty()) {
            usageError("option " + name + " needs a file name", command);
            return false;
        }
        o->output = value;
    } else if (name == "--steps") {
        if (!parseInteger(value, 0, LLONG_MAX, &n)) {
            usageError("--steps takes a whole number of 0 or more, not '" + value + "'", command);
            return false;
        }
        o->steps = n;
    } else if (name == "--size") {
        if (!parseSize(value, o)) {
            usageError("--size takes WIDTHxHEIGHT in pixels, each from 32 to 10000, not '" + value + "'",
                       command);
            return false;
        }
    } else if (name == "--tolerance") {
        // The upper limit of 1 goes with the relative comparison in WorldDiff::same, where the
        // tolerance is multiplied by the size of the numbers.
        if (!parseReal(value, 0.0, 1.0, &o->tolerance)) {
            usageError("--tolerance takes a number from 0 to 1, not '" + value + "'", command);
            return false;
        }
    } else if (name == "--hz") {
        // The lower limit of 1 keeps 1.0 / hz defined and the step at one second or less; at 10000
        // the step is 0.0001 s.
        if (!parseReal(value, kRate.low, kRate.high, &o->hz)) {
            usageError("--hz takes a number from " + rangeText(kRate) + ", not '" + value + "'", command);
            return false;
        }
    } else {
        // Whatever was not handled above ends here and is taken for one of the two iteration
        // counts. Another option with a value needs its own branch before this one.
        const bool velocity = name == "--velocity-iterations";
        const SettingLimits<int32>& limits = velocity ? kVelIters : kPosIters;
        if (!parseInteger(value, limits.low, limits.high, &n)) {
            usageError(name + " takes a whole number from " + rangeText(limits) + ", not '" + value + "'",
                       command);
            return false;
        }
        (velocity ? o->velocityIterations : o->positionIterations) = int(n);
    }
    return true;
}

// Parses the arguments after the command word. False (after a message)
// for a wrong command line.
bool parseOptions(int argc, char** argv, int scope, const char* command, Options* o) {
    // Arguments are handled from left to right and a repeated option overwrites the earlier value.
    // File names may stand between options, and how many a command needs is left to its run
    // function.
    bool optionsEnded = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" is a file name (standard input), and so is an empty argument, which must be
        // caught before arg[0] is taken for an option's dash. After "--" even "-x.json" is a file.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            o->files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            // Only noted here, and the loop goes on: main prints the help after the whole line was
            // parsed, so a wrong option beside --help still ends in a usage error.
            o->help = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        const size_t equals = arg.find('=');
        // Two spellings carry the value in the same argument: "--steps=10" splits into "--steps"
        // and "10", and "-oout.json" into "-o" and "out.json". A value may itself contain '=', as
        // the split is at the first one.
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inlineValue = true;
        } else if (arg.size() > 2 && arg.compare(0, 2, "-o") == 0) {
            name = "-o";
            value = arg.substr(2);
            inlineValue = true;
        }
        // A row counts only if its scope includes this command, so "--hash" given to render is
        // reported as unknown, just like a misspelt option.
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& s : kOptionSpecs) {
            if (name == s.name && (s.scope & scope)) {
                spec = &s;
            }
        }
        if (!spec) {
            usageError(std::string("unknown option '") + arg + "' for " + command, command);
            return false;
        }
        // For flags without a value. The last arm of the chain below is --force, so a flag that is
        // added to the table but not to the chain would set force.
        if (!spec->takesValue) {
            if (inlineValue) {
                usageError("option " + name + " takes no value", command);
                return false;
            }
            (name == "--decimal" ? o->decimal
             : name == "--hex"   ? o->hex
             : name == "--json"  ? o->json
             : name == "--hash"  ? o->hash
                                 : o->force) = true;
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                usageError("option " + name + " needs a value", command);
                return false;
            }
            // The next argument is taken as it is, even when it starts with a dash. That is what
            // lets "-o -" name standard output.
            value = argv[++i];
        }
        if (!setOption(name, value, o, command)) {
            return false;
        }
    }
    return true;
}

// ---- reading -----------------------------------------------------------

// FILE as problem lines name it.
std::string shownName(const std::string& file) {
    return file == "-" ? std::string("<stdin>") : file;
}

// Reads FILE ("-" for standard input), opening it once.
sarnex::ReadResult readScene(const std::string& file, Sarnex& sarnex) {
    return file == "-" ? sarnex.readDescriptor(STDIN_FILENO) : sarnex.readFile(file.c_str());
}

// For the commands that go on with the world: the errors and warnings on
// standard error, as check prints them. False when the command must stop
// there: no world, or errors without --force.
bool acceptProblems(const std::string& file, const sarnex::ReadResult& scene, bool force) {
    // Solver notes are left out here, though check prints them. The problems are printed before
    // either return, so the user sees the reason also when no world came back.
    for (const sarnex::Problem& p : scene.problems) {
        if (!sarnex::isSolverNote(p)) {
            std::cerr << sarnex::formatProblem(shownName(file), p) << "\n";
        }
    }
    if (!scene.world) {
        return false;
    }
    // Warnings do not stop a command; errors do unless force is set. runStats passes true for
    // force, because its figures are meant to cover whatever could be read.
    const size_t errors = scene.count(sarnex::Severity::kError);
    if (errors == 0 || force) {
        return true;
    }
    message(file + ": " + plural(long(errors), "element", "elements") +
            " could not be read; nothing written (--force writes what could be read)");
    return false;
}

// ---- writing -----------------------------------------------------------

// Writes the world to OUT, or to standard output for "" and "-", in the
// serializer's file layout either way, piece by piece as it is made.
bool writeScene(b2World* world, Sarnex& sarnex, const std::string& out) {
    // "" and "-" mean the same here. simulate --hash must therefore test for both itself before it
    // calls this, or the document would be mixed with the hash on standard output.
    const bool toStandardOutput = out.empty() || out == "-";
    SafeFileWriter file;
    // The document goes straight to the descriptor, past the buffers of iostream and stdio. Text
    // still waiting in those buffers would otherwise come out after it.
    std::cout.flush();
    std::fflush(stdout);
    const bool opened =
        toStandardOutput ? file.openDescriptor(STDOUT_FILENO, "standard output") : file.open(out.c_str());
    if (!opened) {
        message(file.failure());
        return false;
    }
    const sarnex::WriteResult r = sarnex.writeDocument(world, file);
    // The problems are printed whether or not the write succeeded; r.ok() alone decides the
    // result. A problem without a path is printed without the leading colon.
    for (const sarnex::Problem& p : r.problems) {
        message((p.path.empty() ? "" : p.path + ": ") + p.message);
    }
    return r.ok();
}

// Writes text to OUT, or to standard output for "-".
bool writeText(const std::string& text, const std::string& out) {
    if (out == "-") {
        std::cout << text;
        // The state of the stream is tested after the flush, since buffered text may meet a full
        // disk or a closed pipe only when it is really written.
        std::cout.flush();
        if (!std::cout) {
            message("standard output cannot be written");
            return false;
        }
        return true;
    }
    std::string failure;
    std::string notice;
    if (!writeFileSafely(out.c_str(), text, &failure, WriteTargets::kAny, &notice)) {
        message(failure);
        return false;
    }
    if (!notice.empty()) {
        message(notice);
    }
    return true;
}

// ---- world figures -------------------------------------------------------

struct Counts {
    int bodies = 0;
    int fixtures = 0;
    int joints = 0;
    int names = 0;
};

// Walks Box2D's own lists, so it counts what was built and not what the file asked for. An element
// without a name gives an empty string and adds nothing to names.
Counts countWorld(b2World* world, Sarnex& sarnex) {
    Counts c;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        ++c.bodies;
        c.names += sarnex.getBodyName(body).empty() ? 0 : 1;
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            ++c.fixtures;
            c.names += sarnex.getFixtureName(f).empty() ? 0 : 1;
        }
    }
    for (b2Joint* joint = world->GetJointList(); joint; joint = joint->GetNext()) {
        ++c.joints;
        c.names += sarnex.getJointName(joint).empty() ? 0 : 1;
    }
    return c;
}

// The box around the shapes as the file describes them: polygon and edge
// vertices without the collision skin, circles with their radius.
struct Bounds {
    // Needed because the corners start at (0, 0): without the flag the origin would belong to
    // every box. A first circle at (500, 300) with radius 1 gives (499, 299) to (501, 301) and not
    // a box that reaches back to the origin.
    bool empty = true;
    b2Vec2 lower = b2Vec2(0.0f, 0.0f);
    b2Vec2 upper = b2Vec2(0.0f, 0.0f);

    void add(const b2Vec2& p, float radius = 0.0f) {
        const b2Vec2 r(radius, radius);
        if (empty) {
            lower = p - r;
            upper = p + r;
            empty = false;
        } else {
            lower = b2Min(lower, p - r);
            upper = b2Max(upper, p + r);
        }
    }
};

// Adds the shape in world coordinates. Only circles pass their m_radius; the m_radius of the other
// shapes is the collision skin. Box2D transforms rotate and move without scaling, so the radius
// needs no change.
void addShape(Bounds* bounds, const b2Transform& xf, const b2Shape* shape) {
    switch (shape->GetType()) {
        case b2Shape::e_circle: {
            const b2CircleShape* c = static_cast<const b2CircleShape*>(shape);
            bounds->add(b2Mul(xf, c->m_p), c->m_radius);
            break;
        }
        case b2Shape::e_edge: {
            const b2EdgeShape* e = static_cast<const b2EdgeShape*>(shape);
            bounds->add(b2Mul(xf, e->m_vertex1));
            bounds->add(b2Mul(xf, e->m_vertex2));
            break;
        }
        case b2Shape::e_polygon: {
            const b2PolygonShape* p = static_cast<const b2PolygonShape*>(shape);
            for (int i = 0; i < p->m_count; ++i) {
                bounds->add(b2Mul(xf, p->m_vertices[i]));
            }
            break;
        }
        case b2Shape::e_chain: {
            const b2ChainShape* c = static_cast<const b2ChainShape*>(shape);
            for (int i = 0; i < c->m_count; ++i) {
                bounds->add(b2Mul(xf, c->m_vertices[i]));
            }
            break;
        }
        default:
            break;
    }
}

// Reads the shapes directly instead of asking the broad phase, so the fixtures of disabled bodies,
// which have no proxies there, count too. A world without fixtures leaves `empty` set and both
// corners at the origin.
Bounds worldBounds(b2World* world) {
    Bounds bounds;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            addShape(&bounds, body->GetTransform(), f->GetShape());
        }
    }
    return bounds;
}

// ---- commands ------------------------------------------------------------

// ---- check ----------------------------------------------------------------

struct Checked {
    std::string file;
    sarnex::ReadResult read;
    Counts counts;
};

// A world that read without errors takes one step as simulate would, so
// that "ok" also means it can be stepped: values that overflow in the step
// (a mass near the largest float) show here, at the body they are of.
void checkFirstStep(Checked* c, const Options& o) {
    // Steps the world of c itself, so it is moved afterwards; the counts were taken before and are
    // not affected. The caller has to make sure that there is a world and that it was read without
    // errors.
    const sarnex::StepResult r = sarnex::guardedStep(c->read.world.get(), float(1.0 / o.hz),
                                                     o.velocityIterations, o.positionIterations);
    const bool refused = !r.refused.empty();
    if (!refused && r.after.empty()) {
        return;
    }
    // The result has two lists: refused holds what the guard found before the step, and after what
    // was wrong once it was taken. One entry is enough to fail the file, so only the first is
    // reported, a refusal before anything else.
    const sarnex::Hazard& h = refused ? r.refused[0] : r.after[0];
    sarnex::Problem p;
    p.code = h.code;
    // Finds the position of the body in the list the reader made, for a path such as body[3]. A
    // hazard without a body skips the loop and leaves the path empty, which makes it a problem of
    // the whole world.
    for (size_t i = 0; h.body && i < c->read.bodies.size(); ++i) {
        if (c->read.bodies[i] == h.body) {
            p.path = "body[" + std::to_string(i) + "]";
        }
    }
    p.message = refused ? "before step 1: " + h.message
                        : std::string("step 1 left ") + (p.path.empty() ? "the world's" : "its") +
                              " state not finite";
    // Joins the reader's own problems, so the printed lines, the summary and the exit status pick
    // it up without a special case. This must happen before runCheck asks ok().
    c->read.problems.push_back(p);
}

// Builds the last line for a file. Two errors and one warning end in "2 errors, 1 warning", one
// warning alone in "ok, 1 warning". Notes are not mentioned, and without a world the counts give
// way to "not read".
std::string summaryOf(const Checked& c) {
    const long long errors = static_cast<long long>(c.read.count(sarnex::Severity::kError));
    const long long warnings = static_cast<long long>(c.read.count(sarnex::Severity::kWarning));
    const std::string told = warnings ? plural(warnings, "warning", "warnings") : std::string();
    const std::string verdict = errors ? plural(errors, "error", "errors") + (told.empty() ? "" : ", " + told)
                                       : "ok" + (told.empty() ? "" : ", " + told);
    const std::string shown = shownName(c.file);
    if (!c.read.world) {
        return shown + ": not read; " + verdict;
    }
    return shown + ": " + plural(c.counts.bodies, "body", "bodies") + ", " +
           plural(c.counts.fixtures, "fixture", "fixtures") + ", " +
           plural(c.counts.joints, "joint", "joints") + ", " + plural(c.counts.names, "name", "names") +
           "; " + verdict;
}

Json::Value jsonOf(const Checked& c) {
    Json::Value file(Json::objectValue);
    const std::string shown = shownName(c.file);
    file["file"] = shown;
    file["ok"] = c.read.ok();
    file["errors"] = Json::UInt64(c.read.count(sarnex::Severity::kError));
    file["warnings"] = Json::UInt64(c.read.count(sarnex::Severity::kWarning));
    file["notes"] = Json::UInt64(c.read.count(sarnex::Severity::kNote));
    if (c.read.world) {
        Json::Value& world = file["world"];
        world["bodies"] = c.counts.bodies;
        world["fixtures"] = c.counts.fixtures;
        world["joints"] = c.counts.joints;
        world["names"] = c.counts.names;
    } else {
        // An explicit null keeps the key present, so a consumer can tell a file that was not read
        // from a world with no bodies.
        file["world"] = Json::Value::nullSingleton();
    }
    Json::Value& problems = file["problems"] = Json::Value(Json::arrayValue);
    for (const sarnex::Problem& p : c.read.problems) {
        Json::Value problem(Json::objectValue);
        problem["file"] = shown;
        // Lines count from 1, and 0 stands for no place in the text. The column depends on the
        // line as well, so both are numbers or both are null.
        problem["line"] = p.line > 0 ? Json::Value(p.line) : Json::Value::nullSingleton();
        problem["column"] = p.line > 0 ? Json::Value(p.column) : Json::Value::nullSingleton();
        problem["path"] = p.path;
        problem["severity"] = sarnex::severityName(p.severity);
        problem["code"] = sarnex::codeName(p.code);
        problem["message"] = p.message;
        problems.append(problem);
    }
    return file;
}

int runCheck(const Options& o) {
    if (o.files.empty()) {
        return usageError("check needs at least one FILE", "check");
    }
    int status = kOk;
    Json::Value report(Json::objectValue);
    report["files"] = Json::Value(Json::arrayValue);
    for (const std::string& file : o.files) {
        // A new serializer for each file, so names of one world cannot turn up in the next. It is
        // declared before c and is therefore destroyed after the world that c owns.
        Sarnex sarnex(false);
        Checked c{file, readScene(file, sarnex), Counts()};
        if (c.read.world) {
            c.counts = countWorld(c.read.world.get(), sarnex);
            // Files with errors are not stepped: their world lacks elements, and a failed step
            // would say little about the file itself.
            if (c.read.count(sarnex::Severity::kError) == 0) {
                checkFirstStep(&c, o);
            }
        }
        // Asked after the trial step, which may have added a problem. One bad file sets the status
        // for the whole run, but the remaining files are still checked.
        if (!c.read.ok()) {
            status = kFileProblem;
        }
        if (o.json) {
            // In JSON mode the files are collected and printed once after the loop, because the
            // output has to be a single document.
            report["files"].append(jsonOf(c));
            continue;
        }
        for (const sarnex::Problem& p : c.read.problems) {
            std::cout << sarnex::formatProblem(shownName(file), p) << "\n";
        }
        std::cout << summaryOf(c) << "\n";
    }
    if (o.json) {
        Json::StyledStreamWriter writer("   ");
        writer.write(std::cout, report);
    }
    std::cout.flush();
    return status;
}

bool oneFile(const Options& o, const char* command) {
    if (o.files.size() != 1) {
        usageError(std::string(command) + (o.files.empty() ? " needs a FILE" : " takes one FILE"), command);
        return false;
    }
    return true;
}

int runConvert(const Options& o) {
    if (!oneFile(o, "convert")) {
        return kUsage;
    }
    // Equal flags mean that neither or both were given. There is no default format here, unlike in
    // simulate.
    if (o.decimal == o.hex) {
        return usageError("convert needs exactly one of --decimal and --hex", "convert");
    }
    const std::string& file = o.files[0];
    // The flag selects how floats are written, so the serializer that reads the file is already
    // set up for the output. The same object must do both, as it holds the names that are to be
    // kept.
    Sarnex sarnex(o.decimal);
    const sarnex::ReadResult scene = readScene(file, sarnex);
    if (!acceptProblems(file, scene, o.force)) {
        return kFileProblem;
    }
    return writeScene(scene.world.get(), sarnex, o.output) ? kOk : kFileProblem;
}

// "step k of N" on standard error, once per percent, for runs long enough
// to wonder about (many steps, or a slow world), and only on a terminal.
class Progress {
public:
    // Disabled for a total of 0, which also keeps update from dividing by it, and when standard
    // error is not a terminal, where carriage returns would clutter a log.
    explicit Progress(long long total)
        : m_total(total), m_enabled(total > 0 && ::isatty(STDERR_FILENO) == 1), m_start(Clock::now()) {}

    void update(long long done) {
        if (!m_enabled) {
            return;
        }
        // Rounded down: of 20000 steps, 1 to 199 give 0 percent and step 200 gives 1. Comparing
        // with the last percentage shown limits the output to about a hundred lines, however long
        // the run is.
        const int percent = int(100.0 * double(done) / double(m_total));
        if (percent == m_percent) {
            return;
        }
        // A run below kManySteps stays silent for its first two seconds. m_percent is left
        // unchanged here, so the next step asks again and the display starts as soon as the time
        // is up, not at the next full percent.
        if (!m_shown && m_total < kManySteps && Clock::now() - m_start < std::chrono::seconds(2)) {
            return;
        }
        m_percent = percent;
        show(done);
    }

    // Ends the line that show keeps rewriting with a carriage return. It must come before any
    // other message on standard error, which would otherwise continue on that line.
    void finish() {
        if (m_shown) {
            std::cerr << "\n" << std::flush;
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    static const long long kManySteps = 10000;

    void show(long long done) {
        std::cerr << "\rstep " << done << " of " << m_total << " (" << m_percent << "%)" << std::flush;
        m_shown = true;
    }

    long long m_total;
    bool m_enabled;
    bool m_shown = false;
    // No real percentage, so the first update differs from it and a run of many steps shows 0% at
    // once.
    int m_percent = -1;
    Clock::time_point m_start;
};

// Takes step n (counted from 1) by 1/o.hz behind the guard. Empty when it
// was taken and left the world finite, otherwise why it was not (Box2D
// would abort or corrupt memory in it) or what it did.
std::string takeStep(b2World* world, long long n, const Options& o) {
    const sarnex::StepResult r =
        sarnex::guardedStep(world, float(1.0 / o.hz), o.velocityIterations, o.positionIterations);
    // A refusal means that the step was not taken, so the text says "before step n"; the world is
    // still as step n - 1 left it.
    if (!r.refused.empty()) {
        return "before step " + std::to_string(n) + ": " + r.refused[0].message;
    }
    // A state that overflowed would trip the library's assertions in the
    // next step; stop while the process is still ours.
    if (!r.after.empty()) {
        return "step " + std::to_string(n) + " left the world's state not finite";
    }
    return "";
}

// Steps the world o.steps times by 1/o.hz. False (after a message) when
// it left the limits or its state stopped being finite.
bool stepWorld(b2World* world, const std::string& file, const Options& o) {
    Progress progress(o.steps);
    for (long long n = 0; n < o.steps; ++n) {
        // n counts the steps already done, while messages and progress count from 1, hence n + 1.
        // With 0 steps the loop is skipped and the world stays as it was read.
        const std::string why = takeStep(world, n + 1, o);
        if (!why.empty()) {
            progress.finish();
            message(file + ": " + why + "; nothing written");
            return false;
        }
        progress.update(n + 1);
    }
    progress.finish();
    return true;
}

// The guard looks before each step; what the last one left must read back
// before it is written. False after a message when it would not.
bool readsBack(b2World* world, const std::string& file, const Options& o) {
    // Also covers a run of 0 steps, for which the guard never looked at the world. Only the first
    // hazard is reported.
    const std::vector<sarnex::Hazard> left = sarnex::readBackHazards(world, 1);
    if (!left.empty()) {
        message(file + ": after step " + std::to_string(o.steps) + ": " + left[0].message +
                "; nothing written");
        return false;
    }
    return true;
}

// A 64-bit FNV-1a hash of what decides how a world goes on: every body's
// position, angle, velocities (their bit patterns) and awake flag, in the
// world's order; 16 lower-case hex digits.
std::string stateHash(b2World* world) {
    // The offset basis of 64-bit FNV-1a, and the multiplier below is its prime. The product must
    // wrap modulo 2^64, which unsigned arithmetic guarantees. A world without bodies gives the
    // basis itself, cbf29ce484222325.
    uint64_t hash = 14695981039346656037ull;
    auto add = [&](const void* data, size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        }
    };
    auto addFloat = [&](float f) {
        // The bits are copied with memcpy and fed lowest byte first, so the byte order of the
        // machine does not change the hash. Working on bits also tells 0 from -0, which compare
        // equal as floats.
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        const unsigned char little[4] = {
            static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
            static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
        add(little, sizeof little);
    };
    // Each body adds 25 bytes, six floats and the awake flag. The order of the list, of the fields
    // and of the bytes is part of the result, so changing any of them makes hashes noted earlier
    // useless.
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        addFloat(body->GetPosition().x);
        addFloat(body->GetPosition().y);
        addFloat(body->GetAngle());
        addFloat(body->GetLinearVelocity().x);
        addFloat(body->GetLinearVelocity().y);
        addFloat(body->GetAngularVelocity());
        const unsigned char awake = body->IsAwake() ? 1 : 0;
        add(&awake, 1);
    }
    // Sixteen digits and the terminating zero. The zero padding keeps the length fixed when the
    // leading digits are 0.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

int runSimulate(const Options& o) {
    if (!oneFile(o, "simulate")) {
        return kUsage;
    }
    if (o.steps < 0) {
        return usageError("simulate needs --steps N", "simulate");
    }
    if (o.decimal && o.hex) {
        return usageError("choose one of --decimal and --hex", "simulate");
    }
    const std::string& file = o.files[0];
    // Without either flag o.decimal is false and the result is written in hex, which keeps the
    // floats bit for bit so that a later run can go on from the file.
    Sarnex sarnex(o.decimal);
    const sarnex::ReadResult scene = readScene(file, sarnex);
    if (!acceptProblems(file, scene, o.force)) {
        return kFileProblem;
    }
    b2World* world = scene.world.get();
    if (!stepWorld(world, file, o)) {
        return kFileProblem;
    }
    if (o.hash) {
        // With --hash the document is written only to a named file, and before the hash is
        // printed: if the write fails, no hash appears. Without such a file the read-back check is
        // skipped as well, since nothing has to be read again.
        if (!o.output.empty() && o.output != "-" &&
            (!readsBack(world, file, o) || !writeScene(world, sarnex, o.output))) {
            return kFileProblem;
        }
        // Flushed before the stream is tested, so that a failed write shows in the exit status.
        std::cout << stateHash(world) << "\n" << std::flush;
        return std::cout ? kOk : kFileProblem;
    }
    return readsBack(world, file, o) && writeScene(world, sarnex, o.output) ? kOk : kFileProblem;
}

// ---- diff -----------------------------------------------------------------

// The differences of two documents that the writer made from two worlds,
// where floats are real numbers (or hex strings, for infinities and NaN).
class WorldDiff {
public:
    explicit WorldDiff(double tolerance) : m_tolerance(tolerance) {}

    // Compares the world's own keys first, then bodies, then joints. The order matters: joints
    // refer to bodies by index, and index() translates those through m_bodies, which has to be
    // filled by then.
    void compare(const Json::Value& a, const Json::Value& b) {
        const Json::Value none(Json::nullValue);
        static const char* const kLists[] = {"body", "joint"};
        for (const std::string& key : unionOfKeys(a, b)) {
            if (key != kLists[0] && key != kLists[1]) {
                value("", key, a.isMember(key) ? a[key] : none, b.isMember(key) ? b[key] : none);
            }
        }
        const Json::Value& bodiesA = list(a, "body");
        const Json::Value& bodiesB = list(b, "body");
        m_bodies = match(bodiesA, bodiesB);
        elements("body", bodiesA, bodiesB, m_bodies);
        const Json::Value& jointsA = list(a, "joint");
        const Json::Value& jointsB = list(b, "joint");
        // Filled before the joints are compared, because a joint may refer to other joints, also
        // to later ones in the list.
        m_joints = match(jointsA, jointsB);
        elements("joint", jointsA, jointsB, m_joints);
    }

    long long count() const { return m_count; }
    const std::vector<std::string>& lines() const { return m_lines; }
    static const size_t kShown = 20;

private:
    // For each element of A, the element of B it is compared with, or -1.
    struct Matching {
        // ofA is indexed by elements of A and ofB by elements of B, and they mirror each other:
        // ofA[i] == j exactly when ofB[j] == i. -1 marks an element without a partner.
        std::vector<int> ofA;
        std::vector<int> ofB;
    };

    static const Json::Value& list(const Json::Value& doc, const char* key) {
        // Static because a reference to it is returned; a missing list then compares as one
        // without elements.
        static const Json::Value empty(Json::arrayValue);
        return doc.isMember(key) && doc[key].isArray() ? doc[key] : empty;
    }

    static std::vector<std::string> unionOfKeys(const Json::Value& a, const Json::Value& b) {
        std::vector<std::string> keys = a.isObject() ? a.getMemberNames() : std::vector<std::string>();
        if (b.isObject()) {
            for (const std::string& k : b.getMemberNames()) {
                if (!a.isObject() || !a.isMember(k)) {
                    keys.push_back(k);
                }
            }
        }
        // Sorted, so the differences come in the same order whichever file brought a key. A value
        // that is not an object has no keys.
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    static std::string nameOf(const Json::Value& element) {
        return element.isMember("name") && element["name"].isString() ? element["name"].asString() : "";
    }

    // By name where both have one: the k-th of a name in A with the k-th of
    // that name in B; then by index among the rest.
    static Matching match(const Json::Value& a, const Json::Value& b) {
        Matching m;
        m.ofA.assign(a.size(), -1);
        m.ofB.assign(b.size(), -1);
        std::map<std::string, std::vector<int>> named;
        for (Json::ArrayIndex i = 0; i < b.size(); ++i) {
            const std::string name = nameOf(b[i]);
            if (!name.empty()) {
                named[name].push_back(int(i));
            }
        }
        // How many elements of B with this name already have a partner. With "wheel" twice in A
        // and once in B, the first takes it and the second goes on to the pass by index.
        std::map<std::string, size_t> taken;
        for (Json::ArrayIndex i = 0; i < a.size(); ++i) {
            const std::string name = nameOf(a[i]);
            auto it = named.find(name);
            if (name.empty() || it == named.end() || taken[name] >= it->second.size()) {
                continue;
            }
            const int j = it->second[taken[name]++];
            m.ofA[i] = j;
            m.ofB[size_t(j)] = int(i);
        }
        // Pairs what is left at the same index, provided that both sides are still free; the
        // indices are not closed up. Elements with different names can meet here, and their "name"
        // then shows up as a difference.
        for (Json::ArrayIndex i = 0; i < a.size(); ++i) {
            if (m.ofA[i] < 0 && i < b.size() && m.ofB[i] < 0) {
                m.ofA[i] = int(i);
                m.ofB[i] = int(i);
            }
        }
        return m;
    }

    static std::string elementName(const char* kind, size_t index, const Json::Value& element) {
        std::string text = std::string(kind) + "[" + std::to_string(index) + "]";
        const std::string name = nameOf(element);
        return name.empty() ? text : text + " \"" + name + "\"";
    }

    void elements(const char* kind, const Json::Value& a, const Json::Value& b, const Matching& m) {
        // The count is a difference of its own, besides the lines for unmatched elements: one
        // extra body in B gives "body count: 3 vs 4" and "body[3] of B: only in B".
        if (a.size() != b.size()) {
            add(std::string(kind) + " count: " + std::to_string(a.size()) + " vs " +
                std::to_string(b.size()));
        }
        for (Json::ArrayIndex i = 0; i < a.size(); ++i) {
            const std::string where = elementName(kind, i, a[i]);
            if (m.ofA[i] < 0) {
                add(where + ": only in A");
                continue;
            }
            const Json::Value& other = b[Json::ArrayIndex(m.ofA[i])];
            const Json::Value none(Json::nullValue);
            for (const std::string& key : unionOfKeys(a[i], other)) {
                const Json::Value& va = a[i].isMember(key) ? a[i][key] : none;
                const Json::Value& vb = other.isMember(key) ? other[key] : none;
                // Three ways to compare: fixtures are a list inside the body, references of joints
                // must go through the matching, and everything else is compared by value. An index
                // compared by value would differ whenever the bodies are merely listed in another
                // order.
                if (key == "fixture") {
                    fixtures(where, va, vb);
                } else if (std::string(kind) == "joint" && isIndex(key)) {
                    index(where, key, va, vb);
                } else {
                    value(where + ": ", key, va, vb);
                }
            }
        }
        // The loop above went through A, so elements of B without a partner have to be picked up
        // separately.
        for (Json::ArrayIndex j = 0; j < b.size(); ++j) {
            if (m.ofB[j] < 0) {
                add(elementName(kind, j, b[j]) + " of B: only in B");
            }
        }
    }

    void fixtures(const std::string& where, const Json::Value& a, const Json::Value& b) {
        const Json::ArrayIndex na = a.isArray() ? a.size() : 0;
        const Json::ArrayIndex nb = b.isArray() ? b.size() : 0;
        if (na != nb) {
            add(where + ": fixture count: " + std::to_string(na) + " vs " + std::to_string(nb));
        }
        const Json::Value none(Json::nullValue);
        // Fixtures are paired by position, whatever their names. Those beyond the shorter list are
        // covered by the count line alone.
        for (Json::ArrayIndex k = 0; k < na && k < nb; ++k) {
            for (const std::string& key : unionOfKeys(a[k], b[k])) {
                value(where + ": fixture[" + std::to_string(k) + "].", key,
                      a[k].isMember(key) ? a[k][key] : none, b[k].isMember(key) ? b[k][key] : none);
            }
        }
    }

    // A joint's references to bodies and joints, compared through the
    // matching of the elements they name.
    static bool isIndex(const std::string& key) {
        return key == "bodyA" || key == "bodyB" || key == "joint1" || key == "joint2" ||
               key == "createdAfter";
    }

    void index(const std::string& where, const std::string& key, const Json::Value& a, const Json::Value& b) {
        // Keys that start with "body" refer to bodies, the other ones accepted by isIndex to
        // joints.
        const Matching& m = key.compare(0, 4, "body") == 0 ? m_bodies : m_joints;
        // A gear joint without "createdAfter" comes after joint 0.
        const int absent = key == "createdAfter" ? 0 : -1;
        const int ia = a.isInt() ? a.asInt() : absent;
        const int ib = b.isInt() ? b.asInt() : absent;
        // Translates B's index to the element of A it was matched with. With A = [car, wall] and B
        // = [wall, car], bodyA 1 in B maps to 0 and equals bodyA 0 in A. An index out of range or
        // without a partner becomes -1.
        const int mapped = ib >= 0 && size_t(ib) < m.ofB.size() ? m.ofB[size_t(ib)] : -1;
        // The second test is for a reference absent in A whose counterpart in B has no partner:
        // both sides would be -1 and look equal. The suffix explains lines such as "0 vs 0 (1 in
        // A)", where the same number means different bodies.
        if (ia != mapped || (ia < 0 && ib >= 0)) {
            add(where + ": " + key + ": " + shown(a) + " vs " + shown(b) +
                (mapped >= 0 && mapped != ib ? " (" + std::to_string(mapped) + " in A)" : ""));
        }
    }

    // What a key the writer leaves out stands for; null where it stands for
    // what other keys give (a spring's stiffness beside its frequency).
    static Json::Value defaultOf(const std::string& key, const Json::Value& other) {
        // Null keeps these from being compared with an invented 0: present in one document only,
        // they are reported against "absent".
        static const char* const kDerived[] = {"stiffness", "damping",  "minLength",
                                               "maxLength", "centroid", "normals"};
        for (const char* derived : kDerived) {
            if (key == derived) {
                return Json::Value(Json::nullValue);
            }
        }
        if (key == "allowSleep" || key == "active") {
            return Json::Value(true);
        }
        if (key == "gravityScale" || key == "restitutionThreshold" || key == "filter-categoryBits") {
            return Json::Value(1);
        }
        if (key == "filter-maskBits") {
            return Json::Value(65535);
        }
        // The type of the value on the other side tells what kind of default is wanted: false for
        // a flag, 0 for a number or for a hex string, null for lists and objects. The keys whose
        // default is something else must be caught above.
        if (other.isBool()) {
            return Json::Value(false);
        }
        return other.isNumeric() || other.isString() ? Json::Value(0) : Json::Value(Json::nullValue);
    }

    // A vector written as the integer 0 is (0, 0).
    static Json::Value asVector(const Json::Value& v) {
        if (!v.isIntegral()) {
            return v;
        }
        Json::Value zero(Json::objectValue);
        zero["x"] = 0;
        zero["y"] = 0;
        return zero;
    }

    void value(const std::string& where, const std::string& path, const Json::Value& givenA,
               const Json::Value& givenB) {
        // The default depends on the last part of the path, so "position.x" looks up "x". Without
        // a dot find_last_of gives npos, and npos + 1 wraps to 0, which takes the whole path.
        const std::string key = path.substr(path.find_last_of('.') + 1);
        const Json::Value a = givenA.isNull() ? defaultOf(key, givenB) : givenA;
        const Json::Value b = givenB.isNull() ? defaultOf(key, givenA) : givenB;
        // One side is an object and the other the short form 0. Both are made objects before the
        // call is repeated, so it does not come back here; {x: 1.5, y: 0} against 0 then gives the
        // one line "x: 1.5 vs 0".
        if ((a.isObject() && b.isIntegral()) || (b.isObject() && a.isIntegral())) {
            value(where, path, asVector(a), asVector(b));
            return;
        }
        if (a.isObject() || b.isObject()) {
            const Json::Value none(Json::nullValue);
            if (!a.isObject() || !b.isObject()) {
                add(where + path + ": " + shown(a) + " vs " + shown(b));
                return;
            }
            for (const std::string& key : unionOfKeys(a, b)) {
                value(where, path + "." + key, a.isMember(key) ? a[key] : none,
                      b.isMember(key) ? b[key] : none);
            }
            return;
        }
        if (a.isArray() && b.isArray()) {
            // Lists of different length are reported once and not element by element, as every
            // element after an insertion would differ.
            if (a.size() != b.size()) {
                add(where + path + ": " + std::to_string(a.size()) + " elements vs " +
                    std::to_string(b.size()));
                return;
            }
            for (Json::ArrayIndex i = 0; i < a.size(); ++i) {
                value(where, path + "[" + std::to_string(i) + "]", a[i], b[i]);
            }
            return;
        }
        if (!same(a, b)) {
            add(where + path + ": " + shown(a) + " vs " + shown(b));
        }
    }

    // A float of the document: a number, or the hex string of one.
    static bool numberOf(const Json::Value& v, double* out) {
        if (v.isNumeric()) {
            *out = v.asDouble();
            return true;
        }
        const std::string text = v.isString() ? v.asString() : std::string();
        // The writer uses upper-case digits and exactly eight of them; any other string is not a
        // number and is compared as text.
        if (text.size() == 8 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos) {
            *out = double(Sarnex::hexToFloat(text));
            return true;
        }
        return false;
    }

    bool same(const Json::Value& a, const Json::Value& b) const {
        double x = 0.0;
        double y = 0.0;
        // Booleans are kept away from the numeric path, and anything that is not a number on both
        // sides must be equal as JSON.
        if (a.isBool() || b.isBool() || !numberOf(a, &x) || !numberOf(b, &y)) {
            return a == b;
        }
        // NaN is unequal to itself, so without the second test a file with a NaN would differ from
        // its own copy.
        if (x == y || (std::isnan(x) && std::isnan(y))) {
            return true;
        }
        // Relative above 1 and absolute below. With a tolerance of 0.001, 2000 and 2001.5 are
        // equal (limit 2.0015), but 0.1 and 0.102 are not (limit 0.001).
        return std::fabs(x - y) <= m_tolerance * std::max({1.0, std::fabs(x), std::fabs(y)});
    }

    static std::string shown(const Json::Value& v) {
        double x = 0.0;
        if (v.isNull()) {
            return "absent";
        }
        if (v.isBool()) {
            return v.asBool() ? "true" : "false";
        }
        // Whole numbers are printed without an exponent, also when the document holds them as
        // reals.
        if (v.isIntegral()) {
            return std::to_string(v.asLargestInt());
        }
        if (numberOf(v, &x)) {
            // Nine significant digits tell any two different floats apart, so a difference in the
            // last bit does not print the same number twice.
            char text[32];
            std::snprintf(text, sizeof text, "%.9g", x);
            return text;
        }
        if (v.isString()) {
            return "\"" + v.asString() + "\"";
        }
        return v.isArray() ? "a list" : "an object";
    }

    void add(const std::string& line) {
        // Counts on past the lines that are kept, because the count decides the exit status and
        // how many more differences runDiff announces.
        ++m_count;
        if (m_lines.size() < kShown) {
            m_lines.push_back(line);
        }
    }

    double m_tolerance;
    Matching m_bodies;
    Matching m_joints;
    long long m_count = 0;
    std::vector<std::string> m_lines;
};

int runDiff(const Options& o) {
    if (o.files.size() != 2) {
        return usageError("diff takes two files, A and B", "diff");
    }
    // Both worlds written again by one writer, with real numbers: hex and
    // decimal files of one world give the same document, and every key
    // means what it does for the reader.
    Json::Value documents[2];
    for (int k = 0; k < 2; ++k) {
        const std::string& file = o.files[size_t(k)];
        Sarnex sarnex(true);
        const sarnex::ReadResult scene = readScene(file, sarnex);
        if (!acceptProblems(file, scene, o.force)) {
            return kFileProblem;
        }
        // The document stands on its own, so the world and its serializer can be freed at the end
        // of this round, before the second file is read.
        documents[k] = sarnex.b2j(scene.world.get());
    }
    WorldDiff diff(o.tolerance);
    diff.compare(documents[0], documents[1]);
    for (const std::string& line : diff.lines()) {
        std::cout << line << "\n";
    }
    // With 25 differences the first 20 are printed, followed by "... 5 more differences".
    if (diff.count() > static_cast<long long>(diff.lines().size())) {
        std::cout << "... "
                  << plural(diff.count() - static_cast<long long>(diff.lines().size()), "more difference",
                            "more differences")
                  << "\n";
    }
    std::cout.flush();
    return diff.count() == 0 ? kOk : kFileProblem;
}

int runStats(const Options& o) {
    if (!oneFile(o, "stats")) {
        return kUsage;
    }
    const std::string& file = o.files[0];
    Sarnex sarnex(false);
    const sarnex::ReadResult scene = readScene(file, sarnex);
    // The figures are of what could be read, errors or not.
    if (!acceptProblems(file, scene, true)) {
        return kFileProblem;
    }
    b2World* world = scene.world.get();

    // Indexed by b2BodyType, whose values are 0 for static, 1 for kinematic and 2 for dynamic.
    int bodyTypes[3] = {0, 0, 0};
    int shapeTypes[b2Shape::e_typeCount] = {};
    int fixtures = 0;
    double mass = 0.0;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        ++bodyTypes[body->GetType()];
        mass += body->GetMass();
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            ++fixtures;
            ++shapeTypes[f->GetType()];
        }
    }
    // Every joint of a world read from a file has its row in the table.
    std::vector<int> jointTypes(size_t(scenefile::kJointTypeCount), 0);
    for (b2Joint* joint = world->GetJointList(); joint; joint = joint->GetNext()) {
        if (const scenefile::JointType* row = scenefile::jointTypeOf(joint)) {
            // The row points into the table itself, so its distance from the start is the joint
            // type's index, the same one the printing loop uses.
            ++jointTypes[size_t(row - scenefile::kJointTypes)];
        }
    }

    std::cout << "bodies: " << world->GetBodyCount() << " (static " << bodyTypes[b2_staticBody]
              << ", kinematic " << bodyTypes[b2_kinematicBody] << ", dynamic " << bodyTypes[b2_dynamicBody]
              << ")\n";
    std::cout << "fixtures: " << fixtures << " (circle " << shapeTypes[b2Shape::e_circle] << ", edge "
              << shapeTypes[b2Shape::e_edge] << ", polygon " << shapeTypes[b2Shape::e_polygon] << ", chain "
              << shapeTypes[b2Shape::e_chain] << ")\n";
    std::cout << "joints: " << world->GetJointCount();
    // The first type printed opens the parenthesis and the later ones follow a comma; types that
    // do not occur are left out. With no joints nothing is opened, and the test after the loop
    // closes nothing.
    const char* separator = " (";
    for (int i = 0; i < scenefile::kJointTypeCount; ++i) {
        if (jointTypes[size_t(i)] > 0) {
            std::cout << separator << scenefile::kJointTypes[i].word << " " << jointTypes[size_t(i)];
            separator = ", ";
        }
    }
    std::cout << (world->GetJointCount() > 0 ? ")\n" : "\n");
    const Bounds bounds = worldBounds(world);
    if (bounds.empty) {
        std::cout << "bounding box: none\n";
    } else {
        std::cout << "bounding box: (" << number(bounds.lower.x) << ", " << number(bounds.lower.y) << ") to ("
                  << number(bounds.upper.x) << ", " << number(bounds.upper.y) << ")\n";
    }
    std::cout << "total mass: " << number(mass) << "\n";
    std::cout.flush();
    // The figures have been printed by now; errors in the file still make the exit status 1.
    return scene.count(sarnex::Severity::kError) == 0 ? kOk : kFileProblem;
}

// The world as the window draws it with its shapes and joints switches on:
// through the scene's drawing object, whose colours the library chooses.
std::string drawWorld(b2World* world, const Options& o, const std::string& title) {
    const Bounds bounds = worldBounds(world);
    b2AABB frame;
    frame.lowerBound = bounds.lower;
    frame.upperBound = bounds.upper;
    int width = o.width;
    int height = o.height;
    // parseSize sets both sides or neither, so testing the width is enough. FitSize then picks
    // both from the frame, with kPictureSide for the longer one.
    if (width == 0) {
        SvgDrawOutput::FitSize(frame, kPictureSide, &width, &height);
    }
    SvgDrawOutput picture(frame, width, height);
    DebugDraw draw;
    draw.SetOutput(&picture);
    draw.SetFlags(b2Draw::e_shapeBit | b2Draw::e_jointBit);
    world->SetDebugDraw(&draw);
    world->DebugDraw();
    // The drawing object lives in this function while the world lives on in the caller, so the
    // world must not keep a pointer to it.
    world->SetDebugDraw(nullptr);
    return picture.Document(title);
}

int runRender(const Options& o) {
    if (!oneFile(o, "render")) {
        return kUsage;
    }
    if (o.output.empty()) {
        // Checked before the file is read and stepped, so a forgotten -o does not cost a long run.
        return usageError("render needs -o OUT (- for standard output)", "render");
    }
    const std::string& file = o.files[0];
    Sarnex sarnex(false);
    const sarnex::ReadResult scene = readScene(file, sarnex);
    if (!acceptProblems(file, scene, o.force)) {
        return kFileProblem;
    }
    Options stepping = o;
    // A missing --steps is -1 in Options. It becomes 0 in a copy, so that the title, which prints
    // this number, does not read "after -1 steps".
    stepping.steps = std::max(0LL, o.steps);
    if (!stepWorld(scene.world.get(), file, stepping)) {
        return kFileProblem;
    }
    const std::string title = (file == "-" ? std::string("standard input") : file) + " after " +
                              plural(stepping.steps, "step", "steps");
    return writeText(drawWorld(scene.world.get(), o, title), o.output) ? kOk : kFileProblem;
}

struct Command {
    const char* name;
    int scope;
    const char* help;
    // Called after the options were parsed and --help was dealt with. Each command checks its own
    // number of files and returns the exit status of the program.
    int (*run)(const Options&);
};

// Must stay below the help strings: the c_str() pointers are taken during static initialization,
// which runs in order of definition within a file. They stay valid because the strings are const
// and live until the program ends.
const Command kCommands[] = {
    {"check", kInCheck, kCheckHelp, runCheck},
    {"convert", kInConvert, kConvertHelp, runConvert},
    {"simulate", kInSimulate, kSimulateHelp.c_str(), runSimulate},
    {"diff", kInDiff, kDiffHelp, runDiff},
    {"stats", 0, kStatsHelp, runStats},
    {"render", kInRender, kRenderHelp.c_str(), runRender},
};

const Command* findCommand(const std::string& name) {
    for (const Command& c : kCommands) {
        if (name == c.name) {
            return &c;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    // Without a command the help goes to standard error with status 2; when it is asked for, it
    // goes to standard output with status 0.
    if (argc < 2) {
        std::cerr << kGeneralHelp;
        return kUsage;
    }
    const std::string first = argv[1];
    if (first == "-h" || first == "--help" || first == "help") {
        // "help render" prints the same text as "render --help". After -h or --help further
        // arguments are ignored.
        if (argc > 2 && first == "help") {
            const Command* c = findCommand(argv[2]);
            if (!c) {
                return usageError(std::string("unknown command '") + argv[2] + "'", nullptr);
            }
            std::cout << c->help;
            return kOk;
        }
        std::cout << kGeneralHelp;
        return kOk;
    }
    const Command* command = findCommand(first);
    if (!command) {
        return usageError("unknown command '" + first + "'", nullptr);
    }
    Options options;
    // Skips the program name and the command word. The message was already printed where the
    // mistake was found, so only the status is left to return.
    if (!parseOptions(argc - 2, argv + 2, command->scope, command->name, &options)) {
        return kUsage;
    }
    // Comes before run, so "simulate --help" works without a file or --steps, which are checked in
    // there.
    if (options.help) {
        std::cout << command->help;
        return kOk;
    }
    // The reader reports running out of memory itself; this catches the
    // rest (a world too large to step or to write).
    try {
        return command->run(options);
    } catch (const std::bad_alloc&) {
        message("out of memory");
        return kFileProblem;
    }
}

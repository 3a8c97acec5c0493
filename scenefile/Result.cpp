// The names of codes and severities, the compiler-style line, and the
// reader's and writer's messages made from a result.
#include "scenefile/Result.h"

namespace sarnex {

namespace {

// In the order of Code.
const char* const kCodeNames[] = {
    "cannot-open",      "not-a-file",         "too-large",
    "read-error",       "out-of-memory",      "json-syntax",
    "too-deep",         "too-crowded",        "json-syntax-detail",
    "root-not-object",  "not-a-json-number",  "text-after-document",
    "hidden-elements",  "wrong-type",         "bad-hex",
    "not-finite",       "negative",           "bad-value",
    "out-of-range",     "bad-polygon",        "bad-chain",
    "bad-mass-data",    "bad-fixture-mass",   "no-shape",
    "missing-body",     "skipped-body",       "unknown-joint-type",
    "bad-joint",        "no-mass-data",       "asleep-in-the-air",
    "static-joint",     "zero-density",       "no-auto-clear-forces",
    "warm-starting",    "continuous-physics", "sub-stepping",
    "unwritable-shape", "unwritable-joint",   "cannot-write",
    "disabled-gear",    "too-many-contacts",  "hard-links-keep-old-text",
    "duplicate-key",    "too-many-objects",
};
// The table is indexed by the code's number, so a missing or surplus name would shift or overrun
// it. The check counts only: 44 names against kTooManyObjects, which is 43, plus one. It does not
// see two names swapped, and a code added at the end has to take kTooManyObjects's place here.
static_assert(sizeof kCodeNames / sizeof kCodeNames[0] == size_t(Code::kTooManyObjects) + 1,
              "every code has its name");

// The notes that a read prints for the world's switches, in this order.
const Code kWorldNotes[] = {Code::kNoAutoClearForces, Code::kWarmStarting, Code::kContinuousPhysics,
                            Code::kSubStepping};

// What the format has always left out without a word: their lines would
// be new to the classic messages.
bool quietInMessages(const Problem& p) {
    return p.code == Code::kNoShape || p.code == Code::kMissingBody || p.code == Code::kUnknownJointType ||
           p.code == Code::kHiddenElements;
}

std::string place(const Problem& p) {
    return "Line " + std::to_string(p.line) + ", Column " + std::to_string(p.column);
}

// jsoncpp's formatted error messages, from the errors they were made of.
std::string parserMessages(const ReadResult& result) {
    std::string text;
    // Relies on the order of the problems: a detail line refers to the error printed just before
    // it. Problems with other codes are passed over.
    for (const Problem& p : result.problems) {
        if (p.code == Code::kJsonSyntax) {
            text += "* " + place(p) + "\n  " + p.message + "\n";
        } else if (p.code == Code::kJsonSyntaxDetail) {
            text += "See " + place(p) + " for detail.\n";
        }
    }
    return text;
}

// Points into the result's own vector, so it holds only while the result lives and its problems
// stay unchanged.
const Problem* first(const ReadResult& result) {
    return result.problems.empty() ? nullptr : &result.problems.front();
}

}  // namespace

// Severity and code must both match: the same code reported as a warning or an error is no solver
// note, and gets an ordinary line from messageText.
bool isSolverNote(const Problem& problem) {
    for (Code c : kWorldNotes) {
        if (problem.severity == Severity::kNote && problem.code == c) {
            return true;
        }
    }
    return false;
}

const char* codeName(Code code) {
    const size_t i = size_t(code);
    // A value outside the enum, even a negative one (huge once cast to size_t), gives "unknown"
    // instead of reading past the table.
    return i < sizeof kCodeNames / sizeof kCodeNames[0] ? kCodeNames[i] : "unknown";
}

const char* severityName(Severity severity) {
    switch (severity) {
        case Severity::kError:
            return "error";
        case Severity::kWarning:
            return "warning";
        case Severity::kNote:
            return "note";
    }
    // Reached only by a value outside the enum. With no default label above, compilers can warn
    // when a new severity has no case.
    return "error";
}

std::string formatProblem(const std::string& source, const Problem& problem) {
    std::string line = source;
    if (problem.line > 0) {
        line +=
            (line.empty() ? "" : ":") + std::to_string(problem.line) + ":" + std::to_string(problem.column);
    }
    line += line.empty() ? "" : ": ";
    line += std::string(severityName(problem.severity)) + ": ";
    if (!problem.path.empty()) {
        line += problem.path + ": ";
    }
    return line + problem.message;
}

size_t ReadResult::count(Severity severity) const {
    size_t n = 0;
    for (const Problem& p : problems) {
        n += p.severity == severity ? 1 : 0;
    }
    return n;
}

std::string messageText(const ReadResult& result, const char* filename) {
    // A std::string must not be made from a null pointer. The empty name also makes formatProblem
    // leave out the source for a document given as text.
    const std::string name = filename ? filename : "";
    const Problem* why = first(result);
    const std::string reason = why ? why->message : std::string();
    // Every failure returns from inside the switch, with its reason taken from the first problem
    // in the list; only kNone goes on to the notes and lines below.
    switch (result.failure) {
        case ReadFailure::kNone:
            break;
        case ReadFailure::kCannotOpen:
            return filename ? "Could not open file " + name + " for reading\n" : std::string();
        case ReadFailure::kNotAFile:
        case ReadFailure::kTooLarge:
        case ReadFailure::kReadError:
            return "Could not read file " + name + ": " + reason + "\n";
        case ReadFailure::kOutOfMemory:
            return std::string("Could not read ") + (filename ? "file " + name : std::string("string")) +
                   ": out of memory\n";
        case ReadFailure::kNotJson:
            return "Failed to parse " + (filename ? name : std::string("string")) + "\n" +
                   parserMessages(result);
        case ReadFailure::kTooDeep:
            // In jsoncpp's form, where the place is known.
            return "Failed to parse " + (filename ? name : std::string("string")) + "\n" +
                   (why && why->line > 0 ? "* " + place(*why) + "\n  " : std::string()) + reason + "\n";
        case ReadFailure::kTooCrowded:
        case ReadFailure::kTooManyObjects:
            return "Refused " + (filename ? name : std::string("the document")) + ": " + reason + "\n";
    }

    // The world's notes come first, as the reader found them before
    // anything else.
    std::string text;
    bool noted = false;
    // The outer loop runs over the codes, so the notes come out in the table's order whatever
    // their order in the result.
    for (Code c : kWorldNotes) {
        for (const Problem& p : result.problems) {
            if (isSolverNote(p) && p.code == c) {
                text += "Note: " + p.message + ".\n";
                noted = true;
            }
        }
    }
    if (noted) {
        text += "Recreated behaviour may differ from original.\n";
    }
    for (const Problem& p : result.problems) {
        // Solver notes are skipped here because the loop above has printed them; without this they
        // would appear twice.
        if (hasMessageLine(p)) {
            text += formatProblem(name, p) + "\n";
        }
    }
    return text;
}

bool hasMessageLine(const Problem& problem) {
    return !isSolverNote(problem) && !quietInMessages(problem);
}

// A single error makes this false even when the file was written, as when a shape was left out.
// Warnings and notes do not count.
bool WriteResult::ok() const {
    for (const Problem& p : problems) {
        if (p.severity == Severity::kError) {
            return false;
        }
    }
    return written;
}

// Unlike the read's messages, each problem gets a line, notes included, with neither severity nor
// path.
std::string messageText(const WriteResult& result) {
    std::string text;
    for (const Problem& p : result.problems) {
        text += p.message + "\n";
    }
    return text;
}

}  // namespace sarnex

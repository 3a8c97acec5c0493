// What a read or a write of a scene file gives back: the world, or why there
// is none, and every problem found on the way, each with its severity, a
// stable code, the element's path in the document and its line and column.
// The library prints none of it; programs show it as they see fit
// (formatProblem gives the line a compiler would print).
#pragma once

#include <box2d/box2d.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace sarnex {

enum class Severity {
    kError,    // something the document asks for was not built, or nothing was read
    kWarning,  // legal, but probably not what the author meant
    kNote,     // worth knowing; nothing is wrong
};

// Stable identifiers of the problems, listed with their meaning in
// scenefile/FORMAT.md. A new code goes at the end, so that the numbers of
// the others stay; the text of a code (codeName) never changes.
enum class Code {
    // The document as a whole: no world comes back.
    kCannotOpen,   // "cannot-open": the file cannot be opened
    kNotAFile,     // "not-a-file": a folder, a device, or (when asked) anything but a regular file
    kTooLarge,     // "too-large": larger than the size limit
    kReadError,    // "read-error": reading failed part way
    kOutOfMemory,  // "out-of-memory"
    kJsonSyntax,   // "json-syntax": not valid JSON, where jsoncpp says
    kTooDeep,      // "too-deep": nested deeper than the JSON reader goes
    kTooCrowded,   // "too-crowded": more overlapping fixture boxes than Box2D can pair
    // The document's text and structure; the rest is read.
    kJsonSyntaxDetail,   // "json-syntax-detail": a second place jsoncpp names for the error before it
    kRootNotObject,      // "root-not-object"
    kNotJsonNumber,      // "not-a-json-number": a number jsoncpp reads though JSON has no such number
    kTextAfterDocument,  // "text-after-document"
    kHiddenElements,     // "hidden-elements": a null element ends its array early
    // Values and elements that cannot be built as the document says.
    kWrongType,         // "wrong-type": another JSON type than the key takes
    kBadHex,            // "bad-hex": a string that is not eight upper-case hex digits
    kNotFinite,         // "not-finite": NaN or infinite, or a state that stepping left so
    kNegative,          // "negative": a density, friction, damping or radius below 0
    kBadValue,          // "bad-value": a value of the right type outside its set (a body type of 7)
    kOutOfRange,        // "out-of-range": outside the coordinate, anchor or ghost vertex limits
    kBadPolygon,        // "bad-polygon": a polygon Box2D cannot build
    kBadChain,          // "bad-chain": a chain or loop Box2D cannot build
    kBadMassData,       // "bad-mass-data": mass data Box2D would refuse; the fixtures' mass is used
    kBadFixtureMass,    // "bad-fixture-mass": fixtures whose mass Box2D cannot use
    kNoShape,           // "no-shape": a fixture without a shape key
    kMissingBody,       // "missing-body": a joint on a body index the document does not have
    kSkippedBody,       // "skipped-body": a joint on a body that was skipped
    kUnknownJointType,  // "unknown-joint-type": a joint type the format has no row for
    kBadJoint,          // "bad-joint": joint parameters Box2D cannot take
    // Legal, but surprising in a hand-written file.
    kNoMassData,      // "no-mass-data": a dynamic body without mass data gets mass 1
    kAsleepInTheAir,  // "asleep-in-the-air": a dynamic body starts asleep touching nothing
    kStaticJoint,     // "static-joint": a joint between two static bodies does nothing
    kZeroDensity,     // "zero-density": a dynamic body whose fixtures all have density 0
    // The world's switches that depend on solver state the file does not keep.
    kNoAutoClearForces,  // "no-auto-clear-forces"
    kWarmStarting,       // "warm-starting"
    kContinuousPhysics,  // "continuous-physics"
    kSubStepping,        // "sub-stepping"
    // Writing.
    kUnwritableShape,  // "unwritable-shape": a shape type the format has no key for
    kUnwritableJoint,  // "unwritable-joint": a joint type the format has no word for
    kCannotWrite,      // "cannot-write": the file could not be written
    // Stepping (Step.h).
    kDisabledGear,     // "disabled-gear": a gear joint that reaches a disabled body
    kTooManyContacts,  // "too-many-contacts"
    // Writing, again.
    kHardLinksKeepOldText,  // "hard-links-keep-old-text": the file's other names keep the old text
    // The document's text, again.
    kDuplicateKey,  // "duplicate-key": an object holds a key twice; the last counts
    // The document as a whole, again.
    kTooManyObjects,  // "too-many-objects": more bodies, joints and fixture boxes than the reader builds
};

// "json-syntax", "bad-polygon", ...; "error", "warning", "note".
const char* codeName(Code code);
const char* severityName(Severity severity);

struct Problem {
    Severity severity = Severity::kError;
    Code code = Code::kBadValue;
    // The element: "body[3].fixture[1]", "joint[2]"; empty for the document
    // itself. Indices are positions in the document's arrays.
    std::string path;
    // Where in the text the problem is: the value it is about, or the start
    // of the element when it is about the element as a whole. Lines and
    // columns count from 1 (columns in bytes, as jsoncpp counts them); 0
    // when the problem has no place in a text (a document given as a tree,
    // a file that could not be read).
    int line = 0;
    int column = 0;
    // The byte offset of that place in the text, or -1.
    std::ptrdiff_t offset = -1;
    // What is wrong, in a few words: "\"polygon\": polygon has 9 vertices, needs 3 to 8".
    std::string message;
};

// The notes on the world's switches that depend on solver state the file
// does not keep (warm starting, continuous physics, ...): they hold for most
// worlds ever saved, so a program may leave them out of what it shows.
bool isSolverNote(const Problem& problem);

// One line as compilers print them:
//     level.json:12:7: error: body[3].fixture[1]: "polygon": polygon has 9 vertices, needs 3 to 8
// without the line and column when the problem has none, and without the
// source when it is empty.
std::string formatProblem(const std::string& source, const Problem& problem);

// Why a read gave no world.
enum class ReadFailure {
    kNone,
    kCannotOpen,
    kNotAFile,
    kTooLarge,
    kReadError,
    kOutOfMemory,
    kNotJson,
    kTooDeep,
    kTooCrowded,
    kTooManyObjects,
};

// How the document wrote its floats (see FORMAT.md): as eight-digit hex
// strings, as real numbers, both, or neither (only the integers 0 and 1,
// or no floats at all).
enum class FloatStyle { kNone, kHex, kDecimal, kMixed };

struct ReadResult {
    // The world, owned by whoever holds the result; null on failure.
    std::unique_ptr<b2World> world;
    ReadFailure failure = ReadFailure::kNone;
    // Every error, warning and note, in the order of the text.
    std::vector<Problem> problems;
    FloatStyle floats = FloatStyle::kNone;
    // The created bodies in the order of the document's "body" array, and
    // the joints in the reader's joint order (every non-gear element, then
    // every gear element); null where an element built nothing.
    std::vector<b2Body*> bodies;
    std::vector<b2Joint*> joints;

    // A world came back and nothing in it is an error.
    bool ok() const { return world && count(Severity::kError) == 0; }
    std::size_t count(Severity severity) const;
};

struct WriteResult {
    // Everything was written (a file: it replaced the old one).
    bool written = false;
    // What the format has no key for (the document left it out), when the
    // file could not be written, why, and a note when the file's other hard
    // links keep the old text.
    std::vector<Problem> problems;

    // Written whole, nothing left out.
    bool ok() const;
};

// The messages that readFromFile, readFromString and j2b2World print on
// standard output for this result, in the words of the format's reader:
// "Could not open file NAME for reading", "Failed to parse NAME" and
// jsoncpp's own lines, the world's notes, and one line per other problem.
// `filename` is null for a document given as text.
std::string messageText(const ReadResult& result, const char* filename);
// Whether messageText gives the problem of a result that has a world a line
// of its own (formatProblem's). The solver notes have their "Note:" lines;
// a few problems the format has always passed over in silence have none.
bool hasMessageLine(const Problem& problem);
// The same for a write: "Could not ...", "Unknown shape type : N", ...
std::string messageText(const WriteResult& result);

}  // namespace sarnex

// Sarnex, the reader: a scene file document to a new world, every value
// checked before it reaches Box2D.
#include "scenefile/Sarnex.h"

#include "b2compat/B2Compat.h"
#include "scenefile/DocumentStructure.h"
#include "scenefile/DocumentText.h"
#include "scenefile/FastDocument.h"
#include "scenefile/FileAccess.h"
#include "scenefile/Guards.h"
#include "scenefile/JointTypes.h"
#include "scenefile/JsonScan.h"
#include "scenefile/Node.h"
#include "scenefile/ReaderFields.h"
#include "scenefile/SceneLimits.h"
#include "scenefile/ShapeTypes.h"
#include "scenefile/WorldLimits.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <system_error>
#include <thread>

// jsoncpp 1.9 marks its classic reader and styled writers deprecated; they
// are the ones that produce and accept our layout.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using scenefile::decodeHex;
using scenefile::Fields;
using scenefile::member;
using scenefile::Node;
using scenefile::numberValue;
using scenefile::present;

namespace {

// Calls f(element, index) for the elements of an array up to the first
// null one, from the last of them back to the first. Box2D puts what is
// created last at the head of its lists and writers walk those lists, so a
// document lists bodies, fixtures and joints newest first: created from
// the end of the array, they stand in the lists as in the document, in the
// order the world that was written had them. True when a null element
// stopped the array.
template <typename F>
bool forEachElementFromLast(const Node& list, F f) {
    const Json::ArrayIndex count = list.elementsBeforeNull();
    list.forEachElement(
        [&](const Node& element, Json::ArrayIndex index) {
            f(element, index);
            return true;
        },
        true, count);
    return count < list.size();
}

bool isGearElement(const Node& element);

// A gear element of the joint array: where it is, the plain joint it is
// made after ("createdAfter", 0 by default), and the element itself where
// it could be kept.
struct GearElement {
    Json::ArrayIndex index;
    size_t after;
    Node kept;
};

size_t createdAfter(const Node& gear) {
    const Node after = present(gear, "createdAfter");
    if (after && after.isInt64() && after.asInt64() >= 0) {
        return size_t(after.asInt64());
    }
    return 0;
}

// Whether the search ahead keeps an element: the gear elements, where the
// element is no large one (whose members it cannot look up on its own).
int keepGear(const scenefile::FastNode& element) {
    if (element.large) {
        return -1;
    }
    return isGearElement(Node(&element, nullptr)) ? 1 : 0;
}

// The gear elements among the first `count` of the joint array, in order:
// those the search found, or else from a walk of the array.
void findGearElements(const Node& joints, Json::ArrayIndex count, scenefile::ElementSearch& search,
                      std::vector<GearElement>* gears) {
    std::vector<std::pair<Json::ArrayIndex, Node>> found;
    if (search.finish(&found)) {
        for (const auto& gear : found) {
            gears->push_back(GearElement{gear.first, createdAfter(gear.second), gear.second});
        }
        return;
    }
    joints.forEachElement([&](const Node& element, Json::ArrayIndex i) {
        if (i >= count) {
            return false;
        }
        if (isGearElement(element)) {
            gears->push_back(GearElement{i, createdAfter(element), element.kept()});
        }
        return true;
    });
}

bool isGearElement(const Node& element) {
    const Node type = present(element, "type");
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!type || !type.getString(&begin, &end)) {
        return false;
    }
    const scenefile::JointType* row = scenefile::jointTypeOfWord(begin, size_t(end - begin));
    return row && row->type == e_gearJoint;
}

// The shape keys as a reader looks for them: "circle", "edge", ... or "polygon".
std::string shapeKeyList() {
    std::string list;
    for (int i = 0; i < scenefile::kShapeTypeCount; ++i) {
        list += i == 0 ? "" : i + 1 < scenefile::kShapeTypeCount ? ", " : " or ";
        list += std::string("\"") + scenefile::kShapeTypes[i].key + "\"";
    }
    return list;
}

// The velocity u for which u + added, in floats, is `velocity`, or as near
// to it as floats come: the library adds w x (the shift of the centre of
// mass) to the velocity of a body whose centre moves.
float componentBeforeShift(float velocity, float added) {
    float best = velocity - added;
    float bestError = std::fabs((best + added) - velocity);
    for (int direction = -1; direction <= 1 && bestError > 0.0f; direction += 2) {
        float u = best;
        for (int step = 0; step < 4 && bestError > 0.0f; ++step) {
            u = std::nextafter(u, direction * INFINITY);
            const float error = std::fabs((u + added) - velocity);
            if (error < bestError) {
                best = u;
                bestError = error;
            }
        }
    }
    return isFinite(best) ? best : velocity;
}

b2Vec2 velocityBeforeShift(const b2Vec2& velocity, const b2Vec2& added) {
    return b2Vec2(componentBeforeShift(velocity.x, added.x), componentBeforeShift(velocity.y, added.y));
}

std::string elementPath(const char* key, int index) {
    return std::string(key) + "[" + std::to_string(index) + "]";
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameMassData(const b2MassData& a, const b2MassData& b) {
    return sameBits(a.mass, b.mass) && sameBits(a.center.x, b.center.x) && sameBits(a.center.y, b.center.y) &&
           sameBits(a.I, b.I);
}

int16_t signed16(uint16_t bits) {
    int16_t v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace

// ---- reader ---------------------------------------------------------------

namespace scenefile {

// The read under way: the result it fills and what the warnings need once
// every element is built.
struct ReadContext {
    sarnex::ReadResult result;
    FloatTally tally;
    // Dynamic bodies that start asleep where gravity or their own velocity
    // would move them: asleep in the air unless something holds them.
    struct Sleeper {
        b2Body* body;
        int index;
        std::ptrdiff_t offset;
    };
    std::vector<Sleeper> sleepers;
    // The pile-up count of a read from a text, started once the bodies
    // are built, while the joints are read (after `result`, so that it is
    // done before the world goes).
    bool countOverlaps = false;
    OverlapCount overlaps;
    // Bodies, joints and fixture boxes built so far, against the limit.
    long objects = 0;
    bool tooManyObjects = false;
};

}  // namespace scenefile

namespace {

using sarnex::Code;
using sarnex::ReadFailure;
using sarnex::Severity;
using scenefile::ReadContext;

// Whether the read may build `n` more objects (SceneLimits.h); once it
// may not, the read builds nothing more and is refused at its end.
bool roomFor(ReadContext* context, long n) {
    if (!context) {
        return true;
    }
    if (context->tooManyObjects || n > scenelimits::kMaxObjects - context->objects) {
        context->tooManyObjects = true;
        return false;
    }
    context->objects += n;
    return true;
}

// Makes `context` the current read for as long as it lives. With `join`,
// a read under way already (a j2b2 member called from within a read) goes
// on instead.
class ReadScope {
public:
    ReadScope(ReadContext*& current, ReadContext* context, bool join = false)
        : m_current(current), m_saved(current), m_outer(join && current != nullptr) {
        if (!m_outer) {
            m_current = context;
        }
    }
    ~ReadScope() {
        if (!m_outer) {
            m_current = m_saved;
        }
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;
    // Whether this scope began the read (and so tells of its problems).
    bool outermost() const { return !m_outer; }

private:
    ReadContext*& m_current;
    ReadContext* m_saved;
    bool m_outer;
};

sarnex::ReadResult failedRead(ReadFailure failure, Code code, const std::string& message) {
    sarnex::ReadResult r;
    r.failure = failure;
    sarnex::Problem p;
    p.code = code;
    p.message = message;
    r.problems.push_back(p);
    return r;
}

sarnex::ReadResult fileFailure(ReadFailure failure, const std::string& why) {
    switch (failure) {
        case ReadFailure::kCannotOpen:
            return failedRead(failure, Code::kCannotOpen, why);
        case ReadFailure::kNotAFile:
            return failedRead(failure, Code::kNotAFile, why);
        case ReadFailure::kTooLarge:
            return failedRead(failure, Code::kTooLarge, why);
        case ReadFailure::kOutOfMemory:
            return failedRead(failure, Code::kOutOfMemory, "out of memory");
        default:
            return failedRead(ReadFailure::kReadError, Code::kReadError, why);
    }
}

// The offset of a line and column (jsoncpp's way of counting them) in the
// text, or -1.
std::ptrdiff_t offsetOfPlace(const char* begin, const char* end, int line, int column) {
    int at = 1;
    const char* p = begin;
    while (at < line && p < end) {
        const char c = *p++;
        if (c == '\r' && p < end && *p == '\n') {
            ++p;
        }
        if (c == '\n' || c == '\r') {
            ++at;
        }
    }
    return at == line ? (p - begin) + column - 1 : -1;
}

// jsoncpp's errors, each with its place, and the second place some of them
// name ("See Line 1, Column 14 for detail."), which only its formatted
// messages carry: they hold one block per error, in the same order.
void addSyntaxErrors(const Json::Reader& reader, const char* begin, const char* end,
                     std::vector<sarnex::Problem>* problems) {
    const std::vector<Json::Reader::StructuredError> errors = reader.getStructuredErrors();
    const std::string formatted = reader.getFormattedErrorMessages();
    std::vector<std::string> blocks;
    for (size_t at = formatted.find("* Line "); at != std::string::npos;) {
        const size_t next = formatted.find("\n* Line ", at);
        blocks.push_back(formatted.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
        at = next == std::string::npos ? next : next + 1;
    }
    for (size_t i = 0; i < errors.size(); ++i) {
        sarnex::Problem p;
        p.code = Code::kJsonSyntax;
        p.offset = std::ptrdiff_t(errors[i].offset_start);
        p.message = errors[i].message;
        problems->push_back(p);
        const size_t see = i < blocks.size() ? blocks[i].find("See Line ") : std::string::npos;
        int line = 0;
        int column = 0;
        if (see != std::string::npos &&
            std::sscanf(blocks[i].c_str() + see, "See Line %d, Column %d", &line, &column) == 2) {
            sarnex::Problem detail;
            detail.severity = Severity::kNote;
            detail.code = Code::kJsonSyntaxDetail;
            detail.offset = offsetOfPlace(begin, end, line, column);
            detail.message = "detail of the error above";
            problems->push_back(detail);
        }
    }
}

// Whether a fixture of another body that would collide with `fixture`
// overlaps it: what holds a body up, or wakes it.
class TouchQuery : public b2QueryCallback {
public:
    TouchQuery(b2Fixture* fixture, int child) : m_fixture(fixture), m_child(child) {}

    bool ReportFixture(b2Fixture* other) override {
        if (other->GetBody() == m_fixture->GetBody() || other->IsSensor() || !collides(other)) {
            return true;
        }
        const b2Transform& xf = m_fixture->GetBody()->GetTransform();
        const b2Transform& otherXf = other->GetBody()->GetTransform();
        const int children = other->GetShape()->GetChildCount();
        for (int i = 0; i < children && !m_touching; ++i) {
            m_touching = b2TestOverlap(m_fixture->GetShape(), m_child, other->GetShape(), i, xf, otherXf);
        }
        return !m_touching;
    }
    bool touching() const { return m_touching; }

private:
    // The filter rule of Box2D's default contact filter.
    bool collides(b2Fixture* other) const {
        const b2Filter& a = m_fixture->GetFilterData();
        const b2Filter& b = other->GetFilterData();
        if (a.groupIndex == b.groupIndex && a.groupIndex != 0) {
            return a.groupIndex > 0;
        }
        return (a.maskBits & b.categoryBits) != 0 && (a.categoryBits & b.maskBits) != 0;
    }

    b2Fixture* m_fixture;
    int m_child;
    bool m_touching = false;
};

bool touchesAnything(b2World* world, b2Body* body) {
    const b2Vec2 slop(b2_linearSlop, b2_linearSlop);
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        if (f->IsSensor()) {
            continue;
        }
        const int children = f->GetShape()->GetChildCount();
        for (int i = 0; i < children; ++i) {
            b2AABB box = f->GetAABB(i);
            box.lowerBound -= slop;
            box.upperBound += slop;
            TouchQuery query(f, i);
            world->QueryAABB(&query, box);
            if (query.touching()) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

sarnex::ReadResult Sarnex::readFile(const char* filename, Files files) {
    if (!filename) {
        return failedRead(ReadFailure::kCannotOpen, Code::kCannotOpen, "no file name");
    }
    std::string text;
    std::string why;
    const ReadFailure failure = readSceneText(filename, &text, &why, files == Files::kRegularOnly);
    if (failure != ReadFailure::kNone) {
        return fileFailure(failure, why);
    }
    return readDocument(text, nullptr);
}

sarnex::ReadResult Sarnex::readDescriptor(int fd) {
    std::string text;
    std::string why;
    const ReadFailure failure = readSceneDescriptor(fd, &text, &why);
    if (failure != ReadFailure::kNone) {
        return fileFailure(failure, why);
    }
    return readDocument(text, nullptr);
}

sarnex::ReadResult Sarnex::readString(const std::string& text) {
    std::string working;
    try {
        working = text;
    } catch (const std::bad_alloc&) {
        return failedRead(ReadFailure::kOutOfMemory, Code::kOutOfMemory, "out of memory");
    }
    return readDocument(working, text.data());
}

b2World* Sarnex::readFromFile(const char* filename) {
    if (!filename) {
        return nullptr;
    }
    sarnex::ReadResult result = readFile(filename);
    std::cout << sarnex::messageText(result, filename) << std::flush;
    return result.world.release();
}

b2World* Sarnex::readFromString(std::string str) {
    sarnex::ReadResult result = readDocument(str, nullptr);
    std::cout << sarnex::messageText(result, nullptr) << std::flush;
    return result.world.release();
}

namespace {

// Problems placed in the text (line, column) and their offsets counted
// from the file's first byte, before a byte order mark `bom` bytes long.
sarnex::ReadResult placed(sarnex::ReadResult result, const char* begin, const char* end, size_t bom) {
    placeProblems(begin, end, &result.problems);
    for (sarnex::Problem& p : result.problems) {
        p.offset += p.offset >= 0 ? std::ptrdiff_t(bom) : 0;
    }
    return result;
}

sarnex::ReadResult outOfMemory() {
    return failedRead(ReadFailure::kOutOfMemory, Code::kOutOfMemory, "out of memory");
}

// jsoncpp throws instead of reporting when nesting is too deep, and the
// scan stops there: the pass over the structure finds where, for both.
sarnex::ReadResult tooDeep(const char* begin, const char* end, size_t bom) {
    sarnex::ReadResult deep = failedRead(ReadFailure::kTooDeep, Code::kTooDeep,
                                         "nested deeper than " + std::to_string(scenefile::kMaxNesting) +
                                             " levels, the limit of the JSON reader");
    deep.problems[0].offset = scenefile::documentStructure(begin, end).tooDeep;
    return placed(std::move(deep), begin, end, bom);
}

}  // namespace

// jsoncpp's places count lines in the text it parsed, without a byte order
// mark, and so do ours; offsets count from the file's first byte.
sarnex::ReadResult Sarnex::readDocument(std::string& text, const char* original) {
    m_readByTree = false;
    const size_t bom = byteOrderMarkLength(text);
    char* begin = &text[0] + bom;
    char* end = &text[0] + text.size();
    const char* originalBegin = original ? original + bom : nullptr;
    try {
        if (size_t(end - begin) > scenefile::kMaxScanBytes) {
            return readWithTree(originalBegin ? originalBegin : begin, end - begin, bom);
        }
        const size_t parallelFrom = m_chunkBytes < scenefile::kChunkBytes ? 1 : scenefile::kParallelScanBytes;
        const scenefile::JsonScan scan = scenefile::scanJsonText(begin, end, originalBegin, m_chunkBytes, parallelFrom);
        switch (scan.verdict) {
            case scenefile::JsonVerdict::kTooDeep: {
                // The text as it was, where the scan blanked something.
                const char* text = scan.original ? scan.original : begin;
                return tooDeep(text, text + (end - begin), bom);
            }
            case scenefile::JsonVerdict::kSyntaxError:
                return syntaxErrors(scan, originalBegin ? originalBegin : begin, end - begin, bom);
            case scenefile::JsonVerdict::kAccepted:
                break;
        }
        return readFast(begin, end, scan, bom);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}

sarnex::ReadResult Sarnex::syntaxErrors(const scenefile::JsonScan& scan, const char* text,
                                        std::ptrdiff_t size, size_t bom) {
    // jsoncpp reads the text with what came before the error blanked,
    // which holds the same lines, and finds the same errors there without
    // building what it read. Comments are not kept, which changes no error.
    const char* begin = scan.skeleton.data();
    const char* end = begin + scan.skeleton.size();
    Json::Value root;
    Json::Reader reader;
    bool parsed = false;
    try {
        parsed = reader.parse(begin, end, root, false);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    } catch (const std::exception&) {
        return tooDeep(text, text + size, bom);
    }
    if (parsed) {
        // The scan refused what jsoncpp takes: jsoncpp decides.
        return readWithTree(text, size, bom);
    }
    sarnex::ReadResult result;
    result.failure = ReadFailure::kNotJson;
    addSyntaxErrors(reader, begin, end, &result.problems);
    return placed(std::move(result), begin, end, bom);
}

namespace {

// The pass over a text's structure on a thread of its own, beside the
// build: the text no longer changes once the scan is done. A short text is
// passed over faster than a thread starts.
class StructurePass {
public:
    StructurePass(const char* begin, const char* end) {
        if (end - begin >= std::ptrdiff_t(scenefile::kChunkBytes)) {
            try {
                m_thread = std::thread([this, begin, end] { run(begin, end); });
                return;
            } catch (const std::system_error&) {
                // No thread: passed over here.
            }
        }
        run(begin, end);
    }
    ~StructurePass() { join(); }
    // False where the pass ran out of memory.
    bool finish() {
        join();
        return !m_outOfMemory;
    }
    const scenefile::DocumentStructure& structure() const { return m_structure; }

private:
    void run(const char* begin, const char* end) {
        try {
            m_structure = scenefile::documentStructure(begin, end);
        } catch (const std::bad_alloc&) {
            m_outOfMemory = true;
        }
    }
    void join() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    scenefile::DocumentStructure m_structure;
    bool m_outOfMemory = false;
    std::thread m_thread;
};

}  // namespace

sarnex::ReadResult Sarnex::readFast(char* begin, char* end, const scenefile::JsonScan& scan, size_t bom) {
    // The text as it was, where the scan had to change what jsoncpp reads
    // of it; else the scan only blanked comments, which the pass skips.
    const char* original = scan.original ? scan.original : begin;
    {
        StructurePass pass(original, original + (end - begin));
        ReadContext context;
        context.countOverlaps = true;
        ReadScope scope(m_reading, &context);
        scenefile::FastDocument document(begin, size_t(end - begin), scan);
        try {
            buildWorld(Node(document.root(), &document));
        } catch (const std::bad_alloc&) {
            forgetNames(context.result.world.get());
            return outOfMemory();
        }
        if (!document.failed()) {
            if (!pass.finish()) {
                forgetNames(context.result.world.get());
                return outOfMemory();
            }
            return finishRead(context, scan.problems, pass.structure(), original, original + (end - begin),
                              bom);
        }
        // The fast parser refused a piece the scan passed: what was built
        // from the rest goes, and jsoncpp reads the text.
        forgetNames(context.result.world.get());
    }
    return readWithTree(original, end - begin, bom);
}

sarnex::ReadResult Sarnex::readWithTree(const char* begin, std::ptrdiff_t size, size_t bom) {
    m_readByTree = true;
    const char* end = begin + size;
    Json::Value root;
    Json::Reader reader;
    bool parsed = false;
    try {
        parsed = reader.parse(begin, end, root, true);
        if (!parsed) {
            sarnex::ReadResult result;
            result.failure = ReadFailure::kNotJson;
            addSyntaxErrors(reader, begin, end, &result.problems);
            return placed(std::move(result), begin, end, bom);
        }
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    } catch (const std::exception&) {
        return tooDeep(begin, end, bom);
    }

    ReadContext context;
    context.countOverlaps = true;
    ReadScope scope(m_reading, &context);
    try {
        buildWorld(Node(root));
        return finishRead(context, documentTextProblems(begin, end), scenefile::documentStructure(begin, end),
                          begin, end, bom);
    } catch (const std::bad_alloc&) {
        // What was built so far is lost with the memory it took.
        forgetNames(context.result.world.get());
        return outOfMemory();
    }
}

sarnex::ReadResult Sarnex::finishRead(ReadContext& context, const std::vector<TextProblem>& textProblems,
                                      const scenefile::DocumentStructure& structure, const char* begin,
                                      const char* end, size_t bom) {
    sarnex::ReadResult& result = context.result;
    for (const TextProblem& problem : textProblems) {
        report(Severity::kError, problem.code, "", problem.offset, problem.message);
    }
    // jsoncpp keeps the last of a key an object holds twice.
    for (const scenefile::DuplicateKey& d : structure.duplicates) {
        report(Severity::kWarning, Code::kDuplicateKey, d.path, d.offset, d.message);
    }
    if (context.tooManyObjects) {
        forgetNames(result.world.get());
        return failedRead(
            ReadFailure::kTooManyObjects, Code::kTooManyObjects,
            "more than " + std::to_string(scenelimits::kMaxObjects) +
                " bodies, joints and fixture boxes (one for each edge of a chain), the reader's limit");
    }
    // Box2D's first step would overflow its pair buffer.
    std::string why;
    if (!context.overlaps.withinLimit(result.world.get(), &why)) {
        forgetNames(result.world.get());
        return failedRead(ReadFailure::kTooCrowded, Code::kTooCrowded, why);
    }
    return placed(std::move(result), begin, end, bom);
}

sarnex::ReadResult Sarnex::readDocumentWith(const std::string& text, Parser parser) {
    if (parser == Parser::kJsonTree) {
        const size_t bom = byteOrderMarkLength(text);
        try {
            return readWithTree(text.data() + bom, std::ptrdiff_t(text.size() - bom), bom);
        } catch (const std::bad_alloc&) {
            return outOfMemory();
        }
    }
    return readString(text);
}

// The names of a world that a read built and then dropped.
void Sarnex::forgetNames(b2World* world) {
    if (!world) {
        return;
    }
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
            m_fixtureNames.erase(fixture);
        }
        m_bodyNames.erase(body);
    }
    for (b2Joint* joint = world->GetJointList(); joint; joint = joint->GetNext()) {
        m_jointNames.erase(joint);
    }
}

b2World* Sarnex::j2b2World(Json::Value worldValue) {
    ReadContext context;
    ReadScope scope(m_reading, &context);
    buildWorld(Node(worldValue));
    // A tree has no text to place its problems in.
    for (sarnex::Problem& p : context.result.problems) {
        p.offset = -1;
    }
    std::cout << sarnex::messageText(context.result, nullptr) << std::flush;
    return context.result.world.release();
}

void Sarnex::buildWorld(const Node& worldValue) {
    m_readBodies.clear();
    m_readJoints.clear();
    ReadContext& context = *m_reading;
    const std::ptrdiff_t rootOffset = scenefile::offsetOf(worldValue);

    // The world itself cannot be skipped; a bad value falls back to its
    // default.
    auto ignore = [&](const Fields& f) { report(Severity::kError, f.code(), "", f.offset(), f.why()); };

    static const Json::Value emptyObject(Json::objectValue);
    Node root = worldValue;
    if (!worldValue.isObject()) {
        report(Severity::kError, Code::kRootNotObject, "", rootOffset, "the root is not an object");
        root = Node(emptyObject);
    }

    auto worldFlag = [&](const char* key) {
        Fields f(root);
        const bool v = f.flag(key, false);
        if (!f.ok()) {
            ignore(f);
        }
        return v;
    };
    Fields g(root, &context.tally);
    b2Vec2 gravity = g.vector("gravity");
    if (!g.ok()) {
        ignore(g);
        gravity.SetZero();
    }

    context.result.world.reset(new b2World(gravity));
    b2World* world = context.result.world.get();
    world->SetAllowSleeping(worldFlag("allowSleep"));
    world->SetAutoClearForces(worldFlag("autoClearForces"));
    world->SetWarmStarting(worldFlag("warmStarting"));
    world->SetContinuousPhysics(worldFlag("continuousPhysics"));
    world->SetSubStepping(worldFlag("subStepping"));

    // Switches that make the world depend on solver state the file does
    // not keep; each note stands where its key does.
    struct WorldNote {
        bool holds;
        Code code;
        const char* key;
        const char* message;
    };
    const WorldNote notes[] = {
        {!world->GetAutoClearForces(), Code::kNoAutoClearForces, "autoClearForces",
         "world is not set to auto clear forces"},
        {world->GetWarmStarting(), Code::kWarmStarting, "warmStarting", "world is set to use warm starting"},
        {world->GetContinuousPhysics(), Code::kContinuousPhysics, "continuousPhysics",
         "world is set to use continuous physics"},
        {world->GetSubStepping(), Code::kSubStepping, "subStepping", "world is set to use sub stepping"},
    };
    for (const WorldNote& note : notes) {
        if (note.holds) {
            const Node v = present(root, note.key);
            report(Severity::kNote, note.code, "", v ? scenefile::offsetOf(v) : rootOffset, note.message);
        }
    }

    auto worldArray = [&](const char* key) -> Node {
        Fields f(root);
        const Node list = f.array(key);
        if (!f.ok()) {
            ignore(f);
        }
        return list;
    };

    // The gear joints are looked for while the bodies are read.
    scenefile::ElementSearch gearSearch;
    if (const Node joints = present(root, "joint")) {
        if (joints.isArray()) {
            gearSearch.start(joints, joints.elementsBeforeNull(), keepGear);
        }
    }
    // A document that lists more bodies and joints than the limit is
    // refused before anything of it is built.
    long listed = 0;
    for (const char* key : {"body", "joint"}) {
        const Node list = present(root, key);
        if (list && list.isArray()) {
            listed += long(list.size());
        }
    }
    if (listed > scenelimits::kMaxObjects) {
        context.tooManyObjects = true;
    }
    if (const Node bodies = worldArray("body")) {
        // Bodies keep their positions in the array, which joints name.
        const bool stopped = forEachElementFromLast(bodies, [&](const Node& element, Json::ArrayIndex i) {
            if (m_readBodies.size() <= i) {
                m_readBodies.resize(size_t(i) + 1, nullptr);
            }
            m_readBodies[i] = readBody(world, element, int(i));
        });
        if (stopped) {
            noteHiddenElements(bodies, "body");
        }
    }
    if (context.countOverlaps) {
        context.overlaps.start(world);
    }
    if (const Node joints = worldArray("joint")) {
        // Gear joints refer to other joints, so they are made once those
        // are; joints are made from the end of the array. A joint's
        // position in the reader's joint list (which gear joints name) is
        // its place among the non-gear elements in document order,
        // followed by the gear elements. A gear joint is made after all
        // others, or right after the joint its "createdAfter" names, as
        // it was where it came from.
        const Json::ArrayIndex count = joints.elementsBeforeNull();
        const bool stopped = count < joints.size();
        std::vector<GearElement> gears;
        findGearElements(joints, count, gearSearch, &gears);
        const size_t plain = size_t(count) - gears.size();
        // The gears in the order they are made: by the plain joint they
        // follow, the last first, and among those the last gear first.
        std::vector<std::pair<size_t, size_t>> order;  // (after, gear)
        for (size_t g = 0; g < gears.size(); ++g) {
            order.emplace_back(gears[g].after < plain ? gears[g].after : 0, g);
        }
        std::sort(order.begin(), order.end(), std::greater<std::pair<size_t, size_t>>());
        m_readJoints.assign(count, nullptr);
        auto readGear = [&](size_t g, size_t at) {
            // A gear not kept is looked up in the array again.
            if (gears[g].kept) {
                m_readJoints[at] = readJoint(world, gears[g].kept, int(gears[g].index));
            } else {
                joints.withElement(gears[g].index, [&](const Node& element) {
                    m_readJoints[at] = readJoint(world, element, int(gears[g].index));
                });
            }
        };
        size_t next = 0;
        size_t p = plain;
        forEachElementFromLast(joints, [&](const Node& element, Json::ArrayIndex i) {
            if (isGearElement(element)) {
                return;
            }
            m_readJoints[--p] = readJoint(world, element, int(i));
            for (; next < order.size() && order[next].first == p; ++next) {
                readGear(order[next].second, plain + order[next].second);
            }
        });
        if (plain == 0) {
            for (size_t g = gears.size(); g-- > 0;) {
                readGear(g, g);
            }
        }
        if (stopped) {
            noteHiddenElements(joints, "joint");
        }
    }
    warnAsleepInTheAir();
    context.result.floats = context.tally.style();
    context.result.bodies = m_readBodies;
    context.result.joints = m_readJoints;
}

// The element readers called on their own: a read of their own unless one
// is under way, told on standard output as a read is.
class Sarnex::ElementRead {
public:
    explicit ElementRead(Sarnex& sarnex) : m_scope(sarnex.m_reading, &m_context, true) {}
    ~ElementRead() {
        if (m_scope.outermost()) {
            for (sarnex::Problem& p : m_context.result.problems) {
                p.offset = -1;
            }
            std::cout << sarnex::messageText(m_context.result, nullptr) << std::flush;
        }
    }

private:
    ReadContext m_context;
    ReadScope m_scope;
};

b2Body* Sarnex::j2b2Body(b2World* world, Json::Value bodyValue) {
    if (!world) {
        return nullptr;
    }
    ElementRead read(*this);
    return readBody(world, Node(bodyValue), int(m_readBodies.size()));
}

b2Body* Sarnex::readBody(b2World* world, const Node& value, int index) {
    if (m_reading && m_reading->tooManyObjects) {
        return nullptr;  // the read is refused; the rest is not looked at
    }
    // Made only for a problem.
    auto path = [&] { return elementPath("body", index); };
    const std::ptrdiff_t start = scenefile::offsetOf(value);
    auto skip = [&](Code code, const std::string& why, std::ptrdiff_t at) -> b2Body* {
        report(Severity::kError, code, path(), at >= 0 ? at : start, why);
        return nullptr;
    };
    if (!value.isObject()) {
        return skip(Code::kWrongType, "it is not an object", start);
    }
    Fields f(value, &m_reading->tally);
    b2BodyDef def;
    const int type = f.integer("type", 0);
    def.position = f.vector("position");
    def.angle = f.number("angle");
    def.linearVelocity = f.vector("linearVelocity");
    def.angularVelocity = f.number("angularVelocity");
    def.linearDamping = f.nonNegative("linearDamping");
    def.angularDamping = f.nonNegative("angularDamping");
    def.gravityScale = f.number("gravityScale", 1.0f);
    def.allowSleep = f.flag("allowSleep", true);
    def.awake = f.flag("awake", false);
    def.fixedRotation = f.flag("fixedRotation", false);
    def.bullet = f.flag("bullet", false);
    def.enabled = f.flag("active", true);
    const std::string name = f.text("name");
    const Node fixtures = f.array("fixture");
    if (f.ok() && (type < 0 || type > 2)) {
        f.problem(Code::kBadValue, "\"type\" is " + std::to_string(type) + ", not 0, 1 or 2", f.at("type"));
    }
    if (f.ok() && !coordinateInRange(def.position)) {
        f.problem(Code::kOutOfRange, "\"position\" " + outOfRangeText(def.position), f.at("position"));
    }
    if (!f.ok()) {
        return skip(f.code(), f.why(), f.offset());
    }
    def.type = b2BodyType(type);

    // The body's own keys were all usable, so the same reader goes on with
    // the mass data, whose problems skip only the mass data. It is read
    // before the body is made, for the velocity of a sleeping body (below).
    b2MassData massData;
    massData.mass = f.number("massData-mass");
    massData.center = f.vector("massData-center");
    massData.I = f.number("massData-I");
    // Box2D's own mass from the fixtures instead: what the mass keys cannot
    // say, a dynamic body that Box2D 2.4 left without mass.
    const bool fromFixtures = f.flag("massData-fromFixtures", false) && def.type == b2_dynamicBody;
    if (fromFixtures && f.ok() && (f.at("massData-mass") || f.at("massData-center") || f.at("massData-I"))) {
        f.problem(Code::kBadMassData, "\"massData-fromFixtures\" beside the other mass keys",
                  f.at("massData-fromFixtures"));
    }
    std::string why = f.ok() ? std::string() : f.why();
    Code massCode = f.ok() ? Code::kBadMassData : f.code();
    std::ptrdiff_t massAt = f.offset();
    const bool fileMass = why.empty() && !fromFixtures && massDataUsable(def, massData, &why);
    if (!fileMass && why.empty() && !fromFixtures) {
        massCode = Code::kBadMassData;
    }

    // The file holds the velocity of the centre of mass. Moving the centre
    // to the file's adds w x (its shift) to the velocity; an awake body gets
    // the file's velocity again afterwards, but setting a velocity wakes a
    // body, so a sleeping one is made with that shift taken off beforehand.
    const b2Vec2 velocity = def.linearVelocity;
    if (fileMass && def.type == b2_dynamicBody && !def.awake) {
        const b2Vec2 shift =
            b2Mul(b2Transform(def.position, b2Rot(def.angle)), massData.center) - def.position;
        def.linearVelocity = velocityBeforeShift(velocity, b2Cross(def.angularVelocity, shift));
    }

    if (!roomFor(m_reading, 1)) {
        return nullptr;
    }
    b2Body* body = world->CreateBody(&def);
    if (!name.empty()) {
        setBodyName(body, name.c_str());
    }

    // Fixtures are created without density, which spares the library a
    // mass update per fixture; the densities are set afterwards and the
    // mass comes from the file's mass data in one step.
    if (fixtures) {
        const bool stopped = forEachElementFromLast(fixtures, [&](const Node& element, Json::ArrayIndex i) {
            readFixture(body, element, index, int(i), true);
        });
        if (stopped) {
            noteHiddenElements(fixtures, path() + ".fixture");
        }
    }

    if (fileMass) {
        // The fixtures' own mass where the file's is that bit for bit (a
        // mass of 0 is the library's 1).
        if (def.type == b2_dynamicBody && massData.mass > 0.0f && fixtureMassUsable(body, nullptr, nullptr) &&
            sameMassData(fixtureMassData(body), massData)) {
            body->ResetMassData();
        } else {
            body->SetMassData(&massData);
        }
    } else if (fromFixtures && why.empty()) {
        if (fixtureMassUsable(body, nullptr, &why)) {
            body->ResetMassData();
        } else {
            const Node v = f.at("massData-fromFixtures");
            report(Severity::kError, Code::kBadFixtureMass, path(), v ? scenefile::offsetOf(v) : start,
                   "gets mass 1: " + why);
            b2MassData unit = {0.0f, b2Vec2(0.0f, 0.0f), 0.0f};
            body->SetMassData(&unit);
        }
    } else {
        if (massCode == Code::kBadMassData) {
            massAt = -1;
            for (const char* key : {"massData-mass", "massData-center", "massData-I"}) {
                const Node v = f.at(key);
                massAt = massAt < 0 && v ? scenefile::offsetOf(v) : massAt;
            }
        }
        report(Severity::kError, massCode, path(), massAt >= 0 ? massAt : start, "mass data skipped: " + why);
        if (fixtureMassUsable(body, nullptr, &why)) {
            body->ResetMassData();
        } else {
            // After the error it follows from.
            report(Severity::kNote, Code::kBadFixtureMass, path(), massAt >= 0 ? massAt : start,
                   "gets mass 1: " + why);
            b2MassData unit = {0.0f, b2Vec2(0.0f, 0.0f), 0.0f};
            body->SetMassData(&unit);
        }
    }

    // A sleeping body whose mass data was skipped keeps the velocity the
    // fixtures' centre gives it rather than wake up, unless that overflowed.
    if (body->GetType() == b2_dynamicBody && body->GetLinearVelocity() != velocity &&
        (body->IsAwake() || !isFinite(body->GetLinearVelocity()))) {
        body->SetLinearVelocity(velocity);
    }

    if (def.type == b2_dynamicBody) {
        warnDynamicBody(body, f, fileMass ? &massData : nullptr, fromFixtures, index, start);
    }
    return body;
}

void Sarnex::warnDynamicBody(b2Body* body, Fields& f, const b2MassData* fileMass, bool fromFixtures,
                             int index, std::ptrdiff_t start) {
    auto path = [&] { return elementPath("body", index); };
    // Without a positive mass Box2D takes 1, and the fixtures' densities
    // never count, unless the body takes its mass from them.
    if (fileMass && !(fileMass->mass > 0.0f)) {
        const bool rotates = fileMass->I > 0.0f || body->IsFixedRotation();
        report(Severity::kWarning, Code::kNoMassData, path(), start,
               std::string(f.at("massData-mass") ? "\"massData-mass\" of a dynamic body is not above 0"
                                                 : "dynamic body without \"massData-mass\"") +
                   ": it gets mass 1, whatever its densities" + (rotates ? "" : ", and cannot rotate") +
                   " (\"massData-fromFixtures\": true gives it theirs)");
    } else if (fromFixtures) {
        // Box2D 2.4 gives such a body no mass at all.
        if (body->GetMass() == 0.0f) {
            report(Severity::kWarning, Code::kZeroDensity, path(), start,
                   "takes its mass from its fixtures, and they have no density: the body has no mass, and "
                   "gravity and contacts do not move it");
        }
    } else if (body->GetFixtureList()) {
        bool allZero = true;
        for (const b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
            allZero = allZero && fixture->GetDensity() == 0.0f;
        }
        if (allZero) {
            report(
                Severity::kWarning, Code::kZeroDensity, path(), start,
                "all fixtures of this dynamic body have density 0: should Box2D take its mass from them (a "
                "fixture added or removed), it gets none and stops moving");
        }
    }
    // Gravity or its own velocity would move it, were it awake.
    const b2Vec2 gravity = body->GetWorld()->GetGravity();
    const bool wouldMove = ((gravity.x != 0.0f || gravity.y != 0.0f) && body->GetGravityScale() != 0.0f) ||
                           body->GetLinearVelocity() != b2Vec2(0.0f, 0.0f) ||
                           body->GetAngularVelocity() != 0.0f;
    if (!body->IsAwake() && body->IsEnabled() && wouldMove) {
        m_reading->sleepers.push_back(ReadContext::Sleeper{body, index, start});
    }
}

// Only once every body and joint is there can the reader tell what holds a
// sleeping body.
void Sarnex::warnAsleepInTheAir() {
    for (const ReadContext::Sleeper& s : m_reading->sleepers) {
        if (s.body->GetJointList() || touchesAnything(s.body->GetWorld(), s.body)) {
            continue;
        }
        report(Severity::kWarning, Code::kAsleepInTheAir, elementPath("body", s.index), s.offset,
               "dynamic body starts asleep (no \"awake\": true) touching nothing: it hangs in the air until "
               "woken");
    }
    m_reading->sleepers.clear();
}

b2Fixture* Sarnex::j2b2Fixture(b2Body* body, Json::Value fixtureValue) {
    if (!body || fixtureValue.isNull()) {
        return nullptr;
    }
    int fixtureIndex = 0;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        ++fixtureIndex;
    }
    int bodyIndex = -1;
    for (size_t i = 0; i < m_readBodies.size(); ++i) {
        if (m_readBodies[i] == body) {
            bodyIndex = int(i);
        }
    }
    ElementRead read(*this);
    return readFixture(body, Node(fixtureValue), bodyIndex, fixtureIndex, false);
}

b2Fixture* Sarnex::readFixture(b2Body* body, const Node& value, int bodyIndex, int index, bool deferMass) {
    // Made only for a problem.
    auto path = [&] { return elementPath("body", bodyIndex) + "." + elementPath("fixture", index); };
    const std::ptrdiff_t start = scenefile::offsetOf(value);
    auto skip = [&](Code code, const std::string& why, std::ptrdiff_t at) -> b2Fixture* {
        report(Severity::kError, code, path(), at >= 0 ? at : start, why);
        return nullptr;
    };
    if (!value.isObject()) {
        return skip(Code::kWrongType, "it is not an object", start);
    }
    Fields f(value, &m_reading->tally);
    b2FixtureDef def;
    def.restitution = f.number("restitution");
    // Box2D 2.3 bounced above a fixed 1 m/s; 2.4 keeps it per fixture.
    def.restitutionThreshold = f.number("restitutionThreshold", def.restitutionThreshold);
    def.friction = f.nonNegative("friction");
    const float density = f.nonNegative("density");
    def.isSensor = f.flag("sensor", false);
    def.filter.categoryBits = f.bits16("filter-categoryBits", 0x0001);
    def.filter.maskBits = f.bits16("filter-maskBits", 0xFFFF);
    def.filter.groupIndex = signed16(f.bits16("filter-groupIndex", 0));

    // The shape keys, worked out once.
    static const std::vector<scenefile::Key> shapeKeys = [] {
        std::vector<scenefile::Key> keys;
        for (int i = 0; i < scenefile::kShapeTypeCount; ++i) {
            keys.emplace_back(scenefile::kShapeTypes[i].key);
        }
        return keys;
    }();
    const scenefile::ShapeType* shapeType = nullptr;
    Node shapeValue;
    for (int i = 0; i < scenefile::kShapeTypeCount && !shapeType; ++i) {
        shapeValue = f.at(shapeKeys[size_t(i)]);
        shapeType = shapeValue ? &scenefile::kShapeTypes[i] : nullptr;
    }
    if (!shapeType) {
        return skip(Code::kNoShape, "no shape key (" + shapeKeyList() + ")", start);
    }
    if (!f.ok()) {
        return skip(f.code(), f.why(), f.offset());
    }
    const std::string what = shapeType->key;
    if (!shapeValue.isObject()) {
        return skip(Code::kWrongType, "\"" + what + "\" is not an object", scenefile::offsetOf(shapeValue));
    }

    // One buffer for the vertices of every shape read, kept small.
    static thread_local std::vector<b2Vec2> vertices;
    if (vertices.capacity() > 4096) {
        std::vector<b2Vec2>().swap(vertices);
    }
    Fields s(shapeValue, &m_reading->tally);
    scenefile::ShapeRoom room{b2CircleShape(), b2EdgeShape(), b2ChainShape(), b2PolygonShape(), vertices};
    def.shape = shapeType->read(s, room);
    std::string outside;
    if (s.ok() && !shapeInRange(*def.shape, body->GetTransform(), &outside)) {
        s.problem(Code::kOutOfRange, outside);
    }
    if (!s.ok()) {
        return skip(s.code(), "\"" + what + "\": " + s.why(),
                    s.offset() >= 0 ? s.offset() : scenefile::offsetOf(shapeValue));
    }
    const std::string name = f.text("name");
    if (!f.ok()) {
        return skip(f.code(), f.why(), f.offset());
    }

    if (!roomFor(m_reading, def.shape->GetChildCount())) {
        return nullptr;
    }
    b2Fixture* fixture = nullptr;
    if (deferMass || density == 0.0f) {
        def.density = 0.0f;
        fixture = body->CreateFixture(&def);
        fixture->SetDensity(density);
    } else {
        b2MassData added;
        def.shape->ComputeMass(&added, density);
        std::string why;
        if (!fixtureMassUsable(body, &added, &why)) {
            return skip(Code::kBadFixtureMass, why, start);
        }
        def.density = density;
        fixture = body->CreateFixture(&def);
    }
    if (!name.empty()) {
        setFixtureName(fixture, name.c_str());
    }
    return fixture;
}

b2Joint* Sarnex::j2b2Joint(b2World* world, Json::Value jointValue) {
    if (!world) {
        return nullptr;
    }
    ElementRead read(*this);
    return readJoint(world, Node(jointValue), int(m_readJoints.size()));
}

b2Joint* Sarnex::readJoint(b2World* world, const Node& value, int index) {
    if (m_reading && m_reading->tooManyObjects) {
        return nullptr;
    }
    auto path = [&] { return elementPath("joint", index); };
    const std::ptrdiff_t start = scenefile::offsetOf(value);
    auto skip = [&](Code code, const std::string& why, std::ptrdiff_t at) -> b2Joint* {
        report(Severity::kError, code, path(), at >= 0 ? at : start, why);
        return nullptr;
    };
    if (!value.isObject()) {
        return skip(Code::kWrongType, "it is not an object", start);
    }
    Fields f(value, &m_reading->tally);
    int64_t indexA = 0;
    int64_t indexB = 0;
    f.wideInteger("bodyA", &indexA);
    f.wideInteger("bodyB", &indexB);
    const std::string type = f.text("type");
    if (!f.ok()) {
        return skip(f.code(), f.why(), f.offset());
    }
    // Indices outside the body list (negative ones included) and unknown
    // type words create no joint; the classic messages say nothing of them.
    const int64_t bodyCount = int64_t(m_readBodies.size());
    if (indexA < 0 || indexA >= bodyCount || indexB < 0 || indexB >= bodyCount) {
        const bool badA = indexA < 0 || indexA >= bodyCount;
        const char* key = badA ? "bodyA" : "bodyB";
        const Node v = f.at(key);
        return skip(Code::kMissingBody,
                    std::string("\"") + key + "\" (" + std::to_string(badA ? indexA : indexB) +
                        ") is not the index of a body",
                    v ? scenefile::offsetOf(v) : start);
    }
    const scenefile::JointType* jointType = scenefile::jointTypeOfWord(type);
    if (!jointType) {
        const Node v = f.at("type");
        return skip(
            Code::kUnknownJointType,
            type.empty() ? std::string("no \"type\"") : "\"type\" \"" + type + "\" is not a joint type",
            v ? scenefile::offsetOf(v) : start);
    }
    b2Body* bodyA = m_readBodies[size_t(indexA)];
    b2Body* bodyB = m_readBodies[size_t(indexB)];
    if (!bodyA || !bodyB) {
        const Node v = f.at(bodyA ? "bodyB" : "bodyA");
        return skip(Code::kSkippedBody,
                    "body " + std::to_string(bodyA ? indexB : indexA) + " was not created",
                    v ? scenefile::offsetOf(v) : start);
    }
    if (bodyA == bodyB) {
        return skip(Code::kBadJoint, "both ends are body " + std::to_string(indexA), start);
    }
    const bool collideConnected = f.flag("collideConnected", false);
    scenefile::JointReading reading{f, bodyA, bodyB, collideConnected, m_readJoints};
    jointType->read(reading);
    const std::string name = f.text("name");
    std::string outside;
    if (f.ok() && reading.def && !jointDefInRange(*reading.def, &outside)) {
        f.problem(Code::kOutOfRange, outside);
    }
    if (f.ok() && reading.def->type == e_mouseJoint && !coordinateInRange(reading.target)) {
        f.problem(Code::kOutOfRange, "\"target\" " + outOfRangeText(reading.target), f.at("target"));
    }
    if (f.ok() && reading.def->type == e_gearJoint) {
        const b2GearJointDef* gear = static_cast<const b2GearJointDef*>(reading.def);
        if (!gearBodiesEnabled(gear->joint1, gear->joint2, &outside)) {
            f.problem(Code::kDisabledGear, outside);
        }
    }
    if (!f.ok()) {
        return skip(f.code(), "\"" + type + "\": " + f.why(), f.offset());
    }

    if (!roomFor(m_reading, 1)) {
        return nullptr;
    }
    b2Joint* joint = world->CreateJoint(reading.def);
    if (jointType->created) {
        jointType->created(joint, reading);
    }
    if (!name.empty()) {
        setJointName(joint, name.c_str());
    }
    if (bodyA->GetType() == b2_staticBody && bodyB->GetType() == b2_staticBody) {
        report(Severity::kWarning, Code::kStaticJoint, path(), start,
               "\"" + type + "\" joint between two static bodies: it does nothing");
    }
    return joint;
}

float Sarnex::jsonToFloat(const char* name, Json::Value& value, float defaultValue) {
    const Node v = present(Node(value), name);
    if (!v) {
        return defaultValue;
    }
    float f = defaultValue;
    return numberValue(v, &f) ? f : defaultValue;
}

b2Vec2 Sarnex::jsonToVec(const char* name, Json::Value& value, int index, b2Vec2 defaultValue) {
    const Node v = member(Node(value), name);
    if (!v) {
        return defaultValue;
    }
    if (index < 0) {
        if (v.isIntegerType()) {
            return b2Vec2(0.0f, 0.0f);
        }
        float x = 0.0f;
        float y = 0.0f;
        const Node vx = present(v, "x");
        const Node vy = present(v, "y");
        return b2Vec2(vx && numberValue(vx, &x) ? x : 0.0f, vy && numberValue(vy, &y) ? y : 0.0f);
    }
    b2Vec2 result(0.0f, 0.0f);
    float* c[2] = {&result.x, &result.y};
    const char* keys[2] = {"x", "y"};
    for (int k = 0; k < 2; ++k) {
        const Node list = present(v, keys[k]);
        if (list && list.isArray() && Json::ArrayIndex(index) < list.size()) {
            list.forEachElement([&](const Node& e, Json::ArrayIndex i) {
                if (i < Json::ArrayIndex(index)) {
                    return true;
                }
                if (!e.isNull() && !numberValue(e, c[k])) {
                    *c[k] = 0.0f;
                }
                return false;
            });
        }
    }
    return result;
}

float Sarnex::hexToFloat(std::string str) {
    float f = 0.0f;
    return decodeHex(str.data(), str.size(), &f) ? f : 0.0f;
}

void Sarnex::report(Severity severity, Code code, const std::string& path, std::ptrdiff_t offset,
                    const std::string& message) {
    sarnex::Problem p;
    p.severity = severity;
    p.code = code;
    p.path = path;
    p.offset = offset;
    p.message = message;
    m_reading->result.problems.push_back(std::move(p));
}

// The reader stops at the first null element of an array; what follows it
// is lost.
void Sarnex::noteHiddenElements(const Node& list, const std::string& key) {
    const Json::ArrayIndex size = list.size();
    list.forEachElement([&](const Node& element, Json::ArrayIndex i) {
        if (!element.isNull()) {
            return true;
        }
        const Json::ArrayIndex after = size - i - 1;
        if (after > 0) {
            report(Severity::kError, Code::kHiddenElements, key + "[" + std::to_string(i) + "]",
                   scenefile::offsetOf(element),
                   "null, so the " + std::to_string(after) +
                       (after == 1 ? " element after it is" : " elements after it are") + " not read");
        }
        return false;
    });
}

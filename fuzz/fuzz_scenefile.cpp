// libFuzzer target for the scene file reader and writer, used the way the
// program and scenetool use them: any bytes are read as a document; a world
// that comes out is written in both writer modes (the direct text must
// equal the styled writer's text of the tree, and the text handed on in
// pieces as writeToFile streams it, at every closing bracket here, that of
// the stream writer) and must read back whole and without an error, and
// written again give the same text byte for byte; then it
// is stepped a few times behind the guarded step, as `scenetool simulate`
// steps it, and what the steps left must read back without an error as
// well. Box2D's assertions and the sanitizers turn
// anything the guards let through into a crash.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "scenefile/Sarnex.h"
#include "scenefile/Step.h"
#include "scenefile/WriterSinks.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

const int kSteps = 3;

[[noreturn]] void fail(const char* what, const std::string& document,
                       const sarnex::ReadResult* read = nullptr) {
    std::cerr << what << "\n";
    if (read) {
        for (const sarnex::Problem& p : read->problems) {
            std::cerr << "  " << sarnex::formatProblem("", p) << "\n";
        }
    }
    std::cerr << document << std::endl;
    std::abort();
}

// The pieces of a streamed text, kept together.
class Pieces : public scenefile::TextOutput {
public:
    bool put(const char* data, size_t size) override {
        text.append(data, size);
        return true;
    }
    std::string text;
};

// The writer, with the stream writer's text handed on in the smallest
// pieces.
class Writer : public Sarnex {
public:
    explicit Writer(bool decimal) : Sarnex(decimal) {}
    std::string streamed(b2World* world) {
        Pieces pieces;
        scenefile::TextSink sink(m_decimalFloats, scenefile::TextLayout::kStyledStreamWriter, &pieces, 1);
        describeWorld(sink, world);
        sink.finish();
        return sink.failure() ? std::string("failed: ") + sink.failure() : pieces.text;
    }
};

// Writes the world and reads the text again: the same numbers of bodies
// and joints, and no error.
void roundTrip(b2World* world, bool decimal) {
    Writer writer(decimal);
    std::string written;
    writer.writeString(world, &written);
    const Json::Value tree = writer.b2j(world);
    if (written != Json::StyledWriter().write(tree)) {
        fail("writeString differs from the styled text of b2j:", written);
    }
    std::ostringstream stream;
    Json::StyledStreamWriter("   ").write(stream, tree);
    if (writer.streamed(world) != stream.str()) {
        fail("the streamed text differs from the stream writer's text of b2j:", writer.streamed(world));
    }
    Sarnex again(decimal);
    const sarnex::ReadResult back = again.readString(written);
    if (!back.world || back.world->GetBodyCount() != world->GetBodyCount() ||
        back.world->GetJointCount() != world->GetJointCount()) {
        fail("A written world did not read back whole:", written, &back);
    }
    if (back.count(sarnex::Severity::kError) != 0) {
        fail("A written world read back with errors:", written, &back);
    }
    // What the writer wrote, read again and written again, is the same
    // text: the reader keeps the order of every list and every value the
    // writer gave.
    std::string rewritten;
    again.writeString(back.world.get(), &rewritten);
    if (rewritten != written) {
        size_t at = 0;
        while (at < written.size() && at < rewritten.size() && written[at] == rewritten[at]) {
            ++at;
        }
        const size_t from = at > 200 ? at - 200 : 0;
        fail("Written, read and written again, the text differs:",
             written.substr(from, 400) + "\n---- written again ----\n" + rewritten.substr(from, 400));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Sarnex reader(false);
    std::unique_ptr<b2World> world = reader.readString(text).world;
    if (!world) {
        return 0;
    }
    roundTrip(world.get(), false);
    roundTrip(world.get(), true);

    // As scenetool simulate: a step that the guard refuses does not run,
    // and one that leaves a state not finite is the last.
    int steps = 0;
    bool finite = true;
    while (steps < kSteps && finite) {
        const sarnex::StepResult r = sarnex::guardedStep(world.get(), 1.0f / 60.0f, 8, 3);
        if (!r.stepped) {
            break;
        }
        finite = r.after.empty();
        ++steps;
    }
    if (steps > 0 && finite && sarnex::stepHazards(world.get(), 1).empty()) {
        roundTrip(world.get(), false);
    }
    return 0;
}

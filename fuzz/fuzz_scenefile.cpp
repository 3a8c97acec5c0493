// libFuzzer target for the scene file reader and writer, used the way the
// program and scenetool use them: any bytes are read as a document; a world
// that comes out is written in both writer modes (the direct text must
// equal the styled writer's text of the tree, and the text handed on in
// pieces as writeToFile streams it, at every closing bracket here, that of
// the stream writer) and must read back whole and
// without a single problem; then it is stepped a few times behind the same
// guard as `scenetool simulate`, and what the steps left must read back
// without problems as well. Box2D's assertions and the sanitizers turn
// anything the guards let through into a crash.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "b2compat/B2Compat.h"
#include "scenefile/Sarnex.h"
#include "scenefile/WorldLimits.h"
#include "scenefile/WriterSinks.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

const int kSteps = 3;

[[noreturn]] void fail(const char* what, const std::string& document, const Sarnex* reader = nullptr) {
    std::cerr << what << "\n";
    if (reader) {
        for (const Sarnex::ReadProblem& p : reader->readProblems()) {
            std::cerr << "  " << p.path << ": " << p.reason << "\n";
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
// and joints, and no problem that the first read did not have.
void roundTrip(b2World* world, bool decimal) {
    Writer writer(decimal);
    const std::string written = writer.writeToString(world);
    const Json::Value tree = writer.b2j(world);
    if (written != Json::StyledWriter().write(tree)) {
        fail("writeToString differs from the styled text of b2j:", written);
    }
    std::ostringstream stream;
    Json::StyledStreamWriter("   ").write(stream, tree);
    if (writer.streamed(world) != stream.str()) {
        fail("the streamed text differs from the stream writer's text of b2j:", writer.streamed(world));
    }
    Sarnex again(decimal);
    std::unique_ptr<b2World> back(again.readFromString(written));
    if (!back || back->GetBodyCount() != world->GetBodyCount() ||
        back->GetJointCount() != world->GetJointCount()) {
        fail("A written world did not read back whole:", written, &again);
    }
    if (!again.readProblems().empty()) {
        fail("A written world read back with problems:", written, &again);
    }
}

bool finite(b2World* world) {
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        if (!isFinite(body->GetPosition()) || !isFinite(body->GetAngle()) ||
            !isFinite(body->GetLinearVelocity()) || !isFinite(body->GetAngularVelocity())) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader's messages would drown the fuzzer's own output.
    if (!std::getenv("SCENEFILE_FUZZ_VERBOSE")) {
        std::cout.setstate(std::ios::badbit);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Sarnex reader(false);
    std::unique_ptr<b2World> world(reader.readFromString(text));
    if (!world) {
        return 0;
    }
    roundTrip(world.get(), false);
    roundTrip(world.get(), true);

    // As scenetool simulate: a step that the guard stops does not run.
    int steps = 0;
    while (steps < kSteps && stepHazards(world.get(), 1).empty() && finite(world.get())) {
        world->Step(1.0f / 60.0f, 8, 3);
        ++steps;
    }
    if (steps > 0 && stepHazards(world.get(), 1).empty() && finite(world.get())) {
        roundTrip(world.get(), false);
    }
    return 0;
}

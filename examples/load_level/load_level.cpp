// A game's use of the scene file library: read a level, find its bodies by
// name, run it, and save it again.
//
//     load_level LEVEL OUT [NAME]
//
// reads LEVEL, finds the bodies named NAME ("barrel" unless given), steps
// the world for one second at 60 Hz and writes it to OUT. Built against an
// installed libsarnex, with CMake (CMakeLists.txt beside this file) or with
// pkg-config alone:
//
//     c++ -std=c++17 load_level.cpp -o load_level $(pkg-config --cflags --libs sarnex)
#include <sarnex/Sarnex.h>
#include <sarnex/Step.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: load_level LEVEL OUT [NAME]\n");
        return 2;
    }
    const char* level = argv[1];
    const char* out = argv[2];
    const std::string name = argc > 3 ? argv[3] : "barrel";

    // false: floats are written as hex, bit for bit.
    Sarnex sarnex(false);
    // The world, which belongs to the caller, or why there is none, and
    // every problem of the read with its place in the file; the library
    // prints none of it. (The notes on the world's solver switches hold
    // for most worlds ever saved.)
    sarnex::ReadResult read = sarnex.readFile(level);
    for (const sarnex::Problem& p : read.problems) {
        if (!sarnex::isSolverNote(p)) {
            std::fprintf(stderr, "%s\n", sarnex::formatProblem(level, p).c_str());
        }
    }
    if (!read.world) {
        std::fprintf(stderr, "load_level: %s could not be read\n", level);
        return 1;
    }
    std::unique_ptr<b2World> world = std::move(read.world);
    if (read.count(sarnex::Severity::kError) > 0) {
        std::printf("%s: %zu elements left out\n", level, read.count(sarnex::Severity::kError));
    }

    if (!sarnex.getBodyByName(name)) {
        std::printf("%s: no body is named \"%s\"\n", level, name.c_str());
    }
    std::vector<b2Body*> named;
    sarnex.getBodiesByName(name, named);
    b2Vec2 centre(0.0f, 0.0f);
    for (b2Body* body : named) {
        centre += (1.0f / float(named.size())) * body->GetPosition();
    }
    std::printf("%s: %d bodies, %d joints, %zu named \"%s\" around (%.2f, %.2f)\n", level,
                world->GetBodyCount(), world->GetJointCount(), named.size(), name.c_str(), centre.x,
                centre.y);

    // A world from a file may come to where Box2D cannot step it while it
    // runs (a body flying out of the range): the guarded step refuses such
    // a step instead of letting Box2D abort.
    const int steps = 60;
    for (int i = 0; i < steps; ++i) {
        const sarnex::StepResult step = sarnex::guardedStep(world.get(), 1.0f / 60.0f, 8, 3);
        if (!step.stepped) {
            std::fprintf(stderr, "load_level: before step %d: %s\n", i + 1,
                         step.refused.front().message.c_str());
            return 1;
        }
    }
    std::printf("stepped %d times\n", steps);

    // The names go with the world into the file, which is replaced only
    // once all of it is written.
    const sarnex::WriteResult written = sarnex.writeFile(world.get(), out);
    if (!written.ok()) {
        std::fprintf(stderr, "load_level: %s: %s\n", out,
                     written.problems.empty() ? "not written" : written.problems.front().message.c_str());
        return 1;
    }
    std::printf("wrote %s\n", out);
    return 0;
}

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
    // The world belongs to the caller. A file that cannot be read gives
    // none; the library has told why on standard output.
    std::unique_ptr<b2World> world(sarnex.readFromFile(level));
    if (!world) {
        std::fprintf(stderr, "load_level: %s could not be read\n", level);
        return 1;
    }
    // Elements the reader could not build were left out; the library has
    // named each, and readProblems() lists them with their place in the
    // document.
    if (!sarnex.readProblems().empty()) {
        std::printf("%s: %zu problems\n", level, sarnex.readProblems().size());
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

    // Box2D steps a world of your own levels as it is. (A file from
    // elsewhere may hold a world that leaves Box2D's limits while it runs.)
    const int steps = 60;
    for (int i = 0; i < steps; ++i) {
        world->Step(1.0f / 60.0f, 8, 3);
    }
    std::printf("stepped %d times\n", steps);

    // The names go with the world into the file.
    sarnex.writeToFile(world.get(), out);
    if (!sarnex.writeProblems().empty()) {
        std::fprintf(stderr, "load_level: %s: %s\n", out, sarnex.writeProblems().front().reason.c_str());
        return 1;
    }
    std::printf("wrote %s\n", out);
    return 0;
}

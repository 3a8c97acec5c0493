// Builds the race track of the top-down car scene as a Box2D world and saves
// it as a scene file (make_racetrack --help tells how to call it).
//
// The circuit runs counter-clockwise. Its centre line is a closed polygon
// whose corners are rounded with arcs; the start lies on the long straight
// through the origin, heading +y. Two closed chains wall it in, one each
// side of the centre line. Barrels (dynamic bodies named "barrel") stand in
// the run-off of four corners, where a car that comes in too fast ends up,
// and puddles (sensor fixtures named "water") lie across the racing line.
// Everything is computed from the numbers below, so running the program
// again writes the same file.
#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "b2compat/B2Compat.h"
#include "scenefile/Sarnex.h"

namespace {

const float kPi = 3.14159265358979f;
const float kDegree = kPi / 180.0f;

// Corners of the centre line in driving order; the straight from the first
// to the second passes through the origin. Every corner turns by 90 degrees.
const b2Vec2 kCorners[] = {
    b2Vec2(0.0f, -80.0f),  b2Vec2(0.0f, 120.0f), b2Vec2(-100.0f, 120.0f), b2Vec2(-100.0f, 60.0f),
    b2Vec2(-50.0f, 60.0f), b2Vec2(-50.0f, 0.0f), b2Vec2(-150.0f, 0.0f),   b2Vec2(-150.0f, -80.0f),
};
const int kCornerCount = sizeof kCorners / sizeof kCorners[0];
// Radius of the centre line through each corner and half the track width:
// the inside wall of a corner has radius 12, the outside wall 36. The car
// is 7 wide and 10 long.
const float kCornerRadius = 24.0f;
const float kHalfWidth = 12.0f;
// Arcs are drawn with one wall vertex per 10 degrees.
const float kArcStep = 10.0f * kDegree;

const float kBarrelRadius = 1.2f;
// Barrels stand this far from the centre of a corner's arc: outside the
// path of a car that takes the corner, inside the outer wall (36).
const float kBarrelDistance = 33.0f;

struct Sample {
    b2Vec2 point;
    b2Vec2 heading;  // unit direction of travel
};

b2Vec2 leftOf(const b2Vec2& d) {
    return b2Vec2(-d.y, d.x);
}

b2Vec2 unit(b2Vec2 v) {
    v.Normalize();
    return v;
}

b2Vec2 rotated(const b2Vec2& v, float angle) {
    const b2Rot q(angle);
    return b2Mul(q, v);
}

// The centre of a corner's arc.
b2Vec2 arcCenter(int corner, float* turn = nullptr) {
    const b2Vec2& p = kCorners[corner];
    const b2Vec2 in = unit(p - kCorners[(corner + kCornerCount - 1) % kCornerCount]);
    const b2Vec2 out = unit(kCorners[(corner + 1) % kCornerCount] - p);
    const float angle = std::atan2(b2Cross(in, out), b2Dot(in, out));
    if (turn)
        *turn = angle;
    const float tangent = kCornerRadius * std::tan(0.5f * std::fabs(angle));
    const b2Vec2 arcStart = p - tangent * in;
    return arcStart + (angle > 0.0f ? kCornerRadius : -kCornerRadius) * leftOf(in);
}

// The centre line: each corner's arc, sampled from its start to its end;
// the straights join one arc's end to the next arc's start.
std::vector<Sample> centreLine() {
    std::vector<Sample> samples;
    for (int i = 0; i < kCornerCount; ++i) {
        float turn = 0.0f;
        const b2Vec2 center = arcCenter(i, &turn);
        const b2Vec2 in = unit(kCorners[i] - kCorners[(i + kCornerCount - 1) % kCornerCount]);
        const float side = turn > 0.0f ? 1.0f : -1.0f;
        const int pieces = static_cast<int>(std::ceil(std::fabs(turn) / kArcStep - 1e-4f));
        for (int k = 0; k <= pieces; ++k) {
            const b2Vec2 heading = rotated(in, turn * static_cast<float>(k) / static_cast<float>(pieces));
            samples.push_back({center - side * kCornerRadius * leftOf(heading), heading});
        }
    }
    return samples;
}

// A closed wall, as a chain whose last vertex repeats the first and whose
// ghost vertices are its neighbours across the join. Chains collide on the
// right-hand side of their direction only, so the caller lays each wall
// with the track on its right.
bool addClosedWall(b2Body* ground, std::vector<b2Vec2> vertices, Sarnex& names, const char* name) {
    vertices.push_back(vertices.front());
    const int count = static_cast<int>(vertices.size());
    std::string why;
    if (!chainVerticesUsable(vertices.data(), count, false, &why)) {
        std::printf("wall %s: %s\n", name, why.c_str());
        return false;
    }
    b2ChainShape chain;
    createChain23(chain, vertices.data(), count, &vertices[count - 2], &vertices[1]);
    b2FixtureDef fd;
    fd.shape = &chain;
    fd.friction = 0.3f;
    names.setFixtureName(ground->CreateFixture(&fd), name);
    return true;
}

void addBarrel(b2World* world, const b2Vec2& position, Sarnex& names) {
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position = position;
    b2Body* barrel = world->CreateBody(&bd);
    b2CircleShape circle;
    circle.m_radius = kBarrelRadius;
    b2FixtureDef fd;
    fd.shape = &circle;
    fd.density = 1.0f;
    fd.friction = 0.4f;
    fd.restitution = 0.3f;
    barrel->CreateFixture(&fd);
    names.setBodyName(barrel, "barrel");
}

// Barrels in the run-off of a corner, at angles (degrees) around the
// corner's arc centre.
void addBarrels(b2World* world, int corner, const std::vector<float>& angles, Sarnex& names) {
    const b2Vec2 center = arcCenter(corner);
    for (float a : angles) {
        const b2Vec2 direction(std::cos(a * kDegree), std::sin(a * kDegree));
        addBarrel(world, center + kBarrelDistance * direction, names);
    }
}

// A puddle: an ellipse-like octagon, a sensor so that cars drive through.
void addPuddle(b2Body* puddles, const b2Vec2& center, float rx, float ry, float angle, Sarnex& names) {
    b2Vec2 vertices[8];
    for (int k = 0; k < 8; ++k) {
        const float t = (22.5f + 45.0f * static_cast<float>(k)) * kDegree;
        vertices[k] = center + rotated(b2Vec2(rx * std::cos(t), ry * std::sin(t)), angle);
    }
    b2PolygonShape polygon;
    polygon.Set(vertices, 8);
    b2FixtureDef fd;
    fd.shape = &polygon;
    fd.isSensor = true;
    names.setFixtureName(puddles->CreateFixture(&fd), "water");
}

// Fills an empty world; false (with a message) when a wall cannot be built.
bool buildTrack(b2World* world, Sarnex& names) {
    // Seen from above: no gravity, and no solver state that a scene file
    // could not bring back.
    world->SetGravity(b2Vec2(0.0f, 0.0f));
    world->SetAllowSleeping(true);
    world->SetAutoClearForces(true);
    world->SetWarmStarting(false);
    world->SetContinuousPhysics(false);
    world->SetSubStepping(false);

    b2BodyDef groundDef;
    b2Body* ground = world->CreateBody(&groundDef);
    names.setBodyName(ground, "track");

    // The left wall runs with the traffic (the track on its right), the
    // right wall against it.
    std::vector<b2Vec2> left, right;
    for (const Sample& s : centreLine()) {
        left.push_back(s.point + kHalfWidth * leftOf(s.heading));
        right.push_back(s.point - kHalfWidth * leftOf(s.heading));
    }
    std::vector<b2Vec2> rightReversed(right.rbegin(), right.rend());
    if (!addClosedWall(ground, left, names, "left wall") ||
        !addClosedWall(ground, rightReversed, names, "right wall")) {
        return false;
    }

    // The end of the start straight, the top left corner, the corner after
    // the wiggle and the corner before the start.
    addBarrels(world, 1, {25.0f, 40.0f, 55.0f}, names);
    addBarrels(world, 2, {115.0f, 135.0f, 155.0f}, names);
    addBarrels(world, 6, {110.0f, 130.0f, 150.0f}, names);
    addBarrels(world, 0, {-60.0f, -40.0f, -20.0f}, names);

    b2BodyDef puddleDef;
    b2Body* puddles = world->CreateBody(&puddleDef);
    names.setBodyName(puddles, "puddles");
    // Across the back straight.
    addPuddle(puddles, b2Vec2(-75.0f, -78.0f), 9.0f, 7.0f, 0.0f, names);
    // Two puddles that run into each other, after the wiggle.
    addPuddle(puddles, b2Vec2(-95.0f, 2.0f), 8.0f, 7.0f, 0.3f, names);
    addPuddle(puddles, b2Vec2(-106.0f, -3.0f), 7.0f, 6.0f, -0.4f, names);
    // On the outside of the top straight, for those who run wide.
    addPuddle(puddles, b2Vec2(-50.0f, 127.0f), 10.0f, 4.0f, 0.0f, names);
    return true;
}

// ---- command line ------------------------------------------------------

enum ExitStatus { kOk = 0, kFileProblem = 1, kUsage = 2 };

const char* const kHelp =
    "Usage: make_racetrack [OUT] [-o OUT] [--decimal|--hex]\n"
    "\n"
    "Builds the race track of the top-down car scene (walls, barrels named\n"
    "\"barrel\", puddles named \"water\") and writes it as a scene file, then reads\n"
    "the file back and prints how many barrels and water areas it found.\n"
    "\n"
    "  OUT, -o OUT, --output OUT   the file to write (default racetrack.json)\n"
    "  --decimal                   floats as decimal numbers (the default)\n"
    "  --hex                       floats as bit-exact eight-digit hex strings\n"
    "  -h, --help                  this text\n"
    "\n"
    "Exit status: 0 success; 1 the file cannot be written or read back, or holds\n"
    "no barrels or no water; 2 wrong usage.\n";

struct Options {
    std::string output = "racetrack.json";
    bool decimal = true;
    bool help = false;
};

int usageError(const std::string& text) {
    std::fprintf(stderr, "make_racetrack: %s\nTry 'make_racetrack --help'.\n", text.c_str());
    return kUsage;
}

// kOk with the options filled in, or kUsage after a message.
int parseOptions(int argc, char** argv, Options* o) {
    bool haveOutput = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string output;
        if (arg == "-h" || arg == "--help") {
            o->help = true;
            continue;
        } else if (arg == "--decimal" || arg == "--hex") {
            o->decimal = arg == "--decimal";
            continue;
        } else if (arg == "-o" || arg == "--output") {
            if (i + 1 == argc || argv[i + 1][0] == '\0') {
                return usageError("option " + arg + " needs a file name");
            }
            output = argv[++i];
        } else if (arg.empty()) {
            return usageError("the output file name is empty");
        } else if (arg == "-") {
            return usageError("the track is read back from its file, so it cannot go to standard output");
        } else if (arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else {
            output = arg;
        }
        if (haveOutput) {
            return usageError("more than one output file");
        }
        o->output = output;
        haveOutput = true;
    }
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const int parsed = parseOptions(argc, argv, &options);
    if (parsed != kOk) {
        return parsed;
    }
    if (options.help) {
        std::fputs(kHelp, stdout);
        return kOk;
    }
    const char* output = options.output.c_str();

    Sarnex writer(options.decimal);
    b2World* world = new b2World(b2Vec2(0.0f, 0.0f));
    if (!buildTrack(world, writer)) {
        delete world;
        return kFileProblem;
    }
    const sarnex::WriteResult written = writer.writeFile(world, output);
    delete world;
    // A failed write keeps the old file, which would read back as if it
    // were the new track.
    if (!written.ok()) {
        std::fprintf(stderr, "make_racetrack: %s\n",
                     written.problems.empty() ? "nothing written" : written.problems.front().message.c_str());
        return kFileProblem;
    }

    // Read it back as the scene will, and count what the scene looks for.
    Sarnex reader(false);
    b2World* check = reader.readFromFile(output);
    if (!check) {
        std::fprintf(stderr, "make_racetrack: %s could not be read back\n", output);
        return kFileProblem;
    }
    std::vector<b2Body*> barrels;
    std::vector<b2Fixture*> water;
    const int barrelCount = reader.getBodiesByName("barrel", barrels);
    const int waterCount = reader.getFixturesByName("water", water);
    delete check;
    std::printf("%s: %d barrels, %d water areas\n", output, barrelCount, waterCount);
    return barrelCount > 0 && waterCount > 0 ? kOk : kFileProblem;
}

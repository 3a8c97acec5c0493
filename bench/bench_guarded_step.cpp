// The guarded step (sarnex::guardedStep: the checks before the step, the
// estimate of the broad phase's pairs, the check after it) against the plain
// b2World::Step on ordinary worlds read from scene files: a box pyramid, the
// race track, a heap of boxes that keeps moving, and a crowd of kinematic
// circles that all move at once (every proxy the step moves is counted in
// the tree). Each iteration reads the world twice and times the same steps
// of both copies; the ratio compares the fastest of each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "scenefile/Sarnex.h"
#include "scenefile/Step.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kSteps = 60;
const float kTimeStep = 1.0f / 60.0f;

std::string textOf(b2World* world) {
    Sarnex writer(false);
    return writer.writeToString(world);
}

b2Body* ground(b2World* world, float halfWidth) {
    b2BodyDef bd;
    b2Body* body = world->CreateBody(&bd);
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(-halfWidth, 0.0f), b2Vec2(halfWidth, 0.0f));
    body->CreateFixture(&edge, 0.0f);
    return body;
}

b2Body* box(b2World* world, float x, float y, float half) {
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position.Set(x, y);
    b2Body* body = world->CreateBody(&bd);
    b2PolygonShape shape;
    shape.SetAsBox(half, half);
    body->CreateFixture(&shape, 1.0f);
    return body;
}

std::string pyramid() {
    b2World world(b2Vec2(0.0f, -10.0f));
    ground(&world, 40.0f);
    const int rows = 20;
    for (int row = 0; row < rows; ++row) {
        for (int i = 0; i < rows - row; ++i) {
            box(&world, -float(rows - row) * 0.5f + float(i) + 0.5f, 0.5f + float(row), 0.5f);
        }
    }
    return textOf(&world);
}

// 4,000 boxes dropped into a container: still falling and settling in the
// steps timed.
std::string heap() {
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* walls = ground(&world, 40.0f);
    b2EdgeShape side;
    side.SetTwoSided(b2Vec2(-40.0f, 0.0f), b2Vec2(-40.0f, 200.0f));
    walls->CreateFixture(&side, 0.0f);
    side.SetTwoSided(b2Vec2(40.0f, 0.0f), b2Vec2(40.0f, 200.0f));
    walls->CreateFixture(&side, 0.0f);
    for (int i = 0; i < 4000; ++i) {
        box(&world, -39.0f + 1.3f * float(i % 60), 1.0f + 1.3f * float(i / 60), 0.5f);
    }
    return textOf(&world);
}

// 10,000 kinematic circles moving apart from a grid.
std::string crowd() {
    b2World world(b2Vec2(0.0f, -10.0f));
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    for (int i = 0; i < 10000; ++i) {
        b2BodyDef bd;
        bd.type = b2_kinematicBody;
        bd.position.Set(2.0f * float(i % 100 - 50), 2.0f * float(i / 100 - 50));
        bd.linearVelocity = 0.5f * bd.position;
        bd.awake = true;
        world.CreateBody(&bd)->CreateFixture(&circle, 1.0f);
    }
    return textOf(&world);
}

std::string racetrack() {
    std::ifstream in("racetrack.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::unique_ptr<b2World> read(const std::string& text) {
    Sarnex reader(false);
    return reader.readString(text).world;
}

double timeSteps(b2World* world, bool guarded) {
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < kSteps; ++i) {
        if (guarded) {
            benchmark::DoNotOptimize(sarnex::guardedStep(world, kTimeStep, 8, 3).stepped);
        } else {
            world->Step(kTimeStep, 8, 3);
        }
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void guardedAgainstPlain(benchmark::State& state, std::string (*make)()) {
    const std::string text = make();
    double plain = 1e30;
    double guarded = 1e30;
    int bodies = 0;
    for (auto _ : state) {
        std::unique_ptr<b2World> a = read(text);
        std::unique_ptr<b2World> b = read(text);
        if (!a || !b) {
            state.SkipWithError("the world did not read");
            return;
        }
        bodies = a->GetBodyCount();
        plain = std::min(plain, timeSteps(a.get(), false));
        const double t = timeSteps(b.get(), true);
        guarded = std::min(guarded, t);
        state.SetIterationTime(t);
    }
    state.counters["ratio"] = guarded / plain;
    state.counters["plain_step_us"] = 1e6 * plain / kSteps;
    state.counters["guard_us"] = 1e6 * (guarded - plain) / kSteps;
    state.counters["bodies"] = bodies;
}

}  // namespace

BENCHMARK_CAPTURE(guardedAgainstPlain, Pyramid, pyramid)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(guardedAgainstPlain, RaceTrack, racetrack)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(guardedAgainstPlain, Heap, heap)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(guardedAgainstPlain, Crowd, crowd)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// The scene file reader and writer on a generated world of N bodies, 2N
// fixtures of every shape type and N/2 joints of every type, each measured
// against a baseline in the same run:
//  - SceneRead: readFromString against jsoncpp's bare parse of the same text
//    plus building the same Box2D objects directly ("ratio" counter);
//  - SceneWrite: writeToString against jsoncpp's styled write of the
//    document already built as a Json::Value ("ratio");
//  - SceneScaling: both at N = 2,000 and N = 20,000 ("read_scaling",
//    "write_scaling": the larger's time over the smaller's; the styled
//    writer's own scaling beside them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "b2compat/B2Compat.h"
#include "scenefile/Sarnex.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Bodies on a grid, one in ten static and one in ten kinematic; two
// fixtures each, cycling through circle, two-sided and one-sided edge,
// polygon, open chain and loop; joints between dynamic bodies, cycling
// through all ten types (the gear joins the latest revolute and prismatic
// joints, the mouse pulls from the first body).
b2World* generateWorld(int bodyCount) {
    b2World* world = new b2World(b2Vec2(0.0f, -10.0f));
    world->SetWarmStarting(false);
    world->SetContinuousPhysics(false);
    std::vector<b2Body*> dynamic;
    b2Body* ground = nullptr;
    int shape = 0;
    for (int i = 0; i < bodyCount; ++i) {
        b2BodyDef bd;
        bd.type = i % 10 == 0 ? b2_staticBody : i % 10 == 1 ? b2_kinematicBody : b2_dynamicBody;
        bd.position.Set(float(i % 200) * 4.0f, float(i / 200) * 4.0f);
        bd.angle = 0.001f * float(i);
        bd.awake = i % 3 != 0;
        if (bd.type != b2_staticBody) {
            bd.linearVelocity.Set(0.5f, -0.25f);
            bd.angularVelocity = 0.1f;
        }
        b2Body* body = world->CreateBody(&bd);
        if (!ground) {
            ground = body;
        }
        for (int k = 0; k < 2; ++k, ++shape) {
            b2FixtureDef fd;
            fd.density = 1.0f;
            fd.friction = 0.3f;
            b2CircleShape circle;
            b2EdgeShape edge;
            b2PolygonShape polygon;
            b2ChainShape chain;
            const b2Vec2 path[4] = {b2Vec2(-1.0f, 0.0f), b2Vec2(-0.3f, 0.4f), b2Vec2(0.3f, 0.4f),
                                    b2Vec2(1.0f, 0.0f)};
            switch (shape % 6) {
                case 0:
                    circle.m_radius = 0.5f;
                    circle.m_p.Set(0.1f, 0.2f);
                    fd.shape = &circle;
                    break;
                case 1:
                    edge.SetTwoSided(b2Vec2(-1.0f, -1.0f), b2Vec2(1.0f, -1.0f));
                    fd.shape = &edge;
                    break;
                case 2:
                    edge.SetOneSided(b2Vec2(-2.0f, 1.0f), b2Vec2(-1.0f, 1.0f), b2Vec2(1.0f, 1.0f),
                                     b2Vec2(2.0f, 1.0f));
                    fd.shape = &edge;
                    break;
                case 3:
                    polygon.SetAsBox(0.5f, 0.25f, b2Vec2(0.0f, 0.5f), 0.3f);
                    fd.shape = &polygon;
                    break;
                case 4:
                    createChain23(chain, path, 4);
                    fd.shape = &chain;
                    break;
                default:
                    chain.CreateLoop(path, 4);
                    fd.shape = &chain;
                    break;
            }
            body->CreateFixture(&fd);
        }
        if (bd.type == b2_dynamicBody) {
            dynamic.push_back(body);
        }
    }

    b2Joint* lastRevolute = nullptr;
    b2Joint* lastPrismatic = nullptr;
    const int jointCount = bodyCount / 2;
    const int d = int(dynamic.size());
    for (int j = 0; j < jointCount; ++j) {
        b2Body* a = dynamic[(2 * j) % d];
        b2Body* b = dynamic[(2 * j + 1) % d];
        const b2Vec2 anchor = 0.5f * (a->GetPosition() + b->GetPosition());
        switch (j % 10) {
            case 0: {
                b2RevoluteJointDef def;
                def.Initialize(a, b, anchor);
                def.enableLimit = true;
                def.lowerAngle = -0.5f;
                def.upperAngle = 0.5f;
                lastRevolute = world->CreateJoint(&def);
                break;
            }
            case 1: {
                b2PrismaticJointDef def;
                def.Initialize(a, b, anchor, b2Vec2(1.0f, 0.0f));
                def.enableMotor = true;
                def.maxMotorForce = 10.0f;
                lastPrismatic = world->CreateJoint(&def);
                break;
            }
            case 2: {
                b2DistanceJointDef def;
                def.bodyA = a;
                def.bodyB = b;
                setDistanceJoint23(def, 4.0f, 2.0f, 0.5f);
                world->CreateJoint(&def);
                break;
            }
            case 3: {
                b2PulleyJointDef def;
                def.Initialize(a, b, a->GetPosition() + b2Vec2(0.0f, 5.0f),
                               b->GetPosition() + b2Vec2(0.0f, 5.0f), a->GetPosition(), b->GetPosition(),
                               1.5f);
                world->CreateJoint(&def);
                break;
            }
            case 4: {
                b2MouseJointDef def;
                def.bodyA = ground;
                def.bodyB = b;
                def.target = b->GetPosition();
                def.maxForce = 100.0f;
                setMouseJointSpring(def, 5.0f, 0.7f);
                world->CreateJoint(&def);
                break;
            }
            case 5: {
                b2GearJointDef def;
                def.joint1 = lastRevolute;
                def.joint2 = lastPrismatic;
                def.bodyA = lastRevolute->GetBodyB();
                def.bodyB = lastPrismatic->GetBodyB();
                def.ratio = 2.0f;
                world->CreateJoint(&def);
                break;
            }
            case 6: {
                b2WheelJointDef def;
                def.Initialize(a, b, b->GetPosition(), b2Vec2(0.0f, 1.0f));
                setWheelJointSpring(def, 4.0f, 0.7f);
                world->CreateJoint(&def);
                break;
            }
            case 7: {
                b2WeldJointDef def;
                def.Initialize(a, b, anchor);
                world->CreateJoint(&def);
                break;
            }
            case 8: {
                b2FrictionJointDef def;
                def.Initialize(a, b, anchor);
                def.maxForce = 1.0f;
                def.maxTorque = 1.0f;
                world->CreateJoint(&def);
                break;
            }
            default: {
                b2DistanceJointDef def;
                def.bodyA = a;
                def.bodyB = b;
                setRopeJoint(def, 6.0f);
                world->CreateJoint(&def);
                break;
            }
        }
    }
    return world;
}

struct Document {
    std::string text;
    Json::Value value;
};

Document documentOf(int bodyCount) {
    std::unique_ptr<b2World> world(generateWorld(bodyCount));
    Sarnex s(false);
    Document d;
    d.value = s.b2j(world.get());
    d.text = s.writeToString(world.get());
    return d;
}

// The two timed steps of each comparison.
double timeRead(const std::string& text) {
    const auto t0 = Clock::now();
    {
        Sarnex s(false);
        std::unique_ptr<b2World> world(s.readFromString(text));
        benchmark::DoNotOptimize(world.get());
    }
    return seconds(t0, Clock::now());
}

// The same steps in the same order as the reader: parse, build the world
// while the tree is there, free the tree, then (as the caller does) the
// world.
double timeParseAndBuild(const std::string& text, int bodyCount) {
    const auto t0 = Clock::now();
    {
        std::unique_ptr<b2World> world;
        {
            Json::Value root;
            Json::Reader reader;
            reader.parse(text, root, true);
            benchmark::DoNotOptimize(root);
            world.reset(generateWorld(bodyCount));
            benchmark::DoNotOptimize(world.get());
        }
    }
    return seconds(t0, Clock::now());
}

double timeWrite(b2World* world) {
    const auto t0 = Clock::now();
    Sarnex s(false);
    std::string text = s.writeToString(world);
    benchmark::DoNotOptimize(text.data());
    return seconds(t0, Clock::now());
}

double timeStyledWrite(const Json::Value& value) {
    const auto t0 = Clock::now();
    Json::StyledWriter writer;
    std::string text = writer.write(value);
    benchmark::DoNotOptimize(text.data());
    return seconds(t0, Clock::now());
}

// Each iteration times the baseline and the subject back to back; the
// ratio compares the fastest of each, which other load on the machine
// disturbs least.
void SceneRead(benchmark::State& state) {
    const int n = int(state.range(0));
    const Document doc = documentOf(n);
    double subject = 1e30;
    double baseline = 1e30;
    for (auto _ : state) {
        baseline = std::min(baseline, timeParseAndBuild(doc.text, n));
        const double t = timeRead(doc.text);
        subject = std::min(subject, t);
        state.SetIterationTime(t);
    }
    state.counters["ratio"] = subject / baseline;
    state.counters["bytes"] = double(doc.text.size());
}

void SceneWrite(benchmark::State& state) {
    const int n = int(state.range(0));
    std::unique_ptr<b2World> world(generateWorld(n));
    const Document doc = documentOf(n);
    double subject = 1e30;
    double baseline = 1e30;
    for (auto _ : state) {
        baseline = std::min(baseline, timeStyledWrite(doc.value));
        const double t = timeWrite(world.get());
        subject = std::min(subject, t);
        state.SetIterationTime(t);
    }
    state.counters["ratio"] = subject / baseline;
}

// The best of a few runs, so a single slow run does not decide.
template <typename F>
double best(int runs, F f) {
    double t = 1e30;
    for (int i = 0; i < runs; ++i) {
        t = std::min(t, f());
    }
    return t;
}

void SceneScaling(benchmark::State& state) {
    const Document small = documentOf(2000);
    const Document large = documentOf(20000);
    std::unique_ptr<b2World> smallWorld(generateWorld(2000));
    std::unique_ptr<b2World> largeWorld(generateWorld(20000));
    for (auto _ : state) {
        const double readSmall = best(5, [&] { return timeRead(small.text); });
        const double readLarge = best(3, [&] { return timeRead(large.text); });
        const double writeSmall = best(9, [&] { return timeWrite(smallWorld.get()); });
        const double writeLarge = best(3, [&] { return timeWrite(largeWorld.get()); });
        state.counters["read_scaling"] = readLarge / readSmall;
        state.counters["write_scaling"] = writeLarge / writeSmall;
        // The styled writer's own scaling, for comparison: what the machine
        // makes of writing ten times the text.
        state.counters["styled_write_scaling"] = best(3, [&] { return timeStyledWrite(large.value); }) /
                                                 best(5, [&] { return timeStyledWrite(small.value); });
        state.SetIterationTime(readLarge + writeLarge);
    }
}

}  // namespace

BENCHMARK(SceneRead)->Arg(20000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SceneWrite)->Arg(20000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SceneScaling)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

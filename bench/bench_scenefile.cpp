// The scene file reader and writer on N copies of the world with every kind
// of object (7 bodies, 9 fixtures and 11 joints each, with names), each
// measured against a baseline in the same run:
//  - SceneRead: readFromString against jsoncpp's bare parse of the same text
//    plus building the same Box2D objects and names directly ("ratio"
//    counter);
//  - SceneWrite: writeToString against jsoncpp's styled write of the
//    document already built as a Json::Value ("ratio");
//  - SceneScaling: both at N = 300 and N = 3,000 ("read_scaling",
//    "write_scaling": the larger's time over the smaller's; the styled
//    writer's own scaling beside them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "scenefile/Sarnex.h"
#include "tests/EveryKindWorld.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The world and the registry that holds its names. Warm starting is off,
// so that reading the document has no notes to print.
struct NamedWorld {
    explicit NamedWorld(int copies) : names(false), world(buildEveryKindWorld(names, copies)) {
        world->SetWarmStarting(false);
    }
    Sarnex names;
    std::unique_ptr<b2World> world;
};

struct Document {
    std::string text;
    Json::Value value;
};

Document documentOf(int copies) {
    NamedWorld w(copies);
    Document d;
    d.value = w.names.b2j(w.world.get());
    d.text = w.names.writeToString(w.world.get());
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
// and its names while the tree is there, free the tree, then (as the
// caller does) the world and the names.
double timeParseAndBuild(const std::string& text, int copies) {
    const auto t0 = Clock::now();
    {
        std::unique_ptr<NamedWorld> world;
        {
            Json::Value root;
            Json::Reader reader;
            reader.parse(text, root, true);
            benchmark::DoNotOptimize(root);
            world.reset(new NamedWorld(copies));
            benchmark::DoNotOptimize(world.get());
        }
    }
    return seconds(t0, Clock::now());
}

double timeWrite(NamedWorld& w) {
    const auto t0 = Clock::now();
    std::string text = w.names.writeToString(w.world.get());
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
    NamedWorld world(n);
    const Document doc = documentOf(n);
    double subject = 1e30;
    double baseline = 1e30;
    for (auto _ : state) {
        baseline = std::min(baseline, timeStyledWrite(doc.value));
        const double t = timeWrite(world);
        subject = std::min(subject, t);
        state.SetIterationTime(t);
    }
    state.counters["ratio"] = subject / baseline;
}

// Each iteration times every case once; the scaling compares the fastest
// of each over the iterations, like the two ratios above.
void SceneScaling(benchmark::State& state) {
    const Document small = documentOf(300);
    const Document large = documentOf(3000);
    NamedWorld smallWorld(300);
    NamedWorld largeWorld(3000);
    double readSmall = 1e30, readLarge = 1e30, writeSmall = 1e30, writeLarge = 1e30;
    double styledSmall = 1e30, styledLarge = 1e30;
    for (auto _ : state) {
        readSmall = std::min(readSmall, timeRead(small.text));
        const double rl = timeRead(large.text);
        readLarge = std::min(readLarge, rl);
        writeSmall = std::min(writeSmall, timeWrite(smallWorld));
        const double wl = timeWrite(largeWorld);
        writeLarge = std::min(writeLarge, wl);
        styledSmall = std::min(styledSmall, timeStyledWrite(small.value));
        styledLarge = std::min(styledLarge, timeStyledWrite(large.value));
        state.SetIterationTime(rl + wl);
    }
    state.counters["read_scaling"] = readLarge / readSmall;
    state.counters["write_scaling"] = writeLarge / writeSmall;
    // The styled writer's own scaling, for comparison: what the machine
    // makes of writing ten times the text.
    state.counters["styled_write_scaling"] = styledLarge / styledSmall;
}

double minimum(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

}  // namespace

// Iterations and repetitions come from the command line
// (--benchmark_repetitions=5 reports each run, the median and the minimum).
BENCHMARK(SceneRead)
    ->Arg(3000)
    ->UseManualTime()
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SceneWrite)
    ->Arg(3000)
    ->UseManualTime()
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SceneScaling)->UseManualTime()->ComputeStatistics("min", minimum)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

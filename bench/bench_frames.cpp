// The cost of one frame of every scene of the table (the scene's Step with
// drawing into a recorder) against the world step inside that same frame, as
// the world itself timed it. The step is part of the frame, so both figures
// come from one world in one state: forces, sleeping bodies and contacts are
// the ones the frame really had. New rows are picked up from the table.
//
// Repetitions and iterations come from the command line
// (--benchmark_repetitions=5); with repetitions the mean, median, spread
// and minimum of every figure are reported.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "framework/Test.h"
#include "scenes/TestEntries.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double minimum(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

void frameWithItsStep(benchmark::State& state, int row) {
    DrawRecorder recorder;
    DebugDraw::SetDefaultOutput(&recorder);
    Settings settings;
    std::unique_ptr<Test> scene(g_testEntries[row].factory());

    double frameTime = 0.0, stepTime = 0.0;
    for (auto _ : state) {
        recorder.Clear();
        const Clock::time_point t0 = Clock::now();
        scene->m_textY = 30;
        scene->Step(&settings);
        scene->DrawTitle(5, 15, g_testEntries[row].name);
        const Clock::time_point t1 = Clock::now();
        frameTime += seconds(t0, t1);
        // Milliseconds of this frame's step, as the scene timed it (Box2D's, or
        // the contact work of a step at rest).
        stepTime += 1e-3 * scene->StepProfile().step;
        benchmark::DoNotOptimize(recorder.shapes.data());
    }
    using benchmark::Counter;
    state.counters["frame_us"] = Counter(1e6 * frameTime, Counter::kAvgIterations);
    state.counters["step_us"] = Counter(1e6 * stepTime, Counter::kAvgIterations);
    state.counters["rest_us"] = Counter(1e6 * (frameTime - stepTime), Counter::kAvgIterations);
    state.counters["frame_per_step"] = stepTime > 0.0 ? frameTime / stepTime : 0.0;
    state.counters["bodies"] = scene->m_world->GetBodyCount();
    state.counters["awake"] = [&] {
        int n = 0;
        for (b2Body* b = scene->m_world->GetBodyList(); b; b = b->GetNext()) {
            n += b->IsAwake() && b->GetType() != b2_staticBody ? 1 : 0;
        }
        return n;
    }();
    DebugDraw::SetDefaultOutput(nullptr);
}

int registerScenes() {
    int row = 0;
    for (; g_testEntries[row].factory != nullptr; ++row) {
        const std::string name = std::string("Frame/") + g_testEntries[row].name;
        benchmark::RegisterBenchmark(name.c_str(), frameWithItsStep, row)
            ->ComputeStatistics("min", minimum)
            ->Unit(benchmark::kMicrosecond);
    }
    return row;
}

const int g_registered = registerScenes();

}  // namespace

BENCHMARK_MAIN();

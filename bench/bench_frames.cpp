// The cost of one frame of every scene of the table (the scene's Step with
// drawing into a recorder) against the bare world step of the same world,
// measured side by side in the same run. New rows are picked up from the
// table.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "framework/Test.h"
#include "scenes/TestEntries.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Two copies of the scene run in lockstep: one frame by frame as the shell
// runs it, the other with nothing but b2World::Step.
void frameAgainstBareStep(benchmark::State& state, int row) {
    DrawRecorder recorder;
    DebugDraw::SetDefaultOutput(&recorder);
    Settings frameSettings;
    const Settings bareSettings;
    std::unique_ptr<Test> scene(g_testEntries[row].factory());
    std::unique_ptr<Test> bare(g_testEntries[row].factory());
    const float dt = 1.0f / bareSettings.hertz;

    double frameTime = 0.0, bareTime = 0.0;
    for (auto _ : state) {
        recorder.Clear();
        const Clock::time_point t0 = Clock::now();
        scene->m_textY = 30;
        scene->Step(&frameSettings);
        scene->DrawTitle(5, 15, g_testEntries[row].name);
        const Clock::time_point t1 = Clock::now();
        bare->m_world->Step(dt, bareSettings.velIters, bareSettings.posIters);
        const Clock::time_point t2 = Clock::now();
        frameTime += seconds(t0, t1);
        bareTime += seconds(t1, t2);
        benchmark::DoNotOptimize(recorder.shapes.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_us"] = 1e6 * frameTime / n;
    state.counters["bare_step_us"] = 1e6 * bareTime / n;
    state.counters["ratio"] = bareTime > 0.0 ? frameTime / bareTime : 0.0;
    DebugDraw::SetDefaultOutput(nullptr);
}

int registerScenes() {
    int row = 0;
    for (; g_testEntries[row].factory != nullptr; ++row) {
        const std::string name = std::string("Frame/") + g_testEntries[row].name;
        benchmark::RegisterBenchmark(name.c_str(), frameAgainstBareStep, row)
            ->Iterations(400)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMicrosecond);
    }
    return row;
}

const int g_registered = registerScenes();

}  // namespace

BENCHMARK_MAIN();

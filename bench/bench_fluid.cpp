// The fluid-force pass of the buoyancy scene once its bodies have settled,
// against the bare world step and the whole frame of the same scene,
// measured side by side in the same run. The pass should stay well under
// half of the bare step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "framework/Test.h"
#include "scenes/FluidForces.h"
#include "scenes/kovrel_Buoyancy.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double minimum(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

const int kSettleFrames = 600;

// Two copies in lockstep: one runs whole frames; the other runs the bare
// world step and then the fluid pass, timed apart, which together move its
// world exactly as a frame does.
void fluidPassAgainstStep(benchmark::State& state) {
    DrawRecorder recorder;
    DebugDraw::SetDefaultOutput(&recorder);
    Settings settings;
    std::unique_ptr<kovrel_Buoyancy> frameScene(new kovrel_Buoyancy);
    std::unique_ptr<kovrel_Buoyancy> splitScene(new kovrel_Buoyancy);
    for (int i = 0; i < kSettleFrames; ++i) {
        recorder.Clear();
        frameScene->Step(&settings);
        splitScene->Step(&settings);
    }
    const float dt = 1.0f / settings.hertz;

    double frameTime = 0.0, stepTime = 0.0, fluidTime = 0.0;
    size_t pairs = 0;
    for (auto _ : state) {
        recorder.Clear();
        const Clock::time_point t0 = Clock::now();
        frameScene->m_textY = 30;
        frameScene->Step(&settings);
        const Clock::time_point t1 = Clock::now();
        splitScene->m_world->Step(dt, settings.velIters, settings.posIters);
        const Clock::time_point t2 = Clock::now();
        applyFluidForces(splitScene->m_fixturePairs, &splitScene->m_draw);
        const Clock::time_point t3 = Clock::now();
        frameTime += seconds(t0, t1);
        stepTime += seconds(t1, t2);
        fluidTime += seconds(t2, t3);
        pairs += splitScene->m_fixturePairs.size();
        benchmark::DoNotOptimize(recorder.shapes.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_us"] = 1e6 * frameTime / n;
    state.counters["bare_step_us"] = 1e6 * stepTime / n;
    state.counters["fluid_us"] = 1e6 * fluidTime / n;
    state.counters["fluid_share_of_frame"] = frameTime > 0.0 ? fluidTime / frameTime : 0.0;
    state.counters["fluid_vs_bare_step"] = stepTime > 0.0 ? fluidTime / stepTime : 0.0;
    state.counters["pairs"] = static_cast<double>(pairs) / n;
    DebugDraw::SetDefaultOutput(nullptr);
}

BENCHMARK(fluidPassAgainstStep)
    ->Name("Fluid/Buoyancy settled")
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

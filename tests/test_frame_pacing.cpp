// The window's frame timer: frames on the 60 Hz grid whatever the timer's
// whole-millisecond rounding and lateness, so the fixed step keeps to real
// time. The timer is modelled as freeglut runs it: it fires once its
// millisecond clock has passed the requested wait, a little late.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/FramePacer.h"

namespace {

const double kPeriod = 1.0 / 60.0;

// Runs the pacer like the window's timer and returns the tick times. A tick
// listed in `late` is held up by that many seconds (a slow frame before the
// timer could run).
std::vector<double> runTimer(int ticks, double start, double late = 0.0, int lateTick = -1) {
    FramePacer pacer;
    std::vector<double> times;
    double now = start;
    for (int i = 0; i < ticks; ++i) {
        if (i == lateTick) {
            now += late;
        }
        times.push_back(now);
        const int ms = pacer.Tick(now);
        // freeglut counts whole milliseconds from its start; the event loop
        // adds a fraction of a millisecond that varies from tick to tick.
        const double jitter = 0.0001 * ((i * 7) % 9);
        now = (std::floor(now * 1000.0) + ms) / 1000.0 + jitter;
    }
    return times;
}

// Seconds from the nearest slot boundary, negative when before it.
double slotOffset(double t, double start) {
    const double slots = (t - start) / kPeriod;
    return (slots - std::floor(slots + 0.5)) * kPeriod;
}

TEST(FramePacing, SixHundredFramesTakeTenSecondsOfRealTime) {
    const double start = 1234.5678;
    const std::vector<double> t = runTimer(601, start);
    EXPECT_NEAR(t.back() - start, 10.0, 0.003);
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_GE(t[i] - start, i * kPeriod - 0.001) << "tick " << i << " came before its slot";
        EXPECT_LE(t[i] - start, i * kPeriod + 0.0025) << "tick " << i << " late";
    }
}

TEST(FramePacing, SlowFrameCostsItsSlotWithoutCatchingUp) {
    // Tick 30 comes 25 ms late, halfway into the slot after its own.
    const double start = 10.0;
    const std::vector<double> t = runTimer(120, start, 0.025, 30);
    for (size_t i = 1; i < t.size(); ++i) {
        if (i != 30) {
            EXPECT_GE(slotOffset(t[i], start), -0.001) << "tick " << i << " left the grid";
            EXPECT_LE(slotOffset(t[i], start), 0.0025) << "tick " << i << " left the grid";
        }
        if (i != 30 && i != 31) {
            EXPECT_GE(t[i] - t[i - 1], kPeriod - 0.0035) << "ticks " << i - 1 << " and " << i << " bunch up";
        }
    }
    // The next tick waits for the rest of that slot; one slot is lost to the
    // slow frame and not made up later.
    EXPECT_NEAR(t[31] - start, 32 * kPeriod, 0.0025);
    EXPECT_NEAR(t.back() - start, (119 + 1) * kPeriod, 0.0025);
}

TEST(FramePacing, EarlyTimerDoesNotDrawTwiceInOneSlot) {
    FramePacer pacer;
    pacer.Tick(0.0);
    // Fired 1 ms before the slot at 1/60 s: it belongs to that slot and waits
    // for the one after.
    const int ms = pacer.Tick(kPeriod - 0.001);
    EXPECT_EQ(ms, static_cast<int>(std::ceil((2 * kPeriod - (kPeriod - 0.001)) * 1000.0)));
}

}  // namespace

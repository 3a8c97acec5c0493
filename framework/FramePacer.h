// Frames on a fixed grid of real time. The simulation advances one fixed
// step per frame, so it keeps to real time only if frames come exactly at
// the step rate: a timer of a whole number of milliseconds started again
// after every frame drifts (16 ms gives 62.5 frames a second). The pacer
// counts from the first frame and waits only for what is left of the
// current slot; a frame that comes late costs that slot, never a burst of
// catching up.
#pragma once

class FramePacer {
public:
    explicit FramePacer(double period = 1.0 / 60.0) : m_period(period) {}

    // Called when the timer fires, with the time of a steady clock in
    // seconds; returns the whole milliseconds to wait until the next slot.
    int Tick(double now);

    double Period() const { return m_period; }

private:
    double m_period;
    double m_start = 0.0;
    long long m_slot = -1;  // the slot of the last tick, -1 before the first
};

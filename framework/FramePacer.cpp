#include "framework/FramePacer.h"

#include <cmath>

namespace {
// A timer may fire a little before its time (its clock counts whole
// milliseconds); a tick this close to the next slot belongs to it.
const double kEarlyTolerance = 0.002;
}  // namespace

int FramePacer::Tick(double now) {
    if (m_slot < 0) {
        m_start = now;
        m_slot = 0;
    } else {
        long long slot = static_cast<long long>(std::floor((now - m_start + kEarlyTolerance) / m_period));
        m_slot = slot > m_slot ? slot : m_slot + 1;
    }
    const double wait = m_start + static_cast<double>(m_slot + 1) * m_period - now;
    const int ms = static_cast<int>(std::ceil(wait * 1000.0));
    return ms > 0 ? ms : 0;
}

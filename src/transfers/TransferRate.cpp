// SPDX-License-Identifier: Apache-2.0
#include "transfers/TransferRate.h"

#include <cmath>

namespace quorvel {

// Turns running totals into an exponentially smoothed rate; a reading that comes too early, or
// whose time or bytes run backwards, is ignored and leaves the stored reading as it was.
void TransferRate::sample(qint64 bytes, qint64 elapsedMs) {
    if (elapsedMs < kWarmUpMs || elapsedMs <= m_lastMs || bytes < m_lastBytes)
        return;
    if (m_rate <= 0) {
        // The first figure is the mean over the warm-up.
        m_rate = double(bytes) * 1000.0 / double(elapsedMs);
    } else {
        const double dt = double(elapsedMs - m_lastMs);
        const double recent = double(bytes - m_lastBytes) * 1000.0 / dt;
        // Longer gaps weigh more: 300 ms gives about 0.10, 3000 ms about 0.63.
        const double weight = 1.0 - std::exp(-dt / kTimeConstantMs);
        m_rate += weight * (recent - m_rate);
    }
    m_lastBytes = bytes;
    m_lastMs = elapsedMs;
}

} // namespace quorvel

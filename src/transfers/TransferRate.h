// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QtGlobal>

namespace quorvel {

// The speed of one transfer, smoothed so that the figure a user reads does not jump with each
// burst of the link. Fed the bytes moved so far and the time since the transfer started.
class TransferRate {
public:
    // Below this much time the rate is not known yet: the first bursts say little.
    static constexpr qint64 kWarmUpMs = 500;
    // How fast the smoothed rate follows a change of speed.
    static constexpr double kTimeConstantMs = 3000;

    void sample(qint64 bytes, qint64 elapsedMs);
    // Bytes a second; 0 while unknown.
    double bytesPerSecond() const { return m_rate; }
    bool isKnown() const { return m_rate > 0; }

private:
    qint64 m_lastBytes = 0;
    qint64 m_lastMs = 0;
    double m_rate = 0;
};

} // namespace quorvel

// SPDX-License-Identifier: Apache-2.0
#include "AdaptiveColumns.h"

#include <algorithm>
#include <cmath>

namespace quorvel::filepane {

// Derives column count and widths from four settable numbers. The results are computed on every
// read, so one changed signal, sent only when a value differs, covers them all.
void AdaptiveColumns::set(double &field, double value) {
    if (field == value)
        return;
    field = value;
    emit changed();
}

void AdaptiveColumns::setAvailableWidth(double width) {
    set(m_available, width);
}

void AdaptiveColumns::setMinimum(double minimum) {
    set(m_minimum, minimum);
}

void AdaptiveColumns::setMaximum(double maximum) {
    set(m_maximum, maximum);
}

void AdaptiveColumns::setSpacing(double spacing) {
    set(m_spacing, spacing);
}

int AdaptiveColumns::count() const {
    if (m_minimum <= 0)
        return 1;
    // n columns need n * minimum + (n - 1) * spacing.
    const double fit = std::floor((m_available + m_spacing) / (m_minimum + m_spacing));
    // With 500 available, minimum 100 and spacing 20, 520 / 120 rounds down to 4; too little room
    // still gives 1.
    return std::max(1, int(fit));
}

double AdaptiveColumns::columnWidth() const {
    const int n = count();
    const double shared = (m_available - (n - 1) * m_spacing) / n;
    // std::clamp needs its bounds in order, so a maximum below the minimum counts as the minimum.
    return std::clamp(shared, m_minimum, std::max(m_minimum, m_maximum));
}

double AdaptiveColumns::usedWidth() const {
    const int n = count();
    return n * columnWidth() + (n - 1) * m_spacing;
}

} // namespace quorvel::filepane

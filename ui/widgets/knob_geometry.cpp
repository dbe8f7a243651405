// SPDX-License-Identifier: MIT
#include "ui/widgets/knob_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace knob_geometry {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

}  // namespace

double angleForPosition(int position, int minimum, int maximum) {
    if (maximum <= minimum) return kKnobStartAngle;
    const int clamped = std::clamp(position, minimum, maximum);
    return kKnobStartAngle + kKnobSweep * (clamped - minimum) / (maximum - minimum);
}

int positionForAngle(double angle, int minimum, int maximum) {
    if (maximum <= minimum) return minimum;
    const double normalized = angle - 360.0 * std::floor(angle / 360.0);
    // Below the start lies the half of the gap next to the first position, above the end the
    // half next to the last one, so clamping the fraction snaps to the nearer end.
    const double fraction = std::clamp((normalized - kKnobStartAngle) / kKnobSweep, 0.0, 1.0);
    return minimum + static_cast<int>(std::lround(fraction * (maximum - minimum)));
}

double angleOfOffset(QPointF offset) {
    const double degrees = std::atan2(-offset.x(), offset.y()) / kRadiansPerDegree;
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

QPointF offsetForAngle(double angle, double radius) {
    const double radians = angle * kRadiansPerDegree;
    return {-radius * std::sin(radians), radius * std::cos(radians)};
}

}  // namespace knob_geometry

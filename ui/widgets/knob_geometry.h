// SPDX-License-Identifier: MIT
#pragma once

#include <QPointF>

// Angles of the speed knob, in degrees measured clockwise (as seen on screen) from straight down.
// The first position sits at kKnobStartAngle and the last at kKnobStartAngle + kKnobSweep; the
// gap around straight down between them is never reached.
namespace knob_geometry {

inline constexpr double kKnobStartAngle = 20.0;
inline constexpr double kKnobSweep = 320.0;

// Angle of a position in minimum..maximum (clamped into the range).
double angleForPosition(int position, int minimum, int maximum);

// Nearest position for an angle; angles in the gap snap to the nearer end.
int positionForAngle(double angle, int minimum, int maximum);

// Angle, in 0..360, of a point given relative to the centre in screen coordinates (y down).
double angleOfOffset(QPointF offset);

// Point at the given angle on a circle of the given radius, relative to the centre (y down).
QPointF offsetForAngle(double angle, double radius);

}  // namespace knob_geometry

#pragma once
// The texts of the shape information bar and the coordinates bar: lengths
// in millimetres, or in inches when the unit preference is 0.

#include <string>

#include "base/Geometry.h"

constexpr double kInchPerMillimetre = 0.03937007874015748;

// "%.1f, %.1f, %.1f" of a point (shape information); empty for none.
std::string ShapeInfoText(const TVECTOR* v, int metric);
// "%.3f" of one length (coordinates bar), divided by `divisor`.
std::string CoordText(float value, int metric, float divisor = 1.0f);
// The unit's name: "mm" or "inch" in the current language.
std::string UnitText(int metric);

// The coordinates bar's values: coordinate 2 minus coordinate 1 per axis
// in single precision, and its length.
struct tagCOORD_DISTANCE {
  TVECTOR diff;
  float length = 0;
};
tagCOORD_DISTANCE CoordDistance(const TVECTOR& p1, const TVECTOR& p2);

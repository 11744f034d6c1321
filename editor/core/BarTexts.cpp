/*
 * Formats the shape information bar and the coordinates bar texts from single-precision millimetre
 * values, multiplying by kInchPerMillimetre when metric is 0.
 */
#include "BarTexts.h"

#include <cmath>

#include "platform/Numbers.h"
#include "platform/StringTable.h"
#include "editor/res/ResourceIds.h"

std::string ShapeInfoText(const TVECTOR* v, int metric) {
  if (v == nullptr) return std::string();
  const double k = metric ? 1.0 : kInchPerMillimetre;
  return FormatC("%.1f, %.1f, %.1f", static_cast<double>(v->x) * k, static_cast<double>(v->y) * k,
                 static_cast<double>(v->z) * k);
}

std::string CoordText(float value, int metric, float divisor) {
  // The division is done in float before widening; e.g. value 254, divisor 10, metric 0 gives
  // about 25.4, times the factor, printed "1.000".
  double v = static_cast<double>(value / divisor);
  if (!metric) v *= kInchPerMillimetre;
  return FormatC("%.3f", v);
}

std::string UnitText(int metric) { return LoadString(metric ? IDS_UNIT_MM : IDS_UNIT_INCH); }

tagCOORD_DISTANCE CoordDistance(const TVECTOR& p1, const TVECTOR& p2) {
  tagCOORD_DISTANCE d;
  d.diff = TVECTOR(p2.x - p1.x, p2.y - p1.y, p2.z - p1.z);
  // The length is taken over the float differences; e.g. p1 (0,0,0), p2 (3,4,0) gives 5.
  d.length = std::sqrt(d.diff.x * d.diff.x + d.diff.y * d.diff.y + d.diff.z * d.diff.z);
  return d;
}

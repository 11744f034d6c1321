/*
 * Stateless conversions behind the option dialogs: stored values to slider positions, radio
 * indices and list entries and back, plus the reduction report and the save path's extension. Each
 * slider pair is a forward map with a truncating inverse, so a value between steps lands on a
 * nearby position. Only DetailValues keeps state: a table built on its first call.
 */
#include "DialogRules.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "editor/res/ResourceIds.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"

// The division truncates: 33 percent of 10 facets gives 330 / 100 = 3.
int ReduceTarget(int percent, int count) {
  return static_cast<int>(static_cast<int64_t>(percent) * count / 100);
}

BOOL ReducePercentFromTarget(int target, int count, int& percent) {
  if (count <= 0) return FALSE;
  // This also truncates: a target of 3 out of 10 facets gives 30. The clamp below keeps a target
  // far above the count within int.
  const int64_t p = static_cast<int64_t>(target) * 100 / count;
  percent = static_cast<int>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
  return TRUE;
}

// Rounds up from 9: 9 gives 1, 8 gives 0, and both 99 and 100 give 10.
int ReduceSliderPos(int percent) { return std::clamp((percent + 1) / 10, 0, 10); }

// Position 0 gives 1 and position 10 gives 99, never 0 or 100.
int ReducePercentFromSlider(int position) { return std::clamp(position * 10, 1, 99); }

std::string ReductionReport(int before, int after) {
  // Truncated: 5 left of 7 gives 500 / 7 = 71.
  const int64_t rate = before > 0 ? static_cast<int64_t>(after) * 100 / before : 100;
  return FormatStringId(IDS_REDUCED_FROM_TO, {FormatC("%d", before), FormatC("%d", after)}) +
         FormatStringId(IDS_REDUCTION_RATE, {FormatC("%lld", static_cast<long long>(rate))});
}

// ---------------------------------------------------------------------------

const std::vector<int>& DetailValues() {
  static const std::vector<int> values = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
  return values;
}

int GapSliderPos(int gapSize) {
  int halvings = 0;
  // Counts halvings until the size is 2 or less: 12 goes to 6, 3, 1, so the position is 3 + 1 = 4.
  // Any size up to 2 gives 1.
  while (gapSize > 2) {
    gapSize /= 2;
    ++halvings;
  }
  return halvings + 1;
}

int GapFromSlider(int position) { return 1 << std::clamp(position, 0, 30); }

int DetailSliderPos(int detail) {
  const auto& v = DetailValues();
  const auto it = std::find(v.begin(), v.end(), detail);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

int DetailFromSlider(int position) {
  const auto& v = DetailValues();
  return v[static_cast<size_t>(std::clamp(position, 0, static_cast<int>(v.size()) - 1))];
}

int OrientationRadioIndex(int orientation) {
  return orientation == 3 ? 0 : orientation == 12 ? 1 : orientation == 48 ? 2 : -1;
}

int OrientationFromRadio(int index) { return index == 0 ? 3 : index == 1 ? 12 : 48; }

// ---------------------------------------------------------------------------

int CurvedShapeFromSlider(int position) {
  // Positions 1 to 8 step by 5 (1 gives 7, 8 gives 42); the last position jumps to 50.
  if (position <= 0) return 2;
  if (position >= 9) return 50;
  return 5 * position + 2;
}

// Truncating inverse: 50 gives 48 / 5 = 9, and shapes 7 to 11 all give 1.
int CurvedSliderPos(int shape) { return (shape - 2) / 5; }

// ---------------------------------------------------------------------------

std::vector<tagOPTION_ITEM> XvlDivideItems() {
  std::vector<tagOPTION_ITEM> items;
  for (int v : {1, 2, 4, 6, 8, 12, 16}) items.push_back({FormatC("%d", v), v});
  return items;
}

std::vector<tagOPTION_ITEM> XvlTessellateItems() {
  std::vector<tagOPTION_ITEM> items;
  // The texts come from five consecutive string ids, starting at IDS_TESS_QUICK.
  for (int v = 0; v <= 4; ++v) items.push_back({LoadString(IDS_TESS_QUICK + static_cast<UINT>(v)), v});
  return items;
}

std::vector<tagOPTION_ITEM> XvlToleranceItems() {
  std::vector<tagOPTION_ITEM> items = {{LoadString(IDS_TOLERANCE_NONE), 0}};
  // Fractions are kept as negative reciprocals so the values stay integers: -200 reads as 1 / 200.
  const struct {
    const char* text;
    int value;
  } rest[] = {{"0.001", -1000}, {"0.002", -500}, {"0.005", -200}, {"0.01", -100}, {"0.02", -50},
              {"0.05", -20},    {"0.1", -10},    {"0.2", -5},     {"0.5", -2},    {"1", 1},
              {"2", 2},         {"5", 5},        {"10", 10}};
  for (const auto& r : rest) items.push_back({r.text, r.value});
  return items;
}

double ToleranceValue(int encoded) { return encoded < 0 ? 1.0 / -encoded : encoded; }

int FindItemIndex(const std::vector<tagOPTION_ITEM>& items, int value) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].value == value) return static_cast<int>(i);
  // A miss also gives 0, the same answer as a match on the first item.
  return 0;
}

int FindToleranceIndex(const std::vector<tagOPTION_ITEM>& items, double tolerance) {
  for (size_t i = 0; i < items.size(); ++i)
    if (ToleranceValue(items[i].value) == tolerance) return static_cast<int>(i);
  return 0;
}

int ChoiceRadioIndex(int value) { return value == 1 ? 1 : value == 2 ? 2 : 0; }

namespace {

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (tail.size() > text.size()) return false;
  return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

std::string SavePathWithExtension(const std::string& path, const std::string& ext) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || ext.empty()) return path;
  // The dot is searched for in the name only, so a dot in a folder name starts no extension.
  const size_t dot = name.find_last_of('.');
  // A leading dot names a hidden file; it starts no extension.
  if (dot == std::string::npos || dot == 0) return path + "." + ext;
  // A trailing dot needs only the extension: "part." with igs gives "part.igs".
  if (dot + 1 == name.size()) return path + ext;
  const std::string doubled = "." + ext + "." + ext;
  // "part.igs.igs" is longer than ".igs.igs" and ends in it, ignoring case, so the last ".igs" is
  // cut. A name that is only ".igs.igs" is kept.
  if (name.size() > doubled.size() && EndsWithNoCase(name, doubled))
    return path.substr(0, path.size() - ext.size() - 1);
  // Any other extension stays: "part.stp" with igs comes back unchanged.
  return path;
}

#pragma once
// What the edit-operation, curved-surface and format option dialogs
// compute, apart from their windows: the reduction target and its slider,
// the polygonization sliders, the curved-surface shape value, the lists of
// the XVL import options with the encoding of their tolerance, and the
// reduction's result text.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

// --- Reduce Polygons ------------------------------------------------------
// The target count for `percent` of `count` facets (64-bit product: counts
// of many millions do not overflow).
int ReduceTarget(int percent, int count);
// The percent of a typed target; FALSE (percent unchanged) without facets.
BOOL ReducePercentFromTarget(int target, int count, int& percent);
// Slider position 0..10 of a percent, and the percent of a position (1..99).
int ReduceSliderPos(int percent);
int ReducePercentFromSlider(int position);
// "Number of polygons reduced from %1 to %2." followed by "(Reduction
// Rate=%1%)" with after x 100 / before in integers; a model without facets
// before has the rate 100 (nothing was removed).
std::string ReductionReport(int before, int after);

// --- Polygonization options ------------------------------------------------
// The detail values in slider order (positions 0 to 9).
const std::vector<int>& DetailValues();
// The gap slider's position for a gap size: the halvings that bring it to
// 2, plus one (8 -> 3); the size of a position: 2 to its power.
int GapSliderPos(int gapSize);
int GapFromSlider(int position);
// The detail slider's position of a value, -1 when it is not in the table;
// the value of a position.
int DetailSliderPos(int detail);
int DetailFromSlider(int position);
// The orientation of radios X, Y, Z (3, 12, 48); -1 for another value.
int OrientationRadioIndex(int orientation);
int OrientationFromRadio(int index);

// --- Curved surface ---------------------------------------------------------
// Shape values by slider position 0..9: 2, 7, 12, ..., 42, 50.
int CurvedShapeFromSlider(int position);
int CurvedSliderPos(int shape);

// --- XVL import options -----------------------------------------------------
struct tagOPTION_ITEM {
  std::string text;
  int value;  // for the tolerance: 0 none, n > 0 itself, n < 0 stands for 1 / -n
};
std::vector<tagOPTION_ITEM> XvlDivideItems();
std::vector<tagOPTION_ITEM> XvlTessellateItems();
std::vector<tagOPTION_ITEM> XvlToleranceItems();
// The tolerance an item stands for.
double ToleranceValue(int encoded);
// The index of the item whose value equals `value` (for the tolerance: the
// double exactly), else 0 (the first item).
int FindItemIndex(const std::vector<tagOPTION_ITEM>& items, int value);
int FindToleranceIndex(const std::vector<tagOPTION_ITEM>& items, double tolerance);

// --- Cut-line output and separators ----------------------------------------
// The radio index (0..2) of a file type or separator; anything else is the
// first radio.
int ChoiceRadioIndex(int value);

// --- Save file dialogs ------------------------------------------------------
// The file a save dialog's answer stands for, `ext` being the format's
// extension without its dot: a name without an extension gets it, and a
// name that ends in it twice keeps one (the file chooser offers
// "title.ext" with only "title" selected, so a typed "part.igs" comes
// back as "part.igs.igs"). Folders are left as they are.
std::string SavePathWithExtension(const std::string& path, const std::string& ext);

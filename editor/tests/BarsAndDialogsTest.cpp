// The texts of the shape information and coordinates bars, and what the
// preference and option dialogs accept and offer.

#include <gtest/gtest.h>

#include "editor/core/BarTexts.h"
#include "editor/core/DialogLogic.h"
#include "editor/res/Resources.h"

TEST(BarTexts, MillimetresAndInches) {
  EditorRes::InitResources();
  const TVECTOR cursor(25.4f, 0, -12.7f);
  // Unit 1 prints millimetres with one decimal. Unit 0 divides by 25.4, so 25.4 becomes 1.0 and
  // -12.7 becomes -0.5.
  EXPECT_EQ(ShapeInfoText(&cursor, 1), "25.4, 0.0, -12.7");
  EXPECT_EQ(ShapeInfoText(&cursor, 0), "1.0, 0.0, -0.5");
  // No cursor position gives an empty text.
  EXPECT_EQ(ShapeInfoText(nullptr, 1), "");
  EXPECT_EQ(UnitText(1), "mm");
  EXPECT_EQ(UnitText(0), "inch");

  // A 3-4-0 difference gives a length of 5, printed with three decimals.
  const tagCOORD_DISTANCE d = CoordDistance(TVECTOR(0, 0, 0), TVECTOR(3, 4, 0));
  EXPECT_EQ(CoordText(d.diff.x, 1), "3.000");
  EXPECT_EQ(CoordText(d.diff.y, 1), "4.000");
  EXPECT_EQ(CoordText(d.length, 1), "5.000");
  EXPECT_EQ(CoordText(25.4f, 0), "1.000");
  EXPECT_EQ(CoordText(50.8f, 0), "2.000");
}

TEST(PreferenceDialog, UndoCountFrom1To32767) {
  EditorRes::InitResources();
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  // Spaces around the number are accepted. Zero, negatives, 32768, empty, fractional and
  // trailing-letter input are rejected.
  for (const Case& c : {Case{"1", true, 1}, Case{"32767", true, 32767}, Case{" 12 ", true, 12}, Case{"0", false, 9},
                        Case{"-5", false, 9}, Case{"32768", false, 9}, Case{"", false, 9}, Case{"3.5", false, 9},
                        Case{"7x", false, 9}}) {
    // Starts at 9 so each rejected case shows the value left untouched.
    int value = 9;
    EXPECT_EQ(ParseUndoCount(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  EXPECT_EQ(UndoCountRangeMessage(), "Please enter an integer between 1 and 32767.");
}

TEST(OptionsDialog, MethodsOfferedByAvailability) {
  struct Case {
    bool gl, d3d;
    int method;
    std::vector<int> methods;
    int selection, result;
    bool enabled;
  };
  // methods lists what can be offered, selection is the index of the resulting method in that
  // list, and enabled is false when only method 0 remains.
  for (const Case& c : {Case{false, false, 1, {0}, 0, 0, false}, Case{true, false, 2, {0, 1}, 1, 1, true},
                        Case{true, false, 0, {0, 1}, 0, 0, true}, Case{false, true, 1, {0, 2}, 1, 2, true},
                        Case{true, true, 2, {0, 1, 2}, 2, 2, true}}) {
    const tagMETHOD_LIST l = MethodList(c.gl, c.d3d, c.method);
    EXPECT_EQ(l.methods, c.methods);
    EXPECT_EQ(l.selection, c.selection);
    EXPECT_EQ(l.method, c.result);
    EXPECT_EQ(l.enabled, c.enabled);
  }
}

TEST(WindowPlacement, PulledIntoTheWorkArea) {
  const RECT32 work{0, 0, 1280, 1000};
  struct Case {
    RECT32 in, out;
  };
  // A rectangle wider than the area takes the area's width. Otherwise it is shifted whole, e.g.
  // 1200 to 1400 moves to 1080 to 1280.
  for (const Case& c : {Case{{-100, 10, 2000, 300}, {0, 10, 1280, 300}},   // wider: the area's width
                        Case{{-50, -20, 350, 180}, {0, 0, 400, 200}},      // off the near sides
                        Case{{1200, 900, 1400, 1100}, {1080, 800, 1280, 1000}},  // off the far sides
                        Case{{10, 10, 20, 20}, {10, 10, 20, 20}}}) {
    EXPECT_EQ(ClampToWorkArea(c.in, work), c.out);
  }
}

TEST(WindowPlacement, RestoredAtLeastAtTheMinimumAndOnTheWorkArea) {
  const RECT32 work{0, 30, 1280, 1000};
  struct Case {
    RECT32 in, out;
  };
  for (const Case& c : {Case{{100, 100, 900, 700}, {100, 100, 900, 700}},       // as saved
                        Case{{100, 100, 104, 103}, {100, 100, 500, 400}},       // a speck grows from its corner
                        Case{{1270, 990, 1272, 992}, {880, 700, 1280, 1000}},   // ...and stays on the area
                        Case{{-5000, 9000, -4990, 9002}, {0, 700, 400, 1000}},  // far off the screen
                        Case{{300, 300, 200, 200}, {300, 300, 700, 600}},       // inside out
                        Case{{INT32_MAX - 5, INT32_MAX - 5, INT32_MAX, INT32_MAX}, {880, 700, 1280, 1000}},
                        Case{{-100, 0, 2000, 2000}, {0, 30, 1280, 1000}}}) {   // larger than the area
    EXPECT_EQ(RestoredPlacement(c.in, work, kMainFrameMinWidth, kMainFrameMinHeight), c.out)
        << c.in.left << "," << c.in.top << "," << c.in.right << "," << c.in.bottom;
  }
}

TEST(WindowPlacement, TheObjectListFirstOpensClearOfTheMenusAndBars) {
  const RECT32 work{0, 30, 1280, 1024};
  struct Case {
    const char* what;
    RECT32 main, view;
    int32_t width, height;
    RECT32 out;
  };
  // The list goes beside the main window when there is room, else inside the view's top right. It
  // is shortened to fit the bottom, or kept at its minimum and moved up.
  for (const Case& c : {
           Case{"room on the right: beside it, level with the view", {0, 30, 900, 830}, {4, 120, 896, 760}, 260, 400,
                {900, 120, 1160, 520}},
           Case{"room on the left only", {400, 30, 1280, 830}, {404, 120, 1276, 760}, 260, 400,
                {140, 120, 400, 520}},
           Case{"no room beside: inside at the view's top right", {0, 30, 1100, 830}, {4, 120, 1096, 760}, 260, 400,
                {828, 128, 1088, 528}},
           Case{"maximised", {0, 30, 1280, 1024}, {0, 110, 1280, 950}, 260, 400, {1012, 118, 1272, 518}},
           Case{"low on the screen: as tall as reaches the bottom", {0, 600, 1100, 1024}, {4, 690, 1096, 990}, 260,
                400, {828, 698, 1088, 1024}},
           Case{"lower still: the minimum height, pulled up", {0, 900, 1100, 1300}, {4, 990, 1096, 1250}, 260, 400,
                {828, 874, 1088, 1024}},
           Case{"a view narrower than the list: pulled onto the area", {0, 30, 1100, 830}, {4, 120, 200, 760}, 260,
                400, {0, 128, 260, 528}},
       }) {
    EXPECT_EQ(FirstObjListPlacement(c.main, c.view, c.width, c.height, work), c.out) << c.what;
  }
}

TEST(WindowPlacement, SavedOnlyWhenShownAndAtLeastTheMinimum) {
  EXPECT_TRUE(IsPlacementWorthSaving(true, 400, 300, 400, 300));
  // The arguments are whether the window was shown, its width and height, and the minimum width
  // and height; all of these must hold for saving.
  EXPECT_FALSE(IsPlacementWorthSaving(false, 800, 600, 400, 300));  // never on the screen
  EXPECT_FALSE(IsPlacementWorthSaving(true, 3, 3, 150, 150));       // a speck
  EXPECT_FALSE(IsPlacementWorthSaving(true, 800, 120, 150, 150));
}

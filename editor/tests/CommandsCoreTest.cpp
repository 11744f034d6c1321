// The view's commands apart from their windows: the expression grammar of
// the number fields, the print-area arithmetic of the page setup, what the
// edit and option dialogs compute, the command table against a document in
// each state, and the hand-over to the player.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <thread>

#include "document/EditOperations.h"
#include "document/tests/ModelFixtures.h"
#include "editor/core/AppCore.h"
#include "editor/core/CommandTable.h"
#include "editor/core/DialogRules.h"
#include "editor/core/EvalExpr.h"
#include "editor/core/PlayerHandOver.h"
#include "editor/core/PrintArea.h"
#include "editor/res/Resources.h"
#include "platform/Messages.h"
#include "platform/testsupport/CommaLocale.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Expression grammar

TEST(ExpressionField, Grammar) {
  struct Case {
    const char* text;
    bool ok;
    double value;
    const char* error;
  };
  const Case cases[] = {
      {"=2*(3+4)", true, 14, ""},
      {"-(-2)", true, 2, ""},
      {"--3", true, 3, ""},
      {"2^3", true, 2, ""},  // the circumflex ends the expression
      {"12abc", true, 12, ""},
      {"2 3", true, 2, ""},
      {"1+2*3", true, 7, ""},
      {"(1+2)*3", true, 9, ""},
      {"10-4-3", true, 3, ""},  // left to right
      {"2*3/4", true, 1.5, ""},
      {"8/2/2", true, 2, ""},
      {"-2*-3", true, 6, ""},
      {" \t 4 + \n 5 ", true, 9, ""},
      {"+5", true, 5, ""},
      {"1.5e3", true, 1500, ""},
      {"2.5E-1", true, 0.25, ""},
      {"1e+2", true, 100, ""},
      {"0.001", true, 0.001, ""},
      {"123456789012", true, 123456789000, ""},  // digits beyond the mantissa raise the exponent
      // Once a digit is refused, a smaller one after it is not let in.
      {"2684354565", true, 2684354500, ""},
      {"26843545.65", true, 26843545, ""},
      {"2684354.565", true, 2684354.5, ""},
      {"268435455.9", true, 268435455, ""},
      {"1/0", false, 0, "divide by 0"},
      {"(1+2", false, 0, ") expected"},
      {"", false, 0, ""},
      {"2+", false, 0, ""},
      {".5", false, 0, ""},  // a number starts with a digit
      {"=", false, 0, ""},
      {"==1", false, 0, ""},
      {"abc", false, 0, ""},
  };
  for (const Case& c : cases) {
    const tagEVAL_RESULT r = EvaluateExpression(c.text);
    EXPECT_EQ(r.ok, c.ok) << c.text;
    EXPECT_EQ(r.error, c.error) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(r.value, c.value) << c.text;
    }
  }
}

TEST(ExpressionField, HugeExponentsEndQuicklyAndNonFiniteResultsAreRefused) {
  // Processor time, which a busy machine does not stretch.
  const std::clock_t start = std::clock();
  const std::string manyDigits = "1" + std::string(200000, '0');
  struct Case {
    std::string text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"1e2000000000", false, 0},
      {"1e99999999999999999999", false, 0},
      {"1e-2000000000", true, 0},
      {"0e2000000000", true, 0},
      {manyDigits, false, 0},
      {"0." + std::string(200000, '0') + "1", true, 0},
      {"1e308*10", false, 0},
      {"1e400-1e400", false, 0},
      {"1e308", true, 1e308},
      {"1" + std::string(5000, '0') + "e-5000", true, 1},
      {"0." + std::string(5000, '0') + "25e5002", true, 25},
  };
  for (const Case& c : cases) {
    const tagEVAL_RESULT r = EvaluateExpression(c.text.c_str());
    EXPECT_EQ(r.ok, c.ok) << c.text.substr(0, 40);
    if (c.ok) {
      EXPECT_TRUE(std::isfinite(r.value));
      EXPECT_NEAR(r.value, c.value, std::abs(c.value) * 1e-12);
    } else {
      EXPECT_EQ(r.error, "not a finite number") << c.text.substr(0, 40);
    }
  }
  EXPECT_LT(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC, 2.0);
}

TEST(ExpressionField, DecimalPointWhateverTheLocale) {
  CCommaLocale comma;
  if (!comma.ok()) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  EXPECT_DOUBLE_EQ(EvaluateExpression("1.5*2").value, 3.0);
  EXPECT_DOUBLE_EQ(EvaluateExpression("1,5").value, 1.0);  // the comma ends the expression
  EXPECT_EQ(FormatFieldValue(2.5, 3), "2.500");
  EXPECT_EQ(RangeMessage(-0.5, 360), "Please enter a number between -0.5 and 360.");
}

TEST(ExpressionField, ShownValues) {
  EditorRes::InitResources();
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  for (const Case& c : {Case{-0.0000001, 3, "0.000"}, Case{2.5, 3, "2.500"}, Case{-0.0004, 3, "0.000"},
                        Case{-0.04, 1, "0.0"}, Case{-1e-9, 0, "0"}, Case{-0.0, 2, "0.00"}, Case{1.25, 1, "1.2"},
                        Case{1440 * 0.017638888888888888, 1, "25.4"}})
    EXPECT_EQ(FormatFieldValue(c.value, c.decimals), c.text) << c.value;
  EXPECT_EQ(RangeMessage(-360, 360), "Please enter a number between -360 and 360.");
  EXPECT_EQ(RangeMessage(-3.4028234663852886e38, 3.4028234663852886e38),
            "Please enter a number between -3.40282346638529e+38 and 3.40282346638529e+38.");
}

// ---------------------------------------------------------------------------
// Print area

TEST(PrintArea, UnitsAndPaper) {
  EXPECT_EQ(FormatFieldValue(TwipsToUnit(1440, TRUE), 1), "25.4");
  EXPECT_EQ(FormatFieldValue(TwipsToUnit(1440, FALSE), 2), "1.00");
  struct Case {
    double value;
    BOOL metric;
    BOOL ok;
    int twips;
  };
  for (const Case& c : {Case{25.4, TRUE, TRUE, 1440}, Case{1, FALSE, TRUE, 1440}, Case{0.1, TRUE, TRUE, 6},
                        Case{-0.1, TRUE, TRUE, -6}, Case{0.0003472, FALSE, TRUE, 0}, Case{0.000348, FALSE, TRUE, 1},
                        Case{1e30, TRUE, FALSE, 7}, Case{-1e30, FALSE, FALSE, 7},
                        Case{std::numeric_limits<double>::infinity(), TRUE, FALSE, 7},
                        Case{std::nan(""), TRUE, FALSE, 7}}) {
    int twips = 7;
    EXPECT_EQ(UnitToTwips(c.value, c.metric, twips), c.ok) << c.value;
    EXPECT_EQ(twips, c.twips) << c.value;
  }
  int paper = 0;
  EXPECT_TRUE(PaperTwips(4960, 600, paper));
  EXPECT_EQ(paper, 11904);
  // A very large page at a very high resolution: the product leaves 32 bits.
  EXPECT_TRUE(PaperTwips(2000000000, 9600, paper));
  EXPECT_EQ(paper, 300000000);
  paper = 5;
  EXPECT_FALSE(PaperTwips(0, 600, paper));
  EXPECT_FALSE(PaperTwips(4960, 0, paper));
  EXPECT_EQ(paper, 5);
}

TEST(PrintArea, ClampKeepsTheAreaOnThePaperAndToTheRatio) {
  CPrintAreaCalc calc;
  ASSERT_TRUE(calc.SetPaper(12000, 16000));
  ASSERT_TRUE(calc.SetAspect(4, 3));
  struct Case {
    RECT32 area;
    int mode;
    RECT32 result;
  };
  const Case cases[] = {
      // A typed width sets the height to three quarters of it; a typed
      // height sets the width to four thirds of it.
      {{1000, 1000, 5000, 2000}, CLAMP_WIDTH, {1000, 1000, 5000, 4000}},
      {{1000, 1000, 2000, 4000}, CLAMP_HEIGHT, {1000, 1000, 5000, 4000}},
      {{0, 0, 1001, 5}, CLAMP_WIDTH, {0, 0, 1001, 751}},  // MulDiv rounds half away from zero
      // Inside the paper without a leading side: left alone.
      {{100, 200, 300, 400}, CLAMP_NONE, {100, 200, 300, 400}},
      // Moved back onto the paper, size kept.
      {{-500, 100, 3500, 3100}, CLAMP_MOVE, {0, 100, 4000, 3100}},
      {{10000, 100, 14000, 3100}, CLAMP_MOVE, {8000, 100, 12000, 3100}},
      {{1000, 15000, 5000, 18000}, CLAMP_MOVE, {1000, 13000, 5000, 16000}},
      // Larger than the paper: shrunk to fit, the ratio kept.
      {{0, 0, 24000, 18000}, CLAMP_NONE, {0, 0, 12000, 9000}},
      // Left of the paper entirely: pulled on with its width, height follows.
      {{-3000, 1000, -1000, 2500}, CLAMP_NONE, {0, 1000, 2000, 2500}},
      // Left edge off: cut at 0 and the width leads.
      {{-1000, 1000, 3000, 2000}, CLAMP_NONE, {0, 1000, 3000, 3250}},
      // Below the paper entirely: moved up, the height leads.
      {{1000, 17000, 5000, 20000}, CLAMP_NONE, {1000, 13000, 5000, 16000}},
      // Above it: cut at 0 and the height leads.
      {{1000, -1500, 9000, 1500}, CLAMP_NONE, {1000, 0, 3000, 1500}},
      // The width leads into the bottom edge: the height stops there and
      // the width follows it back.
      {{0, 12000, 12000, 13000}, CLAMP_WIDTH, {0, 12000, 5333, 16000}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(calc.ClampArea(c.area, c.mode), c.result)
        << c.area.left << "," << c.area.top << "," << c.area.right << "," << c.area.bottom << " mode " << c.mode;
}

TEST(PrintArea, ZeroSidesAreRefusedAndExtremesDoNotOverflow) {
  CPrintAreaCalc calc;
  // Without paper nothing is changed and nothing is drawn.
  EXPECT_FALSE(calc.SetPaper(0, 16000));
  EXPECT_FALSE(calc.HasPaper());
  const RECT32 area{-5, -5, 100000, 7};
  EXPECT_EQ(calc.ClampArea(area, CLAMP_WIDTH), area);
  calc.Layout(RECT32{0, 0, 200, 300});
  EXPECT_EQ(calc.Picture(), RECT32{});
  EXPECT_EQ(calc.HitTest(area, POINT32{10, 10}), DRAG_NONE);
  EXPECT_EQ(calc.Drag(area, DRAG_MOVE, 10, 10), area);
  // An aspect of zero keeps the ratio it had.
  EXPECT_FALSE(calc.SetAspect(0, 480));
  EXPECT_FALSE(calc.SetAspect(640, 0));
  EXPECT_FALSE(calc.SetAspect(-1, 1));
  EXPECT_EQ(calc.AspectWidth(), 1);
  EXPECT_EQ(calc.AspectHeight(), 1);

  // The largest page, aspects far from 1 and areas at the ends of the
  // range: the result lies on the paper (UBSan catches any overflow).
  const int big = std::numeric_limits<int32_t>::max();
  ASSERT_TRUE(calc.SetPaper(big, big));
  for (auto [aw, ah] : {std::pair{40000, 1}, std::pair{1, 40000}, std::pair{big, 1}, std::pair{1, big}}) {
    ASSERT_TRUE(calc.SetAspect(aw, ah));
    for (int mode : {CLAMP_NONE, CLAMP_WIDTH, CLAMP_HEIGHT, CLAMP_MOVE}) {
      for (const RECT32& a : {RECT32{-big, -big, big, big}, RECT32{0, 0, big, big}, RECT32{big - 1, big - 1, big, big},
                              RECT32{-big, 0, -big + 10, 10}}) {
        const RECT32 r = calc.ClampArea(a, mode);
        if (mode == CLAMP_MOVE) continue;  // moves only; an area wider than the paper stays wider
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, big);
        EXPECT_LE(r.bottom, big);
      }
    }
  }
  calc.Layout(RECT32{0, 0, 20000, 20000});
  EXPECT_EQ(calc.TwipsToPixels(big), 19995);
  EXPECT_EQ(calc.PixelsToTwips(19995), big);
}

TEST(PrintArea, PictureHandlesAndDraggedCorners) {
  CPrintAreaCalc calc;
  ASSERT_TRUE(calc.SetPaper(12000, 16000));
  ASSERT_TRUE(calc.SetAspect(4, 3));
  // A frame 120 x 160 inside its 5 pixels: one pixel is 100 twips.
  calc.Layout(RECT32{0, 0, 125, 165});
  EXPECT_EQ(calc.Picture(), (RECT32{5, 5, 125, 165}));
  EXPECT_EQ(calc.Shadow(), (RECT32{10, 10, 130, 170}));
  // A wider frame: the paper keeps the frame's height.
  CPrintAreaCalc wide = calc;
  wide.Layout(RECT32{0, 0, 405, 165});
  EXPECT_EQ(wide.Picture(), (RECT32{5, 5, 125, 165}));
  // A taller frame: the paper keeps the frame's width.
  wide.Layout(RECT32{0, 0, 125, 605});
  EXPECT_EQ(wide.Picture(), (RECT32{5, 5, 125, 165}));

  const RECT32 area{1200, 1600, 4800, 4300};
  EXPECT_EQ(calc.AreaPicture(area), (RECT32{17, 21, 53, 48}));
  EXPECT_EQ(calc.Handle(area, DRAG_TOP_LEFT), (RECT32{12, 16, 22, 26}));
  EXPECT_EQ(calc.Handle(area, DRAG_BOTTOM_RIGHT), (RECT32{48, 43, 58, 53}));
  struct Hit {
    POINT32 p;
    int mode;
  };
  for (const Hit& h : {Hit{{17, 21}, DRAG_TOP_LEFT}, Hit{{53, 21}, DRAG_TOP_RIGHT}, Hit{{17, 48}, DRAG_BOTTOM_LEFT},
                       Hit{{53, 48}, DRAG_BOTTOM_RIGHT}, Hit{{30, 30}, DRAG_MOVE}, Hit{{100, 100}, DRAG_NONE}})
    EXPECT_EQ(calc.HitTest(area, h.p), h.mode) << h.p.x << "," << h.p.y;

  struct Drag {
    int mode, dx, dy;
    RECT32 result;
  };
  const Drag drags[] = {
      // A corner follows the horizontal movement only; the height keeps
      // the ratio from the opposite edge.
      {DRAG_BOTTOM_RIGHT, 12, 50, {1200, 1600, 6000, 5200}},
      {DRAG_TOP_LEFT, 12, -7, {2400, 2500, 4800, 4300}},
      {DRAG_TOP_RIGHT, -12, 0, {1200, 2500, 3600, 4300}},
      {DRAG_BOTTOM_LEFT, -12, 0, {0, 1600, 4800, 5200}},
      // Dragged against the right edge: stops there, size kept.
      {DRAG_MOVE, 100, 0, {8400, 1600, 12000, 4300}},
      {DRAG_MOVE, 3, -2, {1500, 1400, 5100, 4100}},
      // A corner pulled across the opposite edge stays where it was.
      {DRAG_TOP_LEFT, 40, 0, {1200, 1600, 4800, 4300}},
      // Past the paper's edge: the area is fitted back, ratio kept.
      {DRAG_BOTTOM_RIGHT, 200, 0, {1200, 1600, 12000, 9700}},
  };
  for (const Drag& d : drags)
    EXPECT_EQ(calc.Drag(area, d.mode, d.dx, d.dy), d.result) << "mode " << d.mode << " dx " << d.dx;
}

// ---------------------------------------------------------------------------
// Dialog values

TEST(EditDialogs, ReductionTargetSliderAndReport) {
  EditorRes::InitResources();
  EXPECT_EQ(ReduceTarget(80, 1000), 800);
  int percent = 80;
  EXPECT_TRUE(ReducePercentFromTarget(250, 1000, percent));
  EXPECT_EQ(percent, 25);
  EXPECT_EQ(ReduceSliderPos(percent), 2);
  EXPECT_EQ(ReduceSliderPos(80), 8);
  EXPECT_EQ(ReducePercentFromSlider(0), 1);
  EXPECT_EQ(ReducePercentFromSlider(10), 99);
  EXPECT_EQ(ReducePercentFromSlider(5), 50);
  // Without facets the target gives no percent (and divides by nothing).
  percent = 80;
  EXPECT_FALSE(ReducePercentFromTarget(250, 0, percent));
  EXPECT_EQ(percent, 80);
  // Tens of millions of facets: the products leave 32 bits.
  EXPECT_EQ(ReduceTarget(80, 30000000), 24000000);
  EXPECT_EQ(ReduceTarget(99, std::numeric_limits<int>::max()), 2126008810);
  EXPECT_TRUE(ReducePercentFromTarget(15000000, 30000000, percent));
  EXPECT_EQ(percent, 50);

  EXPECT_EQ(ReductionReport(1000, 333), "Number of polygons reduced from 1000 to 333.(Reduction Rate=33%)");
  EXPECT_EQ(ReductionReport(30000000, 15000000),
            "Number of polygons reduced from 30000000 to 15000000.(Reduction Rate=50%)");
  EXPECT_EQ(ReductionReport(0, 0), "Number of polygons reduced from 0 to 0.(Reduction Rate=100%)");
}

TEST(EditDialogs, PolygonizationAndCurvedSurfaceSliders) {
  for (auto [gap, pos] : {std::pair{4, 2}, std::pair{8, 3}, std::pair{16, 4}, std::pair{32, 5}, std::pair{2, 1}})
    EXPECT_EQ(GapSliderPos(gap), pos) << gap;
  for (int pos = 2; pos <= 5; ++pos) EXPECT_EQ(GapSliderPos(GapFromSlider(pos)), pos);
  EXPECT_EQ(GapFromSlider(2), 4);
  EXPECT_EQ(GapFromSlider(5), 32);
  EXPECT_EQ(GapSliderPos(0), 1);  // no endless halving
  EXPECT_EQ(DetailSliderPos(5), 2);
  EXPECT_EQ(DetailSliderPos(7), -1);
  EXPECT_EQ(DetailFromSlider(0), 1);
  EXPECT_EQ(DetailFromSlider(9), 1000);
  EXPECT_EQ(OrientationRadioIndex(48), 2);
  EXPECT_EQ(OrientationRadioIndex(5), -1);
  EXPECT_EQ(OrientationFromRadio(1), 12);

  EXPECT_EQ(CurvedSliderPos(20), 3);
  EXPECT_EQ(CurvedShapeFromSlider(3), 17);  // not 20: the slider has its own values
  const int shapes[] = {2, 7, 12, 17, 22, 27, 32, 37, 42, 50};
  for (int pos = 0; pos <= 9; ++pos) EXPECT_EQ(CurvedShapeFromSlider(pos), shapes[pos]) << pos;
}

TEST(FormatOptionDialogs, XvlImportListsAndTheToleranceEncoding) {
  EditorRes::InitResources();
  const auto tol = XvlToleranceItems();
  ASSERT_EQ(tol.size(), 14u);
  EXPECT_EQ(tol[0].text, "none");
  const int encoded[] = {0, -1000, -500, -200, -100, -50, -20, -10, -5, -2, 1, 2, 5, 10};
  for (size_t i = 0; i < tol.size(); ++i) {
    EXPECT_EQ(tol[i].value, encoded[i]) << tol[i].text;
    if (i > 0) {
      EXPECT_EQ(ToleranceValue(tol[i].value), std::stod(tol[i].text)) << tol[i].text;
    }
  }
  EXPECT_EQ(tol[static_cast<size_t>(FindToleranceIndex(tol, 0.05))].text, "0.05");
  EXPECT_EQ(FindToleranceIndex(tol, 0.03), 0);  // shown as "none"
  EXPECT_EQ(tol[static_cast<size_t>(FindToleranceIndex(tol, 10.0))].text, "10");
  EXPECT_EQ(tol[static_cast<size_t>(FindToleranceIndex(tol, 0.001))].text, "0.001");

  const auto divide = XvlDivideItems();
  EXPECT_EQ(divide[static_cast<size_t>(FindItemIndex(divide, 4))].text, "4");
  EXPECT_EQ(FindItemIndex(divide, 5), 0);
  const auto tess = XvlTessellateItems();
  ASSERT_EQ(tess.size(), 5u);
  EXPECT_EQ(tess[1].text, "Default");
  EXPECT_EQ(tess[4].value, 4);
  EXPECT_EQ(ChoiceRadioIndex(2), 2);
  EXPECT_EQ(ChoiceRadioIndex(7), 0);
}

// The file chooser offers "title.ext" with only "title" selected: a name
// typed whole comes back with the offered extension after it.
TEST(SaveDialogs, TheExtensionIsAddedOnlyWhenTheNameLacksIt) {
  struct Case {
    const char* answer;
    const char* ext;
    const char* path;
  };
  const Case cases[] = {
      {"/home/u/part.igs.igs", "igs", "/home/u/part.igs"},
      {"/home/u/part.IGS.igs", "igs", "/home/u/part.IGS"},
      {"/home/u/part.igs", "igs", "/home/u/part.igs"},
      {"/home/u/part", "igs", "/home/u/part.igs"},
      {"/home/u/part.", "dxf", "/home/u/part.dxf"},
      {"/home/u/cut.dxf.dxf", "dxf", "/home/u/cut.dxf"},
      {"/home/u/cut.txt.dxf", "dxf", "/home/u/cut.txt.dxf"},  // another extension typed: kept as typed
      {"/home/u/part.stl", "igs", "/home/u/part.stl"},
      {"/home/u/v1.2/part", "igs", "/home/u/v1.2/part.igs"},  // a dot in a folder is no extension
      {"/home/u/.igs.igs", "igs", "/home/u/.igs.igs"},
      {"/home/u/.hidden", "igs", "/home/u/.hidden.igs"},
      {"/home/u/", "igs", "/home/u/"},
      {"part.igs.igs", "igs", "part.igs"},
      {"part", "", "part"},
  };
  for (const Case& c : cases) EXPECT_EQ(SavePathWithExtension(c.answer, c.ext), c.path) << c.answer;
}

// ---------------------------------------------------------------------------
// Command table

class CommandTable : public CModelTest {};

TEST_F(CommandTable, EveryMenuCommandOfTheViewHasItsRule) {
  EditorRes::InitResources();
  // The Edit, Select and View menus, the Export and Import popups: every
  // item that is not a tool mode, a bar or the application's own.
  std::vector<UINT> ids;
  std::function<void(const std::vector<EditorRes::MenuItem>&)> walk = [&](const auto& items) {
    for (const auto& i : items) {
      if (i.kind == EditorRes::MenuKind::Popup) walk(i.children);
      if (i.kind == EditorRes::MenuKind::Command) ids.push_back(i.id);
    }
  };
  const auto bar = EditorRes::LoadMenu(IDR_MAINFRAME);
  for (size_t popup : {1u, 2u, 3u}) walk(bar[popup].children);
  walk(EditorRes::LoadMenu(IDR_EXPORT_MENU));
  walk(EditorRes::LoadMenu(IDR_IMPORT_MENU));
  for (UINT id : ids) {
    const bool elsewhere = (id >= ID_MODE_SELECT_OBJECT && id <= ID_MODE_VERTEX_INFO) || id == ID_VIEW_TOOLBAR ||
                           id == ID_VIEW_STATUS_BAR || id == ID_VIEW_EDITVIEW_BAR || id == ID_VIEW_SHAPE_INFO;
    EXPECT_EQ(FindCommandRule(id) != nullptr, !elsewhere) << id;
  }
  // Ids are unique.
  std::set<UINT> seen;
  for (const auto& r : ViewCommandRules()) EXPECT_TRUE(seen.insert(r.id).second) << r.id;
}

TEST_F(CommandTable, EnabledAndCheckedByTheDocumentsState) {
  struct Expect {
    UINT id;
    // enabled in: empty, one unselected object, one selected, an area of an
    // unselected object, two objects selected after an edit
    bool enabled[5];
  };
  const Expect expects[] = {
      {ID_EDIT_UNDO, {false, false, false, false, true}},
      {ID_EDIT_REDO, {false, false, false, false, false}},
      {ID_EDIT_CLEAR, {false, false, true, true, true}},
      {ID_EDIT_MOVE_OBJECT, {false, false, true, false, true}},
      {ID_EDIT_LEVEL_Y, {false, false, false, true, false}},
      {ID_EDIT_MOVE_AREA, {false, false, false, true, false}},
      {ID_EDIT_SMOOTHING, {false, false, true, false, true}},
      {ID_EDIT_REDUCE_POLYGONS, {false, false, true, false, true}},
      {ID_VIEW_FIT, {false, true, true, true, true}},
      {ID_VIEW_SHARED, {true, true, true, true, true}},
      {ID_VIEW_RENDERING, {false, true, true, true, true}},
      {ID_FILE_PAGE_SETUP, {true, true, true, true, true}},
      {ID_SELECT_ALL, {false, true, true, true, true}},
      {ID_SELECT_ENTIRE_AREA, {false, false, true, false, true}},
      {ID_SELECT_INVERT, {false, false, true, true, true}},
      {ID_SELECT_NEXT, {false, false, false, false, true}},
      {ID_EXPORT_STL, {false, false, true, false, true}},
      {ID_FILE_RUN_PLAYER, {false, false, true, false, true}},
      {ID_IMPORT_STL, {true, true, true, true, true}},
      {ID_CUT_RESET, {false, false, false, false, false}},
      {ID_EDIT_UNDO_DEFORM, {false, true, true, true, true}},
  };
  std::vector<tagCOMMAND_STATE> states;
  auto capture = [&] {
    tagCOMMAND_STATE s;
    FillDocumentState(*m_doc, s);
    states.push_back(s);
  };
  capture();
  C3DObject* a = AddSquare("a");
  a->SetSelected(FALSE);
  capture();
  a->SetSelected(TRUE);
  capture();
  a->SetSelected(FALSE);
  (*a->m_pVertices)[0]->SetSelected(TRUE);
  capture();
  (*a->m_pVertices)[0]->SetSelected(FALSE);
  AddSquare("b", 3);
  Model().SelectAllObjs(TRUE);
  {
    CDocModelMatIf edit(m_doc.get(), FALSE);
    edit.Translate(TVECTOR(1, 0, 0));
  }
  capture();
  for (const Expect& e : expects) {
    const tagCOMMAND_RULE* rule = FindCommandRule(e.id);
    ASSERT_NE(rule, nullptr) << e.id;
    for (size_t i = 0; i < states.size(); ++i) EXPECT_EQ(IsCommandEnabled(*rule, states[i]), e.enabled[i]) << e.id << " in state " << i;
  }
  tagCOMMAND_STATE s = states.back();
  s.cutPlane = TRUE;
  EXPECT_TRUE(IsCommandEnabled(*FindCommandRule(ID_CUT_RESET), s));
}

TEST(CommandTableChecks, CheckMarksFollowTheView) {
  tagCOMMAND_STATE s;
  s.layout = -1;
  s.activeRenderMode = 3;
  s.global = FALSE;
  s.edgeLines = TRUE;
  struct Check {
    UINT id;
    bool checked;
  };
  for (const Check& c : {Check{ID_VIEW_SHARED, true}, Check{ID_VIEW_PERSPECTIVE, false}, Check{ID_VIEW_RENDERING, true},
                         Check{ID_VIEW_WIRE_FRAME, false}, Check{ID_VIEW_GLOBAL, false}, Check{ID_VIEW_LOCAL, true},
                         Check{ID_VIEW_EDGE_LINES, true},
                         Check{ID_VIEW_DIVIDE_LINES, false}, Check{ID_VIEW_OBJECT_LIST, false},
                         Check{ID_EDIT_UNDO, false}})
    EXPECT_EQ(IsCommandChecked(*FindCommandRule(c.id), s), c.checked) << c.id;
  s.layout = 2;
  EXPECT_TRUE(IsCommandChecked(*FindCommandRule(ID_VIEW_FRONT), s));
  EXPECT_FALSE(IsCommandChecked(*FindCommandRule(ID_VIEW_SHARED), s));
}

// The toolkit checks only items made to be checked, and makes one radio
// group of each run of radio items: every command that can show a mark is
// a check or radio item, and each run of radio items in a menu is one
// whole group (the screens, the render modes, the coordinate system).
TEST(CommandTableChecks, MarkedCommandsAreCheckOrRadioItemsAndEachRadioRunIsOneWholeGroup) {
  EditorRes::InitResources();
  for (const auto& r : ViewCommandRules())
    EXPECT_EQ(CommandMenuMark(r.id) != MenuMark::None, r.check != CheckRule::None) << r.id;
  for (UINT id = ID_MODE_SELECT_OBJECT; id <= ID_MODE_VERTEX_INFO; ++id) EXPECT_EQ(CommandMenuMark(id), MenuMark::Check) << id;
  for (UINT id : {ID_VIEW_TOOLBAR, ID_VIEW_EDITVIEW_BAR, ID_VIEW_STATUS_BAR, ID_VIEW_SHAPE_INFO, ID_CUT_MOVE, ID_CUT_ROTATE})
    EXPECT_EQ(CommandMenuMark(id), MenuMark::Check) << id;
  EXPECT_EQ(CommandMenuMark(ID_FILE_OPEN), MenuMark::None);
  EXPECT_EQ(CommandMenuMark(ID_EDIT_UNDO), MenuMark::None);

  // A radio item's group: the rule it is checked by (Global and Local are
  // one).
  auto group = [](UINT id) {
    const CheckRule c = FindCommandRule(id)->check;
    return c == CheckRule::Local ? CheckRule::Global : c;
  };
  auto groupSize = [&](CheckRule g) {
    int n = 0;
    for (const auto& r : ViewCommandRules()) n += CommandMenuMark(r.id) == MenuMark::Radio && group(r.id) == g;
    return n;
  };
  int runs = 0;
  std::function<void(const std::vector<EditorRes::MenuItem>&)> walk = [&](const auto& items) {
    std::vector<UINT> run;
    auto endRun = [&] {
      if (run.empty()) return;
      ++runs;
      for (UINT id : run) EXPECT_EQ(group(id), group(run.front())) << id;
      EXPECT_EQ(static_cast<int>(run.size()), groupSize(group(run.front()))) << run.front();
      run.clear();
    };
    for (const auto& i : items) {
      if (i.kind == EditorRes::MenuKind::Popup) walk(i.children);
      if (i.kind == EditorRes::MenuKind::Command && CommandMenuMark(i.id) == MenuMark::Radio)
        run.push_back(i.id);
      else
        endRun();
    }
    endRun();
  };
  for (UINT menu : {IDR_MAINFRAME, IDR_CONTEXT_MENU, IDR_EXPORT_MENU, IDR_IMPORT_MENU}) walk(EditorRes::LoadMenu(menu));
  // The menu bar's screens, render modes and coordinate system, and the
  // context menu's render modes.
  EXPECT_EQ(runs, 4);
}

// ---------------------------------------------------------------------------
// Player hand-over

class PlayerHandOver : public CTempFolderTest {
 protected:
  void SetUp() override {
    CTempFolderTest::SetUp();
    EditorRes::InitResources();
    m_record = m_base + "/record.txt";
    ::setenv("ZV_PLAYER_RECORD", m_record.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ZV_PLAYER_RECORD");
    CTempFolderTest::TearDown();
  }
  // What the stub wrote: its argument count, its arguments and the size of
  // the file it was given.
  std::vector<std::string> WaitForRecord() {
    for (int i = 0; i < 1000 && !fs::exists(m_record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(m_record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    fs::remove(m_record);
    return lines;
  }
  std::vector<std::string> HandOverFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_folder))
      if (e.path().filename().string().rfind(CPlayerHandOver::kPrefix, 0) == 0) names.push_back(e.path().string());
    return names;
  }
  static BOOL WriteHello(const std::string& path) {
    std::ofstream(path, std::ios::binary) << "hello";
    return TRUE;
  }

  std::string m_record;
  CRecordingMessageSink m_messages;
  CScopedMessageSink m_sink{&m_messages};
};

TEST_F(PlayerHandOver, StartedWithAnArgumentVectorOnAFreshFileThatStaysUntilTheNext) {
  // A player in a folder whose name a shell would split and expand.
  const fs::path dir = fs::path(m_base) / "Skorvan Player; $(touch pwned) 'x'";
  fs::create_directories(dir);
  const fs::path player = dir / "player";
  fs::copy_file(ZV_PLAYER_STUB, player);
  fs::permissions(player, fs::perms::owner_all);

  tagPLAYER_INFO info;
  info.path = player.string();
  info.useBin3D = TRUE;
  auto handOver = std::make_unique<CPlayerHandOver>();
  ASSERT_TRUE(handOver->Run(info, WriteHello));
  const std::string first = handOver->GetPath();
  EXPECT_EQ(fs::path(first).parent_path(), fs::path(m_folder));
  EXPECT_EQ(fs::path(first).extension(), ".Y3D");
  EXPECT_EQ(WaitForRecord(), (std::vector<std::string>{"2", first, "5"}));
  EXPECT_FALSE(fs::exists(fs::path(m_base) / "pwned"));
  EXPECT_TRUE(m_messages.m_entries.empty());

  info.useBin3D = FALSE;
  ASSERT_TRUE(handOver->Run(info, WriteHello));
  const std::string second = handOver->GetPath();
  EXPECT_NE(second, first);
  EXPECT_EQ(fs::path(second).extension(), ".dxf");
  EXPECT_EQ(WaitForRecord().at(1), second);
  EXPECT_EQ(HandOverFiles(), std::vector<std::string>{second});  // the first went
  handOver.reset();                                               // the end of the run
  EXPECT_TRUE(HandOverFiles().empty());
}

TEST_F(PlayerHandOver, AFailedStartIsReportedAndLeavesNoFile) {
  const fs::path garbage = fs::path(m_base) / "garbage";
  std::ofstream(garbage) << "\x01\x02 not a program";
  fs::permissions(garbage, fs::perms::owner_all);
  const fs::path plain = fs::path(m_base) / "plain";
  std::ofstream(plain) << "text";
  struct Case {
    std::string path;
    UINT message;
  };
  for (const Case& c : {Case{"", IDS_PLAYER_NOT_FOUND}, Case{m_base + "/missing/player", IDS_PLAYER_NOT_FOUND},
                        Case{garbage.string(), IDS_PLAYER_NOT_EXE}, Case{plain.string(), IDS_PLAYER_NOT_EXE}}) {
    m_messages.m_entries.clear();
    tagPLAYER_INFO info;
    info.path = c.path;
    CPlayerHandOver handOver;
    EXPECT_FALSE(handOver.Run(info, WriteHello)) << c.path;
    ASSERT_EQ(m_messages.m_entries.size(), 1u) << c.path;
    EXPECT_EQ(m_messages.m_entries[0].text, LoadString(c.message)) << c.path;
    EXPECT_TRUE(HandOverFiles().empty()) << c.path;
    EXPECT_TRUE(handOver.GetPath().empty());
  }
  // Nothing to hand over: no message of the command's own, no file.
  m_messages.m_entries.clear();
  tagPLAYER_INFO info;
  info.path = ZV_PLAYER_STUB;
  CPlayerHandOver handOver;
  EXPECT_FALSE(handOver.Run(info, [](const std::string&) { return FALSE; }));
  EXPECT_TRUE(m_messages.m_entries.empty());
  EXPECT_TRUE(HandOverFiles().empty());
}

TEST_F(PlayerHandOver, TheStartUpSweepTakesOnlyFilesOfEndedRuns) {
  const std::string dead = m_folder + "/PLYdeadbeef000001.Y3D";
  const std::string deadDxf = m_folder + "/PLYdeadbeef000002.dxf";
  const std::string other = m_folder + "/ZELdeadbeef000003.tmp";
  for (const std::string& p : {dead, deadDxf, other}) std::ofstream(p) << "x";
  CPlayerHandOver handOver;
  tagPLAYER_INFO info;
  info.path = ZV_PLAYER_STUB;
  ASSERT_TRUE(handOver.Run(info, WriteHello));
  WaitForRecord();
  EXPECT_EQ(CPlayerHandOver::SweepStale(), 2);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(deadDxf));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(handOver.GetPath()));
}

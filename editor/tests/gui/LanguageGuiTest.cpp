// The editor started in a language whose letters are not all ASCII (the
// pack named by ZV_LANG; CTest runs this program once per language): the
// screens' captions show the pack's letters in either drawing engine, read
// back from the X server, and every text of the pack has its glyphs in the
// fonts the toolkit finds on the system (no empty boxes in menus, dialogs,
// the status bar).

#include <gtest/gtest.h>

#include <wx/menu.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/res/ResourceIds.h"
#include "editor/wx/App.h"
#include "editor/wx/EditDialogs.h"
#include "editor/wx/MainFrame.h"
#include "editor/wx/WxSupport.h"
#include "editor/wx/ZelvaneView.h"
#include "glview/Screen.h"
#include "glview/ScreenCtrl.h"
#include "platform/StringTable.h"
#include "platform/raster/DC.h"
#include "platform/raster/GlyphFont.h"

#include "GuiTestSupport.h"

wxIMPLEMENT_APP_NO_MAIN(CZelvaneApp);


using namespace guitest;

namespace {

class LanguageGui : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    MakeHome();
    StartEditor(std::string(std::getenv("ZV_TESTDATA")) + "/stl/Wuson.stl");
  }
  static void TearDownTestSuite() { StopEditor(); }
};

std::string Language() {
  const char* lang = std::getenv("ZV_LANG");
  return lang != nullptr ? lang : "";
}

// The pixels of a text as an engine sets them: where a glyph's coverage
// reaches half (the OpenGL engine's bitmaps; the software engine blends,
// and reaches half the text's colour there).
std::vector<wxPoint> TextPixels(const CGlyphFont& font, const std::string& text) {
  std::vector<wxPoint> pixels;
  int pen = 0;
  for (size_t pos = 0; pos < text.size();) {
    const tagRASTER_GLYPH* g = font.FindGlyph(RasterDecodeUtf8(text, pos));
    if (g == nullptr) continue;
    const BYTE* mask = font.GetMask(*g);
    for (int y = 0; y < g->height; ++y)
      for (int x = 0; x < g->width; ++x)
        if (mask[y * g->width + x] >= 128) pixels.emplace_back(pen + g->left + x, font.GetAscent() + g->top + y);
    pen += g->advance;
  }
  return pixels;
}

// How well the dark pixels of `shot` where a caption's letters stand (its
// cell's top left at `origin`, view coordinates) match the text's own
// pixels: the best share, over a pixel or two of offset, of the pixels in
// either that are in both.
double CaptionMatch(const wxImage& shot, const wxPoint& origin, const CGlyphFont& font, const std::string& text,
                    const wxColour& background) {
  auto dark = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= shot.GetWidth() || y >= shot.GetHeight()) return false;
    return shot.GetRed(x, y) * 2 < background.Red() && shot.GetGreen(x, y) * 2 < background.Green();
  };
  const std::vector<wxPoint> expected = TextPixels(font, text);
  if (expected.empty()) return 0;
  // Within the letters' bounds only: the splitter's line runs along the
  // top of the lower screens' cells.
  wxRect letters(expected.front(), expected.front());
  for (const wxPoint& p : expected) letters.Union(wxRect(p, p));
  double best = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      int both = 0, shown = 0;
      for (const wxPoint& p : expected) both += dark(origin.x + dx + p.x, origin.y + dy + p.y) ? 1 : 0;
      for (int y = letters.GetTop(); y <= letters.GetBottom(); ++y)
        for (int x = letters.GetLeft(); x <= letters.GetRight(); ++x)
          shown += dark(origin.x + dx + x, origin.y + dy + y) ? 1 : 0;
      const int either = static_cast<int>(expected.size()) + shown - both;
      if (either > 0) best = std::max(best, static_cast<double>(both) / either);
    }
  return best;
}

// Whether the font draws `c` with a glyph of its own, not the default
// character that stands in for letters it lacks.
bool HasOwnGlyph(const CGlyphFont& font, char32_t c) {
  return c == U'?' || c == U' ' || font.FindGlyph(c) != font.FindGlyph(U'\uFFFF');
}

}  // namespace

// Each screen's caption, with the screen made active by a click of the
// mouse, is the pack's word in its letters, in the software engine and in
// the OpenGL engine alike.
TEST_F(LanguageGui, CaptionsShowThePacksLettersInEitherEngine) {
  ASSERT_EQ(LoadString(IDS_LANGUAGE_CODE), Language());
  CGLViewMultiScreenCtrl* screens = View()->GetScreenCtrl();
  ASSERT_EQ(screens->GetLayout(), GLVL_QUAD);
  const UINT titles[4] = {IDS_SCREEN_PERSPECTIVE, IDS_SCREEN_TOP, IDS_SCREEN_FRONT, IDS_SCREEN_SIDE};

  // The side screen made active by a click into it.
  const RECT32* side = screens->GetScreen(CGLViewMultiScreenCtrl::kSide)->GetViewportRect();
  const wxPoint inSide = View()->GetScreenPosition() + wxPoint((side->left + side->right) / 2, (side->top + side->bottom) / 2);
  Sim().MouseMove(inSide);
  ASSERT_TRUE(PumpUntil([&] { return wxGetMousePosition() == inSide; }, 5));
  Sim().MouseClick();
  ASSERT_TRUE(PumpUntil([&] { return screens->GetActiveScreen() == screens->GetScreen(CGLViewMultiScreenCtrl::kSide); }));

  for (int engine : {GLVE_SOFTWARE, GLVE_OPENGL}) {
    SCOPED_TRACE(EngineName(engine));
    const int frames = View()->GetPresentedFrames();
    SwitchEngine(engine);
    ASSERT_TRUE(PumpUntil([&] {
      return View()->GetDevice()->GetDrawEngineType() == engine && View()->GetPresentedFrames() > frames;
    }));
    Pump(0.3);
    tagGLVIEW_VIEW_PARAM params;
    screens->GetViewParams(params);
    ASSERT_NE(params.titleFont.font, nullptr);
    const CGlyphFont& font = *params.titleFont.font->GetGlyphs();
    const wxImage shot = Screenshot(View());
    shot.SaveFile(ShotPath("captions-" + Language() + "-" + EngineName(engine) + ".png"), wxBITMAP_TYPE_PNG);
    for (int i = 0; i < 4; ++i) {
      const std::string title = LoadString(titles[i]);
      SCOPED_TRACE(title);
      tagGLVIEW_SCREEN_PARAM drawn;
      screens->GetScreen(i)->GetDrawParams(drawn);
      EXPECT_EQ(std::string(drawn.title), title);
      for (size_t pos = 0; pos < title.size();) {
        const char32_t c = RasterDecodeUtf8(title, pos);
        EXPECT_TRUE(HasOwnGlyph(font, c)) << "U+" << std::hex << static_cast<uint32_t>(c);
      }
      const std::string text = " " + title + " ";
      const RECT32* vp = screens->GetScreen(i)->GetViewportRect();
      const bool active = screens->GetScreen(i)->IsActive() != FALSE;
      const COLORREF back = static_cast<COLORREF>(active ? params.activeTitle.background : params.inactiveTitle.background);
      EXPECT_EQ(i == CGLViewMultiScreenCtrl::kSide, active);
      EXPECT_GT(CaptionMatch(shot, wxPoint(vp->left, vp->top), font, text, wxColour(GetRValue(back), GetGValue(back), GetBValue(back))), 0.9);
    }
  }
}

// Every text of the pack (the menus, the dialogs, the status bar's
// prompts, the captions) in the toolkit's font has a glyph for each of
// its letters in the fonts the system has; and the menu bar shows them.
TEST_F(LanguageGui, EveryTextOfThePackHasItsGlyphsInTheToolkitsFont) {
  ASSERT_EQ(LoadString(IDS_LANGUAGE_CODE), Language());
  CMainFrame* frame = App().GetMainFrame();
  int checked = 0;
  for (const StringEntry& e : GetBuiltInStrings()) {
    const std::string text = LoadString(e.id);
    if (text.empty()) continue;
    // The toolkit's text layout for the window, in its own font, and what
    // it found no glyph for.
    PangoLayout* layout = gtk_widget_create_pango_layout(frame->GetHandle(), text.c_str());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0) << e.id << ": " << text;
    g_object_unref(layout);
    ++checked;
  }
  EXPECT_GT(checked, 300);

  // The first menu opened with a click on its title, as it shows.
  static bool open = false;
  frame->Bind(wxEVT_MENU_OPEN, [](wxMenuEvent& e) {
    open = true;
    e.Skip();
  });
  frame->Bind(wxEVT_MENU_CLOSE, [](wxMenuEvent& e) {
    open = false;
    e.Skip();
  });
  wxMenuBar* bar = frame->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  const wxPoint title = bar->GetScreenPosition() + wxPoint(20, bar->GetSize().y / 2);
  Sim().MouseMove(title);
  ASSERT_TRUE(PumpUntil([&] { return wxGetMousePosition() == title; }, 5));
  Sim().MouseClick();
  EXPECT_TRUE(PumpUntil([&] { return open; }, 10));
  Pump(0.3);
  ScreenshotOf(frame->GetScreenRect()).SaveFile(ShotPath("menu-" + Language() + ".png"), wxBITMAP_TYPE_PNG);
  Sim().Char(WXK_ESCAPE);
  EXPECT_TRUE(PumpUntil([&] { return !open; }, 10));

  // A dialog in the pack's words, as it shows.
  bool shown = false;
  WhenShown<CReducePolygonDlg>([&](CReducePolygonDlg& dialog) {
    Screenshot(&dialog).SaveFile(ShotPath("dialog-" + Language() + ".png"), wxBITMAP_TYPE_PNG);
    shown = true;
    dialog.EndModal(wxID_CANCEL);
  });
  SendCommand(ID_EDIT_REDUCE_POLYGONS);
  EXPECT_TRUE(shown);
}

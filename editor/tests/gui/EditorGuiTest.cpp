// The editor as a person meets it: the real application with its main
// window under the X server of the tests, an STL file given on its command
// line, the screen read back and its pixels checked, commands and keys
// sent through the real event handlers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <wx/evtloop.h>
#include <wx/uiaction.h>
#include <wx/html/helpfrm.h>
#include <wx/image.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "document/ZelvaneDoc.h"
#include "editor/res/LanguagePack.h"
#include "editor/res/ResourceIds.h"
#include "editor/wx/App.h"
#include "editor/wx/DocAdapter.h"
#include "editor/wx/MainFrame.h"
#include "editor/wx/ObjListDlg.h"
#include "editor/wx/PrefDialogs.h"
#include "editor/wx/PrintPreview.h"
#include "editor/wx/ProgressUI.h"
#include "base/Progress.h"
#include "editor/wx/ShapeInfoBar.h"
#include "editor/core/ViewStatSaver.h"
#include "editor/wx/CoordBar.h"
#include <wx/display.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include "editor/wx/Splash.h"
#include "editor/wx/WxSupport.h"
#include "editor/wx/ZelvaneView.h"
#include "glview/ScreenCtrl.h"
#include "glview/Screen.h"
#include "mesh/3DObject.h"
#include "mesh/testsupport/SampleMeshes.h"
#include "platform/Messages.h"
#include "platform/Profile.h"

#include "GuiTestSupport.h"

// Drives the real editor application end to end under gtest: the suite starts it once with an STL
// file from the test data and every test then reads or changes that single running instance, so
// state left by one test (drawing engine, selection, layout, loaded document) is what the next one
// sees. Tests send menu commands and events through the application's own handlers, queue
// callbacks with CallAfter to act inside modal dialogs, and pump the event loop until the view
// reports a new frame. Screenshots are taken, saved as PNG files for inspection and judged by
// pixel counts. The helpers above the tests measure those screenshots and pick the drawing engine
// through the options dialog.
wxIMPLEMENT_APP_NO_MAIN(CZelvaneApp);

namespace fs = std::filesystem;
using namespace guitest;

namespace {

// Full path of the STL file opened at start; set once in SetUpTestSuite and reused by later tests.
std::string g_stl;

// Counts distinct RGB colours on a grid of every second pixel in each direction, so a quarter of
// the pixels are sampled; each colour is packed into a 24-bit key, for example (255, 128, 0)
// becomes 0xFF8000. Tests use it to tell a drawn picture from a nearly uniform one.
int DistinctColours(const wxImage& image) {
  std::set<uint32_t> colours;
  for (int y = 0; y < image.GetHeight(); y += 2)
    for (int x = 0; x < image.GetWidth(); x += 2)
      colours.insert((uint32_t(image.GetRed(x, y)) << 16) | (uint32_t(image.GetGreen(x, y)) << 8) | image.GetBlue(x, y));
  return static_cast<int>(colours.size());
}

// The share of the view's pixels that the screen shows as the view's
// picture has them.
double ShownAsPicture() {
  // The screenshot and the view's own picture must agree in size; otherwise, or when no picture is
  // available, the share is 0 and the caller's threshold fails.
  const wxImage shot = Screenshot(View());
  wxImage picture;
  if (!View()->GetPicture(picture) || picture.GetSize() != shot.GetSize()) return 0;
  int64_t same = 0;
  for (int y = 0; y < shot.GetHeight(); ++y)
    for (int x = 0; x < shot.GetWidth(); ++x)
      same += shot.GetRed(x, y) == picture.GetRed(x, y) && shot.GetGreen(x, y) == picture.GetGreen(x, y) &&
              shot.GetBlue(x, y) == picture.GetBlue(x, y);
  // Example: in a 400 x 300 view, the 0.99 bar the tests use needs more than 118800 of the 120000
  // pixels to match exactly.
  return static_cast<double>(same) / (static_cast<double>(shot.GetWidth()) * shot.GetHeight());
}

// Compares only the RGB bytes, three per pixel; the size check comes first so the byte comparison
// never reads past the end of the second image.
bool SamePicture(const wxImage& a, const wxImage& b) {
  return a.GetSize() == b.GetSize() &&
         std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

// Picks the drawing method in View > Options as a person does and presses
// OK; returns the methods the dialog offered.
std::vector<wxString> ChooseDrawingMethod(const wxString& method) {
  std::vector<wxString> offered;
  // Queued before the command, because the command shows the dialog and waits on it; the callback
  // then runs from that dialog's event loop and can find it among the top-level windows, so
  // offered is filled by the time the command returns.
  App().CallAfter([&] {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<CViewOptionDlg*>(w);
      if (dialog == nullptr || !dialog->IsShown()) continue;
      wxChoice* list = dialog->GetMethodList();
      for (unsigned i = 0; i < list->GetCount(); ++i) offered.push_back(list->GetString(i));
      list->SetStringSelection(method);
      // Setting the selection raises no event on its own, so the choice event is sent by hand to
      // let the dialog react as it does to a person's pick.
      wxCommandEvent choice(wxEVT_CHOICE, IDC_OPT_METHOD);
      choice.SetEventObject(list);
      list->GetEventHandler()->ProcessEvent(choice);
      wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
      ok.SetEventObject(dialog);
      dialog->GetEventHandler()->ProcessEvent(ok);
    }
  });
  SendCommand(ID_VIEW_OPTIONS);
  return offered;
}

// Sums the facet counts of every object in the model; used to compare a model before saving and
// after reopening.
int CountFacets() {
  int n = 0;
  for (const C3DObject* obj : Doc()->GetModel()->GetObjList()) n += obj->m_pFacets->GetSize();
  return n;
}

class EditorGui : public ::testing::Test {
 public:
  // Needs the ZV_TESTDATA environment variable to be set; the editor is started once here and
  // shared by every test in the suite.
  static void SetUpTestSuite() {
    MakeHome();
    g_stl = std::string(std::getenv("ZV_TESTDATA")) + "/stl/Wuson.stl";
    // The file given on the command line is open and drawn.
    StartEditor(g_stl);
  }
  // Stops the editor only after all tests have run, so each test must leave the application in a
  // usable state.
  static void TearDownTestSuite() { StopEditor(); }
};

}  // namespace

TEST_F(EditorGui, StartsWithTheFileOfTheCommandLineAndShowsItInEveryViewport) {
  EXPECT_EQ(CSplashWnd::Current(), nullptr);  // a start with a file shows no splash
  EXPECT_EQ(Doc()->GetModel()->GetObjCount(), 1);
  CMainFrame* frame = App().GetMainFrame();
  ASSERT_TRUE(frame->IsShown());
  ASSERT_GT(View()->GetPresentedFrames(), 0);

  // The "GL" preference's default: OpenGL, once the window's context is
  // there.
  EXPECT_TRUE(View()->IsOpenGLReady());
  EXPECT_EQ(View()->GetDevice()->GetDrawEngineType(), GLVE_OPENGL);
  EXPECT_NE(View()->GetOverlayFont(), nullptr);

  // The frame's screenshot is saved first so a failure below can be inspected.
  const wxImage shot = Screenshot(frame);
  ASSERT_TRUE(shot.SaveFile(ShotPath("main-window.png"), wxBITMAP_TYPE_PNG));
  EXPECT_GT(DistinctColours(shot), 40) << "the window looks blank";
  // Each of the four viewports shows the model's wire frame.
  const wxPoint offset = View()->GetScreenPosition() - frame->GetScreenPosition();
  for (int i = 0; i < 4; ++i) {
    wxRect r = ScreenRect(i);
    r.Offset(offset);
    EXPECT_GT(DarkPixels(shot, r), 500) << "viewport " << i;
  }
  // The shape information bar shows the cursor in millimetres.
  EXPECT_FALSE(frame->GetShapeInfoBar()->GetField(IDC_INFO_CURSOR).empty());
  EXPECT_EQ(frame->GetShapeInfoBar()->GetField(IDC_UNIT), "mm");
}

TEST_F(EditorGui, DrawsWithEitherEngineInOneAndFourViewportsAndSwitchesAtRunTime) {
  CGLViewMultiScreenCtrl* screens = View()->GetScreenCtrl();
  const tagGLVIEW_FONT_INFO* font = View()->GetOverlayFont();
  // Software first and OpenGL last, so the editor ends on OpenGL, the engine later tests expect.
  for (int engine : {GLVE_SOFTWARE, GLVE_OPENGL}) {
    SCOPED_TRACE(EngineName(engine));
    const std::vector<wxString> offered = ChooseDrawingMethod(engine == GLVE_OPENGL ? "OpenGL" : "Software");
    // Only two methods are offered, in this order, whichever engine is current.
    EXPECT_EQ(offered, (std::vector<wxString>{"Software", "OpenGL"}));
    ASSERT_TRUE(WaitForNewFrame());
    EXPECT_EQ(View()->GetDevice()->GetDrawEngineType(), engine);
    // The choice also reaches the application's stored preference, not only the device.
    EXPECT_EQ(App().GetPreference().drawingMethod, engine);
    // The overlay font is the device's across engine changes.
    EXPECT_EQ(View()->GetOverlayFont(), font);

    // Four viewports, each showing the model's wire frame; the screen
    // shows the view's picture.
    const wxImage four = Screenshot(View());
    four.SaveFile(ShotPath(std::string("four-viewports-") + EngineName(engine) + ".png"), wxBITMAP_TYPE_PNG);
    for (int i = 0; i < 4; ++i) EXPECT_GT(DarkPixels(four, ScreenRect(i)), 500) << "viewport " << i;
    EXPECT_GT(ShownAsPicture(), 0.99);

    // One viewport, wire frame and shaded.
    SendCommand(ID_VIEW_PERSPECTIVE);
    ASSERT_TRUE(WaitForNewFrame());
    EXPECT_EQ(screens->GetLayout(), 0);
    int visible = 0;
    for (int i = 0; i < 4; ++i) visible += screens->GetScreen(i)->IsVisible() ? 1 : 0;
    EXPECT_EQ(visible, 1);
    const wxImage one = Screenshot(View());
    one.SaveFile(ShotPath(std::string("one-viewport-") + EngineName(engine) + ".png"), wxBITMAP_TYPE_PNG);
    // One viewport covers more area than a quarter of the view, hence the higher dark-pixel bar
    // than with four.
    EXPECT_GT(DarkPixels(one, ScreenRect(0)), 1000);
    EXPECT_GT(ShownAsPicture(), 0.99);
    SendCommand(ID_VIEW_RENDERING);
    ASSERT_TRUE(WaitForNewFrame());
    const wxImage shaded = Screenshot(View());
    shaded.SaveFile(ShotPath(std::string("one-viewport-shaded-") + EngineName(engine) + ".png"), wxBITMAP_TYPE_PNG);
    // Shading yields many tones where the wire frame yields few, so a colour count tells the two
    // apart.
    EXPECT_GT(DistinctColours(shaded), 40);
    // Wire frame is set back before the quad layout returns, so the next engine starts from the
    // same state as this one.
    SendCommand(ID_VIEW_WIRE_FRAME);
    SendCommand(ID_VIEW_SHARED);
    ASSERT_TRUE(WaitForNewFrame());
    EXPECT_EQ(screens->GetLayout(), GLVL_QUAD);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(screens->GetScreen(i)->IsVisible());
  }
}

TEST_F(EditorGui, TheCursorFollowsThePointerAndLeavesNoTraceInEitherEngine) {
  CMainFrame* frame = App().GetMainFrame();
  wxUIActionSimulator pointer;
  for (int engine : {GLVE_SOFTWARE, GLVE_OPENGL}) {
    SCOPED_TRACE(EngineName(engine));
    // The loop ends on OpenGL, so later tests run with that engine as before.
    ChooseDrawingMethod(engine == GLVE_OPENGL ? "OpenGL" : "Software");
    ASSERT_TRUE(WaitForNewFrame());
    ASSERT_EQ(View()->GetDevice()->GetDrawEngineType(), engine);
    wxImage before;
    ASSERT_TRUE(View()->GetPicture(before));
    // The cursor field before any move; the test later expects it to return to exactly this text.
    const std::string position = Std(frame->GetShapeInfoBar()->GetField(IDC_INFO_CURSOR));

    // Over the top view, away from the cursor's anchor: the cross moves
    // there on the window's picture, and the screen shows it.
    const wxRect top = ScreenRect(CGLViewMultiScreenCtrl::kTop);
    // A point a quarter of the way into the top viewport, chosen to be away from where the cross
    // rests.
    pointer.MouseMove(View()->ClientToScreen(top.GetPosition() + wxPoint(top.GetWidth() / 4, top.GetHeight() / 4)));
    wxImage moved;
    // Waits up to 10 seconds for the view's picture to differ from the one taken before the move.
    ASSERT_TRUE(PumpUntil([&] { return View()->GetPicture(moved) && !SamePicture(moved, before); }, 10))
        << "the cross did not follow the pointer";
    // Lets the screen catch up with the changed picture before the screenshot and the comparison
    // below.
    Pump(0.3);
    Screenshot(View()).SaveFile(ShotPath(std::string("cursor-moved-") + EngineName(engine) + ".png"), wxBITMAP_TYPE_PNG);
    EXPECT_NE(Std(frame->GetShapeInfoBar()->GetField(IDC_INFO_CURSOR)), position);
    EXPECT_GT(ShownAsPicture(), 0.99);

    // Out of the view: the cross goes back to its anchor and the picture
    // is exactly as it was.
    pointer.MouseMove(frame->GetStatusBar()->GetScreenRect().GetPosition() + wxPoint(40, 5));
    wxImage back;
    // The picture must match the one taken before, byte for byte, so no part of the cross remains.
    EXPECT_TRUE(PumpUntil([&] { return View()->GetPicture(back) && SamePicture(back, before); }, 10))
        << "the cross left a trace";
    EXPECT_EQ(Std(frame->GetShapeInfoBar()->GetField(IDC_INFO_CURSOR)), position);
  }
}

TEST_F(EditorGui, HintsKeepTheDisplayBuffersInStepWithTheModel) {
  // Starts from an idle view, so that IsDirty below reflects only the hints this test sends.
  ASSERT_TRUE(PumpUntil([] { return !View()->IsDirty() && !View()->IsDrawing(); }));
  IGLViewVertexBufferCtrl* buffers = View()->GetDevice()->GetVertexBufferCtrl();
  C3DObjManager* model = Doc()->GetModel();
  C3DObject* scan = model->GetObjAt(0);
  // Buffer count before the new object; every check below is relative to it.
  const int before = buffers->GetCount();
  C3DObject* added = C3DObject::Create(Doc()->GetPreferences());
  AddTriangleAndQuadMesh(*added);
  // The new object is selected and the scan unselected, which decides the buffer order checked
  // later.
  added->SetSelected(TRUE);
  scan->SetSelected(FALSE);
  model->AddObj(added);

  // A draft only makes the new object's buffer: no further hints, no frame.
  Doc()->UpdateAllViews(nullptr, HINT_OBJ_ADDED | HINT_DRAFT);
  // The draft hint makes the buffer for the added object but leaves the view clean.
  EXPECT_EQ(buffers->GetCount(), before + 1);
  ASSERT_NE(added->GetRenderBuffer(), nullptr);
  EXPECT_FALSE(View()->IsDirty());
  // The same hint without the draft flag makes no second buffer but does mark the view for
  // drawing.
  Doc()->UpdateAllViews(nullptr, HINT_OBJ_ADDED);
  EXPECT_EQ(buffers->GetCount(), before + 1);
  EXPECT_TRUE(View()->IsDirty());
  ASSERT_TRUE(WaitForNewFrame());

  // A change that names no objects rebuilds no buffer, and draws again.
  IGLViewVertexBuffer* kept = added->GetRenderBuffer();
  Doc()->UpdateAllViews(nullptr, HINT_OBJ_CHANGED);
  // The same buffer object is kept, so no rebuild took place.
  EXPECT_EQ(added->GetRenderBuffer(), kept);
  EXPECT_TRUE(View()->IsDirty());

  // Rebuilt, the opaque buffer of the selected object comes before the
  // see-through one of the unselected scan.
  Doc()->UpdateAllViews(nullptr, HINT_MODEL_CHANGED);
  ASSERT_EQ(buffers->GetCount(), before + 1);
  // After the rebuild the selected object's buffer is first and the unselected scan's second.
  EXPECT_EQ(buffers->Begin()[0], added->GetRenderBuffer());
  EXPECT_EQ(buffers->Begin()[1], scan->GetRenderBuffer());
  ASSERT_TRUE(WaitForNewFrame());

  // Removed again: its buffer goes with it.
  model->RemoveObjAt(model->GetObjIndex(added));
  Doc()->UpdateAllViews(nullptr, HINT_OBJ_REMOVED);
  EXPECT_EQ(buffers->GetCount(), before);
  C3DObject::Delete(added);
  // The scan is selected again and the model rebuilt so later tests find the scan in its starting
  // state.
  scan->SetSelected(TRUE);
  Doc()->UpdateAllViews(nullptr, HINT_MODEL_CHANGED);
  ASSERT_TRUE(WaitForNewFrame());
}

TEST_F(EditorGui, SavesAsNativeFileAndReopensWithTheSameCounts) {
  const int objects = Doc()->GetModel()->GetObjCount();
  const int facets = CountFacets();
  // g_home is the home directory made for the tests, so the saved file stays inside it.
  const std::string path = g_home + "/saved.zvx";
  CZelvaneWxDoc* doc = App().GetWxDoc();
  ASSERT_TRUE(doc->OnSaveDocument(Wx(path)));
  // A successful save clears the document's modified flag.
  EXPECT_FALSE(Doc()->IsModified());
  // Reopening replaces the model with the one read from the saved file, so the counts below
  // compare the file's contents with the original.
  ASSERT_TRUE(App().OpenDocumentFile(path));
  ASSERT_TRUE(WaitForNewFrame());
  EXPECT_EQ(Doc()->GetModel()->GetObjCount(), objects);
  EXPECT_EQ(CountFacets(), facets);
  EXPECT_EQ(Std(doc->GetFilename()), path);
  // The object list shows the file's name and the object.
  CObjListDlg* list = App().GetMainFrame()->GetObjList();
  // The list's root shows the file name without its extension: saved.zvx shows as saved.
  EXPECT_EQ(list->GetModel().Root()->text, "saved");
  EXPECT_EQ(list->GetModel().DisplayOrder().size(), 1u);
}

TEST_F(EditorGui, DeleteWhileALabelIsEditedStaysInTheLabel) {
  CObjListDlg* list = App().GetMainFrame()->GetObjList();
  list->Show();
  Pump(0.3);
  CObjTreeCtrl* tree = list->GetTree();
  CObjListItem* item = list->GetModel().DisplayOrder().front();
  // A char-hook event for the Delete key, as the list dialog receives it before its controls do.
  wxKeyEvent del(wxEVT_CHAR_HOOK);
  del.m_keyCode = WXK_DELETE;
  // Not editing: the key goes on to the main window as Erase.
  EXPECT_EQ(list->ForwardedCommand(del), ID_EDIT_CLEAR);
  tree->EditLabel(tree->IdOf(item));
  Pump(0.3);
  ASSERT_TRUE(tree->IsEditingLabel());
  del.SetEventObject(list);
  list->GetEventHandler()->ProcessEvent(del);
  // While a label is being edited the key maps to no command, so no object is erased and the count
  // stays 1.
  EXPECT_EQ(list->ForwardedCommand(del), 0u);
  Pump(0.3);
  EXPECT_EQ(Doc()->GetModel()->GetObjCount(), 1);
  // Passing true discards the edit, so the object's name stays as it was.
  tree->EndEditLabel(tree->IdOf(item), true);
  Pump(0.3);
  // Hidden again so the next test starts with the list in its original state.
  list->Hide();
}

TEST_F(EditorGui, ObjectListClicksHideAndRenameUnderUndo) {
  CObjListDlg* list = App().GetMainFrame()->GetObjList();
  CObjTreeCtrl* tree = list->GetTree();
  C3DObject* obj = Doc()->GetModel()->GetObjAt(0);
  ASSERT_TRUE(obj->m_name.shown);
  // Clicking the item's image toggles whether the object is shown; two clicks leave it shown
  // again.
  tree->ClickItemImage(tree->IdOf(list->GetModel().DisplayOrder().front()));
  Pump(0.3);
  EXPECT_FALSE(obj->m_name.shown);
  tree->ClickItemImage(tree->IdOf(list->GetModel().DisplayOrder().front()));
  EXPECT_TRUE(obj->m_name.shown);

  const std::string old = obj->m_name.name;
  const int cells = Doc()->GetUndoMgr().GetCount();
  // An end-of-edit event carrying the new label, sent straight to the tree's handler as if the
  // edit had finished.
  wxTreeEvent end(wxEVT_TREE_END_LABEL_EDIT, tree, tree->IdOf(list->GetModel().DisplayOrder().front()));
  end.SetLabel("renamed");
  tree->GetEventHandler()->ProcessEvent(end);
  EXPECT_EQ(obj->m_name.name, "renamed");
  // The rename adds exactly one undo cell, and undo restores the old name.
  EXPECT_EQ(Doc()->GetUndoMgr().GetCount(), cells + 1);
  SendCommand(ID_EDIT_UNDO);
  EXPECT_EQ(obj->m_name.name, old);
}

TEST_F(EditorGui, PreferenceDialogValuesComeBackThroughTheSettings) {
  CPrefDlg dialog(App().GetMainFrame());
  // Starting values: the undo limit of 5 is what the field shows again after the refused entry.
  dialog.unit = 1;
  dialog.maxUndoCount = 5;
  int refused = 0;
  CRecordingMessageSink sink;
  // Messages shown to the user are recorded in the sink instead; the old sink is put back after
  // the dialog closes.
  IMessageSink* old = SetMessageSink(&sink);
  dialog.CallAfter([&] {
    // A limit out of range is refused and the old one comes back.
    dialog.GetUndoField()->SetValue("32768");
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(&dialog);
    dialog.GetEventHandler()->ProcessEvent(ok);
    // The count is taken right after the refused OK, when the dialog is still open, to show the
    // refusal produced exactly one message.
    refused = static_cast<int>(sink.m_entries.size());
    EXPECT_EQ(dialog.GetUndoField()->GetValue(), "5");
    // Selecting list index 1 ends with unit 0 in the dialog, so list position and unit value
    // differ.
    dialog.GetUnitList()->SetSelection(1);
    wxCommandEvent choice(wxEVT_CHOICE, IDC_PREF_UNIT);
    choice.SetInt(1);
    choice.SetEventObject(dialog.GetUnitList());
    dialog.GetUnitList()->GetEventHandler()->ProcessEvent(choice);
    dialog.GetUndoField()->SetValue("12");
    // The second OK with the valid limit 12 closes the dialog with wxID_OK.
    dialog.GetEventHandler()->ProcessEvent(ok);
  });
  ASSERT_EQ(dialog.ShowModal(), wxID_OK);
  SetMessageSink(old);
  EXPECT_EQ(refused, 1);
  ASSERT_EQ(sink.m_entries.size(), 1u);
  EXPECT_EQ(sink.m_entries[0].text, "Please enter an integer between 1 and 32767.");
  EXPECT_EQ(dialog.unit, 0);
  EXPECT_EQ(dialog.maxUndoCount, 12);

  // The dialog's values are saved to a memory profile and read back, checking they survive the
  // settings round trip.
  tagPREFERENCE prefs;
  prefs.unit = dialog.unit;
  prefs.maxUndoCount = dialog.maxUndoCount;
  CMemoryProfileStore store;
  prefs.Save(store);
  tagPREFERENCE loaded;
  loaded.Load(store);
  EXPECT_EQ(loaded.unit, 0);
  EXPECT_EQ(loaded.maxUndoCount, 12);
}

// The colour buttons of View > Options show their colours.
TEST_F(EditorGui, ColourButtonsShowTheirColours) {
  CViewOptionDlg dialog(App().GetMainFrame());
  dialog.foreColor = 0x0000FF;   // red
  dialog.faceColor = 0x00C000;   // green
  dialog.backColor = 0xFF0000;   // blue
  dialog.backColor1 = 0x00FFFF;  // yellow
  struct Shown {
    int id;
    wxColour colour;
    int pixels = 0;
    wxRect rect;
  };
  // The expected screen colours for the values above: a COLORREF holds blue, green and red from
  // high byte to low, so 0x0000FF is red.
  std::vector<Shown> shown = {{IDC_OPT_WIRE_COLOR, wxColour(255, 0, 0)},
                              {IDC_OPT_FACE_COLOR, wxColour(0, 192, 0)},
                              {IDC_OPT_BACK_TOP, wxColour(0, 0, 255)},
                              {IDC_OPT_BACK_BOTTOM, wxColour(255, 255, 0)}};
  int changedPixels = 0;
  wxImage shot;
  ASSERT_EQ(RunModal(dialog,
                     [&] {
                       // Lets the dialog draw before the screenshot.
                       Pump(0.3);
                       shot = Screenshot(&dialog);
                       const wxPoint origin = dialog.GetScreenPosition();
                       for (Shown& s : shown) {
                         CColorButton* b = dialog.GetButton(s.id);
                         s.rect = wxRect(b->GetScreenPosition() - origin, b->GetSize());
                         // Counts pixels inside the button's rectangle that match the expected
                         // colour exactly.
                         s.pixels = CountPixels(shot, s.rect, [&](int r, int g, int bl) {
                           return r == s.colour.Red() && g == s.colour.Green() && bl == s.colour.Blue();
                         });
                       }
                       // A colour set by the owner shows at the next refresh.
                       CColorButton* b = dialog.GetButton(IDC_OPT_WIRE_COLOR);
                       // In COLORREF layout 0x808000 is blue 128, green 128, red 0, so the screen
                       // pixel is (0, 128, 128).
                       b->color = 0x808000;
                       b->Refresh();
                       changedPixels = CountPixels(Screenshot(b), wxRect(b->GetSize()),
                                                   [](int r, int g, int bl) { return r == 0 && g == 128 && bl == 128; });
                     }),
            wxID_CANCEL);
  shot.SaveFile(Wx(ShotPath("view-options-colours.png")), wxBITMAP_TYPE_PNG);
  // The swatch (44 x 14, outlined) in the colour; black before.
  for (const Shown& s : shown) EXPECT_GT(s.pixels, 400) << s.id;
  EXPECT_GT(changedPixels, 400);
}

TEST_F(EditorGui, OptionsDialogValuesComeBackThroughTheSettings) {
  CViewOptionDlg dialog(App().GetMainFrame());
  // Direct3D unavailable leaves only the software and OpenGL methods to offer.
  dialog.openGLAvailable = TRUE;
  dialog.direct3DAvailable = FALSE;
  dialog.drawingMethod = 1;
  dialog.foreColor = 0x000000;
  dialog.faceColor = 0xFF8000;
  dialog.backColor = 0x102030;
  dialog.backColor1 = 0xF0F0F0;
  COLORREF custom[16];
  // Sixteen custom greys, 0x010101 times the index: index 3 is 0x030303, so each entry differs and
  // a swap would show.
  for (int i = 0; i < 16; ++i) custom[i] = 0x010101u * static_cast<COLORREF>(i);
  dialog.SetCustomColors(custom);
  std::vector<wxString> offered;
  dialog.CallAfter([&] {
    for (unsigned i = 0; i < dialog.GetMethodList()->GetCount(); ++i) offered.push_back(dialog.GetMethodList()->GetString(i));
    dialog.GetMethodList()->SetSelection(0);
    wxCommandEvent choice(wxEVT_CHOICE, IDC_OPT_METHOD);
    choice.SetEventObject(dialog.GetMethodList());
    dialog.GetMethodList()->GetEventHandler()->ProcessEvent(choice);
    // Changing the method leaves the background colour button holding the dialog's starting value.
    EXPECT_EQ(dialog.GetButton(IDC_OPT_BACK_TOP)->color, 0x102030u);
    dialog.EndModal(wxID_OK);
  });
  ASSERT_EQ(dialog.ShowModal(), wxID_OK);
  EXPECT_EQ(offered, (std::vector<wxString>{"Software", "OpenGL"}));
  // List index 0 picked above ends as drawing method 0, replacing the starting value 1.
  EXPECT_EQ(dialog.drawingMethod, 0);

  tagPREFERENCE prefs;
  prefs.drawingMethod = dialog.drawingMethod;
  prefs.foreColor = dialog.foreColor;
  prefs.faceColor = dialog.faceColor;
  prefs.backColor = dialog.backColor;
  prefs.backColor1 = dialog.backColor1;
  // The custom colours go through the saved preference as well and must come back unchanged and in
  // order.
  dialog.GetCustomColors(prefs.customColors);
  CMemoryProfileStore store;
  prefs.Save(store);
  tagPREFERENCE loaded;
  loaded.Load(store);
  EXPECT_EQ(loaded.drawingMethod, 0);
  EXPECT_EQ(loaded.faceColor, 0xFF8000u);
  EXPECT_EQ(loaded.backColor, 0x102030u);
  EXPECT_EQ(loaded.backColor1, 0xF0F0F0u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(loaded.customColors[i], custom[i]);
}

TEST_F(EditorGui, PrintPreviewOpensWithThePage) {
  ASSERT_TRUE(ShowPrintPreview(View(), App().GetMainFrame()));
  CMyPreviewView* preview = nullptr;
  // The preview opens as a separate top-level window; the test waits until one is found shown.
  ASSERT_TRUE(PumpUntil([&] {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* p = dynamic_cast<CMyPreviewView*>(w); p && p->IsShown()) preview = p;
    return preview != nullptr;
  }));
  // A full second for the page to be drawn before the screenshot.
  Pump(1.0);
  wxImage shot = Screenshot(preview);
  shot.SaveFile(ShotPath("print-preview.png"), wxBITMAP_TYPE_PNG);
  EXPECT_GT(DistinctColours(shot), 20);
  // The page shows the four viewports with the model, drawn by the
  // software engine whatever the window draws with; the window keeps its
  // engine.
  wxWindow* page = nullptr;
  for (wxWindow* child : preview->GetChildren())
    if (dynamic_cast<wxPreviewCanvas*>(child) != nullptr) page = child;
  ASSERT_NE(page, nullptr);
  const wxImage paper = Screenshot(page);
  EXPECT_GT(DarkPixels(paper, wxRect(paper.GetSize())), 2000) << "no model on the page";
  EXPECT_GT(DistinctColours(paper), 40) << "no background gradient on the page";
  // The window's own engine stays OpenGL while the page is drawn by the software engine.
  EXPECT_EQ(View()->GetDevice()->GetDrawEngineType(), GLVE_OPENGL);
  // Closed here so later tests find no preview window.
  preview->Close(true);
  Pump(0.3);
}

// A print area whose page the memory cannot hold: the preview opens with
// an empty page, the user is told once, the editor goes on drawing, and
// the document is as it was.
TEST_F(EditorGui, APageBeyondTheMemoryIsReportedAndTheDocumentIsUntouched) {
  CRecordingMessageSink sink;
  CScopedMessageSink scope(&sink);
  const BOOL modified = Doc()->IsModified();
  const int objects = Doc()->GetModel()->GetObjCount();
  const int vertices = Doc()->GetModel()->GetObjAt(0)->m_pVertices->GetSize();
  // The current print area is kept so it can be restored after the test.
  const RECT32 area = View()->GetPrintRect();
  // Units of 1440 per inch: 1440 * 200000 is 288,000,000, still inside a 32-bit int.
  View()->SetPrintRect({0, 0, 1440 * 200000, 1440 * 100000});  // 200000 x 100000 inches
  ASSERT_TRUE(ShowPrintPreview(View(), App().GetMainFrame()));
  CMyPreviewView* preview = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* p = dynamic_cast<CMyPreviewView*>(w); p && p->IsShown()) preview = p;
    // Waits for both the preview and the message, which may come after the window appears.
    return preview != nullptr && !sink.m_entries.empty();
  }));
  Pump(0.5);
  Screenshot(preview).SaveFile(ShotPath("print-preview-no-memory.png"), wxBITMAP_TYPE_PNG);
  ASSERT_EQ(sink.m_entries.size(), 1u);
  EXPECT_EQ(sink.m_entries[0].text, "The page could not be printed for lack of memory.");
  preview->Close(true);
  Pump(0.3);
  // The original area is restored before drawing again so later tests print normally.
  View()->SetPrintRect(area);
  EXPECT_EQ(View()->GetDevice()->GetDrawEngineType(), GLVE_OPENGL);
  View()->Redraw();
  EXPECT_TRUE(WaitForNewFrame());
  EXPECT_EQ(Doc()->IsModified(), modified);
  EXPECT_EQ(Doc()->GetModel()->GetObjCount(), objects);
  EXPECT_EQ(Doc()->GetModel()->GetObjAt(0)->m_pVertices->GetSize(), vertices);
  // Still one message after closing and redrawing: the failure is reported only once.
  EXPECT_EQ(sink.m_entries.size(), 1u);
}

TEST_F(EditorGui, AboutBoxShowsTheVersionAndTheKitsNotice) {
  // Pelorix lies beside the executable: the About box carries its notice.
  ASSERT_NE(App().GetPelorix(), nullptr);
  wxString version, notice;
  // Queued before the command that shows the About box modally; the callback reads its labels and
  // closes it with OK.
  App().CallAfter([&] {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* about = dynamic_cast<CAboutDlg*>(w);
      if (about == nullptr) continue;
      if (auto* v = about->FindWindow(IDC_ABOUT_VERSION)) version = v->GetLabel();
      if (auto* n = about->FindWindow(IDC_ABOUT_KIT_NOTICE)) notice = n->GetLabel();
      about->EndModal(wxID_OK);
    }
  });
  SendCommand(ID_APP_ABOUT);
  // The version label must begin with the product name and Ver.; the label is printed on failure.
  EXPECT_TRUE(version.StartsWith("Zelvane Ver. ")) << version;
  EXPECT_FALSE(notice.empty());
}

TEST_F(EditorGui, HelpOpensTheBookNamedLikeTheExecutable) {
  // The help command opens an HTML help frame; the test waits up to 10 seconds for it.
  SendCommand(ID_HELP_INDEX);
  wxTopLevelWindow* help = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* t = dynamic_cast<wxHtmlHelpFrame*>(w);
      if (t != nullptr && t->IsShown()) help = t;
    }
    return help != nullptr;
  }, 10));
  // Closed here so no help window remains for later tests.
  help->Close(true);
  Pump(0.3);
}

TEST_F(EditorGui, SplashGoesAtTheFirstKeyWhichGoesNoFurther) {
  EXPECT_EQ(CSplashWnd::NoticeText("Copyright (C) 2026 (C)"), "Copyright \xC2\xA9 2026 \xC2\xA9");
  // The splash is enabled just for this test and disabled again at its end, so it never shows
  // during other tests.
  CSplashWnd::SetEnabled(true);
  CSplashWnd::ShowOnce(App().GetMainFrame());
  ASSERT_NE(CSplashWnd::Current(), nullptr);
  Pump(0.3);
  // The picture is on the screen at its size, over the main window.
  const wxImage splash = Screenshot(CSplashWnd::Current());
  EXPECT_EQ(splash.GetWidth(), 480);
  EXPECT_EQ(splash.GetHeight(), 300);
  EXPECT_GT(DistinctColours(splash), 40);
  splash.SaveFile(ShotPath("splash.png"), wxBITMAP_TYPE_PNG);
  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.m_keyCode = 'A';
  // The first key is consumed by the application's event filter and closes the splash.
  EXPECT_EQ(App().FilterEvent(key), wxApp::Event_Processed);
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  // With no splash left, the same key is skipped by the filter and goes on to its normal handlers.
  EXPECT_EQ(App().FilterEvent(key), wxApp::Event_Skip);
  CSplashWnd::SetEnabled(false);
  Pump(0.2);
}

TEST_F(EditorGui, ProgressInTheStatusBarOrADialogShutsOutCommands) {
  CMainFrame* frame = App().GetMainFrame();
  ASSERT_TRUE(frame->IsStatusBarVisible());
  // The clock is handed to each progress below, so the test sets the time and need not wait.
  int64_t now = 0;  // the progress's clock: drawing is throttled to every 500 ms
  {
    std::unique_ptr<IProgressSink> sink = CreateProgressSink();
    CProgress progress(sink.get(), [&] { return now; });
    ASSERT_TRUE(progress.Begin("Loading", 0, 100, 1, 100, TRUE));
    // Advancing 600 ms clears the 500 ms throttle, so the next position is drawn.
    now += 600;
    progress.SetPos(50);
    EXPECT_TRUE(frame->GetProgStatusBar()->GetGauge()->IsShown());
    wxButton* cancel = frame->GetProgStatusBar()->GetCancelButton();
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->IsShown());
    // Commands and clicks are shut out; the Cancel button is not.
    const int layout = View()->GetScreenCtrl()->GetLayout();
    // The command is ignored while in progress: the screen layout stays the same.
    SendCommand(ID_VIEW_TOP);
    EXPECT_EQ(View()->GetScreenCtrl()->GetLayout(), layout);
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(View());
    // A click on the view is consumed by the filter and reaches no handler.
    EXPECT_EQ(App().FilterEvent(click), wxApp::Event_Processed);
    wxCommandEvent press(wxEVT_BUTTON, IDCANCEL);
    press.SetEventObject(cancel);
    // A press of Cancel is let through, and handling it sets the progress's cancel flag.
    EXPECT_EQ(App().FilterEvent(press), wxApp::Event_Skip);
    cancel->GetEventHandler()->ProcessEvent(press);
    EXPECT_TRUE(progress.CheckCancel());
  }
  // Leaving the scope destroys the progress, which ends it and removes the gauge from the status
  // bar.
  EXPECT_EQ(g_bInProgress, 0);
  EXPECT_EQ(frame->GetProgStatusBar()->GetGauge(), nullptr);

  // With the status bar hidden, a dialog shows and the main window is
  // disabled until the end.
  SendCommand(ID_VIEW_STATUS_BAR);
  ASSERT_FALSE(frame->IsStatusBarVisible());
  {
    std::unique_ptr<IProgressSink> sink = CreateProgressSink();
    CProgress progress(sink.get(), [&] { return now; });
    ASSERT_TRUE(progress.Begin("Saving", 0, 100, 1, 100, FALSE));
    now += 600;
    progress.SetPos(50);
    EXPECT_FALSE(frame->IsEnabled());
  }
  // The main window is enabled again once the progress is destroyed.
  EXPECT_TRUE(frame->IsEnabled());
  // The status bar is shown again as it was before this test.
  SendCommand(ID_VIEW_STATUS_BAR);
  EXPECT_TRUE(frame->IsStatusBarVisible());
}

TEST_F(EditorGui, ToolModeLayoutComesBackWithEveryRenderMode) {
  CGLViewMultiScreenCtrl* screens = View()->GetScreenCtrl();
  const int layout = screens->GetLayout();
  std::vector<int> modes;
  // Render modes of all four screens, kept to compare after the saver goes.
  for (int i = 0; i < 4; ++i) modes.push_back(screens->GetScreen(i)->GetRenderMode());
  {
    // The saver switches the view to layout 1 with screen 1 shaded for as long as it lives.
    CViewStatSaver saver(View(), 1, GLVS_SHADED);
    EXPECT_EQ(screens->GetLayout(), 1);
    EXPECT_EQ(screens->GetScreen(1)->GetRenderMode(), GLVS_SHADED);
    ASSERT_TRUE(WaitForNewFrame());
    wxImage top = Screenshot(View());
    top.SaveFile(ShotPath("top-shaded.png"), wxBITMAP_TYPE_PNG);
    EXPECT_GT(DistinctColours(top), 40);
  }
  // Leaving the scope restores the layout and each screen's render mode.
  EXPECT_EQ(screens->GetLayout(), layout);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(screens->GetScreen(i)->GetRenderMode(), modes[static_cast<size_t>(i)]);
}

TEST_F(EditorGui, CoordinatesBarShowsDistancesAndLeavesNoDanglingPointer) {
  // Placed at 5000, 5000, beyond the screen, to check that it is moved back onto the display.
  auto* bar = new CDispCoordDlgBar(View(), 5000, 5000, 1);
  View()->SetCoordBar(bar);
  // Asked to open off the screen, it shows flush with its edges, frame
  // and all, however late the window manager framed it.
  const wxRect screen = wxDisplay(0u).GetGeometry();
  EXPECT_TRUE(WaitUntilEdgesAt(bar, screen.GetRight(), screen.GetBottom()));
  bar->SetPoint1(TVECTOR(0, 0, 0));
  // From (0, 0, 0) to (3, 4, 0): the differences are 3 and 4 and the length is 5, as in a 3-4-5
  // triangle.
  bar->SetPoint2(TVECTOR(3, 4, 0));
  EXPECT_EQ(bar->GetField(IDC_DIFF_X), "3.000");
  EXPECT_EQ(bar->GetField(IDC_DIFF_Y), "4.000");
  EXPECT_EQ(bar->GetField(IDC_COORD_LENGTH), "5.000");
  bar->SetUnit(0);
  // In inches 5 mm is 5 / 25.4 = 0.19685, shown to three places as 0.197.
  EXPECT_EQ(bar->GetField(IDC_COORD_LENGTH), "0.197");
  EXPECT_EQ(bar->GetField(IDC_UNIT), "inch");
  // The coordinates mode opens its own bar in place of this one; closed by
  // its close box, the window goes, the mode ends and the view's reference
  // reads null.
  Doc()->GetModel()->SelectAllObjs(TRUE);
  SendCommand(ID_MODE_COORDINATES);
  ASSERT_EQ(View()->GetModes()->GetMode(), VM_COORDINATES);
  // The mode's own bar replaces the one made above.
  bar = View()->GetCoordBar();
  ASSERT_NE(bar, nullptr);
  bar->Close();
  Pump(0.3);
  EXPECT_EQ(View()->GetCoordBar(), nullptr);
  // Closing the bar ends the coordinates mode, leaving the rotate-eye mode.
  EXPECT_EQ(View()->GetModes()->GetMode(), VM_ROTATE_EYE);
}

// Every text of the dialogs fits in every language: nothing is cut off.
TEST_F(EditorGui, DialogsFitEveryLanguage) {
  std::vector<std::string> packs;
  // Needs ZV_BIN_DIR to be set; every file ending in .lang in its lang directory is a language
  // pack.
  for (const auto& e : fs::directory_iterator(std::string(std::getenv("ZV_BIN_DIR")) + "/lang"))
    if (e.path().extension() == ".lang") packs.push_back(e.path().string());
  // Exactly five packs are expected; a pack added or removed fails here before any dialog is
  // checked.
  ASSERT_EQ(packs.size(), 5u);
  // Walks every child recursively; a static text, button or choice narrower than its best size
  // would clip its label.
  std::function<void(wxWindow*, const std::string&)> check = [&](wxWindow* w, const std::string& where) {
    for (wxWindow* child : w->GetChildren()) {
      if (dynamic_cast<wxStaticText*>(child) != nullptr || dynamic_cast<wxButton*>(child) != nullptr ||
          dynamic_cast<wxChoice*>(child) != nullptr) {
        EXPECT_GE(child->GetSize().GetWidth(), child->GetBestSize().GetWidth())
            << where << ": \"" << Std(child->GetLabel()) << "\" is cut off";
      }
      check(child, where);
    }
  };
  for (const std::string& pack : packs) {
    ASSERT_EQ(EditorRes::LoadLanguagePack(pack), EditorRes::PackStatus::Used) << pack;
    {
      CPrefDlg pref(App().GetMainFrame());
      // Values go into the controls and the dialog is refitted before measuring, so the sizes
      // reflect the loaded language.
      pref.TransferDataToWindow();
      pref.Fit();
      check(&pref, pack + " Preference");
      CViewOptionDlg options(App().GetMainFrame());
      options.TransferDataToWindow();
      options.Fit();
      check(&options, pack + " Options");
      CAboutDlg about(App().GetMainFrame());
      check(&about, pack + " About");
    }
  }
  // Resets the string table after the last pack so later tests see the default texts.
  ResetStringTable();
}

// The editor as a person meets it: the real application with its main
// window under the X server of the tests, an STL file given on its command
// line, the screen read back and its pixels checked, commands and keys
// sent through the real event handlers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <wx/evtloop.h>
#include <wx/image.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "document/ZelvaneDoc.h"
#include "editor/res/ResourceIds.h"
#include "editor/wx/App.h"
#include "editor/wx/DocAdapter.h"
#include "editor/wx/MainFrame.h"
#include "editor/wx/ObjListDlg.h"
#include "editor/wx/PrefDialogs.h"
#include "editor/wx/PrintPreview.h"
#include "editor/wx/ShapeInfoBar.h"
#include "editor/wx/Splash.h"
#include "editor/wx/WxSupport.h"
#include "editor/wx/ZelvaneView.h"
#include "glview/Screen.h"
#include "mesh/3DObject.h"
#include "platform/Profile.h"

// Last: the X headers define names the toolkit's headers use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

wxIMPLEMENT_APP_NO_MAIN(CZelvaneApp);

// The toolkit paints on its main loop's own timers, which the toolkit's
// pending-event test does not see; the loop is iterated directly.
extern "C" int g_main_context_iteration(void* context, int mayBlock);

namespace fs = std::filesystem;

namespace {

std::string g_home;
std::string g_stl;
wxGUIEventLoop* g_loop = nullptr;

// Dispatches events until `done` holds or `seconds` pass.
bool PumpUntil(const std::function<bool()>& done, double seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, 0)) {
    }
    wxTheApp->ProcessPendingEvents();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

void Pump(double seconds) {
  PumpUntil([] { return false; }, seconds);
}

CZelvaneApp& App() { return wxGetApp(); }
CZelvaneView* View() { return App().GetView(); }
CZelvaneDoc* Doc() { return App().GetZelvaneDoc(); }

// A command as the menus send it.
void Command(UINT id) {
  wxCommandEvent e(wxEVT_MENU, WxId(id));
  e.SetEventObject(App().GetMainFrame());
  App().GetMainFrame()->GetEventHandler()->ProcessEvent(e);
}

// Waits for a frame presented after now.
bool WaitForNewFrame() {
  const int before = View()->GetPresentedFrames();
  return PumpUntil([&] { return View()->GetPresentedFrames() > before; }) && (Pump(0.3), true);
}

// What the screen shows of a window, read back from the X server itself.
wxImage Screenshot(wxWindow* w) {
  Pump(0.2);
  const wxRect r = w->GetScreenRect();
  wxImage image(r.GetWidth(), r.GetHeight());
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return image;
  XImage* x = XGetImage(display, DefaultRootWindow(display), r.GetX(), r.GetY(), static_cast<unsigned>(r.GetWidth()),
                        static_cast<unsigned>(r.GetHeight()), AllPlanes, ZPixmap);
  if (x != nullptr) {
    for (int y = 0; y < r.GetHeight(); ++y)
      for (int xx = 0; xx < r.GetWidth(); ++xx) {
        const unsigned long p = XGetPixel(x, xx, y);
        image.SetRGB(xx, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      }
    XDestroyImage(x);
  }
  XCloseDisplay(display);
  return image;
}

std::string ShotPath(const std::string& name) {
  const fs::path dir = fs::path(ZV_SHOT_DIR);
  fs::create_directories(dir);
  return (dir / name).string();
}

// Pixels that are the model's wire lines: dark against the light
// background gradient.
int DarkPixels(const wxImage& image, const wxRect& r) {
  int n = 0;
  for (int y = std::max(r.GetTop(), 0); y <= std::min(r.GetBottom(), image.GetHeight() - 1); ++y)
    for (int x = std::max(r.GetLeft(), 0); x <= std::min(r.GetRight(), image.GetWidth() - 1); ++x)
      if (image.GetRed(x, y) < 60 && image.GetGreen(x, y) < 60 && image.GetBlue(x, y) < 60) ++n;
  return n;
}

int DistinctColours(const wxImage& image) {
  std::set<uint32_t> colours;
  for (int y = 0; y < image.GetHeight(); y += 2)
    for (int x = 0; x < image.GetWidth(); x += 2)
      colours.insert((uint32_t(image.GetRed(x, y)) << 16) | (uint32_t(image.GetGreen(x, y)) << 8) | image.GetBlue(x, y));
  return static_cast<int>(colours.size());
}

// The viewport of a screen within the view window, less its title and
// triad corner.
wxRect ScreenRect(int index) {
  IGLViewScreen* s = View()->GetScreenCtrl()->GetScreen(index);
  const RECT32* v = s->GetViewportRect();
  return wxRect(wxPoint(v->left + 60, v->top + 20), wxPoint(v->right - 4, v->bottom - 4));
}

int CountFacets() {
  int n = 0;
  for (const C3DObject* obj : Doc()->GetModel()->GetObjList()) n += obj->m_pFacets->GetSize();
  return n;
}

class EditorGui : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/zvguiXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    g_home = tmpl;
    ::setenv("HOME", g_home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_home + "/data").c_str(), 1);
    g_stl = std::string(std::getenv("ZV_TESTDATA")) + "/stl/Wuson.stl";
    CZelvaneApp::ExePathOverride() = std::string(std::getenv("ZV_BIN_DIR")) + "/zelvane";

    static char arg0[] = "zelvane";
    static std::string file = g_stl;
    static char* argv[] = {arg0, file.data(), nullptr};
    static int argc = 2;
    wxApp::SetInstance(new CZelvaneApp);
    ASSERT_TRUE(wxEntryStart(argc, argv));
    g_loop = new wxGUIEventLoop;
    wxEventLoopBase::SetActive(g_loop);
    ASSERT_TRUE(wxTheApp->CallOnInit());
    // The file given on the command line is open and drawn.
    ASSERT_TRUE(PumpUntil([] { return Doc() != nullptr && Doc()->HasObjects() && View()->GetPresentedFrames() > 0; }));
    Pump(0.5);
  }
  static void TearDownTestSuite() {
    if (wxTheApp != nullptr) {
      if (CMainFrame* frame = App().GetMainFrame()) {
        if (Doc()) Doc()->SetModifiedFlag(FALSE);
        frame->Close(true);
      }
      Pump(0.5);
      wxTheApp->OnExit();
      wxEventLoopBase::SetActive(nullptr);
      delete g_loop;
      wxEntryCleanup();
    }
    fs::remove_all(g_home);
  }
};

}  // namespace

TEST_F(EditorGui, StartsWithTheFileOfTheCommandLineAndShowsItInEveryViewport) {
  EXPECT_EQ(CSplashWnd::Current(), nullptr);  // a start with a file shows no splash
  EXPECT_EQ(Doc()->GetModel()->GetObjCount(), 1);
  CMainFrame* frame = App().GetMainFrame();
  ASSERT_TRUE(frame->IsShown());
  ASSERT_GT(View()->GetPresentedFrames(), 0);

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

TEST_F(EditorGui, SwitchesBetweenOneAndFourViewports) {
  Command(ID_VIEW_PERSPECTIVE);
  ASSERT_TRUE(WaitForNewFrame());
  CGLViewMultiScreenCtrl* screens = View()->GetScreenCtrl();
  EXPECT_EQ(screens->GetLayout(), 0);
  int visible = 0;
  for (int i = 0; i < 4; ++i) visible += screens->GetScreen(i)->IsVisible() ? 1 : 0;
  EXPECT_EQ(visible, 1);
  wxImage one = Screenshot(View());
  one.SaveFile(ShotPath("one-viewport.png"), wxBITMAP_TYPE_PNG);
  { wxImage pic; View()->GetPicture(pic); pic.SaveFile(ShotPath("one-viewport-picture.png"), wxBITMAP_TYPE_PNG); }
  EXPECT_GT(DarkPixels(one, ScreenRect(0)), 1000);

  // Shaded, then back to wire frames in four viewports.
  Command(ID_VIEW_RENDERING);
  ASSERT_TRUE(WaitForNewFrame());
  wxImage shaded = Screenshot(View());
  shaded.SaveFile(ShotPath("one-viewport-shaded.png"), wxBITMAP_TYPE_PNG);
  EXPECT_GT(DistinctColours(shaded), 40);
  Command(ID_VIEW_WIRE_FRAME);
  Command(ID_VIEW_SHARED);
  ASSERT_TRUE(WaitForNewFrame());
  EXPECT_EQ(screens->GetLayout(), GLVL_QUAD);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(screens->GetScreen(i)->IsVisible());
}

TEST_F(EditorGui, SavesAsNativeFileAndReopensWithTheSameCounts) {
  const int objects = Doc()->GetModel()->GetObjCount();
  const int facets = CountFacets();
  const std::string path = g_home + "/saved.zvx";
  CZelvaneWxDoc* doc = App().GetWxDoc();
  ASSERT_TRUE(doc->OnSaveDocument(Wx(path)));
  EXPECT_FALSE(Doc()->IsModified());
  ASSERT_TRUE(App().OpenDocumentFile(path));
  ASSERT_TRUE(WaitForNewFrame());
  EXPECT_EQ(Doc()->GetModel()->GetObjCount(), objects);
  EXPECT_EQ(CountFacets(), facets);
  EXPECT_EQ(Std(doc->GetFilename()), path);
  // The object list shows the file's name and the object.
  CObjListDlg* list = App().GetMainFrame()->GetObjList();
  EXPECT_EQ(list->GetModel().Root()->text, "saved");
  EXPECT_EQ(list->GetModel().DisplayOrder().size(), 1u);
}

TEST_F(EditorGui, DeleteWhileALabelIsEditedStaysInTheLabel) {
  CObjListDlg* list = App().GetMainFrame()->GetObjList();
  list->Show();
  Pump(0.3);
  CObjTreeCtrl* tree = list->GetTree();
  CObjListItem* item = list->GetModel().DisplayOrder().front();
  wxKeyEvent del(wxEVT_CHAR_HOOK);
  del.m_keyCode = WXK_DELETE;
  // Not editing: the key goes on to the main window as Erase.
  EXPECT_EQ(list->ForwardedCommand(del), ID_EDIT_CLEAR);
  tree->EditLabel(tree->IdOf(item));
  Pump(0.3);
  ASSERT_TRUE(tree->IsEditingLabel());
  del.SetEventObject(list);
  list->GetEventHandler()->ProcessEvent(del);
  EXPECT_EQ(list->ForwardedCommand(del), 0u);
  Pump(0.3);
  EXPECT_EQ(Doc()->GetModel()->GetObjCount(), 1);
  tree->EndEditLabel(tree->IdOf(item), true);
  Pump(0.3);
  list->Hide();
}

TEST_F(EditorGui, ObjectListClicksHideAndRenameUnderUndo) {
  CObjListDlg* list = App().GetMainFrame()->GetObjList();
  CObjTreeCtrl* tree = list->GetTree();
  C3DObject* obj = Doc()->GetModel()->GetObjAt(0);
  ASSERT_TRUE(obj->m_name.shown);
  tree->ClickItemImage(tree->IdOf(list->GetModel().DisplayOrder().front()));
  Pump(0.3);
  EXPECT_FALSE(obj->m_name.shown);
  tree->ClickItemImage(tree->IdOf(list->GetModel().DisplayOrder().front()));
  EXPECT_TRUE(obj->m_name.shown);

  const std::string old = obj->m_name.name;
  const int cells = Doc()->GetUndoMgr().GetCount();
  wxTreeEvent end(wxEVT_TREE_END_LABEL_EDIT, tree, tree->IdOf(list->GetModel().DisplayOrder().front()));
  end.SetLabel("renamed");
  tree->GetEventHandler()->ProcessEvent(end);
  EXPECT_EQ(obj->m_name.name, "renamed");
  EXPECT_EQ(Doc()->GetUndoMgr().GetCount(), cells + 1);
  Command(ID_EDIT_UNDO);
  EXPECT_EQ(obj->m_name.name, old);
}

TEST_F(EditorGui, PreferenceDialogValuesComeBackThroughTheSettings) {
  CPrefDlg dialog(App().GetMainFrame());
  dialog.unit = 1;
  dialog.maxUndoCount = 5;
  int refused = 0;
  CRecordingMessageSink sink;
  IMessageSink* old = SetMessageSink(&sink);
  dialog.CallAfter([&] {
    // A limit out of range is refused and the old one comes back.
    dialog.GetUndoField()->SetValue("32768");
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(&dialog);
    dialog.GetEventHandler()->ProcessEvent(ok);
    refused = static_cast<int>(sink.m_entries.size());
    EXPECT_EQ(dialog.GetUndoField()->GetValue(), "5");
    dialog.GetUnitList()->SetSelection(1);
    wxCommandEvent choice(wxEVT_CHOICE, IDC_PREF_UNIT);
    choice.SetInt(1);
    choice.SetEventObject(dialog.GetUnitList());
    dialog.GetUnitList()->GetEventHandler()->ProcessEvent(choice);
    dialog.GetUndoField()->SetValue("12");
    dialog.GetEventHandler()->ProcessEvent(ok);
  });
  ASSERT_EQ(dialog.ShowModal(), wxID_OK);
  SetMessageSink(old);
  EXPECT_EQ(refused, 1);
  ASSERT_EQ(sink.m_entries.size(), 1u);
  EXPECT_EQ(sink.m_entries[0].text, "Please enter an integer between 1 and 32767.");
  EXPECT_EQ(dialog.unit, 0);
  EXPECT_EQ(dialog.maxUndoCount, 12);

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

TEST_F(EditorGui, OptionsDialogValuesComeBackThroughTheSettings) {
  CViewOptionDlg dialog(App().GetMainFrame());
  dialog.openGLAvailable = TRUE;
  dialog.direct3DAvailable = FALSE;
  dialog.drawingMethod = 1;
  dialog.foreColor = 0x000000;
  dialog.faceColor = 0xFF8000;
  dialog.backColor = 0x102030;
  dialog.backColor1 = 0xF0F0F0;
  COLORREF custom[16];
  for (int i = 0; i < 16; ++i) custom[i] = 0x010101u * static_cast<COLORREF>(i);
  dialog.SetCustomColors(custom);
  std::vector<wxString> offered;
  dialog.CallAfter([&] {
    for (unsigned i = 0; i < dialog.GetMethodList()->GetCount(); ++i) offered.push_back(dialog.GetMethodList()->GetString(i));
    dialog.GetMethodList()->SetSelection(0);
    wxCommandEvent choice(wxEVT_CHOICE, IDC_OPT_METHOD);
    choice.SetEventObject(dialog.GetMethodList());
    dialog.GetMethodList()->GetEventHandler()->ProcessEvent(choice);
    EXPECT_EQ(dialog.GetButton(IDC_OPT_BACK_TOP)->color, 0x102030u);
    dialog.EndModal(wxID_OK);
  });
  ASSERT_EQ(dialog.ShowModal(), wxID_OK);
  EXPECT_EQ(offered, (std::vector<wxString>{"Software", "OpenGL"}));
  EXPECT_EQ(dialog.drawingMethod, 0);

  tagPREFERENCE prefs;
  prefs.drawingMethod = dialog.drawingMethod;
  prefs.foreColor = dialog.foreColor;
  prefs.faceColor = dialog.faceColor;
  prefs.backColor = dialog.backColor;
  prefs.backColor1 = dialog.backColor1;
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
  ASSERT_TRUE(PumpUntil([&] {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* p = dynamic_cast<CMyPreviewView*>(w); p && p->IsShown()) preview = p;
    return preview != nullptr;
  }));
  Pump(1.0);
  wxImage shot = Screenshot(preview);
  shot.SaveFile(ShotPath("print-preview.png"), wxBITMAP_TYPE_PNG);
  EXPECT_GT(DistinctColours(shot), 20);
  preview->Close(true);
  Pump(0.3);
}

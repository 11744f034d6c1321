// Opening files in the running editor as a person meets it: files that
// cannot be opened, a large file whose load is cancelled with the real
// Cancel button (pressed through the X server's test extension from a
// thread of its own while the load runs), the progress of building the
// display, the title after Save As, and the texts of the language pack
// (the toolkit's own, the message boxes' buttons, the saved bars).

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/translation.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/Progress.h"
#include "document/ZelvaneDoc.h"
#include "editor/res/LanguagePack.h"
#include "editor/res/ResourceIds.h"
#include "editor/wx/App.h"
#include "editor/wx/DialogSupport.h"
#include "editor/wx/DocAdapter.h"
#include "editor/wx/MainFrame.h"
#include "editor/wx/ProgressUI.h"
#include "editor/wx/ShapeInfoBar.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

#include "GuiTestSupport.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

wxIMPLEMENT_APP_NO_MAIN(CZelvaneApp);

namespace fs = std::filesystem;
using namespace guitest;

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

std::string StatusText() { return Std(App().GetMainFrame()->GetStatusBar()->GetStatusText(0)); }

// A click at `at` through the X server from a thread of the test's own, as
// a hand makes it while the editor's thread works: the pointer there, a
// moment's rest, the press and the release. When it was pressed (0: no X
// server to click on).
int64_t HandClick(const wxPoint& at) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
  XFlush(display);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const int64_t pressed = NowMs();
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  XCloseDisplay(display);
  return pressed;
}

// ---- Keys through the X server's test extension ----

Display* KeyDisplay() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}
void Key(KeySym sym, bool down) {
  XTestFakeKeyEvent(KeyDisplay(), XKeysymToKeycode(KeyDisplay(), sym), down ? True : False, CurrentTime);
}
// Presses `sym`, with Control held when asked.
void PressKey(KeySym sym, bool control = false) {
  if (control) Key(XK_Control_L, true);
  Key(sym, true);
  Key(sym, false);
  if (control) Key(XK_Control_L, false);
  XFlush(KeyDisplay());
}
// Types `text` (printable ASCII) as a person does, with Shift where the
// keyboard needs it.
void TypeText(const std::string& text) {
  for (const char c : text) {
    KeySym sym = static_cast<KeySym>(c);  // letters and digits
    if (c == '/') sym = XK_slash;
    if (c == '.') sym = XK_period;
    if (c == '-') sym = XK_minus;
    if (c == '_') sym = XK_underscore;
    const KeyCode code = XKeysymToKeycode(KeyDisplay(), sym);
    const bool shift = XkbKeycodeToKeysym(KeyDisplay(), code, 0, 0) != sym;
    if (shift) Key(XK_Shift_L, true);
    XTestFakeKeyEvent(KeyDisplay(), code, True, CurrentTime);
    XTestFakeKeyEvent(KeyDisplay(), code, False, CurrentTime);
    if (shift) Key(XK_Shift_L, false);
  }
  XFlush(KeyDisplay());
}
// Lets the toolkit handle all it has been sent.
void Settle() {
  XSync(KeyDisplay(), False);
  Pump(0.05);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// The paths of the Recent list, newest first.
std::vector<std::string> RecentFiles() {
  std::vector<std::string> paths;
  wxFileHistory* history = App().GetMainFrame()->GetDocumentManager()->GetFileHistory();
  for (size_t i = 0; i < history->GetCount(); ++i) paths.push_back(Std(history->GetHistoryFile(i)));
  return paths;
}

// Records every progress shown while it lives, and shows it as the editor
// does.
class CProgressLog {
 public:
  struct Run {
    std::string text;
    int64_t begin = 0, end = 0;
  };
  CProgressLog() {
    m_previous = SetProgressSinkFactory([this] { return std::unique_ptr<IProgressSink>(new CSink(this)); });
  }
  ~CProgressLog() { SetProgressSinkFactory(m_previous); }
  std::vector<Run> runs;

 private:
  class CSink : public IProgressSink {
   public:
    explicit CSink(CProgressLog* log) : m_log(log), m_real(CreateProgressSink()) {}
    bool Begin(const std::string& text, int lower, int upper, int step, bool cancel) override {
      m_index = m_log->runs.size();
      m_log->runs.push_back({text, NowMs(), 0});
      return m_real->Begin(text, lower, upper, step, cancel);
    }
    void Restart(const std::string& t, int l, int u, int s, bool c) override { m_real->Restart(t, l, u, s, c); }
    void SetRange(int l, int u, int s, bool c) override { m_real->SetRange(l, u, s, c); }
    void Show(int pos, bool final) override { m_real->Show(pos, final); }
    bool CheckCancel() override { return m_real->CheckCancel(); }
    void End() override {
      m_real->End();
      if (m_index < m_log->runs.size()) m_log->runs[m_index].end = NowMs();
    }
    void ShowCancelled() override { m_real->ShowCancelled(); }

   private:
    CProgressLog* m_log;
    std::unique_ptr<IProgressSink> m_real;
    size_t m_index = SIZE_MAX;
  };
  ProgressSinkFactory m_previous;
};

class OpeningGui : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    MakeHome();
    StartEditor(std::string(std::getenv("ZV_TESTDATA")) + "/stl/Wuson.stl");
  }
  static void TearDownTestSuite() { StopEditor(); }
};

}  // namespace

TEST_F(OpeningGui, WhatCannotBeOpenedLeavesTheDocumentAsItWas) {
  // A point cloud of the editor's own, and a folder named like a model.
  const std::string points = g_home + "/points.txt";
  std::ofstream(points) << "1 2 3\n4 5 6\n";
  const std::string folder = g_home + "/folder.stl";
  fs::create_directories(folder);
  Doc()->SetModifiedFlag(TRUE);
  const std::string path = Doc()->GetPathName();
  struct Case {
    std::string file, message;
  };
  for (const Case& c :
       {Case{points, "Unknown file type: " + points}, Case{folder, folder + " is a folder, not a file."}}) {
    SCOPED_TRACE(c.file);
    CRecordingMessageSink sink(IDNO);
    CScopedMessageSink scope(&sink);
    EXPECT_FALSE(App().OpenDocumentFile(c.file));
    // Told at once: no "Save changes?" first, nothing closed.
    ASSERT_EQ(sink.m_entries.size(), 1u);
    EXPECT_EQ(sink.m_entries[0].text, c.message);
    EXPECT_EQ(Doc()->GetModel()->GetObjCount(), 1);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(Doc()->GetPathName(), path);
  }
  Doc()->SetModifiedFlag(FALSE);
}

// A native file that ends before the objects it counts opens with what it
// holds, says so, and File > Save then asks for the file by name instead
// of putting the shorter document over it.
TEST_F(OpeningGui, ANativeFileReadInPartIsNeverSavedOverUnawares) {
  const std::string whole = g_home + "/whole.zvx", cut = g_home + "/cut.zvx";
  ASSERT_TRUE(App().GetWxDoc()->OnSaveDocument(Wx(whole)));
  std::ifstream in(whole, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 52u);
  ASSERT_EQ(bytes[48], 1);
  bytes[48] = 2;
  std::ofstream(cut, std::ios::binary) << bytes;

  CRecordingMessageSink sink;
  CScopedMessageSink scope(&sink);
  ASSERT_TRUE(App().OpenDocumentFile(cut));
  ASSERT_EQ(sink.m_entries.size(), 1u);
  EXPECT_EQ(sink.m_entries[0].text, FormatStringId(IDS_ZVX_CUT_SHORT, {cut, "2", "2", "1"}));
  EXPECT_EQ(Doc()->GetModel()->GetObjCount(), 1);
  EXPECT_TRUE(Doc()->IsModified());
  EXPECT_EQ(Doc()->GetPathName(), cut);

  CQueuedFileDialogs files;  // no name given: the user cancels the chooser
  IFileDialogs* previous = SetFileDialogs(&files);
  SendCommand(ID_FILE_SAVE);
  SetFileDialogs(previous);
  ASSERT_EQ(files.initialNames.size(), 1u);
  EXPECT_EQ(files.initialNames[0], cut);
  std::ifstream after(cut, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), bytes);
  EXPECT_TRUE(Doc()->IsModified());
  Doc()->SetModifiedFlag(FALSE);
}

// File > Open as a person uses it: Ctrl+O, the file's path typed into the
// toolkit's chooser, Return. A file that gives nothing leaves an empty
// untitled document and stays out of the Recent list; a file read in part
// opens modified, named after itself, and goes into the list.
TEST_F(OpeningGui, FileOpenKeepsAFileThatGaveNothingOutOfTheRecentList) {
  const std::string nothing = g_home + "/nothing.stl", whole = g_home + "/whole.zvx", part = g_home + "/part.zvx";
  std::ofstream(nothing) << "solid a\nfacet normal 0 0 1\nouter loop\nvertex 1,5 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                            "endloop\nendfacet\nendsolid a\n";
  ASSERT_TRUE(App().GetWxDoc()->OnSaveDocument(Wx(whole)));
  std::ifstream in(whole, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 52u);
  ASSERT_EQ(bytes[48], 1);
  bytes[48] = 2;  // counts an object more than it holds
  std::ofstream(part, std::ios::binary) << bytes;

  const Window main = XWindowOf(App().GetMainFrame());
  struct Case {
    std::string path;
    std::string message;
    bool opened;
  };
  const Case cases[] = {
      {nothing, FormatStringId(IDS_NOTHING_READ_UP_TO_LINE, {nothing, "4"}), false},
      {part, FormatStringId(IDS_ZVX_CUT_SHORT, {part, "2", "2", "1"}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Doc()->SetModifiedFlag(FALSE);
    const std::vector<std::string> recentBefore = RecentFiles();
    App().GetMainFrame()->Raise();
    ASSERT_TRUE(PumpUntil([&] { return ActiveWindow() == main; }, 30)) << "the main window never took the keys";
    CRecordingMessageSink sink(IDNO);
    CScopedMessageSink scope(&sink);
    // Should the chooser take no name, Escape ends it and the test fails
    // rather than waiting on it.
    Window chooser = 0;
    wxTimer rescue;
    rescue.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (chooser != 0 && ActiveWindow() == chooser) PressKey(XK_Escape);
    });
    const bool shown = WithActiveWindow(main, [] { PressKey(XK_o, true); }, [&](Window w) {
      chooser = w;
      TypeText(c.path);
      Settle();
      const wxRect r = *FramedRect(w);
      ScreenshotOf(r).SaveFile(ShotPath("open-chooser-" + fs::path(c.path).stem().string() + ".png"),
                               wxBITMAP_TYPE_PNG);
      PressKey(XK_Return);
      rescue.StartOnce(30000);
    }, 30);
    rescue.Stop();
    ASSERT_TRUE(shown) << "Ctrl+O showed no chooser";
    // The open ran inside the key's handler: it is done here.
    ASSERT_EQ(sink.m_entries.size(), 1u) << "the chooser took no name";
    EXPECT_EQ(sink.m_entries[0].text, c.message);
    if (c.opened) {
      EXPECT_EQ(Doc()->GetModel()->GetObjCount(), 1);
      EXPECT_TRUE(Doc()->IsModified());
      EXPECT_EQ(Doc()->GetPathName(), c.path);
      EXPECT_EQ(Doc()->GetTitle(), "part.zvx");
      ASSERT_FALSE(RecentFiles().empty());
      EXPECT_EQ(RecentFiles().front(), c.path);
    } else {
      EXPECT_EQ(Doc()->GetModel()->GetObjCount(), 0);
      EXPECT_FALSE(Doc()->IsModified());
      EXPECT_EQ(Doc()->GetPathName(), "");
      EXPECT_EQ(Doc()->GetTitle(), "Untitled");
      EXPECT_EQ(RecentFiles(), recentBefore);
    }
    Screenshot(App().GetMainFrame()).SaveFile(ShotPath("opened-" + fs::path(c.path).stem().string() + ".png"),
                                              wxBITMAP_TYPE_PNG);
  }
  Doc()->SetModifiedFlag(FALSE);
}

TEST_F(OpeningGui, AfterSaveAsTheTitleKeepsTheProgramsName) {
  // What Save As does once its file dialog gave the name: save, then name
  // the document after the file and tell the views.
  const std::string target = g_home + "/saved-as.zvx";
  CZelvaneWxDoc* doc = App().GetWxDoc();
  ASSERT_TRUE(doc->OnSaveDocument(Wx(target)));
  doc->SetTitle(wxFileNameFromPath(Wx(target)));
  doc->SetFilename(Wx(target), true);
  Pump(0.3);
  EXPECT_EQ(Std(App().GetMainFrame()->GetTitle()), "saved-as.zvx - Zelvane");
}

TEST_F(OpeningGui, ALoadCancelledWithTheCancelButtonEndsSoonAndLeavesAnUntitledDocument) {
  // A million triangles: the read takes a moment, the weld and the mesh
  // some seconds.
  const std::string big = WriteBumpyGridStl(g_home + "/big.stl", 707);
  ASSERT_TRUE(App().GetMainFrame()->IsStatusBarVisible());
  // The Cancel button's place on the screen, once it shows; a thread of
  // its own presses it there through the X server, as a hand would.
  std::atomic<int> x{-1}, y{-1};
  std::atomic<int64_t> pressedAt{0};
  std::atomic<bool> done{false};
  wxTimer watch;
  watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    wxButton* cancel = App().GetMainFrame()->GetProgStatusBar()->GetCancelButton();
    if (cancel != nullptr && cancel->IsShownOnScreen() && x < 0) {
      const wxRect r = cancel->GetScreenRect();
      y = r.y + r.height / 2;
      x = r.x + r.width / 2;
    }
  });
  watch.Start(20);
  std::thread hand([&] {
    while (!done && x < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (x >= 0) pressedAt = HandClick(wxPoint(x, y));
  });
  CRecordingMessageSink sink;
  CScopedMessageSink scope(&sink);
  const BOOL opened = App().OpenDocumentFile(big);
  const int64_t returned = NowMs();
  done = true;
  hand.join();
  watch.Stop();
  Screenshot(App().GetMainFrame()).SaveFile(ShotPath("load-cancelled.png"), wxBITMAP_TYPE_PNG);
  ASSERT_GT(pressedAt.load(), 0) << "the Cancel button never showed";
  EXPECT_FALSE(opened);
  // As a failed open: empty, untitled, bound to no file; no error box, and
  // the status says what happened.
  EXPECT_EQ(Doc()->GetModel()->GetObjCount(), 0);
  EXPECT_EQ(Doc()->GetTitle(), "Untitled");
  EXPECT_EQ(Doc()->GetPathName(), "");
  EXPECT_TRUE(sink.m_entries.empty());
  // Once the emptied document is drawn.
  EXPECT_TRUE(PumpUntil([] { return StatusText() == "Cancelled."; }, 10)) << "the status says " << StatusText();
  // Taken at once, not after the work it cancelled.
  EXPECT_LT(returned - pressedAt, 1500) << "the load went on after Cancel";
  fs::remove(big);
}

TEST_F(OpeningGui, BuildingTheDisplayOfALargeFileShowsProgressUntilItIsDone) {
  const std::string file = WriteBumpyGridStl(g_home + "/large.stl", 400);
  CProgressLog log;
  int64_t loaded = 0;
  {
    CRecordingMessageSink sink;
    CScopedMessageSink scope(&sink);
    ASSERT_TRUE(App().OpenDocumentFile(file));
  }
  const int64_t returned = NowMs();
  // The load, then the display: its buffers and their compiling under one
  // progress that lasts until the open is done.
  ASSERT_GE(log.runs.size(), 2u);
  EXPECT_EQ(log.runs[0].text, "Loading STL file");
  loaded = log.runs[0].end;
  const CProgressLog::Run& build = log.runs.back();
  EXPECT_EQ(build.text, "Please wait");
  ASSERT_GT(build.end, 0);
  const int64_t after = returned - loaded, shown = build.end - build.begin;
  std::printf("after the load: %lld ms, of which the display's progress %lld ms\n", static_cast<long long>(after),
              static_cast<long long>(shown));
  EXPECT_GT(static_cast<double>(shown), 0.85 * static_cast<double>(after));
  ASSERT_TRUE(WaitForNewFrame());
  fs::remove(file);
}

TEST_F(OpeningGui, TheLanguagesTextsReachTheToolkitsOwnAndTheMessageBoxes) {
  ASSERT_EQ(EditorRes::LoadLanguagePack(std::string(std::getenv("ZV_BIN_DIR")) + "/lang/de.lang"),
            EditorRes::PackStatus::Used);
  // The buttons of the save prompt are the pack's.
  const auto prompt = CreateMessageDialog(App().GetMainFrame(), "?", "", MB_YESNOCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(Std(prompt->GetYesLabel()), "_Ja");  // the toolkit writes mnemonics its own way
  EXPECT_EQ(Std(prompt->GetNoLabel()), "_Nein");
  EXPECT_EQ(Std(prompt->GetCancelLabel()), "Abbrechen");
  EXPECT_EQ(Std(prompt->GetCaption()), "Zelvane");
  // The toolkit's own texts (its file dialog's title) in the pack's language.
  App().UseLanguage(LoadString(IDS_LANGUAGE_CODE));
  EXPECT_EQ(Std(wxGetTranslation("Save As")), "Speichern unter");
  // The key names of the menus' accelerators, which the widgets write.
  using Label = char* (*)(unsigned, unsigned);
  if (auto label = reinterpret_cast<Label>(dlsym(RTLD_DEFAULT, "gtk_accelerator_get_label"))) {
    char* text = label(0xffff /* Delete */, 0);
    EXPECT_STREQ(text, "Entf");
    free(text);
  }
  wxTranslations::Set(nullptr);
  std::setlocale(LC_MESSAGES, "C");
  ResetStringTable();
}

TEST_F(OpeningGui, TheStatusBarAndThePaneCaptionsComeBackAtTheNextStart) {
  CMainFrame* frame = App().GetMainFrame();
  SendCommand(ID_VIEW_STATUS_BAR);
  ASSERT_FALSE(frame->IsStatusBarVisible());
  // A bar left floating as a speck far off the screen.
  wxAuiPaneInfo& info = frame->GetAui().GetPane("ShapeInfo");
  const wxAuiPaneInfo docked = info;
  info.Float().FloatingPosition(9000, 9000).FloatingSize(3, 3);
  frame->SavePlacements();
  info = docked;
  frame->GetAui().Update();
  SendCommand(ID_VIEW_STATUS_BAR);
  ASSERT_TRUE(frame->IsStatusBarVisible());
  // The next start, in another language than the layout was saved in.
  ASSERT_EQ(EditorRes::LoadLanguagePack(std::string(std::getenv("ZV_BIN_DIR")) + "/lang/de.lang"),
            EditorRes::PackStatus::Used);
  auto* next = new CMainFrame(frame->GetDocumentManager(), App().GetProfile(), App().GetPelorix() != nullptr);
  EXPECT_FALSE(next->IsStatusBarVisible());
  EXPECT_EQ(Std(next->GetAui().GetPane("ShapeInfo").caption), "Forminformation");
  EXPECT_EQ(Std(next->GetAui().GetPane("EditView").caption), "Bearbeiten/Ansicht");
  const wxAuiPaneInfo& floating = next->GetAui().GetPane("ShapeInfo");
  ASSERT_TRUE(floating.IsFloating());
  const wxRect shown(floating.floating_pos, floating.floating_size);
  EXPECT_TRUE(wxDisplay(0u).GetClientArea().Contains(shown))
      << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height;
  EXPECT_GE(shown.width, next->GetShapeInfoBar()->GetBestSize().x);
  next->Destroy();
  Pump(0.2);
  ResetStringTable();
  frame->SavePlacements();
}

namespace {

// Where the Cancel button of the progress now shown stands on the screen:
// in the status bar, or in the progress dialog shown without it.
std::optional<wxRect> CancelShown() {
  wxButton* cancel = nullptr;
  if (App().GetMainFrame()->IsStatusBarVisible()) cancel = App().GetMainFrame()->GetProgStatusBar()->GetCancelButton();
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<CProgressDlg*>(w); dialog != nullptr && dialog->IsShown())
      cancel = dialog->GetCancelButton();
  if (cancel == nullptr || !cancel->IsShownOnScreen()) return std::nullopt;
  return cancel->GetScreenRect();
}

}  // namespace

// The Cancel button of a progress stands where it first showed, whatever
// the text beside it says. A hand aims at the place where it showed while
// an STL file loaded ("Loading STL file") and clicks there, through the X
// server, while the same model loads from a native file (another text):
// the click cancels that load. Within one progress a new text and range
// leave it in place too, in the status bar and in the dialog shown without
// the bar, and so does the next progress dialog with another text.
TEST_F(OpeningGui, TheCancelButtonStaysWhereItShowedWhateverTheText) {
  ASSERT_TRUE(App().GetMainFrame()->IsStatusBarVisible());
  // A million triangles: each load takes some seconds.
  const std::string stl = WriteBumpyGridStl(g_home + "/aim.stl", 707), zvx = g_home + "/aim.zvx";
  // The place of Cancel while the STL file loads, then while the native
  // file loads; the hand clicks once the second shows.
  std::optional<wxRect> aimed, second;
  std::optional<wxRect>* record = &aimed;
  std::atomic<bool> showing{false}, done{false};
  wxTimer watch;
  int looks = 0;
  watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // (The bar as it shows a few looks later, drawn.)
    if (aimed && record == &aimed && ++looks == 3)
      ScreenshotOf(App().GetMainFrame()->GetStatusBar()->GetScreenRect())
          .SaveFile(ShotPath("cancel-loading.png"), wxBITMAP_TYPE_PNG);
    if (!*record) *record = CancelShown();
    showing = second.has_value();
  });
  {
    CRecordingMessageSink sink;
    CScopedMessageSink scope(&sink);
    watch.Start(10);
    ASSERT_TRUE(App().OpenDocumentFile(stl));
    watch.Stop();
  }
  ASSERT_TRUE(aimed.has_value()) << "the Cancel button never showed";
  ASSERT_TRUE(App().GetWxDoc()->OnSaveDocument(Wx(zvx)));
  std::atomic<int64_t> clickedAt{0};
  const wxPoint at(aimed->x + aimed->width / 2, aimed->y + aimed->height / 2);
  std::thread hand([&] {
    while (!done && !showing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (showing) clickedAt = HandClick(at);
  });
  record = &second;
  CRecordingMessageSink sink;
  CScopedMessageSink scope(&sink);
  watch.Start(10);
  const BOOL opened = App().OpenDocumentFile(zvx);
  done = true;
  hand.join();
  watch.Stop();
  Screenshot(App().GetMainFrame()).SaveFile(ShotPath("cancel-aimed.png"), wxBITMAP_TYPE_PNG);
  ASSERT_GT(clickedAt.load(), 0) << "the Cancel button never showed during the second load";
  EXPECT_EQ(*second, *aimed) << RectText(second) << " against " << RectText(aimed);
  EXPECT_FALSE(opened) << "the click aimed at Cancel missed it";
  EXPECT_EQ(StatusText(), "Cancelled.");

  // One progress whose text and range change, then another with another
  // text: in the status bar, and in the dialog without it.
  for (bool bar : {true, false}) {
    SCOPED_TRACE(bar ? "status bar" : "dialog");
    // The bar is shown again however the case ends.
    struct CHiddenBar {
      bool hidden;
      explicit CHiddenBar(bool hide) : hidden(hide) {
        if (hidden) SendCommand(ID_VIEW_STATUS_BAR);
      }
      ~CHiddenBar() {
        if (hidden) SendCommand(ID_VIEW_STATUS_BAR);
      }
    } hidden(!bar);
    ASSERT_EQ(App().GetMainFrame()->IsStatusBarVisible(), bar);
    std::vector<wxRect> places;
    for (const char* text : {"Loading STL file", "Please wait"}) {
      std::unique_ptr<IProgressSink> progress = CreateProgressSink();
      ASSERT_TRUE(progress->Begin(text, 0, 100, 1, true));
      progress->Show(10, false);
      ASSERT_TRUE(PumpUntil([&] { return CancelShown().has_value(); }, 10));
      // (The dialog where the window manager framed it.)
      for (wxWindow* w : wxTopLevelWindows) {
        if (auto* dialog = dynamic_cast<CProgressDlg*>(w); dialog != nullptr && dialog->IsShown()) {
          ASSERT_TRUE(WaitUntilFramed(dialog));
        }
      }
      places.push_back(*CancelShown());
      progress->Restart(std::string(text) + ", a longer text of the next phase than before", 0, 50, 1, true);
      progress->Show(20, false);
      Pump(0.1);
      places.push_back(CancelShown().value_or(wxRect()));
      progress->SetRange(0, 200, 1, true);
      progress->Show(30, false);
      Pump(0.1);
      places.push_back(CancelShown().value_or(wxRect()));
      progress->End();
      Pump(0.2);
    }
    for (const wxRect& place : places)
      EXPECT_EQ(place, places.front()) << RectText(place) << " against " << RectText(places.front());
  }
  fs::remove(stl);
  fs::remove(zvx);
}

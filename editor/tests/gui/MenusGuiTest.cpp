// Every menu, popup, tool bar button and context menu of the editor as a
// person meets them: the editor under the X server of the tests (with a
// window manager) and two grids on its command line, the pointer and the
// keys through the X server's test extension, each menu's rows found
// through the toolkit's own widgets and its picture read back from the X
// server. Any assertion of the toolkit (the gui tests' handler), any
// error or warning logged, any error message of the editor, or the editor
// ending fails the test; the check and radio marks must show in the
// pixels as the command table sets them.

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/aui/auibar.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <thread>

#include "document/ZelvaneDoc.h"
#include "editor/core/ViewModeCtrl.h"
#include "editor/res/Resources.h"
#include "editor/wx/App.h"
#include "editor/wx/EditDialogs.h"
#include "editor/wx/MainFrame.h"
#include "editor/wx/ObjListDlg.h"
#include "editor/wx/ViewCommands.h"
#include "editor/wx/WxSupport.h"
#include "editor/wx/ZelvaneView.h"
#include "glview/Screen.h"
#include "mesh/3DObject.h"
#include "mesh/Facet.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

#include "GuiTestSupport.h"
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

wxIMPLEMENT_APP_NO_MAIN(CZelvaneApp);

namespace fs = std::filesystem;
using namespace guitest;

namespace {

C3DObjManager* Model() { return Doc()->GetModel(); }
CViewModeCtrl* Modes() { return View()->GetModes(); }
CMainFrame* Frame() { return App().GetMainFrame(); }

// ---- Where the toolkit shows a menu (its widgets, through its own library) ----

wxRect OnScreen(GtkWidget* w) {
  if (w == nullptr || gtk_widget_get_window(w) == nullptr) return wxRect();
  GtkAllocation a{};
  gtk_widget_get_allocation(w, &a);
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(w), &x, &y);
  return wxRect(x + a.x, y + a.y, a.width, a.height);
}
bool IsShown(wxMenu* menu) { return gtk_widget_get_mapped(menu->m_menu) != 0; }
// The popup window of a menu.
wxRect PopupRect(wxMenu* menu) { return OnScreen(gtk_widget_get_toplevel(menu->m_menu)); }
wxRect RowRect(wxMenuItem* item) { return OnScreen(item->GetMenuItem()); }
wxPoint Middle(const wxRect& r) { return wxPoint(r.x + r.width / 2, r.y + r.height / 2); }

// ---- The pointer and the keys, through the X server's test extension ----

// Dispatches events until `done` holds or `seconds` pass, looking more
// often than the shared helper: the menus answer within milliseconds.
bool Await(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    while (g_main_context_iteration(nullptr, 0)) {
    }
    wxTheApp->ProcessPendingEvents();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
void Wait(double seconds) { Await([] { return false; }, seconds); }

void MoveTo(const wxPoint& p) {
  FakeMotion(p);
  Await([&] { return wxGetMousePosition() == p; }, 2);
}
void Button(unsigned button, bool down) {
  XTestFakeButtonEvent(XServer(), button, down ? True : False, CurrentTime);
  XFlush(XServer());
}
void ClickAt(const wxPoint& p, unsigned button = 1) {
  MoveTo(p);
  Button(button, true);
  Button(button, false);
  Wait(0.03);
}
void Key(KeySym key, bool down) { FakeKey(key, down); }
void PressKey(KeySym key) {
  Key(key, true);
  Key(key, false);
  Wait(0.02);
}

// Whether the X server has the key down now.
bool IsKeyDown(KeySym key) {
  char keys[32];
  XQueryKeymap(XServer(), keys);
  const KeyCode code = XKeysymToKeycode(XServer(), key);
  return (keys[code / 8] >> (code % 8) & 1) != 0;
}

// While it lives, the X server sends no repeats of a key held down.
class NoRepeats {
 public:
  explicit NoRepeats(KeySym key) : m_code(XKeysymToKeycode(XServer(), key)) {
    XKeyboardState state;
    XGetKeyboardControl(XServer(), &state);
    m_repeated = (state.auto_repeats[m_code / 8] >> (m_code % 8) & 1) != 0;
    Set(AutoRepeatModeOff);
  }
  ~NoRepeats() {
    if (m_repeated) Set(AutoRepeatModeOn);
  }
  NoRepeats(const NoRepeats&) = delete;
  NoRepeats& operator=(const NoRepeats&) = delete;

 private:
  void Set(int mode) {
    XKeyboardControl control{};
    control.key = m_code;
    control.auto_repeat_mode = mode;
    XChangeKeyboardControl(XServer(), KBKey | KBAutoRepeatMode, &control);
    XSync(XServer(), False);
  }
  KeyCode m_code;
  bool m_repeated = false;
};

// While it lives, counts the times the view takes the keyboard focus.
class FocusCount {
 public:
  explicit FocusCount(int* count) : m_count(count) { View()->Bind(wxEVT_SET_FOCUS, &FocusCount::OnFocus, this); }
  ~FocusCount() { View()->Unbind(wxEVT_SET_FOCUS, &FocusCount::OnFocus, this); }
  FocusCount(const FocusCount&) = delete;
  FocusCount& operator=(const FocusCount&) = delete;

 private:
  void OnFocus(wxFocusEvent& event) {
    ++*m_count;
    event.Skip();
  }
  int* m_count;
};

// ---- What the X server shows ----

std::string g_shotFolder;
void SaveShot(const wxImage& image, const std::string& name) {
  const fs::path dir = fs::path(ZV_SHOT_DIR) / g_shotFolder;
  fs::create_directories(dir);
  std::string file = name;
  for (char& c : file)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') c = '_';
  image.SaveFile((dir / (file + ".png")).string(), wxBITMAP_TYPE_PNG);
}

// Whether a row shows a check or radio mark. Left of its text the toolkit
// draws the item's box or circle (pixels that stand out from the row's own
// background, white or the hover colour); a mark is ink inside it that
// stands out from the box's own fill.
bool ShowsMark(const wxImage& shot, const wxRect& popup, wxMenuItem* item) {
  const wxRect row = RowRect(item);
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(item->GetMenuItem()));
  if (label == nullptr || !wxRect(popup.GetSize()).Contains(wxRect(row.GetPosition() - popup.GetPosition(), row.GetSize())))
    return false;
  auto at = [&](int x, int y) {
    return std::array<int, 3>{shot.GetRed(x - popup.x, y - popup.y), shot.GetGreen(x - popup.x, y - popup.y),
                              shot.GetBlue(x - popup.x, y - popup.y)};
  };
  auto differ = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 120;
  };
  const std::array<int, 3> background = at(row.x + 1, row.y + 1);
  const int textLeft = OnScreen(label).x;
  wxRect box;
  for (int y = row.y + 1; y < row.GetBottom(); ++y)
    for (int x = row.x + 1; x < textLeft - 1; ++x)
      if (differ(at(x, y), background)) box.Union(wxRect(x, y, 1, 1));
  if (box.width < 9 || box.height < 9) return false;
  const std::array<int, 3> fill = at(box.x + 3, box.y + box.height / 2);
  int ink = 0;
  for (int y = box.y + 4; y <= box.GetBottom() - 4; ++y)
    for (int x = box.x + 4; x <= box.GetRight() - 4; ++x) ink += differ(at(x, y), fill);
  return ink >= 4;
}

std::string LabelOf(wxMenuItem* item) { return Std(item->GetItemLabelText()); }

// ---- What the editor reports ----

// Every error or warning logged fails the running test.
class CFailingLog : public wxLog {
 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
    if (level <= wxLOG_Warning) ADD_FAILURE() << "logged: " << msg;
  }
};

// The menus the toolkit opened and the rows it highlighted, as its menu
// events tell them (each passed on).
struct MenuWatch {
  std::vector<wxMenu*> opened;
  std::vector<int> highlighted;
  // The popup being explored and its submenus: shown while its loop runs.
  wxMenu* popup = nullptr;
  void Attach() {
    wxTheApp->Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) {
      if (e.GetMenu() != nullptr) opened.push_back(e.GetMenu());
      e.Skip();
    });
    // Popups tell the window that shows them first, which takes the
    // highlight for the status bar.
    for (wxEvtHandler* handler : {static_cast<wxEvtHandler*>(wxTheApp), static_cast<wxEvtHandler*>(Frame()),
                                  static_cast<wxEvtHandler*>(View())})
      handler->Bind(wxEVT_MENU_HIGHLIGHT, [this](wxMenuEvent& e) {
        highlighted.push_back(e.GetMenuId());
        e.Skip();
      });
  }
  int LastHighlighted() const { return highlighted.empty() ? 0 : highlighted.back(); }
};
MenuWatch g_watch;

bool AnyShown(wxMenu* menu) {
  if (IsShown(menu)) return true;
  for (wxMenuItem* item : menu->GetMenuItems())
    if (item->GetSubMenu() != nullptr && AnyShown(item->GetSubMenu())) return true;
  return false;
}
// Whether a menu of the bar, or the popup being explored, is shown.
bool MenuShown() {
  wxMenuBar* bar = Frame()->GetMenuBar();
  for (size_t i = 0; i < bar->GetMenuCount(); ++i)
    if (AnyShown(bar->GetMenu(i))) return true;
  return g_watch.popup != nullptr && AnyShown(g_watch.popup);
}

// Closes whatever menu is shown with Escape, as a person does.
void CloseMenus() {
  for (int i = 0; i < 4 && MenuShown(); ++i) {
    PressKey(XK_Escape);
    Await([] { return !MenuShown(); }, 0.5);
  }
  EXPECT_FALSE(MenuShown());
}

// ---- Exploring a menu ----

// The pointer over a row (its left part, away from the submenus),
// `nudge` pixels aside.
void HoverRow(const wxRect& row, int nudge = 0) { MoveTo(wxPoint(row.x + 40 + 2 * nudge, row.y + row.height / 2)); }

// Opens the submenu of `item` as a person in a hurry does: the pointer on
// its row, then the right arrow key (the toolkit would wait a moment for
// the pointer to rest). Whether it came up.
bool OpenSubmenu(wxMenuItem* item) {
  wxMenu* sub = item->GetSubMenu();
  HoverRow(RowRect(item));
  // (A submenu whose rows are all greyed takes no arrow key: it opens
  // once the pointer has rested.)
  const auto& rows = sub->GetMenuItems();
  if (std::any_of(rows.begin(), rows.end(), [](wxMenuItem* row) { return row->IsEnabled() && !row->IsSeparator(); })) {
    Await([item] { return g_watch.LastHighlighted() == item->GetId(); }, 0.5);
    PressKey(XK_Right);
  }
  return Await([sub] { return IsShown(sub); }, 2);
}

// The menu's picture saved and its marks checked against the items'
// state; with `hover`, every row hovered (each enabled command
// highlighted) and every submenu opened and explored alike.
void ExploreMenu(wxMenu* menu, const std::string& name, bool hover, wxImage* picture = nullptr) {
  SCOPED_TRACE(name);
  if (!Await([menu] { return IsShown(menu); }, 2)) {
    SaveShot(ScreenshotOf(wxRect(0, 0, 1280, 1024)), name + "-not-shown");
    FAIL() << "not shown";
  }
  Wait(0.03);
  const wxRect popup = PopupRect(menu);
  const wxImage shot = ScreenshotOf(popup);
  SaveShot(shot, name);
  if (picture != nullptr) *picture = shot;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->IsSeparator()) continue;
    const bool checkable = item->IsCheckable();
    EXPECT_EQ(ShowsMark(shot, popup, item), checkable && item->IsChecked()) << LabelOf(item);
  }
  if (!hover) return;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->IsSeparator()) continue;
    const wxRect row = RowRect(item);
    HoverRow(row);
    if (wxMenu* sub = item->GetSubMenu()) {
      EXPECT_TRUE(OpenSubmenu(item)) << LabelOf(item);
      ExploreMenu(sub, name + "-" + LabelOf(item), true);
      // Back to this menu with the arrow key: the pointer then goes on
      // to the next row at once (on its own, the toolkit waits for it to
      // come into the submenu for a second).
      PressKey(XK_Left);
      continue;
    }
    if (!item->IsEnabled()) continue;
    // The toolkit takes no row while the pointer may be on its way into
    // the last submenu: a small move once that time is over.
    bool highlighted = false;
    for (int i = 0; i < 4 && !highlighted; ++i) {
      if (i > 0) HoverRow(row, i);
      highlighted = Await([item] { return g_watch.LastHighlighted() == item->GetId(); }, 0.3);
    }
    EXPECT_TRUE(highlighted) << LabelOf(item);
  }
}

// Opens top menu `index` of the menu bar with a click on its title.
wxMenu* OpenTopMenu(size_t index) {
  wxMenu* menu = Frame()->GetMenuBar()->GetMenu(index);
  ClickAt(Middle(OnScreen(menu->m_owner)));
  Await([menu] { return IsShown(menu); }, 2);
  return menu;
}

std::string TopMenuName(size_t index) { return Std(Frame()->GetMenuBar()->GetMenuLabelText(index)); }

// The menu of the bar and the path of submenus that hold command `id`.
bool FindCommand(wxMenu* menu, int id, std::vector<wxMenuItem*>& path) {
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->GetId() == id && !item->IsSubMenu()) {
      path.push_back(item);
      return true;
    }
    if (wxMenu* sub = item->GetSubMenu()) {
      path.push_back(item);
      if (FindCommand(sub, id, path)) return true;
      path.pop_back();
    }
  }
  return false;
}

// Opens the menus down to command `id` with the pointer; returns the row's
// item (its menu open) or nullptr.
wxMenuItem* OpenMenusTo(UINT id) {
  wxMenuBar* bar = Frame()->GetMenuBar();
  for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
    std::vector<wxMenuItem*> path;
    if (!FindCommand(bar->GetMenu(i), WxId(id), path)) continue;
    OpenTopMenu(i);
    for (size_t k = 0; k + 1 < path.size(); ++k)
      if (!OpenSubmenu(path[k])) return nullptr;
    Wait(0.03);
    return path.back();
  }
  return nullptr;
}

// Chooses command `id` in the menu bar with the pointer.
void ChooseInMenu(UINT id) {
  wxMenuItem* item = OpenMenusTo(id);
  ASSERT_NE(item, nullptr) << id;
  ClickAt(Middle(RowRect(item)));
  Await([] { return !MenuShown(); }, 1);
  Wait(0.03);
}

// ---- Popups: the toolkit shows them in a loop of their own ----

// Runs `trigger` (a click that may show a popup menu) and, once a popup
// is up, `script` with it inside the popup's own loop; the popup is then
// closed with Escape. Returns whether a popup came up.
bool WithPopup(const std::function<void()>& trigger, const std::function<void(wxMenu*)>& script,
               double seconds = 1.5) {
  std::set<wxMenu*> bar;
  for (size_t i = 0; i < Frame()->GetMenuBar()->GetMenuCount(); ++i) bar.insert(Frame()->GetMenuBar()->GetMenu(i));
  bool shown = false, done = false;
  g_watch.opened.clear();
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (done || g_watch.opened.empty() || bar.count(g_watch.opened.front()) != 0) return;
    wxMenu* popup = g_watch.opened.front();
    if (!IsShown(popup)) return;
    timer.Stop();
    shown = true;
    g_watch.popup = popup;
    script(popup);
    CloseMenus();
    g_watch.popup = nullptr;
    done = true;
  });
  timer.Start(30);
  trigger();
  Await([&] { return done; }, seconds);
  timer.Stop();
  return shown;
}

// ---- The tool bars ----

wxAuiToolBar* Bar(UINT controlId) {
  return dynamic_cast<wxAuiToolBar*>(wxWindow::FindWindowById(WxId(controlId), Frame()));
}
wxAuiToolBar* BarWith(UINT command) {
  for (UINT bar : {ID_VIEW_TOOLBAR, ID_VIEW_EDITVIEW_BAR})
    if (wxAuiToolBar* tb = Bar(bar); tb != nullptr && tb->FindTool(WxId(command)) != nullptr) return tb;
  return nullptr;
}
void PressButton(UINT command) {
  wxAuiToolBar* tb = BarWith(command);
  ASSERT_NE(tb, nullptr) << command;
  const wxRect r = tb->GetToolRect(WxId(command));
  const wxPoint at = tb->ClientToScreen(Middle(r));
  // A pointer that comes to rest over the button first, as a person's does.
  MoveTo(at + wxPoint(0, 3));
  ClickAt(at);
}

// Modal dialogs that come up (the toolkit's own file dialogs too) are
// closed with Escape, from a timer since a modal dialog runs its own loop;
// one that takes no Escape fails the test. Counts them.
class CDialogCloser : public wxModalDialogHook {
 public:
  CDialogCloser() {
    Register();
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      if (m_dialog == nullptr) return;
      // Escape once the dialog has had time to take the keyboard.
      if (++m_ticks == 10) Key(XK_Escape, true), Key(XK_Escape, false);
      if (m_ticks == 100) {
        ADD_FAILURE() << "a dialog that Escape does not close";
        m_dialog->EndModal(wxID_CANCEL);
      }
    });
    m_timer.Start(20);
  }
  ~CDialogCloser() override { Unregister(); }
  int Count() const { return m_count; }
  bool IsOpen() const { return m_dialog != nullptr; }

 protected:
  int Enter(wxDialog* dialog) override {
    // (The toolkit's file dialog comes through twice.)
    if (dialog != m_dialog) ++m_count;
    m_dialog = dialog;
    m_ticks = 0;
    return wxID_NONE;
  }
  void Exit(wxDialog*) override { m_dialog = nullptr; }

 private:
  wxTimer m_timer;
  wxDialog* m_dialog = nullptr;
  int m_count = 0;
  int m_ticks = 0;
};

// ---- The model ----

std::string g_file;

// The grid of the command line and a copy of it beside it (align and the
// previous and next object need two), nothing selected.
void LoadTwoGrids() {
  Doc()->SetModifiedFlag(FALSE);
  ASSERT_TRUE(App().OpenDocumentFile(g_file));
  C3DObject* grid = Model()->GetObjAt(0);
  C3DObject* copy = C3DObject::Create(Doc()->GetPreferences());
  for (CVertex* v : *grid->m_pVertices) copy->m_pVertices->AddNewVertex(v->GetPosition() + TVECTOR(60, 0, 5));
  for (CFacet* f : *grid->m_pFacets)
    copy->m_pFacets->AddFacet((*copy->m_pVertices)[f->GetVertex(0)->index], (*copy->m_pVertices)[f->GetVertex(1)->index],
                              (*copy->m_pVertices)[f->GetVertex(2)->index], nullptr);
  Model()->AddObj(copy);
  Model()->SelectAllObjs(FALSE);
  Doc()->UpdateAllViews(nullptr, HINT_MODEL_CHANGED);
  Doc()->SetModifiedFlag(FALSE);
  ASSERT_TRUE(WaitForNewFrame());
}

// Both objects and all their vertices selected through the Select menu,
// as a person does it; or nothing selected.
void SelectEverything() {
  ChooseInMenu(ID_SELECT_ALL);
  ChooseInMenu(ID_SELECT_ENTIRE_AREA);
  ASSERT_TRUE(Model()->IsAnyObjSelected());
  ASSERT_TRUE(Model()->IsAnyAreaSelected());
}
void SelectNothing() {
  View()->StopDrawing();
  Model()->SelectAllObjs(FALSE);
  Model()->SelectEntireArea(FALSE);
  Doc()->UpdateAllViews(nullptr, HINT_MODEL_CHANGED);
  Wait(0.2);
}

// The middle of screen `index` of the view, on the X server's screen.
wxPoint ScreenMiddle(int index) {
  const RECT32& r = *View()->GetScreenCtrl()->GetScreen(index)->GetViewportRect();
  return View()->ClientToScreen(wxPoint((r.left + r.right) / 2 + 7, (r.top + r.bottom) / 2 + 5));
}
std::vector<int> VisibleScreens() {
  std::vector<int> out;
  CGLViewMultiScreenCtrl* screens = View()->GetScreenCtrl();
  for (int i = 0; i < screens->GetCount(); ++i)
    if (screens->GetScreen(i)->IsVisible() && !screens->GetScreen(i)->IsEmpty()) out.push_back(i);
  return out;
}

// Whether a window manager runs on the X server (it names its window on
// the root window).
bool WindowManagerRuns() {
  Display* display = XServer();
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == 0) return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data) == Success &&
                     count == 1;
  if (data != nullptr) XFree(data);
  return found;
}

class EditorEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Focus, stacking and window moves are the window manager's.
    ASSERT_TRUE(WindowManagerRuns()) << "no window manager: run the gui tests as tools/xvfb-session ctest -L gui";
    MakeHome();
    g_file = g_home + "/grid.stl";
    WriteGrid(g_file, 10, 4.0f);
    StartEditor(g_file);
    // (Made once the toolkit has started, which replaces any log set before.)
    FailOnToolkitDebugMessages(new CFailingLog);
    g_watch.Attach();
    // The stand-in player takes the hand-over.
    ::setenv("ZV_PLAYER_RECORD", (g_home + "/player.txt").c_str(), 1);
    App().GetCore().m_playerInfo.path = ZV_PLAYER_STUB;
    Frame()->Raise();
    Wait(0.5);
  }
  void TearDown() override { StopEditor(); }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new EditorEnvironment);

class MenusGui : public ::testing::Test {
 protected:
  // Each test starts alike: the two grids freshly read, nothing selected,
  // the eye mode, four wire-frame screens, no window of the view open.
  void SetUp() override {
    g_shotFolder = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    Frame()->ShowObjectList(false);
    View()->CloseCoordBar();
    View()->CloseCutPanel();
    View()->SetScreenMode(GLVL_QUAD);
    for (int i = 0; i < 4; ++i) View()->GetScreenCtrl()->GetScreen(i)->SetRenderMode(1);
    View()->StoreRenderModes();
    LoadTwoGrids();
    Modes()->SetMode(VM_ROTATE_EYE);
    Wait(0.1);
  }
  void TearDown() override {
    CloseMenus();
    // The editor is still there, and nothing it said was an error.
    ASSERT_NE(wxTheApp, nullptr);
    ASSERT_NE(Frame(), nullptr);
    EXPECT_TRUE(Frame()->IsShown());
    EXPECT_NE(View(), nullptr);
    for (const auto& m : m_messages.m_entries) {
      const UINT icon = m.type & 0xF0;
      EXPECT_TRUE(icon != MB_ICONERROR && icon != MB_ICONWARNING) << m.text;
    }
  }

  CRecordingMessageSink m_messages{IDNO};
  CScopedMessageSink m_scope{&m_messages};
};

}  // namespace

// Every top menu opened with a click on its title, every row hovered and
// every submenu opened, with both objects and their vertices selected and
// with nothing selected.
TEST_F(MenusGui, EveryRowOfEveryMenuWithAndWithoutASelection) {
  for (bool selected : {true, false}) {
    SCOPED_TRACE(selected ? "selected" : "nothing selected");
    if (selected)
      SelectEverything();
    else
      SelectNothing();
    for (size_t i = 0; i < Frame()->GetMenuBar()->GetMenuCount(); ++i) {
      wxMenu* menu = OpenTopMenu(i);
      ExploreMenu(menu, std::string(selected ? "selected-" : "none-") + TopMenuName(i), true);
      CloseMenus();
    }
  }
}

namespace {

// The item of command `id` in `menu` (or its submenus).
wxMenuItem* ItemOf(wxMenu* menu, UINT id) {
  std::vector<wxMenuItem*> path;
  return FindCommand(menu, WxId(id), path) ? path.back() : nullptr;
}

// Opens the menu of the bar that holds the commands of `group` (down to
// their submenu), saves its picture, checks its marks and returns the
// commands of the group whose rows show a mark.
std::set<UINT> Marked(const std::vector<UINT>& group, const std::string& shot) {
  std::set<UINT> out;
  wxMenuItem* first = OpenMenusTo(*group.begin());
  EXPECT_NE(first, nullptr) << *group.begin();
  if (first == nullptr) return out;
  wxMenu* menu = first->GetMenu();
  wxImage picture;
  ExploreMenu(menu, shot, false, &picture);
  const wxRect popup = PopupRect(menu);
  for (UINT id : group)
    if (wxMenuItem* item = ItemOf(menu, id); item != nullptr && ShowsMark(picture, popup, item)) out.insert(id);
  CloseMenus();
  return out;
}
using Ids = std::set<UINT>;

}  // namespace

// The marks move with what they show: the render mode of the active
// screen, the screens, the coordinate system and the object list, each
// changed by a click in its menu or on its button; a key no row takes and
// Escape close a menu opened from the keyboard and run nothing.
TEST_F(MenusGui, MarksFollowTheStateAndKeysCloseAMenu) {
  SelectEverything();
  IGLViewScreen* active = View()->GetScreenCtrl()->GetActiveScreen();
  ASSERT_NE(active, nullptr);
  const std::vector<UINT> renderModes = {ID_VIEW_POINT_CLOUD, ID_VIEW_WIRE_FRAME, ID_VIEW_HIDE_LINES, ID_VIEW_RENDERING};
  EXPECT_EQ(Marked(renderModes, "display-wire-frame"), Ids{ID_VIEW_WIRE_FRAME});
  ChooseInMenu(ID_VIEW_RENDERING);
  EXPECT_EQ(active->GetRenderMode(), 3);
  EXPECT_EQ(Marked(renderModes, "display-rendering"), Ids{ID_VIEW_RENDERING});
  PressButton(ID_VIEW_HIDE_LINES);
  EXPECT_EQ(active->GetRenderMode(), 2);
  EXPECT_EQ(Marked(renderModes, "display-hide-lines"), Ids{ID_VIEW_HIDE_LINES});
  ChooseInMenu(ID_VIEW_WIRE_FRAME);
  EXPECT_EQ(active->GetRenderMode(), 1);

  const std::vector<UINT> layouts = {ID_VIEW_PERSPECTIVE, ID_VIEW_TOP, ID_VIEW_FRONT, ID_VIEW_SIDE, ID_VIEW_SHARED};
  EXPECT_EQ(Marked(layouts, "screen-shared"), Ids{ID_VIEW_SHARED});
  ChooseInMenu(ID_VIEW_TOP);
  EXPECT_EQ(View()->GetScreenCtrl()->GetLayout(), 1);
  EXPECT_EQ(Marked(layouts, "screen-top"), Ids{ID_VIEW_TOP});
  ChooseInMenu(ID_VIEW_SHARED);
  EXPECT_EQ(View()->GetScreenCtrl()->GetLayout(), GLVL_QUAD);

  const std::vector<UINT> systems = {ID_VIEW_GLOBAL, ID_VIEW_LOCAL};
  EXPECT_EQ(Marked(systems, "coordinates-global"), Ids{ID_VIEW_GLOBAL});
  ChooseInMenu(ID_VIEW_LOCAL);
  EXPECT_FALSE(View()->IsGlobalCoordinates());
  EXPECT_EQ(Marked(systems, "coordinates-local"), Ids{ID_VIEW_LOCAL});
  ChooseInMenu(ID_VIEW_GLOBAL);
  EXPECT_TRUE(View()->IsGlobalCoordinates());

  const std::vector<UINT> bars = {ID_VIEW_TOOLBAR, ID_VIEW_EDITVIEW_BAR, ID_VIEW_STATUS_BAR, ID_VIEW_SHAPE_INFO, ID_VIEW_OBJECT_LIST};
  const Ids shownBars{ID_VIEW_TOOLBAR, ID_VIEW_EDITVIEW_BAR, ID_VIEW_STATUS_BAR, ID_VIEW_SHAPE_INFO};
  EXPECT_EQ(Marked(bars, "bars"), shownBars);
  ChooseInMenu(ID_VIEW_OBJECT_LIST);
  ASSERT_TRUE(Frame()->IsObjectListVisible());
  // Opened for the first time (the settings are fresh), the list comes up
  // clear of the menus and the tool bars, whole on the work area: all that
  // a person clicks first stays in reach (the View menu's marks are read
  // next through clicks on it).
  CObjListDlg* list = Frame()->GetObjList();
  const std::vector<wxRect> keepClear = {Frame()->GetMenuBar()->GetScreenRect(), Bar(ID_VIEW_TOOLBAR)->GetScreenRect(),
                                         Bar(ID_VIEW_EDITVIEW_BAR)->GetScreenRect()};
  const bool clear = Await([&] {
    const std::optional<wxRect> r = ShownOuterRect(list);
    return r && WorkArea().Contains(*r) &&
           std::none_of(keepClear.begin(), keepClear.end(), [&](const wxRect& k) { return k.Intersects(*r); });
  }, 60);
  SaveShot(ScreenshotOf(wxRect(0, 0, 1280, 1024)), "object-list-first-opened");
  EXPECT_TRUE(clear) << "the list shows at " << RectText(ShownOuterRect(list)) << ", the menus at "
                     << RectText(keepClear[0]) << ", the tool bars at " << RectText(keepClear[1]) << " and "
                     << RectText(keepClear[2]) << ", the work area is " << RectText(WorkArea());
  Ids withList = shownBars;
  withList.insert(ID_VIEW_OBJECT_LIST);
  EXPECT_EQ(Marked(bars, "bars-and-object-list"), withList);
  ChooseInMenu(ID_VIEW_OBJECT_LIST);
  EXPECT_FALSE(Frame()->IsObjectListVisible());

  // From the keyboard: Alt and the View menu's letter, down a few rows, a
  // letter no row takes, then Escape.
  Frame()->Raise();
  Wait(0.1);
  wxMenu* viewMenu = Frame()->GetMenuBar()->GetMenu(3);
  Key(XK_Alt_L, true);
  PressKey(XK_v);
  Key(XK_Alt_L, false);
  ASSERT_TRUE(Await([viewMenu] { return IsShown(viewMenu); }, 2));
  for (int i = 0; i < 3; ++i) PressKey(XK_Down);
  PressKey(XK_q);
  EXPECT_TRUE(IsShown(viewMenu));
  SaveShot(ScreenshotOf(PopupRect(viewMenu)), "keyboard");
  PressKey(XK_Escape);
  EXPECT_TRUE(Await([viewMenu] { return !IsShown(viewMenu); }, 1));
  Wait(0.2);
  EXPECT_FALSE(MenuShown());
  EXPECT_EQ(Modes()->GetMode(), VM_ROTATE_EYE);
  EXPECT_EQ(View()->GetScreenCtrl()->GetLayout(), GLVL_QUAD);
  EXPECT_FALSE(Frame()->IsObjectListVisible());

  // The context menu with Space held: the hidden rows, a toggle among them.
  const wxPoint middle = ScreenMiddle(0);
  auto spaceMenu = [&](const std::string& shot, UINT choose) {
    bool marked = false;
    MoveTo(middle);
    Key(XK_space, true);
    const bool shown = WithPopup([&] { ClickAt(middle, 3); }, [&](wxMenu* popup) {
      ExploreMenu(popup, shot, false);
      wxMenuItem* item = ItemOf(popup, ID_VIEW_EDGE_LINES);
      ASSERT_NE(item, nullptr);
      const wxRect r = PopupRect(popup);
      marked = ShowsMark(ScreenshotOf(r), r, item);
      if (choose != 0) {
        ClickAt(Middle(RowRect(ItemOf(popup, choose))));
        Await([popup] { return !AnyShown(popup); }, 1);
      }
    });
    Key(XK_space, false);
    Wait(0.1);
    EXPECT_TRUE(shown) << shot;
    return marked;
  };
  EXPECT_FALSE(spaceMenu("space-context", ID_VIEW_EDGE_LINES));
  EXPECT_TRUE(View()->GetShowEdgeLines());
  EXPECT_TRUE(spaceMenu("space-context-edge-lines", ID_VIEW_EDGE_LINES));
  EXPECT_FALSE(View()->GetShowEdgeLines());
}

namespace {

// The buttons of both tool bars, in their order.
std::vector<UINT> ToolBarButtons() {
  std::vector<UINT> out;
  for (UINT bar : {ID_VIEW_TOOLBAR, ID_VIEW_EDITVIEW_BAR}) {
    wxAuiToolBar* tb = Bar(bar);
    for (size_t i = 0; tb != nullptr && i < tb->GetToolCount(); ++i)
      if (wxAuiToolBarItem* item = tb->FindToolByIndex(static_cast<int>(i)); item->GetKind() != wxITEM_SEPARATOR)
        out.push_back(CmdId(item->GetId()));
  }
  return out;
}

// Whether the tool bar shows the button pressed in (a mode, a render mode).
bool ButtonDown(UINT id) {
  wxAuiToolBar* tb = BarWith(id);
  return tb != nullptr && tb->GetToolToggled(WxId(id));
}

}  // namespace

// Every button of both tool bars pressed with the pointer, with both
// objects selected: the Import and Export buttons' popups come up (every
// row hovered), the modal dialogs that buttons open are closed with
// Escape, the edits are undone with the Undo button, and New comes last.
TEST_F(MenusGui, EveryToolBarButtonAndItsPopups) {
  SelectEverything();
  std::vector<UINT> buttons = ToolBarButtons();
  ASSERT_GE(buttons.size(), 30u);
  // New empties the document: last.
  buttons.erase(std::remove(buttons.begin(), buttons.end(), UINT{ID_FILE_NEW}), buttons.end());
  buttons.push_back(ID_FILE_NEW);
  for (UINT id : buttons) {
    SCOPED_TRACE(id);
    const int cells = Doc()->GetUndoMgr().GetTop();
    const int modeBefore = Modes()->GetMode();
    CDialogCloser dialogs;
    if (id == ID_FILE_IMPORT || id == ID_FILE_EXPORT) {
      const bool shown = WithPopup([id] { PressButton(id); }, [id](wxMenu* popup) {
        ExploreMenu(popup, id == ID_FILE_IMPORT ? "import-button" : "export-button", true);
      });
      EXPECT_TRUE(shown);
      continue;
    }
    PressButton(id);
    Wait(0.05);
    switch (id) {
      case ID_FILE_OPEN:
      case ID_FILE_SAVE:
      case ID_EDIT_REDUCE_POLYGONS:
      case ID_EDIT_REPOLYGONIZE:
        // Its dialog came up and went with Escape.
        EXPECT_TRUE(Await([&] { return dialogs.Count() == 1 && !dialogs.IsOpen(); }, 3)) << dialogs.Count();
        break;
      case ID_EDIT_CLEAR:
        EXPECT_TRUE(Await([] { return Model()->GetObjCount() == 0; }, 2));
        break;
      case ID_EDIT_UNDO:
      case ID_EDIT_REDO:
        // Erase, Undo, Redo: the objects back, gone, and back with one
        // more Undo.
        if (id == ID_EDIT_REDO) {
          EXPECT_TRUE(Await([] { return Model()->GetObjCount() == 0; }, 2));
          PressButton(ID_EDIT_UNDO);
        }
        EXPECT_TRUE(Await([] { return Model()->GetObjCount() == 2; }, 2));
        if (!Model()->IsAnyObjSelected()) SelectEverything();
        break;
      case ID_EDIT_SMOOTHING:
        EXPECT_TRUE(Await([&] { return Doc()->GetUndoMgr().GetTop() == cells + 1; }, 2));
        PressButton(ID_EDIT_UNDO);
        EXPECT_TRUE(Await([&] { return Doc()->GetUndoMgr().GetTop() == cells; }, 2));
        break;
      case ID_FILE_RUN_PLAYER:
        EXPECT_TRUE(Await([] { return fs::exists(g_home + "/player.txt"); }, 5));
        break;
      case ID_EDIT_CUT_SURFACE: {
        // The panel at the pointer, over the tool bar: its Rotate, then
        // its Exit, which goes back to the mode before.
        EXPECT_TRUE(Await([] { return Modes()->GetMode() == VM_MOVE_CUT; }, 1));
        CSetCutPlaneDlg* panel = View()->GetCommands()->GetCutPanel();
        ASSERT_NE(panel, nullptr);
        ClickAt(Middle(panel->GetRotateButton()->GetScreenRect()));
        EXPECT_TRUE(Await([] { return Modes()->GetMode() == VM_ROTATE_CUT; }, 1));
        ClickAt(Middle(panel->FindWindow(wxID_CANCEL)->GetScreenRect()));
        EXPECT_TRUE(Await([&] { return Modes()->GetMode() == modeBefore; }, 1));
        EXPECT_EQ(View()->GetCutPlane(), nullptr);
        break;
      }
      case ID_FILE_NEW:
        // "Save changes?" answered No.
        EXPECT_TRUE(Await([] { return Model()->GetObjCount() == 0; }, 2));
        break;
      default:
        if (int mode = CViewModeCtrl::CommandToMode(id); mode != VM_NONE) {
          // Coordinates and Distances is a toggle: once more (in the
          // menu, since its bar comes up at the pointer, over the button)
          // leaves it.
          if (id == ID_MODE_COORDINATES) {
            EXPECT_TRUE(Await([] { return Modes()->GetMode() == VM_COORDINATES; }, 1));
            EXPECT_TRUE(Await([id] { return ButtonDown(id); }, 1));
            EXPECT_TRUE(View()->IsCoordBarOpen());
            ChooseInMenu(id);
            EXPECT_EQ(Modes()->GetMode(), modeBefore);
            EXPECT_FALSE(View()->IsCoordBarOpen());
          } else {
            EXPECT_TRUE(Await([mode] { return Modes()->GetMode() == mode; }, 1)) << Modes()->GetMode();
            EXPECT_TRUE(Await([id] { return ButtonDown(id); }, 1));
          }
        } else if (id >= ID_VIEW_POINT_CLOUD && id <= ID_VIEW_RENDERING) {
          EXPECT_TRUE(Await([id] { return View()->GetScreenCtrl()->GetActiveScreen()->GetRenderMode() == static_cast<int>(id - ID_VIEW_POINT_CLOUD); }, 1));
          EXPECT_TRUE(Await([id] { return ButtonDown(id); }, 1));
        }
        break;
    }
    EXPECT_FALSE(MenuShown());
  }
  SaveShot(ScreenshotOf(Frame()->GetScreenRect()), "after-new");
}

namespace {

// The context menu of screen `index`, opened with a right click (Space
// held for the hidden rows); `script` runs while it is up. Whether it came
// up.
bool ContextMenu(int index, bool space, const std::function<void(wxMenu*)>& script) {
  // Never twice at one spot in a row: that would be a double click.
  static int turn = 0;
  const wxPoint at = ScreenMiddle(index) + wxPoint(12 * (turn++ % 4), 0);
  MoveTo(at);
  if (space) Key(XK_space, true);
  const bool shown = WithPopup([&] { ClickAt(at, 3); }, script);
  if (space) Key(XK_space, false);
  Wait(0.05);
  if (!shown) SaveShot(ScreenshotOf(wxRect(0, 0, 1280, 1024)), "no-context-menu-" + std::to_string(index));
  return shown;
}

UINT CommandOfMode(int mode) {
  for (UINT id = ID_MODE_SELECT_OBJECT; id <= ID_MODE_VERTEX_INFO; ++id)
    if (CViewModeCtrl::CommandToMode(id) == mode) return id;
  return 0;
}

// Whether the row of command `id` shows a mark in the popup now shown,
// its submenu opened by hovering its row.
bool PopupRowMarked(wxMenu* popup, UINT id) {
  std::vector<wxMenuItem*> path;
  if (!FindCommand(popup, WxId(id), path)) return false;
  for (size_t k = 0; k + 1 < path.size(); ++k)
    if (!OpenSubmenu(path[k])) return false;
  wxMenu* menu = path.back()->GetMenu();
  Wait(0.03);
  const wxRect r = PopupRect(menu);
  return ShowsMark(ScreenshotOf(r), r, path.back());
}

}  // namespace

// Every tool mode entered as a person does (its tool bar button; IGES in
// File > Export; Show Vertex Info. in the context menu with Space held),
// with and without a selection: the menu that holds the mode shows its
// mark, and a right click on the screens shows the context menu (in the
// modes that pick, it goes back to the eye mode instead).
TEST_F(MenusGui, EveryToolModeWithItsMenuAndTheContextMenuOfEveryScreen) {
  std::vector<UINT> commands;
  for (UINT id = ID_MODE_SELECT_OBJECT; id <= ID_MODE_VERTEX_INFO; ++id)
    if (id != ID_MODE_MERGE) commands.push_back(id);
  int turn = 0;
  for (bool selected : {true, false}) {
    const std::string state = selected ? "selected-" : "none-";
    if (selected)
      SelectEverything();
    else
      SelectNothing();
    for (UINT id : commands) {
      const int mode = CViewModeCtrl::CommandToMode(id);
      const std::string name = state + std::to_string(mode);
      SCOPED_TRACE(name);
      Modes()->SetMode(VM_ROTATE_EYE);
      // (A right click in the area selections lets go of the area.)
      if (selected && !Model()->IsAnyAreaSelected()) SelectEverything();
      // (The eye mode is offered over the perspective screen and over no
      // screen: the pointer is on its button when it is pressed.)
      const bool enabled = mode == VM_ROTATE_EYE ? Doc()->HasObjects() != FALSE : Modes()->IsModeEnabled(mode) != FALSE;
      EXPECT_TRUE(enabled || !selected);
      if (BarWith(id) != nullptr) {
        PressButton(id);
      } else if (id == ID_MODE_PATCH_RANGE) {
        if (enabled) ChooseInMenu(id);
      } else {
        // Show Vertex Info.: a hidden row of the context menu.
        EXPECT_TRUE(ContextMenu(0, true, [&](wxMenu* popup) {
          wxMenuItem* item = ItemOf(popup, id);
          ASSERT_NE(item, nullptr);
          EXPECT_EQ(item->IsEnabled(), enabled);
          if (!enabled) return;
          ClickAt(Middle(RowRect(item)));
          Await([popup] { return !AnyShown(popup); }, 1);
        }));
      }
      const int expected = enabled ? mode : VM_ROTATE_EYE;
      EXPECT_TRUE(Await([expected] { return Modes()->GetMode() == expected; }, 1)) << Modes()->GetMode();
      if (!enabled) continue;
      // Its mark in its menu.
      if (id == ID_MODE_VERTEX_INFO) {
        EXPECT_TRUE(ContextMenu(0, true, [&](wxMenu* popup) {
          ExploreMenu(popup, name + "-context-space", false);
          EXPECT_TRUE(PopupRowMarked(popup, id));
        }));
      } else {
        EXPECT_EQ(Marked({id}, name + "-menu"), Ids{id});
      }
      // The context menus.
      const std::vector<int> screens = VisibleScreens();
      if (Modes()->IsPickingMode()) {
        const int s = screens[static_cast<size_t>(turn++) % screens.size()];
        EXPECT_FALSE(WithPopup(
            [&] {
              ClickAt(ScreenMiddle(s) + wxPoint(0, 12 * (turn % 3)), 3);
              Await([] { return Modes()->GetMode() == VM_ROTATE_EYE; }, 1);
            },
            [](wxMenu*) { ADD_FAILURE() << "a context menu in a mode that picks"; }, 0.1));
        EXPECT_EQ(Modes()->GetMode(), VM_ROTATE_EYE);
        EXPECT_EQ(View()->GetScreenCtrl()->GetLayout(), GLVL_QUAD);
        continue;
      }
      for (int s : screens) {
        EXPECT_TRUE(ContextMenu(s, false, [&](wxMenu* popup) {
          ExploreMenu(popup, name + "-context-" + std::to_string(s), mode == VM_ROTATE_EYE && s == screens.front());
          // The row of the mode in effect over this screen (the eye mode
          // pans over the flat screens) shows the mark.
          const UINT effective = CommandOfMode(Modes()->GetEffectiveMode());
          std::vector<wxMenuItem*> path;
          if (FindCommand(popup, WxId(effective), path)) {
            EXPECT_TRUE(PopupRowMarked(popup, effective)) << s;
          }
        })) << s;
        EXPECT_EQ(Modes()->GetMode(), mode);
      }
    }
  }
}

namespace {

std::string StatusText() { return Std(Frame()->GetStatusBar()->GetStatusText(0)); }

// The pointer brought to rest at `at` until `done` holds. The toolkit
// hands the windows a move of the pointer only with the next one, and a
// person's hand is never quite still: it is nudged by a pixel a few times.
bool RestOn(const wxPoint& at, const std::function<bool()>& done) {
  MoveTo(at);
  for (int i = 0; i < 10; ++i) {
    if (Await(done, 0.3)) return true;
    MoveTo(at + wxPoint(i % 2 == 0 ? 1 : 0, 0));
  }
  return done();
}

}  // namespace

// The pointer over each button of both tool bars shows its command's
// prompt in the status bar, the text its menu row shows; over a separator
// and off the bars the status bar says "Ready" again.
TEST_F(MenusGui, ToolBarButtonsShowTheirPromptWhileThePointerIsOverThem) {
  const std::string ready = LoadString(AFX_IDS_IDLEMESSAGE);
  EXPECT_TRUE(RestOn(ScreenMiddle(0), [&] { return StatusText() == ready; })) << StatusText();
  for (UINT bar : {ID_VIEW_TOOLBAR, ID_VIEW_EDITVIEW_BAR}) {
    wxAuiToolBar* tb = Bar(bar);
    ASSERT_NE(tb, nullptr);
    for (size_t i = 0; i < tb->GetToolCount(); ++i) {
      wxAuiToolBarItem* item = tb->FindToolByIndex(static_cast<int>(i));
      // (Its own rectangle: the separators share one id.)
      const wxPoint at = tb->ClientToScreen(Middle(item->GetSizerItem()->GetRect()));
      // The pointer comes to rest there, as a person's does.
      std::string expected = ready;
      if (item->GetKind() != wxITEM_SEPARATOR) {
        expected = EditorRes::CommandPrompt(CmdId(item->GetId()));
        EXPECT_FALSE(expected.empty()) << CmdId(item->GetId());
      }
      EXPECT_TRUE(RestOn(at, [&] { return StatusText() == expected; })) << CmdId(item->GetId()) << ": " << StatusText();
      if (CmdId(item->GetId()) == ID_FILE_OPEN || CmdId(item->GetId()) == ID_MODE_ALIGN) {
        const wxRect status = Frame()->GetStatusBar()->GetScreenRect();
        SaveShot(ScreenshotOf(wxRect(Frame()->GetScreenPosition(), wxSize(Frame()->GetSize().x, 120))),
                 "bar-" + std::to_string(CmdId(item->GetId())));
        SaveShot(ScreenshotOf(status), "status-" + std::to_string(CmdId(item->GetId())));
      }
    }
  }
  // Off the bars, over the view.
  MoveTo(ScreenMiddle(0));
  EXPECT_TRUE(Await([&] { return StatusText() == ready; }, 1)) << StatusText();
  SaveShot(ScreenshotOf(Frame()->GetStatusBar()->GetScreenRect()), "status-off-the-bars");
}

// The file choosers of File > Open and Save As carry their titles.
TEST_F(MenusGui, FileChoosersHaveTheirTitles) {
  const std::pair<UINT, std::string> rows[] = {{ID_FILE_OPEN, "Open"}, {ID_FILE_SAVE_AS, "Save As"}};
  for (const auto& [id, title] : rows) {
    SCOPED_TRACE(id);
    std::string shown;
    EXPECT_TRUE(WithActiveWindow(XWindowOf(Frame()), [id] { ChooseInMenu(id); }, [&](Window w) {
      shown = TitleOf(w);
      // (The title bar: the chooser paints its inside later.)
      const wxRect r = *FramedRect(w);
      SaveShot(ScreenshotOf(wxRect(r.x, r.y, r.width, TitleBarHeight(w))), "chooser-" + std::to_string(id));
      PressKey(XK_Escape);
    }));
    EXPECT_EQ(shown, title);
    EXPECT_TRUE(Await([] { return ActiveWindow() == XWindowOf(Frame()); }, 5));
  }
}

// The value dialogs open centred on the main window, Coordinate Entry
// (Edit > Set Levelled Coordinates) like the others: measured through
// the X server once the window shows at the size its texts take.
TEST_F(MenusGui, ValueDialogsOpenCentredOnTheMainWindow) {
  SelectEverything();
  const Window main = XWindowOf(Frame());
  const wxRect mainRect = *FramedRect(main);
  for (UINT id : {UINT{ID_EDIT_LEVEL_X}, UINT{ID_EDIT_MOVE_AREA}}) {
    SCOPED_TRACE(id);
    std::optional<wxRect> shown;
    EXPECT_TRUE(WithActiveWindow(main, [id] { ChooseInMenu(id); }, [&](Window w) {
      wxDialog* dialog = nullptr;
      for (wxWindow* t : wxTopLevelWindows)
        if (XWindowOf(t) == w) dialog = dynamic_cast<wxDialog*>(t);
      ASSERT_NE(dialog, nullptr);
      EXPECT_TRUE(Await([&] { return (shown = FramedRect(w)) && shown->GetSize() == dialog->GetSize(); }, 5));
      SaveShot(ScreenshotOf(wxRect(0, 0, 1280, 1024)), "dialog-" + std::to_string(id));
      PressKey(XK_Escape);
    }));
    ASSERT_TRUE(shown.has_value());
    // (The window manager puts its title bar above where the toolkit
    // centred the window.)
    const wxPoint offset = Middle(*shown) - Middle(mainRect);
    const std::string where = std::to_string(shown->x) + "," + std::to_string(shown->y) + " " +
                              std::to_string(shown->width) + "x" + std::to_string(shown->height);
    EXPECT_LE(std::abs(offset.x), 4) << where;
    EXPECT_LE(std::abs(offset.y), TitleBarHeight(main) + 4) << where;
    EXPECT_TRUE(Await([main] { return ActiveWindow() == main; }, 5));
  }
}

// Help > Contents opens whole on the work area of the screen, centred on
// the main window.
TEST_F(MenusGui, HelpOpensWholeOnTheWorkAreaCentredOnTheMainWindow) {
  const Window main = XWindowOf(Frame());
  const wxRect mainRect = *FramedRect(main);
  const std::set<wxWindow*> before(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
  ChooseInMenu(ID_HELP_INDEX);
  wxWindow* help = nullptr;
  std::optional<wxRect> shown;
  // Once it stands where it is put and as large, centred: the window
  // manager may show it at first where it would put it itself, before the
  // window's own placement reaches it.
  const auto centred = [&] {
    const wxPoint d = Middle(*shown) - Middle(mainRect);
    return std::abs(d.x) <= 1 && std::abs(d.y) <= 1;
  };
  EXPECT_TRUE(Await([&] {
    for (wxWindow* w : wxTopLevelWindows)
      if (before.count(w) == 0 && w->IsShown()) help = w;
    return help != nullptr && (shown = FramedRect(XWindowOf(help))) && *shown == help->GetScreenRect() && centred();
  }, 10));
  ASSERT_TRUE(shown.has_value());
  SaveShot(ScreenshotOf(wxRect(0, 0, 1280, 1024)), "help");
  const std::string where = std::to_string(shown->x) + "," + std::to_string(shown->y) + " " +
                            std::to_string(shown->width) + "x" + std::to_string(shown->height);
  EXPECT_TRUE(WorkArea().Contains(*shown)) << where;
  const wxPoint offset = Middle(*shown) - Middle(mainRect);
  EXPECT_LE(std::abs(offset.x), 1) << where;
  EXPECT_LE(std::abs(offset.y), 1) << where;
  help->Close(true);
  Await([&] { return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), help) == wxTopLevelWindows.end(); }, 2);
}



// Space held over a flat screen and the context menu's hidden row Import
// from Point Cloud chosen: while its chooser is up, the pointer goes over
// the perspective screen and Space is let go (the chooser has them both,
// not the view), and the chooser is closed with Escape. Back in the view
// nothing of Space or of the flat screen sticks: a press where the pointer
// came to rest rotates the eye, as it does over the perspective screen,
// rather than moving it.
//
// Every step waits for what it needs, however long the X server and a
// loaded machine take (the limits only bound a failure): the X server has
// the key up before the chooser closes, and the view has had the keys
// back (its focus event) before its modes are read. Space sends no
// repeats meanwhile: the toolkit's menu and chooser answer repeated
// presses as a person's (a highlighted row chosen, a search begun), and
// how many come depends on the X server's repeat settings and the load.
TEST_F(MenusGui, NothingOfTheSpaceMenuSticksOnceTheViewHasTheKeysAgain) {
  const Window main = XWindowOf(Frame());
  const wxPoint top = ScreenMiddle(1), perspective = ScreenMiddle(0);
  ASSERT_EQ(View()->GetScreenCtrl()->GetScreen(1)->GetIndex(), 1);
  const NoRepeats noRepeats(XK_space);
  int focused = 0;
  const FocusCount focus(&focused);
  // The view has the keys, as after a click in it.
  ClickAt(perspective + wxPoint(0, 40));
  ASSERT_TRUE(Await([] { return wxWindow::FindFocus() == View(); }, 30));
  MoveTo(top);
  Key(XK_space, true);
  ASSERT_TRUE(Await([] { return Modes()->GetHeldKey() == HK_SPACE; }, 30));
  bool chooser = false;
  int focusedBefore = 0;
  const bool shown = WithPopup([&] { ClickAt(top, 3); }, [&](wxMenu* popup) {
    wxMenuItem* item = ItemOf(popup, ID_IMPORT_POINT_CLOUD);
    ASSERT_NE(item, nullptr);
    chooser = WithActiveWindow(main, [&] { ClickAt(Middle(RowRect(item))); }, [&](Window w) {
      MoveTo(perspective);
      Key(XK_space, false);
      EXPECT_TRUE(Await([] { return !IsKeyDown(XK_space); }, 30));
      SaveShot(ScreenshotOf(*FramedRect(w)), "chooser");
      focusedBefore = focused;
      PressKey(XK_Escape);
    }, 60);
  }, 30);
  ASSERT_TRUE(shown);
  ASSERT_TRUE(chooser) << "the row showed no chooser";
  ASSERT_TRUE(Await([&] { return ActiveWindow() == main && wxWindow::FindFocus() == View() && focused > focusedBefore; },
                    60));
  EXPECT_EQ(Modes()->GetHeldKey(), HK_NONE);
  EXPECT_EQ(Modes()->GetEffectiveMode(), VM_ROTATE_EYE);
  // A press where the pointer rests, without a move first.
  Button(1, true);
  EXPECT_TRUE(Await([] { return Modes()->IsLeftButtonHeld(); }, 30));
  EXPECT_EQ(View()->GetScreenCtrl()->GetActiveScreen()->GetIndex(), 0);
  EXPECT_EQ(Modes()->GetEffectiveMode(), VM_ROTATE_EYE) << "the eye would move";
  Button(1, false);
  Await([] { return !Modes()->IsLeftButtonHeld(); }, 30);
}

namespace {

// The help book's contents tree in the help window.
wxTreeCtrl* ContentsTree(wxWindow* window) {
  if (auto* tree = dynamic_cast<wxTreeCtrl*>(window)) return tree;
  for (wxWindow* child : window->GetChildren())
    if (wxTreeCtrl* tree = ContentsTree(child)) return tree;
  return nullptr;
}

wxTreeItemId FindRow(wxTreeCtrl* tree, const wxTreeItemId& from, const wxString& text) {
  if (tree->GetItemText(from) == text) return from;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = tree->GetFirstChild(from, cookie); child.IsOk(); child = tree->GetNextChild(from, cookie))
    if (wxTreeItemId found = FindRow(tree, child, text); found.IsOk()) return found;
  return wxTreeItemId();
}

}  // namespace

// What Help says of saving a document opened from another format is what
// Save does. The grid read from its STL file, Ctrl+S asks for the file in
// the Save As chooser, which offers the grid's name with the native
// extension; Help > Contents, its page "Opening and saving files" chosen
// in the contents, says so, and no longer that such a file is saved under
// that name.
TEST_F(MenusGui, HelpSaysWhatSaveDoesForAFileOfAnotherFormat) {
  const Window main = XWindowOf(Frame());
  Frame()->Raise();
  ASSERT_TRUE(Await([main] { return ActiveWindow() == main; }, 10));
  std::string title, offered;
  EXPECT_TRUE(WithActiveWindow(main, [] {
    // (Control is up again before the chooser takes the keys.)
    Key(XK_Control_L, true);
    Key(XK_s, true);
    Key(XK_s, false);
    Key(XK_Control_L, false);
    Wait(0.02);
  }, [&](Window w) {
    title = TitleOf(w);
    // The name the toolkit's chooser behind the window offers.
    GdkWindow* gdk = gdk_x11_window_lookup_for_display(gdk_display_get_default(), w);
    gpointer widget = nullptr;
    if (gdk != nullptr) gdk_window_get_user_data(gdk, &widget);
    if (widget != nullptr && GTK_IS_FILE_CHOOSER(widget))
      if (char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(widget))) {
        offered = name;
        g_free(name);
      }
    PressKey(XK_Escape);
  }));
  EXPECT_EQ(title, "Save As");
  EXPECT_EQ(offered, fs::path(g_file).stem().string() + ".zvx");
  EXPECT_TRUE(Await([main] { return ActiveWindow() == main; }, 5));

  const std::set<wxWindow*> before(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
  ChooseInMenu(ID_HELP_INDEX);
  wxHtmlHelpFrame* help = nullptr;
  ASSERT_TRUE(Await([&] {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* frame = dynamic_cast<wxHtmlHelpFrame*>(w); frame != nullptr && before.count(w) == 0 && w->IsShown())
        help = frame;
    return help != nullptr && FramedRect(XWindowOf(help)).has_value();
  }, 10));
  wxTreeCtrl* contents = ContentsTree(help);
  ASSERT_NE(contents, nullptr);
  const wxTreeItemId row = FindRow(contents, contents->GetRootItem(), "Opening and saving files");
  ASSERT_TRUE(row.IsOk());
  contents->EnsureVisible(row);
  wxRect r;
  ASSERT_TRUE(Await([&] { return contents->GetBoundingRect(row, r, true); }, 5));
  ClickAt(contents->ClientToScreen(Middle(r)));
  wxHtmlWindow* page = help->GetHelpWindow()->GetHtmlWindow();
  ASSERT_TRUE(Await([page] { return page->GetOpenedPageTitle() == "Opening and saving files"; }, 10));
  SaveShot(ScreenshotOf(*FramedRect(XWindowOf(help))), "help-files");
  std::string text = Std(page->ToText());
  std::replace(text.begin(), text.end(), '\n', ' ');
  EXPECT_NE(text.find("File > Save asks for the file to write in the Save As chooser, which offers that name"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("saved under the same name"), std::string::npos) << text;
  help->Close(true);
  Await([&] { return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), help) == wxTopLevelWindows.end(); }, 2);
}

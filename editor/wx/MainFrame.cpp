/*
 * Builds and runs the editor's main window. The constructor restores the saved window rectangle,
 * builds the menu bar with the Import and Export popups, and creates the progress status bar, two
 * tool bars and the shape information bar as panes of the docking manager. It then applies the
 * layout saved in the profile store and binds the handlers. ProcessEvent sends commands to the
 * view's window first, and it drops commands and UI updates while g_bInProgress is above zero;
 * OnClose also refuses to close then. SavePlacements, called from OnClose, writes back the layout,
 * the status bar flag, the window rectangle and show state, and the object list's placement.
 */
#include "MainFrame.h"

#include <wx/display.h>
#include <wx/filehistory.h>

#include "App.h"
#include "ObjListDlg.h"
#include "ProgressUI.h"
#include "ShapeInfoBar.h"
#include "WxSupport.h"
#include "ZelvaneView.h"
#include "base/Progress.h"
#include "document/ZelvaneDoc.h"
#include "editor/core/DialogLogic.h"
#include "editor/res/Resources.h"
#include "platform/Profile.h"
#include "platform/StringTable.h"

wxIMPLEMENT_CLASS(CMainFrame, wxDocParentFrame);

namespace {

// Profile section for the saved pane layout and the status bar flag. The pane names below are the
// keys the saved layout uses to find each pane, so renaming one loses that pane's saved state.
constexpr const char* kBarSection = "CtrlBar\\TB";
constexpr const char* kStandardPane = "Standard";
constexpr const char* kEditViewPane = "EditView";
constexpr const char* kShapeInfoPane = "ShapeInfo";

// The items of popup menu `resourceId`, with `xvlItem` when Pelorix is
// bound.
void FillPopup(wxMenu* popup, UINT resourceId, UINT xvlItem, bool xvl) {
  AppendMenuItems(popup, resourceId, 0);
  // Without xvl the popup holds only the resource's items. With it, one more item is added,
  // carrying its id, a label from the string table and the command's prompt as help text.
  if (xvl) popup->Append(WxId(xvlItem), WxString(IDS_XVL_ITEM), Wx(EditorRes::CommandPrompt(xvlItem)));
}

// Replaces the item `placeholder` of `menu` by a popup with the items of
// menu resource `resourceId`; returns the popup.
wxMenu* ReplaceByPopup(wxMenu* menu, UINT placeholder, UINT resourceId, UINT xvlItem, bool xvl) {
  // pos receives the placeholder's index, so the popup can take exactly its place.
  size_t pos = 0;
  wxMenuItem* item = menu->FindChildItem(WxId(placeholder), &pos);
  // A menu without the placeholder is left as it is, and the caller's popup pointer stays null.
  if (item == nullptr) return nullptr;
  auto* popup = new wxMenu;
  FillPopup(popup, resourceId, xvlItem, xvl);
  std::vector<EditorRes::MenuItem> items = EditorRes::LoadMenu(resourceId);
  // The label is the first entry of the menu resource; an empty resource keeps the placeholder's
  // own label.
  const wxString text = items.empty() ? item->GetItemLabel() : Wx(items[0].text);
  // After this the File menu holds no item with the placeholder id. The OnImport and OnExport
  // bindings then act only on that id when it is sent from elsewhere, such as a tool bar button.
  menu->Destroy(item);
  menu->Insert(pos, wxID_ANY, text, popup);
  return popup;
}

}  // namespace

// The order of steps matters. RestorePlacement uses m_profile, which is set by then. The menu bar
// exists before RefreshRecentFiles looks for its recent-file slot. Every pane is added before the
// saved layout is loaded, because the layout is matched to panes by name.
CMainFrame::CMainFrame(wxDocManager* manager, IProfileStore* profile, bool xvl)
    : wxDocParentFrame(manager, nullptr, wxID_ANY, WxString(AFX_IDS_APP_TITLE), wxDefaultPosition,
                       wxSize(1100, 800)),
      m_profile(profile),
      m_xvl(xvl),
      m_frame(this) {
  RestorePlacement();
  m_aui.SetManagedWindow(this);

  wxMenuBar* bar = CreateMainMenuBar();
  // An empty menu bar skips the popups, which leaves m_importMenu and m_exportMenu null.
  if (bar->GetMenuCount() > 0) {
    wxMenu* file = bar->GetMenu(0);
    // Menu 0 is taken to be the File menu; the recent-file code below assumes the same.
    m_importMenu = ReplaceByPopup(file, ID_FILE_IMPORT, IDR_IMPORT_MENU, ID_IMPORT_XVL, xvl);
    m_exportMenu = ReplaceByPopup(file, ID_FILE_EXPORT, IDR_EXPORT_MENU, ID_EXPORT_XVL, xvl);
  }
  SetMenuBar(bar);
  SetAcceleratorTable(CreateAcceleratorTable());
  RefreshRecentFiles();

  // SetStatusText sends field 0 to this bar's ShowText.
  m_statusBar = new CProgStatusBar(this);
  SetStatusBar(m_statusBar);
  SetStatusText(WxString(AFX_IDS_IDLEMESSAGE));

  m_standard = CreateToolBar(IDR_MAINFRAME);
  m_editView = CreateToolBar(IDR_EDITVIEW);
  m_shapeInfo = new CObjInfoDlgBar(this);
  // Both tool bars share top row 0, with Standard first. The shape information bar starts at the
  // bottom and may be redocked only at the top.
  m_aui.AddPane(m_standard, wxAuiPaneInfo().Name(kStandardPane).Caption(WxString(IDS_BAR_STANDARD)).ToolbarPane().Top().Row(0).Position(0));
  m_aui.AddPane(m_editView, wxAuiPaneInfo().Name(kEditViewPane).Caption(WxString(IDS_BAR_EDITVIEW)).ToolbarPane().Top().Row(0).Position(1));
  m_aui.AddPane(m_shapeInfo, wxAuiPaneInfo()
                                 .Name(kShapeInfoPane)
                                 .Caption(WxString(IDS_BAR_SHAPE_INFO))
                                 .Bottom()
                                 .TopDockable(true)
                                 .LeftDockable(false)
                                 .RightDockable(false)
                                 .CloseButton(true)
                                 .BestSize(m_shapeInfo->GetBestSize()));

  m_objList = new CObjListDlg(this);
  // Without a profile store, the object list and every pane keep their defaults.
  if (m_profile != nullptr) {
    m_objList->RestorePlacement(*m_profile, "ObjList");
    const std::string perspective = m_profile->GetProfileString(kBarSection, "Perspective", std::string());
    // The saved layout is loaded without updating. The single Update below shows it after the
    // captions have been reset.
    if (!perspective.empty()) m_aui.LoadPerspective(Wx(perspective), false);
    // The status bar lies outside the docking layout; it is saved beside it.
    if (m_profile->GetProfileInt(kBarSection, "StatusBar", 1) == 0) m_statusBar->Hide();
  }
  // This must follow the layout load, so that it corrects the floating positions and sizes that
  // the layout brought back.
  KeepFloatingPanesOnScreen();
  // A saved layout carries the captions of the language it was saved in.
  m_aui.GetPane(kStandardPane).Caption(WxString(IDS_BAR_STANDARD));
  m_aui.GetPane(kEditViewPane).Caption(WxString(IDS_BAR_EDITVIEW));
  m_aui.GetPane(kShapeInfoPane).Caption(WxString(IDS_BAR_SHAPE_INFO));
  m_aui.Update();

  DragAcceptFiles(true);
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  // m_everShown feeds IsPlacementWorthSaving and decides whether SavePlacements writes the show
  // state. Skip lets the frame's other handlers see the event too.
  Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
    if (e.IsShown()) m_everShown = true;
    e.Skip();
  });
  Bind(wxEVT_DROP_FILES, &CMainFrame::OnDropFiles, this);
  Bind(wxEVT_MENU, &CMainFrame::OnImport, this, WxId(ID_FILE_IMPORT));
  Bind(wxEVT_MENU, &CMainFrame::OnExport, this, WxId(ID_FILE_EXPORT));
  Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateExport, this, WxId(ID_FILE_EXPORT));
  // Each bar command gets a toggle handler and an update handler that sets its check mark.
  for (int id : {ID_VIEW_TOOLBAR, ID_VIEW_EDITVIEW_BAR, ID_VIEW_SHAPE_INFO, ID_VIEW_STATUS_BAR}) {
    Bind(wxEVT_MENU, &CMainFrame::OnToggleBar, this, WxId(id));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateToggleBar, this, WxId(id));
  }
  // One handler serves the whole recent-file id range and works out the entry's index from the id.
  Bind(wxEVT_MENU, &CMainFrame::OnRecentFile, this, WxId(ID_FILE_MRU_FILE1), WxId(ID_FILE_MRU_LAST));
  Bind(wxEVT_MENU_HIGHLIGHT, &CMainFrame::OnMenuHighlight, this);
}

// Detaches the docking manager from the frame while the panes still exist.
CMainFrame::~CMainFrame() { m_aui.UnInit(); }

// Builds a tool bar from its resource. An unknown resource gives an empty bar with wxID_ANY.
wxAuiToolBar* CMainFrame::CreateToolBar(UINT resourceId) {
  const EditorRes::ToolBarRes* res = EditorRes::FindToolBar(resourceId);
  auto* tb = new wxAuiToolBar(this, res ? WxId(res->controlId) : wxID_ANY, wxDefaultPosition,
                              wxDefaultSize, wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_GRIPPER);
  if (res == nullptr) return tb;
  tb->SetToolBitmapSize(wxSize(16, 16));
  for (UINT id : res->buttons) {
    // A zero in the button list stands for a separator.
    if (id == 0) {
      tb->AddSeparator();
      continue;
    }
    wxBitmap bmp = LoadResourceBitmap(EditorRes::ToolButtonPath(id));
    // A missing image gives a blank 16×16 bitmap, so the button is still created and still works.
    if (!bmp.IsOk()) bmp = wxBitmap(16, 16);
    // Ids in either inclusive range become check tools, so the update-UI handlers can show them
    // pressed. Every other id is a plain button.
    const bool check = (id >= ID_MODE_SELECT_OBJECT && id <= ID_MODE_COORDINATES) ||
                       (id >= ID_VIEW_POINT_CLOUD && id <= ID_VIEW_RENDERING);
    tb->AddTool(WxId(id), Wx(EditorRes::CommandTip(id)), bmp, Wx(EditorRes::CommandTip(id)),
                check ? wxITEM_CHECK : wxITEM_NORMAL);
  }
  tb->Realize();
  // The bar tells nobody which button the pointer is over: the prompt is
  // shown here, as the menus show it.
  auto over = [this, tb](wxMouseEvent& event) {
    // Skip lets the bar still handle the mouse itself.
    event.Skip();
    const wxAuiToolBarItem* item = tb->FindToolByPosition(event.GetX(), event.GetY());
    // Separators and empty bar space give id 0, which shows the idle message.
    ShowPrompt(item != nullptr && item->GetKind() != wxITEM_SEPARATOR ? item->GetId() : 0);
  };
  tb->Bind(wxEVT_ENTER_WINDOW, over);
  tb->Bind(wxEVT_MOTION, over);
  tb->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
    event.Skip();
    ShowPrompt(0);
  });
  return tb;
}

void CMainFrame::SetViewWindow(wxWindow* view) {
  // Only the pane is detached; the old view window is not destroyed here. A null view leaves the
  // middle empty.
  if (m_view != nullptr) m_aui.DetachPane(m_view);
  m_view = view;
  if (view != nullptr) m_aui.AddPane(view, wxAuiPaneInfo().Name("View").CenterPane().PaneBorder(false));
  m_aui.Update();
}

bool CMainFrame::IsStatusBarVisible() const { return m_statusBar != nullptr && m_statusBar->IsShown(); }

void CMainFrame::LockStatusText(bool lock) {
  m_statusLocked = lock;
  // Unlocking puts back the idle message straight away, whatever was shown before the lock.
  if (!lock) SetStatusText(WxString(AFX_IDS_IDLEMESSAGE));
}

void CMainFrame::SetStatusText(const wxString& text, int number) {
  // Text set during a progress or while locked is dropped, not kept for later.
  if (g_bInProgress > 0 || m_statusLocked) return;
  if (number == 0 && m_statusBar != nullptr) {
    m_statusBar->ShowText(text);
  } else {
    wxDocParentFrame::SetStatusText(text, number);
  }
}

void CMainFrame::SetShapeInfo(const TVECTOR* cursor, const TVECTOR* centre, const TVECTOR* size) {
  // Before the bar exists, or without it, shape information is ignored.
  if (m_shapeInfo == nullptr) return;
  m_shapeInfo->SetInfo(cursor, centre, size, wxGetApp().GetPreference().unit);
}

bool CMainFrame::IsObjectListVisible() const { return m_objList != nullptr && m_objList->IsShown(); }

void CMainFrame::ShowObjectList(bool show) {
  if (m_objList == nullptr) return;
  // A position is worked out only when the list has no placement of its own. Later showings keep
  // where it was.
  if (show && !m_objList->HasPlacement()) {
    // Wherever the toolkit would open it, it may lie over the menus and
    // the tool bars: it opens clear of them.
    const wxRect outer = m_frame.OuterRect();
    // Without a view window, the frame's client area in screen coordinates stands in for the view.
    const wxRect view = m_view != nullptr ? m_view->GetScreenRect()
                                          : wxRect(ClientToScreen(wxPoint(0, 0)), GetClientSize());
    int display = wxDisplay::GetFromWindow(this);
    // A frame on no display falls back to display 0.
    if (display == wxNOT_FOUND) display = 0;
    const wxRect area = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
    const wxSize size = m_objList->GetSize();
    // wxRect's right and bottom edges are inclusive, while RECT32's are exclusive, hence the +1.
    // For example, a rectangle at x 10 with width 100 has GetRight 109 and right 110.
    const RECT32 r = FirstObjListPlacement(
        RECT32{outer.GetLeft(), outer.GetTop(), outer.GetRight() + 1, outer.GetBottom() + 1},
        RECT32{view.GetLeft(), view.GetTop(), view.GetRight() + 1, view.GetBottom() + 1}, size.x, size.y,
        RECT32{area.GetLeft(), area.GetTop(), area.GetRight() + 1, area.GetBottom() + 1});
    m_objList->PlaceFirst(wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
  }
  m_objList->Show(show);
}

bool CMainFrame::ProcessEvent(wxEvent& event) {
  // While a progress runs, commands are taken and dropped; the pumped
  // events must not start a second operation.
  const wxEventType t = event.GetEventType();
  // Returning true marks the event as handled, so the menu item or button does nothing.
  if (g_bInProgress > 0 && (t == wxEVT_MENU || t == wxEVT_TOOL)) return true;
  // Nor do they ask the model, which the operation may have half made:
  // menus and bars keep their state until it ends.
  if (g_bInProgress > 0 && t == wxEVT_UPDATE_UI) return true;
  // Commands go to the view first, then the frame, the document manager
  // and the application.
  if ((t == wxEVT_MENU || t == wxEVT_UPDATE_UI || t == wxEVT_TOOL) && m_view != nullptr &&
      event.GetEventObject() != m_view && m_view->GetEventHandler()->ProcessEventLocally(event))
    return true;
  // ProcessEventLocally above stops at the view's own handlers, so anything it leaves unhandled
  // reaches the frame only through this call. Events sent by the view itself skip the view step.
  return wxDocParentFrame::ProcessEvent(event);
}

void CMainFrame::RestorePlacement() {
  // Without a saved placement the window opens at its own size, wherever
  // the window manager puts it.
  m_frame.RestoreSize(GetSize());
  // The frame's own size is recorded as the restore size before any saved rectangle is read.
  if (m_profile == nullptr) return;
  RECT32 r{m_profile->GetProfileInt("Window", "Left", -1), m_profile->GetProfileInt("Window", "Top", -1),
           m_profile->GetProfileInt("Window", "Right", -1), m_profile->GetProfileInt("Window", "Bottom", -1)};
  // -1 marks a missing side. Any one missing side means no rectangle was ever saved.
  if (r.left == -1 || r.top == -1 || r.right == -1 || r.bottom == -1) return;
  // The display is the one under the saved top-left corner, or display 0 when that corner lies on
  // none.
  int display = wxDisplay::GetFromPoint(wxPoint(r.left, r.top));
  if (display == wxNOT_FOUND) display = 0;
  const wxRect area = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
  const RECT32 work{area.GetLeft(), area.GetTop(), area.GetRight() + 1, area.GetBottom() + 1};
  // RestoredPlacement fits the saved rectangle into that display's work area, using the minimum
  // frame size.
  r = RestoredPlacement(r, work, kMainFrameMinWidth, kMainFrameMinHeight);
  m_frame.Restore(wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
  // 3 is the value SavePlacements writes for a maximised frame.
  if (m_profile->GetProfileInt("Window", "Show", 1) == 3) {
    Maximize(true);
    m_frame.ForgetRestored();
  }
}

void CMainFrame::KeepFloatingPanesOnScreen() {
  // A bar left floating comes back at least at its best size and whole on
  // the work area, whatever the saved layout says.
  wxAuiPaneInfoArray& panes = m_aui.GetAllPanes();
  for (size_t i = 0; i < panes.GetCount(); ++i) {
    wxAuiPaneInfo& pane = panes[i];
    if (!pane.IsFloating() || pane.window == nullptr) continue;
    const wxSize best = pane.window->GetBestSize();
    int display = wxDisplay::GetFromPoint(pane.floating_pos);
    if (display == wxNOT_FOUND) display = 0;
    const wxRect area = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
    const RECT32 work{area.GetLeft(), area.GetTop(), area.GetRight() + 1, area.GetBottom() + 1};
    const RECT32 saved{pane.floating_pos.x, pane.floating_pos.y, pane.floating_pos.x + pane.floating_size.x,
                       pane.floating_pos.y + pane.floating_size.y};
    // The pane's best size, at least 1×1, is the minimum size. A pane whose best size is 0×0 is
    // treated as 1×1.
    const RECT32 r = RestoredPlacement(saved, work, std::max(best.x, 1), std::max(best.y, 1));
    pane.FloatingPosition(r.left, r.top).FloatingSize(r.right - r.left, r.bottom - r.top);
  }
}

void CMainFrame::SavePlacements() {
  if (m_profile == nullptr) return;
  m_profile->WriteProfileString(kBarSection, "Perspective", Std(m_aui.SavePerspective()));
  m_profile->WriteProfileInt(kBarSection, "StatusBar", IsStatusBarVisible() ? 1 : 0);
  const bool maximized = IsMaximized();
  const wxRect r = m_frame.OuterRect();
  const bool worth = IsPlacementWorthSaving(m_everShown, r.GetWidth(), r.GetHeight(), kMainFrameMinWidth,
                                            kMainFrameMinHeight);
  // A maximised frame keeps the normal rectangle saved earlier. It writes its current one only
  // when none is stored yet, so that a later start still has a rectangle to restore to.
  if (worth && (!maximized || m_profile->GetProfileInt("Window", "Left", -1) == -1)) {
    m_profile->WriteProfileInt("Window", "Left", r.GetLeft());
    m_profile->WriteProfileInt("Window", "Top", r.GetTop());
    m_profile->WriteProfileInt("Window", "Right", r.GetRight() + 1);
    m_profile->WriteProfileInt("Window", "Bottom", r.GetBottom() + 1);
  }
  // A frame never shown leaves the stored show state as it was. Otherwise it writes 3 when
  // maximised and 1 when not, which RestorePlacement reads back.
  if (m_everShown) m_profile->WriteProfileInt("Window", "Show", maximized ? 3 : 1);
  if (m_objList != nullptr) m_objList->SavePlacement(*m_profile, "ObjList");
}

void CMainFrame::OnClose(wxCloseEvent& event) {
  // During a progress, a close that can be refused is refused and nothing is saved. A forced close
  // still saves and goes on.
  if (g_bInProgress > 0 && event.CanVeto()) {
    event.Veto();
    return;
  }
  SavePlacements();
  // Skip lets the default close handling go ahead after the save.
  event.Skip();
}

void CMainFrame::OnImport(wxCommandEvent&) { ShowPopup(IDR_IMPORT_MENU, ID_IMPORT_XVL); }

void CMainFrame::OnExport(wxCommandEvent&) { ShowPopup(IDR_EXPORT_MENU, ID_EXPORT_XVL); }

// PopupMenu returns only after the menu has closed, so a menu that lives on the stack lasts long
// enough.
void CMainFrame::ShowPopup(UINT resourceId, UINT xvlItem) {
  // The File menu's popup belongs to the menu bar and cannot be shown on
  // its own: the tool bar's button shows a menu of its own at the pointer.
  wxMenu popup;
  FillPopup(&popup, resourceId, xvlItem, m_xvl);
  PopupMenu(&popup);
}

void CMainFrame::OnUpdateExport(wxUpdateUIEvent& event) {
  CZelvaneDoc* doc = wxGetApp().GetZelvaneDoc();
  // Export is enabled only with a document, a model and at least one selected object.
  event.Enable(doc != nullptr && doc->GetModel() != nullptr && doc->GetModel()->IsAnyObjSelected());
}

void CMainFrame::OnToggleBar(wxCommandEvent& event) {
  const UINT id = CmdId(event.GetId());
  // The status bar lies outside the docking manager. Showing or hiding it needs a size event so
  // the frame lays out its client area again.
  if (id == ID_VIEW_STATUS_BAR) {
    m_statusBar->Show(!m_statusBar->IsShown());
    SendSizeEvent();
    return;
  }
  // Any id other than the two tool bar commands maps to the shape information pane. A pane that is
  // not found is left alone.
  const char* name = id == ID_VIEW_TOOLBAR ? kStandardPane : id == ID_VIEW_EDITVIEW_BAR ? kEditViewPane : kShapeInfoPane;
  wxAuiPaneInfo& pane = m_aui.GetPane(name);
  if (!pane.IsOk()) return;
  pane.Show(!pane.IsShown());
  m_aui.Update();
}

void CMainFrame::OnUpdateToggleBar(wxUpdateUIEvent& event) {
  const UINT id = CmdId(event.GetId());
  if (id == ID_VIEW_STATUS_BAR) {
    event.Check(IsStatusBarVisible());
    return;
  }
  const char* name = id == ID_VIEW_TOOLBAR ? kStandardPane : id == ID_VIEW_EDITVIEW_BAR ? kEditViewPane : kShapeInfoPane;
  event.Check(m_aui.GetPane(name).IsShown());
}

void CMainFrame::OnDropFiles(wxDropFilesEvent& event) {
  Raise();
  // The frame is raised first. Of several dropped files, only the first is opened.
  if (event.GetNumberOfFiles() > 0) wxGetApp().OpenDocumentFile(Std(event.GetFiles()[0]));
}

void CMainFrame::OnRecentFile(wxCommandEvent& event) {
  wxFileHistory* history = GetDocumentManager()->GetFileHistory();
  // The entry's index is the id minus the first recent-file id; the third entry, for example,
  // gives 2.
  const size_t n = static_cast<size_t>(CmdId(event.GetId()) - ID_FILE_MRU_FILE1);
  if (history == nullptr || n >= history->GetCount()) return;
  const wxString path = history->GetHistoryFile(n);
  // A failed open removes the entry only when the file no longer exists. A file that exists but
  // fails to open stays in the list.
  if (!wxGetApp().OpenDocumentFile(Std(path)) && !wxFileExists(path)) history->RemoveFileFromHistory(n);
  RefreshRecentFiles();
}

void CMainFrame::RefreshRecentFiles() {
  wxMenuBar* bar = GetMenuBar();
  if (bar == nullptr || bar->GetMenuCount() == 0) return;
  wxMenu* file = bar->GetMenu(0);
  size_t pos = 0;
  // The first recent-file item marks where the list goes. Without it, the menu is left alone.
  wxMenuItem* first = file->FindChildItem(WxId(ID_FILE_MRU_FILE1), &pos);
  if (first == nullptr) return;
  // Every old entry is removed before the current history is inserted at the same position.
  for (UINT id = ID_FILE_MRU_FILE1; id <= ID_FILE_MRU_LAST; ++id)
    if (wxMenuItem* item = file->FindChildItem(WxId(id))) file->Destroy(item);
  wxFileHistory* history = GetDocumentManager() ? GetDocumentManager()->GetFileHistory() : nullptr;
  const size_t count = history ? std::min<size_t>(history->GetCount(), 10) : 0;
  // With no history, one disabled item keeps the slot, so the next refresh finds it again.
  if (count == 0) {
    file->Insert(pos, WxId(ID_FILE_MRU_FILE1), Wx(LoadString(EditorRes::MenuTextKey(IDR_MAINFRAME, ID_FILE_MRU_FILE1))));
    file->Enable(WxId(ID_FILE_MRU_FILE1), false);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    wxString name = history->GetHistoryFile(i);
    // A doubled & shows a literal ampersand instead of marking a mnemonic.
    name.Replace("&", "&&");
    // The mnemonic is the entry's number modulo 10. Entries one to nine get digits 1 to 9, and the
    // tenth gets 0.
    file->Insert(pos + i, WxId(static_cast<UINT>(ID_FILE_MRU_FILE1 + i)), wxString::Format("&%d %s", static_cast<int>(i + 1) % 10, name));
  }
}

// The highlighted menu id is passed on unchanged; ShowPrompt treats ids of zero or below as no
// command.
void CMainFrame::OnMenuHighlight(wxMenuEvent& event) { ShowPrompt(event.GetMenuId()); }

void CMainFrame::ShowPrompt(int id) {
  // The command's prompt in the status bar; "Ready" for none.
  if (m_statusLocked || g_bInProgress > 0) return;
  // An id with no prompt text also shows the idle message.
  const std::string prompt = id > 0 ? EditorRes::CommandPrompt(CmdId(id)) : std::string();
  const wxString text = prompt.empty() ? WxString(AFX_IDS_IDLEMESSAGE) : Wx(prompt);
  // (The pointer moving over one button sets nothing anew.)
  if (GetStatusBar() == nullptr || GetStatusBar()->GetStatusText(0) != text) SetStatusText(text);
}

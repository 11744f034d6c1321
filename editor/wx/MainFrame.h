#pragma once
// The editor's main window: menus, the "Standard" and "Edit/View" tool
// bars and the shape information bar as docking panes, the progress status
// bar, the object list window, the Import and Export popups, and the saved
// placement of the window and its bars. While a long operation runs it
// lets no command through.

#include <wx/aui/aui.h>
#include <wx/aui/auibar.h>
#include <wx/docview.h>

#include <memory>

#include "WindowFrame.h"
#include "base/Geometry.h"
#include "document/ObjManager.h"

class CObjInfoDlgBar;
class CObjListDlg;
class CProgStatusBar;
class IProfileStore;

class CMainFrame : public wxDocParentFrame, public IShapeInfoSink {
 public:
  CMainFrame(wxDocManager* manager, IProfileStore* profile, bool xvl);
  ~CMainFrame() override;

  // The view's window fills the middle.
  void SetViewWindow(wxWindow* view);
  wxWindow* GetViewWindow() const { return m_view; }

  bool IsStatusBarVisible() const;
  CProgStatusBar* GetProgStatusBar() const { return m_statusBar; }
  void LockStatusText(bool lock);
  void SetStatusText(const wxString& text, int number = 0) override;
  // IShapeInfoSink: with the unit preference.
  void SetShapeInfo(const TVECTOR* cursor, const TVECTOR* centre, const TVECTOR* size) override;
  CObjInfoDlgBar* GetShapeInfoBar() const { return m_shapeInfo; }
  CObjListDlg* GetObjList() const { return m_objList; }
  bool IsObjectListVisible() const;
  void ShowObjectList(bool show);

  wxMenu* GetImportMenu() const { return m_importMenu; }
  wxMenu* GetExportMenu() const { return m_exportMenu; }
  wxAuiManager& GetAui() { return m_aui; }

  // Saves the bars, the placement and the object list's placement.
  void SavePlacements();
  // Brings the recent files into the File menu.
  void RefreshRecentFiles();

  bool ProcessEvent(wxEvent& event) override;

 private:
  wxAuiToolBar* CreateToolBar(UINT resourceId);
  void RestorePlacement();
  void KeepFloatingPanesOnScreen();
  void OnClose(wxCloseEvent& event);
  void OnImport(wxCommandEvent& event);
  void OnExport(wxCommandEvent& event);
  void ShowPopup(UINT resourceId, UINT xvlItem);
  void OnUpdateExport(wxUpdateUIEvent& event);
  void OnToggleBar(wxCommandEvent& event);
  void OnUpdateToggleBar(wxUpdateUIEvent& event);
  void OnDropFiles(wxDropFilesEvent& event);
  void OnRecentFile(wxCommandEvent& event);
  void OnMenuHighlight(wxMenuEvent& event);
  // Shows command `id`'s prompt in the status bar ("Ready" for 0).
  void ShowPrompt(int id);

  IProfileStore* m_profile;
  bool m_xvl;
  wxAuiManager m_aui;
  CProgStatusBar* m_statusBar = nullptr;
  CObjInfoDlgBar* m_shapeInfo = nullptr;
  CObjListDlg* m_objList = nullptr;
  wxMenu* m_importMenu = nullptr;
  wxMenu* m_exportMenu = nullptr;
  wxAuiToolBar* m_standard = nullptr;
  wxAuiToolBar* m_editView = nullptr;
  wxWindow* m_view = nullptr;
  bool m_statusLocked = false;
  bool m_everShown = false;
  CWindowFrame m_frame;

  wxDECLARE_CLASS(CMainFrame);
};

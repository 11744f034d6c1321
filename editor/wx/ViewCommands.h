#pragma once
// The editor view's commands: the Import and Export popups, the hand-over
// to the player, the Edit, View and Select menus, the cut-plane panels and
// the hidden commands. Each handler asks for what it needs, builds one
// edit-operation or file-binding object on its stack, runs one operation
// and tells the views; whether a command is enabled or checked comes from
// the command table (editor/core/CommandTable.h).

#include <wx/event.h>

#include <memory>
#include <new>
#include <string>

#include "OutputDialogs.h"
#include "base/Geometry.h"
#include "editor/core/CommandTable.h"
#include "editor/core/PlayerHandOver.h"
#include "fileio/FormatOptions.h"
#include "platform/Exceptions.h"
#include "platform/Types.h"

class C3DObjManager;
class CObjCutPlane;
class CPatchPtrArray;
class CSetCutPlaneDlg;
class CZelvaneDoc;
class CZelvaneView;
class wxWindow;
struct tagPREFERENCE;

// The file dialogs of the commands. Tests answer them with paths of their
// own; the editor shows the toolkit's.
class IFileDialogs {
 public:
  virtual ~IFileDialogs() = default;
  // `filter` is "name|pattern|..." as the string table has it. FALSE on
  // Cancel.
  virtual BOOL AskOpenPath(wxWindow* parent, const std::string& filter, const std::string& defaultExt,
                           std::string& path) = 0;
  virtual BOOL AskSavePath(wxWindow* parent, const std::string& title, const std::string& filter,
                           const std::string& defaultExt, const std::string& initialName, std::string& path) = 0;
};
// Installs the dialogs (nullptr: the toolkit's); returns the previous ones.
IFileDialogs* SetFileDialogs(IFileDialogs* dialogs);
IFileDialogs& GetFileDialogs();

// The format option dialogs that the file binding asks before an open.
IFormatOptionDialogs& EditorFormatOptionDialogs();

class CViewCommands : public ICurvedSurfaceOwner {
 public:
  explicit CViewCommands(CZelvaneView* view);
  ~CViewCommands() override;
  CViewCommands(const CViewCommands&) = delete;
  CViewCommands& operator=(const CViewCommands&) = delete;

  // What the command table looks at, from the document and the view.
  tagCOMMAND_STATE GetState() const;


  // The panel of the cut-plane and cut-line tools (the plane is the
  // view's, which the tool modes move).
  CSetCutPlaneDlg* GetCutPanel() const { return m_cutPanel; }
  void CloseCutPanel();

  // The last hand-over to the player.
  CPlayerHandOver& GetHandOver() { return m_handOver; }

  // Patches for the IGES export in place of the patch picking's (which
  // the export takes otherwise); the caller owns them.
  void SetPatchRecords(CPatchPtrArray* patches) { m_patches = patches; }

  // ICurvedSurfaceOwner: the curved-surface dialog's preview and sizes.
  void PreviewCurvedSurfaces(int shape) override;
  void GetCurvedSurfaceInfo(int shape, int& controlPoints, int64_t& exportBytes, int64_t& previewBytes) override;

 private:
  void OnCommand(wxCommandEvent& event);
  void OnUpdate(wxUpdateUIEvent& event);
  void Run(UINT id);
  // An exception of an operation is reported by the exception itself and
  // ends the command. The frame being drawn is stopped first: it reads the
  // objects the operation changes.
  template <class F>
  void Reported(F body) {
    StopDrawing();
    CallReportingErrors(body);
  }

  // File commands; FALSE for a command that is none of them.
  BOOL RunFileCommand(UINT id);
  void Import(UINT id);
  void Export(UINT id);
  void ExportCurvedSurfaces(const std::string& path, const struct tagEXPORT_REQUEST& request, int shape);
  void EndCurvedSurfaces();
  void RunPlayer();

  // Edit, view and select commands.
  void Erase();
  void MoveObject();
  void RotateObject();
  void ScaleObject();
  void SetLevelled(int axis);
  void MoveArea();
  void ReducePolygons();
  void Repolygonize();
  void SetLayout(int layout);
  void SetCoordinates(BOOL global);
  void SetRenderMode(int mode);
  void ViewOptions();
  void PageSetup();
  void SelectNeighbour(BOOL next);
  void ShowObjectInfo();
  void StartCutPlane(BOOL cutPlane);
  BOOL CreateCutPlane();
  void CutPanelClosed();

  // After an import: the screens fitted, the cursor placed, a redraw.
  void AfterImport();
  void Hint(uint32_t hint);
  C3DObjManager* Model() const;
  tagPREFERENCE& Prefs() const;
  wxWindow* MainWindow() const;
  BOOL SelectionCentre(TVECTOR& centre) const;
  void StopDrawing();
  // The picked patches: those set for the export, else the picking's.
  CPatchPtrArray* Patches() const;
  // Sets the division counts of every picked patch.
  void SetPatchDivisions(int shape);
  // The tessellation flags of the preview: shaded or curves.
  int PreviewFlags() const;

  CZelvaneView* m_view;
  CZelvaneDoc* m_doc;
  CSetCutPlaneDlg* m_cutPanel = nullptr;
  CPlayerHandOver m_handOver;
  CPatchPtrArray* m_patches = nullptr;
  // Remembered for the run: the reduction's two values and the
  // polygonization options.
  int m_reducePercent = 80;
  float m_reduceParameter = 150.0f;
  int m_pt2MeshOrientation = 48, m_pt2MeshSolid = 0, m_pt2MeshGap = 8, m_pt2MeshDetail = 5;
};

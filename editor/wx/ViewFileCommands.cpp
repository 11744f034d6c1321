// The view's file commands: the Import and Export popups and the
// hand-over to the player.

#include "ViewCommands.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <cctype>

#include "App.h"
#include "EditDialogs.h"
#include "MainFrame.h"
#include "WxSupport.h"
#include "ZelvaneView.h"
#include "document/CurvedSurfaceKit.h"
#include "document/CutPlane.h"
#include "document/EditOperations.h"
#include "document/ZelvaneDoc.h"
#include "editor/core/AppCore.h"
#include "editor/core/DialogRules.h"
#include "editor/res/Resources.h"
#include "fileio/DocIO.h"
#include "glview/Screen.h"
#include "editor/core/SetPatch.h"
#include "editor/core/ViewModeCtrl.h"
#include "mesh/Patch.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

namespace {

// ---------------------------------------------------------------------------
// File dialogs

// "name|pattern|" of the format, then all files.
std::string FilterOf(UINT filterId) { return LoadString(filterId) + LoadString(AFX_IDS_ALLFILTER) + "|*.*||"; }

class CToolkitFileDialogs : public IFileDialogs {
 public:
  BOOL AskOpenPath(wxWindow* parent, const std::string& filter, const std::string& defaultExt,
                   std::string& path) override {
    // FileDialogWildcard converts the string-table filter, and wxFD_FILE_MUST_EXIST lets only
    // existing files through.
    wxFileDialog dialog(parent, wxFileSelectorPromptStr, wxString(), wxString(), FileDialogWildcard(filter),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // Cancel leaves `path` untouched.
    if (dialog.ShowModal() != wxID_OK) return FALSE;
    path = Std(dialog.GetPath());
    return TRUE;
  }
  BOOL AskSavePath(wxWindow* parent, const std::string& title, const std::string& filter,
                   const std::string& defaultExt, const std::string& initialName, std::string& path) override {
    // A name with a folder opens the chooser in that folder.
    const wxFileName initial(Wx(initialName));
    // An initial name such as "dir/part.dxf" opens the chooser in "dir" with "part.dxf" filled in.
    wxFileDialog dialog(parent, Wx(title), initial.GetPath(), initial.GetFullName(), FileDialogWildcard(filter),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // The loop reopens the chooser each time the user declines to replace a file.
    for (;;) {
      if (dialog.ShowModal() != wxID_OK) return FALSE;
      const std::string chosen = Std(dialog.GetPath());
      path = SavePathWithExtension(chosen, defaultExt);
      // The chooser asked about replacing the file it named; one named
      // here is asked about again, and No goes back to the chooser.
      if (path == chosen || !wxFileName::Exists(Wx(path)) ||
          AfxMessageBox(FormatStringId(IDS_REPLACE_FILE, {path}), MB_YESNO | MB_ICONWARNING) == IDYES)
        return TRUE;
      // The chooser reopens on the adjusted name, so the user sees the name that would be written.
      dialog.SetPath(Wx(path));
    }
  }
};

// This default instance is used whenever g_fileDialogs is null.
CToolkitFileDialogs g_toolkitDialogs;
IFileDialogs* g_fileDialogs = nullptr;

// ---------------------------------------------------------------------------
// Format option dialogs for the file binding

class CEditorFormatOptions : public IFormatOptionDialogs {
 public:
  // The options go into the dialog and come back only on OK; on Cancel they stay unchanged and
  // IDCANCEL is returned.
  int DoQmxOptions(tagQMX_OPTIONS& options) override {
    CQmxOptionDlg dialog(MainWindow());
    dialog.triangulate = options.triangulate;
    dialog.excludeEmpty = options.excludeEmpty;
    if (dialog.ShowModal() != wxID_OK) return IDCANCEL;
    options.triangulate = dialog.triangulate;
    options.excludeEmpty = dialog.excludeEmpty;
    return IDOK;
  }
  int DoQmjOptions(tagQMJ_OPTIONS& options) override {
    CQmjOptionDlg dialog(MainWindow());
    dialog.choice = options.choice;
    dialog.excludeEmpty = options.excludeEmpty;
    dialog.triangulate = options.triangulate;
    // meshAvailable only goes into the dialog and is not copied back.
    dialog.meshAvailable = options.meshAvailable;
    if (dialog.ShowModal() != wxID_OK) return IDCANCEL;
    options.choice = dialog.choice;
    options.excludeEmpty = dialog.excludeEmpty;
    options.triangulate = dialog.triangulate;
    return IDOK;
  }
  int DoXvlImportOptions(tagXVL_READ_OPTION& options) override {
    CXVLImpOptDlg dialog(MainWindow());
    dialog.divide = options.divide;
    dialog.tessellate = options.tessellate;
    dialog.tolerance = options.tolerance;
    if (dialog.ShowModal() != wxID_OK) return IDCANCEL;
    // The struct is rebuilt from the dialog's three fields in aggregate order.
    options = tagXVL_READ_OPTION{dialog.divide, dialog.tessellate, dialog.tolerance};
    return IDOK;
  }

 private:
  // The parent is the application's top window, or none when no application object exists.
  static wxWindow* MainWindow() { return wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr; }
};

// This single instance is what EditorFormatOptionDialogs hands out.
CEditorFormatOptions g_formatOptions;

// Maps a command id to its default extension and the string id of its dialog filter; the import
// table uses it too.
struct tagEXPORT_FORMAT {
  UINT id;
  const char* ext;
  UINT filter;
};
// Having an id in this table is what makes RunFileCommand send it to Import.
const tagEXPORT_FORMAT kImports[] = {
    {ID_IMPORT_ZELVANE, "zvx", IDS_FILTER_ZELVANE}, {ID_IMPORT_TOLVAREX, "qmx", IDS_FILTER_TOLVAREX},
    {ID_IMPORT_DXF, "dxf", IDS_FILTER_DXF},         {ID_IMPORT_STL, "stl", IDS_FILTER_STL},
    {ID_IMPORT_POINT_CLOUD, "txt", IDS_FILTER_POINT_CLOUD}, {ID_IMPORT_XVL, "xv3", IDS_FILTER_XVL},
};
// The cut-line entry defaults to dxf; Export switches it to txt for contour type 2.
const tagEXPORT_FORMAT kExports[] = {
    {ID_EXPORT_DXF, "dxf", IDS_FILTER_DXF},   {ID_EXPORT_VRML, "wrl", IDS_FILTER_VRML},
    {ID_EXPORT_STL, "stl", IDS_FILTER_STL},   {ID_EXPORT_3DMF, "3dmf", IDS_FILTER_3DMF},
    {ID_EXPORT_BMP, "bmp", IDS_FILTER_BMP},   {ID_EXPORT_POINT_CLOUD, "txt", IDS_FILTER_POINT_CLOUD},
    {ID_EXPORT_CUT_LINE, "dxf", IDS_FILTER_DXF}, {ID_EXPORT_IGES, "igs", IDS_FILTER_IGES},
    {ID_EXPORT_OBJ, "obj", IDS_FILTER_OBJ},   {ID_EXPORT_LWO, "lwo", IDS_FILTER_LWO},
    {ID_EXPORT_3DS, "3ds", IDS_FILTER_3DS},   {ID_EXPORT_XVL, "xv3", IDS_FILTER_XVL},
};

// A linear search that returns the first entry with `id`, or nullptr for an id in neither table.
template <class T>
const tagEXPORT_FORMAT* FindFormat(const T& table, UINT id) {
  for (const auto& f : table)
    if (f.id == id) return &f;
  return nullptr;
}

// A mesh export that needs a facet to write.
template <class Binding>
void ExportMesh(CZelvaneDoc* doc, const std::string& path, const tagEXPORT_REQUEST& request) {
  // The binding is built over the whole document; when CanExport fails, a warning is shown and
  // nothing is written.
  Binding io(doc);
  if (!io.CanExport()) {
    AfxMessageBox(IDS_CANNOT_SAVE_DATA, MB_OK | MB_ICONWARNING);
    return;
  }
  io.Export(path, request);
}

}  // namespace

// Returning the previous dialogs lets the caller put them back afterwards.
IFileDialogs* SetFileDialogs(IFileDialogs* dialogs) {
  IFileDialogs* previous = g_fileDialogs;
  g_fileDialogs = dialogs;
  return previous;
}

IFileDialogs& GetFileDialogs() { return g_fileDialogs != nullptr ? *g_fileDialogs : g_toolkitDialogs; }

IFormatOptionDialogs& EditorFormatOptionDialogs() { return g_formatOptions; }

// ---------------------------------------------------------------------------

BOOL CViewCommands::RunFileCommand(UINT id) {
  // Imports are checked first, then exports, then the player.
  if (FindFormat(kImports, id) != nullptr) {
    Import(id);
    return TRUE;
  }
  if (FindFormat(kExports, id) != nullptr) {
    Export(id);
    return TRUE;
  }
  if (id == ID_FILE_RUN_PLAYER) {
    RunPlayer();
    return TRUE;
  }
  return FALSE;
}


// Marks the document modified, fits the screens, places the cursor and redraws.
void CViewCommands::AfterImport() {
  m_doc->SetModifiedFlag(TRUE);
  m_view->ZoomAll();
  m_view->PrepareCursor();
  Hint(HINT_REDRAW);
}

void CViewCommands::Import(UINT id) {
  const tagEXPORT_FORMAT* format = FindFormat(kImports, id);
  std::string path;
  // Import is reached only through RunFileCommand, so `format` has been found; Cancel ends the
  // command with nothing changed.
  if (!GetFileDialogs().AskOpenPath(m_view, FilterOf(format->filter), format->ext, path)) return;
  tagIMPORT_REQUEST request;
  request.foreColor = m_doc->GetForeColor();
  request.faceColor = m_doc->GetFaceColor();
  BOOL ok = FALSE;
  // This count is compared after the import to see whether any objects were added.
  const int before = m_doc->GetModel()->GetObjCount();
  // Every importer runs inside Reported, so drawing stops first, and an exception ends the command
  // with ok still FALSE.
  Reported([&] {
    switch (id) {
      case ID_IMPORT_ZELVANE:
        ok = CDocIO3DIf(m_doc).Import(path, request, TRUE);
        break;
      case ID_IMPORT_TOLVAREX: {
        // The extension is upper-cased so that "qmj", "Qmj" and "QMJ" all take the QMJ branch.
        std::string ext = Std(wxFileName(Wx(path)).GetExt());
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // A path with no extension gets a warning and nothing is imported.
        if (ext.empty()) {
          AfxMessageBox(FormatStringId(IDS_UNKNOWN_FILE_TYPE_OF, {path}), MB_OK | MB_ICONWARNING);
          return;
        }
        // QMJ goes straight to its binding, with no option dialog shown here.
        if (ext == "QMJ") {
          ok = CDocIOQmjIf(m_doc).Import(path, request, TRUE);
          return;
        }
        tagQMX_OPTIONS options;
        options.excludeEmpty = Prefs().excludeEmpty;
        options.triangulate = Prefs().triangulate;
        // Any other extension is read as QMX; the options start from the preferences, and Cancel
        // ends without importing.
        if (EditorFormatOptionDialogs().DoQmxOptions(options) != IDOK) return;
        // The accepted choices are saved to the preferences and copied into the request.
        Prefs().excludeEmpty = request.excludeEmpty = options.excludeEmpty;
        Prefs().triangulate = request.triangulate = options.triangulate;
        ok = CDocIOQmxIf(m_doc).Import(path, request, TRUE);
        break;
      }
      case ID_IMPORT_DXF:
        ok = CDocIODxfIf(m_doc).Import(path, request, TRUE);
        break;
      case ID_IMPORT_STL:
        ok = CDocIOStlIf(m_doc).Import(path, request, TRUE);
        break;
      case ID_IMPORT_POINT_CLOUD:
        ok = CDocIOPGIf(m_doc).Import(path, request, TRUE);
        break;
      case ID_IMPORT_XVL: {
        // Without this library, the XVL import does nothing.
        const CPelorixIf* pelorix = wxGetApp().GetPelorix();
        if (pelorix == nullptr) return;
        // The options start from the saved preferences and are written back only on OK.
        tagXVL_READ_OPTION options = Prefs().xvlImport;
        if (EditorFormatOptionDialogs().DoXvlImportOptions(options) != IDOK) return;
        Prefs().xvlImport = options;
        request.divide = options.divide;
        request.tessellate = options.tessellate;
        request.tolerance = options.tolerance;
        ok = CDocIOXvl3If(m_doc, *pelorix).ImportXvl(path, request, TRUE);
        break;
      }
      default:
        break;
    }
  });
  // A file that gave nothing (and said so) leaves the document as it was.
  if (ok && m_doc->GetModel()->GetObjCount() > before) AfterImport();
}

// Export is reached only through RunFileCommand, which has already found `id` in kExports.
void CViewCommands::Export(UINT id) {
  const tagEXPORT_FORMAT* format = FindFormat(kExports, id);
  std::string ext = format->ext;
  UINT filter = format->filter;
  tagPREFERENCE& prefs = Prefs();

  // The options first.
  int stlType = prefs.stlType, separator = prefs.separator, contourType = prefs.contourFileType, shape = 20;
  // These defaults (flat, not reduced, 50 percent) are used only by the XVL case.
  struct {
    BOOL curved = FALSE, reduce = FALSE;
    int percent = 50;
  } xvl;
  // Option dialogs come before the save dialog; cancelling any of them returns with the
  // preferences unchanged.
  switch (id) {
    case ID_EXPORT_STL: {
      CStlOptionDlg dialog(MainWindow());
      dialog.stlType = stlType;
      if (dialog.ShowModal() != wxID_OK) return;
      stlType = dialog.stlType;
      break;
    }
    case ID_EXPORT_POINT_CLOUD: {
      CPGOptionDlg dialog(MainWindow());
      dialog.separator = separator;
      if (dialog.ShowModal() != wxID_OK) return;
      separator = dialog.separator;
      break;
    }
    case ID_EXPORT_CUT_LINE: {
      // The cut lines of the plane as it stands now.
      CObjCutPlane* plane = m_view->GetCutPlane();
      if (plane == nullptr) return;
      // PreviewCut recomputes the model's contours from the plane; if there are none, the export
      // ends before its dialog.
      Reported([&] { CDocEditIf(m_doc).PreviewCut(*plane); });
      if (Model()->GetContours() == nullptr || Model()->GetContours()->IsEmpty()) return;
      CContourOptionDlg dialog(MainWindow());
      dialog.contourFileType = contourType;
      dialog.separator = separator;
      if (dialog.ShowModal() != wxID_OK) return;
      contourType = dialog.contourFileType;
      separator = dialog.separator;
      // Contour type 2 switches the default extension and filter to point-cloud text, so the name
      // becomes "title.txt" instead of "title.dxf".
      if (contourType == 2) {
        ext = "txt";
        filter = IDS_FILTER_POINT_CLOUD;
      }
      break;
    }
    case ID_EXPORT_IGES: {
      // With no patches, the cleanup still runs so that surfaces left from earlier are removed.
      if (Patches() == nullptr || Patches()->GetSize() == 0) {
        EndCurvedSurfaces();
        return;
      }
      // The dialog gets this object as its ICurvedSurfaceOwner, so its Preview and size readouts
      // call PreviewCurvedSurfaces and GetCurvedSurfaceInfo; shape starts at 20.
      CCurvedSurfDlg dialog(shape, this, MainWindow());
      const int result = dialog.ShowModal();
      shape = dialog.GetShape();
      if (result != wxID_OK) {
        // Whatever the preview made goes with the export.
        EndCurvedSurfaces();
        return;
      }
      break;
    }
    case ID_EXPORT_XVL: {
      if (wxGetApp().GetPelorix() == nullptr) return;
      CXVLExpOptDlg dialog(MainWindow());
      // The dialog always starts from fixed defaults, and nothing is saved to the preferences.
      dialog.curved = FALSE;
      dialog.reduce = FALSE;
      dialog.percent = 50;
      if (dialog.ShowModal() != wxID_OK) return;
      xvl = {dialog.curved, dialog.reduce, dialog.percent};
      break;
    }
    default:
      break;
  }

  std::string path;
  const std::string title = m_doc->GetTitleWithoutExtension();
  // The title comes from the command's tip, and the initial name is the document title plus the
  // extension, for example "bracket.stl".
  if (!GetFileDialogs().AskSavePath(m_view, EditorRes::CommandTip(id), FilterOf(filter), ext, title + "." + ext, path)) {
    // Cancelling the IGES save also removes any surfaces that a Preview made.
    if (id == ID_EXPORT_IGES) EndCurvedSurfaces();
    return;
  }

  // The request points at this static zero origin.
  static const float kOrigin[3] = {0, 0, 0};
  tagEXPORT_REQUEST request;
  request.origin = kOrigin;
  request.title = title;
  // Cut lines write the model's contours as a whole; every other export writes only the selected
  // objects.
  request.selectedOnly = id != ID_EXPORT_CUT_LINE;
  // IGES has no case in this switch; it is written afterwards by ExportCurvedSurfaces.
  Reported([&] {
    switch (id) {
      case ID_EXPORT_DXF:
        ExportMesh<CDocIODxfIf>(m_doc, path, request);
        break;
      case ID_EXPORT_VRML:
        ExportMesh<CDocIOVrmlIf>(m_doc, path, request);
        break;
      case ID_EXPORT_STL:
        request.stlType = stlType;
        ExportMesh<CDocIOStlIf>(m_doc, path, request);
        // This runs even when CanExport refused, but an exception thrown by the export skips it.
        prefs.stlType = stlType;
        break;
      case ID_EXPORT_3DMF:
        ExportMesh<CDocIO3dmfIf>(m_doc, path, request);
        break;
      case ID_EXPORT_OBJ:
        ExportMesh<CDocIOObjIf>(m_doc, path, request);
        break;
      case ID_EXPORT_LWO:
        ExportMesh<CDocIOLwoIf>(m_doc, path, request);
        break;
      case ID_EXPORT_3DS:
        ExportMesh<CDocIO3dsIf>(m_doc, path, request);
        break;
      case ID_EXPORT_BMP: {
        std::vector<BYTE> bmp;
        m_view->StopDrawing();
        IGLViewDevice* device = m_view->GetDevice();
        // Nothing is written when there is no device or ReadImage returns no bytes.
        if (device != nullptr && device->ReadImage(m_view->GetReferenceDC(), bmp) > 0)
          CDocIOIf(m_doc).WriteBuffer(path, bmp.data(), bmp.size());
        // The overlays are redrawn after the image is read.
        Hint(HINT_OVERLAY);
        break;
      }
      case ID_EXPORT_POINT_CLOUD:
        request.separator = separator;
        CDocIOPGIf(m_doc).Export(path, request);
        prefs.separator = separator;
        break;
      case ID_EXPORT_CUT_LINE:
        request.contourFileType = contourType;
        request.separator = separator;
        CDocIOContourIf(m_doc).Export(path, request);
        prefs.contourFileType = contourType;
        prefs.separator = separator;
        break;
      case ID_EXPORT_XVL: {
        request.formatFlag = 1;
        request.curved = xvl.curved;
        request.reduce = xvl.reduce;
        request.reducePercent = xvl.percent;
        // "Please wait" stays in the status bar while the library works.
        struct CStatusLock {
          // The lock is a stack object, so its destructor unlocks the status bar even when
          // ExportXvl throws.
          CMainFrame* frame = wxGetApp().GetMainFrame();
          CStatusLock() {
            if (frame == nullptr) return;
            frame->SetStatusText(WxString(IDS_PLEASE_WAIT));
            frame->LockStatusText(true);
          }
          ~CStatusLock() {
            if (frame != nullptr) frame->LockStatusText(false);
          }
        } lock;
        // The editor does not act on the result: the binding reports.
        CDocIOXvl3If(m_doc, *wxGetApp().GetPelorix()).ExportXvl(path, request);
        break;
      }
      default:
        break;
    }
  });
  // This runs outside Reported because ExportCurvedSurfaces wraps its own work and always cleans
  // up.
  if (id == ID_EXPORT_IGES) ExportCurvedSurfaces(path, request, shape);
}

CPatchPtrArray* CViewCommands::Patches() const {
  // Patches set through SetPatchRecords win over the patch picking.
  if (m_patches != nullptr) return m_patches;
  CViewModeCtrl* modes = m_view->GetModes();
  CSetPatch* picked = modes != nullptr ? modes->GetSetPatch() : nullptr;
  return picked != nullptr ? picked->GetPatchArray() : nullptr;
}

// Every patch gets `shape` as its division count; with no patches, nothing happens.
void CViewCommands::SetPatchDivisions(int shape) {
  CPatchPtrArray* patches = Patches();
  if (patches == nullptr) return;
  for (int i = 0; i < patches->GetSize(); ++i) {
    patches->GetAt(i)->SetDivisions(shape);
  }
}

void CViewCommands::ExportCurvedSurfaces(const std::string& path, const tagEXPORT_REQUEST& request, int shape) {
  // Surfaces left by a Preview have the preview's divisions and its
  // tessellation: the file is made from the divisions chosen at OK.
  if (Model()->GetCurvedSurfaceCount() > 0) EndCurvedSurfaces();
  // The file is written only when CreateCurvedSurfaces succeeds, built with flags 0 rather than
  // the preview's flags.
  Reported([&] {
    if (Patches() == nullptr) return;
    SetPatchDivisions(shape);
    CCurvedSurfaceKit kit(*Patches(), Prefs());
    if (Model()->CreateCurvedSurfaces(kit, 90.0f, 0.3f, 0)) CDocIOIgesIf(m_doc).Export(path, request);
  });
  // The cleanup runs whether the file was written, refused or an exception was reported.
  EndCurvedSurfaces();
}

void CViewCommands::EndCurvedSurfaces() {
  // Whether the export ran or not: the surfaces made for it go, and the
  // screens come back as they were before the patch picking.
  StopDrawing();
  // Removal comes after stopping the frame, because the frame reads these surfaces.
  Model()->RemoveCurvedSurfaces();
  Hint(HINT_MODEL_CHANGED);
  // The patch picking's screens come back when its mode ends, right after.
}

// Returns 3 as soon as any visible screen has render mode 3; otherwise returns 1.
int CViewCommands::PreviewFlags() const {
  // Shaded surfaces when a visible screen shades, else their curves.
  if (CGLViewMultiScreenCtrl* screens = m_view->GetScreenCtrl())
    for (int i = 0; i < screens->GetCount(); ++i)
      if (IGLViewScreen* s = screens->GetScreen(i); s && s->IsVisible() && s->GetRenderMode() == 3) return 3;
  return 1;
}

// The new surfaces replace the previous preview's, so repeated Preview clicks do not pile up.
void CViewCommands::PreviewCurvedSurfaces(int shape) {
  if (Patches() == nullptr) return;
  SetPatchDivisions(shape);
  // The flags are read before Reported stops the drawing.
  const int flags = PreviewFlags();
  Reported([&] {
    Model()->RemoveCurvedSurfaces();
    CCurvedSurfaceKit kit(*Patches(), Prefs());
    Model()->CreateCurvedSurfaces(kit, 90.0f, 0.3f, flags);
  });
  Hint(HINT_MODEL_CHANGED);
}

void CViewCommands::GetCurvedSurfaceInfo(int shape, int& controlPoints, int64_t& exportBytes, int64_t& previewBytes) {
  // The outputs are zeroed first, so with no patches all three report 0.
  controlPoints = 0;
  exportBytes = previewBytes = 0;
  if (Patches() == nullptr) return;
  SetPatchDivisions(shape);
  const int flags = PreviewFlags();
  CCurvedSurfaceKit kit(*Patches(), Prefs());
  // `shape`, followed by the same two values that CreateCurvedSurfaces receives.
  const float sizing[3] = {static_cast<float>(shape), 90.0f, 0.3f};
  int points = 0, bytes = 0, previewPoints = 0, preview = 0;
  // The first query sizes the surfaces as the export builds them (flags 0), the second as the
  // preview builds them; the preview's point count is discarded.
  Model()->GetCurvedSurfaceInfo(kit, sizing, points, bytes, 0);
  Model()->GetCurvedSurfaceInfo(kit, sizing, previewPoints, preview, flags);
  controlPoints = points;
  exportBytes = bytes;
  previewBytes = preview;
}

void CViewCommands::RunPlayer() {
  // The busy cursor stays up for the whole hand-over.
  wxBusyCursor wait;
  const tagPLAYER_INFO& player = wxGetApp().GetCore().m_playerInfo;
  // The callback writes the scene to the path the hand-over supplies and returns whether the write
  // succeeded.
  m_handOver.Run(player, [&](const std::string& path) {
    TVECTOR min, max;
    IGLViewVertexBufferCtrl* buffers = m_view->GetVertexBufferCtrl();
    // With no buffers or no world box, nothing is written and FALSE is returned.
    if (buffers == nullptr || !buffers->GetWorldBox(min, max)) return FALSE;
    static const float kOrigin[3] = {0, 0, 0};
    tagEXPORT_REQUEST request;
    request.origin = kOrigin;
    request.title = m_doc->GetTitleWithoutExtension();
    request.selectedOnly = TRUE;
    // The box's minimum corner is used only as the Bin3D origin.
    const float boxOrigin[3] = {min.x, min.y, min.z};
    BOOL ok = FALSE;
    Reported([&] {
      if (player.useBin3D) {
        request.bin3dOrigin = boxOrigin;
        ok = CDocIOBin3DIf(m_doc).Export(path, request);
      } else {
        ok = CDocIODxfIf(m_doc).Export(path, request);
      }
    });
    // ok stays FALSE when the export threw.
    return ok;
  });
}


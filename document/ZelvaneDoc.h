#pragma once
// The editor's single document: it owns the model and the undo stack,
// keeps the background colours of the viewports, and tells its views about
// every change of the model through the update hints. The one document is
// reused for every New and Open; DeleteContents replaces its contents.
//
// Framework-free: the editor's wxDocument adapter forwards to it.

#include <memory>
#include <string>
#include <vector>

#include "document/DocCore.h"
#include "document/ObjManager.h"
#include "document/UndoMgr.h"
#include "base/Preference.h"

class CArchive;
class CProgress;

class CZelvaneDoc : public CDocument {
 public:
  // `prefs` is the application's preferences record; it outlives the
  // document.
  explicit CZelvaneDoc(tagPREFERENCE& prefs);
  ~CZelvaneDoc() override;

  // All file input and output goes through the file binding.
  void Serialize(CArchive&) {}
  void DeleteContents() override;

  // Opening a file of any readable format by its extension (the file
  // binding's ZelvaneDocFiles.cpp). On success the caller binds the
  // document to the path with SetPathName; a failure leaves the document
  // empty, untitled and bound to no file, so that no later Save can
  // overwrite a file with what was read of another.
  BOOL OnOpenDocument(const std::string& path);
  // Whether the last OnOpenDocument kept less than its file holds (the
  // user was told): the document is then modified, and a Save over a
  // native file is to be asked for by name, never made unawares.
  BOOL WasOpenedInPart() const { return m_openedInPart; }
  // Whether OnOpenDocument could read `path` at all, decided before the
  // current document is given up: a folder, or a file of no type that
  // opens, is told to the user (FALSE) and the document stays as it is.
  static BOOL CheckOpenable(const std::string& path);
  // Saving always writes the native format to `path`, through the safe
  // save; the modified flag is cleared on success.
  BOOL OnSaveDocument(const std::string& path);
  // A file of a format that is only read gives the document the same name
  // with the native extension, so that Save never writes native content
  // into it; the file read enters the recent-file list.
  void SetPathName(const std::string& path, BOOL addToMRU = TRUE) override;
  // The document's title without its extension (titles of exports).
  std::string GetTitleWithoutExtension() const;
  // The native extension, with its dot.
  static constexpr const char* kDefaultExtension = ".zvx";

  C3DObjManager* GetModel() const { return m_model.get(); }
  CUndoMgr& GetUndoMgr() { return m_undo; }
  tagPREFERENCE& GetPreferences() const { return m_prefs; }
  BOOL HasObjects() const;

  // Line and face colours of new objects (the preferences).
  COLORREF GetForeColor() const { return m_prefs.foreColor; }
  COLORREF GetFaceColor() const { return m_prefs.faceColor; }
  // Gives the selected objects the colour and makes it the default.
  void SetForeColor(COLORREF color);
  void SetFaceColor(COLORREF color);
  COLORREF GetBackTop() const { return m_backTop; }
  COLORREF GetBackBottom() const { return m_backBottom; }
  void SetBackColors(COLORREF top, COLORREF bottom);

  // Display buffers, called from the view's hint handling.
  BOOL CreateVertexBuffers(IGLViewVertexBufferCtrl* ctrl, CProgress* build = nullptr);
  void CreateMissingVertexBuffers(IGLViewVertexBufferCtrl* ctrl, CProgress* build = nullptr);
  void RemoveOrphanVertexBuffers(IGLViewVertexBufferCtrl* ctrl);
  void RecreateVertexBuffers(IGLViewVertexBufferCtrl* ctrl, const CObjectArray& objects, CProgress* build = nullptr);

  BOOL GetSelectionCenter(TVECTOR& centre);
  void UpdateShapeInfo(const TVECTOR* cursor, IShapeInfoSink* sink);
  // After an area selection in the view: the vertices take the selection
  // of their display vertices.
  void SyncVertexSelection();

  // Undo recorders. The matrix cell lists the selected objects, or every
  // object for operations that change them all (the coordinate systems).
  void RecordReplaceMat(BOOL allObjects = FALSE);
  void RecordRearrange(const std::vector<tagRearangeData>& moves);
  void RecordChangeName(const std::vector<tagChangeNameData>& names);

 protected:
  // The align command names objects by their display buffers: it starts
  // afresh whenever objects come, go or change their mesh.
  void OnUpdateHint(uint32_t hint) override;

 private:
  tagPREFERENCE& m_prefs;
  // Declared before the model so that it is destroyed after it.
  CUndoMgr m_undo;
  std::unique_ptr<C3DObjManager> m_model;
  COLORREF m_backTop;
  COLORREF m_backBottom;
  BOOL m_openedInPart = FALSE;
};

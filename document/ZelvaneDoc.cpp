/*
 * Keeps the editor's model, its undo manager and the background colours of the viewports. The
 * model is rebuilt each time DeleteContents drops the contents. Display-buffer, selection and
 * shape-info requests are passed on to that model. Until DeleteContents first runs, m_model is
 * null, so those forwarders and the colour setters check it and do nothing or return FALSE. The
 * colour setters also write to the shared preferences record, so the new defaults outlive this
 * document. Each Record method builds one undo cell and pushes it onto the manager attached to the
 * current model.
 */
#include "ZelvaneDoc.h"

#include <strings.h>

#include "glview/ViewVertex.h"
#include "mesh/3DObject.h"

CZelvaneDoc::CZelvaneDoc(tagPREFERENCE& prefs)
    : m_prefs(prefs), m_undo(-1), m_backTop(prefs.backColor), m_backBottom(prefs.backColor1) {}

CZelvaneDoc::~CZelvaneDoc() {
  // The model goes first; the undo manager then clears its stack.
  m_model.reset();
}

void CZelvaneDoc::DeleteContents() {
  CDrawDisabler noDraw(this);
  // The old model is freed before the new one is made, so two models never live at once.
  m_model.reset();
  m_model = std::make_unique<C3DObjManager>();
  m_model->Reset();
  // The undo manager is attached to the new model before its stack is cleared, and it takes its
  // limit from the current preferences.
  m_undo.Attach(this, m_model.get());
  m_undo.Clear();
  m_undo.SetLimit(m_prefs.maxUndoCount);
  SetFaceColor(m_prefs.faceColor);
  CDocument::DeleteContents();
}

namespace {

bool EqualsNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

// Example: "/d/a.stl" gives folder "/d/", name "a.stl" and extension ".stl".
void CZelvaneDoc::SetPathName(const std::string& path, BOOL addToMRU) {
  const size_t slash = path.rfind('/');
  // With no slash the folder is empty and the whole path is the name.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = path.substr(folder.size());
  // The hand-over files of the player become an untitled document beside
  // them, and are no file to remember.
  if (EqualsNoCase(name, "$TEMP$.Y3D") || EqualsNoCase(name, "$TEMP$.QMX")) {
    // "/x/$TEMP$.Y3D" becomes "/x/Untitled.zvx", and it is kept out of the recent-file list.
    CDocument::SetPathName(folder + "Untitled" + kDefaultExtension, FALSE);
    return;
  }
  const size_t dot = name.rfind('.');
  // A name with no dot has an empty extension, matches none of the list and is set as given.
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  // The comparison ignores case, so ".stl" matches ".STL".
  for (const char* readOnly : {".QMJ", ".QMX", ".DXF", ".STL", ".XV3", ".VMR", ".Y3D"}) {
    if (!EqualsNoCase(extension, readOnly)) continue;
    // The path read is set first so that it enters the recent-file list when addToMRU asks for it;
    // the renaming below then passes FALSE.
    CDocument::SetPathName(path, addToMRU);
    // Only the final extension changes: "a.stl.dxf" becomes "a.stl.zvx".
    CDocument::SetPathName(path.substr(0, path.size() - extension.size()) + kDefaultExtension, FALSE);
    return;
  }
  CDocument::SetPathName(path, addToMRU);
}

std::string CZelvaneDoc::GetTitleWithoutExtension() const {
  const std::string& title = GetTitle();
  const size_t dot = title.rfind('.');
  // "a.b.zvx" gives "a.b", and a title with no dot is returned whole.
  return dot == std::string::npos ? title : title.substr(0, dot);
}

void CZelvaneDoc::OnUpdateHint(uint32_t hint) {
  // HintCode drops the bits combined with the code, so an object added as a draft still resets the
  // aligner; redraw and overlay hints keep the picks.
  switch (HintCode(hint)) {
    case HINT_MODEL_CHANGED:
    case HINT_OBJ_ADDED:
    case HINT_OBJ_REMOVED:
    case HINT_OBJ_CHANGED:
      if (m_model != nullptr) m_model->ResetAlign();
      break;
    default:
      break;
  }
}

BOOL CZelvaneDoc::HasObjects() const { return m_model != nullptr && m_model->GetObjCount() > 0; }

void CZelvaneDoc::SetForeColor(COLORREF color) {
  // The document is marked modified only when the model reports a change. The default colour is
  // updated even when there is no model.
  if (m_model != nullptr && m_model->SetForeColor(color)) SetModifiedFlag(TRUE);
  m_prefs.foreColor = color;
}

void CZelvaneDoc::SetFaceColor(COLORREF color) {
  if (m_model != nullptr && m_model->SetFaceColor(color)) SetModifiedFlag(TRUE);
  m_prefs.faceColor = color;
}

void CZelvaneDoc::SetBackColors(COLORREF top, COLORREF bottom) {
  // The old colours are compared before they are overwritten, so setting the same pair again
  // leaves the modified flag alone.
  if (top != m_backTop || bottom != m_backBottom) SetModifiedFlag(TRUE);
  m_backTop = m_prefs.backColor = top;
  m_backBottom = m_prefs.backColor1 = bottom;
}

BOOL CZelvaneDoc::CreateVertexBuffers(IGLViewVertexBufferCtrl* ctrl, CProgress* build) {
  CHourglass busy(this);
  return m_model != nullptr ? m_model->CreateVertexBuffers(ctrl, build) : FALSE;
}

void CZelvaneDoc::CreateMissingVertexBuffers(IGLViewVertexBufferCtrl* ctrl, CProgress* build) {
  CDrawDisabler noDraw(this);
  CHourglass busy(this);
  if (m_model != nullptr) m_model->CreateMissingVertexBuffers(ctrl, build);
}

void CZelvaneDoc::RemoveOrphanVertexBuffers(IGLViewVertexBufferCtrl* ctrl) {
  CDrawDisabler noDraw(this);
  CHourglass busy(this);
  if (m_model != nullptr) m_model->RemoveOrphanVertexBuffers(ctrl);
}

void CZelvaneDoc::RecreateVertexBuffers(IGLViewVertexBufferCtrl* ctrl, const CObjectArray& objects,
                                        CProgress* build) {
  CDrawDisabler noDraw(this);
  CHourglass busy(this);
  if (m_model != nullptr) m_model->RecreateVertexBuffers(ctrl, objects, build);
}

BOOL CZelvaneDoc::GetSelectionCenter(TVECTOR& centre) {
  return m_model != nullptr ? m_model->GetCurrentSelectionCenter(centre) : FALSE;
}

void CZelvaneDoc::UpdateShapeInfo(const TVECTOR* cursor, IShapeInfoSink* sink) {
  if (m_model != nullptr) m_model->UpdateShapeInfo(cursor, sink);
}

void CZelvaneDoc::SyncVertexSelection() {
  if (m_model == nullptr) return;
  // Only selected objects are synced. A vertex with no display vertex keeps its own flag.
  for (C3DObject* obj : m_model->GetObjList()) {
    if (!obj->IsSelected()) continue;
    for (CVertex* v : *obj->m_pVertices)
      if (v->renderVertex != nullptr) v->SetSelectedFlag(v->renderVertex->IsSelected());
  }
  // The selection change is noted once, after every object has been walked.
  CVertex::NoteSelectionChange();
}

void CZelvaneDoc::RecordReplaceMat(BOOL allObjects) {
  auto cell = std::make_unique<CUndoStackCell>(UNDO_REPLACEMAT);
  int index = 0;
  // The index counts every object, not only the listed ones. With three objects and only the
  // second selected, the cell holds {1}.
  for (const C3DObject* obj : m_model->GetObjList()) {
    if (allObjects || obj->IsSelected()) cell->ReplaceMat().Add(index);
    ++index;
  }
  m_undo.Push(std::move(cell));
}

void CZelvaneDoc::RecordRearrange(const std::vector<tagRearangeData>& moves) {
  auto cell = std::make_unique<CUndoStackCell>(UNDO_REARRANGEOBJ);
  cell->RearrangeObj().m_data = moves;
  m_undo.Push(std::move(cell));
}

void CZelvaneDoc::RecordChangeName(const std::vector<tagChangeNameData>& names) {
  auto cell = std::make_unique<CUndoStackCell>(UNDO_CHANGEOBJNAME);
  cell->ChangeObjName().m_data = names;
  m_undo.Push(std::move(cell));
}

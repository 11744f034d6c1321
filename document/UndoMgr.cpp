#include "UndoMgr.h"

#include <algorithm>

#include "document/DocCore.h"
#include "document/ObjManager.h"
#include "document/UndoFiles.h"
#include "platform/TempFiles.h"

namespace {

int ClampLimit(int n) { return std::clamp(n, CUndoMgr::kMinLimit, CUndoMgr::kMaxLimit); }

// Only a cell of objects is saved and applied in proportion to the meshes;
// a cell of matrices, order or names takes the same moment on any model.
bool CarriesMeshes(const CUndoStackCell& cell) { return cell.GetKind() == UNDO_INSDELOBJ; }

}  // namespace

CUndoMgr::CUndoMgr(int limit) : m_limit(ClampLimit(limit)) {}

CUndoMgr::~CUndoMgr() { Clear(); }

void CUndoMgr::Attach(CDocument* doc, C3DObjManager* model) {
  m_doc = doc;
  m_model = model;
}

void CUndoMgr::Clear() {
  m_cells.clear();
  m_top = m_redo = -1;
  RemoveStaleFiles();
}

void CUndoMgr::SetLimit(int n) {
  m_limit = ClampLimit(n);
  Trim();
}

void CUndoMgr::Trim() {
  tagUndoTrim t = ComputeUndoTrim(GetCount(), m_top, m_redo, m_limit);
  if (t.first == 0 && t.count == GetCount()) return;
  m_cells.erase(m_cells.begin() + t.first + t.count, m_cells.end());
  m_cells.erase(m_cells.begin(), m_cells.begin() + t.first);
  m_top = t.top;
  m_redo = t.redo;
}

void CUndoMgr::Push(std::unique_ptr<CUndoStackCell> cell) {
  // The redo cells go only once the new cell is safely saved: a full disk
  // must not cost the user the redo history.
  {
    CPleaseWaitProgress wait(CarriesMeshes(*cell) ? m_model : nullptr);
    SaveData(*cell);
  }
  DiscardRedo();
  m_cells.push_back(std::move(cell));
  m_top = GetCount() - 1;
  Trim();
}

void CUndoMgr::PopLast() {
  if (m_top == -1 || m_redo != -1) return;
  m_cells.erase(m_cells.begin() + m_top);
  --m_top;
}

void CUndoMgr::DiscardRedo() {
  if (m_redo == -1) return;
  m_cells.erase(m_cells.begin() + m_redo, m_cells.end());
  m_redo = -1;
}

void CUndoMgr::ReplaceByInverse(int index) {
  CUndoStackCell& cell = *m_cells[static_cast<size_t>(index)];
  // The inverse is saved before the cell changes the model; should either
  // step fail, the inverse goes (with its file) and the stack is unchanged.
  CPleaseWaitProgress wait(CarriesMeshes(cell) ? m_model : nullptr);
  std::unique_ptr<CUndoStackCell> inverse = BuildInverse(cell);
  SaveData(*inverse);
  Apply(cell);
  m_cells[static_cast<size_t>(index)] = std::move(inverse);
}

void CUndoMgr::Undo() {
  if (m_top < 0) return;
  ReplaceByInverse(m_top);
  m_redo = m_top;
  --m_top;
}

void CUndoMgr::Redo() {
  if (m_redo < 0) return;
  ReplaceByInverse(m_redo);
  m_top = m_redo;
  m_redo = m_redo + 1 < GetCount() ? m_redo + 1 : -1;
}

BOOL CUndoMgr::RollbackLast() {
  if (m_top < 0) return FALSE;
  CPleaseWaitProgress wait(CarriesMeshes(*m_cells[static_cast<size_t>(m_top)]) ? m_model : nullptr);
  Apply(*m_cells[static_cast<size_t>(m_top)]);
  // The redo cells described states after the rolled-back one.
  DiscardRedo();
  m_cells.erase(m_cells.begin() + m_top);
  --m_top;
  return TRUE;
}

void CUndoMgr::RemoveStaleFiles() { RemoveStaleUndoFiles(GetPrivateTempFolder()); }

void CUndoMgr::SendHint(uint32_t hint) {
  if (m_doc != nullptr) m_doc->UpdateAllViews(nullptr, hint);
}

#pragma once
// The document's undo and redo stack. A pushed cell first has its data
// saved (matrices in memory, whole objects in a temporary undo file);
// undoing or redoing a cell saves the state it is about to overwrite into
// an inverse cell of the same kind, applies the cell, and puts the inverse
// in its slot. The stack is trimmed to its limit, and every clear sweeps
// the temporary folder for undo files that dead instances left behind.

#include <memory>
#include <vector>

#include "document/UndoRecords.h"
#include "platform/Types.h"

class C3DObjManager;
class CDocument;

class CUndoMgr {
 public:
  static constexpr int kMinLimit = 1;
  static constexpr int kMaxLimit = 32767;

  explicit CUndoMgr(int limit);
  virtual ~CUndoMgr();
  CUndoMgr(const CUndoMgr&) = delete;
  CUndoMgr& operator=(const CUndoMgr&) = delete;

  // The document that receives the update hints and its current model.
  void Attach(CDocument* doc, C3DObjManager* model);
  // Deletes every cell with its data, then sweeps stale undo files.
  void Clear();
  // Stores the limit (clamped to 1..32767) and trims the stack.
  void SetLimit(int n);
  int GetLimit() const { return m_limit; }

  // Saves the cell's data, then discards the redo cells and puts the cell
  // on top. When saving fails the cell is deleted (with whatever file it
  // began), the stack stays as it was, and the exception passes on.
  void Push(std::unique_ptr<CUndoStackCell> cell);
  // Drops the newest cell when there is one and no redo cell.
  void PopLast();
  void Undo();
  void Redo();
  void DiscardRedo();
  // Restores the model from the newest cell without writing an inverse
  // cell, then drops that cell and every redo cell: the roll-back of an
  // edit that failed half-way. FALSE when there is no cell to undo.
  BOOL RollbackLast();
  void RemoveStaleFiles();

  int GetTop() const { return m_top; }
  int GetRedo() const { return m_redo; }
  int GetCount() const { return static_cast<int>(m_cells.size()); }
  const CUndoStackCell* GetCell(int i) const { return m_cells.at(static_cast<size_t>(i)).get(); }
  // The newest undo cell, or NULL. An edit may still complete the delete
  // positions of its cell once it knows which objects survived (they are
  // not part of the saved data).
  CUndoStackCell* GetTopCell() { return m_top >= 0 ? m_cells[static_cast<size_t>(m_top)].get() : nullptr; }
  BOOL CanUndo() const { return m_top >= 0; }
  BOOL CanRedo() const { return m_redo >= 0; }

 private:
  void Trim();
  // Saving and applying cells (UndoData.cpp).
  void SaveData(CUndoStackCell& cell);
  std::unique_ptr<CUndoStackCell> BuildInverse(CUndoStackCell& cell);
  void Apply(CUndoStackCell& cell);
  // Applies the cell at `index` after saving its inverse, which takes the
  // cell's slot.
  void ReplaceByInverse(int index);
  void SendHint(uint32_t hint);

  int m_top = -1;
  int m_redo = -1;
  int m_limit;
  CDocument* m_doc = nullptr;
  C3DObjManager* m_model = nullptr;
  std::vector<std::unique_ptr<CUndoStackCell>> m_cells;
};

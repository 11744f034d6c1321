#include "UndoRecords.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

std::unique_ptr<CUndoParam> NewParam(UNDOKIND kind) {
  switch (kind) {
    case UNDO_REPLACEMAT:
      return std::make_unique<CUndoParam_ReplaceMat>();
    case UNDO_INSDELOBJ:
      return std::make_unique<CUndoParam_InsDelObj>();
    case UNDO_REARRANGEOBJ:
      return std::make_unique<CUndoParam_RearrangeObj>();
    case UNDO_CHANGEOBJNAME:
      return std::make_unique<CUndoParam_ChangeObjName>();
  }
  throw std::invalid_argument("unknown undo kind");
}

}  // namespace

CUndoStackCell::CUndoStackCell(UNDOKIND kind) : m_kind(kind), m_param(NewParam(kind)) {}

CUndoStackCell::~CUndoStackCell() { ReleaseData(); }

void CUndoStackCell::SetDataPath(std::string path) {
  ReleaseData();
  m_dataPath = std::move(path);
}

void CUndoStackCell::ReleaseData() {
  m_data.reset();
  if (!m_dataPath.empty()) {
    // A file that is already gone, or cannot be removed, must not stop the
    // stack from dropping the cell; the sweep of a later run catches it.
    int saved = errno;
    ::unlink(m_dataPath.c_str());
    errno = saved;
    m_dataPath.clear();
  }
}

tagUndoTrim ComputeUndoTrim(int size, int top, int redo, int limit) {
  if (size <= limit) return {0, size, top, redo};
  if (redo == -1) return {size - limit, limit, limit - 1, -1};
  // Redo cells beyond the limit go first; when the first redo cell itself
  // lies beyond it, it stays with the newest undo cells before it.
  if (redo < limit) return {0, limit, top, redo};
  return {redo - limit + 1, limit, limit - 2, limit - 1};
}

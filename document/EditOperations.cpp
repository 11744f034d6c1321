#include "document/EditOperations.h"

#include <memory>
#include <unordered_set>
#include <vector>

#include "base/OutsideExchange.h"
#include "document/CutPlane.h"
#include "document/ObjManager.h"
#include "document/OutsideLibraries.h"
#include "document/UndoMgr.h"
#include "document/ZelvaneDoc.h"
#include "glview/ViewIndex.h"
#include "mesh/3DObject.h"
#include "platform/Exceptions.h"

namespace {

// How an object-replacement cell gets back from the state after an edit to
// the state before it.
enum class CellPattern {
  changeInPlace,  // the marked objects change where they are
  deletion,       // the marked objects disappear
  replacement,    // the marked objects disappear and new ones are appended
};

// Insert entries: the marked objects come back from the cell's file, the
// others keep their place among the survivors. Delete positions: the
// marked objects themselves (change in place), or the `added` objects
// appended after the u unmarked ones (replacement). `marked` receives the
// marked objects in list order.
template <class Marked>
std::unique_ptr<CUndoStackCell> BuildCell(const CObjList& objects, Marked isMarked, CellPattern pattern, int added,
                                          CObjectArray& marked) {
  auto cell = std::make_unique<CUndoStackCell>(UNDO_INSDELOBJ);
  CUndoParam_InsDelObj& p = cell->InsDelObj();
  marked.clear();
  int position = 0, kept = 0;
  for (C3DObject* obj : objects) {
    if (isMarked(obj)) {
      p.ins.Add({-1, position});
      marked.push_back(obj);
    } else {
      p.ins.Add({kept++, position});
    }
    ++position;
  }
  position = 0;
  for (C3DObject* obj : objects) {
    if (pattern == CellPattern::changeInPlace && isMarked(obj)) p.del.Add(position);
    ++position;
  }
  if (pattern == CellPattern::replacement) {
    for (int i = 0; i < added; ++i) p.del.Add(kept + i);
  }
  return cell;
}

bool IsSelectedWithArea(const C3DObject* obj) { return obj->IsSelected() && obj->HasSelectedArea(); }
bool IsSelected(const C3DObject* obj) { return obj->IsSelected() != FALSE; }

}  // namespace

CDocIf::CDocIf(CZelvaneDoc* doc) : m_doc(doc), m_model(doc->GetModel()) {}

template <class F>
auto CDocIf::Guarded(F body, bool onMeshes) -> decltype(body()) {
  CPleaseWaitProgress wait(onMeshes ? m_model : nullptr);
  try {
    return body();
  } catch (...) {
    // The original failure is the one the command shows; a second one
    // while the views catch up is dropped.
    try {
      RestoreViews();
    } catch (...) {
    }
    throw;
  }
}

void CDocIf::RestoreViews() {
  m_doc->EnableViewDraw(TRUE);
  m_doc->UpdateAllViews(nullptr, HINT_MODEL_CHANGED);
}

// ---------------------------------------------------------------------------
// Mesh and list edits

CDocEditIf::CDocEditIf(CZelvaneDoc* doc) : CDocIf(doc) {
  m_doc->EnableViewDraw(FALSE);
  m_drawOff = TRUE;
}

CDocEditIf::~CDocEditIf() {
  if (!m_drawOff) return;
  try {
    m_doc->EnableViewDraw(TRUE);
  } catch (...) {
    // A destructor must not throw; the view redraws with its next hint.
  }
}

void CDocEditIf::DrawOn() {
  m_doc->EnableViewDraw(TRUE);
  m_drawOff = FALSE;
}

void CDocEditIf::Succeed(BOOL modified, uint32_t hint, const CObjectArray* objects) {
  if (modified) m_doc->SetModifiedFlag(TRUE);
  DrawOn();
  m_doc->UpdateAllViews(nullptr, hint, objects);
}

BOOL CDocEditIf::Fail() {
  DrawOn();
  return FALSE;
}

void CDocEditIf::ReleaseDisplay(const CObjectArray& objects) {
  if (m_doc->ReleaseViewDisplay(objects)) m_displayReleased = TRUE;
}

BOOL CDocEditIf::FailShowingAgain() {
  DrawOn();
  if (m_displayReleased) m_doc->UpdateAllViews(nullptr, HINT_OBJ_ADDED);
  return FALSE;
}

void CDocEditIf::RestoreViews() {
  DrawOn();
  m_doc->UpdateAllViews(nullptr, HINT_MODEL_CHANGED);
}

CUndoStackCell* CDocEditIf::Push(std::unique_ptr<CUndoStackCell> cell) {
  CUndoMgr& undo = m_doc->GetUndoMgr();
  undo.Push(std::move(cell));
  return undo.GetTopCell();
}

template <class Marked, class Change>
void CDocEditIf::ChangeInPlace(Marked isMarked, Change change, BOOL modified) {
  CObjectArray marked;
  Push(BuildCell(m_model->GetObjList(), isMarked, CellPattern::changeInPlace, 0, marked));
  change();
  Succeed(modified, HINT_OBJ_CHANGED, &marked);
}

void CDocEditIf::SetLeveledCoordinates(const float* x, const float* y, const float* z) {
  Guarded([&] {
    ChangeInPlace(
        IsSelectedWithArea,
        [&] {
          if (x != nullptr) m_model->SetLeveledX(*x);
          if (y != nullptr) m_model->SetLeveledY(*y);
          if (z != nullptr) m_model->SetLeveledZ(*z);
        },
        x != nullptr || y != nullptr || z != nullptr);
  });
}

void CDocEditIf::MoveSelectedArea(const TVECTOR& v) {
  Guarded([&] {
    CHourglass busy(m_doc);
    ChangeInPlace(IsSelectedWithArea, [&] { m_model->MoveSelectedArea(v); }, TRUE);
  });
}

void CDocEditIf::EraseSelectedArea(BOOL* erased) {
  Guarded([&] {
    CHourglass busy(m_doc);
    if (erased != nullptr) *erased = FALSE;
    if (!m_model->IsAnyAreaSelected()) {
      DrawOn();
      return;
    }
    // Which marked objects survive is known only after the erase (those
    // left without vertices go): their delete positions are added then.
    CObjectArray marked;
    CUndoStackCell* cell =
        Push(BuildCell(m_model->GetObjList(), IsSelectedWithArea, CellPattern::deletion, 0, marked));
    m_model->EraseSelectedArea(erased);
    const std::unordered_set<const C3DObject*> wasMarked(marked.begin(), marked.end());
    CObjectArray changed;
    int position = 0;
    for (C3DObject* obj : m_model->GetObjList()) {
      if (wasMarked.count(obj) != 0) {
        cell->InsDelObj().del.Add(position);
        changed.push_back(obj);
      }
      ++position;
    }
    Succeed(TRUE, HINT_OBJ_REMOVED | HINT_DRAFT);
    m_doc->UpdateAllViews(nullptr, HINT_OBJ_CHANGED, &changed);
  });
}

void CDocEditIf::EraseObjects(BOOL flag) {
  Guarded([&] {
    CHourglass busy(m_doc);
    CObjectArray marked;
    auto isMarked = [&](const C3DObject* obj) { return (obj->IsSelected() != FALSE) == (flag != FALSE); };
    Push(BuildCell(m_model->GetObjList(), isMarked, CellPattern::deletion, 0, marked));
    m_model->DeleteObjs(flag);
    Succeed(TRUE, HINT_OBJ_REMOVED);
  });
}

void CDocEditIf::MakeTriangleMesh(BOOL nonPlanarOnly) {
  Guarded([&] {
    CHourglass busy(m_doc);
    m_model->MakeTriangleMesh(nonPlanarOnly);
    Succeed(FALSE, HINT_MODEL_CHANGED);
  });
}

template <class Run>
BOOL CDocEditIf::RunOnSelected(Run run) {
  return Guarded([&] {
    CHourglass busy(m_doc);
    if (!m_model->IsAnyObjSelected()) {
      return Fail();
    }
    CObjectArray marked;
    Push(BuildCell(m_model->GetObjList(), IsSelected, CellPattern::changeInPlace, 0, marked));
    // The display of what the work replaces goes first, so that the two
    // never take memory at once; every way out below makes it anew (the
    // roll-back's hints, or the rebuild after an exception).
    ReleaseDisplay(marked);
    // A failure part-way goes back to the saved objects, leaving no redo
    // cell behind and no inverse file written; the modified flag stays as
    // it was.
    BOOL ok = TRUE;
    try {
      for (C3DObject* obj : marked) {
        ok = run(obj);
        if (!ok) break;
      }
    } catch (...) {
      try {
        m_doc->GetUndoMgr().RollbackLast();
      } catch (...) {
      }
      throw;
    }
    if (!ok) {
      m_doc->GetUndoMgr().RollbackLast();
      return Fail();
    }
    Succeed(TRUE, HINT_OBJ_CHANGED, &marked);
    return TRUE;
  });
}

BOOL CDocEditIf::Smooth() {
  return RunOnSelected([](C3DObject* obj) { return obj->Smooth(); });
}

BOOL CDocEditIf::ReducePolygons(int percent, float /*parameter*/) {
  return RunOnSelected([&](C3DObject* obj) { return obj->ReducePolygons(percent); });
}

void CDocEditIf::ExtractPartingLine() {
  Guarded([&] {
    CHourglass busy(m_doc);
    ChangeInPlace(IsSelected, [&] { m_model->ExtractPartingLine(); }, TRUE);
  });
}

BOOL CDocEditIf::Repolygonize(const tagPOLYMESH_OPTION* option) {
  return Guarded([&] {
    // Everything that can be known beforehand is checked before a cell is
    // written: the selection, the options and the library.
    CDrunelIf drunel;
    if (option == nullptr || !m_model->IsAnyObjSelected() || !drunel.Bind()) {
      return Fail();
    }
    CObjectArray marked;
    Push(BuildCell(m_model->GetObjList(), IsSelected, CellPattern::replacement, 1, marked));
    ReleaseDisplay(marked);
    // A failure leaves the model as it was: the cell only goes, and the
    // objects get their display back.
    if (!m_model->Repolygonize(drunel, *option, m_doc->GetPreferences())) {
      m_doc->GetUndoMgr().PopLast();
      return FailShowingAgain();
    }
    Succeed(TRUE, HINT_MODEL_CHANGED);
    return TRUE;
  });
}

BOOL CDocEditIf::RunTest(int parameter) {
  return Guarded([&] {
    CDrunelIf drunel;
    if (!drunel.Bind() || !m_model->RunTest(drunel, parameter, m_doc->GetPreferences())) {
      return Fail();
    }
    Succeed(TRUE, HINT_MODEL_CHANGED);
    return TRUE;
  });
}

BOOL CDocEditIf::PreviewCut(const CObjCutPlane& plane) {
  return Guarded([&] {
    CHourglass busy(m_doc);
    COstrelIf ostrel;
    if (!ostrel.Bind(COstrelIf::crossLine)) {
      return Fail();
    }
    const bool hadContours = m_model->GetContours() != nullptr;
    if (!m_model->PreviewCut(ostrel, plane)) {
      // The old lines went with the failure.
      if (hadContours) {
        Succeed(FALSE, HINT_REDRAW);
        return FALSE;
      }
      return Fail();
    }
    Succeed(FALSE, HINT_MODEL_CHANGED);
    return TRUE;
  });
}

BOOL CDocEditIf::CutByPlane(const CObjCutPlane& plane, BOOL fill) {
  return Guarded([&] {
    CHourglass busy(m_doc);
    COstrelIf ostrel;
    CDetachedObjects pieces;
    if (!ostrel.Bind(COstrelIf::cut)) return Fail();
    // The display of the objects the pieces replace goes before the cut;
    // when nothing is replaced they get it back.
    CObjectArray selected;
    for (C3DObject* obj : m_model->GetObjList())
      if (obj->IsSelected()) selected.push_back(obj);
    ReleaseDisplay(selected);
    const int count =
        m_model->CutByPlane(ostrel, plane.GetCentreT(), plane.GetNormal(), fill, m_doc->GetPreferences(), pieces);
    if (count < 0) {
      return FailShowingAgain();
    }
    CObjectArray marked;
    Push(BuildCell(m_model->GetObjList(), IsSelected, CellPattern::replacement, count, marked));
    if (!m_model->LoadCutResult(pieces)) {
      m_doc->GetUndoMgr().PopLast();
      return FailShowingAgain();
    }
    Succeed(TRUE, HINT_OBJ_ADDED | HINT_DRAFT);
    m_doc->UpdateAllViews(nullptr, HINT_OBJ_REMOVED);
    return TRUE;
  });
}

void CDocEditIf::ReverseOrientation(CGLViewIndex* picked, BOOL propagate, const IGLViewVertexBuffer* buffer) {
  Guarded([&] {
    CHourglass busy(m_doc);
    const C3DObject* owner = m_model->GetObjByBuffer(buffer);
    if (owner == nullptr || picked == nullptr || picked->GetUserData() == nullptr) {
      DrawOn();
      return;
    }
    ChangeInPlace([&](const C3DObject* obj) { return obj == owner; },
                  [&] { m_model->ReverseOrientation(picked, propagate, buffer); }, TRUE);
  });
}

// ---------------------------------------------------------------------------
// Placement changes

CDocModelMatIf::CDocModelMatIf(CZelvaneDoc* doc, BOOL noUndo) : CDocIf(doc), m_noUndo(noUndo) {}

CDocModelMatIf::~CDocModelMatIf() {
  // While an exception unwinds, the operation has already told the views.
  if (std::uncaught_exceptions() > m_uncaught) return;
  try {
    m_doc->UpdateAllViews(nullptr, m_noUndo ? (HINT_REDRAW | HINT_DRAFT) : HINT_REDRAW);
  } catch (const CException& e) {
    e.ReportError();
  } catch (...) {
  }
}

// A placement change is a matrix per object, done at once on any model:
// a drag makes one per mouse move, and shows no progress for it.
template <class F>
void CDocModelMatIf::Change(BOOL allObjects, F change) {
  Guarded(
      [&] {
        Record(allObjects);
        change();
        m_doc->SetModifiedFlag(TRUE);
      },
      false);
}

void CDocModelMatIf::Record(BOOL allObjects) {
  if (m_noUndo || m_recorded) return;
  m_doc->RecordReplaceMat(allObjects);
  m_recorded = TRUE;
}

void CDocModelMatIf::Unrecord() {
  if (!m_recorded) return;
  m_doc->GetUndoMgr().PopLast();
  m_recorded = FALSE;
}

void CDocModelMatIf::UndoDeform() {
  Change(FALSE, [&] { m_model->UndoDeform(); });
}

void CDocModelMatIf::SetGlobalCoordinates() {
  Change(TRUE, [&] { m_model->SetGlobalCoordinates(); });
}

BOOL CDocModelMatIf::SetLocalCoordinates(const C3DObject* frame) {
  return Guarded([&] {
    const BOOL recordedBefore = m_recorded;
    Record(TRUE);
    if (!m_model->SetLocalCoordinates(frame)) {
      if (!recordedBefore) Unrecord();
      return FALSE;
    }
    m_doc->SetModifiedFlag(TRUE);
    return TRUE;
  }, false);
}

void CDocModelMatIf::MultiplyMatrix(const float m[16]) {
  Change(FALSE, [&] { m_model->MultiplyMatrix(m); });
}

void CDocModelMatIf::Translate(const TVECTOR& v) {
  Change(FALSE, [&] { m_model->Translate(v); });
}

void CDocModelMatIf::Scale(const float s[3], const TVECTOR& centre) {
  Change(FALSE, [&] { m_model->Scale(s, centre); });
}

void CDocModelMatIf::RotateX(float degrees, const TVECTOR& centre) {
  Change(FALSE, [&] { m_model->RotateX(degrees, centre); });
}

void CDocModelMatIf::RotateY(float degrees, const TVECTOR& centre) {
  Change(FALSE, [&] { m_model->RotateY(degrees, centre); });
}

void CDocModelMatIf::RotateZ(float degrees, const TVECTOR& centre) {
  Change(FALSE, [&] { m_model->RotateZ(degrees, centre); });
}

BOOL CDocModelMatIf::AlignObjects() {
  return Guarded([&] {
    CHourglass busy(m_doc);
    const BOOL recordedBefore = m_recorded;
    Record(FALSE);
    if (!m_model->ExecuteAlign()) {
      if (!recordedBefore) Unrecord();
      return FALSE;
    }
    m_doc->SetModifiedFlag(TRUE);
    return TRUE;
  }, false);
}

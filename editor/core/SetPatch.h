#pragma once
// The patch picking of the curved-surface range mode: four corner vertices
// per patch, picked one after the other on the screens, as many patches as
// wanted. It collects the picks, draws the open and the finished patches,
// steps back on Escape, and keeps the patch records that the curved-surface
// operations and the IGES export take.
//
// Each corner keeps its world position beside its display vertex: the
// outlines are drawn from the positions, so that nothing here points into
// display buffers that an update rebuilt (ForgetVertices).

#include <memory>

#include "base/Geometry.h"
#include "base/Pools.h"
#include "mesh/Patch.h"

class C3DTransform;
class CGLViewVertex;
class IGLViewDrawEngine2D;

// One picked corner: the display vertex (NULL once its buffer was rebuilt)
// and where it stood in the world when it was picked.
struct tagPATCH_CORNER {
  CGLViewVertex* vertex = nullptr;
  TVECTOR world;
};

class CSetPatch {
 public:
  CSetPatch() = default;
  virtual ~CSetPatch();
  CSetPatch(const CSetPatch&) = delete;
  CSetPatch& operator=(const CSetPatch&) = delete;

  // Why a corner was not taken.
  enum ADDRESULT : int {
    ADD_OPEN = 0,      // taken; the patch is still open
    ADD_COMPLETE = 1,  // taken; it completed a patch
    ADD_REFUSED = 2,   // it would repeat a corner's position or put three corners on one line
  };

  // Replaces the record array by a new empty one.
  void CreatePatchArray();
  // Adds the vertex as the next corner of the open patch.
  int AddCorner(CGLViewVertex* vertex);
  // FALSE when there was nothing to step back.
  BOOL StepBack();
  // TRUE when the vertex is already a corner of the open patch.
  BOOL Contains(const CGLViewVertex* vertex) const;
  // The hovered vertex and the end of the open patch's rubber band.
  void SetHover(CGLViewVertex* vertex);
  CGLViewVertex* GetHover() const { return m_hover; }
  int GetOpenCornerCount() const { return m_open ? m_open->GetCount() : 0; }
  int GetFinishedCount() const { return m_finished.GetSize(); }
  // Deletes the finished corner lists.
  void ClearCornerLists();
  // Deletes the record array.
  void ReleasePatchArray();
  // The display buffers were rebuilt: the corners keep their positions only.
  void ForgetVertices();

  // The open patch (with the rubber band to the hovered vertex) and every
  // finished patch as closed outlines on one screen.
  void Draw(IGLViewDrawEngine2D* engine2D, int screen, const C3DTransform& transform) const;

  CPatchPtrArray* GetPatchArray() const { return m_records.get(); }
  int GetPatchCount() const { return m_records ? m_records->GetSize() : 0; }
  const tagPATCH* GetPatch(int i) const { return m_records ? m_records->GetAt(i) : nullptr; }

 private:
  using CCornerList = TGrowArray<tagPATCH_CORNER>;

  // The position of `vertex` joins the open patch's corners without
  // repeating one or lining three up.
  BOOL IsUsableCorner(const TVECTOR& p) const;
  static void Append(CCornerList& list, const tagPATCH_CORNER& corner);

  CGLViewVertex* m_hover = nullptr;
  std::unique_ptr<CCornerList> m_open;
  // The rubber band's end: a position, so that it survives a rebuild too.
  std::unique_ptr<TVECTOR> m_bandEnd;
  TGLPtrArray<CCornerList> m_finished;
  std::unique_ptr<CPatchPtrArray> m_records;
};

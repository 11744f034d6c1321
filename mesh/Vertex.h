#pragma once
// The mesh vertex and its owning arrays.

#include <cstdint>

#include "mesh/EntityList.h"
#include "base/Geometry.h"
#include "base/Pools.h"

class CArchive;
class CFacet;
class CFacetPtrArray;
class CRidge;
class CRidgePtrArray;
class CProgress;
class CGLViewVertex;
class C3DTransform;

enum VERTEXFLAG : uint32_t {
  VF_SELECTED = 0x1,
  VF_REMOVED = 0x4,
};

class CVertex {
 public:
  using FacetList = TEntityList<CFacet, 6>;
  using RidgeList = TEntityList<CRidge, 4>;

  CVertex() noexcept = default;
  CVertex(const CVertex&) = delete;
  CVertex& operator=(const CVertex&) = delete;
  // Frees both lists; facets, ridges and the display vertex are left alone.
  virtual ~CVertex();

  // Pool creation and destruction.
  static CVertex* New();
  static CVertex* NewAt(const TVECTOR& p);
  // Index and position of v; no lists, no display vertex, no flags.
  static CVertex* NewCopy(const CVertex* v);
  static void Delete(CVertex* v);
  static TMem<CVertex>& Pool() { return EntityPool<CVertex>(); }

  TVECTOR GetPosition() const { return {x, y, z}; }

  BOOL IsSelected() const { return (flags & VF_SELECTED) != 0; }
  // Also selects the display vertex when there is one.
  void SetSelected(BOOL on);
  // The same without noting the change: for loops over many vertices,
  // which note it once (NoteSelectionChange) when done.
  void SetSelectedFlag(BOOL on);
  // A number that moves on whenever a vertex anywhere is selected or
  // deselected, or a selected vertex is read or deleted: what was worked
  // out about the selected vertices of a list still holds while it stays
  // and the list keeps its size.
  static uint64_t GetSelectionEpoch();
  static void NoteSelectionChange();
  // Deletes the display vertex and forgets it.
  void ReleaseRenderVertex();
  // Moves the vertex (and its display vertex) and drops the cached box,
  // normal and face point of every facet using it.
  void SetPosition(const TVECTOR& p);
  // Position passed through the object's model matrix, as the display vertex
  // last computed it; the object position when there is no display vertex.
  TVECTOR GetTransformedPosition() const;
  const POINT32* GetPixel(int screen) const;
  void TransformRenderVertex(const tagTMATRIX& m);
  void ProjectNormalized(int screen, const C3DTransform& transform);
  void ProjectPixel(int screen, const C3DTransform& transform);
  // Angle in degrees between the vertex normal (from the transformed facet
  // normals) and `direction` passed through m without its translation.
  float GetNormalAngle(const tagTMATRIX& m, const TVECTOR& direction) const;

  // Adjacency.
  int GetFacetCount() const { return facets.GetSize(); }
  CFacet* GetFacet(int i) const { return facets[i]; }
  void AddFacet(CFacet* f) { facets.AddUnique(f); }
  // Appends f, which is known not to be listed (a facet being made).
  void AddNewFacet(CFacet* f) { facets.AppendNew(f); }
  // Removes the first occurrence; NULL empties the list.
  void RemoveFacet(CFacet* f);
  int GetRidgeCount() const { return ridges != nullptr ? ridges->GetSize() : 0; }
  CRidge* GetRidge(int i) const { return (*ridges)[i]; }
  void AddRidge(CRidge* r);
  // Removes the first occurrence (NULL: all); frees the list once empty.
  void RemoveRidge(CRidge* r);
  // The first ridge that has v as one of its ends. With v == this only a
  // ridge from this vertex to itself matches.
  CRidge* FindRidge(const CVertex* v) const;
  // The other end of ridge i; NULL for a ridge from this vertex to itself.
  CVertex* GetRidgeOtherEnd(int i) const;
  BOOL IsSamePosition(const CVertex* v) const { return GetPosition() == v->GetPosition(); }
  // Rewires this vertex onto target (coincident-vertex merge).
  void CollapseInto(CVertex* target, CFacetPtrArray& removedFacets, CRidgePtrArray& removedRidges);

  // The 20-byte disk record.
  void Serialize(CArchive& ar);

  int32_t index = 0;
  uint32_t flags = 0;
  float x = 0, y = 0, z = 0;
  // Beside the position, where the pointers' alignment would leave a hole.
  float collapseCost = 0;
  CGLViewVertex* renderVertex = nullptr;
  CVertex* collapseTarget = nullptr;
  FacetList facets;
  // Created on first insertion, freed when it becomes empty.
  RidgeList* ridges = nullptr;
};

class CVertexPtrArray : public CEntityPtrArray<CVertex> {
 public:
  static CVertexPtrArray* New() { return new CVertexPtrArray; }
  static void Delete(CVertexPtrArray* a) { delete a; }

  // The array record: int32 count, then the vertex records.
  void Serialize(CArchive& ar) override;

  // A new pool vertex at p, appended.
  CVertex* AddNewVertex(const TVECTOR& p);
  void CopyVertices(const CVertexPtrArray& source);
  void SelectAll(BOOL on);
  void SetRemovedFlag(BOOL on);
  void ClearRidgeLists();
  // index := position for positions from - 1 (0 when from is 0) to `to`
  // (-1: the last).
  void Renumber(int from = 0, int to = -1);
  void MoveElement(int from, int to);
  // Box of the vertices that have a facet; FALSE (outputs untouched) when
  // there is none.
  BOOL GetBoundingBox(TVECTOR& min, TVECTOR& max, BOOL fresh) const;
  void RemoveRepeatedX();
  void RemoveRepeatedPointers();

  // Tolerance quicksorts without recursion.
  void SortByX(BOOL ascending = TRUE);
  void SortByY(BOOL ascending = TRUE);
  void SortByZ(BOOL ascending = TRUE);
  void SortByCost(BOOL ascending = TRUE);

  // Makes vertices with exactly equal coordinates one.
  void MergeCoincidentVertices(CFacetPtrArray& facets, CRidgePtrArray& ridges, CProgress* progress,
                               BOOL deleteMerged);
};

class CVertexPtrArray2D : public CEntityPtrArray<CVertexPtrArray> {
 public:
  // Deletes every row with its vertices.
  void DeleteAll() override;
  // Appends the vertices of every row to `out`; returns the number of rows.
  int AppendAllTo(CVertexPtrArray& out) const;
};

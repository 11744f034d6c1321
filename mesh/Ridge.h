#pragma once
// The mesh edge with the facets that share it, its owning array, and chains
// of ridges (cut lines, boundary loops).

#include "mesh/EntityList.h"
#include "base/Pools.h"
#include "platform/Types.h"

class CVertex;
class CFacet;
class IGLViewDrawEngine2D;

class CRidge {
 public:
  using FacetList = TEntityList<CFacet, 2>;

  CRidge() noexcept = default;
  CRidge(CVertex* a, CVertex* b) noexcept : start(a), end(b) {}
  CRidge(const CRidge&) = delete;
  CRidge& operator=(const CRidge&) = delete;
  // Deletes the edge point and frees the facet list; does not detach.
  virtual ~CRidge();

  // A new ridge from a to b, registered nowhere.
  static CRidge* NewBetween(CVertex* a, CVertex* b);
  // The same, registered in the ridge lists of a and b.
  static CRidge* Create(CVertex* a, CVertex* b);
  static void Delete(CRidge* r);
  static TMem<CRidge>& Pool() { return EntityPool<CRidge>(); }

  BOOL HasEnds(const CVertex* a, const CVertex* b) const {
    return (start == a && end == b) || (start == b && end == a);
  }
  BOOL HasEnd(const CVertex* a) const { return start == a || end == a; }
  void SwapEnds();

  int GetFacetCount() const { return facets.GetSize(); }
  CFacet* GetFacet(int i) const { return facets[i]; }
  void AddFacet(CFacet* f) { facets.AddUnique(f); }
  // Removes the first occurrence; NULL empties the list.
  void RemoveFacet(CFacet* f);
  void RemoveFacetAt(int i);
  // Leaves both ends' ridge lists and every listed facet's slots, and
  // empties the facet list.
  void Detach();

  CVertex* start = nullptr;
  CVertex* end = nullptr;
  CVertex* edgePoint = nullptr;
  int mark = 0;
  FacetList facets;
};

class CRidgePtrArray2D;

class CRidgePtrArray : public CEntityPtrArray<CRidge> {
 public:
  static CRidgePtrArray* New() { return new CRidgePtrArray; }
  static void Delete(CRidgePtrArray* a) { delete a; }

  // Detaches and deletes every ridge.
  void DeleteAll() override;
  void SetMark(int m);
  // Deletes the ridges whose mark is nonzero and keeps the others in order.
  void DeleteMarked();
  // Chains the ridges of this array head to tail into `out` and empties
  // this array.
  void BuildLoops(CRidgePtrArray2D& out);
  // Links a facet to the ridges of its sides, making and appending the ones
  // that do not exist yet.
  void LinkFacet(CFacet* f);
};

class CRidgePtrArray2D : public CEntityPtrArray<CRidgePtrArray> {
 public:
  // Detaches and deletes the ridges of every chain, then the chains.
  void DeleteAll() override;
  // One line per ridge between the pixel points of its ends.
  void Draw(IGLViewDrawEngine2D* engine, int screen) const;
};

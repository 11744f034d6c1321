#pragma once
// The mesh facet (a triangle or a quadrilateral), its owning array and the
// exception that reports a facet that cannot be made.

#include <cstdint>
#include <string>

#include "base/Geometry.h"
#include "base/Pools.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"

class CArchive;
class CVertex;
class CVertexPtrArray;
class CRidge;
class CRidgePtrArray;

enum FACETFLAG : uint32_t {
  FF_MARKED = 0x1,
  // 0x2 is carried to both halves of a split quad.
};

constexpr COLORREF kNewFacetColour = 0x00FFFF00;

class CFacetCreationException : public CException {
 public:
  enum Cause { noErr = 0, noArea = 1, overhang = 2, sameWithExceptFacet = 3 };

  explicit CFacetCreationException(int cause = noErr) : m_cause(cause) {}
  // "Failed to create facets." followed by the cause in parentheses.
  std::string GetErrorMessage() const override;
  int ReportError() const override { return ReportError(MB_OK, 0); }
  // With a message id, that string-table message; otherwise the text above
  // in a box of the given style.
  int ReportError(UINT style, UINT messageId) const;
  [[noreturn]] static void Throw(int cause);

  int m_cause;
};

class CFacet {
 public:
  CFacet() noexcept = default;
  CFacet(const CFacet&) = delete;
  CFacet& operator=(const CFacet&) = delete;
  // Drops the caches, deletes the face point and unlinks the facet.
  virtual ~CFacet();

  static CFacet* New();
  // Count, corners, colour, flags and ridge slots of f; not registered at
  // the corners.
  static CFacet* NewCopy(const CFacet* f);
  static void Delete(CFacet* f);
  static TMem<CFacet>& Pool() { return EntityPool<CFacet>(); }

  int GetCount() const { return count; }
  CVertex* GetVertex(int i) const { return v[i]; }
  void SetVertices(CVertex* a, CVertex* b, CVertex* c, CVertex* d);
  void SetVertex(int i, CVertex* vertex);
  void ReplaceVertex(CVertex* oldVertex, CVertex* newVertex);
  BOOL HasVertex(const CVertex* vertex) const;
  BOOL HasSameVertexSet(const CVertex* a, const CVertex* b, const CVertex* c, const CVertex* d) const;
  void Reverse();
  // Leaves the facet lists of its corners and ridges; frees the slots.
  void Unlink();

  // Ridge slots.
  CRidge* GetRidge(int i) const { return ridges[i]; }
  void AddRidge(CRidge* r);
  // Removes r and shifts the later slots down; NULL frees the slots.
  void RemoveRidge(CRidge* r);
  void ReplaceRidge(CRidge* oldRidge, CRidge* newRidge);
  CRidge* TakeRidgeBetween(const CVertex* a, const CVertex* b);
  BOOL HasAllRidges() const;
  void AlignRidges();
  BOOL HasRidgeSlots() const { return ridges[0] != nullptr; }

  // Caches, computed on demand.
  void UpdateBox();
  const tagBOX3D* GetBox() const { return m_hasBox ? &box : nullptr; }
  const TVECTOR& GetNormal(BOOL recompute = FALSE);
  const TVECTOR* GetCachedNormal() const { return m_hasNormal ? &normal : nullptr; }
  void GetTransformedNormal(TVECTOR& out) const;
  void UpdateFacePoint();
  CVertex* GetFacePoint() const { return facePoint; }
  // Hands the face point over to the caller.
  CVertex* TakeFacePoint();
  void DropCaches();

  int ContainsPoint(const TVECTOR& point) const;
  // Appends a new pool vertex for every point where a side crosses the plane
  // through `point` with `normal` (not normalised); TRUE when any was added.
  BOOL IntersectPlane(const TVECTOR& point, const TVECTOR& normal, CVertexPtrArray& out) const;
  BOOL IsSelected() const;
  BOOL HasSelectedCorner() const;
  BOOL IsAtHeight(float zValue) const;

  // Quad split (QuadSplit.cpp). TRUE for a quad whose two corner triangles
  // (c0 c1 c2 and c2 c3 c0) have different normals.
  BOOL IsNonPlanar() const;
  // Splits this quad into two triangles and returns the new one (not yet in
  // any array), or NULL when nothing was split. With a ridge array the
  // ridges are kept up to date.
  CFacet* SplitQuad(BOOL nonPlanarOnly, CRidgePtrArray* ridgeArray);

  // Checks the corners and makes this facet of them (see AddFacet).
  void Define(CVertex* a, CVertex* b, CVertex* c, CVertex* d, const COLORREF* colourOrNull, const CFacet* except,
              BOOL allowNoArea);

  // The disk record; loading looks the corner numbers up in `vertices`.
  void Serialize(CArchive& ar, const CVertexPtrArray& vertices);

  int count = 0;

 private:
  // Beside `count`, in what would be padding: a facet pool of millions
  // pays for every byte of the stride.
  bool m_hasBox = false;
  bool m_hasNormal = false;

 public:
  CVertex* v[4] = {};
  // Empty slots are NULL; all four NULL stands for "no slots".
  CRidge* ridges[4] = {};
  CVertex* facePoint = nullptr;
  tagBOX3D box;
  TVECTOR normal;
  COLORREF colour = kNewFacetColour;
  uint32_t flags = 0;

 private:
  friend class CFacetPtrArray;
  void LoadFrom(CArchive& ar, const CVertexPtrArray& vertices);
  void CornerPositions(TVECTOR* out) const;
};

class CFacetPtrArray : public CEntityPtrArray<CFacet> {
 public:
  static CFacetPtrArray* New() { return new CFacetPtrArray; }
  static void Delete(CFacetPtrArray* a) { delete a; }

  void Serialize(CArchive& ar, const CVertexPtrArray& vertices);

  // Defines a new facet, appends it and, with a ridge array, links it into
  // the ridges (creating the missing ones). Throws CFacetCreationException
  // for bad corners; the array is then unchanged.
  CFacet* AddFacet(CVertex* a, CVertex* b, CVertex* c, CVertex* d, const COLORREF* colour = nullptr,
                   const CFacet* except = nullptr, CRidgePtrArray* ridgeArray = nullptr, BOOL allowNoArea = FALSE);
  void CopyFrom(const CFacetPtrArray& source, BOOL selectedOnly);
  void SetColour(COLORREF c);
  void ClearRidgeSlots();
  void TakeFacePoints(CVertexPtrArray& out, BOOL onlySelected);
  // Deletes the facets marked FF_MARKED and keeps the others in order.
  void DeleteMarked();
  // SplitQuad on every facet; the new triangles are appended together at
  // the end. Returns how many were made (QuadSplit.cpp).
  int SplitQuads(BOOL nonPlanarOnly, CRidgePtrArray* ridgeArray);

 private:
  using CEntityPtrArray<CFacet>::Serialize;
};

// Deletes the FF_MARKED facets, then (with ridges) the ridges left without
// facets, then the vertices that lost their last facet here or, with
// deleteSelected, are selected; TRUE when a selected vertex went.
BOOL DeleteMarkedFacetsAndOrphans(CVertexPtrArray& vertices, CFacetPtrArray& facets, CRidgePtrArray* ridges,
                                  bool deleteSelected);

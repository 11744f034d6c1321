#pragma once
// Display polygons: an ordered list of display vertices of one buffer (a
// point pair, a polyline, or a closed triangle or quadrilateral), with what
// the draw engines and picking need: normals, a box and a scan list of the
// normalized corners, a flat colour, point containment and depth order.

#include <memory>
#include <vector>

#include "glview/GLViewDefs.h"
#include "glview/ViewBlock.h"
#include "glview/ViewVertex.h"
#include "base/Pools.h"

class CDC;
class IGLViewDrawEngine2D;

// No virtual functions: a buffer holds a million of these by value. The
// first four corners are held in the polygon; what few polygons have
// (further corners, the scan list, the box) lives in one record beside it.
class CGLViewIndex {
 public:
  static constexpr int kInlineCorners = 4;
  // Corners a polygon can hold; SetCount and AddVertex beyond it throw
  // CMemoryException.
  static constexpr int kMaxCorners = (1 << 24) - 1;

  CGLViewIndex() = default;
  ~CGLViewIndex() = default;
  CGLViewIndex(const CGLViewIndex&) = delete;
  CGLViewIndex& operator=(const CGLViewIndex&) = delete;

  int GetCount() const { return static_cast<int>(m_count); }
  // No bounds check: corners below GetCount.
  CGLViewVertex* GetVertex(int i) const {
    return i < kInlineCorners ? m_corners[i] : m_rare->more[static_cast<size_t>(i - kInlineCorners)];
  }
  // Makes room for n corners; the slots keep what they held.
  void SetCount(int n);
  // Beyond the room made, the room grows (CMemoryException when it cannot).
  void SetVertex(int i, CGLViewVertex* v) {
    if (i >= kInlineCorners) MakeRoom(i + 1);
    Slot(i) = v;
    GLViewStampDisplayGeneration();
  }
  void AddVertex(CGLViewVertex* v);
  // A polygon of a buffer made in one pass (CGLViewVertexBuffer::Build):
  // up to four corners, the closed flag and the user data; the caller
  // stamps the display generation once for the whole buffer.
  void Make(CGLViewVertex* const* corners, int count, int flags, void* userData) {
    for (int k = 0; k < count; ++k) m_corners[k] = corners[k];
    m_count = static_cast<uint32_t>(count);
    m_flags = static_cast<uint32_t>(flags);
    m_userData = userData;
  }

  // Flags are 0 to 255 (the closed flag is 1).
  int GetFlags() const { return static_cast<int>(m_flags); }
  void SetFlags(int flags) { m_flags = static_cast<uint32_t>(flags); }
  BOOL IsClosed() const { return m_flags != 0; }
  void* GetUserData() const { return m_userData; }
  void SetUserData(void* data) { m_userData = data; }
  const tagBOX3D* GetBox() const { return m_rare ? m_rare->box.get() : nullptr; }
  const float* GetBoxMax() const { return GetBox() ? GetBox()->max : nullptr; }
  COLORREF GetColor() const { return m_color; }
  void SetColor(COLORREF c) { m_color = c; }
  float GetAlpha() const { return m_alpha; }
  void SetAlpha(float a) { m_alpha = a; }
  const TGrowArray<CGLViewVertex*>* GetScanList() const { return m_rare ? m_rare->scan.get() : nullptr; }
  const TVECTOR* GetNormal() const { return &m_normal; }

  // Unit normals of the positions, transformed and normalized corners;
  // FALSE (nothing changed) with fewer than three corners. Only the
  // transformed normal is stored.
  BOOL ComputeNormal(TVECTOR& out) const;
  BOOL ComputeTransformedNormal(TVECTOR& out);
  // The transformed normal without storing it.
  BOOL GetTransformedNormal(TVECTOR& out) const;
  BOOL ComputeNormalizedNormal(TVECTOR& out, int screen) const;

  void PrepareScan(int screen);
  void ComputeBox(int screen);
  // Corners from the one with the largest normalized y, wrapping round,
  // and that corner once more.
  void BuildScanList(int screen);

  // Flat colour from the stored normal, the material and the lights.
  COLORREF ComputeColor(const TVECTOR& view, const tagGLVIEW_MATERIAL& material, const tagGLVIEW_LIGHT_INFO& lights);
  // The same for a given unit normal, storing nothing: for the user-interface
  // thread while a frame may be shading the polygons.
  static COLORREF ShadeColor(const TVECTOR& normal, const TVECTOR& view, const tagGLVIEW_MATERIAL& material,
                             const tagGLVIEW_LIGHT_INFO& lights);

  void Transform(const tagTMATRIX& matrix);
  void ProjectNormalized(const C3DTransform& transform, int screen);
  void ProjectPixel(const C3DTransform& transform, int screen);

  // 0 outside, 1 inside or on an edge (with the depth of the polygon's
  // plane at the point), 7 on a corner; on the normalized corners.
  int ContainsPoint(const TVECTOR& p, float* depth, int screen) const;
  // 1 when this polygon lies behind the other, -1 in front, 0 undecided.
  int CompareDepth(const CGLViewIndex& other, int screen) const;
  // Depth of the polygon's plane at p's x and y; for a plane seen edge-on,
  // the depth of its nearest corner. FALSE with fewer than three corners.
  BOOL DepthAt(const TVECTOR& p, float& depth, int screen) const;

  // The polygon through the corners' pixels, with the device context's
  // current pen and brush.
  void DrawGdi(CDC* dc, int screen) const;
  // The polygon through the corners' pixels.
  void Draw(IGLViewDrawEngine2D* engine2D, int screen) const;

  // The point lies well outside the normalized corners' x-y extent (or the
  // polygon has fewer than three corners): ContainsPoint would answer 0.
  bool IsClearlyAway(const TVECTOR& p, int screen) const;
  // Every corner is drawable on the screen (CGLViewVertex::IsDrawable).
  bool IsDrawable(int screen) const;
  // The x-y rectangle (left, right, bottom, top) outside which the point is
  // clearly away, rounded outwards; empty with fewer than three corners, or
  // when a corner is not drawable: picks take only what the engines draw.
  void GetPickExtent(int screen, float extent[4]) const;

  // Takes over another polygon's corners and records (used when an array
  // of polygons is reallocated).
  void MoveFrom(CGLViewIndex& other);

 private:
  struct Rare {
    std::vector<CGLViewVertex*> more;  // corners from the fifth on
    std::unique_ptr<TGrowArray<CGLViewVertex*>> scan;
    std::unique_ptr<tagBOX3D> box;
  };
  CGLViewVertex*& Slot(int i) {
    return i < kInlineCorners ? m_corners[i] : m_rare->more[static_cast<size_t>(i - kInlineCorners)];
  }
  Rare& RareRecord();
  // Room for n corners; the corners kept.
  void MakeRoom(int n);

  CGLViewVertex* m_corners[kInlineCorners] = {};
  void* m_userData = nullptr;
  std::unique_ptr<Rare> m_rare;
  COLORREF m_color = 0;
  float m_alpha = 0;
  TVECTOR m_normal;
  // The count and the flags share one word, which fills the polygon's last
  // eight bytes with the normal: a buffer holds millions of polygons.
  uint32_t m_count : 24 = 0;
  uint32_t m_flags : 8 = 0;
};

// Polygons held by value. The storage is allocated once per SetSize, so
// pointers to polygons stay valid until the next SetSize.
class CGLViewIndexArray {
 public:
  CGLViewIndexArray() = default;
  virtual ~CGLViewIndexArray() = default;
  CGLViewIndexArray(const CGLViewIndexArray&) = delete;
  CGLViewIndexArray& operator=(const CGLViewIndexArray&) = delete;

  int GetCount() const { return m_count; }
  // Keeps the first min(old, n) polygons; new ones are empty and open.
  // Throws CMemoryException (array unchanged) when memory runs out.
  void SetSize(int n);
  CGLViewIndex* GetAt(int i) const { return &m_items[i]; }
  // Replaces every polygon (as SetSize) in one pass over the slices of
  // `work`: each is constructed empty and open, then work.fill sets the
  // slice. Every polygon exists on return, whether the work ran to its end
  // (TRUE) or was stopped.
  BOOL MakeAll(int n, const tagGLVIEW_SLICE_WORK& work);

 private:
  TGLViewBlock<CGLViewIndex> m_items;
  int m_count = 0;
};

// A list of pointers to polygons; it never deletes them.
class CGLViewIndexPtrArray {
 public:
  int GetCount() const { return m_list.GetSize(); }
  void SetSize(int n) { m_list.SetSize(n); }
  CGLViewIndex* GetAt(int i) const { return m_list.GetAt(i); }
  void SetAt(int i, CGLViewIndex* p) { m_list.SetAt(i, p); }
  int Add(CGLViewIndex* p) { return m_list.Add(p); }
  // Removes the first equal entry; its position, or -1 when absent.
  int Remove(CGLViewIndex* p);
  void RemoveAll() { m_list.RemoveAll(); }
  void Reserve(int n) { m_list.Reserve(n); }

 private:
  TGLPtrArray<CGLViewIndex> m_list;
};

#pragma once
// Arrays of display vertices with one contiguous block of positions, one
// slot per vertex, that every vertex references: the positions of a whole
// buffer can be handed to the platform as one vertex array. Both blocks are
// allocated once per SetSize and never move otherwise, so the mesh may keep
// pointers to display vertices.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "glview/Transform.h"
#include "glview/ViewBlock.h"
#include "glview/ViewVertex.h"
#include "platform/Exceptions.h"

class IGLViewVertexArray {
 public:
  virtual ~IGLViewVertexArray() = default;

  virtual int GetCount() const = 0;
  // Resizes (existing vertices kept, new ones constructed, surplus
  // destroyed) and replaces the position block with n zeroed positions
  // that the vertices reference: every vertex must be set again.
  virtual void SetSize(int n) = 0;
  virtual CGLViewVertex* GetAt(int i) = 0;
  // The number of the vertex in this array; -1 when it is none of its own.
  virtual int IndexOf(const CGLViewVertex* vertex) const = 0;
  virtual TVECTOR* GetCoordinates(int& count) = 0;
  // Stores the position in slot i and makes vertex i reference it.
  virtual void SetAt(int i, const TVECTOR& p) = 0;
  // Replaces every vertex and position (as SetSize) in one pass over the
  // slices of `work`: each vertex is constructed referencing its position
  // slot, then work.fill sets the slice. Every vertex exists on return,
  // whether the work ran to its end (TRUE) or was stopped.
  virtual BOOL MakeAll(int n, const tagGLVIEW_SLICE_WORK& work) = 0;
  virtual void TransformAll(const tagTMATRIX& matrix) = 0;
  virtual void ProjectNormalizedAll(const C3DTransform& transform, int screen) = 0;
  virtual void ProjectPixelAll(const C3DTransform& transform, int screen) = 0;
  // Both, one vertex after the other: one pass over the vertices.
  virtual void ProjectAll(const C3DTransform& transform, int screen) = 0;
};

template <class V>
class TGLViewVertexArray final : public IGLViewVertexArray {
 public:
  int GetCount() const override { return m_count; }

  void SetSize(int n) override {
    n = std::max(n, 0);
    // Nothing may throw between making the raw vertices and constructing
    // them: the positions come first.
    TGLViewBlock<TVECTOR> positions = TGLViewBlock<TVECTOR>::Made(static_cast<size_t>(n));
    TGLViewBlock<V> vertices = TGLViewBlock<V>::Raw(static_cast<size_t>(n));
    const int kept = std::min(n, m_count);
    for (int i = 0; i < kept; ++i) new (&vertices[i]) V(std::move(m_vertices[i]));
    for (int i = kept; i < n; ++i) new (&vertices[i]) V();
    for (int i = 0; i < n; ++i) vertices[i].SetPositionRef(&positions[i], vertices[i].GetUserData());
    m_vertices = std::move(vertices);
    m_positions = std::move(positions);
    m_count = n;
  }

  BOOL MakeAll(int n, const tagGLVIEW_SLICE_WORK& work) override {
    n = std::max(n, 0);
    TGLViewBlock<TVECTOR> positions = TGLViewBlock<TVECTOR>::Raw(static_cast<size_t>(n));
    // The array holds the new blocks from here on, so that the fill can
    // reach its own slice through GetAt; every vertex is constructed by
    // the time MakeAll returns or throws.
    m_vertices = TGLViewBlock<V>();
    m_count = 0;
    m_positions = std::move(positions);
    m_vertices = TGLViewBlock<V>::Raw(static_cast<size_t>(n));
    m_count = n;
    TVECTOR* slots = m_positions.Data();
    return GLViewMakeSlices(m_vertices, work, [slots](V* v, int i) {
      new (&slots[i]) TVECTOR();
      new (v) V();
      v->SetPositionRef(&slots[i], nullptr);
    }) ? TRUE : FALSE;
  }

  CGLViewVertex* GetAt(int i) override { return &m_vertices[i]; }

  int IndexOf(const CGLViewVertex* vertex) const override {
    if (vertex == nullptr || m_count == 0) return -1;
    const auto at = reinterpret_cast<uintptr_t>(vertex), first = reinterpret_cast<uintptr_t>(m_vertices.Data());
    if (at < first || (at - first) % sizeof(V) != 0) return -1;
    const uintptr_t i = (at - first) / sizeof(V);
    return i < static_cast<uintptr_t>(m_count) ? static_cast<int>(i) : -1;
  }

  TVECTOR* GetCoordinates(int& count) override {
    count = m_count;
    return m_positions.Data();
  }

  void SetAt(int i, const TVECTOR& p) override {
    m_positions[i] = p;
    m_vertices[i].SetPositionRef(&m_positions[i], nullptr);
  }

  void TransformAll(const tagTMATRIX& matrix) override {
    for (int i = 0; i < m_count; ++i) m_vertices[i].Transform(matrix);
  }
  void ProjectNormalizedAll(const C3DTransform& transform, int screen) override {
    GLViewProjectRanges(m_count, [&](int first, int last) {
      for (int i = first; i < last; ++i) m_vertices[i].ProjectNormalizedUnstamped(transform, screen);
    });
    GLViewStampDisplayGeneration();
  }
  void ProjectPixelAll(const C3DTransform& transform, int screen) override {
    GLViewProjectRanges(m_count, [&](int first, int last) {
      for (int i = first; i < last; ++i) m_vertices[i].ProjectPixel(transform, screen);
    });
  }
  void ProjectAll(const C3DTransform& transform, int screen) override {
    GLViewProjectRanges(m_count, [&](int first, int last) {
      for (int i = first; i < last; ++i) {
        m_vertices[i].ProjectNormalizedUnstamped(transform, screen);
        m_vertices[i].ProjectPixel(transform, screen);
      }
    });
    GLViewStampDisplayGeneration();
  }

 private:
  TGLViewBlock<V> m_vertices;
  TGLViewBlock<TVECTOR> m_positions;
  int m_count = 0;
};

using CGLViewVertexArray = TGLViewVertexArray<CGLViewVertex>;
using CGLViewMultiVertexArray = TGLViewVertexArray<CGLViewMultiVertex>;

#pragma once
// Arrays of display vertices with one contiguous block of positions, one
// slot per vertex, that every vertex references: the positions of a whole
// buffer can be handed to the platform as one vertex array. Both blocks are
// allocated once per SetSize and never move otherwise, so the mesh may keep
// pointers to display vertices.

#include <algorithm>
#include <memory>
#include <new>

#include "glview/Transform.h"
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
  virtual TVECTOR* GetCoordinates(int& count) = 0;
  // Stores the position in slot i and makes vertex i reference it.
  virtual void SetAt(int i, const TVECTOR& p) = 0;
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
    std::unique_ptr<V[]> vertices = Allocate<V[]>(static_cast<size_t>(n));
    std::unique_ptr<TVECTOR[]> positions = Allocate<TVECTOR[]>(static_cast<size_t>(n));
    for (int i = 0; i < std::min(n, m_count); ++i) vertices[i] = std::move(m_vertices[i]);
    for (int i = 0; i < n; ++i) vertices[i].SetPositionRef(&positions[i], vertices[i].GetUserData());
    m_vertices = std::move(vertices);
    m_positions = std::move(positions);
    m_count = n;
  }

  CGLViewVertex* GetAt(int i) override { return &m_vertices[i]; }

  TVECTOR* GetCoordinates(int& count) override {
    count = m_count;
    return m_positions.get();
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
  std::unique_ptr<V[]> m_vertices;
  std::unique_ptr<TVECTOR[]> m_positions;
  int m_count = 0;
};

using CGLViewVertexArray = TGLViewVertexArray<CGLViewVertex>;
using CGLViewMultiVertexArray = TGLViewVertexArray<CGLViewMultiVertex>;

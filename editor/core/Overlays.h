#pragma once
// What the editor view draws over the rendered picture: the 3D measuring
// cursor and the guide line of the interactive transforms. Both are drawn
// with raster mixes that undo themselves, on the picture the view keeps,
// on the user-interface thread only.

#include <array>
#include <memory>
#include <optional>

#include "base/Geometry.h"
#include "glview/ViewVertex.h"

class C3DTransform;
class CDC;

// A cursor vertex: the centre (a display vertex of the quad view) and seven
// children, the ends of the three
// arms and the centre dropped onto z = 0.
class C3DCursorVertex {
 public:
  C3DCursorVertex();
  // The centre becomes the vertex's own position; the children lie `size`
  // away from it along each axis.
  void SetCentre(const TVECTOR& centre, float size);
  const TVECTOR& GetCentre() const { return m_centre; }
  // Transforms and projects the vertex with its children.
  void TransformAll(const tagTMATRIX& matrix);
  void ProjectAll(const C3DTransform& transform, int screen);
  // The arms that lie in the screen's plane (0 perspective, 1 top, 2
  // front, 3 side), as lines between the children's pixels.
  void DrawCross(CDC* dc, int screen) const;
  const CGLViewMultiVertex& Child(int i) const { return m_children[static_cast<size_t>(i)]; }
  const TVECTOR* GetTransformed() const { return m_vertex.GetTransformed(); }
  const POINT32* GetPixel(int screen) const { return m_vertex.GetPixel(screen); }

 private:
  TVECTOR m_centre;
  CGLViewMultiVertex m_vertex;
  std::array<CGLViewMultiVertex, 7> m_children;
};

class C3DCursor {
 public:
  C3DCursor();
  // Centre of the box, arms of a thirtieth of its diagonal.
  void Place(const TVECTOR& boxMin, const TVECTOR& boxMax);
  // The previous position takes the current one, the current one the
  // point; the anchor too when asked.
  void Move(const TVECTOR& point, bool moveAnchor);
  // The pixel in the screen's plane through the anchor.
  void MoveOnScreen(const POINT32& pixel, int screen, const C3DTransform& transform, bool moveAnchor);
  void ReturnToAnchor() { Move(m_anchor->GetCentre(), false); }
  // Draws the cross with R2_NOT; with `erasePrevious` the previous cross
  // is drawn first, which removes it.
  void Draw(CDC* dc, int screen, const C3DTransform& transform, bool erasePrevious);

  // The position shown by the shape information bar.
  const TVECTOR* GetPosition() const { return m_current->GetTransformed(); }
  const TVECTOR& GetAnchor() const { return m_anchor->GetCentre(); }
  float GetSize() const { return m_size; }

 private:
  std::unique_ptr<C3DCursorVertex> m_anchor, m_previous, m_current;
  tagTMATRIX m_matrix;
  float m_size = 1.0f;
};

// The reference points of an interactive move, rotation or scaling.
class CTransformer {
 public:
  void SetCentre(const TVECTOR* p);
  BOOL GetCentre(TVECTOR& out) const;
  void SetStart(const TVECTOR& p);
  BOOL GetStart(TVECTOR& out) const;
  // The old current point becomes the previous one; null clears the
  // current and the start point.
  void SetCurrent(const TVECTOR* p);
  BOOL GetCurrent(TVECTOR& out) const;
  BOOL GetPrevious(TVECTOR& out) const;
  void SetValue(float v) { m_value = v; }
  BOOL GetValue(float& v) const;
  void SetVector(const TVECTOR& v) { m_vector = v; }
  BOOL GetVector(TVECTOR& v) const;
  BOOL IsStarted() const { return m_started.value_or(0) != 0; }
  void Reset();

  BOOL CentrePixel(const C3DTransform& t, POINT32& out) const { return Pixel(m_centre, t, out); }
  BOOL StartPixel(const C3DTransform& t, POINT32& out) const { return Pixel(m_start, t, out); }
  BOOL CurrentPixel(const C3DTransform& t, POINT32& out) const { return Pixel(m_current, t, out); }
  BOOL PreviousPixel(const C3DTransform& t, POINT32& out) const { return Pixel(m_previous, t, out); }

  // The line from the centre to the current point, with R2_XORPEN and a
  // white pen; with `erasePrevious` the line to the previous point first.
  void Draw(CDC* dc, const C3DTransform& transform, bool erasePrevious) const;

 private:
  static BOOL Pixel(const std::optional<TVECTOR>& p, const C3DTransform& t, POINT32& out);

  std::optional<TVECTOR> m_centre, m_start, m_current, m_previous;
  std::optional<int> m_started;
  std::optional<float> m_value;
  std::optional<TVECTOR> m_vector;
};

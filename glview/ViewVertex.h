#pragma once
// Display vertices: one point carried through every stage of drawing - its
// position in buffer coordinates, the transformed (world) position, and the
// normalized point and pixel on each screen. The mesh vertex of the editor
// is the vertex's user data.

#include <cmath>
#include <cstdint>
#include <memory>

#include "glview/GLViewDefs.h"

class C3DTransform;
class IGLViewDrawEngine;
class IGLViewDrawEngine2D;
class IGLViewScreen;
class IGLViewVertexBuffer;

// A counter that changes whenever a normalized point or the corner list of
// a display polygon changes; caches over normalized corners compare it.
// Only the user-interface thread changes the scene data.
uint64_t GLViewDisplayGeneration();
void GLViewStampDisplayGeneration();

class CGLViewVertex {
 public:
  CGLViewVertex() = default;
  virtual ~CGLViewVertex() = default;
  CGLViewVertex(const CGLViewVertex&) = delete;
  CGLViewVertex& operator=(const CGLViewVertex&) = delete;
  // Moving keeps the owned copy and mark with the vertex (array transfers).
  CGLViewVertex(CGLViewVertex&&) noexcept = default;
  CGLViewVertex& operator=(CGLViewVertex&&) noexcept = default;

  virtual int GetScreenCount() const { return 1; }
  int GetTag() const { return m_tag; }
  void SetTag(int tag) { m_tag = tag; }
  BOOL IsSelected() const { return (m_flags & VVF_SELECTED) != 0; }
  void SetSelected(BOOL on) { SetFlag(VVF_SELECTED, on); }
  BOOL IsFlagged() const { return (m_flags & VVF_FLAGGED) != 0; }
  void SetFlagged(BOOL on) { SetFlag(VVF_FLAGGED, on); }

  // The owned copy when there is one, else the referenced storage; NULL
  // before any position was given.
  const TVECTOR* GetPosition() const { return m_owned ? m_owned.get() : m_ref; }
  // Writes through the referenced storage, else into the owned copy
  // (allocated on first use); then stores the user data.
  void SetPosition(const TVECTOR& p, void* userData);
  // Uses the given storage from now on (freeing the owned copy).
  void SetPositionRef(TVECTOR* ref, void* userData);

  const TVECTOR* GetTransformed() const { return &m_transformed; }
  // No bounds check: screens below GetScreenCount. Screen 0 is answered
  // without a virtual call: picking reads it for every corner. Normalized
  // points change only through ProjectNormalized and SetNormalized, which
  // stamp the display generation.
  const TVECTOR* GetNormalized(int screen) const {
    return screen == 0 ? &m_normalized : const_cast<CGLViewVertex*>(this)->NormalizedOf(screen);
  }
  void SetNormalized(int screen, const TVECTOR& n);
  POINT32* GetPixel(int screen) { return screen == 0 ? &m_pixel : PixelOf(screen); }
  const POINT32* GetPixel(int screen) const { return const_cast<CGLViewVertex*>(this)->GetPixel(screen); }
  const TVECTOR* GetNormalizedAt(int screen) const { return GetNormalized(screen); }
  const POINT32* GetPixelAt(int screen) const { return GetPixel(screen); }
  // The projection on the screen lies between the near and far planes, in
  // front of the eye: the engines draw the point, picks may take it. Behind
  // the eye the divide by a negative weight mirrors the point, and its
  // normalized depth then lies beyond 1, as it does beyond either plane.
  bool IsDrawable(int screen) const { return std::fabs(GetNormalized(screen)->z) <= 1.0f; }

  void* GetUserData() const { return m_userData; }
  void SetUserData(void* data) { m_userData = data; }
  IGLViewVertexBuffer* GetOwner() const { return m_owner; }
  void SetOwner(IGLViewVertexBuffer* owner) { m_owner = owner; }

  const tagGLVIEW_VERTEX_MARK* GetMark() const { return m_mark.get(); }
  // Copies the whole record (allocated on first use).
  void SetMark(const tagGLVIEW_VERTEX_MARK& mark);

  // transformed = position x matrix.
  void Transform(const tagTMATRIX& matrix);
  void ProjectNormalized(const C3DTransform& transform, int screen);
  // The same without stamping the generation; for loops over a whole
  // array, which stamp once.
  void ProjectNormalizedUnstamped(const C3DTransform& transform, int screen);
  void ProjectPixel(const C3DTransform& transform, int screen);

  // Moves the vertex so that its transformed position becomes p, through
  // the inverse of its buffer's matrix (identity without a buffer).
  void SetTransformedPosition(const TVECTOR& p);
  // Moves the transformed position by exactly v.
  void MoveBy(const TVECTOR& v);

  void DrawMark(IGLViewDrawEngine* engine, IGLViewDrawEngine2D* engine2D, const tagTMATRIX& matrix,
                IGLViewScreen* screen) const;

 protected:
  TVECTOR* MutableNormalized(int screen);
  // The per-screen fields of screens other than 0.
  virtual TVECTOR* NormalizedOf(int screen) { return &m_normalized; }
  virtual POINT32* PixelOf(int screen) { return &m_pixel; }

 private:
  void SetFlag(DWORD bit, BOOL on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }

  int m_tag = 0;
  DWORD m_flags = 0;
  std::unique_ptr<TVECTOR> m_owned;
  TVECTOR* m_ref = nullptr;
  TVECTOR m_transformed;
  TVECTOR m_normalized;
  POINT32 m_pixel;
  IGLViewVertexBuffer* m_owner = nullptr;
  void* m_userData = nullptr;
  std::unique_ptr<tagGLVIEW_VERTEX_MARK> m_mark;
};

// The display vertex of the quad view: a normalized point and a pixel for
// each of four screens (screen 0 in the base fields).
class CGLViewMultiVertex final : public CGLViewVertex {
 public:
  static constexpr int kScreens = 4;

  int GetScreenCount() const override { return kScreens; }

 protected:
  TVECTOR* NormalizedOf(int screen) override { return &m_normalizedN[screen - 1]; }
  POINT32* PixelOf(int screen) override { return &m_pixelN[screen - 1]; }

 private:
  TVECTOR m_normalizedN[kScreens - 1];
  POINT32 m_pixelN[kScreens - 1];
};

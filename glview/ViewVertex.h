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

// No virtual functions: a buffer holds hundreds of thousands of these by
// value, and what only a few vertices have (a private position, a mark)
// lives in one record beside the vertex. The quad view's vertex says what
// it is by a bit of its own kept with the flags.
class CGLViewVertex {
 public:
  CGLViewVertex() = default;
  ~CGLViewVertex() = default;
  CGLViewVertex(const CGLViewVertex&) = delete;
  CGLViewVertex& operator=(const CGLViewVertex&) = delete;
  // Moving keeps the owned copy and mark with the vertex (array transfers);
  // the kind of vertex stays that of the object moved into.
  CGLViewVertex(CGLViewVertex&& other) noexcept { *this = std::move(other); }
  CGLViewVertex& operator=(CGLViewVertex&& other) noexcept;

  int GetScreenCount() const { return IsMulti() ? kMultiScreens : 1; }
  int GetTag() const { return m_tag; }
  void SetTag(int tag) { m_tag = tag; }
  BOOL IsSelected() const { return (m_flags & VVF_SELECTED) != 0; }
  void SetSelected(BOOL on) { SetFlag(VVF_SELECTED, on); }
  BOOL IsFlagged() const { return (m_flags & VVF_FLAGGED) != 0; }
  void SetFlagged(BOOL on) { SetFlag(VVF_FLAGGED, on); }

  // The owned copy when there is one, else the referenced storage; NULL
  // before any position was given.
  const TVECTOR* GetPosition() const { return m_position; }
  // Writes through the referenced storage, else into the owned copy
  // (allocated on first use); then stores the user data.
  void SetPosition(const TVECTOR& p, void* userData);
  // Uses the given storage from now on (freeing the owned copy).
  void SetPositionRef(TVECTOR* ref, void* userData);

  const TVECTOR* GetTransformed() const { return &m_transformed; }
  // No bounds check: screens below GetScreenCount. Normalized points
  // change only through ProjectNormalized and SetNormalized, which stamp
  // the display generation.
  inline const TVECTOR* GetNormalized(int screen) const;
  void SetNormalized(int screen, const TVECTOR& n);
  inline POINT32* GetPixel(int screen);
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

  const tagGLVIEW_VERTEX_MARK* GetMark() const { return m_rare && m_rare->hasMark ? &m_rare->mark : nullptr; }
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

  // A vertex of a buffer made in one pass: referencing its slot of the
  // buffer's positions, owned by the buffer, with its user data, selection
  // and tag (CGLViewVertexBuffer::Build).
  void Make(TVECTOR* position, IGLViewVertexBuffer* owner, void* userData, BOOL selected, int tag) {
    m_position = position;
    m_owner = owner;
    m_userData = userData;
    m_tag = tag;
    SetSelected(selected);
  }

 protected:
  static constexpr int kMultiScreens = 4;
  // Not a flag of the library's users: set by the quad view's vertex.
  static constexpr DWORD kMultiBit = 0x80000000u;
  explicit CGLViewVertex(DWORD kind) : m_flags(kind) {}

 private:
  // What few vertices have: the private copy of the position (in use when
  // the position points at it) and the mark.
  struct Rare {
    TVECTOR owned;
    bool hasMark = false;
    tagGLVIEW_VERTEX_MARK mark{};
  };

  bool IsMulti() const { return (m_flags & kMultiBit) != 0; }
  bool OwnsPosition() const { return m_rare && m_position == &m_rare->owned; }
  TVECTOR* MutableNormalized(int screen) { return const_cast<TVECTOR*>(GetNormalized(screen)); }
  void SetFlag(DWORD bit, BOOL on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
  Rare& RareRecord();

  int m_tag = 0;
  DWORD m_flags = 0;
  TVECTOR* m_position = nullptr;
  TVECTOR m_transformed;
  TVECTOR m_normalized;
  POINT32 m_pixel;
  IGLViewVertexBuffer* m_owner = nullptr;
  void* m_userData = nullptr;
  std::unique_ptr<Rare> m_rare;
};

// The display vertex of the quad view: a normalized point and a pixel for
// each of four screens (screen 0 in the base fields).
class CGLViewMultiVertex final : public CGLViewVertex {
 public:
  static constexpr int kScreens = kMultiScreens;

  CGLViewMultiVertex() : CGLViewVertex(kMultiBit) {}
  CGLViewMultiVertex(CGLViewMultiVertex&& other) noexcept : CGLViewVertex(kMultiBit) { *this = std::move(other); }
  CGLViewMultiVertex& operator=(CGLViewMultiVertex&& other) noexcept {
    CGLViewVertex::operator=(std::move(other));
    for (int k = 0; k < kScreens - 1; ++k) {
      m_normalizedN[k] = other.m_normalizedN[k];
      m_pixelN[k] = other.m_pixelN[k];
    }
    return *this;
  }

 private:
  friend class CGLViewVertex;
  TVECTOR m_normalizedN[kScreens - 1];
  POINT32 m_pixelN[kScreens - 1];
};

inline const TVECTOR* CGLViewVertex::GetNormalized(int screen) const {
  if (screen == 0 || !IsMulti()) return &m_normalized;
  return &static_cast<const CGLViewMultiVertex*>(this)->m_normalizedN[screen - 1];
}

inline POINT32* CGLViewVertex::GetPixel(int screen) {
  if (screen == 0 || !IsMulti()) return &m_pixel;
  return &static_cast<CGLViewMultiVertex*>(this)->m_pixelN[screen - 1];
}

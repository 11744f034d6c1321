#pragma once
// The camera of one screen and every conversion between world, view,
// normalized and pixel coordinates. Matrices are row-major for row vectors
// (p' = p x M). Two classes build the same matrices: the software form in
// float, and the form of the GL utility library computed in double (no GL
// call: a current context exists only late in a window's life).
//
// A viewport without area (a splitter dragged to the edge) is neither
// drawable, pickable nor zoomable: the conversions that would divide by its
// size report FALSE, and pixels are always converted with saturation.

#include <cstdint>
#include <functional>

#include "glview/GLViewDefs.h"

struct tagGLVIEW_CAMERA {
  TVECTOR eye;
  TVECTOR target;
  TVECTOR up;
  float nearZ;
  float farZ;
  RECT32 viewport;  // client pixels, right and bottom inclusive
  int32_t perspective;
  float fov;     // vertical, radians
  float aspect;  // width / height, set by the owning screen; 0 for an empty rectangle
  float orthoLeft;
  float orthoRight;
  float orthoTop;
  float orthoBottom;
};
static_assert(sizeof(tagGLVIEW_CAMERA) == 22 * 4);

// What screens save and restore: the rotation state, then the camera.
struct tagGLVIEW_TRANSFORM_STATE {
  TVECTOR savedTarget;
  TVECTOR savedEye;
  TVECTOR savedUp;
  TVECTOR angles;        // degrees about X, Y, Z
  TVECTOR cameraOffset;  // world units, added to target and eye
  TVECTOR translation;   // view units, applied after the look-at matrix
  tagGLVIEW_CAMERA camera;
};
static_assert(sizeof(tagGLVIEW_TRANSFORM_STATE) == 40 * 4);

// Truncates toward zero, saturating at the int range; NaN gives 0.
int32_t GLViewSaturateToInt(double v);

// Calls project(first, last) for ranges that together cover [0, count)
// once each: on the machine's cores for arrays large enough to gain from
// it, else once on this thread. Each point is projected by itself, so the
// results do not depend on how the ranges fall.
void GLViewProjectRanges(int count, const std::function<void(int first, int last)>& project);
// The fewest points spread over cores (for tests); returns the old value.
int GLViewSetParallelProjection(int points);

class C3DTransform {
 public:
  C3DTransform();
  virtual ~C3DTransform() = default;

  // Rebuilds eye and up from the rotation state, then the matrices.
  virtual void Update();
  // FALSE when eye and target coincide or no up direction is found.
  virtual BOOL LookAt(tagTMATRIX& out, const tagGLVIEW_CAMERA& camera) const = 0;
  // FALSE when nearZ and farZ coincide (or the frustum has no area).
  virtual BOOL Perspective(tagTMATRIX& out, const tagGLVIEW_CAMERA& camera) const = 0;
  // FALSE when left/right, top/bottom or near/far coincide.
  virtual BOOL Ortho(tagTMATRIX& out, const tagGLVIEW_CAMERA& camera) const = 0;

  void SetCamera(const tagGLVIEW_CAMERA& camera, float ax, float ay, float az);
  void GetState(tagGLVIEW_TRANSFORM_STATE& state) const;
  void SetState(const tagGLVIEW_TRANSFORM_STATE& state);
  // Copies the whole state of another transform (of either class) so that
  // switching engines keeps the view.
  void CopyFrom(const C3DTransform& other);

  void ZoomByDrag(const POINT32& from, const POINT32& to);
  void ZoomBy(float factor);
  void ZoomToRect(const RECT32& rect, const POINT32* margin = nullptr);
  void TranslateByDrag(const POINT32& from, const POINT32& to);
  void SetTranslation(const TVECTOR& v);
  void TranslateViewByDrag(const POINT32& from, const POINT32& to);

  void WorldToNormalized(const TVECTOR& p, TVECTOR& out, float* w = nullptr) const;
  void NormalizedToWorld(const TVECTOR& n, float w, TVECTOR& out) const;
  void ViewToNormalized(const TVECTOR& p, TVECTOR& out, float* w = nullptr) const;
  void NormalizedToView(const TVECTOR& n, float w, TVECTOR& out) const;
  void NormalizedToPixel(const TVECTOR& n, POINT32& out) const;
  BOOL PixelToNormalized(const POINT32& p, float z, TVECTOR& out) const;
  BOOL PixelToNormalizedDelta(const POINT32& delta, float& dx, float& dy) const;
  BOOL PixelDeltaToWorld(const POINT32& from, const POINT32& to, TVECTOR& out) const;
  BOOL PixelDeltaToView(const POINT32& from, const POINT32& to, TVECTOR& out) const;
  // point x matrix, then world -> normalized -> pixel.
  void ProjectPoint(const TVECTOR& point, const tagTMATRIX& matrix, POINT32& out) const;

  void RebuildMatrices();

  // No area under inclusive pixel maths: nothing to draw, pick or zoom.
  bool IsViewportEmpty() const;

  const tagGLVIEW_CAMERA& GetCamera() const { return m_camera; }
  tagGLVIEW_CAMERA& GetCamera() { return m_camera; }
  const tagTMATRIX& GetModelView() const { return m_modelView; }
  const tagTMATRIX& GetProjection() const { return m_projection; }
  const tagTMATRIX& GetInverseModelView() const { return m_invModelView; }
  const tagTMATRIX& GetInverseProjection() const { return m_invProjection; }
  // Copy a matrix in; the inverses are left as they are.
  void SetModelView(const tagTMATRIX& m);
  void SetProjection(const tagTMATRIX& m);
  const TVECTOR& GetAngles() const { return m_angles; }
  void SetAngles(const TVECTOR& degrees) { m_angles = degrees; }
  const TVECTOR& GetTranslation() const { return m_translation; }
  // The pan in world units; the camera's target is the saved target plus it.
  const TVECTOR& GetCameraOffset() const { return m_cameraOffset; }
  void SetCameraOffset(const TVECTOR& v) { m_cameraOffset = v; }
  const TVECTOR& GetSavedTarget() const { return m_savedTarget; }
  BOOL IsCameraSet() const { return m_cameraSet; }
  int GetProjectionChanged() const { return m_projectionChanged; }
  void SetProjectionChanged(int v) { m_projectionChanged = v; }
  int GetViewportChanged() const { return m_viewportChanged; }
  void SetViewportChanged(int v) { m_viewportChanged = v; }

 protected:
  C3DTransform(const C3DTransform&) = default;
  C3DTransform& operator=(const C3DTransform&) = default;

 private:
  void RebuildComposites();
  // Eye and up from the rotation state about the given target.
  void ApplyRotation(const TVECTOR& eye);
  // Stores a new field of view (from its half angle, clamped) and
  // orthographic height, rebuilding after each.
  void ApplyZoom(double halfAngle, double orthoHeight);
  // The viewing distance (eye to target along the view axis).
  double ViewingDistance() const;
  // View-space points of two pixels in the plane of the target; FALSE for
  // an empty viewport.
  BOOL PixelsToView(const POINT32& from, const POINT32& to, TVECTOR& vFrom, TVECTOR& vTo) const;
  // Pixel of a view-space point, unrounded.
  void ViewToPixelExact(const TVECTOR& v, double& x, double& y) const;

  tagGLVIEW_CAMERA m_camera{};
  tagTMATRIX m_modelView, m_projection, m_invModelView, m_invProjection;
  double m_worldToClip[16];  // modelview x projection
  double m_clipToWorld[16];  // inverse projection x inverse modelview
  TVECTOR m_savedTarget, m_savedEye, m_savedUp, m_angles, m_cameraOffset, m_translation;
  int32_t m_cameraSet = 0;
  int32_t m_projectionChanged = 1;
  int32_t m_viewportChanged = 1;
};

// The software form, computed in float.
class C3DSoftTransform : public C3DTransform {
 public:
  BOOL LookAt(tagTMATRIX& out, const tagGLVIEW_CAMERA& camera) const override;
  BOOL Perspective(tagTMATRIX& out, const tagGLVIEW_CAMERA& camera) const override;
  BOOL Ortho(tagTMATRIX& out, const tagGLVIEW_CAMERA& camera) const override;
};

// The form of the GL utility library (look-at after the view translation,
// perspective from the field of view in degrees, orthographic box),
// computed in double and rounded to float once.
class C3DOpenGLTransform : public C3DTransform {
 public:
  BOOL LookAt(tagTMATRIX& out, const tagGLVIEW_CAMERA& camera) const override;
  BOOL Perspective(tagTMATRIX& out, const tagGLVIEW_CAMERA& camera) const override;
  BOOL Ortho(tagTMATRIX& out, const tagGLVIEW_CAMERA& camera) const override;
};

#pragma once
// The vertex-buffer controller owns every vertex buffer of one view and
// answers what needs all of them: scene boxes, reprojection and picking.
// Picking reads only the normalized points and pixels of the last
// projection, so it answers alike for every draw engine.

#include "glview/DrawEngine.h"
#include "glview/VertexBuffer.h"
#include "base/Pools.h"

// Buffers in drawing order (never owned by the list itself).
class CGLViewVertexBufferPtrArray : public TGLPtrArray<IGLViewVertexBuffer> {
 public:
  // Drawn by the software engine's per-drawer lists; nothing here.
  virtual BOOL Draw(CDC* dc, CDrawThreadCtrl* thread, IGLViewScreen* screen, COLORREF background) { return TRUE; }
  // Colours the polygons of every visible buffer: lit by the lights when
  // shaded, else the buffer's colour; the alpha is the diffuse alpha.
  void ShadePolygons(BOOL shaded, const TVECTOR& view, const tagGLVIEW_LIGHT_INFO& lights);
};

class IGLViewVertexBufferCtrl {
 public:
  virtual ~IGLViewVertexBufferCtrl() = default;

  virtual int GetCount() const = 0;
  virtual IGLViewVertexBuffer** Begin() = 0;
  virtual IGLViewVertexBuffer** End() = 0;
  // A new buffer of the controller's class, created but not yet added.
  virtual IGLViewVertexBuffer* CreateBuffer(int type, int vertexCount, int polygonCount) = 0;
  // Builds the buffer's default polygons and appends it, or inserts it at
  // `before` when that points at an entry of the list.
  virtual void AddBuffer(IGLViewVertexBuffer* buffer, IGLViewVertexBuffer** before) = 0;
  // Deletes the buffer (NULL: every buffer); releases its display list
  // through the draw engine.
  virtual void RemoveBuffer(IGLViewVertexBuffer* buffer) = 0;
  virtual BOOL TransformChanged() = 0;
  virtual void Project(const C3DTransform& transform, int screen, BOOL force) = 0;

  virtual BOOL GetLocalBox(TVECTOR& min, TVECTOR& max) = 0;
  virtual BOOL GetWorldBox(TVECTOR& min, TVECTOR& max) = 0;
  virtual BOOL GetViewBox(const C3DTransform& transform, TVECTOR& min, TVECTOR& max) = 0;
  virtual BOOL GetNormalizedBox(const C3DTransform& transform, int screen, TVECTOR& min, TVECTOR& max,
                                TVECTOR* xMin, TVECTOR* xMax, TVECTOR* yMin, TVECTOR* yMax) = 0;
  virtual BOOL GetPixelBox(const C3DTransform& transform, int screen, POINT32& min, POINT32& max) = 0;

  // Picks on one screen, given by its transform and index. A screen
  // without area picks nothing.
  virtual CGLViewVertex* PickVertex(const C3DTransform& transform, int screen, const POINT32& point, int& distance,
                                    IGLViewVertexBuffer** buffer, BOOL selectedOnly) = 0;
  virtual BOOL PickEdge(const C3DTransform& transform, int screen, const POINT32& point, CGLViewVertex*& from,
                        CGLViewVertex*& to, int& distance, IGLViewVertexBuffer** buffer, BOOL selectedOnly) = 0;
  virtual CGLViewIndex* PickFacet(const C3DTransform& transform, int screen, const POINT32& point,
                                  IGLViewVertexBuffer** buffer, BOOL selectedOnly) = 0;
  virtual void SelectInPolygon(const C3DTransform& transform, int screen, const POINT32* lasso, int count,
                               BOOL value, BOOL setOutside, BOOL selectedOnly) = 0;
  virtual CGLViewVertexBufferPtrArray& GetData() = 0;

  // The engine that releases display lists of deleted buffers (not owned;
  // NULL when no engine holds lists).
  virtual void SetDrawEngine(IGLViewDrawEngine* engine) = 0;
};

class CGLViewVertexBufferCtrl : public IGLViewVertexBufferCtrl {
 public:
  CGLViewVertexBufferCtrl() = default;
  ~CGLViewVertexBufferCtrl() override;
  CGLViewVertexBufferCtrl(const CGLViewVertexBufferCtrl&) = delete;
  CGLViewVertexBufferCtrl& operator=(const CGLViewVertexBufferCtrl&) = delete;

  int GetCount() const override { return m_buffers.GetSize(); }
  IGLViewVertexBuffer** Begin() override { return m_buffers.GetData(); }
  IGLViewVertexBuffer** End() override { return m_buffers.GetData() + m_buffers.GetSize(); }
  IGLViewVertexBuffer* CreateBuffer(int type, int vertexCount, int polygonCount) override;
  void AddBuffer(IGLViewVertexBuffer* buffer, IGLViewVertexBuffer** before) override;
  void RemoveBuffer(IGLViewVertexBuffer* buffer) override;
  BOOL TransformChanged() override;
  void Project(const C3DTransform& transform, int screen, BOOL force) override;

  BOOL GetLocalBox(TVECTOR& min, TVECTOR& max) override;
  BOOL GetWorldBox(TVECTOR& min, TVECTOR& max) override;
  BOOL GetViewBox(const C3DTransform& transform, TVECTOR& min, TVECTOR& max) override;
  BOOL GetNormalizedBox(const C3DTransform& transform, int screen, TVECTOR& min, TVECTOR& max, TVECTOR* xMin,
                        TVECTOR* xMax, TVECTOR* yMin, TVECTOR* yMax) override;
  BOOL GetPixelBox(const C3DTransform& transform, int screen, POINT32& min, POINT32& max) override;

  CGLViewVertex* PickVertex(const C3DTransform& transform, int screen, const POINT32& point, int& distance,
                            IGLViewVertexBuffer** buffer, BOOL selectedOnly) override;
  BOOL PickEdge(const C3DTransform& transform, int screen, const POINT32& point, CGLViewVertex*& from,
                CGLViewVertex*& to, int& distance, IGLViewVertexBuffer** buffer, BOOL selectedOnly) override;
  CGLViewIndex* PickFacet(const C3DTransform& transform, int screen, const POINT32& point,
                          IGLViewVertexBuffer** buffer, BOOL selectedOnly) override;
  void SelectInPolygon(const C3DTransform& transform, int screen, const POINT32* lasso, int count, BOOL value,
                       BOOL setOutside, BOOL selectedOnly) override;
  CGLViewVertexBufferPtrArray& GetData() override { return m_buffers; }
  void SetDrawEngine(IGLViewDrawEngine* engine) override { m_engine = engine; }

  // A new empty buffer of the controller's buffer class.
  virtual IGLViewVertexBuffer* NewBuffer();

 private:
  // Visible, pickable and (when asked) selected. A buffer that takes part
  // and was shown again since it was last projected on the screen is
  // projected first, so that the pick answers with what is drawn.
  static bool TakesPart(IGLViewVertexBuffer* b, const C3DTransform& transform, int screen, BOOL selectedOnly);
  void Destroy(IGLViewVertexBuffer* buffer);

  CGLViewVertexBufferPtrArray m_buffers;
  IGLViewDrawEngine* m_engine = nullptr;
};

// The controller of the quad view: its buffers keep four screens per vertex.
class CGLViewMultiVertexBufferCtrl : public CGLViewVertexBufferCtrl {
 public:
  IGLViewVertexBuffer* NewBuffer() override;
};

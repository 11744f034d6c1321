#pragma once
// Vertex buffers: one drawable thing of the scene (an object's mesh or
// point set, a control-net polyline, an evaluated surface). A buffer owns
// its display vertices and polygons, a model matrix with its inverse, a
// material and a few flags. Its display list id is only stored here; it is
// released through the draw engine by the buffer's controller.

#include <memory>

#include "glview/GLViewDefs.h"
#include "glview/Transform.h"
#include "glview/VertexArray.h"
#include "glview/ViewIndex.h"

// What a buffer is built from in one pass (IGLViewVertexBuffer::Build).
// GetVertex and GetPolygon run on worker threads, each call for its own
// number only, so they may write only what belongs to that number; every
// vertex is made before the first polygon. Progress runs on the calling
// thread between rounds.
class IGLViewBufferSource {
 public:
  virtual ~IGLViewBufferSource() = default;
  // Vertex i: its position, user data and selection; `made` is the display
  // vertex that will hold them.
  virtual void GetVertex(int i, CGLViewVertex* made, TVECTOR& position, void*& userData, BOOL& selected) = 0;
  // Polygon j: its corner numbers (at most four) into `corners`, the
  // closed flag and the user data; the corner count.
  virtual int GetPolygon(int j, int* corners, int& closed, void*& userData) = 0;
  // Vertices and then polygons done so far; FALSE stops the build.
  virtual BOOL Progress(int done) { return TRUE; }
};

class IGLViewVertexBuffer {
 public:
  virtual ~IGLViewVertexBuffer() = default;

  virtual IGLViewVertexArray* GetVertexArray() const = 0;
  virtual CGLViewIndexArray* GetIndexArray() const = 0;
  virtual int GetDisplayList() const = 0;
  virtual void SetDisplayList(int list) = 0;
  virtual int GetType() const = 0;
  virtual BOOL IsVisible() const = 0;
  virtual void SetVisible(BOOL on) = 0;
  virtual BOOL IsSelected() const = 0;
  virtual void SetSelected(BOOL on) = 0;
  virtual BOOL IsPickable() const = 0;
  virtual void SetPickable(BOOL on) = 0;
  virtual BOOL HasVertexMarks() const = 0;
  virtual void SetVertexMarks(BOOL on) = 0;

  // Throws CMemoryException; the failed array is then NULL.
  virtual void Create(int type, int vertexCount, int polygonCount) = 0;
  virtual void BuildIndices() = 0;
  virtual CGLViewVertex* SetVertex(int i, const TVECTOR& p, void* userData) = 0;
  // Create, SetVertex for every vertex and SetIndex for every polygon in
  // one pass, spread over `threads` threads, with the same result: what
  // the source gives, a polygon with corner numbers out of range (or more
  // than four) left empty as SetIndex leaves it. FALSE when the source's
  // progress stopped it; the buffer then holds the vertices and polygons
  // made so far and empty ones after them. Throws CMemoryException.
  virtual BOOL Build(int type, int vertexCount, int polygonCount, IGLViewBufferSource& source, int threads) = 0;
  virtual void SetVertexMark(int i, const tagGLVIEW_VERTEX_MARK& mark) = 0;
  virtual CGLViewIndex* SetIndex(int i, const int* vertices, int count, int closed, void* userData) = 0;
  virtual void AddCircle(const tagGLVIEW_CIRCLE& circle) = 0;
  virtual void AddSphere(const tagGLVIEW_SPHERE& sphere) = 0;
  virtual void AddArrowLines(const tagGLVIEW_ARROWS& arrows) = 0;

  virtual void GetMatrix(tagTMATRIX& out) const = 0;
  virtual const tagTMATRIX* GetMatrixPtr() const = 0;
  virtual const tagTMATRIX* GetInverseMatrixPtr() const = 0;
  virtual void SetMatrix(const tagTMATRIX& m) = 0;
  virtual void GetMaterial(tagGLVIEW_MATERIAL& out) const = 0;
  virtual const tagGLVIEW_MATERIAL* GetMaterialPtr() const = 0;
  virtual void SetMaterial(const tagGLVIEW_MATERIAL& m) = 0;
  // The colour of floats 0..2 and the 32 bits kept in the place of float 3.
  virtual void GetColor(COLORREF& color, DWORD& extra) const = 0;
  virtual void SetColor(COLORREF color, DWORD extra) = 0;

  virtual BOOL TransformIfChanged() = 0;
  virtual BOOL Project(const C3DTransform& transform, int screen, BOOL force) = 0;
  // The buffer was shown again and has not been projected onto the screen
  // since: a hidden buffer is not projected, so its pixels there may be
  // those of an older camera. The next Project onto the screen is forced.
  virtual BOOL IsStale(int screen) const = 0;

  virtual BOOL GetLocalBox(TVECTOR& min, TVECTOR& max, BOOL first) = 0;
  virtual BOOL GetWorldBox(TVECTOR& min, TVECTOR& max, BOOL first) = 0;
  virtual BOOL GetViewBox(const C3DTransform& transform, TVECTOR& min, TVECTOR& max, BOOL first) = 0;
  virtual BOOL GetNormalizedBox(const C3DTransform& transform, int screen, TVECTOR& min, TVECTOR& max,
                                TVECTOR* xMin, TVECTOR* xMax, TVECTOR* yMin, TVECTOR* yMax, BOOL first) = 0;
  virtual BOOL GetPixelBox(const C3DTransform& transform, int screen, POINT32& min, POINT32& max, BOOL first) = 0;

  // Picking on the screen's last projection; see the controller.
  virtual CGLViewVertex* PickVertex(int screen, const POINT32& point, int& distance) = 0;
  virtual BOOL PickEdge(int screen, const POINT32& point, CGLViewVertex*& from, CGLViewVertex*& to,
                        int& distance) = 0;
  virtual CGLViewIndex* PickFacet(const C3DTransform& transform, int screen, const POINT32& point,
                                  CGLViewIndex* best) = 0;
  virtual void SelectInPolygon(int screen, const POINT32* lasso, int count, BOOL value, BOOL setOutside) = 0;
};

class CGLViewVertexBuffer : public IGLViewVertexBuffer {
 public:
  CGLViewVertexBuffer();
  ~CGLViewVertexBuffer() override;
  CGLViewVertexBuffer(const CGLViewVertexBuffer&) = delete;
  CGLViewVertexBuffer& operator=(const CGLViewVertexBuffer&) = delete;

  IGLViewVertexArray* GetVertexArray() const override { return m_vertices.get(); }
  CGLViewIndexArray* GetIndexArray() const override { return m_polygons.get(); }
  int GetDisplayList() const override { return m_displayList; }
  void SetDisplayList(int list) override { m_displayList = list; }
  int GetType() const override { return m_type; }
  BOOL IsVisible() const override { return (m_flags & VBF_VISIBLE) != 0; }
  void SetVisible(BOOL on) override;
  BOOL IsSelected() const override { return (m_flags & VBF_SELECTED) != 0; }
  void SetSelected(BOOL on) override { SetFlag(VBF_SELECTED, on); }
  BOOL IsPickable() const override { return (m_flags & VBF_PICKABLE) != 0; }
  void SetPickable(BOOL on) override { SetFlag(VBF_PICKABLE, on); }
  BOOL HasVertexMarks() const override { return (m_flags & VBF_VERTEXMARKS) != 0; }
  void SetVertexMarks(BOOL on) override { SetFlag(VBF_VERTEXMARKS, on); }

  void Create(int type, int vertexCount, int polygonCount) override;
  void BuildIndices() override;
  CGLViewVertex* SetVertex(int i, const TVECTOR& p, void* userData) override;
  BOOL Build(int type, int vertexCount, int polygonCount, IGLViewBufferSource& source, int threads) override;
  void SetVertexMark(int i, const tagGLVIEW_VERTEX_MARK& mark) override;
  CGLViewIndex* SetIndex(int i, const int* vertices, int count, int closed, void* userData) override;
  void AddCircle(const tagGLVIEW_CIRCLE& circle) override;
  void AddSphere(const tagGLVIEW_SPHERE& sphere) override;
  void AddArrowLines(const tagGLVIEW_ARROWS& arrows) override;

  void GetMatrix(tagTMATRIX& out) const override { out = m_matrix; }
  const tagTMATRIX* GetMatrixPtr() const override { return &m_matrix; }
  const tagTMATRIX* GetInverseMatrixPtr() const override { return &m_inverse; }
  void SetMatrix(const tagTMATRIX& m) override;
  void GetMaterial(tagGLVIEW_MATERIAL& out) const override { out = m_material; }
  const tagGLVIEW_MATERIAL* GetMaterialPtr() const override { return &m_material; }
  void SetMaterial(const tagGLVIEW_MATERIAL& m) override { m_material = m; }
  void GetColor(COLORREF& color, DWORD& extra) const override;
  void SetColor(COLORREF color, DWORD extra) override;

  BOOL TransformIfChanged() override;
  BOOL Project(const C3DTransform& transform, int screen, BOOL force) override;
  BOOL IsStale(int screen) const override {
    return screen >= 0 && screen < 32 && ((m_stale >> screen) & 1u) != 0 ? TRUE : FALSE;
  }

  BOOL GetLocalBox(TVECTOR& min, TVECTOR& max, BOOL first) override;
  BOOL GetWorldBox(TVECTOR& min, TVECTOR& max, BOOL first) override;
  BOOL GetViewBox(const C3DTransform& transform, TVECTOR& min, TVECTOR& max, BOOL first) override;
  BOOL GetNormalizedBox(const C3DTransform& transform, int screen, TVECTOR& min, TVECTOR& max, TVECTOR* xMin,
                        TVECTOR* xMax, TVECTOR* yMin, TVECTOR* yMax, BOOL first) override;
  BOOL GetPixelBox(const C3DTransform& transform, int screen, POINT32& min, POINT32& max, BOOL first) override;

  CGLViewVertex* PickVertex(int screen, const POINT32& point, int& distance) override;
  BOOL PickEdge(int screen, const POINT32& point, CGLViewVertex*& from, CGLViewVertex*& to, int& distance) override;
  CGLViewIndex* PickFacet(const C3DTransform& transform, int screen, const POINT32& point,
                          CGLViewIndex* best) override;
  void SelectInPolygon(int screen, const POINT32* lasso, int count, BOOL value, BOOL setOutside) override;

  virtual IGLViewVertexArray* NewVertexArray() const;
  void ProjectNormalizedAll(const C3DTransform& transform, int screen, BOOL force);
  void ProjectPixelAll(const C3DTransform& transform, int screen, BOOL force);

  int GetChanged() const { return m_changed; }
  // The polygon list that BuildIndices fills.
  const CGLViewIndexPtrArray* GetPolygonList() const { return m_polygonList.get(); }

 private:
  void SetFlag(DWORD bit, BOOL on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
  // Visible and pickable: the boxes answer at all.
  bool TakesPartInBoxes() const { return IsVisible() && IsPickable(); }
  // Drops the vertices and polygons and takes the type, as Create does
  // before it makes new ones.
  void Forget(int type);
  // Replaces the contents with the points, keeping the buffer's type.
  void SetPoints(const std::vector<TVECTOR>& points);

  // Per polygon the x-y rectangle of normalized points outside which a
  // pick cannot hit it: hover picking then scans 16 bytes per polygon.
  // NULL when it cannot be had (memory); rebuilt after any change of
  // normalized points or corners.
  const float* PickExtents(int screen);

  struct PickCache {
    std::vector<float> extents;  // four per polygon
    int screen = -1;
    uint64_t generation = 0;
    bool valid = false;
  };
  PickCache m_pickCache;

  int m_displayList = -1;
  int m_type = GLVB_POLYGONS;
  std::unique_ptr<IGLViewVertexArray> m_vertices;
  std::unique_ptr<CGLViewIndexArray> m_polygons;
  std::unique_ptr<CGLViewIndexPtrArray> m_polygonList;
  tagTMATRIX m_matrix;
  tagTMATRIX m_inverse;
  int m_changed = 1;
  tagGLVIEW_MATERIAL m_material = tagGLVIEW_MATERIAL::Default();
  DWORD m_flags = VBF_SELECTED | VBF_VISIBLE | VBF_PICKABLE;
  uint32_t m_stale = 0;  // one bit per screen: shown again, not yet projected there
};

// The buffer of the quad view: four screens per vertex.
class CGLViewMultiVertexBuffer : public CGLViewVertexBuffer {
 public:
  IGLViewVertexArray* NewVertexArray() const override;
};

// The points of an arc (exposed for the sphere and for tests).
std::vector<TVECTOR> GLViewArcPoints(const tagGLVIEW_CIRCLE& circle);

#pragma once
// One object of the document: a polygon mesh with its placement, colours,
// material, name and its link to the rendering library.

#include <cstdint>
#include <string>
#include <vector>

#include "glview/GLViewDefs.h"
#include "mesh/Facet.h"
#include "base/Geometry.h"
#include "mesh/Polyhedron.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"

class CArchive;
class CProgress;
class C3DTransform;
class IGLViewDrawEngine2D;
class IGLViewVertexBuffer;
class IGLViewVertexBufferCtrl;
struct tagPREFERENCE;

// The name record of the object list. Copied whole.
// The facet count a reduction aimed at and the count it reached: short of
// the aim where no further collapse keeps the surface sound.
struct tagREDUCTION_COUNT {
  int32_t target;
  int32_t reached;
};

struct tagObjNameData {
  BOOL shown = TRUE;
  std::string name;
  std::string group;
  int32_t groupNumber = -1;
};

class C3DObject {
 public:
  // The bare object: zero matrices, no arrays, no material.
  C3DObject();
  C3DObject(const C3DObject&) = delete;
  C3DObject& operator=(const C3DObject&) = delete;
  virtual ~C3DObject();

  static C3DObject* New();
  // A complete new object with the default colours of the preferences.
  static C3DObject* Create(const tagPREFERENCE& preferences);
  static void Delete(C3DObject* object);
  // Deletes the facets, ridges and vertices and the material.
  void DeleteMesh();

  // Colours and material.
  COLORREF GetForeColor() const { return m_foreColor; }
  COLORREF GetFaceColor() const { return m_faceColor; }
  COLORREF SetForeColor(COLORREF color);
  COLORREF SetFaceColor(COLORREF color);
  BOOL GetMaterial(tagGLVIEW_MATERIAL& out) const;

  // Matrices.
  void ResetMatrices();
  void BakeMatrix();
  void FreezeMatrix();
  // FALSE (and nothing changed) when the saved matrix has no inverse.
  BOOL RestoreSavedMatrix();
  void ResetLocalAxes();
  void SetLocalAxes(const tagTMATRIX& m);
  TVECTOR LocalToWorld(const TVECTOR& p) const { return m_matrix.Transform(p); }
  TVECTOR WorldToLocal(const TVECTOR& p) const;

  // Selection.
  BOOL IsSelected() const { return m_bSelected; }
  void SetSelected(BOOL on);
  // Whether a vertex is selected. Kept between calls while no selection
  // changes, so that asking costs nothing at rest however big the mesh.
  BOOL HasSelectedArea() const;
  // How many times HasSelectedArea walked a vertex list, over all objects.
  static uint64_t GetAreaScanCount();
  BOOL IsAreaFullySelected() const;
  void SelectArea(BOOL on);
  void InvertAreaSelection();
  void SetSelectedVerticesX(float x);
  void SetSelectedVerticesY(float y);
  void SetSelectedVerticesZ(float z);
  void MoveSelectedVertices(const TVECTOR& v);

  // Erasing.
  void EraseSelectedArea(BOOL& erasedSelected);
  void DeleteSelectedFacets();

  // Ridges (derived from the facets).
  void BuildRidges(CProgress* progress = nullptr);
  void ClearRidges();
  void DeleteRidges() { ClearRidges(); }

  // Mesh algorithms (ObjectAlgorithms.cpp).
  // Splits the quads (only the non-planar ones with nonPlanarOnly); ridges,
  // when the object has them, are kept up to date. Returns the number of
  // triangles made.
  int SplitQuads(BOOL nonPlanarOnly);
  // Rebuilds the ridges and makes the surface around `seed` agree with it.
  void PropagateOrientation(CFacet* seed);
  // Cuts away every facet with a corner at the lowest z; FALSE when the
  // object has no facet.
  BOOL ExtractPartingLine();
  // Reduces to `percent` of the facets; FALSE when cancelled or failed.
  // The reduction may stop short of the percentage where no collapse keeps
  // the surface sound; `count`, when given, receives the facet count aimed
  // at and the count reached, so that the user can be told.
  BOOL ReducePolygons(int percent, tagREDUCTION_COUNT* count = nullptr);
  // One smoothing step; errors are reported. FALSE when cancelled or failed.
  BOOL Smooth();
  BOOL DoSmooth();
  void PrepareSmoothBoundary(BOOL selectedOnly);

  // Box of the vertices that have a facet, in object coordinates.
  BOOL GetBoundingBox(TVECTOR& min, TVECTOR& max, BOOL fresh = TRUE) const;
  BOOL MakeBoxPolyhedron();
  void TransformBox();
  void ProjectBoxNormalized(int screen, const C3DTransform& transform);
  void ProjectBoxPixel(int screen, const C3DTransform& transform);

  // Display buffer. Curved-surface objects keep several buffers of their
  // own, hence the virtual operations.
  virtual BOOL CreateRenderBuffer(IGLViewVertexBufferCtrl* ctrl, CProgress* progress = nullptr);
  virtual void ReleaseRenderBuffer(IGLViewVertexBufferCtrl* ctrl);
  virtual void UpdateRenderMatrix();
  virtual void UpdateRenderMaterial();
  IGLViewVertexBuffer* GetRenderBuffer() const { return m_pBuffer; }
  // Appends every display buffer this object owns.
  virtual void GetRenderBuffers(std::vector<IGLViewVertexBuffer*>& out) const;

  // Overlays through the 2D engine.
  void DrawBox(IGLViewDrawEngine2D* engine, int screen) const;
  void DrawBoundaryRidges(IGLViewDrawEngine2D* engine, int screen) const;
  void DrawNonManifoldRidges(IGLViewDrawEngine2D* engine, int screen) const;
  void DrawDirectionLabels(IGLViewDrawEngine2D* engine, const C3DTransform& transform) const;

  // Records.
  void Serialize(CArchive& ar);
  void SerializeMatrices(CArchive& ar);
  void WriteObjectExchange(CArchive& ar);
  void ReadObjectExchange(CArchive& ar, const tagPREFERENCE& preferences);
  void ReadMeshResult(CArchive& ar);

  IGLViewVertexBuffer* m_pBuffer = nullptr;  // owned by the controller
  CVertexPtrArray* m_pVertices = nullptr;
  CFacetPtrArray* m_pFacets = nullptr;
  CRidgePtrArray* m_pRidges = nullptr;
  BOOL m_bSelected = FALSE;
  tagTMATRIX m_matrix;       // object to world
  tagTMATRIX m_localAxes;    // the user's local coordinate system
  tagTMATRIX m_savedMatrix;  // the model matrix before the last freeze
  COLORREF m_foreColor = 0;
  COLORREF m_faceColor = 0;
  tagGLVIEW_MATERIAL* m_pMaterial = nullptr;
  BOOL m_bDimmed = FALSE;
  // The placement was baked into the vertices for the curved surfaces;
  // removing the surfaces puts it back.
  BOOL m_bFrozenForSurfaces = FALSE;
  TVECTOR m_direction;
  int32_t m_directionIndex = 0;
  tagObjNameData m_name;
  void* m_pScanRecord = nullptr;  // the scanner import's, never stored
  CPolyhedron m_box;

 protected:
  // The last answer of HasSelectedArea and what it holds for.
  struct tagAreaAnswer {
    uint64_t epoch = 0;  // 0: none yet
    const CVertexPtrArray* list = nullptr;
    int size = 0;
    BOOL any = FALSE;
  };
  mutable tagAreaAnswer m_areaAnswer;

  void AllocateMesh();
  // A display buffer of the vertices and facets, built and not yet added
  // to the controller: type 3 with facets, else 0; vertex i is display
  // vertex i (its index i), facet j closed polygon j. NULL when the
  // controller gives none. When it fails, no vertex keeps a display vertex.
  IGLViewVertexBuffer* BuildMeshBuffer(IGLViewVertexBufferCtrl* ctrl, CProgress* progress);

 private:
  // Sends the material as stored to the display buffer, when there is one.
  void PassMaterialToBuffer();
  // Moves every selected vertex to f(world position), back in object
  // coordinates.
  template <class F>
  void MoveSelectedInWorld(F f);
  // Deletes the marked facets, the ridges left without facets, and the
  // vertices that are selected (when `selected` is set) or lost their last
  // facet here; returns whether a selected vertex went.
  BOOL DeleteMarkedAndOrphans(bool deleteSelected);
};

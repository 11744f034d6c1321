#pragma once
// The document's model: the ordered list of 3D objects, the current
// object, the curved-surface objects, the cut-line contours of the last
// cut preview and the state of the align command. Every operation that
// changes whole objects or the vertices of the selected objects passes
// through here. It knows nothing of undo: edit operations record their
// undo cells first, and the undo manager rebuilds the list directly.

#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "base/Geometry.h"
#include "base/Progress.h"
#include "platform/Types.h"

class C3DObject;
class CFacet;
class CVertex;
class CGLViewIndex;
class CGLViewVertex;
class IGLViewVertexBuffer;
class IGLViewVertexBufferCtrl;
class IGLViewDrawEngine2D;
class C3DTransform;
class CContours;
class CObjAligner;
class CObjCutPlane;
class CDrunelIf;
class COstrelIf;
class CDetachedObjects;
class CProgress;
struct tagPOLYMESH_OPTION;
struct tagPREFERENCE;

using CObjList = std::list<C3DObject*>;
using CObjPos = CObjList::iterator;

// Receives the shape information of the selection (the main frame's bar).
class IShapeInfoSink {
 public:
  virtual ~IShapeInfoSink() = default;
  // centre and size are null when there is nothing to show.
  virtual void SetShapeInfo(const TVECTOR* cursor, const TVECTOR* centre, const TVECTOR* size) = 0;
};

// Builds curved-surface objects from the picked patches; supplied by the
// curved-surface module with its patch list.
class ICurvedSurfaceKit {
 public:
  virtual ~ICurvedSurfaceKit() = default;
  virtual int GetPatchCount() const = 0;
  // Around the CreateFromPatch calls of one build: the facets stay the
  // same in between, so what is learnt about them can be kept.
  virtual void PrepareFacets(const std::vector<CFacet*>& facets) {}
  virtual void ReleaseFacets() {}
  // A new curved-surface object fitted to patch `patch` over `facets`, or
  // nullptr when the patch cannot be fitted. The object's destructor frees
  // its surface data.
  virtual C3DObject* CreateFromPatch(const std::vector<CFacet*>& facets, int patch, float angle) = 0;
  virtual BOOL TessellateCurves(C3DObject* surface, float tolerance) = 0;
  virtual BOOL TessellateSurface(C3DObject* surface, float tolerance, COLORREF faceColor) = 0;
  // The control points and bytes patch `patch` would need; sizing holds
  // the dialog's division count, angle and step.
  virtual void EstimateSize(int patch, const float sizing[3], int& controlPoints, int& bytes, int flags) = 0;
};

class C3DObjManager {
 public:
  C3DObjManager();
  virtual ~C3DObjManager();
  C3DObjManager(const C3DObjManager&) = delete;
  C3DObjManager& operator=(const C3DObjManager&) = delete;

  // ---- list and current object ----
  void Reset();
  // Appends; returns the previous current index (current becomes 0 when
  // it was -1).
  int AddObj(C3DObject* obj);
  // Unlinks without deleting; a current object passes the role to the one
  // before it (the last one when it was first).
  void RemoveObjAt(int index);
  int ValidateCurrent();
  int GetObjCount() const { return static_cast<int>(m_objects.size()); }
  C3DObject* GetObjAt(int index) const;
  int GetObjIndex(const C3DObject* obj) const;
  CObjPos GetObjIterator(int index);
  CObjPos GetObjEnd() { return m_objects.end(); }
  const CObjList& GetObjList() const { return m_objects; }
  // Replaces the list by `objects` in their order; the old list's objects
  // are neither deleted nor checked (undo rebuilds the list this way).
  void ReplaceObjList(const std::vector<C3DObject*>& objects);
  C3DObject* GetObjByBuffer(const IGLViewVertexBuffer* buffer, int* index = nullptr) const;
  int GetCurrentIndex() const { return m_current; }
  C3DObject* GetCurrentObj() const;
  void SetCurrentObjByBuffer(const IGLViewVertexBuffer* buffer);
  // `obj` becomes the current object (none when it is not in the list).
  void SetCurrentObj(const C3DObject* obj) { m_current = GetObjIndex(obj); }
  int GetCurvedSurfaceCount() const { return static_cast<int>(m_curvedSurfaces.size()); }
  const CObjList& GetCurvedSurfaces() const { return m_curvedSurfaces; }
  // Deletes the objects without vertices, keeping the current index.
  void RemoveEmptyObjs();

  // ---- cut-line contours (of the last cut preview) ----
  CContours* GetContours() const { return m_contours.get(); }
  void SetContours(std::unique_ptr<CContours> contours);
  void DeleteContours();
  // New contours: the sections of the selected objects with the plane,
  // from the merge-and-cut library bound by the caller. A section without
  // any line leaves no contours. FALSE (reported, and the old contours
  // gone) when the library or its result failed.
  BOOL PreviewCut(const COstrelIf& ostrel, const CObjCutPlane& plane);

  // ---- align objects (Aligner.cpp) ----
  CObjAligner* GetAligner() const { return m_aligner.get(); }
  void ResetAlign();
  // Adds the mesh vertex behind `picked` (NULL: nothing picked) on the
  // object owning `buffer` as the next reference point; `step` and `point`
  // receive the aligner's state afterwards.
  BOOL AddAlignPoint(const IGLViewVertexBuffer* buffer, const CGLViewVertex* picked, int& step, int& point);
  BOOL StepBackAlignPoint();
  BOOL ExecuteAlign();
  void SaveAlignState(CObjAligner& out) const;
  void RestoreAlignState(const CObjAligner& state);

  // ---- selection ----
  void SelectObjByBuffer(const IGLViewVertexBuffer* buffer, BOOL select);
  void SelectObjAt(int index, BOOL select);
  C3DObject* SelectPrevObj(const C3DObject* obj);
  C3DObject* SelectNextObj(const C3DObject* obj);
  void SelectAllObjs(BOOL select);
  void SelectEntireArea(BOOL select);
  void InvertSelection();
  BOOL IsAnyObjSelected() const;
  BOOL IsAnyAreaSelected() const;

  // ---- counts and collections ----
  int GetVertexCount(BOOL selectedOnly) const;
  int GetFacetCount(BOOL selectedOnly) const;
  int CollectVertices(std::vector<CVertex*>& out, BOOL selectedOnly) const;
  int CollectFacets(std::vector<CFacet*>& out, BOOL selectedOnly) const;

  // ---- colours of the selected objects (TRUE when any changed) ----
  BOOL SetForeColor(COLORREF color);
  BOOL SetFaceColor(COLORREF color);

  // ---- matrices of the selected objects (M := M x X) ----
  void MultiplyMatrix(const float m[16]);
  void Translate(const TVECTOR& v);
  void Scale(const float s[3], const TVECTOR& centre);
  void RotateX(float degrees, const TVECTOR& centre);
  void RotateY(float degrees, const TVECTOR& centre);
  void RotateZ(float degrees, const TVECTOR& centre);
  void UndoDeform();
  void SetGlobalCoordinates();
  // Makes the model matrix of `frame` the identity by giving every object
  // the inverse as its local axes. FALSE (nothing changed) when the
  // frame's matrix is singular.
  BOOL SetLocalCoordinates(const C3DObject* frame);

  // ---- vertex edits of the selected objects ----
  void SetLeveledX(float x);
  void SetLeveledY(float y);
  void SetLeveledZ(float z);
  void MoveSelectedArea(const TVECTOR& v);
  // Erases the selected areas of the selected objects that have one and
  // deletes the objects left without vertices.
  void EraseSelectedArea(BOOL* erased);
  int DeleteObjs(BOOL flag);
  void ExtractPartingLine();
  void MakeTriangleMesh(BOOL nonPlanarOnly);
  void ReverseOrientation(CGLViewIndex* picked, BOOL propagate, const IGLViewVertexBuffer* buffer);

  // ---- selection box and shape information ----
  void ComputeSelectionBox(const C3DObject* frame);
  BOOL GetSelectionCenter(const C3DObject* frame, TVECTOR& centre);
  BOOL GetCurrentSelectionCenter(TVECTOR& centre);
  BOOL GetSelectionSize(const C3DObject* frame, TVECTOR& size) const;
  void UpdateShapeInfo(const TVECTOR* cursor, IShapeInfoSink* sink);
  const TVECTOR& GetBoxMin() const { return m_boxMin; }
  const TVECTOR& GetBoxMax() const { return m_boxMax; }

  // ---- display buffers and overlays ----
  // With `build` (not yet begun), the buffers are the first half of the
  // view's build of the display, which the caller goes on with and ends;
  // without, a progress of their own. Nothing to build shows nothing.
  BOOL CreateVertexBuffers(IGLViewVertexBufferCtrl* ctrl, CProgress* build = nullptr);
  // The same for the objects without a buffer, and for `objects` anew.
  void CreateMissingVertexBuffers(IGLViewVertexBufferCtrl* ctrl, CProgress* build = nullptr);
  void RemoveOrphanVertexBuffers(IGLViewVertexBufferCtrl* ctrl);
  void RecreateVertexBuffers(IGLViewVertexBufferCtrl* ctrl, const std::vector<C3DObject*>& objects,
                             CProgress* build = nullptr);
  // Takes every buffer of every object and curved surface out of the
  // controller; the view calls it before it deletes its controller.
  void ReleaseVertexBuffers(IGLViewVertexBufferCtrl* ctrl);
  void UpdateBufferMaterials();
  void TransformOverlayVertices();
  // Projects the object boxes and the contours onto the screen, then draws
  // per object its boundary edges (green), its edges of three or more
  // facets (red), the direction labels of the object owning `picked`, and
  // last the align-objects marks. The engine draws on its own device.
  void DrawOverlays(IGLViewDrawEngine2D* engine, BOOL showBoundary, BOOL showNonManifold, BOOL showDirections,
                    const IGLViewVertexBuffer* picked, int screen, const C3DTransform& transform);
  // The grey box outline of the object owning the buffer.
  void DrawObjectBox(IGLViewDrawEngine2D* engine, const IGLViewVertexBuffer* buffer, int screen);

  // ---- outside mesh libraries (OutsideLibraries.cpp) ----
  // Each takes a library bound by the caller, so that a missing library is
  // known (and reported) before anything else happens. Every failure is
  // reported here and leaves the model as it was.

  // Replaces the selected objects by one surface that the polygon-mesh
  // library rebuilds from their points: "Polygon Mesh", appended last,
  // selected and current.
  BOOL Repolygonize(const CDrunelIf& drunel, const tagPOLYMESH_OPTION& option, const tagPREFERENCE& prefs);
  // Appends the library's test object; the first object becomes selected
  // and current.
  BOOL RunTest(const CDrunelIf& drunel, int parameter, const tagPREFERENCE& prefs);
  // The section polylines of the selected objects with the plane through
  // `point` with unit `normal`, in world coordinates, each of two points or
  // more; a closed one repeats its first point.
  BOOL GetCrossLines(const COstrelIf& ostrel, const TVECTOR& point, const TVECTOR& normal,
                     std::vector<std::vector<TVECTOR>>& polylines);
  // Has the library cut the selected objects and reads the pieces, named
  // "Cut-%d", into `pieces` without touching the model. Returns the piece
  // count, or -1 on any failure (then `pieces` is empty).
  int CutByPlane(const COstrelIf& ostrel, const TVECTOR& point, const TVECTOR& normal, BOOL fill,
                 const tagPREFERENCE& prefs, CDetachedObjects& pieces);
  // Replaces the selected objects by the pieces, appended in their order.
  BOOL LoadCutResult(CDetachedObjects& pieces);

  // ---- curved surfaces ----
  void GetCurvedSurfaceInfo(ICurvedSurfaceKit& kit, const float sizing[3], int& controlPoints, int& bytes,
                            int flags);
  BOOL CreateCurvedSurfaces(ICurvedSurfaceKit& kit, float angle, float tolerance, int flags);
  // Deletes the curved surfaces and puts back the placement of the
  // objects whose matrices were baked in for them.
  void RemoveCurvedSurfaces();

 private:
  void DeleteAllObjects();
  // Puts back the placement of every object frozen for the curved surfaces.
  void UnfreezeObjects();
  // Unlinks and deletes the object at `pos` (index `index`), moving the
  // current index as RemoveObjAt does.
  CObjPos EraseAt(CObjPos pos, int index);
  // M := M x X for every selected object.
  void ApplyToSelected(const tagTMATRIX& x);
  template <class F>
  void ForEachSelected(F f) const;

  CObjList m_objects;
  CObjList m_curvedSurfaces;
  std::unique_ptr<CContours> m_contours;
  std::unique_ptr<CObjAligner> m_aligner;
  int m_current = -1;
  TVECTOR m_boxMin;
  TVECTOR m_boxMax;
  // The box above was computed without a usable frame (singular matrix):
  // it is in world coordinates.
  bool m_boxInWorld = false;
};

// A "Please wait" progress, without Cancel, around work on the meshes of
// the model that reports no progress of its own (undo records, an edit, a
// cut): on a large model the work below keeps the window painted through
// it (ForEachKeepingAlive). A small model is done before a progress would
// show, and gets none; nor does work within a progress already running,
// nor work on no model (nullptr: work that costs the same on any model).
class CPleaseWaitProgress {
 public:
  explicit CPleaseWaitProgress(const C3DObjManager* model);

 private:
  std::optional<CProgress> m_progress;
};

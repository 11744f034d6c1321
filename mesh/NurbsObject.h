#pragma once
// Curved-surface objects: a bicubic surface over a patch picked on the
// mesh, held as a control net of cubic Bezier patches with a knot vector
// in each direction. The net is fitted to a regular grid of points sampled
// from the facets under the patch; the surface is shown as polylines along
// the net's rows and columns or as a mesh of quadrilaterals evaluated from
// it, and is written to IGES files.

#include <cstdint>
#include <vector>

#include "mesh/3DObject.h"
#include "mesh/Patch.h"
#include "mesh/Vertex.h"

class CFacetGridIndex;
struct tagPREFERENCE;

// A control point: a vertex with a weight (1 for every point: the surfaces
// are polynomial).
class CNurbsCtrlVertex : public CVertex {
 public:
  CNurbsCtrlVertex() noexcept = default;
  ~CNurbsCtrlVertex() override = default;

  static CNurbsCtrlVertex* New();
  static CNurbsCtrlVertex* NewAt(const TVECTOR& p);
  static void Delete(CNurbsCtrlVertex* v);
  static TMem<CNurbsCtrlVertex>& Pool() { return EntityPool<CNurbsCtrlVertex>(); }

  float weight = 1.0f;
};

// One row of control points; DeleteAll deletes them through their pool.
class CNurbsCtrlVertexArray : public CEntityPtrArray<CNurbsCtrlVertex> {
 public:
  // A new control point at p, appended.
  CNurbsCtrlVertex* AddNew(const TVECTOR& p);
  // Sum of the distances between consecutive points (0 below two points).
  float GetPolygonLength() const;
};

// A control net by rows, with its degree and knot vector. Destroying the
// net frees the row array and the knots but not the rows.
class CNurbsCtrlVertexArray2D : public CEntityPtrArray<CNurbsCtrlVertexArray> {
 public:
  // Deletes every row together with its control points.
  void DeleteAll() override;
  // Deletes the rows but not the points (a net sharing another's points).
  void DeleteRows();
  // Knots for rows of m = 3s + 1 points: 0 four times, k L / s three times
  // for k = 1 .. s - 1, L four times; L is the longer control polygon of
  // the first and the last row. A net whose rows have no length gets
  // uniform knots (L = s). FALSE (knots unchanged) without rows or for
  // rows that are not whole cubic spans.
  BOOL BuildKnots();
  int GetPointsPerRow() const { return IsEmpty() ? 0 : GetAt(0)->GetSize(); }

  int32_t m_degree = 3;
  std::vector<float> m_knots;
};

class CNurbsObject : public C3DObject {
 public:
  ~CNurbsObject() override;

  // A complete new empty object with the default colours of the
  // preferences; not selected. Throws CMemoryException.
  static CNurbsObject* Create(const tagPREFERENCE& preferences);

  // Both nets have rows.
  BOOL HasControlNets() const;
  // Releases the display buffers, deletes the tessellated mesh, both nets'
  // rows (the control points once) and both curve arrays' rows and points.
  void DeleteSurfaceData();

  // Samples the facets under the patch and fits the nets to the grid. An
  // exception on the way is reported and gives FALSE with empty nets.
  // `index`, when given, must have been built over `facets`.
  BOOL CreateFromPatch(const std::vector<CFacet*>& facets, const tagPATCH& patch, float angle,
                       const CFacetGridIndex* index = nullptr);
  // Fits the U net (control rows) and the V net (the same points by
  // columns) to the grid; FALSE for an empty grid.
  static BOOL FitNets(const CVertexPtrArray2D& grid, CNurbsCtrlVertexArray2D& uNet, CNurbsCtrlVertexArray2D& vNet,
                      float angle);

  // Polylines along every row of both nets, 1/step intervals per span.
  BOOL TessellateCurves(float step);
  // The surface as a grid of quadrilaterals in the object's own arrays.
  BOOL TessellateSurface(float step, COLORREF colour);
  // Evaluates every patch of the net into `vertices` (columns x rows, row
  // by row); shared borders are evaluated once.
  static BOOL EvaluateGrid(const CNurbsCtrlVertexArray2D& uNet, CVertexPtrArray& vertices, int& columns, int& rows,
                           float step);
  // The (k + 1) x (k + 1) points of one bicubic patch, row a (v = a / k)
  // after row, point b at u = b / k; P[r][c] with r across the rows (v)
  // and c along a row (u).
  static void EvaluatePatch(const TVECTOR P[4][4], int k, TVECTOR* out);
  // Quadrilaterals over a grid of vertices; FALSE for a grid of one row or
  // one column.
  static BOOL MakeGridFacets(CVertexPtrArray& vertices, int columns, int rows, CFacetPtrArray& facets,
                             COLORREF colour);

  // Display: the tessellated surface when there is one, else the curves.
  // The buffers belong to this object and go with it.
  BOOL CreateRenderBuffer(IGLViewVertexBufferCtrl* ctrl, CProgress* progress = nullptr) override;
  BOOL CreateCurveBuffers(const CVertexPtrArray2D& curves, IGLViewVertexBufferCtrl* ctrl);
  // Removes every buffer of this object from the controller that made
  // them (the argument is that controller or NULL).
  void ReleaseRenderBuffer(IGLViewVertexBufferCtrl* ctrl) override;
  void UpdateRenderMatrix() override;
  // Material as it stands (no dimming), shown and selected flags.
  void UpdateRenderMaterial() override;
  void GetRenderBuffers(std::vector<IGLViewVertexBuffer*>& out) const override;

  // What a patch will need: the control points, and the bytes of the nets
  // and the sampling grid, with flag 1 those of the curves, with flag 2
  // those of the tessellated surface.
  void EstimateSize(float step, const tagPATCH& patch, int& controlPoints, int& bytes, int flags) const;

  CNurbsCtrlVertexArray2D* m_pUNet = nullptr;  // rows along u, from the corner-0 side to the corner-1 side
  CNurbsCtrlVertexArray2D* m_pVNet = nullptr;  // the same points by columns; does not own them
  CVertexPtrArray2D* m_pUCurves = nullptr;
  CVertexPtrArray2D* m_pVCurves = nullptr;
  int32_t m_gridColumns = 0;
  int32_t m_gridRows = 0;

 private:
  CNurbsObject() = default;
  // Gives a filled buffer this object's placement, material and selection,
  // hands it to the controller and keeps it as one of this object's.
  void AddOwnedBuffer(IGLViewVertexBuffer* buffer, IGLViewVertexBufferCtrl* ctrl);

  // Where the display buffers of this object live.
  IGLViewVertexBufferCtrl* m_pRenderCtrl = nullptr;
  std::vector<IGLViewVertexBuffer*> m_renderBuffers;
};

// The intervals per span for a step in (0, 1]: 1 / step truncated; 0 for
// a step outside that range.
int StepIntervals(float step);

// Steps 1 to 4 of the sampling: the patch flattened at its lowest corner
// and its corners reordered into a counter-clockwise 2 x 2 grid.
void PreparePatchCorners(tagPATCH& patch);

// The facets under the patch as a grid of (n + 1) x (n + 1) new pool
// vertices, n being the division count: rows from corner 0 towards corner
// 1, columns from corner 0 towards corner 2; each point at the highest
// facet above or below it, or at the height of the lowest corner. FALSE
// for a division count below 1. `index`, when given, was built over
// `facets`; otherwise one is built for this call.
BOOL SamplePatchGrid(const std::vector<CFacet*>& facets, const tagPATCH& patch, CVertexPtrArray2D& grid,
                     const CFacetGridIndex* index = nullptr);

// The piecewise cubic through `count` points (at least two): 3 (count - 1)
// + 1 control points, sharp at turns of `angle` degrees or more.
void FitCurve(const TVECTOR* points, int count, float angle, TVECTOR* out);

// Appends the fit of every grid row to `net` and builds its knots.
BOOL FitGridRows(const CVertexPtrArray2D& grid, CNurbsCtrlVertexArray2D& net, float angle);

#pragma once
// The cut plane that the user places through the scene, and the cut lines
// (the sections of the selected objects with the plane) of the last cut
// preview, which can be written as 2D DXF polylines, 3D DXF polylines or
// point text.
//
// The view owns the plane while its cut-plane panel is open; the model owns
// the contours. Both draw themselves over the screens through the 2D
// engine at the pixels their display vertices were projected to.

#include <memory>
#include <vector>

#include "base/Geometry.h"
#include "mesh/Polyhedron.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"
#include "platform/Types.h"

class CArchive;
class C3DTransform;
class IGLViewDrawEngine2D;

class CObjCutPlane {
 public:
  // Screens of the quad view.
  static constexpr int kScreens = 4;

  CObjCutPlane() = default;
  CObjCutPlane(const CObjCutPlane&) = delete;
  CObjCutPlane& operator=(const CObjCutPlane&) = delete;
  virtual ~CObjCutPlane();

  // A plane through the middle of the box (min, max), facing -X, framed by
  // the box. FALSE (the failure shown) when the box cannot be made.
  BOOL Create(const TVECTOR& min, const TVECTOR& max);
  // Places the plane by the drag matrix and recomputes the normal and the
  // section of the frame box with the plane.
  void UpdateTransform();
  // Drag steps: the placement gets the motion appended.
  void Translate(const TVECTOR& v);
  void RotateX(float degrees, const TVECTOR& centre);
  void RotateY(float degrees, const TVECTOR& centre);
  void RotateZ(float degrees, const TVECTOR& centre);
  // Ends a drag: the placed plane becomes the plane.
  void Commit();
  // The frame box, the centre and the section on screen `screen`.
  void Project(int screen, const C3DTransform& transform);
  void ComputePixelPoints(int screen, const C3DTransform& transform);
  // The frame box in grey, the section in yellow on black.
  void Draw(IGLViewDrawEngine2D* engine, int screen) const;

  const TVECTOR& GetCentre() const { return m_centre; }
  const TVECTOR& GetSecond() const { return m_second; }
  // The placed centre: the plane point handed to the cut.
  const TVECTOR& GetCentreT() const { return m_centreT; }
  const TVECTOR& GetSecondT() const { return m_secondT; }
  // Unit normal, from the placed centre towards the placed second point.
  const TVECTOR& GetNormal() const { return m_normal; }
  const tagTMATRIX& GetMatrix() const { return m_matrix; }
  const TVECTOR& GetCentreNorm(int screen) const { return m_centreNorm[ScreenSlot(screen)]; }
  const POINT32& GetCentrePix(int screen) const { return m_centrePix[ScreenSlot(screen)]; }
  const CPolyhedron& GetBox() const { return m_quad; }
  // The segments where the plane cuts the frame box, as vertex pairs.
  const CVertexPtrArray& GetSection() const { return m_section; }

 private:
  static int ScreenSlot(int screen) { return screen >= 0 && screen < kScreens ? screen : 0; }
  void ClearSection();

  TVECTOR m_centre;
  TVECTOR m_centreT;
  TVECTOR m_second;
  TVECTOR m_secondT;
  TVECTOR m_centreNorm[kScreens];
  POINT32 m_centrePix[kScreens];
  TVECTOR m_normal{-1, 0, 0};
  CPolyhedron m_quad;
  tagTMATRIX m_matrix;
  CVertexPtrArray m_section;
};

// The file kinds of the cut-line export.
enum CUTLINE_FILETYPE : int {
  CUTLINE_DXF2D = 0,
  CUTLINE_DXF3D = 1,
  CUTLINE_POINTTEXT = 2,
};

class CContours {
 public:
  CContours() = default;
  CContours(const CContours&) = delete;
  CContours& operator=(const CContours&) = delete;
  // Deletes the chains, then every vertex with its display vertex.
  virtual ~CContours();

  // Contours of the section polylines `lines` (world positions, each of two
  // points or more; shorter ones are left out) of a plane with `normal`.
  static std::unique_ptr<CContours> FromPolylines(const TVECTOR& normal,
                                                  const std::vector<std::vector<TVECTOR>>& lines);

  // Empty contours of a plane with `normal` (made a unit vector).
  void Init(const TVECTOR& normal);
  // Takes over the vertices of `vertices` (appended in order) and chains
  // the edges of `edges` into polylines; both arrays are left empty.
  void AddPolyline(CVertexPtrArray& vertices, CRidgePtrArray& edges);
  // No cut line at all.
  BOOL IsEmpty() const { return m_polylines.GetSize() == 0; }

  // Before drawing: every vertex gets a display vertex, placed by the
  // contours' matrix.
  void TransformVertices();
  void Project(int screen, const C3DTransform& transform);
  // Pixels of the display vertices; from now on the contours are drawn.
  void ComputePixelPoints(int screen, const C3DTransform& transform);
  // Each polyline in magenta on black, once pixels were computed.
  void Draw(IGLViewDrawEngine2D* engine, int screen) const;

  // Writes the cut lines as `fileType` (CUTLINE_FILETYPE); point text
  // separates the numbers by `separator` (0 comma, 1 blank, 2 tab). FALSE
  // when there is nothing to write or writing failed (the failure shown).
  BOOL Write(CArchive& ar, int fileType, int separator) const;

  const CRidgePtrArray2D& GetPolylines() const { return m_polylines; }
  const CVertexPtrArray& GetVertices() const { return m_vertices; }
  const TVECTOR& GetNormal() const { return m_normal; }
  const tagTMATRIX& GetMatrix() const { return m_matrix; }
  BOOL IsReady() const { return m_ready; }

 private:
  void Clear();
  void WriteDxf(CArchive& ar, bool flat) const;
  void WritePointText(CArchive& ar, int separator) const;

  CRidgePtrArray2D m_polylines;
  CVertexPtrArray m_vertices;
  tagTMATRIX m_matrix;
  TVECTOR m_normal{0, 0, 1};
  BOOL m_ready = FALSE;
};

// The rotation that the 2D cut-line file applies so that `normal` becomes
// +Z: the fixed sequence of axis rotations of that format.
tagTMATRIX CutLineFlatteningMatrix(const TVECTOR& normal);

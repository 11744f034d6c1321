/*
 * Keeps a movable cut plane framed by a box, and the cut lines of the last preview, drawing both
 * and writing the lines to files. CObjCutPlane keeps base centre and second points plus a drag
 * matrix: Translate and the Rotate calls only append to the matrix, UpdateTransform derives the
 * placed points, the normal and the frame section from it, and Commit folds the placement back
 * into the base points. CContours owns the vertices and ridge chains built from the polylines that
 * C3DObjManager::PreviewCut gets for the placed plane. Both draw only at the pixels set by Project
 * and ComputePixelPoints, and the lines go to an archive as DXF or point text in pieces of 64 KiB.
 */
#include "document/CutPlane.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "document/ObjManager.h"
#include "glview/DrawEngine.h"
#include "glview/Transform.h"
#include "glview/ViewVertex.h"
#include "mesh/Facet.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"

namespace {

constexpr COLORREF kSectionPen = 0x00FFFF;  // yellow
constexpr COLORREF kShadowPen = 0x000000;   // black, under the lines
constexpr COLORREF kFramePen = 0x808080;    // grey
constexpr COLORREF kContourPen = 0xFF00FF;  // magenta

// Deletes each vertex with its display vertex and empties the array.
void DeleteDisplayedVertices(CVertexPtrArray& vertices) {
  // The display vertex is released before its vertex is deleted, while the vertex still refers to
  // it.
  for (CVertex* v : vertices) {
    v->ReleaseRenderVertex();
    CVertex::Delete(v);
  }
  vertices.RemoveAll();
}

// A display vertex of its own at the vertex's position.
void GiveDisplayVertex(CVertex* v) {
  // An existing display vertex is kept, so repeated calls such as TransformVertices before each
  // drawing allocate only once per vertex.
  if (v->renderVertex != nullptr) return;
  v->renderVertex = Allocate<CGLViewVertex>().release();
  v->renderVertex->SetPosition(v->GetPosition(), v);
}

// matrix := matrix x T(-c) x r x T(c).
void AppendAboutCentre(tagTMATRIX& matrix, const tagTMATRIX& r, const TVECTOR& c) {
  // Shared by the three Rotate methods; the translations by -c and c bracket the rotation r, so it
  // is taken about c instead of the origin.
  tagTMATRIX t;
  t.SetTranslate(-c);
  matrix.Multiply(t);
  matrix.Multiply(r);
  t.SetTranslate(c);
  matrix.Multiply(t);
}

void DrawSegments(IGLViewDrawEngine2D* engine, int screen, const CVertexPtrArray& pairs) {
  // Elements are read as pairs (0,1), (2,3), …; a trailing odd element is ignored, and a pair with
  // an end lacking a display vertex has no pixel and is skipped.
  for (int i = 0; i + 1 < pairs.GetSize(); i += 2) {
    const CVertex* a = pairs[i];
    const CVertex* b = pairs[i + 1];
    if (a->renderVertex != nullptr && b->renderVertex != nullptr)
      engine->DrawLineBetween(*a->GetPixel(screen), *b->GetPixel(screen));
  }
}

void DrawChain(IGLViewDrawEngine2D* engine, int screen, const CRidgePtrArray& chain) {
  for (const CRidge* r : chain) {
    // A ridge is drawn only when both of its ends have display vertices.
    if (r->start->renderVertex != nullptr && r->end->renderVertex != nullptr)
      engine->DrawLineBetween(*r->start->GetPixel(screen), *r->end->GetPixel(screen));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The cut plane

CObjCutPlane::~CObjCutPlane() { ClearSection(); }

void CObjCutPlane::ClearSection() { DeleteDisplayedVertices(m_section); }

BOOL CObjCutPlane::Create(const TVECTOR& min, const TVECTOR& max) {
  // The old section and frame go first, so a failed Create leaves neither behind.
  ClearSection();
  m_quad.Clear();
  m_centre = m_centreT = (min + max) * 0.5f;
  // The second point lies one unit towards -X from the centre, which gives the starting normal of
  // -X.
  m_second = m_secondT = m_centre - TVECTOR(1, 0, 0);
  m_normal = {-1, 0, 0};
  m_matrix.SetIdentity();
  try {
    m_quad.CreateBox(min, max);
    m_quad.TransformVertices(m_matrix);
  } catch (const CException& e) {
    m_quad.Clear();
    e.ReportError();
    return FALSE;
  }
  return TRUE;
}

void CObjCutPlane::UpdateTransform() {
  // Placed points come from the base points through the drag matrix; the base points change only
  // in Commit.
  m_centreT = m_matrix.Transform(m_centre);
  m_secondT = m_matrix.Transform(m_second);
  TVECTOR n = m_secondT - m_centreT;
  const float length = n.Length();
  // A near-zero length is not divided by, so the normal then keeps the short unnormalized vector.
  if (IsBeyondTol(length)) n = n / length;
  m_normal = n;

  ClearSection();
  // Each side of the frame yields its segment: the distinct points where
  // its edges cross the plane. A plane through a corner finds that corner
  // on both edges that meet there, and only touching it gives no segment,
  // so the pairs of the section always belong together.
  static const tagTMATRIX kIdentity;
  // Takes the intersection vertices of one face at a time; whatever the section does not keep is
  // deleted at the end of each face.
  CVertexPtrArray found;
  try {
    for (const CFacet* f : m_quad.GetFacets()) {
      f->IntersectPlane(m_centreT, m_normal, found);
      std::vector<CVertex*> distinct;
      for (CVertex* v : found) {
        // Exact position equality merges a corner found on both of its edges, e.g. three hits, two
        // of them at one corner, give two distinct points and thus a segment.
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&](const CVertex* d) { return d->GetPosition() == v->GetPosition(); }))
          distinct.push_back(v);
      }
      if (distinct.size() == 2) {
        // Room is reserved before the ends are taken out of found, so no Add can fail after they
        // have left its ownership.
        m_section.Reserve(m_section.GetSize() + 2);
        // The kept ends leave found so that DeleteAll below does not delete vertices that the
        // section now owns.
        found.KeepIf([&](const CVertex* v) { return v != distinct[0] && v != distinct[1]; });
        for (CVertex* end : distinct) {
          m_section.Add(end);
          GiveDisplayVertex(end);
          // The section is already in world positions, so its display vertices are placed without
          // a further transform.
          end->renderVertex->Transform(kIdentity);
        }
      }
      found.DeleteAll();
    }
  } catch (const CException& e) {
    // On failure the leftovers and any partial section are deleted, leaving no section rather than
    // half of one.
    found.DeleteAll();
    ClearSection();
    e.ReportError();
  }
}

void CObjCutPlane::Translate(const TVECTOR& v) {
  tagTMATRIX t;
  t.SetTranslate(v);
  // Only the drag matrix changes; the placed points, normal and section follow once
  // UpdateTransform is called.
  m_matrix.Multiply(t);
}

void CObjCutPlane::RotateX(float degrees, const TVECTOR& centre) {
  tagTMATRIX r;
  r.SetRotateX(degrees * kDegToRadF);
  AppendAboutCentre(m_matrix, r, centre);
}

void CObjCutPlane::RotateY(float degrees, const TVECTOR& centre) {
  tagTMATRIX r;
  r.SetRotateY(degrees * kDegToRadF);
  AppendAboutCentre(m_matrix, r, centre);
}

void CObjCutPlane::RotateZ(float degrees, const TVECTOR& centre) {
  tagTMATRIX r;
  r.SetRotateZ(degrees * kDegToRadF);
  AppendAboutCentre(m_matrix, r, centre);
}

void CObjCutPlane::Commit() {
  m_centre = m_centreT;
  m_second = m_secondT;
  // With the placement in the base points, the reset matrix keeps the plane where it is on the
  // next UpdateTransform.
  m_matrix.SetIdentity();
  m_normal = (m_second - m_centre).Normalized();
}

void CObjCutPlane::Project(int screen, const C3DTransform& transform) {
  m_quad.ProjectNormalized(screen, transform);
  // ScreenSlot sends an out-of-range screen to slot 0, so the arrays are never indexed outside
  // their bounds.
  transform.WorldToNormalized(m_centreT, m_centreNorm[ScreenSlot(screen)]);
  for (CVertex* v : m_section) v->ProjectNormalized(screen, transform);
}

void CObjCutPlane::ComputePixelPoints(int screen, const C3DTransform& transform) {
  m_quad.ProjectPixel(screen, transform);
  TVECTOR n;
  // The pixel centre is derived anew from the world centre rather than from the value stored by
  // Project.
  transform.WorldToNormalized(m_centreT, n);
  transform.NormalizedToPixel(n, m_centrePix[ScreenSlot(screen)]);
  for (CVertex* v : m_section) v->ProjectPixel(screen, transform);
}

void CObjCutPlane::Draw(IGLViewDrawEngine2D* engine, int screen) const {
  // A hollow brush draws outlines only; each scoped pen holds only for its block.
  CScopedBrush hollow(engine);
  {
    CScopedPen grey(engine, 1, kFramePen);
    m_quad.DrawEdges(engine, screen);
  }
  {
    // The wide black pass goes under the narrower yellow one, leaving a black rim either side of
    // the section lines.
    CScopedPen black(engine, 4, kShadowPen);
    DrawSegments(engine, screen, m_section);
  }
  CScopedPen yellow(engine, 2, kSectionPen);
  DrawSegments(engine, screen, m_section);
}

// ---------------------------------------------------------------------------
// The contours

CContours::~CContours() { Clear(); }

void CContours::Clear() {
  // The chains detach from their vertices, so they go first.
  m_polylines.DeleteAll();
  DeleteDisplayedVertices(m_vertices);
  // Draw stays silent until ComputePixelPoints has set pixels again.
  m_ready = FALSE;
}

void CContours::Init(const TVECTOR& normal) {
  Clear();
  // The normal is stored as a unit vector; the 2D file's flattening starts from it.
  m_normal = normal.Normalized();
  m_matrix.SetIdentity();
}

void CContours::AddPolyline(CVertexPtrArray& vertices, CRidgePtrArray& edges) {
  // Room first, so that the vertices change hands all at once.
  m_vertices.Reserve(m_vertices.GetSize() + vertices.GetSize());
  for (CVertex* v : vertices) m_vertices.Add(v);
  vertices.RemoveAll();
  // The chains made from the edges go into m_polylines, which then owns them.
  edges.BuildLoops(m_polylines);
}

std::unique_ptr<CContours> CContours::FromPolylines(const TVECTOR& normal,
                                                    const std::vector<std::vector<TVECTOR>>& lines) {
  auto contours = std::make_unique<CContours>();
  contours->Init(normal);
  CVertexPtrArray vertices;
  CRidgePtrArray edges;
  try {
    for (const std::vector<TVECTOR>& line : lines) {
      // A line of fewer than two points gives no edge and is left out.
      if (line.size() < 2) continue;
      for (const TVECTOR& p : line) vertices.AddNewVertex(p);
      // The locals are emptied by every AddPolyline, so indices start at 0 for each line: three
      // points give two ridges, 0-1 and 1-2.
      for (int i = 0; i + 1 < vertices.GetSize(); ++i) edges.Add(CRidge::Create(vertices[i], vertices[i + 1]));
      contours->AddPolyline(vertices, edges);
    }
  } catch (...) {
    // Only what has not yet been handed over is deleted here; the contours already made free
    // themselves with the unique_ptr as the exception leaves.
    edges.DeleteAll();
    vertices.DeleteAll();
    throw;
  }
  return contours;
}

void CContours::TransformVertices() {
  for (CVertex* v : m_vertices) {
    GiveDisplayVertex(v);
    v->renderVertex->Transform(m_matrix);
  }
}

void CContours::Project(int screen, const C3DTransform& transform) {
  for (CVertex* v : m_vertices)
    if (v->renderVertex != nullptr) v->ProjectNormalized(screen, transform);
}

void CContours::ComputePixelPoints(int screen, const C3DTransform& transform) {
  for (CVertex* v : m_vertices)
    if (v->renderVertex != nullptr) v->ProjectPixel(screen, transform);
  m_ready = TRUE;
}

void CContours::Draw(IGLViewDrawEngine2D* engine, int screen) const {
  if (!m_ready) return;
  CScopedBrush hollow(engine);
  // Each chain draws its black shadow and then its magenta line before the next chain, so later
  // chains cover earlier ones where they cross.
  for (const CRidgePtrArray* chain : m_polylines) {
    {
      CScopedPen black(engine, 4, kShadowPen);
      DrawChain(engine, screen, *chain);
    }
    CScopedPen magenta(engine, 2, kContourPen);
    DrawChain(engine, screen, *chain);
  }
}

// ---------------------------------------------------------------------------
// The model's cut preview

BOOL C3DObjManager::PreviewCut(const COstrelIf& ostrel, const CObjCutPlane& plane) {
  std::vector<std::vector<TVECTOR>> lines;
  // Lines of an earlier plane would be misleading next to this one.
  DeleteContours();
  if (!GetCrossLines(ostrel, plane.GetCentreT(), plane.GetNormal(), lines)) return FALSE;
  std::unique_ptr<CContours> contours = CContours::FromPolylines(plane.GetNormal(), lines);
  // No line at all is no contours: nothing to draw or to write.
  if (!contours->IsEmpty()) SetContours(std::move(contours));
  return TRUE;
}

// ---------------------------------------------------------------------------
// Cut-line files

tagTMATRIX CutLineFlatteningMatrix(const TVECTOR& normal) {
  // Each round zeroes at least one component, so three rounds reach +Z
  // from any unit normal; the bound only guards against a normal that is
  // not one.
  constexpr int kMaxRounds = 6;
  const TVECTOR up(0, 0, 1);
  TVECTOR n = normal.Normalized();
  tagTMATRIX m;
  // The loop stops once n equals +Z exactly; each round's rotation is also appended to m.
  for (int round = 0; round < kMaxRounds && n != up; ++round) {
    const bool nx = IsBeyondTol(n.x), ny = IsBeyondTol(n.y), nz = IsBeyondTol(n.z);
    tagTMATRIX r;
    // With z present, rotating about Y by -atan2(x, z) works on the x part, else about X by
    // atan2(y, z) on the y part; a normal pointing along -Z is turned half round about X.
    if (nz) {
      if (nx) {
        r.SetRotateY(static_cast<float>(-std::atan2(static_cast<double>(n.x), static_cast<double>(n.z))));
      } else if (ny) {
        r.SetRotateX(static_cast<float>(std::atan2(static_cast<double>(n.y), static_cast<double>(n.z))));
      } else if (!IsBeyondTol((n + up).Length())) {
        r.SetRotateX(3.1415927f);
      }
    } else if (nx && ny) {
      r.SetRotateZ(static_cast<float>(std::atan2(static_cast<double>(n.x), static_cast<double>(n.y))));
    } else if (ny) {
      r.SetRotateX(1.5707964f);
    } else {
      r.SetRotateY(1.5707964f);
    }
    n = r.TransformVector(n);
    m.Multiply(r);
  }
  return m;
}

namespace {

// Text goes to the archive in pieces of this size.
constexpr size_t kFlushBytes = 1 << 16;

void Flush(CArchive& ar, std::string& text, bool always) {
  // Text is written once the buffer holds 65536 bytes or more, or whenever always is set, which
  // the writers use to end the file.
  if (!always && text.size() < kFlushBytes) return;
  ar.Write(text.data(), text.size());
  text.clear();
}

void AppendGroup(std::string& text, const char* code, double value) {
  // One DXF group: the code line, then the value with six as the decimal argument, then CRLF.
  text += code;
  AppendFixedC(text, value, 6);
  text += "\r\n";
}

}  // namespace

void CContours::WriteDxf(CArchive& ar, bool flat) const {
  // The flat file turns the plane onto the XY plane and moves the lines so
  // that the smallest x and y are 0. The vertices themselves stay put.
  const tagTMATRIX m = flat ? CutLineFlatteningMatrix(m_normal) : tagTMATRIX();
  // Write refuses empty vertex arrays, so m_vertices[0] below exists.
  float minX = 0, minY = 0;
  if (flat) {
    const TVECTOR first = m.Transform(m_vertices[0]->GetPosition());
    minX = first.x;
    minY = first.y;
    for (int i = 1; i < m_vertices.GetSize(); ++i) {
      const TVECTOR p = m.Transform(m_vertices[i]->GetPosition());
      // A point replaces the minimum only when it lies below it by more than twice EPS.
      if (static_cast<double>(minX) - p.x - EPS > EPS) minX = p.x;
      if (static_cast<double>(minY) - p.y - EPS > EPS) minY = p.y;
    }
  }
  std::string text = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  int layer = 0;
  for (const CRidgePtrArray* chain : m_polylines) {
    std::string layerLine;
    AppendIntC(layerLine, layer++);
    layerLine += "\r\n";
    // Each polyline gets its own layer number 0, 1, 2, …; group 66 says vertices follow, and flag
    // 70 is 8, a 3D polyline, only for the 3D file.
    text += "  0\r\nPOLYLINE\r\n  8\r\n" + layerLine + " 66\r\n1\r\n 70\r\n" + (flat ? "0" : "8") + "\r\n";
    auto vertex = [&](const CVertex* v) {
      text += "  0\r\nVERTEX\r\n  8\r\n" + layerLine;
      if (flat) {
        const TVECTOR p = m.Transform(v->GetPosition());
        // Flat output shifts by the minimum, e.g. flattened x values 3 and 5 are written as 0 and
        // 2.
        AppendGroup(text, " 10\r\n", p.x - minX);
        AppendGroup(text, " 20\r\n", p.y - minY);
      } else {
        // The 3D file writes the vertex coordinates as they are, without the flattening matrix.
        AppendGroup(text, " 10\r\n", v->x);
        AppendGroup(text, " 20\r\n", v->y);
        AppendGroup(text, " 30\r\n", v->z);
      }
      Flush(ar, text, false);
    };
    // Every ridge writes its start, and the last ridge also its end, so ridges A-B and B-C write
    // A, B, C.
    for (const CRidge* r : *chain) vertex(r->start);
    if (chain->GetSize() > 0) vertex((*chain)[chain->GetSize() - 1]->end);
    text += "  0\r\nSEQEND\r\n";
  }
  text += "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  Flush(ar, text, true);
}

void CContours::WritePointText(CArchive& ar, int separator) const {
  // Separator 1 gives a blank, 2 a tab, and any other value a comma.
  const char* between = separator == 1 ? " " : separator == 2 ? "\t" : ",";
  std::string text;
  // One line per vertex, in the order the vertices were taken over, with no break between
  // polylines.
  for (const CVertex* v : m_vertices) {
    AppendFixedC(text, v->x, 6);
    text += between;
    AppendFixedC(text, v->y, 6);
    text += between;
    AppendFixedC(text, v->z, 6);
    text += "\r\n";
    Flush(ar, text, false);
  }
  Flush(ar, text, true);
}

BOOL CContours::Write(CArchive& ar, int fileType, int separator) const {
  // Nothing is written when there are no polylines or no vertices; the flat DXF needs a first
  // vertex for its minimum.
  if (IsEmpty() || m_vertices.GetSize() == 0) return FALSE;
  try {
    switch (fileType) {
      case CUTLINE_DXF2D:
        WriteDxf(ar, true);
        break;
      case CUTLINE_DXF3D:
        WriteDxf(ar, false);
        break;
      case CUTLINE_POINTTEXT:
        WritePointText(ar, separator);
        break;
      default:
        // An unknown file type writes nothing and reports failure.
        return FALSE;
    }
  } catch (const CException& e) {
    // Archive failures are shown here and turned into FALSE instead of passing to the caller.
    e.ReportError();
    return FALSE;
  }
  return TRUE;
}

// Evaluating a fitted net: polylines along its rows and columns, a grid
// of quadrilaterals over its patches, and what either will cost.

#include <climits>
#include <cstdint>
#include <memory>
#include <new>

#include "mesh/Facet.h"
#include "mesh/NurbsObject.h"
#include "mesh/Ridge.h"
#include "platform/Exceptions.h"

namespace {

// The cubic Bernstein weights at t.
void Bernstein(float t, float w[4]) {
  const float s = 1.0f - t;
  w[0] = s * s * s;
  w[1] = 3.0f * t * s * s;
  w[2] = 3.0f * t * t * s;
  w[3] = t * t * t;
}

// Spans of a row of control points; 0 when the row is not whole cubic spans.
int SpansOf(int points) { return points >= 4 && (points - 1) % 3 == 0 ? (points - 1) / 3 : 0; }

// Every row of the net has the same whole number of cubic spans.
int NetSpans(const CNurbsCtrlVertexArray2D& net) {
  const int s = SpansOf(net.GetPointsPerRow());
  for (const CNurbsCtrlVertexArray* row : net)
    if (row->GetSize() != net.GetPointsPerRow()) return 0;
  return s;
}

// k s + 1 as an int, or a memory exception when it cannot be one.
int PointCount(int k, int spans) {
  const int64_t n = static_cast<int64_t>(k) * spans + 1;
  if (n > INT_MAX / 4) AfxThrowMemoryException();
  return static_cast<int>(n);
}

// The polyline of one net row: k intervals per span, shared span ends once.
void TessellateRow(const CNurbsCtrlVertexArray& row, int k, CVertexPtrArray2D& curves) {
  const int spans = SpansOf(row.GetSize());
  auto line = std::make_unique<CVertexPtrArray>();
  line->Reserve(PointCount(k, spans));
  try {
    for (int i = 0; i < spans; ++i) {
      TVECTOR p[4];
      for (int q = 0; q < 4; ++q) p[q] = row.GetAt(3 * i + q)->GetPosition();
      for (int j = i == 0 ? 0 : 1; j <= k; ++j) {
        float w[4];
        Bernstein(static_cast<float>(j) / static_cast<float>(k), w);
        line->AddNewVertex(p[0] * w[0] + p[1] * w[1] + p[2] * w[2] + p[3] * w[3]);
      }
    }
    curves.Add(line.get());
  } catch (...) {
    line->DeleteAll();
    throw;
  }
  line.release();
}

}  // namespace

int StepIntervals(float step) {
  if (!(step > 0.0f && step <= 1.0f)) return 0;
  const float k = 1.0f / step;
  if (!(k < 1048576.0f)) return 0;
  return static_cast<int>(k);
}

BOOL CNurbsObject::TessellateCurves(float step) {
  if (!HasControlNets()) return FALSE;
  const int k = StepIntervals(step);
  if (k == 0 || NetSpans(*m_pUNet) == 0 || NetSpans(*m_pVNet) == 0) return FALSE;
  // The display buffers point at the polylines' vertices.
  ReleaseRenderBuffer(m_pRenderCtrl);
  m_pUCurves->DeleteAll();
  m_pVCurves->DeleteAll();
  for (const CNurbsCtrlVertexArray* row : *m_pUNet) TessellateRow(*row, k, *m_pUCurves);
  for (const CNurbsCtrlVertexArray* row : *m_pVNet) TessellateRow(*row, k, *m_pVCurves);
  return TRUE;
}

BOOL CNurbsObject::TessellateSurface(float step, COLORREF colour) {
  if (!HasControlNets()) return FALSE;
  ReleaseRenderBuffer(m_pRenderCtrl);
  // Facets before the vertices they stand on: deleting a facet unlinks it
  // from its corners.
  m_pFacets->DeleteAll();
  m_pRidges->DeleteAll();
  m_gridColumns = m_gridRows = 0;
  int columns = 0, rows = 0;
  if (!EvaluateGrid(*m_pUNet, *m_pVertices, columns, rows, step)) return FALSE;
  m_gridColumns = columns;
  m_gridRows = rows;
  return MakeGridFacets(*m_pVertices, columns, rows, *m_pFacets, colour);
}

void CNurbsObject::EvaluatePatch(const TVECTOR P[4][4], int k, TVECTOR* out) {
  // Each row of control points evaluated at the k + 1 values of u first,
  // then those curves at the values of v.
  std::vector<float> w(4 * static_cast<size_t>(k + 1));
  for (int j = 0; j <= k; ++j) Bernstein(static_cast<float>(j) / static_cast<float>(k), &w[4 * j]);
  std::vector<TVECTOR> alongU(4 * static_cast<size_t>(k + 1));
  for (int r = 0; r < 4; ++r)
    for (int b = 0; b <= k; ++b) {
      const float* wu = &w[4 * b];
      alongU[r * (k + 1) + b] = P[r][0] * wu[0] + P[r][1] * wu[1] + P[r][2] * wu[2] + P[r][3] * wu[3];
    }
  for (int a = 0; a <= k; ++a) {
    const float* wv = &w[4 * a];
    for (int b = 0; b <= k; ++b) {
      out[a * (k + 1) + b] = alongU[b] * wv[0] + alongU[(k + 1) + b] * wv[1] + alongU[2 * (k + 1) + b] * wv[2] +
                             alongU[3 * (k + 1) + b] * wv[3];
    }
  }
}

BOOL CNurbsObject::EvaluateGrid(const CNurbsCtrlVertexArray2D& uNet, CVertexPtrArray& vertices, int& columns,
                                int& rows, float step) {
  vertices.DeleteAll();
  columns = rows = 0;
  const int k = StepIntervals(step);
  const int su = NetSpans(uNet);
  const int sv = SpansOf(uNet.GetSize());
  if (k == 0 || su == 0 || sv == 0) return FALSE;
  const int cols = PointCount(k, su);
  const int rws = PointCount(k, sv);
  if (static_cast<int64_t>(cols) * rws > INT_MAX / 4) AfxThrowMemoryException();

  try {
    std::vector<TVECTOR> positions(static_cast<size_t>(cols) * rws);
    std::vector<TVECTOR> patch(static_cast<size_t>(k + 1) * (k + 1));
    for (int pr = 0; pr < sv; ++pr) {
      for (int pc = 0; pc < su; ++pc) {
        TVECTOR P[4][4];
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) P[r][c] = uNet.GetAt(3 * pr + r)->GetAt(3 * pc + c)->GetPosition();
        EvaluatePatch(P, k, patch.data());
        // The first row and column of a patch are its neighbours' last.
        for (int a = pr == 0 ? 0 : 1; a <= k; ++a)
          for (int b = pc == 0 ? 0 : 1; b <= k; ++b)
            positions[static_cast<size_t>(pr * k + a) * cols + (pc * k + b)] = patch[a * (k + 1) + b];
      }
    }
    vertices.Reserve(cols * rws);
    for (const TVECTOR& p : positions) vertices.AddNewVertex(p);
  } catch (const std::bad_alloc&) {
    vertices.DeleteAll();
    AfxThrowMemoryException();
  } catch (...) {
    vertices.DeleteAll();
    throw;
  }
  columns = cols;
  rows = rws;
  return TRUE;
}

BOOL CNurbsObject::MakeGridFacets(CVertexPtrArray& vertices, int columns, int rows, CFacetPtrArray& facets,
                                  COLORREF colour) {
  facets.DeleteAll();
  if (columns < 2 || rows < 2 || static_cast<int64_t>(columns) * rows != vertices.GetSize()) return FALSE;
  facets.Reserve((columns - 1) * (rows - 1));
  auto v = [&](int j, int i) { return vertices.GetAt(j * columns + i); };
  for (int j = 0; j + 1 < rows; ++j) {
    for (int i = 0; i + 1 < columns; ++i) {
      CFacet* f = CFacet::New();
      f->SetVertices(v(j, i), v(j, i + 1), v(j + 1, i + 1), v(j + 1, i));
      f->colour = colour;
      try {
        facets.Add(f);
      } catch (...) {
        CFacet::Delete(f);
        throw;
      }
    }
  }
  return TRUE;
}

void CNurbsObject::EstimateSize(float step, const tagPATCH& patch, int& controlPoints, int& bytes, int flags) const {
  controlPoints = 0;
  bytes = 0;
  const int64_t n = patch.divisions[0];
  if (n < 1) return;  // nothing can be built
  const int64_t k = StepIntervals(step);
  const int64_t m = 3 * n + 1;  // control points per row and per column
  const int64_t vertexSize = static_cast<int64_t>(TMem<CVertex>::kStride);
  const int64_t ctrlSize = static_cast<int64_t>(TMem<CNurbsCtrlVertex>::kStride);
  const int64_t facetSize = static_cast<int64_t>(TMem<CFacet>::kStride);
  const int64_t pointer = static_cast<int64_t>(sizeof(void*));
  // A row object with its pointer storage.
  auto rowBytes = [&](int64_t points) { return static_cast<int64_t>(sizeof(CVertexPtrArray)) + points * pointer; };

  int64_t total = m * m * ctrlSize + 2 * m * rowBytes(m);  // both nets
  total += (n + 1) * (n + 1) * vertexSize + (n + 1) * rowBytes(n + 1);  // the sampling grid
  if (flags & 1) {
    const int64_t points = k * n + 1;
    total += 2 * m * (points * vertexSize + rowBytes(points));
  }
  if (flags & 2) {
    const int64_t side = k * n + 1;
    // Facet lists of the vertices beyond their first entry: four facets
    // meet at an inner vertex.
    total += side * side * (vertexSize + pointer + 4 * pointer) + k * n * k * n * (facetSize + pointer);
  }
  const int64_t points = m * m;
  controlPoints = points > INT_MAX ? INT_MAX : static_cast<int>(points);
  bytes = total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

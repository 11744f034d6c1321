// Fitting a bicubic control net to a regular grid of points: every grid
// row and column becomes a piecewise cubic through its points, and the
// control points between them complete parallelograms.

#include <memory>
#include <new>

#include "mesh/NurbsObject.h"
#include "platform/Exceptions.h"

namespace {

// The multipliers as single-precision constants.
constexpr float kThird = 0.33333334f;
constexpr float kTwoThirds = 0.6666667f;
constexpr float kTwelfth = 0.083333336f;
constexpr float kSixth = 0.16666667f;

// The control points of the fit of `points`.
std::vector<TVECTOR> FitPositions(const std::vector<TVECTOR>& points, float angle) {
  std::vector<TVECTOR> control(3 * (points.size() - 1) + 1);
  FitCurve(points.data(), static_cast<int>(points.size()), angle, control.data());
  return control;
}

// A new control row with the fit of `points`.
std::unique_ptr<CNurbsCtrlVertexArray> FitRow(const std::vector<TVECTOR>& points, float angle) {
  const std::vector<TVECTOR> control = FitPositions(points, angle);
  auto row = std::make_unique<CNurbsCtrlVertexArray>();
  row->Reserve(static_cast<int>(control.size()));
  try {
    for (const TVECTOR& p : control) row->AddNew(p);
  } catch (...) {
    row->DeleteAll();
    throw;
  }
  return row;
}

// Appends `row` to `net`, which then owns it with its points.
void AppendRow(CNurbsCtrlVertexArray2D& net, std::unique_ptr<CNurbsCtrlVertexArray> row) {
  try {
    net.Add(row.get());
  } catch (...) {
    row->DeleteAll();
    throw;
  }
  row.release();
}

std::vector<TVECTOR> GridRow(const CVertexPtrArray2D& grid, int r) {
  std::vector<TVECTOR> points;
  for (const CVertex* v : *grid.GetAt(r)) points.push_back(v->GetPosition());
  return points;
}

std::vector<TVECTOR> GridColumn(const CVertexPtrArray2D& grid, int c) {
  std::vector<TVECTOR> points;
  for (const CVertexPtrArray* row : grid) points.push_back(row->GetAt(c)->GetPosition());
  return points;
}

// The grid is square-cornered: at least two rows of the same length of at
// least two points.
bool IsFittable(const CVertexPtrArray2D& grid) {
  if (grid.GetSize() < 2) return false;
  const int columns = grid.GetAt(0)->GetSize();
  if (columns < 2) return false;
  for (const CVertexPtrArray* row : grid)
    if (row->GetSize() != columns) return false;
  return true;
}

}  // namespace

void FitCurve(const TVECTOR* p, int count, float angle, TVECTOR* out) {
  const int m = count - 1;
  // Control points around each inner point: before, after.
  std::vector<TVECTOR> before(static_cast<size_t>(count)), after(static_cast<size_t>(count));
  TVECTOR firstInner = p[0] + (p[1] - p[0]) * kThird;
  TVECTOR lastInner = p[m - 1] + (p[m] - p[m - 1]) * kTwoThirds;
  for (int k = 1; k < m; ++k) {
    const TVECTOR& a = p[k - 1];
    const TVECTOR& b = p[k];
    const TVECTOR& c = p[k + 1];
    const float theta = (b - a).Angle(c - b);
    if (theta >= angle) {
      // Sharp: straight spans on both sides.
      before[k] = a + (b - a) * kTwoThirds;
      after[k] = b + (c - b) * kThird;
      if (k == 1) firstInner = a + (b - a) * kThird;
      if (k == m - 1) lastInner = b + (c - b) * kTwoThirds;
    } else {
      const TVECTOR tangent = (c - a) * kSixth;
      before[k] = b - tangent;
      after[k] = b + tangent;
      if (k == 1) firstInner = (a * 7.0f + b * 6.0f - c) * kTwelfth;
      if (k == m - 1) lastInner = (-a + b * 6.0f + c * 7.0f) * kTwelfth;
    }
  }
  int o = 0;
  out[o++] = p[0];
  out[o++] = firstInner;
  for (int k = 1; k < m; ++k) {
    out[o++] = before[k];
    out[o++] = p[k];
    out[o++] = after[k];
  }
  out[o++] = lastInner;
  out[o++] = p[m];
}

BOOL FitGridRows(const CVertexPtrArray2D& grid, CNurbsCtrlVertexArray2D& net, float angle) {
  if (!IsFittable(grid)) return FALSE;
  for (int r = 0; r < grid.GetSize(); ++r) AppendRow(net, FitRow(GridRow(grid, r), angle));
  net.BuildKnots();
  return TRUE;
}

BOOL CNurbsObject::FitNets(const CVertexPtrArray2D& grid, CNurbsCtrlVertexArray2D& uNet,
                           CNurbsCtrlVertexArray2D& vNet, float angle) {
  if (!IsFittable(grid)) return FALSE;
  uNet.m_degree = 3;
  vNet.m_degree = 3;
  // Both nets start empty; the V net's rows will share the U net's points.
  vNet.DeleteRows();
  uNet.DeleteAll();
  try {
    FitGridRows(grid, uNet, angle);
    // The column fits give the control points between the grid rows; only
    // their positions are needed, and the V net never holds points of its
    // own.
    std::vector<std::vector<TVECTOR>> columns;
    for (int c = 0; c < grid.GetAt(0)->GetSize(); ++c) columns.push_back(FitPositions(GridColumn(grid, c), angle));

    const int n = grid.GetSize() - 1;     // grid row intervals
    const int nc = grid.GetAt(0)->GetSize() - 1;  // grid column intervals
    for (int r = 0; r < n; ++r) {
      for (int level = 1; level <= 2; ++level) {
        const int L = 3 * r + level;
        // Row 3r + 1 leans on grid row r, row 3r + 2 on grid row r + 1.
        const int gridRow = level == 1 ? r : r + 1;
        // R(r) stands at 3r; R(r + 1) at 3r + 2 once row 3r + 1 is in.
        const CNurbsCtrlVertexArray& base = *uNet.GetAt(level == 1 ? 3 * r : 3 * r + 2);
        const CVertexPtrArray& w = *grid.GetAt(gridRow);
        auto Q = [&](int c) { return columns[static_cast<size_t>(c)][static_cast<size_t>(L)]; };
        auto row = std::make_unique<CNurbsCtrlVertexArray>();
        row->Reserve(3 * nc + 1);
        try {
          for (int c = 0; c < nc; ++c) {
            row->AddNew(Q(c));
            // The fourth corner of the parallelogram on the grid point, the
            // row's control point and the column's.
            row->AddNew(base.GetAt(3 * c + 1)->GetPosition() + Q(c) - w.GetAt(c)->GetPosition());
            row->AddNew(base.GetAt(3 * c + 2)->GetPosition() + Q(c + 1) - w.GetAt(c + 1)->GetPosition());
          }
          row->AddNew(Q(nc));
          uNet.InsertAt(L, row.get());
        } catch (...) {
          row->DeleteAll();
          throw;
        }
        row.release();
      }
    }
    uNet.BuildKnots();

    // The V net: column c of the U net, sharing its points.
    const int m = uNet.GetPointsPerRow();
    for (int c = 0; c < m; ++c) {
      auto column = std::make_unique<CNurbsCtrlVertexArray>();
      column->Reserve(uNet.GetSize());
      for (const CNurbsCtrlVertexArray* row : uNet) column->Add(row->GetAt(c));
      vNet.Add(column.get());
      column.release();
    }
    vNet.BuildKnots();
  } catch (const std::bad_alloc&) {
    vNet.DeleteRows();
    uNet.DeleteAll();
    AfxThrowMemoryException();
  } catch (...) {
    vNet.DeleteRows();
    uNet.DeleteAll();
    throw;
  }
  return TRUE;
}

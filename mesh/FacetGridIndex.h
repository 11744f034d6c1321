#pragma once
// Facets sorted into a regular grid of cells over x and y by their boxes,
// so that the facets above or below a point are found without visiting
// every facet. A cell lists its facets in array order: whoever walks the
// candidates of a point meets them in the same order as a walk over the
// whole array would, and so decides ties the same way.

#include <cstdint>
#include <vector>

#include "base/Geometry.h"

class CFacet;

class CFacetGridIndex {
 public:
  // Indexes `facets` (their cached boxes are made where missing). With
  // `singleCell` every facet goes into one cell: the plain scan over the
  // whole array, for comparison. Facets with non-finite corners are left
  // out: no vertical line meets them. Throws CMemoryException.
  void Build(const std::vector<CFacet*>& facets, bool singleCell = false);
  void Clear();

  // Calls f(facet) for every facet whose box holds (x, y) within the
  // tolerance, in array order.
  template <class F>
  void ForEachAt(float x, float y, F f) const {
    const int64_t cell = CellOf(x, y);
    if (cell < 0) return;
    const double px = x, py = y;
    for (uint32_t k = m_start[cell], end = m_start[cell + 1]; k < end; ++k) {
      const uint32_t i = m_entries[k];
      const Box& b = m_boxes[i];
      if (Below(px, b.minX) || Below(b.maxX, px) || Below(py, b.minY) || Below(b.maxY, py)) continue;
      f(m_facets[i]);
    }
  }

  int GetCellCount() const { return m_nx * m_ny; }
  size_t GetEntryCount() const { return m_entries.size(); }
  // The facet list the index was built from (pointer and size).
  bool IsBuiltFor(const std::vector<CFacet*>& facets) const {
    return m_built && m_source == facets.data() && m_sourceSize == facets.size();
  }

 private:
  struct Box {
    float minX, minY, maxX, maxY;
  };
  // a lies below b by more than the tolerance.
  static bool Below(double a, double b) { return a < b && IsBeyondTol(b - a); }
  struct Range {
    int x0, x1, y0, y1;
  };
  int64_t CellOf(float x, float y) const {
    if (m_nx == 0) return -1;
    const int cx = CellX(x), cy = CellY(y);
    if (cx < 0 || cy < 0) return -1;
    return static_cast<int64_t>(cy) * m_nx + cx;
  }
  // The cell column or row of a coordinate, clamped to the grid; -1 for a
  // coordinate outside the grid.
  int CellX(double x) const { return Cell(x, m_x0, m_x1, m_invX, m_nx); }
  int CellY(double y) const { return Cell(y, m_y0, m_y1, m_invY, m_ny); }
  static int Cell(double v, double lo, double hi, double inv, int n) {
    if (v < lo || v > hi) return -1;
    const int c = static_cast<int>((v - lo) * inv);  // not negative: truncation is the floor
    return c < n ? c : n - 1;
  }
  // Places the grid over the boxes with cells of about `size`.
  void Layout(double size);
  // The cells every box covers (with the margin); their total.
  size_t ComputeRanges(std::vector<Range>& ranges) const;

  std::vector<CFacet*> m_facets;   // the indexed facets in array order
  std::vector<Box> m_boxes;        // their x-y boxes
  std::vector<uint32_t> m_start;   // per cell, where its entries start (one more at the end)
  std::vector<uint32_t> m_entries; // facet numbers, cell by cell
  double m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0;
  double m_invX = 0, m_invY = 0;
  int m_nx = 0, m_ny = 0;
  const void* m_source = nullptr;
  size_t m_sourceSize = 0;
  bool m_built = false;
};

#include "mesh/FacetGridIndex.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "mesh/Facet.h"
#include "platform/Exceptions.h"

namespace {

// Wider than the tolerance of the box test (2e-5), so that every facet
// the test accepts for a point sits in the point's cell.
constexpr double kMargin = 3e-5;
// Upper bound on the cells (4M cells: 16 MiB of starts).
constexpr double kMaxCells = 4194304.0;

}  // namespace

void CFacetGridIndex::Clear() {
  m_facets.clear();
  m_boxes.clear();
  m_start.clear();
  m_entries.clear();
  m_nx = m_ny = 0;
  m_source = nullptr;
  m_sourceSize = 0;
  m_built = false;
}

void CFacetGridIndex::Layout(double size) {
  const double w = m_x1 - m_x0, h = m_y1 - m_y0;
  double nx = std::max(1.0, std::ceil(w / size));
  double ny = std::max(1.0, std::ceil(h / size));
  if (nx * ny > kMaxCells) {
    const double f = std::sqrt(nx * ny / kMaxCells);
    nx = std::max(1.0, std::floor(nx / f));
    ny = std::max(1.0, std::floor(ny / f));
  }
  m_nx = static_cast<int>(nx);
  m_ny = static_cast<int>(ny);
  m_invX = w > 0 ? m_nx / w : 0.0;
  m_invY = h > 0 ? m_ny / h : 0.0;
}

size_t CFacetGridIndex::ComputeRanges(std::vector<Range>& ranges) const {
  size_t total = 0;
  for (size_t i = 0; i < m_boxes.size(); ++i) {
    const Box& b = m_boxes[i];
    Range& r = ranges[i];
    r = {CellX(b.minX - kMargin), CellX(b.maxX + kMargin), CellY(b.minY - kMargin), CellY(b.maxY + kMargin)};
    total += static_cast<size_t>(r.x1 - r.x0 + 1) * static_cast<size_t>(r.y1 - r.y0 + 1);
  }
  return total;
}

void CFacetGridIndex::Build(const std::vector<CFacet*>& facets, bool singleCell) {
  Clear();
  try {
    m_facets.reserve(facets.size());
    m_boxes.reserve(facets.size());
    m_x0 = m_y0 = HUGE_VAL;
    m_x1 = m_y1 = -HUGE_VAL;
    for (CFacet* f : facets) {
      if (f->GetBox() == nullptr) f->UpdateBox();
      const tagBOX3D& b = *f->GetBox();
      const Box box{b.min[0], b.min[1], b.max[0], b.max[1]};
      if (!std::isfinite(box.minX) || !std::isfinite(box.minY) || !std::isfinite(box.maxX) ||
          !std::isfinite(box.maxY)) {
        continue;
      }
      m_facets.push_back(f);
      m_boxes.push_back(box);
      m_x0 = std::min(m_x0, static_cast<double>(box.minX));
      m_y0 = std::min(m_y0, static_cast<double>(box.minY));
      m_x1 = std::max(m_x1, static_cast<double>(box.maxX));
      m_y1 = std::max(m_y1, static_cast<double>(box.maxY));
    }
    if (m_facets.size() >= UINT32_MAX) AfxThrowMemoryException();
    m_source = facets.data();
    m_sourceSize = facets.size();
    m_built = true;
    if (m_facets.empty()) return;
    m_x0 -= kMargin;
    m_y0 -= kMargin;
    m_x1 += kMargin;
    m_y1 += kMargin;

    const size_t n = m_facets.size();
    double size = HUGE_VAL;
    if (singleCell) {
      Layout(size);
    } else {
      // Cells about twice the typical facet box: a facet then lies in two
      // to four cells and a cell holds a handful of facets. The typical box
      // is the median of a sample, so that a few huge facets do not coarsen
      // the grid.
      std::vector<float> extents;
      const size_t stride = std::max<size_t>(1, n / 4096);
      for (size_t i = 0; i < n; i += stride) {
        const Box& b = m_boxes[i];
        extents.push_back(std::max(b.maxX - b.minX, b.maxY - b.minY));
      }
      auto mid = extents.begin() + static_cast<std::ptrdiff_t>(extents.size() / 2);
      std::nth_element(extents.begin(), mid, extents.end());
      size = 2.0 * static_cast<double>(*mid);
      // Not finer than the facet count warrants.
      const double area = (m_x1 - m_x0) * (m_y1 - m_y0);
      size = std::max(size, std::sqrt(area / static_cast<double>(n)));
      if (!(size > 0)) size = std::max(m_x1 - m_x0, m_y1 - m_y0);
      Layout(size);
    }
    std::vector<Range> ranges(n);
    size_t total = ComputeRanges(ranges);
    // Many facets much larger than the typical one would fill every cell
    // they cross: coarsen until the lists stay within a few per facet.
    for (int tries = 0; !singleCell && tries < 16 && total > 16 * n + 1024 && m_nx * m_ny > 1; ++tries) {
      size *= 2;
      Layout(size);
      total = ComputeRanges(ranges);
    }

    const size_t cells = static_cast<size_t>(m_nx) * static_cast<size_t>(m_ny);
    if (total >= UINT32_MAX) AfxThrowMemoryException();
    m_start.assign(cells + 1, 0);
    for (const Range& r : ranges)
      for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) ++m_start[static_cast<size_t>(y) * m_nx + x + 1];
    for (size_t c = 0; c < cells; ++c) m_start[c + 1] += m_start[c];
    m_entries.resize(total);
    std::vector<uint32_t> fill(m_start.begin(), m_start.end() - 1);
    for (uint32_t i = 0; i < n; ++i) {
      const Range& r = ranges[i];
      for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) m_entries[fill[static_cast<size_t>(y) * m_nx + x]++] = i;
    }
  } catch (const std::bad_alloc&) {
    Clear();
    AfxThrowMemoryException();
  } catch (...) {
    Clear();
    throw;
  }
}

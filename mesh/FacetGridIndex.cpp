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

int CFacetGridIndex::CellX(double x) const {
  if (x < m_x0 || x > m_x1) return -1;
  const double c = std::floor((x - m_x0) * m_invX);
  return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(m_nx - 1)));
}

int CFacetGridIndex::CellY(double y) const {
  if (y < m_y0 || y > m_y1) return -1;
  const double c = std::floor((y - m_y0) * m_invY);
  return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(m_ny - 1)));
}

int64_t CFacetGridIndex::CellOf(float x, float y) const {
  if (m_nx == 0) return -1;
  const int cx = CellX(x), cy = CellY(y);
  if (cx < 0 || cy < 0) return -1;
  return static_cast<int64_t>(cy) * m_nx + cx;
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

size_t CFacetGridIndex::CountEntries() const {
  size_t total = 0;
  for (const Box& b : m_boxes) {
    const size_t cols = static_cast<size_t>(CellX(b.maxX + kMargin) - CellX(b.minX - kMargin) + 1);
    const size_t rows = static_cast<size_t>(CellY(b.maxY + kMargin) - CellY(b.minY - kMargin) + 1);
    total += cols * rows;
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
    if (singleCell) {
      Layout(HUGE_VAL);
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
      double size = 2.0 * static_cast<double>(*mid);
      // Not finer than the facet count warrants.
      const double area = (m_x1 - m_x0) * (m_y1 - m_y0);
      size = std::max(size, std::sqrt(area / static_cast<double>(n)));
      if (!(size > 0)) size = std::max(m_x1 - m_x0, m_y1 - m_y0);
      Layout(size);
      // Many facets much larger than the typical one would fill every cell
      // they cross: coarsen until the lists stay within a few per facet.
      for (int tries = 0; tries < 16 && CountEntries() > 16 * n + 1024 && m_nx * m_ny > 1; ++tries) {
        size *= 2;
        Layout(size);
      }
    }

    const size_t cells = static_cast<size_t>(m_nx) * static_cast<size_t>(m_ny);
    const size_t total = CountEntries();
    if (total >= UINT32_MAX) AfxThrowMemoryException();
    m_start.assign(cells + 1, 0);
    for (const Box& b : m_boxes) {
      const int x0 = CellX(b.minX - kMargin), x1 = CellX(b.maxX + kMargin);
      const int y0 = CellY(b.minY - kMargin), y1 = CellY(b.maxY + kMargin);
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) ++m_start[static_cast<size_t>(y) * m_nx + x + 1];
    }
    for (size_t c = 0; c < cells; ++c) m_start[c + 1] += m_start[c];
    m_entries.resize(total);
    std::vector<uint32_t> fill(m_start.begin(), m_start.end() - 1);
    for (uint32_t i = 0; i < n; ++i) {
      const Box& b = m_boxes[i];
      const int x0 = CellX(b.minX - kMargin), x1 = CellX(b.maxX + kMargin);
      const int y0 = CellY(b.minY - kMargin), y1 = CellY(b.maxY + kMargin);
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) m_entries[fill[static_cast<size_t>(y) * m_nx + x]++] = i;
    }
  } catch (const std::bad_alloc&) {
    Clear();
    AfxThrowMemoryException();
  } catch (...) {
    Clear();
    throw;
  }
}

// What the scanner import makes of the geometry: steps to millimetres,
// the viewing direction, the rows of old files regularised and zipped into
// facets, sub-areas stitched, plane scans merged, and the objects named.
// All of it in single precision, with the tolerance rule of the mesh code.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "document/ObjManager.h"
#include "fileio/ScannerFile.h"
#include "mesh/3DObject.h"
#include "platform/Numbers.h"

using namespace ScannerFile;

namespace {

constexpr float kInch = 25.4f;

// a is clearly greater than b.
bool IsClearlyGreater(double a, double b) { return IsBeyondTol(a - b) && a > b; }
bool IsClearlyLess(double a, double b) { return IsBeyondTol(a - b) && a < b; }

float SquaredXY(const CVertex* a, const CVertex* b) {
  const float dx = a->x - b->x;
  const float dy = a->y - b->y;
  return dx * dx + dy * dy;
}

// Rotation by a fixed angle in radians, with its sine and cosine taken
// once; no angle, no turn.
struct CAxisTurn {
  float s = 0, c = 1;
  bool active = false;
  explicit CAxisTurn(float angle) {
    if (angle == 0.0f) return;
    s = std::sin(angle);
    c = std::cos(angle);
    active = true;
  }
};

void TurnX(TVECTOR& v, const CAxisTurn& t) {
  if (!t.active) return;
  const float y = v.y * t.c - v.z * t.s;
  const float z = v.y * t.s + v.z * t.c;
  v.y = y;
  v.z = z;
}
void TurnY(TVECTOR& v, const CAxisTurn& t) {
  if (!t.active) return;
  const float x = v.x * t.c + v.z * t.s;
  const float z = v.z * t.c - v.x * t.s;
  v.x = x;
  v.z = z;
}
void TurnZ(TVECTOR& v, const CAxisTurn& t) {
  if (!t.active) return;
  const float x = v.x * t.c - v.y * t.s;
  const float y = v.x * t.s + v.y * t.c;
  v.x = x;
  v.y = y;
}

// Moves every vertex and facet of `from` to the end of `to`; `from` keeps
// empty arrays.
void MoveMesh(C3DObject* from, C3DObject* to) {
  from->ClearRidges();
  to->m_pVertices->Append(*from->m_pVertices);
  from->m_pVertices->RemoveAll();
  to->m_pFacets->Append(*from->m_pFacets);
  from->m_pFacets->RemoveAll();
}

// The vertices that share an edge with `v`: its neighbours in the corner
// loops of its facets, each once, in the order first met. These are the
// other ends of its edges, found without building the object's ridges. A
// vertex has a handful; past that (the apex of a fan of thousands of
// facets) a set remembers them, so that the search stays linear.
void EdgeNeighbours(const CVertex* v, std::vector<CVertex*>& out) {
  constexpr size_t kSearched = 16;
  out.clear();
  std::unordered_set<const CVertex*> seen;
  auto isNew = [&](const CVertex* w) {
    if (out.size() < kSearched) return std::find(out.begin(), out.end(), w) == out.end();
    if (seen.empty()) seen.insert(out.begin(), out.end());
    return seen.insert(w).second;
  };
  for (int i = 0; i < v->GetFacetCount(); ++i) {
    const CFacet* f = v->GetFacet(i);
    const int n = f->GetCount();
    for (int k = 0; k < n; ++k) {
      if (f->GetVertex(k) != v) continue;
      for (CVertex* w : {f->GetVertex((k + 1) % n), f->GetVertex((k + n - 1) % n)}) {
        if (w != v && isNew(w)) out.push_back(w);
      }
    }
  }
}

bool IsEmptyObject(const C3DObject* object) {
  return object->m_pVertices->GetSize() == 0 && object->m_pFacets->GetSize() == 0;
}

// "<prefix>%d" at the start of `text`; FALSE when it is not so.
bool ScanNumberAfter(const std::string& text, const char* prefix, int& number) {
  const size_t n = std::strlen(prefix);
  if (text.compare(0, n, prefix) != 0) return false;
  int value = 0;
  return ScanC(text.c_str() + n, "%d", &value) == 1 ? (number = value, true) : false;
}

}  // namespace

// --- Millimetres and direction ----------------------------------------------------

void RotateVectorX(TVECTOR& v, float angle) { TurnX(v, CAxisTurn(angle)); }
void RotateVectorY(TVECTOR& v, float angle) { TurnY(v, CAxisTurn(angle)); }
void RotateVectorZ(TVECTOR& v, float angle) { TurnZ(v, CAxisTurn(angle)); }

// The conversion of one scan's points, with its turns taken once.
struct CImportQMX::CScanConversion {
  float res[3];
  bool aboutY, aboutX;
  CAxisTurn rotaryX, rotaryY, objX, objY, objZ;

  CScanConversion(const tagSCANPARAM& param, const float objRot[3])
      : res{static_cast<float>(param.resolution[0]), static_cast<float>(param.resolution[1]),
            static_cast<float>(param.resolution[2])},
        aboutY(param.coordSys[0] == 1),
        aboutX(param.coordSys[0] != 1 && param.coordSys[1] == 1),
        rotaryX(param.rotateAxis == 1 ? param.RotaryDegrees() * kDegToRadF : 0.0f),
        rotaryY(param.rotateAxis == 2 ? param.RotaryDegrees() * kDegToRadF : 0.0f),
        objX(objRot[0] * kDegToRadF),
        objY(objRot[1] * kDegToRadF),
        objZ(objRot[2] * kDegToRadF) {}

  TVECTOR Convert(float x, float y, float z) const {
    TVECTOR p;
    if (aboutY) {
      // A cylinder about Y: x is the angle, z the radius.
      const float radius = z * kInch / res[2];
      const float a = x * 360.0f / res[0] * kDegToRadF;
      p = {radius * std::sin(a), y * kInch / res[1], radius * std::cos(a)};
    } else if (aboutX) {
      // A cylinder about X: z is the angle, y the radius.
      const float h = y * kInch / res[1];
      const float a = z * 360.0f / res[2] * kDegToRadF;
      p = {x * kInch / res[0], h * std::sin(a), h * std::cos(a)};
    } else {
      p = {x * kInch / res[0], y * kInch / res[1], z * kInch / res[2]};
    }
    // The rotary axis, then the object rotation about X, Y and Z.
    TurnX(p, rotaryX);
    TurnY(p, rotaryY);
    TurnX(p, objX);
    TurnY(p, objY);
    TurnZ(p, objZ);
    return p;
  }
};

TVECTOR CImportQMX::ConvertScanPoint(float x, float y, float z, const tagSCANPARAM& param) const {
  return CScanConversion(param, m_objRot).Convert(x, y, z);
}

void CImportQMX::ConvertScanPoints(CVertexPtrArray& vertices, const tagSCANPARAM& param) const {
  if (vertices.IsEmpty()) return;
  const CScanConversion conversion(param, m_objRot);
  for (CVertex* v : vertices) v->SetPosition(conversion.Convert(v->x, v->y, v->z));
}

void CImportQMX::SetScanDirection(C3DObject* object, const tagSCANPARAM& param) const {
  TVECTOR d;
  if (m_version >= kFirstNewVersion && param.coordSys[0] == 0 && param.coordSys[1] == 0 && param.kind == 0) {
    d = {0, 0, -1};
    if (param.rotateAxis == 1 || param.rotateAxis == 2) {
      const float a = param.RotaryDegrees() * kDegToRadF;
      if (param.rotateAxis == 1)
        RotateVectorX(d, a);
      else
        RotateVectorY(d, a);
    }
    RotateVectorX(d, m_objRot[0] * kDegToRadF);
    RotateVectorY(d, m_objRot[1] * kDegToRadF);
    RotateVectorZ(d, m_objRot[2] * kDegToRadF);
    if (!IsZeroTol(d.Length())) d.Normalize();
  }
  object->m_direction = d;
}

// --- Rows of old files ----------------------------------------------------------------

void CImportQMX::FillRowGaps(CVertexPtrArray& row, int step, const RECT32& area, int64_t& budget,
                             const RowProgress& progress) {
  const int size = row.GetSize();
  if (size < 2) return;
  const double s = step;
  // At most this many points go into one gap.
  const int64_t maxPerGap =
      std::max<int64_t>(0, (static_cast<int64_t>(area.right) - area.left + step - 1) / step * 2);

  // The filled row is built in `out` in one pass: the points of `row` are
  // moved over as the walk reaches them, and a new point goes in at most two
  // places before the end of `out`, so inserting shifts next to nothing
  // (inserting into the row itself shifted all the rest of it every time).
  // `row` keeps its points until the end; on a failure only the new points
  // go.
  CVertexPtrArray out;
  int taken = 0;  // points of `row` moved into `out`
  auto at = [&](int i) {
    while (out.GetSize() <= i) out.Add(row[taken++]);
    return out[i];
  };
  auto count = [&] { return out.GetSize() + (size - taken); };
  // Points walked or made since the last progress call.
  int64_t work = 0;
  auto advance = [&] {
    if (progress && ++work >= kRowProgressPoints) {
      work = 0;
      if (!progress()) ThrowCancelled();
    }
  };
  // `newPoints` new points at i, i + 1, ... made by `make(j)`.
  auto insert = [&](int i, int64_t newPoints, const auto& make) {
    if (i > 0) at(i - 1);
    out.InsertAt(i, nullptr, static_cast<int>(newPoints));
    for (int64_t j = 0; j < newPoints; ++j) {
      advance();
      out[i + static_cast<int>(j)] = make(j);
    }
  };
  try {
    out.Reserve(size);
    bool flag = true;
    for (int i = 0; i < count() - 1; ++i) {
      advance();
      const double c = at(i)->x;
      const double n = at(i + 1)->x;
      if (i > 0) {
        const double p = at(i - 1)->x;
        if (flag && c - p < s && n - c < s) {
          flag = false;  // left to the thinning
          continue;
        }
        flag = true;
      }
      if (i + 2 < count() && at(i + 2)->x - n > s) {
        // One point into the wide gap that follows.
        const double x = n - c == s ? n + s : c + s;
        const double after = at(i + 2)->x;
        int where = -1;
        if (n < x && x < after)
          where = i + 2;
        else if (c < x && x < n)
          where = i + 1;
        if (where >= 0) {
          if (--budget < 0) ThrowBadFormat();
          const CVertex* from = at(i + 1);
          const TVECTOR p{static_cast<float>(x), from->y, from->z};
          insert(where, 1, [&](int64_t) { return CVertex::NewAt(p); });
        }
        continue;
      }
      // New points at c + s, c + 2s, ... below n.
      int64_t k = n > c ? static_cast<int64_t>(std::ceil((n - c) / s)) - 1 : 0;
      k = std::min(k, maxPerGap);
      if (k <= 0) continue;
      budget -= k;
      if (budget < 0) ThrowBadFormat();
      const CVertex* from = at(i);
      const float y = from->y, z = from->z;
      insert(i + 1, k, [&](int64_t j) {
        return CVertex::NewAt({static_cast<float>(c + static_cast<double>(j + 1) * s), y, z});
      });
      i += static_cast<int>(k);
    }
    while (taken < size) out.Add(row[taken++]);
  } catch (...) {
    // The points of `row` stand in `out` in their order; the others are new.
    int original = 0;
    for (CVertex* v : out) {
      if (original < taken && v == row[original]) {
        ++original;
      } else if (v != nullptr) {
        CVertex::Delete(v);
      }
    }
    throw;
  }
  row.Swap(out);
}

void CImportQMX::RegulariseRow(CVertexPtrArray& row, int step, const RECT32& area, int64_t& budget,
                               const RowProgress& progress) {
  FillRowGaps(row, step, area, budget, progress);
  const int n = row.GetSize();
  if (n < 3) return;
  const double s = step;
  // A point nearer than a step to both neighbours goes; the next one is
  // then measured against the point kept before it.
  int kept = 1;
  for (int i = 1; i < n - 1; ++i) {
    const double p = row[kept - 1]->x;
    const double c = row[i]->x;
    const double next = row[i + 1]->x;
    if (c - p < s && next - c < s) {
      CVertex::Delete(row[i]);
    } else {
      row[kept++] = row[i];
    }
  }
  row[kept++] = row[n - 1];
  row.SetSize(kept);
}

void CImportQMX::BuildRowFacets(const tagSCANPARAM& param, CVertexPtrArray2D& rows, CFacetPtrArray& facets,
                                CVertexPtrArray& vertices) const {
  if (rows.GetSize() >= 2 && !rows[0]->IsEmpty()) {
    // About one facet per point, as on a regular grid.
    int points = 0;
    for (const CVertexPtrArray* row : rows) points += row->GetSize();
    facets.Reserve(facets.GetSize() + points);
    for (int k = 0; k + 1 < rows.GetSize(); ++k) ZipRows(param, *rows[k], *rows[k + 1], facets, m_option);
  }
  int total = 0;
  for (CVertexPtrArray* row : rows) {
    row->KeepIf([](CVertex* v) {
      if (v->GetFacetCount() > 0) return true;
      CVertex::Delete(v);
      return false;
    });
    total += row->GetSize();
  }
  vertices.Reserve(vertices.GetSize() + total);
  rows.AppendAllTo(vertices);
  for (CVertexPtrArray* row : rows) delete row;
  rows.RemoveAll();
}

// --- The row zipper ------------------------------------------------------------------

void ZipRows(const tagSCANPARAM& param, const CVertexPtrArray& first, const CVertexPtrArray& second,
             CFacetPtrArray& facets, const tagIMPORT_OPTION& option) {
  const CVertexPtrArray& A = first;
  const CVertexPtrArray& B = second;
  if (A.IsEmpty() || B.IsEmpty()) return;
  const int lastA = A.GetSize() - 1;
  const int lastB = B.GetSize() - 1;
  const float floor = option.excludeEmpty ? param.FloorHeight() : 0.0f;

  auto emit = [&](CVertex* c0, CVertex* c1, CVertex* c2, CVertex* c3) {
    CVertex* corners[4] = {c0, c1, c2, c3};
    const int count = c3 != nullptr ? 4 : 3;
    if (option.excludeEmpty) {
      bool allAtFloor = true;
      for (int k = 0; k < count && allAtFloor; ++k) allAtFloor = IsEqualTol(corners[k]->z, floor);
      if (allAtFloor) return;
    }
    CFacet* f = CFacet::New();
    f->colour = option.faceColor;
    f->SetVertices(c0, c1, c2, c3);
    AppendNewFacet(facets, f);
  };

  int i = 0, n = 0;
  while (i < lastA || n < lastB) {
    CVertex* a = A[i];
    CVertex* b = B[n];
    const bool hasA = i < lastA;
    const bool hasB = n < lastB;
    CVertex* a1 = hasA ? A[i + 1] : a;
    CVertex* b1 = hasB ? B[n + 1] : b;
    const double h = SquaredXY(a1, b);
    const double u = SquaredXY(b1, a);
    const double w = SquaredXY(a1, b1);

    bool useA1 = false, useB1 = false;
    if (!IsClearlyLess(h, u)) {
      if (IsClearlyLess(w, u) || !hasB) {
        if (hasA) ++i;
        if (hasB) ++n;
        useA1 = useB1 = true;
      } else {
        ++n;
        useB1 = true;
      }
    } else if (IsClearlyLess(w, h) && hasA) {
      ++i;
      if (hasB) ++n;
      useA1 = useB1 = true;
    } else if (!hasA) {
      if (hasB) ++n;
      useB1 = true;
    } else {
      ++i;
      useA1 = true;
    }

    // A corner that did not move on is dropped.
    if (useA1 && useB1 && a1 == b1) continue;
    useA1 = useA1 && a1 != a;
    useB1 = useB1 && b1 != b;
    if (!useA1 && !useB1) continue;
    if (useA1 && useB1) {
      if (option.triangulate) {
        const double G = std::fabs(static_cast<double>(a->z) - b1->z);
        const double F = std::fabs(static_cast<double>(b->z) - a1->z);
        if (IsBeyondTol(G - F)) {
          if (G >= F) {
            emit(b, a, a1, nullptr);
            emit(a1, b1, b, nullptr);
          } else {
            emit(b, a, b1, nullptr);
            emit(a, a1, b1, nullptr);
          }
          continue;
        }
      }
      emit(b, a, a1, b1);
    } else {
      emit(b, a, useA1 ? a1 : b1, nullptr);
    }
  }
}

// --- Stitching of sub-areas ----------------------------------------------------------------

class CImportQMX::CMergeSubAreaNorth : public CImportQMX::CMergeSubArea {
 public:
  bool IsOnInnerEdge(const CVertex* v) const override { return IsEqualTol(v->y, innerMax.y); }
  bool IsOnBoxEdge(const CVertex* v) const override { return IsEqualTol(v->y, boxMax.y); }
  bool IsBeyondInnerEdge(const CVertex* v) const override { return IsClearlyGreater(v->y, innerMax.y); }
  bool IsBefore(const CVertex* v, const CVertex* s) const override {
    return IsClearlyLess(v->x, s->x) && IsEqualTol(v->y, s->y);
  }
  bool IsAfter(const CVertex* v, const CVertex* e) const override {
    return IsClearlyGreater(v->x, e->x) && IsEqualTol(v->y, e->y);
  }
  void SortRow(CVertexPtrArray& row) const override { row.SortByX(TRUE); }
  bool IsRingFirst() const override { return false; }
  bool IsAlongX() const override { return true; }
};

class CImportQMX::CMergeSubAreaSouth : public CImportQMX::CMergeSubArea {
 public:
  bool IsOnInnerEdge(const CVertex* v) const override { return IsEqualTol(v->y, innerMin.y); }
  bool IsOnBoxEdge(const CVertex* v) const override { return IsEqualTol(v->y, boxMin.y); }
  bool IsBeyondInnerEdge(const CVertex* v) const override { return IsClearlyLess(v->y, innerMin.y); }
  bool IsBefore(const CVertex* v, const CVertex* s) const override {
    return IsClearlyLess(v->x, s->x) && IsEqualTol(v->y, s->y);
  }
  bool IsAfter(const CVertex* v, const CVertex* e) const override {
    return IsClearlyGreater(v->x, e->x) && IsEqualTol(v->y, e->y);
  }
  void SortRow(CVertexPtrArray& row) const override { row.SortByX(TRUE); }
  bool IsRingFirst() const override { return true; }
  bool IsAlongX() const override { return true; }
};

class CImportQMX::CMergeSubAreaWest : public CImportQMX::CMergeSubArea {
 public:
  bool IsOnInnerEdge(const CVertex* v) const override { return IsEqualTol(v->x, innerMin.x); }
  bool IsOnBoxEdge(const CVertex* v) const override { return IsEqualTol(v->x, boxMin.x); }
  bool IsBeyondInnerEdge(const CVertex* v) const override { return IsClearlyLess(v->x, innerMin.x); }
  bool IsBefore(const CVertex* v, const CVertex* s) const override {
    return IsClearlyLess(v->y, s->y) && IsEqualTol(v->x, s->x);
  }
  bool IsAfter(const CVertex* v, const CVertex* e) const override {
    return IsClearlyGreater(v->y, e->y) && IsEqualTol(v->x, e->x);
  }
  void SortRow(CVertexPtrArray& row) const override { row.SortByY(TRUE); }
  bool IsRingFirst() const override { return false; }
  bool IsAlongX() const override { return false; }
};

class CImportQMX::CMergeSubAreaEast : public CImportQMX::CMergeSubArea {
 public:
  bool IsOnInnerEdge(const CVertex* v) const override { return IsEqualTol(v->x, innerMax.x); }
  bool IsOnBoxEdge(const CVertex* v) const override { return IsEqualTol(v->x, boxMax.x); }
  bool IsBeyondInnerEdge(const CVertex* v) const override { return IsClearlyGreater(v->x, innerMax.x); }
  bool IsBefore(const CVertex* v, const CVertex* s) const override {
    return IsClearlyLess(v->y, s->y) && IsEqualTol(v->x, s->x);
  }
  bool IsAfter(const CVertex* v, const CVertex* e) const override {
    return IsClearlyGreater(v->y, e->y) && IsEqualTol(v->x, e->x);
  }
  void SortRow(CVertexPtrArray& row) const override { row.SortByY(TRUE); }
  bool IsRingFirst() const override { return true; }
  bool IsAlongX() const override { return false; }
};

void CImportQMX::CMergeSubArea::Run(const tagSTITCH& stitch, const tagIMPORT_OPTION& option) {
  innerMin = stitch.innerMin;
  innerMax = stitch.innerMax;
  boxMin = stitch.boxMin;
  boxMax = stitch.boxMax;
  target = stitch.target;
  source = stitch.source;

  CVertexPtrArray inner;
  for (CVertex* v : *stitch.inner) {
    if (IsOnInnerEdge(v)) inner.Add(v);
  }

  // The first ring of the target's vertices outside the overlap.
  CVertexPtrArray ring;
  std::vector<CVertex*> neighbours;
  for (CVertex* v : inner) {
    EdgeNeighbours(v, neighbours);
    for (CVertex* w : neighbours) {
      if (!w->IsSelected() && IsBeyondInnerEdge(w)) ring.Add(w);
    }
  }
  if (!ring.IsEmpty()) {
    SortRow(ring);
    ring.RemoveRepeatedPointers();
    const bool alongX = IsAlongX();
    const CVertex* start = ring[0];
    const CVertex* end = ring[ring.GetUpperBound()];
    // Past the box's corners the ring reaches one vertex further along
    // its line, so that the seam meets the target's surface there.
    if (!IsClearlyLess(alongX ? start->x : start->y, alongX ? boxMin.x : boxMin.y)) {
      CVertex* s = ring[0];
      EdgeNeighbours(s, neighbours);
      for (CVertex* e : neighbours) {
        if (IsBefore(e, s)) ring.InsertAt(0, e);
      }
    }
    if (!IsClearlyGreater(alongX ? end->x : end->y, alongX ? boxMax.x : boxMax.y)) {
      CVertex* e0 = ring[ring.GetUpperBound()];
      EdgeNeighbours(e0, neighbours);
      for (CVertex* e : neighbours) {
        if (IsAfter(e, e0)) ring.Add(e);
      }
    }
    for (CVertex* v : ring) v->SetSelected(TRUE);
  }

  CVertexPtrArray box;
  for (CVertex* v : *source->m_pVertices) {
    if (IsOnBoxEdge(v)) box.Add(v);
  }
  SortRow(box);
  box.RemoveRepeatedPointers();

  const tagSCANPARAM* param = GetScanParam(target);
  tagSCANPARAM none;
  if (IsRingFirst())
    ZipRows(param != nullptr ? *param : none, ring, box, *target->m_pFacets, option);
  else
    ZipRows(param != nullptr ? *param : none, box, ring, *target->m_pFacets, option);
}

void CImportQMX::StitchSubAreas(C3DObjManager* model, const tagIMPORT_OPTION& option, int first, int) {
  // Edges are followed through the facets (EdgeNeighbours): the objects'
  // ridges, which an import never keeps, are not built for this.

  CMergeSubAreaNorth north;
  CMergeSubAreaSouth south;
  CMergeSubAreaWest west;
  CMergeSubAreaEast east;
  CMergeSubArea* const sides[4] = {&north, &south, &west, &east};

  int later = model->GetObjCount() - 1;
  while (later > first) {
    C3DObject* L = model->GetObjAt(later);
    TVECTOR boxMin, boxMax;
    const bool hasBox = L->GetBoundingBox(boxMin, boxMax) != FALSE;
    for (int e = later - 1; hasBox && e >= first; --e) {
      C3DObject* E = model->GetObjAt(e);
      CVertexPtrArray inner;
      for (CVertex* v : *E->m_pVertices) {
        const bool in = v->x >= boxMin.x && v->x <= boxMax.x && v->y >= boxMin.y && v->y <= boxMax.y;
        v->SetSelected(in ? TRUE : FALSE);
        if (in) inner.Add(v);
      }
      if (inner.IsEmpty()) continue;

      CMergeSubArea::tagSTITCH stitch;
      stitch.innerMin = stitch.innerMax = inner[0]->GetPosition();
      for (const CVertex* v : inner) {
        stitch.innerMin.x = std::min(stitch.innerMin.x, v->x);
        stitch.innerMin.y = std::min(stitch.innerMin.y, v->y);
        stitch.innerMax.x = std::max(stitch.innerMax.x, v->x);
        stitch.innerMax.y = std::max(stitch.innerMax.y, v->y);
      }
      stitch.boxMin = boxMin;
      stitch.boxMax = boxMax;
      stitch.target = E;
      stitch.source = L;
      stitch.inner = &inner;
      for (CMergeSubArea* side : sides) side->Run(stitch, option);

      E->DeleteSelectedFacets();
      MoveMesh(L, E);
      break;
    }

    // The new objects left empty by a merge are dropped; a merge starts
    // the pass again from the last object.
    bool removed = false;
    for (int i = model->GetObjCount() - 1; i >= first; --i) {
      C3DObject* object = model->GetObjAt(i);
      if (!IsEmptyObject(object)) continue;
      model->RemoveObjAt(i);
      DeleteScanParam(object);
      C3DObject::Delete(object);
      removed = true;
    }
    later = removed ? model->GetObjCount() - 1 : later - 1;
  }
}

// --- Merging the scans of newer files --------------------------------------------------

void CImportQMX::MergeScans(C3DObjManager* model, const tagIMPORT_OPTION&, int first, int last) {
  C3DObject* target = model->GetObjAt(first);
  const tagSCANPARAM* param = GetScanParam(target);
  if (param != nullptr && (param->coordSys[0] == 1 || param->rotateAxis != 0)) return;
  int vertices = 0, facets = 0;
  for (int i = first; i <= last; ++i) {
    vertices += model->GetObjAt(i)->m_pVertices->GetSize();
    facets += model->GetObjAt(i)->m_pFacets->GetSize();
  }
  target->m_pVertices->Reserve(vertices);
  target->m_pFacets->Reserve(facets);
  for (int i = first + 1; i <= last; ++i) MoveMesh(model->GetObjAt(i), target);
  for (int i = last; i > first; --i) {
    C3DObject* object = model->GetObjAt(i);
    model->RemoveObjAt(i);
    DeleteScanParam(object);
    C3DObject::Delete(object);
  }
  // Welded without ridges: an import keeps none.
  target->ClearRidges();
  target->m_pVertices->MergeCoincidentVertices(*target->m_pFacets, *target->m_pRidges, nullptr, TRUE);
}

// --- Naming -------------------------------------------------------------------------------

void CImportQMX::ApplyNames(C3DObjManager* model, int first, int previousGroup,
                            const std::vector<tagNAME_ENTRY>& names) {
  int group = previousGroup;
  const std::string* previousName = nullptr;
  const std::string none;
  for (size_t k = 0; k < names.size(); ++k) {
    const tagNAME_ENTRY& entry = names[k];
    if (entry.group != (previousName != nullptr ? *previousName : none)) ++group;
    previousName = &entry.group;
    const int index = first + static_cast<int>(k);
    if (index >= model->GetObjCount()) continue;
    tagObjNameData& name = model->GetObjAt(index)->m_name;
    name.name = entry.name;
    name.group = entry.group;
    name.groupNumber = group;
  }
}

void CImportQMX::NameByKind(C3DObjManager* model, int first, const std::string& title) {
  int plane = 0, rotary = 0, group = 0;
  for (int i = 0; i < first; ++i) {
    const tagObjNameData& name = model->GetObjAt(i)->m_name;
    int n;
    if (ScanNumberAfter(name.group, "Plane-", n)) plane = std::max(plane, n);
    if (ScanNumberAfter(name.name, "Rotary-", n)) rotary = std::max(rotary, n);
    group = std::max(group, name.groupNumber);
  }
  int surface = 0;
  const RECT32* previousArea = nullptr;
  for (int i = first, k = 1; i < model->GetObjCount(); ++i, ++k) {
    C3DObject* object = model->GetObjAt(i);
    tagObjNameData& name = object->m_name;
    const tagSCANPARAM* param = GetScanParam(object);
    if (param == nullptr || param->kind == 2) {
      name.name = title + FormatC("-%d", k);
    } else if (param->IsCylindrical()) {
      name.name = FormatC("Rotary-%d", ++rotary);
      previousArea = nullptr;
    } else {
      if (previousArea == nullptr || !(param->area == *previousArea)) {
        ++plane;
        ++group;
        surface = 0;
      }
      name.name = FormatC("Surface-%d", ++surface);
      name.group = FormatC("Plane-%d", plane);
      name.groupNumber = group;
      previousArea = &param->area;
    }
  }
}

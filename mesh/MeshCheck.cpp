/*
 * Checks a mesh's adjacency and returns each fault as a sentence. CheckMesh first turns each array
 * into a pointer set through CChecker::Members, which reports NULL and repeated entries, and then
 * runs the facet, vertex and ridge checks against those sets; the ridge checks run only when a
 * ridge array is given. The listings at the vertices are gathered once into a sorted CListings, so
 * each lookup is a binary search. All checks write through one CChecker, which drops faults beyond
 * the limit and lets the per-element loops stop once it is full. CountBoundarySides and
 * CountNonManifoldSides count side uses from the facets' corners alone.
 */
#include "mesh/MeshCheck.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "mesh/Facet.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"

namespace {

// Collects fault texts up to a limit shared by every check of one CheckMesh call.
class CChecker {
 public:
  explicit CChecker(size_t limit) : m_limit(limit) {}

  // Streams all parts into one string, so numbers and text mix: Fault("facet ", 3, " has ", 5, "
  // corners") gives "facet 3 has 5 corners". Once the limit is reached, further calls record
  // nothing.
  template <class... Parts>
  void Fault(const Parts&... parts) {
    if (m_faults.size() >= m_limit) return;
    std::ostringstream s;
    (s << ... << parts);
    m_faults.push_back(s.str());
  }
  bool Full() const { return m_faults.size() >= m_limit; }

  // The non-NULL pointers of the array. A duplicate is reported at its second index but stays in
  // the set once, so later checks still treat it as a member.
  template <class T, class Array>
  std::unordered_set<const T*> Members(const Array& a, const char* what) {
    std::unordered_set<const T*> set;
    set.reserve(static_cast<size_t>(a.GetSize()));
    for (int i = 0; i < a.GetSize(); ++i) {
      const T* p = a[i];
      if (p == nullptr) {
        Fault(what, " ", i, " is NULL");
      } else if (!set.insert(p).second) {
        Fault(what, " ", i, " is listed twice");
      }
    }
    return set;
  }

  // Public so that CheckMesh can move the faults out at the end.
  std::vector<std::string> m_faults;

 private:
  size_t m_limit;
};

// Every (vertex, facet) or (vertex, ridge) pair listed at a vertex, sorted
// once, so that a vertex of high valence costs no more than its list.
class CListings {
 public:
  // An item listed twice at one owner gives two equal pairs, which Count then reports as 2.
  template <class List>
  void Add(const void* owner, const List& list) {
    for (const auto* item : list) m_pairs.emplace_back(owner, item);
  }
  // Must run after the last Add and before any Count, because equal_range needs the pairs sorted.
  void Seal() { std::sort(m_pairs.begin(), m_pairs.end()); }
  // How often `item` is listed at `owner`.
  int Count(const void* owner, const void* item) const {
    const auto range = std::equal_range(m_pairs.begin(), m_pairs.end(), std::make_pair(owner, item));
    return static_cast<int>(range.second - range.first);
  }

 private:
  std::vector<std::pair<const void*, const void*>> m_pairs;
};

// Tests consecutive corners, including the wrap from the last corner to the first; for a triangle
// v0 v1 v2 these are (v0,v1), (v1,v2) and (v2,v0).
bool IsSide(const CFacet* f, const CRidge* r) {
  for (int i = 0; i < f->count; ++i) {
    if (r->HasEnds(f->v[i], f->v[(i + 1) % f->count])) return true;
  }
  return false;
}

bool InSlots(const CFacet* f, const CRidge* r) {
  for (const CRidge* s : f->ridges) {
    if (s == r) return true;
  }
  return false;
}

void CheckFacets(CChecker& c, const CFacetPtrArray& facets, const std::unordered_set<const CVertex*>& vset,
                 const MeshCheckOptions& options) {
  CListings listings;
  // Built from the vertex set, so a vertex that the array lists twice adds its listings only once.
  for (const CVertex* v : vset) listings.Add(v, v->facets);
  listings.Seal();
  for (int i = 0; i < facets.GetSize() && !c.Full(); ++i) {
    const CFacet* f = facets[i];
    // NULL entries were already reported by Members.
    if (f == nullptr) continue;
    // The other checks of a facet with a bad corner count are skipped.
    if (f->count != 3 && f->count != 4) {
      c.Fault("facet ", i, " has ", f->count, " corners");
      continue;
    }
    // Slots from the count up to index 3 must be NULL; for a triangle that is slot 3 alone.
    for (int k = f->count; k < 4; ++k) {
      if (f->v[k] != nullptr) c.Fault("facet ", i, " has corner ", k, " beyond its count");
    }
    for (int k = 0; k < f->count; ++k) {
      const CVertex* v = f->v[k];
      // A corner outside the vertex array is not looked up in the listings.
      if (v == nullptr || vset.count(v) == 0) {
        c.Fault("facet ", i, " corner ", k, " is not a vertex of the mesh");
        continue;
      }
      const int listed = listings.Count(v, f);
      // Exactly one listing is required, so a missing listing (0) and a doubled one (2) are both
      // faults.
      if (listed != 1) c.Fault("facet ", i, " is listed ", listed, " times at its corner ", k);
      if (options.noRepeatedCorners) {
        // Each later repeat of the corner gives one fault; a quad a, b, a, c gives one.
        for (int j = k + 1; j < f->count; ++j) {
          if (f->v[j] == v) c.Fault("facet ", i, " uses a vertex twice");
        }
      }
    }
  }
}

void CheckVertices(CChecker& c, const CVertexPtrArray& vertices, const std::unordered_set<const CFacet*>& fset,
                   const std::unordered_set<const CRidge*>* rset) {
  for (int i = 0; i < vertices.GetSize() && !c.Full(); ++i) {
    const CVertex* v = vertices[i];
    if (v == nullptr) continue;
    // Each facet that the vertex lists must be in the facet array and must use the vertex.
    for (const CFacet* f : v->facets) {
      if (f == nullptr || fset.count(f) == 0) {
        c.Fault("vertex ", i, " lists a facet that is not in the mesh");
      } else if (!f->HasVertex(v)) {
        c.Fault("vertex ", i, " lists a facet that does not use it");
      }
    }
    // A NULL list means the vertex has no ridges; an allocated empty list is a fault. Without a
    // ridge array, every ridge that a vertex lists is reported.
    if (v->ridges != nullptr) {
      if (v->ridges->IsEmpty()) c.Fault("vertex ", i, " keeps an empty ridge list");
      for (const CRidge* r : *v->ridges) {
        if (rset == nullptr || r == nullptr || rset->count(r) == 0) {
          c.Fault("vertex ", i, " lists a ridge that is not in the mesh");
        } else if (!r->HasEnd(v)) {
          c.Fault("vertex ", i, " lists a ridge that does not end at it");
        }
      }
    }
  }
}

void CheckRidges(CChecker& c, const CRidgePtrArray& ridges, const CFacetPtrArray& facets,
                 const std::unordered_set<const CVertex*>& vset, const std::unordered_set<const CFacet*>& fset,
                 const std::unordered_set<const CRidge*>& rset, const MeshCheckOptions& options) {
  // Keeps the first ridge seen under each key.
  std::unordered_map<uint64_t, const CRidge*> byEnds;
  // Orders the two addresses, so (a, b) and (b, a) give the same key, and then mixes them.
  // Different pairs can share a key, so the caller confirms with HasEnds before reporting.
  auto pairKey = [](const CVertex* a, const CVertex* b) {
    auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    if (x > y) std::swap(x, y);
    return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y);
  };
  CListings listings;
  // Vertices with a NULL ridge list contribute nothing.
  for (const CVertex* v : vset) {
    if (v->ridges != nullptr) listings.Add(v, *v->ridges);
  }
  listings.Seal();
  for (int i = 0; i < ridges.GetSize() && !c.Full(); ++i) {
    const CRidge* r = ridges[i];
    if (r == nullptr) continue;
    for (const CVertex* end : {r->start, r->end}) {
      if (end == nullptr || vset.count(end) == 0) {
        c.Fault("ridge ", i, " ends at a vertex that is not in the mesh");
      } else if (listings.Count(end, r) == 0) {
        c.Fault("ridge ", i, " is not listed at its end");
      }
    }
    for (int k = 0; k < r->GetFacetCount(); ++k) {
      const CFacet* f = r->GetFacet(k);
      if (f == nullptr || fset.count(f) == 0) {
        c.Fault("ridge ", i, " lists a facet that is not in the mesh");
        continue;
      }
      // Find returns the first index of the facet, so a different index means an earlier slot
      // holds it: for facets f, g, f, slot 2 finds 0.
      if (r->facets.Find(f) != k) c.Fault("ridge ", i, " lists a facet twice");
      if (!IsSide(f, r)) c.Fault("ridge ", i, " lists a facet that does not have it as a side");
      if (!InSlots(f, r)) c.Fault("ridge ", i, " lists a facet that does not hold it");
    }
    if (options.ridgesComplete) {
      auto [it, fresh] = byEnds.emplace(pairKey(r->start, r->end), r);
      // A key shared by ridges with different ends is a hash collision and is not reported.
      if (!fresh && it->second->HasEnds(r->start, r->end)) c.Fault("ridge ", i, " joins the same vertices as another");
    }
  }
  for (int i = 0; i < facets.GetSize() && !c.Full(); ++i) {
    const CFacet* f = facets[i];
    if (f == nullptr) continue;
    // NULL slots are allowed here; with ridgesComplete, each side must still find a ridge in some
    // slot.
    for (const CRidge* r : f->ridges) {
      if (r == nullptr) continue;
      if (rset.count(r) == 0) {
        c.Fault("facet ", i, " holds a ridge that is not in the mesh");
      } else if (r->facets.Find(f) < 0) {
        c.Fault("facet ", i, " holds a ridge that does not list it");
      }
    }
    if (options.ridgesComplete) {
      for (int k = 0; k < f->count; ++k) {
        const CVertex* a = f->v[k];
        const CVertex* b = f->v[(k + 1) % f->count];
        bool found = false;
        for (const CRidge* r : f->ridges) found = found || (r != nullptr && r->HasEnds(a, b));
        if (!found) c.Fault("facet ", i, " side ", k, " has no ridge");
      }
    }
  }
}

// Uses of every side (unordered vertex pair) by the facets.
std::unordered_map<uint64_t, uint32_t> SideUses(const CFacetPtrArray& facets) {
  // Gives vertices dense ids in the order first seen, so two 32-bit ids pack into one 64-bit key
  // without collision, the smaller id in the high half: ids 5 and 2 give 2 << 32 | 5. The facets
  // are dereferenced without a NULL check.
  std::unordered_map<const CVertex*, uint32_t> ids;
  ids.reserve(static_cast<size_t>(facets.GetSize()) * 2);
  // The new id is ids.size() taken before the insert; for a vertex already present, emplace
  // returns its existing id.
  auto id = [&](const CVertex* v) { return ids.emplace(v, static_cast<uint32_t>(ids.size())).first->second; };
  std::unordered_map<uint64_t, uint32_t> uses;
  uses.reserve(static_cast<size_t>(facets.GetSize()) * 2);
  for (const CFacet* f : facets) {
    for (int k = 0; k < f->count; ++k) {
      uint64_t a = id(f->v[k]), b = id(f->v[(k + 1) % f->count]);
      if (a > b) std::swap(a, b);
      ++uses[a << 32 | b];
    }
  }
  return uses;
}

}  // namespace

// The sets are built first because every check tests membership against them. With a limit of 0,
// nothing is recorded, and a broken mesh gives an empty result.
std::vector<std::string> CheckMesh(const CVertexPtrArray& vertices, const CFacetPtrArray& facets,
                                   const CRidgePtrArray* ridges, const MeshCheckOptions& options, size_t limit) {
  CChecker c(limit);
  auto vset = c.Members<CVertex>(vertices, "vertex");
  auto fset = c.Members<CFacet>(facets, "facet");
  std::unordered_set<const CRidge*> rset;
  if (ridges != nullptr) rset = c.Members<CRidge>(*ridges, "ridge");
  CheckFacets(c, facets, vset, options);
  // Without ridges, a null set is passed, so that any ridge a vertex lists is reported.
  CheckVertices(c, vertices, fset, ridges != nullptr ? &rset : nullptr);
  if (ridges != nullptr) CheckRidges(c, *ridges, facets, vset, fset, rset, options);
  return std::move(c.m_faults);
}

size_t CountBoundarySides(const CFacetPtrArray& facets) {
  size_t n = 0;
  // Two triangles sharing one side have five sides; four are used once, so the count is 4.
  for (const auto& [side, uses] : SideUses(facets)) n += uses == 1;
  return n;
}

size_t CountNonManifoldSides(const CFacetPtrArray& facets) {
  size_t n = 0;
  for (const auto& [side, uses] : SideUses(facets)) n += uses >= 3;
  return n;
}

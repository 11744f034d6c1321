#include "mesh/Ridge.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh/Facet.h"
#include "mesh/Vertex.h"

CRidge::~CRidge() {
  CVertex::Delete(edgePoint);
  edgePoint = nullptr;
}

CRidge* CRidge::NewBetween(CVertex* a, CVertex* b) { return Pool().New(a, b); }

CRidge* CRidge::Create(CVertex* a, CVertex* b) {
  CRidge* r = NewBetween(a, b);
  try {
    a->AddRidge(r);
    b->AddRidge(r);
  } catch (...) {
    a->RemoveRidge(r);
    Delete(r);
    throw;
  }
  return r;
}

void CRidge::Delete(CRidge* r) { Pool().Delete(r); }

void CRidge::SwapEnds() { std::swap(start, end); }

void CRidge::RemoveFacet(CFacet* f) {
  if (f == nullptr) {
    facets.RemoveAll();
  } else {
    facets.Remove(f);
  }
}

void CRidge::RemoveFacetAt(int i) {
  if (i >= 0 && i < facets.GetSize()) facets.RemoveAt(i);
}

void CRidge::Detach() {
  if (start != nullptr) start->RemoveRidge(this);
  if (end != nullptr) end->RemoveRidge(this);
  for (CFacet* f : facets) f->RemoveRidge(this);
  facets.RemoveAll();
}

void CRidgePtrArray::DeleteAll() {
  ForEachKeepingAlive(*this, [](CRidge* r) {
    if (r == nullptr) return;
    r->Detach();
    CRidge::Delete(r);
  });
  RemoveAll();
}

void CRidgePtrArray::SetMark(int m) {
  for (CRidge* r : *this) r->mark = m;
}

void CRidgePtrArray::DeleteMarked() {
  KeepIf([](CRidge* r) {
    if (r->mark == 0) return true;
    CRidge::Delete(r);
    return false;
  });
}

void CRidgePtrArray2D::DeleteAll() {
  for (CRidgePtrArray* chain : *this) {
    if (chain == nullptr) continue;
    chain->DeleteAll();
    delete chain;
  }
  RemoveAll();
}

// --- Chaining ridges head to tail ---------------------------------------------
//
// The chaining tries the input ridges in array order and, after every
// attachment, starts again from the first entry; so the ridge attached next
// is always the lowest-numbered remaining one that touches the chain's free
// start or free end. Indexing the remaining ridges by vertex finds that one
// directly, and indexing the chain's ridge ends finds where the chain runs
// into itself, so long cut lines chain in linear time.

namespace {

class CLoopBuilder {
 public:
  CLoopBuilder(CRidgePtrArray& input, CRidgePtrArray2D& out) : m_in(input), m_out(out) {
    for (int i = 0; i < input.GetSize(); ++i) {
      CRidge* r = input[i];
      if (r == nullptr) continue;
      m_touching[r->start].indices.push_back(i);
      if (r->end != r->start) m_touching[r->end].indices.push_back(i);
    }
  }

  void Run() {
    int next = 0;  // entries before it are all consumed
    for (;;) {
      while (next < m_in.GetSize() && m_in[next] == nullptr) ++next;
      if (next >= m_in.GetSize()) break;
      StartChain(Consume(next));
      for (;;) {
        int k = LowestTouching();
        if (k < 0) break;
        Attach(Consume(k));
        if (m_chain.empty()) break;  // it closed
      }
      if (!m_chain.empty()) Emit(m_chain.begin(), m_chain.end());
      m_chain.clear();
      m_endsAt.clear();
    }
    m_in.RemoveAll();
  }

 private:
  struct Touching {
    std::vector<int> indices;  // ascending
    size_t cursor = 0;         // indices before it are consumed
  };

  CRidge* Consume(int i) {
    CRidge* r = m_in[i];
    m_in[i] = nullptr;
    return r;
  }

  int LowestAt(CVertex* v) {
    auto it = m_touching.find(v);
    if (it == m_touching.end()) return -1;
    Touching& t = it->second;
    while (t.cursor < t.indices.size() && m_in[t.indices[t.cursor]] == nullptr) ++t.cursor;
    return t.cursor < t.indices.size() ? t.indices[t.cursor] : -1;
  }

  int LowestTouching() {
    if (m_chain.empty()) return -1;
    int a = LowestAt(m_chain.front()->start);
    int b = LowestAt(m_chain.back()->end);
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
  }

  void StartChain(CRidge* r) {
    m_base = 0;
    m_chain.push_back(r);
    // A ridge from a vertex to itself is a closed chain on its own.
    if (r->start == r->end) {
      Emit(m_chain.begin(), m_chain.end());
      m_chain.clear();
    }
  }

  void Attach(CRidge* p) {
    CVertex* first = m_chain.front()->start;
    CVertex* last = m_chain.back()->end;
    if (p->end == first || p->start == first) {
      if (p->end != first) p->SwapEnds();
      m_chain.push_front(p);
      --m_base;
      // The new front ridge ends where the old chain started: an inner end.
      m_endsAt[p->end].push_back(m_base);
    } else {
      if (p->start != last) p->SwapEnds();
      // The old last ridge becomes an inner ridge.
      m_endsAt[m_chain.back()->end].push_back(m_base + static_cast<long>(m_chain.size()) - 1);
      m_chain.push_back(p);
    }
    CheckClosure();
  }

  void CheckClosure() {
    CVertex* tail = m_chain.back()->end;
    if (tail == m_chain.front()->start) {
      Emit(m_chain.begin(), m_chain.end());
      m_chain.clear();
      m_endsAt.clear();
      return;
    }
    // The chain ran into one of its own inner vertices: the ridges after
    // the first inner ridge ending there form a loop of their own.
    auto it = m_endsAt.find(tail);
    if (it == m_endsAt.end() || it->second.empty()) return;
    long pos = *std::min_element(it->second.begin(), it->second.end());
    auto cut = m_chain.begin() + (pos - m_base) + 1;
    for (auto r = cut; r != m_chain.end() - 1; ++r) ForgetInnerEnd(*r, m_base + (r - m_chain.begin()));
    Emit(cut, m_chain.end());
    m_chain.erase(cut, m_chain.end());
    // Ridge pos is the chain's last ridge again, no longer inner.
    ForgetInnerEnd(m_chain.back(), pos);
  }

  void ForgetInnerEnd(CRidge* r, long pos) {
    auto it = m_endsAt.find(r->end);
    if (it == m_endsAt.end()) return;
    auto& v = it->second;
    auto p = std::find(v.begin(), v.end(), pos);
    if (p != v.end()) v.erase(p);
  }

  template <class It>
  void Emit(It from, It to) {
    auto chain = std::make_unique<CRidgePtrArray>();
    chain->Reserve(static_cast<int>(to - from));
    for (It r = from; r != to; ++r) chain->Add(*r);
    m_out.Add(chain.get());
    chain.release();
  }

  CRidgePtrArray& m_in;
  CRidgePtrArray2D& m_out;
  std::unordered_map<CVertex*, Touching> m_touching;
  std::deque<CRidge*> m_chain;
  long m_base = 0;  // position number of m_chain.front()
  // Positions of the chain's inner ridges (all but the last) by end vertex.
  std::unordered_map<CVertex*, std::vector<long>> m_endsAt;
};

}  // namespace

void CRidgePtrArray::BuildLoops(CRidgePtrArray2D& out) { CLoopBuilder(*this, out).Run(); }

void CRidgePtrArray::LinkFacet(CFacet* f) {
  for (int k = 0; k < f->count; ++k) {
    CVertex* first = f->v[(k + f->count - 1) % f->count];
    CVertex* second = f->v[k];
    CRidge* r = first->FindRidge(second);
    if (r == nullptr) {
      r = CRidge::Create(first, second);
      try {
        Add(r);
      } catch (...) {
        r->Detach();
        CRidge::Delete(r);
        throw;
      }
    }
    r->AddFacet(f);
    f->AddRidge(r);
  }
}

/*
 * Fills closed polygon outlines, given as loops of vertex ids over a shared 2D coordinate array,
 * with triangles of those ids appended to `triangles`. FillLoops measures each loop, finds how
 * deeply it nests inside the others, and pairs each even-depth loop with the odd-depth loops
 * directly inside it as holes. For each such group, a CEarClipper builds a counter-clockwise outer
 * ring and clockwise hole rings of linked Nodes. EliminateHoles then bridges the holes into the
 * outer ring, and Clip cuts ears off the single ring until two nodes remain.
 */
#include "outside/ostrel/Cap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// One ring corner. `id` is the vertex id written to the output; `prev` and `next` walk the ring.
// `z`, `prevZ` and `nextZ` form a second list sorted by z-order, which IndexCurve fills only for
// large rings.
struct Node {
  int32_t id;
  double x, y;
  Node* prev = nullptr;
  Node* next = nullptr;
  uint32_t z = 0;
  Node* prevZ = nullptr;
  Node* nextZ = nullptr;
};

// > 0 when r lies left of the line from p to q.
double Orient(const Node* p, const Node* q, const Node* r) {
  return (q->x - p->x) * (r->y - p->y) - (q->y - p->y) * (r->x - p->x);
}
double Orient(double px, double py, double qx, double qy, double rx, double ry) {
  return (qx - px) * (ry - py) - (qy - py) * (rx - px);
}

// Inclusive of the sides, for either turn of the triangle.
bool InTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py) {
  const double d1 = Orient(ax, ay, bx, by, px, py), d2 = Orient(bx, by, cx, cy, px, py),
               d3 = Orient(cx, cy, ax, ay, px, py);
  return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

bool SamePlace(const Node* a, const Node* b) { return a->x == b->x && a->y == b->y; }

// Whether the diagonal from a towards b starts inside the polygon at a
// (counter-clockwise ring).
bool LocallyInside(const Node* a, const Node* b) {
  const bool convex = Orient(a->prev, a, a->next) >= 0;
  const bool leftOfNext = Orient(a, a->next, b) >= 0, rightOfPrev = Orient(a, a->prev, b) <= 0;
  return convex ? (leftOfNext && rightOfPrev) : (leftOfNext || rightOfPrev);
}

class CEarClipper {
 public:
  // Ring, Split and IndexCurve keep raw pointers into m_nodes, so the reserved count must cover
  // every node that Ring and Split will add.
  CEarClipper(size_t nodes, std::vector<int32_t>& out) : m_out(out) { m_nodes.reserve(nodes); }

  // A ring of the loop's vertices, counter-clockwise when `ccw`.
  Node* Ring(const std::vector<int32_t>& loop, const std::vector<double>& xy, bool reverse) {
    Node* first = nullptr;
    Node* last = nullptr;
    const size_t n = loop.size();
    for (size_t k = 0; k < n; ++k) {
      // With `reverse` the loop is read back to front, which flips the ring's turn.
      const int32_t id = loop[reverse ? n - 1 - k : k];
      Node* p = Add(id, xy[2 * static_cast<size_t>(id)], xy[2 * static_cast<size_t>(id) + 1]);
      if (last) {
        last->next = p;
        p->prev = last;
      } else {
        first = p;
      }
      last = p;
    }
    last->next = first;
    first->prev = last;
    return first;
  }

  // Joins each hole (clockwise ring) to the outer ring by a two-way bridge.
  void EliminateHoles(Node* outer, std::vector<Node*> holes) {
    // Each hole is represented by its leftmost vertex (lowest x, then lowest y), the start of the
    // leftward ray in FindBridge.
    for (Node*& h : holes) {
      Node* left = h;
      for (Node* p = h->next; p != h; p = p->next)
        if (p->x < left->x || (p->x == left->x && p->y < left->y)) left = p;
      h = left;
    }
    // Holes are bridged from left to right. A hole joined earlier is part of the outer ring
    // afterwards, so its vertices can serve as bridge ends for later holes.
    std::sort(holes.begin(), holes.end(), [](const Node* a, const Node* b) {
      return a->x != b->x ? a->x < b->x : (a->y != b->y ? a->y < b->y : a->id < b->id);
    });
    for (Node* h : holes) {
      // A hole with no bridge stays a separate ring that Clip never walks.
      if (Node* bridge = FindBridge(h, outer)) Split(bridge, h);
    }
  }

  void Clip(Node* ear) {
    const size_t count = m_nodes.size();
    // Rings of more than 80 nodes use the z-order list, so ear tests only scan nearby nodes
    // instead of the whole ring.
    m_useZ = count > 80;
    if (m_useZ) IndexCurve(ear);
    Node* stop = ear;
    int pass = 0, failedPasses = 0;
    // The loop stops when two nodes are left, since then prev and next are the same node.
    while (ear->prev != ear->next) {
      Node* prev = ear->prev;
      Node* next = ear->next;
      if (IsEar(ear, pass)) {
        m_out.push_back(prev->id);
        m_out.push_back(ear->id);
        m_out.push_back(next->id);
        Remove(ear);
        // Clipping resumes two nodes on, not at the neighbour, which tends to spread clips around
        // the ring instead of fanning them from one corner.
        ear = next->next;
        stop = ear;
        // A relaxed pass ends with its clip, unless relaxing is all that
        // still works.
        if (failedPasses < 8) pass = 0;
        continue;
      }
      ear = next;
      // A full turn with no clip relaxes the test one step. After 8 such turns in total, later
      // clips no longer reset it to the strict test.
      if (ear == stop) {
        ++pass;
        ++failedPasses;
      }
    }
  }

 private:
  Node* Add(int32_t id, double x, double y) {
    m_nodes.push_back(Node{id, x, y});
    return &m_nodes.back();
  }

  // Connects a and b by two new edges: the ring splits into two, or a hole
  // ring merges into the outer one.
  Node* Split(Node* a, Node* b) {
    // The resulting ring runs a, b, … bp, b2, a2, an, …. The copies keep the same ids and places,
    // so the bridge becomes two coincident edges in opposite directions.
    Node* a2 = Add(a->id, a->x, a->y);
    Node* b2 = Add(b->id, b->x, b->y);
    Node* an = a->next;
    Node* bp = b->prev;
    a->next = b;
    b->prev = a;
    a2->next = an;
    an->prev = a2;
    b2->next = a2;
    a2->prev = b2;
    bp->next = b2;
    b2->prev = bp;
    return b2;
  }

  // The vertex of the outer ring that the hole's leftmost vertex can see
  // along a ray to the left, or the best-placed reflex vertex in front of it.
  Node* FindBridge(Node* hole, Node* outer) {
    const double hx = hole->x, hy = hole->y;
    double qx = -std::numeric_limits<double>::infinity();
    Node* m = nullptr;
    Node* p = outer;
    do {
      // This only takes edges running downward across the hole's height, which for a
      // counter-clockwise outer ring are those on its left side. The nearest crossing at or left
      // of hx wins.
      if (hy <= p->y && hy >= p->next->y && p->next->y != p->y) {
        const double x = p->x + (hy - p->y) * (p->next->x - p->x) / (p->next->y - p->y);
        if (x <= hx && x > qx) {
          qx = x;
          // On the hit edge, the endpoint with the lower x becomes the candidate bridge end.
          m = p->x < p->next->x ? p : p->next;
          if (x == hx) return m;
        }
      }
      p = p->next;
    } while (p != outer);
    if (m == nullptr) return nullptr;
    const Node* stop = m;
    const double mx = m->x, my = m->y;
    double tanMin = std::numeric_limits<double>::infinity();
    p = m;
    // Any ring vertex inside the triangle formed by the hole point, the crossing and m could block
    // the view to m. The one with the smallest angle to the ray replaces it, and on equal angles
    // the one further right wins.
    do {
      if (hx >= p->x && p->x >= mx && hx != p->x &&
          InTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, p->x, p->y)) {
        const double tan = std::fabs(hy - p->y) / (hx - p->x);
        if (LocallyInside(p, hole) && (tan < tanMin || (tan == tanMin && p->x > m->x))) {
          m = p;
          tanMin = tan;
        }
      }
      p = p->next;
    } while (p != stop);
    return m;
  }

  void Remove(Node* p) {
    p->next->prev = p->prev;
    p->prev->next = p->next;
    if (p->prevZ) p->prevZ->nextZ = p->nextZ;
    if (p->nextZ) p->nextZ->prevZ = p->prevZ;
  }

  bool Blocks(const Node* p, const Node* a, const Node* b, const Node* c) const {
    // Nodes at the same place as a corner, such as bridge copies, never block. Among the rest,
    // only reflex or flat vertices inside the triangle do.
    if (p == a || p == b || p == c || SamePlace(p, a) || SamePlace(p, b) || SamePlace(p, c)) return false;
    return InTriangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) && Orient(p->prev, p, p->next) <= 0;
  }

  bool IsEar(Node* ear, int pass) const {
    const Node* a = ear->prev;
    const Node* b = ear;
    const Node* c = ear->next;
    // Pass 0 is the full ear test, pass 1 checks only that the corner is convex, and pass 2 and up
    // accept any corner.
    if (pass >= 2) return true;
    if (Orient(a, b, c) <= 0) return false;
    if (pass == 1) return true;
    if (!m_useZ) {
      for (const Node* p = c->next; p != a; p = p->next)
        if (Blocks(p, a, b, c)) return false;
      return true;
    }
    const double x0 = std::min({a->x, b->x, c->x}), y0 = std::min({a->y, b->y, c->y});
    const double x1 = std::max({a->x, b->x, c->x}), y1 = std::max({a->y, b->y, c->y});
    // Z-order keeps x and y each in order, so every node inside the triangle's box has a code
    // between z0 and z1. Walking both ways from the ear therefore covers it.
    const uint32_t z0 = ZOrder(x0, y0), z1 = ZOrder(x1, y1);
    for (const Node* p = ear->prevZ; p && p->z >= z0; p = p->prevZ)
      if (Blocks(p, a, b, c)) return false;
    for (const Node* p = ear->nextZ; p && p->z <= z1; p = p->nextZ)
      if (Blocks(p, a, b, c)) return false;
    return true;
  }

  uint32_t ZOrder(double fx, double fy) const {
    // Coordinates are scaled to 15 bits and interleaved, x in the even bits and y in the odd ones.
    // For example x = 3, y = 1 gives 0b101 | 0b010 = 7.
    uint32_t x = static_cast<uint32_t>(std::clamp((fx - m_minX) * m_invSize, 0.0, 32767.0));
    uint32_t y = static_cast<uint32_t>(std::clamp((fy - m_minY) * m_invSize, 0.0, 32767.0));
    x = (x | (x << 8)) & 0x00FF00FF;
    x = (x | (x << 4)) & 0x0F0F0F0F;
    x = (x | (x << 2)) & 0x33333333;
    x = (x | (x << 1)) & 0x55555555;
    y = (y | (y << 8)) & 0x00FF00FF;
    y = (y | (y << 4)) & 0x0F0F0F0F;
    y = (y | (y << 2)) & 0x33333333;
    y = (y | (y << 1)) & 0x55555555;
    return x | (y << 1);
  }

  // Links the ring's nodes in z-order, so that an ear test looks only at
  // the nodes near the ear.
  void IndexCurve(Node* start) {
    std::vector<Node*> nodes;
    double x1 = start->x, y1 = start->y;
    m_minX = start->x, m_minY = start->y;
    Node* p = start;
    do {
      nodes.push_back(p);
      m_minX = std::min(m_minX, p->x), m_minY = std::min(m_minY, p->y);
      x1 = std::max(x1, p->x), y1 = std::max(y1, p->y);
      p = p->next;
    } while (p != start);
    const double size = std::max(x1 - m_minX, y1 - m_minY);
    m_invSize = size > 0 ? 32767.0 / size : 0;
    for (Node* q : nodes) q->z = ZOrder(q->x, q->y);
    // Equal codes are ordered by address, so the sort is a strict order.
    std::sort(nodes.begin(), nodes.end(), [](const Node* a, const Node* b) { return a->z != b->z ? a->z < b->z : a < b; });
    for (size_t k = 0; k < nodes.size(); ++k) {
      nodes[k]->prevZ = k > 0 ? nodes[k - 1] : nullptr;
      nodes[k]->nextZ = k + 1 < nodes.size() ? nodes[k + 1] : nullptr;
    }
  }

  std::vector<Node> m_nodes;
  std::vector<int32_t>& m_out;
  bool m_useZ = false;
  double m_minX = 0, m_minY = 0, m_invSize = 0;
};

struct Loop {
  const std::vector<int32_t>* ids;
  double area;
  double x0, y0, x1, y1;
  double tx, ty;  // a point on the loop, for nesting
  int depth = 0;
  int parent = -1;
};

bool Contains(const Loop& l, const std::vector<double>& xy, double px, double py) {
  if (px < l.x0 || px > l.x1 || py < l.y0 || py > l.y1) return false;
  bool inside = false;
  const std::vector<int32_t>& ids = *l.ids;
  const size_t n = ids.size();
  // Even-odd test: count the edges crossing the ray from the point towards +x.
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = xy[2 * static_cast<size_t>(ids[i])], yi = xy[2 * static_cast<size_t>(ids[i]) + 1];
    const double xj = xy[2 * static_cast<size_t>(ids[j])], yj = xy[2 * static_cast<size_t>(ids[j]) + 1];
    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

}  // namespace

void FillLoops(const std::vector<double>& xy, const std::vector<std::vector<int32_t>>& loops,
               std::vector<int32_t>& triangles) {
  std::vector<Loop> info;
  for (const std::vector<int32_t>& ids : loops) {
    if (ids.size() < 3) continue;
    // Loops of fewer than three ids are skipped above, so ids[1] exists for the test point below.
    Loop l{&ids, 0, 0, 0, 0, 0, 0, 0};
    l.x0 = l.x1 = xy[2 * static_cast<size_t>(ids[0])];
    l.y0 = l.y1 = xy[2 * static_cast<size_t>(ids[0]) + 1];
    const size_t n = ids.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const double xi = xy[2 * static_cast<size_t>(ids[i])], yi = xy[2 * static_cast<size_t>(ids[i]) + 1];
      const double xj = xy[2 * static_cast<size_t>(ids[j])], yj = xy[2 * static_cast<size_t>(ids[j]) + 1];
      // Shoelace sum over the edges j→i, positive for counter-clockwise loops. For the square
      // (0,0) (1,0) (1,1) (0,1), only the edge from (1,1) to (0,1) adds (1−0)(1+1) = 2, so the
      // area is 1.
      l.area += (xj - xi) * (yj + yi);
      l.x0 = std::min(l.x0, xi), l.x1 = std::max(l.x1, xi), l.y0 = std::min(l.y0, yi), l.y1 = std::max(l.y1, yi);
    }
    l.area *= 0.5;
    // Flat or degenerate loops, and those with non-finite coordinates, give no triangles and are
    // never counted for nesting.
    if (!(l.area != 0) || !std::isfinite(l.area)) continue;
    // The midpoint of the first edge stands for the loop in the containment tests.
    l.tx = 0.5 * (xy[2 * static_cast<size_t>(ids[0])] + xy[2 * static_cast<size_t>(ids[1])]);
    l.ty = 0.5 * (xy[2 * static_cast<size_t>(ids[0]) + 1] + xy[2 * static_cast<size_t>(ids[1]) + 1]);
    info.push_back(l);
  }
  // Even-odd nesting: a loop inside an odd number of others is a hole of
  // the smallest loop around it one level up.
  const size_t n = info.size();
  std::vector<std::vector<int>> holes(n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j)
      if (j != i && Contains(info[j], xy, info[i].tx, info[i].ty)) ++info[i].depth;
  }
  for (size_t i = 0; i < n; ++i) {
    if (info[i].depth % 2 == 0) continue;
    for (size_t j = 0; j < n; ++j) {
      if (j == i || info[j].depth != info[i].depth - 1 || !Contains(info[j], xy, info[i].tx, info[i].ty)) continue;
      // Among the loops one level up that contain it, the hole goes to the one with the smallest
      // absolute area.
      if (info[i].parent < 0 || std::fabs(info[j].area) < std::fabs(info[info[i].parent].area)) info[i].parent = static_cast<int>(j);
    }
    if (info[i].parent >= 0) holes[static_cast<size_t>(info[i].parent)].push_back(static_cast<int>(i));
  }
  for (size_t i = 0; i < n; ++i) {
    if (info[i].depth % 2 != 0) continue;
    size_t nodes = info[i].ids->size();
    // Each hole adds its own nodes plus the two copies that Split makes for its bridge.
    for (int h : holes[i]) nodes += info[static_cast<size_t>(h)].ids->size() + 2;
    CEarClipper clipper(nodes, triangles);
    // Outer rings are turned counter-clockwise and holes clockwise, whatever the input loop's
    // direction.
    Node* outer = clipper.Ring(*info[i].ids, xy, info[i].area < 0);
    std::vector<Node*> rings;
    for (int h : holes[i]) rings.push_back(clipper.Ring(*info[static_cast<size_t>(h)].ids, xy, info[static_cast<size_t>(h)].area > 0));
    clipper.EliminateHoles(outer, rings);
    clipper.Clip(outer);
  }
}

// The golden pictures of the software engine against oracles of their own.
// Each picture is worked out again here from the scene and the screens'
// camera records alone: a plain projection in double, a plain line
// rasteriser (Bresenham) and 3 x 3 dots for wire frames, lines and points,
// a brute-force depth test along the edges for hidden lines, and a
// brute-force depth test and blend at every pixel centre for shaded
// screens. The stored picture must match the oracle within one pixel:
// wherever the two differ, each one's colour lies within one pixel in the
// other. Only the flat colour of a lit polygon is taken from the library
// (its lighting has tests of its own), as is the screens' overlay (titles,
// triads, splitters), which is left out of the comparison.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "TinyScene.h"

namespace {

// ---- Projection ---------------------------------------------------------------------

struct Vec {
  double x, y, z;
};
Vec operator-(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec Unit(const Vec& a) {
  const double l = std::sqrt(Dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}
Vec Of(const TVECTOR& v) { return {v.x, v.y, v.z}; }

// A point on the screen: continuous pixel coordinates (the pixel is their
// integer part) and the normalized depth.
struct ScreenPoint {
  double x, y, z;
  POINT32 Pixel() const { return {static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))}; }
};

// The camera of a screen, from its record: look-at, then the perspective
// or orthographic projection, then the viewport (right and bottom
// inclusive).
class Projector {
 public:
  explicit Projector(const C3DTransform& t) : m_c(t.GetCamera()), m_shift(Of(t.GetTranslation())) {
    m_eye = Of(m_c.eye);
    m_z = Unit(m_eye - Of(m_c.target));
    const Vec up = Of(m_c.up);
    const double d = Dot(up, m_z);
    m_y = Unit({up.x - d * m_z.x, up.y - d * m_z.y, up.z - d * m_z.z});
    m_x = Cross(m_y, m_z);
  }

  ScreenPoint operator()(const TVECTOR& world) const {
    const Vec p = Of(world) - m_eye;
    const Vec v = {Dot(p, m_x) + m_shift.x, Dot(p, m_y) + m_shift.y, Dot(p, m_z) + m_shift.z};
    const double n = m_c.nearZ, f = m_c.farZ;
    double cx, cy, cz, w;
    if (m_c.perspective) {
      const double s = 1 / std::tan(m_c.fov / 2.0);
      cx = s / m_c.aspect * v.x, cy = s * v.y, cz = ((f + n) * v.z + 2 * f * n) / (n - f), w = -v.z;
    } else {
      const double l = m_c.orthoLeft, r = m_c.orthoRight, t = m_c.orthoTop, b = m_c.orthoBottom;
      cx = (2 * v.x - (r + l)) / (r - l), cy = (2 * v.y - (t + b)) / (t - b), cz = (-2 * v.z - (f + n)) / (f - n), w = 1;
    }
    EXPECT_GT(w, 0) << "the tiny scene lies in front of every eye";
    const RECT32& vp = m_c.viewport;
    const double width = vp.right - vp.left + 1.0, height = vp.bottom - vp.top + 1.0;
    return {width * (cx / w + 1) / 2 + vp.left, (1 - cy / w) * height / 2 + vp.top, cz / w};
  }

  // From the eye towards the target.
  TVECTOR ViewDirection() const { return {static_cast<float>(-m_z.x), static_cast<float>(-m_z.y), static_cast<float>(-m_z.z)}; }

 private:
  tagGLVIEW_CAMERA m_c;
  Vec m_shift, m_eye, m_x, m_y, m_z;
};

// ---- The picture being worked out ------------------------------------------------------

// Equal but for the rounding of a channel or two.
bool Close(COLORREF a, COLORREF b) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
  return true;
}


class Oracle {
 public:
  Oracle(int width, int height, COLORREF top, COLORREF bottom)
      : m_w(width),
        m_h(height),
        m_picture(width, height),
        m_free(static_cast<size_t>(width) * height, 0),
        m_order(static_cast<size_t>(width) * height, -1) {
    // The background: one colour per row, from the top colour to the bottom one.
    const int64_t n = height;
    for (int y = 0; y < height; ++y) {
      auto channel = [&](int shift) {
        const int64_t a = (top >> shift) & 0xFF, b = (bottom >> shift) & 0xFF;
        return static_cast<COLORREF>((a * (n - y) + b * y) / n) << shift;
      };
      for (int x = 0; x < width; ++x) m_picture.SetPixel(x, y, channel(0) | channel(8) | channel(16));
    }
    m_background = m_picture;
  }

  // What a screen may paint: its viewport without the right column and the
  // bottom row, which are left to the neighbour.
  void Clip(const RECT32& viewport) { m_clip = viewport; }
  bool Inside(int x, int y) const {
    return x >= m_clip.left && x < m_clip.right && y >= m_clip.top && y < m_clip.bottom && x >= 0 && y >= 0 &&
           x < m_w && y < m_h;
  }
  // Paints a pixel of what is being drawn, inside the clip.
  void Plot(int x, int y, COLORREF c) {
    if (!Inside(x, y)) return;
    m_picture.SetPixel(x, y, c);
    m_order[static_cast<size_t>(y) * m_w + x] = m_current;
  }
  // What is painted from now on: the `order`-th thing drawn (0 the shaded
  // polygons, then the buffers of lines and points as they are drawn), in
  // colour c.
  void Begin(int order, COLORREF c) {
    m_current = order;
    m_painted.push_back({c, order});
  }
  // A colour painted after what the pixel shows: something drawn later may
  // cover the pixel where the other rasteriser put it.
  bool IsLater(int x, int y, COLORREF c) const {
    const int order = m_order[static_cast<size_t>(y) * m_w + x];
    for (const auto& [colour, o] : m_painted)
      if (o > order && Close(colour, c)) return true;
    return false;
  }
  // A pixel either picture may have either way.
  void Free(int x, int y) {
    if (x >= 0 && y >= 0 && x < m_w && y < m_h) m_free[static_cast<size_t>(y) * m_w + x] = 1;
  }
  bool IsFree(int x, int y) const { return m_free[static_cast<size_t>(y) * m_w + x] != 0; }
  COLORREF At(int x, int y) const { return m_picture.GetPixel(x, y); }
  bool IsBackground(int x, int y) const { return m_picture.GetPixel(x, y) == m_background.GetPixel(x, y); }

  // Every pixel a line from a to b passes (both ends included).
  void Line(POINT32 a, POINT32 b, COLORREF c) {
    const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      Plot(a.x, a.y, c);
      if (a.x == b.x && a.y == b.y) return;
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, a.x += sx;
      if (e2 <= dx) err += dx, a.y += sy;
    }
  }
  // A dot of 3 x 3 pixels round p.
  void Dot(POINT32 p, COLORREF c) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) Plot(p.x + dx, p.y + dy, c);
  }

  const CRasterSurface& Picture() const { return m_picture; }

 private:
  int m_w, m_h;
  CRasterSurface m_picture;
  CRasterSurface m_background;
  std::vector<uint8_t> m_free;
  std::vector<int> m_order;
  std::vector<std::pair<COLORREF, int>> m_painted;
  int m_current = 0;
  RECT32 m_clip{};
};

// The colour of points, lines and outlines: the buffer's colour over the
// top background colour by its alpha.
COLORREF BufferColour(const IGLViewVertexBuffer* b, COLORREF background) {
  const float* c = b->GetMaterialPtr()->color;
  const float a = c[3];
  auto channel = [&](int k, int shift) {
    const float v = ((1 - a) * static_cast<float>((background >> shift) & 0xFF) / 255 + a * c[k]) * 255;
    return (static_cast<COLORREF>(static_cast<int>(v)) & 0xFF) << shift;
  };
  return channel(0, 0) | channel(1, 8) | channel(2, 16);
}

// A buffer's vertices in world coordinates, and its polygons as lists of
// vertex numbers.
struct Item {
  const IGLViewVertexBuffer* buffer;
  std::vector<TVECTOR> world;
  std::vector<std::vector<int>> polygons;
  std::vector<bool> closed;
};

std::vector<Item> Items(CGLViewOffscreen& view) {
  std::vector<Item> items;
  for (IGLViewVertexBuffer** b = view.Buffers().Begin(); b != view.Buffers().End(); ++b) {
    Item item{*b, {}, {}, {}};
    IGLViewVertexArray* vertices = (*b)->GetVertexArray();
    for (int i = 0; i < vertices->GetCount(); ++i)
      item.world.push_back((*b)->GetMatrixPtr()->Transform(*vertices->GetAt(i)->GetPosition()));
    CGLViewIndexArray* polygons = (*b)->GetIndexArray();
    for (int k = 0; polygons != nullptr && k < polygons->GetCount(); ++k) {
      const CGLViewIndex* p = polygons->GetAt(k);
      std::vector<int> corners;
      for (int i = 0; i < p->GetCount(); ++i) {
        for (int j = 0; j < vertices->GetCount(); ++j)
          if (vertices->GetAt(j) == p->GetVertex(i)) corners.push_back(j);
      }
      item.polygons.push_back(corners);
      item.closed.push_back(p->IsClosed() != 0);
    }
    items.push_back(std::move(item));
  }
  return items;
}

bool IsPolygonBuffer(const Item& item) {
  return item.buffer->GetType() == GLVB_POLYGONS || item.buffer->GetType() == GLVB_SURFACE;
}

// ---- Hidden lines: a depth test along every edge ---------------------------------------

// Where the point (x, y) lies against the triangle a, b, c: the distance
// in pixels to its outline, positive inside; and the depth of the
// triangle's plane there.
double InsideBy(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c, double x, double y, double& z) {
  const ScreenPoint* v[3] = {&a, &b, &c};
  const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  double inside = INFINITY, w[3];
  for (int k = 0; k < 3; ++k) {
    const ScreenPoint& p = *v[(k + 1) % 3];
    const ScreenPoint& q = *v[(k + 2) % 3];
    const double cross = (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    w[k] = cross / area;  // the barycentric weight of corner k
    const double length = std::hypot(q.x - p.x, q.y - p.y);
    inside = std::min(inside, (area > 0 ? cross : -cross) / length);
  }
  z = w[0] * a.z + w[1] * b.z + w[2] * c.z;
  return inside;
}

// The outlines of a buffer's polygons as far as no polygon of the same
// buffer lies in front of them: a silhouette edge, shared by a face seen
// and one turned away, is seen; an outline hides nothing of other objects
// (in neither engine). Points within a pixel of another polygon's outline
// are left to either picture.
void HiddenLines(Oracle& o, const Item& item, const Projector& project, COLORREF colour) {
  std::vector<ScreenPoint> at;
  for (const TVECTOR& w : item.world) at.push_back(project(w));
  auto same = [&](int i, int j) { return item.world[i] == item.world[j]; };
  for (size_t k = 0; k < item.polygons.size(); ++k) {
    const std::vector<int>& p = item.polygons[k];
    for (size_t e = 0; e < p.size(); ++e) {
      const int i = p[e], j = p[(e + 1) % p.size()];
      const ScreenPoint& a = at[static_cast<size_t>(i)];
      const ScreenPoint& b = at[static_cast<size_t>(j)];
      const int steps = std::max(1, static_cast<int>(std::ceil(4 * std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)))));
      for (int s = 0; s <= steps; ++s) {
        const double t = static_cast<double>(s) / steps;
        const double x = a.x + t * (b.x - a.x), y = a.y + t * (b.y - a.y), z = a.z + t * (b.z - a.z);
        bool hidden = false, unsure = false;
        for (size_t m = 0; m < item.polygons.size() && !hidden; ++m) {
          const std::vector<int>& q = item.polygons[m];
          bool incident = false;  // the edge is one of this polygon's own
          for (size_t c = 0; c < q.size(); ++c) {
            const int u = q[c], v = q[(c + 1) % q.size()];
            incident = incident || (same(u, i) && same(v, j)) || (same(u, j) && same(v, i));
          }
          if (incident) continue;
          for (size_t c = 1; c + 1 < q.size(); ++c) {
            double depth;
            const double by = InsideBy(at[static_cast<size_t>(q[0])], at[static_cast<size_t>(q[c])],
                                       at[static_cast<size_t>(q[c + 1])], x, y, depth);
            if (by < -1 || !(depth < z - 1e-6)) continue;
            if (by > 1) {
              hidden = true;
            } else {
              unsure = true;
            }
          }
        }
        const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
        if (hidden) continue;
        if (unsure) {
          o.Free(px, py);
        } else {
          o.Plot(px, py, colour);
        }
      }
    }
  }
}

// ---- Shaded screens: a depth test and blend at every pixel centre ---------------------

struct Fill {
  std::vector<ScreenPoint> corners;
  COLORREF colour;
  float alpha;
  bool opaque;
};

// The polygons of the screen's shaded buffers, each with its flat colour.
std::vector<Fill> Fills(const std::vector<Item>& items, const Projector& project, const tagGLVIEW_LIGHT_INFO& lights) {
  std::vector<Fill> fills;
  const TVECTOR view = project.ViewDirection();
  for (const Item& item : items) {
    if (!IsPolygonBuffer(item)) continue;
    const tagGLVIEW_MATERIAL& m = *item.buffer->GetMaterialPtr();
    CGLViewIndexArray* polygons = item.buffer->GetIndexArray();
    for (size_t k = 0; k < item.polygons.size(); ++k) {
      TVECTOR normal;
      if (!polygons->GetAt(static_cast<int>(k))->GetTransformedNormal(normal)) continue;
      Fill f;
      for (int i : item.polygons[k]) f.corners.push_back(project(item.world[static_cast<size_t>(i)]));
      f.colour = CGLViewIndex::ShadeColor(normal, view, m, lights);
      f.alpha = m.diffuse[3];
      f.opaque = std::fabs(f.alpha - 1) - 1e-5f <= 1e-5f;
      fills.push_back(f);
    }
  }
  return fills;
}

COLORREF Blend(COLORREF under, COLORREF over, float alpha) {
  auto channel = [&](int shift) {
    const float u = static_cast<float>((under >> shift) & 0xFF), v = static_cast<float>((over >> shift) & 0xFF);
    return static_cast<COLORREF>(std::clamp(static_cast<int>((1 - alpha) * u + alpha * v), 0, 255)) << shift;
  };
  return channel(0) | channel(8) | channel(16);
}

void Shade(Oracle& o, const std::vector<Fill>& fills, const RECT32& clip) {
  for (int y = clip.top; y < clip.bottom; ++y) {
    for (int x = clip.left; x < clip.right; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      double nearest = INFINITY;
      COLORREF colour = o.At(x, y);
      struct Layer {
        double z;
        const Fill* fill;
      };
      std::vector<Layer> layers;
      bool unsure = false;
      for (const Fill& f : fills) {
        for (size_t c = 1; c + 1 < f.corners.size(); ++c) {
          double z;
          const double by = InsideBy(f.corners[0], f.corners[c], f.corners[c + 1], px, py, z);
          if (by < -1) continue;
          // Within a pixel of an outline (or a diagonal of a quad): left to either picture.
          if (by <= 1) unsure = true;
          if (by < 0) continue;
          layers.push_back({z, &f});
          break;
        }
      }
      std::sort(layers.begin(), layers.end(), [](const Layer& a, const Layer& b) { return a.z > b.z; });
      for (size_t i = 1; i < layers.size(); ++i)
        if (std::fabs(layers[i].z - layers[i - 1].z) < 1e-4) unsure = true;  // where surfaces cut through
      for (const Layer& l : layers)
        if (l.fill->opaque) nearest = std::min(nearest, l.z);
      for (const Layer& l : layers) {
        if (l.z > nearest) continue;  // behind the nearest opaque polygon
        colour = l.fill->opaque ? l.fill->colour : Blend(colour, l.fill->colour, l.fill->alpha);
      }
      o.Plot(x, y, colour);
      if (unsure) o.Free(x, y);
    }
  }
}

// ---- One screen, in the order the engine draws its lists --------------------------------

void DrawScreen(Oracle& o, CGLViewOffscreen& view, IGLViewScreen* screen, const std::vector<Item>& items,
                COLORREF top) {
  const Projector project(*screen->GetTransform());
  const int mode = screen->GetRenderMode();
  o.Clip(*screen->GetViewportRect());
  // Lists in the order their kinds first appear: polygons, then line pairs,
  // polylines and points, as the tiny scene holds them.
  o.Begin(0, 0);
  if (mode == GLVS_SHADED) Shade(o, Fills(items, project, view.Lights()), *screen->GetViewportRect());
  int order = 0;
  for (const Item& item : items) {
    const COLORREF colour = BufferColour(item.buffer, top);
    o.Begin(++order, colour);
    std::vector<POINT32> px;
    for (const TVECTOR& w : item.world) px.push_back(project(w).Pixel());
    const int type = item.buffer->GetType();
    if (mode == GLVS_POINTS || type == GLVB_POINTS) {
      for (const POINT32& p : px) o.Dot(p, colour);
    } else if (type == GLVB_LINES || type == GLVB_LINES2) {
      for (size_t i = 0; i + 1 < px.size(); i += 2) o.Line(px[i], px[i + 1], colour);
    } else if (!IsPolygonBuffer(item) || mode == GLVS_WIRE) {
      for (size_t k = 0; k < item.polygons.size(); ++k) {
        const std::vector<int>& p = item.polygons[k];
        const size_t edges = item.closed[k] ? p.size() : p.size() - 1;
        for (size_t e = 0; e < edges; ++e)
          o.Line(px[static_cast<size_t>(p[e])], px[static_cast<size_t>(p[(e + 1) % p.size()])], colour);
      }
    } else if (mode == GLVS_HIDDENLINE) {
      HiddenLines(o, item, project, colour);
    }
  }
}

// ---- Comparison ----------------------------------------------------------------------

// A pixel within one pixel of (x, y) that `match` takes.
template <class Match>
bool Near(const CRasterSurface& s, int x, int y, Match match) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int xx = x + dx, yy = y + dy;
      if (xx >= 0 && yy >= 0 && xx < s.GetWidth() && yy < s.GetHeight() && match(s.GetPixel(xx, yy))) return true;
    }
  return false;
}

TEST(GoldenOracle, EveryGoldenPictureMatchesItsOracleWithinOnePixel) {
  const char* source = std::getenv("ZV_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  for (const tagTINY_GOLDEN& k : TinyGoldens()) {
    SCOPED_TRACE(k.name);
    CRasterSurface golden;
    std::string error;
    const std::string path = std::string(source) + "/glview/soft/tests/golden/" + k.name + ".png";
    ASSERT_TRUE(RasterReadPng(path, golden, &error)) << path << ": " << error;

    // The scene and cameras of the golden picture. What the screens' overlay
    // paints is where the presented picture differs from the rendered one.
    CGLViewOffscreen view(k.quad);
    ASSERT_TRUE(DrawTinyGolden(view, k));
    const CRasterSurface& presented = view.Picture();
    const CRasterSurface& rendered = *view.Engine().GetShownSurface()->GetSurface();
    ASSERT_EQ(golden.GetWidth(), presented.GetWidth());
    ASSERT_EQ(golden.GetHeight(), presented.GetHeight());
    COLORREF top, bottom;
    view.GetBackColors(top, bottom);
    Oracle o(golden.GetWidth(), golden.GetHeight(), top, bottom);
    const std::vector<Item> items = Items(view);
    for (int i = 0; i < view.Screens().GetCount(); ++i) {
      IGLViewScreen* s = view.Screens().GetScreen(i);
      if (s->IsVisible() && !s->IsEmpty()) DrawScreen(o, view, s, items, top);
    }

    int compared = 0, content = 0, overlay = 0, wrong = 0;
    std::ostringstream where;
    for (int y = 0; y < golden.GetHeight(); ++y) {
      for (int x = 0; x < golden.GetWidth(); ++x) {
        if (!(presented.GetPixel(x, y) == rendered.GetPixel(x, y))) {
          ++overlay;
          continue;
        }
        if (o.IsFree(x, y)) continue;
        ++compared;
        const COLORREF g = golden.GetPixel(x, y), e = o.At(x, y);
        content += !o.IsBackground(x, y);
        if (Close(e, g)) continue;
        // The golden's colour is in the oracle within a pixel, and the
        // oracle's is in the golden, or covered there by a later line or dot.
        const bool seen = Near(o.Picture(), x, y, [g](COLORREF c) { return Close(c, g); });
        const bool found =
            Near(golden, x, y, [&](COLORREF c) { return Close(c, e) || o.IsLater(x, y, c); });
        if (seen && found) continue;
        if (++wrong <= 10) where << " (" << x << ", " << y << "): " << std::hex << g << " for " << e << std::dec;
      }
    }
    if (const char* dir = std::getenv("ZV_SAVE_PICTURES")) RasterWritePng(o.Picture(), std::string(dir) + "/oracle-" + k.name + ".png");
    EXPECT_EQ(wrong, 0) << "pixels off by more than one pixel (golden for oracle):" << where.str();
    EXPECT_EQ(overlay == 0, !k.quad);
    EXPECT_GT(compared, golden.GetWidth() * golden.GetHeight() * 4 / 5);
    EXPECT_GT(content, k.mode == GLVS_POINTS ? 150 : 500);
  }
}

}  // namespace

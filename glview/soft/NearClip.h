#pragma once
// Pixel-space geometry of one screen for the software drawers, cut at the
// near plane. Display vertices cache their normalized point per screen;
// for a point behind the eye that point is meaningless (the divide by a
// negative weight mirrors it), so whatever reaches in front of the near
// plane is clipped in clip space, before the divide, as the graphics
// hardware does. Points with a normalized depth within [-1, 1] lie between
// the near and far planes and keep their cached projection.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "glview/Transform.h"
#include "glview/ViewIndex.h"

// A corner in pixel space: x and y continuous (the integer pixel is their
// truncation), z normalized.
struct tagGLVIEW_SCAN_CORNER {
  float x, y, z;
};

class CGLViewNearClip {
 public:
  CGLViewNearClip(const C3DTransform& t, int screen) : m_screen(screen) {
    const RECT32& vp = t.GetCamera().viewport;
    m_sx = (static_cast<double>(vp.right) - vp.left + 1) / 2;
    m_sy = (static_cast<double>(vp.bottom) - vp.top + 1) / 2;
    m_ox = m_sx + vp.left;
    m_oy = m_sy + vp.top;
    const tagTMATRIX& mv = t.GetModelView();
    const tagTMATRIX& p = t.GetProjection();
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += static_cast<double>(mv.m[i * 4 + k]) * p.m[k * 4 + j];
        m_mvp[i * 4 + j] = s;
      }
  }

  // The cached projection can be used as it is.
  static bool Trusted(const TVECTOR& normalized) { return std::fabs(normalized.z) <= 1.0f; }

  int Screen() const { return m_screen; }

  tagGLVIEW_SCAN_CORNER Pixel(const TVECTOR& q) const {
    return {static_cast<float>(m_sx * q.x + m_ox), static_cast<float>(m_oy - m_sy * q.y), q.z};
  }

  static POINT32 ToPoint(const tagGLVIEW_SCAN_CORNER& c) {
    return {GLViewSaturateToInt(c.x), GLViewSaturateToInt(c.y)};
  }

  // The part of the segment beyond the near plane, in pixels; FALSE when
  // nothing is left.
  bool Segment(const CGLViewVertex& a, const CGLViewVertex& b, POINT32& pa, POINT32& pb) const {
    const TVECTOR* na = a.GetNormalized(m_screen);
    const TVECTOR* nb = b.GetNormalized(m_screen);
    if (Trusted(*na) && Trusted(*nb)) {
      pa = *a.GetPixel(m_screen);
      pb = *b.GetPixel(m_screen);
      return true;
    }
    double ca[4], cb[4];
    ToClip(*a.GetTransformed(), ca);
    ToClip(*b.GetTransformed(), cb);
    const double da = ca[2] + ca[3], db = cb[2] + cb[3];
    if (da < 0 && db < 0) return false;
    double cut[4];
    if (da < 0 || db < 0) {
      const double t = da / (da - db);
      for (int j = 0; j < 4; ++j) cut[j] = ca[j] + t * (cb[j] - ca[j]);
    }
    pa = da < 0 ? ToPoint(Divide(cut)) : Trusted(*na) ? *a.GetPixel(m_screen) : ToPoint(Divide(ca));
    pb = db < 0 ? ToPoint(Divide(cut)) : Trusted(*nb) ? *b.GetPixel(m_screen) : ToPoint(Divide(cb));
    return true;
  }

  // The polygon's corners in pixels, cut at the near plane; FALSE when
  // fewer than three corners remain. `clipped` tells whether it was cut.
  bool Polygon(const CGLViewIndex& polygon, std::vector<tagGLVIEW_SCAN_CORNER>& out, bool& clipped) {
    const int n = polygon.GetCount();
    out.resize(static_cast<size_t>(n));
    clipped = false;
    for (int i = 0; i < n; ++i) {
      const TVECTOR* q = polygon.GetVertex(i)->GetNormalized(m_screen);
      if (!Trusted(*q)) return PolygonClipped(polygon, out, clipped);
      out[static_cast<size_t>(i)] = Pixel(*q);
    }
    return n >= 3;
  }

 private:
  void ToClip(const TVECTOR& w, double c[4]) const {
    for (int j = 0; j < 4; ++j)
      c[j] = w.x * m_mvp[j] + w.y * m_mvp[4 + j] + w.z * m_mvp[8 + j] + m_mvp[12 + j];
  }

  tagGLVIEW_SCAN_CORNER Divide(const double c[4]) const {
    const double w = c[3] != 0 ? c[3] : std::numeric_limits<double>::min();
    // Far off the screen is as good as infinitely far; keeps pixels finite.
    const double x = std::clamp(c[0] / w, -1e6, 1e6), y = std::clamp(c[1] / w, -1e6, 1e6);
    return {static_cast<float>(m_sx * x + m_ox), static_cast<float>(m_oy - m_sy * y), static_cast<float>(c[2] / w)};
  }

  bool PolygonClipped(const CGLViewIndex& polygon, std::vector<tagGLVIEW_SCAN_CORNER>& out, bool& clipped) {
    const int n = polygon.GetCount();
    m_clip.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) ToClip(*polygon.GetVertex(i)->GetTransformed(), m_clip[static_cast<size_t>(i)].c);
    out.clear();
    // Keep z >= -w: the side of the near plane away from the eye.
    for (int i = 0; i < n; ++i) {
      const double* a = m_clip[static_cast<size_t>(i)].c;
      const double* b = m_clip[static_cast<size_t>(i + 1 == n ? 0 : i + 1)].c;
      const double da = a[2] + a[3], db = b[2] + b[3];
      if (da >= 0) {
        // A corner that is not cut keeps its cached projection, so that an
        // edge it shares with an uncut neighbour is the same edge.
        const TVECTOR* q = polygon.GetVertex(i)->GetNormalized(m_screen);
        out.push_back(Trusted(*q) ? Pixel(*q) : Divide(a));
      } else {
        clipped = true;
      }
      if ((da >= 0) != (db >= 0)) {
        clipped = true;
        const double t = da / (da - db);
        double c[4];
        for (int j = 0; j < 4; ++j) c[j] = a[j] + t * (b[j] - a[j]);
        out.push_back(Divide(c));
      }
    }
    return out.size() >= 3;
  }

  struct Homogeneous {
    double c[4];
  };
  int m_screen;
  double m_sx, m_sy, m_ox, m_oy;
  double m_mvp[16];
  std::vector<Homogeneous> m_clip;
};

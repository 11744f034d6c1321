#pragma once
// Scenes of the software engine's tests: buffers made from world points,
// and the tiny scene of every kind of buffer that the golden pictures show.

#include <cmath>
#include <random>
#include <vector>

#include "glview/soft/OffscreenView.h"

using Polygon = std::vector<TVECTOR>;

inline tagGLVIEW_MATERIAL Material(COLORREF color, float alpha = 1) {
  tagGLVIEW_MATERIAL m = tagGLVIEW_MATERIAL::Default();
  m.color[0] = GetRValue(color) / 255.0f, m.color[1] = GetGValue(color) / 255.0f, m.color[2] = GetBValue(color) / 255.0f;
  m.diffuse[0] = m.color[0], m.diffuse[1] = m.color[1], m.diffuse[2] = m.color[2];
  m.color[3] = m.diffuse[3] = alpha;
  return m;
}

inline IGLViewVertexBuffer* AddPolygons(CGLViewOffscreen& view, const std::vector<Polygon>& polygons,
                                        const tagGLVIEW_MATERIAL& material, int type = GLVB_POLYGONS) {
  int count = 0;
  for (const Polygon& p : polygons) count += static_cast<int>(p.size());
  IGLViewVertexBuffer* b = view.Buffers().CreateBuffer(type, count, static_cast<int>(polygons.size()));
  int next = 0;
  for (size_t k = 0; k < polygons.size(); ++k) {
    std::vector<int> corners;
    for (const TVECTOR& p : polygons[k]) {
      b->SetVertex(next, p, nullptr);
      corners.push_back(next++);
    }
    b->SetIndex(static_cast<int>(k), corners.data(), static_cast<int>(corners.size()), 1, nullptr);
  }
  b->SetMaterial(material);
  view.Buffers().AddBuffer(b, nullptr);
  return b;
}

inline IGLViewVertexBuffer* AddVertices(CGLViewOffscreen& view, int type, const std::vector<TVECTOR>& points,
                                        const tagGLVIEW_MATERIAL& material) {
  IGLViewVertexBuffer* b = view.Buffers().CreateBuffer(type, static_cast<int>(points.size()), 0);
  for (size_t i = 0; i < points.size(); ++i) b->SetVertex(static_cast<int>(i), points[i], nullptr);
  b->SetMaterial(material);
  view.Buffers().AddBuffer(b, nullptr);
  return b;
}

// A sphere of about 2 x lon x lat triangles.
inline IGLViewVertexBuffer* AddSphere(CGLViewOffscreen& view, int lon, int lat, float alpha = 1) {
  std::vector<Polygon> tris;
  const double pi = 3.14159265358979323846;
  auto at = [&](int i, int j) {
    const double a = 2 * pi * i / lon, b = pi * j / lat;
    return TVECTOR(static_cast<float>(100 * std::sin(b) * std::cos(a)), static_cast<float>(100 * std::sin(b) * std::sin(a)),
                   static_cast<float>(100 * std::cos(b)));
  };
  for (int j = 0; j < lat; ++j)
    for (int i = 0; i < lon; ++i) {
      tris.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
      tris.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
    }
  return AddPolygons(view, tris, Material(0xE0A040, alpha));
}

// A scene of many transparent layers crossing each other and an opaque
// sphere, in a turned perspective view.
inline void ManyLayers(CGLViewOffscreen& view, int count) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-60, 60);
  for (int i = 0; i < count; ++i) {
    const float z0 = u(rng) * 0.5f, z1 = u(rng) * 0.5f;
    AddPolygons(view, {{{-150, -150, z0}, {150, -150, z0}, {150, 150, z1}, {-150, 150, z1}}},
                Material(RGB(rng() % 256, rng() % 256, rng() % 256), 0.1f + 0.02f * static_cast<float>(i % 20)));
  }
  AddSphere(view, 16, 8);
}

// Screen 0 of a view of 100 x 80 looking along the ground plane z = 0
// from 1 above it, the near plane half a unit ahead: a large ground
// reaches behind the eye.
inline void EyeOnTheGround(CGLViewOffscreen& view) {
  IGLViewScreen* s = view.Screens().GetScreen(0);
  tagGLVIEW_CAMERA c = s->GetTransform()->GetCamera();
  c.eye = {0, 0, 1};
  c.target = {0, 100, 1};
  c.up = {0, 0, 1};
  c.nearZ = 0.5f;
  c.farZ = 50000;
  c.perspective = 1;
  c.fov = 1.0f;
  c.aspect = 99.0f / 79.0f;
  s->SetCamera(c, 0, 0, 0);
}

// Prints the view's scene through the printer's device context on a white
// ground, inline (done and presented when this returns); StartDraw's result.
inline BOOL PrintPage(CGLViewOffscreen& view, CDC& printer) {
  printer.SetPrinting(TRUE);
  const CRasterSurface& page = *printer.GetSurface();
  const RECT32 rect = {0, 0, page.GetWidth() - 1, page.GetHeight() - 1};
  view.Engine().SetViewport(rect);
  view.Screens().SetRect(rect);
  tagDRAWTHREAD_PARAMS p;
  p.view = &view;
  p.dc = &printer;
  p.printing = TRUE;
  p.buffers = &view.Buffers();
  p.screens = &view.Screens();
  p.lights = &view.Lights();
  p.backTop = p.backBottom = 0xFFFFFF;
  view.Thread().SetParams(p);
  view.Screens().UpdateProjection(&view.Buffers(), TRUE);
  return view.Engine().StartDraw(&view.Thread());
}

// No axis triad on any screen.
inline void NoTriad(CGLViewOffscreen& view) {
  for (int i = 0; i < view.Screens().GetCount(); ++i) {
    tagGLVIEW_SCREEN_PARAM p;
    view.Screens().GetScreen(i)->GetDrawParams(p);
    p.triadPlacement = GLVT_NONE;
    view.Screens().GetScreen(i)->SetDrawParams(p);
  }
}

// A tiny scene of every kind of buffer: a lit box (quads), a transparent
// triangle through it, a line pair, a polyline and points.
inline void TinyScene(CGLViewOffscreen& view) {
  const float a = 10;
  std::vector<Polygon> box = {
      {{-a, -a, a}, {a, -a, a}, {a, a, a}, {-a, a, a}},      {{-a, -a, -a}, {-a, a, -a}, {a, a, -a}, {a, -a, -a}},
      {{-a, -a, -a}, {a, -a, -a}, {a, -a, a}, {-a, -a, a}},  {{-a, a, -a}, {-a, a, a}, {a, a, a}, {a, a, -a}},
      {{-a, -a, -a}, {-a, -a, a}, {-a, a, a}, {-a, a, -a}},  {{a, -a, -a}, {a, a, -a}, {a, a, a}, {a, -a, a}},
  };
  AddPolygons(view, box, Material(0x3080FF));
  AddPolygons(view, {{{-18, -14, 0}, {18, -14, 0}, {0, 16, 4}}}, Material(0x20C020, 0.5f));
  AddVertices(view, GLVB_LINES, {{-16, 14, -4}, {16, 14, 4}, {-16, -16, 0}, {16, -16, 0}}, Material(0x0000C0));
  AddVertices(view, GLVB_POLYLINES, {{-14, -10, 12}, {-6, -4, 12}, {0, -12, 12}, {8, -2, 12}}, Material(0xC000C0));
  AddVertices(view, GLVB_POINTS, {{14, 8, 12}, {-14, 8, 12}, {0, 0, 14}}, Material(0x000000));
}

// The golden pictures: the tiny scene in one screen of 120 x 90 without a
// triad, or in the quad view of 240 x 180.
struct tagTINY_GOLDEN {
  bool quad;
  int mode;
  const char* name;
};
inline const std::vector<tagTINY_GOLDEN>& TinyGoldens() {
  static const std::vector<tagTINY_GOLDEN> goldens = {
      {false, GLVS_POINTS, "tiny-points"}, {false, GLVS_WIRE, "tiny-wire"},   {false, GLVS_HIDDENLINE, "tiny-hidden"},
      {false, GLVS_SHADED, "tiny-shaded"}, {true, GLVS_SHADED, "tiny-quad-shaded"},
  };
  return goldens;
}

// The view of a golden picture, laid out and drawn (inline).
inline BOOL DrawTinyGolden(CGLViewOffscreen& view, const tagTINY_GOLDEN& k) {
  TinyScene(view);
  if (!k.quad) NoTriad(view);  // the quad view shows the titles and triads
  view.Resize(k.quad ? 240 : 120, k.quad ? 180 : 90);
  view.SetRenderMode(k.mode);
  return view.Draw();
}

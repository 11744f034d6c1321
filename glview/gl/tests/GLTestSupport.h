#pragma once
// Off-screen GL for the tests (Mesa's OSMesa), a window stand-in for the
// device and the view, scenes, and picture comparisons.

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "glview/3DGLView.h"
#include "glview/Device.h"
#include "glview/gl/OpenGLDrawEngine.h"

// A current GL context over a pixel buffer of its own.
class COffscreenGL {
 public:
  COffscreenGL(int width, int height) { Resize(width, height); }
  ~COffscreenGL() {
    if (m_context != nullptr) OSMesaDestroyContext(m_context);
  }
  COffscreenGL(const COffscreenGL&) = delete;
  COffscreenGL& operator=(const COffscreenGL&) = delete;

  // A new buffer of the size, current from now on (lists, textures and
  // state stay with the context).
  bool Resize(int width, int height) {
    if (m_context == nullptr) m_context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    m_width = width;
    m_height = height;
    m_pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    m_ok = m_context != nullptr &&
           OSMesaMakeCurrent(m_context, m_pixels.data(), GL_UNSIGNED_BYTE, width, height) == GL_TRUE;
    return m_ok;
  }
  bool MakeCurrent() {
    return m_context != nullptr &&
           OSMesaMakeCurrent(m_context, m_pixels.data(), GL_UNSIGNED_BYTE, m_width, m_height) == GL_TRUE;
  }
  bool Ok() const { return m_ok; }
  // What GL holds now, top row first.
  CRasterSurface Picture() const {
    glFinish();
    CRasterSurface s(m_width, m_height);
    for (int y = 0; y < m_height; ++y)
      for (int x = 0; x < m_width; ++x)
        s.SetPixel(x, y, m_pixels[static_cast<size_t>(m_height - 1 - y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)] & 0xFFFFFF);
    return s;
  }

 private:
  OSMesaContext m_context = nullptr;
  std::vector<uint32_t> m_pixels;
  int m_width = 0, m_height = 0;
  bool m_ok = false;
};

// A window without a window for the device: it owns a device, draws
// frames inline (or on a thread) and presents them into its picture.
class CTestHost : public IGLViewHost {
 public:
  CTestHost(int width, int height, bool quad = false)
      : m_device(quad ? static_cast<CGLViewBaseDevice*>(new CGLViewMultiDevice)
                      : static_cast<CGLViewBaseDevice*>(new CGLViewDevice)) {
    m_picture.Create(width, height);
    m_dc.AttachSurface(&m_picture);
    m_device->SetDrawThread(&m_thread);
  }
  ~CTestHost() override {
    m_thread.Stop();
    m_device.reset();
  }

  CGLViewBaseDevice& Device() { return *m_device; }
  IGLViewVertexBufferCtrl& Buffers() { return *m_device->GetVertexBufferCtrl(); }
  IGLViewScreenCtrl& Screens() { return *m_device->GetScreenCtrl(); }
  CDrawThreadCtrl& Thread() { return m_thread; }
  CRasterSurface& Picture() { return m_picture; }
  CDC& DC() { return m_dc; }
  RECT32 Client() const { return {0, 0, m_picture.GetWidth() - 1, m_picture.GetHeight() - 1}; }

  // Initialise with the engine type, then the caller adds buffers and calls
  // Fit.
  bool Start(int engineType) {
    return m_device->Initialize(this, &m_dc) && m_device->SelectDrawEngine(engineType, &m_dc);
  }
  // Compile, lay out for the client area, fit the scene.
  void Fit() {
    m_device->Compile();
    m_device->Resize(Client());
    m_device->ZoomAll(nullptr);
  }
  void SetRenderMode(int mode) {
    for (int i = 0; i < Screens().GetCount(); ++i) Screens().GetScreen(i)->SetRenderMode(mode);
  }
  // One frame, inline unless `threaded`; presented on completion.
  BOOL Draw(bool threaded = false, bool draft = false) {
    m_drafting = draft;
    tagDRAWTHREAD_PARAMS p;
    p.view = this;
    p.dc = &m_dc;
    p.useThread = threaded && !draft && m_device->GetDrawEngineType() == GLVE_SOFTWARE;
    p.draft = draft;
    p.blend = m_device->GetBlend();
    p.buffers = &Buffers();
    p.screens = &Screens();
    p.lights = m_device->GetLightInfo();
    GetBackColors(p.backTop, p.backBottom);
    m_thread.SetParams(p);
    return m_device->Draw(&m_thread);
  }
  // Draw, then the picture.
  const CRasterSurface& Frame(int mode) {
    SetRenderMode(mode);
    Draw();
    return m_picture;
  }

  void SetBackColors(COLORREF top, COLORREF bottom) { m_top = top, m_bottom = bottom; }
  void SetMarks(BOOL on) { m_marks = on; }
  int Presented() const { return m_presented; }
  int Swaps() const { return m_swaps; }
  std::function<void()> onSwap;
  std::function<void(IGLViewDrawEngine2D*)> overlay;

  // IGLViewHost
  void GetBackColors(COLORREF& top, COLORREF& bottom) const override { top = m_top, bottom = m_bottom; }
  BOOL GetMarkParams(tagGLVIEW_MARK_PARAMS&) override { return m_marks; }
  BOOL IsDrafting() const override { return m_drafting; }
  void DrawOverlay(IGLViewDrawEngine2D* e2) override {
    if (overlay) overlay(e2);
  }
  void OnDrawComplete(BOOL completed, const tagDRAWTHREAD_PARAMS& params) override {
    if (!completed) return;
    ++m_presented;
    m_device->Present(params.dc, this, nullptr);
  }
  void SwapBuffers() override {
    ++m_swaps;
    if (onSwap) onSwap();
  }

 private:
  CRasterSurface m_picture;
  CDC m_dc;
  CDrawThreadCtrl m_thread;
  std::unique_ptr<CGLViewBaseDevice> m_device;
  COLORREF m_top = 0x302010, m_bottom = 0x302010;
  BOOL m_marks = FALSE;
  bool m_drafting = false;
  int m_presented = 0;
  int m_swaps = 0;
};

// ---- Scenes ------------------------------------------------------------------------

inline tagGLVIEW_MATERIAL MaterialOf(COLORREF c, float alpha = 1) {
  tagGLVIEW_MATERIAL m = tagGLVIEW_MATERIAL::Default();
  const float rgb[3] = {GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f};
  for (int k = 0; k < 3; ++k) m.color[k] = m.diffuse[k] = rgb[k];
  m.color[3] = m.diffuse[3] = alpha;
  return m;
}

// A UV sphere, outward faces counter-clockwise: triangles at the poles,
// quads between.
inline IGLViewVertexBuffer* AddSphere(IGLViewVertexBufferCtrl& ctrl, const TVECTOR& c, float r, int lon, int lat,
                                      COLORREF colour) {
  const int nv = (lat - 1) * lon + 2;
  const int np = lon * lat;
  IGLViewVertexBuffer* b = ctrl.CreateBuffer(GLVB_POLYGONS, nv, np);
  auto at = [&](int i, int j) {
    if (j == 0) return nv - 2;
    if (j == lat) return nv - 1;
    return (j - 1) * lon + (i % lon);
  };
  for (int j = 1; j < lat; ++j)
    for (int i = 0; i < lon; ++i) {
      const double t = M_PI * j / lat, p = 2 * M_PI * i / lon;
      b->SetVertex(at(i, j),
                   {c.x + r * static_cast<float>(std::sin(t) * std::cos(p)),
                    c.y + r * static_cast<float>(std::sin(t) * std::sin(p)), c.z + r * static_cast<float>(std::cos(t))},
                   nullptr);
    }
  b->SetVertex(nv - 2, {c.x, c.y, c.z + r}, nullptr);
  b->SetVertex(nv - 1, {c.x, c.y, c.z - r}, nullptr);
  int k = 0;
  for (int j = 0; j < lat; ++j)
    for (int i = 0; i < lon; ++i) {
      if (j == 0) {
        const int v[3] = {at(i, 0), at(i, 1), at(i + 1, 1)};
        b->SetIndex(k++, v, 3, 1, nullptr);
      } else if (j == lat - 1) {
        const int v[3] = {at(i, j), at(i, lat), at(i + 1, j)};
        b->SetIndex(k++, v, 3, 1, nullptr);
      } else {
        const int v[4] = {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)};
        b->SetIndex(k++, v, 4, 1, nullptr);
      }
    }
  b->SetMaterial(MaterialOf(colour));
  ctrl.AddBuffer(b, nullptr);
  return b;
}

// An axis-aligned box of six outward quads.
inline IGLViewVertexBuffer* AddBox(IGLViewVertexBufferCtrl& ctrl, const TVECTOR& lo, const TVECTOR& hi,
                                   COLORREF colour) {
  IGLViewVertexBuffer* b = ctrl.CreateBuffer(GLVB_POLYGONS, 8, 6);
  for (int i = 0; i < 8; ++i)
    b->SetVertex(i, {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z}, nullptr);
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (int f = 0; f < 6; ++f) b->SetIndex(f, faces[f], 4, 1, nullptr);
  b->SetMaterial(MaterialOf(colour));
  ctrl.AddBuffer(b, nullptr);
  return b;
}

// A bumpy grid of n x n points, each cell two triangles (a, b, c), (a, c, d)
// as a scan's height field has them; `scramble` starts each triangle at
// another corner and shuffles them (the same surface, short strips).
inline IGLViewVertexBuffer* AddGrid(IGLViewVertexBufferCtrl& ctrl, int n, float size, bool scramble, COLORREF colour) {
  std::vector<std::array<int, 3>> triangles;
  for (int i = 0; i + 1 < n; ++i)
    for (int j = 0; j + 1 < n; ++j) {
      const int a = i * n + j, b = (i + 1) * n + j, c = b + 1, d = a + 1;
      triangles.push_back({a, b, c});
      triangles.push_back({a, c, d});
    }
  if (scramble) {
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    for (auto& t : triangles) std::rotate(t.begin(), t.begin() + next() % 3, t.end());
    for (size_t k = triangles.size(); k > 1; --k) std::swap(triangles[k - 1], triangles[next() % k]);
  }
  IGLViewVertexBuffer* b = ctrl.CreateBuffer(GLVB_POLYGONS, n * n, static_cast<int>(triangles.size()));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const float x = size * (static_cast<float>(i) / static_cast<float>(n - 1) - 0.5f);
      const float y = size * (static_cast<float>(j) / static_cast<float>(n - 1) - 0.5f);
      b->SetVertex(i * n + j, {x, y, size * 0.15f * std::sin(0.4f * static_cast<float>(i)) * std::cos(0.3f * static_cast<float>(j))}, nullptr);
    }
  for (size_t k = 0; k < triangles.size(); ++k) b->SetIndex(static_cast<int>(k), triangles[k].data(), 3, 1, nullptr);
  b->SetMaterial(MaterialOf(colour));
  ctrl.AddBuffer(b, nullptr);
  return b;
}

// Points or line pairs (type GLVB_POINTS or GLVB_LINES) through the given
// positions.
inline IGLViewVertexBuffer* AddPoints(IGLViewVertexBufferCtrl& ctrl, int type, const std::vector<TVECTOR>& points,
                                      COLORREF colour) {
  IGLViewVertexBuffer* b = ctrl.CreateBuffer(type, static_cast<int>(points.size()), 0);
  for (size_t i = 0; i < points.size(); ++i) b->SetVertex(static_cast<int>(i), points[i], nullptr);
  b->SetMaterial(MaterialOf(colour));
  ctrl.AddBuffer(b, nullptr);
  return b;
}

// ---- Comparisons -------------------------------------------------------------------

// Pixels that differ from the background colour.
inline std::vector<uint8_t> Coverage(const CRasterSurface& s, COLORREF background) {
  std::vector<uint8_t> m(static_cast<size_t>(s.GetWidth()) * static_cast<size_t>(s.GetHeight()));
  for (int y = 0; y < s.GetHeight(); ++y)
    for (int x = 0; x < s.GetWidth(); ++x)
      m[static_cast<size_t>(y) * static_cast<size_t>(s.GetWidth()) + static_cast<size_t>(x)] =
          s.GetPixel(x, y) != background;
  return m;
}

inline int CountOf(const std::vector<uint8_t>& m) {
  int n = 0;
  for (uint8_t v : m) n += v;
  return n;
}

// Pixels of `a` with no pixel of `b` in their 3 x 3 neighbourhood.
inline int Unmatched(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h) {
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!a[static_cast<size_t>(y * w + x)]) continue;
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          const int xx = x + dx, yy = y + dy;
          found = xx >= 0 && yy >= 0 && xx < w && yy < h && b[static_cast<size_t>(yy * w + xx)];
        }
      n += !found;
    }
  return n;
}

// Saves a picture for a person to look at when ZV_SAVE_PICTURES names a
// folder.
inline void SavePicture(const CRasterSurface& s, const std::string& name) {
  if (const char* dir = std::getenv("ZV_SAVE_PICTURES")) RasterWritePng(s, std::string(dir) + "/" + name + ".png");
}

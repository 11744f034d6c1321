// The OpenGL engine drawing scan-sized height fields, beside the fastest
// way this GL (Mesa's llvmpipe under an X server) draws the same picture,
// in one run: the 1M (708 x 708 points) and the 3M (1226 x 1226) field of
// HeightField.h, each render mode on every shown screen, in the default
// four-screen layout and in one screen, in a 1024 x 768 GL window.
//
// The editor's way: the drawing device and its OpenGL engine with the
// field's polygon buffer, as the editor has them: the compile (the
// display lists recorded, what they are made of worked out first), the
// first frame after it and later frames (each presented: background,
// screens, read back, overlays, swapped).
//
// The fastest way: a small GL program of its own, written for the grid
// (nothing of the engine's): the same matrices, viewports, lights,
// material and background; one display list a kind, recorded from arrays
// made beforehand (not timed): each side once as a line for wire frames,
// the rows of triangles as strips for hidden-line and shaded screens,
// points from a vertex array at each frame; a frame is the background,
// the screens and the swap.
//
// Rounds take the two in turn, each from nothing (a new device, new
// lists), after an untimed round of both (the driver makes its code and
// grows its storage at the first draw of a mode on a field of a size,
// which would otherwise fall on one side); the table gives the medians,
// editor/fastest, and how many
// pixels of the editor's scene (before marks and overlays) differ from
// the fastest way's picture, with the load average.
//
//   tools/xvfb-session build/bench/zv_bench_gl_draw [options]
//     --size 1m|3m|all|N   the fields (all, the default), or N x N points
//     --rounds R           rounds (3)
//     --modes LIST         points,wire,hidden,shaded (all)
//     --layouts LIST       four,one (both)
//     --heap kept|fresh    whether each side's recording may take the pages
//                          the other side freed before it in this process
//                          (kept, the default) or the free heap is handed
//                          back before each recording (fresh), as in an
//                          editor that just started: the driver's list
//                          storage is then faulted in anew on both sides
//
// The pages faulted in while recording are counted on each side: the
// driver's list storage faulted in anew costs the recording more than the
// number of lists or the way the vertices are sent.

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/FreeHeap.h"
#include "glview/Device.h"
#include "glview/ScreenCtrl.h"
#include "glview/gl/OpenGLDrawEngine.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr COLORREF kBackTop = 0xA0A0A0, kBackBottom = 0xF0F0F0;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 != 0 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double LoadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// ---- The window ----------------------------------------------------------------------

struct tagWINDOW {
  Display* display = nullptr;
  Window window = 0;
  GLXContext context = nullptr;

  bool Open() {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                        GLX_DEPTH_SIZE, 24, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (visual == nullptr) return false;
    XSetWindowAttributes swa{};
    swa.colormap = XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
    window = XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, kWidth, kHeight, 0, visual->depth,
                           InputOutput, visual->visual, CWColormap, &swa);
    XMapWindow(display, window);
    XSync(display, False);
    context = glXCreateContext(display, visual, nullptr, True);
    XFree(visual);
    return context != nullptr && glXMakeCurrent(display, window, context);
  }
  void Swap() { glXSwapBuffers(display, window); }
};

tagWINDOW g_window;

// ---- The field -----------------------------------------------------------------------

struct tagFIELD {
  int n = 0;
  std::vector<TVECTOR> points;   // n x n, row i at i * n
  std::vector<int> triangles;    // (a, b, c), (a, c, d) of each cell, as the STL file has them

  void Make(int side) {
    n = side;
    points.resize(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const double h = 5.0 * std::sin(i * 0.05) * std::cos(j * 0.07) + 0.002 * ((int64_t{i} * 7919 + int64_t{j} * 104729) % 1000);
        points[static_cast<size_t>(i) * n + j] = {static_cast<float>(i * 0.1), static_cast<float>(j * 0.1), static_cast<float>(h)};
      }
    triangles.clear();
    triangles.reserve(static_cast<size_t>(n - 1) * (n - 1) * 6);
    for (int i = 0; i + 1 < n; ++i)
      for (int j = 0; j + 1 < n; ++j) {
        const int a = i * n + j, b = (i + 1) * n + j, c = b + 1, d = a + 1;
        triangles.insert(triangles.end(), {a, b, c, a, c, d});
      }
  }
  int TriangleCount() const { return static_cast<int>(triangles.size() / 3); }
};

// ---- The editor's way ----------------------------------------------------------------

class CEditorSide : public IGLViewHost {
 public:
  CEditorSide(const tagFIELD& field, bool four) : m_four(four) {
    m_picture.Create(kWidth, kHeight);
    m_dc.AttachSurface(&m_picture);
    // The editor's view has the quad device in either layout.
    m_device = std::make_unique<CGLViewMultiDevice>();
    m_device->SetDrawThread(&m_thread);
    m_device->Initialize(this, &m_dc);
    m_device->SelectDrawEngine(GLVE_OPENGL, &m_dc);
    IGLViewVertexBufferCtrl& buffers = *m_device->GetVertexBufferCtrl();
    const int nv = static_cast<int>(field.points.size()), nt = field.TriangleCount();
    IGLViewVertexBuffer* b = buffers.CreateBuffer(GLVB_POLYGONS, nv, nt);
    for (int i = 0; i < nv; ++i) b->SetVertex(i, field.points[static_cast<size_t>(i)], nullptr);
    for (int t = 0; t < nt; ++t) b->SetIndex(t, &field.triangles[static_cast<size_t>(t) * 3], 3, 1, nullptr);
    buffers.AddBuffer(b, nullptr);
  }
  ~CEditorSide() override {
    m_thread.Stop();
    m_device.reset();
  }

  // Lays the screens out as the editor's view does, then the mode on
  // every screen.
  void Prepare(int mode) {
    m_device->Resize({0, 0, kWidth - 1, kHeight - 1});
    auto* screens = static_cast<CGLViewMultiScreenCtrl*>(m_device->GetScreenCtrl());
    screens->SetSplit(0.5f, 0.5f);
    screens->SetLayout(GLVL_QUAD);
    m_device->ZoomAll(nullptr);
    screens->SetLayout(m_four ? GLVL_QUAD : CGLViewMultiScreenCtrl::kPerspective);
    for (int i = 0; i < screens->GetCount(); ++i) screens->GetScreen(i)->SetRenderMode(mode);
  }
  double Compile() {
    const double t0 = Now();
    m_device->Compile();
    glFinish();
    return Now() - t0;
  }
  double Frame() {
    const double t0 = Now();
    tagDRAWTHREAD_PARAMS p;
    p.view = this;
    p.dc = &m_dc;
    p.blend = m_device->GetBlend();
    p.buffers = m_device->GetVertexBufferCtrl();
    p.screens = m_device->GetScreenCtrl();
    p.lights = m_device->GetLightInfo();
    GetBackColors(p.backTop, p.backBottom);
    m_thread.SetParams(p);
    m_device->Draw(&m_thread);
    glFinish();
    return Now() - t0;
  }
  const CRasterSurface& Scene() {
    return dynamic_cast<CGLViewOpenGLDrawEngine&>(*m_device->GetDrawEngine()).GetSceneImage();
  }
  IGLViewScreenCtrl& Screens() { return *m_device->GetScreenCtrl(); }
  const tagGLVIEW_LIGHT_INFO* Lights() const { return m_device->GetLightInfo(); }
  const tagGLVIEW_MATERIAL& Material() { return *(*m_device->GetVertexBufferCtrl()->Begin())->GetMaterialPtr(); }

  // IGLViewHost
  void GetBackColors(COLORREF& top, COLORREF& bottom) const override {
    top = kBackTop;
    bottom = kBackBottom;
  }
  BOOL GetMarkParams(tagGLVIEW_MARK_PARAMS&) override { return FALSE; }
  void OnDrawComplete(BOOL completed, const tagDRAWTHREAD_PARAMS& params) override {
    if (completed) m_device->Present(params.dc, this, nullptr);
  }
  void SwapBuffers() override { g_window.Swap(); }

 private:
  bool m_four;
  CRasterSurface m_picture;
  CDC m_dc;
  CDrawThreadCtrl m_thread;
  std::unique_ptr<CGLViewBaseDevice> m_device;
};

// ---- The fastest way -----------------------------------------------------------------

// What a screen shows, taken from the editor's screens: the same
// rectangles and matrices.
struct tagSCREEN {
  RECT32 rect;
  float projection[16], modelView[16];
};

class CFastestSide {
 public:
  CFastestSide(const tagFIELD& field, std::vector<tagSCREEN> screens, const tagGLVIEW_LIGHT_INFO& lights,
               const tagGLVIEW_MATERIAL& material)
      : m_field(field), m_screens(std::move(screens)), m_lights(lights), m_material(material) {
    const int n = field.n;
    // Each side once, in the direction of the first triangle that has it
    // (rows of cells in order, (a, b, c) before (a, c, d) in a cell): so
    // every point begins a line, as in the triangles' outlines.
    auto at = [n](int i, int j) { return i * n + j; };
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        if (i + 1 < n) {  // (i, j) - (i + 1, j)
          if (j == 0) {
            m_edges.insert(m_edges.end(), {at(i, j), at(i + 1, j)});
          } else {
            m_edges.insert(m_edges.end(), {at(i + 1, j), at(i, j)});
          }
        }
        if (j + 1 < n) {  // (i, j) - (i, j + 1)
          if (i == 0) {
            m_edges.insert(m_edges.end(), {at(i, j + 1), at(i, j)});
          } else {
            m_edges.insert(m_edges.end(), {at(i, j), at(i, j + 1)});
          }
        }
        if (i + 1 < n && j + 1 < n) m_edges.insert(m_edges.end(), {at(i + 1, j + 1), at(i, j)});
      }
    // Triangle normals: the unit cross product of two sides, in doubles.
    const int nt = field.TriangleCount();
    m_normals.resize(static_cast<size_t>(nt));
    for (int t = 0; t < nt; ++t) {
      const TVECTOR& p0 = field.points[static_cast<size_t>(field.triangles[3 * t])];
      const TVECTOR& p1 = field.points[static_cast<size_t>(field.triangles[3 * t + 1])];
      const TVECTOR& p2 = field.points[static_cast<size_t>(field.triangles[3 * t + 2])];
      const double u[3] = {static_cast<double>(p1.x) - p0.x, static_cast<double>(p1.y) - p0.y, static_cast<double>(p1.z) - p0.z};
      const double v[3] = {static_cast<double>(p2.x) - p1.x, static_cast<double>(p2.y) - p1.y, static_cast<double>(p2.z) - p1.z};
      const double x[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      const double l = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
      m_normals[static_cast<size_t>(t)] = {static_cast<float>(x[0] / l), static_cast<float>(x[1] / l), static_cast<float>(x[2] / l)};
    }
  }
  ~CFastestSide() {
    if (m_list != 0) glDeleteLists(m_list, 1);
  }

  double Record(int mode) {
    m_mode = mode;
    const double t0 = Now();
    if (mode == GLVS_POINTS) return 0;
    m_list = glGenLists(1);
    glNewList(m_list, GL_COMPILE);
    const std::vector<TVECTOR>& p = m_field.points;
    if (mode == GLVS_WIRE) {
      glBegin(GL_LINES);
      for (int e : m_edges) glVertex3fv(&p[static_cast<size_t>(e)].x);
      glEnd();
    } else {
      // Row i: its first triangle alone, then (a0, b1, a1, b2, a2, ...):
      // each new point completes the triangle it is the third corner of.
      const int n = m_field.n, perRow = 2 * (n - 1);
      glBegin(GL_TRIANGLES);
      for (int i = 0; i + 1 < n; ++i) {
        const int t = i * perRow;
        glNormal3fv(&m_normals[static_cast<size_t>(t)].x);
        for (int k = 0; k < 3; ++k) glVertex3fv(&p[static_cast<size_t>(m_field.triangles[3 * t + k])].x);
      }
      glEnd();
      for (int i = 0; i + 1 < n; ++i) {
        const int t = i * perRow + 1;
        glBegin(GL_TRIANGLE_STRIP);
        glNormal3fv(&m_normals[static_cast<size_t>(t)].x);
        glVertex3fv(&p[static_cast<size_t>(i * n)].x);
        glVertex3fv(&p[static_cast<size_t>((i + 1) * n + 1)].x);
        for (int j = 1; j < n; ++j) {
          glNormal3fv(&m_normals[static_cast<size_t>(t + 2 * (j - 1))].x);
          glVertex3fv(&p[static_cast<size_t>(i * n + j)].x);
          if (j + 1 < n) {
            glNormal3fv(&m_normals[static_cast<size_t>(t + 2 * (j - 1) + 1)].x);
            glVertex3fv(&p[static_cast<size_t>((i + 1) * n + j + 1)].x);
          }
        }
        glEnd();
      }
    }
    glEndList();
    glFinish();
    return Now() - t0;
  }

  // One frame; `keep` reads it back before the swap.
  double Frame(std::vector<uint32_t>* keep = nullptr) {
    const double t0 = Now();
    Background();
    for (const tagSCREEN& s : m_screens) DrawScreen(s);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, kWidth, kHeight);
    if (keep != nullptr) {
      keep->resize(static_cast<size_t>(kWidth) * kHeight);
      glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, keep->data());
    }
    g_window.Swap();
    glFinish();
    return Now() - t0;
  }

 private:
  void Background() {
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, kHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(0.5, 0.5, 0);
    for (GLenum cap : {GL_LIGHTING, GL_CULL_FACE, GL_DEPTH_TEST, GL_BLEND, GL_COLOR_LOGIC_OP, GL_TEXTURE_2D})
      glDisable(cap);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);
    auto colour = [](COLORREF c) { glColor4ub(GetRValue(c), GetGValue(c), GetBValue(c), 255); };
    const double l = -0.5, r = kWidth - 1 + 0.5, t = -0.5, b = kHeight - 1 + 0.5;
    glBegin(GL_QUADS);
    colour(kBackTop);
    glVertex2d(r, t);
    glVertex2d(l, t);
    colour(kBackBottom);
    glVertex2d(l, b);
    glVertex2d(r, b);
    glEnd();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DITHER);
    glEnable(GL_NORMALIZE);
    glDepthFunc(GL_LESS);
    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  }

  void DrawScreen(const tagSCREEN& s) {
    const RECT32& r = s.rect;
    glViewport(r.left, kHeight - 1 - r.bottom, r.right - r.left + 1, r.bottom - r.top + 1);
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.left, kHeight - 1 - r.bottom + 1, r.right - r.left, r.bottom - r.top);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(s.projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(s.modelView);
    for (int i = 0; i < 8; ++i) {
      const GLenum id = GL_LIGHT0 + static_cast<GLenum>(i);
      if (i >= static_cast<int>(m_lights.lights.size()) || !m_lights.lights[static_cast<size_t>(i)].enabled) {
        glDisable(id);
        continue;
      }
      const tagGLVIEW_LIGHT& l = m_lights.lights[static_cast<size_t>(i)];
      glEnable(id);
      glLightfv(id, GL_DIFFUSE, l.diffuse);
      glLightfv(id, GL_SPECULAR, l.specular);
      glLightfv(id, GL_AMBIENT, l.ambient);
      const GLfloat position[4] = {l.position[0], l.position[1], l.position[2], 1.0f};
      glLightfv(id, GL_POSITION, position);
      glLightfv(id, GL_SPOT_DIRECTION, l.direction);
      glLightf(id, GL_CONSTANT_ATTENUATION, 1);
      glLightf(id, GL_LINEAR_ATTENUATION, 0);
      glLightf(id, GL_QUADRATIC_ATTENUATION, 0);
    }
    const tagGLVIEW_MATERIAL& m = m_material;
    if (m_mode == GLVS_SHADED) {
      glMaterialfv(GL_FRONT, GL_DIFFUSE, m.diffuse);
      glMaterialfv(GL_FRONT, GL_AMBIENT, m.ambient);
      glMaterialfv(GL_FRONT, GL_SPECULAR, m.specular);
      glMaterialfv(GL_FRONT, GL_EMISSION, m.emission);
      glMaterialf(GL_FRONT, GL_SHININESS, m.shininess);
    } else {
      glColor4f(m.color[0], m.color[1], m.color[2], m.color[3]);
    }
    glShadeModel(GL_FLAT);
    glPointSize(3);
    glLineWidth(1);
    switch (m_mode) {
      case GLVS_POINTS:
      case GLVS_WIRE:
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        break;
      case GLVS_HIDDENLINE:
        glPolygonMode(GL_FRONT, GL_LINE);
        glDisable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glFrontFace(GL_CCW);
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
        break;
      default:
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glFrontFace(GL_CCW);
        glDisable(GL_CULL_FACE);
        break;
    }
    if (m_mode == GLVS_POINTS) {
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(3, GL_FLOAT, 0, m_field.points.data());
      glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(m_field.points.size()));
      glDisableClientState(GL_VERTEX_ARRAY);
    } else {
      glCallList(m_list);
    }
  }

  const tagFIELD& m_field;
  std::vector<tagSCREEN> m_screens;
  tagGLVIEW_LIGHT_INFO m_lights;
  tagGLVIEW_MATERIAL m_material;
  std::vector<int> m_edges;
  std::vector<TVECTOR> m_normals;
  GLuint m_list = 0;
  int m_mode = GLVS_WIRE;
};

// ---- The run -------------------------------------------------------------------------

struct tagFIGURES {
  std::vector<double> record, first, later;
  std::vector<double> faults;  // pages faulted in while recording
};

struct tagROW {
  std::string size, layout, mode;
  tagFIGURES editor, fastest;
  long differing = -1;
};

const char* const kModeNames[4] = {"points", "wire", "hidden", "shaded"};

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');) out.push_back(item);
  return out;
}

bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// The editor's scene against the fastest way's picture (bottom-up RGBA).
long Differing(const CRasterSurface& scene, const std::vector<uint32_t>& fastest) {
  if (scene.GetWidth() != kWidth || scene.GetHeight() != kHeight) return -1;
  long n = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t f = fastest[static_cast<size_t>(kHeight - 1 - y) * kWidth + static_cast<size_t>(x)] & 0xFFFFFF;
      const bool differs = (scene.GetPixel(x, y) & 0xFFFFFF) != f;
      if (differs && std::getenv("ZV_BENCH_DIFFS") != nullptr && n < 40)
        std::printf("  (%d, %d): editor %06x fastest %06x\n", x, y, static_cast<unsigned>(scene.GetPixel(x, y) & 0xFFFFFF), f);
      n += differs ? 1 : 0;
    }
  return n;
}

// Pages the process has faulted in so far.
double MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_minflt);
}

double PeakMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sides{708, 1226};
  int rounds = 3;
  bool freshHeap = false;
  std::vector<std::string> modes{"points", "wire", "hidden", "shaded"}, layouts{"four", "one"};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--size") {
      sides = value == "1m" ? std::vector<int>{708} : value == "3m" ? std::vector<int>{1226}
              : value == "all" ? std::vector<int>{708, 1226} : std::vector<int>{std::atoi(value.c_str())};
    } else if (key == "--rounds") {
      rounds = std::max(1, std::atoi(value.c_str()));
    } else if (key == "--modes") {
      modes = Split(value);
    } else if (key == "--layouts") {
      layouts = Split(value);
    } else if (key == "--heap" && (value == "kept" || value == "fresh")) {
      freshHeap = value == "fresh";
    } else {
      std::fprintf(stderr, "unknown option %s\n", key.c_str());
      return 2;
    }
  }
  if (!g_window.Open()) {
    std::fprintf(stderr, "no GL window (run under tools/xvfb-session)\n");
    return 1;
  }
  std::printf("GL: %s, %d x %d, %d rounds, heap %s, load %.2f at the start\n",
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)), kWidth, kHeight, rounds,
              freshHeap ? "fresh" : "kept", LoadAverage());
  std::vector<tagROW> rows;
  for (int side : sides) {
    tagFIELD field;
    field.Make(side);
    const std::string size = side == 708 ? "1M" : side == 1226 ? "3M" : std::to_string(side) + "x" + std::to_string(side);
    for (const std::string& layout : layouts) {
      // The screens as the editor lays them out, its lights and material.
      std::vector<tagSCREEN> screens;
      tagGLVIEW_LIGHT_INFO lights;
      tagGLVIEW_MATERIAL material = tagGLVIEW_MATERIAL::Default();
      {
        CEditorSide editor(field, layout == "four");
        editor.Prepare(GLVS_WIRE);
        for (int i = 0; i < editor.Screens().GetCount(); ++i) {
          IGLViewScreen* s = editor.Screens().GetScreen(i);
          if (s == nullptr || !s->IsVisible() || s->IsEmpty()) continue;
          tagSCREEN t;
          t.rect = *s->GetViewportRect();
          std::memcpy(t.projection, s->GetTransform()->GetProjection().m, sizeof t.projection);
          std::memcpy(t.modelView, s->GetTransform()->GetModelView().m, sizeof t.modelView);
          screens.push_back(t);
        }
        lights = *editor.Lights();
        material = editor.Material();
      }
      for (int mode = 0; mode < 4; ++mode) {
        if (!Has(modes, kModeNames[mode])) continue;
        tagROW row;
        row.size = size;
        row.layout = layout;
        row.mode = kModeNames[mode];
        // Round -1 is not timed: the first draw of a mode on a field this
        // size has the driver make its code and grow its storage for it,
        // which would fall on whichever side came first.
        tagROW untimed;
        for (int round = -1; round < rounds; ++round) {
          tagROW& into = round < 0 ? untimed : row;
          for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (round % 2 == 0)) {
              CEditorSide editor(field, layout == "four");
              editor.Prepare(mode);
              if (freshHeap) ReturnFreeHeap();
              const double faults = MinorFaults();
              into.editor.record.push_back(editor.Compile());
              into.editor.faults.push_back(MinorFaults() - faults);
              into.editor.first.push_back(editor.Frame());
              std::vector<double> later;
              for (int k = 0; k < 3; ++k) later.push_back(editor.Frame());
              into.editor.later.push_back(Median(later));
              if (round == 0) {
                // The same picture? The fastest way read back once.
                CFastestSide check(field, screens, lights, material);
                check.Record(mode);
                std::vector<uint32_t> picture;
                check.Frame(&picture);
                into.differing = Differing(editor.Scene(), picture);
              }
            } else {
              CFastestSide fastest(field, screens, lights, material);
              if (freshHeap) ReturnFreeHeap();
              const double faults = MinorFaults();
              into.fastest.record.push_back(fastest.Record(mode));
              into.fastest.faults.push_back(MinorFaults() - faults);
              into.fastest.first.push_back(fastest.Frame());
              std::vector<double> later;
              for (int k = 0; k < 3; ++k) later.push_back(fastest.Frame());
              into.fastest.later.push_back(Median(later));
            }
          }
        }
        rows.push_back(row);
        const tagROW& r = rows.back();
        auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        std::printf("%s %-4s %-6s editor record %.3f first %.3f later %.3f | fastest %.3f %.3f %.3f | ratios %.2f %.2f %.2f"
                    " | pixels differing %ld | pages faulted in recording %.0f / %.0f\n",
                    r.size.c_str(), r.layout.c_str(), r.mode.c_str(), Median(r.editor.record), Median(r.editor.first),
                    Median(r.editor.later), Median(r.fastest.record), Median(r.fastest.first), Median(r.fastest.later),
                    ratio(Median(r.editor.record), Median(r.fastest.record)),
                    ratio(Median(r.editor.first), Median(r.fastest.first)),
                    ratio(Median(r.editor.later), Median(r.fastest.later)), r.differing, Median(r.editor.faults),
                    Median(r.fastest.faults));
        std::fflush(stdout);
      }
    }
  }
  std::printf("load %.2f at the end, peak resident %.0f MiB\n", LoadAverage(), PeakMiB());
  return 0;
}

#include "glview/gl/OpenGLDrawEngine.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Parallel.h"
#include "base/Progress.h"
#include "glview/ViewHost.h"
#include "glview/gl/ListGeometry.h"
#include "glview/soft/BufferMarks.h"
#include "platform/Exceptions.h"

static_assert(sizeof(TVECTOR) == 3 * sizeof(GLfloat), "display positions go to GL as vertex arrays");
static_assert(sizeof(tagTMATRIX) == 16 * sizeof(GLfloat), "matrices go to GL as they are");

namespace {

constexpr int kFontLists = 128;  // display lists of characters 0..127
// Vertices a piece of a buffer's lists sends at most: its recording or
// drawing takes a few tens of milliseconds.
constexpr size_t kPieceVertices = size_t{1} << 18;
// A frame keeps the window painted at most this often (it keeps what it
// drew so far aside meanwhile).
constexpr int64_t kFrameAliveMs = 100;

constexpr int kMaxLights = 8;    // GL 1.1 guarantees eight

// The colour a buffer draws with: a fourth float that holds no alpha (raw
// bits kept there by the owner) draws opaque.
float SafeAlpha(float a) {
  if (a >= 0 && a <= 1) return a;
  if (std::isfinite(a)) return std::clamp(a, 0.0f, 1.0f);
  return 1;
}

void ColorOf(COLORREF c) {
  glColor4ub(static_cast<GLubyte>(GetRValue(c)), static_cast<GLubyte>(GetGValue(c)),
             static_cast<GLubyte>(GetBValue(c)), 255);
}

// Pixel-centre vertex of the 2D engine (its projection maps integer
// coordinates to pixel centres).
void Vertex(double x, double y) { glVertex2d(x, y); }

// Corners of a filled pixel block [l, r) x [t, b) at pixel edges.
void FillBlock(int l, int t, int r, int b) {
  if (r <= l || b <= t) return;
  glBegin(GL_QUADS);
  Vertex(l - 0.5, t - 0.5);
  Vertex(r - 0.5, t - 0.5);
  Vertex(r - 0.5, b - 0.5);
  Vertex(l - 0.5, b - 0.5);
  glEnd();
}

// Restores the pixel-store settings on leaving a scope.
class CPixelStore {
 public:
  CPixelStore() {
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  }
  ~CPixelStore() { glPopClientAttrib(); }
  CPixelStore(const CPixelStore&) = delete;
  CPixelStore& operator=(const CPixelStore&) = delete;
};

// One glyph as a GL bitmap: rows bottom-up, most significant bit first,
// a pixel set where the mask covers at least half of it.
std::vector<GLubyte> GlyphBits(const CGlyphFont& font, const tagRASTER_GLYPH& g) {
  const int rowBytes = (g.width + 7) / 8;
  std::vector<GLubyte> bits(static_cast<size_t>(rowBytes) * static_cast<size_t>(std::max(g.height, 0)));
  const BYTE* mask = font.GetMask(g);
  for (int row = 0; row < g.height; ++row) {
    GLubyte* out = bits.data() + static_cast<size_t>(g.height - 1 - row) * static_cast<size_t>(rowBytes);
    for (int col = 0; col < g.width; ++col) {
      if (mask[static_cast<size_t>(row) * static_cast<size_t>(g.width) + static_cast<size_t>(col)] >= 128)
        out[col / 8] = static_cast<GLubyte>(out[col / 8] | (0x80 >> (col % 8)));
    }
  }
  return bits;
}

// Draws one glyph at the raster position and moves it on by the advance.
// A glyph without pixels (a space) still goes as a one-pixel bitmap with
// nothing set: an empty bitmap cannot be compiled into a display list.
void DrawGlyph(const CGlyphFont& font, const tagRASTER_GLYPH& g) {
  const GLubyte nothing = 0;
  if (g.width <= 0 || g.height <= 0) {
    glBitmap(1, 1, 0, 0, static_cast<GLfloat>(g.advance), 0, &nothing);
    return;
  }
  const std::vector<GLubyte> bits = GlyphBits(font, g);
  glBitmap(g.width, g.height, static_cast<GLfloat>(-g.left), static_cast<GLfloat>(g.top + g.height),
           static_cast<GLfloat>(g.advance), 0, bits.data());
}

// The even-odd interior of a polygon at pixel centres, as spans
// [x0, x1) of each row, the way the raster layer fills.
template <class Span>
void EvenOddSpans(const POINT32* p, int n, Span span) {
  int top = p[0].y, bottom = p[0].y;
  for (int i = 1; i < n; ++i) top = std::min(top, p[i].y), bottom = std::max(bottom, p[i].y);
  std::vector<double> xs;
  for (int y = top; y < bottom; ++y) {
    const double cy = y + 0.5;
    xs.clear();
    for (int i = 0; i < n; ++i) {
      const POINT32& a = p[i];
      const POINT32& b = p[(i + 1) % n];
      if ((a.y <= cy) == (b.y <= cy)) continue;
      xs.push_back(a.x + (cy - a.y) * (static_cast<double>(b.x) - a.x) / (static_cast<double>(b.y) - a.y));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      const int x0 = static_cast<int>(std::ceil(xs[k] - 0.5)), x1 = static_cast<int>(std::ceil(xs[k + 1] - 0.5));
      if (x1 > x0) span(y, x0, x1);
    }
  }
}

}  // namespace

// ---- Pictures in and out of the GL buffer --------------------------------------------------

BOOL GLViewReadPicture(int width, int height, CRasterSurface& picture) {
  if (width <= 0 || height <= 0) {
    picture.Create(0, 0, picture.GetDpiX(), picture.GetDpiY());
    return FALSE;
  }
  if (picture.GetWidth() != width || picture.GetHeight() != height) {
    if (!picture.Create(width, height, picture.GetDpiX(), picture.GetDpiY())) return FALSE;
  }
  // Read straight into the picture, then its rows turned top first.
  static_assert(sizeof(COLORREF) == 4, "a picture's pixel is one RGBA quadruple");
  {
    CPixelStore store;
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture.GetRow(0));
  }
  // GL rows run bottom-up; bytes R, G, B, A are a COLORREF once A is gone.
  for (int y = 0, z = height - 1; y <= z; ++y, --z) {
    COLORREF* a = picture.GetRow(y);
    COLORREF* b = picture.GetRow(z);
    for (int x = 0; x < width; ++x) {
      const COLORREF top = b[x] & RASTER_COLOR_MASK;
      b[x] = a[x] & RASTER_COLOR_MASK;
      a[x] = top;
    }
  }
  return TRUE;
}

void GLViewDrawPicture(const CRasterSurface& picture) {
  const int width = picture.GetWidth(), height = picture.GetHeight();
  if (width <= 0 || height <= 0) return;
  std::vector<uint32_t> rows;
  try {
    rows.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int y = 0; y < height; ++y) {
    const COLORREF* src = picture.GetRow(height - 1 - y);
    uint32_t* dst = rows.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) dst[x] = src[x] | 0xFF000000u;
  }
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glViewport(0, 0, width, height);
  for (GLenum cap : {GL_DEPTH_TEST, GL_LIGHTING, GL_BLEND, GL_COLOR_LOGIC_OP, GL_SCISSOR_TEST, GL_TEXTURE_2D,
                     GL_FOG, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_DITHER, GL_CULL_FACE})
    glDisable(cap);
  glPixelZoom(1, 1);
  glRasterPos2f(-1, -1);  // the window's lower left corner
  {
    CPixelStore store;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  }
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
}

// ---- CGLViewOpenGLDrawEngine --------------------------------------------------------------

CGLViewOpenGLDrawEngine::CGLViewOpenGLDrawEngine() : m_alivePeriod(kFrameAliveMs) {}
// Called, as the release of the buffers' lists before it, in the engine's
// context.
CGLViewOpenGLDrawEngine::~CGLViewOpenGLDrawEngine() { DropSpareLists(); }

BOOL CGLViewOpenGLDrawEngine::Init(CDC* dc) {
  m_dc = dc;
  glDepthFunc(GL_LESS);
  glEnable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glShadeModel(GL_FLAT);
  SetBlend(m_blend);
  glPointSize(3);
  glLineWidth(1);
  glEnable(GL_DITHER);
  const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  // One normal per polygon, in the buffer's own coordinates: GL carries it
  // through the buffer's matrix, and a scaled buffer keeps unit normals.
  glEnable(GL_NORMALIZE);
  const GLubyte* extensions = glGetString(GL_EXTENSIONS);
  m_swapHint = extensions != nullptr &&
                       std::string_view(reinterpret_cast<const char*>(extensions)).find("GL_WIN_swap_hint") !=
                           std::string_view::npos
                   ? this
                   : nullptr;
  m_newFrame = true;
  return TRUE;
}

void CGLViewOpenGLDrawEngine::SetBlend(int blend) {
  m_blend = blend;
  if (blend) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
}

void CGLViewOpenGLDrawEngine::SetClip(const RECT32* rect) {
  if (rect == nullptr || *rect == m_viewport) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  glEnable(GL_SCISSOR_TEST);
  glScissor(rect->left, m_viewport.bottom - rect->bottom + 1, std::max(0, rect->right - rect->left),
            std::max(0, rect->bottom - rect->top));
}

BOOL CGLViewOpenGLDrawEngine::ProjectPoint(const TVECTOR& point, const tagTMATRIX& matrix, IGLViewScreen* screen,
                                           POINT32& out) {
  if (screen == nullptr || screen->GetTransform() == nullptr) return FALSE;
  screen->GetTransform()->ProjectPoint(point, matrix, out);
  return TRUE;
}

CGLViewOpenGLDrawEngine::Digest CGLViewOpenGLDrawEngine::ListDigest(IGLViewVertexBuffer* buffer) {
  // Two lanes of a multiply-xor hash over the words the list is made of,
  // worked out by slices on the cores and joined in order.
  struct Lanes {
    uint64_t a = 0x9E3779B97F4A7C15ull, b = 0xC2B2AE3D27D4EB4Full;
    void Add(uint64_t w) {
      a = (a ^ w) * 0x100000001B3ull;
      a ^= a >> 29;
      b = (b + w * 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
      b ^= b >> 31;
    }
  };
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  const CGLViewIndexArray* primitives = buffer->GetIndexArray();
  const int n = primitives != nullptr ? primitives->GetCount() : 0;
  constexpr int kSlice = 4096;
  const int slices = (n + kSlice - 1) / kSlice;
  std::vector<Lanes> parts(static_cast<size_t>(slices));
  ParallelFor(slices, WorkerThreadCount(), [&](int slice) {
    Lanes& h = parts[static_cast<size_t>(slice)];
    const int last = std::min(n, (slice + 1) * kSlice);
    for (int k = slice * kSlice; k < last; ++k) {
      const CGLViewIndex* p = primitives->GetAt(k);
      h.Add(static_cast<uint64_t>(p->GetCount()) << 1 | (p->IsClosed() ? 1u : 0u));
      for (int i = 0; i < p->GetCount(); ++i) {
        const TVECTOR* q = p->GetVertex(i)->GetPosition();
        if (q == nullptr) {
          h.Add(~0ull);
        } else {
          h.Add(static_cast<uint64_t>(bits(q->x)) << 32 | bits(q->y));
          h.Add(bits(q->z));
        }
      }
    }
  });
  Lanes whole;
  whole.Add(static_cast<uint64_t>(buffer->GetType()));
  whole.Add(static_cast<uint64_t>(n));
  for (const Lanes& h : parts) {
    whole.Add(h.a);
    whole.Add(h.b);
  }
  return {whole.a, whole.b};
}

void CGLViewOpenGLDrawEngine::DeletePieces(tagPIECES& pieces) {
  for (unsigned list : pieces.lists) glDeleteLists(list, 1);
  pieces = tagPIECES();
}

void CGLViewOpenGLDrawEngine::DeleteLists(int list) {
  auto known = m_lists.find(list);
  if (known != m_lists.end()) {
    DeletePieces(known->second.faces);
    DeletePieces(known->second.edges);
    m_lists.erase(known);
  }
  if (list > 0 && glIsList(static_cast<GLuint>(list))) glDeleteLists(static_cast<GLuint>(list), 1);
}

void CGLViewOpenGLDrawEngine::DropSpareLists() {
  for (int list : m_spareLists) DeleteLists(list);
  m_spareLists.clear();
}

int CGLViewOpenGLDrawEngine::CountLists(int list) const {
  auto known = m_lists.find(list);
  if (known == m_lists.end()) return 0;
  return 1 + static_cast<int>(known->second.faces.lists.size() + known->second.edges.lists.size());
}

void CGLViewOpenGLDrawEngine::SetPolygonLists(bool on) {
  if (m_polygonLists == on) return;
  m_polygonLists = on;
  // What is recorded was made the other way: every kind is made anew as
  // it is next needed.
  for (auto& [list, lists] : m_lists) {
    DeletePieces(lists.faces);
    DeletePieces(lists.edges);
    lists.wireFromFaces = false;
  }
}

unsigned CGLViewOpenGLDrawEngine::KindsFor(unsigned modes) const {
  unsigned kinds = 0;
  if ((modes & (1u << GLVS_WIRE)) != 0) kinds |= m_polygonLists ? GLVLG_FACES : GLVLG_EDGES;
  if ((modes & (1u << GLVS_HIDDENLINE | 1u << GLVS_SHADED)) != 0) kinds |= GLVLG_FACES;
  return kinds;
}

BOOL CGLViewOpenGLDrawEngine::Compile(IGLViewVertexBufferCtrl* buffers) {
  if (buffers == nullptr) {
    DropSpareLists();
    return FALSE;
  }
  const unsigned kinds = KindsFor(m_modes);
  struct tagTODO {
    IGLViewVertexBuffer* buffer;
    Digest digest;
    bool fresh;         // no lists yet
    bool digestLater;   // no list could be taken over: worked out beside the recording
  };
  std::vector<tagTODO> todo;
  // What each buffer keeps: its own lists where their geometry is the
  // same, or those of a buffer that went with the same geometry.
  for (IGLViewVertexBuffer** it = buffers->Begin(); it != buffers->End(); ++it) {
    IGLViewVertexBuffer* b = *it;
    const int type = b->GetType();
    if (type < GLVB_POLYLINES || type > GLVB_SURFACE) continue;
    const int old = b->GetDisplayList();
    const auto known = m_lists.find(old);
    if (known == m_lists.end() && m_spareLists.empty()) {
      ReleaseDisplayList(old);
      b->SetDisplayList(-1);
      todo.push_back({b, Digest{}, true, true});
      continue;
    }
    const Digest digest = ListDigest(b);
    if (known != m_lists.end() && known->second.digest == digest && glIsList(static_cast<GLuint>(old))) {
      todo.push_back({b, digest, false, false});
      continue;
    }
    ReleaseDisplayList(old);
    b->SetDisplayList(-1);
    const auto spare = std::find_if(m_spareLists.begin(), m_spareLists.end(), [&](int list) {
      return m_lists.at(list).digest == digest && glIsList(static_cast<GLuint>(list));
    });
    if (spare != m_spareLists.end()) {
      b->SetDisplayList(*spare);
      m_spareLists.erase(spare);
      todo.push_back({b, digest, false, false});
      continue;
    }
    todo.push_back({b, digest, true, false});
  }
  // What no buffer took goes before anything new is recorded.
  DropSpareLists();
  for (tagTODO& t : todo) {
    IGLViewVertexBuffer* b = t.buffer;
    const bool polygons = b->GetType() == GLVB_POLYGONS || b->GetType() == GLVB_SURFACE;
    // The digest of a buffer whose lists are all new is only kept: a helper
    // works it out while this thread records.
    CParallelTask digesting;
    if (t.digestLater) digesting.Start([&t] { t.digest = ListDigest(t.buffer); });
    if (t.fresh) {
      const GLuint list = glGenLists(1);
      if (list == 0) continue;  // out of lists: the buffer is not drawn
      glNewList(list, GL_COMPILE);
      if (!polygons && b->GetIndexArray() != nullptr) {
        const CGLViewIndexArray* primitives = b->GetIndexArray();
        for (int k = 0; k < primitives->GetCount(); ++k) {
          const CGLViewIndex* p = primitives->GetAt(k);
          glBegin(p->IsClosed() ? GL_LINE_LOOP : GL_LINE_STRIP);
          for (int i = 0; i < p->GetCount(); ++i)
            if (const TVECTOR* q = p->GetVertex(i)->GetPosition()) glVertex3fv(&q->x);
          glEnd();
        }
      }
      glEndList();
      b->SetDisplayList(static_cast<int>(list));
      ++m_listsRecorded;
      m_mostListsAlive = std::max(m_mostListsAlive, static_cast<int>(m_lists.size()) + 1);
      CProgress::KeepRunningAliveNow();
    }
    tagBUFFER_LISTS& lists = m_lists[b->GetDisplayList()];
    if (polygons) RecordKinds(b, lists, kinds);
    digesting.Wait();
    lists.digest = t.digest;
  }
  glFlush();
  return TRUE;
}

void CGLViewOpenGLDrawEngine::RecordPieces(tagPIECES& pieces, const std::vector<size_t>& ends,
                                           const std::function<void(size_t, size_t)>& emit) {
  DeletePieces(pieces);
  pieces.recorded = true;  // also when there is nothing to record
  size_t from = 0;
  for (size_t end : ends) {
    if (!RecordPiece(pieces, [&] { emit(from, end); })) return;  // out of lists: the rest is not drawn
    from = end;
  }
}

bool CGLViewOpenGLDrawEngine::OpenPiece(tagPIECES& pieces) {
  const GLuint list = glGenLists(1);
  if (list == 0) return false;
  pieces.lists.push_back(list);
  glNewList(list, GL_COMPILE);
  return true;
}

bool CGLViewOpenGLDrawEngine::RecordPiece(tagPIECES& pieces, const std::function<void()>& emit) {
  if (!OpenPiece(pieces)) return false;
  emit();
  glEndList();
  // No list is open: the window can be painted through GL.
  CProgress::KeepRunningAliveNow();
  return true;
}

void CGLViewOpenGLDrawEngine::RecordPolygons(IGLViewVertexBuffer* b, tagBUFFER_LISTS& lists) {
  // The polygons as they are: triangles first, then quads; other corner
  // counts are not drawn. Wire frames draw the outlines of the faces (the
  // same pixels, each shared side twice).
  DeletePieces(lists.edges);
  lists.wireFromFaces = true;
  const CGLViewIndexArray* primitives = b->GetIndexArray();
  if (lists.faces.recorded || primitives == nullptr) return;
  TGLViewListArray<TVECTOR> normals;
  TGLViewListArray<uint8_t> hasNormal;
  // Without the memory for the normals, each is worked out as it is sent.
  const bool known = GLViewMakePolygonNormals(primitives, WorkerThreadCount(), normals, hasNormal);
  std::vector<size_t> ends;
  std::vector<int> order;
  size_t vertices = 0;
  for (int corners : {3, 4}) {
    for (int k = 0; k < primitives->GetCount(); ++k) {
      if (primitives->GetAt(k)->GetCount() != corners) continue;
      order.push_back(k);
      vertices += static_cast<size_t>(corners);
      if (vertices >= kPieceVertices) {
        ends.push_back(order.size());
        vertices = 0;
      }
    }
    // A piece holds one kind of polygon.
    if (ends.empty() ? !order.empty() : ends.back() != order.size()) ends.push_back(order.size());
    vertices = 0;
  }
  RecordPieces(lists.faces, ends, [&](size_t from, size_t to) {
    glBegin(primitives->GetAt(order[from])->GetCount() == 3 ? GL_TRIANGLES : GL_QUADS);
    for (size_t i = from; i < to; ++i) {
      const CGLViewIndex* p = primitives->GetAt(order[i]);
      const auto k = static_cast<size_t>(order[i]);
      TVECTOR n;
      if (known ? hasNormal[k] != 0 && (n = normals[k], true) : p->ComputeNormal(n) != FALSE) glNormal3fv(&n.x);
      for (int c = 0; c < p->GetCount(); ++c)
        if (const TVECTOR* q = p->GetVertex(c)->GetPosition()) glVertex3fv(&q->x);
    }
    glEnd();
  });
}

void CGLViewOpenGLDrawEngine::RecordKinds(IGLViewVertexBuffer* b, tagBUFFER_LISTS& lists, unsigned kinds) {
  // Wire frames drawn as the faces' outlines need the faces.
  if (lists.wireFromFaces && (kinds & GLVLG_EDGES) != 0) kinds = (kinds & ~static_cast<unsigned>(GLVLG_EDGES)) | GLVLG_FACES;
  if (lists.faces.recorded) kinds &= ~static_cast<unsigned>(GLVLG_FACES);
  if (lists.edges.recorded) kinds &= ~static_cast<unsigned>(GLVLG_EDGES);
  if (kinds == 0) return;
  const CGLViewIndexArray* primitives = b->GetIndexArray();
  // What the parts are made from, then the parts, made on the cores while
  // this thread records those made so far (`parts` ends first).
  tagGLVIEW_LIST_GEOMETRY g;
  CGLViewListParts parts;
  // The window is painted while the cores work, but never while a list is
  // open (the paint's GL calls would go into it); the work is never cut
  // short.
  const auto painted = [] {
    CProgress::KeepRunningAliveNow();
    return false;
  };
  const auto waiting = [] { CProgress::KeepRunningAliveNow(); };
  if (m_polygonLists || !GLViewStartListGeometry(*b, kinds, WorkerThreadCount(), g, parts, painted)) {
    RecordPolygons(b, lists);
    return;
  }
  CProgress::KeepRunningAliveNow();
  auto at = [&g](uint32_t v) { return &g.Position(v)->x; };
  int next = 0;          // the next part to record from
  bool lacking = false;  // a part lacked the memory
  if ((kinds & GLVLG_EDGES) != 0) {
    // Pieces of kPieceVertices / 2 sides, sent as the parts come.
    DeletePieces(lists.edges);
    lists.edges.recorded = true;
    size_t sent = 0;  // sides in the open piece
    bool open = false, full = false;
    for (; next < parts.Count() && parts.Kind(next) == GLVLG_EDGES && !full; ++next) {
      const tagGLVIEW_LIST_PART* part = parts.Wait(next, open ? std::function<void()>() : waiting);
      if (part == nullptr) {
        lacking = true;
        break;
      }
      for (size_t e = 0; e + 1 < part->edges.size(); e += 2) {
        if (!open) {
          if (!OpenPiece(lists.edges)) {  // out of lists: the rest is not drawn
            full = true;
            break;
          }
          glBegin(GL_LINES);
          open = true;
        }
        glVertex3fv(at(part->edges[e]));
        glVertex3fv(at(part->edges[e + 1]));
        if (++sent == kPieceVertices / 2) {
          glEnd();
          glEndList();
          open = false;
          sent = 0;
          CProgress::KeepRunningAliveNow();
        }
      }
      parts.Release(next);  // its sides are in the lists
    }
    if (open) {
      glEnd();
      glEndList();
      CProgress::KeepRunningAliveNow();
    }
    while (next < parts.Count() && parts.Kind(next) == GLVLG_EDGES) ++next;
  }
  if ((kinds & GLVLG_FACES) != 0 && !lacking) {
    // What the pieces send, in this order: the strips (one longer than a
    // piece cut where a triangle of even place begins, so that the rest
    // keeps its turn; lone triangles in runs drawn as one block), then the
    // quadrilaterals. A piece is opened with the first part's ranges and
    // takes each part's as it comes, so that the driver starts on the
    // first part while the helpers make the next ones.
    struct tagRANGE {
      GLenum kind;  // GL_TRIANGLE_STRIP, GL_TRIANGLES over strip vertices; GL_QUADS over quadrilaterals
      const tagGLVIEW_LIST_PART* part;
      size_t from, to;
    };
    DeletePieces(lists.faces);
    lists.faces.recorded = true;
    std::vector<tagRANGE> ranges;
    size_t sent = 0;      // ranges sent so far
    size_t vertices = 0;  // in the ranges of the piece not yet closed
    bool open = false, full = false;
    // Polygon k of the part's run.
    auto normal = [](const tagGLVIEW_LIST_PART* part, uint32_t k) {
      if (const TVECTOR* n = part->Normal(k)) glNormal3fv(&n->x);
    };
    // The ranges not yet sent, into the open piece (opened here).
    auto send = [&] {
      if (full || sent == ranges.size()) return;
      if (!open) {
        if (!OpenPiece(lists.faces)) {  // out of lists: the rest is not drawn
          full = true;
          return;
        }
        open = true;
      }
      for (size_t r = sent; r < ranges.size(); ++r) {
        const tagRANGE& range = ranges[r];
        glBegin(range.kind);
        if (range.kind == GL_QUADS) {
          for (size_t i = range.from; i < range.to; ++i) {
            const uint32_t k = range.part->quads[i];
            const CGLViewIndex* p = primitives->GetAt(static_cast<int>(k));
            normal(range.part, k);
            for (int c = 0; c < 4; ++c) glVertex3fv(&p->GetVertex(c)->GetPosition()->x);
          }
        } else {
          // The normal before each vertex is that of the triangle it
          // completes, where flat shading takes it.
          for (size_t i = range.from; i < range.to; ++i) {
            normal(range.part, range.part->polygons[i]);
            glVertex3fv(at(range.part->vertices[i]));
          }
        }
        glEnd();
      }
      sent = ranges.size();
    };
    // The piece is whole: closed, and the window may be painted.
    auto close = [&] {
      if (open) {
        glEndList();
        open = false;
        CProgress::KeepRunningAliveNow();
      }
    };
    auto flush = [&] {
      send();
      close();
      vertices = 0;
    };
    auto add = [&](tagRANGE r) {
      const size_t count = (r.to - r.from) * (r.kind == GL_QUADS ? 4 : 1);
      if (r.kind == GL_TRIANGLES && ranges.size() > sent && ranges.back().kind == GL_TRIANGLES &&
          ranges.back().part == r.part && ranges.back().to == r.from) {
        ranges.back().to = r.to;
      } else {
        ranges.push_back(r);
      }
      vertices += count;
      if (vertices >= kPieceVertices) flush();
    };
    std::vector<const tagGLVIEW_LIST_PART*> made;
    for (; next < parts.Count() && !full; ++next) {
      // No paint while a list is open (its GL calls would go into it).
      const tagGLVIEW_LIST_PART* part = parts.Wait(next, open ? std::function<void()>() : waiting);
      if (part == nullptr) {
        lacking = true;
        break;
      }
      made.push_back(part);
      for (size_t s = 0; s < part->starts.size(); ++s) {
        size_t from = part->starts[s];
        const size_t to = s + 1 < part->starts.size() ? part->starts[s + 1] : part->vertices.size();
        if (to - from == 3) {
          add({GL_TRIANGLES, part, from, to});
          continue;
        }
        constexpr size_t kLongest = kPieceVertices & ~size_t{1};
        for (; to - from > kLongest; from += kLongest - 2) add({GL_TRIANGLE_STRIP, part, from, from + kLongest});
        add({GL_TRIANGLE_STRIP, part, from, to});
      }
      // A strip of the next part never joins this part's ranges.
      send();
    }
    for (const tagGLVIEW_LIST_PART* part : made)
      for (size_t q = 0; q < part->quads.size() && !lacking; q += kPieceVertices / 4)
        add({GL_QUADS, part, q, std::min(part->quads.size(), q + kPieceVertices / 4)});
    if (!lacking) flush();
    close();
  }
  if (lacking) {
    // Without the memory for the sides or strips: the polygons as they are.
    if ((kinds & GLVLG_EDGES) != 0) DeletePieces(lists.edges);
    if ((kinds & GLVLG_FACES) != 0) DeletePieces(lists.faces);
    RecordPolygons(b, lists);
  }
}

void CGLViewOpenGLDrawEngine::ReleaseDisplayList(int list) {
  if (list <= 0) return;
  if (m_lists.count(list) != 0 && glIsList(static_cast<GLuint>(list))) {
    m_spareLists.push_back(list);
    return;
  }
  DeleteLists(list);
}

BOOL CGLViewOpenGLDrawEngine::StartDraw(CDrawThreadCtrl* thread) {
  if (thread == nullptr) return FALSE;
  m_newFrame = true;
  return thread->Start(
      [this](CDrawThreadCtrl* t) {
        if (RenderScreens(t)) return FALSE;
        t->Complete(TRUE);
        return TRUE;
      },
      [](BOOL completed, const tagDRAWTHREAD_PARAMS& params) {
        if (params.view != nullptr) params.view->OnDrawComplete(completed, params);
      });
}

BOOL CGLViewOpenGLDrawEngine::RenderScreens(CDrawThreadCtrl*) { return FALSE; }

void CGLViewOpenGLDrawEngine::ScreenViewport(const RECT32& r) {
  glViewport(r.left, m_viewport.bottom - r.bottom, r.right - r.left + 1, r.bottom - r.top + 1);
}

BOOL CGLViewOpenGLDrawEngine::Present(CDC* dc, IGLViewHost* view, IGLViewVertexBufferCtrl* buffers,
                                      IGLViewScreenCtrl* screens, const tagGLVIEW_LIGHT_INFO* lights,
                                      const RECT32* rect) {
  // Lists of buffers that went and were not taken over by a compile are
  // of no further use.
  DropSpareLists();
  if (dc != nullptr) m_dc = dc;
  const int width = PictureWidth(), height = PictureHeight();
  if (width <= 0 || height <= 0) return FALSE;
  const bool printing = dc != nullptr && dc->IsPrinting();
  glViewport(0, 0, width, height);
  SetClip(nullptr);
  // A repaint without a new frame copies the kept scene back instead of
  // drawing it again.
  if (m_newFrame || printing || m_scene.GetWidth() != width || m_scene.GetHeight() != height) {
    // Taken first: a frame that fails for lack of memory is not tried
    // again by every repaint.
    m_newFrame = false;
    struct tagFRAMING {
      bool& on;
      ~tagFRAMING() { on = false; }
    } framing{m_framing};
    RecordMissingKinds(buffers, screens);
    m_framing = true;
    m_lastAlive = MonotonicMilliseconds();
    RenderScene(view, buffers, screens, lights);
    m_framing = false;
    GLViewReadPicture(width, height, m_scene);
    ++m_renders;
  } else {
    GLViewDrawPicture(m_scene);
  }
  // Marks of selected vertices, as the software engine draws them: over
  // the finished scene, from the pixels of the last projection.
  if (view != nullptr && !view->IsDrafting() && buffers != nullptr && screens != nullptr) {
    tagGLVIEW_MARK_PARAMS params;
    if (view->GetMarkParams(params)) {
      // The marks of a large selection take a while a screen: the window
      // is painted between the screens, as between the scene's pieces.
      struct tagFRAMING {
        bool& on;
        ~tagFRAMING() { on = false; }
      } framing{m_framing};
      m_framing = true;
      for (int i = 0; i < screens->GetCount(); ++i) {
        IGLViewScreen* s = screens->GetScreen(i);
        if (s == nullptr || !s->IsVisible() || s->IsEmpty()) continue;
        SetClip(s->GetViewportRect());
        for (IGLViewVertexBuffer** b = buffers->Begin(); b != buffers->End(); ++b) DrawBufferMarks(*b, s, params);
        SetClip(nullptr);
        KeepFrameAlive();
      }
    }
  }
  {
    CGLViewOpenGLDrawEngine2D overlays(this);
    if (screens != nullptr) screens->DrawOverlays(&overlays, dc, nullptr);
    if (view != nullptr) view->DrawOverlay(&overlays);
  }
  SetClip(nullptr);
  glFlush();
  // The finished picture is read before the swap, which leaves the back
  // buffer undefined.
  GLViewReadPicture(width, height, m_front);
  CRasterSurface* target = dc != nullptr ? dc->GetSurface() : nullptr;
  if (target != nullptr) {
    const int x0 = rect != nullptr ? rect->left : 0, y0 = rect != nullptr ? rect->top : 0;
    for (int y = 0; y < height; ++y) dc->SetPixelRow(y0 + y, x0, m_front.GetRow(y), width);
  }
  if (!printing && view != nullptr) view->SwapBuffers();
  return TRUE;
}

void CGLViewOpenGLDrawEngine::RenderScene(IGLViewHost* view, IGLViewVertexBufferCtrl* buffers,
                                          IGLViewScreenCtrl* screens, const tagGLVIEW_LIGHT_INFO* lights) {
  COLORREF top = 0xA0A0A0, bottom = 0xF0F0F0;
  if (view != nullptr) view->GetBackColors(top, bottom);
  DrawBackground(m_size, top, bottom);
  if (screens == nullptr || buffers == nullptr) return;
  // The lights are compiled once per frame and called under each screen's
  // camera, so they stay fixed in the world.
  GLuint lightList = 0;
  if (lights != nullptr) {
    lightList = glGenLists(1);
    if (lightList != 0) {
      glNewList(lightList, GL_COMPILE);
      glMatrixMode(GL_MODELVIEW);
      const int n = static_cast<int>(lights->lights.size());
      for (int i = 0; i < kMaxLights; ++i) {
        const GLenum id = GL_LIGHT0 + static_cast<GLenum>(i);
        if (i >= n || !lights->lights[static_cast<size_t>(i)].enabled) {
          glDisable(id);
          continue;
        }
        const tagGLVIEW_LIGHT& l = lights->lights[static_cast<size_t>(i)];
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
      glEndList();
    }
  }
  for (int i = 0; i < screens->GetCount(); ++i) {
    IGLViewScreen* s = screens->GetScreen(i);
    if (s == nullptr || !s->IsVisible() || s->IsEmpty()) continue;
    const C3DTransform& t = *s->GetTransform();
    ScreenViewport(*s->GetViewportRect());
    SetClip(s->GetViewportRect());
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(t.GetProjection().m);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(t.GetModelView().m);
    if (lightList != 0) glCallList(lightList);
    DrawScreenBuffers(view, buffers, s);
    KeepFrameAlive();
  }
  if (lightList != 0) glDeleteLists(lightList, 1);
  SetClip(nullptr);
  glViewport(0, 0, PictureWidth(), PictureHeight());
}

unsigned CGLViewOpenGLDrawEngine::ShownRenderModes(IGLViewScreenCtrl* screens) {
  unsigned modes = 0;
  for (int i = 0; screens != nullptr && i < screens->GetCount(); ++i) {
    IGLViewScreen* s = screens->GetScreen(i);
    if (s != nullptr && s->IsVisible() && !s->IsEmpty()) modes |= 1u << s->GetRenderMode();
  }
  return modes;
}

void CGLViewOpenGLDrawEngine::RecordMissingKinds(IGLViewVertexBufferCtrl* buffers, IGLViewScreenCtrl* screens) {
  if (buffers == nullptr || screens == nullptr) return;
  const unsigned modes = ShownRenderModes(screens);
  if (modes == 0) return;
  m_modes = modes;
  const unsigned kinds = KindsFor(modes);
  for (IGLViewVertexBuffer** it = buffers->Begin(); it != buffers->End(); ++it) {
    IGLViewVertexBuffer* b = *it;
    if (!b->IsVisible() || (b->GetType() != GLVB_POLYGONS && b->GetType() != GLVB_SURFACE)) continue;
    if (auto known = m_lists.find(b->GetDisplayList()); known != m_lists.end()) RecordKinds(b, known->second, kinds);
  }
}

void CGLViewOpenGLDrawEngine::CallPieces(const tagPIECES& pieces) {
  for (unsigned list : pieces.lists) {
    glCallList(list);
    KeepFrameAlive();
  }
}

void CGLViewOpenGLDrawEngine::KeepFrameAlive() {
  if (!m_framing || CProgress::Running() == nullptr) return;
  if (MonotonicMilliseconds() - m_lastAlive < m_alivePeriod) return;
  // The window shows its picture through this GL buffer: what the frame
  // drew so far is put back after it. (GL state is left as it was.)
  const bool kept = GLViewReadPicture(PictureWidth(), PictureHeight(), m_partial) != FALSE;
  CProgress::KeepRunningAliveNow();
  if (kept) GLViewDrawPicture(m_partial);
  m_lastAlive = MonotonicMilliseconds();
}

void CGLViewOpenGLDrawEngine::DrawScreenBuffers(IGLViewHost*, IGLViewVertexBufferCtrl* buffers, IGLViewScreen* screen) {
  for (IGLViewVertexBuffer** b = buffers->Begin(); b != buffers->End(); ++b) {
    if ((*b)->IsVisible()) DrawBuffer(*b, screen);
  }
}

void CGLViewOpenGLDrawEngine::DrawBuffer(IGLViewVertexBuffer* b, IGLViewScreen* screen) {
  const int type = b->GetType();
  if (type < GLVB_POINTS || type > GLVB_LINES2) return;
  const int mode = screen->GetRenderMode();
  const bool polygons = type == GLVB_POLYGONS || type == GLVB_SURFACE;
  const tagGLVIEW_MATERIAL& m = *b->GetMaterialPtr();
  if (mode == GLVS_SHADED && polygons) {
    glMaterialfv(GL_FRONT, GL_DIFFUSE, m.diffuse);
    glMaterialfv(GL_FRONT, GL_AMBIENT, m.ambient);
    glMaterialfv(GL_FRONT, GL_SPECULAR, m.specular);
    glMaterialfv(GL_FRONT, GL_EMISSION, m.emission);
    glMaterialf(GL_FRONT, GL_SHININESS, std::clamp(m.shininess, 0.0f, 128.0f));
  } else {
    glColor4f(m.color[0], m.color[1], m.color[2], SafeAlpha(m.color[3]));
  }
  if (polygons) {
    glShadeModel(GL_FLAT);
    switch (mode) {
      case GLVS_POINTS:
      case GLVS_WIRE:
        glPolygonMode(GL_FRONT_AND_BACK, mode == GLVS_POINTS ? GL_POINT : GL_LINE);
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
  } else {
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
  }
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(b->GetMatrixPtr()->m);
  glPointSize(3);
  glLineWidth(1);
  IGLViewVertexArray* vertices = b->GetVertexArray();
  int count = 0;
  TVECTOR* coordinates = vertices != nullptr ? vertices->GetCoordinates(count) : nullptr;
  if (type == GLVB_POINTS || mode == GLVS_POINTS || type == GLVB_LINES || type == GLVB_LINES2) {
    if (coordinates != nullptr && count > 0) {
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(3, GL_FLOAT, 0, coordinates);
      if (type == GLVB_POINTS || mode == GLVS_POINTS) {
        glDrawArrays(GL_POINTS, 0, count);
      } else {
        glDrawArrays(GL_LINES, 0, count & ~1);
      }
      glDisableClientState(GL_VERTEX_ARRAY);
    }
  } else if (b->GetDisplayList() > 0) {
    const auto known = m_lists.find(b->GetDisplayList());
    if (!polygons || known == m_lists.end()) {
      glCallList(static_cast<GLuint>(b->GetDisplayList()));
    } else if (mode == GLVS_WIRE && !known->second.wireFromFaces) {
      CallPieces(known->second.edges);
    } else {
      CallPieces(known->second.faces);
    }
  }
  if (b->HasVertexMarks() && vertices != nullptr) {
    CGLViewOpenGLDrawEngine2D marks(this);
    for (int k = 0; k < vertices->GetCount(); ++k) vertices->GetAt(k)->DrawMark(this, &marks, *b->GetMatrixPtr(), screen);
  }
  glPopMatrix();
}

void CGLViewOpenGLDrawEngine::DrawBackground(const RECT32& rect, COLORREF top, COLORREF bottom) {
  if (top == bottom) {
    glClearColor(GetRValue(top) / 255.0f, GetGValue(top) / 255.0f, GetBValue(top) / 255.0f, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }
  glClear(GL_DEPTH_BUFFER_BIT);
  CGLViewOpenGLDrawEngine2D e2(this);
  const int saved = e2.SetDrawMode(GLVDM_COPY);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glShadeModel(GL_SMOOTH);
  glBegin(GL_QUADS);
  ColorOf(top);
  Vertex(rect.right + 0.5, rect.top - 0.5);
  Vertex(rect.left - 0.5, rect.top - 0.5);
  ColorOf(bottom);
  Vertex(rect.left - 0.5, rect.bottom + 0.5);
  Vertex(rect.right + 0.5, rect.bottom + 0.5);
  glEnd();
  e2.SetDrawMode(saved);
}

void CGLViewOpenGLDrawEngine::DrawBufferMarks(IGLViewVertexBuffer* buffer, IGLViewScreen* screen,
                                              const tagGLVIEW_MARK_PARAMS& params) {
  CGLViewOpenGLDrawEngine2D e2(this);
  GLViewDrawBufferMarks(e2, buffer, screen, params);
}

uint32_t CGLViewOpenGLDrawEngine::ReadImage(CDC*, std::vector<BYTE>& bmp) {
  bmp.clear();
  if (m_front.IsEmpty()) return 0;
  const RECT32& size = GetSizeRect();
  return RasterBuildBmpFile(m_front, size.right - size.left, size.bottom - size.top, 24, bmp);
}

BOOL CGLViewOpenGLDrawEngine::CreateFont(CDC* dc, const tagGLVIEW_FONT_REQUEST* request, tagGLVIEW_FONT_INFO& info) {
  info.font = nullptr;
  info.listBase = GLVIEW_NO_FONT_LISTS;
  std::unique_ptr<CFont> font(GLViewCreatePointFont(dc, request, info.request));
  if (!font || !font->GetGlyphs()) return FALSE;
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
  const GLuint base = glGenLists(kFontLists);
  if (base == 0) return FALSE;
  const CGlyphFont& glyphs = *font->GetGlyphs();
  CPixelStore store;
  for (int c = 0; c < kFontLists; ++c) {
    glNewList(base + static_cast<GLuint>(c), GL_COMPILE);
    if (const tagRASTER_GLYPH* g = glyphs.FindGlyph(static_cast<char32_t>(c))) DrawGlyph(glyphs, *g);
    glEndList();
  }
  if (glGetError() != GL_NO_ERROR) {
    glDeleteLists(base, kFontLists);
    return FALSE;
  }
  info.listBase = base;
  info.font = font.release();
  return TRUE;
}

void CGLViewOpenGLDrawEngine::DeleteFont(tagGLVIEW_FONT_INFO& info) {
  glFlush();
  if (info.listBase != GLVIEW_NO_FONT_LISTS) glDeleteLists(info.listBase, kFontLists);
  info.listBase = GLVIEW_NO_FONT_LISTS;
  delete info.font;
  info.font = nullptr;
}

// ---- CGLViewOpenGLDrawEngine2D -------------------------------------------------------------

CGLViewOpenGLDrawEngine2D::CGLViewOpenGLDrawEngine2D(IGLViewDrawEngine* engine) : CGLViewBaseDrawEngine2D(engine) {
  glGetDoublev(GL_MODELVIEW_MATRIX, m_modelView);
  glGetDoublev(GL_PROJECTION_MATRIX, m_projection);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  const RECT32& vp = engine->GetViewportRect();
  const int width = vp.right - vp.left + 1;
  m_height = vp.bottom - vp.top + 1;
  glViewport(0, 0, width, m_height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // y grows downwards, one unit a pixel; integer coordinates fall on pixel
  // centres, so points and lines land on the pixels the raster layer uses.
  glOrtho(0, width, m_height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslated(0.5, 0.5, 0);
  glDisable(GL_TEXTURE_2D);
  ApplyDrawMode(engine->GetDrawMode());
}

CGLViewOpenGLDrawEngine2D::~CGLViewOpenGLDrawEngine2D() {
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(m_projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(m_modelView);
  glPopAttrib();  // viewport, logic op and every other state it changed
}

void CGLViewOpenGLDrawEngine2D::ApplyDrawMode(int mode) {
  const GLenum op = GLViewDrawModeInfo(mode).glLogicOp;
  if (op == 0) {
    glDisable(GL_COLOR_LOGIC_OP);
  } else {
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(op);
  }
}

void CGLViewOpenGLDrawEngine2D::UsePen() const {
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glLineWidth(static_cast<GLfloat>(std::max(1, m_pen.width)));
  ColorOf(m_pen.color);
}

void CGLViewOpenGLDrawEngine2D::UseBrush() const {
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  ColorOf(m_brush.color);
}

void CGLViewOpenGLDrawEngine2D::DrawPoint(int x, int y, COLORREF color, int size) {
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  ColorOf(color);
  glPointSize(static_cast<GLfloat>(std::max(1, size)));
  glBegin(GL_POINTS);
  Vertex(x, y);
  glEnd();
}

BOOL CGLViewOpenGLDrawEngine2D::CreatePen(int width, COLORREF color, tagGLVIEW_PEN& pen) {
  pen = {width, color};
  m_pen = tagGLVIEW_PEN{1, 0xFFFFFF};
  return TRUE;
}

void CGLViewOpenGLDrawEngine2D::SelectPen(const tagGLVIEW_PEN& pen, tagGLVIEW_PEN* previous) {
  if (previous != nullptr) *previous = m_pen;
  m_pen = pen;
  UsePen();
}

BOOL CGLViewOpenGLDrawEngine2D::CreateBrush(BOOL solid, COLORREF color, tagGLVIEW_BRUSH& brush) {
  brush = {solid ? TRUE : FALSE, color};
  m_brush = tagGLVIEW_BRUSH{0, 0xFFFFFF};
  return TRUE;
}

void CGLViewOpenGLDrawEngine2D::SelectBrush(const tagGLVIEW_BRUSH& brush, tagGLVIEW_BRUSH* previous) {
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  if (previous != nullptr) *previous = m_brush;
  m_brush = brush;
}

void CGLViewOpenGLDrawEngine2D::DrawLine(int x1, int y1, int x2, int y2) {
  UsePen();
  glBegin(GL_LINES);
  Vertex(x1, y1);
  Vertex(x2, y2);
  glEnd();
}

void CGLViewOpenGLDrawEngine2D::DrawRectangle(const RECT32& r) {
  // The pixels of the raster layer's rectangle: [left, right) x [top,
  // bottom), the outline on its edge pixels and the brush inside, each
  // pixel drawn once so that inverting mixes undo themselves.
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (m_brush.solid) {
    UseBrush();
    FillBlock(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
  }
  // The outline as four bands of whole pixels: lines would leave corners
  // out where they turn.
  UsePen();
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  FillBlock(r.left, r.top, r.right, r.top + 1);
  if (r.bottom - r.top > 1) FillBlock(r.left, r.bottom - 1, r.right, r.bottom);
  FillBlock(r.left, r.top + 1, r.left + 1, r.bottom - 1);
  if (r.right - r.left > 1) FillBlock(r.right - 1, r.top + 1, r.right, r.bottom - 1);
}

void CGLViewOpenGLDrawEngine2D::DrawEllipse(const RECT32& r) {
  // Outline pixels of the inclusive box, by the midpoint rule in two
  // regions. Each pixel is drawn once (the four mirrored points meet on
  // the axes), so inverting mixes undo themselves.
  const double a = (static_cast<double>(r.right) - 1 - r.left) / 2, b = (static_cast<double>(r.bottom) - 1 - r.top) / 2;
  if (!IsBeyondTol(a) || !IsBeyondTol(b)) return;
  const double cx = (static_cast<double>(r.left) + r.right - 1) / 2, cy = (static_cast<double>(r.top) + r.bottom - 1) / 2;
  std::set<std::pair<int, int>> outline;
  auto plot4 = [&](double x, double y) {
    for (int sx : {-1, 1})
      for (int sy : {-1, 1})
        outline.emplace(static_cast<int>(std::floor(cx + sx * x + 0.5)), static_cast<int>(std::floor(cy + sy * y + 0.5)));
  };
  const double a2 = a * a, b2 = b * b;
  double x = 0, y = b;
  double d1 = b2 - a2 * b + 0.25 * a2;
  while (b2 * x < a2 * y) {
    plot4(x, y);
    if (d1 < 0) {
      d1 += b2 * (2 * x + 3);
    } else {
      d1 += b2 * (2 * x + 3) + a2 * (-2 * y + 2);
      y -= 1;
    }
    x += 1;
  }
  double d2 = b2 * (x + 0.5) * (x + 0.5) + a2 * (y - 1) * (y - 1) - a2 * b2;
  while (y >= 0) {
    plot4(x, y);
    if (d2 > 0) {
      d2 += a2 * (-2 * y + 3);
    } else {
      d2 += b2 * (2 * x + 2) + a2 * (-2 * y + 3);
      x += 1;
    }
    y -= 1;
  }
  if (m_brush.solid) {
    // Each column between the outline's ends.
    UseBrush();
    for (auto it = outline.begin(); it != outline.end();) {
      const int px = it->first;
      int lo = it->second, hi = it->second;
      for (; it != outline.end() && it->first == px; ++it) lo = std::min(lo, it->second), hi = std::max(hi, it->second);
      if (hi - lo > 1) FillBlock(px, lo + 1, px + 1, hi);
    }
  }
  UsePen();
  glPointSize(static_cast<GLfloat>(std::max(1, m_pen.width)));
  glBegin(GL_POINTS);
  for (const auto& p : outline) Vertex(p.first, p.second);
  glEnd();
  glPointSize(1);
}

void CGLViewOpenGLDrawEngine2D::DrawPolygon(const POINT32* points, int count) {
  if (points == nullptr || count <= 0) return;
  if (count == 1) {
    UsePen();
    glPointSize(static_cast<GLfloat>(std::max(1, m_pen.width)));
    glBegin(GL_POINTS);
    Vertex(points[0].x, points[0].y);
    glEnd();
    return;
  }
  if (count == 2) {
    DrawLine(points[0].x, points[0].y, points[1].x, points[1].y);
    return;
  }
  if (m_brush.solid) {
    // Concave outlines (a lasso) fill by the even-odd rule, as on the
    // raster layer; a GL polygon would assume a convex one.
    UseBrush();
    glBegin(GL_QUADS);
    EvenOddSpans(points, count, [](int y, int x0, int x1) {
      Vertex(x0 - 0.5, y - 0.5);
      Vertex(x1 - 0.5, y - 0.5);
      Vertex(x1 - 0.5, y + 0.5);
      Vertex(x0 - 0.5, y + 0.5);
    });
    glEnd();
  }
  UsePen();
  glBegin(GL_LINE_LOOP);
  for (int i = 0; i < count; ++i) Vertex(points[i].x, points[i].y);
  glEnd();
}

void CGLViewOpenGLDrawEngine2D::SelectFont(const tagGLVIEW_FONT_INFO* info) {
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  m_font = info;
}

void CGLViewOpenGLDrawEngine2D::DrawTextNow(int x, int y, const char* text) {
  if (text == nullptr || m_font == nullptr || m_font->font == nullptr || m_font->listBase == GLVIEW_NO_FONT_LISTS ||
      !m_font->font->GetGlyphs())
    return;
  const CGlyphFont& glyphs = *m_font->font->GetGlyphs();
  const std::string_view utf8(text);
  const SIZE32 extent = glyphs.MeasureText(utf8);
  // Placed as the software engine places text: the point is the left,
  // centre or right and the top, baseline or bottom of the text's cell.
  const UINT align = static_cast<UINT>(m_text[GLVTA_ALIGN]);
  int left = x;
  if ((align & TA_CENTER) == TA_CENTER) {
    left = x - extent.cx / 2;
  } else if ((align & TA_CENTER) == TA_RIGHT) {
    left = x - extent.cx;
  }
  int top = y;
  if ((align & TA_BASELINE) == TA_BASELINE) {
    top = y - glyphs.GetAscent();
  } else if ((align & TA_BASELINE) == TA_BOTTOM) {
    top = y - glyphs.GetHeight();
  }
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  if (m_text[GLVTA_BK_MODE] == GLVIEW_BK_OPAQUE) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    ColorOf(static_cast<COLORREF>(m_text[GLVTA_BK_COLOR]));
    FillBlock(left, top, left + extent.cx, top + extent.cy);
  }
  ColorOf(static_cast<COLORREF>(m_text[GLVTA_TEXT_COLOR]));
  // The raster position is set at a point surely inside the viewport and
  // moved from there, so text that starts off the window still shows.
  glRasterPos2d(0, m_height - 1);
  const int baseline = top + glyphs.GetAscent();
  glBitmap(0, 0, 0, 0, static_cast<GLfloat>(left - 0.5), static_cast<GLfloat>(m_height - baseline - 0.5), nullptr);
  // Characters 0..127 have display lists; the others (the letters of other
  // languages) are drawn from the font's masks as they come.
  CPixelStore store;
  std::string run;
  auto flush = [&] {
    if (run.empty()) return;
    glListBase(m_font->listBase);
    glCallLists(static_cast<GLsizei>(run.size()), GL_UNSIGNED_BYTE, run.data());
    glListBase(0);
    run.clear();
  };
  for (size_t pos = 0; pos < utf8.size();) {
    const char32_t c = RasterDecodeUtf8(utf8, pos);
    if (c < static_cast<char32_t>(kFontLists)) {
      run.push_back(static_cast<char>(c));
      continue;
    }
    flush();
    if (const tagRASTER_GLYPH* g = glyphs.FindGlyph(c)) DrawGlyph(glyphs, *g);
  }
  flush();
}

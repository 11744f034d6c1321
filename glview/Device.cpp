/*
 * Ties a draw engine (OpenGL or software), a vertex-buffer controller and a screen controller into
 * one device, along with the lights and the fonts it made. Initialize builds the engine first and
 * then the two controllers, and hands the engine to both. SelectDrawEngine swaps only the engine:
 * it releases what the old one made (display lists, font resources), makes them again under the
 * new one and compiles. Most methods that change what a frame reads first stop the drawing thread
 * through StopDrawing. Picking finds the screen under a point, then asks the buffers with that
 * screen's transform and index.
 */
#include "glview/Device.h"

#include <algorithm>
#include <new>

#include "glview/gl/OpenGLDrawEngine.h"
#include "glview/soft/SoftDrawEngine.h"
#include "platform/Exceptions.h"

namespace {

// The scene box used when the buffers give none.
constexpr float kDefaultHalfSize = 500;

}  // namespace

CGLViewBaseDevice::~CGLViewBaseDevice() {
  // The thread is stopped before fonts go, because text marks may still draw with them on the
  // drawing thread.
  StopDrawing();
  // Fonts go through the engine that made them; without one their records
  // are simply freed (GL lists, if any, go with the context).
  for (auto& f : m_fonts) {
    if (m_engine) {
      m_engine->DeleteFont(*f);
    } else {
      delete f->font;
      f->font = nullptr;
    }
  }
  m_fonts.clear();
  DestroyParts();
}

void CGLViewBaseDevice::SetDrawThread(CDrawThreadCtrl* thread) {
  StopDrawing();
  m_thread = thread != nullptr ? thread : &GLViewDrawThread();
  if (m_screens) m_screens->SetDrawThread(m_thread);
}

void CGLViewBaseDevice::StopDrawing() const {
  if (m_thread != nullptr) m_thread->Stop();
}

// The engine is reset last: the screens release their fonts through it, and the buffers release
// their display lists through it.
void CGLViewBaseDevice::DestroyParts() {
  m_screens.reset();  // releases the view-parameter fonts through the engine
  if (m_buffers) {
    // Display lists are released by the engine that made them.
    m_buffers->SetDrawEngine(m_engine.get());
    m_buffers->RemoveBuffer(nullptr);
    m_buffers.reset();
  }
  m_engine.reset();
}

// Everything held before is torn down first, so Initialize may be called again on the same device.
// It returns FALSE when the engine type is unknown or a part cannot be made; otherwise the result
// is that of the screens' Init.
BOOL CGLViewBaseDevice::Initialize(IGLViewHost* view, CDC* dc) {
  StopDrawing();
  DestroyParts();
  m_view = view;
  m_engine.reset(CreateDrawEngine(m_engineType, dc));
  if (!m_engine) return FALSE;
  m_buffers.reset(CreateVertexBufferCtrl());
  m_screens.reset(CreateScreenCtrl());
  if (!m_buffers || !m_screens) return FALSE;
  m_buffers->SetDrawEngine(m_engine.get());
  m_screens->SetDrawThread(m_thread);
  return m_screens->Init(dc, m_engineType, m_engine.get());
}

// An unknown type, or a failed allocation, gives nullptr instead of an exception. Init runs only
// on an engine that was made.
IGLViewDrawEngine* CGLViewBaseDevice::CreateDrawEngine(int type, CDC* dc) {
  IGLViewDrawEngine* engine = nullptr;
  try {
    if (type == GLVE_OPENGL) {
      engine = new CGLViewOpenGLDrawEngine;
    } else if (type == GLVE_SOFTWARE) {
      engine = new CGLViewSoftDrawEngine;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (engine != nullptr) engine->Init(dc);
  return engine;
}

// The old engine's viewport is carried over to the new one. The screens are detached (given a null
// engine) before the old engine is destroyed. Font records keep their requests and are filled
// again by the new engine. A compile failure is reported and gives FALSE.
BOOL CGLViewBaseDevice::SelectDrawEngine(int type, CDC* dc) {
  StopDrawing();
  m_engineType = type;
  // The fonts' records stay; only what the old engine made is released.
  if (m_engine) {
    for (auto& f : m_fonts) m_engine->DeleteFont(*f);
  }
  RECT32 viewport;
  if (m_engine) viewport = m_engine->GetViewportRect();
  if (m_screens) m_screens->SetEngine(dc, type, nullptr);
  if (m_buffers && m_engine) {
    // Display lists belong to the old engine's context state; release them
    // now so that none leaks and the new engine compiles its own.
    for (IGLViewVertexBuffer** b = m_buffers->Begin(); b != m_buffers->End(); ++b) {
      if ((*b)->GetDisplayList() != -1) {
        m_engine->ReleaseDisplayList((*b)->GetDisplayList());
        (*b)->SetDisplayList(-1);
      }
    }
  }
  m_engine.reset();
  if (m_buffers) m_buffers->SetDrawEngine(nullptr);
  m_engine.reset(CreateDrawEngine(type, dc));
  if (!m_engine) return FALSE;
  m_engine->SetViewport(viewport);
  if (m_buffers) m_buffers->SetDrawEngine(m_engine.get());
  if (m_screens) m_screens->SetEngine(dc, type, m_engine.get());
  for (auto& f : m_fonts) {
    // The request is copied so that the request CreateFont reads is not part of the record it
    // writes.
    const tagGLVIEW_FONT_REQUEST request = f->request;
    m_engine->CreateFont(dc, &request, *f);
  }
  try {
    Compile();
  } catch (const CException& e) {
    e.ReportError();
    return FALSE;
  }
  return TRUE;
}

// Without an engine the blend reads as 1.
int CGLViewBaseDevice::GetBlend() const { return m_engine ? m_engine->GetBlend() : 1; }

void CGLViewBaseDevice::SetBlend(int blend) {
  StopDrawing();
  if (m_engine) m_engine->SetBlend(blend);
}

const RECT32* CGLViewBaseDevice::GetViewportRect() const {
  return m_engine ? &m_engine->GetViewportRect() : nullptr;
}

// The screens get the rectangle moved to the origin: {100, 50, 900, 650} becomes {0, 0, 800, 600}.
void CGLViewBaseDevice::SetViewport(const RECT32& rect) {
  StopDrawing();
  if (m_engine) m_engine->SetViewport(rect);
  if (m_screens) m_screens->SetRect({0, 0, rect.right - rect.left, rect.bottom - rect.top});
}

DWORD CGLViewBaseDevice::SetLightInfo(const tagGLVIEW_LIGHT_INFO& info) {
  StopDrawing();
  // Before the first Resize there is no record yet: the copy becomes it.
  if (!m_lights) m_lights = std::make_unique<tagGLVIEW_LIGHT_INFO>();
  *m_lights = info;
  return m_lights->GetSize();
}

void CGLViewBaseDevice::SetDefaultLights(const TVECTOR& min, const TVECTOR& max) {
  StopDrawing();
  m_lights = std::make_unique<tagGLVIEW_LIGHT_INFO>(GLViewDefaultLights(min, max));
}

BOOL CGLViewBaseDevice::Compile() {
  StopDrawing();
  if (!m_engine || !m_buffers) return FALSE;
  // The OpenGL engine records the lists the screens' render modes draw
  // from (others when a frame first needs them).
  if (auto* gl = dynamic_cast<CGLViewOpenGLDrawEngine*>(m_engine.get()); gl != nullptr && m_screens) {
    if (const unsigned modes = CGLViewOpenGLDrawEngine::ShownRenderModes(m_screens.get()); modes != 0)
      gl->SetRenderModes(modes);
  }
  return m_engine->Compile(m_buffers.get());
}

// Returns FALSE until Initialize has made all three parts.
BOOL CGLViewBaseDevice::Resize(const RECT32& client) {
  StopDrawing();
  if (!m_engine || !m_screens || !m_buffers) return FALSE;
  m_engine->SetViewport(client);
  TVECTOR min(-kDefaultHalfSize, -kDefaultHalfSize, -kDefaultHalfSize);
  TVECTOR max(kDefaultHalfSize, kDefaultHalfSize, kDefaultHalfSize);
  // A failed GetWorldBox may have touched min and max, so the default box of ±500 is set again.
  if (!m_buffers->GetWorldBox(min, max)) {
    min = TVECTOR(-kDefaultHalfSize, -kDefaultHalfSize, -kDefaultHalfSize);
    max = TVECTOR(kDefaultHalfSize, kDefaultHalfSize, kDefaultHalfSize);
  }
  // A flat scene is given depth so that lights and cameras have room.
  for (float TVECTOR::*axis : {&TVECTOR::x, &TVECTOR::y, &TVECTOR::z}) {
    // Example: a box with x from 3 to 3 becomes x from -497 to 503; the other axes stay as they
    // are.
    if (IsEqualTol(min.*axis, max.*axis)) {
      min.*axis -= kDefaultHalfSize;
      max.*axis += kDefaultHalfSize;
    }
  }
  // Every Resize replaces the lights with defaults built from the widened box, so lights set
  // earlier through SetLightInfo are lost.
  SetDefaultLights(min, max);
  const RECT32 rect = {0, 0, client.right - client.left, client.bottom - client.top};
  return m_screens->Layout(rect, min, max);
}

// The thread passed in is stopped here, not the device's own thread.
BOOL CGLViewBaseDevice::Draw(CDrawThreadCtrl* thread) {
  if (!m_engine || !m_screens || !m_buffers || thread == nullptr) return FALSE;
  // The parameters are in; a frame still running was stopped by SetParams.
  thread->Stop();
  // A draft frame (drawn during a drag) keeps the last projection and skips the projection update.
  if (!thread->GetParams().draft) {
    const BOOL changed = m_buffers->TransformChanged();
    m_screens->UpdateProjection(m_buffers.get(), changed);
  }
  return m_engine->StartDraw(thread);
}

BOOL CGLViewBaseDevice::Present(CDC* dc, IGLViewHost* view, const RECT32* rect) {
  if (!m_engine) return FALSE;
  return m_engine->Present(dc, view, m_buffers.get(), m_screens.get(), m_lights.get(), rect);
}

void CGLViewBaseDevice::ZoomAll(IGLViewScreen* screen) {
  StopDrawing();
  if (!m_screens || !m_buffers) return;
  // The margin is 10 pixels each way unless the view supplies its own.
  int mx = 10, my = 10;
  if (m_view != nullptr) m_view->GetMargin(mx, my);
  const POINT32 margin = {mx, my};
  // A null screen zooms every screen.
  if (screen != nullptr) {
    screen->ZoomAll(m_buffers.get(), &margin);
  } else {
    m_screens->ZoomAll(m_buffers.get(), &margin);
  }
}

IGLViewScreen* CGLViewBaseDevice::PickScreen(const POINT32& point) const {
  if (!m_screens || !m_buffers) return nullptr;
  IGLViewScreen* screen = m_screens->ScreenAtPoint(point);
  // An empty screen counts as no hit, so every pick below returns nothing over it.
  if (screen == nullptr || screen->IsEmpty()) return nullptr;
  return screen;
}

CGLViewVertex* CGLViewBaseDevice::PickVertex(const POINT32& point, int& distance, IGLViewVertexBuffer** buffer,
                                             BOOL selectedOnly) {
  IGLViewScreen* s = PickScreen(point);
  if (s == nullptr) return nullptr;
  return m_buffers->PickVertex(*s->GetTransform(), s->GetIndex(), point, distance, buffer, selectedOnly);
}

BOOL CGLViewBaseDevice::PickEdge(const POINT32& point, CGLViewVertex*& from, CGLViewVertex*& to, int& distance,
                                 IGLViewVertexBuffer** buffer, BOOL selectedOnly) {
  IGLViewScreen* s = PickScreen(point);
  if (s == nullptr) return FALSE;
  return m_buffers->PickEdge(*s->GetTransform(), s->GetIndex(), point, from, to, distance, buffer, selectedOnly);
}

CGLViewIndex* CGLViewBaseDevice::PickFacet(const POINT32& point, IGLViewVertexBuffer** buffer, BOOL selectedOnly) {
  IGLViewScreen* s = PickScreen(point);
  if (s == nullptr) return nullptr;
  return m_buffers->PickFacet(*s->GetTransform(), s->GetIndex(), point, buffer, selectedOnly);
}

void CGLViewBaseDevice::SelectInPolygon(const POINT32* points, int count, BOOL value, BOOL setOutside,
                                        BOOL selectedOnly) {
  if (points == nullptr || count <= 0) return;
  IGLViewScreen* s = PickScreen(points[0]);
  if (s == nullptr) return;
  StopDrawing();
  m_buffers->SelectInPolygon(*s->GetTransform(), s->GetIndex(), points, count, value, setOutside, selectedOnly);
}

// Picks with selectedOnly FALSE and gives the buffer of the nearer hit, edge or vertex.
IGLViewVertexBuffer* CGLViewBaseDevice::PickBuffer(const POINT32& point) {
  IGLViewScreen* s = PickScreen(point);
  if (s == nullptr) return nullptr;
  const C3DTransform& t = *s->GetTransform();
  CGLViewVertex* from = nullptr;
  CGLViewVertex* to = nullptr;
  int de = GLVIEW_NO_DISTANCE, dv = GLVIEW_NO_DISTANCE;
  IGLViewVertexBuffer* be = nullptr;
  IGLViewVertexBuffer* bv = nullptr;
  if (!m_buffers->PickEdge(t, s->GetIndex(), point, from, to, de, &be, FALSE)) {
    de = GLVIEW_NO_DISTANCE;
    be = nullptr;
  }
  CGLViewVertex* v = m_buffers->PickVertex(t, s->GetIndex(), point, dv, &bv, FALSE);
  // A tie goes to the edge's buffer.
  if (v != nullptr && (de == GLVIEW_NO_DISTANCE || dv < de)) return bv;
  return be;
}

IGLViewVertexBuffer* CGLViewBaseDevice::SelectBufferAt(const POINT32& point, BOOL select, BOOL exclusive) {
  IGLViewVertexBuffer* b = PickBuffer(point);
  if (b == nullptr) return nullptr;
  // Selected buffers are drawn last: the frame reads the flags.
  StopDrawing();
  b->SetSelected(select);
  // Other pickable, visible buffers get the opposite flag. Selecting with exclusive leaves b the
  // only selected one among them; deselecting with exclusive selects all of them.
  if (exclusive) {
    for (IGLViewVertexBuffer** other = m_buffers->Begin(); other != m_buffers->End(); ++other) {
      if (*other != b && (*other)->IsPickable() && (*other)->IsVisible()) (*other)->SetSelected(!select);
    }
  }
  return b;
}

void CGLViewBaseDevice::Reproject(CGLViewVertex* vertex) const {
  if (!m_screens) return;
  for (int i = 0; i < m_screens->GetCount(); ++i) {
    IGLViewScreen* s = m_screens->GetScreen(i);
    // Screens whose index is beyond the vertex's screen count, or that have no transform, are
    // skipped. Both the normalized and the pixel projection are refreshed.
    if (s == nullptr || s->GetTransform() == nullptr || s->GetIndex() >= vertex->GetScreenCount()) continue;
    vertex->ProjectNormalized(*s->GetTransform(), s->GetIndex());
    vertex->ProjectPixel(*s->GetTransform(), s->GetIndex());
  }
}

void CGLViewBaseDevice::SetVertexPosition(CGLViewVertex* vertex, const TVECTOR& world) {
  if (vertex == nullptr) return;
  StopDrawing();
  vertex->SetTransformedPosition(world);
  Reproject(vertex);
}

void CGLViewBaseDevice::MoveVertex(CGLViewVertex* vertex, const TVECTOR& by) {
  if (vertex == nullptr) return;
  StopDrawing();
  vertex->MoveBy(by);
  Reproject(vertex);
}

// Each selected vertex of each buffer with a vertex array moves by the same offset and is
// reprojected on every screen.
void CGLViewBaseDevice::MoveSelectedVertices(const TVECTOR& by) {
  if (!m_buffers) return;
  StopDrawing();
  for (IGLViewVertexBuffer** b = m_buffers->Begin(); b != m_buffers->End(); ++b) {
    IGLViewVertexArray* vertices = (*b)->GetVertexArray();
    if (vertices == nullptr) continue;
    for (int i = 0; i < vertices->GetCount(); ++i) {
      CGLViewVertex* v = vertices->GetAt(i);
      if (v->IsSelected()) MoveVertex(v, by);
    }
  }
}

uint32_t CGLViewBaseDevice::ReadImage(CDC* dc, std::vector<BYTE>& bmp) {
  // Without an engine the image is emptied and its size reads 0.
  if (!m_engine) {
    bmp.clear();
    return 0;
  }
  return m_engine->ReadImage(dc, bmp);
}

tagGLVIEW_FONT_INFO* CGLViewBaseDevice::CreateFont(const tagGLVIEW_FONT_REQUEST* request) {
  if (!m_engine) return nullptr;
  std::unique_ptr<tagGLVIEW_FONT_INFO> font;
  try {
    font = std::make_unique<tagGLVIEW_FONT_INFO>();
    // Room is reserved before the engine makes the font, so the push_back after a successful
    // CreateFont cannot throw and lose what the engine made.
    m_fonts.reserve(m_fonts.size() + 1);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Fonts are measured on the view's reference DC; without a view the engine gets a null DC.
  CDC* dc = m_view != nullptr ? m_view->GetReferenceDC() : nullptr;
  if (!m_engine->CreateFont(dc, request, *font)) return nullptr;
  m_fonts.push_back(std::move(font));
  return m_fonts.back().get();
}

// A null font deletes every font; otherwise only the first record matching the pointer goes, and
// an unknown pointer deletes nothing. Without an engine only the font object is freed.
void CGLViewBaseDevice::DeleteFont(tagGLVIEW_FONT_INFO* font) {
  // Text marks of vertices may draw with the font on the drawing thread.
  StopDrawing();
  for (auto it = m_fonts.begin(); it != m_fonts.end();) {
    if (font == nullptr || it->get() == font) {
      if (m_engine) {
        m_engine->DeleteFont(**it);
      } else {
        delete (*it)->font;
      }
      it = m_fonts.erase(it);
      if (font != nullptr) return;
    } else {
      ++it;
    }
  }
}

// ---- Concrete devices ----------------------------------------------------------------

IGLViewScreenCtrl* CGLViewDevice::CreateScreenCtrl() { return new CGLViewScreenCtrl; }
IGLViewVertexBufferCtrl* CGLViewDevice::CreateVertexBufferCtrl() { return new CGLViewVertexBufferCtrl; }
// The multi device differs from the single one only in the controllers that Initialize gets
// through these factories.
IGLViewScreenCtrl* CGLViewMultiDevice::CreateScreenCtrl() { return new CGLViewMultiScreenCtrl; }
IGLViewVertexBufferCtrl* CGLViewMultiDevice::CreateVertexBufferCtrl() { return new CGLViewMultiVertexBufferCtrl; }

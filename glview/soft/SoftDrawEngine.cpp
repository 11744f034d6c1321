/*
 * Renders the scene in software and puts it on the screen or the page. StartDraw stops the worker,
 * prepares the render, shown and front surfaces, and starts a drawing thread. That thread runs
 * RenderScreens: it paints the background, then each visible screen through RenderScreen, which
 * sorts visible buffers into drawer lists by kind. When a frame finishes, the completion callback
 * swaps the render and shown surfaces and then tells the view. Present copies the shown frame to
 * the front surface, draws vertex marks and overlays there while m_current points at it, and blits
 * the result. When printing, a single DIB surface does all three jobs.
 */
#include "glview/soft/SoftDrawEngine.h"

#include <cstring>
#include <new>
#include <vector>

#include "glview/ViewHost.h"
#include "glview/soft/BufferMarks.h"
#include "glview/soft/NearClip.h"
#include "platform/Exceptions.h"

namespace {

// The drawer lists of one screen, in the order their kinds first appear.
class CDrawerLists {
 public:
  // Creates the list for a kind the first time it is asked for, picking the drawer type by kind.
  // kShaded and any kind without a case get the shaded render drawer. The new list is also
  // appended to m_order, so InOrder gives lists in the order their kinds were first met;
  // RenderScreen draws them in that order. kind must lie in [0, kKinds).
  CGLViewVertexBufferPtrArray* For(int kind) {
    if (!m_lists[kind]) {
      switch (kind) {
        case kPoints: m_lists[kind] = std::make_unique<TGLViewVtBufPtrArray<CGLViewSoftPGDrawer>>(); break;
        case kLines: m_lists[kind] = std::make_unique<TGLViewVtBufPtrArray<CGLViewSoftLinesDrawer>>(); break;
        case kPolylines: m_lists[kind] = std::make_unique<TGLViewVtBufPtrArray<CGLViewSoftPolylinesDrawer>>(); break;
        case kWire: m_lists[kind] = std::make_unique<TGLViewVtBufPtrArray<CGLViewSoftWirePolygonsDrawer>>(); break;
        case kHidden:
          m_lists[kind] = std::make_unique<TGLViewVtBufPtrArray<CGLViewSoftHideLinePolygonsDrawer>>();
          break;
        default: m_lists[kind] = std::make_unique<TGLViewVtBufPtrArray<CGLViewSoftRenderPolygonsDrawer>>(); break;
      }
      m_order.push_back(m_lists[kind].get());
    }
    return m_lists[kind].get();
  }
  const std::vector<CGLViewVertexBufferPtrArray*>& InOrder() const { return m_order; }

  // kKinds is the number of kinds and sizes m_lists.
  enum : int { kPoints, kLines, kPolylines, kWire, kHidden, kShaded, kKinds };

  // The list a buffer of this type goes to in this render mode; -1: none.
  static int KindOf(int type, int mode) {
    // Types outside the range GLVB_POINTS..GLVB_LINES2 go to no list.
    if (type < GLVB_POINTS || type > GLVB_LINES2) return -1;
    // In points mode every buffer type in range is drawn as points.
    if (type == GLVB_POINTS || mode == GLVS_POINTS) return kPoints;
    if (type == GLVB_LINES || type == GLVB_LINES2) return kLines;
    if (type == GLVB_POLYLINES || type == GLVB_POLYLINES2) return kPolylines;
    // The remaining types in range take their list from the render mode; an unknown mode gives -1,
    // so the buffer is not drawn.
    switch (mode) {  // polygons and surfaces
      case GLVS_WIRE: return kWire;
      case GLVS_HIDDENLINE: return kHidden;
      case GLVS_SHADED: return kShaded;
      default: return -1;
    }
  }

 private:
  // Owns one list per kind, indexed by kind; m_order holds non-owning pointers to the same lists.
  std::unique_ptr<CGLViewVertexBufferPtrArray> m_lists[kKinds];
  std::vector<CGLViewVertexBufferPtrArray*> m_order;
};

}  // namespace

// ---- CGLViewSoftDrawEngine ----------------------------------------------------------

CGLViewSoftDrawEngine::~CGLViewSoftDrawEngine() = default;

// Only stores the device context; surfaces are made per frame in StartDraw.
BOOL CGLViewSoftDrawEngine::Init(CDC* dc) {
  m_dc = dc;
  return TRUE;
}

void CGLViewSoftDrawEngine::SetClip(const RECT32* rect) {
  // While Present runs, m_current is the canvas, so clipping goes there; otherwise it goes to the
  // Init context. A null rect resets the clip, and any other rect intersects with it, so repeated
  // calls can only narrow the clip.
  CDC* dc = m_current != nullptr ? m_current : m_dc;
  if (dc == nullptr) return;
  if (rect == nullptr) {
    dc->SetClipRect(nullptr);
  } else {
    dc->IntersectClipRect(*rect);
  }
}

BOOL CGLViewSoftDrawEngine::ProjectPoint(const TVECTOR& point, const tagTMATRIX& matrix, IGLViewScreen* screen,
                                         POINT32& out) {
  // FALSE without a screen or its transform; out is then left untouched.
  if (screen == nullptr || screen->GetTransform() == nullptr) return FALSE;
  screen->GetTransform()->ProjectPoint(point, matrix, out);
  return TRUE;
}

BOOL CGLViewSoftDrawEngine::PrepareSurfaces(CDC* target) {
  const bool printing = target != nullptr && target->IsPrinting();
  // A printed page always gets a fresh DIB surface: its rectangle is not
  // the window's.
  if (m_render && !printing && !m_printing && m_render->GetRect() == m_viewport) return TRUE;
  m_render.reset();
  m_shown.reset();
  m_front.reset();
  m_printing = printing;
  try {
    if (printing) {
      // A print frame makes only the render DIB; shown and front stay null, and GetShownSurface
      // returns m_render while m_printing is set.
      m_render = std::make_unique<CVirtualDibDC>();
      return m_render->Create(target, m_viewport);
    }
    m_render = std::make_unique<CVirtualDC>();
    m_shown = std::make_unique<CVirtualDC>();
    m_front = std::make_unique<CVirtualDC>();
  } catch (const std::bad_alloc&) {
    // On allocation failure all three are reset, so no partial set survives.
    m_render.reset();
    m_shown.reset();
    m_front.reset();
    return FALSE;
  }
  // The && stops at the first failing Create; StartDraw then discards all surfaces.
  return m_render->Create(target, m_viewport) && m_shown->Create(target, m_viewport) &&
         m_front->Create(target, m_viewport);
}

BOOL CGLViewSoftDrawEngine::StartDraw(CDrawThreadCtrl* thread) {
  // Nothing the worker may still be drawing is touched before it ends.
  thread->Stop();
  if (!PrepareSurfaces(thread->GetParams().dc)) {
    // Without a surface the engine draws into nothing. Surfaces of some
    // size that cannot be had are a frame without memory, and the view is
    // told so.
    m_render.reset();
    m_shown.reset();
    m_front.reset();
    // The viewport is inclusive, so {0,0,0,0} counts as one pixel and goes to Fail. An inverted
    // one such as {0,0,-1,-1} returns FALSE without the thread.
    const bool someSize = m_viewport.right >= m_viewport.left && m_viewport.bottom >= m_viewport.top;
    return someSize ? thread->Fail() : FALSE;
  }
  // Clears a clip left from the previous frame before the worker starts.
  m_render->SetClipRect(nullptr);
  return thread->Start(
      [this](CDrawThreadCtrl* t) {
        // RenderScreens returns TRUE on abort; the body then returns FALSE without calling
        // Complete.
        if (RenderScreens(t)) return FALSE;
        t->Complete(TRUE);
        return TRUE;
      },
      [this](BOOL completed, const tagDRAWTHREAD_PARAMS& params) {
        // The swap comes before the view is told, so by the time OnDrawComplete runs,
        // GetShownSurface already returns the new frame.
        FrameCompleted();
        if (params.view != nullptr) params.view->OnDrawComplete(completed, params);
      });
}

void CGLViewSoftDrawEngine::FrameCompleted() {
  // Skipped when printing, because the DIB is render and shown at once. After a swap, the old
  // shown surface becomes the next frame's render target.
  if (!m_printing && m_render && m_shown) std::swap(m_render, m_shown);
}

BOOL CGLViewSoftDrawEngine::RenderScreens(CDrawThreadCtrl* thread) {
  // With no surface it returns FALSE, i.e. "not aborted", so the empty frame still completes.
  if (!m_render || m_render->GetSurface() == nullptr) return FALSE;
  const tagDRAWTHREAD_PARAMS& p = thread->GetParams();
  m_render->SetClipRect(nullptr);
  m_render->SetROP2(R2_COPYPEN);
  // The background is painted before the screens and buffers are checked, so a frame with none
  // still has its background.
  DrawBackground(GetSizeRect(), p.backTop, p.backBottom);
  if (p.screens == nullptr || p.buffers == nullptr) return FALSE;
  for (int i = 0; i < p.screens->GetCount(); ++i) {
    IGLViewScreen* screen = p.screens->GetScreen(i);
    if (screen == nullptr || !screen->IsVisible() || screen->IsEmpty()) continue;
    // A FALSE from RenderScreen is an abort, reported upward as TRUE.
    if (!RenderScreen(thread, screen)) return TRUE;
  }
  return FALSE;
}

// Lists are built fresh for each screen, from that screen's render mode. The marks engine draws on
// the render surface without applying the engine's draw mode (applyMode false).
BOOL CGLViewSoftDrawEngine::RenderScreen(CDrawThreadCtrl* thread, IGLViewScreen* screen) {
  const tagDRAWTHREAD_PARAMS& p = thread->GetParams();
  CDC* dc = m_render.get();
  const int mode = screen->GetRenderMode();
  dc->IntersectClipRect(*screen->GetViewportRect());
  CDrawerLists lists;
  CGLViewSoftDrawEngine2D marks(this, dc, false);
  for (IGLViewVertexBuffer** b = p.buffers->Begin(); b != p.buffers->End(); ++b) {
    IGLViewVertexBuffer* buffer = *b;
    if (!buffer->IsVisible()) continue;
    const int kind = CDrawerLists::KindOf(buffer->GetType(), mode);
    if (kind >= 0) lists.For(kind)->Add(buffer);
    // Marks are drawn during the gathering pass, before any list is drawn, so they lie beneath the
    // buffers' geometry.
    if (buffer->HasVertexMarks() && buffer->GetVertexArray() != nullptr) {
      IGLViewVertexArray* vertices = buffer->GetVertexArray();
      for (int k = 0; k < vertices->GetCount(); ++k)
        vertices->GetAt(k)->DrawMark(this, &marks, *buffer->GetMatrixPtr(), screen);
    }
  }
  for (CGLViewVertexBufferPtrArray* list : lists.InOrder()) {
    // On abort it returns at once with the screen clip still intersected; the next frame resets
    // the clip at StartDraw and in RenderScreens.
    if (!list->Draw(dc, thread, screen, p.backTop)) return FALSE;
  }
  // Resets the clip so the next screen's intersection starts from the whole surface.
  dc->SetClipRect(nullptr);
  return TRUE;
}

void CGLViewSoftDrawEngine::DrawBackground(const RECT32& rect, COLORREF top, COLORREF bottom) {
  CDC* dc = m_render.get();
  if (dc == nullptr) return;
  // rect is inclusive at both ends, hence the +1 in width and height.
  const int width = rect.right - rect.left + 1;
  if (top == bottom) {
    dc->FillSolidRect(rect.left, rect.top, width, rect.bottom - rect.top + 1, top);
    return;
  }
  // One row per pixel row: nothing spills into the next row.
  const int64_t n = static_cast<int64_t>(rect.bottom) - rect.top + 1;
  for (int64_t i = 0; i < n; ++i) {
    auto channel = [&](int shift) {
      const int64_t a = (top >> shift) & 0xFF, b = (bottom >> shift) & 0xFF;
      // Row i gets (top*(n-i)+bottom*i)/n per channel. For example, with n=4, top 0 and bottom
      // 200, rows get 0, 50, 100, 150. The shifts 0, 8 and 16 select red, green and blue of a
      // COLORREF.
      return static_cast<COLORREF>((a * (n - i) + b * i) / n) << shift;
    };
    dc->FillSolidRect(rect.left, static_cast<int>(rect.top + i), width, 1, channel(0) | channel(8) | channel(16));
  }
}

BOOL CGLViewSoftDrawEngine::Present(CDC* dc, IGLViewHost* view, IGLViewVertexBufferCtrl* buffers,
                                    IGLViewScreenCtrl* screens, const tagGLVIEW_LIGHT_INFO*, const RECT32* rect) {
  CVirtualDC* shown = GetShownSurface();
  // FALSE when there is no shown picture or no target.
  if (shown == nullptr || shown->GetSurface() == nullptr || dc == nullptr) return FALSE;
  CVirtualDC* canvas;
  // A page is composed on its own DIB surface. (The render surface of a
  // window frame may be in the worker's hands; it is never a canvas.)
  if (m_printing) {
    canvas = m_render.get();
  } else {
    // A window present needs the front surface.
    if (!m_front) return FALSE;
    m_front->SetClipRect(nullptr);
    m_front->SetROP2(R2_COPYPEN);
    // Marks and overlays go onto a copy, so the shown frame stays clean and the next present
    // starts from it again.
    shown->CopyTo(m_front.get());
    canvas = m_front.get();
  }
  // Points SetClip and DrawBufferMarks at the canvas for this present; cleared below, so outside a
  // present both fall back to their other targets.
  m_current = canvas;
  // Marks are skipped while drafting, without buffers or screens, or when GetMarkParams fails.
  if (view != nullptr && !view->IsDrafting() && buffers != nullptr && screens != nullptr) {
    tagGLVIEW_MARK_PARAMS params;
    if (view->GetMarkParams(params)) {
      for (int i = 0; i < screens->GetCount(); ++i) {
        IGLViewScreen* s = screens->GetScreen(i);
        if (s == nullptr || !s->IsVisible() || s->IsEmpty()) continue;
        // Each screen's marks are clipped to its viewport, and the clip is reset afterwards so the
        // next screen is not narrowed by this one.
        canvas->IntersectClipRect(*s->GetViewportRect());
        for (IGLViewVertexBuffer** b = buffers->Begin(); b != buffers->End(); ++b) DrawBufferMarks(*b, s, params);
        canvas->SetClipRect(nullptr);
      }
    }
  }
  {
    // The overlay engine applies the engine's draw mode (applyMode defaults to true) and ends with
    // this block, before the clip is reset.
    CGLViewSoftDrawEngine2D overlays(this, canvas);
    if (screens != nullptr) screens->DrawOverlays(&overlays, canvas, nullptr);
    if (view != nullptr) view->DrawOverlay(&overlays);
  }
  canvas->SetClipRect(nullptr);
  m_current = nullptr;
  // The surface's own rectangle is inclusive; copied as it stands it would
  // leave the last column and row of the target unpainted.
  const RECT32& own = canvas->GetRect();
  // For example, own {0,0,99,79} becomes {0,0,100,80}.
  const RECT32 whole = {own.left, own.top, own.right + 1, own.bottom + 1};
  // A given rect limits the blit to that part.
  return canvas->BltTo(dc, rect != nullptr ? rect : &whole, SRCCOPY);
}

void CGLViewSoftDrawEngine::DrawBufferMarks(IGLViewVertexBuffer* buffer, IGLViewScreen* screen,
                                            const tagGLVIEW_MARK_PARAMS& params) {
  // Draws only during Present, when m_current is set; at any other time it does nothing.
  if (m_current == nullptr) return;
  CGLViewSoftDrawEngine2D e2(this, m_current);
  GLViewDrawBufferMarks(e2, buffer, screen, params);
}

uint32_t CGLViewSoftDrawEngine::ReadImage(CDC* dc, std::vector<BYTE>& bmp) {
  bmp.clear();
  // Prefers the front surface (the picture with overlays). When printing, front is null, so the
  // render DIB is read.
  CVirtualDC* source = m_front ? m_front.get() : m_render.get();
  if (source == nullptr || source->GetSurface() == nullptr) return 0;
  const RECT32& size = GetSizeRect();
  // The target's bit depth; 16 and 32 become 24, any depth that is not a DIB depth becomes 24, and
  // without a dc 24 is used.
  int depth = dc != nullptr ? dc->GetDeviceCaps(BITSPIXEL) : 24;
  if (depth == 16 || depth == 32) depth = 24;
  if (!RasterIsDibDepth(depth)) depth = 24;
  // Returns RasterBuildBmpFile's result; 0 with an empty bmp when there is no surface.
  return RasterBuildBmpFile(*source->GetSurface(), size.right - size.left, size.bottom - size.top, depth, bmp);
}

BOOL CGLViewSoftDrawEngine::CreateFont(CDC* dc, const tagGLVIEW_FONT_REQUEST* request, tagGLVIEW_FONT_INFO& info) {
  // Succeeds only when a font object was created.
  info.font = GLViewCreatePointFont(dc, request, info.request);
  return info.font != nullptr;
}

void CGLViewSoftDrawEngine::DeleteFont(tagGLVIEW_FONT_INFO& info) {
  // Nulling the pointer makes a second DeleteFont delete nothing.
  delete info.font;
  info.font = nullptr;
}

// ---- CGLViewSoftDrawEngine2D ----------------------------------------------------------

CGLViewSoftDrawEngine2D::CGLViewSoftDrawEngine2D(IGLViewDrawEngine* engine, CDC* dc, bool applyMode)
    : CGLViewBaseDrawEngine2D(engine), m_dc(dc) {
  // With applyMode false, the context's raster mix is left as it is.
  if (applyMode) ApplyDrawMode(engine->GetDrawMode());
  // Passes a copy of the base's current text attributes to SetTextAttributes, so the device
  // context starts with the same colours, alignment and background mode.
  const int32_t text[4] = {m_text[0], m_text[1], m_text[2], m_text[3]};
  SetTextAttributes(text, nullptr);
}

// The raster mix comes from the draw mode's table entry.
void CGLViewSoftDrawEngine2D::ApplyDrawMode(int mode) { m_dc->SetROP2(GLViewDrawModeInfo(mode).rasterMix); }

void CGLViewSoftDrawEngine2D::SetClip(const RECT32* rect) {
  // A null rect resets the clip; any other rect intersects with the current one.
  if (rect == nullptr) {
    m_dc->SetClipRect(nullptr);
  } else {
    m_dc->IntersectClipRect(*rect);
  }
}

void CGLViewSoftDrawEngine2D::DrawPoint(int x, int y, COLORREF color, int size) {
  // Sizes of 1 or less draw a single pixel.
  if (size <= 1) {
    m_dc->SetPixel(x, y, color);
    return;
  }
  const CPen pen = m_dc->SelectObject(CPen(PS_SOLID, 1, color));
  const CBrush brush = m_dc->SelectObject(CBrush(color));
  const int odd = size % 2;
  // A filled disc in the colour. Size 3 spans x-1 to x+2 and size 4 spans x-2 to x+2, where odd
  // adds the extra pixel for odd sizes. The previous pen and brush are restored afterwards.
  m_dc->Ellipse(x - size / 2, y - size / 2, x + size / 2 + odd, y + size / 2 + odd);
  m_dc->SelectObject(pen);
  m_dc->SelectObject(brush);
}

BOOL CGLViewSoftDrawEngine2D::CreatePen(int width, COLORREF color, tagGLVIEW_PEN& pen) {
  // Only records width and colour; the GDI pen is made on selection, which is why DeletePen has
  // nothing to do.
  pen = {width, color};
  return TRUE;
}

void CGLViewSoftDrawEngine2D::SelectPen(const tagGLVIEW_PEN& pen, tagGLVIEW_PEN* previous) {
  const CPen old = m_dc->SelectObject(CPen(PS_SOLID, pen.width, pen.color));
  // The previous pen is reported by its width and colour, so it can be reselected through
  // SelectPen.
  if (previous != nullptr) *previous = {old.GetWidth(), old.GetColor()};
}

BOOL CGLViewSoftDrawEngine2D::CreateBrush(BOOL solid, COLORREF color, tagGLVIEW_BRUSH& brush) {
  brush = {solid ? TRUE : FALSE, color};
  return TRUE;
}

void CGLViewSoftDrawEngine2D::SelectBrush(const tagGLVIEW_BRUSH& brush, tagGLVIEW_BRUSH* previous) {
  // A brush that is not solid selects the hollow brush; the previous brush counts as solid exactly
  // when it was not hollow.
  const CBrush old = m_dc->SelectObject(brush.solid ? CBrush(brush.color) : CBrush::Hollow());
  if (previous != nullptr) *previous = {old.IsHollow() ? FALSE : TRUE, old.GetColor()};
}

void CGLViewSoftDrawEngine2D::DrawLine(int x1, int y1, int x2, int y2) {
  // Leaves the current position at (x2, y2).
  m_dc->MoveTo(x1, y1);
  m_dc->LineTo(x2, y2);
}

void CGLViewSoftDrawEngine2D::DrawRectangle(const RECT32& rect) { m_dc->Rectangle(rect); }

void CGLViewSoftDrawEngine2D::DrawEllipse(const RECT32& rect) { m_dc->Ellipse(rect); }

void CGLViewSoftDrawEngine2D::DrawPolygon(const POINT32* points, int count) { m_dc->Polygon(points, count); }

void CGLViewSoftDrawEngine2D::SelectFont(const tagGLVIEW_FONT_INFO* info) {
  // A null info or font is ignored and the selected font stays.
  if (info != nullptr && info->font != nullptr) m_dc->SelectObject(info->font);
}

void CGLViewSoftDrawEngine2D::SetTextAttributes(const int32_t attributes[4], int32_t previous[4]) {
  // The base stores the attributes first; each slot is then applied to the context by its GLVTA_
  // index.
  CGLViewBaseDrawEngine2D::SetTextAttributes(attributes, previous);
  m_dc->SetTextColor(static_cast<COLORREF>(attributes[GLVTA_TEXT_COLOR]));
  m_dc->SetBkColor(static_cast<COLORREF>(attributes[GLVTA_BK_COLOR]));
  m_dc->SetTextAlign(static_cast<UINT>(attributes[GLVTA_ALIGN]));
  m_dc->SetBkMode(attributes[GLVTA_BK_MODE]);
}

void CGLViewSoftDrawEngine2D::DrawTextNow(int x, int y, const char* text) { m_dc->TextOut(x, y, text); }

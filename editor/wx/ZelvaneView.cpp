#include "ZelvaneView.h"

#include <wx/dcclient.h>
#include <wx/image.h>

#include <algorithm>

#include "App.h"
#include "CoordBar.h"
#include "DocAdapter.h"
#include "MainFrame.h"
#include "ObjListDlg.h"
#include "base/Progress.h"
#include "document/ZelvaneDoc.h"
#include "editor/res/ResourceIds.h"
#include "glview/Screen.h"
#include "WxSupport.h"
#include "mesh/3DObject.h"

namespace {

// The toolkit's image of a picture (COLORREF is 0x00BBGGRR).
wxImage ToImage(const CRasterSurface& s) {
  wxImage image(s.GetWidth(), s.GetHeight(), false);
  unsigned char* out = image.GetData();
  for (int y = 0; y < s.GetHeight(); ++y) {
    const COLORREF* row = s.GetRow(y);
    for (int x = 0; x < s.GetWidth(); ++x) {
      const COLORREF c = row[x];
      *out++ = static_cast<unsigned char>(c & 0xFF);
      *out++ = static_cast<unsigned char>((c >> 8) & 0xFF);
      *out++ = static_cast<unsigned char>((c >> 16) & 0xFF);
    }
  }
  return image;
}

float AlphaSum(const IGLViewVertexBuffer* b) {
  const tagGLVIEW_MATERIAL* m = b->GetMaterialPtr();
  return m == nullptr ? 0.0f : m->color[3] + m->diffuse[3] + m->specular[3] + m->ambient[3] + m->emission[3];
}

}  // namespace

CZelvaneView::CZelvaneView(wxWindow* parent, CZelvaneDoc* doc)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      m_doc(doc),
      m_device(std::make_unique<CViewDevice>(this)) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  m_drawingMethod = wxGetApp().GetPreference().drawingMethod;
  Bind(wxEVT_PAINT, &CZelvaneView::OnPaint, this);
  Bind(wxEVT_SIZE, &CZelvaneView::OnSize, this);
  Bind(wxEVT_MOTION, &CZelvaneView::OnMouse, this);
  Bind(wxEVT_LEFT_DOWN, &CZelvaneView::OnMouse, this);
  Bind(wxEVT_LEFT_UP, &CZelvaneView::OnMouse, this);
  Bind(wxEVT_LEAVE_WINDOW, &CZelvaneView::OnMouse, this);
  Bind(wxEVT_SET_CURSOR, &CZelvaneView::OnSetCursorEvent, this);
  for (int id : {ID_VIEW_PERSPECTIVE, ID_VIEW_TOP, ID_VIEW_FRONT, ID_VIEW_SIDE, ID_VIEW_SHARED, ID_VIEW_POINT_CLOUD,
                 ID_VIEW_WIRE_FRAME, ID_VIEW_HIDE_LINES, ID_VIEW_RENDERING, ID_VIEW_FIT, ID_EDIT_UNDO, ID_EDIT_REDO,
                 ID_VIEW_OBJECT_LIST, ID_VIEW_SELECTION_CHANGED, ID_UNIT_CHANGED}) {
    Bind(wxEVT_MENU, &CZelvaneView::OnCommand, this, WxId(id));
    Bind(wxEVT_UPDATE_UI, &CZelvaneView::OnUpdateCommand, this, WxId(id));
  }
  if (m_doc != nullptr) m_doc->AddView(this);
}

CZelvaneView::~CZelvaneView() {
  if (m_device) m_device->StopDrawing();
  if (m_coordBar) m_coordBar->Destroy();
  if (m_doc != nullptr) {
    if (m_doc->GetModel() != nullptr) m_doc->GetModel()->ReleaseVertexBuffers(m_device->GetVertexBufferCtrl());
    m_doc->RemoveView(this);
  }
  m_device.reset();
}

// ---------------------------------------------------------------------------
// Update hints

void CZelvaneView::OnUpdate(IDocObserver* sender, uint32_t hint, const CObjectArray* objects) {
  const uint32_t code = HintCode(hint);
  if (code == HINT_INIT_VIEW || code == HINT_MODEL_CHANGED || code == HINT_OBJ_ADDED || code == HINT_OBJ_REMOVED ||
      code == HINT_OBJ_CHANGED) {
    m_transformer.reset();
    m_doc->UpdateAllViews(nullptr, HINT_OBJLIST);
  }
  if (code == HINT_OBJLIST) {
    if (auto* frame = wxGetApp().GetMainFrame(); frame && frame->GetObjList()) {
      auto* wxdoc = wxGetApp().GetWxDoc();
      frame->GetObjList()->SetDocument(m_doc, wxdoc ? wxdoc->GetFileNameForList() : std::string());
    }
  }
  IGLViewVertexBufferCtrl* ctrl = m_device->GetVertexBufferCtrl();
  if (code == HINT_OBJ_ADDED) {
    m_device->StopDrawing();
    m_doc->CreateMissingVertexBuffers(ctrl);
    if (!IsDraftHint(hint)) {
      m_doc->UpdateAllViews(nullptr, HINT_OBJLIST);
      m_doc->UpdateAllViews(nullptr, HINT_RECOMPILE);
    }
    return;
  }
  if (code == HINT_OBJ_REMOVED) {
    m_device->StopDrawing();
    m_doc->RemoveOrphanVertexBuffers(ctrl);
    if (!IsDraftHint(hint)) {
      m_doc->UpdateAllViews(nullptr, HINT_OBJLIST);
      m_doc->UpdateAllViews(nullptr, HINT_RECOMPILE);
    }
    return;
  }
  if (code == HINT_OBJ_CHANGED) {
    m_device->StopDrawing();
    static const CObjectArray none;
    m_doc->RecreateVertexBuffers(ctrl, objects != nullptr ? *objects : none);
    if (!IsDraftHint(hint)) {
      m_doc->UpdateAllViews(nullptr, HINT_OBJLIST);
      m_doc->UpdateAllViews(nullptr, HINT_RECOMPILE);
    }
  }
  BaseOnUpdate(hint);
  if (code <= HINT_RECOMPILE) OrderForTransparency();
}

// What the base view does with a hint: rebuild the buffers (0, 1), fit the
// screens (0), and draw again.
void CZelvaneView::BaseOnUpdate(uint32_t hint) {
  const uint32_t code = HintCode(hint);
  if (code == HINT_INIT_VIEW || code == HINT_MODEL_CHANGED) {
    m_device->StopDrawing();
    IGLViewVertexBufferCtrl* ctrl = m_device->GetVertexBufferCtrl();
    if (m_doc->GetModel() != nullptr) m_doc->GetModel()->ReleaseVertexBuffers(ctrl);
    // Buffers of a model that is gone.
    ctrl->RemoveBuffer(nullptr);
    CreateVertexBuffers();
    if (code == HINT_INIT_VIEW) ResetView();
  }
  if (code == HINT_OVERLAY && m_cursorShown) {
    Refresh(false);
    return;
  }
  Redraw();
}

BOOL CZelvaneView::CreateVertexBuffers() {
  const BOOL ok = m_doc->CreateVertexBuffers(m_device->GetVertexBufferCtrl());
  OrderForTransparency();
  return ok;
}

void CZelvaneView::OrderForTransparency() {
  IGLViewVertexBufferCtrl* ctrl = m_device->GetVertexBufferCtrl();
  IGLViewVertexBuffer** begin = ctrl->Begin();
  IGLViewVertexBuffer** end = ctrl->End();
  if (begin == nullptr || end - begin < 2) return;
  m_device->StopDrawing();
  std::stable_sort(begin, end, [](const IGLViewVertexBuffer* a, const IGLViewVertexBuffer* b) {
    return AlphaSum(a) > AlphaSum(b);
  });
}

void CZelvaneView::ResetView() {
  CGLViewMultiScreenCtrl* screens = m_device->GetScreenCtrl();
  m_device->StopDrawing();
  screens->SetSplit(0.5f, 0.5f);
  screens->SetLayout(GLVL_QUAD);
  m_device->ResetScreens();
  screens->SetLayout(wxGetApp().GetPreference().screenMode);
  screens->SetSplit(m_splitX, m_splitY);
  for (int i = 0; i < screens->GetCount(); ++i) screens->GetScreen(i)->SetRenderMode(m_renderMode[static_cast<size_t>(i)]);
}

void CZelvaneView::OnInitialUpdate() {
  OnUpdate(nullptr, HINT_INIT_VIEW, nullptr);
  if (m_coordBar) m_coordBar->Destroy();
  PrepareCursor();
  m_globalCoordinates = TRUE;
  m_showEdgeLines = FALSE;
  m_showDivideLines = FALSE;
}

void CZelvaneView::PrepareCursor() {
  if (!m_cursor) m_cursor = std::make_unique<C3DCursor>();
  TVECTOR min(-500, -500, -500), max(500, 500, 500);
  if (!m_device->GetVertexBufferCtrl()->GetWorldBox(min, max)) {
    min = TVECTOR(-500, -500, -500);
    max = TVECTOR(500, 500, 500);
  }
  m_cursor->Place(min, max);
  m_cursorShown = false;
}

void CZelvaneView::EnableDraw(BOOL enable) {
  m_drawEnabled = enable;
  if (!enable) m_device->StopDrawing();
}

void CZelvaneView::SetBusy(BOOL busy) {
  m_busy = busy;
  if (busy)
    wxBeginBusyCursor();
  else if (wxIsBusy())
    wxEndBusyCursor();
}

void CZelvaneView::OnModifiedChanged(BOOL) {
  if (auto* wxdoc = wxGetApp().GetWxDoc()) wxdoc->UpdateAllViews();
}

// ---------------------------------------------------------------------------
// Drawing

void CZelvaneView::Redraw() {
  if (m_redrawPending) return;
  m_redrawPending = true;
  CallAfter([this] {
    m_redrawPending = false;
    if (!m_drawEnabled || m_printing) return;
    const wxSize size = GetClientSize();
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0) return;
    m_device->Resize(size.GetWidth(), size.GetHeight());
    m_device->Draw(false);
  });
}

void CZelvaneView::GetBackColors(COLORREF& top, COLORREF& bottom) const {
  top = m_doc->GetBackTop();
  bottom = m_doc->GetBackBottom();
}

void CZelvaneView::DrawOverlay(IGLViewDrawEngine2D* engine2D) {
  if (m_printing || !m_drawEnabled || m_doc->GetModel() == nullptr) return;
  C3DObjManager* model = m_doc->GetModel();
  model->TransformOverlayVertices();
  CGLViewMultiScreenCtrl* screens = m_device->GetScreenCtrl();
  for (int i = 0; i < screens->GetCount(); ++i) {
    IGLViewScreen* s = screens->GetScreen(i);
    if (s == nullptr || !s->IsVisible()) continue;
    s->Clip(engine2D, TRUE);
    if (!m_leftButton) model->DrawOverlays(engine2D, m_showEdgeLines, m_showDivideLines, FALSE, nullptr, i, *s->GetTransform());
    s->Clip(engine2D, FALSE);
  }
}

void CZelvaneView::OnDrawComplete(BOOL completed, const tagDRAWTHREAD_PARAMS& params) {
  if (!completed) return;
  m_device->Present(params);
  if (params.printing) return;
  // The cursor over the new picture, then the window shows it.
  m_cursorShown = false;
  DrawCursorOnScreens(false);
  Refresh(false);
}

void CZelvaneView::DrawCursorOnScreens(bool erasePrevious) {
  if (!m_cursor || m_printing || !m_drawEnabled || m_leftButton) return;
  CGLViewMultiScreenCtrl* screens = m_device->GetScreenCtrl();
  CDC& dc = m_device->PictureDC();
  for (int i = 0; i < screens->GetCount(); ++i) {
    IGLViewScreen* s = screens->GetScreen(i);
    if (s == nullptr || !s->IsVisible() || s->IsEmpty()) continue;
    RECT32 clip = *s->GetViewportRect();
    clip.right += 1;
    clip.bottom += 1;
    dc.SetClipRect(&clip);
    m_cursor->Draw(&dc, i, *s->GetTransform(), erasePrevious && m_cursorShown);
    dc.SetClipRect(nullptr);
  }
  m_cursorShown = true;
  if (auto* frame = wxGetApp().GetMainFrame()) m_doc->UpdateShapeInfo(m_cursor->GetPosition(), frame);
}

void CZelvaneView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  CRasterSurface& picture = m_device->Picture();
  if (picture.GetWidth() <= 0 || picture.GetHeight() <= 0) {
    dc.SetBackground(wxBrush(wxColour(0xA0, 0xA0, 0xA0)));
    dc.Clear();
    return;
  }
  dc.DrawBitmap(wxBitmap(ToImage(picture)), 0, 0);
}

void CZelvaneView::OnSize(wxSizeEvent& event) {
  event.Skip();
  Redraw();
}

bool CZelvaneView::GetPicture(wxImage& image) const {
  const CRasterSurface& picture = m_device->Picture();
  if (picture.GetWidth() <= 0 || picture.GetHeight() <= 0) return false;
  image = ToImage(picture);
  return true;
}

BOOL CZelvaneView::DrawPage(CDC* dc, const RECT32& rect) {
  m_printing = TRUE;
  const BOOL ok = m_device->DrawPage(dc, rect);
  m_printing = FALSE;
  Redraw();
  return ok;
}

// ---------------------------------------------------------------------------
// Mouse: the cursor follows it in the plane of the screen under it; the
// splitters of the quad view are dragged.

bool CZelvaneView::ScreenAt(const wxPoint& p, int& index) const {
  CGLViewMultiScreenCtrl* screens = m_device->GetScreenCtrl();
  IGLViewScreen* s = screens->ScreenAtPoint(POINT32{p.x, p.y});
  if (s == nullptr) return false;
  index = s->GetIndex();
  return true;
}

void CZelvaneView::OnMouse(wxMouseEvent& event) {
  if (g_bInProgress > 0 || m_busy) return;
  const POINT32 pt{event.GetX(), event.GetY()};
  CGLViewMultiScreenCtrl* screens = m_device->GetScreenCtrl();
  const wxEventType t = event.GetEventType();
  if (t == wxEVT_LEFT_DOWN) {
    SetFocus();
    m_leftButton = TRUE;
    screens->OnLButtonDown(pt, this);
    return;
  }
  if (t == wxEVT_LEFT_UP) {
    m_leftButton = FALSE;
    if (screens->OnLButtonUp(pt, this)) {
      screens->GetSplit(&m_splitX);
      Redraw();
      return;
    }
    int index = 0;
    if (m_cursor && ScreenAt(event.GetPosition(), index)) {
      m_cursor->MoveOnScreen(pt, index, *screens->GetScreen(index)->GetTransform(), true);
      Redraw();
    }
    return;
  }
  if (t == wxEVT_MOTION) {
    if (screens->OnMouseMove(pt, event.LeftIsDown() ? 1 : 0, this)) return;
    int index = 0;
    if (m_cursor && !m_leftButton && ScreenAt(event.GetPosition(), index)) {
      m_cursor->MoveOnScreen(pt, index, *screens->GetScreen(index)->GetTransform(), false);
      DrawCursorOnScreens(true);
      Refresh(false);
    }
    return;
  }
  if (t == wxEVT_LEAVE_WINDOW) {
    if (m_cursor && !m_leftButton) {
      m_cursor->ReturnToAnchor();
      DrawCursorOnScreens(true);
      Refresh(false);
    }
    return;
  }
  event.Skip();
}

void CZelvaneView::OnSetCursorEvent(wxSetCursorEvent& event) {
  if (m_busy) return;
  if (!m_device->GetScreenCtrl()->OnSetCursor(POINT32{event.GetX(), event.GetY()}, this))
    event.SetCursor(wxCursor(wxCURSOR_ARROW));
}

void CZelvaneView::CaptureMouse() {
  if (!HasCapture()) wxWindow::CaptureMouse();
}

void CZelvaneView::ReleaseMouse() {
  if (HasCapture()) wxWindow::ReleaseMouse();
}

void CZelvaneView::SetCursor(int cursorId) {
  const wxStockCursor c = cursorId == GLVIEW_CURSOR_SIZEWE   ? wxCURSOR_SIZEWE
                          : cursorId == GLVIEW_CURSOR_SIZENS ? wxCURSOR_SIZENS
                          : cursorId == GLVIEW_CURSOR_SIZEALL ? wxCURSOR_SIZING
                                                              : wxCURSOR_ARROW;
  wxWindow::SetCursor(wxCursor(c));
}

CDC* CZelvaneView::GetFeedbackDC() { return &m_device->PictureDC(); }

void CZelvaneView::ReleaseFeedbackDC(CDC*) { Refresh(false); }

// ---------------------------------------------------------------------------
// Commands of the view: screen layout, render modes, fit, undo and redo.

void CZelvaneView::SetScreenMode(int mode) {
  m_device->StopDrawing();
  wxGetApp().GetPreference().screenMode = mode;
  m_device->GetScreenCtrl()->SetLayout(mode);
  Redraw();
}

void CZelvaneView::SetRenderMode(int mode) {
  m_device->StopDrawing();
  CGLViewMultiScreenCtrl* screens = m_device->GetScreenCtrl();
  for (int i = 0; i < screens->GetCount(); ++i) {
    IGLViewScreen* s = screens->GetScreen(i);
    if (s == nullptr || !s->IsVisible()) continue;
    m_renderMode[static_cast<size_t>(i)] = mode;
    s->SetRenderMode(mode);
  }
  Redraw();
}

void CZelvaneView::OnCommand(wxCommandEvent& event) {
  const int id = static_cast<int>(CmdId(event.GetId()));
  switch (id) {
    case ID_VIEW_PERSPECTIVE:
    case ID_VIEW_TOP:
    case ID_VIEW_FRONT:
    case ID_VIEW_SIDE:
      SetScreenMode(id - ID_VIEW_PERSPECTIVE);
      break;
    case ID_VIEW_SHARED:
      SetScreenMode(GLVL_QUAD);
      break;
    case ID_VIEW_POINT_CLOUD:
    case ID_VIEW_WIRE_FRAME:
    case ID_VIEW_HIDE_LINES:
    case ID_VIEW_RENDERING:
      SetRenderMode(id - ID_VIEW_POINT_CLOUD);
      break;
    case ID_VIEW_FIT: {
      m_device->StopDrawing();
      POINT32 margin{10, 10};
      m_device->GetScreenCtrl()->ZoomAll(m_device->GetVertexBufferCtrl(), &margin);
      Redraw();
      break;
    }
    case ID_EDIT_UNDO:
      if (m_doc->GetUndoMgr().CanUndo()) m_doc->GetUndoMgr().Undo();
      break;
    case ID_EDIT_REDO:
      if (m_doc->GetUndoMgr().CanRedo()) m_doc->GetUndoMgr().Redo();
      break;
    case ID_VIEW_OBJECT_LIST:
      if (auto* frame = wxGetApp().GetMainFrame()) frame->ShowObjectList(!frame->IsObjectListVisible());
      break;
    case ID_VIEW_SELECTION_CHANGED:
      // The object list changed the selection or visibility.
      m_doc->GetModel()->UpdateBufferMaterials();
      for (IGLViewVertexBuffer** b = m_device->GetVertexBufferCtrl()->Begin(); b != m_device->GetVertexBufferCtrl()->End(); ++b) {
        if (C3DObject* obj = m_doc->GetModel()->GetObjByBuffer(*b)) {
          (*b)->SetSelected(obj->IsSelected());
          (*b)->SetVisible(obj->m_name.shown);
        }
      }
      Redraw();
      break;
    case ID_UNIT_CHANGED:
      if (m_coordBar) m_coordBar->SetUnit(wxGetApp().GetPreference().unit);
      Redraw();
      break;
    default:
      event.Skip();
  }
}

void CZelvaneView::OnUpdateCommand(wxUpdateUIEvent& event) {
  const int id = static_cast<int>(CmdId(event.GetId()));
  CGLViewMultiScreenCtrl* screens = m_device->GetScreenCtrl();
  const int layout = screens->GetLayout();
  switch (id) {
    case ID_VIEW_PERSPECTIVE:
    case ID_VIEW_TOP:
    case ID_VIEW_FRONT:
    case ID_VIEW_SIDE:
      event.Check(layout == id - ID_VIEW_PERSPECTIVE);
      break;
    case ID_VIEW_SHARED:
      event.Check(layout == GLVL_QUAD);
      break;
    case ID_VIEW_POINT_CLOUD:
    case ID_VIEW_WIRE_FRAME:
    case ID_VIEW_HIDE_LINES:
    case ID_VIEW_RENDERING: {
      IGLViewScreen* active = screens->GetActiveScreen();
      event.Check(active != nullptr && active->GetRenderMode() == id - ID_VIEW_POINT_CLOUD);
      break;
    }
    case ID_EDIT_UNDO:
      event.Enable(m_doc->GetUndoMgr().CanUndo());
      break;
    case ID_EDIT_REDO:
      event.Enable(m_doc->GetUndoMgr().CanRedo());
      break;
    case ID_VIEW_OBJECT_LIST:
      event.Check(wxGetApp().GetMainFrame() && wxGetApp().GetMainFrame()->IsObjectListVisible());
      break;
    case ID_VIEW_FIT:
      event.Enable(m_doc->HasObjects());
      break;
    default:
      event.Skip();
  }
}

#include "ZelvaneView.h"

#include <wx/dcclient.h>
#include <wx/image.h>

#include <algorithm>

#include "App.h"
#include "CoordBar.h"
#include "document/CutPlane.h"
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
  Bind(wxEVT_LEFT_DCLICK, &CZelvaneView::OnMouse, this);
  Bind(wxEVT_RIGHT_DOWN, &CZelvaneView::OnMouse, this);
  Bind(wxEVT_LEAVE_WINDOW, &CZelvaneView::OnMouse, this);
  Bind(wxEVT_CONTEXT_MENU, &CZelvaneView::OnContextMenu, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CZelvaneView::OnCaptureLost, this);
  Bind(wxEVT_KEY_DOWN, &CZelvaneView::OnKey, this);
  Bind(wxEVT_KEY_UP, &CZelvaneView::OnKey, this);
  Bind(wxEVT_KILL_FOCUS, &CZelvaneView::OnKillFocus, this);
  Bind(wxEVT_SET_CURSOR, &CZelvaneView::OnSetCursorEvent, this);
  // The tool modes and the cut-plane panels' Move and Rotate.
  Bind(wxEVT_MENU, &CZelvaneView::OnModeCommand, this, ID_MODE_SELECT_OBJECT, ID_MODE_VERTEX_INFO);
  Bind(wxEVT_UPDATE_UI, &CZelvaneView::OnUpdateModeCommand, this, ID_MODE_SELECT_OBJECT, ID_MODE_VERTEX_INFO);
  for (UINT id : {ID_CUT_MOVE, ID_CUT_ROTATE}) {
    Bind(wxEVT_MENU, &CZelvaneView::OnModeCommand, this, WxId(id));
    Bind(wxEVT_UPDATE_UI, &CZelvaneView::OnUpdateModeCommand, this, WxId(id));
  }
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
  // The mode's objects go while the screens they restore are there.
  m_modes.reset();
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
    if (m_modes) m_modes->OnBuffersRebuilt();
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
  if (code == HINT_OVERLAY) {
    Represent();
    return;
  }
  // During a drag frames are drafts, drawn at once.
  if (IsDraftHint(hint) && code >= HINT_MODEL_CHANGED && code <= HINT_REDRAW) {
    DrawDraft();
    return;
  }
  m_draft = FALSE;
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
  if (!m_modes) m_modes = std::make_unique<CViewModeCtrl>(this);
  m_modes->SetMode(VM_ROTATE_EYE);
  if (m_coordBar) m_coordBar->Destroy();
  if (!m_doc->HasObjects()) m_cutPlane.reset();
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
    m_framePending = m_device->Draw(false) != FALSE;
  });
}

void CZelvaneView::DrawDraft() {
  if (!m_drawEnabled || m_printing) return;
  const wxSize size = GetClientSize();
  if (size.GetWidth() <= 0 || size.GetHeight() <= 0) return;
  m_device->StopDrawing();
  m_draft = TRUE;
  m_device->Draw(true);
}

void CZelvaneView::Represent() {
  // As a paint would: once, after the handler that asked for it is done.
  if (m_representPending) return;
  m_representPending = true;
  CallAfter([this] {
    m_representPending = false;
    if (m_printing || !m_drawEnabled) return;
    RepresentNow();
  });
}

void CZelvaneView::RepresentNow() {
  m_device->PresentAgain();
  m_cursorShown = false;
  m_transformerShown = false;
  DrawCursorOnScreens(false);
  DrawTransformerOnScreens(false);
  Refresh(false);
}

void CZelvaneView::GetBackColors(COLORREF& top, COLORREF& bottom) const {
  top = m_doc->GetBackTop();
  bottom = m_doc->GetBackBottom();
}

void CZelvaneView::DrawOverlay(IGLViewDrawEngine2D* engine2D) {
  if (m_printing || !m_drawEnabled || m_doc->GetModel() == nullptr) return;
  C3DObjManager* model = m_doc->GetModel();
  model->TransformOverlayVertices();
  if (m_cutPlane) m_cutPlane->UpdateTransform();
  if (m_modes) m_modes->DrawBands(engine2D);
  CGLViewMultiScreenCtrl* screens = m_device->GetScreenCtrl();
  for (int i = 0; i < screens->GetCount(); ++i) {
    IGLViewScreen* s = screens->GetScreen(i);
    if (s == nullptr || !s->IsVisible() || s->IsEmpty()) continue;
    s->Clip(engine2D, TRUE);
    if (m_modes) m_modes->DrawPatch(engine2D, s);
    if (!LeftButtonHeld()) {
      model->DrawOverlays(engine2D, m_showEdgeLines, m_showDivideLines, FALSE, nullptr, i, *s->GetTransform());
    }
    if (m_modes) m_modes->DrawPicks(engine2D, s);
    if (!LeftButtonHeld() && model->GetContours() != nullptr) {
      CContours* contours = model->GetContours();
      contours->Project(i, *s->GetTransform());
      contours->ComputePixelPoints(i, *s->GetTransform());
      contours->Draw(engine2D, i);
    }
    if (m_modes) m_modes->DrawCutPlane(engine2D, s);
    s->Clip(engine2D, FALSE);
  }
}

void CZelvaneView::OnDrawComplete(BOOL completed, const tagDRAWTHREAD_PARAMS& params) {
  if (!completed) return;
  if (!params.draft) m_framePending = false;
  m_device->Present(params);
  if (params.printing) return;
  // The cursor and the guide line over the new picture, then the window
  // shows it.
  m_cursorShown = false;
  m_transformerShown = false;
  DrawCursorOnScreens(false);
  DrawTransformerOnScreens(false);
  Refresh(false);
}

template <class F>
void CZelvaneView::OnEveryScreen(F draw) {
  CGLViewMultiScreenCtrl* screens = m_device->GetScreenCtrl();
  CDC& dc = m_device->PictureDC();
  for (int i = 0; i < screens->GetCount(); ++i) {
    IGLViewScreen* s = screens->GetScreen(i);
    if (s == nullptr || !s->IsVisible() || s->IsEmpty()) continue;
    RECT32 clip = *s->GetViewportRect();
    clip.right += 1;
    clip.bottom += 1;
    dc.SetClipRect(&clip);
    draw(dc, i, *s->GetTransform());
    dc.SetClipRect(nullptr);
  }
}

void CZelvaneView::DrawCursorOnScreens(bool erasePrevious) {
  if (!m_cursor || m_printing || !m_drawEnabled || LeftButtonHeld()) return;
  const bool erase = erasePrevious && m_cursorShown;
  OnEveryScreen([&](CDC& dc, int i, const C3DTransform& t) { m_cursor->Draw(&dc, i, t, erase); });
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
// Mouse, keys and cursor: the base view's part (splitters, screens) here,
// the rest by the tool modes.

namespace {

UINT MouseFlags(const wxMouseEvent& e) {
  UINT flags = 0;
  if (e.LeftIsDown()) flags |= CViewModeCtrl::kMouseLeft;
  if (e.RightIsDown()) flags |= CViewModeCtrl::kMouseRight;
  if (e.MiddleIsDown()) flags |= CViewModeCtrl::kMouseMiddle;
  if (e.ShiftDown()) flags |= CViewModeCtrl::kMouseShift;
  if (e.ControlDown()) flags |= CViewModeCtrl::kMouseCtrl;
  return flags;
}

// The toolkit's key codes as the classic virtual keys the modes read.
UINT VirtualKey(int code) {
  static constexpr std::pair<int, UINT> kKeys[] = {
      {WXK_SHIFT, CViewModeCtrl::kKeyShift}, {WXK_CONTROL, CViewModeCtrl::kKeyCtrl},
      {WXK_ESCAPE, CViewModeCtrl::kKeyEscape}, {WXK_SPACE, CViewModeCtrl::kKeySpace},
      {WXK_LEFT, CViewModeCtrl::kKeyLeft}, {WXK_UP, CViewModeCtrl::kKeyUp},
      {WXK_RIGHT, CViewModeCtrl::kKeyRight}, {WXK_DOWN, CViewModeCtrl::kKeyDown}};
  for (const auto& [wx, vk] : kKeys)
    if (wx == code) return vk;
  return static_cast<UINT>(code);
}

}  // namespace

void CZelvaneView::OnMouse(wxMouseEvent& event) {
  const POINT32 pt{event.GetX(), event.GetY()};
  const wxEventType t = event.GetEventType();
  if (t == wxEVT_LEAVE_WINDOW) {
    if (m_modes) m_modes->OnMouseLeave();
    return;
  }
  if (!m_modes) {
    event.Skip();
    return;
  }
  if (t == wxEVT_LEFT_DOWN) {
    SetFocus();
    m_modes->OnLButtonDown(MouseFlags(event), pt);
  } else if (t == wxEVT_LEFT_UP) {
    m_modes->OnLButtonUp(MouseFlags(event) & ~CViewModeCtrl::kMouseLeft, pt);
  } else if (t == wxEVT_LEFT_DCLICK) {
    m_modes->OnLButtonDblClk(MouseFlags(event), pt);
  } else if (t == wxEVT_MOTION) {
    m_modes->OnMouseMove(MouseFlags(event), pt);
    // The cursor follows the mode and the screen under the pointer at
    // every move.
    m_modes->OnSetCursor(pt, TRUE);
  } else if (t == wxEVT_RIGHT_DOWN) {
    m_modes->OnRButtonDown(MouseFlags(event), pt);
    event.Skip();  // the context menu follows
  } else {
    event.Skip();
  }
}

void CZelvaneView::OnContextMenu(wxContextMenuEvent& event) {
  if (!m_modes) return;
  wxPoint p = event.GetPosition();
  // From the keyboard: at the pointer.
  p = p == wxDefaultPosition ? ScreenToClient(wxGetMousePosition()) : ScreenToClient(p);
  m_modes->OnContextMenu(POINT32{p.x, p.y});
}

void CZelvaneView::OnCaptureLost(wxMouseCaptureLostEvent&) {
  if (m_modes) m_modes->OnCaptureLost();
}

void CZelvaneView::OnKey(wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  BOOL consumed = FALSE;
  if (event.GetEventType() == wxEVT_KEY_DOWN) {
    const bool repeat = !m_keysDown.insert(code).second;
    if (m_modes) consumed = m_modes->OnKeyDown(VirtualKey(code), repeat);
  } else {
    m_keysDown.erase(code);
    if (m_modes) consumed = m_modes->OnKeyUp(VirtualKey(code));
  }
  if (!consumed) event.Skip();
}

void CZelvaneView::OnKillFocus(wxFocusEvent& event) {
  // Keys let go elsewhere never come up here: they are up for the modes.
  const std::set<int> down = std::move(m_keysDown);
  m_keysDown.clear();
  if (m_modes)
    for (int code : down) m_modes->OnKeyUp(VirtualKey(code));
  event.Skip();
}

void CZelvaneView::OnSetCursorEvent(wxSetCursorEvent& event) {
  if (!m_modes) return;
  m_modes->OnSetCursor(POINT32{event.GetX(), event.GetY()}, TRUE);
  event.SetCursor(GetCursor());
}

void CZelvaneView::OnModeCommand(wxCommandEvent& event) {
  if (m_modes) m_modes->OnModeCommand(CmdId(event.GetId()));
}

void CZelvaneView::OnUpdateModeCommand(wxUpdateUIEvent& event) {
  BOOL enable = FALSE, check = FALSE;
  if (m_modes) m_modes->GetModeCommandState(CmdId(event.GetId()), enable, check);
  event.Enable(enable != FALSE);
  event.Check(check != FALSE);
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

void CZelvaneView::SetModeCursor(UINT cursorId) {
  if (cursorId == CViewModeCtrl::kCursorArrow) {
    wxWindow::SetCursor(wxCursor(wxCURSOR_ARROW));
    return;
  }
  if (cursorId == CViewModeCtrl::kCursorWait) {
    wxWindow::SetCursor(wxCursor(wxCURSOR_WAIT));
    return;
  }
  auto it = m_cursors.find(cursorId);
  if (it == m_cursors.end()) {
    // The mode cursors are images of the resource folder with their hot
    // spot; one that cannot be read shows the arrow.
    wxCursor cursor(wxCURSOR_ARROW);
    wxImage image;
    const EditorRes::CursorRes* res = EditorRes::FindCursor(cursorId);
    if (res != nullptr && image.LoadFile(Wx(EditorRes::CursorPath(cursorId)), wxBITMAP_TYPE_PNG)) {
      image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, res->hotX);
      image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, res->hotY);
      cursor = wxCursor(image);
    }
    it = m_cursors.emplace(cursorId, cursor).first;
  }
  wxWindow::SetCursor(it->second);
}

void CZelvaneView::UpdateCursor() {
  if (!m_modes) return;
  const wxPoint p = ScreenToClient(wxGetMousePosition());
  const wxSize size = GetClientSize();
  m_modes->OnSetCursor(POINT32{p.x, p.y}, p.x >= 0 && p.y >= 0 && p.x < size.GetWidth() && p.y < size.GetHeight());
}

CDC* CZelvaneView::GetFeedbackDC() { return &m_device->PictureDC(); }

void CZelvaneView::ReleaseFeedbackDC(CDC*) { Refresh(false); }

// ---------------------------------------------------------------------------
// What the tool modes ask of the view

IGLViewVertexBufferCtrl* CZelvaneView::GetVertexBufferCtrl() const {
  return m_device ? m_device->GetVertexBufferCtrl() : nullptr;
}

const tagGLVIEW_LIGHT_INFO* CZelvaneView::GetLightInfo() const { return m_device ? &m_device->GetLights() : nullptr; }

void CZelvaneView::StopDrawing() {
  m_device->StopDrawing();
  // A frame stopped before it was shown is drawn again.
  if (m_framePending) {
    m_framePending = false;
    Redraw();
  }
}

void CZelvaneView::MoveSelectedVertices(const TVECTOR& by) {
  StopDrawing();
  IGLViewVertexBufferCtrl* buffers = m_device->GetVertexBufferCtrl();
  CGLViewMultiScreenCtrl* screens = m_device->GetScreenCtrl();
  for (IGLViewVertexBuffer** b = buffers->Begin(); b != buffers->End(); ++b) {
    IGLViewVertexArray* vertices = (*b)->GetVertexArray();
    for (int i = 0; vertices != nullptr && i < vertices->GetCount(); ++i) {
      CGLViewVertex* v = vertices->GetAt(i);
      if (!v->IsSelected()) continue;
      v->MoveBy(by);
      for (int k = 0; k < screens->GetCount() && k < v->GetScreenCount(); ++k) {
        v->ProjectNormalized(*screens->GetScreen(k)->GetTransform(), k);
        v->ProjectPixel(*screens->GetScreen(k)->GetTransform(), k);
      }
    }
  }
}

void CZelvaneView::ZoomAll() {
  StopDrawing();
  POINT32 margin{10, 10};
  m_device->GetScreenCtrl()->ZoomAll(m_device->GetVertexBufferCtrl(), &margin);
}

void CZelvaneView::DrawCursorOverlays() {
  DrawCursorOnScreens(true);
  Refresh(false);
}

void CZelvaneView::DrawTransformerOnScreens(bool erasePrevious) {
  CTransformer* transformer = m_modes ? m_modes->GetTransformer() : nullptr;
  if (transformer == nullptr || m_printing || !m_drawEnabled) return;
  const bool erase = erasePrevious && m_transformerShown;
  OnEveryScreen([&](CDC& dc, int, const C3DTransform& t) { transformer->Draw(&dc, t, erase); });
  m_transformerShown = true;
}

void CZelvaneView::DrawTransformerOverlays() {
  DrawTransformerOnScreens(true);
  Refresh(false);
}

void CZelvaneView::StoreSplit() { m_device->GetScreenCtrl()->GetSplit(&m_splitX); }

void CZelvaneView::BaseLButtonDown(UINT, const POINT32& point) {
  m_device->GetScreenCtrl()->OnLButtonDown(point, this);
}

BOOL CZelvaneView::BaseLButtonUp(UINT, const POINT32& point) {
  CGLViewMultiScreenCtrl* screens = m_device->GetScreenCtrl();
  // A splitter that moves changes the screens a frame reads.
  if (screens->GetDragKind() != CGLViewMultiScreenCtrl::kNone) StopDrawing();
  return screens->OnLButtonUp(point, this);
}

BOOL CZelvaneView::BaseMouseMove(UINT flags, const POINT32& point) {
  return m_device->GetScreenCtrl()->OnMouseMove(point, flags, this);
}

BOOL CZelvaneView::BaseSetCursor(const POINT32& point) {
  return m_device->GetScreenCtrl()->OnSetCursor(point, this);
}

BOOL CZelvaneView::IsKeyDown(UINT key) const {
  switch (key) {
    case CViewModeCtrl::kKeyShift:
      return wxGetKeyState(WXK_SHIFT);
    case CViewModeCtrl::kKeyCtrl:
      return wxGetKeyState(WXK_CONTROL);
    case CViewModeCtrl::kKeySpace:
      return wxGetKeyState(WXK_SPACE);
    default:
      return FALSE;
  }
}

BOOL CZelvaneView::GetPointerPosition(POINT32& out) const {
  const wxPoint p = ScreenToClient(wxGetMousePosition());
  out = POINT32{p.x, p.y};
  return TRUE;
}

BOOL CZelvaneView::IsPointerOverClient() const {
  const wxPoint at = wxGetMousePosition();
  const wxPoint p = ScreenToClient(at);
  const wxSize size = GetClientSize();
  if (p.x < 0 || p.y < 0 || p.x >= size.GetWidth() || p.y >= size.GetHeight()) return FALSE;
  return wxFindWindowAtPoint(at) == this;
}

void CZelvaneView::SendCommand(UINT id) {
  wxCommandEvent e(wxEVT_MENU, WxId(id));
  e.SetEventObject(this);
  GetEventHandler()->ProcessEvent(e);
}

void CZelvaneView::ShowContextMenu(const std::vector<EditorRes::MenuItem>& items, const POINT32& at) {
  wxMenu menu;
  AppendMenuItems(&menu, items);
  PopupMenu(&menu, wxPoint(at.x, at.y));
}

void CZelvaneView::LockStatusText(BOOL lock) {
  if (CMainFrame* frame = wxGetApp().GetMainFrame()) frame->LockStatusText(lock != FALSE);
}

void CZelvaneView::SetStatusText(const std::string& text) {
  // The prompt goes in although the text is locked against the menus'.
  CMainFrame* frame = wxGetApp().GetMainFrame();
  if (frame != nullptr && frame->GetStatusBar() != nullptr && g_bInProgress == 0)
    frame->GetStatusBar()->SetStatusText(Wx(text), 0);
}

void CZelvaneView::FocusMainFrame() {
  if (CMainFrame* frame = wxGetApp().GetMainFrame()) frame->SetFocus();
}

void CZelvaneView::OpenCoordBar() {
  if (m_coordBar) m_coordBar->Destroy();
  const wxPoint at = wxGetMousePosition();
  m_coordBar = new CDispCoordDlgBar(this, at.x, at.y, wxGetApp().GetPreference().unit);
}

void CZelvaneView::CloseCoordBar() {
  if (m_coordBar) m_coordBar->Destroy();
  m_coordBar = nullptr;
}

void CZelvaneView::ShowCoordinate(int field, const TVECTOR& point) {
  if (!m_coordBar) return;
  if (field == COORD_CURRENT) m_coordBar->SetCurrentPoint(point);
  if (field == COORD_FIRST) m_coordBar->SetPoint1(point);
  if (field == COORD_SECOND) m_coordBar->SetPoint2(point);
}

void CZelvaneView::DeleteCutPlane() { m_cutPlane.reset(); }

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

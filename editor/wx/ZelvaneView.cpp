#include "ZelvaneView.h"

#include <wx/image.h>

#include <algorithm>
#include <chrono>

#include "App.h"
#include "CoordBar.h"
#include "document/CutPlane.h"
#include "DocAdapter.h"
#include "MainFrame.h"
#include "ObjListDlg.h"
#include "PrefDialogs.h"
#include "PrintPreview.h"
#include "ProgressUI.h"
#include "Printer.h"
#include "ViewCommands.h"
#include "WxSupport.h"
#include "base/FreeHeap.h"
#include "base/Progress.h"
#include "document/ZelvaneDoc.h"
#include "editor/res/ResourceIds.h"
#include "glview/Screen.h"
#include "glview/wx/GLViewPrintout.h"
#include "mesh/3DObject.h"

namespace {

float AlphaSum(const IGLViewVertexBuffer* b) {
  const tagGLVIEW_MATERIAL* m = b->GetMaterialPtr();
  return m == nullptr ? 0.0f : m->color[3] + m->diffuse[3] + m->specular[3] + m->ambient[3] + m->emission[3];
}

}  // namespace

CZelvaneView::CZelvaneView(wxWindow* parent, CZelvaneDoc* doc) : CGLViewCanvas(parent, nullptr), m_doc(doc) {
  Bind(wxEVT_CONTEXT_MENU, &CZelvaneView::OnContextMenu, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CZelvaneView::OnCaptureLost, this);
  Bind(wxEVT_KILL_FOCUS, &CZelvaneView::OnKillFocus, this);
  Bind(wxEVT_SET_FOCUS, &CZelvaneView::OnSetFocus, this);
  // The tool modes and the cut-plane panels' Move and Rotate.
  Bind(wxEVT_MENU, &CZelvaneView::OnModeCommand, this, ID_MODE_SELECT_OBJECT, ID_MODE_VERTEX_INFO);
  Bind(wxEVT_UPDATE_UI, &CZelvaneView::OnUpdateModeCommand, this, ID_MODE_SELECT_OBJECT, ID_MODE_VERTEX_INFO);
  for (UINT id : {ID_CUT_MOVE, ID_CUT_ROTATE}) {
    Bind(wxEVT_MENU, &CZelvaneView::OnModeCommand, this, WxId(id));
    Bind(wxEVT_UPDATE_UI, &CZelvaneView::OnUpdateModeCommand, this, WxId(id));
  }
  if (m_doc != nullptr) m_doc->AddView(this);
  // The commands of the menus and panels, enabled by the command table.
  m_commands = std::make_unique<CViewCommands>(this);
  // Printing goes to the framework's print and print preview.
  for (UINT id : {ID_FILE_PRINT, ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_PREVIEW})
    Bind(wxEVT_MENU, &CZelvaneView::OnPrint, this, WxId(id));
  // Now that the view is whole, the canvas becomes its window.
  AttachView(this);
}

CZelvaneView::~CZelvaneView() {
  m_commands.reset();
  // The window is usually gone first (its destroy event); otherwise the
  // view lets go of its device here, while it is still whole.
  if (GetView() != nullptr) OnDestroy();
  DetachView();
  if (m_coordBar) m_coordBar->Destroy();
  if (m_doc != nullptr) m_doc->RemoveView(this);
}

int CZelvaneView::OnCreate(IGLViewWindow* window, BOOL openGLReady) {
  const int result = C3DGLView::OnCreate(window, openGLReady);
  m_drawingMethod = wxGetApp().GetPreference().drawingMethod;
  // The print area of the last page setup, else the printer's page.
  const RECT32& area = wxGetApp().GetPreference().printArea;
  if (area.right > area.left && area.bottom > area.top) SetPrintRect(area);
  return result;
}

void CZelvaneView::OnDestroy() {
  StopDrawing();
  // The mode's objects go while the screens they restore are there.
  m_modes.reset();
  MakeCurrent();
  if (IGLViewDevice* device = GetDevice()) {
    if (m_overlayFont != nullptr) device->DeleteFont(m_overlayFont);
    // The objects let go of their display buffers before the device
    // deletes them.
    if (m_doc != nullptr && m_doc->GetModel() != nullptr)
      m_doc->GetModel()->ReleaseVertexBuffers(device->GetVertexBufferCtrl());
  }
  m_overlayFont = nullptr;
  C3DGLView::OnDestroy();
}

CGLViewMultiScreenCtrl* CZelvaneView::GetScreenCtrl() const {
  IGLViewDevice* device = GetDevice();
  return device != nullptr ? dynamic_cast<CGLViewMultiScreenCtrl*>(device->GetScreenCtrl()) : nullptr;
}

IGLViewDevice* CZelvaneView::CreateDevice() { return new CGLViewMultiDevice; }

// ---------------------------------------------------------------------------
// Update hints

void CZelvaneView::OnUpdate(IDocObserver* sender, uint32_t hint, const CObjectArray* objects) {
  OnUpdate(static_cast<void*>(sender), hint, const_cast<CObjectArray*>(objects));
}

void CZelvaneView::OnUpdate(void* sender, uint32_t hint, void* object) {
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
  IGLViewDevice* device = GetDevice();
  IGLViewVertexBufferCtrl* ctrl = device != nullptr ? device->GetVertexBufferCtrl() : nullptr;
  // A change of the model is shown once the display is made anew and its
  // frame drawn, which takes seconds on a large scan: until then the status
  // bar does not say "Ready". (Objects added or removed in draft are the
  // first steps of such a change, whose last hint asks for the frame.)
  const bool objects = code == HINT_OBJ_ADDED || code == HINT_OBJ_REMOVED || code == HINT_OBJ_CHANGED;
  const bool remade = objects || (code <= HINT_RECOMPILE && !IsDraftHint(hint));
  if (remade && device != nullptr && IsShownOnScreen()) HoldBusyText();
  if (code == HINT_OBJ_ADDED || code == HINT_OBJ_REMOVED || code == HINT_OBJ_CHANGED) {
    StopDrawing();
    // Buffers that go release their display lists in the view's context.
    MakeCurrent();
    // The buffers made and compiled show one progress, as the whole
    // display's build does.
    CProgress build;
    CProgress* shown = IsDraftHint(hint) ? nullptr : &build;
    if (ctrl != nullptr) {
      if (code == HINT_OBJ_ADDED) {
        m_doc->CreateMissingVertexBuffers(ctrl, shown);
      } else if (code == HINT_OBJ_REMOVED) {
        m_doc->RemoveOrphanVertexBuffers(ctrl);
      } else {
        static const CObjectArray none;
        const auto* objects = static_cast<const CObjectArray*>(object);
        m_doc->RecreateVertexBuffers(ctrl, objects != nullptr ? *objects : none, shown);
      }
    }
    if (!IsDraftHint(hint)) {
      m_doc->UpdateAllViews(nullptr, HINT_OBJLIST);
      m_doc->UpdateAllViews(nullptr, HINT_RECOMPILE);
    }
    if (code != HINT_OBJ_CHANGED) return;
  }
  if ((code == HINT_INIT_VIEW || code == HINT_MODEL_CHANGED) && ctrl != nullptr) {
    // The base view deletes every buffer and builds them again: no object
    // may keep pointing at the old ones.
    StopDrawing();
    MakeCurrent();
    if (m_doc->GetModel() != nullptr) m_doc->GetModel()->ReleaseVertexBuffers(ctrl);
  }
  if (code <= HINT_RECOMPILE && ctrl != nullptr) OrderForTransparency();
  C3DGLView::OnUpdate(sender, hint, object);
  // A failed update deletes the device, and its fonts with it.
  if (GetDevice() == nullptr) m_overlayFont = nullptr;
  if ((code == HINT_INIT_VIEW || code == HINT_MODEL_CHANGED || code == HINT_RECOMPILE) && !IsDraftHint(hint)) {
    ReturnHeapOfLargerModel();
    wxGetApp().ModelChangeEnded();
  }
}

// The display made anew (or emptied) ends a change of the model. When the
// model is much smaller than it has been since the heap last went back
// (a reduction, an undo of a refinement, a document closed), what the
// larger model and its display freed goes back to the system: the work on
// the smaller one will not need it again. A model that grew or stayed its
// size reuses the free heap as it is, without the system's pages coming
// anew one fault at a time. With nothing left to show, the GL context is
// made anew as well: the driver keeps the storage of the scenes it queued
// for the larger model's frames until its context goes.
void CZelvaneView::ReturnHeapOfLargerModel() {
  IGLViewVertexBufferCtrl* ctrl = GetDevice() != nullptr ? GetDevice()->GetVertexBufferCtrl() : nullptr;
  int64_t size = 0;
  if (ctrl != nullptr) {
    for (IGLViewVertexBuffer** it = ctrl->Begin(); it != ctrl->End(); ++it) {
      if (const IGLViewVertexArray* v = (*it)->GetVertexArray()) size += v->GetCount();
      if (const CGLViewIndexArray* p = (*it)->GetIndexArray()) size += p->GetCount();
    }
  }
  m_displayHigh = std::max(m_displayHigh, size);
  if (size * 4 >= m_displayHigh * 3) return;
  if (size == 0) {
    RenewDrawingContext();
    if (GetDevice() == nullptr) m_overlayFont = nullptr;
  }
  ReturnFreeHeap();
  m_displayHigh = size;
}

BOOL CZelvaneView::ReleaseDisplay(const CObjectArray& objects) {
  IGLViewDevice* device = GetDevice();
  IGLViewVertexBufferCtrl* ctrl = device != nullptr ? device->GetVertexBufferCtrl() : nullptr;
  if (ctrl == nullptr) return FALSE;
  StopDrawing();
  // Buffers that go release their display lists in the view's context.
  MakeCurrent();
  bool released = false;
  for (C3DObject* obj : objects) {
    if (obj->GetRenderBuffer() == nullptr) continue;
    obj->ReleaseRenderBuffer(ctrl);
    released = true;
  }
  if (!released) return FALSE;
  if (m_modes) m_modes->OnBuffersRebuilt();
  // The engine keeps a released list for a buffer of the same geometry;
  // the edit's buffers will differ, so the lists go now.
  if (auto* base = dynamic_cast<CGLViewBaseDevice*>(device); base != nullptr && base->GetDrawEngine() != nullptr)
    base->GetDrawEngine()->Compile(nullptr);
  return TRUE;
}

void CZelvaneView::UpdateAllViews(uint32_t hint) { m_doc->UpdateAllViews(nullptr, hint); }

void CZelvaneView::CreateVertexBuffers(IGLViewVertexBufferCtrl* buffers) {
  m_doc->CreateVertexBuffers(buffers, GetBuildProgress());
  OrderForTransparency();
}

// Opaque buffers are drawn before transparent ones.
void CZelvaneView::OrderForTransparency() {
  IGLViewVertexBufferCtrl* ctrl = GetDevice() != nullptr ? GetDevice()->GetVertexBufferCtrl() : nullptr;
  if (ctrl == nullptr) return;
  IGLViewVertexBuffer** begin = ctrl->Begin();
  IGLViewVertexBuffer** end = ctrl->End();
  if (begin == nullptr || end - begin < 2) return;
  StopDrawing();
  std::stable_sort(begin, end, [](const IGLViewVertexBuffer* a, const IGLViewVertexBuffer* b) {
    return AlphaSum(a) > AlphaSum(b);
  });
}

void CZelvaneView::ResetView() {
  CGLViewMultiScreenCtrl* screens = GetScreenCtrl();
  if (screens == nullptr) return;
  StopDrawing();
  screens->SetSplit(0.5f, 0.5f);
  screens->SetLayout(GLVL_QUAD);
  GetDevice()->ZoomAll(nullptr);
  screens->SetLayout(wxGetApp().GetPreference().screenMode);
  screens->SetSplit(m_split[0], m_split[1]);
  for (int i = 0; i < screens->GetCount() && i < 4; ++i)
    screens->GetScreen(i)->SetRenderMode(m_renderMode[static_cast<size_t>(i)]);
}

void CZelvaneView::OnInitialUpdate() {
  C3DGLView::OnInitialUpdate();
  if (!m_modes) m_modes = std::make_unique<CViewModeCtrl>(this);
  m_modes->SetMode(VM_ROTATE_EYE);
  if (m_coordBar) m_coordBar->Destroy();
  if (!m_doc->HasObjects()) m_cutPlane.reset();
  PrepareCursor();
  m_globalCoordinates = TRUE;
  m_showEdgeLines = FALSE;
  m_showDivideLines = FALSE;
  if (m_overlayFont == nullptr && GetDevice() != nullptr) {
    tagGLVIEW_FONT_REQUEST request;
    request.height = 100;
    request.SetFaceName("System");
    MakeCurrent();
    m_overlayFont = GetDevice()->CreateFont(&request);
  }
}

void CZelvaneView::PrepareCursor() {
  if (GetDevice() == nullptr) return;
  if (!m_cursor) m_cursor = std::make_unique<C3DCursor>();
  TVECTOR min(-500, -500, -500), max(500, 500, 500);
  if (!GetDevice()->GetVertexBufferCtrl()->GetWorldBox(min, max)) {
    min = TVECTOR(-500, -500, -500);
    max = TVECTOR(500, 500, 500);
  }
  m_cursor->Place(min, max);
  m_cursorShown = false;
}

void CZelvaneView::EnableDraw(BOOL enable) {
  C3DGLView::EnableDraw(enable);
  if (!enable) StopDrawing();
}

void CZelvaneView::SetBusy(BOOL busy) {
  m_busy = busy;
  if (busy) {
    wxBeginBusyCursor();
  } else if (wxIsBusy()) {
    wxEndBusyCursor();
  }
}

void CZelvaneView::OnModifiedChanged(BOOL) {
  if (auto* wxdoc = wxGetApp().GetWxDoc()) wxdoc->UpdateAllViews();
}

// ---------------------------------------------------------------------------
// Drawing

void CZelvaneView::Redraw() {
  SetDirty();
  Repaint();
}

void CZelvaneView::GetBackColors(COLORREF& top, COLORREF& bottom) const {
  top = m_doc->GetBackTop();
  bottom = m_doc->GetBackBottom();
}

void CZelvaneView::DrawOverlay(IGLViewDrawEngine2D* engine2D) {
  if (IsPrinting() || !IsDrawEnabled() || m_doc->GetModel() == nullptr) return;
  CGLViewMultiScreenCtrl* screens = GetScreenCtrl();
  if (screens == nullptr) return;
  C3DObjManager* model = m_doc->GetModel();
  model->TransformOverlayVertices();
  if (m_cutPlane) m_cutPlane->UpdateTransform();
  if (m_modes) m_modes->DrawBands(engine2D);
  for (int i = 0; i < screens->GetCount(); ++i) {
    IGLViewScreen* s = screens->GetScreen(i);
    if (s == nullptr || !s->IsVisible() || s->IsEmpty()) continue;
    s->Clip(engine2D, TRUE);
    if (m_modes) m_modes->DrawPatch(engine2D, s);
    if (!LeftButtonHeld()) {
      engine2D->SelectFont(m_overlayFont);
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

void CZelvaneView::OnDraw(CDC* dc) {
  // A frame drawn on this thread, as slowly as the last one was: the status
  // bar says so until it is there.
  IGLViewDevice* device = GetDevice();
  const bool frameHere = dc != nullptr && !dc->IsPrinting() && device != nullptr && IsDirty() && IsDrawEnabled() &&
                         g_bInProgress == 0 && device->GetDrawEngineType() == GLVE_OPENGL;
  if (frameHere && m_slowFrame) HoldBusyText();
  const auto start = std::chrono::steady_clock::now();
  C3DGLView::OnDraw(dc);
  if (frameHere) m_slowFrame = std::chrono::steady_clock::now() - start > std::chrono::milliseconds(250);
}

void CZelvaneView::OnDrawComplete(BOOL completed, const tagDRAWTHREAD_PARAMS& params) {
  C3DGLView::OnDrawComplete(completed, params);
  if (params.printing) return;
  if (completed) ++m_presented;
  ReleaseBusyText();
}

void CZelvaneView::OnDrawFailed(const tagDRAWTHREAD_PARAMS& params) {
  C3DGLView::OnDrawFailed(params);
  if (!params.printing) ReleaseBusyText();
}

namespace {

CProgStatusBar* ProgStatusBar() {
  CMainFrame* frame = wxGetApp().GetMainFrame();
  return frame != nullptr ? frame->GetProgStatusBar() : nullptr;
}

}  // namespace

void CZelvaneView::HoldBusyText() {
  if (CProgStatusBar* bar = ProgStatusBar()) bar->HoldBusyText(WxString(IDS_PLEASE_WAIT));
}

void CZelvaneView::ReleaseBusyText() {
  if (CProgStatusBar* bar = ProgStatusBar()) bar->ReleaseBusyText();
}

BOOL CZelvaneView::DrawOverPicture(CDC* dc) {
  // Every frame presented in the window is a fresh picture.
  m_cursorShown = false;
  m_transformerShown = false;
  if (dc == nullptr || IsPrinting() || !IsDrawEnabled()) return FALSE;
  DrawCursorOnScreens(dc, false);
  DrawTransformerOnScreens(dc, false);
  return m_cursorShown || m_transformerShown ? TRUE : FALSE;
}

void CZelvaneView::DrawOnScreens(CDC* dc, const std::function<void(int, IGLViewScreen*)>& draw) {
  CGLViewMultiScreenCtrl* screens = GetScreenCtrl();
  for (int i = 0; screens != nullptr && i < screens->GetCount(); ++i) {
    IGLViewScreen* s = screens->GetScreen(i);
    if (s == nullptr || !s->IsVisible() || s->IsEmpty()) continue;
    RECT32 clip = *s->GetViewportRect();
    clip.right += 1;
    clip.bottom += 1;
    dc->SetClipRect(&clip);
    draw(i, s);
    dc->SetClipRect(nullptr);
  }
}

void CZelvaneView::DrawCursorOnScreens(CDC* dc, bool erasePrevious) {
  if (!m_cursor || LeftButtonHeld()) return;
  const bool erase = erasePrevious && m_cursorShown;
  DrawOnScreens(dc, [&](int i, IGLViewScreen* s) { m_cursor->Draw(dc, i, *s->GetTransform(), erase); });
  m_cursorShown = true;
  if (auto* frame = wxGetApp().GetMainFrame()) m_doc->UpdateShapeInfo(m_cursor->GetPosition(), frame);
}

void CZelvaneView::DrawTransformerOnScreens(CDC* dc, bool erasePrevious) {
  CTransformer* transformer = m_modes ? m_modes->GetTransformer() : nullptr;
  if (transformer == nullptr) return;
  const bool erase = erasePrevious && m_transformerShown;
  DrawOnScreens(dc, [&](int, IGLViewScreen* s) { transformer->Draw(dc, *s->GetTransform(), erase); });
  m_transformerShown = true;
}

void CZelvaneView::DrawFeedback(const std::function<void(CDC*)>& draw) {
  if (IsPrinting() || !IsDrawEnabled() || GetDevice() == nullptr) return;
  CDC* dc = GetFeedbackDC();
  if (dc == nullptr) return;
  draw(dc);
  ReleaseFeedbackDC(dc);
}

bool CZelvaneView::GetPicture(wxImage& image) const {
  const CRasterSurface& picture = C3DGLView::GetPicture();
  if (picture.IsEmpty()) return false;
  image = GLViewPictureImage(picture);
  return true;
}

// ---------------------------------------------------------------------------
// Mouse, keys and cursor: the tool modes take them; the base view's part
// (splitters, screen activation, the leave timer) through the Base hooks.

BOOL CZelvaneView::OnSetCursor(const POINT32& point) {
  // The busy cursor stays while the document works.
  if (m_busy) return FALSE;
  if (!m_modes) return C3DGLView::OnSetCursor(point);
  m_modes->OnSetCursor(point, TRUE);
  return TRUE;
}

void CZelvaneView::OnLButtonDown(UINT flags, const POINT32& point) {
  if (m_modes) m_modes->OnLButtonDown(flags, point);
}

void CZelvaneView::OnLButtonUp(UINT flags, const POINT32& point) {
  if (m_modes) m_modes->OnLButtonUp(flags & ~CViewModeCtrl::kMouseLeft, point);
}

void CZelvaneView::OnLButtonDblClk(UINT flags, const POINT32& point) {
  if (m_modes) m_modes->OnLButtonDblClk(flags, point);
}

void CZelvaneView::OnRButtonDown(UINT flags, const POINT32& point) {
  // The context menu follows as the toolkit's own event.
  if (m_modes) m_modes->OnRButtonDown(flags, point);
}

void CZelvaneView::OnMouseMove(UINT flags, const POINT32& point) {
  if (!m_modes) {
    C3DGLView::OnMouseMove(flags, point);
    return;
  }
  m_modes->OnMouseMove(flags, point);
  // The cursor follows the mode and the screen under the pointer at every
  // move.
  m_modes->OnSetCursor(point, TRUE);
}

void CZelvaneView::OnMouseLeave() {
  C3DGLView::OnMouseLeave();
  if (m_modes) m_modes->OnMouseLeave();
}

void CZelvaneView::OnKeyDown(UINT key, UINT, UINT) {
  const bool repeat = !m_keysDown.insert(key).second;
  if (m_modes) m_modes->OnKeyDown(key, repeat ? TRUE : FALSE);
}

void CZelvaneView::OnKeyUp(UINT key, UINT, UINT) {
  // Escape acts when it is let go; one pressed elsewhere (to close a menu
  // or a dialog) and let go here takes back no align or patch point.
  const bool pressedHere = m_keysDown.erase(key) > 0;
  if (m_modes && (pressedHere || key != CViewModeCtrl::kKeyEscape)) m_modes->OnKeyUp(key);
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

void CZelvaneView::OnKillFocus(wxFocusEvent& event) {
  // Keys let go elsewhere never come up here: they are up for the modes.
  const std::set<UINT> down = std::move(m_keysDown);
  m_keysDown.clear();
  if (m_modes)
    for (UINT key : down) m_modes->OnKeyUp(key);
  event.Skip();
}

void CZelvaneView::OnSetFocus(wxFocusEvent& event) {
  // Back from a menu or a dialog, which had the keys and the pointer: the
  // modes follow the held keys as they are now (one let go elsewhere is
  // up, one pressed elsewhere down) and the screen now under the pointer.
  if (m_modes) {
    for (UINT key : {CViewModeCtrl::kKeyShift, CViewModeCtrl::kKeyCtrl, CViewModeCtrl::kKeySpace}) {
      const bool down = IsKeyDown(key) != FALSE;
      if (down && m_keysDown.insert(key).second)
        m_modes->OnKeyDown(key, FALSE);
      else if (!down && m_keysDown.erase(key) > 0)
        m_modes->OnKeyUp(key);
    }
    // (The window that had the keys may still be going over the view.)
    const wxPoint p = ScreenToClient(wxGetMousePosition());
    m_modes->OnSetFocus(POINT32{p.x, p.y}, wxRect(GetClientSize()).Contains(p));
  }
  event.Skip();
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

// ---------------------------------------------------------------------------
// What the tool modes ask of the view

IGLViewVertexBufferCtrl* CZelvaneView::GetVertexBufferCtrl() const {
  return GetDevice() != nullptr ? GetDevice()->GetVertexBufferCtrl() : nullptr;
}

const tagGLVIEW_LIGHT_INFO* CZelvaneView::GetLightInfo() const {
  return GetDevice() != nullptr ? GetDevice()->GetLightInfo() : nullptr;
}

void CZelvaneView::StopDrawing() {
  const BOOL drawing = IsDrawing() && !IsPrinting();
  GetDrawThread().Stop();
  // A frame stopped before it was shown never completes: it is drawn
  // again at the next paint.
  if (drawing) Redraw();
}

void CZelvaneView::MoveSelectedVertices(const TVECTOR& by) {
  IGLViewVertexBufferCtrl* buffers = GetVertexBufferCtrl();
  CGLViewMultiScreenCtrl* screens = GetScreenCtrl();
  if (buffers == nullptr || screens == nullptr) return;
  StopDrawing();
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
  CGLViewMultiScreenCtrl* screens = GetScreenCtrl();
  if (screens == nullptr) return;
  StopDrawing();
  POINT32 margin{10, 10};
  screens->ZoomAll(GetVertexBufferCtrl(), &margin);
}

void CZelvaneView::DrawCursorOverlays() {
  DrawFeedback([this](CDC* dc) { DrawCursorOnScreens(dc, true); });
}

void CZelvaneView::DrawTransformerOverlays() {
  DrawFeedback([this](CDC* dc) { DrawTransformerOnScreens(dc, true); });
}

void CZelvaneView::StoreSplit() {
  if (CGLViewMultiScreenCtrl* screens = GetScreenCtrl()) screens->GetSplit(m_split);
}

void CZelvaneView::BaseLButtonDown(UINT flags, const POINT32& point) { C3DGLView::OnLButtonDown(flags, point); }

BOOL CZelvaneView::BaseLButtonUp(UINT, const POINT32& point) {
  CGLViewMultiScreenCtrl* screens = GetScreenCtrl();
  if (screens == nullptr) return FALSE;
  // A splitter that moves changes the screens a frame reads.
  if (screens->GetDragKind() != CGLViewMultiScreenCtrl::kNone) StopDrawing();
  const BOOL handled = screens->OnLButtonUp(point, this);
  if (handled) Redraw();
  return handled;
}

BOOL CZelvaneView::BaseMouseMove(UINT flags, const POINT32& point) {
  C3DGLView::OnMouseMove(flags, point);
  return IsMouseHandled();
}

BOOL CZelvaneView::BaseSetCursor(const POINT32& point) { return C3DGLView::OnSetCursor(point); }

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
  if (frame != nullptr && frame->GetProgStatusBar() != nullptr && g_bInProgress == 0)
    frame->GetProgStatusBar()->ShowText(Wx(text));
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
// Commands of the view: screen layout, render modes, fit, options, undo
// and redo.

void CZelvaneView::SetScreenMode(int mode) {
  CGLViewMultiScreenCtrl* screens = GetScreenCtrl();
  if (screens == nullptr) return;
  StopDrawing();
  wxGetApp().GetPreference().screenMode = mode;
  screens->SetLayout(mode);
  Redraw();
}

void CZelvaneView::StoreRenderModes() {
  CGLViewMultiScreenCtrl* screens = GetScreenCtrl();
  if (screens == nullptr) return;
  for (int i = 0; i < screens->GetCount() && i < 4; ++i)
    if (IGLViewScreen* s = screens->GetScreen(i)) m_renderMode[static_cast<size_t>(i)] = s->GetRenderMode();
}

void CZelvaneView::RefreshSelection() {
  // The selection and visibility are read by a frame.
  IGLViewVertexBufferCtrl* ctrl = GetVertexBufferCtrl();
  if (ctrl == nullptr) return;
  StopDrawing();
  m_doc->GetModel()->UpdateBufferMaterials();
  for (IGLViewVertexBuffer** b = ctrl->Begin(); b != ctrl->End(); ++b) {
    if (C3DObject* obj = m_doc->GetModel()->GetObjByBuffer(*b)) {
      (*b)->SetSelected(obj->IsSelected());
      (*b)->SetVisible(obj->m_name.shown);
    }
  }
  OrderForTransparency();
  if (auto* frame = wxGetApp().GetMainFrame(); frame && m_cursor) m_doc->UpdateShapeInfo(m_cursor->GetPosition(), frame);
  Redraw();
}

void CZelvaneView::SetCutPlane(std::unique_ptr<CObjCutPlane> plane) {
  StopDrawing();
  m_cutPlane = std::move(plane);
}

BOOL CZelvaneView::IsCutPanelOpen() const { return m_commands && m_commands->GetCutPanel() != nullptr; }

void CZelvaneView::CloseCutPanel() {
  if (m_commands) m_commands->CloseCutPanel();
}

void CZelvaneView::OnPrint(wxCommandEvent& event) {
  wxWindow* parent = wxGetTopLevelParent(this);
  if (CmdId(event.GetId()) == ID_FILE_PRINT_PREVIEW) {
    ShowPrintPreview(this, parent);
    return;
  }
  wxPrintDialogData data(CAppPrinter::Get().GetPrintData());
  wxPrinter printer(&data);
  CGLViewPrintout printout(this, WxString(AFX_IDS_APP_TITLE));
  if (printer.Print(parent, &printout, CmdId(event.GetId()) == ID_FILE_PRINT))
    CAppPrinter::Get().GetPrintData() = printer.GetPrintDialogData().GetPrintData();
}

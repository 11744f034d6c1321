#include "ZelvaneView.h"

#include <wx/image.h>

#include <algorithm>

#include "App.h"
#include "CoordBar.h"
#include "DocAdapter.h"
#include "MainFrame.h"
#include "ObjListDlg.h"
#include "PrefDialogs.h"
#include "WxSupport.h"
#include "base/Progress.h"
#include "document/ZelvaneDoc.h"
#include "editor/res/ResourceIds.h"
#include "glview/Screen.h"
#include "mesh/3DObject.h"

namespace {

float AlphaSum(const IGLViewVertexBuffer* b) {
  const tagGLVIEW_MATERIAL* m = b->GetMaterialPtr();
  return m == nullptr ? 0.0f : m->color[3] + m->diffuse[3] + m->specular[3] + m->ambient[3] + m->emission[3];
}

}  // namespace

CZelvaneView::CZelvaneView(wxWindow* parent, CZelvaneDoc* doc) : CGLViewCanvas(parent, nullptr), m_doc(doc) {
  for (UINT id : {ID_VIEW_PERSPECTIVE, ID_VIEW_TOP, ID_VIEW_FRONT, ID_VIEW_SIDE, ID_VIEW_SHARED, ID_VIEW_POINT_CLOUD,
                  ID_VIEW_WIRE_FRAME, ID_VIEW_HIDE_LINES, ID_VIEW_RENDERING, ID_VIEW_FIT, ID_VIEW_OPTIONS, ID_EDIT_UNDO,
                  ID_EDIT_REDO, ID_VIEW_OBJECT_LIST, ID_VIEW_SELECTION_CHANGED, ID_UNIT_CHANGED}) {
    Bind(wxEVT_MENU, &CZelvaneView::OnCommand, this, WxId(id));
    Bind(wxEVT_UPDATE_UI, &CZelvaneView::OnUpdateCommand, this, WxId(id));
  }
  if (m_doc != nullptr) m_doc->AddView(this);
  // Now that the view is whole, the canvas becomes its window.
  AttachView(this);
}

CZelvaneView::~CZelvaneView() {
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
  return result;
}

void CZelvaneView::OnDestroy() {
  StopDrawing();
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
    m_transformer.reset();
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
  if (code == HINT_OBJ_ADDED || code == HINT_OBJ_REMOVED || code == HINT_OBJ_CHANGED) {
    StopDrawing();
    // Buffers that go release their display lists in the view's context.
    MakeCurrent();
    if (ctrl != nullptr) {
      if (code == HINT_OBJ_ADDED) {
        m_doc->CreateMissingVertexBuffers(ctrl);
      } else if (code == HINT_OBJ_REMOVED) {
        m_doc->RemoveOrphanVertexBuffers(ctrl);
      } else {
        static const CObjectArray none;
        const auto* objects = static_cast<const CObjectArray*>(object);
        m_doc->RecreateVertexBuffers(ctrl, objects != nullptr ? *objects : none);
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
}

void CZelvaneView::UpdateAllViews(uint32_t hint) { m_doc->UpdateAllViews(nullptr, hint); }

void CZelvaneView::CreateVertexBuffers(IGLViewVertexBufferCtrl* buffers) {
  m_doc->CreateVertexBuffers(buffers);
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
  if (m_coordBar) m_coordBar->Destroy();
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

void CZelvaneView::SetDrawingMethod(int method) { m_drawingMethod = method; }

void CZelvaneView::Redraw() {
  SetDirty();
  if (GetWindow() != nullptr) GetWindow()->Invalidate();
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
  for (int i = 0; i < screens->GetCount(); ++i) {
    IGLViewScreen* s = screens->GetScreen(i);
    if (s == nullptr || !s->IsVisible()) continue;
    s->Clip(engine2D, TRUE);
    if (!m_leftButton) {
      engine2D->SelectFont(m_overlayFont);
      model->DrawOverlays(engine2D, m_showEdgeLines, m_showDivideLines, FALSE, nullptr, i, *s->GetTransform());
    }
    s->Clip(engine2D, FALSE);
  }
}

void CZelvaneView::OnDrawComplete(BOOL completed, const tagDRAWTHREAD_PARAMS& params) {
  C3DGLView::OnDrawComplete(completed, params);
  if (completed && !params.printing) ++m_presented;
}

BOOL CZelvaneView::DrawOverPicture(CDC* dc) {
  // Every frame presented in the window is a fresh picture.
  m_cursorShown = false;
  if (dc == nullptr || IsPrinting() || !IsDrawEnabled()) return FALSE;
  BOOL drew = FALSE;
  if (m_cursor && !m_leftButton) {
    DrawCursorOnScreens(dc, false);
    drew = TRUE;
  }
  if (m_transformer) {
    DrawOnScreens(dc, [&](int, IGLViewScreen* s) { m_transformer->Draw(dc, *s->GetTransform(), false); });
    drew = TRUE;
  }
  return drew;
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
  if (!m_cursor) return;
  const bool erase = erasePrevious && m_cursorShown;
  DrawOnScreens(dc, [&](int i, IGLViewScreen* s) { m_cursor->Draw(dc, i, *s->GetTransform(), erase); });
  m_cursorShown = true;
  if (auto* frame = wxGetApp().GetMainFrame()) m_doc->UpdateShapeInfo(m_cursor->GetPosition(), frame);
}

void CZelvaneView::DrawCursorFeedback() {
  if (IsPrinting() || !IsDrawEnabled() || GetDevice() == nullptr) return;
  CDC* dc = GetFeedbackDC();
  if (dc == nullptr) return;
  DrawCursorOnScreens(dc, true);
  ReleaseFeedbackDC(dc);
}

bool CZelvaneView::GetPicture(wxImage& image) const {
  const CRasterSurface& picture = C3DGLView::GetPicture();
  if (picture.IsEmpty()) return false;
  image = GLViewPictureImage(picture);
  return true;
}

// ---------------------------------------------------------------------------
// Mouse: the cursor follows it in the plane of the screen under it; the
// splitters of the quad view are dragged.

bool CZelvaneView::IgnoresMouse() const { return g_bInProgress > 0 || m_busy; }

BOOL CZelvaneView::OnSetCursor(const POINT32& point) {
  // The busy cursor stays while the document works.
  if (m_busy) return FALSE;
  return C3DGLView::OnSetCursor(point);
}

void CZelvaneView::OnLButtonDown(UINT flags, const POINT32& point) {
  if (IgnoresMouse()) return;
  m_leftButton = TRUE;
  C3DGLView::OnLButtonDown(flags, point);
}

void CZelvaneView::OnLButtonUp(UINT flags, const POINT32& point) {
  if (IgnoresMouse()) return;
  m_leftButton = FALSE;
  CGLViewMultiScreenCtrl* screens = GetScreenCtrl();
  if (screens == nullptr) return;
  const bool splitter = screens->GetDragKind() != CGLViewMultiScreenCtrl::kNone;
  C3DGLView::OnLButtonUp(flags, point);
  if (splitter) {
    screens->GetSplit(m_split);
    return;
  }
  IGLViewScreen* s = screens->ScreenAtPoint(point);
  if (m_cursor && s != nullptr && !s->IsEmpty()) {
    m_cursor->MoveOnScreen(point, s->GetIndex(), *s->GetTransform(), true);
    Redraw();
  }
}

void CZelvaneView::OnMouseMove(UINT flags, const POINT32& point) {
  if (IgnoresMouse()) return;
  C3DGLView::OnMouseMove(flags, point);
  CGLViewMultiScreenCtrl* screens = GetScreenCtrl();
  if (!IsMouseHandled() || m_leftButton || !m_cursor || screens == nullptr) return;
  IGLViewScreen* s = screens->ScreenAtPoint(point);
  if (s == nullptr || s->IsEmpty()) return;
  m_cursor->MoveOnScreen(point, s->GetIndex(), *s->GetTransform(), false);
  DrawCursorFeedback();
}

void CZelvaneView::OnMouseLeave() {
  C3DGLView::OnMouseLeave();
  if (!m_cursor || m_leftButton) return;
  m_cursor->ReturnToAnchor();
  DrawCursorFeedback();
}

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

void CZelvaneView::SetRenderMode(int mode) {
  CGLViewMultiScreenCtrl* screens = GetScreenCtrl();
  if (screens == nullptr) return;
  StopDrawing();
  for (int i = 0; i < screens->GetCount() && i < 4; ++i) {
    IGLViewScreen* s = screens->GetScreen(i);
    if (s == nullptr || !s->IsVisible()) continue;
    m_renderMode[static_cast<size_t>(i)] = mode;
    s->SetRenderMode(mode);
  }
  Redraw();
}

void CZelvaneView::ViewOptions() {
  tagPREFERENCE& prefs = wxGetApp().GetPreference();
  CViewOptionDlg dialog(wxGetApp().GetMainFrame());
  dialog.drawingMethod = m_drawingMethod;
  dialog.openGLAvailable = IsOpenGLReady();
  dialog.direct3DAvailable = FALSE;
  dialog.foreColor = m_doc->GetForeColor();
  dialog.faceColor = m_doc->GetFaceColor();
  dialog.backColor = m_doc->GetBackTop();
  dialog.backColor1 = m_doc->GetBackBottom();
  dialog.SetCustomColors(prefs.customColors);
  if (dialog.ShowModal() != wxID_OK) return;
  const bool engineChanged = dialog.drawingMethod != m_drawingMethod;
  SetDrawingMethod(dialog.drawingMethod);
  prefs.drawingMethod = dialog.drawingMethod;
  // The colours change materials that a frame reads.
  StopDrawing();
  m_doc->SetForeColor(dialog.foreColor);
  m_doc->SetFaceColor(dialog.faceColor);
  m_doc->SetBackColors(dialog.backColor, dialog.backColor1);
  dialog.GetCustomColors(prefs.customColors);
  m_doc->UpdateAllViews(nullptr, engineChanged ? HINT_ENGINE_CHANGED : HINT_REDRAW);
}

void CZelvaneView::OnCommand(wxCommandEvent& event) {
  const int id = static_cast<int>(CmdId(event.GetId()));
  switch (id) {
    case ID_VIEW_PERSPECTIVE:
    case ID_VIEW_TOP:
    case ID_VIEW_FRONT:
    case ID_VIEW_SIDE:
      SetScreenMode(id - static_cast<int>(ID_VIEW_PERSPECTIVE));
      break;
    case ID_VIEW_SHARED:
      SetScreenMode(GLVL_QUAD);
      break;
    case ID_VIEW_POINT_CLOUD:
    case ID_VIEW_WIRE_FRAME:
    case ID_VIEW_HIDE_LINES:
    case ID_VIEW_RENDERING:
      SetRenderMode(id - static_cast<int>(ID_VIEW_POINT_CLOUD));
      break;
    case ID_VIEW_FIT:
      if (GetDevice() != nullptr) {
        GetDevice()->ZoomAll(nullptr);
        Redraw();
      }
      break;
    case ID_VIEW_OPTIONS:
      ViewOptions();
      break;
    case ID_EDIT_UNDO:
      if (m_doc->GetUndoMgr().CanUndo()) m_doc->GetUndoMgr().Undo();
      break;
    case ID_EDIT_REDO:
      if (m_doc->GetUndoMgr().CanRedo()) m_doc->GetUndoMgr().Redo();
      break;
    case ID_VIEW_OBJECT_LIST:
      if (auto* frame = wxGetApp().GetMainFrame()) frame->ShowObjectList(!frame->IsObjectListVisible());
      break;
    case ID_VIEW_SELECTION_CHANGED: {
      // The object list changed the selection or visibility, which a frame
      // reads.
      IGLViewVertexBufferCtrl* ctrl = GetDevice() != nullptr ? GetDevice()->GetVertexBufferCtrl() : nullptr;
      if (ctrl == nullptr) break;
      StopDrawing();
      m_doc->GetModel()->UpdateBufferMaterials();
      for (IGLViewVertexBuffer** b = ctrl->Begin(); b != ctrl->End(); ++b) {
        if (C3DObject* obj = m_doc->GetModel()->GetObjByBuffer(*b)) {
          (*b)->SetSelected(obj->IsSelected());
          (*b)->SetVisible(obj->m_name.shown);
        }
      }
      Redraw();
      break;
    }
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
  CGLViewMultiScreenCtrl* screens = GetScreenCtrl();
  const int layout = screens != nullptr ? screens->GetLayout() : GLVL_QUAD;
  switch (id) {
    case ID_VIEW_PERSPECTIVE:
    case ID_VIEW_TOP:
    case ID_VIEW_FRONT:
    case ID_VIEW_SIDE:
      event.Check(layout == id - static_cast<int>(ID_VIEW_PERSPECTIVE));
      break;
    case ID_VIEW_SHARED:
      event.Check(layout == GLVL_QUAD);
      break;
    case ID_VIEW_POINT_CLOUD:
    case ID_VIEW_WIRE_FRAME:
    case ID_VIEW_HIDE_LINES:
    case ID_VIEW_RENDERING: {
      IGLViewScreen* active = screens != nullptr ? screens->GetActiveScreen() : nullptr;
      event.Check(active != nullptr && active->GetRenderMode() == id - static_cast<int>(ID_VIEW_POINT_CLOUD));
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

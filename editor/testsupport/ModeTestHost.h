#pragma once
// Tests and benchmarks only: a view without a window for the tool-mode
// controller. It keeps the document's display buffers in the quad view of
// an off-screen software engine, answers the update hints the way the
// editor view does (frames drawn at once, drafts during a drag), records
// what the controller asks of the window, and plays mouse and key input
// into the controller's handlers as a user makes it.
//
// Every input it plays is checked for the drawing thread: nothing a frame
// reads (cameras, screens, buffer matrices, materials and flags, display
// vertices) may change between the start of a full frame and the next
// stop of the thread.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "document/CutPlane.h"
#include "document/EditOperations.h"
#include "document/ZelvaneDoc.h"
#include "editor/core/Overlays.h"
#include "editor/core/SetPatch.h"
#include "editor/core/ViewModeCtrl.h"
#include "glview/soft/OffscreenView.h"
#include "mesh/3DObject.h"

class CModeTestHost : public IViewModeHost, public IDocObserver {
 public:
  explicit CModeTestHost(CZelvaneDoc* doc, int width = 800, int height = 600)
      : m_doc(doc), m_width(width), m_height(height), m_off(true), m_modes(this) {
    m_doc->AddView(this);
  }
  ~CModeTestHost() override {
    m_off.Thread().Stop();
    if (m_doc->GetModel() != nullptr) m_doc->GetModel()->ReleaseVertexBuffers(&m_off.Buffers());
    m_doc->RemoveView(this);
  }
  CModeTestHost(const CModeTestHost&) = delete;
  CModeTestHost& operator=(const CModeTestHost&) = delete;

  // The view's first update: buffers, screens fitted, the 3D cursor on the
  // scene, mode 11.
  void InitialUpdate() {
    m_doc->UpdateAllViews(nullptr, HINT_INIT_VIEW);
    TVECTOR min(-500, -500, -500), max(500, 500, 500);
    if (!m_off.Buffers().GetWorldBox(min, max)) min = TVECTOR(-500, -500, -500), max = TVECTOR(500, 500, 500);
    m_cursor.Place(min, max);
    m_modes.SetMode(VM_ROTATE_EYE);
    Clear();
  }

  CViewModeCtrl& Modes() { return m_modes; }
  CGLViewOffscreen& Offscreen() { return m_off; }
  CGLViewMultiScreenCtrl& Quad() { return static_cast<CGLViewMultiScreenCtrl&>(m_off.Screens()); }
  IGLViewScreen* Screen(int i) { return m_off.Screens().GetScreen(i); }

  // ---- Input as the user makes it ----
  UINT Flags(bool left) const {
    UINT f = left ? CViewModeCtrl::kMouseLeft : 0;
    if (m_keys.count(CViewModeCtrl::kKeyShift)) f |= CViewModeCtrl::kMouseShift;
    if (m_keys.count(CViewModeCtrl::kKeyCtrl)) f |= CViewModeCtrl::kMouseCtrl;
    if (m_middle) f |= CViewModeCtrl::kMouseMiddle;
    return f;
  }
  void Move(const POINT32& p) {
    m_pointer = p;
    Checked("move", [&] { m_modes.OnMouseMove(Flags(m_button), p); });
  }
  void Press(const POINT32& p) {
    m_pointer = p;
    m_button = true;
    Checked("press", [&] { m_modes.OnLButtonDown(Flags(true), p); });
  }
  void Release(const POINT32& p) {
    m_pointer = p;
    m_button = false;
    Checked("release", [&] { m_modes.OnLButtonUp(Flags(false), p); });
  }
  void DoubleClick(const POINT32& p) {
    m_pointer = p;
    Checked("double click", [&] { m_modes.OnLButtonDblClk(Flags(false), p); });
    Release(p);
  }
  void Click(const POINT32& p) {
    Move(p);
    Press(p);
    Release(p);
  }
  // Pointer to `from`, button down, `steps` moves on the line to `to`,
  // button up there.
  void Drag(const POINT32& from, const POINT32& to, int steps = 8) {
    Move(from);
    Press(from);
    DragMoves(from, to, steps);
    Release(to);
  }
  void DragMoves(const POINT32& from, const POINT32& to, int steps) {
    for (int i = 1; i <= steps; ++i)
      Move(POINT32{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
  }
  void KeyDown(UINT key) {
    const bool repeat = m_keys.count(key) != 0;
    m_keys.insert(key);
    Checked("key down", [&] { m_modes.OnKeyDown(key, repeat); });
  }
  void KeyUp(UINT key) {
    m_keys.erase(key);
    Checked("key up", [&] { m_modes.OnKeyUp(key); });
  }
  void LoseCapture() {
    m_capture = false;
    Checked("capture lost", [&] { m_modes.OnCaptureLost(); });
  }
  void SetMiddle(bool on) { m_middle = on; }
  void SetCheckStops(bool on) { m_checkStops = on; }

  // ---- Scene helpers ----
  POINT32 PixelOf(const TVECTOR& world, int screen) {
    const C3DTransform& t = *Screen(screen)->GetTransform();
    TVECTOR n;
    POINT32 p;
    t.WorldToNormalized(world, n);
    t.NormalizedToPixel(n, p);
    return p;
  }
  POINT32 Centre(int screen) {
    const RECT32& r = *Screen(screen)->GetViewportRect();
    return POINT32{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  // ---- What was asked of the window ----
  void Clear() {
    m_hints.clear();
    m_commands.clear();
    m_statusTexts.clear();
    m_stops = 0;
  }
  std::vector<uint32_t> m_hints;
  std::vector<UINT> m_commands;
  std::vector<std::string> m_statusTexts;
  bool m_statusLocked = false;
  UINT m_cursorId = 0;
  bool m_capture = false;
  int m_stops = 0;
  int m_cursorDraws = 0;
  int m_transformerDraws = 0;
  bool m_drawOn = true;
  bool m_busy = false;
  bool m_coordBarOpen = false;
  std::optional<TVECTOR> m_coords[3];
  std::vector<EditorRes::MenuItem> m_menu;
  bool m_menuShown = false;
  std::vector<tagPATCH> m_exported;  // the records the IGES export saw
  std::unique_ptr<CObjCutPlane> m_cutPlane;
  bool m_cutPanel = false;
  BOOL m_global = TRUE;
  POINT32 m_pointer{-1, -1};
  C3DCursor m_cursor;

  // ---- IDocObserver ----
  void OnUpdate(IDocObserver*, uint32_t hint, const CObjectArray* objects) override {
    m_hints.push_back(hint);
    const uint32_t code = HintCode(hint);
    C3DObjManager* model = m_doc->GetModel();
    IGLViewVertexBufferCtrl& buffers = m_off.Buffers();
    if (code <= HINT_MODEL_CHANGED || code >= HINT_OBJ_ADDED) m_modes.OnBuffersRebuilt();
    switch (code) {
      case HINT_INIT_VIEW:
      case HINT_MODEL_CHANGED:
        StopDrawing();
        model->ReleaseVertexBuffers(&buffers);
        buffers.RemoveBuffer(nullptr);
        m_doc->CreateVertexBuffers(&buffers);
        if (code == HINT_INIT_VIEW) m_off.Resize(m_width, m_height);
        Render(false);
        break;
      case HINT_OBJ_ADDED:
      case HINT_OBJ_REMOVED:
      case HINT_OBJ_CHANGED:
        StopDrawing();
        if (code == HINT_OBJ_ADDED) m_doc->CreateMissingVertexBuffers(&buffers);
        if (code == HINT_OBJ_REMOVED) m_doc->RemoveOrphanVertexBuffers(&buffers);
        if (code == HINT_OBJ_CHANGED) m_doc->RecreateVertexBuffers(&buffers, objects ? *objects : CObjectArray());
        if (!IsDraftHint(hint)) {
          m_doc->UpdateAllViews(nullptr, HINT_OBJLIST);
          m_doc->UpdateAllViews(nullptr, HINT_RECOMPILE);
        }
        break;
      case HINT_RECOMPILE:
        // As the base view does: drawing off for the compile, then on.
        m_drawOn = true;
        Render(IsDraftHint(hint));
        break;
      case HINT_ENGINE_CHANGED:
      case HINT_REDRAW:
        Render(IsDraftHint(hint));
        break;
      case HINT_OVERLAY:
        // The last frame shown again with fresh overlays.
        m_off.Engine().Present(&m_off.WindowDC(), &m_off, &buffers, &m_off.Screens(), &m_off.Lights(), nullptr);
        break;
      default:
        break;
    }
  }
  void EnableDraw(BOOL enable) override {
    if (!enable) StopDrawing();
    m_drawOn = enable != FALSE;
  }
  void SetBusy(BOOL busy) override { m_busy = busy != FALSE; }

  // ---- IViewModeHost ----
  CZelvaneDoc* GetDocument() const override { return m_doc; }
  IGLViewScreenCtrl* GetScreenCtrl() const override { return &m_off.Screens(); }
  IGLViewVertexBufferCtrl* GetVertexBufferCtrl() const override { return &m_off.Buffers(); }
  const tagGLVIEW_LIGHT_INFO* GetLightInfo() const override { return &m_off.Lights(); }
  void StopDrawing() override {
    Checkpoint("a stop");
    m_off.Thread().Stop();
    ++m_stops;
    m_frameMayRun = false;
  }
  void MoveSelectedVertices(const TVECTOR& by) override {
    IGLViewScreenCtrl& screens = m_off.Screens();
    for (IGLViewVertexBuffer** b = m_off.Buffers().Begin(); b != m_off.Buffers().End(); ++b) {
      IGLViewVertexArray* vertices = (*b)->GetVertexArray();
      for (int i = 0; vertices != nullptr && i < vertices->GetCount(); ++i) {
        CGLViewVertex* v = vertices->GetAt(i);
        if (!v->IsSelected()) continue;
        v->MoveBy(by);
        for (int s = 0; s < screens.GetCount(); ++s) {
          v->ProjectNormalized(*screens.GetScreen(s)->GetTransform(), s);
          v->ProjectPixel(*screens.GetScreen(s)->GetTransform(), s);
        }
      }
    }
  }
  void ZoomAll() override {
    StopDrawing();
    POINT32 margin{10, 10};
    m_off.Screens().ZoomAll(&m_off.Buffers(), &margin);
  }
  BOOL IsBusy() const override { return m_busy; }
  BOOL IsGlobalCoordinates() const override { return m_global; }
  C3DCursor* GetCursor3D() const override { return const_cast<C3DCursor*>(&m_cursor); }
  void DrawCursorOverlays() override { ++m_cursorDraws; }
  void DrawTransformerOverlays() override { ++m_transformerDraws; }
  void StoreSplit() override {}
  void BaseLButtonDown(UINT, const POINT32& p) override { m_off.Screens().OnLButtonDown(p, &m_off); }
  BOOL BaseLButtonUp(UINT, const POINT32& p) override { return m_off.Screens().OnLButtonUp(p, &m_off); }
  BOOL BaseMouseMove(UINT flags, const POINT32& p) override { return m_off.Screens().OnMouseMove(p, flags, &m_off); }
  BOOL BaseSetCursor(const POINT32& p) override { return m_off.Screens().OnSetCursor(p, &m_off); }
  void SetModeCursor(UINT id) override { m_cursorId = id; }
  void UpdateCursor() override { m_modes.OnSetCursor(m_pointer, TRUE); }
  void CaptureMouse() override { m_capture = true; }
  void ReleaseMouse() override { m_capture = false; }
  BOOL HoldsCapture() const override { return m_capture; }
  BOOL IsKeyDown(UINT key) const override { return m_keys.count(key) != 0; }
  BOOL GetPointerPosition(POINT32& out) const override {
    out = m_pointer;
    return m_pointer.x >= 0;
  }
  BOOL IsPointerOverClient() const override {
    return m_pointer.x >= 0 && m_pointer.y >= 0 && m_pointer.x < m_width && m_pointer.y < m_height;
  }
  void SendCommand(UINT id) override {
    m_commands.push_back(id);
    if (id == ID_VIEW_SELECTION_CHANGED) {
      StopDrawing();
      m_doc->GetModel()->UpdateBufferMaterials();
      m_doc->UpdateAllViews(nullptr, HINT_REDRAW);
    }
    if (id == ID_EXPORT_IGES && m_modes.GetSetPatch() != nullptr) {
      for (int i = 0; i < m_modes.GetSetPatch()->GetPatchCount(); ++i)
        m_exported.push_back(*m_modes.GetSetPatch()->GetPatch(i));
    }
  }
  void ShowContextMenu(const std::vector<EditorRes::MenuItem>& items, const POINT32&) override {
    m_menu = items;
    m_menuShown = true;
  }
  void LockStatusText(BOOL lock) override { m_statusLocked = lock != FALSE; }
  void SetStatusText(const std::string& text) override { m_statusTexts.push_back(text); }
  void FocusMainFrame() override {}
  BOOL IsCoordBarOpen() const override { return m_coordBarOpen; }
  void OpenCoordBar() override {
    m_coordBarOpen = true;
    for (auto& c : m_coords) c.reset();
  }
  void CloseCoordBar() override { m_coordBarOpen = false; }
  void ShowCoordinate(int field, const TVECTOR& p) override { m_coords[field] = p; }
  BOOL IsCutPanelOpen() const override { return m_cutPanel; }
  void CloseCutPanel() override { m_cutPanel = false; }
  CObjCutPlane* GetCutPlane() const override { return m_cutPlane.get(); }
  void DeleteCutPlane() override { m_cutPlane.reset(); }

  // What a frame on the drawing thread reads, reduced to bytes.
  std::vector<uint8_t> Fingerprint() {
    std::vector<uint8_t> out;
    auto put = [&out](const void* p, size_t n) {
      const auto* b = static_cast<const uint8_t*>(p);
      out.insert(out.end(), b, b + n);
    };
    IGLViewScreenCtrl& screens = m_off.Screens();
    const int layout = Quad().GetLayout();
    put(&layout, sizeof layout);
    for (int i = 0; i < screens.GetCount(); ++i) {
      IGLViewScreen* s = screens.GetScreen(i);
      tagGLVIEW_TRANSFORM_STATE state;
      s->GetState(state);
      put(&state, sizeof state);
      const int flags[3] = {s->IsActive(), s->IsVisible(), s->GetRenderMode()};
      put(flags, sizeof flags);
    }
    for (IGLViewVertexBuffer** b = m_off.Buffers().Begin(); b != m_off.Buffers().End(); ++b) {
      put((*b)->GetMatrixPtr(), sizeof(tagTMATRIX));
      const int flags[3] = {(*b)->IsSelected(), (*b)->IsVisible(), (*b)->IsPickable()};
      put(flags, sizeof flags);
      put((*b)->GetMaterialPtr(), sizeof(tagGLVIEW_MATERIAL));
      IGLViewVertexArray* vertices = (*b)->GetVertexArray();
      for (int i = 0; vertices != nullptr && i < vertices->GetCount(); ++i) {
        const CGLViewVertex* v = vertices->GetAt(i);
        if (v->GetPosition() != nullptr) put(v->GetPosition(), sizeof(TVECTOR));
        const int selected = v->IsSelected();
        put(&selected, sizeof selected);
      }
    }
    return out;
  }

 private:
  void Render(bool draft) {
    if (!m_drawOn) return;
    Checkpoint("a new frame");
    m_off.Draw(false, draft);
    // Drafts are drawn inline; a full frame goes on the drawing thread.
    if (!draft) m_frameMayRun = true;
  }
  // Runs one input. Like the view, the host starts a frame on the drawing
  // thread for every full redraw; until the next stop that frame may be
  // reading the scene, which must not change meanwhile.
  template <class F>
  void Checked(const char* what, F input) {
    m_input = what;
    if (m_checkStops) m_lastPrint = Fingerprint();
    input();
    Checkpoint("the end of the input");
    m_input = nullptr;
  }
  void Checkpoint(const char* where) {
    if (!m_checkStops) return;
    std::vector<uint8_t> now = Fingerprint();
    if (m_input != nullptr && m_frameMayRun && now != m_lastPrint)
      ADD_FAILURE() << m_input << ": the scene changed while a frame was drawing (seen at " << where << ")";
    m_lastPrint = std::move(now);
  }

  CZelvaneDoc* m_doc;
  int m_width, m_height;
  std::set<UINT> m_keys;
  bool m_button = false;
  bool m_middle = false;
  bool m_checkStops = true;
  const char* m_input = nullptr;  // while an input runs
  std::vector<uint8_t> m_lastPrint;
  bool m_frameMayRun = false;
  // Last: the controller goes first, while the rest of the view is there.
  mutable CGLViewOffscreen m_off;
  CViewModeCtrl m_modes;
};

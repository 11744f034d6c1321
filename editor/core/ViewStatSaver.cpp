/*
 * Puts the quad view into a chosen layout and render mode for the saver's lifetime. The
 * constructor records the layout and each screen's render mode before changing them, and the
 * destructor writes those records back; both stop drawing first. A view whose screen control is
 * not the multi-screen one is left alone.
 */
#include "ViewStatSaver.h"

#include "ViewModeCtrl.h"
#include "document/ZelvaneDoc.h"
#include "glview/ScreenCtrl.h"

CViewStatSaver::CViewStatSaver(IViewModeHost* view, int layout, int renderMode)
    : m_view(view), m_screens(dynamic_cast<CGLViewMultiScreenCtrl*>(view->GetScreenCtrl())) {
  if (m_screens == nullptr) return;
  // The frame on the drawing thread reads the layout and the render modes.
  m_view->StopDrawing();
  m_layout = m_screens->GetLayout();
  m_screens->SetLayout(layout);
  for (int i = 0; i < m_screens->GetCount(); ++i) {
    IGLViewScreen* s = m_screens->GetScreen(i);
    m_renderModes.push_back(s->GetRenderMode());
    // Only the screen whose index equals `layout` gets the new mode, so with -1 every screen keeps
    // its own.
    if (i == layout) s->SetRenderMode(renderMode);
  }
  m_view->GetDocument()->UpdateAllViews(nullptr, HINT_REDRAW);
}

CViewStatSaver::~CViewStatSaver() {
  if (m_screens == nullptr) return;
  m_view->StopDrawing();
  m_screens->SetLayout(m_layout);
  for (int i = 0; i < m_screens->GetCount() && i < static_cast<int>(m_renderModes.size()); ++i)
    m_screens->GetScreen(i)->SetRenderMode(m_renderModes[static_cast<size_t>(i)]);
  if (!m_quiet) m_view->GetDocument()->UpdateAllViews(nullptr, HINT_REDRAW);
}

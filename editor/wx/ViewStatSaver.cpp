/*
 * For the lifetime of the saver, switches the view's screens to another layout and gives
 * `renderMode` to the screen whose index equals `layout`. The destructor restores the layout and
 * the remembered modes. Both ends stop drawing before the change and redraw every view afterwards.
 * At most four screens' modes are remembered.
 */
#include "ViewStatSaver.h"

#include "ZelvaneView.h"
#include "document/ZelvaneDoc.h"
#include "glview/Screen.h"

CViewStatSaver::CViewStatSaver(CZelvaneView* view, int layout, int renderMode) : m_view(view) {
  CGLViewMultiScreenCtrl* screens = view->GetScreenCtrl();
  view->StopDrawing();
  m_layout = screens->GetLayout();
  screens->SetLayout(layout);
  view->GetDocument()->UpdateAllViews(nullptr, HINT_REDRAW);
  m_count = std::min(screens->GetCount(), 4);
  for (int i = 0; i < m_count; ++i) {
    IGLViewScreen* s = screens->GetScreen(i);
    m_renderModes[static_cast<size_t>(i)] = s->GetRenderMode();
    if (i == layout) s->SetRenderMode(renderMode);
  }
}

CViewStatSaver::~CViewStatSaver() {
  CGLViewMultiScreenCtrl* screens = m_view->GetScreenCtrl();
  m_view->StopDrawing();
  screens->SetLayout(m_layout);
  m_view->GetDocument()->UpdateAllViews(nullptr, HINT_REDRAW);
  // Only screens that still exist are restored.
  for (int i = 0; i < m_count && i < screens->GetCount(); ++i)
    screens->GetScreen(i)->SetRenderMode(m_renderModes[static_cast<size_t>(i)]);
}

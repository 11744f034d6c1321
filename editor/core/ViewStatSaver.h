#pragma once
// Switches the quad view to one screen with a given render mode for the
// length of a tool mode and puts the layout and every screen's render mode
// back afterwards (the curved-surface range mode shows the top view alone,
// shaded).

#include <vector>

#include "platform/Types.h"

class CGLViewMultiScreenCtrl;
class IViewModeHost;

class CViewStatSaver {
 public:
  // `layout`: 0..3 that screen alone, -1 all four. A view whose screens
  // are not the quad view is left as it is.
  CViewStatSaver(IViewModeHost* view, int layout, int renderMode);
  virtual ~CViewStatSaver();
  CViewStatSaver(const CViewStatSaver&) = delete;
  CViewStatSaver& operator=(const CViewStatSaver&) = delete;

  // The view is going: restore without telling it.
  void Quiet() { m_quiet = true; }

 private:
  IViewModeHost* m_view;
  CGLViewMultiScreenCtrl* m_screens;
  int m_layout = -1;
  std::vector<int> m_renderModes;
  bool m_quiet = false;
};

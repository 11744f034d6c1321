#pragma once
// Switches the quad view to one layout with a given render mode for the
// length of a tool mode, and puts the layout and every screen's render
// mode back when it goes.

#include <array>

class CZelvaneView;

class CViewStatSaver {
 public:
  // layout: -1 all four screens, 0..3 that screen alone, which then gets
  // `renderMode`.
  CViewStatSaver(CZelvaneView* view, int layout, int renderMode);
  virtual ~CViewStatSaver();
  CViewStatSaver(const CViewStatSaver&) = delete;
  CViewStatSaver& operator=(const CViewStatSaver&) = delete;

 private:
  CZelvaneView* m_view;
  int m_layout;
  std::array<int, 4> m_renderModes{};
  int m_count = 0;
};

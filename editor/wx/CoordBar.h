#pragma once
// The "Coordinates and Distances" window of the coordinates mode: the
// point under the mouse, two picked points, and the difference and length
// from the first to the second, in millimetres or inches. It deletes
// itself when its window goes; holders keep a weak reference.

#include <wx/dialog.h>
#include <wx/stattext.h>

#include <map>
#include <optional>

#include "WindowFrame.h"
#include "base/Geometry.h"

class CDispCoordDlgBar : public wxDialog {
 public:
  // Created at (x, y), pulled back inside the screen, and shown.
  CDispCoordDlgBar(wxWindow* owner, int x, int y, int metric);

  void SetCurrentPoint(const TVECTOR& p);
  void SetPoint1(const TVECTOR& p);
  void SetPoint2(const TVECTOR& p);
  void SetUnit(int metric);
  wxString GetField(int id) const;

 private:
  void ShowPoint(const std::optional<TVECTOR>& p, int idX);
  void ShowDistance();
  void OnClose(wxCloseEvent& event);

  wxWindow* m_owner;
  int m_metric;
  std::optional<TVECTOR> m_current, m_point1, m_point2;
  float m_divisor = 1.0f;
  std::map<int, wxStaticText*> m_fields;
  CWindowFrame m_frame{this};
};

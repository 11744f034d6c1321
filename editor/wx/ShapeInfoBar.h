#pragma once
// The "Shape Information" bar: the 3D cursor's position, the centre of the
// selected objects and the size of their box, in millimetres or inches.

#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/Geometry.h"

class CObjInfoDlgBar : public wxPanel {
 public:
  explicit CObjInfoDlgBar(wxWindow* parent);
  // Each vector may be null (its field goes empty).
  void SetInfo(const TVECTOR* cursor, const TVECTOR* centre, const TVECTOR* size, int metric);
  wxString GetField(int id) const;

 private:
  wxTextCtrl* m_cursor;
  wxTextCtrl* m_centre;
  wxTextCtrl* m_size;
  wxStaticText* m_unit;
};

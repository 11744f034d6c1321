#pragma once
// What the editor's dialogs share: texts of their templates in the current
// language, the OK and Cancel row, radio groups that can show no choice,
// and the images of the resource folder cut from their strips.

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

// The text of an item of dialog template `dialog` (item 0: the title).
wxString DlgText(UINT dialog, UINT item);
// The label that names `control` in the template.
wxString DlgLabel(UINT dialog, UINT control);
// A caption with "%s" replaced by the unit: "mm" (metric) or "inch".
wxString UnitCaption(UINT dialog, UINT item, BOOL metric);

// OK (the default button) and Cancel with the template's texts.
wxSizer* OkCancelRow(wxDialog* dialog, UINT templateId);
// The dialog's body with a margin and the OK and Cancel row below it.
wxSizer* WithOkCancel(wxSizer* body, wxDialog* dialog, UINT templateId);

// Widens a window laid out at its size (not yet shown) to show its whole
// title in the window manager's title bar.
void WidenForTitle(wxTopLevelWindow* window);

// The toolkit's message boxes are widened as they are realised, wide
// enough for their title and a row of their buttons: installed where the
// application starts (after the toolkit), removed where it ends.
void InstallMessageBoxWidening();
void RemoveMessageBoxWidening();

// A message box of the core's kind `type` (MB_ buttons and icon), its
// buttons labelled from the string table so that they are in the texts'
// language; an empty title is the program's name.
std::unique_ptr<wxMessageDialog> CreateMessageDialog(wxWindow* parent, const std::string& text,
                                                     const std::string& title, UINT type);

// The window ids of a template's OK and Cancel buttons.
inline int DialogButtonId(UINT id) { return id == 1 ? wxID_OK : id == 2 ? wxID_CANCEL : static_cast<int>(id); }

// A group of radio buttons with one more that is never shown, so that the
// group can show no choice at all (the toolkit always keeps one checked).
class CRadioGroup {
 public:
  // The first radio starts the group; `ids` in order.
  void Create(wxWindow* parent, UINT templateId, const std::vector<UINT>& ids);
  wxRadioButton* Button(size_t index) const { return m_buttons[index]; }
  size_t Count() const { return m_buttons.size(); }
  // Checks the radio at `index`, none for -1.
  void SetChecked(int index);
  // The checked radio's index, -1 for none.
  int GetChecked() const;
  void Enable(bool enable);

 private:
  std::vector<wxRadioButton*> m_buttons;
  wxRadioButton* m_none = nullptr;
};

// The first image of a bitmap strip of the resources, `size` pixels wide;
// an empty bitmap when it cannot be read.
wxBitmap ResourceStripImage(UINT bitmapId);

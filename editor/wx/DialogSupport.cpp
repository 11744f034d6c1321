#include "DialogSupport.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/image.h>

#include <algorithm>

#include "WxSupport.h"
#include "editor/core/BarTexts.h"
#include "editor/res/Resources.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

wxString DlgText(UINT dialog, UINT item) { return Wx(EditorRes::DialogItemText(dialog, item)); }

wxString DlgLabel(UINT dialog, UINT control) { return Wx(EditorRes::DialogLabelFor(dialog, control)); }

wxString UnitCaption(UINT dialog, UINT item, BOOL metric) {
  std::string text = EditorRes::DialogItemText(dialog, item);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, UnitText(metric ? 1 : 0));
  return Wx(text);
}

wxSizer* OkCancelRow(wxDialog* dialog, UINT templateId) {
  auto* row = new wxStdDialogButtonSizer;
  auto* ok = new wxButton(dialog, wxID_OK, DlgText(templateId, 1));
  ok->SetDefault();
  row->AddButton(ok);
  row->AddButton(new wxButton(dialog, wxID_CANCEL, DlgText(templateId, 2)));
  row->Realize();
  return row;
}

wxSizer* WithOkCancel(wxSizer* body, wxDialog* dialog, UINT templateId) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(body, 1, wxEXPAND | wxALL, 10);
  outer->Add(OkCancelRow(dialog, templateId), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  return outer;
}

void CRadioGroup::Create(wxWindow* parent, UINT templateId, const std::vector<UINT>& ids) {
  for (size_t i = 0; i < ids.size(); ++i)
    m_buttons.push_back(new wxRadioButton(parent, static_cast<int>(ids[i]), DlgText(templateId, ids[i]),
                                          wxDefaultPosition, wxDefaultSize, i == 0 ? wxRB_GROUP : 0));
  m_none = new wxRadioButton(parent, wxID_ANY, wxString());
  m_none->Hide();
}

void CRadioGroup::SetChecked(int index) {
  if (index >= 0 && static_cast<size_t>(index) < m_buttons.size())
    m_buttons[static_cast<size_t>(index)]->SetValue(true);
  else
    m_none->SetValue(true);
}

int CRadioGroup::GetChecked() const {
  for (size_t i = 0; i < m_buttons.size(); ++i)
    if (m_buttons[i]->GetValue()) return static_cast<int>(i);
  return -1;
}

void CRadioGroup::Enable(bool enable) {
  for (wxRadioButton* b : m_buttons) b->Enable(enable);
}

wxBitmap ResourceStripImage(UINT bitmapId) {
  const EditorRes::BitmapRes* res = EditorRes::FindBitmap(bitmapId);
  if (res == nullptr) return wxBitmap();
  wxImage strip;
  const wxString path = Wx(EditorRes::BitmapPath(bitmapId));
  if (!wxFileExists(path) || !strip.LoadFile(path, wxBITMAP_TYPE_PNG)) return wxBitmap();
  const int w = std::min(res->imageWidth, strip.GetWidth());
  return wxBitmap(strip.GetSubImage(wxRect(0, 0, w, strip.GetHeight())));
}

namespace {

// The desktop's usual spacing in dialogs: between buttons, and between
// them and the edges.
constexpr int kButtonSpacing = 12;

// The height of the window manager's title bar, as it framed the box's
// parent; about a line and a half of the title where it is not known.
int TitleBarHeight(GtkWindow* box, int lineHeight) {
  if (GtkWindow* parent = gtk_window_get_transient_for(box))
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(parent))) {
      GdkRectangle frame{};
      int x = 0, y = 0;
      gdk_window_get_frame_extents(gdk, &frame);
      gdk_window_get_origin(gdk, &x, &y);
      if (y - frame.y > 0) return y - frame.y;
    }
  return lineHeight * 3 / 2;
}

// The width a window needs for its whole title: the title in bold, as
// window managers draw it, beside their icon and buttons (about as wide as
// the title bar is high each, four of them and room to spare). 0 without
// a title.
int TitleWidth(GtkWidget* widget) {
  const char* title = gtk_window_get_title(GTK_WINDOW(widget));
  if (title == nullptr || title[0] == '\0') return 0;
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, title);
  PangoAttrList* bold = pango_attr_list_new();
  pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  pango_layout_set_attributes(layout, bold);
  pango_attr_list_unref(bold);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  return width + 6 * TitleBarHeight(GTK_WINDOW(widget), height);
}

// The toolkit's message box is as narrow as its text: a short one ("OK?")
// leaves no room for the title, which the window manager cuts to "..",
// and its buttons fill it edge to edge. Each one is widened as it is
// realised, before it is sized, placed and shown, so that it still opens
// centred on its parent: wide enough for its whole title, and for its
// buttons as a row with the usual spacing. A box wide enough already (any
// with a longer text) is left as it is.
gboolean WidenMessageBox(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
  if (count < 1 || !G_VALUE_HOLDS_OBJECT(&params[0])) return TRUE;
  GObject* object = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (!GTK_IS_MESSAGE_DIALOG(object)) return TRUE;
  GtkWidget* widget = GTK_WIDGET(object);
  int need = TitleWidth(widget);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(widget));
  G_GNUC_END_IGNORE_DEPRECATIONS
  GList* buttons = gtk_container_get_children(GTK_CONTAINER(area));
  int row = kButtonSpacing;
  for (GList* b = buttons; b != nullptr; b = b->next) {
    auto* button = static_cast<GtkWidget*>(b->data);
    if (!gtk_widget_get_visible(button)) continue;
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(button, &minimum, &natural);
    row += natural + kButtonSpacing;
  }
  g_list_free(buttons);
  need = std::max(need, row);
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_width(widget, &minimum, &natural);
  if (need > natural) gtk_widget_set_size_request(widget, need, -1);
  return TRUE;
}

// The hook that widens them while it is installed.
gulong g_widenHook = 0;

}  // namespace

void WidenForTitle(wxTopLevelWindow* window) {
  GtkWidget* widget = window->GetHandle();
  if (widget == nullptr || !GTK_IS_WINDOW(widget)) return;
  const int need = TitleWidth(widget);
  if (need <= window->GetClientSize().x) return;
  window->SetMinClientSize(wxSize(need, window->GetMinClientSize().y));
  window->SetClientSize(need, window->GetClientSize().y);
}

void InstallMessageBoxWidening() {
  if (g_widenHook != 0) return;
  g_widenHook =
      g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, WidenMessageBox, nullptr, nullptr);
}

void RemoveMessageBoxWidening() {
  if (g_widenHook == 0) return;
  g_signal_remove_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), g_widenHook);
  g_widenHook = 0;
}

std::unique_ptr<wxMessageDialog> CreateMessageDialog(wxWindow* parent, const std::string& text,
                                                     const std::string& title, UINT type) {
  long style = wxCENTRE;
  switch (type & 0xF) {
    case MB_OKCANCEL: style |= wxOK | wxCANCEL; break;
    case MB_YESNOCANCEL: style |= wxYES_NO | wxCANCEL; break;
    case MB_YESNO: style |= wxYES_NO; break;
    default: style |= wxOK; break;
  }
  switch (type & 0xF0) {
    case MB_ICONERROR: style |= wxICON_ERROR; break;
    case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
    case MB_ICONWARNING: style |= wxICON_WARNING; break;
    default: style |= wxICON_INFORMATION; break;
  }
  auto box = std::make_unique<wxMessageDialog>(parent, Wx(text),
                                               Wx(title.empty() ? LoadString(AFX_IDS_APP_TITLE) : title), style);
  const wxString ok = WxString(IDS_FW_OK), yes = WxString(IDS_FW_YES), no = WxString(IDS_FW_NO),
                 cancel = WxString(IDS_CANCEL);
  switch (type & 0xF) {
    case MB_OKCANCEL: box->SetOKCancelLabels(ok, cancel); break;
    case MB_YESNOCANCEL: box->SetYesNoCancelLabels(yes, no, cancel); break;
    case MB_YESNO: box->SetYesNoLabels(yes, no); break;
    default: box->SetOKLabel(ok); break;
  }
  return box;
}

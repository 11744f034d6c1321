#include "ProgressUI.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/sizer.h>

#include "MainFrame.h"
#include "WxSupport.h"
#include "editor/res/ResourceIds.h"
#include "platform/StringTable.h"

namespace {

// The Cancel buttons of the progresses now shown.
std::vector<wxWindow*>& CancelButtons() {
  static std::vector<wxWindow*> buttons;
  return buttons;
}

void AddCancel(wxWindow* w) {
  if (w) CancelButtons().push_back(w);
}
void RemoveCancel(wxWindow* w) {
  auto& v = CancelButtons();
  v.erase(std::remove(v.begin(), v.end(), w), v.end());
}

}  // namespace

void PumpEvents() {
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (loop != nullptr && !loop->IsYielding()) loop->YieldFor(wxEVT_CATEGORY_ALL);
}

void PaintPending() {
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (loop != nullptr && !loop->IsYielding()) loop->YieldFor(wxEVT_CATEGORY_UI);
}

bool IsBlockedDuringProgress(wxEvent& event) {
  if (g_bInProgress <= 0) return false;
  const wxEventType t = event.GetEventType();
  const bool input = t == wxEVT_KEY_DOWN || t == wxEVT_KEY_UP || t == wxEVT_CHAR || t == wxEVT_CHAR_HOOK ||
                     t == wxEVT_LEFT_DOWN || t == wxEVT_LEFT_UP || t == wxEVT_LEFT_DCLICK ||
                     t == wxEVT_RIGHT_DOWN || t == wxEVT_RIGHT_UP || t == wxEVT_MIDDLE_DOWN ||
                     t == wxEVT_MIDDLE_UP || t == wxEVT_MOUSEWHEEL || t == wxEVT_MOTION || t == wxEVT_MENU ||
                     t == wxEVT_TOOL || t == wxEVT_CONTEXT_MENU;
  if (!input) return false;
  if (t == wxEVT_MOTION) return false;  // the pointer may move; clicks are what count
  wxObject* target = event.GetEventObject();
  for (wxWindow* w : CancelButtons())
    if (target == w) return false;
  return true;
}

// ---------------------------------------------------------------------------

CProgStatusBar::CProgStatusBar(wxWindow* parent) : wxStatusBar(parent, WxId(ID_VIEW_STATUS_BAR)) {
  SetFieldsCount(1);
  Bind(wxEVT_BUTTON, &CProgStatusBar::OnCancel, this, IDCANCEL);
}

void CProgStatusBar::BeginProgress(const wxString& text, int lower, int upper, bool allowCancel) {
  m_text = text;
  m_lower = lower;
  m_upper = upper > lower ? upper : lower + 1;
  m_allowCancel = allowCancel;
  m_cancelled = false;
  if (m_gauge == nullptr) m_gauge = new wxGauge(this, wxID_ANY, m_upper - m_lower, wxDefaultPosition, wxSize(250, 16));
  if (m_cancel == nullptr) {
    m_cancel = new wxButton(this, IDCANCEL, WxString(IDS_CANCEL), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    AddCancel(m_cancel);
  }
  m_gauge->SetRange(m_upper - m_lower);
  m_gauge->SetValue(0);
  m_gauge->Hide();
  m_cancel->Hide();
  Layout(allowCancel);
  // The text shows at once, even when the work keeps the window busy.
  Update();
}

void CProgStatusBar::Layout(bool allowCancel) {
  wxStatusBar::SetStatusText(m_text, 0);
  wxRect pane;
  GetFieldRect(0, pane);
  // The gauge and Cancel stand at the right end of the pane, whatever the
  // text says: placed after the text they moved with it from one phase of
  // an operation to the next, and a click aimed at Cancel could miss.
  const wxSize b = m_cancel->GetBestSize();
  const int cancelX = pane.GetRight() + 1 - 4 - b.GetWidth();
  m_gauge->SetSize(std::max(cancelX - 8 - 250, pane.x), pane.y + 2, 250, std::max(pane.height - 4, 4));
  m_cancel->SetSize(cancelX, pane.y, b.GetWidth(), pane.height);
  m_cancel->Show(allowCancel);
}

void CProgStatusBar::ShowPosition(int pos) {
  if (m_gauge == nullptr) return;
  if (pos == m_upper && !m_gauge->IsShown()) {
    m_gauge->SetValue(std::clamp(pos - m_lower, 0, m_upper - m_lower));
    return;
  }
  wxStatusBar::SetStatusText(m_text, 0);
  m_gauge->Show();
  if (m_allowCancel) m_cancel->Show();
  m_gauge->SetValue(std::clamp(pos - m_lower, 0, m_upper - m_lower));
  Update();
}

void CProgStatusBar::EndProgress() {
  wxStatusBar::SetStatusText(m_busyText.empty() ? WxString(AFX_IDS_IDLEMESSAGE) : m_busyText, 0);
  if (m_gauge) m_gauge->Destroy();
  if (m_cancel) {
    RemoveCancel(m_cancel);
    m_cancel->Destroy();
  }
  m_gauge = nullptr;
  m_cancel = nullptr;
  Refresh();
  // What follows keeps the window busy (the display made anew): the bar
  // shows at once that the progress is over.
  if (!m_busyText.empty()) Update();
}

void CProgStatusBar::HoldBusyText(const wxString& text) {
  // What the bar said before (a progress that shows ends in "Ready"), or
  // was told meanwhile ("Cancelled."), said again once released.
  const wxString now = m_gauge != nullptr ? WxString(AFX_IDS_IDLEMESSAGE) : GetStatusText(0);
  if (m_busyText.empty() || now != m_busyText) m_beforeBusy = now;
  m_busyText = text;
  if (m_gauge != nullptr) return;  // the progress shows its own text until it ends
  wxStatusBar::SetStatusText(text, 0);
  Update();
}

void CProgStatusBar::ReleaseBusyText() {
  if (m_busyText.empty()) return;
  const wxString held = m_busyText;
  m_busyText.clear();
  // A text set meanwhile ("Cancelled.") stays.
  if (m_gauge == nullptr && GetStatusText(0) == held) wxStatusBar::SetStatusText(m_beforeBusy, 0);
}

void CProgStatusBar::ShowText(const wxString& text) {
  if (!m_busyText.empty()) {
    m_beforeBusy = text;
  } else {
    wxStatusBar::SetStatusText(text, 0);
  }
}

bool CProgStatusBar::TakeCancel() {
  const bool c = m_cancelled;
  m_cancelled = false;
  return c;
}

void CProgStatusBar::OnCancel(wxCommandEvent&) { m_cancelled = true; }

// ---------------------------------------------------------------------------

CProgressDlg::CProgressDlg(wxWindow* parent, bool showCancel)
    : wxDialog(parent, wxID_ANY, WxString(IDS_PROCESSING), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxFRAME_FLOAT_ON_PARENT) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // One line as wide as the gauge's row, whatever it says: the dialog (and
  // its Cancel) keeps its size and place from one text to the next.
  m_message = new wxStaticText(this, IDC_PROGRESS_TEXT, wxString(), wxDefaultPosition, wxDefaultSize,
                               wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  m_message->SetMinSize(wxSize(1, GetCharHeight()));
  sizer->Add(m_message, 0, wxEXPAND | wxALL, 10);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  m_gauge = new wxGauge(this, IDC_PROGRESS_BAR, 100, wxDefaultPosition, wxSize(260, 18));
  m_percent = new wxStaticText(this, IDC_PROGRESS_PERCENT, " 0%", wxDefaultPosition, wxSize(48, -1),
                               wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
  row->Add(m_gauge, 1, wxALIGN_CENTER_VERTICAL);
  row->Add(m_percent, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
  sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
  m_cancel = new wxButton(this, IDCANCEL, WxString(IDS_CANCEL));
  m_cancel->Show(showCancel);
  sizer->Add(m_cancel, 0, wxALIGN_CENTER | wxALL, 10);
  SetSizerAndFit(sizer);
  Bind(wxEVT_BUTTON, &CProgressDlg::OnCancel, this, IDCANCEL);
  Bind(wxEVT_CLOSE_WINDOW, &CProgressDlg::OnClose, this);
  if (showCancel) AddCancel(m_cancel);
  // The main window takes no input while the dialog shows.
  if (parent != nullptr && parent->IsEnabled()) {
    parent->Disable();
    m_parentDisabled = parent;
  }
  // Centred on the main window by its own size, not the frame the toolkit
  // guesses around it: every progress dialog stands in one place, the
  // first of a session too.
  if (parent != nullptr) {
    const wxRect around = parent->GetScreenRect();
    const wxSize size = GetClientSize();
    Move(around.x + (around.width - size.x) / 2, around.y + (around.height - size.y) / 2);
  }
}

CProgressDlg::~CProgressDlg() { EnableParent(); }

void CProgressDlg::EnableParent() {
  RemoveCancel(m_cancel);
  if (m_parentDisabled != nullptr) m_parentDisabled->Enable();
  m_parentDisabled = nullptr;
}

bool CProgressDlg::Destroy() {
  EnableParent();
  return wxDialog::Destroy();
}

void CProgressDlg::SetText(const wxString& text) { m_message->SetLabel(text); }

void CProgressDlg::SetRange(int lower, int upper) {
  m_lower = lower;
  m_upper = upper > lower ? upper : lower + 1;
  m_gauge->SetRange(m_upper - m_lower);
}

void CProgressDlg::SetPos(int pos) {
  if (!IsShown()) Show();
  m_gauge->SetValue(std::clamp(pos - m_lower, 0, m_upper - m_lower));
  const wxString percent = Wx(FormatProgressPercent(pos, m_lower, m_upper));
  if (m_percent->GetLabel() != percent) m_percent->SetLabel(percent);
  Update();
  PumpEvents();
}

bool CProgressDlg::CheckCancel() {
  PumpEvents();
  const bool c = m_cancelled;
  m_cancelled = false;
  return c;
}

void CProgressDlg::OnCancel(wxCommandEvent&) { m_cancelled = true; }

void CProgressDlg::OnClose(wxCloseEvent& e) {
  // The dialog stays until the operation ends; closing it asks to cancel.
  m_cancelled = true;
  e.Veto();
}

// ---------------------------------------------------------------------------

namespace {

class CStatusBarSink : public IProgressSink {
 public:
  explicit CStatusBarSink(CProgStatusBar* bar) : m_bar(bar) {}
  bool Begin(const std::string& text, int lower, int upper, int, bool allowCancel) override {
    m_allowCancel = allowCancel;
    m_text = Wx(text);
    m_bar->BeginProgress(m_text, lower, upper, allowCancel);
    return true;
  }
  void Restart(const std::string& text, int lower, int upper, int step, bool allowCancel) override {
    Begin(text, lower, upper, step, allowCancel);
  }
  void SetRange(int lower, int upper, int, bool allowCancel) override {
    m_allowCancel = allowCancel;
    m_bar->BeginProgress(m_text, lower, upper, allowCancel);
  }
  void Show(int pos, bool) override {
    if (m_allowCancel) PumpEvents();
    m_bar->ShowPosition(pos);
  }
  bool CheckCancel() override {
    PumpEvents();
    return m_bar->TakeCancel();
  }
  void KeepAlive(bool withInput) override { withInput ? PumpEvents() : PaintPending(); }
  void End() override { m_bar->EndProgress(); }
  void ShowCancelled() override { m_bar->SetStatusText(WxString(IDS_PROGRESS_CANCELLED), 0); }

 private:
  CProgStatusBar* m_bar;
  wxString m_text;
  bool m_allowCancel = false;
};

class CDialogSink : public IProgressSink {
 public:
  bool Begin(const std::string& text, int lower, int upper, int, bool allowCancel) override {
    m_dialog = new CProgressDlg(wxTheApp->GetTopWindow(), allowCancel);
    m_dialog->SetText(Wx(text));
    m_dialog->SetRange(lower, upper);
    return true;
  }
  void Restart(const std::string& text, int lower, int upper, int, bool) override {
    if (!m_dialog) return;
    m_dialog->SetText(Wx(text));
    m_dialog->SetRange(lower, upper);
  }
  void SetRange(int lower, int upper, int, bool) override {
    if (m_dialog) m_dialog->SetRange(lower, upper);
  }
  void Show(int pos, bool) override {
    if (m_dialog) m_dialog->SetPos(pos);
  }
  bool CheckCancel() override { return m_dialog != nullptr && m_dialog->CheckCancel(); }
  void KeepAlive(bool withInput) override { withInput ? PumpEvents() : PaintPending(); }
  void End() override {
    if (m_dialog) m_dialog->Destroy();
    m_dialog = nullptr;
  }
  ~CDialogSink() override { End(); }

 private:
  CProgressDlg* m_dialog = nullptr;
};

}  // namespace

std::unique_ptr<IProgressSink> CreateProgressSink() {
  auto* frame = wxTheApp != nullptr ? wxDynamicCast(wxTheApp->GetTopWindow(), CMainFrame) : nullptr;
  if (frame != nullptr && frame->IsStatusBarVisible()) return std::make_unique<CStatusBarSink>(frame->GetProgStatusBar());
  if (frame == nullptr) return std::make_unique<CNullProgressSink>();
  return std::make_unique<CDialogSink>();
}

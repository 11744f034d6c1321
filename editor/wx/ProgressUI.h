#pragma once
// Where long operations show their progress: a gauge and a Cancel button
// in the main frame's status bar, or, when that bar is hidden, a modeless
// dialog that keeps the main window disabled while it shows. Both keep the
// window alive by dispatching pending events; while a progress runs, the
// application lets no input through but to the Cancel button.

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <memory>

#include "base/Progress.h"

// Dispatches the events waiting for the user-interface thread.
void PumpEvents();
// Dispatches only what redraws windows: no input, no timers, no queued
// calls.
void PaintPending();

// The main frame's status bar with its progress controls.
class CProgStatusBar : public wxStatusBar {
 public:
  explicit CProgStatusBar(wxWindow* parent);

  // The text lock: while set, status texts (menu prompts) are ignored.
  void LockText(bool lock) { m_textLocked = lock; }
  bool IsTextLocked() const { return m_textLocked; }

  // Progress controls after the text, laid out anew.
  void BeginProgress(const wxString& text, int lower, int upper, bool allowCancel);
  void ShowPosition(int pos);
  void EndProgress();
  // Until released, what the window shows is still being made: `text`
  // shows (drawn at once) where "Ready" would, also when a progress ends;
  // released, the bar says again what it said before.
  void HoldBusyText(const wxString& text);
  void ReleaseBusyText();
  // A text of the editor's (a prompt, "Ready"): shown now, or, while a busy
  // text is held, once it is released.
  void ShowText(const wxString& text);
  bool TakeCancel();
  wxButton* GetCancelButton() const { return m_cancel; }
  wxGauge* GetGauge() const { return m_gauge; }

 private:
  void Layout(bool allowCancel);
  void OnCancel(wxCommandEvent&);

  wxGauge* m_gauge = nullptr;
  wxButton* m_cancel = nullptr;
  bool m_cancelled = false;
  bool m_allowCancel = false;
  bool m_textLocked = false;
  wxString m_text;
  wxString m_busyText;  // held instead of "Ready"; empty when none
  wxString m_beforeBusy;  // the text the held one replaced
  int m_lower = 0, m_upper = 100;
};

// The modeless progress dialog: message, gauge, percentage and Cancel.
class CProgressDlg : public wxDialog {
 public:
  explicit CProgressDlg(wxWindow* parent, bool showCancel);
  ~CProgressDlg() override;

  void SetText(const wxString& text);
  void SetRange(int lower, int upper);
  void SetPos(int pos);
  bool CheckCancel();
  wxButton* GetCancelButton() const { return m_cancel; }
  // The main window is enabled again at once; the window goes later.
  bool Destroy() override;

 private:
  void EnableParent();
  void OnCancel(wxCommandEvent&);
  void OnClose(wxCloseEvent&);

  wxWindow* m_parentDisabled = nullptr;
  wxStaticText* m_message = nullptr;
  wxStaticText* m_percent = nullptr;
  wxGauge* m_gauge = nullptr;
  wxButton* m_cancel = nullptr;
  int m_lower = 0, m_upper = 100;
  bool m_cancelled = false;
};

// The sink the frame installs: the status bar when it is shown, else the
// dialog.
std::unique_ptr<IProgressSink> CreateProgressSink();

// While a progress runs: TRUE when the event must not reach its window
// (input anywhere but on a Cancel button of a progress).
bool IsBlockedDuringProgress(wxEvent& event);

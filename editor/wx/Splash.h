#pragma once
// The splash window: the product picture with the legal notice, shown for
// two seconds when the editor starts without a file; the first click or
// key takes it away and goes no further.

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <string>

class CSplashWnd : public wxFrame {
 public:
  static void SetEnabled(bool enabled);
  static bool IsEnabled();
  // Shows the splash over `parent` unless it is disabled or shown already.
  static void ShowOnce(wxWindow* parent);
  // TRUE (consumed) for a key or button press while the splash shows; the
  // splash goes first.
  static bool FilterMessage(wxEvent& event);
  static void HideSplash();
  static CSplashWnd* Current();

  // The legal notice with every "(C)" as the copyright sign.
  static std::string NoticeText(const std::string& legal);

  ~CSplashWnd() override;

 private:
  CSplashWnd(wxWindow* parent, const wxBitmap& picture);
  void OnPaint(wxPaintEvent& event);
  void OnTimer(wxTimerEvent& event);

  wxBitmap m_picture;
  wxWindow* m_canvas = nullptr;
  wxTimer m_timer;
};

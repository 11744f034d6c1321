/*
 * Keeps at most one splash frame, recorded in g_splash, and the flag that allows it. ShowOnce
 * creates the frame only when it is enabled, none is showing and the picture loads. A one-shot
 * two-second timer, or FilterMessage on the first key or button press, calls HideSplash.
 * HideSplash clears g_splash before destroying the frame, so every later call finds none. The
 * destructor clears g_splash too, for a frame destroyed some other way.
 */
#include "Splash.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>

#include "App.h"
#include "WxSupport.h"
#include "base/FileHelpers.h"
#include "editor/res/Resources.h"

namespace {
bool g_splashEnabled = false;
CSplashWnd* g_splash = nullptr;
}  // namespace

void CSplashWnd::SetEnabled(bool enabled) { g_splashEnabled = enabled; }
bool CSplashWnd::IsEnabled() { return g_splashEnabled; }
CSplashWnd* CSplashWnd::Current() { return g_splash; }

std::string CSplashWnd::NoticeText(const std::string& legal) {
  std::string text = legal;
  // The next search starts at p + 2, just past the two-byte UTF-8 sign just written, so the
  // replacement is never rescanned; e.g. "(C) A (C) B" becomes "© A © B".
  for (size_t p = text.find("(C)"); p != std::string::npos; p = text.find("(C)", p + 2)) text.replace(p, 3, "\xC2\xA9");
  return text;
}

void CSplashWnd::ShowOnce(wxWindow* parent) {
  if (!g_splashEnabled || g_splash != nullptr) return;
  const wxBitmap picture = LoadResourceBitmap(EditorRes::BitmapPath(IDB_SPLASH));
  if (!picture.IsOk()) return;  // no picture: no splash, the start goes on
  g_splash = new CSplashWnd(parent, picture);
  g_splash->Show();
  g_splash->Raise();
  g_splash->Update();
}

CSplashWnd::CSplashWnd(wxWindow* parent, const wxBitmap& picture)
    : wxFrame(parent, wxID_ANY, wxString(), wxDefaultPosition, picture.GetSize(),
              wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP | wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT),
      m_picture(picture),
      m_timer(this) {
  // The picture is painted on a child of its size, which gives the window
  // its size on every toolkit.
  m_canvas = new wxWindow(this, wxID_ANY, wxDefaultPosition, picture.GetSize());
  m_canvas->SetMinSize(picture.GetSize());
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_canvas, 1, wxEXPAND);
  SetSizerAndFit(sizer);
  CentreOnScreen();
  m_canvas->Bind(wxEVT_PAINT, &CSplashWnd::OnPaint, this);
  Bind(wxEVT_TIMER, &CSplashWnd::OnTimer, this);
  m_timer.StartOnce(2000);
}

CSplashWnd::~CSplashWnd() {
  if (g_splash == this) g_splash = nullptr;
}

void CSplashWnd::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(m_canvas);
  dc.DrawBitmap(m_picture, 0, 0);
  const wxSize size = m_canvas->GetClientSize();
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
  std::string legal;
  DWORD most = 0, least = 0;
  if (!GetFileVersion(wxGetApp().GetExePath(), most, least, &legal)) legal = GetBuildVersion().legalCopyright;
  const wxString text = Wx(NoticeText(legal));
  wxFont font(wxFontInfo(wxSize(0, 16)).Family(wxFONTFAMILY_ROMAN));
  dc.SetFont(font);
  dc.SetTextForeground(*wxWHITE);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const wxSize extent = dc.GetTextExtent(text);
  // Right-aligned 16 pixels in from the right edge, with its top two text heights above the
  // bottom.
  dc.DrawText(text, size.GetWidth() - 16 - extent.GetWidth(), size.GetHeight() - 2 * extent.GetHeight());
}

void CSplashWnd::OnTimer(wxTimerEvent&) { HideSplash(); }

void CSplashWnd::HideSplash() {
  if (g_splash == nullptr) return;
  CSplashWnd* splash = g_splash;
  // Cleared before Destroy, so a re-entrant call or the destructor's check finds no splash.
  g_splash = nullptr;
  splash->m_timer.Stop();
  splash->Destroy();
  // Repaints the main window at once where the splash covered it.
  if (wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr) top->Update();
}

bool CSplashWnd::FilterMessage(wxEvent& event) {
  if (g_splash == nullptr) return false;
  const wxEventType t = event.GetEventType();
  if (t == wxEVT_KEY_DOWN || t == wxEVT_LEFT_DOWN || t == wxEVT_RIGHT_DOWN || t == wxEVT_MIDDLE_DOWN) {
    HideSplash();
    return true;
  }
  return false;
}

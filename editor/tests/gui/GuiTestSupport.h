#pragma once
// What the tests under the X server share: pumping the toolkit's loop,
// screenshots read back from the X server itself, commands and clicks sent
// through the real event handlers.

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/window.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

// The toolkit paints on its main loop's own timers, which the toolkit's
// pending-event test does not see; the loop is iterated directly.
extern "C" int g_main_context_iteration(void* context, int mayBlock);

namespace guitest {

// Dispatches events until `done` holds or `seconds` pass.
inline bool PumpUntil(const std::function<bool()>& done, double seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, 0)) {
    }
    wxTheApp->ProcessPendingEvents();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

inline void Pump(double seconds) {
  PumpUntil([] { return false; }, seconds);
}

// What the screen shows of a window, read back from the X server.
wxImage Screenshot(wxWindow* w);

inline std::string ShotPath(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(ZV_SHOT_DIR);
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

// A button pressed as a click sends it.
inline void Press(wxWindow* window, int id) {
  wxWindow* button = window->FindWindow(id) != nullptr ? window->FindWindow(id) : window;
  wxCommandEvent e(wxEVT_BUTTON, id);
  e.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(e);
}

// A control's own event (a radio or check box clicked, a slider moved)
// as the control sends it, after its value has been set.
inline void Notify(wxWindow* control, wxEventType type, int intValue = 0) {
  wxCommandEvent e(type, control->GetId());
  e.SetEventObject(control);
  e.SetInt(intValue);
  control->GetEventHandler()->ProcessEvent(e);
}

// The focus leaving a control, and what was queued by it run.
inline void LeaveField(wxWindow* control) {
  wxFocusEvent e(wxEVT_KILL_FOCUS, control->GetId());
  e.SetEventObject(control);
  control->GetEventHandler()->ProcessEvent(e);
  wxTheApp->ProcessPendingEvents();
}

// Runs a dialog modally with `script` run inside its loop; the dialog is
// ended with Cancel if the script leaves it open.
inline int RunModal(wxDialog& dialog, const std::function<void()>& script) {
  dialog.CallAfter([&] {
    script();
    if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
  });
  return dialog.ShowModal();
}

}  // namespace guitest

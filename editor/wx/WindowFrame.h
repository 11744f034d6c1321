#pragma once
// A top-level window's placement as the screen shows it, frame and all.
//
// The toolkit learns the window manager's frame from a property that the
// window manager sets when it takes the window; when that comes late (a
// busy machine), the toolkit has already shown the window with no frame
// counted, keeps the inside and grows the whole by the frame, and its own
// rectangle then says the window is larger than the placement it was
// given. Here the frame is read from the window manager's property
// itself, whenever it is there, and the inside from the X server: the
// whole rectangle saved is the one the user sees, and a restored
// placement is brought back to exactly what was saved once the frame is
// known, however late that is. A window manager that says it tells frames
// but never tells one for a window it has put on the screen is waited for
// a few seconds; then the toolkit's own placement stands.

#include <wx/timer.h>
#include <wx/toplevel.h>

#include <chrono>
#include <optional>

// The whole window, frame and all, where the screen shows it; none while
// it is not on the screen or the window manager has not told its frame.
std::optional<wxRect> ShownOuterRect(wxTopLevelWindow* window);

class CWindowFrame {
 public:
  explicit CWindowFrame(wxTopLevelWindow* window);
  ~CWindowFrame();
  CWindowFrame(const CWindowFrame&) = delete;
  CWindowFrame& operator=(const CWindowFrame&) = delete;

  // Places the window, frame included, at `outer` (screen coordinates),
  // now and again once the window manager has framed it.
  void Restore(const wxRect& outer);
  // The same for the size alone, where the window manager places it.
  void RestoreSize(const wxSize& outer);
  // Places the window at `at` (screen coordinates), pulled back so that
  // all of it, frame included, is within `area`; its inside keeps the size
  // it was laid out at. Now with the frame the toolkit counts, and again
  // once the window manager has framed it.
  void PlaceWithin(const wxPoint& at, const wxRect& area);
  // Forgets a placement still to be matched (the window was maximised).
  void ForgetRestored();
  // The whole window where the screen shows it. While the window manager
  // has not told its frame, the placement restored, if any (nothing the
  // user did can have changed it), else the toolkit's rectangle.
  wxRect OuterRect() const;

  // How long a window on the screen waits for the frame of a window
  // manager that tells frames before the toolkit's placement stands.
  static constexpr std::chrono::milliseconds kFrameWait{4000};

 private:
  // A placement to match once the frame is known.
  struct Wanted {
    wxRect outer;        // the whole window; its size only when `size`
    bool position = false;
    bool size = false;
    std::optional<wxRect> within;  // pulled back into this, keeping the inside
  };
  void Want(const Wanted& wanted);
  // Matches the wanted placement once the window is on the screen and its
  // frame known; false while it must wait.
  bool MatchRestored();
  // Whether the window has been on the screen without a frame for longer
  // than a window manager takes to tell it.
  bool GaveUpOnFrame() const;
  void OnShow(wxShowEvent& event);
  void OnTimer(wxTimerEvent& event);

  wxTopLevelWindow* m_window;
  wxTimer m_timer;
  std::optional<Wanted> m_wanted;
  // Since when the window is on the screen with no frame told.
  std::optional<std::chrono::steady_clock::time_point> m_unframedSince;
};

#pragma once
// The whole editor started inside a test program, with a home folder of
// its own, and its commands sent as the menus send them. The test program
// brings wxIMPLEMENT_APP_NO_MAIN(CZelvaneApp).

#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "document/ZelvaneDoc.h"
#include "editor/wx/App.h"
#include "editor/wx/ZelvaneView.h"

namespace guitest {

// Starts the editor with `args` after the program's name; the settings and
// desktop files go to a new home folder, whose path is returned.
std::string StartEditor(const std::vector<std::string>& args);
// Closes the main window, ends the editor and removes the home folder.
void StopEditor(const std::string& home);

inline CZelvaneApp& App() { return wxGetApp(); }
inline CZelvaneView* View() { return App().GetView(); }
inline CZelvaneDoc* Doc() { return App().GetZelvaneDoc(); }

// A command as the menus send it, through the main window.
void Command(UINT id);
// Waits for a frame presented after now.
bool WaitForNewFrame();

}  // namespace guitest

#pragma once
// The desktop's file association in place of the registry's: a desktop
// entry that starts the editor with a file, the MIME type of ".zvx" files
// and the icons, written as per-user copies into the XDG data folder.

#include <string>

namespace EditorRes {

inline constexpr char kMimeType[] = "application/x-zelvane";
inline constexpr char kDesktopFileName[] = "zelvane.desktop";
inline constexpr char kMimeFileName[] = "zelvane.xml";
inline constexpr char kAppIconName[] = "zelvane";
inline constexpr char kDocIconName[] = "application-x-zelvane";

// The files of editor/res/desktop as built in.
const char* DesktopEntryTemplate();
const char* MimeInfoXml();

// The value of the entry's Exec key for an executable: its path quoted as
// one argument, then the file field code. Empty when the path cannot be
// written into a desktop entry (not absolute, control characters, not UTF-8).
std::string DesktopExecValue(const std::string& exePath);
// The desktop entry for an executable; empty when DesktopExecValue is.
std::string DesktopEntryFor(const std::string& exePath);

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share;
// empty when neither is known.
std::string DefaultDataHome();

struct DesktopInstall {
  bool entry = false;  // applications/zelvane.desktop is as it should be
  bool mime = false;   // mime/packages/zelvane.xml
  bool icons = false;  // icons/hicolor/NxN/{apps,mimetypes}/...
  bool changed = false;  // something was written
};

// Brings the per-user copies under `dataHome` up to date, writing only what
// differs. Failures are ignored: they only show in the result. The icons
// are taken from the resource folder (EditorRes::ResourceDir).
DesktopInstall InstallDesktopFiles(const std::string& dataHome, const std::string& exePath);

// Lets the desktop see changed files: runs update-mime-database and
// update-desktop-database on the folders under `dataHome` when they are
// installed. Failures are ignored.
void RefreshDesktopDatabases(const std::string& dataHome);

}  // namespace EditorRes

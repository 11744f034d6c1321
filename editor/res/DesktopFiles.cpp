/*
 * Writes the per-user desktop integration files. The Exec value is built from the executable path
 * with two layers of escaping and spliced into the built-in entry template. InstallDesktopFiles
 * then passes the entry, the MIME XML and every size of the main and document icons to
 * WriteIfDifferent, which leaves matching files alone and replaces the others by rename.
 * RefreshDesktopDatabases then runs the desktop's index tools over those folders that exist.
 */
#include "DesktopFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ResourceTables.h"
#include "platform/Process.h"

namespace EditorRes {
namespace {

// mkdir -p; existing folders are fine.
bool MakeDirs(const std::string& path) {
  if (path.empty()) return false;
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 skips a leading slash, so "/a/b" makes "/a" and then "/a/b"; the last
    // round, where find returns npos, takes the whole path.
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  // An existing name counts as success whatever it is, so this final stat is what rejects a plain
  // file standing at the full path.
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadWhole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  out = s.str();
  return true;
}

// Writes `content` to `path` unless it already holds exactly that. The new
// file replaces the old one only once it is complete. Returns whether the
// file is as wanted; `changed` is set when it was written.
bool WriteIfDifferent(const std::string& path, const std::string& content, bool& changed) {
  std::string old;
  if (ReadWhole(path, old) && old == content) return true;
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || !MakeDirs(path.substr(0, slash))) return false;
  // The temporary file sits in the target's own folder, so the rename replaces the target within
  // one file system and a reader sees either the old file or the whole new one.
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  // mkstemp creates the file for its owner only; these files are made readable by everyone.
  bool ok = ::fchmod(fd, 0644) == 0;
  size_t done = 0;
  while (ok && done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // `changed` is only ever set, never cleared, so one flag shared over several calls tells whether
  // any of them wrote.
  changed = true;
  return true;
}

}  // namespace

std::string DesktopExecValue(const std::string& exePath) {
  if (exePath.empty() || exePath[0] != '/' || !IsValidUtf8(exePath)) return {};
  // One argument in double quotes, where ", `, $ and \ take a backslash;
  // then the key's own escaping doubles every backslash, and a literal
  // percent sign is written twice so it is not read as a field code.
  std::string quoted = "\"";
  for (char c : exePath) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  // /opt/a$b is first quoted as "/opt/a\$b" and then written as "/opt/a\\$b" %f, while /x%y
  // becomes "/x%%y" %f.
  for (char c : quoted) {
    if (c == '\\') value += "\\\\";
    else if (c == '%') value += "%%";
    else value += c;
  }
  return value + " %f";
}

std::string DesktopEntryFor(const std::string& exePath) {
  std::string exec = DesktopExecValue(exePath);
  if (exec.empty()) return {};
  std::istringstream in(DesktopEntryTemplate());
  std::string line, out;
  while (std::getline(in, line)) out += (line.rfind("Exec=", 0) == 0 ? "Exec=" + exec : line) + "\n";
  return out;
}

std::string DefaultDataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share";
  return {};
}

DesktopInstall InstallDesktopFiles(const std::string& dataHome, const std::string& exePath) {
  DesktopInstall result;
  if (dataHome.empty() || dataHome[0] != '/') return result;
  std::string entry = DesktopEntryFor(exePath);
  // With no usable Exec value the entry is skipped and `entry` stays false; the MIME file is still
  // tried.
  if (!entry.empty())
    result.entry = WriteIfDifferent(dataHome + "/applications/" + kDesktopFileName, entry, result.changed);
  result.mime = WriteIfDifferent(dataHome + "/mime/packages/" + kMimeFileName, MimeInfoXml(), result.changed);

  result.icons = true;
  for (const auto& icon : Icons()) {
    // Only the main-frame and document icons go to the desktop; every other icon in the table is
    // skipped.
    const char* name = icon.id == IDR_MAINFRAME ? kAppIconName : icon.id == IDR_DOCTYPE ? kDocIconName : nullptr;
    if (name == nullptr) continue;
    const char* context = icon.id == IDR_MAINFRAME ? "apps" : "mimetypes";
    for (int size : icon.sizes) {
      std::string png;
      std::string dir = dataHome + "/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/" + context;
      if (!ReadWhole(IconPath(icon.id, size), png) ||
          !WriteIfDifferent(dir + "/" + name + ".png", png, result.changed))
        result.icons = false;
    }
  }
  return result;
}

void RefreshDesktopDatabases(const std::string& dataHome) {
  if (dataHome.empty() || dataHome[0] != '/') return;
  const std::pair<const char*, std::string> tools[] = {
      {"update-mime-database", dataHome + "/mime"},
      {"update-desktop-database", dataHome + "/applications"},
  };
  for (const auto& [program, folder] : tools) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    pid_t pid = StartProcess(program, {folder});
    // Each tool that started is waited for before the next, so the MIME database is updated before
    // the applications one.
    if (pid > 0) WaitProcess(pid);
  }
}

}  // namespace EditorRes

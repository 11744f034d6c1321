/*
 * Writes the chosen objects to a temporary file with a unique name and starts the player process
 * on it. The file of the last successful start is kept in m_path, and the next hand-over, Discard
 * or the destructor removes it. SweepStale removes files left behind by runs that have ended.
 */
#include "PlayerHandOver.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "AppCore.h"
#include "editor/res/ResourceIds.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/TempFiles.h"

namespace {

const char* const kExtensions[] = {".Y3D", ".dxf"};

void Remove(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace

CPlayerHandOver::~CPlayerHandOver() { Discard(); }

void CPlayerHandOver::Discard() {
  Remove(m_path);
  m_path.clear();
}

BOOL CPlayerHandOver::Run(const tagPLAYER_INFO& player, const std::function<BOOL(const std::string& path)>& write) {
  if (player.path.empty()) {
    AfxMessageBox(IDS_PLAYER_NOT_FOUND, MB_OK);
    return FALSE;
  }
  const std::string folder = GetPrivateTempFolder();
  // Index 0 is the BIN3D extension and index 1 the DXF one; SweepStale tries both.
  const std::string path = CreateUniqueTempFile(folder, kPrefix, kExtensions[player.useBin3D ? 0 : 1]);
  if (path.empty()) {
    ShowErrorBox(std::string(std::strerror(errno)));
    return FALSE;
  }
  // Until Release, the guard owns the file, so a failed write or a failed start removes it on
  // return.
  CTempFileGuard guard(path);
  if (!write(path)) return FALSE;
  const UINT failure = StartPlayer(player.path, path);
  if (failure != 0) {
    AfxMessageBox(failure, MB_OK);
    return FALSE;
  }
  // The player has the new file; the one it was handed before goes.
  Discard();
  m_path = guard.Release();
  return TRUE;
}

UINT CPlayerHandOver::StartPlayer(const std::string& program, const std::string& file, int* pid) {
  std::string error;
  const pid_t child = ::StartProcess(program, {file}, &error);
  if (child < 0) {
    const int err = errno;
    // Errors that mean the file exists but cannot be run map to "not a program"; every other
    // error, ENOENT among them, maps to "not found".
    switch (err) {
      case ENOEXEC:
      case EACCES:
      case EPERM:
      case EISDIR:
      case ETXTBSY:
        return IDS_PLAYER_NOT_EXE;
      default:
        return IDS_PLAYER_NOT_FOUND;
    }
  }
  if (pid != nullptr) *pid = child;
  // Nobody waits for the player; a thread reaps it when it ends.
  std::thread([child] { WaitProcess(child); }).detach();
  return 0;
}

int CPlayerHandOver::SweepStale() {
  const std::string folder = GetPrivateTempFolder();
  if (folder.empty()) return 0;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    for (const char* ext : kExtensions) {
      const std::string instance = InstanceIdFromTempName(name, kPrefix, ext);
      // An empty id means the name is not a hand-over name with this extension; files of running
      // instances are kept.
      if (instance.empty() || IsInstanceAlive(instance)) continue;
      if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0) ++removed;
    }
  }
  ::closedir(dir);
  return removed;
}

/*
 * Makes a per-user folder under TMPDIR or /tmp, checked to be a real directory owned by this user
 * with mode 0700. It creates the temporary files of this instance in that folder. Each instance
 * holds an exclusive flock on "<id>.lock" in the folder, and its file names embed the same
 * eight-hex-digit id. Another instance can therefore tell from a name whether the owner still
 * runs. g_lock guards the folder and lock globals, while the sequence counter is atomic.
 */
#include "TempFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

namespace {

std::mutex g_lock;
std::string g_baseOverride;
std::string g_folder;        // the private folder once made
int g_lockFd = -1;           // this instance's lock file
std::string g_lockPath;
std::atomic<uint32_t> g_seq{0};

// Built once per process: random bits XORed with the shifted pid, printed as exactly eight
// lowercase hex digits by "%08x".
const std::string& InstanceId() {
  static const std::string id = [] {
    std::random_device rd;
    uint32_t r = rd() ^ (static_cast<uint32_t>(::getpid()) << 8);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", r);
    return std::string(buf);
  }();
  return id;
}

// A TMPDIR that is unset, empty or relative is ignored.
std::string BaseFolder() {
  if (!g_baseOverride.empty()) return g_baseOverride;
  const char* t = std::getenv("TMPDIR");
  if (t && *t == '/') return t;
  return "/tmp";
}

// Makes or checks the private folder; sets errno on failure.
bool MakePrivateFolder(const std::string& dir) {
  // An existing path is accepted, then checked with lstat. It must not be a symbolic link, must be
  // a directory and must belong to the effective user; otherwise errno is EACCES.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    errno = EACCES;
    return false;
  }
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

// The lock file is unlinked before its descriptor is closed, so it disappears while the lock is
// still held.
void DropLockLocked() {
  if (g_lockFd >= 0) {
    ::unlink(g_lockPath.c_str());
    ::close(g_lockFd);
  }
  g_lockFd = -1;
  g_lockPath.clear();
}

// Its destructor runs at static destruction, removing this instance's lock file when the process
// exits normally.
struct LockCleanup {
  ~LockCleanup() {
    std::lock_guard<std::mutex> g(g_lock);
    DropLockLocked();
  }
} g_cleanup;

// A successful folder is cached; a failure is not, so the next call tries again.
std::string FolderLocked() {
  if (!g_folder.empty()) return g_folder;
  std::string dir = BaseFolder() + "/zelvane-" + std::to_string(::geteuid());
  if (!MakePrivateFolder(dir)) return {};
  g_folder = dir;
  return g_folder;
}

bool AcquireLocked() {
  if (g_lockFd >= 0) return true;
  std::string dir = FolderLocked();
  if (dir.empty()) return false;
  std::string path = dir + "/" + InstanceId() + ".lock";
  // O_EXCL makes a leftover file with this instance's id a failure rather than something reused.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  g_lockFd = fd;
  g_lockPath = path;
  return true;
}

}  // namespace

// The instance lock is taken on the first success and kept until exit or
// SetTempBaseFolderForTesting.
std::string GetPrivateTempFolder() {
  std::lock_guard<std::mutex> g(g_lock);
  std::string dir = FolderLocked();
  // Files made without this instance's lock would look like a dead
  // instance's to another instance's sweep, so none are made then.
  if (dir.empty() || !AcquireLocked()) return {};
  return dir;
}

void SetTempBaseFolderForTesting(const std::string& base) {
  std::lock_guard<std::mutex> g(g_lock);
  DropLockLocked();
  g_baseOverride = base;
  g_folder.clear();
}

const std::string& GetInstanceId() { return InstanceId(); }

// A missing lock file means not alive. Any other open error counts as alive. A file whose shared
// lock can be taken has no holder, so it is a dead instance's and is removed.
bool IsInstanceAlive(const std::string& instanceId) {
  if (instanceId == InstanceId()) return true;
  std::string dir;
  {
    std::lock_guard<std::mutex> g(g_lock);
    dir = FolderLocked();
  }
  if (dir.empty()) return true;  // cannot tell: treat as alive
  std::string path = dir + "/" + instanceId + ".lock";
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno != ENOENT;
  bool alive = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  if (!alive) {
    // The instance died without cleaning up: its lock file goes too.
    ::unlink(path.c_str());
  }
  ::close(fd);
  return alive;
}

std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix, const std::string& extension) {
  if (folder.empty()) {
    errno = ENOENT;
    return {};
  }
  std::string pre = prefix.substr(0, 3);
  std::string dir = folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char seq[16];
    // The sequence is masked to six hex digits, so after 0xFFFFFF it wraps to 000000. Example:
    // prefix "zvtemp", id "1a2b3c4d", first call and ".tmp" give "zvt1a2b3c4d000001.tmp".
    std::snprintf(seq, sizeof seq, "%06x", (g_seq.fetch_add(1) + 1) & 0xFFFFFF);
    std::string path = dir + "/" + pre + InstanceId() + seq + extension;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a name clash is retried; any other open error ends the call with the errno from open.
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

std::string InstanceIdFromTempName(const std::string& fileName, const std::string& prefix, const std::string& extension) {
  std::string pre = prefix.substr(0, 3);
  // <pre><8 hex><6 hex><extension>
  if (fileName.size() != pre.size() + 8 + 6 + extension.size()) return {};
  if (fileName.compare(0, pre.size(), pre) != 0) return {};
  if (fileName.compare(fileName.size() - extension.size(), extension.size(), extension) != 0) return {};
  for (size_t i = pre.size(); i < pre.size() + 14; ++i) {
    char c = fileName[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
  }
  return fileName.substr(pre.size(), 8);
}

CTempFileGuard::~CTempFileGuard() { Remove(); }

// The file held before is deleted first, so at most one path is owned.
void CTempFileGuard::Reset(std::string path) {
  Remove();
  m_path = std::move(path);
}

// Hands the path to the caller, and the destructor then deletes nothing.
std::string CTempFileGuard::Release() {
  std::string p = std::move(m_path);
  m_path.clear();
  return p;
}

// errno is restored, so cleanup during error handling does not overwrite the error being reported.
void CTempFileGuard::Remove() {
  if (!m_path.empty()) {
    int saved = errno;
    ::unlink(m_path.c_str());
    errno = saved;
    m_path.clear();
  }
}

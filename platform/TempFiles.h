#pragma once
// Temporary files. Our own temporary files live in a private folder of the
// user ($TMPDIR/zelvane-<uid>, else /tmp), mode 0700, owned by the user and
// never a symbolic link. Names carry a three-letter prefix and the id of the
// running instance; every instance holds a lock file in that folder, so a
// later sweep can tell the files of dead instances from those of live ones.

#include <string>

// The private folder, created on first use, with this instance's lock file
// held in it; empty when either cannot be made safe (errno tells why).
std::string GetPrivateTempFolder();

// For tests: use another base folder in place of $TMPDIR (empty: back to
// the environment). Drops the instance lock of the old folder.
void SetTempBaseFolderForTesting(const std::string& base);

// The id of this running instance, as it appears in temporary file names.
const std::string& GetInstanceId();

// TRUE while the instance with this id still runs (its lock is held).
bool IsInstanceAlive(const std::string& instanceId);

// Creates a new empty file "<folder>/<prefix><instance><seq><extension>"
// with O_CREAT|O_EXCL|O_NOFOLLOW and mode 0600, and returns its path; empty
// on failure (errno tells why). The prefix is cut to three characters.
// Files handed to other programs keep the extension that names their format.
std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix,
                                 const std::string& extension = ".tmp");

// The instance id inside a name made by CreateUniqueTempFile with this
// prefix and extension, or empty when the name is not one of ours.
std::string InstanceIdFromTempName(const std::string& fileName, const std::string& prefix,
                                   const std::string& extension = ".tmp");

// Removes a temporary file when the scope ends, on every path, unless
// released.
class CTempFileGuard {
 public:
  CTempFileGuard() = default;
  explicit CTempFileGuard(std::string path) : m_path(std::move(path)) {}
  ~CTempFileGuard();
  CTempFileGuard(const CTempFileGuard&) = delete;
  CTempFileGuard& operator=(const CTempFileGuard&) = delete;
  CTempFileGuard(CTempFileGuard&& other) noexcept : m_path(std::move(other.m_path)) { other.m_path.clear(); }

  void Reset(std::string path);
  // Keeps the file: the guard forgets it.
  std::string Release();
  // Removes the file now.
  void Remove();
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

/*
 * Gives the program one file interface over two stores: CFile wraps a POSIX descriptor, and
 * CMemFile keeps the bytes in a vector with its own position. CFile::Open works in a fixed order:
 * mode flags, open, reject directories, take the sharing lock, truncate. It stores the descriptor
 * only once every step passes and closes it on each failure. System errors become CFileException
 * through ErrnoToCause. Read and Write loop until the request is met, retrying on EINTR, and Close
 * reports a failing close while Abort ignores it.
 */
#include "File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace {

// Keeps the raw errno beside the cause mapped from it, together with the path.
CFileException MakeError(int err, const std::string& path) {
  return CFileException(CFileException::ErrnoToCause(err), err, path);
}

}  // namespace

// Open fills a local exception that is then thrown whole, so the constructor either yields an open
// file or throws with the cause, errno and path.
CFile::CFile(const std::string& path, UINT openFlags) {
  CFileException e;
  if (!Open(path, openFlags, &e)) throw e;
}

CFile::~CFile() {
  if (m_fd >= 0) ::close(m_fd);
}

BOOL CFile::Open(const std::string& path, UINT openFlags, CFileException* error) {
  // Reopening an open object first drops the old descriptor, without reporting errors from closing
  // it.
  if (m_fd >= 0) Abort();
  m_strFileName = path;

  int flags = O_CLOEXEC;
  // The low two bits pick the access; a value of 0 or 3 there opens read-only.
  switch (openFlags & 0x3) {
    case modeWrite: flags |= O_WRONLY; break;
    case modeReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  if (openFlags & modeCreate) flags |= O_CREAT;

  // An empty path is refused before open is called and is reported as badPath with ENOENT.
  if (path.empty()) {
    if (error) *error = CFileException(CFileException::badPath, ENOENT, path);
    return FALSE;
  }

  // The 0666 mode applies only when O_CREAT creates the file, and the process umask is removed
  // from it.
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    if (error) *error = MakeError(errno, path);
    return FALSE;
  }

  struct stat st {};
  // A directory can be opened read-only, so it is caught here and reported as EISDIR.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    if (error) *error = MakeError(err, path);
    return FALSE;
  }

  // Sharing: every open of a regular file takes a lock on it, shared when it
  // lets others in, exclusive when it denies them something. Devices and
  // pipes are not shared out this way.
  UINT share = openFlags & 0x70;
  // The share bits are masked with 0x70. Deny-none and compat take a shared lock, and any other
  // share value takes an exclusive one. LOCK_NB makes a conflicting lock fail at once instead of
  // waiting.
  int lockOp = (share == shareDenyNone || share == shareCompat) ? LOCK_SH : LOCK_EX;
  if (S_ISREG(st.st_mode) && ::flock(fd, lockOp | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    if (error) *error = MakeError(err == EWOULDBLOCK ? EWOULDBLOCK : err, path);
    return FALSE;
  }

  // Truncate only once we hold the lock, so a shared-out file is never emptied.
  if ((openFlags & modeCreate) && !(openFlags & modeNoTruncate) && S_ISREG(st.st_mode)) {
    if (::ftruncate(fd, 0) != 0) {
      int err = errno;
      ::close(fd);
      if (error) *error = MakeError(err, path);
      return FALSE;
    }
  }
  // The descriptor is stored only here, so a failed Open leaves m_fd at -1.
  m_fd = fd;
  return TRUE;
}

size_t CFile::Read(void* buffer, size_t count) {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  auto* p = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  // Short reads are normal for pipes and interrupted calls, so the loop keeps reading. A zero
  // return is end of file, and the count read so far is returned, which may be less than count.
  while (done < count) {
    ssize_t n = ::read(m_fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      CFileException::ThrowErrno(errno, m_strFileName);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void CFile::Write(const void* buffer, size_t count) {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  const auto* p = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(m_fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      CFileException::ThrowErrno(errno, m_strFileName);
    }
    // A write that returns 0 would make the loop spin forever, so it is reported as a full disk.
    if (n == 0) CFileException::ThrowErrno(ENOSPC, m_strFileName);
    done += static_cast<size_t>(n);
  }
}

uint64_t CFile::Seek(int64_t offset, SeekPosition from) {
  // Any value other than begin or current counts as end.
  int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(m_fd, static_cast<off_t>(offset), whence);
  if (r < 0) {
    int err = errno;
    // EBADF, as from an unopened object, is reported as invalidFile; other failures, such as a
    // negative target, are reported as badSeek.
    AfxThrowFileException(err == EBADF ? CFileException::invalidFile : CFileException::badSeek, err, m_strFileName);
  }
  return static_cast<uint64_t>(r);
}

uint64_t CFile::GetPosition() const {
  off_t r = ::lseek(m_fd, 0, SEEK_CUR);
  if (r < 0) CFileException::ThrowErrno(errno, m_strFileName);
  return static_cast<uint64_t>(r);
}

uint64_t CFile::GetLength() const {
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) CFileException::ThrowErrno(errno, m_strFileName);
  return static_cast<uint64_t>(st.st_size);
}

void CFile::SetLength(uint64_t length) {
  if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0) CFileException::ThrowErrno(errno, m_strFileName);
}

void CFile::Flush() {}

// An unopened file is skipped. EINVAL and EROFS are not reported, since they mean the descriptor
// cannot be synced.
void CFile::Sync() {
  if (m_fd >= 0 && ::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
    CFileException::ThrowErrno(errno, m_strFileName);
}

void CFile::Close() {
  if (m_fd < 0) return;
  // m_fd is cleared before close, so a throw still leaves the object closed and the destructor
  // will not close the number again.
  int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0 && errno != EINTR) CFileException::ThrowErrno(errno, m_strFileName);
}

void CFile::Abort() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

// ---------------------------------------------------------------------------

CMemFile::CMemFile(size_t growBytes) { m_data.reserve(growBytes); }

CMemFile::CMemFile(std::vector<uint8_t> data) : m_data(std::move(data)) {}

BOOL CMemFile::Open(const std::string&, UINT, CFileException* error) {
  // A memory file has no path to open, so Open always fails with genericException and errno 0.
  if (error) *error = CFileException(CFileException::genericException, 0, {});
  return FALSE;
}

size_t CMemFile::Read(void* buffer, size_t count) {
  if (m_position >= m_data.size()) return 0;
  // Reads stop at the end of the data: with 10 bytes at position 8, a request for 5 copies 2. A
  // position past the end, which Seek allows, reads nothing.
  size_t n = static_cast<size_t>(std::min<uint64_t>(count, m_data.size() - m_position));
  std::memcpy(buffer, m_data.data() + m_position, n);
  m_position += n;
  return n;
}

void CMemFile::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  // Writing past the end grows the vector, and resize zero-fills any gap left by seeking beyond
  // it. At position 20 on 10 bytes, bytes 10 to 19 become zero.
  uint64_t endPos = m_position + count;
  if (endPos > m_data.max_size()) AfxThrowMemoryException();
  if (endPos > m_data.size()) CallOrThrowMemory([&] { m_data.resize(static_cast<size_t>(endPos)); });
  std::memcpy(m_data.data() + m_position, buffer, count);
  m_position = endPos;
}

uint64_t CMemFile::Seek(int64_t offset, SeekPosition from) {
  // Targets past the end are kept; only a negative target throws.
  int64_t base = from == begin ? 0 : from == current ? static_cast<int64_t>(m_position) : static_cast<int64_t>(m_data.size());
  int64_t target = base + offset;
  if (target < 0) AfxThrowFileException(CFileException::badSeek, EINVAL, {});
  m_position = static_cast<uint64_t>(target);
  return m_position;
}

void CMemFile::SetLength(uint64_t length) {
  CallOrThrowMemory([&] { m_data.resize(static_cast<size_t>(length)); });
  // Shrinking below the position pulls the position back to the new end.
  if (m_position > length) m_position = length;
}

std::vector<uint8_t> CMemFile::Detach() {
  // A moved-from vector is valid but unspecified, so clear makes the empty state certain.
  std::vector<uint8_t> out = std::move(m_data);
  m_data.clear();
  m_position = 0;
  return out;
}

void CMemFile::Attach(std::vector<uint8_t> data) {
  m_data = std::move(data);
  m_position = 0;
  // Attaching also reopens a closed memory file.
  m_closed = false;
}

/*
 * Implements the two byte streams under scene files on POSIX. CSafeOutputFile writes, optionally
 * through zlib gzip deflate, into a hidden temporary file beside the target, and renames it over
 * the target in Commit only after setting permissions and flushing to disk. The first failure is
 * recorded in m_error, later writes do nothing, and Commit or CheckFailure turns it into ltErrIO.
 * CSceneInput opens a regular file and looks at its first buffered block for the gzip signature.
 * Read then serves bytes straight from that buffer or inflates them, including concatenated gzip
 * members.
 */
#include "FileStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

constexpr size_t kBufferSize = 64 * 1024;

std::string ErrnoText(int err) {
  char buf[256];
  return ::strerror_r(err, buf, sizeof buf);
}

// The permissions a newly created file gets: 0666 less the umask, read
// without changing it (another thread may be creating files).
mode_t NewFileMode() {
  // 022 is used when the status file has no Umask line.
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      // The value after "Umask:" is octal; for example, 0027 gives mode 0640.
      mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
      break;
    }
  }
  return 0666 & ~mask;
}

}  // namespace

// ---- CSafeOutputFile --------------------------------------------------------

CSafeOutputFile::CSafeOutputFile(const std::string& target, bool compress) : m_target(target), m_compress(compress) {
  if (target.empty()) throw ltErrIO("no file name to save to");
  size_t slash = target.rfind('/');
  // A target directly under the root keeps "/" as its folder, so "/a.xv3" gives folder "/" and
  // name "a.xv3", while a target without a slash uses ".".
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty()) throw ltErrIO("no file name to save to: " + target);
  // The temporary file sits in the target's folder so the final rename stays within one file
  // system; for example, "out/a.xv3" gives "out/.a.xv3.XXXXXX".
  std::string pattern = folder + "/." + name + ".XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  m_fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (m_fd < 0) throw ltErrIO("cannot create a file in " + folder + ": " + ErrnoText(errno));
  m_tempPath = buf.data();
  if (m_compress) {
    // Window bits 15 + 16: a gzip wrapper.
    if (deflateInit2(&m_zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      ::close(m_fd);
      ::unlink(m_tempPath.c_str());
      throw ltErrNoMemory();
    }
    m_deflating = true;
    m_zbuf.resize(kBufferSize);
  }
}

CSafeOutputFile::~CSafeOutputFile() {
  if (m_deflating) deflateEnd(&m_zs);
  if (m_fd >= 0) ::close(m_fd);
  if (!m_committed && !m_tempPath.empty()) ::unlink(m_tempPath.c_str());
}

void CSafeOutputFile::Fail(const std::string& what, int err) {
  // Only the first failure is kept, so later errors do not hide its cause.
  if (m_error.empty()) m_error = what + (err ? ": " + ErrnoText(err) : std::string());
}

void CSafeOutputFile::CheckFailure() const {
  if (!m_error.empty()) throw ltErrIO("cannot write " + m_target + ": " + m_error);
}

bool CSafeOutputFile::WriteRaw(const void* data, size_t size) {
  if (!m_error.empty()) return false;
  // m_failAfter is SIZE_MAX unless a test set a limit. With a limit of 10, a 4-byte write leaves
  // 6, and a following 8-byte write fails.
  if (size > m_failAfter) {
    Fail("no space left on the device", ENOSPC);
    return false;
  }
  if (m_failAfter != SIZE_MAX) m_failAfter -= size;
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(m_fd, p, size);
    if (n < 0) {
      // Interrupted writes are retried, and short writes continue from where they stopped.
      if (errno == EINTR) continue;
      Fail("write failed", errno);
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CSafeOutputFile::Deflate(int flush) {
  int ret;
  do {
    m_zs.next_out = m_zbuf.data();
    m_zs.avail_out = static_cast<uInt>(m_zbuf.size());
    ret = deflate(&m_zs, flush);
    if (ret == Z_STREAM_ERROR) {
      Fail("compression failed", 0);
      return false;
    }
    if (!WriteRaw(m_zbuf.data(), m_zbuf.size() - m_zs.avail_out)) return false;
  } while (m_zs.avail_out == 0 || (flush == Z_FINISH && ret != Z_STREAM_END));
  return true;
}

bool CSafeOutputFile::Write(const void* data, size_t size) {
  if (!m_error.empty()) return false;
  if (!m_compress) return WriteRaw(data, size);
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // Input is fed at most kBufferSize bytes at a time so each length fits zlib's uInt.
    auto chunk = static_cast<uInt>(std::min<size_t>(size, kBufferSize));
    m_zs.next_in = const_cast<unsigned char*>(p);
    m_zs.avail_in = chunk;
    if (!Deflate(Z_NO_FLUSH)) return false;
    p += chunk;
    size -= chunk;
  }
  return true;
}

void CSafeOutputFile::Commit() {
  if (m_compress && m_error.empty()) {
    m_zs.next_in = nullptr;
    m_zs.avail_in = 0;
    // The finishing flush writes the gzip trailer; a failure is recorded in m_error and raised
    // just below.
    Deflate(Z_FINISH);
  }
  if (!m_error.empty()) CheckFailure();
  struct stat st {};
  // An existing regular target keeps its permission bits; otherwise the file gets the mode a newly
  // created file would have.
  mode_t mode = ::stat(m_target.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : NewFileMode();
  if (::fchmod(m_fd, mode) != 0) Fail("cannot set permissions", errno);
  if (m_error.empty() && ::fsync(m_fd) != 0) Fail("cannot flush to disk", errno);
  int fd = m_fd;
  // m_fd is cleared before closing so the destructor does not close it again when a later step
  // throws.
  m_fd = -1;
  if (::close(fd) != 0 && m_error.empty()) Fail("write failed", errno);
  // Renaming only after fsync and close means the target holds either the old file or the complete
  // new one.
  if (m_error.empty() && ::rename(m_tempPath.c_str(), m_target.c_str()) != 0) Fail("cannot replace the file", errno);
  if (!m_error.empty()) CheckFailure();
  m_committed = true;
}

// ---- CSceneInput --------------------------------------------------------------

CSceneInput::CSceneInput(const std::string& path) : m_path(path) {
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) throw ltErrIO("cannot open " + path + ": " + ErrnoText(errno));
  struct stat st {};
  if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(m_fd);
    m_fd = -1;
    throw ltErrIO("not a file: " + path);
  }
  m_in.resize(kBufferSize);
  if (!Refill()) {
    ::close(m_fd);
    m_fd = -1;
    throw ltErrIO("cannot read " + path + ": " + m_error);
  }
  // The signature bytes 0x1F 0x8B are checked in the first block only, and a file shorter than two
  // bytes is read as plain.
  m_compressed = m_zs.avail_in >= 2 && m_in[0] == 0x1F && m_in[1] == 0x8B;
  if (m_compressed) {
    if (inflateInit2(&m_zs, 15 + 16) != Z_OK) {
      ::close(m_fd);
      m_fd = -1;
      throw ltErrNoMemory();
    }
    m_inflating = true;
  }
}

CSceneInput::~CSceneInput() {
  if (m_inflating) inflateEnd(&m_zs);
  if (m_fd >= 0) ::close(m_fd);
}

// Reads the next block of the file into m_in (next_in/avail_in).
bool CSceneInput::Refill() {
  for (;;) {
    ssize_t n = ::read(m_fd, m_in.data(), m_in.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      m_error = ErrnoText(errno);
      return false;
    }
    m_zs.next_in = m_in.data();
    m_zs.avail_in = static_cast<uInt>(n);
    // A read of 0 bytes marks the end of the file and leaves avail_in at 0, so plain reads then
    // return 0.
    if (n == 0) m_eof = true;
    return true;
  }
}

int CSceneInput::Read(char* buffer, int size) {
  if (!m_error.empty()) return -1;
  return m_compressed ? ReadCompressed(buffer, size) : ReadPlain(buffer, size);
}

int CSceneInput::ReadPlain(char* buffer, int size) {
  if (m_zs.avail_in == 0 && !m_eof && !Refill()) return -1;
  auto n = static_cast<int>(std::min<uInt>(m_zs.avail_in, static_cast<uInt>(size)));
  std::memcpy(buffer, m_zs.next_in, static_cast<size_t>(n));
  m_zs.next_in += n;
  m_zs.avail_in -= static_cast<uInt>(n);
  return n;
}

int CSceneInput::ReadCompressed(char* buffer, int size) {
  m_zs.next_out = reinterpret_cast<unsigned char*>(buffer);
  m_zs.avail_out = static_cast<uInt>(size);
  // Loops until inflate has produced at least one byte, so a return of 0 only means the end of the
  // data.
  while (m_zs.avail_out == static_cast<uInt>(size)) {
    if (m_zs.avail_in == 0) {
      if (m_eof) {
        // The end of the file is accepted only right after a member ended; otherwise the data was
        // cut short.
        if (m_streamEnded) return 0;
        m_error = "the compressed data ends early";
        return -1;
      }
      if (!Refill()) return -1;
      continue;
    }
    if (m_streamEnded) {
      // Another gzip member follows.
      if (inflateReset(&m_zs) != Z_OK) break;
      m_streamEnded = false;
    }
    int ret = inflate(&m_zs, Z_NO_FLUSH);
    if (ret == Z_STREAM_END) {
      m_streamEnded = true;
    } else if (ret != Z_OK && ret != Z_BUF_ERROR) {
      m_error = "the compressed data is damaged";
      return -1;
    }
  }
  return size - static_cast<int>(m_zs.avail_out);
}

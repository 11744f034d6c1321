/*
 * Writes and checks the undo header, creates undo files in the private temporary folder, and
 * sweeps away undo files whose instance no longer runs. CreateUndoFile throws the errno of
 * whichever step failed. IsUndoDataFile opens a file without following links or blocking and reads
 * its header, and RemoveStaleUndoFiles calls it before each unlink, so it only removes regular
 * files that start with the header.
 */
#include "UndoFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/TempFiles.h"

void WriteUndoHeader(CArchive& ar) { ar.Write(kUndoHeader, kUndoHeaderSize); }

void ReadUndoHeader(CArchive& ar, const std::string& fileName) {
  char bytes[kUndoHeaderSize] = {};
  size_t got = ar.Read(bytes, kUndoHeaderSize);
  // A short read and differing bytes raise the same generic exception, so a truncated stream and a
  // foreign one are reported alike.
  if (got != kUndoHeaderSize || std::memcmp(bytes, kUndoHeader, kUndoHeaderSize) != 0)
    AfxThrowArchiveException(CArchiveException::genericException, fileName);
}

std::string CreateUndoFile() {
  std::string folder = GetPrivateTempFolder();
  if (folder.empty()) CFileException::ThrowErrno(errno, "");
  std::string path = CreateUniqueTempFile(folder, kUndoFilePrefix);
  if (path.empty()) CFileException::ThrowErrno(errno, folder);
  return path;
}

bool IsUndoDataFile(const std::string& path) {
  // Non-blocking so that a FIFO planted under a matching name cannot hang us.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool result = false;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char bytes[kUndoHeaderSize];
    size_t got = 0;
    while (got < kUndoHeaderSize) {
      ssize_t n = ::read(fd, bytes + got, kUndoHeaderSize - got);
      // A read interrupted by a signal is retried; end of file or any other error leaves got below
      // 13, so the result is false.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    result = got == kUndoHeaderSize && std::memcmp(bytes, kUndoHeader, kUndoHeaderSize) == 0;
  }
  ::close(fd);
  return result;
}

int RemoveStaleUndoFiles(const std::string& folder) {
  if (folder.empty()) return 0;
  // Once the folder is open, closedir runs on every return.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return 0;
  int removed = 0;
  while (dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    std::string instance = InstanceIdFromTempName(name, kUndoFilePrefix);
    // Names that yield no instance, and files of running instances, are skipped.
    if (instance.empty() || IsInstanceAlive(instance)) continue;
    std::string path = folder + "/" + name;
    // A failed unlink is neither counted nor reported.
    if (IsUndoDataFile(path) && ::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

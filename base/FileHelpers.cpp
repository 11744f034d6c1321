/*
 * Opens files as archives and splits or trims paths. ArchiveOn is the one place an archive's file
 * is opened. It throws the exception that Open filled, can seek to the end for appending, and
 * gives the file to a CFileArchive that owns it. The create, open and close functions pick its
 * flags and mode.
 */
#include "FileHelpers.h"

#include <cerrno>
#include <cstring>

#include "platform/Messages.h"
#include "platform/TempFiles.h"

namespace {

// An archive that owns the file it runs on.
struct CFileHolder {
  std::unique_ptr<CFile> m_ownedFile;
};

// CFileHolder is listed first, so m_ownedFile is built before CArchive receives its pointer, and
// it is destroyed after the archive.
class CFileArchive : private CFileHolder, public CArchive {
 public:
  CFileArchive(std::unique_ptr<CFile> file, UINT mode)
      : CFileHolder{std::move(file)}, CArchive(m_ownedFile.get(), mode) {}
};

std::unique_ptr<CArchive> ArchiveOn(const std::string& path, UINT openFlags, UINT mode, bool append) {
  auto file = std::make_unique<CFile>();
  CFileException e;
  if (!file->Open(path, openFlags, &e)) throw e;
  if (append) file->SeekToEnd();
  return std::make_unique<CFileArchive>(std::move(file), mode);
}

}  // namespace

std::string GetFileNamePart(const std::string& path) {
  size_t p = path.rfind('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string GetFolderPart(const std::string& path) {
  size_t p = path.rfind('/');
  // A path whose only slash is first, as "/x", gives an empty folder, not "/".
  return p == std::string::npos ? std::string() : path.substr(0, p);
}

BOOL GetModuleVersion(void* moduleHandle, DWORD& most, DWORD& least, std::string* legalText) {
  std::string path = GetModulePath(moduleHandle);
  if (path.empty()) return FALSE;
  return GetFileVersion(path, most, least, legalText);
}

BOOL GetFileVersion(const std::string& path, DWORD& most, DWORD& least, std::string* legalText) {
  return ReadVersionRecord(path, most, least, legalText);
}

void TrimLeadingBlanks(std::string& text) {
  size_t n = text.find_first_not_of(' ');
  if (n == std::string::npos)
    text.clear();
  else
    text.erase(0, n);
}

BOOL CreateTempFileName(std::string& path, const std::string& prefix) {
  std::string folder = GetPrivateTempFolder();
  std::string made = folder.empty() ? std::string() : CreateUniqueTempFile(folder, prefix);
  if (made.empty()) {
    // Runs before anything else can change errno, which it reports.
    ShowLastError();
    return FALSE;
  }
  path = made;
  return TRUE;
}

void ShowSystemError(int err) {
  char buf[256];
  const char* text = ::strerror_r(err, buf, sizeof buf);
  ShowErrorBox(text ? text : "Unknown error", MB_OK | MB_ICONINFORMATION);
}

void ShowLastError() { ShowSystemError(errno); }

std::unique_ptr<CArchive> CreateArchiveFile(const std::string& path) {
  {
    CFile probe;
    CFileException e;
    // The probe only picks out targets that cannot be opened for a reason other than not existing.
    // Those throw before the create below truncates anything.
    if (probe.Open(path, CFile::modeRead | CFile::shareDenyNone, &e)) {
      probe.Close();
    } else if (e.m_cause != CFileException::none && e.m_cause != CFileException::fileNotFound) {
      throw e;
    }
  }
  return ArchiveOn(path, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyRead, CArchive::store, false);
}

std::unique_ptr<CArchive> OpenArchiveFile(const std::string& path, BOOL load) {
  if (load) return ArchiveOn(path, CFile::modeRead | CFile::shareDenyRead, CArchive::load, false);
  return ArchiveOn(path, CFile::modeWrite | CFile::shareDenyRead, CArchive::store, true);
}

void CloseArchiveFile(std::unique_ptr<CArchive> archive) {
  if (!archive) return;
  CFile* file = archive->GetFile();
  // The archive is closed before its file, so its buffered data goes into a file that is still
  // open.
  archive->Close();
  if (file) file->Close();
}

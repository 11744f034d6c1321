/*
 * Turns framework exceptions into user messages: each cause picks a string-table id, and
 * FormatStringId inserts the file name, or the unnamed-file text when the name is empty.
 * CFileException also maps errno values to causes, and the AfxThrow helpers build and throw each
 * exception type.
 */
#include "Exceptions.h"

#include <cerrno>

#include "Messages.h"
#include "StringTable.h"

namespace {

std::string FileOrUnnamed(const std::string& name) {
  return name.empty() ? LoadString(IDS_FW_UNNAMED_FILE) : name;
}

}  // namespace

int CException::ReportError() const { return AfxMessageBox(GetErrorMessage(), MB_OK | MB_ICONERROR); }

const char* CException::what() const noexcept {
  try {
    // The message is kept in m_what so the returned pointer stays valid until the next call.
    m_what = GetErrorMessage();
  } catch (...) {
    // what is noexcept, so a failure while building the message yields fixed text instead.
    return "exception";
  }
  return m_what.c_str();
}

std::string CMemoryException::GetErrorMessage() const { return LoadString(IDS_FW_MEMORY); }

// ENOENT gives fileNotFound, ENOSPC gives diskFull, 0 gives none; any errno not listed gives
// genericException.
CFileException::Cause CFileException::ErrnoToCause(int err) {
  switch (err) {
    case 0:
      return none;
    case ENOENT:
      return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
      return badPath;
    case EMFILE:
    case ENFILE:
      return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return accessDenied;
    case EBADF:
      return invalidFile;
    case EBUSY:
      return removeCurrentDir;
    case ESPIPE:
      return badSeek;
    case EIO:
      return hardIO;
    case EWOULDBLOCK:
      return sharingViolation;
    case ENOLCK:
    case EDEADLK:
      return lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return diskFull;
    default:
      return genericException;
  }
}

void CFileException::ThrowErrno(int err, const std::string& fileName) {
  throw CFileException(ErrnoToCause(err), err, fileName);
}

std::string CFileException::GetErrorMessage() const {
  // The system reports a folder as denied access, which sends the user
  // looking for permissions that are fine.
  if (m_osError == EISDIR) return FormatStringId(IDS_FW_FILE_ISFOLDER, {FileOrUnnamed(m_strFileName)});
  // The generic id stays in use for a cause value outside the listed ones.
  UINT id = IDS_FW_FILE_GENERIC;
  switch (m_cause) {
    case none: id = IDS_FW_FILE_NONE; break;
    case genericException: id = IDS_FW_FILE_GENERIC; break;
    case fileNotFound: id = IDS_FW_FILE_NOTFOUND; break;
    case badPath: id = IDS_FW_FILE_BADPATH; break;
    case tooManyOpenFiles: id = IDS_FW_FILE_TOOMANYOPEN; break;
    case accessDenied: id = IDS_FW_FILE_ACCESSDENIED; break;
    case invalidFile: id = IDS_FW_FILE_INVALIDFILE; break;
    case removeCurrentDir: id = IDS_FW_FILE_REMOVECURRENT; break;
    case directoryFull: id = IDS_FW_FILE_DIRFULL; break;
    case badSeek: id = IDS_FW_FILE_BADSEEK; break;
    case hardIO: id = IDS_FW_FILE_HARDIO; break;
    case sharingViolation: id = IDS_FW_FILE_SHARING; break;
    case lockViolation: id = IDS_FW_FILE_LOCKING; break;
    case diskFull: id = IDS_FW_FILE_DISKFULL; break;
    case endOfFile: id = IDS_FW_FILE_EOF; break;
  }
  // fileNotFound for an empty name, for example, formats the not-found text with the unnamed-file
  // string.
  return FormatStringId(id, {FileOrUnnamed(m_strFileName)});
}

std::string CArchiveException::GetErrorMessage() const {
  UINT id = IDS_FW_ARCH_GENERIC;
  switch (m_cause) {
    case none: id = IDS_FW_ARCH_NONE; break;
    case genericException: id = IDS_FW_ARCH_GENERIC; break;
    case readOnly: id = IDS_FW_ARCH_READONLY; break;
    case endOfFile: id = IDS_FW_ARCH_ENDOFFILE; break;
    case writeOnly: id = IDS_FW_ARCH_WRITEONLY; break;
    case badIndex: id = IDS_FW_ARCH_BADINDEX; break;
    case badClass: id = IDS_FW_ARCH_BADCLASS; break;
    case badSchema: id = IDS_FW_ARCH_BADSCHEMA; break;
    case badFormat: id = IDS_FW_ARCH_BADFORMAT; break;
  }
  // Archive causes follow the same pattern with their own string ids.
  return FormatStringId(id, {FileOrUnnamed(m_strFileName)});
}

void AfxThrowMemoryException() { throw CMemoryException(); }

void AfxThrowArchiveException(CArchiveException::Cause cause, const std::string& fileName) {
  throw CArchiveException(cause, fileName);
}

void AfxThrowFileException(CFileException::Cause cause, int osError, const std::string& fileName) {
  throw CFileException(cause, osError, fileName);
}

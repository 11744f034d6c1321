#pragma once
// The exception family of the system: file, archive and memory failures.
// Each one can describe itself in the user's words (from the string table)
// and report itself through the message seam.

#include <exception>
#include <memory>
#include <new>
#include <utility>
#include <string>

#include "Types.h"

class CException : public std::exception {
 public:
  ~CException() override = default;
  // The text the user sees for this failure.
  virtual std::string GetErrorMessage() const = 0;
  // Shows the text through the message seam; returns the button pressed.
  virtual int ReportError() const;
  const char* what() const noexcept override;

 private:
  mutable std::string m_what;
};

class CMemoryException : public CException {
 public:
  std::string GetErrorMessage() const override;
};

class CFileException : public CException {
 public:
  enum Cause {
    none,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile,
  };

  CFileException() = default;
  CFileException(Cause cause, int osError, std::string fileName)
      : m_cause(cause), m_osError(osError), m_strFileName(std::move(fileName)) {}

  static Cause ErrnoToCause(int err);
  [[noreturn]] static void ThrowErrno(int err, const std::string& fileName);

  std::string GetErrorMessage() const override;

  Cause m_cause = none;
  int m_osError = 0;  // errno, 0 when not from the system
  std::string m_strFileName;
};

class CArchiveException : public CException {
 public:
  enum Cause {
    none,
    genericException,
    readOnly,
    endOfFile,
    writeOnly,
    badIndex,
    badClass,
    badSchema,
    badFormat,
  };

  CArchiveException() = default;
  explicit CArchiveException(Cause cause, std::string fileName = {})
      : m_cause(cause), m_strFileName(std::move(fileName)) {}

  std::string GetErrorMessage() const override;

  Cause m_cause = none;
  std::string m_strFileName;
};

[[noreturn]] void AfxThrowMemoryException();

// Runs `f`, turning the language's allocation failure into the memory
// exception the rest of the program catches.
template <class F>
decltype(auto) CallOrThrowMemory(F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  }
}

// std::make_unique<T>(args...) (or make_unique<T[]>(n)) that fails with the
// memory exception.
// Runs `f`; a framework or memory exception it throws is shown to the user
// and the call answers false.
template <class F>
bool CallReportingErrors(F&& f) {
  try {
    std::forward<F>(f)();
    return true;
  } catch (const CException& e) {
    e.ReportError();
  } catch (const std::bad_alloc&) {
    CMemoryException().ReportError();
  }
  return false;
}

template <class T, class... Args>
std::unique_ptr<T> Allocate(Args&&... args) {
  return CallOrThrowMemory([&] { return std::make_unique<T>(std::forward<Args>(args)...); });
}
[[noreturn]] void AfxThrowArchiveException(CArchiveException::Cause cause, const std::string& fileName = {});
[[noreturn]] void AfxThrowFileException(CFileException::Cause cause, int osError = 0, const std::string& fileName = {});

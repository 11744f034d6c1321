#pragma once
// File and text helpers shared by several modules (and by the XVL interface
// library): module paths and versions, path parts, blank trimming,
// temporary file names, the "Error" box for the system's last error, and
// archives opened on files.

#include <memory>
#include <string>

#include "platform/Archive.h"
#include "platform/Module.h"
#include "platform/Types.h"

// Path parts, split at the last '/'.
std::string GetFileNamePart(const std::string& path);
std::string GetFolderPart(const std::string& path);

// The version record of a module (nullptr: the executable) or of a file.
// FALSE when it cannot be read; the outputs are then left alone.
BOOL GetModuleVersion(void* moduleHandle, DWORD& most, DWORD& least, std::string* legalText);
BOOL GetFileVersion(const std::string& path, DWORD& most, DWORD& least, std::string* legalText);

// Removes leading blanks (only ' ', not tabs).
void TrimLeadingBlanks(std::string& text);

// Creates a new empty file with the prefix in the private temporary folder
// and returns its path in `path`. On failure shows the system's error and
// returns FALSE.
BOOL CreateTempFileName(std::string& path, const std::string& prefix);

// Shows the text of the last system error (errno) in a box titled "Error".
void ShowLastError();
void ShowSystemError(int err);

// A storing archive on a new file at `path` (an existing file is truncated).
// A target that exists but cannot be opened for reading (held by another
// open that denies it, or not accessible) raises its file exception before
// anything is created. Throws CFileException.
std::unique_ptr<CArchive> CreateArchiveFile(const std::string& path);
// A loading archive (load TRUE), or a storing one that appends after the
// last byte (load FALSE). Throws CFileException.
std::unique_ptr<CArchive> OpenArchiveFile(const std::string& path, BOOL load);
// Flushes and closes the archive and its file. Throws when the data cannot
// be written; the archive is released either way.
void CloseArchiveFile(std::unique_ptr<CArchive> archive);

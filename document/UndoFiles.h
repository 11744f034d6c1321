#pragma once
// Undo data streams: the 13-byte header every undo stream starts with, the
// temporary undo files in the private temporary folder, and the sweep that
// removes undo files left behind by instances that no longer run.

#include <cstddef>
#include <string>

#include "platform/Archive.h"

// "ZELVANE UNDO" and its terminating zero byte.
inline constexpr char kUndoHeader[] = "ZELVANE UNDO";
inline constexpr size_t kUndoHeaderSize = sizeof(kUndoHeader);  // 13
// Name prefix of the temporary undo files.
inline constexpr char kUndoFilePrefix[] = "ZEL";
// Name used in error reports for undo data kept in memory.
inline constexpr char kUndoMemoryFileName[] = "Temporary File";

void WriteUndoHeader(CArchive& ar);
// Reads the header; throws the generic archive exception naming `fileName`
// when the bytes differ or the stream is shorter.
void ReadUndoHeader(CArchive& ar, const std::string& fileName);

// A new empty undo file in the private temporary folder; throws the file
// exception of the failure (no folder, no room, too many files).
std::string CreateUndoFile();

// TRUE when `path` is a regular file (not followed through a link, never
// opened blocking) that starts with the undo header.
bool IsUndoDataFile(const std::string& path);

// Removes, in `folder`, every regular undo file (prefix "ZEL", the header
// inside) of an instance that no longer runs. Files that cannot be read
// or removed are left alone silently. Returns the number removed.
int RemoveStaleUndoFiles(const std::string& folder);

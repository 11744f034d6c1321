#pragma once
// Opening and saving the document's files for the editor: the native
// format and STL are read, the native format written through a temporary
// file in the target's folder that replaces the target only when it is
// complete. A stand-in until the document's own file binding opens every
// format by its extension.

#include <string>

#include "platform/Types.h"

class CZelvaneDoc;

// Reads `path` into the emptied document. FALSE (reported) on failure,
// with the document left empty.
BOOL OpenDocumentFile(CZelvaneDoc& doc, const std::string& path);
// Writes the whole document to `path`. FALSE (reported) on failure, with
// the target as it was.
BOOL SaveDocumentFile(CZelvaneDoc& doc, const std::string& path, const std::string& title);
// The path a file read in another format is saved under: the same with
// the native extension in place of its final one.
std::string NativePathFor(const std::string& path);

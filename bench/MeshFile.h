#pragma once
// Reading a mesh file given on a command line: the native format by its
// extension, STL otherwise, with the editor's default colours.

#include <cctype>
#include <memory>
#include <string>

#include "base/Preference.h"
#include "document/ObjManager.h"
#include "fileio/Stl.h"
#include "fileio/ZelvaneFile.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"

// The path ends with `tail` (lower case), in any case.
inline bool EndsWithNoCase(const std::string& s, const char* tail) {
  const std::string t(tail);
  if (s.size() < t.size()) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i]) return false;
  return true;
}

// A new model with the file's objects; NULL when it cannot be read or
// holds no object.
inline std::unique_ptr<C3DObjManager> LoadMeshFile(const std::string& path, const tagPREFERENCE& prefs) {
  auto model = std::make_unique<C3DObjManager>();
  try {
    CFile file(path, CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    tagIMPORT_OPTION option;
    option.foreColor = prefs.foreColor;
    option.faceColor = prefs.faceColor;
    BOOL ok;
    if (EndsWithNoCase(path, ".zvx")) {
      CImportZelvane reader(prefs);
      ok = reader.Import(ar, model.get(), option);
    } else {
      CImportSTL reader(prefs);
      ok = reader.Import(ar, model.get(), option);
    }
    if (!ok || model->GetObjCount() == 0) return nullptr;
  } catch (const CException&) {
    return nullptr;
  }
  return model;
}

// Builds language packs from the catalogues in editor/res/lang at build
// time, and writes the English template a new language starts from.
//
//   zv_langpack build CATALOGUE PACK   check the catalogue, write the pack
//   zv_langpack check CATALOGUE...     check only
//   zv_langpack template OUT           every translatable text in English

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "LanguagePack.h"

namespace {

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return !in.bad();
}

// Writes through a temporary file so that a failed build leaves no half pack.
bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool Check(const std::string& path, std::vector<EditorRes::CatalogueEntry>& entries) {
  std::string text;
  if (!ReadText(path, text)) {
    std::cerr << path << ": cannot be read\n";
    return false;
  }
  std::vector<std::string> problems;
  entries = EditorRes::ParseCatalogue(text, problems);
  if (problems.empty()) problems = EditorRes::CheckCatalogue(entries);
  for (const auto& p : problems) std::cerr << path << ": " << p << "\n";
  return problems.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (!EditorRes::InitResources()) {
    std::cerr << "zv_langpack: the built-in tables give a key twice\n";
    return 2;
  }
  std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "build" && argc == 4) {
    std::vector<EditorRes::CatalogueEntry> entries;
    if (!Check(argv[2], entries)) return 1;
    std::vector<uint8_t> pack = EditorRes::EncodePack(EditorRes::PackTexts(entries));
    if (!WriteFile(argv[3], pack.data(), pack.size())) {
      std::cerr << argv[3] << ": cannot be written\n";
      return 1;
    }
    return 0;
  }
  if (verb == "check" && argc >= 3) {
    bool ok = true;
    for (int i = 2; i < argc; ++i) {
      std::vector<EditorRes::CatalogueEntry> entries;
      ok = Check(argv[i], entries) && ok;
    }
    return ok ? 0 : 1;
  }
  if (verb == "template" && argc == 3) {
    std::string text = EditorRes::CatalogueTemplate();
    return WriteFile(argv[2], text.data(), text.size()) ? 0 : 1;
  }
  std::cerr << "usage: zv_langpack build CATALOGUE PACK | check CATALOGUE... | template OUT\n";
  return 2;
}

#pragma once
// Tests only: where the files written by other programs are. The project's
// own testdata/ holds those whose licence lets them travel with it
// (ZV_TESTDATA); the others are read from the shared folder beside the
// checkout when it is there (ZV_SHARED_TESTDATA), and the tests that need
// them say so and skip them when it is not.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

inline std::vector<std::string> TestDataDirs() {
  std::vector<std::string> dirs;
  for (const char* var : {"ZV_TESTDATA", "ZV_SHARED_TESTDATA"}) {
    const char* dir = std::getenv(var);
    if (dir != nullptr && *dir != '\0' && std::filesystem::is_directory(dir)) dirs.emplace_back(dir);
  }
  return dirs;
}

// The path of `relative` (e.g. "stl/Wuson.stl", or a folder "dxf") in the
// first folder that has it; empty when none has it.
inline std::string FindTestData(const std::string& relative) {
  for (const std::string& dir : TestDataDirs()) {
    std::string path = dir + "/" + relative;
    if (std::filesystem::exists(path)) return path;
  }
  return {};
}

// Every file with extension `ext` (".dxf") in the folder `sub` of each test
// data folder, a name found twice taken once.
inline std::vector<std::string> TestDataFiles(const std::string& sub, const std::string& ext) {
  std::vector<std::string> files, names;
  for (const std::string& dir : TestDataDirs()) {
    if (!std::filesystem::is_directory(dir + "/" + sub)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/" + sub)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ext) continue;
      bool seen = false;
      for (const std::string& n : names) seen = seen || n == name;
      if (seen) continue;
      names.push_back(name);
      files.push_back(entry.path().string());
    }
  }
  return files;
}

// Tells that a test leaves `relative` out because the shared folder is not
// there.
inline void NoteMissingTestData(const std::string& relative) {
  std::cout << "[ note     ] " << relative << " not tested: it is read from ../shared/testdata beside the checkout, "
            << "which is not present\n";
}

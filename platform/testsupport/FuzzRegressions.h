#pragma once
// Tests only: the inputs that once broke a reader under its fuzz target,
// kept in the source tree (<folder>/fuzz/regressions/<target>/), so that
// the reader's own tests read each of them again.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// Each file of `folder` (relative to the source tree, ZV_SOURCE_DIR) with
// its bytes, by name; none when the folder does not exist.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> FuzzRegressionInputs(const std::string& folder) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs;
  const char* source = std::getenv("ZV_SOURCE_DIR");
  if (source == nullptr) return inputs;
  const std::filesystem::path dir = std::filesystem::path(source) / folder;
  if (!std::filesystem::is_directory(dir)) return inputs;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    inputs.emplace_back(entry.path().filename().string(),
                        std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

#pragma once
// Helpers of the resource tests: folders from the environment, whole files,
// PNG pixels, and outside programs with their output.

#include <cstdint>
#include <string>
#include <vector>

namespace restest {

std::string SourceDir();  // the project's root
std::string BinDir();     // build/bin
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
std::string MakeTempDir();
void RemoveTree(const std::string& path);

struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4
  uint8_t Alpha(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};
// An 8-bit RGBA PNG; false for anything else.
bool DecodePng(const std::string& bytes, Png& png);

// Runs a program found in PATH with arguments (no shell); returns its exit
// status (-1 when it could not start) and what it wrote to stdout and stderr.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);
bool HaveProgram(const std::string& name);

}  // namespace restest

#pragma once
// Running the outside programs of the tool tests and reading numbers out of
// what they print.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/Geometry.h"
#include "platform/tests/RunCommand.h"

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The number after `key` in `text` (NaN when missing).
inline double NumberAfter(const std::string& text, const std::string& key, size_t from = 0) {
  const size_t at = text.find(key, from);
  if (at == std::string::npos) return NAN;
  return std::strtod(text.c_str() + at + key.size(), nullptr);
}

// Three numbers in parentheses after `key`.
inline TVECTORD PointAfter(const std::string& text, const std::string& key) {
  TVECTORD p{NAN, NAN, NAN};
  const size_t at = text.find(key);
  if (at == std::string::npos) return p;
  const size_t open = text.find('(', at);
  std::sscanf(text.c_str() + open, "(%lf %lf %lf)", &p.x, &p.y, &p.z);
  return p;
}

inline bool Near(double a, double b) { return std::fabs(a - b) <= 1e-5 * std::max(1.0, std::fabs(a)); }

// A private folder for the files of one test, removed with all it holds.
class CScratchDir {
 public:
  explicit CScratchDir(const std::string& prefix) {
    std::string tmpl = "/tmp/" + prefix + "_XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("no scratch folder");
    m_path = tmpl;
  }
  ~CScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  CScratchDir(const CScratchDir&) = delete;
  CScratchDir& operator=(const CScratchDir&) = delete;

  const std::string& Path() const { return m_path; }
  // Writes `bytes` as the file `name` in the folder; its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = m_path + "/" + name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

 private:
  std::string m_path;
};

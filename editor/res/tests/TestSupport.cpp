/*
 * Support helpers for the resource tests: folders from environment variables, whole-file reads and
 * writes, a temporary folder and its removal, and running outside programs. DecodePng checks the
 * PNG chunk layout and gathers the IDAT data. It inflates that data with zlib and undoes each
 * row's filter into plain RGBA bytes.
 */
#include "TestSupport.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/tests/RunCommand.h"

namespace restest {

static std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  // An empty variable counts as unset, so the fallback is used.
  return v && *v ? v : fallback;
}

std::string SourceDir() { return Env("ZV_SOURCE_DIR", "."); }
std::string BinDir() { return Env("ZV_BIN_DIR", "bin"); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string MakeTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zvres-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in the buffer itself, so tmpl then holds the created
  // folder's name.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return tmpl;
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  // Gives the owner full rights on the top folder first, so a folder made read-only can still be
  // emptied. Errors are collected in ec and ignored.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path, ec);
}

// Reads four bytes as an unsigned big-endian number, the byte order of PNG chunk lengths and
// sizes.
static uint32_t Be32(const std::string& s, size_t pos) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[pos])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[pos + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[pos + 2])) << 8 | static_cast<uint8_t>(s[pos + 3]);
}

bool DecodePng(const std::string& bytes, Png& png) {
  // 33 bytes is the smallest file that can hold the 8-byte signature and a full IHDR chunk: 12
  // bytes of framing plus 13 of data.
  if (bytes.size() < 33 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
  std::string idat;
  size_t pos = 8;
  // Each chunk is 4 bytes of length, 4 of tag, n of data and 4 of CRC, so the next chunk starts 12
  // + n further on.
  while (pos + 12 <= bytes.size()) {
    uint32_t n = Be32(bytes, pos);
    std::string tag = bytes.substr(pos + 4, 4);
    if (pos + 12 + n > bytes.size()) return false;
    if (tag == "IHDR") {
      if (n < 13) return false;
      png.width = static_cast<int>(Be32(bytes, pos + 8));
      png.height = static_cast<int>(Be32(bytes, pos + 12));
      // Only bit depth 8, colour type 6 (RGBA) and no interlacing are accepted.
      if (bytes[pos + 16] != 8 || bytes[pos + 17] != 6 || bytes[pos + 20] != 0) return false;
    } else if (tag == "IDAT") {
      idat += bytes.substr(pos + 8, n);
    }
    pos += 12 + n;
  }
  // Sizes are capped at 4096 before they decide the buffer size.
  if (png.width <= 0 || png.height <= 0 || png.width > 4096 || png.height > 4096) return false;
  const size_t stride = static_cast<size_t>(png.width) * 4;
  // Each row carries one extra leading byte for its filter type, e.g. width 16 gives rows of 65
  // bytes.
  std::vector<uint8_t> raw((stride + 1) * png.height);
  uLongf rawSize = raw.size();
  // The inflated data must fill the buffer exactly; shorter or failed data rejects the file.
  if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
      rawSize != raw.size())
    return false;
  png.rgba.assign(stride * png.height, 0);
  for (int y = 0; y < png.height; ++y) {
    const uint8_t filter = raw[y * (stride + 1)];
    const uint8_t* in = &raw[y * (stride + 1) + 1];
    uint8_t* out = &png.rgba[y * stride];
    const uint8_t* prev = y > 0 ? &png.rgba[(y - 1) * stride] : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      // a is the same channel one pixel to the left, b the byte above, c the one above-left. Each
      // is 0 at the left edge or on the first row.
      int a = i >= 4 ? out[i - 4] : 0, b = prev ? prev[i] : 0, c = (prev && i >= 4) ? prev[i - 4] : 0;
      int predictor = 0;
      switch (filter) {
        case 0: break;
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        case 3: predictor = (a + b) / 2; break;
        case 4: {
          int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          // Paeth choice: the neighbour closest to a + b - c, with ties going to a, then b.
          predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          break;
        }
        default: return false;
      }
      // The sum wraps modulo 256 through the cast, as filtered PNG bytes require.
      out[i] = static_cast<uint8_t>(in[i] + predictor);
    }
  }
  return true;
}

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
  // Wraps the shared helper, which gives the output text and the exit status as a pair.
  auto [text, status] = ::RunProgram(argv);
  if (output) *output = text;
  return status;
}

// Relies on the shell's command -v exiting with 0 only when the name is found.
bool HaveProgram(const std::string& name) { return RunProgram({"sh", "-c", "command -v " + name}) == 0; }

}  // namespace restest

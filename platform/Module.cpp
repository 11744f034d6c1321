/*
 * Finds modules on disk through /proc/self/exe, dlinfo and dladdr, and reads the version record
 * that ZV_DECLARE_VERSION_RECORD places in a binary. GetBuildVersion decodes this build's own
 * record straight from the static object. ReadVersionRecord maps any file read-only and searches
 * it for the marker built by MakeMarker. The four 16-bit parts travel as two DWORDs, major and
 * minor in the high and low halves of the first and patch and build in the second.
 * FormatVersionText and ParseVersionText turn those DWORDs to and from text.
 */
#include "Module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "Numbers.h"
#include "VersionConfig.h"

namespace {

constexpr size_t kMarkerSize = 12;

// The marker to search for, made at run time: a literal copy of it would sit
// in this binary's data and be found in place of the record.
void MakeMarker(char* out) {
  // Each stored byte is one more than the marker byte. The loop subtracts one, and the volatile
  // read makes each byte be loaded and shifted at run time.
  static const unsigned char shifted[kMarkerSize] = {0x80, 'Z' + 1, 'V' + 1, 'V' + 1, 'E' + 1, 'R' + 1,
                                                     'S' + 1, 'I' + 1, 'O' + 1, 'N' + 1, 0x02, 0x01};
  for (size_t i = 0; i < kMarkerSize; ++i) {
    volatile unsigned char b = shifted[i];
    out[i] = static_cast<char>(b - 1);
  }
}
constexpr size_t kMaxLegal = 1024;

}  // namespace

// This build's own record. It sits in the binary as data, where
// ReadVersionRecord finds it.
ZV_DECLARE_VERSION_RECORD(ZV_VERSION_MAJOR, ZV_VERSION_MINOR, ZV_VERSION_PATCH, ZV_VERSION_BUILD, ZV_LEGAL_COPYRIGHT);

std::string GetModulePath(void* moduleHandle) {
  if (!moduleHandle) {
    char buf[4096];
    // readlink does not add a terminating zero, so its returned length bounds the string.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
  }
  struct link_map* lm = nullptr;
  if (::dlinfo(moduleHandle, RTLD_DI_LINKMAP, &lm) != 0 || !lm || !lm->l_name) return {};
  return lm->l_name;
}

std::string GetModulePathOf(const void* address) {
  Dl_info info{};
  if (!::dladdr(address, &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  // The main program is reported by its invocation name; resolve it.
  if (!path.empty() && path[0] != '/') {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real) {
      path = real;
      ::free(real);
    } else {
      return GetModulePath(nullptr);
    }
  }
  return path;
}

const CVersionRecord& GetBuildVersion() {
  static const CVersionRecord rec = [] {
    CVersionRecord r;
    const unsigned char* d = zv_version_record_data.header.parts;
    // Parts are little-endian byte pairs: 0x01 0x00 gives 1, and 0x00 0x01 gives 256.
    r.major = static_cast<uint16_t>(d[0] | (d[1] << 8));
    r.minor = static_cast<uint16_t>(d[2] | (d[3] << 8));
    r.patch = static_cast<uint16_t>(d[4] | (d[5] << 8));
    r.build = static_cast<uint16_t>(d[6] | (d[7] << 8));
    r.legalCopyright = zv_version_record_data.text;
    return r;
  }();
  return rec;
}

BOOL ReadVersionRecord(const std::string& path, DWORD& most, DWORD& least, std::string* legalText) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FALSE;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(kMarkerSize + 9)) {
    ::close(fd);
    return FALSE;
  }
  size_t size = static_cast<size_t>(st.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return FALSE;

  BOOL ok = FALSE;
  const auto* base = static_cast<const unsigned char*>(map);
  char marker[kMarkerSize];
  MakeMarker(marker);
  const void* hit = ::memmem(base, size, marker, kMarkerSize);
  if (hit) {
    size_t off = static_cast<size_t>(static_cast<const unsigned char*>(hit) - base) + kMarkerSize;
    // The 8 part bytes plus at least one byte of text must lie inside the file.
    if (off + 8 < size) {
      const unsigned char* d = base + off;
      // Packs major:minor into most and patch:build into least; parts 1,2,3,4 give 0x00010002 and
      // 0x00030004.
      most = (static_cast<DWORD>(d[0] | (d[1] << 8)) << 16) | static_cast<DWORD>(d[2] | (d[3] << 8));
      least = (static_cast<DWORD>(d[4] | (d[5] << 8)) << 16) | static_cast<DWORD>(d[6] | (d[7] << 8));
      ok = TRUE;
      if (legalText) {
        const char* text = reinterpret_cast<const char*>(d + 8);
        // The notice is read up to its zero, but never past kMaxLegal bytes or the end of the
        // mapping.
        size_t maxLen = std::min(kMaxLegal, size - off - 8);
        *legalText = std::string(text, ::strnlen(text, maxLen));
      }
    }
  }
  ::munmap(map, size);
  return ok;
}

std::string FormatVersionText(DWORD most, DWORD least) {
  return FormatC("%d,%d,%d,%d", static_cast<int>(most >> 16), static_cast<int>(most & 0xFFFF),
                 static_cast<int>(least >> 16), static_cast<int>(least & 0xFFFF));
}

BOOL ParseVersionText(const std::string& text, DWORD& most, DWORD& least) {
  int v[4];
  int consumed = 0;
  // %n stores how many characters were read and is not counted as an assigned field, so 4 is
  // expected. Comparing that count with the length rejects trailing text such as "1,2,3,4x".
  if (ScanC(text.c_str(), "%d,%d,%d,%d%n", &v[0], &v[1], &v[2], &v[3], &consumed) != 4) return FALSE;
  if (static_cast<size_t>(consumed) != text.size()) return FALSE;
  // Values outside 0 to 65535, negatives included, would not fit a 16-bit part.
  for (int x : v)
    if (x < 0 || x > 0xFFFF) return FALSE;
  most = (static_cast<DWORD>(v[0]) << 16) | static_cast<DWORD>(v[1]);
  least = (static_cast<DWORD>(v[2]) << 16) | static_cast<DWORD>(v[3]);
  return TRUE;
}

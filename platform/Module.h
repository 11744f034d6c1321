#pragma once
// Where a module (the executable or a shared library) lives, and the version
// record compiled into it.
//
// Each binary carries a version record: a marker, four 16-bit version parts
// and the legal notice. GetFileVersion finds the record in any file, so the
// version of another program or library can be read without running it.

#include <cstdint>
#include <string>

#include "Types.h"

// Full path of a module: the executable for nullptr, else the shared library
// behind a handle from dlopen.
std::string GetModulePath(void* moduleHandle);
// Full path of the module that contains `address` (a function or variable).
std::string GetModulePathOf(const void* address);

struct CVersionRecord {
  uint16_t major = 0, minor = 0, patch = 0, build = 0;
  std::string legalCopyright;
  DWORD Most() const { return (static_cast<DWORD>(major) << 16) | minor; }
  DWORD Least() const { return (static_cast<DWORD>(patch) << 16) | build; }
};

// The version this build was made with.
const CVersionRecord& GetBuildVersion();

// Reads the version record of a file. FALSE when the file has none; the
// outputs are then left as they were. `legalText` may be NULL.
BOOL ReadVersionRecord(const std::string& path, DWORD& most, DWORD& least, std::string* legalText);

// "%d,%d,%d,%d" of the four parts, and its parse (FALSE unless four numbers
// from 0 to 65535 separated by commas).
std::string FormatVersionText(DWORD most, DWORD least);
BOOL ParseVersionText(const std::string& text, DWORD& most, DWORD& least);

// Layout of the record in a binary: a 12-byte marker, four 16-bit
// little-endian parts, the legal notice and its terminating zero.
struct ZvVersionBlobHeader {
  char marker[12];
  unsigned char parts[8];
};
template <size_t N>
struct ZvVersionBlob {
  ZvVersionBlobHeader header;
  char text[N];
};

// A binary that wants a record of its own (a helper program, an outside
// library) declares it once at file scope:
//   ZV_DECLARE_VERSION_RECORD(1, 2, 0, 0, "Legal text");
#define ZV_DECLARE_VERSION_RECORD(maj, mi, pa, bu, legal)                                              \
  __attribute__((used)) static const ZvVersionBlob<sizeof(legal)> zv_version_record_data = {           \
      {"\x7fZVVERSION\x01",                                                                          \
       {(unsigned char)((maj)&0xFF), (unsigned char)(((maj) >> 8) & 0xFF), (unsigned char)((mi)&0xFF), \
        (unsigned char)(((mi) >> 8) & 0xFF), (unsigned char)((pa)&0xFF),                               \
        (unsigned char)(((pa) >> 8) & 0xFF), (unsigned char)((bu)&0xFF),                               \
        (unsigned char)(((bu) >> 8) & 0xFF)}},                                                          \
      legal}

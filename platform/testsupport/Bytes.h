/*
 * Builds a byte buffer through chained appends: each method pushes its value onto b and returns
 * the same object, so a file's layout reads as one expression such as
 * CBytes().u16(3).i32(-1).text("x"). Multi-byte values go lowest byte first unless the method name
 * ends in be.
 */
#pragma once
// Tests and fuzz seeds only: little-endian bytes for files made by hand.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct CBytes {
  std::vector<uint8_t> b;
  CBytes& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // Bits above the low 16 are dropped, so 0x12345 gives 45 23.
  CBytes& u16(uint32_t v) {
    for (int k = 0; k < 2; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    return *this;
  }
  CBytes& u16be(uint32_t v) {
    for (int k = 1; k >= 0; --k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    return *this;
  }
  // Only the low four bytes are kept: -1 gives FF FF FF FF, and 0x100000002 gives 02 00 00 00.
  CBytes& i32(int64_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * k)));
    return *this;
  }
  CBytes& i32be(int64_t v) {
    for (int k = 3; k >= 0; --k) b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * k)));
    return *this;
  }
  // The float's bit pattern goes out through i32, so 1.0f gives 00 00 80 3F.
  CBytes& f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return i32(u);
  }
  CBytes& f64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int k = 0; k < 8; ++k) b.push_back(static_cast<uint8_t>(u >> (8 * k)));
    return *this;
  }
  // Text zero-filled to `size` bytes (or cut to it).
  CBytes& field(const std::string& text, size_t size) {
    for (size_t i = 0; i < size; ++i) b.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    return *this;
  }
  CBytes& text(const std::string& t) {
    b.insert(b.end(), t.begin(), t.end());
    return *this;
  }
};

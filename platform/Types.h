#pragma once
// Basic scalar types shared by every module. Whatever reaches a file or a
// library boundary uses the fixed-width forms below, never `long`.

#include <cstddef>
#include <cstdint>

using BOOL = int32_t;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using COLORREF = uint32_t;  // 0x00BBGGRR

constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

// A point of two 32-bit values (client pixels).
struct POINT32 {
  int32_t x = 0, y = 0;
  bool operator==(const POINT32&) const = default;
};

// A rectangle of four 32-bit values (left, top, right, bottom).
struct RECT32 {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  bool operator==(const RECT32&) const = default;
};

#pragma once
// The data of the built-in bitmap font (internal to the raster layer).

#include "platform/Types.h"

constexpr int kBuiltInFontGlyphs = 191;
constexpr int kBuiltInFontWidth = 6;
constexpr int kBuiltInFontHeight = 13;
constexpr int kBuiltInFontAscent = 11;
constexpr int kBuiltInFontDescent = 2;
// The top two rows of every cell are blank leading above the capitals.
constexpr int kBuiltInFontLeading = 2;

extern const BYTE kBuiltInFontRows[kBuiltInFontGlyphs][kBuiltInFontHeight];
extern const char32_t kBuiltInFontCodes[kBuiltInFontGlyphs];

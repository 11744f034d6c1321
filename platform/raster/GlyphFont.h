#pragma once
// Fonts of the raster layer: immutable sets of glyph masks. A font is built
// once (from the built-in bitmap font, or from masks that the editor renders
// from a toolkit font on the user-interface thread) and then shared freely:
// any number of threads may draw with one font at the same time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Types.h"

struct SIZE32 {
  int32_t cx = 0, cy = 0;
  bool operator==(const SIZE32&) const = default;
};

// One glyph: its mask of coverage bytes (0 none .. 255 full, width x height,
// top row first) placed relative to the pen position on the baseline.
struct tagRASTER_GLYPH {
  int32_t advance = 0;  // pen movement to the next glyph
  int32_t left = 0;     // mask column 0 relative to the pen x
  int32_t top = 0;      // mask row 0 relative to the baseline (negative: above it)
  int32_t width = 0;
  int32_t height = 0;
  uint32_t offset = 0;  // first coverage byte in the font's mask store
};

class CGlyphFont {
 public:
  // Ascent above and descent below the baseline; the cell height is their
  // sum. Internal leading is the part of the ascent above the characters'
  // em height (used to size fonts by character height).
  int GetAscent() const { return m_ascent; }
  int GetDescent() const { return m_descent; }
  int GetHeight() const { return m_ascent + m_descent; }
  int GetInternalLeading() const { return m_internalLeading; }
  int GetAverageWidth() const { return m_averageWidth; }
  int GetMaxWidth() const { return m_maxWidth; }

  // The glyph of a code point, or of the default character when the font
  // has none for it; nullptr when it has neither.
  const tagRASTER_GLYPH* FindGlyph(char32_t code) const;
  const BYTE* GetMask(const tagRASTER_GLYPH& glyph) const { return m_masks.data() + glyph.offset; }

  // Width (sum of the advances) and cell height of a UTF-8 text; bytes
  // that are not UTF-8 count as the default character.
  SIZE32 MeasureText(std::string_view utf8) const;

  // The built-in bitmap font (6 x 13 cells: ascent 11, descent 2; printable
  // ASCII and Latin-1), each pixel enlarged to scale x scale (1..64).
  static std::shared_ptr<const CGlyphFont> BuiltIn(int scale = 1);

 private:
  friend class CGlyphFontBuilder;
  CGlyphFont() = default;

  int m_ascent = 0;
  int m_descent = 0;
  int m_internalLeading = 0;
  int m_averageWidth = 0;
  int m_maxWidth = 0;
  char32_t m_defaultChar = U'?';
  std::vector<tagRASTER_GLYPH> m_ascii;  // 0..255 by code point; advance -1 when absent
  std::unordered_map<char32_t, tagRASTER_GLYPH> m_other;
  std::vector<BYTE> m_masks;
};

// Collects glyphs, then hands out the finished immutable font.
class CGlyphFontBuilder {
 public:
  CGlyphFontBuilder(int ascent, int descent, int internalLeading = 0);

  // Copies a mask of width x height coverage bytes, rows `stride` bytes
  // apart. A later glyph for the same code point replaces the earlier one.
  // Negative sizes are taken as 0.
  void AddGlyph(char32_t code, int advance, int left, int top, int width, int height, const BYTE* mask, int stride);
  // Drawn for code points the font lacks; '?' unless set.
  void SetDefaultChar(char32_t code);

  // The font; the builder is empty afterwards.
  std::shared_ptr<const CGlyphFont> Build();

 private:
  std::unique_ptr<CGlyphFont> m_font;
};

// Decodes one code point of UTF-8 at text[pos] and advances pos, as
// DecodeUtf8 (platform/Utf8.h) does; bytes that are not UTF-8 give the
// replacement character U+FFFD.
char32_t RasterDecodeUtf8(std::string_view text, size_t& pos);

// ---- Where fonts come from ----------------------------------------------------

struct LOGFONT32;

// Makes the glyph font for a request at a character height in pixels (the
// cell height less the internal leading), or returns nullptr to fall back
// to the built-in font. The editor installs a
// source that renders toolkit fonts; fonts are created on the user-interface
// thread only, so the source may use the toolkit.
using RasterFontSource =
    std::function<std::shared_ptr<const CGlyphFont>(const LOGFONT32& request, int characterHeight)>;

// Installs (or with an empty function removes) the process-wide source.
void RasterSetFontSource(RasterFontSource source);
// The glyphs for a request: the source's answer, else the built-in font
// (characters 11 pixels high) at the whole scale nearest to the height.
std::shared_ptr<const CGlyphFont> RasterMakeGlyphFont(const LOGFONT32& request, int characterHeight);

/*
 * Builds and looks up immutable glyph fonts. CGlyphFontBuilder gathers glyph metrics and copies
 * their coverage masks into one shared byte store, and Build works out the average and maximum
 * widths before handing the font out as a shared const pointer. Lookups go through FindGlyph,
 * which falls back once to the default character, and MeasureText sums advances over decoded
 * UTF-8. The built-in font is made once per scale under a mutex and cached. RasterMakeGlyphFont
 * asks the installed source first, copying it under its own mutex, and otherwise falls back to a
 * scaled built-in font.
 */
#include "platform/raster/GlyphFont.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/raster/BuiltInFont.h"
#include "platform/raster/DC.h"
#include "platform/Utf8.h"

// DecodeUtf8 reports bad bytes as kNotUtf8. Mapping that to U+FFFD lets FindGlyph fall through to
// the default character when the font has no U+FFFD glyph.
char32_t RasterDecodeUtf8(std::string_view text, size_t& pos) {
  const char32_t code = DecodeUtf8(text, pos);
  return code == kNotUtf8 ? 0xFFFD : code;
}

// At most two passes are made: the requested code, then m_defaultChar. Codes below the table size
// use m_ascii, where advance -1 marks an absent glyph, and all other codes use the map. If the
// default character is missing too, the second pass ends with nullptr, so the lookup cannot loop.
const tagRASTER_GLYPH* CGlyphFont::FindGlyph(char32_t code) const {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (code < m_ascii.size()) {
      if (m_ascii[code].advance >= 0) return &m_ascii[code];
    } else {
      auto it = m_other.find(code);
      if (it != m_other.end()) return &it->second;
    }
    code = m_defaultChar;
  }
  return nullptr;
}

SIZE32 CGlyphFont::MeasureText(std::string_view utf8) const {
  // The sum is kept in 64 bits and clamped to INT32_MAX, so a long text of wide glyphs cannot
  // wrap. A code with neither its own glyph nor a default glyph adds nothing.
  int64_t width = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    const tagRASTER_GLYPH* g = FindGlyph(RasterDecodeUtf8(utf8, pos));
    if (g != nullptr) width += g->advance;
  }
  return SIZE32{static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)), GetHeight()};
}

CGlyphFontBuilder::CGlyphFontBuilder(int ascent, int descent, int internalLeading)
    : m_font(new CGlyphFont()) {
  // Negative metrics become 0, and the internal leading is kept within 0..ascent; for example,
  // ascent 11 with leading 15 stores 11.
  m_font->m_ascent = std::max(0, ascent);
  m_font->m_descent = std::max(0, descent);
  m_font->m_internalLeading = std::clamp(internalLeading, 0, m_font->m_ascent);
  // All 256 slots start absent (advance -1), so FindGlyph and Build can tell a missing glyph from
  // a zero-width one.
  tagRASTER_GLYPH absent;
  absent.advance = -1;
  m_font->m_ascii.assign(256, absent);
}

void CGlyphFontBuilder::AddGlyph(char32_t code, int advance, int left, int top, int width, int height,
                                 const BYTE* mask, int stride) {
  // Once Build has released the font, the builder holds nothing and further calls do nothing.
  if (!m_font) return;
  tagRASTER_GLYPH g;
  g.advance = std::max(0, advance);
  g.left = left;
  g.top = top;
  // Without a mask the glyph keeps only its advance and offsets, and no rows are copied.
  g.width = mask != nullptr ? std::max(0, width) : 0;
  g.height = mask != nullptr ? std::max(0, height) : 0;
  g.offset = static_cast<uint32_t>(m_font->m_masks.size());
  for (int y = 0; y < g.height; ++y) {
    // Source rows are stride bytes apart but are stored packed, width bytes each, so rows from
    // GetMask are glyph.width apart.
    const BYTE* row = mask + static_cast<ptrdiff_t>(y) * stride;
    m_font->m_masks.insert(m_font->m_masks.end(), row, row + g.width);
  }
  if (code < 256)
    m_font->m_ascii[code] = g;
  else
    m_font->m_other[code] = g;
}

void CGlyphFontBuilder::SetDefaultChar(char32_t code) {
  if (m_font) m_font->m_defaultChar = code;
}

std::shared_ptr<const CGlyphFont> CGlyphFontBuilder::Build() {
  if (!m_font) return nullptr;
  int64_t sum = 0;
  int count = 0, widest = 0;
  // A negative advance can only be an empty table slot, because AddGlyph clamps every stored
  // advance to 0 or more.
  auto visit = [&](const tagRASTER_GLYPH& g) {
    if (g.advance < 0) return;
    widest = std::max(widest, g.advance);
    sum += g.advance;
    ++count;
  };
  for (const auto& g : m_font->m_ascii) visit(g);
  for (const auto& [code, g] : m_font->m_other) visit(g);
  // The average width of the lower-case letters when the font has them all.
  int64_t letters = 0;
  bool allLetters = true;
  for (char32_t c = 'a'; c <= 'z'; ++c) {
    if (m_font->m_ascii[c].advance < 0) allLetters = false;
    else letters += m_font->m_ascii[c].advance;
  }
  // When all 26 lower-case letters exist, their average is rounded to the nearest integer:
  // advances totalling 169 give (169+13)/26 = 7. Otherwise the value is the truncated mean over
  // every present glyph, or 0 for a font with none.
  m_font->m_averageWidth = allLetters ? static_cast<int>((letters + 13) / 26) : (count > 0 ? static_cast<int>(sum / count) : 0);
  m_font->m_maxWidth = widest;
  // The release leaves m_font null, so later builder calls are no-ops and a second Build returns
  // nullptr.
  return std::shared_ptr<const CGlyphFont>(m_font.release());
}

std::shared_ptr<const CGlyphFont> CGlyphFont::BuiltIn(int scale) {
  // Clamping keeps the index in 1..64, inside the 65-entry cache.
  scale = std::clamp(scale, 1, 64);
  static std::mutex mutex;
  static std::shared_ptr<const CGlyphFont> fonts[65];
  // The lock is held while the font is built, so concurrent first calls for one scale build it
  // only once.
  std::lock_guard<std::mutex> lock(mutex);
  if (fonts[scale]) return fonts[scale];
  CGlyphFontBuilder builder(kBuiltInFontAscent * scale, kBuiltInFontDescent * scale, kBuiltInFontLeading * scale);
  int w = kBuiltInFontWidth * scale, h = kBuiltInFontHeight * scale;
  std::vector<BYTE> mask(static_cast<size_t>(w) * h);
  for (int i = 0; i < kBuiltInFontGlyphs; ++i) {
    for (int y = 0; y < h; ++y) {
      // Each source byte covers scale output rows, and each of its bits, highest first, covers
      // scale columns; a set bit gives full coverage 255. One mask buffer serves every glyph
      // because AddGlyph copies it.
      BYTE bits = kBuiltInFontRows[i][y / scale];
      for (int x = 0; x < w; ++x) mask[static_cast<size_t>(y) * w + x] = (bits & (0x80 >> (x / scale))) ? 255 : 0;
    }
    // Glyphs have no left offset, and top is minus the scaled ascent, so row 0 of the cell sits at
    // the top of the ascent.
    builder.AddGlyph(kBuiltInFontCodes[i], w, 0, -kBuiltInFontAscent * scale, w, h, mask.data(), w);
  }
  builder.SetDefaultChar(U'?');
  fonts[scale] = builder.Build();
  return fonts[scale];
}

// ---- Font source -----------------------------------------------------------------

namespace {

// A function-local static is built on first use, whatever the static initialisation order.
std::mutex& SourceMutex() {
  static std::mutex mutex;
  return mutex;
}
RasterFontSource& Source() {
  static RasterFontSource source;
  return source;
}

}  // namespace

void RasterSetFontSource(RasterFontSource source) {
  std::lock_guard<std::mutex> lock(SourceMutex());
  Source() = std::move(source);
}

std::shared_ptr<const CGlyphFont> RasterMakeGlyphFont(const LOGFONT32& request, int characterHeight) {
  characterHeight = std::max(1, characterHeight);
  // The source is copied under the lock and called outside it. A source that calls
  // RasterSetFontSource therefore cannot deadlock, and a concurrent replacement does not affect
  // this call.
  RasterFontSource source;
  {
    std::lock_guard<std::mutex> lock(SourceMutex());
    source = Source();
  }
  if (source) {
    if (auto glyphs = source(request, characterHeight)) return glyphs;
  }
  // The built-in character height is the cell height less the leading. With characters 11 pixels
  // high, as the header states, a request of 25 gives 25/11 ≈ 2.27, which rounds to scale 2. A
  // request below half a character rounds to 0 and is raised to 1.
  int characters = kBuiltInFontHeight - kBuiltInFontLeading;
  int scale = static_cast<int>(std::lround(static_cast<double>(characterHeight) / characters));
  return CGlyphFont::BuiltIn(std::max(1, scale));
}

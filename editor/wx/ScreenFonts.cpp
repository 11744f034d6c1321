#include "ScreenFonts.h"

#include <pango/pangocairo.h>
#include <strings.h>

#include <wx/settings.h>
#include <wx/thread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "WxSupport.h"
#include "platform/StringTable.h"
#include "platform/raster/DC.h"

namespace {

std::string FamilyOf(const LOGFONT32& request) {
  const std::string face(request.lfFaceName, strnlen(request.lfFaceName, LF_FACESIZE));
  // "System" asks for the system's own user-interface font.
  if (face.empty() || strcasecmp(face.c_str(), "System") == 0) {
    const std::string gui = Std(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName());
    return gui.empty() ? std::string("Sans") : gui;
  }
  return face;
}

std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// One rendered glyph, before the font's cell is known.
struct Rendered {
  char32_t code;
  int advance, left, top, width, height;
  std::vector<BYTE> mask;
};

// The last fonts made: a change of engine or a print asks for the same
// ones again, and the string table rarely changes in between.
struct CacheEntry {
  std::string family;
  int height, weight;
  bool italic;
  std::u32string codes;
  std::shared_ptr<const CGlyphFont> font;
};
std::mutex g_cacheLock;
std::vector<CacheEntry> g_cache;
constexpr size_t kCacheSize = 8;

}  // namespace

std::u32string ScreenFontCodes() {
  std::set<char32_t> codes;
  for (char32_t c = 0x20; c < 0x7F; ++c) codes.insert(c);
  for (char32_t c = 0xA0; c <= 0xFF; ++c) codes.insert(c);
  for (const StringEntry& e : GetBuiltInStrings()) {
    const std::string text = LoadString(e.id);
    for (size_t pos = 0; pos < text.size();) {
      const char32_t c = RasterDecodeUtf8(text, pos);
      if (c >= 0x20 && c != 0xFFFD && !(c >= 0x7F && c < 0xA0)) codes.insert(c);
    }
  }
  return std::u32string(codes.begin(), codes.end());
}

std::shared_ptr<const CGlyphFont> RenderGlyphFont(const LOGFONT32& request, int characterHeight,
                                                  const std::u32string& codes) {
  characterHeight = std::clamp(characterHeight, 1, 4096);
  const std::string family = FamilyOf(request);
  const int weight = request.lfWeight <= 0 ? FW_NORMAL : std::clamp(request.lfWeight, 100, 1000);
  const bool italic = request.lfItalic != 0;
  {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    for (const CacheEntry& e : g_cache)
      if (e.family == family && e.height == characterHeight && e.weight == weight && e.italic == italic &&
          e.codes == codes)
        return e.font;
  }

  // The glyphs are drawn one at a time, each on a clear surface with room
  // around its cell for what reaches beyond it (italics, accents).
  const int margin = characterHeight / 2 + 2;
  const int surfaceWidth = 4 * characterHeight + 2 * margin;
  const int surfaceHeight = 3 * characterHeight + 2 * margin;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, surfaceWidth, surfaceHeight);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  PangoContext* context = pango_cairo_create_context(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  // Grey coverage, no colour fringes: the masks are coverage bytes.
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, family.c_str());
  pango_font_description_set_absolute_size(description, static_cast<double>(characterHeight) * PANGO_SCALE);
  pango_font_description_set_weight(description, static_cast<PangoWeight>(weight));
  pango_font_description_set_style(description, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  PangoFontMetrics* metrics = pango_context_get_metrics(context, description, nullptr);
  int ascent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(metrics));
  int descent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_font_description(layout, description);

  std::vector<Rendered> glyphs;
  glyphs.reserve(codes.size());
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (char32_t code : codes) {
    const std::string text = Utf8(code);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    // A letter that no font of the system has would show as the text
    // engine's box; the default character stands in for it instead.
    if (pango_layout_get_unknown_glyphs_count(layout) > 0) continue;
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    const int exactBaseline = pango_layout_get_baseline(layout);
    const int baseline = PANGO_PIXELS(exactBaseline);
    // A letter of a fallback font may stand taller than the font's own
    // metrics; the cell grows to hold it.
    ascent = std::max(ascent, baseline);
    descent = std::max(descent, PANGO_PIXELS_CEIL(logical.height) - baseline);

    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    const int originX = margin, baselineY = margin + baseline;
    cairo_move_to(cr, originX, baselineY - static_cast<double>(exactBaseline) / PANGO_SCALE);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);

    int x0 = surfaceWidth, y0 = surfaceHeight, x1 = -1, y1 = -1;
    for (int y = 0; y < surfaceHeight; ++y) {
      const unsigned char* row = data + static_cast<ptrdiff_t>(y) * stride;
      for (int x = 0; x < surfaceWidth; ++x)
        if (row[x] != 0) {
          x0 = std::min(x0, x), x1 = std::max(x1, x);
          y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    Rendered r{code, PANGO_PIXELS(logical.width), 0, 0, 0, 0, {}};
    if (x1 >= x0) {
      r.left = x0 - originX;
      r.top = y0 - baselineY;
      r.width = x1 - x0 + 1;
      r.height = y1 - y0 + 1;
      r.mask.resize(static_cast<size_t>(r.width) * static_cast<size_t>(r.height));
      for (int y = 0; y < r.height; ++y)
        std::memcpy(r.mask.data() + static_cast<size_t>(y) * static_cast<size_t>(r.width),
                    data + static_cast<ptrdiff_t>(y0 + y) * stride + x0, static_cast<size_t>(r.width));
    }
    glyphs.push_back(std::move(r));
  }
  g_object_unref(layout);
  pango_font_description_free(description);
  g_object_unref(context);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (glyphs.empty()) return nullptr;

  // The characters' height is what was asked; the rest of the cell is the
  // internal leading, as the system's fonts report it.
  CGlyphFontBuilder builder(ascent, descent, ascent + descent - characterHeight);
  for (const Rendered& r : glyphs)
    builder.AddGlyph(r.code, r.advance, r.left, r.top, r.width, r.height, r.mask.empty() ? nullptr : r.mask.data(),
                     r.width);
  builder.SetDefaultChar(U'?');
  std::shared_ptr<const CGlyphFont> font = builder.Build();
  std::lock_guard<std::mutex> lock(g_cacheLock);
  if (g_cache.size() >= kCacheSize) g_cache.erase(g_cache.begin());
  g_cache.push_back({family, characterHeight, weight, italic, codes, font});
  return font;
}

void InstallScreenFontSource() {
  RasterSetFontSource([](const LOGFONT32& request, int characterHeight) -> std::shared_ptr<const CGlyphFont> {
    // The text engine belongs to the user-interface thread; elsewhere the
    // built-in font serves.
    if (!wxIsMainThread()) return nullptr;
    return RenderGlyphFont(request, characterHeight, ScreenFontCodes());
  });
}

void RemoveScreenFontSource() {
  RasterSetFontSource(nullptr);
  std::lock_guard<std::mutex> lock(g_cacheLock);
  g_cache.clear();
}

#pragma once
// The glyph fonts that the screens' texts (captions, axis letters, the
// overlays) and printed pages are drawn with, rendered from the system's
// fonts by the toolkit's text engine on the user-interface thread. A font
// holds the glyphs of printable ASCII, Latin-1 and every letter of the
// string table in force: the texts drawn in the screens all come from
// there, in whatever language the pack brings.

#include <memory>
#include <string>

#include "platform/raster/GlyphFont.h"

struct LOGFONT32;

// Installs the source for the raster layer's fonts; RemoveScreenFontSource
// goes back to the built-in bitmap font.
void InstallScreenFontSource();
void RemoveScreenFontSource();

// The glyphs of `codes` (UTF-32) in the font the request names, with
// characters `characterHeight` pixels high; code points that no font of
// the system has are left out (they draw as the default character, '?').
// nullptr when the text engine cannot render at all.
std::shared_ptr<const CGlyphFont> RenderGlyphFont(const LOGFONT32& request, int characterHeight,
                                                  const std::u32string& codes);

// The code points a screen font holds for the string table in force.
std::u32string ScreenFontCodes();

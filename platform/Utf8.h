#pragma once
// UTF-8 read one code point at a time, for every reader of texts that
// must be whole UTF-8 (names from files, language packs, desktop entries)
// and for the glyphs of drawn text.

#include <cstddef>
#include <string_view>

// What DecodeUtf8 gives for bytes that are not UTF-8.
inline constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// The code point whose UTF-8 sequence starts at text[pos] (pos < size),
// with pos moved past it. For bytes that are no UTF-8 sequence there (a
// stray or cut-off sequence, an overlong form, a surrogate, a value beyond
// U+10FFFF): kNotUtf8, with pos moved one byte on.
char32_t DecodeUtf8(std::string_view text, size_t& pos);

// Whether the whole text is UTF-8 (NUL included).
bool IsUtf8(std::string_view text);

/*
 * Decodes UTF-8 one code point at a time, accepting only the shortest form of a scalar value, and
 * checks a whole text by decoding until the first byte that fails.
 */
#include "Utf8.h"

char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  // The sequence's length and the least value that needs it.
  size_t length;
  char32_t code, least;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    ++pos;
    return kNotUtf8;
  }
  // pos < size holds here, so size - pos cannot wrap, where pos + length could.
  if (length > text.size() - pos) {
    ++pos;
    return kNotUtf8;
  }
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[pos + k]);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return kNotUtf8;
    }
    code = code << 6 | (next & 0x3F);
  }
  // Example: C0 80 decodes to 0, below least 0x80, so that overlong NUL fails.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++pos;
    return kNotUtf8;
  }
  pos += length;
  return code;
}

bool IsUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();)
    if (DecodeUtf8(text, pos) == kNotUtf8) return false;
  return true;
}

#include "platform/Utf8.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Every code point of `text` in order, kNotUtf8 for each byte skipped.
std::vector<char32_t> Decoded(std::string_view text) {
  std::vector<char32_t> out;
  for (size_t pos = 0; pos < text.size();) out.push_back(DecodeUtf8(text, pos));
  return out;
}

// The C library's own converter: whether it takes the whole text as UTF-8.
bool LibraryTakesAsUtf8(const std::string& text) {
  iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = text;
  std::vector<char> out(4 * text.size() + 4);
  char* inp = in.data();
  char* outp = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  const size_t done = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  return done != static_cast<size_t>(-1) && inLeft == 0;
}

}  // namespace

TEST(Utf8, DecodesWholeSequencesAndSkipsOneByteOfAnythingElse) {
  constexpr char32_t X = kNotUtf8;
  const struct {
    std::string text;
    std::vector<char32_t> codes;
  } cases[] = {
      {"A\x7F", {'A', 0x7F}},
      {std::string("a\0b", 3), {'a', 0, 'b'}},
      {"\xC2\xA0\xDF\xBF", {0xA0, 0x7FF}},
      {"\xE2\x82\xAC\xEF\xBF\xBD", {0x20AC, 0xFFFD}},
      {"\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", {0x1F600, 0x10FFFF}},
      {"\xC0\xAF", {X, X}},               // overlong "/"
      {"\xE0\x80\xAF", {X, X, X}},        // overlong, three bytes
      {"\xF0\x8F\xBF\xBF", {X, X, X, X}}, // overlong, four bytes
      {"\xED\xA0\x80", {X, X, X}},        // a surrogate
      {"\xF4\x90\x80\x80", {X, X, X, X}}, // beyond U+10FFFF
      {"\x80x", {X, 'x'}},                // a stray continuation byte
      {"\xF8\x88\x80\x80\x80", {X, X, X, X, X}},
      {"\xE2\x82", {X, X}},               // cut off at the end
      {"\xE2(\xAC", {X, '(', X}},         // cut off by a byte of its own
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Decoded(c.text), c.codes);
    bool whole = true;
    for (char32_t code : c.codes) whole = whole && code != X;
    EXPECT_EQ(IsUtf8(c.text), whole);
  }
}

// Random texts of the bytes that make and break sequences: IsUtf8 agrees
// with the C library's converter on every one.
TEST(Utf8, AgreesWithTheLibrarysConverter) {
  const unsigned char bytes[] = {'a', 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                 0xE0, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xF8, 0xFF};
  std::mt19937 random(59);
  int whole = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int length = static_cast<int>(random() % 6) + 1;
    for (int k = 0; k < length; ++k) text += static_cast<char>(bytes[random() % sizeof bytes]);
    ASSERT_EQ(IsUtf8(text), LibraryTakesAsUtf8(text)) << testing::PrintToString(text);
    whole += IsUtf8(text) ? 1 : 0;
  }
  EXPECT_GT(whole, 300) << "too few whole texts among the random ones to compare";
}

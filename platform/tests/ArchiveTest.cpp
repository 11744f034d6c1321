/*
 * Checks the byte layout CArchive writes through a memory file, and that loading reads back the
 * same values. Scalars are little-endian and bit-exact, including signed zero, denormals and NaN
 * payloads. Strings carry a length prefix that widens at 255 and 65535. Reads past the end raise
 * endOfFile, reads in the wrong direction are refused, and CheckCount compares counts against the
 * bytes left. Stored data reaches the file only through Close, and write failures surface as file
 * exceptions.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "Archive.h"
#include "File.h"

namespace {

// Close is called before Detach; the unclosed-archive test shows data is otherwise lost.
std::vector<uint8_t> Store(const std::function<void(CArchive&)>& fn) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  fn(ar);
  ar.Close();
  return file.Detach();
}

}  // namespace

TEST(Archive, ScalarsAreLittleEndianAndBitExact) {
  auto bytes = Store([](CArchive& ar) {
    ar << int8_t(-2) << uint16_t(0x1234) << int32_t(-0x12345678) << uint32_t(0xA1B2C3D4) << 1.5f << -0.0f
       << 1.0 / 3.0 << std::numeric_limits<float>::denorm_min();
  });
  // In two's complement, -0x12345678 is 0xEDCBA988, stored low byte first.
  const std::vector<uint8_t> expected = {
      0xFE,                                            // int8 -2
      0x34, 0x12,                                      // uint16
      0x88, 0xA9, 0xCB, 0xED,                          // int32 -0x12345678
      0xD4, 0xC3, 0xB2, 0xA1,                          // uint32
      0x00, 0x00, 0xC0, 0x3F,                          // 1.5f
      0x00, 0x00, 0x00, 0x80,                          // -0.0f
      0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0xD5, 0x3F,  // 1/3
      0x01, 0x00, 0x00, 0x00,                          // smallest denormal
  };
  EXPECT_EQ(bytes, expected);

  CMemFile in(bytes);
  CArchive ar(&in, CArchive::load);
  int8_t a;
  uint16_t b;
  int32_t c;
  uint32_t d;
  float e, f, h;
  double g;
  ar >> a >> b >> c >> d >> e >> f >> g >> h;
  EXPECT_EQ(a, -2);
  EXPECT_EQ(b, 0x1234);
  EXPECT_EQ(c, -0x12345678);
  EXPECT_EQ(d, 0xA1B2C3D4u);
  EXPECT_EQ(e, 1.5f);
  EXPECT_TRUE(std::signbit(f));
  // The bits are compared, so any rounding through another width would show.
  EXPECT_EQ(std::bit_cast<uint64_t>(g), std::bit_cast<uint64_t>(1.0 / 3.0));
  EXPECT_EQ(h, std::numeric_limits<float>::denorm_min());
  // All 31 bytes were consumed.
  EXPECT_TRUE(ar.AtEnd());
}

TEST(Archive, NanPayloadSurvives) {
  // This is a quiet NaN with payload bits set. NaN never equals itself, so the check compares
  // bits.
  const uint32_t payload = 0x7FC12345;
  auto bytes = Store([&](CArchive& ar) { ar << std::bit_cast<float>(payload); });
  CMemFile in(bytes);
  CArchive ar(&in, CArchive::load);
  float f;
  ar >> f;
  EXPECT_EQ(std::bit_cast<uint32_t>(f), payload);
}

struct LengthCase {
  size_t length;
  std::vector<uint8_t> prefix;
};

class ArchiveStringLength : public ::testing::TestWithParam<LengthCase> {};

// The last character differs, so a truncated or reordered string cannot compare equal.
TEST_P(ArchiveStringLength, PrefixAndRoundTrip) {
  const LengthCase& c = GetParam();
  std::string s(c.length, 'x');
  if (!s.empty()) s.back() = 'y';
  auto bytes = Store([&](CArchive& ar) { ar << s; });
  ASSERT_EQ(bytes.size(), c.prefix.size() + c.length);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(c.prefix.size())), c.prefix);

  CMemFile in(bytes);
  CArchive ar(&in, CArchive::load);
  std::string back;
  ar >> back;
  EXPECT_EQ(back, s);
  EXPECT_TRUE(ar.AtEnd());
}

// Below 255 the length is one byte. 0xFF escapes to a 16-bit length, and 0xFFFF there escapes to a
// 32-bit one. For example, 70000 is 0x00011170, written as 70 11 01 00 after FF FF FF.
INSTANTIATE_TEST_SUITE_P(Boundaries, ArchiveStringLength,
                         ::testing::Values(LengthCase{0, {0x00}}, LengthCase{254, {0xFE}},
                                           LengthCase{255, {0xFF, 0xFF, 0x00}},
                                           LengthCase{65533, {0xFF, 0xFD, 0xFF}},
                                           LengthCase{65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
                                           LengthCase{65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
                                           LengthCase{70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}}));

TEST(Archive, StringLengthCountsUtf8Bytes) {
  auto bytes = Store([](CArchive& ar) { ar << std::string("\xC3\xA4\xE2\x82\xAC"); });  // two characters
  // The prefix counts five bytes, not the two characters.
  EXPECT_EQ(bytes[0], 5);
}

TEST(Archive, TruncatedStreamsRaiseEndOfFile) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::function<void(CArchive&)> read;
  };
  const std::vector<Case> cases = {
      {"int32 from three bytes", {1, 2, 3}, [](CArchive& ar) { int32_t v; ar >> v; }},
      {"double from seven", {1, 2, 3, 4, 5, 6, 7}, [](CArchive& ar) { double v; ar >> v; }},
      {"string shorter than its length", {5, 'a', 'b'}, [](CArchive& ar) { std::string s; ar >> s; }},
      {"huge length, no bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, [](CArchive& ar) { std::string s; ar >> s; }},
      {"empty stream", {}, [](CArchive& ar) { uint8_t v; ar >> v; }},
  };
  for (const Case& c : cases) {
    CMemFile in(c.bytes);
    CArchive ar(&in, CArchive::load);
    try {
      c.read(ar);
      // Any exception other than CArchiveException leaves the test.
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << c.what;
    }
  }
}

TEST(Archive, ReadsAcrossBufferBoundaries) {
  // Odd-sized items so that values straddle the 4096-byte buffer edge, and
  // one block larger than the buffer.
  std::vector<uint8_t> block(10000);
  // Each item group is 7 bytes, and 7 does not divide 4096, so values land across buffer edges.
  // The 3000 groups total 21000 bytes.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  auto bytes = Store([&](CArchive& ar) {
    for (int i = 0; i < 3000; ++i) ar << uint8_t(i) << int32_t(i * 31) << uint16_t(i);
    ar.Write(block.data(), block.size());
    ar << double(42.5);
  });
  CMemFile in(bytes);
  CArchive ar(&in, CArchive::load);
  for (int i = 0; i < 3000; ++i) {
    uint8_t a;
    int32_t b;
    uint16_t c;
    ar >> a >> b >> c;
    ASSERT_EQ(a, uint8_t(i));
    ASSERT_EQ(b, i * 31);
    ASSERT_EQ(c, uint16_t(i));
  }
  std::vector<uint8_t> back(block.size());
  ar.ReadExact(back.data(), back.size());
  EXPECT_EQ(back, block);
  double d;
  ar >> d;
  EXPECT_EQ(d, 42.5);
  EXPECT_TRUE(ar.AtEnd());
}

TEST(Archive, WrongDirectionIsRefused) {
  CMemFile file;
  CArchive st(&file, CArchive::store);
  int32_t v;
  EXPECT_THROW(st >> v, CArchiveException);
  st.Abort();
  CMemFile in(std::vector<uint8_t>{1, 2, 3, 4});
  CArchive ld(&in, CArchive::load);
  EXPECT_THROW(ld << int32_t(1), CArchiveException);
}

TEST(Archive, CheckCountRefusesCountsBeyondTheBytesLeft) {
  CMemFile in(std::vector<uint8_t>(4 + 24));
  CArchive ar(&in, CArchive::load);
  int32_t n;
  ar >> n;
  EXPECT_EQ(ar.BytesLeft(), 24u);
  EXPECT_NO_THROW(ar.CheckCount(2, 12));
  EXPECT_THROW(ar.CheckCount(3, 12), CArchiveException);
  // The count times 12 exceeds 32 bits, and it must still be refused.
  EXPECT_THROW(ar.CheckCount(0xFFFFFFFFu, 12), CArchiveException);
}

TEST(Archive, UnclosedArchiveDropsUnflushedData) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar << int32_t(1);
  }
  // The archive is destroyed without Close, so the buffered four bytes never reach the file.
  EXPECT_EQ(file.GetLength(), 0u);
}

TEST(Archive, BadFormatTextNamesTheFileOrAnUnnamedFile) {
  EXPECT_EQ(CArchiveException(CArchiveException::badFormat).GetErrorMessage(), "an unnamed file has a bad format.");
  EXPECT_EQ(CArchiveException(CArchiveException::badFormat, "/x/a.zvx").GetErrorMessage(), "/x/a.zvx has a bad format.");
}

TEST(Archive, DiskFullIsAFileException) {
  CFile full;
  // Writes to /dev/full fail with no space left on the device.
  ASSERT_TRUE(full.Open("/dev/full", CFile::modeWrite | CFile::shareDenyNone));
  CArchive ar(&full, CArchive::store);
  // 5000 bytes exceed one 4096-byte buffer, so the failure may come from Write or from Close; both
  // are inside the try.
  std::vector<uint8_t> data(5000, 1);
  try {
    ar.Write(data.data(), data.size());
    ar.Close();
    ADD_FAILURE() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    EXPECT_EQ(e.GetErrorMessage(), "Disk full while accessing /dev/full.");
  }
}

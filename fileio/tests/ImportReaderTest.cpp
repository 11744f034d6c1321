#include <gtest/gtest.h>

#include <cmath>

#include "fileio/ImportReader.h"
#include "platform/File.h"

namespace {

// A reader over bytes held in memory.
struct Fixture {
  explicit Fixture(const std::string& bytes) : file(std::vector<uint8_t>(bytes.begin(), bytes.end())), ar(&file, CArchive::load) {
    reader.BeginReading(ar);
  }
  CMemFile file;
  CArchive ar;
  CImportReader reader;
};

std::vector<std::string> AllLines(const std::string& bytes) {
  Fixture f(bytes);
  std::vector<std::string> lines;
  std::string line;
  while (!f.reader.AtEnd()) {
    f.reader.ReadLine(f.ar, line);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

TEST(ImportReader, LinesWithEveryLineEnd) {
  using V = std::vector<std::string>;
  EXPECT_EQ(AllLines("   abc  \r\nsecond\r\n"), (V{"abc  ", "second"}));
  EXPECT_EQ(AllLines("one\ntwo\n\nfour\n"), (V{"one", "two", "", "four"}));
  EXPECT_EQ(AllLines("one\rtwo\r\rfour\r"), (V{"one", "two", "", "four"}));
  EXPECT_EQ(AllLines("last line without end"), (V{"last line without end"}));
  EXPECT_EQ(AllLines("\t  indented\ttab\n"), (V{"indented\ttab"}));
  // A 0 byte ends no line: it stays in its line.
  EXPECT_EQ(AllLines(std::string("a\0b\n\0\0c\n", 8)), (V{std::string("a\0b", 3), "c"}));
}

TEST(ImportReader, ReadingPastTheEndIsAnArchiveError) {
  Fixture f("x\n");
  std::string line;
  f.reader.ReadLine(f.ar, line);
  EXPECT_THROW(f.reader.ReadLine(f.ar, line), CArchiveException);
  Fixture g("  \n");
  g.reader.ReadLine(g.ar, line);
  EXPECT_THROW(g.reader.ReadIntLine(g.ar), CArchiveException);
}

TEST(ImportReader, UnreadLineWorksForEveryLineEnd) {
  for (const std::string sep : {"\r\n", "\n", "\r"}) {
    Fixture f("solid a" + sep + "facet normal 0 0 1" + sep + "endsolid" + sep);
    std::string line;
    f.reader.ReadLine(f.ar, line);
    f.reader.ReadLine(f.ar, line);
    EXPECT_EQ(line, "facet normal 0 0 1");
    f.reader.UnreadLine(f.ar);
    f.reader.ReadLine(f.ar, line);
    EXPECT_EQ(line, "facet normal 0 0 1") << "separator " << int(sep[0]);
    f.reader.ReadLine(f.ar, line);
    EXPECT_EQ(line, "endsolid");
  }
}

TEST(ImportReader, LineBufferTruncates) {
  Fixture f("abcdefgh\nxy\n");
  char buf[5];
  EXPECT_EQ(f.reader.ReadLineBuffer(f.ar, buf, sizeof buf), '\n');
  EXPECT_STREQ(buf, "abcd");
  f.reader.ReadLineBuffer(f.ar, buf, sizeof buf);
  EXPECT_STREQ(buf, "xy");
}

TEST(ImportReader, DoubleLines) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"12.5e2\n", 1250.0},
      {"-0.000000000001\n", -(1.0 * 0.1 * 0.1 * 1e-10)},
      {"12345678901\n", 12345678900.0},
      // A mantissa at the limit still takes the next digit, in the integer
      // part and in the fraction.
      {"1342177275\n", 1342177275.0},
      {"134217727.55\n", 1342177275.0 * 1e-1},
      {"  +3.25  trailing words\r\n", 3.25},
      {"7", 7.0},
      {"1.5E-3\n", 0.0015},
      {"0.1234567890123\n", 123456789.0 * 1e-9},
      {"2e12\n", 2.0 * 10.0 * 10.0 * 1e10},
      {"1e99999\n", HUGE_VAL},
      {"-1e-99999\n", -0.0},
      {"0e99999\n", 0.0},
  };
  for (const auto& c : cases) {
    Fixture f(c.text);
    EXPECT_EQ(f.reader.ReadDoubleLine(f.ar), c.value) << c.text;
  }
}

// A number line is clean when it holds the number and blanks only; the
// value is read the same either way.
TEST(ImportReader, NumberLinesTellWhetherTheyHoldANumberAlone) {
  const struct {
    const char* text;
    bool integer, real;  // clean as an integer line, as a decimal line
  } cases[] = {
      {"12\n", true, true},         {"  -3 \t\r\n", true, true},    {"\n\n 7\n", true, true},
      {"+0", true, true},           {"1.5\n", false, true},         {".5\n", false, true},
      {"5.\n", false, true},        {"-2.5E-3  \n", false, true},   {"1e\n", false, false},
      {"1.5e+\n", false, false},    {"1,5\n", false, false},        {"2.5mm\n", false, false},
      {"1x\n", false, false},       {"x\n", false, false},          {"-\n", false, false},
      {"+.\n", false, false},       {"10 20\n", false, false},      {"nan\n", false, false},
      {"1\x01\n", true, true},
  };
  for (const auto& c : cases) {
    bool clean = !c.integer;
    Fixture f(c.text);
    f.reader.ReadIntLine(f.ar, &clean);
    EXPECT_EQ(clean, c.integer) << c.text;
    clean = !c.real;
    Fixture g(c.text);
    const double value = g.reader.ReadDoubleLine(g.ar, &clean);
    EXPECT_EQ(clean, c.real) << c.text;
    Fixture h(c.text);
    EXPECT_EQ(h.reader.ReadDoubleLine(h.ar), value) << c.text;
  }
}

// The line of a byte counts CR LF, LF and a CR alone as one line end each,
// and leaves the reading where it was.
TEST(ImportReader, LineOfAPosition) {
  const std::string text = "a\r\nb\nc\rd\r\r\n\ne";
  // Bytes: a CR LF b LF c CR d CR CR LF LF e
  const int lines[] = {1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 7};
  ASSERT_EQ(text.size(), std::size(lines));
  Fixture f(text);
  std::string line;
  f.reader.ReadLine(f.ar, line);
  f.reader.ReadLine(f.ar, line);
  for (size_t at = 0; at < text.size(); ++at) EXPECT_EQ(f.reader.LineAt(f.ar, int64_t(at)), lines[at]) << at;
  f.reader.ReadLine(f.ar, line);
  EXPECT_EQ(line, "c");
  // Beyond one buffer of the file.
  Fixture g(std::string(5000, '\n') + "x");
  EXPECT_EQ(g.reader.LineAt(g.ar, 5000), 5001);
}

TEST(ImportReader, NumberLinesInSequenceRecordTheLineEnd) {
  Fixture f("10\r\n-20\r\n1.5\r0.25\n");
  EXPECT_EQ(f.reader.ReadIntLine(f.ar), 10);
  EXPECT_EQ(f.reader.m_lineEnd, '\r');
  EXPECT_EQ(f.reader.ReadIntLine(f.ar), -20);
  EXPECT_EQ(f.reader.ReadDoubleLine(f.ar), 1.5);
  EXPECT_EQ(f.reader.ReadDoubleLine(f.ar), 0.25);  // the byte after a lone CR was kept
  EXPECT_TRUE(f.reader.AtEnd());

  Fixture g("99999999999\n");
  EXPECT_EQ(g.reader.ReadIntLine(g.ar), 999999999);  // digits past the limit are skipped
  // A value at the limit still takes the next digit.
  Fixture h("13421772755\n");
  EXPECT_EQ(h.reader.ReadIntLine(h.ar), 1342177275);
}

TEST(ImportReader, BytesIntegersAndUnread) {
  Fixture f(std::string("\x01\x02\x03\x04\x01\x02\x03\x04" "ABCDEFGH", 16));
  EXPECT_EQ(f.reader.ReadInt32(f.ar), 0x04030201);
  f.reader.m_byteOrder = CImportReader::kBigEndian;
  EXPECT_EQ(f.reader.ReadInt32(f.ar), 0x01020304);
  EXPECT_EQ(f.reader.GetByte(f.ar), 'A');
  f.reader.m_pushback = 'A';
  EXPECT_EQ(f.reader.GetRawByte(f.ar), 'B');  // the push-back is passed over
  EXPECT_EQ(f.reader.GetByte(f.ar), 'A');
  EXPECT_EQ(f.reader.m_bytesRead, 10);
  f.reader.UnreadBytes(f.ar, 3);  // from offset 10 back to 7
  EXPECT_EQ(f.reader.m_bytesRead, 7);
  EXPECT_EQ(f.reader.GetByte(f.ar), 0x04);
  f.reader.SeekToBegin(f.ar);
  EXPECT_EQ(f.reader.m_bytesRead, 0);
  EXPECT_EQ(f.reader.GetByte(f.ar), 1);
}

TEST(ImportReader, ExceptionCodesAndTexts) {
  CImportException bad(CImportException::IMPORTEXC_BADFORMAT);
  EXPECT_EQ(bad.m_cause, CArchiveException::badFormat);
  EXPECT_EQ(bad.GetErrorMessage(), "an unnamed file has a bad format.");
  CImportException cancelled(CImportException::IMPORTEXC_CANCELLED);
  EXPECT_EQ(cancelled.m_cause, CArchiveException::none);
  EXPECT_EQ(cancelled.GetErrorMessage(), "No error occurred.");
}

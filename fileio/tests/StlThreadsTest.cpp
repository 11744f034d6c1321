// STL read on the worker threads: a text file's lines made into records
// block by block, the face soup filled piece by piece, and whole files read
// the same on one thread and on four or sixteen, bit for bit and word for word.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "StlDxfFixtures.h"
#include "fileio/FaceSoup.h"
#include "fileio/ImportReader.h"
#include "fileio/StlLines.h"
#include "mesh/3DObject.h"
#include "mesh/tests/MeshHash.h"
#include "base/testsupport/ScopedThreads.h"

namespace {

constexpr const char* kThreadCounts[] = {"1", "4"};

// --- Line records ----------------------------------------------------------------

struct Line {
  CStlTextLines::Kind kind;
  std::array<float, 3> corner{};
};

bool StartsNoCase(const std::string& line, const char* word) {
  const size_t n = std::strlen(word);
  return line.size() >= n && strncasecmp(line.c_str(), word, n) == 0;
}

// The lines of `text` as the shared line reader gives them, one at a time,
// with the keyword each begins with.
std::vector<Line> LinesOfTheLineReader(const std::string& text) {
  CMemFile file(std::vector<uint8_t>(text.begin(), text.end()));
  CArchive ar(&file, CArchive::load);
  CImportReader reader;
  reader.BeginReading(ar);
  std::vector<Line> lines;
  std::string line;
  while (!reader.AtEnd()) {
    reader.ReadLine(ar, line);
    Line l{CStlTextLines::OTHER};
    if (StartsNoCase(line, "vertex")) {
      const char* p = line.c_str() + 6;
      for (float& c : l.corner) {
        if (p != nullptr) p = CImportSTL::ParseFloat(p, c);
      }
      l.kind = p != nullptr ? CStlTextLines::CORNER : CStlTextLines::BAD_CORNER;
      if (p == nullptr) l.corner = {};
    } else if (StartsNoCase(line, "solid") && (line.size() == 5 || static_cast<unsigned char>(line[5]) <= 32)) {
      l.kind = CStlTextLines::SOLID;
    } else if (StartsNoCase(line, "facet normal")) {
      l.kind = CStlTextLines::FACET;
    } else if (StartsNoCase(line, "outer loop")) {
      l.kind = CStlTextLines::LOOP;
    } else if (StartsNoCase(line, "endloop")) {
      l.kind = CStlTextLines::ENDLOOP;
    } else if (StartsNoCase(line, "endfacet")) {
      l.kind = CStlTextLines::ENDFACET;
    } else if (StartsNoCase(line, "endsolid")) {
      l.kind = CStlTextLines::ENDSOLID;
    }
    lines.push_back(l);
  }
  return lines;
}

// Takes every line of `text`, each third one given back and taken again,
// and checks them against the line reader's.
void ExpectTheLinesOfTheLineReader(const std::string& text, size_t block, size_t piece, const char* threads) {
  SCOPED_TRACE(testing::Message() << "block " << block << ", piece " << piece << ", threads " << threads);
  const std::vector<Line> expected = LinesOfTheLineReader(text);
  CScopedThreads scope(threads);
  CMemFile file(std::vector<uint8_t>(text.begin(), text.end()));
  CArchive ar(&file, CArchive::load);
  CImportReader reader;
  reader.BeginReading(ar);
  int blocks = 0;
  int64_t position = 0;
  CStlTextLines lines(
      reader, ar,
      [&](int64_t at) {
        ++blocks;
        EXPECT_GE(at, position);
        position = at;
        return true;
      },
      block, piece);
  size_t i = 0;
  for (; !lines.AtEnd(); ++i) {
    CStlTextLines::Kind kind = lines.Next();
    if (i % 3 == 2) {
      lines.GiveBack();
      ASSERT_FALSE(lines.AtEnd());
      kind = lines.Next();
    }
    ASSERT_LT(i, expected.size());
    EXPECT_EQ(kind, expected[i].kind) << "line " << i + 1;
    if (kind == CStlTextLines::CORNER) {
      for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(std::bit_cast<uint32_t>(lines.Corner()[k]), std::bit_cast<uint32_t>(expected[i].corner[k]))
            << "line " << i + 1;
    }
    EXPECT_LE(lines.Position(), static_cast<int64_t>(text.size()));
  }
  EXPECT_EQ(i, expected.size());
  EXPECT_EQ(position, static_cast<int64_t>(text.size()));
  EXPECT_GE(blocks, text.empty() ? 0 : 1);
}

// Every way a line may end or begin, at every place a block or a piece
// may be cut (blocks from one byte on), gives the line reader's lines.
TEST(StlTextLines, GivesTheLineReadersLinesWhereverTheBlocksEnd) {
  const std::string texts[] = {
      "",
      "solid a\nfacet normal 0 0 1\n outer loop\n\tvertex 1 2 3\r\nvertex 1e5 -2.5 +3\rvertex 1,5 0 0\n" +
          std::string(1, '\0') + "VERTEX 4 5 6\r\r\nendloop\x01\x02 endfacet\nendsolid",
      "\n\n\r\r\n\r\n" + std::string(2, '\0') + "\r",
      "   \t",
      "solid\nSOLID\tx\nsolidx\nSolid \nendsolid\r\nENDLOOP\nEndFacet\nfacet  normal\nouter  loop\nvertex",
      "vertex 1 2 3 4\nvertex 1 2\nvertex 1 2 3x\nvertex\t-0 -0.0 0e0\nvertex 1e39 0 0\nvertex .5 5. -.5e-3\n",
      std::string(300, 'x') + "\nvertex 7 8 9\n" + std::string(150, ' ') + "vertex 1 1 1",
      "vertex 1 2 3\r",
      "\xC3\xA9solid\n\xFF\nvertex 1 2 3\n",
  };
  const std::pair<size_t, size_t> sizes[] = {{1, 1}, {2, 1}, {3, 2}, {7, 3}, {16, 5}, {4096, 1024}, {0, 0}};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    for (const auto& [block, piece] : sizes)
      for (const char* threads : kThreadCounts) ExpectTheLinesOfTheLineReader(text, block, piece, threads);
  }
  // Random texts of line ends, blanks, keywords and numbers.
  const char* parts[] = {"\n", "\r", "\r\n", "(a 0 byte)", " ", "\t", "solid", "facet normal",
                         "outer loop", "vertex", "endloop", "endfacet", "endsolid", " 1", " -2.5", " 3e2", "x"};
  const std::string nul(1, '\0');
  std::mt19937 random(17);
  for (int round = 0; round < 40; ++round) {
    std::string text;
    const int n = std::uniform_int_distribution<int>(1, 60)(random);
    for (int k = 0; k < n; ++k) {
      const size_t p = std::uniform_int_distribution<size_t>(0, std::size(parts) - 1)(random);
      text += p == 3 ? nul : std::string(parts[p]);
    }
    SCOPED_TRACE(round);
    for (const auto& [block, piece] : {std::pair<size_t, size_t>{1, 1}, {5, 2}, {64, 16}})
      for (const char* threads : kThreadCounts) ExpectTheLinesOfTheLineReader(text, block, piece, threads);
  }
}

// --- Triangles added in pieces ---------------------------------------------------------

// AddTriangles gives the points, faces and the face to share corners with
// that AddVertex and AddFace give triangle after triangle (the corners of
// a triangle that makes no face dropped again), however the
// triangles are cut into pieces and whatever face came before: none, a
// triangle, a quad, or one that was left out after it. Triangles share
// corners, repeat them, have -0 for 0, or corners that are not finite.
TEST(FaceSoupTriangles, AddTrianglesIsAddVertexAndAddFaceInTurn) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<TVECTOR> spots = {{0, 0, 0}, {-0.0f, 0, 0}, {1, 0, 0}, {0, 1, 0},       {1, 1, 0},
                                      {2, 1, 5}, {1, 2, 5},     {7, 7, 7}, {std::nanf(""), 0, 0}, {0, inf, 0}};
  std::mt19937 random(3);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE(round);
    const int before = round % 4;
    auto prelude = [&](CFaceSoup& soup) {
      if (before == 0) return;
      int corners[4] = {soup.AddPoint(spots[2]), soup.AddPoint(spots[3]), soup.AddPoint(spots[5]), -1};
      if (before == 2) corners[3] = soup.AddPoint(spots[6]);
      soup.AddFace(corners);
      if (before == 3) {
        const int repeated[4] = {soup.AddVertex(spots[2]), soup.AddVertex(spots[2]), soup.AddVertex(spots[7]), -1};
        soup.AddFace(repeated);
      }
    };
    std::vector<std::array<TVECTOR, 3>> triangles(pick(400));
    for (size_t t = 0; t < triangles.size(); ++t) {
      for (size_t k = 0; k < 3; ++k) {
        const size_t how = pick(10);
        // Mostly finite spots; a corner of the triangle before now and then.
        triangles[t][k] = how < 3 && t > 0 ? triangles[t - 1][pick(3)] : spots[how == 9 ? pick(spots.size()) : pick(8)];
      }
    }
    // The triangles one after another, the corners of a triangle that
    // makes no face dropped again; returns those passed over.
    auto inTurn = [&](CFaceSoup& soup) {
      prelude(soup);
      CFaceSoup::tagPASSED_OVER passed;
      for (const auto& t : triangles) {
        if (!t[0].IsFinite() || !t[1].IsFinite() || !t[2].IsFinite()) {
          ++passed.nonFinite;
          continue;
        }
        const int mark = soup.GetVertexCount();
        int corners[4] = {soup.AddVertex(t[0]), soup.AddVertex(t[1]), soup.AddVertex(t[2]), -1};
        if (!soup.AddFace(corners)) {
          soup.DropVerticesFrom(mark);
          ++passed.degenerate;
        }
      }
      return passed;
    };
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}, CFaceSoup::kTrianglePiece}) {
      for (const char* threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << "piece " << piece << ", threads " << threads);
        CFaceSoup expected;
        const CFaceSoup::tagPASSED_OVER skipped = inTurn(expected);
        CScopedThreads scope(threads);
        CFaceSoup soup;
        prelude(soup);
        // Half the rounds fill the triangles on the threads, as a reader does.
        std::vector<std::array<TVECTOR, 3>> filled(triangles.size());
        CFaceSoup::TriangleFill fill;
        if (round % 2 == 0) {
          fill = [&](size_t begin, size_t end) {
            std::copy(triangles.begin() + static_cast<ptrdiff_t>(begin), triangles.begin() + static_cast<ptrdiff_t>(end),
                      filled.begin() + static_cast<ptrdiff_t>(begin));
          };
        } else {
          filled = triangles;
        }
        const CFaceSoup::tagPASSED_OVER passed = soup.AddTriangles(filled.data(), filled.size(), fill, piece);
        EXPECT_EQ(passed.nonFinite, skipped.nonFinite);
        EXPECT_EQ(passed.degenerate, skipped.degenerate);
        ASSERT_EQ(soup.GetVertexCount(), expected.GetVertexCount());
        for (int i = 0; i < soup.GetVertexCount(); ++i) {
          const TVECTOR &a = soup.GetPosition(i), &b = expected.GetPosition(i);
          EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "point " << i;
        }
        ASSERT_EQ(soup.GetFaceCount(), expected.GetFaceCount());
        for (size_t f = 0; f < soup.GetFaceCount(); ++f) EXPECT_EQ(soup.GetFace(f), expected.GetFace(f)) << "face " << f;
        // The face to share corners with is the same too.
        for (size_t k = 0; k < 8; ++k) EXPECT_EQ(soup.AddVertex(spots[k]), expected.AddVertex(spots[k])) << k;
      }
    }
  }
}

// --- Whole files on one thread and on four -------------------------------------------------

class StlThreadsTest : public CStlDxfTest {
 protected:
  struct Read {
    BOOL ok = FALSE;
    int objects = 0;
    int facets = 0;
    uint64_t mesh = 0;
    std::vector<std::string> messages;
    bool operator==(const Read&) const = default;
  };

  Read ReadOn(const char* threads, const std::string& bytes) {
    CScopedThreads scope(threads);
    C3DObjManager model;
    m_messages.m_entries.clear();
    Read r;
    r.ok = Import<CImportSTL>(model, bytes);
    r.objects = model.GetObjCount();
    if (r.objects == 1) {
      const C3DObject* o = model.GetObjAt(0);
      r.facets = o->m_pFacets->GetSize();
      r.mesh = HashMesh(*o->m_pVertices, *o->m_pFacets, o->m_pRidges);
    }
    for (const auto& e : m_messages.m_entries) r.messages.push_back(e.text + " / " + std::to_string(e.type));
    return r;
  }

  // Reads `bytes` on one thread, on four and on sixteen (more than the
  // cores of most machines): the same object, mesh and messages. Returns
  // the read.
  Read ExpectTheSameOnOneThreadAndOnMany(const std::string& what, const std::string& bytes) {
    SCOPED_TRACE(what);
    const Read one = ReadOn("1", bytes);
    for (const char* threads : {"4", "16"}) {
      const Read many = ReadOn(threads, bytes);
      EXPECT_TRUE(one == many) << what << ": " << one.facets << " facets and " << one.messages.size()
                               << " messages on one thread, " << many.facets << " and " << many.messages.size()
                               << " on " << threads;
    }
    return one;
  }
};

// A bumpy grid of 2 n n triangles in strip order, as writers give them
// (each triangle shares corners with the one before); every 97th is
// degenerate and every 1001st has a corner that is not finite.
std::vector<std::array<TVECTOR, 3>> GridTriangles(int n) {
  std::vector<std::array<TVECTOR, 3>> triangles;
  auto p = [](int i, int j) { return TVECTOR(i * 0.5f, j * 0.25f, std::sin(i * 0.1f) * std::cos(j * 0.07f)); };
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      triangles.push_back({p(i, j), p(i + 1, j), p(i + 1, j + 1)});
      triangles.push_back({p(i, j), p(i + 1, j + 1), p(i, j + 1)});
    }
  }
  for (size_t t = 0; t < triangles.size(); t += 97) triangles[t][2] = triangles[t][0];
  for (size_t t = 500; t < triangles.size(); t += 1001) triangles[t][1].y = std::numeric_limits<float>::infinity();
  return triangles;
}

std::string BinaryStl(const std::vector<std::array<TVECTOR, 3>>& triangles) {
  std::string bytes(80, ' ');
  const uint32_t count = static_cast<uint32_t>(triangles.size());
  bytes.append(reinterpret_cast<const char*>(&count), 4);
  for (const auto& t : triangles) {
    bytes.append(12, '\0');
    for (const TVECTOR& c : t) bytes.append(reinterpret_cast<const char*>(&c), 12);
    bytes.append(2, '\0');
  }
  return bytes;
}

std::string TextFacetOf(const std::array<TVECTOR, 3>& t, const char* end) {
  std::string s = FormatC("  facet normal 0 0 1%s    outer loop%s", end, end);
  for (const TVECTOR& c : t) s += FormatC("      vertex %.9g %.9g %.9g%s", c.x, c.y, c.z, end);
  return s + FormatC("    endloop%s  endfacet%s", end, end);
}

// Text solids of the triangles, `solids` of them, lines ended by `end`.
std::string TextStl(const std::vector<std::array<TVECTOR, 3>>& triangles, int solids, const char* end) {
  std::string text;
  for (int s = 0; s < solids; ++s) {
    text += FormatC("solid part%d%s", s, end);
    const size_t from = triangles.size() * static_cast<size_t>(s) / static_cast<size_t>(solids);
    const size_t to = triangles.size() * static_cast<size_t>(s + 1) / static_cast<size_t>(solids);
    for (size_t t = from; t < to; ++t) {
      if (triangles[t][0].IsFinite() && triangles[t][1].IsFinite() && triangles[t][2].IsFinite())
        text += TextFacetOf(triangles[t], end);
    }
    text += FormatC("endsolid part%d%s", s, end);
  }
  return text;
}

// `text` with the first `word` from `at` on replaced by `by`.
std::string Damaged(std::string text, size_t at, const std::string& word, const std::string& by) {
  const size_t found = text.find(word, at);
  return found == std::string::npos ? text : text.replace(found, word.size(), by);
}

// Binary files of several blocks; text files of several blocks (a block
// cut inside a facet), of several solids, with LF or CR LF
// line ends, damaged keyword and corner lines, a number that cannot be
// read, and cut short: the same mesh and messages on one thread as on four
// and on sixteen.
TEST_F(StlThreadsTest, FilesReadTheSameOnOneThreadAndOnMany) {
  // 2 x 260 x 260 triangles: more than a binary block.
  const std::vector<std::array<TVECTOR, 3>> grid = GridTriangles(260);
  const std::string binary = BinaryStl(grid);
  Read r = ExpectTheSameOnOneThreadAndOnMany("binary", binary);
  EXPECT_GT(r.facets, 130000);
  // The triangles that are not finite, and those with a repeated corner.
  ASSERT_EQ(r.messages.size(), 2u);
  r = ExpectTheSameOnOneThreadAndOnMany("binary and bytes after", binary + "\r\n");
  EXPECT_EQ(r.messages.size(), 3u);

  // Text of several blocks, the first cut inside a facet.
  const size_t block = CStlTextLines::kBlockBytes;
  const std::string text = TextStl(GridTriangles(230), 3, "\r\n");
  ASSERT_GT(text.size(), 2 * block);
  ASSERT_LT(text.rfind("facet normal", block), text.find("endfacet", block));
  const size_t mid = block + 1000;  // in the second block
  const size_t late = text.size() - 1000;  // in the third
  struct Case {
    std::string what;
    std::string bytes;
    size_t messages;
  } cases[] = {
      {"text", text, 0},
      {"text with LF", TextStl(GridTriangles(200), 2, "\n"), 0},
      {"damaged keyword lines", Damaged(Damaged(Damaged(text, mid, "facet normal", "fxcet normal"), late, "endloop", "enkkoop"), 100, "outer loop", "ouxer loop"), 0},
      {"a keyword line damaged at the block's end", Damaged(text, block - 200, "outer loop", "ouxer loop") , 0},
      {"a damaged corner line", Damaged(Damaged(text, mid, "vertex", "vyrtex"), late, "vertex", "qertex"), 1},
      {"a number that cannot be read", Damaged(text, late, "vertex 1", "vertex 1,"), 1},
      {"a number that cannot be read early on", Damaged(text, 1000, "vertex 0", "vertex 0q"), 1},
      {"cut inside a number", text.substr(0, text.find("vertex", mid) + 12), 1},
      {"cut after a line end", text.substr(0, text.find("endloop", late)), 1},
      {"cut at the first block's end", text.substr(0, block), 1},
      {"a second solid without its solid line", Damaged(text, mid, "solid part1", "sxlid part1"), 0},
  };
  for (const Case& c : cases) {
    r = ExpectTheSameOnOneThreadAndOnMany(c.what, c.bytes);
    EXPECT_TRUE(r.ok) << c.what;
    EXPECT_GT(r.facets, 100) << c.what;
    // Then the grid's triangles with a repeated corner, always.
    EXPECT_EQ(r.messages.size(), c.messages + 1) << c.what;
  }
}

// Cancelling a text read of several blocks on four threads adds nothing,
// tells nothing, and ends.
TEST_F(StlThreadsTest, CancelOfAReadOnFourThreads) {
  const std::string text = TextStl(GridTriangles(200), 1, "\n");
  for (int after : {1, 3, 20}) {
    CCountingProgressSink sink;
    sink.cancelAfter = after;
    CScopedProgressSink progress(&sink);
    CScopedThreads scope("4");
    C3DObjManager model;
    m_messages.m_entries.clear();
    EXPECT_FALSE(Import<CImportSTL>(model, text)) << after;
    EXPECT_EQ(model.GetObjCount(), 0) << after;
    EXPECT_TRUE(m_messages.m_entries.empty()) << after;
  }
}

// Where the address space is limited, a read that fits on one thread fits
// on eight, and on the most threads asked for (64), within a fifth more:
// the helpers neither reserve a heap each nor take large stacks, and no
// more of them start than their stacks have room for. Each read is a
// process of its own; the limit one thread needs is found by halving the
// range it lies in.
TEST_F(StlThreadsTest, AReadThatFitsOnOneThreadFitsOnManyWithAFifthMore) {
#ifdef ZV_SANITIZE_BUILD
  GTEST_SKIP() << "the sanitizers' shadow memory takes the address space";
#endif
  const char* tmp = std::getenv("TEST_TMPDIR");
  const std::string folder = tmp != nullptr ? tmp : "/tmp";
  const std::vector<std::array<TVECTOR, 3>> grid = GridTriangles(400);
  const struct {
    const char* form;
    std::string bytes;
  } files[] = {{"binary", BinaryStl(grid)}, {"text", TextStl(grid, 1, "\n")}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.form);
    const std::string path = folder + "/under_limit_" + std::to_string(getpid()) + "_" + f.form + ".stl";
    std::ofstream(path, std::ios::binary) << f.bytes;
    // The reader's exit code under `limit` bytes on `threads` threads.
    auto read = [&](uint64_t limit, const char* threads) {
      const std::string limitText = std::to_string(limit), threadsText = std::string("ZV_THREADS=") + threads;
      std::vector<char*> env;
      for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "ZV_THREADS=", 11) != 0) env.push_back(*e);
      env.push_back(const_cast<char*>(threadsText.c_str()));
      env.push_back(nullptr);
      char* argv[] = {const_cast<char*>(ZV_READ_UNDER_LIMIT), const_cast<char*>(limitText.c_str()),
                      const_cast<char*>(path.c_str()), nullptr};
      pid_t pid = 0;
      if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, env.data()) != 0) return -1;
      int status = 0;
      if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
      return WEXITSTATUS(status);
    };
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    uint64_t lo = 16 * kMiB, hi = 2048 * kMiB;
    ASSERT_EQ(read(hi, "1"), 0);
    ASSERT_NE(read(lo, "1"), 0);
    while (hi - lo > kMiB) {
      const uint64_t mid = (lo + hi) / 2;
      (read(mid, "1") == 0 ? hi : lo) = mid;
    }
    const uint64_t limit = hi + hi / 5;
    for (const char* threads : {"8", "64"})
      EXPECT_EQ(read(limit, threads), 0) << "one thread reads under " << hi / kMiB << " MiB, " << threads
                                         << " not under " << limit / kMiB << " MiB";
    std::remove(path.c_str());
  }
}

}  // namespace

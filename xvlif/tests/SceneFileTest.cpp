// The scene file: exact numbers, chunks, gzip, safe replacement, and every
// kind of bad file refused with a format error.
#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <limits>

#include "TestSupport.h"
#include "platform/testsupport/CommaLocale.h"
#include "xvlif/Pelorix.h"

namespace {

class SceneFile : public ::testing::Test {
 protected:
  // Each test starts from an initialised app, and ASSERT ends the test at once if initialisation
  // fails.
  void SetUp() override { ASSERT_TRUE(theApp.InitInstance(nullptr)); }
  void TearDown() override {
    // Clears any injected fault before shutdown, so a fault set by one test cannot carry into the
    // next.
    ltSetFaultForTesting(ltFault::none);
    theApp.ExitInstance();
  }

  // A scene of one body per mesh in one node, saved and checked.
  std::string Save(const std::vector<const ltBody*>& bodies, const std::string& name, int flag = 0) {
    const std::string path = m_dir.Path(name);
    auto scene = ltCreateScene();
    scene->OpenEdit();
    ltNode& node = scene->AddNode("n");
    for (const ltBody* b : bodies) {
      // Each body is copied field by field into a fresh ltBody that is then moved into the node,
      // so the caller's bodies stay untouched and can be compared with what comes back.
      auto copy = std::make_unique<ltBody>();
      copy->points = b->points;
      copy->corners = b->corners;
      copy->faces = b->faces;
      copy->SetForm(b->FormFlags());
      node.items.push_back(ltShape{ltShapeBody, std::move(copy)});
    }
    // The tests pass 0 for plain text and 1 for gzip, and expect 2 to be refused; ExpectValidScene
    // runs only when Save returns, so a throwing save skips the schema check.
    scene->Save(path, flag);
    ExpectValidScene(path);
    return path;
  }

  // A temporary directory for each test, deleted together with the fixture.
  CScratchFolder m_dir;
};

// Converts the exchange mesh to a polygon set, then rebuilds faces through AddFace by splitting
// the face words at each -1. For example, 0 1 2 -1 3 4 5 6 -1 gives a triangle and a quad; words
// after the last -1 are never added.
std::unique_ptr<ltBody> BodyOf(const CXvlExchangeMesh& mesh) {
  auto body = std::make_unique<ltBody>();
  ltPolygonSet s = ToPolygonSet(mesh);
  body->points = s.vertices;
  std::vector<int32_t> face;
  for (int32_t w : s.faceIndices) {
    if (w != -1) {
      face.push_back(w);
    } else {
      body->AddFace(face.data(), static_cast<int32_t>(face.size()));
      face.clear();
    }
  }
  return body;
}

// Compresses text in memory as one gzip member: windowBits 31 asks zlib for a gzip header and
// trailer instead of a zlib wrapper, at level 9. The buffer is sized from deflateBound plus slack
// so that a single deflate call with Z_FINISH can end the stream, and total_out then gives the
// real length.
std::string Gzip(const std::string& text) {
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, text.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Wraps inner markup in the XML declaration and a version 1 scene root in the expected namespace,
// the frame that most bad-file cases keep while they vary the content.
std::string Doc(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scene xmlns=\"urn:zelvane:xv3\" version=\"1\">" + inner +
         "</scene>\n";
}

// Places one body with the given attributes and child markup inside a single node named n.
std::string Body(const std::string& attrs, const std::string& inner) {
  return "<node name=\"n\"><body " + attrs + ">" + inner + "</body></node>";
}

// A valid three-point, one-face body; the points and faces attributes must agree with the array
// contents.
const std::string kTriangle =
    Body("form=\"polygon\" points=\"3\" faces=\"1\"", "<points>0 0 0 1 0 0 0 1 0</points><faces>0 1 2 -1</faces>");

}  // namespace

TEST_F(SceneFile, NumbersComeBackBitForBit) {
  // Includes negative zero, the smallest subnormal, the smallest normal and the largest finite
  // double, plus values such as 0.1 and 1/3 that need 17 significant digits, so any rounding in
  // the text form changes the bits.
  const double values[] = {0.1, -0.0, 1.0 / 3.0, 4.9e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                           -2.5e-8, 123456789.125, 1e22, -7.0};
  ltBody body;
  // Ten values make eight overlapping points: point i is (values[i], values[i+1], values[i+2]), so
  // each value lands in up to three coordinates.
  for (size_t i = 0; i + 2 < std::size(values); ++i) body.points.push_back({values[i], values[i + 1], values[i + 2]});
  const int32_t tri[3] = {0, 1, 2};
  // One face over the first three points is enough for the body to be a valid polygon.
  body.AddFace(tri, 3);
  for (int flag : {0, 1}) {
    const std::string path = Save({&body}, flag ? "bits.xv3.gz" : "bits.xv3", flag);
    // A gzip stream begins with the bytes 1f 8b; flag 1 must produce them and flag 0 must not.
    EXPECT_EQ(ReadBytes(path).substr(0, 2) == "\x1f\x8b", flag == 1);
    auto scene = ltLoadScene(path, ltLoadModeScene);
    ASSERT_EQ(scene->CollectBodies().size(), 1u);
    const ltBody& back = *scene->CollectBodies()[0];
    ASSERT_EQ(back.points.size(), body.points.size());
    for (size_t i = 0; i < body.points.size(); ++i) {
      // Bit patterns are compared instead of values, so 0.0 coming back for -0.0 counts as a
      // difference.
      EXPECT_EQ(std::bit_cast<uint64_t>(back.points[i].x), std::bit_cast<uint64_t>(body.points[i].x));
      EXPECT_EQ(std::bit_cast<uint64_t>(back.points[i].y), std::bit_cast<uint64_t>(body.points[i].y));
      EXPECT_EQ(std::bit_cast<uint64_t>(back.points[i].z), std::bit_cast<uint64_t>(body.points[i].z));
    }
  }
}

TEST_F(SceneFile, NumbersIgnoreTheLocale) {
  auto body = BodyOf(TriangleAndQuad());
  // Point 0 of TriangleAndQuad is (0,0,0); setting x to 0.5 makes the written text "0.5 0 0",
  // which would read "0,5 0 0" if formatting followed the comma locale.
  body->points[0].x = 0.5;
  std::string path;
  std::unique_ptr<ltScene> scene;
  {
    // The comma-decimal numeric locale stays active for both the save and the load and is restored
    // when this block ends.
    CCommaLocale comma(LC_NUMERIC);
    if (!comma.ok()) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    path = Save({body.get()}, "locale.xv3");
    scene = ltLoadScene(path, ltLoadModeScene);
  }
  EXPECT_NE(ReadBytes(path).find("0.5 0 0"), std::string::npos);
  // The load ran under the comma locale too, yet it must still parse the dot and give exactly 0.5.
  EXPECT_EQ(scene->CollectBodies()[0]->points[0].x, 0.5);
}

TEST_F(SceneFile, LargeArraysAreChunked) {
  auto body = BodyOf(QuadGrid(50));  // 2601 points, 2500 faces
  const std::string path = Save({body.get()}, "chunks.xv3");
  const std::string text = ReadBytes(path);
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  };
  // At this size the writer is expected to split each array into three elements; the reload then
  // checks that the chunks join back in order.
  EXPECT_EQ(count("<points>"), 3u);
  EXPECT_EQ(count("<faces>"), 3u);
  auto scene = ltLoadScene(path, ltLoadModeScene);
  const ltBody& back = *scene->CollectBodies()[0];
  EXPECT_EQ(back.points, body->points);
  EXPECT_EQ(back.corners, body->corners);
  EXPECT_EQ(back.FaceCount(), 2500);
}

TEST_F(SceneFile, WhatOtherWritersMayDoIsAccepted) {
  // Comments, a processing instruction, CDATA, a leading plus, odd chunking.
  const std::string path = m_dir.Path("variants.xv3");
  WriteBytes(path, Doc("<!-- a comment --><?pi data?>" +
                       Body("form='curved' points='4' faces='2'",
                            "<points>+0 0 0\n\t1 0 0</points><points><![CDATA[0 1 0 1 1 1e-3]]></points>"
                            "<faces> 0 1 2 -1 </faces><faces>1 3 2 -1</faces>")));
  ExpectValidScene(path);
  auto scene = ltLoadScene(path, ltLoadModeScene);
  const ltBody& b = *scene->CollectBodies()[0];
  EXPECT_TRUE(b.IsCurved());
  EXPECT_EQ(b.points.size(), 4u);
  // The last value of the CDATA chunk, 1e-3, is the z of point 3.
  EXPECT_EQ(b.points[3].z, 1e-3);
  EXPECT_EQ(b.FaceCount(), 2);
}

TEST_F(SceneFile, BadFilesFailWithAFormatError) {
  const std::string body3 = "form=\"polygon\" points=\"3\" faces=\"1\"";
  const std::string pts = "<points>0 0 0 1 0 0 0 1 0</points>";
  const std::string good = Doc(kTriangle);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Covers syntax errors; a wrong root, namespace or version; any DOCTYPE, even one without
  // entities; counts that disagree with the arrays; corners outside 0 to points-1; faces not
  // closed by -1 within one chunk; non-finite or unparsable numbers; unexpected elements or text;
  // bad materials or transforms; and damaged gzip streams.
  const Case cases[] = {
      {"not XML", "this is not a scene"},
      {"binary", std::string("\x00\x01\x02\x03xvl", 7)},
      {"empty", ""},
      {"wrong root", "<model xmlns=\"urn:zelvane:xv3\" version=\"1\"/>"},
      {"no namespace", "<scene version=\"1\"/>"},
      {"other version", "<scene xmlns=\"urn:zelvane:xv3\" version=\"2\"/>"},
      {"DOCTYPE", "<!DOCTYPE scene><scene xmlns=\"urn:zelvane:xv3\" version=\"1\"/>"},
      {"external entity", "<!DOCTYPE scene [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                          "<scene xmlns=\"urn:zelvane:xv3\" version=\"1\"><node name=\"&x;\"/></scene>"},
      {"external entity in text", "<!DOCTYPE scene [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
                                 "<scene xmlns=\"urn:zelvane:xv3\" version=\"1\"><node>&x;</node></scene>"},
      {"entity expansion", "<!DOCTYPE scene [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">]>"
                           "<scene xmlns=\"urn:zelvane:xv3\" version=\"1\"><node name=\"&b;\"/></scene>"},
      {"truncated XML", good.substr(0, good.size() / 2)},
      {"too few points", Doc(Body("form=\"polygon\" points=\"4\" faces=\"1\"", pts + "<faces>0 1 2 -1</faces>"))},
      {"too many points", Doc(Body("form=\"polygon\" points=\"2\" faces=\"1\"", pts + "<faces>0 1 2 -1</faces>"))},
      {"huge point count", Doc(Body("form=\"polygon\" points=\"2000000000\" faces=\"1\"", pts + "<faces>0 1 2 -1</faces>"))},
      {"too few faces", Doc(Body("form=\"polygon\" points=\"3\" faces=\"2\"", pts + "<faces>0 1 2 -1</faces>"))},
      {"negative count", Doc(Body("form=\"polygon\" points=\"-3\" faces=\"1\"", pts + "<faces>0 1 2 -1</faces>"))},
      {"count not a number", Doc(Body("form=\"polygon\" points=\"three\" faces=\"1\"", pts))},
      {"missing count", Doc(Body("form=\"polygon\" faces=\"1\"", pts))},
      {"half a point", Doc(Body(body3, "<points>0 0 0 1 0 0 0 1</points><faces>0 1 2 -1</faces>"))},
      {"corner out of range", Doc(Body(body3, pts + "<faces>0 1 3 -1</faces>"))},
      {"negative corner", Doc(Body(body3, pts + "<faces>0 1 -2 -1</faces>"))},
      {"two-cornered face", Doc(Body(body3, pts + "<faces>0 1 -1</faces>"))},
      {"face without end", Doc(Body(body3, pts + "<faces>0 1 2</faces>"))},
      {"face across chunks", Doc(Body(body3, pts + "<faces>0 1</faces><faces>2 -1</faces>"))},
      {"NaN", Doc(Body(body3, "<points>0 0 0 1 NaN 0 0 1 0</points><faces>0 1 2 -1</faces>"))},
      {"infinity", Doc(Body(body3, "<points>0 0 0 1 inf 0 0 1 0</points><faces>0 1 2 -1</faces>"))},
      {"overflow", Doc(Body(body3, "<points>0 0 0 1 1e999 0 0 1 0</points><faces>0 1 2 -1</faces>"))},
      {"not a number", Doc(Body(body3, "<points>0 0 0 1 x 0 0 1 0</points><faces>0 1 2 -1</faces>"))},
      {"comma decimal", Doc(Body(body3, "<points>0 0 0 1,5 0 0 0 1 0</points><faces>0 1 2 -1</faces>"))},
      {"unknown form", Doc(Body("form=\"nurbs\" points=\"3\" faces=\"1\"", pts + "<faces>0 1 2 -1</faces>"))},
      {"unknown element", Doc("<extra/>" + kTriangle)},
      {"foreign element", Doc(Body(body3, pts + "<faces>0 1 2 -1</faces><x:y xmlns:x=\"urn:other\"/>"))},
      {"element inside an array", Doc(Body(body3, "<points>0 0 0 <b/>1 0 0 0 1 0</points><faces>0 1 2 -1</faces>"))},
      {"text in the scene", Doc("hello" + kTriangle)},
      {"material out of range",
       Doc(Body(body3, pts + "<faces>0 1 2 -1</faces><face-materials>0</face-materials>"))},
      {"too many face materials",
       Doc("<material name=\"m\" ambient=\"0.2\" shininess=\"0.5\" diffuse=\"1 0 0\" specular=\"1 0 0\" "
           "emissive=\"0 0 0\"/>" +
           Body(body3, pts + "<faces>0 1 2 -1</faces><face-materials>0 0</face-materials>"))},
      {"material without colour", Doc("<material name=\"m\" ambient=\"0.2\" shininess=\"0.5\"/>")},
      {"singular transform", Doc("<node><transform matrix=\"0 0 0 0 0 0 0 0 0 0 0 0\"/></node>")},
      {"short transform", Doc("<node><transform matrix=\"1 0 0 0 0 1 0 0 0 0 1\"/></node>")},
      {"truncated gzip", Gzip(good).substr(0, Gzip(good).size() - 12)},
      {"gzip without trailer", Gzip(good).substr(0, Gzip(good).size() - 4)},
      {"damaged gzip", [&] {
         // Flips bits in one byte in the middle of the compressed data, leaving the gzip header as
         // it was.
         std::string z = Gzip(good);
         z[z.size() / 2] = static_cast<char>(z[z.size() / 2] ^ 0x55);
         return z;
       }()},
      {"gzip with garbage after", Gzip(good) + "garbage"},
  };
  // Every case reuses bad.xv3 and overwrites the previous bytes.
  for (const Case& c : cases) {
    const std::string path = m_dir.Path("bad.xv3");
    WriteBytes(path, c.bytes);
    try {
      ltLoadScene(path, ltLoadModeScene);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const ltErrFormat& e) {
      // Only a format error passes, and its message must name the file path; a successful load or
      // any other exception is a failure.
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << c.what << ": " << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.what << ": wrong error " << e.what();
    }
  }
  // The good one of the same family loads, plain and compressed.
  WriteBytes(m_dir.Path("good.xv3"), good);
  EXPECT_NO_THROW(ltLoadScene(m_dir.Path("good.xv3"), ltLoadModeScene));
  // Two gzip members back to back, the second holding empty text, must load, unlike trailing bytes
  // that are not gzip.
  WriteBytes(m_dir.Path("good.xv3.gz"), Gzip(good) + Gzip(""));
  EXPECT_NO_THROW(ltLoadScene(m_dir.Path("good.xv3.gz"), ltLoadModeScene));
}

TEST_F(SceneFile, SchemaRefusesWhatTheReaderRefuses) {
  const std::string pts = "<points>0 0 0 1 0 0 0 1 0</points><faces>0 1 2 -1</faces>";
  // Each document must be refused by both the schema and the loader, including faces before points
  // and a node before a material, so the two cannot drift apart on these rules.
  const std::string bad[] = {
      "<model xmlns=\"urn:zelvane:xv3\" version=\"1\"/>",
      Doc(Body("form=\"polygon\" points=\"3\" faces=\"1\"", "<points>0 0 0 1 NaN 0 0 1 0</points>")),
      Doc(Body("form=\"polygon\" points=\"3\" faces=\"1\"", "<points>0 0 0 1 INF 0 0 1 0</points>")),
      Doc(Body("form=\"nurbs\" points=\"3\" faces=\"1\"", pts)),
      Doc(Body("form=\"polygon\" points=\"-3\" faces=\"1\"", pts)),
      Doc(Body("form=\"polygon\" points=\"3\" faces=\"1\"", "<points>0 0 0 1 0 0 0 1 0</points><faces>0 1 -2 -1</faces>")),
      Doc(Body("form=\"polygon\" points=\"3\" faces=\"1\"", "<faces>0 1 2 -1</faces><points>0 0 0</points>")),
      Doc("<node/><material name=\"m\" ambient=\"0\" shininess=\"0\" diffuse=\"0 0 0\" specular=\"0 0 0\" "
          "emissive=\"0 0 0\"/>"),
      Doc("<node><transform matrix=\"1 0 0\"/></node>"),
  };
  for (const std::string& doc : bad) {
    WriteBytes(m_dir.Path("bad.xv3"), doc);
    EXPECT_FALSE(SceneMatchesSchema(m_dir.Path("bad.xv3"))) << doc;
    EXPECT_THROW(ltLoadScene(m_dir.Path("bad.xv3"), ltLoadModeScene), ltErrFormat) << doc;
  }
}

TEST_F(SceneFile, FilesThatCannotBeOpenedFailWithAnIOError) {
  // A missing file and a directory both give I/O errors, not format errors.
  EXPECT_THROW(ltLoadScene(m_dir.Path("missing.xv3"), ltLoadModeScene), ltErrIO);
  EXPECT_THROW(ltLoadScene(m_dir.Dir().string(), ltLoadModeScene), ltErrIO);
  WriteBytes(m_dir.Path("good.xv3"), Doc(kTriangle));
  // A file that loads in scene mode still fails when the mode value 1 is passed, with ltErrInvalid
  // and not a format error.
  EXPECT_THROW(ltLoadScene(m_dir.Path("good.xv3"), 1), ltErrInvalid);
}

TEST_F(SceneFile, AFailedSaveLeavesTheOldFile) {
  auto body = BodyOf(QuadGrid(10));
  const std::string path = m_dir.Path("keep.xv3");
  for (int flag : {0, 1}) {
    // Reset on each round so that the check does not depend on the previous iteration.
    WriteBytes(path, "old");
    // With writes made to fail, the unchanged contents and a folder holding only keep.xv3 show
    // that no partial or temporary file was left behind.
    ltSetFaultForTesting(ltFault::saveWrite);
    EXPECT_THROW(Save({body.get()}, "keep.xv3", flag), ltErrIO);
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(m_dir.Files(), std::vector<std::string>{"keep.xv3"});
  }
  auto scene = ltCreateScene();
  // A missing parent directory fails as I/O, while flag 2 is refused as an invalid argument.
  EXPECT_THROW(scene->Save(m_dir.Path("no/such/folder.xv3"), 0), ltErrIO);
  EXPECT_THROW(scene->Save(path, 2), ltErrInvalid);
}

TEST_F(SceneFile, KernelNeedsItsFileModule) {
  // Shuts the app down inside the test; after that, both loading and creating a scene throw
  // ltErrFatal instead of any I/O or format error.
  theApp.ExitInstance();
  EXPECT_THROW(ltLoadScene(m_dir.Path("x.xv3"), ltLoadModeScene), ltErrFatal);
  EXPECT_THROW(ltCreateScene(), ltErrFatal);
}

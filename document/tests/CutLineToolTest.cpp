// The cut-line DXF files as ezdxf reads them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/CutPlane.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/tests/RunCommand.h"

namespace {

// One polyline as the checker script prints it: the layer name, the kind word ("2d" or "3d" in the
// test below), and the vertices listed after it.
struct ReadPolyline {
  std::string layer, kind;
  std::vector<TVECTORD> points;
};

// What ezdxf finds in the file.
std::vector<ReadPolyline> ReadWithEzdxf(const std::string& path) {
  // The script is looked up under the tree named by ZV_SOURCE_DIR, or under the working directory
  // when that variable is unset.
  const char* src = std::getenv("ZV_SOURCE_DIR");
  const std::string checker = std::string(src != nullptr ? src : ".") + "/fileio/tests/dxf_checker.py";
  // Both paths are wrapped in single quotes so the shell passes each as one argument; a nonzero
  // exit status fails the test and prints the script's output.
  auto [out, status] = RunCommand("/usr/bin/python3 '" + checker + "' polylines '" + path + "'");
  EXPECT_EQ(status, 0) << out;
  std::vector<ReadPolyline> lines;
  std::istringstream in(out);
  std::string word;
  // The output is read word by word. POLYLINE starts a new entry with its layer, kind and vertex
  // count, VERTEX adds three coordinates to the latest entry, and every other word is skipped,
  // including a VERTEX seen before any POLYLINE.
  while (in >> word) {
    if (word == "POLYLINE") {
      ReadPolyline p;
      // The count is read only to step past it; the points are counted from the VERTEX records
      // instead.
      size_t count = 0;
      in >> p.layer >> p.kind >> count;
      lines.push_back(p);
    } else if (word == "VERTEX" && !lines.empty()) {
      TVECTORD v;
      in >> v.x >> v.y >> v.z;
      lines.back().points.push_back(v);
    }
  }
  return lines;
}

// A circle and an arc in a tilted plane through (5, -3, 8).
std::vector<std::vector<TVECTOR>> SectionLines(const TVECTOR& normal) {
  // u must lie in the plane, so it is taken across the normal and z. When the normal is within
  // about 1e-3 of the z axis, as for (0, 0, -1), that product nearly vanishes, and x is used
  // instead.
  TVECTOR u = normal.Cross({0, 0, 1});
  if (u.Length() < 1e-3f) u = normal.Cross({1, 0, 0});
  u.Normalize();
  // The normal is passed in unit length, so normal × u is already perpendicular to both;
  // normalizing only removes rounding.
  const TVECTOR v = normal.Cross(u).Normalized(), centre(5, -3, 8);
  std::vector<std::vector<TVECTOR>> lines(2);
  // The step is 10 degrees in radians, so 37 points run from 0 to 360 degrees: a closed circle of
  // radius 10 whose last point repeats the first. Only the first 13 points (0 to 120 degrees) form
  // the arc of radius 4, shifted 30 along u.
  for (int i = 0; i <= 36; ++i) {
    const float a = float(i) * 0.17453292f;
    lines[0].push_back(centre + u * (10 * std::cos(a)) + v * (10 * std::sin(a)));
    if (i <= 12) lines[1].push_back(centre + u * (4 * std::cos(a)) + v * (4 * std::sin(a)) + u * 30.0f);
  }
  return lines;
}

}  // namespace

// Each test gets its own folder, made by mkdtemp and removed with its contents afterwards.
class CutLineToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zvcutlineXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    m_folder = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  // The contours are stored through an archive into memory and then copied to a file named after
  // the type, so the 2D and 3D files sit side by side in one folder.
  std::string Write(const CContours& c, int type) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    EXPECT_TRUE(c.Write(ar, type, 0));
    ar.Close();
    const std::string path = m_folder + "/cut" + std::to_string(type) + ".dxf";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.Data().data()), std::streamsize(file.Data().size()));
    return path;
  }

  std::string m_folder;
};

TEST_F(CutLineToolTest, EzdxfReadsThePolylinesOfBothKinds) {
  // (0, 0, -1) takes the fallback branch in SectionLines; the tilted normal is already close to
  // unit length.
  for (const TVECTOR normal : {TVECTOR(0.3f, -0.5f, 0.81240386f), TVECTOR(0, 0, -1), TVECTOR(1, 0, 0)}) {
    SCOPED_TRACE(testing::Message() << normal.x << " " << normal.y << " " << normal.z);
    const auto lines = SectionLines(normal.Normalized());
    std::unique_ptr<CContours> c = CContours::FromPolylines(normal, lines);
    const auto flat = ReadWithEzdxf(Write(*c, CUTLINE_DXF2D));
    const auto solid = ReadWithEzdxf(Write(*c, CUTLINE_DXF3D));
    ASSERT_EQ(flat.size(), lines.size());
    ASSERT_EQ(solid.size(), lines.size());
    double minX = 1e9, minY = 1e9;
    for (size_t i = 0; i < lines.size(); ++i) {
      // Each polyline's layer is its index in the input list.
      EXPECT_EQ(flat[i].layer, std::to_string(i));
      EXPECT_EQ(solid[i].layer, std::to_string(i));
      EXPECT_EQ(flat[i].kind, "2d");
      EXPECT_EQ(solid[i].kind, "3d");
      ASSERT_EQ(flat[i].points.size(), lines[i].size());
      ASSERT_EQ(solid[i].points.size(), lines[i].size());
      for (size_t k = 0; k < lines[i].size(); ++k) {
        const TVECTOR& p = lines[i][k];
        // The 3D file keeps the section's own positions, to within 1e-6.
        EXPECT_NEAR(solid[i].points[k].x, p.x, 1e-6);
        EXPECT_NEAR(solid[i].points[k].y, p.y, 1e-6);
        EXPECT_NEAR(solid[i].points[k].z, p.z, 1e-6);
        minX = std::min(minX, flat[i].points[k].x);
        minY = std::min(minY, flat[i].points[k].y);
        // The flat drawing is the section turned into the XY plane: the
        // distances within it stay.
        for (size_t j = 0; j < k; j += 5) {
          // Point k is compared with points 0, 5, 10, … below it, not with every earlier point.
          const double d3 = (lines[i][k] - lines[i][j]).Length();
          const double d2 = (flat[i].points[k] - flat[i].points[j]).Length();
          EXPECT_NEAR(d2, d3, 1e-4);
        }
      }
    }
    // The smallest x and y are taken over both lines together, because the flat drawing is shifted
    // as a whole so that they become zero.
    EXPECT_NEAR(minX, 0, 1e-5);
    EXPECT_NEAR(minY, 0, 1e-5);
    // Distances between the two lines stay as well.
    EXPECT_NEAR((flat[1].points[3] - flat[0].points[7]).Length(), (lines[1][3] - lines[0][7]).Length(), 1e-4);
  }
}

#pragma once
// Tests and fuzz seeds only: small writers of the scanner's files, the
// text and binary variants (either byte order) of version 300 and later,
// the old line format, and project files that embed any of them and
// optionally a mesh. Line ends are chosen per file.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fileio/ScannerFile.h"
#include "fileio/ScannerProject.h"
#include "platform/Numbers.h"
#include "platform/testsupport/Bytes.h"

namespace scanfix {

using ScannerFile::Tag;

struct Point {
  int32_t x, y, z;
  bool measured = true;  // binary: record kind 'V' (else 'N'); text: z >= 0
};

// One rectangular scan of a newer file.
struct Scan {
  tagSCANPARAM param;
  std::vector<Point> points;
  std::vector<std::vector<int32_t>> faces;  // 3 or 4 vertex numbers
  // Before these point numbers the writers put an "S" marker.
  std::vector<size_t> markersBefore;
  // Before these face numbers the writers put a colour record.
  std::vector<size_t> coloursBefore;
};

struct ScanFile {
  int version = 310;
  float objRot[3] = {0, 0, 0};
  std::vector<Scan> scans;
  bool withNames = false;
  std::vector<std::pair<std::string, std::string>> names;  // object, group
  // Text only: a LineScan block after this many scans (-1: none).
  int lineScanAfter = -1;
};

inline tagSCANPARAM Cartesian(int res = 1016, RECT32 area = {0, 0, 100, 100}, int areaZ = 0) {
  tagSCANPARAM p;
  p.resolution[0] = p.resolution[1] = p.resolution[2] = res;
  p.area = area;
  p.areaZ = areaZ;
  return p;
}

// A grid of nx x ny points spaced `step` from (x0, y0) at height z, with
// quads between them (corners counter-clockwise seen from above).
inline Scan GridScan(tagSCANPARAM param, int x0, int y0, int nx, int ny, int step, int z) {
  Scan s;
  s.param = param;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) s.points.push_back({x0 + i * step, y0 + j * step, z});
  for (int j = 0; j + 1 < ny; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      const int a = j * nx + i;
      s.faces.push_back({a, a + 1, a + 1 + nx, a + nx});
    }
  return s;
}

inline bool Has(const std::vector<size_t>& list, size_t k) {
  for (size_t v : list)
    if (v == k) return true;
  return false;
}

// --- Text variant -----------------------------------------------------------

inline std::string TextScanFile(const ScanFile& f, const std::string& eol) {
  std::string t;
  auto line = [&](const std::string& s) { t += s + eol; };
  line(ScannerFile::kIdent);
  line("ASCII");
  line(FormatC("VERSION=%d", f.version));
  line("Header{");
  line("  Machine=Test");
  line(FormatC("  ObjRot=%g,%g,%g", f.objRot[0], f.objRot[1], f.objRot[2]));
  line("}");
  for (size_t k = 0; k < f.scans.size(); ++k) {
    if (static_cast<int>(k) == f.lineScanAfter) {
      line("LineScan{");
      line("  Vertices{");
      line("  1");
      line("  0,0,0");
      line("  }");
      line("}");
    }
    const Scan& s = f.scans[k];
    const tagSCANPARAM& p = s.param;
    line("RectScan{");
    line(FormatC("  CoordSys=%d,%d", p.coordSys[0], p.coordSys[1]));
    line(FormatC("  Resolution=%d,%d,%d", p.resolution[0], p.resolution[1], p.resolution[2]));
    line(FormatC("  RotateAxis=%d,%d,%d", p.rotateAxis, p.axisRotReso, p.rotateAngle));
    line(FormatC("  SensToTargetLength=%d", p.sensToTargetLength));
    line(FormatC("  Area=%d,%d,%d,%d,%d,%d", p.area.left, p.area.top, p.areaZ, p.area.right, p.area.bottom, 5000));
    line(FormatC("  Kind=%d", p.kind));
    line("  Comment=ignored");
    line("  Vertices{");
    line(FormatC("  %zu", s.points.size()));
    for (size_t i = 0; i < s.points.size(); ++i) {
      if (Has(s.markersBefore, i)) line("  S");
      const Point& q = s.points[i];
      // Every other point carries a word in front, as some scanners write.
      line(FormatC(i % 2 ? "  P %d,%d,%d" : "  %d,%d,%d", q.x, q.y, q.z));
    }
    line("  }");
    line("  Faces{");
    line(FormatC("  %zu", s.faces.size()));
    for (size_t i = 0; i < s.faces.size(); ++i) {
      if (Has(s.coloursBefore, i)) line("  Color=FF00FF");
      const std::vector<int32_t>& c = s.faces[i];
      if (c.size() == 4)
        line(FormatC("  4,%d,%d,%d,%d", c[0], c[1], c[2], c[3]));
      else
        line(FormatC("  3,%d,%d,%d", c[0], c[1], c[2]));
    }
    line("  }");
    line("}");
  }
  if (f.withNames) {
    line("Name{");
    line(FormatC("Num=%zu", f.names.size()));
    for (const auto& n : f.names) {
      line("ObjName=" + n.first);
      line("GroupName=" + n.second);
    }
    line("}");
  }
  return t;
}

// --- Binary variant ------------------------------------------------------------

class BinaryWriter {
 public:
  explicit BinaryWriter(bool bigEndian) : m_big(bigEndian) {}
  void word(uint32_t v) {
    if (m_big)
      b.i32be(v);
    else
      b.i32(v);
  }
  void tag(const char (&s)[5]) { word(Tag(s)); }
  CBytes b;

 private:
  bool m_big;
};

inline std::vector<uint8_t> BinaryScanFile(const ScanFile& f, bool bigEndian) {
  BinaryWriter w(bigEndian);
  w.b.text(std::string(ScannerFile::kIdent) + "\r\nBINARY\r\n").u8(0);
  w.word(bigEndian ? ScannerFile::kBigEndianMark : ScannerFile::kLittleEndianMark);
  w.tag("VERS");
  w.word(static_cast<uint32_t>(f.version));
  w.tag("BCLR");
  for (int k = 0; k < 3; ++k) w.word(k);
  w.tag("MACH");
  w.b.field("test machine", 16);
  w.tag("EROT");
  for (int k = 0; k < 3; ++k) w.b.f64(7.5);
  w.tag("OROT");
  for (float r : f.objRot) w.b.f64(r);  // doubles stay little-endian
  w.word(0x12345678);                    // an unknown header word
  w.tag("}HDR");
  w.tag("INFO");  // an unknown body word
  for (const Scan& s : f.scans) {
    const tagSCANPARAM& p = s.param;
    w.tag("RSC{");
    w.tag("CDSS");
    w.word(p.coordSys[0]);
    w.word(p.coordSys[1]);
    w.tag("RESO");
    for (int32_t r : p.resolution) w.word(static_cast<uint32_t>(r));
    w.tag("RTAX");
    w.word(p.rotateAxis);
    w.word(p.axisRotReso);
    w.word(p.rotateAngle);
    w.tag("STTL");
    w.word(p.sensToTargetLength);
    w.tag("AREA");
    for (int32_t v : {p.area.left, p.area.top, p.areaZ, p.area.right, p.area.bottom, 5000}) w.word(v);
    w.tag("KIND");
    w.word(p.kind);
    w.tag("VRT{");
    w.word(static_cast<uint32_t>(s.points.size()));
    for (size_t i = 0; i < s.points.size(); ++i) {
      if (Has(s.markersBefore, i)) w.word('S');
      const Point& q = s.points[i];
      w.word(q.measured ? 'V' : 'N');
      w.word(q.x);
      w.word(q.y);
      w.word(q.z);
    }
    w.tag("}VRT");
    w.tag("FCE{");
    w.word(static_cast<uint32_t>(s.faces.size()));
    for (size_t i = 0; i < s.faces.size(); ++i) {
      if (Has(s.coloursBefore, i)) {
        w.tag("COLR");
        w.word(0xFF00FF);
      }
      w.word(static_cast<uint32_t>(s.faces[i].size()));
      for (int32_t c : s.faces[i]) w.word(c);
    }
    w.tag("}FCE");
    w.tag("}RSC");
  }
  if (f.withNames) {
    w.tag("NAME");
    w.b.i32(static_cast<int64_t>(f.names.size()));  // little-endian in either order
    for (const auto& n : f.names) {
      for (const std::string* s : {&n.first, &n.second}) {
        w.b.u8(static_cast<uint8_t>(s->size())).text(*s);
      }
    }
  }
  w.tag("BEND");
  return w.b.b;
}

// --- Old line format ---------------------------------------------------------------

struct OldSubArea {
  RECT32 area{0, 0, 100, 100};
  int step = 10;
  int areaZ = 0;
  std::vector<Point> points;  // in row order
};

// A grid sub-area of an old file: rows of constant y.
inline OldSubArea OldGrid(int x0, int y0, int nx, int ny, int step, int z, int areaZ = 0) {
  OldSubArea a;
  a.area = {x0, y0, x0 + (nx - 1) * step, y0 + (ny - 1) * step};
  a.step = step;
  a.areaZ = areaZ;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) a.points.push_back({x0 + i * step, y0 + j * step, z});
  return a;
}

inline std::string OldScanFile(const std::vector<OldSubArea>& areas, const std::string& eol, int version = 250) {
  std::string t;
  auto line = [&](const std::string& s) { t += s + eol; };
  line(FormatC("VERSION=%d", version));
  for (const OldSubArea& a : areas) {
    line("Sub");
    line("1");
    line("W");
    line(FormatC("%d,%d,%d,%d", a.area.left, a.area.top, a.area.right, a.area.bottom));
    line("X");
    line(FormatC("%d", a.step));
    line("Z");
    line(FormatC("%d", a.areaZ));
    line("T");
    line("x");
    line("y");
    line("FaceColor");
    line("255");
    line("E");
    line("Q");
    line("L");
    line(FormatC("%zu", a.points.size()));
    for (size_t i = 0; i < a.points.size(); ++i) {
      const Point& p = a.points[i];
      if (i == 1) {
        line("P");
        line("ignored");
      }
      line(FormatC(i % 3 == 2 ? "V %d,%d,%d" : "%d,%d,%d", p.x, p.y, p.z));
    }
    line("E");
  }
  line("E");
  return t;
}

// --- Project files -----------------------------------------------------------------

struct MeshObject {
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::array<int32_t, 3>> triangles;
};

// A project of `scanData` (any variant's bytes) and, when `mesh` is not
// empty, the embedded mesh after it.
inline std::vector<uint8_t> ProjectFile(const std::vector<uint8_t>& scanData, const std::vector<MeshObject>& mesh,
                                        const std::string& ident = ScannerProject::kIdent) {
  CBytes b;
  b.field(ident, 64);
  const int64_t meshOffset = mesh.empty() ? 0 : ScannerProject::kHeaderSize + static_cast<int64_t>(scanData.size());
  b.i32(1).i32(2).i32(3).i32(4).i32(meshOffset).i32(6);
  b.b.insert(b.b.end(), scanData.begin(), scanData.end());
  if (!mesh.empty()) {
    b.field(ScannerProject::kMeshIdent, 64).i32(0).i32(100);
    for (const MeshObject& m : mesh) {
      b.f64(1).f64(2).f64(3);
      b.i32(static_cast<int64_t>(m.vertices.size()));
      for (const auto& v : m.vertices) b.f64(v[0]).f64(v[1]).f64(v[2]);
      b.i32(static_cast<int64_t>(m.triangles.size()));
      for (const auto& t : m.triangles) b.i32(t[0]).i32(t[1]).i32(t[2]);
    }
  }
  return b.b;
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Two scans that are not merged: a cylinder about Y, then a plane scan
// turned by the rotary axis; markers, colour records, an unmeasured point
// and a point without a face.
inline ScanFile TwoScans() {
  ScanFile f;
  f.version = 310;
  f.objRot[0] = 10;
  f.objRot[1] = -20;
  f.objRot[2] = 30;
  Scan cyl;
  cyl.param = Cartesian();
  cyl.param.coordSys[0] = 1;
  cyl.param.resolution[0] = 3600;
  cyl.points = {{0, 0, 2032}, {900, 0, 2032}, {900, 1016, 2032}, {0, 1016, 2032}, {1800, 0, -5, false}, {5, 5, 5}};
  cyl.faces = {{0, 1, 2, 3}, {1, 4, 2}};
  cyl.markersBefore = {0, 3};
  cyl.coloursBefore = {1};
  Scan plane = GridScan(Cartesian(1016, {0, 0, 2032, 1016}), 0, 0, 3, 2, 1016, 508);
  plane.param.rotateAxis = 1;
  plane.param.axisRotReso = 400;
  plane.param.rotateAngle = 100;
  plane.faces.push_back({0, 1, 4});
  f.scans = {cyl, plane};
  f.withNames = true;
  f.names = {{"Drum", "Parts"}, {"Lid", "Parts"}};
  return f;
}

}  // namespace scanfix

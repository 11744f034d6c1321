#pragma once
// The scanner's data files (".qmx"): a text and a binary variant from
// version 300 on, and the old line format below it. Every rectangular scan
// becomes one object; the scanner's steps are turned into millimetres in
// the scan's coordinate system. Old files hold a scan as point rows, which
// are regularised and zipped into facets, and their sub-areas are stitched
// into one mesh; newer files hold vertices and faces, and their plane scans
// are merged. The new objects are then named (from the file's name block or
// after the kind of scan).
//
// Scanner project files embed the same data (ScannerProject.h).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "fileio/Import.h"
#include "platform/Types.h"

class C3DObject;
class C3DObjManager;
class CFacet;
class CFacetPtrArray;
class CVertex;
class CVertexPtrArray;
class CVertexPtrArray2D;

namespace ScannerFile {
constexpr const char* kIdent = "Corvantis Corporation Tolvarex Document";
// Version 300 brought the text and binary variants, 310 the name block.
constexpr int kFirstNewVersion = 300;
constexpr int kFirstNameVersion = 310;
// Old files measure 1016 steps per inch on every axis.
constexpr int kOldResolution = 1016;
constexpr float kOldStepMillimetres = 0.025f;
// Vertex flag of a vertex that holds measured data.
constexpr uint32_t kMeasuredFlag = 0x2;

// Tags of the binary variant: four characters read from the most
// significant byte.
constexpr uint32_t Tag(const char (&s)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}
constexpr uint32_t kLittleEndianMark = 0x49494949;
constexpr uint32_t kBigEndianMark = 0x4D4D4D4D;
}  // namespace ScannerFile

// The scan parameters of one object while an import runs; attached to the
// object and deleted at the end of the import.
struct tagSCANPARAM {
  int32_t coordSys[2] = {0, 0};      // (1, 0) cylinder about Y, (0, 1) about X
  int32_t resolution[3] = {0, 0, 0};  // steps per inch (per revolution on a cylinder's angle)
  RECT32 area;                        // scanned area in steps
  int32_t areaZ = 0;                  // the floor in steps
  int32_t sensToTargetLength = 0;
  int32_t rotateAxis = 0;  // 0 none, 1 the X axis, 2 the Y axis
  int32_t axisRotReso = 0;  // steps per revolution of the rotary axis
  int32_t rotateAngle = 0;  // position of the rotary axis in steps
  int32_t kind = 0;         // 2: named after the file

  bool IsCylindrical() const { return coordSys[0] == 1 || coordSys[1] == 1; }
  // The floor in millimetres, as the face filter compares it.
  float FloorHeight() const;
  // The rotary axis position in degrees (0 when it stands at 0). Throws the
  // format error when the axis has no steps per revolution.
  float RotaryDegrees() const;
};

// The scan record of an object (NULL when it has none), attaching a new
// zeroed one, and deleting it.
tagSCANPARAM* GetScanParam(const C3DObject* object);
tagSCANPARAM* AttachScanParam(C3DObject* object);
void DeleteScanParam(C3DObject* object);

// Appends a new facet; when the array cannot grow the facet is deleted
// (unlinked from its corners) before the memory failure passes on.
void AppendNewFacet(CFacetPtrArray& facets, CFacet* facet);
// The same for a new vertex of a row.
void AppendNewVertex(CVertexPtrArray& row, CVertex* vertex);

// Right-handed rotations of `v` about one axis by `angle` radians.
void RotateVectorX(TVECTOR& v, float angle);
void RotateVectorY(TVECTOR& v, float angle);
void RotateVectorZ(TVECTOR& v, float angle);

// Zips two neighbouring point rows into facets appended to `facets`: the
// first row A, the second B (see ScanConversion.cpp for the walk).
void ZipRows(const tagSCANPARAM& param, const CVertexPtrArray& first, const CVertexPtrArray& second,
             CFacetPtrArray& facets, const tagIMPORT_OPTION& option);

class CImportQMX : public CImport {
 public:
  enum { TEXT = 0, BINARY_LE = 1, BINARY_BE = 2 };

  using CImport::CImport;
  ~CImportQMX() override;

  void ReadHeader(CArchive& ar, tagIMPORT_OPTION& option, int* objectCount) override;
  C3DObject* ReadObject(CArchive& ar, tagIMPORT_OPTION& option, BOOL* stop) override;
  // The import driver, then the merging or stitching and the naming of the
  // new objects, and the removal of those left without facets. FALSE, and
  // the user told, when no scan gave a facet.
  BOOL ImportFile(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option);
  // Only a scan that gave facets adds an object.
  bool IsAdded(const C3DObject* object) const override;

  // Steps to millimetres in the scan's coordinate system, then the rotary
  // axis and the object rotation.
  void ConvertScanPoints(CVertexPtrArray& vertices, const tagSCANPARAM& param) const;
  TVECTOR ConvertScanPoint(float x, float y, float z, const tagSCANPARAM& param) const;
  // The viewing direction of a scan (zero for any but plane scans of newer
  // files).
  void SetScanDirection(C3DObject* object, const tagSCANPARAM& param) const;

  // Asked every kRowProgressPoints points while a row is filled; FALSE
  // when the user cancelled (the fill then throws the import's cancel and
  // leaves the row as it was).
  using RowProgress = std::function<bool()>;
  static constexpr int64_t kRowProgressPoints = 4096;
  // Old files: fills the gaps of a row wider than the step and thins it
  // where it is denser (both in steps). At most `budget` points are added;
  // more is a format error, which leaves the row as it was.
  static void FillRowGaps(CVertexPtrArray& row, int step, const RECT32& area, int64_t& budget,
                          const RowProgress& progress = {});
  static void RegulariseRow(CVertexPtrArray& row, int step, const RECT32& area, int64_t& budget,
                            const RowProgress& progress = {});
  // A finished row of an old file: regularised, scaled to millimetres and
  // without points that repeat the x of the point before.
  static void CloseRow(CVertexPtrArray& row, int step, const RECT32& area, int64_t& budget,
                       const RowProgress& progress = {});
  // Zips every pair of neighbouring rows, drops the points left without a
  // facet and moves the rows' points into `vertices`.
  void BuildRowFacets(const tagSCANPARAM& param, CVertexPtrArray2D& rows, CFacetPtrArray& facets,
                      CVertexPtrArray& vertices) const;

  // Several sub-areas of an old file become one mesh, zipped along the
  // edges where a later sub-area overlaps an earlier one.
  static void StitchSubAreas(C3DObjManager* model, const tagIMPORT_OPTION& option, int first, int last);
  // The plane scans of a newer file become one object.
  static void MergeScans(C3DObjManager* model, const tagIMPORT_OPTION& option, int first, int last);

  // The stitcher of one side of an overlap: `target` is the earlier object,
  // `source` the later one whose box overlaps it.
  struct CScanConversion;

  class CMergeSubArea {
   public:
    virtual ~CMergeSubArea() = default;
    virtual bool IsOnInnerEdge(const CVertex* v) const = 0;
    virtual bool IsOnBoxEdge(const CVertex* v) const = 0;
    virtual bool IsBeyondInnerEdge(const CVertex* v) const = 0;
    virtual bool IsBefore(const CVertex* v, const CVertex* rowStart) const = 0;
    virtual bool IsAfter(const CVertex* v, const CVertex* rowEnd) const = 0;
    virtual void SortRow(CVertexPtrArray& row) const = 0;
    virtual bool IsRingFirst() const = 0;
    virtual bool IsAlongX() const = 0;

    struct tagSTITCH {
      TVECTOR innerMin, innerMax;  // x and y extent of the target's vertices inside the box
      TVECTOR boxMin, boxMax;      // the source's box
      C3DObject* target = nullptr;
      C3DObject* source = nullptr;
      const CVertexPtrArray* inner = nullptr;  // the target's vertices inside the box
    };
    void Run(const tagSTITCH& stitch, const tagIMPORT_OPTION& option);

   protected:
    TVECTOR innerMin, innerMax, boxMin, boxMax;
    C3DObject* target = nullptr;
    C3DObject* source = nullptr;
  };
  class CMergeSubAreaNorth;
  class CMergeSubAreaSouth;
  class CMergeSubAreaWest;
  class CMergeSubAreaEast;

  int GetVersion() const { return m_version; }
  const float* GetObjectRotation() const { return m_objRot; }
  // The object rotation in degrees, as a file's header gives it.
  void SetObjectRotation(const float degrees[3]) { std::copy(degrees, degrees + 3, m_objRot); }

  // How many points the rows of an old file may gain by gap filling before
  // the points read pay for more (four each): what a file makes stays in
  // proportion to its size, whatever gaps its numbers open.
  static constexpr int64_t kFillBudget = 4096;

 private:
  // Text variant.
  void ReadTextHeader(CArchive& ar);
  C3DObject* ReadTextObject(CArchive& ar);
  void ReadTextScan(CArchive& ar, C3DObject* object, tagSCANPARAM& param);
  void ReadTextVertices(CArchive& ar, C3DObject* object, const tagSCANPARAM& param);
  void ReadTextFaces(CArchive& ar, C3DObject* object, const tagSCANPARAM& param);
  // Lines up to one holding `key` (counting braces into m_depth); FALSE when
  // the scan block closes or the file ends first.
  bool SkipLinesTo(CArchive& ar, const char* key, std::string& line);
  // Lines until the brace depth comes back to `depth`.
  void SkipLinesToDepth(CArchive& ar, int depth);
  // The name block when there is one; FALSE when not.
  bool ReadTextNames(CArchive& ar, C3DObjManager* model, int first, int previousGroup);

  // Binary variant.
  void ReadBinaryHeader(CArchive& ar);
  C3DObject* ReadBinaryObject(CArchive& ar);
  void ReadBinaryScan(CArchive& ar, C3DObject* object, tagSCANPARAM& param);
  void ReadBinaryVertices(CArchive& ar, C3DObject* object, const tagSCANPARAM& param);
  void ReadBinaryFaces(CArchive& ar, C3DObject* object, const tagSCANPARAM& param);
  // Words up to `tag`, keeping the block nesting in m_depth; FALSE when the
  // nesting drops below `floor` first (the block closed) or the file ends.
  bool SkipWordsTo(CArchive& ar, uint32_t tag, int floor);
  void SkipWordsToDepth(CArchive& ar, int depth);
  uint32_t ReadWord(CArchive& ar) { return static_cast<uint32_t>(ReadInt32(ar)); }
  bool ReadBinaryNames(CArchive& ar, C3DObjManager* model, int first, int previousGroup);

  // Old line format.
  C3DObject* ReadOldObject(CArchive& ar);
  // The parameter lines; FALSE when no object follows.
  bool ReadOldParameters(CArchive& ar, tagSCANPARAM& param, int& step);
  // The point rows up to the line "E"; FALSE when the count says that no
  // object follows.
  bool ReadOldRows(CArchive& ar, tagSCANPARAM& param, int step, CVertexPtrArray2D& rows);
  void CloseOldRow(CVertexPtrArray* row, const tagSCANPARAM& param, int step, CVertexPtrArray2D& rows);

  // Shared by the variants: the facet of the corners numbered in `corners`
  // (count 3 or 4) of `object`; indices outside its vertices are a format
  // error, repeated corners are dropped.
  void AddFace(C3DObject* object, const tagSCANPARAM& param, const int32_t* corners, int count);
  // The last steps of a scan: loose vertices go, quads are split, colours set.
  void FinishScan(C3DObject* object);
  static void CheckResolution(const tagSCANPARAM& param);

  // Naming without a name block.
  void NameByKind(C3DObjManager* model, int first, const std::string& title);
  // Entries of a name block given to the new objects in order.
  struct tagNAME_ENTRY {
    std::string name;
    std::string group;
  };
  static void ApplyNames(C3DObjManager* model, int first, int previousGroup, const std::vector<tagNAME_ENTRY>& names);

  int m_version = 0;
  tagIMPORT_OPTION m_option;
  int m_depth = 0;
  float m_objRot[3] = {0, 0, 0};
  C3DObjManager* m_pModel = nullptr;
  // Points gap filling may still add (old files).
  int64_t m_fillBudget = kFillBudget;
  bool m_objectsEnded = false;
  std::string m_line;  // reused text line
};

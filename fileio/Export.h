#pragma once
// The base of every file writer: the writing driver with progress and
// cancel, the choice of what to write (all objects, or the selected ones
// and within them the selected area), world positions, and the numbering
// of the written vertices.
//
// Writers number vertices through their own table and never touch the
// vertices' `index` fields: undo records and display buffers depend on
// those. World positions are the object position times the object's model
// matrix in float, as the display computes them, so a model exports the
// same with or without a view.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "mesh/AlgoHelpers.h"
#include "platform/Exceptions.h"
#include "platform/Types.h"

class CArchive;
class C3DObject;
class C3DObjManager;
class CFacet;
class CProgress;
class CVertex;

// What the document binding hands a writer.
struct tagEXPORT_OPTION {
  const float* origin = nullptr;
  int32_t unused = 0;
  std::string title;  // the document's title without its extension
  BOOL selectedOnly = FALSE;
  int scale = 1;  // coordinate factor; each format says how it applies it
  std::string appName;
  std::string caption;  // progress text; empty: none

  // Per format.
  COLORREF backColor[2] = {0, 0};  // native
  int stlType = 0;                 // STL: 0 text, 1 binary
  int separator = 0;               // point cloud, cut lines
  int contourFileType = 0;         // cut lines
  std::string headerText;          // DXF and VRML: the comment naming the application
  const float* bin3dOrigin = nullptr;
  int formatFlag = 1;  // XVL
  BOOL curved = FALSE;
  BOOL reduce = FALSE;
  int reducePercent = 0;
  std::string versionText;  // IGES: the program's file version "a.b.c.d"
  std::string targetPath;   // IGES: the file written, named in the file
};

// A coordinate that a writer cannot put into its file (not a number, or
// beyond what the format's numbers hold).
class CExportRangeException : public CException {
 public:
  std::string GetErrorMessage() const override;
};

// Numbers of written vertices, kept apart from the vertices: an open
// addressing table from vertex to number.
class CVertexNumbering {
 public:
  void Clear();
  // Makes room for `n` vertices without rehashing.
  void Reserve(size_t n);
  // Gives `v` the next number unless it has one; returns its number.
  int32_t Add(const CVertex* v);
  // The number of `v`, or -1 when it has none.
  int32_t Find(const CVertex* v) const;
  int32_t GetCount() const { return m_count; }

 private:
  size_t Slot(const CVertex* v) const;
  void Grow(size_t capacity);

  // Key and number side by side: a lookup touches one cache line.
  struct Entry {
    const CVertex* key = nullptr;
    int32_t value = -1;
  };
  // A scan's table is some 100 MiB: it comes from the system in large
  // pages rather than a small page at a time from a heap given back.
  std::vector<Entry, TScratchAllocator<Entry>> m_entries;
  int32_t m_count = 0;
};

class CExport {
 public:
  CExport() = default;
  CExport(const CExport&) = delete;
  CExport& operator=(const CExport&) = delete;
  virtual ~CExport();

  virtual BOOL WriteHeader(CArchive& ar, const tagEXPORT_OPTION& option) = 0;
  // FALSE means the user cancelled.
  virtual BOOL WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) = 0;
  virtual BOOL WriteTrailer(CArchive& ar, const tagEXPORT_OPTION& option) = 0;
  // The number of work items; 0 means nothing to export.
  virtual int CountItems(C3DObjManager* model, const tagEXPORT_OPTION& option) = 0;

  // The writing driver. FALSE when there is nothing to export or the user
  // cancelled (the trailer is then not written and the caller drops the
  // output). Write errors pass on to the caller.
  BOOL Export(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option);

  // Progress of the running export; FALSE when the user cancelled.
  BOOL SetProgress(int n);
  BOOL Step();

  // Where `v` of `object` lies in the world (position x model matrix).
  static TVECTOR WorldPosition(const C3DObject* object, const CVertex* v);
  // The world position less the option's origin point (none: unchanged),
  // in single precision.
  static TVECTOR PositionFromOrigin(const C3DObject* object, const CVertex* v, const tagEXPORT_OPTION& option);
  // The world corners of `f`, each coordinate divided by the option's scale
  // in single precision; returns the count. With `normal`, also the unit
  // loop normal of the (unscaled) world corners.
  static int ScaledWorldCorners(const C3DObject* object, const CFacet* f, const tagEXPORT_OPTION& option,
                                TVECTOR* out, TVECTOR* normal = nullptr);
  // Text through the archive (numbers formatted beforehand with FormatC).
  static void WriteText(CArchive& ar, const std::string& text);

  // Whether `object` is written at all, and whether only its selected area.
  static bool IsObjectExported(const C3DObject* object, const tagEXPORT_OPTION& option);
  static bool IsFacetExported(const CFacet* f, bool areaOnly);
  static bool IsVertexExported(const CVertex* v, bool areaOnly);
  // With `selectedOnly`, whether any object has a selected area (then only
  // selected areas are written); FALSE otherwise.
  static bool IsAreaOnly(C3DObjManager* model, const tagEXPORT_OPTION& option);
  // Facets written by the facet-only formats: all facets, or of the
  // selected objects the selected facets when any object has a selected
  // area, else all their facets. Quadrilaterals count as two with
  // `quadsAsTwo`.
  static int CountFacets(C3DObjManager* model, const tagEXPORT_OPTION& option, bool quadsAsTwo);
  // Vertices written by the vertex formats, chosen the same way.
  static int CountVertices(C3DObjManager* model, const tagEXPORT_OPTION& option);

  CProgress* m_pProgress = nullptr;
  int m_itemCount = 0;
  int m_progressSteps = 0;
  int m_reserved = 0;
  int m_itemsDone = 0;
};

// Formats written as a vertex list and a facet list.
class CExportPolymesh : public CExport {
 public:
  // The vertex and facet count of everything written (all objects, or the
  // selected ones and their selected areas).
  int CountItems(C3DObjManager* model, const tagEXPORT_OPTION& option) override;

  virtual void WriteVertex(CArchive& ar, CVertex* v, const tagEXPORT_OPTION& option) = 0;
  // `context` is passed through from WriteFacets unchanged.
  virtual void WriteFacet(CArchive& ar, CFacet* f, intptr_t context, const tagEXPORT_OPTION& option) = 0;

  // Counts what will be written and numbers its vertices from 0 across the
  // objects in model order (see VertexNumber).
  void CountPolymesh(C3DObjManager* model, const tagEXPORT_OPTION& option, int* vertices, int* facets,
                     BOOL quadsAsTwo);
  // WriteVertex / WriteFacet for the written vertices or facets of
  // `object`; with `withProgress` a step before each, and FALSE at once
  // when the user cancels.
  BOOL WriteVertices(CArchive& ar, C3DObject* object, const tagEXPORT_OPTION& option, BOOL withProgress,
                     BOOL areaOnly);
  BOOL WriteFacets(CArchive& ar, C3DObject* object, intptr_t context, const tagEXPORT_OPTION& option,
                   BOOL withProgress, BOOL areaOnly);

  // The number given to `v` by CountPolymesh (or by the writer's own
  // numbering); -1 for a vertex that is not written.
  int32_t VertexNumber(const CVertex* v) const { return m_numbers.Find(v); }

 protected:
  // The object whose vertices and facets are being written (WriteVertex
  // needs its matrix).
  const C3DObject* m_pObject = nullptr;
  CVertexNumbering m_numbers;
};

// Formats that write facets only.
class CExportPolygon : public CExport {
 public:
  // The facets written, quadrilaterals counting once.
  int CountItems(C3DObjManager* model, const tagEXPORT_OPTION& option) override;

  // Writes one facet of `object`.
  virtual void WritePolygon(CArchive& ar, const C3DObject* object, CFacet* f, const tagEXPORT_OPTION& option) = 0;
  // The work items of CountItems that `f` makes: one.
  virtual int ItemsOf(const CFacet* f) const { return 1; }
  // Visits the written facets in object and array order, a progress step
  // before each of its items; FALSE when the user cancelled.
  BOOL WritePolygons(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option);
};

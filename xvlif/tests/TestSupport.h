#pragma once
// Shared helpers of the XVL library tests: a scratch folder, exchange files,
// meshes compared as sets of faces, and schema checks of scene files.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "base/XvlExchange.h"
#include "xvlif/kernel/Kernel.h"

// A fresh folder for one test, removed afterwards.
class CScratchFolder {
 public:
  CScratchFolder();
  ~CScratchFolder();
  std::string Path(const std::string& name) const { return (m_dir / name).string(); }
  const std::filesystem::path& Dir() const { return m_dir; }
  // Names of the files in the folder.
  std::vector<std::string> Files() const;

 private:
  std::filesystem::path m_dir;
};

std::string SourceDir();
std::string SchemaPath();

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

// Exchange files in both directions.
void WriteMeshExchangeFile(const std::string& path, const CXvlExchangeMesh& mesh, bool doubles);
CXvlExchangeMesh ReadTessellationExchangeFile(const std::string& path, bool doubles);

// A face as its corner positions, starting at the smallest one, orientation
// kept; a mesh as the sorted list of its faces.
using FacePositions = std::vector<std::array<double, 3>>;
std::vector<FacePositions> FaceMultiset(const CXvlExchangeMesh& mesh);
std::vector<FacePositions> FaceMultiset(const ltPolygonSet& set);

// Meshes to test with.
CXvlExchangeMesh TriangleAndQuad();
// An n x n grid of unit quads in the plane z = 0 (a sheet with a boundary).
CXvlExchangeMesh QuadGrid(int n);
// A closed cube of 6 quads, side 2, centred at the origin.
CXvlExchangeMesh CubeCage();
// A closed sphere of triangles (latitude-longitude), radius r.
CXvlExchangeMesh SphereMesh(int rings, int segments, double r);

ltPolygonSet ToPolygonSet(const CXvlExchangeMesh& mesh);

// In-process check against the schema; `why` (when given) gets the reason
// and lets libxml2 print the details.
bool SceneMatchesSchema(const std::string& path, std::string* why = nullptr);
// Checks a scene file against the schema: in-process with libxml2, and with
// xmllint as well when ZV_XV3_XMLLINT names it (the `tool` run).
void ExpectValidScene(const std::string& path);

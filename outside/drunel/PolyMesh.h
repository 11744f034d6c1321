#pragma once
// Surface reconstruction from scanner points taken from one direction: the
// points are projected along one axis onto a regular grid, heights are
// averaged per cell, small holes are filled, and the occupied cells become
// the corners of quads (triangles where a corner cell is empty).

#include <vector>

#include "base/OutsideExchange.h"

struct CPolyMeshInfo {
  double cellSize = 0;  // edge of one grid cell
  int cellsU = 0, cellsV = 0;
  int usedPoints = 0;   // after those facing away were skipped
  int filledCells = 0;  // cells made up by the hole filling
};

// FALSE when an option lies outside its range, or when the points span no
// area along the axis, so that no facet can be made. The result's facets
// face the +axis side; with makeSolid a flat base below the lowest point
// and walls along every boundary close the surface.
bool BuildPolyMesh(const std::vector<CExchangePoint>& points, const tagPOLYMESH_OPTION& option, CExchangeMesh& out,
                   CPolyMeshInfo* info = nullptr);

// A cube of 10 mm with one corner at the origin, facets facing outwards.
void BuildTestCube(CExchangeMesh& out);

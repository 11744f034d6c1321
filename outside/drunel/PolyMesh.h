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
  int usedPoints = 0;    // after those facing away were skipped
  int filledCells = 0;   // cells made up by the hole filling
  int leftOutCells = 0;  // cells holding points that no facet takes in
};

// FALSE when an option lies outside its range, or when the points cannot
// make a surface along the axis: they span no area across it, or no facet
// can be made even on the coarsest grid. The grid spans the points'
// extent; its cells start at the spacing of the points and grow where the
// points are too sparse for a surface at that spacing. The result's facets
// face the +axis side; with makeSolid a flat base below the lowest point
// and walls along every boundary close the surface.
bool BuildPolyMesh(const std::vector<CExchangePoint>& points, const tagPOLYMESH_OPTION& option, CExchangeMesh& out,
                   CPolyMeshInfo* info = nullptr);

// A cube of 10 mm with one corner at the origin, facets facing outwards.
void BuildTestCube(CExchangeMesh& out);

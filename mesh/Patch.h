#pragma once
// A patch picked on the mesh for a curved surface: four corners and the
// number of grid intervals per side.

#include <cstdint>

#include "base/Geometry.h"
#include "base/Pools.h"

struct tagPATCH {
  // The 1st, 2nd, 4th and 3rd picked corner, world coordinates: corners
  // picked going round the patch then form a 2 x 2 grid in row order
  // (0 1 / 2 3).
  TVECTOR corner[4];
  // Grid intervals per side; both fields carry the same value.
  int32_t divisions[2] = {0, 0};

  // The record of four corners in the order they were picked.
  static tagPATCH FromPicked(const TVECTOR& first, const TVECTOR& second, const TVECTOR& third,
                             const TVECTOR& fourth, int divisions = 0) {
    tagPATCH p;
    p.corner[0] = first;
    p.corner[1] = second;
    p.corner[2] = fourth;
    p.corner[3] = third;
    p.SetDivisions(divisions);
    return p;
  }
  void SetDivisions(int n) { divisions[0] = divisions[1] = n; }
};

// The patch records of the picking mode; it owns them.
class CPatchPtrArray : public TPtrArray<tagPATCH> {
 public:
  CPatchPtrArray() = default;
  ~CPatchPtrArray() override { DeleteAll(); }
  void DeleteAll() {
    for (tagPATCH* p : *this) delete p;
    RemoveAll();
  }
};

#pragma once
// Meshes and a plane: the polylines where the plane cuts them, and the
// pieces on either side.
//
// A vertex lies on the positive side when its signed distance is >= 0
// (distances within rounding of zero count as zero), so every vertex has one
// side and the pieces of neighbouring facets fit. A facet lying in the plane
// goes with the piece it bounds: to the negative piece when it faces the
// positive side, else to the positive piece.

#include <vector>

#include "base/OutsideExchange.h"

struct CCutPlane {
  double point[3];
  double normal[3];  // unit length
};

// FALSE when the point or normal is not finite or the normal is zero.
bool MakeCutPlane(const double point[3], const double normal[3], CCutPlane& plane);

// Appends one polyline per chain of the section, in world coordinates
// (vertices through the object's model matrix): a record with the
// identity matrix, the chain's points as vertices and no facets. A closed
// loop repeats its first point at the end.
void AppendCrossLines(const CExchangeMesh& object, const CCutPlane& plane, std::vector<CExchangeMesh>& lines);

// Appends the object's positive piece and then its negative piece, each
// only when it has anything. Pieces keep the object's matrix and its
// vertex positions (in object coordinates) exactly; points made on cut
// edges are shared by the facets on both sides of the edge; facets keep
// their turn and have 3 or 4 corners. With `fill` each closed section loop
// is capped, holes by the even-odd rule, so that a closed object gives
// closed pieces.
void AppendCutPieces(const CExchangeMesh& object, const CCutPlane& plane, bool fill, std::vector<CExchangeMesh>& pieces);

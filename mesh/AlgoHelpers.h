#pragma once
// Small pieces shared by the mesh algorithms.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "base/Geometry.h"
#include "base/Scratch.h"

class CFacet;
class CVertex;

// A move may turn no facet by 60 degrees or more: a facet turned over,
// stood on its edge or without area folds the surface.
constexpr double kMinTurnCos = 0.5;

// Whether moving u to `to` keeps every facet of u facing within 60 degrees
// of where it faces now and gives none of them zero area. Facets that have
// `skip` as a corner are not looked at (those a collapse onto `skip`
// removes); facets without area now cannot turn and are not looked at.
bool KeepsFacetsFacing(CVertex* u, const TVECTOR& to, const CVertex* skip = nullptr);

// The same test for one facet of u whose unit normal now is `before` (not
// zero).
bool KeepsFacing(const CFacet* f, const CVertex* u, const TVECTOR& to, const TVECTOR& before);
bool TriangleKeepsFacing(const TVECTOR* p, const TVECTOR& before);
// CalcLoopNormal of the triangle p[0..2], its three sides and then its
// three corners each worked as one vector operation: the same operations
// on each number in the same order, so the same normal bit for bit.
void TriangleLoopNormal(TVECTOR& normal, const TVECTOR* p);
// The unnormalised normal of the triangle p[0..2], in double.
TVECTORD TriangleNormalD(const TVECTOR* p);
// Whether the unnormalised normal n faces within 60 degrees of the unit
// normal `before` (and has area).
bool FacesWithin(const TVECTORD& n, const TVECTOR& before);

// The large scratch arrays of the algorithms: base/Scratch.h.

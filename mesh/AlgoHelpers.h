#pragma once
// Small pieces shared by the mesh algorithms.

class CFacet;
class CVertex;

#include "mesh/Geometry.h"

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

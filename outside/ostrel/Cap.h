#pragma once
// Filling closed loops in a plane with triangles: loops nested inside an
// odd number of others are holes of the loop around them (even-odd rule),
// and each region with its holes is cut into ears.

#include <cstdint>
#include <vector>

// `xy` holds two coordinates per vertex number; each loop lists vertex
// numbers in order (first not repeated). Appends triangles (three vertex
// numbers each) counter-clockwise in the (x, y) plane. Loops with fewer
// than three vertices or no area are left open. Every loop edge is used by
// exactly one triangle and every other triangle edge by two, whatever the
// shape, so a cap always closes what it fills.
void FillLoops(const std::vector<double>& xy, const std::vector<std::vector<int32_t>>& loops,
               std::vector<int32_t>& triangles);

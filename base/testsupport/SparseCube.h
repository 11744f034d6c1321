#pragma once
// Tests only: the points of a 20 mm cube as a mesh export gives them, a
// sparse cloud whose points gather in a few dense spots: the cube's eight
// corners, and the corners of the strokes of a letter embossed 0.5 mm on
// three of its faces, within a 6 mm square in the middle of each.

#include <array>
#include <vector>

inline std::vector<std::array<double, 3>> SparseCubePoints() {
  std::vector<std::array<double, 3>> p;
  for (int i = 0; i < 8; ++i) p.push_back({20.0 * (i & 1), 20.0 * (i >> 1 & 1), 20.0 * (i >> 2)});
  // A "Z": two strokes across and the diagonal between them.
  auto letter = [&](auto place) {
    for (double t = 0; t <= 6.0; t += 0.75)
      for (double lift : {0.0, 0.5}) {
        p.push_back(place(7 + t, 13, lift));
        p.push_back(place(13 - t, 13 - t, lift));
        p.push_back(place(7 + t, 7, lift));
      }
  };
  using P = std::array<double, 3>;
  letter([](double a, double b, double lift) { return P{a, b, 20 + lift}; });   // top
  letter([](double a, double b, double lift) { return P{a, -lift, b}; });       // front
  letter([](double a, double b, double lift) { return P{20 + lift, a, b}; });   // right
  return p;
}

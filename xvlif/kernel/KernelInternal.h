#pragma once
// Kernel internals shared between its source files.

#include <vector>

#include "Kernel.h"

// What the preparation of a curved body makes: a normal at every point and,
// once the patches are ready, a bound of the surface's second derivatives
// that decides how finely every face is cut.
struct ltBodySurface {
  std::vector<ltVec3> normals;
  bool patchesReady = false;
  double curvatureBound = 0.0;
};

// Throws ltErrFatal unless the kernel is started and the module ("geometry",
// "surface", "xv3") is registered.
void ltRequireModule(const char* which);
// TRUE once when a test asked the next save to fail while writing.
bool ltTakeSaveFault();

void ComputeVertexNormals(const ltBody& body, double size, ltBodySurface& surface);
void BuildPatches(const ltBody& body, ltBodySurface& surface);

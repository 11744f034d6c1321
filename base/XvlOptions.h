#pragma once
// The two option records passed with the XVL library's conversions. The
// preferences keep the import record, and the library reads both, so they
// sit below both with their layout fixed.

#include <cstddef>
#include <cstdint>

extern "C" {

struct tagXVL_WRITE_OPTION {
  int32_t curved;         // BOOL: convert the bodies into curved surfaces
  int32_t formatFlag;     // the editor always passes 1
  const float* rgb;       // three floats 0..1, the material colour; NULL: no material
  int32_t reduce;         // BOOL: reduce the polygons before saving
  int32_t reducePercent;  // percentage kept, 1..100
};

struct tagXVL_READ_OPTION {
  int32_t divide;      // division count of the tessellation
  int32_t tessellate;  // tessellation mode 0..4
  double tolerance;    // tessellation tolerance in millimetres, 0: none
};

}  // extern "C"

static_assert(offsetof(tagXVL_WRITE_OPTION, curved) == 0);
static_assert(offsetof(tagXVL_WRITE_OPTION, formatFlag) == 4);
static_assert(offsetof(tagXVL_WRITE_OPTION, rgb) == 8);
static_assert(offsetof(tagXVL_WRITE_OPTION, reduce) == 16);
static_assert(offsetof(tagXVL_WRITE_OPTION, reducePercent) == 20);
static_assert(sizeof(tagXVL_WRITE_OPTION) == 24);
static_assert(offsetof(tagXVL_READ_OPTION, divide) == 0);
static_assert(offsetof(tagXVL_READ_OPTION, tessellate) == 4);
static_assert(offsetof(tagXVL_READ_OPTION, tolerance) == 8);
static_assert(sizeof(tagXVL_READ_OPTION) == 16);

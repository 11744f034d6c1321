#pragma once
// What the fuzz targets of the outside libraries' results run on one
// input, shared with the document's own tests, which replay every input
// that ever broke one. The input is what a stand-in for the library hands
// back: the polygon-mesh library's mesh result (taken in by the test
// command, as Repolygonize takes it), or the merge-and-cut library's
// object exchange records (the pieces of a cut, loaded into the model, and
// the lines of a cross section). The model the binding left is then
// checked.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class FuzzOutsideResult { MeshResult, ObjectExchange };

inline constexpr FuzzOutsideResult kFuzzOutsideResults[] = {FuzzOutsideResult::MeshResult,
                                                            FuzzOutsideResult::ObjectExchange};

// The name of the fuzz target and of its folders ("meshresult",
// "objectexchange").
const char* FuzzOutsideResultName(FuzzOutsideResult kind);

// The faults of what the binding made of `data` (empty: none).
std::vector<std::string> FuzzReadOutsideResult(FuzzOutsideResult kind, const uint8_t* data, size_t size);

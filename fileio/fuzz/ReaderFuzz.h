#pragma once
// What the fuzz targets of the file readers run on one input, shared with
// the readers' own tests, which replay every input that ever broke one.
//
// An input is read through the import driver from memory, as a file of
// that format would be; the model it leaves is then checked and deleted.
// Crashes, hangs and sanitizer reports are the fuzzer's to find; the faults
// returned are what a reader must never leave in a model.
//
// Scanner data are read with the stitching, merging and naming of an
// import; scanner projects through the document's binding, once with the
// scan data and, when the project holds a mesh, once with the mesh; the
// XVL exchange file is the reply of a stand-in for the library's ReadXVL,
// taken in by the XVL import.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class FuzzReader { Stl, Dxf, Native, Bin3D, PointCloud, ScanData, ScanProject, XvlExchange };

inline constexpr FuzzReader kFuzzReaders[] = {FuzzReader::Stl,        FuzzReader::Dxf,      FuzzReader::Native,
                                              FuzzReader::Bin3D,      FuzzReader::PointCloud, FuzzReader::ScanData,
                                              FuzzReader::ScanProject, FuzzReader::XvlExchange};

// The name of a reader's fuzz target and of its folder of seeds and of
// regression inputs ("stl", "dxf", "native", "bin3d", "pointcloud",
// "scandata", "scanproject", "xvlexchange").
const char* FuzzReaderName(FuzzReader reader);

// Reads `data` with `reader`; the faults of the model it left (empty: none).
std::vector<std::string> FuzzRead(FuzzReader reader, const uint8_t* data, size_t size);

#include "fileio/fuzz/ReaderFuzz.h"

#include <memory>

#include "base/Preference.h"
#include "base/testsupport/TestPreferences.h"
#include "document/ObjManager.h"
#include "fileio/Bin3DFile.h"
#include "fileio/Dxf.h"
#include "fileio/PointCloudFile.h"
#include "fileio/Stl.h"
#include "fileio/ZelvaneFile.h"
#include "mesh/3DObject.h"
#include "mesh/MeshCheck.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/Messages.h"

namespace {

const tagPREFERENCE& Preferences() {
  static const tagPREFERENCE prefs = TestPreferences();
  return prefs;
}

std::unique_ptr<CImport> MakeReader(FuzzReader reader) {
  switch (reader) {
    case FuzzReader::Stl:
      return std::make_unique<CImportSTL>(Preferences());
    case FuzzReader::Dxf:
      return std::make_unique<CImportDXF>(Preferences());
    case FuzzReader::Native:
      return std::make_unique<CImportZelvane>(Preferences());
    case FuzzReader::Bin3D:
      return std::make_unique<CImportBin3D>(Preferences());
    case FuzzReader::PointCloud:
      return std::make_unique<CImportPG>(Preferences());
  }
  return nullptr;
}

}  // namespace

const char* FuzzReaderName(FuzzReader reader) {
  switch (reader) {
    case FuzzReader::Stl:
      return "stl";
    case FuzzReader::Dxf:
      return "dxf";
    case FuzzReader::Native:
      return "native";
    case FuzzReader::Bin3D:
      return "bin3d";
    case FuzzReader::PointCloud:
      return "pointcloud";
  }
  return "";
}

std::vector<std::string> FuzzRead(FuzzReader kind, const uint8_t* data, size_t size) {
  // Messages are kept, not printed: a fuzzer shows millions of them.
  CRecordingMessageSink messages;
  CScopedMessageSink scope(&messages);
  C3DObjManager model;
  {
    CMemFile file(std::vector<uint8_t>(data, data + size));
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CImport> reader = MakeReader(kind);
    tagIMPORT_OPTION option;
    if (kind == FuzzReader::Native) {
      static_cast<CImportZelvane*>(reader.get())->ImportFile(ar, &model, option);
    } else {
      reader->Import(ar, &model, option);
    }
  }
  // The face readers leave no facet with a vertex twice, and no coordinate
  // that is not a finite number; the native file is taken as it stands.
  const bool faces = kind != FuzzReader::Native;
  MeshCheckOptions options;
  options.noRepeatedCorners = faces;
  std::vector<std::string> faults;
  for (const C3DObject* o : model.GetObjList()) {
    for (std::string& fault : CheckMesh(*o->m_pVertices, *o->m_pFacets, o->m_pRidges, options))
      faults.push_back(std::move(fault));
    if (!faces) continue;
    for (const CVertex* v : *o->m_pVertices) {
      if (!v->GetPosition().IsFinite()) faults.push_back("a vertex is not at a finite position");
    }
  }
  return faults;
}

#include "fileio/fuzz/ReaderFuzz.h"

#include <memory>

#include "base/Preference.h"
#include "base/XvlExchange.h"
#include "base/testsupport/TestPreferences.h"
#include "document/ObjManager.h"
#include "document/fuzz/FuzzSupport.h"
#include "document/ZelvaneDoc.h"
#include "fileio/Bin3DFile.h"
#include "fileio/DocIO.h"
#include "fileio/Dxf.h"
#include "fileio/FormatOptions.h"
#include "fileio/PointCloudFile.h"
#include "fileio/ScannerFile.h"
#include "fileio/Stl.h"
#include "fileio/Xvl3.h"
#include "fileio/ZelvaneFile.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/Messages.h"

namespace {

tagPREFERENCE& Preferences() {
  static tagPREFERENCE prefs = TestPreferences();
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
    case FuzzReader::ScanData:
      return std::make_unique<CImportQMX>(Preferences());
    case FuzzReader::ScanProject:
    case FuzzReader::XvlExchange:
      break;
  }
  return nullptr;
}

// The option dialogs of a project import, answered with the part of the
// project asked for; records whether the project offered its mesh.
class CChoosingDialogs : public IFormatOptionDialogs {
 public:
  int DoQmxOptions(tagQMX_OPTIONS& o) override {
    o.excludeEmpty = TRUE;
    o.triangulate = TRUE;
    return IDOK;
  }
  int DoQmjOptions(tagQMJ_OPTIONS& o) override {
    offeredMesh = true;
    o.choice = choice;
    o.excludeEmpty = TRUE;
    o.triangulate = TRUE;
    return IDOK;
  }
  int DoXvlImportOptions(tagXVL_READ_OPTION&) override { return IDOK; }

  int choice = tagQMJ_OPTIONS::SCAN_DATA;
  bool offeredMesh = false;
};

// A project read as the editor's import reads it, with one choice.
void ReadProject(const uint8_t* data, size_t size, CChoosingDialogs& dialogs, std::vector<std::string>& faults) {
  static CZelvaneDoc doc(Preferences());
  doc.DeleteContents();
  IFormatOptionDialogs* previous = SetFormatOptionDialogs(&dialogs);
  {
    CMemFile file(std::vector<uint8_t>(data, data + size));
    CArchive ar(&file, CArchive::load);
    CDocIOQmjIf io(&doc);
    tagIMPORT_REQUEST request;
    try {
      io.Read(ar, request);
    } catch (const CException&) {
      // A project header that is not one: the binding's caller reports it.
    }
  }
  SetFormatOptionDialogs(previous);
  CheckFuzzedModel(*doc.GetModel(), faults);
  doc.DeleteContents();
}

// The library's reply to ReadXVL: the fuzz input, written where the
// editor asked for it.
const uint8_t* g_reply = nullptr;
size_t g_replySize = 0;

int32_t ReplyingReadXvl(const char*, const char* exchangePath, const tagXVL_READ_OPTION*) {
  return WriteFuzzReply(exchangePath, g_reply, g_replySize) ? 1 : 0;
}

void ReadXvlExchange(const uint8_t* data, size_t size, std::vector<std::string>& faults) {
  {
    C3DObjManager model;
    g_reply = data;
    g_replySize = size;
    CImportXvl3 reader(Preferences(), &ReplyingReadXvl);
    tagIMPORT_OPTION option;
    option.divide = 1;
    option.tessellate = 1;
    reader.ImportThroughDll("/nowhere/fuzz.xv3", &model, option);
    g_reply = nullptr;
    CheckFuzzedModel(model, faults);
  }
  // The same bytes as the other exchange layouts: what the library reads
  // from the editor, and the reply in doubles.
  for (int layout = 0; layout < 3; ++layout) {
    CMemFile file(std::vector<uint8_t>(data, data + size));
    CArchive ar(&file, CArchive::load);
    CXvlExchangeMesh mesh;
    try {
      if (layout == 2)
        ReadXvlTessellationExchange(ar, mesh, true);
      else
        ReadXvlMeshExchange(ar, mesh, layout == 1);
    } catch (const CException&) {
    }
  }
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
    case FuzzReader::ScanData:
      return "scandata";
    case FuzzReader::ScanProject:
      return "scanproject";
    case FuzzReader::XvlExchange:
      return "xvlexchange";
  }
  return "";
}

std::vector<std::string> FuzzRead(FuzzReader kind, const uint8_t* data, size_t size) {
  // Messages are kept, not printed: a fuzzer shows millions of them.
  CRecordingMessageSink messages;
  CScopedMessageSink scope(&messages);
  std::vector<std::string> faults;
  if (kind == FuzzReader::ScanProject) {
    CChoosingDialogs dialogs;
    ReadProject(data, size, dialogs, faults);
    if (dialogs.offeredMesh) {
      dialogs.choice = tagQMJ_OPTIONS::POLYGON_MESH;
      ReadProject(data, size, dialogs, faults);
    }
    return faults;
  }
  if (kind == FuzzReader::XvlExchange) {
    ReadXvlExchange(data, size, faults);
    return faults;
  }
  C3DObjManager model;
  {
    CMemFile file(std::vector<uint8_t>(data, data + size));
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CImport> reader = MakeReader(kind);
    tagIMPORT_OPTION option;
    if (kind == FuzzReader::Native) {
      static_cast<CImportZelvane*>(reader.get())->ImportFile(ar, &model, option);
    } else if (kind == FuzzReader::ScanData) {
      try {
        static_cast<CImportQMX*>(reader.get())->ImportFile(ar, &model, option);
      } catch (const CException&) {
        // A broken name block comes after the objects; the binding's
        // caller reports it.
      }
    } else {
      reader->Import(ar, &model, option);
    }
  }
  CheckFuzzedModel(model, faults);
  return faults;
}

// Reads an STL file into a merged mesh under a limit of the process's
// address space, for the tests that compare what one thread and many
// threads need.
//
//   zv_test_read_under_limit LIMIT_BYTES FILE.stl
//
// Exits with 0 when the mesh was read, 3 when the read said "Out of
// memory", 1 on any other end; prints the messages the read gave.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/testsupport/TestPreferences.h"
#include "document/ObjManager.h"
#include "fileio/Stl.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/Messages.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LIMIT_BYTES FILE.stl\n", argv[0]);
    return 2;
  }
  static const tagPREFERENCE prefs = TestPreferences();
  CRecordingMessageSink messages;
  SetMessageSink(&messages);
  const rlim_t limit = std::strtoull(argv[1], nullptr, 10);
  const rlimit as = {limit, limit};
  if (setrlimit(RLIMIT_AS, &as) != 0) return 2;
  bool read = false;
  try {
    auto* model = new C3DObjManager;  // left to the end of the process
    CFile file(argv[2], CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    CImportSTL reader(prefs);
    tagIMPORT_OPTION option;
    read = reader.Import(ar, model, option) && model->GetObjCount() == 1;
  } catch (...) {
  }
  bool outOfMemory = false;
  for (const CRecordingMessageSink::Entry& m : messages.m_entries) {
    std::printf("%s\n", m.text.c_str());
    outOfMemory = outOfMemory || m.text == "Out of memory.";
  }
  std::fflush(stdout);
  std::_Exit(read ? 0 : outOfMemory ? 3 : 1);
}

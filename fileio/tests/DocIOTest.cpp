// The document's file binding: the safe save under failures and kills,
// opening by extension, the document's path after an open, imports under
// one undo cell, scanner projects, and every format through the binding.

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <thread>
#include <type_traits>

#include "FileioFixtures.h"
#include "document/CurvedSurfaceKit.h"
#include "document/CutPlane.h"
#include "document/UndoMgr.h"
#include "document/ZelvaneDoc.h"
#include "document/tests/RecordingObserver.h"
#include "fileio/DocIO.h"
#include "fileio/FormatOptions.h"
#include "fileio/PelorixIf.h"
#include "fileio/testsupport/ScannerWriters.h"
#include "platform/TempFiles.h"

using namespace scanfix;

namespace {

// Uses lstat rather than stat, so a link counts as present even when the file it points to is
// gone, and a link is never followed.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Lists the entries of a folder without "." and "..". A folder that cannot be opened gives an
// empty list rather than an error.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  // readdir returns names in no set order. Sorting keeps the lists that tests compare or print the
  // same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

// Deletes a file or a whole folder tree and returns quietly when the path is missing. lstat keeps
// a link to a folder from being followed, so only the link itself is unlinked.
void RemoveTree(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // A folder's entries go first, because rmdir removes only an empty folder.
    for (const std::string& n : FilesIn(path)) RemoveTree(path + "/" + n);
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

// The option dialogs as a test drives them: each call is recorded and
// answered as set.
class CScriptedDialogs : public IFormatOptionDialogs {
 public:
  // Records the call and, only on IDOK, writes the test's two flags into the options. On a cancel
  // the options stay as the caller passed them. The answer is returned either way, so the caller
  // can see the cancel.
  int DoQmxOptions(tagQMX_OPTIONS& o) override {
    calls.push_back("qmx");
    if (answer == IDOK) {
      o.excludeEmpty = excludeEmpty;
      o.triangulate = triangulate;
    }
    return answer;
  }
  // Keeps the choice the caller offered before replacing it, so a test can check which default the
  // project dialog started from.
  int DoQmjOptions(tagQMJ_OPTIONS& o) override {
    calls.push_back("qmj");
    seenChoice = o.choice;
    if (answer == IDOK) o.choice = choice;
    return answer;
  }
  // Copies the incoming options into seenXvl before overwriting them, which shows whether the
  // dialog was seeded from the preferences.
  int DoXvlImportOptions(tagXVL_READ_OPTION& o) override {
    calls.push_back("xvl");
    seenXvl = o;
    if (answer == IDOK) o = xvl;
    return answer;
  }
  // The dialogs shown, in call order. Tests compare this list with the one they expect.
  std::vector<std::string> calls;
  int answer = IDOK;
  int choice = tagQMJ_OPTIONS::SCAN_DATA;
  // Stays -2 until the first project dialog overwrites it.
  int seenChoice = -2;
  BOOL excludeEmpty = FALSE, triangulate = FALSE;
  // seenXvl keeps its -1 values until the XVL dialog runs.
  tagXVL_READ_OPTION xvl{1, 1, 0.0}, seenXvl{-1, -1, -1.0};
};

// Records each path the document adds to its recent-file list, in order. Tests use it to check
// which opens are remembered.
class CRecentFiles : public IRecentFileList {
 public:
  void AddToRecentFileList(const std::string& path) override { paths.push_back(path); }
  std::vector<std::string> paths;
};

// Each test gets its own folder, document, view, recent list, message sink and scripted dialogs,
// all set up fresh and removed afterwards.
class DocIOTest : public ::testing::Test {
 protected:
  // The folder name joins the process id and the test name, so concurrent test processes and tests
  // never share files. A folder left by a crashed earlier run is removed first.
  void SetUp() override {
    m_dir = ::testing::TempDir() + "docio-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    RemoveTree(m_dir);
    ::mkdir(m_dir.c_str(), 0755);
    ::mkdir((m_dir + "/tmp").c_str(), 0755);
    // Temporary files go under the test folder, so TearDown removes them along with everything
    // else.
    SetTempBaseFolderForTesting(m_dir + "/tmp");
    // The scripted dialogs replace whatever was installed. The previous set is kept so that
    // TearDown can put it back.
    m_previousDialogs = SetFormatOptionDialogs(&m_dialogs);
    // The document starts empty, attached to the recording view and to the recording recent list.
    m_doc.DeleteContents();
    m_doc.AddView(&m_view);
    m_doc.SetRecentFileList(&m_recent);
  }
  // Undoes SetUp in reverse: first the dialogs, then the temporary base, and the folder tree last.
  void TearDown() override {
    SetFormatOptionDialogs(m_previousDialogs);
    SetTempBaseFolderForTesting("");
    RemoveTree(m_dir);
  }

  std::string Path(const std::string& name) const { return m_dir + "/" + name; }
  C3DObjManager& Model() { return *m_doc.GetModel(); }

  // A flat grid of n x n quads, selected.
  C3DObject* AddGrid(int n, float z = 0, const std::string& name = "grid") {
    // Vertices go row by row, so vertex (i, j) is at index j*(n+1)+i. For n = 2 that gives 9
    // vertices and 4 quads.
    C3DObject* object = C3DObject::Create(m_prefs);
    object->m_name.name = name;
    CVertexPtrArray& v = *object->m_pVertices;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) v.AddNewVertex({static_cast<float>(i), static_cast<float>(j), z});
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        // The quad's corners run a, a+1, a+n+2, a+n+1. For n = 2 the first quad is 0, 1, 4, 3 and
        // the last is 4, 5, 8, 7.
        const int a = j * (n + 1) + i;
        object->m_pFacets->AddFacet(v[a], v[a + 1], v[a + n + 2], v[a + n + 1]);
      }
    Model().AddObj(object);
    return object;
  }

  // By default only the selected objects are written. The origin comes from m_origin, which every
  // test leaves at zero.
  tagEXPORT_REQUEST ExportRequest(BOOL selectedOnly = TRUE) {
    tagEXPORT_REQUEST r;
    r.origin = m_origin;
    r.title = "model";
    r.selectedOnly = selectedOnly;
    return r;
  }
  // Imported objects take the document's own colours.
  tagIMPORT_REQUEST ImportRequest() {
    tagIMPORT_REQUEST r;
    r.foreColor = m_doc.GetForeColor();
    r.faceColor = m_doc.GetFaceColor();
    return r;
  }

  // The binding lives only for this call. Its constructor and destructor drive the view's busy and
  // drawing state.
  template <class IO>
  BOOL ExportAs(const std::string& path, tagEXPORT_REQUEST request) {
    IO io(&m_doc);
    return io.Export(path, request);
  }
  template <class IO>
  BOOL ImportAs(const std::string& path, BOOL recordUndo = FALSE) {
    IO io(&m_doc);
    tagIMPORT_REQUEST request = ImportRequest();
    return io.Import(path, request, recordUndo);
  }

  // No temporary file of a save is left in the folder.
  void ExpectNoTemporaries(const std::string& dir) {
    // Temporary files of a save start with "ZVX". Any such name left in the folder is a failure.
    for (const std::string& n : FilesIn(dir)) EXPECT_NE(n.compare(0, 3, "ZVX"), 0) << n;
  }

  float m_origin[3] = {0, 0, 0};
  std::string m_dir;
  // m_prefs is declared before m_doc because the document is built from it; the order of
  // declaration is the order of construction.
  tagPREFERENCE m_prefs{TestEnvironment()};
  CZelvaneDoc m_doc{m_prefs};
  CRecordingObserver m_view;
  CRecentFiles m_recent;
  CRecordingMessageSink m_messages;
  // The scope comes after the sink it installs, so it is built after the sink and destroyed before
  // it.
  CScopedMessageSink m_messageScope{&m_messages};
  CScriptedDialogs m_dialogs;
  IFormatOptionDialogs* m_previousDialogs = nullptr;
};

// --- The safe save -------------------------------------------------------------------------

TEST_F(DocIOTest, SafeSaveReplacesTheTargetWithItsModeAndThroughLinks) {
  // Sets a mode of 0640 that differs from the usual default. This shows that the replaced file
  // keeps the target's mode rather than getting a fresh file's.
  AddGrid(3);
  const std::string target = Path("model.zvx");
  WriteAll(target, Bytes("old content"));
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(ExportAs<CDocIO3DIf>(target, ExportRequest()));
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(ReadAll(target), Bytes("old content"));
  ExpectNoTemporaries(m_dir);

  // Read back through the binding.
  C3DObjManager& model = Model();
  // The 3 x 3 grid comes back as one new object with its 9 quads.
  const int before = model.GetObjCount();
  EXPECT_TRUE(ImportAs<CDocIO3DIf>(target));
  ASSERT_EQ(model.GetObjCount(), before + 1);
  EXPECT_EQ(model.GetObjAt(before)->m_pFacets->GetSize(), 9);

  // A link stays a link; the file behind it gets the content.
  const std::string link = Path("link.stl");
  const std::string real = Path("real.stl");
  WriteAll(real, Bytes("old"));
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  ASSERT_TRUE(ExportAs<CDocIOStlIf>(link, ExportRequest(FALSE)));
  struct stat lst {};
  ::lstat(link.c_str(), &lst);
  EXPECT_TRUE(S_ISLNK(lst.st_mode));
  EXPECT_NE(ReadAll(real), Bytes("old"));
  ExpectNoTemporaries(m_dir);
}

// Fails exactly as rename fails across file systems. Installed in place of rename, it makes the
// last step of a save fail after the temporary file has been fully written.
int FailingRename(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

TEST_F(DocIOTest, AFailedSaveLeavesTheTargetAndNoTemporaryFile) {
  // 60 x 60 quads make a file well over the 64 kB limit, so the size limit trips partway through
  // writing.
  AddGrid(60);  // a native file of some 200 kB
  struct Case {
    const char* what;
    std::string target;
    std::function<BOOL()> run;
    bool reported;
  };
  const std::string target = Path("model.zvx");
  const std::string folder = Path("folder.zvx");
  ::mkdir(folder.c_str(), 0755);
  // Every case must fail. `reported` says whether the user is told: a cancel and an empty
  // selection fail without a message.
  const std::vector<Case> cases = {
      {"disk full", target,
       [&] {
         // The limit holds only for this scope. Writes beyond 64 kB fail as they would on a full
         // disk.
         CFileSizeLimit limit(64 * 1024);
         return ExportAs<CDocIO3DIf>(target, ExportRequest());
       },
       true},
      {"rename fails", target,
       [&] {
         // The real rename is restored before returning, so later cases and tests use it again.
         CDocIOIf::RenameFunction previous = CDocIOIf::SetRenameForTesting(&FailingRename);
         const BOOL r = ExportAs<CDocIO3DIf>(target, ExportRequest());
         CDocIOIf::SetRenameForTesting(previous);
         return r;
       },
       true},
      {"target in use", target,
       [&] {
         // The target is held open with reading denied to others, for as long as the export runs.
         CFile holder(target, CFile::modeRead | CFile::shareDenyRead);
         return ExportAs<CDocIO3DIf>(target, ExportRequest());
       },
       true},
      {"user cancels", target,
       [&] {
         CCountingProgressSink sink;
         // The save is cancelled at the fourth progress check, after writing has begun.
         sink.cancelAfter = 3;
         CScopedProgressSink scope(&sink);
         return ExportAs<CDocIO3DIf>(target, ExportRequest());
       },
       false},
      {"nothing to export", target,
       [&] {
         // With nothing selected, the STL export has nothing to write. The selection is restored
         // for the cases after this one.
         Model().SelectAllObjs(FALSE);
         const BOOL r = ExportAs<CDocIOStlIf>(target, ExportRequest());
         Model().SelectAllObjs(TRUE);
         return r;
       },
       false},
      {"a folder as target", folder, [&] { return ExportAs<CDocIO3DIf>(folder, ExportRequest()); }, true},
      {"a buffer into a folder", folder,
       [&] {
         CDocIOIf io(&m_doc);
         return io.WriteBuffer(folder, "abc", 3);
       },
       true},
  };
  // The target is rewritten before each case with text naming that case. Content left by an
  // earlier case therefore cannot pass as untouched.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> old = Bytes(std::string("previous content of ") + c.what);
    if (c.target == target) WriteAll(target, old);
    m_messages.m_entries.clear();
    EXPECT_FALSE(c.run());
    if (c.target == target) {
      EXPECT_EQ(ReadAll(target), old);
    }
    EXPECT_EQ(m_messages.m_entries.empty(), !c.reported);
    // What is told names the file the user chose, never a temporary one.
    for (const auto& m : m_messages.m_entries) {
      EXPECT_NE(m.text.find(c.target), std::string::npos) << m.text;
      EXPECT_EQ(m.text.find("ZVX"), std::string::npos) << m.text;
    }
    ExpectNoTemporaries(m_dir);
  }
  // Neither failed write into the folder replaced or removed it.
  struct stat st {};
  EXPECT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Takes away the rights of the super-user on files for a scope, so that a
// folder's mode binds the test as it binds a user.
class CAsOrdinaryUser {
 public:
  // Switches the effective user to 65534, but only when running as root; otherwise it does
  // nothing.
  CAsOrdinaryUser() : m_wasRoot(::geteuid() == 0) {
    if (m_wasRoot && ::seteuid(65534) != 0) ADD_FAILURE() << "seteuid: " << std::strerror(errno);
  }
  // Failing to become root again would leave the rest of the process with the wrong rights, so it
  // aborts.
  ~CAsOrdinaryUser() {
    if (m_wasRoot && ::seteuid(0) != 0) std::abort();
  }
  // Copying is deleted so that exactly one object restores the user.
  CAsOrdinaryUser(const CAsOrdinaryUser&) = delete;
  CAsOrdinaryUser& operator=(const CAsOrdinaryUser&) = delete;

 private:
  bool m_wasRoot;
};

// Save As into a folder that takes no new file and onto a full disk: the
// user is told which of their files could not be written and why, the
// document stays modified and the file already there stays whole.
TEST_F(DocIOTest, AFailedSaveAsTellsTheChosenFileAndKeepsTheDocumentModified) {
  AddGrid(60);  // a native file of some 200 kB
  const std::string readOnly = Path("read-only");
  ASSERT_EQ(::mkdir(readOnly.c_str(), 0755), 0);
  // The target of the read-only case lies in the locked folder. The full-disk target lies in the
  // test folder, which chmod of `readOnly` does not touch.
  const struct Case {
    const char* what;
    std::string target;
    std::string message;
    std::function<BOOL()> save;
  } cases[] = {
      {"read-only folder", readOnly + "/model.zvx", "Access to " + readOnly + "/model.zvx was denied.",
       [&] {
         CAsOrdinaryUser user;
         return m_doc.OnSaveDocument(readOnly + "/model.zvx");
       }},
      {"full disk", Path("model.zvx"), "Disk full while accessing " + Path("model.zvx") + ".",
       [&] {
         CFileSizeLimit limit(64 * 1024);
         return m_doc.OnSaveDocument(Path("model.zvx"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> old = Bytes("the file saved before");
    ::chmod(readOnly.c_str(), 0755);
    // The folder is opened up just long enough to write the old file, then made to refuse new
    // files before the save.
    WriteAll(c.target, old);
    ::chmod(readOnly.c_str(), 0555);
    // The document is marked modified so the test can see that a failed save does not clear the
    // flag.
    m_doc.SetModifiedFlag(TRUE);
    m_messages.m_entries.clear();
    EXPECT_FALSE(c.save());
    ASSERT_EQ(m_messages.m_entries.size(), 1u);
    EXPECT_EQ(m_messages.m_entries[0].text, c.message);
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_EQ(ReadAll(c.target), old);
    ExpectNoTemporaries(m_dir);
    ExpectNoTemporaries(readOnly);
  }
  ::chmod(readOnly.c_str(), 0755);
}

// The block replaces the whole file, so the result is exactly the 6 bytes given.
TEST_F(DocIOTest, WriteBufferSavesABlock) {
  CDocIOIf io(&m_doc);
  const std::string target = Path("view.bmp");
  WriteAll(target, Bytes("old"));
  ASSERT_TRUE(io.WriteBuffer(target, "BM1234", 6));
  EXPECT_EQ(ReadAll(target), Bytes("BM1234"));
  ExpectNoTemporaries(m_dir);
}

TEST_F(DocIOTest, AKilledSaveLeavesTheOldOrTheNewFileWhole) {
  // 250 x 250 quads make a file large enough that a kill can land in the middle of writing it.
  AddGrid(250);  // some 3 MB in the native format
  const std::string target = Path("big.zvx");
  const std::string reference = Path("reference.zvx");
  // The reference file gives the exact bytes a finished save writes. The target must match them or
  // the old text, never anything in between.
  ASSERT_TRUE(ExportAs<CDocIO3DIf>(reference, ExportRequest()));
  const std::vector<uint8_t> fresh = ReadAll(reference);
  const std::vector<uint8_t> old = Bytes("the old file");
  // A fixed seed makes the kill delays the same on every run.
  std::mt19937 random(12345);
  int sawOld = 0, sawNew = 0;
  for (int round = 0; round < 12; ++round) {
    WriteAll(target, old);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child saves in a loop until it is killed, so the kill can find it at any step of a save.
    if (child == 0) {
      for (;;) {
        CDocIO3DIf io(&m_doc);
        io.Export(target, ExportRequest());
      }
    }
    // A delay of 0 to 60 ms before SIGKILL. Across the 12 rounds this hits different points of the
    // save.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::vector<uint8_t> now = ReadAll(target);
    if (now == old) {
      ++sawOld;
    } else {
      EXPECT_EQ(now, fresh) << "round " << round;
      ++sawNew;
    }
    // A kill may leave its temporary file; it never stands in for the target.
    for (const std::string& n : FilesIn(m_dir))
      if (n.compare(0, 3, "ZVX") == 0) ::unlink(Path(n).c_str());
  }
  EXPECT_EQ(sawOld + sawNew, 12);
}

// --- Opening by extension ---------------------------------------------------------------

TEST_F(DocIOTest, OpenDispatchesByExtension) {
  AddGrid(2);
  ASSERT_TRUE(ExportAs<CDocIO3DIf>(Path("a.zvx"), ExportRequest()));
  ASSERT_TRUE(ExportAs<CDocIOStlIf>(Path("a.stl"), ExportRequest()));
  ASSERT_TRUE(ExportAs<CDocIODxfIf>(Path("a.DXF"), ExportRequest()));
  ASSERT_TRUE(ExportAs<CDocIOBin3DIf>(Path("a.Y3D"), ExportRequest()));
  // A .vmr file holding native bytes, which is opened as a native file.
  WriteAll(Path("a.vmr"), ReadAll(Path("a.zvx")));
  ScanFile scan;
  scan.version = 300;
  scan.scans = {GridScan(Cartesian(), 0, 0, 3, 3, 100, 10)};
  WriteAll(Path("a.qmx"), Bytes(TextScanFile(scan, "\r\n")));
  // The project holds scan data in big-endian binary and no mesh.
  WriteAll(Path("a.QMJ"), ProjectFile(BinaryScanFile(scan, true), {}));
  WriteAll(Path("part.xv3"), Bytes("<xvl/>"));
  // Its content could be STL, but with no known extension the file is refused. The choice of
  // reader depends on the extension alone.
  WriteAll(Path("noextension"), Bytes("solid x\n"));

  struct Case {
    const char* name;
    BOOL result;
    int facets;
    std::vector<std::string> dialogs;
  };
  // Extensions match in either case. The 2 x 2 grid gives 4 quads, or 8 triangles in STL. A
  // project without a mesh shows only the scan-data dialog.
  const Case cases[] = {
      {"a.zvx", TRUE, 4, {}},   {"a.vmr", TRUE, 4, {}},       {"a.stl", TRUE, 8, {}},
      {"a.DXF", TRUE, 4, {}},   {"a.Y3D", TRUE, 4, {}},       {"a.qmx", TRUE, 4, {"qmx"}},
      {"a.QMJ", TRUE, 4, {"qmx"}}, {"part.xv3", FALSE, 0, {}}, {"noextension", FALSE, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_dialogs.calls.clear();
    m_messages.m_entries.clear();
    EXPECT_EQ(m_doc.OnOpenDocument(Path(c.name)), c.result);
    EXPECT_EQ(m_dialogs.calls, c.dialogs);
    // Each open replaces the model, so the facets counted over all objects are those of this file
    // alone.
    int facets = 0;
    for (const C3DObject* o : Model().GetObjList()) facets += o->m_pFacets->GetSize();
    EXPECT_EQ(facets, c.facets);
    EXPECT_FALSE(m_doc.IsModified());
    if (!c.result) {
      ASSERT_EQ(m_messages.m_entries.size(), 1u);
      EXPECT_EQ(m_messages.m_entries[0].text, "Unknown file type: " + Path(c.name));
      EXPECT_EQ(m_messages.m_entries[0].type, static_cast<UINT>(MB_ICONWARNING));
    } else {
      EXPECT_TRUE(m_messages.m_entries.empty());
    }
  }
}

TEST_F(DocIOTest, AFailedOpenLeavesAnEmptyUntitledDocument) {
  // The saved file and its bytes are kept, to check that no failed open writes to it.
  AddGrid(2);
  const std::string saved = Path("keep.zvx");
  ASSERT_TRUE(m_doc.OnSaveDocument(saved));
  m_doc.SetPathName(saved);
  const std::vector<uint8_t> before = ReadAll(saved);
  // Holds only this text, so the native reader fails partway in.
  WriteAll(Path("broken.zvx"), Bytes("Zelvane Data File"));
  for (const char* name : {"broken.zvx", "missing.stl", "part.xv3"}) {
    SCOPED_TRACE(name);
    // Each round adds a grid and binds the saved path, so a failed open has both a model and a
    // name to clear.
    AddGrid(1);
    m_doc.SetPathName(saved);
    m_view.Clear();
    EXPECT_FALSE(m_doc.OnOpenDocument(Path(name)));
    EXPECT_EQ(Model().GetObjCount(), 0);
    EXPECT_EQ(m_doc.GetPathName(), "");
    EXPECT_EQ(m_doc.GetTitle(), "Untitled");
    EXPECT_FALSE(m_doc.IsModified());
    // The last hint tells the views the model changed, so they redraw the emptied document.
    EXPECT_EQ(m_view.HintCodes().back(), static_cast<uint32_t>(HINT_MODEL_CHANGED));
  }
  EXPECT_EQ(ReadAll(saved), before);
}

// A native file read only in part opens bound to its file but modified, so
// that the shorter document is never saved over it unawares; so does one
// that holds more than it counts, and a BIN3D file whose later block is
// damaged keeps the objects before it likewise. A file that gave nothing
// fails the Open as a damaged one does.
TEST_F(DocIOTest, WhatAnOpenLeftOutIsToldAndNeverSavedUnawares) {
  AddGrid(2);
  AddGrid(1, 1, "second");
  ASSERT_TRUE(ExportAs<CDocIO3DIf>(Path("two.zvx"), ExportRequest(FALSE)));
  ASSERT_TRUE(ExportAs<CDocIOBin3DIf>(Path("two.y3d"), ExportRequest(FALSE)));
  std::vector<uint8_t> bytes = ReadAll(Path("two.zvx"));
  // In these native files the object count sits at byte 48. Changing it makes the header count
  // more or fewer objects than the file holds.
  ASSERT_EQ(bytes[48], 2);
  bytes[48] = 3;  // counts one object more than it holds
  WriteAll(Path("cut.zvx"), bytes);
  bytes[48] = 1;  // counts one object less than it holds
  WriteAll(Path("more.zvx"), bytes);
  std::vector<uint8_t> blocks = ReadAll(Path("two.y3d"));
  // Appends a copy of the first block, from byte 132 to one byte short of the end. This gives a
  // second block that is cut short.
  blocks.insert(blocks.end(), blocks.begin() + 132, blocks.end() - 1);  // a second block, cut short
  WriteAll(Path("cut.y3d"), blocks);
  WriteAll(Path("nothing.stl"), Bytes("solid x\nfacet normal 0 0 1\nouter loop\nvertex 1,5 0 0\nvertex 1 0 0\n"
                                      "vertex 0 1 0\nendloop\nendfacet\nendsolid x\n"));

  const struct {
    const char* file;
    int objects;
    std::string message;
  } readInPart[] = {
      {"cut.zvx", 2,
       Path("cut.zvx") + " ends before the objects its header counts (3) and may be incomplete. Whole objects read "
                         "before its end: 2."},
      {"more.zvx", 1,
       Path("more.zvx") + " holds more than the objects its header counts (1); the rest could not be read. Objects "
                          "read: 1."},
      {"cut.y3d", 1, "Block 2 of " + Path("cut.y3d") + " is damaged or cut short. Objects read before it: 1."},
  };
  // A partial open succeeds but leaves the document modified and flagged as opened in part, so a
  // plain Save cannot silently replace the fuller file.
  for (const auto& c : readInPart) {
    SCOPED_TRACE(c.file);
    m_messages.m_entries.clear();
    ASSERT_TRUE(m_doc.OnOpenDocument(Path(c.file)));
    EXPECT_EQ(Model().GetObjCount(), c.objects);
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_TRUE(m_doc.WasOpenedInPart());
    ASSERT_EQ(m_messages.m_entries.size(), 1u);
    EXPECT_EQ(m_messages.m_entries[0].text, c.message);
  }

  // The whole file opens as it always did.
  m_messages.m_entries.clear();
  ASSERT_TRUE(m_doc.OnOpenDocument(Path("two.zvx")));
  EXPECT_FALSE(m_doc.IsModified());
  EXPECT_FALSE(m_doc.WasOpenedInPart());
  EXPECT_TRUE(m_messages.m_entries.empty());

  m_messages.m_entries.clear();
  // A file that yields nothing fails the open, and the document is cleared just as for a damaged
  // file.
  EXPECT_FALSE(m_doc.OnOpenDocument(Path("nothing.stl")));
  EXPECT_EQ(Model().GetObjCount(), 0);
  EXPECT_EQ(m_doc.GetPathName(), "");
  EXPECT_EQ(m_doc.GetTitle(), "Untitled");
  EXPECT_FALSE(m_doc.IsModified());
  ASSERT_EQ(m_messages.m_entries.size(), 1u);
  EXPECT_EQ(m_messages.m_entries[0].text,
            "Line 4 of " + Path("nothing.stl") + " could not be read, and no facet came before it. Nothing was added.");
}

TEST_F(DocIOTest, ACancelledOpenLeavesTheDocumentAsAFailedOpenDoes) {
  AddGrid(30);
  ASSERT_TRUE(ExportAs<CDocIOStlIf>(Path("big.stl"), ExportRequest()));
  ASSERT_TRUE(ExportAs<CDocIO3DIf>(Path("big.zvx"), ExportRequest()));
  for (const char* name : {"big.stl", "big.zvx"}) {
    SCOPED_TRACE(name);
    m_doc.SetPathName(Path("keep.zvx"));
    CCountingProgressSink sink;
    // cancelAfter 0 cancels at the very first progress check.
    sink.cancelAfter = 0;
    CScopedProgressSink scope(&sink);
    m_messages.m_entries.clear();
    EXPECT_FALSE(m_doc.OnOpenDocument(Path(name)));
    EXPECT_EQ(Model().GetObjCount(), 0);
    EXPECT_EQ(m_doc.GetTitle(), "Untitled");
    EXPECT_EQ(m_doc.GetPathName(), "");
    // No error box for the user's own cancel; the progress says it.
    EXPECT_TRUE(m_messages.m_entries.empty());
    EXPECT_EQ(sink.cancelledShown, 1);
  }
  // Imported, a cancel adds nothing and records nothing to undo.
  AddGrid(2);
  const int cells = m_doc.GetUndoMgr().GetCount();
  CCountingProgressSink sink;
  sink.cancelAfter = 0;
  CScopedProgressSink scope(&sink);
  EXPECT_FALSE(ImportAs<CDocIO3DIf>(Path("big.zvx"), TRUE));
  EXPECT_EQ(Model().GetObjCount(), 1);
  EXPECT_EQ(m_doc.GetUndoMgr().GetCount(), cells);
}

TEST_F(DocIOTest, AnEmptyFileIsToldToBeEmptyWhetherOpenedOrImported) {
  for (const char* name : {"empty.stl", "empty.zvx", "empty.dxf", "empty.Y3D", "empty.txt"}) {
    SCOPED_TRACE(name);
    const std::string path = Path(name);
    WriteAll(path, {});
    m_messages.m_entries.clear();
    // A .txt file does not open as a document, so it goes through the point-cloud import instead.
    if (std::string(name) == "empty.txt") {
      EXPECT_FALSE(ImportAs<CDocIOPGIf>(path, TRUE));
    } else {
      EXPECT_FALSE(m_doc.OnOpenDocument(path));
      EXPECT_EQ(m_doc.GetTitle(), "Untitled");
    }
    EXPECT_EQ(Model().GetObjCount(), 0);
    ASSERT_EQ(m_messages.m_entries.size(), 1u);
    EXPECT_EQ(m_messages.m_entries[0].text, path + " is empty.");
    EXPECT_EQ(m_messages.m_entries[0].type, static_cast<UINT>(MB_ICONWARNING));
  }
  // No case added anything, so not one undo cell was recorded.
  EXPECT_EQ(m_doc.GetUndoMgr().GetCount(), 0);
}

TEST_F(DocIOTest, WhatCannotBeOpenedAtAllIsToldBeforeTheDocumentIsGivenUp) {
  AddGrid(2);
  ASSERT_TRUE(ExportAs<CDocIOStlIf>(Path("a.stl"), ExportRequest()));
  ASSERT_TRUE(ExportAs<CDocIOPGIf>(Path("points.txt"), ExportRequest()));
  ASSERT_EQ(::mkdir(Path("folder.stl").c_str(), 0700), 0);
  struct Case {
    std::string path;
    BOOL openable;
    std::string message;
  };
  // A missing file with a known extension passes the check, because the open itself reports what
  // is wrong. Folders and unknown types are refused up front, each with a message naming the path.
  const Case cases[] = {
      {Path("a.stl"), TRUE, ""},
      {Path("missing.zvx"), TRUE, ""},  // its open says what is wrong
      // Named: several files may be dropped at once.
      {Path("points.txt"), FALSE, "Unknown file type: " + Path("points.txt")},
      {Path("part.xv3"), FALSE, "Unknown file type: " + Path("part.xv3")},  // no XVL library bound
      {Path("noextension"), FALSE, "Unknown file type: " + Path("noextension")},
      {Path("folder.stl"), FALSE, Path("folder.stl") + " is a folder, not a file."},
      {m_dir, FALSE, m_dir + " is a folder, not a file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    m_messages.m_entries.clear();
    m_view.Clear();
    EXPECT_EQ(CZelvaneDoc::CheckOpenable(c.path), c.openable);
    if (c.message.empty()) {
      EXPECT_TRUE(m_messages.m_entries.empty());
    } else {
      ASSERT_EQ(m_messages.m_entries.size(), 1u);
      EXPECT_EQ(m_messages.m_entries[0].text, c.message);
    }
    // The document is not touched by the check.
    EXPECT_EQ(Model().GetObjCount(), 1);
    // No hint reached the view, so the check never touched the document.
    EXPECT_TRUE(m_view.HintCodes().empty());
  }
  // Opened anyway, the folder is told to be one, not an access denied.
  m_messages.m_entries.clear();
  EXPECT_FALSE(m_doc.OnOpenDocument(Path("folder.stl")));
  ASSERT_EQ(m_messages.m_entries.size(), 1u);
  EXPECT_EQ(m_messages.m_entries[0].text, Path("folder.stl") + " is a folder, not a file.");
  ::rmdir(Path("folder.stl").c_str());
}

TEST_F(DocIOTest, ImportedFilesGiveTheDocumentANativeName) {
  struct Case {
    const char* path;
    const char* pathName;
    const char* title;
    std::vector<std::string> recent;
  };
  // Only the last extension of an imported file becomes .zvx, and a folder named like a file is
  // left as it is. Names of the "$temp$" form, in any case, become Untitled.zvx and are kept off
  // the recent list.
  const Case cases[] = {
      {"/d/model.STL", "/d/model.zvx", "model.zvx", {"/d/model.STL"}},
      {"/d/scan.qmx", "/d/scan.zvx", "scan.zvx", {"/d/scan.qmx"}},
      {"/d/a.stl.dxf", "/d/a.stl.zvx", "a.stl.zvx", {"/d/a.stl.dxf"}},
      {"/d/x.dxf/y.dxf", "/d/x.dxf/y.zvx", "y.zvx", {"/d/x.dxf/y.dxf"}},
      {"/d/part.y3d", "/d/part.zvx", "part.zvx", {"/d/part.y3d"}},
      {"/d/old.VMR", "/d/old.zvx", "old.zvx", {"/d/old.VMR"}},
      {"/d/$temp$.y3d", "/d/Untitled.zvx", "Untitled.zvx", {}},
      {"/d/$TEMP$.QMX", "/d/Untitled.zvx", "Untitled.zvx", {}},
      {"/d/model.zvx", "/d/model.zvx", "model.zvx", {"/d/model.zvx"}},
      {"/d/noextension", "/d/noextension", "noextension", {"/d/noextension"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    m_recent.paths.clear();
    m_doc.SetPathName(c.path);
    EXPECT_EQ(m_doc.GetPathName(), c.pathName);
    EXPECT_EQ(m_doc.GetTitle(), c.title);
    EXPECT_EQ(m_recent.paths, c.recent);
  }
}

TEST_F(DocIOTest, SavingADocumentOpenedFromBin3DWritesANativeFileBesideIt) {
  AddGrid(2);
  const std::string y3d = Path("part.Y3D");
  // The file is written in uppercase as part.Y3D, so its name also tests the extension's case.
  ASSERT_TRUE(ExportAs<CDocIOBin3DIf>(y3d, ExportRequest()));
  const std::vector<uint8_t> original = ReadAll(y3d);
  ASSERT_TRUE(m_doc.OnOpenDocument(y3d));
  // Binding the opened file maps the name to part.zvx beside it. The save then writes there and
  // leaves the BIN3D file's bytes as they were.
  m_doc.SetPathName(y3d);
  EXPECT_EQ(m_doc.GetPathName(), Path("part.zvx"));
  ASSERT_TRUE(m_doc.OnSaveDocument(m_doc.GetPathName()));
  EXPECT_EQ(ReadAll(y3d), original);
  EXPECT_TRUE(m_doc.OnOpenDocument(Path("part.zvx")));
  EXPECT_EQ(Model().GetObjCount(), 1);

  // Save of a document without any mesh still writes it.
  m_doc.DeleteContents();
  ASSERT_TRUE(m_doc.OnSaveDocument(Path("part.zvx")));
  EXPECT_TRUE(m_doc.OnOpenDocument(Path("part.zvx")));
  EXPECT_EQ(Model().GetObjCount(), 0);
}

TEST_F(DocIOTest, HandOverFilesAreDeletedOnlyInOurTemporaryFolder) {
  AddGrid(2);
  const std::string ours = GetPrivateTempFolder();
  ASSERT_FALSE(ours.empty());
  const std::string userFolder = Path("user");
  ::mkdir(userFolder.c_str(), 0755);
  ScanFile scan;
  scan.version = 300;
  scan.scans = {GridScan(Cartesian(), 0, 0, 2, 2, 100, 10)};
  const std::vector<uint8_t> qmx = Bytes(TextScanFile(scan, "\n"));
  ASSERT_TRUE(ExportAs<CDocIOBin3DIf>(Path("x.Y3D"), ExportRequest()));
  const std::vector<uint8_t> y3d = ReadAll(Path("x.Y3D"));

  struct Case {
    std::string folder, name;
    int answer;
    bool deleted;
  };
  // Only "$TEMP$" files in the program's private temporary folder are deleted after a successful
  // open. The same names in a user's folder, and a file whose open was cancelled, stay.
  const Case cases[] = {
      {ours, "$TEMP$.Y3D", IDOK, true},        {userFolder, "$TEMP$.Y3D", IDOK, false},
      {ours, "$temp$.qmx", IDOK, true},        {userFolder, "$TEMP$.QMX", IDOK, false},
      {ours, "$TEMP$.QMX", IDCANCEL, false},
  };
  for (const Case& c : cases) {
    const std::string path = c.folder + "/" + c.name;
    SCOPED_TRACE(path);
    // A name with a 'Y' gets the BIN3D bytes; the rest get the scan text.
    WriteAll(path, c.name.find('Y') != std::string::npos ? y3d : qmx);
    m_dialogs.answer = c.answer;
    // The scripted answer decides the scan-data dialog. A BIN3D open shows no dialog, so it always
    // succeeds.
    const BOOL opened = m_doc.OnOpenDocument(path);
    EXPECT_EQ(opened, c.answer == IDOK);
    EXPECT_EQ(Exists(path), !c.deleted);
    if (opened) {
      m_recent.paths.clear();
      m_doc.SetPathName(path);
      // A hand-over file gives an Untitled.zvx name in its own folder and never reaches the recent
      // list.
      EXPECT_EQ(m_doc.GetPathName(), c.folder + "/Untitled.zvx");
      EXPECT_TRUE(m_recent.paths.empty());
    } else {
      EXPECT_EQ(m_doc.GetTitle(), "Untitled");
    }
    ::unlink(path.c_str());
  }
}

// --- Imports under undo ----------------------------------------------------------------

TEST_F(DocIOTest, AnImportIsOneUndoCellEvenWhenItFailsPartWay) {
  AddGrid(1, 0, "before");
  ASSERT_TRUE(ExportAs<CDocIOStlIf>(Path("one.stl"), ExportRequest()));
  ScanFile broken = [] {
    ScanFile f;
    f.version = 300;
    Scan rotary = GridScan(Cartesian(), 0, 0, 2, 2, 100, 50);
    // The first two scans stay separate objects, so a failure at the third leaves exactly two
    // added.
    rotary.param.coordSys[0] = 1;  // not merged with the next
    Scan bad = GridScan(Cartesian(), 0, 0, 2, 2, 100, 50);
    // Setting a corner of the third scan to 77 breaks it. The import fails there, after two
    // objects are in.
    bad.faces[0][2] = 77;
    f.scans = {rotary, rotary, bad};
    return f;
  }();
  WriteAll(Path("broken.qmx"), Bytes(TextScanFile(broken, "\n")));
  ScanFile badNames;
  badNames.version = 310;
  badNames.scans = {GridScan(Cartesian(), 0, 0, 2, 2, 100, 50)};
  // A name block added after the scans and cut after its first entry. The import throws after the
  // one scan has been added.
  std::string text = TextScanFile(badNames, "\n") + "Name{\nNum=1\nObjName=a\n";
  WriteAll(Path("names.qmx"), Bytes(text));
  WriteAll(Path("empty.stl"), {});
  // Files that give no facet and no point.
  WriteAll(Path("badcorner.stl"), Bytes("solid a\nfacet normal 0 0 1\nouter loop\nvertex 1,5 0 0\nvertex 1 0 0\n"
                                        "vertex 0 1 0\nendloop\nendfacet\nendsolid a\n"));
  WriteAll(Path("nopoint.txt"), Bytes("x:y:z\n1:2:3\n"));
  // A 132-byte BIN3D header followed by one block whose vertex and facet counts are both zero.
  std::vector<uint8_t> emptyBlock(140, 0);
  const std::string ident = "BIN3D CORVANTIS CORPORATION";
  std::copy(ident.begin(), ident.end(), emptyBlock.begin());
  // Bytes 64 to 67 hold the byte-order mark; with these values it is the little-endian one.
  std::fill(emptyBlock.begin() + 64, emptyBlock.begin() + 68, 0x49);
  emptyBlock[69] = 1;  // 256
  const double unit = 0.001;
  std::memcpy(emptyBlock.data() + 72, &unit, sizeof unit);
  WriteAll(Path("emptyblock.y3d"), emptyBlock);
  CPelorixIf pelorix(ZV_PELORIX_PATH);
  AddGrid(2);
  // Both grids are written, since the request is not limited to the selection.
  ASSERT_TRUE(CDocIOXvl3If(&m_doc, pelorix).ExportXvl(Path("one.xv3"), ExportRequest(FALSE)));
  ASSERT_TRUE(ExportAs<CDocIOBin3DIf>(Path("blocks.y3d"), ExportRequest(FALSE)));
  std::vector<uint8_t> blocks = ReadAll(Path("blocks.y3d"));
  blocks.insert(blocks.end(), blocks.begin() + 132, blocks.end() - 1);  // a second block, cut short
  WriteAll(Path("blocks.y3d"), blocks);
  auto importXvl = [&](const char* name) {
    CDocIOXvl3If io(&m_doc, pelorix);
    tagIMPORT_REQUEST request = ImportRequest();
    // Both XVL read options are set to 1, so no dialog is needed.
    request.divide = request.tessellate = 1;
    return io.ImportXvl(Path(name), request, TRUE);
  };

  struct Case {
    const char* what;
    std::function<BOOL()> run;
    BOOL result;
    int added;
  };
  const Case cases[] = {
      {"a whole file", [&] { return ImportAs<CDocIOStlIf>(Path("one.stl"), TRUE); }, TRUE, 1},
      {"an XVL file", [&] { return importXvl("one.xv3"); }, TRUE, 1},
      {"an XVL file that is not there", [&] { return importXvl("none.xv3"); }, FALSE, 0},
      {"a file broken after two scans", [&] { return ImportAs<CDocIOQmxIf>(Path("broken.qmx"), TRUE); }, FALSE, 2},
      {"a broken name block after the scans",
       [&] {
         // The throw is checked inside the lambda, which then returns FALSE so the case fits the
         // table. The scan read before the throw stays in the model.
         EXPECT_THROW(ImportAs<CDocIOQmxIf>(Path("names.qmx"), TRUE), CException);
         return FALSE;
       },
       FALSE, 1},
      {"nothing read", [&] { return ImportAs<CDocIOStlIf>(Path("empty.stl"), TRUE); }, FALSE, 0},
      {"no corner read", [&] { return ImportAs<CDocIOStlIf>(Path("badcorner.stl"), TRUE); }, FALSE, 0},
      {"no point read", [&] { return ImportAs<CDocIOPGIf>(Path("nopoint.txt"), TRUE); }, FALSE, 0},
      {"an empty block", [&] { return ImportAs<CDocIOBin3DIf>(Path("emptyblock.y3d"), TRUE); }, FALSE, 0},
      // The block before a damaged one is kept, and the import succeeds.
      {"a damaged second block", [&] { return ImportAs<CDocIOBin3DIf>(Path("blocks.y3d"), TRUE); }, TRUE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CUndoMgr& undo = m_doc.GetUndoMgr();
    const int cells = undo.GetCount();
    const int before = Model().GetObjCount();
    // The flag is cleared first, so the test can see whether the import set it.
    m_doc.SetModifiedFlag(FALSE);
    m_view.Clear();
    EXPECT_EQ(c.run(), c.result);
    ASSERT_EQ(Model().GetObjCount(), before + c.added);
    // The file read is still there.
    for (const char* name : {"one.stl", "broken.qmx", "names.qmx", "empty.stl", "one.xv3", "badcorner.stl"})
      EXPECT_TRUE(Exists(Path(name)));
    // A case that added nothing must record no undo cell and leave the document unmodified.
    if (c.added == 0) {
      EXPECT_EQ(undo.GetCount(), cells);
      EXPECT_FALSE(m_doc.IsModified());
      continue;
    }
    // One cell per import, however many objects it added. The cell inserts nothing and deletes the
    // added positions, so undoing it removes them.
    ASSERT_EQ(undo.GetCount(), cells + 1);
    const CUndoStackCell* cell = undo.GetCell(undo.GetTop());
    EXPECT_EQ(const_cast<CUndoStackCell*>(cell)->InsDelObj().ins.GetSize(), 0);
    std::vector<int> positions;
    for (int i = before; i < before + c.added; ++i) positions.push_back(i);
    EXPECT_EQ(const_cast<CUndoStackCell*>(cell)->InsDelObj().del.m_data, positions);
    EXPECT_TRUE(m_doc.IsModified());
    const std::vector<uint32_t> hints = m_view.HintCodes();
    EXPECT_NE(std::find(hints.begin(), hints.end(), static_cast<uint32_t>(HINT_OBJ_ADDED)), hints.end());
    // The last hint sent is the overlay hint, after the objects were added.
    EXPECT_EQ(hints.back(), static_cast<uint32_t>(HINT_OVERLAY));
    undo.Undo();
    EXPECT_EQ(Model().GetObjCount(), before);
    undo.Redo();
    EXPECT_EQ(Model().GetObjCount(), before + c.added);
  }
}

// The binding marks the view busy and stops its drawing when constructed. Destroying it does the
// reverse and sends one hint.
TEST_F(DocIOTest, TheBindingObjectHoldsTheViewForItsLifetime) {
  {
    CDocIOIf io(&m_doc);
    EXPECT_EQ(m_view.m_events, (std::vector<std::string>{"busy", "draw off"}));
    m_view.Clear();
  }
  EXPECT_EQ(m_view.m_events, (std::vector<std::string>{"idle", "draw on", "hint 5"}));
}

TEST_F(DocIOTest, CanExportNeedsAFacetInTheSelection) {
  CDocIOIf io(&m_doc);
  // An empty document has no facet to export.
  EXPECT_FALSE(io.CanExport());
  C3DObject* grid = AddGrid(2);
  C3DObject* points = C3DObject::Create(m_prefs);
  points->m_pVertices->AddNewVertex({0, 0, 0});
  Model().AddObj(points);
  EXPECT_TRUE(io.CanExport());
  grid->SetSelected(FALSE);
  // With the grid deselected nothing can be written, so the vertex-only object counts for nothing.
  EXPECT_FALSE(io.CanExport());
  grid->SetSelected(TRUE);
  // With an area, only its whole facets count.
  (*grid->m_pVertices)[0]->SetSelected(TRUE);
  EXPECT_FALSE(io.CanExport());
  // Vertices 0, 1, 3 and 4 are all four corners of the first quad (0, 1, 4, 3), so one facet now
  // counts.
  for (int i : {1, 3, 4}) (*grid->m_pVertices)[i]->SetSelected(TRUE);
  EXPECT_TRUE(io.CanExport());
}

// --- Scanner projects --------------------------------------------------------------------

TEST_F(DocIOTest, ScannerProjectsOfferTheirScanDataOrTheirMesh) {
  ScanFile scan;
  scan.version = 300;
  scan.scans = {GridScan(Cartesian(), 0, 0, 3, 3, 100, 10)};  // 4 quads
  const std::vector<MeshObject> mesh = {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}}};
  const std::vector<MeshObject> twoMeshes = {mesh[0], {{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {{0, 1, 2}, {0, 2, 3}}}};
  WriteAll(Path("plain.qmj"), ProjectFile(Bytes(TextScanFile(scan, "\r\n")), {}));
  WriteAll(Path("mesh.qmj"), ProjectFile(Bytes(TextScanFile(scan, "\r")), mesh));
  WriteAll(Path("two.qmj"), ProjectFile(BinaryScanFile(scan, false), twoMeshes));
  // A project file made with the scanner file's ident in place of its own. It fails as a bad
  // format before any dialog is shown.
  WriteAll(Path("wrong.qmj"), ProjectFile(Bytes(TextScanFile(scan, "\n")), {}, ScannerFile::kIdent));
  auto badIndex = twoMeshes;
  // Points the second mesh's last triangle at vertex 4, past that mesh's four vertices.
  badIndex[1].triangles[1][2] = 4;
  WriteAll(Path("badindex.qmj"), ProjectFile(BinaryScanFile(scan, true), badIndex));

  struct Case {
    const char* file;
    int answer, choice;
    BOOL result;
    std::vector<std::string> dialogs;
    std::vector<std::string> names;
    std::vector<int> facets;
  };
  // Choice 0 takes the scan data and choice 1 takes the mesh. A single mesh takes the file's name;
  // several take the name plus their index. A mesh whose triangle is out of range fails, keeping
  // the mesh read before it.
  const Case cases[] = {
      {"plain.qmj", IDOK, 0, TRUE, {"qmx"}, {"Surface-1"}, {4}},
      {"plain.qmj", IDCANCEL, 0, FALSE, {"qmx"}, {}, {}},
      {"mesh.qmj", IDOK, 0, TRUE, {"qmj"}, {"Surface-1"}, {4}},
      {"mesh.qmj", IDOK, 1, TRUE, {"qmj"}, {"mesh"}, {1}},
      {"mesh.qmj", IDCANCEL, 1, FALSE, {"qmj"}, {}, {}},
      {"two.qmj", IDOK, 1, TRUE, {"qmj"}, {"two-0", "two-1"}, {1, 2}},
      {"two.qmj", IDOK, 0, TRUE, {"qmj"}, {"Surface-1"}, {4}},
      {"badindex.qmj", IDOK, 1, FALSE, {"qmj"}, {""}, {1}},
      {"wrong.qmj", IDOK, 0, FALSE, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " choice " + std::to_string(c.choice));
    m_dialogs.calls.clear();
    m_dialogs.answer = c.answer;
    m_dialogs.choice = c.choice;
    m_messages.m_entries.clear();
    m_doc.DeleteContents();
    BOOL result = FALSE;
    // A bad format arrives as an exception whose message names the file. The result then stays
    // FALSE.
    try {
      result = ImportAs<CDocIOQmjIf>(Path(c.file));
    } catch (const CException& e) {
      EXPECT_EQ(e.GetErrorMessage(), Path(c.file) + " has a bad format.");
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(m_dialogs.calls, c.dialogs);
    // Each time the project dialog appeared, it was first offered choice 0.
    if (!c.dialogs.empty() && c.dialogs[0] == "qmj") {
      EXPECT_EQ(m_dialogs.seenChoice, 0);
    }
    std::vector<std::string> names;
    std::vector<int> facets;
    for (const C3DObject* o : Model().GetObjList()) {
      names.push_back(o->m_name.name);
      facets.push_back(o->m_pFacets->GetSize());
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(facets, c.facets);
  }
  // A mesh triangle with a repeated corner is left out and told; a mesh
  // part that holds no object adds nothing and says so.
  auto degenerate = twoMeshes;
  // A triangle with a repeated corner is left out, and the mesh's other triangle is kept.
  degenerate[1].triangles[1] = {0, 2, 2};
  const std::vector<uint8_t> scanData = BinaryScanFile(scan, true);
  WriteAll(Path("degenerate.qmj"), ProjectFile(scanData, degenerate));
  std::vector<uint8_t> noObject = ProjectFile(scanData, mesh);
  noObject.resize(ScannerProject::kHeaderSize + scanData.size() + 72);  // the mesh part's header only
  WriteAll(Path("noobject.qmj"), noObject);
  const struct {
    const char* file;
    BOOL result;
    std::vector<int> facets;
    std::string message;
  } told[] = {
      {"degenerate.qmj", TRUE, {1, 1},
       "Facets of " + Path("degenerate.qmj") +
           " left out because their corners lie on fewer than three distinct points: 1."},
      {"noobject.qmj", FALSE, {},
       "No facet and no point could be read from " + Path("noobject.qmj") + ". Nothing was added."},
  };
  for (const auto& c : told) {
    SCOPED_TRACE(c.file);
    m_dialogs.answer = IDOK;
    m_dialogs.choice = 1;
    m_messages.m_entries.clear();
    m_doc.DeleteContents();
    EXPECT_EQ(ImportAs<CDocIOQmjIf>(Path(c.file)), c.result);
    std::vector<int> facets;
    for (const C3DObject* o : Model().GetObjList()) facets.push_back(o->m_pFacets->GetSize());
    EXPECT_EQ(facets, c.facets);
    ASSERT_EQ(m_messages.m_entries.size(), 1u);
    EXPECT_EQ(m_messages.m_entries[0].text, c.message);
  }
  // The scan data's choices go to the preferences; the mesh leaves them.
  m_dialogs.answer = IDOK;
  // Choosing the scan data copies the dialog's exclude setting into the preferences.
  m_dialogs.excludeEmpty = TRUE;
  m_dialogs.choice = 0;
  EXPECT_TRUE(ImportAs<CDocIOQmjIf>(Path("plain.qmj")));
  EXPECT_TRUE(m_prefs.excludeEmpty);
}

// --- Every format through the binding -----------------------------------------------------

TEST_F(DocIOTest, EveryReaderAndWriterIsReachable) {
  AddGrid(2);
  struct Case {
    const char* name;
    std::function<BOOL(const std::string&)> write;
    std::function<BOOL(const std::string&)> read;  // null: export only
    int facets;
  };
  // Each case writes through its binding with stlType 1 and the default request, which covers only
  // the selected objects.
  auto w = [this]<class IO>(std::type_identity<IO>) {
    return std::function<BOOL(const std::string&)>([this](const std::string& p) {
      tagEXPORT_REQUEST r = ExportRequest();
      r.stlType = 1;
      return ExportAs<IO>(p, r);
    });
  };
  auto r = [this]<class IO>(std::type_identity<IO>) {
    return std::function<BOOL(const std::string&)>([this](const std::string& p) { return ImportAs<IO>(p); });
  };
  using std::type_identity;
  // Read back, each file gives one object with the 3 x 3 vertices of the 2 x 2 grid. STL has 8
  // triangles and the point cloud no facets. The last five formats can only be written.
  const std::vector<Case> cases = {
      {"x.zvx", w(type_identity<CDocIO3DIf>()), r(type_identity<CDocIO3DIf>()), 4},
      {"x.dxf", w(type_identity<CDocIODxfIf>()), r(type_identity<CDocIODxfIf>()), 4},
      {"x.stl", w(type_identity<CDocIOStlIf>()), r(type_identity<CDocIOStlIf>()), 8},
      {"x.Y3D", w(type_identity<CDocIOBin3DIf>()), r(type_identity<CDocIOBin3DIf>()), 4},
      {"x.txt", w(type_identity<CDocIOPGIf>()), r(type_identity<CDocIOPGIf>()), 0},
      {"x.wrl", w(type_identity<CDocIOVrmlIf>()), nullptr, 0},
      {"x.3dmf", w(type_identity<CDocIO3dmfIf>()), nullptr, 0},
      {"x.obj", w(type_identity<CDocIOObjIf>()), nullptr, 0},
      {"x.lwo", w(type_identity<CDocIOLwoIf>()), nullptr, 0},
      {"x.3ds", w(type_identity<CDocIO3dsIf>()), nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.write(Path(c.name)));
    EXPECT_GT(ReadAll(Path(c.name)).size(), 0u);
    if (!c.read) continue;
    const int before = Model().GetObjCount();
    ASSERT_TRUE(c.read(Path(c.name)));
    ASSERT_EQ(Model().GetObjCount(), before + 1);
    const C3DObject* back = Model().GetObjAt(before);
    EXPECT_EQ(back->m_pFacets->GetSize(), c.facets);
    EXPECT_EQ(back->m_pVertices->GetSize(), 9);
    // Only the first grid stays selected, so later exports write it and not the objects read back.
    Model().SelectAllObjs(FALSE);
    Model().GetObjAt(0)->SetSelected(TRUE);
  }
  ExpectNoTemporaries(m_dir);
  EXPECT_TRUE(m_messages.m_entries.empty());
}

TEST_F(DocIOTest, CutLinesAreWrittenThroughTheBindingWhenThereAreAny) {
  const std::string target = Path("cut.txt");
  WriteAll(target, Bytes("old"));
  tagEXPORT_REQUEST request = ExportRequest(FALSE);
  request.contourFileType = CUTLINE_POINTTEXT;
  request.separator = 1;
  // With no cut lines, nothing is written and the old file stays as it was.
  EXPECT_FALSE(ExportAs<CDocIOContourIf>(target, request));
  EXPECT_EQ(ReadAll(target), Bytes("old"));
  Model().SetContours(CContours::FromPolylines({0, 0, 1}, {{{0, 0, 2}, {1, 0, 2}, {1, 1, 2}}}));
  ASSERT_TRUE(ExportAs<CDocIOContourIf>(target, request));
  const std::vector<uint8_t> bytes = ReadAll(target);
  const std::string text(bytes.begin(), bytes.end());
  // The only check on the written text is that it contains a space.
  EXPECT_NE(text.find(" "), std::string::npos) << text;
  EXPECT_NE(text, "old");
  ExpectNoTemporaries(m_dir);
}

TEST_F(DocIOTest, IgesExportWritesTheCurvedSurfacesNamedAfterTheirFile) {
  AddGrid(20);
  const std::string target = Path("surface.igs");
  WriteAll(target, Bytes("old"));
  // No curved surfaces: nothing is written.
  EXPECT_FALSE(ExportAs<CDocIOIgesIf>(target, ExportRequest()));
  EXPECT_EQ(ReadAll(target), Bytes("old"));

  CPatchPtrArray patches;
  TVECTOR c[4] = {{2, 2, 0}, {10, 2, 0}, {10, 10, 0}, {2, 10, 0}};
  patches.Add(new tagPATCH(tagPATCH::FromPicked(c[0], c[1], c[2], c[3], 4)));
  CCurvedSurfaceKit kit(patches, m_prefs);
  // One patch over the grid's middle is turned into curved surfaces, which the IGES writer then
  // has to write.
  ASSERT_TRUE(Model().CreateCurvedSurfaces(kit, 90.0f, 0.3f, 0));
  ASSERT_TRUE(ExportAs<CDocIOIgesIf>(target, ExportRequest()));
  const std::vector<uint8_t> bytes = ReadAll(target);
  std::string text(bytes.begin(), bytes.end());
  // The global section is cut into 72 columns: join them before looking.
  std::string global;
  // Records are 80 columns plus a two-byte line end, and column 73 names the section. The global
  // section's first 72 columns are joined because the file name can span records.
  for (size_t at = 0; at + 80 <= text.size(); at += 82)
    if (text[at + 72] == 'G') global += text.substr(at, 72);
  EXPECT_NE(global.find(target.substr(target.size() - 20)), std::string::npos) << global;
  EXPECT_NE(global.find("Zelvane Ver." + CDocIOIgesIf::VersionText()), std::string::npos) << global;
  ExpectNoTemporaries(m_dir);
  patches.DeleteAll();
}

}  // namespace

// --- XVL files through the XVL interface library ------------------------------------------

TEST_F(DocIOTest, XvlFilesOpenWhileTheLibraryIsBound) {
  // The library is loaded but not yet bound, so XVL opens first behave as if it were absent.
  CPelorixIf pelorix(ZV_PELORIX_PATH);
  AddGrid(3);
  C3DObject* left = AddGrid(1, 5, "left out");
  left->SetSelected(FALSE);
  ASSERT_TRUE(CDocIOXvl3If(&m_doc, pelorix).ExportXvl(Path("part.xv3"), ExportRequest(TRUE)));
  WriteAll(Path("broken.xv3"), Bytes("<scene/>"));
  // The preferences and the dialog's answer differ in every field, so the test can tell where each
  // value came from.
  m_prefs.xvlImport = {2, 3, 0.5};
  m_dialogs.xvl = {1, 1, 0.0};

  // Without the library an XVL file is a file of no known type.
  ASSERT_EQ(GetPelorixIf(), nullptr);
  EXPECT_FALSE(m_doc.OnOpenDocument(Path("part.xv3")));
  EXPECT_TRUE(m_dialogs.calls.empty());
  ASSERT_EQ(m_messages.m_entries.size(), 1u);
  EXPECT_EQ(m_messages.m_entries[0].text, "Unknown file type: " + Path("part.xv3"));
  m_messages.m_entries.clear();

  SetPelorixIf(&pelorix);
  // Cancelling the options leaves an empty document and reads nothing.
  m_dialogs.answer = IDCANCEL;
  // A cancelled dialog reads nothing and leaves the preferences as they were.
  EXPECT_FALSE(m_doc.OnOpenDocument(Path("part.xv3")));
  EXPECT_EQ(Model().GetObjCount(), 0);
  EXPECT_EQ(m_prefs.xvlImport.divide, 2);

  // The options start from the preferences and go back into them.
  m_dialogs.answer = IDOK;
  m_doc.SetPathName(Path("part.xv3"));
  EXPECT_TRUE(m_doc.OnOpenDocument(Path("part.xv3")));
  // The dialog was seeded from the preferences, and its answer was then stored back into them.
  EXPECT_EQ(m_dialogs.seenXvl.divide, 2);
  EXPECT_EQ(m_dialogs.seenXvl.tessellate, 3);
  EXPECT_EQ(m_dialogs.seenXvl.tolerance, 0.5);
  EXPECT_EQ(m_prefs.xvlImport.divide, 1);
  EXPECT_EQ(m_prefs.xvlImport.tessellate, 1);
  EXPECT_EQ(m_prefs.xvlImport.tolerance, 0.0);
  // Only the selected 3 x 3 grid was exported, so the open gives one object named after the file.
  // An open records no undo.
  ASSERT_EQ(Model().GetObjCount(), 1);
  EXPECT_EQ(Model().GetObjAt(0)->m_name.name, "part");
  EXPECT_EQ(Model().GetObjAt(0)->m_pFacets->GetSize(), 9);
  EXPECT_EQ(m_doc.GetUndoMgr().GetCount(), 0);
  EXPECT_EQ(m_doc.GetPathName(), Path("part.zvx"));
  EXPECT_TRUE(m_messages.m_entries.empty());

  // A file the library cannot read: said so, naming it, and the document
  // is emptied.
  EXPECT_FALSE(m_doc.OnOpenDocument(Path("broken.xv3")));
  EXPECT_EQ(Model().GetObjCount(), 0);
  ASSERT_EQ(m_messages.m_entries.size(), 1u);
  EXPECT_NE(m_messages.m_entries[0].text.find(Path("broken.xv3")), std::string::npos);
  SetPelorixIf(nullptr);
  // No file with the "zel" prefix remains in any subfolder of the private temporary folder after
  // the XVL reads.
  for (const std::string& n : FilesIn(m_dir + "/tmp")) {
    for (const std::string& f : FilesIn(m_dir + "/tmp/" + n)) EXPECT_NE(f.compare(0, 3, "zel"), 0) << f;
  }
}

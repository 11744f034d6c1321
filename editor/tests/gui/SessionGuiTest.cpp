// A working session with the editor under the X server, driven through its
// commands as the menus send them and its dialogs as a person answers
// them: an STL of the test data imported, everything selected, reduced to
// half, smoothed, cut with the cut face filled, exported as OBJ and STL
// (read back by assimp and admesh), three steps undone, saved in the
// native format and opened again.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/uiaction.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <filesystem>
#include <thread>
#include <tuple>
#include <vector>

#include "document/ZelvaneDoc.h"
#include "document/tests/RecordingObserver.h"
#include "editor/res/ResourceIds.h"
#include "editor/wx/App.h"
#include "editor/wx/DocAdapter.h"
#include "editor/wx/EditDialogs.h"
#include "editor/wx/MainFrame.h"
#include "editor/wx/ObjListDlg.h"
#include "editor/wx/OutputDialogs.h"
#include "editor/wx/ViewCommands.h"
#include "editor/wx/WxSupport.h"
#include "editor/wx/ZelvaneView.h"
#include "fileio/tests/ToolFixtures.h"
#include "glview/DrawThread.h"
#include "glview/ViewBlock.h"
#include "glview/ViewVertex.h"
#include "editor/wx/PageSetDlg.h"
#include "editor/wx/PrintPreview.h"
#include "editor/wx/ValueDialogs.h"
#include "mesh/3DObject.h"
#include "mesh/Patch.h"
#include "platform/Messages.h"
#include "platform/TempFiles.h"

#include "GuiTestSupport.h"

wxIMPLEMENT_APP_NO_MAIN(CZelvaneApp);

using namespace guitest;
namespace fs = std::filesystem;

namespace {

C3DObjManager* Model() { return Doc()->GetModel(); }

// Whether the menu would offer the command now.
bool Enabled(UINT id) {
  wxUpdateUIEvent e(WxId(id));
  e.SetEventObject(App().GetMainFrame());
  App().GetMainFrame()->GetEventHandler()->ProcessEvent(e);
  return e.GetSetEnabled() ? e.GetEnabled() : true;
}

// Ends any modal dialog that comes up while `command` runs; how many did.
int DialogsDuring(const std::function<void()>& command) {
  int shown = 0;
  wxTheApp->CallAfter([&shown] {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<wxDialog*>(w); d != nullptr && d->IsModal()) {
        ++shown;
        d->EndModal(wxID_CANCEL);
      }
  });
  command();
  Pump(0.1);
  return shown;
}

int FacetCount() { return Model()->GetFacetCount(FALSE); }

// An empty document with a box from `lo` to `hi` per call, shown.
void NewDocument() {
  Doc()->SetModifiedFlag(FALSE);
  SendCommand(ID_FILE_NEW);
}
C3DObject* AddBox(const std::string& name, TVECTOR lo, TVECTOR hi) {
  C3DObject* obj = C3DObject::Create(App().GetPreference());
  obj->m_name.name = name;
  CVertex* c[8];
  for (int i = 0; i < 8; ++i)
    c[i] = obj->m_pVertices->AddNewVertex(TVECTOR(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) obj->m_pFacets->AddFacet(c[f[0]], c[f[1]], c[f[2]], c[f[3]]);
  Model()->AddObj(obj);
  return obj;
}
void ShowModel() {
  Doc()->UpdateAllViews(nullptr, HINT_INIT_VIEW);
  Pump(0.2);
}
// The object's box in world coordinates (its corners placed by its matrix).
TVECTOR WorldSize(const C3DObject* obj) {
  TVECTOR lo, hi, wlo(1e30f, 1e30f, 1e30f), whi(-1e30f, -1e30f, -1e30f);
  obj->GetBoundingBox(lo, hi);
  for (int i = 0; i < 8; ++i) {
    const TVECTOR p = obj->m_matrix.Transform(TVECTOR(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
    wlo = TVECTOR(std::min(wlo.x, p.x), std::min(wlo.y, p.y), std::min(wlo.z, p.z));
    whi = TVECTOR(std::max(whi.x, p.x), std::max(whi.y, p.y), std::max(whi.z, p.z));
  }
  return whi - wlo;
}
void ExpectSize(const C3DObject* obj, float x, float y, float z) {
  const TVECTOR size = WorldSize(obj);
  EXPECT_NEAR(size.x, x, 1e-3);
  EXPECT_NEAR(size.y, y, 1e-3);
  EXPECT_NEAR(size.z, z, 1e-3);
}

// Triangles once every quad is split in two, as STL writes them.
int TriangleCount() {
  int n = 0;
  for (const C3DObject* obj : Model()->GetObjList())
    for (const CFacet* f : *obj->m_pFacets) n += f->GetCount() == 4 ? 2 : 1;
  return n;
}

// The session runs with either engine: the software engine draws on a
// thread of its own while the commands change the model.
class EditorSession : public ::testing::TestWithParam<int> {
 public:
  static void SetUpTestSuite() {
    MakeHome();
    StartEditor("");
    FailOnToolkitDebugMessages(new wxLogStderr);
    ASSERT_TRUE(PumpUntil([] { return Doc() != nullptr && View() != nullptr; }));
    Pump(0.5);
  }
  static void TearDownTestSuite() { StopEditor(); }

 protected:
  // Every test answers the file dialogs and hears the messages.
  void SetUp() override {
    m_oldFiles = SetFileDialogs(&files);
    m_oldSink = SetMessageSink(&messages);
    SwitchEngine(GetParam());
    NewDocument();
    View()->SetFillCutPlane(FALSE);
    ASSERT_EQ(View()->GetDevice()->GetDrawEngineType(), GetParam());
  }
  void TearDown() override {
    SetMessageSink(m_oldSink);
    SetFileDialogs(m_oldFiles);
  }
  // A new folder of the home for the test's files.
  static std::string OutFolder(const std::string& name) {
    const std::string out = g_home + "/" + name + "-" + EngineName(GetParam());
    fs::create_directories(out);
    return out;
  }

  // The test model imported and fitted in the view, its frame drawn;
  // NULL when any of it failed.
  C3DObject* ImportFittedModel() {
    files.paths.push_back(std::string(std::getenv("ZV_TESTDATA")) + "/stl/Wuson.stl");
    SendCommand(ID_IMPORT_STL);
    if (Model()->GetObjCount() != 1) return nullptr;
    SendCommand(ID_VIEW_FIT);
    if (!WaitForNewFrame()) return nullptr;
    return Model()->GetObjList().front();
  }

  CQueuedFileDialogs files;
  CRecordingMessageSink messages;

 private:
  IFileDialogs* m_oldFiles = nullptr;
  IMessageSink* m_oldSink = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Engines, EditorSession, ::testing::Values(GLVE_SOFTWARE, GLVE_OPENGL),
                         [](const ::testing::TestParamInfo<int>& info) { return EngineName(info.param); });

}  // namespace

TEST_P(EditorSession, ImportReduceSmoothCutExportUndoSaveAndReopen) {
  const std::string out = OutFolder("out");

  // A file that gives nothing adds no object, is told, and leaves the
  // document unmodified.
  EXPECT_TRUE(Enabled(ID_IMPORT_STL));
  {
    std::ofstream bad(out + "/badcorner.stl", std::ios::binary);
    bad << "solid a\nfacet normal 0 0 1\nouter loop\nvertex 1,5 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
           "endfacet\nendsolid a\n";
  }
  files.paths.push_back(out + "/badcorner.stl");
  messages.m_entries.clear();
  SendCommand(ID_IMPORT_STL);
  EXPECT_EQ(Model()->GetObjCount(), 0);
  ASSERT_EQ(messages.m_entries.size(), 1u);
  EXPECT_EQ(messages.m_entries[0].text, FormatStringId(IDS_NOTHING_READ_UP_TO_LINE, {out + "/badcorner.stl", "4"}));
  EXPECT_FALSE(Doc()->IsModified());
  files.filters.clear();
  messages.m_entries.clear();

  // Import.
  EXPECT_FALSE(Enabled(ID_EDIT_REDUCE_POLYGONS));
  files.paths.push_back(std::string(std::getenv("ZV_TESTDATA")) + "/stl/Wuson.stl");
  SendCommand(ID_IMPORT_STL);
  ASSERT_EQ(Model()->GetObjCount(), 1);
  EXPECT_EQ(files.filters.at(0), "STL Files (*.stl)|*.stl|All Files (*.*)|*.*||");
  EXPECT_TRUE(Doc()->IsModified());
  const int imported = FacetCount();
  ASSERT_GT(imported, 1000);
  ASSERT_TRUE(WaitForNewFrame());

  // Select all, reduce to half.
  SendCommand(ID_SELECT_ALL);
  EXPECT_TRUE(Model()->IsAnyObjSelected());
  EXPECT_TRUE(Enabled(ID_EDIT_REDUCE_POLYGONS));
  WhenShown<CReducePolygonDlg>([](CReducePolygonDlg& d) {
    d.GetSlider()->SetValue(5);
    Notify(d.GetSlider(), wxEVT_SLIDER, 5);
    Press(&d, wxID_OK);
  });
  SendCommand(ID_EDIT_REDUCE_POLYGONS);
  const int reduced = FacetCount();
  EXPECT_NEAR(reduced, imported / 2, 1);
  ASSERT_EQ(messages.m_entries.size(), 1u);
  EXPECT_EQ(messages.m_entries[0].text, "Number of polygons reduced from " + std::to_string(imported) + " to " +
                                            std::to_string(reduced) + ".(Reduction Rate=" +
                                            std::to_string(int64_t{reduced} * 100 / imported) + "%)");
  EXPECT_EQ(messages.m_entries[0].type, MB_OK | MB_ICONINFORMATION);

  // Smooth.
  SendCommand(ID_EDIT_SMOOTHING);
  const int smoothed = FacetCount();
  EXPECT_GT(smoothed, reduced);

  // Cut with the cut face filled: the panel's own buttons.
  SendCommand(ID_EDIT_CUT_SURFACE);
  CSetCutPlaneDlg* panel = View()->GetCommands()->GetCutPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(View()->GetCutPlane(), nullptr);
  EXPECT_EQ(View()->GetMode(), 18);
  Pump(0.3);
  const wxImage planeShot = Screenshot(View());
  planeShot.SaveFile(Wx(ShotPath("session-cut-plane-" + EngineName(GetParam()) + ".png")), wxBITMAP_TYPE_PNG);
  // The plane is drawn in yellow across the model in the Top screen.
  EXPECT_GT(CountPixels(planeShot, ScreenRect(0), [](int r, int g, int b) { return r > 200 && g > 200 && b < 80; }),
            100);
  panel->GetFillBox()->SetValue(true);
  Notify(panel->GetFillBox(), wxEVT_CHECKBOX, 1);
  Press(panel, WxId(ID_CUT_RUN));
  ASSERT_TRUE(PumpUntil([] { return View()->GetCommands()->GetCutPanel() == nullptr; }, 60));
  EXPECT_TRUE(View()->GetFillCutPlane());
  EXPECT_EQ(View()->GetCutPlane(), nullptr);
  EXPECT_EQ(messages.m_entries.size(), 1u) << messages.m_entries.back().text;
  EXPECT_EQ(Model()->GetObjCount(), 2) << "the cut gives two pieces";
  const int cut = FacetCount();
  EXPECT_GT(cut, smoothed);  // the filled cut faces
  SendCommand(ID_VIEW_FIT);
  ASSERT_TRUE(WaitForNewFrame());
  const wxImage shot = Screenshot(View());
  shot.SaveFile(Wx(ShotPath("session-after-cut-" + EngineName(GetParam()) + ".png")), wxBITMAP_TYPE_PNG);
  // Both pieces drawn, and the plane gone from the picture.
  for (int i = 0; i < 4; ++i) EXPECT_GT(DarkPixels(shot, ScreenRect(i)), 200) << "viewport " << i;
  EXPECT_EQ(CountPixels(shot, ScreenRect(0), [](int r, int g, int b) { return r > 200 && g > 200 && b < 80; }), 0);
  // The fit fills the Perspective screen too: the camera laid out for the
  // empty scene before the import stood too far off for any angle to fit.
  for (int i = 0; i < 4; ++i) {
    IGLViewScreen* screen = View()->GetScreenCtrl()->GetScreen(i);
    if (screen->GetProjectionKind() == 0) continue;
    const wxRect r = ScreenRect(i);  // less the title and the triad
    int top = r.GetBottom(), bottom = r.GetTop();
    for (int y = r.GetTop(); y <= r.GetBottom(); ++y)
      for (int x = r.GetLeft(); x <= r.GetRight(); ++x)
        if (shot.GetRed(x, y) < 60 && shot.GetGreen(x, y) < 60 && shot.GetBlue(x, y) < 60) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    EXPECT_GT(bottom - top, r.GetHeight() * 8 / 10) << "the model fills the Perspective screen's height";
  }

  // Export as OBJ and as binary STL; the outside readers take both.
  SendCommand(ID_SELECT_ALL);
  files.paths.push_back(out + "/session.obj");
  SendCommand(ID_EXPORT_OBJ);
  EXPECT_EQ(files.titles.back(), "Export to OBJ");
  ASSERT_TRUE(fs::exists(out + "/session.obj"));
  WhenShown<CStlOptionDlg>([](CStlOptionDlg& d) {
    d.GetRadios().Button(1)->SetValue(true);
    Notify(d.GetRadios().Button(1), wxEVT_RADIOBUTTON, 1);
    Press(&d, wxID_OK);
  });
  files.paths.push_back(out + "/session.stl");
  SendCommand(ID_EXPORT_STL);
  ASSERT_TRUE(fs::exists(out + "/session.stl"));
  EXPECT_EQ(App().GetPreference().stlType, 1);

  auto [assimpObj, objStatus] = RunCommand("assimp info " + Quote(out + "/session.obj"));
  EXPECT_EQ(objStatus, 0) << assimpObj;
  EXPECT_EQ(NumberAfter(assimpObj, "Faces:"), TriangleCount()) << assimpObj;  // assimp splits the quads
  auto [admesh, admeshStatus] = RunCommand("admesh -c " + Quote(out + "/session.stl"));
  EXPECT_EQ(admeshStatus, 0) << admesh;
  EXPECT_NE(admesh.find("Binary STL file"), std::string::npos) << admesh;
  EXPECT_EQ(NumberAfter(admesh, "Number of facets                 :"), TriangleCount()) << admesh;
  auto [assimpStl, stlStatus] = RunCommand("assimp info " + Quote(out + "/session.stl"));
  EXPECT_EQ(stlStatus, 0) << assimpStl;
  EXPECT_EQ(NumberAfter(assimpStl, "Faces:"), TriangleCount()) << assimpStl;

  // Three steps back: the cut, the smoothing and the reduction.
  for (int i = 0; i < 3; ++i) SendCommand(ID_EDIT_UNDO);
  EXPECT_EQ(Model()->GetObjCount(), 1);
  EXPECT_EQ(FacetCount(), imported);
  EXPECT_TRUE(Enabled(ID_EDIT_REDO));

  // Saved in the native format and opened again.
  const std::string saved = out + "/session.zvx";
  ASSERT_TRUE(App().GetWxDoc()->OnSaveDocument(Wx(saved)));
  ASSERT_TRUE(App().OpenDocumentFile(saved));
  SendCommand(ID_VIEW_FIT);
  ASSERT_TRUE(WaitForNewFrame());
  EXPECT_EQ(Model()->GetObjCount(), 1);
  EXPECT_EQ(FacetCount(), imported);
  EXPECT_FALSE(Enabled(ID_EDIT_UNDO));

}

// Told that an edit replaces an object, the view lets go of that object's
// display at once (its buffer, whose display vertices the object's
// vertices no longer point at), keeps its picture meanwhile, and makes the
// display again with HINT_OBJ_ADDED.
TEST_P(EditorSession, TheViewLetsGoOfTheDisplayOfObjectsBeingReplaced) {
  C3DObject* obj = ImportFittedModel();
  ASSERT_NE(obj, nullptr);
  IGLViewVertexBufferCtrl* buffers = View()->GetDevice()->GetVertexBufferCtrl();
  ASSERT_EQ(buffers->GetCount(), 1);
  ASSERT_NE(obj->GetRenderBuffer(), nullptr);
  const tagGLVIEW_BLOCK_BYTES& blocks = GLViewBlockBytes();
  const int64_t held = blocks.mapped + blocks.heap;
  const int64_t vertices = obj->m_pVertices->GetSize();
  const wxImage before = Screenshot(View());

  EXPECT_TRUE(Doc()->ReleaseViewDisplay({obj}));
  EXPECT_EQ(buffers->GetCount(), 0);
  EXPECT_EQ(obj->GetRenderBuffer(), nullptr);
  for (const CVertex* v : *obj->m_pVertices) ASSERT_EQ(v->renderVertex, nullptr);
  // At least a display vertex (with its position) per vertex is gone.
  EXPECT_LE(blocks.mapped + blocks.heap, held - vertices * static_cast<int64_t>(sizeof(CGLViewVertex) + sizeof(TVECTOR)));
  EXPECT_FALSE(Doc()->ReleaseViewDisplay({obj}));  // nothing left to let go
  // The picture stays as it was.
  Pump(0.3);
  const wxImage meanwhile = Screenshot(View());
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(DarkPixels(meanwhile, ScreenRect(i)), DarkPixels(before, ScreenRect(i)), 50) << i;

  Doc()->UpdateAllViews(nullptr, HINT_OBJ_ADDED);
  EXPECT_EQ(buffers->GetCount(), 1);
  ASSERT_NE(obj->GetRenderBuffer(), nullptr);
  for (const CVertex* v : *obj->m_pVertices) ASSERT_NE(v->renderVertex, nullptr);
  SendCommand(ID_VIEW_FIT);
  ASSERT_TRUE(WaitForNewFrame());
  const wxImage after = Screenshot(View());
  after.SaveFile(Wx(ShotPath("session-display-again-" + EngineName(GetParam()) + ".png")), wxBITMAP_TYPE_PNG);
  for (int i = 0; i < 4; ++i) EXPECT_GT(DarkPixels(after, ScreenRect(i)), 200) << "viewport " << i;
}

// Closing the document takes with it what the driver kept for drawing
// the model: the view draws on in a GL context made anew (the software
// engine keeps its window's context), and the next model shows in it as
// the first did.
TEST_P(EditorSession, AClosedDocumentLeavesTheViewDrawingInAFreshContext) {
  ASSERT_NE(ImportFittedModel(), nullptr);
  const wxImage first = Screenshot(View());
  const wxGLContext* context = View()->GetContext();
  ASSERT_NE(context, nullptr);

  NewDocument();
  Pump(0.5);
  EXPECT_EQ(View()->GetDevice()->GetDrawEngineType(), GetParam());
  if (GetParam() == GLVE_OPENGL) {
    EXPECT_NE(View()->GetContext(), context);
  } else {
    EXPECT_EQ(View()->GetContext(), context);
  }
  const wxImage empty = Screenshot(View());

  ASSERT_NE(ImportFittedModel(), nullptr);
  const wxImage again = Screenshot(View());
  again.SaveFile(Wx(ShotPath("session-fresh-context-" + EngineName(GetParam()) + ".png")), wxBITMAP_TYPE_PNG);
  for (int i = 0; i < 4; ++i) {
    const int before = DarkPixels(first, ScreenRect(i));
    EXPECT_GT(before, 400) << "viewport " << i;
    EXPECT_LT(DarkPixels(empty, ScreenRect(i)), before / 4) << "viewport " << i;
    EXPECT_NEAR(DarkPixels(again, ScreenRect(i)), before, before / 20 + 20) << "viewport " << i;
  }
  EXPECT_TRUE(messages.m_entries.empty());
}

// A window over the view that goes again leaves the view as it was: the
// window gets back its kept picture, the marks of the selection with it,
// and no frame is drawn for it.
TEST_P(EditorSession, AWindowOverTheViewThatGoesLeavesThePictureAsItWas) {
  ASSERT_NE(ImportFittedModel(), nullptr);
  SendCommand(ID_SELECT_ALL);
  ASSERT_TRUE(WaitForNewFrame());
  const wxImage before = Screenshot(View());
  const int frames = View()->GetPresentedFrames();

  const wxRect view = View()->GetScreenRect();
  auto* cover = new wxFrame(nullptr, wxID_ANY, "cover", view.GetPosition() + wxPoint(40, 40), view.GetSize() / 2);
  cover->SetBackgroundColour(wxColour(255, 0, 0));
  cover->Show();
  const auto red = [](int r, int g, int b) { return r > 200 && g < 40 && b < 40; };
  const wxRect local(wxPoint(0, 0), view.GetSize());
  const int redBefore = CountPixels(before, local, red);  // the axes' x
  EXPECT_TRUE(PumpUntil([&] { return CountPixels(Screenshot(View()), local, red) > redBefore + 1000; }, 10));
  cover->Destroy();
  ASSERT_TRUE(PumpUntil([&] { return CountPixels(Screenshot(View()), local, red) <= redBefore; }, 10));
  Pump(0.3);

  const wxImage after = Screenshot(View());
  EXPECT_EQ(View()->GetPresentedFrames(), frames);
  ASSERT_EQ(after.GetSize(), before.GetSize());
  int differing = 0;
  for (int y = 0; y < after.GetHeight(); ++y)
    for (int x = 0; x < after.GetWidth(); ++x)
      differing += after.GetRed(x, y) != before.GetRed(x, y) || after.GetGreen(x, y) != before.GetGreen(x, y) ||
                   after.GetBlue(x, y) != before.GetBlue(x, y);
  EXPECT_EQ(differing, 0);
}

// Resident memory as the system counts it, in bytes.
int64_t ResidentBytes() {
  long size = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

// What a long edit freed stands here for 64 MiB of heap freed between
// blocks still in use, so that malloc cannot give it back from the top.
// After the edit, the user moves the mouse over the view for longer than
// the idle delay, then leaves the editor alone.
TEST_P(EditorSession, TheFreeHeapGoesBackOnceTheEditorIsLeftAloneAfterAnEdit) {
  C3DObject* obj = ImportFittedModel();
  ASSERT_NE(obj, nullptr);
  // The import's own hand-back first.
  ASSERT_TRUE(PumpUntil([] { return !App().GetHeapReturns().pending; }, 60));

  // Three pieces in four go, the fourth stays between them.
  constexpr size_t kPiece = 64 << 10;
  constexpr int kPieces = 1368;
  std::vector<void*> freed, kept;
  for (int i = 0; i < kPieces; ++i) {
    void* p = std::malloc(kPiece);
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, kPiece);
    (i % 4 == 3 ? kept : freed).push_back(p);
  }
  for (void* p : freed) std::free(p);

  const int checks = App().GetHeapReturns().checks;
  const int returns = App().GetHeapReturns().returns;
  const int facets = obj->m_pFacets->GetSize();
  SendCommand(ID_EDIT_SMOOTHING);
  ASSERT_GT(obj->m_pFacets->GetSize(), 2 * facets);
  ASSERT_TRUE(WaitForNewFrame());
  const int64_t edited = ResidentBytes();
  EXPECT_TRUE(App().GetHeapReturns().pending);

  // The pointer moves over the view, through the X server, for longer
  // than the delay: nothing goes back while it does.
  using Clock = std::chrono::steady_clock;
  const wxRect view = View()->GetScreenRect();
  const Clock::time_point inputEnds = Clock::now() + std::chrono::milliseconds(3500);
  Clock::time_point lastInput = Clock::now();
  Clock::duration longestGap{};
  for (int i = 0; Clock::now() < inputEnds; ++i) {
    const wxPoint p = view.GetPosition() + view.GetSize() / 2 + wxPoint(i % 2 == 0 ? 20 : -20, 10);
    Sim().MouseMove(p);
    PumpUntil([&] { return wxGetMousePosition() == p; }, 2);
    Pump(0.05);
    longestGap = std::max(longestGap, Clock::now() - lastInput);
    lastInput = Clock::now();
    Pump(0.2);
  }
  // (A machine too loaded to move the pointer within the delay lets the
  // hand-back come between the moves, as it should.)
  if (longestGap < std::chrono::milliseconds(1800)) {
    EXPECT_EQ(App().GetHeapReturns().checks, checks) << "handed back while the pointer moved";
    EXPECT_GT(ResidentBytes(), edited - int64_t{16 << 20});
  }

  // Left alone, the editor hands the free heap back, once the delay has
  // passed since the last input.
  Clock::time_point handedBack{};
  ASSERT_TRUE(PumpUntil(
      [&] {
        if (App().GetHeapReturns().checks == checks) return false;
        if (handedBack == Clock::time_point{}) handedBack = Clock::now();
        return !App().GetHeapReturns().pending;
      },
      60));
  EXPECT_GE(handedBack - lastInput, std::chrono::milliseconds(1900));
  EXPECT_EQ(App().GetHeapReturns().returns, returns + 1);
  const int64_t idle = ResidentBytes();
  EXPECT_LT(idle, edited - int64_t{40 << 20}) << "after the edit " << edited << ", left alone " << idle;
  // Once: no more hand-backs without a change.
  Pump(2.5);
  EXPECT_EQ(App().GetHeapReturns().checks, checks + 1);
  for (void* p : kept) std::free(p);
}

TEST_P(EditorSession, EditViewAndSelectCommandsOnASmallModel) {
  NewDocument();
  C3DObject* a = AddBox("a", TVECTOR(0, 0, 0), TVECTOR(10, 20, 30));
  C3DObject* b = AddBox("b", TVECTOR(50, 0, 0), TVECTOR(60, 10, 10));
  ShowModel();
  CRecordingObserver hints;
  Doc()->AddView(&hints);
  CUndoMgr& undo = Doc()->GetUndoMgr();

  // Select All rebuilds every buffer; Invert Selection only tells the
  // object list.
  auto sent = [&hints](uint32_t code) {
    for (uint32_t h : hints.HintCodes())
      if (HintCode(h) == code) return true;
    return false;
  };
  SendCommand(ID_SELECT_ALL);
  EXPECT_TRUE(sent(HINT_MODEL_CHANGED));
  hints.Clear();
  SendCommand(ID_SELECT_INVERT);
  EXPECT_TRUE(sent(HINT_OBJLIST));
  EXPECT_FALSE(sent(HINT_MODEL_CHANGED));
  EXPECT_FALSE(Model()->IsAnyObjSelected());

  // Next on the last object wraps to the first, Previous back to the last.
  Model()->SetCurrentObj(b);
  SendCommand(ID_SELECT_NEXT);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_FALSE(b->IsSelected());
  EXPECT_EQ(Model()->GetCurrentObj(), a);
  SendCommand(ID_SELECT_PREV);
  EXPECT_EQ(Model()->GetCurrentObj(), b);
  SendCommand(ID_SELECT_PREV);
  ASSERT_EQ(Model()->GetCurrentObj(), a);
  ASSERT_TRUE(a->IsSelected() && !b->IsSelected());

  // Rotate by 90, 0, 90: about X first, then about Z, as one undo step.
  const int cells = undo.GetCount();
  WhenShown<CRotateObjDlg>([](CRotateObjDlg& d) {
    d.GetField(0)->ChangeValue("90");
    d.GetField(2)->ChangeValue("45*2");
    Press(&d, wxID_OK);
  });
  SendCommand(ID_EDIT_ROTATE_OBJECT);
  EXPECT_EQ(undo.GetCount(), cells + 1);
  ExpectSize(a, 30, 10, 20);
  SendCommand(ID_EDIT_UNDO);
  ExpectSize(a, 10, 20, 30);

  // A scale of 0 in one field flattens that axis.
  WhenShown<CScaleObjDlg>([](CScaleObjDlg& d) {
    if (d.GetKeepRatioBox()->GetValue()) {
      d.GetKeepRatioBox()->SetValue(false);
      Notify(d.GetKeepRatioBox(), wxEVT_CHECKBOX, 0);
    }
    d.GetField(0)->ChangeValue("0");
    Press(&d, wxID_OK);
  });
  SendCommand(ID_EDIT_SCALE_OBJECT);
  ExpectSize(a, 0, 20, 30);
  SendCommand(ID_EDIT_UNDO);

  // Levelled Y in inches: 1 moves the area to 25.4 mm.
  App().GetPreference().unit = 0;
  SendCommand(ID_SELECT_ENTIRE_AREA);
  EXPECT_TRUE(Enabled(ID_EDIT_LEVEL_Y));
  std::string unit;
  WhenShown<CInputValDlg>([&unit](CInputValDlg& d) {
    unit = d.unit;
    d.GetField()->ChangeValue("1");
    Press(&d, wxID_OK);
  });
  SendCommand(ID_EDIT_LEVEL_Y);
  App().GetPreference().unit = 1;
  EXPECT_EQ(unit, "inch");
  for (const CVertex* v : *a->m_pVertices) EXPECT_NEAR(a->m_matrix.Transform(v->GetPosition()).y, 25.4f, 1e-4);
  SendCommand(ID_EDIT_UNDO);
  // Undoing a mesh change puts back the objects as they were saved.
  a = Model()->GetObjAt(0);
  b = Model()->GetObjAt(1);
  Model()->SelectEntireArea(FALSE);

  // Erase with a selected area erases only the area; without one it
  // deletes the selected objects.
  (*a->m_pVertices)[0]->SetSelected(TRUE);
  SendCommand(ID_EDIT_CLEAR);
  ASSERT_EQ(Model()->GetObjCount(), 2);
  EXPECT_EQ(Model()->GetObjAt(0)->m_pVertices->GetSize(), 7);
  SendCommand(ID_EDIT_CLEAR);
  ASSERT_EQ(Model()->GetObjCount(), 1);
  EXPECT_EQ(Model()->GetObjAt(0), b);

  // "Shared" shows all four screens and stores -1.
  SendCommand(ID_VIEW_TOP);
  EXPECT_EQ(App().GetPreference().screenMode, 1);
  SendCommand(ID_VIEW_SHARED);
  EXPECT_EQ(App().GetPreference().screenMode, -1);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(View()->GetScreenCtrl()->GetScreen(i)->IsVisible());

  // The hidden information box.
  messages.m_entries.clear();
  b->SetSelected(TRUE);
  SendCommand(ID_VIEW_OBJECT_INFO);
  ASSERT_EQ(messages.m_entries.size(), 1u);
  EXPECT_EQ(messages.m_entries[0].text, "Total:\nVertices = 8, Facets = 6\n\nSelected:\nVertices = 8, Facets = 6");

  Doc()->RemoveView(&hints);
}

// A frame being drawn reads the selection: every select command stops it
// before it changes anything. A stand-in frame runs until it is stopped
// and notes the selection it sees then.
TEST_P(EditorSession, SelectCommandsStopTheFrameBeforeTheSelectionChanges) {
  NewDocument();
  C3DObject* a = AddBox("a", TVECTOR(0, 0, 0), TVECTOR(10, 20, 30));
  C3DObject* b = AddBox("b", TVECTOR(50, 0, 0), TVECTOR(60, 10, 10));
  ShowModel();
  Model()->SelectAllObjs(FALSE);
  a->SetSelected(TRUE);
  Model()->SetCurrentObj(a);
  auto selection = [&] { return std::vector<bool>{a->IsSelected() != FALSE, b->IsSelected() != FALSE}; };
  CDrawThreadCtrl& thread = GLViewDrawThread();
  for (UINT id : {ID_SELECT_NEXT, ID_SELECT_PREV, ID_SELECT_INVERT, ID_SELECT_ALL}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(PumpUntil([&] { return !thread.IsRunning(); }, 20));
    tagDRAWTHREAD_PARAMS params = thread.GetParams();
    params.useThread = TRUE;
    params.printing = params.draft = FALSE;
    thread.SetParams(params);
    std::atomic<bool> started{false};
    std::vector<bool> seen;
    thread.Start(
        [&](CDrawThreadCtrl* ctrl) {
          started = true;
          while (!ctrl->IsAborted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          seen = selection();
          return FALSE;
        },
        [](BOOL, const tagDRAWTHREAD_PARAMS&) {});
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::vector<bool> before = selection();
    SendCommand(id);
    thread.Stop();
    EXPECT_EQ(seen, before);
    EXPECT_NE(selection(), before);
  }
  EXPECT_EQ(selection(), (std::vector<bool>{true, true}));
}

// What a frame reads of the display buffers: each buffer, whether it is
// selected and shown, and its vertex count.
using BufferState = std::vector<std::tuple<const IGLViewVertexBuffer*, bool, bool, int>>;
BufferState Buffers() {
  BufferState state;
  IGLViewVertexBufferCtrl* ctrl = View()->GetVertexBufferCtrl();
  for (IGLViewVertexBuffer** b = ctrl->Begin(); b != ctrl->End(); ++b) {
    const IGLViewVertexArray* vertices = (*b)->GetVertexArray();
    state.emplace_back(*b, (*b)->IsSelected() != FALSE, (*b)->IsVisible() != FALSE,
                       vertices != nullptr ? vertices->GetCount() : 0);
  }
  return state;
}

// A stand-in frame on the drawing thread: it runs until it is stopped and
// notes the buffers as it sees them then.
struct CStandInFrame {
  std::atomic<bool> started{false};
  std::atomic<bool> stopped{false};
  BufferState seen;
  CStandInFrame() {
    CDrawThreadCtrl& thread = GLViewDrawThread();
    tagDRAWTHREAD_PARAMS params = thread.GetParams();
    params.useThread = TRUE;
    params.printing = params.draft = FALSE;
    thread.SetParams(params);
    thread.Start(
        [this](CDrawThreadCtrl* ctrl) {
          started = true;
          while (!ctrl->IsAborted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          seen = Buffers();
          stopped = true;
          return FALSE;
        },
        [](BOOL, const tagDRAWTHREAD_PARAMS&) {});
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

// No frame drawn, none to draw.
void SettleFrames() {
  Pump(0.1);
  PumpUntil([] { return !GLViewDrawThread().IsRunning() && !View()->IsDirty(); }, 20);
}

// The pointer onto a window's point, through the X server.
void PointAt(wxWindow* window, const wxPoint& local) {
  const wxPoint p = window->ClientToScreen(local);
  Sim().MouseMove(p - wxPoint(2, 2));
  Pump(0.05);
  Sim().MouseMove(p);
  PumpUntil([&] { return wxGetMousePosition() == p; }, 2);
  Pump(0.1);
}

// A click where the pointer is while a stand-in frame runs, once `done`
// holds after it: the buffers as the frame saw them when it was stopped.
BufferState ClickWhileAFrameRuns(const std::function<bool()>& done) {
  CStandInFrame frame;
  EXPECT_FALSE(frame.stopped) << "stopped before the click";
  Sim().MouseClick();
  EXPECT_TRUE(PumpUntil([&] { return done() && frame.stopped; }, 20));
  GLViewDrawThread().Stop();
  return frame.seen;
}

// The curved-surface Preview, pressed again, and Cancel delete surfaces
// whose buffers a frame reads; so does the object list's check box change
// what the frame reads. Each waits for the frame to stop first, clicked as
// a person clicks while a frame is being drawn.
TEST_P(EditorSession, PreviewsAndObjectListClicksStopTheFrameFirst) {
  C3DObject* box = AddBox("box", TVECTOR(0, 0, 0), TVECTOR(10, 20, 30));
  AddBox("other", TVECTOR(50, 0, 0), TVECTOR(60, 10, 10));
  ShowModel();
  Model()->SelectAllObjs(FALSE);
  box->SetSelected(TRUE);
  Doc()->UpdateAllViews(nullptr, HINT_MODEL_CHANGED);
  SettleFrames();

  CPatchPtrArray patches;
  patches.Add(new tagPATCH(tagPATCH::FromPicked(TVECTOR(0, 0, 30), TVECTOR(10, 0, 30), TVECTOR(10, 20, 30),
                                                TVECTOR(0, 20, 30))));
  View()->GetCommands()->SetPatchRecords(&patches);
  std::vector<const C3DObject*> first, second;
  BufferState beforeSecond, seenSecond, beforeCancel;
  std::unique_ptr<CStandInFrame> cancelFrame;
  WhenShown<CCurvedSurfDlg>([&](CCurvedSurfDlg& d) {
    PumpUntil([&] { return d.IsShownOnScreen(); }, 5);
    Pump(0.6);
    wxWindow* preview = d.FindWindow(IDC_CURVED_PREVIEW);
    PointAt(preview, wxPoint(preview->GetSize().x / 2, preview->GetSize().y / 2));
    Sim().MouseClick();
    PumpUntil([] { return Model()->GetCurvedSurfaceCount() > 0; }, 10);
    first.assign(Model()->GetCurvedSurfaces().begin(), Model()->GetCurvedSurfaces().end());
    // The least shape for the second Preview: other surfaces, other buffers.
    d.GetSlider()->SetFocus();
    Pump(0.1);
    Sim().Char(WXK_HOME);
    PumpUntil([&] { return d.GetShape() == 2; }, 5);
    PointAt(preview, wxPoint(preview->GetSize().x / 2, preview->GetSize().y / 2));
    SettleFrames();
    beforeSecond = Buffers();
    seenSecond = ClickWhileAFrameRuns([&] { return Buffers() != beforeSecond; });
    second.assign(Model()->GetCurvedSurfaces().begin(), Model()->GetCurvedSurfaces().end());
    wxWindow* cancel = d.FindWindow(wxID_CANCEL);
    PointAt(cancel, wxPoint(cancel->GetSize().x / 2, cancel->GetSize().y / 2));
    SettleFrames();
    beforeCancel = Buffers();
    cancelFrame = std::make_unique<CStandInFrame>();
    EXPECT_FALSE(cancelFrame->stopped) << "stopped before the click";
    Sim().MouseClick();
  });
  SendCommand(ID_EXPORT_IGES);
  GLViewDrawThread().Stop();
  View()->GetCommands()->SetPatchRecords(nullptr);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(seenSecond, beforeSecond);
  ASSERT_TRUE(cancelFrame);
  EXPECT_TRUE(cancelFrame->stopped);
  EXPECT_EQ(cancelFrame->seen, beforeCancel);
  EXPECT_EQ(Model()->GetCurvedSurfaceCount(), 0);

  // The object list's check box takes the box out of the selection.
  CMainFrame* main = App().GetMainFrame();
  main->ShowObjectList(true);
  Pump(0.3);
  CObjListDlg* list = main->GetObjList();
  CObjTreeCtrl* tree = list->GetTree();
  const CObjListItem* item = nullptr;
  for (const CObjListItem* i : list->GetModel().DisplayOrder())
    if (i->text == "box") item = i;
  ASSERT_NE(item, nullptr);
  wxRect row;
  ASSERT_TRUE(tree->GetBoundingRect(tree->IdOf(item), row));
  wxPoint tick(-1, -1);
  for (int x = 0; x < row.GetRight() && tick.x < 0; ++x) {
    int flags = 0;
    const wxPoint at(x, row.GetTop() + row.GetHeight() / 2);
    if (tree->HitTest(at, flags).IsOk() && (flags & wxTREE_HITTEST_ONITEMSTATEICON)) tick = at;
  }
  ASSERT_GE(tick.x, 0) << "no check box on the row";
  PointAt(tree, tick);
  SettleFrames();
  ASSERT_TRUE(box->IsSelected());
  const BufferState before = Buffers();
  const BufferState seen = ClickWhileAFrameRuns([&] { return !box->IsSelected(); });
  EXPECT_FALSE(box->IsSelected());
  EXPECT_EQ(seen, before);
  SettleFrames();
  EXPECT_NE(Buffers(), before);
  main->ShowObjectList(false);
}

TEST_P(EditorSession, FileCommandsAskOnlyWhatTheyNeedAndReportWhatTheyCannot) {
  NewDocument();
  C3DObject* points = C3DObject::Create(App().GetPreference());
  for (int i = 0; i < 5; ++i) points->m_pVertices->AddNewVertex(TVECTOR(static_cast<float>(i), 1, 2));
  Model()->AddObj(points);
  points->SetSelected(TRUE);
  ShowModel();
  const std::string out = OutFolder("files");

  // Only points selected: DXF says it cannot, the point cloud is written.
  files.paths = {out + "/p.dxf"};
  SendCommand(ID_EXPORT_DXF);
  ASSERT_EQ(messages.m_entries.size(), 1u);
  EXPECT_EQ(messages.m_entries[0].text, LoadString(IDS_CANNOT_SAVE_DATA));
  EXPECT_FALSE(fs::exists(out + "/p.dxf"));
  WhenShown<CPGOptionDlg>([](CPGOptionDlg& d) { Press(&d, wxID_OK); });
  files.paths = {out + "/p.txt"};
  SendCommand(ID_EXPORT_POINT_CLOUD);
  EXPECT_EQ(files.titles.back(), "Export to Point Cloud");
  EXPECT_EQ(files.initialNames.back().substr(files.initialNames.back().size() - 4), ".txt");
  ASSERT_TRUE(fs::exists(out + "/p.txt"));

  // Cancelling the STL format ends the command before any file dialog;
  // the cut lines without a cut plane ask nothing at all.
  const size_t asked = files.titles.size();
  EXPECT_EQ(DialogsDuring([] { SendCommand(ID_EXPORT_STL); }), 1);
  EXPECT_EQ(DialogsDuring([] { SendCommand(ID_EXPORT_CUT_LINE); }), 0);
  EXPECT_EQ(files.titles.size(), asked);

  // A player that cannot start: message 111, and no hand-over file left.
  C3DObject* box = AddBox("box", TVECTOR(0, 0, 0), TVECTOR(10, 20, 30));
  ShowModel();
  Model()->SelectAllObjs(TRUE);
  auto handOverFiles = [] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(GetPrivateTempFolder()))
      n += e.path().filename().string().rfind(CPlayerHandOver::kPrefix, 0) == 0 ? 1 : 0;
    return n;
  };
  messages.m_entries.clear();
  // The hand-over of an earlier run stays until a next one starts.
  const int earlier = handOverFiles();
  tagPLAYER_INFO& player = App().GetCore().m_playerInfo;
  player.path = out + "/no/player";
  player.useBin3D = TRUE;
  SendCommand(ID_FILE_RUN_PLAYER);
  ASSERT_EQ(messages.m_entries.size(), 1u);
  EXPECT_EQ(messages.m_entries[0].text, LoadString(IDS_PLAYER_NOT_FOUND));
  EXPECT_EQ(handOverFiles(), earlier);
  // The stand-in player gets the selection as BIN3D on its command line.
  const std::string record = out + "/player.txt";
  ::setenv("ZV_PLAYER_RECORD", record.c_str(), 1);
  player.path = ZV_PLAYER_STUB;
  SendCommand(ID_FILE_RUN_PLAYER);
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(record); }, 10));
  std::ifstream in(record);
  std::string argc, file, size;
  std::getline(in, argc);
  std::getline(in, file);
  std::getline(in, size);
  EXPECT_EQ(argc, "2");
  EXPECT_EQ(file, View()->GetCommands()->GetHandOver().GetPath());
  EXPECT_EQ(fs::path(file).extension(), ".Y3D");
  EXPECT_GT(std::stol(size), 0);
  EXPECT_EQ(handOverFiles(), 1);

  // The viewports as a bitmap.
  files.paths = {out + "/view.bmp"};
  SendCommand(ID_EXPORT_BMP);
  std::ifstream bmp(out + "/view.bmp", std::ios::binary);
  char header[26] = {};
  bmp.read(header, sizeof header);
  EXPECT_EQ(std::string(header, 2), "BM");
  int32_t width = 0;
  std::memcpy(&width, header + 18, 4);
  // The engine's size rectangle: within a pixel of the window's.
  EXPECT_NEAR(width, View()->GetClientSize().GetWidth(), 1);

  // The curved-surface export: what the preview made goes when the
  // dialog is cancelled; an export removes the surfaces it made.
  CPatchPtrArray patches;
  patches.Add(new tagPATCH(tagPATCH::FromPicked(TVECTOR(0, 0, 30), TVECTOR(10, 0, 30), TVECTOR(10, 20, 30),
                                                TVECTOR(0, 20, 30))));
  View()->GetCommands()->SetPatchRecords(&patches);
  int duringPreview = -1;
  WhenShown<CCurvedSurfDlg>([&duringPreview](CCurvedSurfDlg& d) {
    Press(&d, IDC_CURVED_PREVIEW);
    duringPreview = Model()->GetCurvedSurfaceCount();
    Press(&d, wxID_CANCEL);
  });
  SendCommand(ID_EXPORT_IGES);
  EXPECT_GT(duringPreview, 0);
  EXPECT_EQ(Model()->GetCurvedSurfaceCount(), 0);
  WhenShown<CCurvedSurfDlg>([](CCurvedSurfDlg& d) { Press(&d, wxID_OK); });
  files.paths = {out + "/surface.igs"};
  SendCommand(ID_EXPORT_IGES);
  EXPECT_TRUE(fs::exists(out + "/surface.igs"));
  EXPECT_EQ(Model()->GetCurvedSurfaceCount(), 0);
  View()->GetCommands()->SetPatchRecords(nullptr);
  ExpectSize(box, 10, 20, 30);  // the placement the surfaces baked in is back

  // XVL through Pelorix: the box out with its options, and in again.
  ASSERT_NE(App().GetPelorix(), nullptr);
  Model()->SelectAllObjs(FALSE);
  box->SetSelected(TRUE);
  WhenShown<CXVLExpOptDlg>([](CXVLExpOptDlg& d) {
    EXPECT_EQ(d.GetPercentField()->GetValue(), "50");
    Press(&d, wxID_OK);
  });
  files.paths = {out + "/box.xv3"};
  SendCommand(ID_EXPORT_XVL);
  ASSERT_TRUE(fs::exists(out + "/box.xv3"));
  auto [lint, lintStatus] = RunCommand("xmllint --noout --relaxng " +
                                       Quote(std::string(std::getenv("ZV_SOURCE_DIR")) + "/xvlif/kernel/xv3.rng") +
                                       " " + Quote(out + "/box.xv3"));
  EXPECT_EQ(lintStatus, 0) << lint;
  const int objects = Model()->GetObjCount();
  WhenShown<CXVLImpOptDlg>([](CXVLImpOptDlg& d) { Press(&d, wxID_OK); });
  files.paths = {out + "/box.xv3"};
  SendCommand(ID_IMPORT_XVL);
  EXPECT_EQ(Model()->GetObjCount(), objects + 1);

  // Page setup's Preview opens the print preview, whose Page Setup button
  // comes back to the page setup.
  auto shownPreview = [] {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* p = dynamic_cast<CMyPreviewView*>(w); p != nullptr && p->IsShown()) return p;
    return static_cast<CMyPreviewView*>(nullptr);
  };
  WhenShown<CPageSetDlg>([](CPageSetDlg& d) { Press(&d, IDC_PAGE_PREVIEW); });
  SendCommand(ID_FILE_PAGE_SETUP);
  ASSERT_TRUE(PumpUntil([&] { return shownPreview() != nullptr; }, 20));
  Pump(0.5);
  Screenshot(shownPreview()).SaveFile(Wx(ShotPath("session-print-preview-" + EngineName(GetParam()) + ".png")), wxBITMAP_TYPE_PNG);
  bool setupAgain = false;
  WhenShown<CPageSetDlg>([&setupAgain](CPageSetDlg& d) {
    setupAgain = true;
    Press(&d, wxID_CANCEL);
  });
  CMyPreviewView* preview = shownPreview();
  Press(preview, WxId(ID_FILE_PAGE_SETUP));
  ASSERT_TRUE(PumpUntil([&] { return setupAgain; }, 20));
  EXPECT_EQ(shownPreview(), nullptr);

  ::unsetenv("ZV_PLAYER_RECORD");
}

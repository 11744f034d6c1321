// The value, edit, output, format option and page setup dialogs as a
// person meets them: real windows under the X server, values typed into
// their fields and buttons pressed through the real event handlers, their
// results taken back through the preferences, the page picture read back
// from the screen, and every dialog laid out in every language.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/uiaction.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "base/Preference.h"
#include "base/testsupport/TestPreferences.h"
#include "editor/res/LanguagePack.h"
#include "editor/res/Resources.h"
#include "editor/wx/EditDialogs.h"
#include "editor/wx/OutputDialogs.h"
#include "editor/wx/PageSetDlg.h"
#include "editor/wx/Printer.h"
#include "editor/wx/ValueDialogs.h"
#include "editor/wx/WxSupport.h"
#include "platform/Messages.h"
#include "platform/Profile.h"

#include "GuiTestSupport.h"

using namespace guitest;
namespace fs = std::filesystem;

namespace {

// Registers every image handler at start-up, which wxImage needs before SaveFile can write the PNG
// screenshots the tests take.
class CTestApp : public wxApp {
 public:
  bool OnInit() override {
    wxInitAllImageHandlers();
    return true;
  }
};

// The one event loop for the whole suite. It is made active in SetUpTestSuite and deleted in
// TearDownTestSuite, so each test's modal runs and pumping find an active loop.
wxGUIEventLoop* g_loop = nullptr;

// The messages shown while a test runs.
class DialogsGui : public ::testing::Test {
 public:
  // Starts the toolkit once for all tests. The app instance must be set before wxEntryStart, and
  // the loop must be active before CallOnInit. Resources are then read from the res folder under
  // the directory named by ZV_BIN_DIR, which the run must set.
  static void SetUpTestSuite() {
    // The arguments are static because the toolkit keeps pointers to them after wxEntryStart
    // returns.
    static char arg0[] = "dialogs";
    static char* argv[] = {arg0, nullptr};
    static int argc = 1;
    wxApp::SetInstance(new CTestApp);
    ASSERT_TRUE(wxEntryStart(argc, argv));
    g_loop = new wxGUIEventLoop;
    // No MainLoop is ever run here, so the loop is made active by hand; without it, pending and
    // idle events would have no active loop to go through.
    wxEventLoopBase::SetActive(g_loop);
    ASSERT_TRUE(wxTheApp->CallOnInit());
    // The toolkit's complaints go to the test's output, never into a box.
    FailOnToolkitDebugMessages(new wxLogStderr);
    // The resources are initialised before their folder is set, and both happen before any dialog
    // is built.
    EditorRes::InitResources();
    EditorRes::SetResourceDir(std::string(std::getenv("ZV_BIN_DIR")) + "/res");
  }
  // Undoes SetUpTestSuite in reverse order: the app exits, the loop is made inactive, the loop is
  // deleted, and the toolkit is cleaned up last.
  static void TearDownTestSuite() {
    wxTheApp->OnExit();
    wxEventLoopBase::SetActive(nullptr);
    delete g_loop;
    wxEntryCleanup();
  }

 protected:
  // Resets the string table, so a language pack loaded by an earlier test cannot change the texts
  // this test expects. It also gives every dialog a shown frame at the screen's origin as its
  // parent.
  void SetUp() override {
    ResetStringTable();
    m_frame = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(300, 200));
    m_frame->Show();
  }
  // Destroy only queues a top-level window for deletion; the short pump lets that deletion run
  // before the next test makes its own frame.
  void TearDown() override {
    m_frame->Destroy();
    Pump(0.05);
  }
  // The texts of the recorded messages, in the order they were shown, for comparison with the
  // expected messages.
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& e : m_messages.m_entries) t.push_back(e.text);
    return t;
  }

  wxFrame* m_frame = nullptr;
  // Collects every message the code under test shows, so a test checks the text instead of a box
  // appearing.
  CRecordingMessageSink m_messages;
  // Declared after m_messages, so it is built after the recorder and torn down before it; while it
  // lives, messages go to the recorder.
  CScopedMessageSink m_sink{&m_messages};
};

// Preferences as the editor keeps them, written and read back.
tagPREFERENCE RoundTrip(const tagPREFERENCE& prefs) {
  // An in-memory store, so the round trip touches no real profile on disk.
  CMemoryProfileStore store;
  prefs.Save(store);
  // Starts from the test defaults, so only the fields that Save wrote are taken from the store by
  // Load.
  tagPREFERENCE loaded = TestPreferences();
  loaded.Load(store, TestEnvironment());
  return loaded;
}

// Puts text into a field as a person would: focus first, then the text, then leaving the field.
// The dialog's own handling of a left field therefore runs just as it does for real input.
void Type(wxTextCtrl* field, const char* text) {
  // The field the focus leaves takes its text first, as when a person
  // clicks into the next one (under a window manager the focus really
  // moves).
  field->SetFocus();
  PumpUntil([field] { return wxWindow::FindFocus() == field; }, 0.3);
  // ChangeValue sends no text-change event, so the only reaction to the new text is the one
  // LeaveField sets off.
  field->ChangeValue(text);
  LeaveField(field);
}

}  // namespace

// ---------------------------------------------------------------------------
// Value dialogs

TEST_F(DialogsGui, RotationFieldsTakeExpressionsAndRefuseOutOfRangeAndHugeValues) {
  // Range −360 to 360 with one decimal. A leading "=" makes the text an expression: 2*(3+4)
  // evaluates to 14 and is shown again as "14.0".
  CRotateObjDlg dialog(m_frame);
  tagINPUT3DVAL_PARAM p;
  p.value = tagTVECTOR<double>(0, 0, 0);
  p.decimals = 1;
  p.minValue = -360;
  p.maxValue = 360;
  dialog.SetParams(p);
  wxString shownX;
  ASSERT_EQ(RunModal(dialog,
                     [&] {
                       Type(dialog.GetField(0), "=2*(3+4)");
                       shownX = dialog.GetField(0)->GetValue();
                       Type(dialog.GetField(1), "400");  // refused: the angle keeps its value
                       // An exponent far beyond what a double can hold is refused with the same
                       // range message as 400. Z therefore keeps its 0, and two messages are
                       // recorded in all.
                       Type(dialog.GetField(2), "1e2000000000");
                       // Lets the refusal messages and the repaint settle before the screenshot is
                       // taken.
                       Pump(0.2);
                       wxImage shot = Screenshot(&dialog);
                       shot.SaveFile(Wx(ShotPath("rotate-dialog.png")), wxBITMAP_TYPE_PNG);
                       Press(&dialog, wxID_OK);
                     }),
            wxID_OK);
  EXPECT_EQ(shownX, "14.0");
  EXPECT_DOUBLE_EQ(dialog.GetValue().x, 14);
  EXPECT_DOUBLE_EQ(dialog.GetValue().y, 0);
  EXPECT_DOUBLE_EQ(dialog.GetValue().z, 0);
  // One message for each refused field when it was left; OK closes with
  // the values that evaluated last.
  EXPECT_EQ(Texts(), std::vector<std::string>(2, "Please enter a number between -360 and 360."));
}

TEST_F(DialogsGui, MoveObjectInInchesAndSwitchingBetweenPointAndMovement) {
  {
    // First case: values are held in millimetres and metric = 0 shows them in inches. So 25.4
    // shows as "1.000" with three decimals, and a typed 2 comes back as 50.8.
    CTransObjDlg dialog(m_frame);
    tagTRANSOBJ_PARAM p;
    p.value = tagTVECTOR<double>(25.4, 0, -12.7);
    p.decimals = 3;
    p.minValue = -kLargestFloat;
    p.maxValue = kLargestFloat;
    p.absolute = 1;
    p.metric = 0;
    dialog.SetTransParams(p);
    wxString shown, caption;
    ASSERT_EQ(RunModal(dialog,
                       [&] {
                         shown = dialog.GetField(0)->GetValue();
                         caption = dialog.FindWindow(IDC_VALUE_X)->GetParent()->GetLabel();
                         Type(dialog.GetField(0), "2");
                         Press(&dialog, wxID_OK);
                       }),
              wxID_OK);
    EXPECT_EQ(shown, "1.000");
    EXPECT_EQ(caption, "Object center coordinates(inch)");
    EXPECT_NEAR(dialog.GetValue().x, 50.8, 1e-12);
    // Z was never typed, so −12.7 comes back only through the inch conversion and back again,
    // hence the looser tolerance.
    EXPECT_NEAR(dialog.GetValue().z, -12.7, 1e-9);
    EXPECT_EQ(dialog.GetAbsolute(), 1);
  }
  // Second case: default units and the absolute mode. The point is typed first, then the mode is
  // switched to movement.
  CTransObjDlg dialog(m_frame);
  tagTRANSOBJ_PARAM p;
  p.value = tagTVECTOR<double>(10, 20, 30);
  p.decimals = 1;
  p.minValue = -kLargestFloat;
  p.maxValue = kLargestFloat;
  dialog.SetTransParams(p);
  wxString relative[3];
  ASSERT_EQ(RunModal(dialog,
                     [&] {
                       Type(dialog.GetField(0), "15");
                       auto* radio = static_cast<wxRadioButton*>(dialog.FindWindow(IDC_MOVE_RELATIVE));
                       // SetValue on a radio button sends no event, so Notify delivers the one a
                       // click would send.
                       radio->SetValue(true);
                       Notify(radio, wxEVT_RADIOBUTTON, 1);
                       for (int i = 0; i < 3; ++i) relative[i] = dialog.GetField(i)->GetValue();
                       Press(&dialog, wxID_OK);
                     }),
            wxID_OK);
  // In relative mode the fields show the difference from the start point: 15 − 10 = 5, 20 − 20 = 0
  // and 30 − 30 = 0, each with one decimal.
  EXPECT_EQ(relative[0], "5.0");
  EXPECT_EQ(relative[1], "0.0");
  EXPECT_EQ(relative[2], "0.0");
  EXPECT_EQ(dialog.GetAbsolute(), 0);
  EXPECT_DOUBLE_EQ(dialog.GetValue().x, 5);
}

TEST_F(DialogsGui, KeepRatioMakesAllThreeScalesTheFirst) {
  // Starts with separate X, Y and Z scales (keepRatio 0) and Y unequal to the others. This shows
  // that turning on keep-ratio copies X to all three, not some mix of the values.
  CScaleObjDlg dialog(m_frame);
  tagSCALEOBJ_PARAM p;
  p.value = tagTVECTOR<double>(100, 90, 100);
  p.decimals = 3;
  p.minValue = -kLargestFloat;
  p.maxValue = kLargestFloat;
  p.keepRatio = 0;
  dialog.SetScaleParams(p);
  bool scaleEnabled = false, xEnabled = true;
  wxString scaleShown;
  ASSERT_EQ(RunModal(dialog,
                     [&] {
                       dialog.GetField(0)->SetFocus();
                       dialog.GetField(0)->ChangeValue("150");
                       // The click takes the focus from the field it was typed in.
                       LeaveField(dialog.GetField(0));
                       // Checking the box enables the single scale field and disables the X field.
                       // The scale field takes X's 150, shown with three decimals.
                       dialog.GetKeepRatioBox()->SetValue(true);
                       Notify(dialog.GetKeepRatioBox(), wxEVT_CHECKBOX, 1);
                       scaleEnabled = dialog.GetScaleField()->IsEnabled();
                       xEnabled = dialog.GetField(0)->IsEnabled();
                       scaleShown = dialog.GetScaleField()->GetValue();
                       Press(&dialog, wxID_OK);
                     }),
            wxID_OK);
  EXPECT_TRUE(scaleEnabled);
  EXPECT_FALSE(xEnabled);
  EXPECT_EQ(scaleShown, "150.000");
  EXPECT_EQ(dialog.GetKeepRatio(), 1);
  EXPECT_DOUBLE_EQ(dialog.GetValue().x, 150);
  EXPECT_DOUBLE_EQ(dialog.GetValue().y, 150);
  EXPECT_DOUBLE_EQ(dialog.GetValue().z, 150);
}

TEST_F(DialogsGui, CoordinateEntryTakesOnlyAPlainNumber) {
  // Unlike the rotation fields, this field takes only a plain number: "2*3" is refused, the dialog
  // stays modal, and one "Please enter a number." is recorded before "6" is accepted.
  CInputValDlg dialog(m_frame);
  dialog.prompt = FormatStringId(IDS_LEVEL_PROMPT, {"X"});
  dialog.unit = LoadString(IDS_UNIT_MM);
  dialog.value = 0;
  dialog.decimals = 3;
  bool stayedOpen = false;
  wxString shown;
  ASSERT_EQ(RunModal(dialog,
                     [&] {
                       shown = dialog.GetField()->GetValue();
                       dialog.GetField()->ChangeValue("2*3");
                       Press(&dialog, wxID_OK);
                       // OK with bad text does not end the modal run, so IsModal still returns
                       // true here.
                       stayedOpen = dialog.IsModal();
                       dialog.GetField()->ChangeValue("6");
                       Press(&dialog, wxID_OK);
                     }),
            wxID_OK);
  EXPECT_EQ(shown, "0.000");
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Please enter a number."});
  EXPECT_DOUBLE_EQ(dialog.value, 6);
}

// ---------------------------------------------------------------------------
// Edit dialogs

TEST_F(DialogsGui, ReducePolygonsTargetPercentAndSlider) {
  // 1000 facets at 80 percent shows a target of 800. Typing a target of 250 turns into 25 percent,
  // which the slider shows as position 2.
  CReducePolygonDlg dialog(1000, m_frame);
  dialog.percent = 80;
  wxString target, percentAfterTarget, percentAt0, percentAt10;
  int sliderAfterTarget = -1;
  bool stayedOpen = false;
  ASSERT_EQ(RunModal(dialog,
                     [&] {
                       target = dialog.GetTargetField()->GetValue();
                       Type(dialog.GetTargetField(), "250");
                       percentAfterTarget = dialog.GetPercentField()->GetValue();
                       sliderAfterTarget = dialog.GetSlider()->GetValue();
                       // The slider's ends give percent values of 1 and 99, never 0 or 100. This
                       // matches the 1 to 99 range in the refusal message.
                       dialog.GetSlider()->SetValue(0);
                       Notify(dialog.GetSlider(), wxEVT_SLIDER, 0);
                       percentAt0 = dialog.GetPercentField()->GetValue();
                       dialog.GetSlider()->SetValue(10);
                       Notify(dialog.GetSlider(), wxEVT_SLIDER, 10);
                       percentAt10 = dialog.GetPercentField()->GetValue();
                       // "0" lies outside 1 to 99, so OK shows the integer-range message and the
                       // dialog stays open. The typed 50 then gives a target of 1000 × 50 / 100 =
                       // 500.
                       dialog.GetPercentField()->ChangeValue("0");
                       Press(&dialog, wxID_OK);
                       stayedOpen = dialog.IsModal();
                       Type(dialog.GetPercentField(), "50");
                       Press(&dialog, wxID_OK);
                     }),
            wxID_OK);
  EXPECT_EQ(target, "800");
  EXPECT_EQ(percentAfterTarget, "25");
  EXPECT_EQ(sliderAfterTarget, 2);
  EXPECT_EQ(percentAt0, "1");
  EXPECT_EQ(percentAt10, "99");
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Please enter an integer between 1 and 99."});
  EXPECT_EQ(dialog.percent, 50);
  EXPECT_EQ(dialog.GetTarget(), 500);
  EXPECT_FLOAT_EQ(dialog.parameter, 150.0f);

  // Without facets a target gives no percent; tens of millions of facets
  // give their target without overflow.
  CReducePolygonDlg empty(0, m_frame);
  // With no facets a typed target cannot become a percent, so the percent keeps the 80 it started
  // with.
  ASSERT_EQ(RunModal(empty,
                     [&] {
                       Type(empty.GetTargetField(), "250");
                       Press(&empty, wxID_OK);
                     }),
            wxID_OK);
  EXPECT_EQ(empty.percent, 80);
  // 30,000,000 × 80 = 2,400,000,000 is more than a signed 32-bit int can hold, yet the target
  // shows as 24000000. Nothing is pressed, and the run is expected to end with wxID_CANCEL.
  CReducePolygonDlg large(30000000, m_frame);
  ASSERT_EQ(RunModal(large, [&] { target = large.GetTargetField()->GetValue(); }), wxID_CANCEL);
  EXPECT_EQ(target, "24000000");
}

TEST_F(DialogsGui, PolygonizationOptionsSlidersAndOrientation) {
  // Default positions are 3 for the gap slider and 2 for the detail slider. The orientation radios
  // stay disabled until the solid box is checked.
  CPt2MeshOptDlg dialog(m_frame);
  int gapPos = 0, detailPos = 0;
  bool radiosBefore = true, radiosAfter = false;
  ASSERT_EQ(RunModal(dialog,
                     [&] {
                       gapPos = dialog.GetGapSlider()->GetValue();
                       detailPos = dialog.GetDetailSlider()->GetValue();
                       radiosBefore = dialog.GetOrientation().Button(0)->IsEnabled();
                       dialog.GetSolidBox()->SetValue(true);
                       Notify(dialog.GetSolidBox(), wxEVT_CHECKBOX, 1);
                       radiosAfter = dialog.GetOrientation().Button(0)->IsEnabled();
                       dialog.GetOrientation().Button(1)->SetValue(true);
                       Notify(dialog.GetOrientation().Button(1), wxEVT_RADIOBUTTON, 1);
                       // Gap position 5 comes back as a gapSize of 32, detail position 9 as a
                       // detail of 1000, and radio 1 as orientation 12.
                       dialog.GetGapSlider()->SetValue(5);
                       Notify(dialog.GetGapSlider(), wxEVT_SLIDER, 5);
                       dialog.GetDetailSlider()->SetValue(9);
                       Notify(dialog.GetDetailSlider(), wxEVT_SLIDER, 9);
                       Press(&dialog, wxID_OK);
                     }),
            wxID_OK);
  EXPECT_EQ(gapPos, 3);
  EXPECT_EQ(detailPos, 2);
  EXPECT_FALSE(radiosBefore);
  EXPECT_TRUE(radiosAfter);
  EXPECT_EQ(dialog.makeSolid, TRUE);
  EXPECT_EQ(dialog.orientation, 12);
  EXPECT_EQ(dialog.gapSize, 32);
  EXPECT_EQ(dialog.detail, 1000);
}

TEST_F(DialogsGui, CutPlanePanelSendsItsCommandsAndStaysOnTheScreen) {
  std::vector<UINT> received;
  // The panel reports to its owner as menu events. CmdId turns each event's id back into the
  // command id, in the order the events arrive.
  m_frame->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { received.push_back(CmdId(e.GetId())); });
  const wxSize screen = wxGetDisplaySize();
  auto* panel = new CSetCutPlaneDlg;
  // The first argument chooses the cut-plane form with its fill box. The x position of screen
  // width − 10 asks for a panel that would stick out past the right edge.
  ASSERT_TRUE(panel->Create(TRUE, m_frame, screen.GetWidth() - 10, 100, TRUE));
  // Asked to open sticking out, it shows flush with the screen's right
  // edge, frame and all, however late the window manager framed it.
  EXPECT_TRUE(WaitUntilEdgesAt(panel, screen.GetWidth() - 1, std::nullopt));
  EXPECT_TRUE(panel->GetMoveButton()->GetValue());
  ASSERT_NE(panel->GetFillBox(), nullptr);
  EXPECT_TRUE(panel->GetFillBox()->GetValue());
  wxImage shot = Screenshot(panel);
  shot.SaveFile(Wx(ShotPath("cut-plane-panel.png")), wxBITMAP_TYPE_PNG);

  // Turning on the rotate toggle turns move off, and it also sends ID_CUT_ROTATE to the frame as
  // the first received command.
  panel->GetRotateButton()->SetValue(true);
  Notify(panel->GetRotateButton(), wxEVT_TOGGLEBUTTON, 1);
  EXPECT_FALSE(panel->GetMoveButton()->GetValue());
  EXPECT_TRUE(panel->GetRotateButton()->GetValue());
  // The reset button is found by its plain id, while preview and run go through WxId. Cancel comes
  // last and reaches the frame as ID_CUT_CLOSED.
  Press(panel, ID_CUT_RESET);
  Press(panel, WxId(ID_CUT_PREVIEW));
  Press(panel, WxId(ID_CUT_RUN));
  Press(panel, wxID_CANCEL);
  Pump(0.2);
  EXPECT_EQ(received, (std::vector<UINT>{ID_CUT_ROTATE, ID_CUT_RESET, ID_CUT_PREVIEW, ID_CUT_RUN, ID_CUT_CLOSED}));
  // Cancel only hides the panel, so it is destroyed by hand.
  EXPECT_FALSE(panel->IsShown());
  panel->Destroy();

  // The cut-line panel: Output in place of Run, no fill box.
  auto* lines = new CSetCutPlaneDlg;
  // FALSE builds the cut-line form. It has an export button in place of Run and no fill box, so
  // GetFillBox returns null.
  ASSERT_TRUE(lines->Create(FALSE, m_frame, 0, 0, FALSE));
  EXPECT_EQ(lines->GetFillBox(), nullptr);
  EXPECT_NE(lines->FindWindow(ID_EXPORT_CUT_LINE), nullptr);
  EXPECT_EQ(lines->FindWindow(WxId(ID_CUT_RUN)), nullptr);
  lines->Destroy();
}

// ---------------------------------------------------------------------------
// Output dialogs

namespace {
// Gives each shape a size that can be checked by hand: the square of the shape in points, 10240
// bytes per shape for export, and three thousand million bytes per shape for preview.
class CFakeSurfaceOwner : public ICurvedSurfaceOwner {
 public:
  void PreviewCurvedSurfaces(int shape) override { previews.push_back(shape); }
  void GetCurvedSurfaceInfo(int shape, int& points, int64_t& exportBytes, int64_t& previewBytes) override {
    points = shape * shape;
    exportBytes = int64_t{shape} * 10240;
    previewBytes = int64_t{shape} * 3000000000LL;  // beyond 32 bits
  }
  std::vector<int> previews;
};
}  // namespace

TEST_F(DialogsGui, CurvedSurfaceShapeInformationAndFolding) {
  CFakeSurfaceOwner owner;
  // The constructor's 20 leads to slider position 3 and shape 17. The slider is moved to 4 and
  // back to 3, so a change event refreshes the information for shape 17.
  CCurvedSurfDlg dialog(20, &owner, m_frame);
  int start = 0;
  wxSize folded, unfolded, refolded, reunfolded;
  wxString points, exportKB, previewKB, hideText;
  ASSERT_EQ(RunModal(dialog,
                     [&] {
                       // Sizes are measured only after the window manager has framed the dialog,
                       // so its frame cannot change the size between two readings.
                       ASSERT_TRUE(WaitUntilFramed(&dialog));
                       start = dialog.GetSlider()->GetValue();
                       folded = dialog.GetSize();
                       Press(&dialog, IDC_CURVED_INFO_BUTTON);
                       ASSERT_TRUE(WaitUntilResized(&dialog, folded));
                       unfolded = dialog.GetSize();
                       hideText = dialog.GetInfoButton()->GetLabel();
                       dialog.GetSlider()->SetValue(4);
                       Notify(dialog.GetSlider(), wxEVT_SLIDER, 4);
                       dialog.GetSlider()->SetValue(3);
                       Notify(dialog.GetSlider(), wxEVT_SLIDER, 3);
                       points = dialog.GetInfoText(IDC_CURVED_POINTS);
                       exportKB = dialog.GetInfoText(IDC_CURVED_EXPORT_KB);
                       previewKB = dialog.GetInfoText(IDC_CURVED_PREVIEW_KB);
                       wxImage shot = Screenshot(&dialog);
                       shot.SaveFile(Wx(ShotPath("curved-surface.png")), wxBITMAP_TYPE_PNG);
                       Press(&dialog, IDC_CURVED_INFO_BUTTON);
                       // Each press of the information button folds or unfolds the dialog; waiting
                       // for the resize makes each size reading the settled one.
                       WaitUntilResized(&dialog, unfolded);
                       refolded = dialog.GetSize();
                       Press(&dialog, IDC_CURVED_INFO_BUTTON);
                       WaitUntilResized(&dialog, refolded);
                       reunfolded = dialog.GetSize();
                       // Preview passes the current shape to the owner once, as owner.previews
                       // checks below.
                       Press(&dialog, IDC_CURVED_PREVIEW);
                       Press(&dialog, wxID_OK);
                     }),
            wxID_OK);
  EXPECT_EQ(start, 3);
  EXPECT_EQ(dialog.GetShape(), 17);
  EXPECT_EQ(hideText, "Hide &Information");
  // For shape 17: 17 × 17 = 289 points. Export is 17 × 10240 / 1024 = 170 KB. Preview is
  // 51,000,000,000 / 1024 = 49,804,687.5, shown cut down to 49804687.
  EXPECT_EQ(points, "289");
  EXPECT_EQ(exportKB, "170");
  EXPECT_EQ(previewKB, "49804687");
  EXPECT_LT(folded.GetHeight(), unfolded.GetHeight());
  EXPECT_EQ(folded.GetWidth(), unfolded.GetWidth());
  EXPECT_EQ(refolded, folded);
  EXPECT_EQ(reunfolded, unfolded);
  EXPECT_EQ(owner.previews, std::vector<int>{17});
}

TEST_F(DialogsGui, CutLineOutputSettingsComeBackThroughThePreferences) {
  tagPREFERENCE prefs = TestPreferences();
  prefs.contourFileType = 0;
  prefs.separator = 1;
  // File type 0 greys the separator radios; choosing type 2 enables them.
  CContourOptionDlg dialog(m_frame);
  dialog.contourFileType = prefs.contourFileType;
  dialog.separator = prefs.separator;
  bool greyed = false, enabled = false;
  ASSERT_EQ(RunModal(dialog,
                     [&] {
                       greyed = !dialog.GetSeparatorRadios().Button(0)->IsEnabled();
                       dialog.GetTypeRadios().Button(2)->SetValue(true);
                       Notify(dialog.GetTypeRadios().Button(2), wxEVT_RADIOBUTTON, 1);
                       enabled = dialog.GetSeparatorRadios().Button(0)->IsEnabled();
                       // Set without a notification; the dialog still reads the checked separator
                       // when OK is pressed.
                       dialog.GetSeparatorRadios().Button(2)->SetValue(true);
                       Press(&dialog, wxID_OK);
                     }),
            wxID_OK);
  EXPECT_TRUE(greyed);
  EXPECT_TRUE(enabled);
  prefs.contourFileType = dialog.contourFileType;
  prefs.separator = dialog.separator;
  // The chosen values go through Save and Load, which shows that the preferences keep them, not
  // just the dialog.
  const tagPREFERENCE back = RoundTrip(prefs);
  EXPECT_EQ(back.contourFileType, 2);
  EXPECT_EQ(back.separator, 2);
}

// ---------------------------------------------------------------------------
// Format option dialogs

TEST_F(DialogsGui, FormatOptionsComeBackThroughThePreferences) {
  tagPREFERENCE prefs = TestPreferences();
  prefs.triangulate = FALSE;
  prefs.excludeEmpty = TRUE;
  prefs.separator = 2;
  prefs.stlType = 1;
  prefs.xvlImport = tagXVL_READ_OPTION{4, 1, 0.05};

  // Each dialog starts from the preference values, and its results are written back before the
  // next dialog runs. The single RoundTrip at the end checks all of them together.
  CQmxOptionDlg qmx(m_frame);
  qmx.triangulate = prefs.triangulate;
  qmx.excludeEmpty = prefs.excludeEmpty;
  ASSERT_EQ(RunModal(qmx,
                     [&] {
                       auto* box = static_cast<wxCheckBox*>(qmx.FindWindow(IDC_QMX_TRIANGULATE));
                       EXPECT_FALSE(box->GetValue());
                       EXPECT_TRUE(static_cast<wxCheckBox*>(qmx.FindWindow(IDC_QMX_EXCLUDE_EMPTY))->GetValue());
                       // Checked with no event; OK still takes the new value into triangulate.
                       box->SetValue(true);
                       Press(&qmx, wxID_OK);
                     }),
            wxID_OK);
  prefs.triangulate = qmx.triangulate;
  prefs.excludeEmpty = qmx.excludeEmpty;

  CPGOptionDlg pg(m_frame);
  pg.separator = prefs.separator;
  bool tabChecked = false;
  ASSERT_EQ(RunModal(pg,
                     [&] {
                       // Separator 2 shows as radio 2 and stlType 1 as radio 1, so the initial
                       // radio matches the stored index.
                       tabChecked = pg.GetRadios().Button(2)->GetValue();
                       pg.GetRadios().Button(0)->SetValue(true);
                       Notify(pg.GetRadios().Button(0), wxEVT_RADIOBUTTON, 1);
                       Press(&pg, wxID_OK);
                     }),
            wxID_OK);
  EXPECT_TRUE(tabChecked);
  prefs.separator = pg.separator;

  CStlOptionDlg stl(m_frame);
  stl.stlType = prefs.stlType;
  bool binaryChecked = false;
  ASSERT_EQ(RunModal(stl,
                     [&] {
                       binaryChecked = stl.GetRadios().Button(1)->GetValue();
                       stl.GetRadios().Button(0)->SetValue(true);
                       Notify(stl.GetRadios().Button(0), wxEVT_RADIOBUTTON, 1);
                       Press(&stl, wxID_OK);
                     }),
            wxID_OK);
  EXPECT_TRUE(binaryChecked);
  prefs.stlType = stl.stlType;

  CXVLImpOptDlg imp(m_frame);
  imp.divide = prefs.xvlImport.divide;
  imp.tessellate = prefs.xvlImport.tessellate;
  imp.tolerance = prefs.xvlImport.tolerance;
  wxString tolShown;
  ASSERT_EQ(RunModal(imp,
                     [&] {
                       tolShown = imp.GetList(IDC_XVL_TOLERANCE)->GetStringSelection();
                       wxChoice* divide = imp.GetList(IDC_XVL_DIVIDE);
                       // List index 4 comes back as a divide of 8, so the stored value is not the
                       // list index. The tolerance 0.05 is found in its list and shown selected.
                       divide->SetSelection(4);
                       Notify(divide, wxEVT_CHOICE, 4);
                       Press(&imp, wxID_OK);
                     }),
            wxID_OK);
  EXPECT_EQ(tolShown, "0.05");
  prefs.xvlImport = tagXVL_READ_OPTION{imp.divide, imp.tessellate, imp.tolerance};

  const tagPREFERENCE back = RoundTrip(prefs);
  EXPECT_EQ(back.triangulate, TRUE);
  EXPECT_EQ(back.excludeEmpty, TRUE);
  EXPECT_EQ(back.separator, 0);
  EXPECT_EQ(back.stlType, 0);
  EXPECT_EQ(back.xvlImport.divide, 8);
  EXPECT_EQ(back.xvlImport.tessellate, 1);
  EXPECT_EQ(back.xvlImport.tolerance, 0.05);
}

TEST_F(DialogsGui, AToleranceNotInTheListShowsNoneAndIsKept) {
  // Values that no list entry matches still show something: the tolerance list shows "none" and
  // the divide list shows "1". OK without touching either list keeps 0.03 and 5 unchanged.
  CXVLImpOptDlg imp(m_frame);
  imp.divide = 5;
  imp.tessellate = 2;
  imp.tolerance = 0.03;
  wxString tol, divide;
  ASSERT_EQ(RunModal(imp,
                     [&] {
                       tol = imp.GetList(IDC_XVL_TOLERANCE)->GetStringSelection();
                       divide = imp.GetList(IDC_XVL_DIVIDE)->GetStringSelection();
                       Press(&imp, wxID_OK);
                     }),
            wxID_OK);
  EXPECT_EQ(tol, "none");
  EXPECT_EQ(divide, "1");
  EXPECT_EQ(imp.tolerance, 0.03);
  EXPECT_EQ(imp.divide, 5);
  EXPECT_EQ(imp.tessellate, 2);
}

TEST_F(DialogsGui, ProjectChoiceGreysTheScanOptionsAndXvlPercentIsChecked) {
  CQmjOptionDlg qmj(m_frame);
  qmj.choice = 0;
  bool greyed = false, again = false;
  ASSERT_EQ(RunModal(qmj,
                     [&] {
                       // Choice 1 greys the exclude and triangulate boxes and choice 0 enables
                       // them again. The final radio set with no event still gives a choice of 1
                       // on OK.
                       qmj.GetChoiceRadios().Button(1)->SetValue(true);
                       Notify(qmj.GetChoiceRadios().Button(1), wxEVT_RADIOBUTTON, 1);
                       greyed = !qmj.GetExcludeBox()->IsEnabled() && !qmj.GetTriangulateBox()->IsEnabled();
                       qmj.GetChoiceRadios().Button(0)->SetValue(true);
                       Notify(qmj.GetChoiceRadios().Button(0), wxEVT_RADIOBUTTON, 1);
                       again = qmj.GetExcludeBox()->IsEnabled() && qmj.GetTriangulateBox()->IsEnabled();
                       qmj.GetChoiceRadios().Button(1)->SetValue(true);
                       Press(&qmj, wxID_OK);
                     }),
            wxID_OK);
  EXPECT_TRUE(greyed);
  EXPECT_TRUE(again);
  EXPECT_EQ(qmj.choice, 1);

  // When no mesh is available the second choice is disabled, and a stored choice of 1 comes back
  // as 0.
  CQmjOptionDlg noMesh(m_frame);
  noMesh.meshAvailable = FALSE;
  noMesh.choice = 1;
  bool meshEnabled = true;
  ASSERT_EQ(RunModal(noMesh,
                     [&] {
                       meshEnabled = noMesh.GetChoiceRadios().Button(1)->IsEnabled();
                       Press(&noMesh, wxID_OK);
                     }),
            wxID_OK);
  EXPECT_FALSE(meshEnabled);
  EXPECT_EQ(noMesh.choice, 0);

  // The percent field is disabled until the reduce box is checked. Even so, "0" and "101" are each
  // refused on OK, keeping the dialog open and adding one range message each.
  CXVLExpOptDlg xvl(m_frame);
  xvl.percent = 50;
  int refusedOpen = 0;
  bool percentEnabled = true;
  ASSERT_EQ(RunModal(xvl,
                     [&] {
                       percentEnabled = xvl.GetPercentField()->IsEnabled();
                       for (const char* bad : {"0", "101"}) {
                         xvl.GetPercentField()->ChangeValue(bad);
                         Press(&xvl, wxID_OK);
                         refusedOpen += xvl.IsModal() ? 1 : 0;
                       }
                       xvl.GetReduceBox()->SetValue(true);
                       Notify(xvl.GetReduceBox(), wxEVT_CHECKBOX, 1);
                       xvl.GetPercentField()->ChangeValue("30");
                       Press(&xvl, wxID_OK);
                     }),
            wxID_OK);
  EXPECT_FALSE(percentEnabled);
  EXPECT_EQ(refusedOpen, 2);
  EXPECT_EQ(Texts(), (std::vector<std::string>(2, "Please enter an integer between 1 and 100.")));
  EXPECT_EQ(xvl.reduce, TRUE);
  EXPECT_EQ(xvl.percent, 30);
}

// ---------------------------------------------------------------------------
// Page setup

namespace {
// A printer whose printable page is 12000 x 16000 twips.
struct FakePrinter {
  FakePrinter() {
    CAppPrinter::Get().SetDefaultForTesting([] { return CAppPrinter::Paper(std::make_pair(12000, 16000)); });
  }
  ~FakePrinter() { CAppPrinter::Get().SetDefaultForTesting(nullptr); }
};

// Delivers a mouse event straight to the window's handler, with no X server in between, at
// picture-relative coordinates.
void Mouse(wxWindow* w, wxEventType type, int x, int y) {
  wxMouseEvent e(type);
  e.SetEventObject(w);
  e.m_x = x;
  e.m_y = y;
  // The left button counts as held for the press and for every motion, which makes a motion a
  // drag; only the release clears it.
  e.m_leftDown = type != wxEVT_LEFT_UP;
  w->GetEventHandler()->ProcessEvent(e);
}

}  // namespace

TEST_F(DialogsGui, PageSetupTypedAndDraggedAreaKeepsTheRatioOnThePaper) {
  FakePrinter printer;
  tagPREFERENCE prefs = TestPreferences();
  // The area is one inch from the top-left, 4320 × 3240 twips. That is 3 × 2.25 inches, so 25.4 mm
  // from the left and 76.2 mm wide.
  prefs.printArea = RECT32{1440, 1440, 1440 + 4320, 1440 + 3240};
  CPageSetDlg dialog(m_frame);
  dialog.printArea = prefs.printArea;
  dialog.metric = TRUE;
  // 640 : 480 fixes a 4 : 3 ratio for the area; a zero height is refused, and the earlier ratio
  // stays.
  ASSERT_TRUE(dialog.SetAspect(640, 480));
  EXPECT_FALSE(dialog.SetAspect(640, 0));  // a view without height is refused
  wxString left, width, paperW, paperL, afterWidth, afterHeight, tipArea, tipCorner;
  RECT32 afterDrag{}, afterMove{};
  wxImage shot;
  ASSERT_EQ(RunModal(dialog,
                     [&] {
                       // Gives the dialog time to be shown and laid out before its fields and
                       // picture are read.
                       Pump(0.3);
                       left = dialog.GetField(IDC_PAGE_LEFT)->GetValue();
                       width = dialog.GetField(IDC_PAGE_WIDTH)->GetValue();
                       paperW = dialog.GetStaticText(IDC_PAGE_PAPER_WIDTH);
                       paperL = dialog.GetStaticText(IDC_PAGE_PAPER_LENGTH);
                       // A typed width: the height follows at 3 : 4 of it.
                       Type(dialog.GetField(IDC_PAGE_WIDTH), "100");
                       afterWidth = dialog.GetField(IDC_PAGE_HEIGHT)->GetValue();
                       // A typed height: the width follows at 4 : 3.
                       Type(dialog.GetField(IDC_PAGE_HEIGHT), "30");
                       afterHeight = dialog.GetField(IDC_PAGE_WIDTH)->GetValue();

                       // The calculator maps the area in twips to picture pixels. The handle and
                       // area rectangles come from it, so the mouse lands where the picture draws
                       // them.
                       const CPrintAreaCalc& calc = dialog.GetCalc();
                       wxPanel* picture = dialog.GetPicture();
                       const RECT32 br = calc.Handle(dialog.printArea, DRAG_BOTTOM_RIGHT);
                       const RECT32 a = calc.AreaPicture(dialog.printArea);
                       tipArea = dialog.TipAt(wxPoint((a.left + a.right) / 2, (a.top + a.bottom) / 2));
                       tipCorner = dialog.TipAt(wxPoint(br.left + 5, br.top + 5));
                       // The bottom-right corner dragged 30 pixels right and 3 up.
                       Mouse(picture, wxEVT_LEFT_DOWN, br.left + 5, br.top + 5);
                       Mouse(picture, wxEVT_MOTION, br.left + 35, br.top + 2);
                       Mouse(picture, wxEVT_LEFT_UP, br.left + 35, br.top + 2);
                       // Top-left stays at 1440, 1440 while the bottom-right corner moves. The
                       // width grows past 2268 twips, which is the 40 mm left by the typed height,
                       // and the height is kept at 3 : 4 of it.
                       afterDrag = dialog.printArea;
                       // The area dragged far to the right stops at the paper's edge.
                       const RECT32 moved = calc.AreaPicture(dialog.printArea);
                       const int cx = (moved.left + moved.right) / 2, cy = (moved.top + moved.bottom) / 2;
                       Mouse(picture, wxEVT_LEFT_DOWN, cx, cy);
                       Mouse(picture, wxEVT_MOTION, cx + 400, cy);
                       Mouse(picture, wxEVT_LEFT_UP, cx + 400, cy);
                       afterMove = dialog.printArea;
                       Pump(0.3);
                       shot = Screenshot(picture);
                       shot.SaveFile(Wx(ShotPath("page-setup-picture.png")), wxBITMAP_TYPE_PNG);
                       Screenshot(&dialog).SaveFile(Wx(ShotPath("page-setup.png")), wxBITMAP_TYPE_PNG);
                       // Preview ends the modal run with PAGESETUP_PREVIEW rather than wxID_OK.
                       Press(&dialog, IDC_PAGE_PREVIEW);
                     }),
            PAGESETUP_PREVIEW);
  EXPECT_EQ(left, "25.4");
  EXPECT_EQ(width, "76.2");
  EXPECT_EQ(paperW, "211.7");
  EXPECT_EQ(paperL, "282.2");
  // Typed width 100 mm gives a height of 100 × 3 / 4 = 75.0. A typed height of 30 then gives a
  // width of 30 × 4 / 3 = 40.0.
  EXPECT_EQ(afterWidth, "75.0");
  EXPECT_EQ(afterHeight, "40.0");
  EXPECT_EQ(tipArea, "Move Printable Area");
  EXPECT_EQ(tipCorner, "Resize Printable Area");
  // The ratio stays 4 : 3 through the drag (within a twip of rounding).
  const int w = afterDrag.right - afterDrag.left, h = afterDrag.bottom - afterDrag.top;
  // The bound 2268 is the twip width of the 40 mm area, so a larger width shows the drag made the
  // area wider.
  EXPECT_GT(w, 2268);
  EXPECT_NEAR(h, w * 3 / 4, 1);
  EXPECT_EQ(afterDrag.left, 1440);
  EXPECT_EQ(afterDrag.top, 1440);
  EXPECT_EQ(afterMove.right, 12000);
  EXPECT_EQ(afterMove.right - afterMove.left, w);
  EXPECT_EQ(afterMove.top, afterDrag.top);
  // Preview takes the area over as OK does.
  EXPECT_EQ(dialog.printArea, afterMove);

  // The picture as it is on the screen: white paper, the grey area with
  // its black outline, diagonals and corner handles.
  const CPrintAreaCalc& calc = dialog.GetCalc();
  // Every pixel probe is placed from the calculator's rectangles, not fixed pixel numbers, so it
  // follows the picture's layout.
  const RECT32 paper = calc.Picture();
  const RECT32 area = calc.AreaPicture(afterMove);
  auto rgb = [&](int x, int y) { return std::tuple(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)); };
  // Three pixels in from the paper's bottom-left lies inside the paper, which should be white; the
  // paper's left edge itself is its black outline.
  EXPECT_EQ(rgb(paper.left + 3, paper.bottom - 3), std::tuple(255, 255, 255));
  EXPECT_EQ(rgb(paper.left, (paper.top + paper.bottom) / 2), std::tuple(0, 0, 0));
  const int midY = (area.top + area.bottom) / 2;
  EXPECT_EQ(rgb(area.left + 3, midY), std::tuple(192, 192, 192));
  EXPECT_EQ(rgb(area.left, midY), std::tuple(0, 0, 0));
  const RECT32 handle = calc.Handle(afterMove, DRAG_TOP_LEFT);
  EXPECT_EQ(rgb(handle.left + 2, handle.top + 2), std::tuple(0, 0, 0));
  // The diagonals (drawn smoothed) cross the middle of the area.
  int dark = 0;
  const int midX = (area.left + area.right) / 2;
  for (int y = midY - 2; y <= midY + 2; ++y)
    for (int x = midX - 2; x <= midX + 2; ++x) dark += std::get<0>(rgb(x, y)) < 100 ? 1 : 0;
  EXPECT_GT(dark, 0);
  EXPECT_EQ(rgb(paper.right + 2, paper.bottom + 2), std::tuple(128, 128, 128));  // the shadow

  prefs.printArea = dialog.printArea;
  // The area after the drag and move also survives Save and Load unchanged.
  EXPECT_EQ(RoundTrip(prefs).printArea, dialog.printArea);
}

TEST_F(DialogsGui, PageSetupInInchesAndWithoutAPrinter) {
  {
    FakePrinter printer;
    CPageSetDlg dialog(m_frame);
    // One inch left and half an inch down. With metric off, the position is shown in inches with
    // two decimals, so 1440 twips shows as "1.00", and OK leaves the area as given.
    dialog.printArea = RECT32{1440, 720, 7200, 5040};
    dialog.metric = FALSE;
    ASSERT_TRUE(dialog.SetAspect(4, 3));
    wxString left, caption;
    ASSERT_EQ(RunModal(dialog,
                       [&] {
                         left = dialog.GetField(IDC_PAGE_LEFT)->GetValue();
                         caption = dialog.FindWindow(IDC_PAGE_LEFT)->GetParent()->GetLabel();
                         Press(&dialog, wxID_OK);
                       }),
              wxID_OK);
    EXPECT_EQ(left, "1.00");
    EXPECT_EQ(caption, "Position(inch)");
    EXPECT_EQ(dialog.printArea, (RECT32{1440, 720, 7200, 5040}));
  }
  // An empty Paper stands for no printer. It is reset to nullptr once this dialog has closed.
  CAppPrinter::Get().SetDefaultForTesting([] { return CAppPrinter::Paper(); });
  CPageSetDlg dialog(m_frame);
  // An area partly off any paper is shown as it is. With no paper to check it against, OK hands it
  // back unchanged.
  dialog.printArea = RECT32{-100, 0, 99999, 7};
  wxImage shot;
  wxString paperW;
  ASSERT_EQ(RunModal(dialog,
                     [&] {
                       Pump(0.3);
                       paperW = dialog.GetStaticText(IDC_PAGE_PAPER_WIDTH);
                       shot = Screenshot(dialog.GetPicture());
                       Press(&dialog, wxID_OK);
                     }),
            wxID_OK);
  CAppPrinter::Get().SetDefaultForTesting(nullptr);
  shot.SaveFile(Wx(ShotPath("page-setup-no-printer.png")), wxBITMAP_TYPE_PNG);
  EXPECT_EQ(paperW, "");
  EXPECT_EQ(dialog.printArea, (RECT32{-100, 0, 99999, 7}));
  // No white paper is drawn.
  int white = 0;
  for (int y = 0; y < shot.GetHeight(); ++y)
    for (int x = 0; x < shot.GetWidth(); ++x)
      white += shot.GetRed(x, y) == 255 && shot.GetGreen(x, y) == 255 && shot.GetBlue(x, y) == 255 ? 1 : 0;
  // Fewer than 50 white pixels means no white paper rectangle is drawn, while leaving room for a
  // few white pixels elsewhere in the picture.
  EXPECT_LT(white, 50);
}

// ---------------------------------------------------------------------------
// Typed and clicked through the X server

namespace {

// Everything in the field replaced by `text` from the keyboard.
void TypeInto(wxTextCtrl* field, const char* text) {
  // Real input through the X server: a click gives the field focus, Ctrl+A selects all its text,
  // and the typed text replaces it. The pump lets the key events arrive.
  ClickOn(field);
  Sim().Char('a', wxMOD_CONTROL);
  Sim().Text(text);
  Pump(0.1);
}

}  // namespace

// Without a printer there is no paper to keep the area on: the fields only
// show it, and what is typed at them changes nothing.
TEST_F(DialogsGui, PageSetupWithoutAPrinterTakesNoTypedSize) {
  // No printer for this test; the default printer is reset to nullptr after the dialog closes.
  CAppPrinter::Get().SetDefaultForTesting([] { return CAppPrinter::Paper(); });
  CPageSetDlg dialog(m_frame);
  const RECT32 area{1440, 1440, 1440 + 4320, 1440 + 3240};
  dialog.printArea = area;
  dialog.metric = TRUE;
  ASSERT_TRUE(dialog.SetAspect(4, 3));
  bool enabled = true;
  wxString widthShown;
  ASSERT_EQ(RunModal(dialog,
                     [&] {
                       Pump(0.3);
                       // The fields are disabled with no printer, so the typed 500 and −30 never
                       // reach them. They still show 76.2 after OK is clicked, and no message is
                       // recorded.
                       enabled = dialog.GetField(IDC_PAGE_WIDTH)->IsEnabled();
                       TypeInto(dialog.GetField(IDC_PAGE_WIDTH), "500");
                       TypeInto(dialog.GetField(IDC_PAGE_LEFT), "-30");
                       Screenshot(&dialog).SaveFile(Wx(ShotPath("page-setup-no-printer-typed.png")), wxBITMAP_TYPE_PNG);
                       // A real click on OK through the X server; the width field is read after
                       // the click, as the dialog closes.
                       ClickOn(dialog.FindWindow(wxID_OK));
                       widthShown = dialog.GetField(IDC_PAGE_WIDTH)->GetValue();
                     }),
            wxID_OK);
  CAppPrinter::Get().SetDefaultForTesting(nullptr);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(widthShown, "76.2");
  EXPECT_EQ(dialog.printArea, area);
  EXPECT_TRUE(Texts().empty());
}

// Text that is no number, typed in a field of the page setup, is refused
// with the field's message when OK is clicked; the dialog stays open
// with the field to mend, and a number then closes it.
TEST_F(DialogsGui, PageSetupRefusesTextThatIsNoNumber) {
  // Each bad text is refused on OK with "Please enter a number.". That covers letters, an exponent
  // too large for a double and an unclosed bracket. The dialog stays open with the text kept and
  // the focus back in the width field.
  FakePrinter printer;
  CPageSetDlg dialog(m_frame);
  dialog.printArea = RECT32{1440, 1440, 1440 + 4320, 1440 + 3240};
  dialog.metric = TRUE;
  ASSERT_TRUE(dialog.SetAspect(4, 3));
  bool stayedOpen = false, fieldFocused = false;
  wxString kept;
  std::vector<std::string> afterFirstOk;
  ASSERT_EQ(RunModal(dialog,
                     [&] {
                       Pump(0.3);
                       for (const char* text : {"abc", "1e999", "(2"}) {
                         TypeInto(dialog.GetField(IDC_PAGE_WIDTH), text);
                         ClickOn(dialog.FindWindow(wxID_OK));
                         Pump(0.2);
                         // Only the first refusal is inspected in detail; the next two only add
                         // their messages, three in all.
                         if (text == std::string("abc")) {
                           Screenshot(&dialog).SaveFile(Wx(ShotPath("page-setup-refused-text.png")), wxBITMAP_TYPE_PNG);
                           stayedOpen = dialog.IsModal();
                           kept = dialog.GetField(IDC_PAGE_WIDTH)->GetValue();
                           fieldFocused = wxWindow::FindFocus() == dialog.GetField(IDC_PAGE_WIDTH);
                           afterFirstOk = Texts();
                         }
                       }
                       // An expression is accepted here: 80 mm is 80 / 25.4 × 1440 ≈ 4535.4, or
                       // 4535 twips. The height follows at 3 : 4, about 3401 twips.
                       TypeInto(dialog.GetField(IDC_PAGE_WIDTH), "=2*40");
                       ClickOn(dialog.FindWindow(wxID_OK));
                     }),
            wxID_OK);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(kept, "abc");
  EXPECT_TRUE(fieldFocused);
  EXPECT_EQ(afterFirstOk, std::vector<std::string>{"Please enter a number."});
  EXPECT_EQ(Texts(), std::vector<std::string>(3, "Please enter a number."));
  // 80 mm wide, the height after the ratio.
  EXPECT_EQ(dialog.printArea.right - dialog.printArea.left, 4535);
  EXPECT_EQ(dialog.printArea.bottom - dialog.printArea.top, 3401);
}

// ---------------------------------------------------------------------------
// Every dialog in every language

TEST_F(DialogsGui, EveryDialogFitsItsTextsInEveryLanguage) {
  // The empty entry stands for the built-in strings. Each .lang file in the lang folder under
  // ZV_BIN_DIR adds one language pack to check.
  std::vector<std::string> packs{""};
  const fs::path langDir = fs::path(std::getenv("ZV_BIN_DIR")) / "lang";
  for (const auto& e : fs::directory_iterator(langDir))
    if (e.path().extension() == ".lang") packs.push_back(e.path().string());
  // At least six entries, the built-in strings and five or more packs, so a missing language
  // folder fails here instead of passing with nothing checked.
  ASSERT_GE(packs.size(), 6u);
  CFakeSurfaceOwner owner;
  for (const std::string& pack : packs) {
    // Each pack starts from the built-in table, so texts a pack lacks cannot come from the pack
    // checked before it.
    ResetStringTable();
    if (!pack.empty()) {
      ASSERT_EQ(EditorRes::LoadLanguagePack(pack), EditorRes::PackStatus::Used) << pack;
    }
    // The dialogs are owned here and destroyed at the end of each pack's turn, so every pack's
    // dialogs are built with that pack's strings.
    std::vector<std::unique_ptr<wxDialog>> dialogs;
    dialogs.emplace_back(new CTransObjDlg(m_frame));
    dialogs.emplace_back(new CTransAreaDlg(m_frame));
    dialogs.emplace_back(new CRotateObjDlg(m_frame));
    dialogs.emplace_back(new CScaleObjDlg(m_frame));
    auto* input = new CInputValDlg(m_frame);
    input->prompt = FormatStringId(IDS_LEVEL_PROMPT, {"X"});
    dialogs.emplace_back(input);
    // An input value prompt is filled in and a large facet count is used so that the dialogs are
    // laid out with long real texts in them.
    dialogs.emplace_back(new CReducePolygonDlg(123456, m_frame));
    dialogs.emplace_back(new CPt2MeshOptDlg(m_frame));
    dialogs.emplace_back(new CCurvedSurfDlg(20, &owner, m_frame));
    dialogs.emplace_back(new CContourOptionDlg(m_frame));
    dialogs.emplace_back(new CQmxOptionDlg(m_frame));
    dialogs.emplace_back(new CQmjOptionDlg(m_frame));
    dialogs.emplace_back(new CPGOptionDlg(m_frame));
    dialogs.emplace_back(new CStlOptionDlg(m_frame));
    dialogs.emplace_back(new CXVLExpOptDlg(m_frame));
    dialogs.emplace_back(new CXVLImpOptDlg(m_frame));
    dialogs.emplace_back(new CPageSetDlg(m_frame));
    for (auto& d : dialogs) {
      // InitDialog fills the controls as showing a dialog would, and the short pump lets the
      // layout settle before sizes are read.
      d->InitDialog();
      d->Show();
      Pump(0.05);
      const wxSize client = d->GetClientSize();
      // Every control shows all of its text and lies inside the dialog.
      std::function<void(wxWindow*, wxPoint)> check = [&](wxWindow* parent, wxPoint origin) {
        for (wxWindow* c : parent->GetChildren()) {
          // Hidden controls take no space, and child top-level windows have their own frames, so
          // neither is checked against this dialog.
          if (!c->IsShown() || c->IsTopLevel()) continue;
          // Positions are made relative to the dialog's client area by adding up each parent's
          // position and client origin on the way down.
          const wxRect r(origin + c->GetPosition(), c->GetSize());
          EXPECT_GE(r.GetLeft(), 0) << pack << " " << d->GetTitle() << " " << c->GetLabel();
          EXPECT_LE(r.GetRight(), client.GetWidth()) << pack << " " << d->GetTitle() << " " << c->GetLabel();
          EXPECT_LE(r.GetBottom(), client.GetHeight()) << pack << " " << d->GetTitle() << " " << c->GetLabel();
          // Text fields are left out of the width test because their width does not come from a
          // label. Every other labelled control must be at least as wide as its best size, or its
          // text would be cut off.
          if (dynamic_cast<wxTextCtrl*>(c) == nullptr && !c->GetLabel().empty()) {
            EXPECT_GE(c->GetSize().GetWidth(), c->GetBestSize().GetWidth())
                << pack << " " << d->GetTitle() << " " << c->GetLabel();
          }
          // Goes down into each child, with the origin moved to that child's client area, so
          // nested panels and boxes are checked as well.
          check(c, origin + c->GetPosition() + c->GetClientAreaOrigin());
        }
      };
      check(d.get(), wxPoint(0, 0));
      d->Hide();
    }
  }
  // Leaves the built-in strings in place for any test that runs after this one.
  ResetStringTable();
}

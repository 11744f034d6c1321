/*
 * Runs one input through the editor's binding of an outside library. The model is given library
 * interfaces whose functions write that input as their result file, and what the model made of it
 * is then checked. A mesh result is taken in through the test command. Object exchange records go
 * through a cross section and then a cut, both with the same plane arguments. The input is held in
 * g_reply only for the run.
 */
#include "document/fuzz/OutsideFuzz.h"

#include <cstring>

#include "base/Preference.h"
#include "base/testsupport/TestPreferences.h"
#include "document/ObjManager.h"
#include "document/fuzz/FuzzSupport.h"
#include "document/OutsideLibraries.h"
#include "mesh/3DObject.h"
#include "platform/Messages.h"

namespace {

// Built once and shared by every run.
const tagPREFERENCE& Preferences() {
  static const tagPREFERENCE prefs = TestPreferences();
  return prefs;
}

// The library's reply: the fuzz input.
const uint8_t* g_reply = nullptr;
size_t g_replySize = 0;

bool WriteReply(const std::string& path) { return WriteFuzzReply(path.c_str(), g_reply, g_replySize); }

// The polygon-mesh library's test command: its result goes to the name
// the editor gave.
int32_t ReplyingTest(int32_t, const char* path) { return WriteReply(path) ? 1 : 0; }

// The merge-and-cut library: a result file of its own beside the input,
// named in the buffer.
int32_t ReplyBeside(const char* input, char* output) {
  const std::string path = CreateOutputFileBeside(input, kOstrelOutputPrefix);
  // A call fails with 0 when the path is empty, when the path and its terminating nul do not fit
  // the buffer, or when the write fails.
  if (path.empty() || path.size() >= kOutsidePathSize || !WriteReply(path)) return 0;
  std::memcpy(output, path.c_str(), path.size() + 1);
  return 1;
}
int32_t ReplyingCrossLine(const char* input, char* output, const double*, const double*) {
  return ReplyBeside(input, output);
}
int32_t ReplyingCut(const char* input, char* output, const double*, const double*, int32_t) {
  return ReplyBeside(input, output);
}

}  // namespace

const char* FuzzOutsideResultName(FuzzOutsideResult kind) {
  return kind == FuzzOutsideResult::MeshResult ? "meshresult" : "objectexchange";
}

std::vector<std::string> FuzzReadOutsideResult(FuzzOutsideResult kind, const uint8_t* data, size_t size) {
  // Messages are kept, not printed: a fuzzer shows millions of them.
  CRecordingMessageSink messages;
  // While this scope lasts, messages go to the recorder.
  CScopedMessageSink scope(&messages);
  g_reply = data;
  g_replySize = size;
  std::vector<std::string> faults;
  C3DObjManager model;
  if (kind == FuzzOutsideResult::MeshResult) {
    CDrunelIf drunel;
    drunel.Test = &ReplyingTest;
    model.RunTest(drunel, 0, Preferences());
  } else {
    COstrelIf ostrel;
    ostrel.GetCrossLine = &ReplyingCrossLine;
    ostrel.CutByPlane = &ReplyingCut;
    std::vector<std::vector<TVECTOR>> lines;
    model.GetCrossLines(ostrel, {0, 0, 0}, {0, 0, 1}, lines);
    // The cross lines never enter the model, so their points get a finite check of their own here.
    for (const auto& line : lines) {
      for (const TVECTOR& p : line) {
        if (!p.IsFinite()) {
          faults.push_back("a cross line has a point that is not finite");
          break;
        }
      }
    }
    CDetachedObjects pieces;
    // The pieces are loaded only when the cut returns a non-negative result.
    if (model.CutByPlane(ostrel, {0, 0, 0}, {0, 0, 1}, FALSE, Preferences(), pieces) >= 0)
      model.LoadCutResult(pieces);
  }
  // Cleared before the check, so nothing later reads the caller's buffer.
  g_reply = nullptr;
  CheckFuzzedModel(model, faults);
  return faults;
}

// When the free heap goes back: only after a change, once the editor has
// been left alone for the whole delay, and once.

#include <gtest/gtest.h>

#include <vector>

#include "editor/core/IdleHeapReturn.h"

namespace {

using namespace std::chrono_literals;
using Ms = CIdleHeapReturn::Duration;
// Due answers the largest duration when nothing is waiting; the cases compare counts, so this is
// the value a test step expects for "no hand-back".
constexpr Ms kNever = Ms::max();

// What happens at a moment after the start, in milliseconds.
struct tagSTEP {
  // Milliseconds after the shared origin at which the step happens.
  int at;
  // kAskBusy asks Due with its busy flag set, as when a command or frame is still running; kAsk
  // asks with it clear.
  enum { kChange, kActivity, kAsk, kAskBusy } what;
  // Read only by the two asking steps; change and activity steps leave it at zero.
  Ms expected = Ms::zero();  // for the questions: what Due answers
};

struct tagCASE {
  const char* name;
  std::vector<tagSTEP> steps;
};

TEST(IdleHeapReturn, ComesOnceAfterAChangeWhenTheEditorWasLeftAloneForTheDelay) {
  // Traced with the 2000 ms delay: a change at 0 asked at 1200 leaves 800; activity at 1500 moves
  // the wait to end at 3500, so an ask at 2000 gets 1500. Once Due has answered 0, later asks get
  // kNever until another change.
  const tagCASE cases[] = {
      {"no change, no hand-back", {{0, tagSTEP::kActivity}, {5000, tagSTEP::kAsk, kNever}}},
      {"left alone after a change",
       {{0, tagSTEP::kChange}, {1200, tagSTEP::kAsk, 800ms}, {2000, tagSTEP::kAsk, 0ms}, {9000, tagSTEP::kAsk, kNever}}},
      {"input before the delay postpones it",
       {{0, tagSTEP::kChange}, {1500, tagSTEP::kActivity}, {2000, tagSTEP::kAsk, 1500ms},
        {3000, tagSTEP::kActivity}, {3500, tagSTEP::kAsk, 1500ms}, {5000, tagSTEP::kAsk, 0ms}}},
      {"a command or frame still running postpones it by the whole delay",
       {{0, tagSTEP::kChange}, {2000, tagSTEP::kAskBusy, 2000ms}, {3000, tagSTEP::kAsk, 1000ms},
        {4000, tagSTEP::kAsk, 0ms}}},
      {"input before the change does not count",
       {{0, tagSTEP::kActivity}, {1000, tagSTEP::kChange}, {2500, tagSTEP::kAsk, 500ms}, {3000, tagSTEP::kAsk, 0ms}}},
      {"a second change while one waits keeps one hand-back",
       {{0, tagSTEP::kChange}, {1000, tagSTEP::kChange}, {2000, tagSTEP::kAsk, 1000ms}, {3000, tagSTEP::kAsk, 0ms},
        {3001, tagSTEP::kAsk, kNever}}},
      {"a change after a hand-back arms it again",
       {{0, tagSTEP::kChange}, {2000, tagSTEP::kAsk, 0ms}, {2500, tagSTEP::kChange}, {4500, tagSTEP::kAsk, 0ms}}},
      {"asked a moment early, it waits at least a tick",
       {{0, tagSTEP::kChange}, {1999, tagSTEP::kAsk, 1ms}}},
  };
  const auto origin = CIdleHeapReturn::Clock::now();
  for (const tagCASE& c : cases) {
    // A fresh object for every case, so no case inherits a waiting hand-back or an activity time
    // from the one before.
    CIdleHeapReturn idle(2000ms);
    for (const tagSTEP& s : c.steps) {
      // Every moment is built from one origin, so the offsets in the table are exact and no real
      // time passes between steps.
      const auto now = origin + Ms(s.at);
      switch (s.what) {
        case tagSTEP::kChange: idle.ChangeEnded(now); break;
        case tagSTEP::kActivity: idle.Activity(now); break;
        case tagSTEP::kAsk:
        case tagSTEP::kAskBusy:
          // Counts are compared so a failure prints plain numbers, tagged with the case name and
          // the step's moment.
          EXPECT_EQ(idle.Due(now, s.what == tagSTEP::kAskBusy).count(), s.expected.count()) << c.name << ", at " << s.at;
          break;
      }
    }
  }
}

}  // namespace

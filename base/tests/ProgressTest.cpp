#include <gtest/gtest.h>

#include <stdexcept>

#include "base/Pools.h"
#include "base/Progress.h"

namespace {

// Records what the progress asks of its display; the user's cancel is
// scripted.
class CRecordingSink : public IProgressSink {
 public:
  bool Begin(const std::string& text, int lower, int upper, int, bool) override {
    log.push_back("begin " + text + " " + std::to_string(lower) + ".." + std::to_string(upper));
    return beginOk;
  }
  void Restart(const std::string& text, int, int, int, bool) override { log.push_back("restart " + text); }
  void SetRange(int lower, int upper, int, bool) override {
    log.push_back("range " + std::to_string(lower) + ".." + std::to_string(upper));
  }
  void Show(int pos, bool final) override { log.push_back("show " + std::to_string(pos) + (final ? " final" : "")); }
  bool CheckCancel() override {
    ++cancelChecks;
    bool c = cancelNext;
    cancelNext = false;
    return c;
  }
  void End() override { log.push_back("end"); }
  void KeepAlive(bool withInput) override { ++(withInput ? pumps : paints); }

  std::vector<std::string> log;
  int paints = 0;
  int pumps = 0;
  bool beginOk = true;
  bool cancelNext = false;
  int cancelChecks = 0;
};

struct FakeClock {
  int64_t now = 1000;
  ProgressClock fn() {
    return [this] { return now; };
  }
};

}  // namespace

TEST(Progress, ThrottlesDrawingButAlwaysDrawsTheEnd) {
  CRecordingSink sink;
  FakeClock clock;
  CProgress p(&sink, clock.fn());
  ASSERT_TRUE(p.Begin("Please wait", 0, 100, 1, 1000, TRUE));
  EXPECT_TRUE(p.SetPos(10));  // position 1, within 500 ms: not drawn
  clock.now += 499;
  EXPECT_TRUE(p.SetPos(20));  // still within
  clock.now += 1;
  EXPECT_TRUE(p.SetPos(30));  // 500 ms: drawn
  clock.now += 10;
  EXPECT_TRUE(p.SetPos(1000));  // the end: drawn at once
  p.End();
  const std::vector<std::string> expected = {"begin Please wait 0..100", "show 3", "show 100 final", "end"};
  EXPECT_EQ(sink.log, expected);
}

// Without Cancel the window takes no input but is kept painted, as often
// as the work reports itself and at most every kPollMs; with Cancel the
// cancel checks keep it alive instead.
TEST(Progress, WithoutCancelTheWindowIsKeptPaintedEveryPollInterval) {
  for (const BOOL allowCancel : {FALSE, TRUE}) {
    CRecordingSink sink;
    FakeClock clock;
    CProgress p(&sink, clock.fn());
    ASSERT_TRUE(p.Begin("Please wait", 0, 100, 1, 100, allowCancel));
    for (int done = 1; done <= 50; ++done) {
      clock.now += 5;
      p.SetPos(done);
    }
    // 250 ms of work in steps of 5 ms: one paint each 15 ms at most.
    for (int i = 0; i < 256 * 50; ++i) {
      if (i % 256 == 0) clock.now += 5;
      p.PollCancel();
    }
    p.End();
    if (allowCancel) {
      EXPECT_EQ(sink.paints, 0);
      EXPECT_GT(sink.cancelChecks, 50);
    } else {
      EXPECT_EQ(sink.cancelChecks, 0);
      EXPECT_GE(sink.paints, 2 * 250 / 20);
      EXPECT_LE(sink.paints, 2 * 250 / static_cast<int>(CProgress::kPollMs) + 1);
    }
  }
}

// Work below an operation keeps the innermost progress's window alive and
// leaves the user's cancel to the operation.
TEST(Progress, WorkBelowKeepsTheInnermostAliveAndLeavesTheCancelToItsOwner) {
  CRecordingSink outerSink, innerSink;
  FakeClock clock;
  EXPECT_EQ(CProgress::Running(), nullptr);
  CProgress::KeepRunningAlive();  // nothing runs: nothing to do
  CProgress outer(&outerSink, clock.fn());
  ASSERT_TRUE(outer.Begin("outer", 0, 100, 1, 100, FALSE));
  {
    CProgress inner(&innerSink, clock.fn());
    ASSERT_TRUE(inner.Begin("inner", 0, 100, 1, 100, TRUE));
    EXPECT_EQ(CProgress::Running(), &inner);
    innerSink.cancelNext = true;
    for (int i = 0; i < 256 * 10; ++i) {
      if (i % 256 == 0) clock.now += 20;
      CProgress::KeepRunningAlive();
    }
    EXPECT_EQ(innerSink.pumps, 10);
    EXPECT_EQ(innerSink.cancelChecks, 0);
    EXPECT_EQ(outerSink.pumps + outerSink.paints, 0);
    EXPECT_FALSE(inner.SetPos(50)) << "the cancel is the owner's to find";
  }
  EXPECT_EQ(CProgress::Running(), &outer);
  for (int i = 0; i < 256; ++i) CProgress::KeepRunningAlive();
  EXPECT_EQ(outerSink.paints, 1);
  outer.End();
  EXPECT_EQ(CProgress::Running(), nullptr);
}

// Work that looks for the user's cancel and keeps the window alive for
// every item, in either order and whatever was polled before it: the
// cancel is answered within a poll interval's work, and the window is
// kept alive all along.
TEST(Progress, LookingForCancelAndKeepingAliveStarveNeither) {
  constexpr int kItems = 200000, kItemsPerMs = 100, kPressedAt = 5000;
  for (const bool pollFirst : {true, false}) {
    for (const int before : {0, 1}) {
      SCOPED_TRACE(std::string(pollFirst ? "poll first" : "keep alive first") + ", " + std::to_string(before) +
                   " poll before");
      CRecordingSink sink;
      FakeClock clock;
      CProgress p(&sink, clock.fn());
      ASSERT_TRUE(p.Begin("x", 0, 100, 1, 100, TRUE));
      for (int i = 0; i < before; ++i) p.PollCancel();
      int answeredAt = -1, pumpsWhenPressed = 0;
      for (int item = 0; item < kItems && answeredAt < 0; ++item) {
        if (item % kItemsPerMs == 0) ++clock.now;
        if (item == kPressedAt) {
          sink.cancelNext = true;
          pumpsWhenPressed = sink.pumps + sink.cancelChecks;
        }
        if (!pollFirst) CProgress::KeepRunningAlive();
        if (p.PollCancel()) answeredAt = item;
        if (pollFirst) CProgress::KeepRunningAlive();
      }
      EXPECT_GE(sink.pumps, 1) << "the keeping alive was starved";
      if (answeredAt < kPressedAt) {
        ADD_FAILURE() << "the cancel was never answered";
        continue;
      }
      const int waitedMs = (answeredAt - kPressedAt) / kItemsPerMs;
      EXPECT_LE(waitedMs, 2 * CProgress::kPollMs);
      // Until the press, 50 ms of work: the window was looked after (by a
      // pump or a cancel check, which pumps too) each kPollMs or so.
      EXPECT_GE(pumpsWhenPressed, kPressedAt / kItemsPerMs / (2 * static_cast<int>(CProgress::kPollMs)));
    }
  }
}

// Entities freed in a destructor keep the running progress's window
// painted as they go, but not while a failure unwinds through that
// destructor.
TEST(Progress, WorkInADestructorKeepsTheWindowAliveExceptWhileAFailureUnwinds) {
  struct Item {
    FakeClock* clock;
    ~Item() { ++clock->now; }  // a millisecond to free
  };
  struct Owner {
    CEntityPtrArray<Item> items;
    ~Owner() { items.DeleteAll(); }
  };
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "failing" : "ending well");
    CRecordingSink sink;
    FakeClock clock;
    CProgress p(&sink, clock.fn());
    ASSERT_TRUE(p.Begin("x", 0, 100, 1, 100, FALSE));
    try {
      Owner owner;
      for (int i = 0; i < 256 * 8; ++i) owner.items.Add(new Item{&clock});
      if (failing) throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(clock.now, 1000 + 256 * 8) << "every item freed";
    if (failing) {
      EXPECT_EQ(sink.paints, 0);
    } else {
      EXPECT_EQ(sink.paints, 8);
    }
  }
}

TEST(Progress, UnchangedPositionSkipsTheCancelCheck) {
  CRecordingSink sink;
  FakeClock clock;
  CProgress p(&sink, clock.fn());
  ASSERT_TRUE(p.Begin("x", 0, 100, 1, 10000, TRUE));
  EXPECT_TRUE(p.SetPos(100));  // position 1
  int checks = sink.cancelChecks;
  sink.cancelNext = true;
  EXPECT_TRUE(p.SetPos(101));  // still position 1: no check, no cancel
  EXPECT_EQ(sink.cancelChecks, checks);
  EXPECT_FALSE(p.SetPos(200));  // position 2: the cancel is seen
  // Without cancel allowed the check is never made.
  CProgress q(&sink, clock.fn());
  ASSERT_TRUE(q.Begin("x", 0, 100, 1, 100, FALSE));
  checks = sink.cancelChecks;
  sink.cancelNext = true;
  EXPECT_TRUE(q.SetPos(50));
  EXPECT_EQ(sink.cancelChecks, checks);
}

TEST(Progress, NestingCountsAndFailedBeginDoesNothing) {
  CRecordingSink sink;
  EXPECT_EQ(g_bInProgress, 0);
  {
    CProgress outer(&sink);
    ASSERT_TRUE(outer.Begin("outer", 0, 100, 1, 10, TRUE));
    {
      CProgress inner(&sink);
      ASSERT_TRUE(inner.Begin("inner", 0, 100, 1, 10, TRUE));
      EXPECT_EQ(g_bInProgress, 2);
    }
    EXPECT_EQ(g_bInProgress, 1);  // the inner end does not clear the outer
    outer.End();
    outer.End();
    EXPECT_EQ(g_bInProgress, 0);
  }
  CRecordingSink failing;
  failing.beginOk = false;
  CProgress p(&failing);
  EXPECT_FALSE(p.Begin("x", 0, 100, 1, 10, TRUE));
  EXPECT_EQ(g_bInProgress, 0);
  failing.cancelNext = true;
  EXPECT_TRUE(p.SetPos(5));
  EXPECT_FALSE(p.CheckCancel());
  EXPECT_FALSE(p.Restart("y", 0, 10, 1, 10, TRUE));
  p.End();
  EXPECT_EQ(failing.log, std::vector<std::string>{"begin x 0..100"});
}

TEST(Progress, DegenerateRangesAndTotals) {
  CRecordingSink sink;
  CProgress p(&sink);
  ASSERT_TRUE(p.Begin("x", 0, 0, 1, 0, TRUE));  // nothing to do at all
  EXPECT_TRUE(p.SetPos(0));
  EXPECT_TRUE(p.SetPos(5));
  ASSERT_TRUE(p.SetRange(0, 100, 1, 0, TRUE));
  EXPECT_TRUE(p.SetPos(7));
  ASSERT_TRUE(p.SetRange(0, 100, 1, 3, TRUE));
  EXPECT_TRUE(p.SetPos(3));
  EXPECT_EQ(p.GetPosition(), 100);
  EXPECT_TRUE(p.SetPos(2000000000));  // beyond the total: held at the top
  EXPECT_EQ(p.GetPosition(), 100);
}

TEST(Progress, RestartKeepsTheBookkeeping) {
  CRecordingSink sink;
  FakeClock clock;
  CProgress p(&sink, clock.fn());
  ASSERT_TRUE(p.Begin("one", 0, 100, 1, 100, TRUE));
  clock.now += 600;
  p.SetPos(40);
  ASSERT_TRUE(p.Restart("two", 0, 10, 1, 10, TRUE));
  EXPECT_EQ(p.GetPosition(), 40);
  p.SetPos(10);
  EXPECT_EQ(sink.log.back(), "show 10 final");
}

TEST(Progress, PercentText) {
  struct Case {
    int pos, lower, upper;
    const char* text;
  };
  const Case cases[] = {{0, 0, 100, "0%"},  {50, 0, 100, "50%"},  {100, 0, 100, "100%"}, {99, 0, 100, "99%"},
                        {5, 0, 10, "50%"},  {30, 20, 30, "100%"}, {25, 20, 30, "50%"},   {7, 7, 7, "100%"}};
  for (const Case& c : cases) EXPECT_EQ(FormatProgressPercent(c.pos, c.lower, c.upper), c.text);
}

TEST(Progress, FactoryChoosesTheSink) {
  CRecordingSink* made = nullptr;
  auto old = SetProgressSinkFactory([&] {
    auto s = std::make_unique<CRecordingSink>();
    made = s.get();
    return s;
  });
  {
    CProgress p;
    ASSERT_NE(made, nullptr);
    p.Begin("made", 0, 1, 1, 1, FALSE);
    EXPECT_EQ(made->log.front(), "begin made 0..1");
  }
  SetProgressSinkFactory(old);
}

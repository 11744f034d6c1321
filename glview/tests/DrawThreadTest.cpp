#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "glview/DrawThread.h"
#include "glview/ViewHost.h"
#include "platform/Exceptions.h"

namespace {

tagDRAWTHREAD_PARAMS Params(BOOL useThread, COLORREF top = 1) {
  tagDRAWTHREAD_PARAMS p;
  p.useThread = useThread;
  p.backTop = top;
  return p;
}

// A frame that polls for an abort until it is told to finish.
struct Frame {
  std::atomic<bool> finish{false};
  std::atomic<bool> started{false};
  std::atomic<bool> aborted{false};

  CDrawThreadCtrl::Body Body() {
    return [this](CDrawThreadCtrl* ctrl) {
      started = true;
      while (!finish) {
        if (ctrl->IsAborted()) {
          aborted = true;
          return FALSE;
        }
        std::this_thread::yield();
      }
      ctrl->Complete(TRUE);
      return TRUE;
    };
  }
};

struct Shown {
  std::vector<COLORREF> frames;  // backTop of each frame shown
  std::vector<std::thread::id> threads;
  CDrawThreadCtrl::Completion Completion() {
    return [this](BOOL completed, const tagDRAWTHREAD_PARAMS& p) {
      EXPECT_TRUE(completed);
      frames.push_back(p.backTop);
      threads.push_back(std::this_thread::get_id());
    };
  }
};

void WaitFor(const std::atomic<bool>& flag) {
  while (!flag) std::this_thread::yield();
}

TEST(DrawThread, StopWithoutWorkerReturnsAndNothingIsShown) {
  CDrawThreadCtrl ctrl;
  ctrl.Stop();
  EXPECT_FALSE(ctrl.IsRunning());
  EXPECT_FALSE(ctrl.IsAborted());
  EXPECT_EQ(ctrl.DispatchCompletions(), 0);
}

TEST(DrawThread, InlineFramesRunToTheEndAndCannotBeAborted) {
  CDrawThreadCtrl ctrl;
  Shown shown;
  ctrl.SetParams(Params(FALSE, 7));
  bool ran = false;
  BOOL result = ctrl.Start(
      [&](CDrawThreadCtrl* c) {
        EXPECT_FALSE(c->IsAborted());
        ran = true;
        c->Complete(TRUE);
        return TRUE;
      },
      shown.Completion());
  EXPECT_TRUE(ran);
  EXPECT_TRUE(result);
  // Shown at once, on the calling thread.
  ASSERT_EQ(shown.frames.size(), 1u);
  EXPECT_EQ(shown.frames[0], 7u);
  EXPECT_EQ(shown.threads[0], std::this_thread::get_id());
  EXPECT_EQ(ctrl.DispatchCompletions(), 0);
}

TEST(DrawThread, ACompletedFrameIsShownOnTheDispatchingThread) {
  CDrawThreadCtrl ctrl;
  Shown shown;
  Frame frame;
  ctrl.SetParams(Params(TRUE, 3));
  frame.finish = true;
  EXPECT_TRUE(ctrl.Start(frame.Body(), shown.Completion()));
  while (ctrl.IsRunning()) std::this_thread::yield();
  EXPECT_TRUE(shown.frames.empty());  // never on the worker
  EXPECT_EQ(ctrl.DispatchCompletions(), 1);
  ASSERT_EQ(shown.frames.size(), 1u);
  EXPECT_EQ(shown.frames[0], 3u);
  EXPECT_EQ(shown.threads[0], std::this_thread::get_id());
  EXPECT_EQ(ctrl.DispatchCompletions(), 0);
}

TEST(DrawThread, ANewFrameAbortsTheRunningOneAndOnlyTheNewOneIsShown) {
  CDrawThreadCtrl ctrl;
  Shown shown;
  Frame older, newer;
  ctrl.SetParams(Params(TRUE, 1));
  ctrl.Start(older.Body(), shown.Completion());
  WaitFor(older.started);
  ctrl.SetParams(Params(TRUE, 2));  // stops and joins the older frame
  EXPECT_TRUE(older.aborted);
  EXPECT_FALSE(ctrl.IsRunning());
  newer.finish = true;
  ctrl.Start(newer.Body(), shown.Completion());
  ctrl.Stop();  // joins; the newer frame had completed
  // A stop between completion and showing drops the frame too.
  EXPECT_EQ(ctrl.DispatchCompletions(), 1);
  EXPECT_TRUE(shown.frames.empty());

  Frame third;
  third.finish = true;
  ctrl.SetParams(Params(TRUE, 3));
  ctrl.Start(third.Body(), shown.Completion());
  while (ctrl.IsRunning()) std::this_thread::yield();
  ctrl.DispatchCompletions();
  EXPECT_EQ(shown.frames, std::vector<COLORREF>{3});
}

TEST(DrawThread, ACompletionQueuedBeforeANewFrameStartsIsDropped) {
  CDrawThreadCtrl ctrl;
  Shown shown;
  std::vector<std::function<void()>> posted;
  ctrl.SetPoster([&](std::function<void()> task) { posted.push_back(std::move(task)); });
  Frame first;
  first.finish = true;
  ctrl.SetParams(Params(TRUE, 1));
  ctrl.Start(first.Body(), shown.Completion());
  while (ctrl.IsRunning()) std::this_thread::yield();
  ASSERT_EQ(posted.size(), 1u);
  // A restart: the second frame runs while the first one's completion waits.
  Frame second;
  ctrl.SetParams(Params(TRUE, 2));
  ctrl.Start(second.Body(), shown.Completion());
  posted[0]();
  EXPECT_TRUE(shown.frames.empty());
  second.finish = true;
  while (ctrl.IsRunning()) std::this_thread::yield();
  ASSERT_EQ(posted.size(), 2u);
  posted[1]();
  EXPECT_EQ(shown.frames, std::vector<COLORREF>{2});
  EXPECT_EQ(ctrl.GetSerial(), 2u);
}

TEST(DrawThread, AbortAndRestartManyTimes) {
  // Under the thread sanitizer this exercises the hand-over of parameters,
  // the abort flag and the completion queue.
  CDrawThreadCtrl ctrl;
  Shown shown;
  std::atomic<int> rendered{0};
  int data = 0;  // written by the user-interface thread between frames only
  for (int i = 0; i < 200; ++i) {
    ctrl.SetParams(Params(TRUE, static_cast<COLORREF>(i)));
    data = i;
    ctrl.Start(
        [&](CDrawThreadCtrl* c) {
          int seen = data;  // the frame reads what the UI thread set
          for (int k = 0; k < 1000 && !c->IsAborted(); ++k) std::this_thread::yield();
          if (c->IsAborted()) return FALSE;
          EXPECT_EQ(seen, static_cast<int>(c->GetParams().backTop));
          rendered++;
          c->Complete(TRUE);
          return TRUE;
        },
        shown.Completion());
    if (i % 3 == 0) ctrl.DispatchCompletions();
  }
  ctrl.Stop();
  ctrl.DispatchCompletions();
  // Whatever was shown was shown once, newest last.
  EXPECT_LE(shown.frames.size(), static_cast<size_t>(rendered.load()));
  for (size_t i = 1; i < shown.frames.size(); ++i) EXPECT_LT(shown.frames[i - 1], shown.frames[i]);
}

TEST(DrawThread, TheControllerCanGoWhileACompletionWaits) {
  std::function<void()> waiting;
  Shown shown;
  {
    CDrawThreadCtrl ctrl;
    ctrl.SetPoster([&](std::function<void()> task) { waiting = std::move(task); });
    Frame frame;
    frame.finish = true;
    ctrl.SetParams(Params(TRUE));
    ctrl.Start(frame.Body(), shown.Completion());
    while (ctrl.IsRunning()) std::this_thread::yield();
  }
  ASSERT_TRUE(waiting);
  waiting();  // the controller is gone: nothing is shown, nothing breaks
  EXPECT_TRUE(shown.frames.empty());
}

// The view of the frames below: which frames failed.
struct FailureHost : IGLViewHost {
  std::vector<COLORREF> failed;  // backTop of each failed frame
  std::vector<std::thread::id> threads;
  void OnDrawFailed(const tagDRAWTHREAD_PARAMS& p) override {
    failed.push_back(p.backTop);
    threads.push_back(std::this_thread::get_id());
  }
};

// A frame that runs out of memory, in each way memory can run out, gives up
// as an aborted one does: inline, Start answers FALSE and the view hears of
// it at once; threaded, the view hears of it on the dispatching thread.
// Nothing of the frame is shown, and the next frame is drawn as usual.
TEST(DrawThread, AFrameThatRunsOutOfMemoryIsReportedNotShown) {
  const std::vector<std::function<void()>> failures = {
      [] { throw std::bad_alloc(); },
      [] { AfxThrowMemoryException(); },
      [] { std::vector<double>().resize(std::vector<double>().max_size() + 1); },  // length_error
  };
  for (BOOL threaded : {FALSE, TRUE}) {
    for (size_t k = 0; k < failures.size(); ++k) {
      SCOPED_TRACE(std::string(threaded ? "threaded " : "inline ") + std::to_string(k));
      CDrawThreadCtrl ctrl;
      FailureHost host;
      Shown shown;
      tagDRAWTHREAD_PARAMS p = Params(threaded, 10 + static_cast<COLORREF>(k));
      p.view = &host;
      ctrl.SetParams(p);
      const BOOL started = ctrl.Start(
          [&](CDrawThreadCtrl* c) {
            failures[k]();
            c->Complete(TRUE);
            return TRUE;
          },
          shown.Completion());
      EXPECT_EQ(started, threaded);
      while (ctrl.IsRunning()) std::this_thread::yield();
      if (!threaded) {
        EXPECT_EQ(host.failed.size(), 1u);  // at once
        EXPECT_EQ(ctrl.DispatchCompletions(), 0);
      } else {
        EXPECT_TRUE(host.failed.empty());  // never on the worker
        EXPECT_EQ(ctrl.DispatchCompletions(), 1);
      }
      ASSERT_EQ(host.failed.size(), 1u);
      EXPECT_EQ(host.failed[0], 10 + k);
      EXPECT_EQ(host.threads[0], std::this_thread::get_id());
      EXPECT_FALSE(ctrl.IsPending());
      EXPECT_TRUE(shown.frames.empty());

      Frame next;
      next.finish = true;
      p.backTop = 99;
      ctrl.SetParams(p);
      ctrl.Start(next.Body(), shown.Completion());
      while (ctrl.IsRunning()) std::this_thread::yield();
      ctrl.DispatchCompletions();
      EXPECT_EQ(shown.frames, std::vector<COLORREF>{99});
      EXPECT_EQ(host.failed.size(), 1u);
    }
  }
}

// A failed frame superseded before its report came through, or stopped, is
// not reported: the view has moved on.
TEST(DrawThread, AFailureOfASupersededFrameIsDropped) {
  CDrawThreadCtrl ctrl;
  FailureHost host;
  Shown shown;
  tagDRAWTHREAD_PARAMS p = Params(TRUE, 1);
  p.view = &host;
  ctrl.SetParams(p);
  ctrl.Start([](CDrawThreadCtrl*) -> BOOL { throw std::bad_alloc(); }, shown.Completion());
  ctrl.Stop();
  EXPECT_EQ(ctrl.DispatchCompletions(), 1);
  EXPECT_TRUE(host.failed.empty());
  // The engine could not even start the frame: told at once.
  EXPECT_FALSE(ctrl.Fail());
  EXPECT_EQ(host.failed, std::vector<COLORREF>{1});
}

}  // namespace

#pragma once
// The drawing thread. Software frames can take long, so they are rendered
// on one worker thread while the window stays responsive; a new change
// stops the frame in progress. CDrawThreadCtrl carries the parameters of
// the current frame, starts it (on the worker, or inline for printing,
// draft and OpenGL frames), lets the drawers poll for an abort, and stops
// a running frame before anything the frame reads is changed.
//
// The worker never touches the window. A completed frame queues its
// completion, stamped with the frame's serial, to the user-interface
// thread (through the poster the window installs); there it is called only
// when no later frame has started and no stop has come in between, so an
// aborted or superseded frame is never shown.
//
// A frame that runs out of memory gives up as an aborted one does (the
// memory it held goes with it) and is not shown; the view hears of it
// through IGLViewHost::OnDrawFailed on the user-interface thread, at once
// for an inline frame, queued like a completion for a threaded one.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "glview/GLViewDefs.h"

class CDC;
class IGLViewHost;
class IGLViewScreenCtrl;
class IGLViewVertexBufferCtrl;

struct tagDRAWTHREAD_PARAMS {
  IGLViewHost* view = nullptr;
  CDC* dc = nullptr;                 // the device context the frame is for
  BOOL useThread = FALSE;            // software frames that are neither printed nor drafts
  BOOL printing = FALSE;
  BOOL draft = FALSE;                // drawn during a drag
  BOOL blend = TRUE;                 // honour the materials' transparency
  IGLViewVertexBufferCtrl* buffers = nullptr;
  IGLViewScreenCtrl* screens = nullptr;
  const tagGLVIEW_LIGHT_INFO* lights = nullptr;
  COLORREF backTop = 0xA0A0A0;
  COLORREF backBottom = 0xF0F0F0;
};

class CDrawThreadCtrl {
 public:
  // Renders one frame; TRUE when it completed (and called Complete).
  using Body = std::function<BOOL(CDrawThreadCtrl*)>;
  // Shows a completed frame; runs on the user-interface thread.
  using Completion = std::function<void(BOOL completed, const tagDRAWTHREAD_PARAMS& params)>;
  // Hands a task to the user-interface thread's event loop.
  using Poster = std::function<void(std::function<void()>)>;

  CDrawThreadCtrl();
  ~CDrawThreadCtrl();
  CDrawThreadCtrl(const CDrawThreadCtrl&) = delete;
  CDrawThreadCtrl& operator=(const CDrawThreadCtrl&) = delete;

  // Without a poster, completions wait until DispatchCompletions runs them.
  void SetPoster(Poster poster);
  // Runs the completions waiting for the calling (user-interface) thread;
  // returns how many were called.
  int DispatchCompletions();

  // Stops the running frame, then takes the parameters of the next.
  void SetParams(const tagDRAWTHREAD_PARAMS& params);
  const tagDRAWTHREAD_PARAMS& GetParams() const { return m_params; }

  // Threaded: starts the worker and returns TRUE at once. Inline: runs the
  // body on the calling thread and returns its result, FALSE when it ran
  // out of memory. A running frame is stopped and joined first.
  BOOL Start(Body body, Completion completion);
  // A frame that cannot even start for lack of memory (its engine could not
  // have its surfaces): the view hears of it as of a frame that ran out of
  // memory. Returns FALSE, for the engine to pass on.
  BOOL Fail();
  // Returns once the worker has ended; a completion still waiting for the
  // user-interface thread is dropped.
  void Stop();
  // TRUE when the current threaded frame is to give up; inline frames
  // cannot be aborted.
  BOOL IsAborted() const {
    return m_threaded && m_shared->abort.load(std::memory_order_relaxed);
  }
  // Called by the body when the frame is done; a nonzero flag shows it.
  void Complete(BOOL flag);

  BOOL IsRunning() const;
  // A frame started and has neither been shown nor stopped: it renders,
  // or its completion waits for the user-interface thread.
  BOOL IsPending() const;
  // The serial of the last frame started (0 before any).
  uint64_t GetSerial() const { return m_serial; }

 private:
  // What the worker and posted completions share with the controller; it
  // outlives the controller while a posted task still holds it.
  struct Shared {
    std::atomic<bool> abort{false};
    std::atomic<bool> done{true};
    std::mutex lock;                              // guards the fields below
    uint64_t showable = 0;                        // the serial whose completion may still show
    std::deque<std::function<void()>> waiting;    // completions without a poster
    Poster poster;
  };

  void PostCompletion(uint64_t serial);
  void PostFailure(uint64_t serial);
  // Queues `show` for the user-interface thread; it runs there only while
  // the frame `serial` may still be shown, and ends that.
  void PostShowable(uint64_t serial, std::function<void()> show);

  std::shared_ptr<Shared> m_shared;
  tagDRAWTHREAD_PARAMS m_params;
  Completion m_completion;
  std::thread m_worker;
  bool m_threaded = false;
  uint64_t m_serial = 0;
  uint64_t m_frameSerial = 0;  // the serial of the frame the body runs
};

// The one controller of the process.
CDrawThreadCtrl& GLViewDrawThread();

#include "glview/DrawThread.h"

#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "glview/ViewHost.h"
#include "platform/Exceptions.h"

namespace {

// Runs a frame's body. A frame that runs out of memory (the language's or
// the framework's memory exception, or a size beyond what can be had)
// gives up like an aborted one; `failed` says so.
BOOL RunBody(const CDrawThreadCtrl::Body& body, CDrawThreadCtrl* ctrl, bool& failed) {
  failed = false;
  try {
    return body ? body(ctrl) : FALSE;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  } catch (const CMemoryException&) {
  }
  failed = true;
  return FALSE;
}

}  // namespace

CDrawThreadCtrl::CDrawThreadCtrl() : m_shared(std::make_shared<Shared>()) {}

CDrawThreadCtrl::~CDrawThreadCtrl() { Stop(); }

void CDrawThreadCtrl::SetPoster(Poster poster) {
  std::lock_guard<std::mutex> hold(m_shared->lock);
  m_shared->poster = std::move(poster);
}

int CDrawThreadCtrl::DispatchCompletions() {
  int n = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> hold(m_shared->lock);
      if (m_shared->waiting.empty()) return n;
      task = std::move(m_shared->waiting.front());
      m_shared->waiting.pop_front();
    }
    task();
    ++n;
  }
}

void CDrawThreadCtrl::SetParams(const tagDRAWTHREAD_PARAMS& params) {
  Stop();
  m_params = params;
}

BOOL CDrawThreadCtrl::Start(Body body, Completion completion) {
  Stop();
  m_completion = std::move(completion);
  m_frameSerial = ++m_serial;
  {
    std::lock_guard<std::mutex> hold(m_shared->lock);
    m_shared->showable = m_frameSerial;
  }
  if (!m_params.useThread) {
    m_threaded = false;
    bool failed = false;
    const BOOL result = RunBody(body, this, failed);
    {
      std::lock_guard<std::mutex> hold(m_shared->lock);
      if (m_shared->showable == m_frameSerial) m_shared->showable = 0;  // done, shown or not
    }
    if (failed) return Fail();
    return result;
  }
  m_threaded = true;
  m_shared->abort.store(false);
  m_shared->done.store(false);
  try {
    m_worker = std::thread([this, body = std::move(body), serial = m_frameSerial] {
      try {
        bool failed = false;
        RunBody(body, this, failed);
        if (failed) PostFailure(serial);
      } catch (...) {
        // Any other failure, or one that cannot even be told: the frame
        // is simply not shown.
        std::lock_guard<std::mutex> hold(m_shared->lock);
        if (m_shared->showable == serial) m_shared->showable = 0;
      }
      m_shared->done.store(true);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the system is out of resources, as it is out of
    // memory for the frame.
  } catch (const std::bad_alloc&) {
  }
  if (m_worker.joinable()) return TRUE;
  m_threaded = false;
  m_shared->done.store(true);
  {
    std::lock_guard<std::mutex> hold(m_shared->lock);
    if (m_shared->showable == m_frameSerial) m_shared->showable = 0;
  }
  return Fail();
}

BOOL CDrawThreadCtrl::Fail() {
  // On the user-interface thread: the view hears of it at once.
  if (m_params.view != nullptr) m_params.view->OnDrawFailed(m_params);
  return FALSE;
}

void CDrawThreadCtrl::Stop() {
  if (m_worker.joinable()) {
    m_shared->abort.store(true);
    m_worker.join();
  }
  std::lock_guard<std::mutex> hold(m_shared->lock);
  m_shared->showable = 0;
}

BOOL CDrawThreadCtrl::IsRunning() const { return m_worker.joinable() && !m_shared->done.load(); }

BOOL CDrawThreadCtrl::IsPending() const {
  std::lock_guard<std::mutex> hold(m_shared->lock);
  return m_shared->showable != 0 ? TRUE : FALSE;
}

void CDrawThreadCtrl::Complete(BOOL flag) {
  if (!flag) return;
  if (!m_threaded) {
    if (m_completion) m_completion(flag, m_params);
    return;
  }
  PostCompletion(m_frameSerial);
}

void CDrawThreadCtrl::PostCompletion(uint64_t serial) {
  PostShowable(serial, [completion = m_completion, params = m_params] {
    if (completion) completion(TRUE, params);
  });
}

void CDrawThreadCtrl::PostFailure(uint64_t serial) {
  PostShowable(serial, [params = m_params] {
    if (params.view != nullptr) params.view->OnDrawFailed(params);
  });
}

void CDrawThreadCtrl::PostShowable(uint64_t serial, std::function<void()> show) {
  std::shared_ptr<Shared> shared = m_shared;
  std::function<void()> task = [shared, serial, show = std::move(show)] {
    {
      std::lock_guard<std::mutex> hold(shared->lock);
      if (shared->showable != serial) return;  // stopped or superseded meanwhile
      shared->showable = 0;
    }
    show();
  };
  Poster poster;
  {
    std::lock_guard<std::mutex> hold(shared->lock);
    if (!shared->poster) {
      shared->waiting.push_back(std::move(task));
      return;
    }
    poster = shared->poster;
  }
  poster(std::move(task));
}

CDrawThreadCtrl& GLViewDrawThread() {
  static CDrawThreadCtrl ctrl;
  return ctrl;
}

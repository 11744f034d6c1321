#include "glview/DrawThread.h"

#include <utility>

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
    const BOOL result = body ? body(this) : FALSE;
    std::lock_guard<std::mutex> hold(m_shared->lock);
    if (m_shared->showable == m_frameSerial) m_shared->showable = 0;  // done, shown or not
    return result;
  }
  m_threaded = true;
  m_shared->abort.store(false);
  m_shared->done.store(false);
  m_worker = std::thread([this, body = std::move(body), serial = m_frameSerial] {
    try {
      if (body) body(this);
    } catch (...) {
      // A frame that fails (memory) is simply not shown.
      std::lock_guard<std::mutex> hold(m_shared->lock);
      if (m_shared->showable == serial) m_shared->showable = 0;
    }
    m_shared->done.store(true);
  });
  return TRUE;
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
  std::shared_ptr<Shared> shared = m_shared;
  std::function<void()> task = [shared, serial, completion = m_completion, params = m_params] {
    {
      std::lock_guard<std::mutex> hold(shared->lock);
      if (shared->showable != serial) return;  // stopped or superseded meanwhile
      shared->showable = 0;
    }
    if (completion) completion(TRUE, params);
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

#pragma once
// A view for tests: records every hint, drawing switch and busy change in
// the order they arrive.

#include <string>
#include <vector>

#include "document/DocCore.h"
#include "mesh/3DObject.h"

class CRecordingObserver : public IDocObserver {
 public:
  struct Hint {
    uint32_t hint;
    CObjectArray objects;  // a copy of the changed objects (hint 9)
  };

  void OnUpdate(IDocObserver*, uint32_t hint, const CObjectArray* objects) override {
    m_hints.push_back({hint, objects != nullptr ? *objects : CObjectArray{}});
    m_events.push_back("hint " + HintText(hint));
  }
  void EnableDraw(BOOL enable) override { m_events.push_back(enable ? "draw on" : "draw off"); }
  void SetBusy(BOOL busy) override { m_events.push_back(busy ? "busy" : "idle"); }
  void OnModifiedChanged(BOOL modified) override { m_events.push_back(modified ? "modified" : "clean"); }
  // With m_takesReleases the view takes display releases: it records them
  // ("release A C", by the objects' names) and says it let go.
  BOOL ReleaseDisplay(const CObjectArray& objects) override {
    if (!m_takesReleases) return FALSE;
    std::string event = "release";
    for (const C3DObject* obj : objects) event += " " + obj->m_name.name;
    m_events.push_back(event);
    return TRUE;
  }
  bool m_takesReleases = false;

  std::vector<uint32_t> HintCodes() const {
    std::vector<uint32_t> codes;
    for (const Hint& h : m_hints) codes.push_back(h.hint);
    return codes;
  }
  void Clear() {
    m_hints.clear();
    m_events.clear();
  }

  static std::string HintText(uint32_t hint) {
    std::string s = std::to_string(HintCode(hint));
    return IsDraftHint(hint) ? s + " draft" : s;
  }

  std::vector<Hint> m_hints;
  std::vector<std::string> m_events;
};

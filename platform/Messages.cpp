/*
 * Routes every user-visible message through one replaceable sink held in an atomic pointer; while
 * none is installed, messages go to standard error.
 */
#include "Messages.h"

#include <atomic>
#include <cstdio>

#include "StringTable.h"

namespace {

class CStderrSink : public IMessageSink {
 public:
  int Show(const std::string& text, const std::string& title, UINT type) override {
    std::fprintf(stderr, "%s%s%s\n", title.c_str(), title.empty() ? "" : ": ", text.c_str());
    // With no one to answer, yes/no types get No and every other type gets OK.
    if ((type & 0xF) == MB_YESNO || (type & 0xF) == MB_YESNOCANCEL) return IDNO;
    return IDOK;
  }
};

CStderrSink g_stderrSink;
std::atomic<IMessageSink*> g_sink{nullptr};

}  // namespace

IMessageSink* SetMessageSink(IMessageSink* sink) { return g_sink.exchange(sink); }

IMessageSink& GetMessageSink() {
  IMessageSink* s = g_sink.load();
  return s ? *s : g_stderrSink;
}

int AfxMessageBox(const std::string& text, UINT type) { return GetMessageSink().Show(text, std::string(), type); }

int AfxMessageBox(UINT stringId, UINT type) { return AfxMessageBox(LoadString(stringId), type); }

int ShowErrorBox(const std::string& text, UINT type) {
  // The title comes from the string table, unlike AfxMessageBox, which passes an empty title.
  return GetMessageSink().Show(text, LoadString(IDS_FW_ERROR_TITLE), type);
}

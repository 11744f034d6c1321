// Linked into every gui test program: an assertion of the toolkit fails
// the test that raised it (outside a test, the program's run), besides
// going to the log as in the editor. So does a critical message of the
// toolkit's own libraries (a check of their arguments or state that
// failed, "Gtk-CRITICAL **: ..."), which they log and go on from, and,
// once the program has made its log target with
// FailOnToolkitDebugMessages, a debug message of the toolkit.

#include "FailTestOnAssert.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/log.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/AssertHandler.h"

namespace {

void FailTheTest(const std::string& text) { ADD_FAILURE() << text; }

// The toolkit's libraries whose critical messages are faults of ours or
// theirs: the widgets, their drawing layer and the object system.
constexpr const char* kToolkitDomains[] = {"Gtk", "Gdk", "GLib-GObject"};

// Every message of the libraries comes here, those logged the older way
// too; each is written as the libraries write it.
GLogWriterOutput FailOnCritical(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  const GLogWriterOutput written = g_log_writer_default(level, fields, count, data);
  if ((level & G_LOG_LEVEL_CRITICAL) == 0) return written;
  std::string domain, message;
  for (gsize i = 0; i < count; ++i) {
    const auto text = [&] {
      const auto* v = static_cast<const char*>(fields[i].value);
      return fields[i].length < 0 ? std::string(v) : std::string(v, static_cast<size_t>(fields[i].length));
    };
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = text();
    if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = text();
  }
  for (const char* d : kToolkitDomains)
    if (domain == d) ADD_FAILURE() << domain << "-CRITICAL **: " << message;
  return written;
}

class CFailingLog : public wxLog {
 public:
  explicit CFailingLog(wxLog* inner) : m_inner(inner) {}
  void Flush() override {
    m_inner->Flush();
    wxLog::Flush();
  }

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override {
    m_inner->LogRecord(level, msg, info);
    // The toolkit's own messages carry its component ("wx", "wx/..."); ours
    // carry none.
    const char* c = info.component;
    if (level == wxLOG_Debug && c != nullptr && std::strncmp(c, "wx", 2) == 0 && (c[2] == '\0' || c[2] == '/'))
      ADD_FAILURE() << "the toolkit's debug message: " << msg.utf8_string();
  }

 private:
  std::unique_ptr<wxLog> m_inner;
};

[[maybe_unused]] const bool g_installed = [] {
  SetAssertReport(FailTheTest);
  InstallAssertHandler();
  g_log_set_writer_func(FailOnCritical, nullptr, nullptr);
  return true;
}();

}  // namespace

void FailOnToolkitDebugMessages(wxLog* inner) {
  if (inner == nullptr && wxTheApp != nullptr && wxTheApp->GetTraits() != nullptr)
    inner = wxTheApp->GetTraits()->CreateLogTarget();
  if (inner == nullptr) inner = new wxLogStderr;
  delete wxLog::SetActiveTarget(new CFailingLog(inner));
}

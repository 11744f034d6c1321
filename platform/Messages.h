#pragma once
// The message seam: every text the core wants the user to see goes through
// one sink. The editor installs a sink that shows message boxes; tests
// install one that records; the default writes to standard error.

#include <string>
#include <vector>

#include "Types.h"

enum MessageType : UINT {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
};

enum MessageResult : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

class IMessageSink {
 public:
  virtual ~IMessageSink() = default;
  // Shows `text` with `title` (empty: the application's name) and returns
  // the button the user chose.
  virtual int Show(const std::string& text, const std::string& title, UINT type) = 0;
};

// Installs a sink (nullptr restores the default); returns the previous one.
IMessageSink* SetMessageSink(IMessageSink* sink);
IMessageSink& GetMessageSink();

int AfxMessageBox(const std::string& text, UINT type = MB_OK);
int AfxMessageBox(UINT stringId, UINT type = MB_OK);
// A box titled "Error", as the system's own failures are shown.
int ShowErrorBox(const std::string& text, UINT type = MB_OK | MB_ICONINFORMATION);

// A sink for tests: keeps every message and answers with a fixed button.
class CRecordingMessageSink : public IMessageSink {
 public:
  struct Entry {
    std::string text;
    std::string title;
    UINT type;
  };
  explicit CRecordingMessageSink(int answer = IDOK) : m_answer(answer) {}
  int Show(const std::string& text, const std::string& title, UINT type) override {
    m_entries.push_back({text, title, type});
    return m_answer;
  }
  std::vector<Entry> m_entries;
  int m_answer;
};

// Installs a sink for the lifetime of a scope.
class CScopedMessageSink {
 public:
  explicit CScopedMessageSink(IMessageSink* sink) : m_prev(SetMessageSink(sink)) {}
  ~CScopedMessageSink() { SetMessageSink(m_prev); }
  CScopedMessageSink(const CScopedMessageSink&) = delete;
  CScopedMessageSink& operator=(const CScopedMessageSink&) = delete;

 private:
  IMessageSink* m_prev;
};

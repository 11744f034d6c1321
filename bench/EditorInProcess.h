#pragma once
// The real editor run in the benchmark's own process (it needs an X
// server: tools/xvfb-session): started with a configuration folder of its
// own, its events dispatched by the benchmark. The program that includes
// this has its own wxIMPLEMENT_APP_NO_MAIN(CZelvaneApp) and defines
// ZV_BIN_DIR_FALLBACK, the folder of the built editor; it is linked with
// GLib, whose main loop it turns.

#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/evtloop.h>

#include "document/ZelvaneDoc.h"
#include "editor/wx/App.h"
#include "editor/wx/ZelvaneView.h"
#include "glview/Device.h"

extern char** environ;

namespace editorbench {

// Starts the application in this process with the "GL" preference given,
// in a configuration folder of its own (named in `configFolder`, for the
// caller to remove).
inline bool StartApp(int argc, char** argv, int drawingMethod, std::string& configFolder) {
  char tmpl[] = "/tmp/zvstartXXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return false;
  configFolder = tmpl;
  ::setenv("XDG_CONFIG_HOME", tmpl, 1);
  ::setenv("XDG_DATA_HOME", tmpl, 1);
  {
    const std::filesystem::path dir = std::filesystem::path(tmpl) / "Corvantis Corporation";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "Zelvane.conf") << "[Preference]\nGL=" << drawingMethod << "\n";
  }
  CZelvaneApp::ExePathOverride() = std::string(ZV_BIN_DIR_FALLBACK) + "/zelvane";
  wxApp::SetInstance(new CZelvaneApp);
  if (!wxEntryStart(argc, argv)) return false;
  static wxGUIEventLoop loop;
  wxEventLoopBase::SetActive(&loop);
  return wxTheApp->CallOnInit();
}

// Runs the application's events until a frame was shown (with objects, when
// `withObjects`); false after two minutes.
inline bool RunToFrame(bool withObjects, int framesBefore = 0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  CZelvaneApp& app = wxGetApp();
  while (std::chrono::steady_clock::now() < deadline) {
    while (g_main_context_iteration(nullptr, 0)) {
    }
    wxTheApp->ProcessPendingEvents();
    CZelvaneView* view = app.GetView();
    CZelvaneDoc* doc = app.GetZelvaneDoc();
    if (view != nullptr && view->GetPresentedFrames() > framesBefore && (!withObjects || (doc && doc->HasObjects())))
      return true;
    usleep(1000);
  }
  return false;
}

// The engine the view draws with now.
inline const char* EngineName() {
  CZelvaneView* view = wxGetApp().GetView();
  const int engine = view != nullptr && view->GetDevice() != nullptr ? view->GetDevice()->GetDrawEngineType() : -1;
  return engine == GLVE_OPENGL ? "OpenGL" : "software";
}

// Runs this program (or `exe`, another build of it) again with `args` (and the environment variable
// `envName` set to `envValue`, or taken away when that is null) and
// keeps its output in `out`; whether it ran and exited with 0. Its errors
// go nowhere: each start of the editor is a process of its own.
inline bool RunSelf(const std::vector<std::string>& args, std::string& out, const std::string& envName = {},
                    const char* envValue = nullptr, const std::string& exe = {}) {
  out.clear();
  char self[4096];
  if (exe.empty()) {
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = '\0';
  } else {
    if (exe.size() >= sizeof self) return false;
    std::strcpy(self, exe.c_str());
  }
  std::vector<std::string> env;
  const std::string prefix = envName + "=";
  for (char** e = environ; *e != nullptr; ++e)
    if (envName.empty() || std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
  if (!envName.empty() && envValue != nullptr) env.push_back(prefix + envValue);
  std::vector<char*> argv = {self};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  char chunk[4096];
  for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<size_t>(got));
  close(pipeEnds[0]);
  int status = 0;
  return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace editorbench

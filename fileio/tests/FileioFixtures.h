#pragma once
// Models, memory files and progress sinks shared by the reader and writer
// tests.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/ObjManager.h"
#include "base/Progress.h"
#include "base/Preference.h"
#include "base/testsupport/TestPreferences.h"
#include "fileio/Export.h"
#include "fileio/Import.h"
#include "mesh/3DObject.h"
#include "mesh/MeshCheck.h"
#include "mesh/testsupport/SampleMeshes.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/Messages.h"
#include "platform/Numbers.h"
#include "platform/testsupport/Bytes.h"

// The bytes of a file on disk (none when it cannot be read), and a file
// made of bytes.
inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Keeps the size of files this process writes under `bytes` while it
// lives; writing beyond fails as on a full disk, and its signal is ignored
// (this holds for root too).
class CFileSizeLimit {
 public:
  explicit CFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~CFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    ::signal(SIGXFSZ, m_oldHandler);
  }
  CFileSizeLimit(const CFileSizeLimit&) = delete;
  CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

 private:
  rlimit m_old{};
  sighandler_t m_oldHandler;
};

// A progress sink that counts and can cancel after a number of updates.
class CCountingProgressSink : public IProgressSink {
 public:
  bool Begin(const std::string& text, int lower, int upper, int, bool) override {
    ++begins;
    caption = text;
    this->lower = lower;
    this->upper = upper;
    return true;
  }
  void Restart(const std::string&, int, int, int, bool) override {}
  void SetRange(int, int, int, bool) override {}
  void Show(int pos, bool) override {
    ++shows;
    last = pos;
  }
  bool CheckCancel() override { return cancelAfter >= 0 && ++checks > cancelAfter; }
  void End() override { ++ends; }
  void ShowCancelled() override { ++cancelledShown; }

  int begins = 0, ends = 0, shows = 0, checks = 0, last = -1, lower = 0, upper = 0, cancelledShown = 0;
  int cancelAfter = -1;  // -1: never cancel
  std::string caption;
};

// Installs a sink for every progress made in a scope.
class CScopedProgressSink {
 public:
  explicit CScopedProgressSink(IProgressSink* sink) {
    m_prev = SetProgressSinkFactory([sink] {
      struct Forward : IProgressSink {
        IProgressSink* s;
        explicit Forward(IProgressSink* p) : s(p) {}
        bool Begin(const std::string& t, int l, int u, int st, bool c) override { return s->Begin(t, l, u, st, c); }
        void Restart(const std::string& t, int l, int u, int st, bool c) override { s->Restart(t, l, u, st, c); }
        void SetRange(int l, int u, int st, bool c) override { s->SetRange(l, u, st, c); }
        void Show(int p, bool f) override { s->Show(p, f); }
        bool CheckCancel() override { return s->CheckCancel(); }
        void End() override { s->End(); }
        void ShowCancelled() override { s->ShowCancelled(); }
      };
      return std::unique_ptr<IProgressSink>(new Forward(sink));
    });
  }
  ~CScopedProgressSink() { SetProgressSinkFactory(m_prev); }

 private:
  ProgressSinkFactory m_prev;
};

// A file on disk with `bytes`, removed with the object. It lives in a
// folder of this test process, so that test programs running side by side
// never read each other's files.
class CDiskFile {
 public:
  CDiskFile(const std::string& name, const std::vector<uint8_t>& bytes) : m_path(Folder() + name) {
    FILE* f = std::fopen(m_path.c_str(), "wb");
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  ~CDiskFile() { std::remove(m_path.c_str()); }
  const std::string& Path() const { return m_path; }
  static const std::string& Folder() {
    static const struct Made {
      std::string path = ::testing::TempDir() + "zv_fileio_" + std::to_string(getpid()) + "/";
      Made() { mkdir(path.c_str(), 0700); }
      ~Made() { rmdir(path.c_str()); }
    } folder;
    return folder.path;
  }

 private:
  std::string m_path;
};

class CFileioTest : public ::testing::Test {
 protected:
  // A new selected object appended to `model`.
  C3DObject* NewObject(C3DObjManager& model, const std::string& name = {}) {
    C3DObject* obj = C3DObject::Create(m_prefs);
    obj->m_name.name = name;
    model.AddObj(obj);
    return obj;
  }
  // The triangle (0,0,0) (1,0,0) (0,1,0) and the quad (1,0,0) (2,0,.5)
  // (2,1,.5) (1,1,0), sharing the vertex (1,0,0): six vertices, and with
  // `withLoose` a seventh that no facet uses.
  C3DObject* AddTriangleAndQuad(C3DObjManager& model, const std::string& name = "tq", bool withLoose = false) {
    C3DObject* obj = NewObject(model, name);
    AddTriangleAndQuadMesh(*obj);
    if (withLoose) obj->m_pVertices->AddNewVertex({5, 5, 5});
    return obj;
  }
  // Points without facets.
  C3DObject* AddPoints(C3DObjManager& model, int count) {
    C3DObject* obj = NewObject(model, "points");
    for (int i = 0; i < count; ++i) obj->m_pVertices->AddNewVertex({static_cast<float>(i), 0.5f, -1});
    return obj;
  }

  // Runs the export driver into memory; the bytes, or nullopt when it gave
  // FALSE.
  static std::optional<std::vector<uint8_t>> ExportBytes(CExport& writer, C3DObjManager& model,
                                                         const tagEXPORT_OPTION& option) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    BOOL ok = writer.Export(ar, &model, option);
    ar.Close();
    if (!ok) return std::nullopt;
    return file.Data();
  }
  // Every facet of every object has distinct corners of its own object,
  // listed at those corners; a reader never leaves less.
  static void ExpectSoundMeshes(const C3DObjManager& model) {
    MeshCheckOptions options;
    options.noRepeatedCorners = true;
    for (const C3DObject* o : model.GetObjList()) {
      for (const std::string& fault : CheckMesh(*o->m_pVertices, *o->m_pFacets, o->m_pRidges, options))
        ADD_FAILURE() << o->m_name.name << ": " << fault;
    }
  }
  static std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
  static std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

  // Runs the import driver over `bytes`; messages are recorded.
  BOOL ImportBytes(CImport& reader, C3DObjManager& model, const std::vector<uint8_t>& bytes,
                   tagIMPORT_OPTION& option) {
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    CScopedMessageSink scope(&m_messages);
    return reader.Import(ar, &model, option);
  }

  tagPREFERENCE m_prefs{TestEnvironment()};
  CRecordingMessageSink m_messages;
};

#pragma once
// Reading and writing STL and DXF in the tests: import from bytes or from
// the shared test files, export the fixture models, look at the result.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "FileioFixtures.h"
#include "fileio/Dxf.h"
#include "fileio/Stl.h"
#include "mesh/Facet.h"
#include "platform/testsupport/CommaLocale.h"
#include "platform/testsupport/TestData.h"

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string CrOnly(std::string s) {
  std::replace(s.begin(), s.end(), '\n', '\r');
  return s;
}

inline std::string CrLf(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// The texts the user was shown, in order.
inline std::vector<std::string> Texts(const CRecordingMessageSink& messages) {
  std::vector<std::string> texts;
  for (const auto& m : messages.m_entries) texts.push_back(m.text);
  return texts;
}

using Corners = std::vector<std::vector<std::tuple<float, float, float>>>;

// The facets of the triangle-and-quad model, each sorted.
inline Corners Fixture() {
  Corners c = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {2, 0, 0.5f}, {2, 1, 0.5f}, {1, 1, 0}}};
  for (auto& f : c) std::sort(f.begin(), f.end());
  std::sort(c.begin(), c.end());
  return c;
}

class CStlDxfTest : public CFileioTest {
 protected:
  // A test file of the project's or the shared test data; empty (and
  // noted) when only the absent shared folder would have it.
  static std::string TestDataPath(const std::string& relative) {
    std::string path = FindTestData(relative);
    if (path.empty()) NoteMissingTestData(relative);
    return path;
  }

  // Imports `bytes` with a fresh reader of type R; the result of the driver.
  template <class R>
  BOOL Import(C3DObjManager& model, const std::string& bytes) {
    R reader(m_prefs);
    tagIMPORT_OPTION option;
    option.foreColor = kFore;
    option.faceColor = kFace;
    return ImportBytes(reader, model, Bytes(bytes), option);
  }

  // Imports a file through a real file archive (so the object gets its
  // name from the file).
  template <class R>
  BOOL ImportFile(C3DObjManager& model, const std::string& path) {
    CFile file(path, CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    R reader(m_prefs);
    tagIMPORT_OPTION option;
    option.foreColor = kFore;
    option.faceColor = kFace;
    CScopedMessageSink scope(&m_messages);
    return reader.Import(ar, &model, option);
  }

  template <class W>
  std::string Export(C3DObjManager& model, int stlType = 0, const std::string& title = "tq") {
    W writer;
    tagEXPORT_OPTION option;
    option.title = title;
    option.appName = "Zelvane";
    option.stlType = stlType;
    auto bytes = ExportBytes(writer, model, option);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? AsText(*bytes) : std::string();
  }

  // A bumpy grid of quads and triangles, moved by its model matrix.
  C3DObject* AddGrid(C3DObjManager& model, int n) {
    C3DObject* obj = NewObject(model, "grid");
    std::vector<CVertex*> v;
    for (int j = 0; j <= n; ++j) {
      for (int i = 0; i <= n; ++i) {
        v.push_back(obj->m_pVertices->AddNewVertex(
            {static_cast<float>(i) * 0.75f, static_cast<float>(j) * 1.25f, std::sin(i * 0.7f) * std::cos(j * 0.3f)}));
      }
    }
    auto at = [&](int i, int j) { return v[static_cast<size_t>(j * (n + 1) + i)]; };
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        if ((i + j) % 3 == 0) {
          obj->m_pFacets->AddFacet(at(i, j), at(i + 1, j), at(i + 1, j + 1), nullptr);
          obj->m_pFacets->AddFacet(at(i, j), at(i + 1, j + 1), at(i, j + 1), nullptr);
        } else {
          obj->m_pFacets->AddFacet(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
        }
      }
    }
    tagTMATRIX m;
    m.SetRotateZ(0.5f);
    tagTMATRIX t;
    t.SetTranslate({100, -20, 3});
    m.Multiply(t);
    obj->m_matrix = m;
    return obj;
  }

  static int TotalFacets(const C3DObjManager& model) {
    int n = 0;
    for (const C3DObject* o : model.GetObjList()) n += o->m_pFacets->GetSize();
    return n;
  }

  // Corner positions of every facet, each facet as one sorted list so that
  // the comparison ignores where a loop starts.
  static std::vector<std::vector<std::tuple<float, float, float>>> FacetCorners(const C3DObject* o) {
    std::vector<std::vector<std::tuple<float, float, float>>> all;
    for (const CFacet* f : *o->m_pFacets) {
      std::vector<std::tuple<float, float, float>> c;
      for (int i = 0; i < f->GetCount(); ++i) c.emplace_back(f->GetVertex(i)->x, f->GetVertex(i)->y, f->GetVertex(i)->z);
      std::sort(c.begin(), c.end());
      all.push_back(c);
    }
    std::sort(all.begin(), all.end());
    return all;
  }

  static constexpr COLORREF kFore = 0x00102030;
  static constexpr COLORREF kFace = 0x00405060;
};


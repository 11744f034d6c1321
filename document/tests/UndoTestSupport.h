#pragma once
// A private temporary folder of its own for each test, so that undo files
// and locks never meet those of the user or of other tests.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/TempFiles.h"

class CTempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zvdoctestXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    m_base = tmpl;
    SetTempBaseFolderForTesting(m_base);
    m_folder = GetPrivateTempFolder();
    ASSERT_FALSE(m_folder.empty());
  }
  void TearDown() override {
    SetTempBaseFolderForTesting("");
    std::filesystem::remove_all(m_base);
  }
  // Names of the undo files ("ZEL...") in the private folder, sorted.
  std::vector<std::string> UndoFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_folder)) {
      std::string n = e.path().filename().string();
      if (n.rfind("ZEL", 0) == 0) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string m_base;
  std::string m_folder;
};

/*
 * Runs the same sequence of profile reads and writes against the in-memory store and against a
 * store backed by a wxFileConfig file. The file-backed test then reopens the file to show that the
 * values were written out, and that a backslash in a section name became a nested group.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/fileconf.h>
#include <wx/init.h>

#include "ConfigProfileStore.h"
#include "Profile.h"

namespace {

// The store must start empty, since each key is first read back as its default.
void Exercise(IProfileStore& store) {
  EXPECT_EQ(store.GetProfileInt("Preference", "GL", 7), 7);
  EXPECT_TRUE(store.WriteProfileInt("Preference", "GL", -3));
  EXPECT_EQ(store.GetProfileInt("Preference", "GL", 7), -3);
  // 0xFFFFFFFF stored as an int must come back with all bits intact.
  EXPECT_TRUE(store.WriteProfileInt("Preference", "Color", static_cast<int>(0xFFFFFFFFu)));
  EXPECT_EQ(static_cast<uint32_t>(store.GetProfileInt("Preference", "Color", 0)), 0xFFFFFFFFu);

  EXPECT_EQ(store.GetProfileString("Preference", "XVLImpOpt", "def"), "def");
  // The text holds commas and a point and must come back unchanged.
  EXPECT_TRUE(store.WriteProfileString("Preference", "XVLImpOpt", "2,0,0.500000"));
  EXPECT_EQ(store.GetProfileString("Preference", "XVLImpOpt", "def"), "2,0,0.500000");

  std::vector<uint8_t> bin;
  EXPECT_FALSE(store.GetProfileBinary("ObjList", "Placement", bin));
  // The binary value holds a zero byte, high bytes and a trailing zero, so the length of 5 must be
  // kept.
  const uint8_t data[5] = {0, 1, 0xFF, 0x80, 0};
  EXPECT_TRUE(store.WriteProfileBinary("ObjList", "Placement", data, sizeof data));
  ASSERT_TRUE(store.GetProfileBinary("ObjList", "Placement", bin));
  EXPECT_EQ(bin, std::vector<uint8_t>(data, data + 5));

  EXPECT_TRUE(store.WriteProfileInt("CtrlBar\\TB", "Visible", 1));
  EXPECT_EQ(store.GetProfileInt("CtrlBar\\TB", "Visible", 0), 1);
}

}  // namespace

TEST(Profile, MemoryStore) {
  CMemoryProfileStore store;
  Exercise(store);
  // The memory store records each write as section/key, in order.
  EXPECT_EQ(store.m_writes.front(), "Preference/GL");
}

TEST(Profile, ConfigStoreKeepsValuesInTheFile) {
  // wxWidgets is set up for the length of the test before wxFileConfig is used.
  wxInitializer init;
  ASSERT_TRUE(init.IsOk());
  char tmpl[] = "/tmp/zvcfgXXXXXX";
  int fd = ::mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  ::close(fd);
  {
    wxFileConfig cfg(wxEmptyString, wxEmptyString, tmpl, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    CConfigProfileStore store(&cfg);
    Exercise(store);
    // The file is flushed before cfg is destroyed, so the second block reads what the first one
    // wrote.
    cfg.Flush();
  }
  {
    wxFileConfig cfg(wxEmptyString, wxEmptyString, tmpl, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    CConfigProfileStore store(&cfg);
    EXPECT_EQ(store.GetProfileInt("Preference", "GL", 7), -3);
    EXPECT_EQ(store.GetProfileInt("CtrlBar\\TB", "Visible", 0), 1);
    // The section written as CtrlBar\TB shows up in the file as the nested group /CtrlBar/TB.
    EXPECT_TRUE(cfg.HasGroup("/CtrlBar/TB"));
    std::vector<uint8_t> bin;
    ASSERT_TRUE(store.GetProfileBinary("ObjList", "Placement", bin));
    EXPECT_EQ(bin.size(), 5u);
  }
  ::unlink(tmpl);
}

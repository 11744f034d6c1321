/*
 * Tests how a module's file path is found, reading the version record built into a program file,
 * and the version text format. It also tests CDynamicLibrary, which loads only by absolute path
 * and resolves a set of symbols all at once or not at all. ZV_TEST_TOOL_PATH and
 * ZV_TEST_PLUGIN_PATH are macros that name the helper program and the helper library.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "DynamicLibrary.h"
#include "Module.h"

TEST(Module, ExecutablePath) {
  std::string p = GetModulePath(nullptr);
  // nullptr asks for the running program. It is compared with the canonical /proc/self/exe path,
  // so symbolic links are resolved.
  EXPECT_EQ(p, std::filesystem::canonical("/proc/self/exe").string());
  // The address of a function in this program maps back to the program's own file.
  EXPECT_EQ(GetModulePathOf(reinterpret_cast<const void*>(&GetModulePath)), p);
}

TEST(Module, OwnVersionRecordIsReadableFromTheFile) {
  const CVersionRecord& v = GetBuildVersion();
  DWORD most = 0, least = 0;
  std::string legal;
  // Reading the record from the program's file must give the numbers that were compiled in.
  ASSERT_TRUE(ReadVersionRecord(GetModulePath(nullptr), most, least, &legal));
  EXPECT_EQ(most, v.Most());
  EXPECT_EQ(least, v.Least());
  EXPECT_EQ(legal, v.legalCopyright);
  EXPECT_FALSE(legal.empty());
}

TEST(Module, VersionOfAnotherProgram) {
  DWORD most = 0, least = 0;
  std::string legal;
  ASSERT_TRUE(ReadVersionRecord(ZV_TEST_TOOL_PATH, most, least, &legal));
  // The tool declares version 1,2,3,4. Each DWORD holds two 16-bit parts, high part first: most is
  // 0x00010002 and least is 0x00030004.
  EXPECT_EQ(most, (1u << 16) | 2u);
  EXPECT_EQ(least, (3u << 16) | 4u);
  EXPECT_EQ(legal, "Test tool (C) notice");
  EXPECT_TRUE(ReadVersionRecord(ZV_TEST_TOOL_PATH, most, least, nullptr));
}

TEST(Module, FilesWithoutRecord) {
  // Both outputs start at 7 so the test can check that a failed read leaves them alone.
  DWORD most = 7, least = 7;
  EXPECT_FALSE(ReadVersionRecord("/nonexistent/file", most, least, nullptr));
  EXPECT_FALSE(ReadVersionRecord("/etc", most, least, nullptr));
  char tmpl[] = "/tmp/zvnoverXXXXXX";
  int fd = ::mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // A plain file of 100 'x' bytes holds no record.
  std::ofstream(tmpl) << std::string(100, 'x');
  EXPECT_FALSE(ReadVersionRecord(tmpl, most, least, nullptr));
  EXPECT_EQ(most, 7u);
  ::unlink(tmpl);
}

TEST(Module, VersionText) {
  EXPECT_EQ(FormatVersionText((1u << 16) | 2u, (3u << 16) | 4u), "1,2,3,4");
  // Each half of 0xFFFFFFFF is printed as 65535.
  EXPECT_EQ(FormatVersionText(0xFFFFFFFFu, 0), "65535,65535,0,0");
  struct Case {
    const char* text;
    bool ok;
    DWORD most, least;
  };
  // Valid text has exactly four comma-separated decimal parts, each from 0 to 65535. Text with
  // three or five parts, dots, a sign, a value of 65536 or nothing at all is refused.
  const Case cases[] = {
      {"1,2,3,4", true, 0x00010002, 0x00030004},
      {"65535,0,0,65535", true, 0xFFFF0000, 0x0000FFFF},
      {"1,2,3", false, 0, 0},
      {"1,2,3,4,5", false, 0, 0},
      {"1.2.3.4", false, 0, 0},
      {"1,2,3,65536", false, 0, 0},
      {"-1,2,3,4", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    DWORD most = 0, least = 0;
    EXPECT_EQ(ParseVersionText(c.text, most, least), c.ok ? TRUE : FALSE) << c.text;
    if (c.ok) {
      EXPECT_EQ(most, c.most) << c.text;
      EXPECT_EQ(least, c.least) << c.text;
    }
  }
}

TEST(DynamicLibrary, LoadsByAbsolutePathOnly) {
  CDynamicLibrary lib;
  std::string err;
  // A bare name and a relative path are refused. So is a missing absolute path, and the error text
  // is filled in.
  EXPECT_FALSE(lib.Load("libzv_test_plugin.so", &err));
  EXPECT_FALSE(lib.Load("./libzv_test_plugin.so", &err));
  EXPECT_FALSE(lib.Load("/nonexistent/lib.so", &err));
  EXPECT_FALSE(err.empty());
  ASSERT_TRUE(lib.Load(ZV_TEST_PLUGIN_PATH, &err)) << err;
  // The handle of the loaded library leads back to the path it was loaded from.
  EXPECT_EQ(GetModulePath(lib.Handle()), ZV_TEST_PLUGIN_PATH);
}

TEST(DynamicLibrary, ResolvesAllOrNothing) {
  CDynamicLibrary lib;
  ASSERT_TRUE(lib.Load(ZV_TEST_PLUGIN_PATH));
  int (*add)(int, int) = nullptr;
  int (*answer)() = nullptr;
  int (*missing)() = nullptr;
  std::string err;
  // The library exports ZvTestAdd and ZvTestAnswer but not ZvTestMissing. One missing name leaves
  // every pointer null, including the one listed before it, and the error text names the missing
  // symbol.
  EXPECT_FALSE(lib.ResolveAll({Sym("ZvTestAdd", add), Sym("ZvTestMissing", missing), Sym("ZvTestAnswer", answer)}, &err));
  EXPECT_EQ(add, nullptr);
  EXPECT_EQ(answer, nullptr);
  EXPECT_NE(err.find("ZvTestMissing"), std::string::npos);

  ASSERT_TRUE(lib.ResolveAll({Sym("ZvTestAdd", add), Sym("ZvTestAnswer", answer)}));
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(answer(), 42);
  // After Unload the object reports that nothing is loaded.
  lib.Unload();
  EXPECT_FALSE(lib.IsLoaded());
}

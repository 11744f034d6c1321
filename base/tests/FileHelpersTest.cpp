/*
 * Tests path splitting, blank trimming, version lookup, temp-file naming and archive files. Each
 * fixture test gets a fresh folder from mkdtemp, and the temp base folder is pointed at it, so
 * temp names land there. TearDown clears the base folder and deletes the tree. Archive tests write
 * through the returned archive, close it, and then read the raw bytes back with ReadAll.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/FileHelpers.h"
#include "platform/Messages.h"
#include "platform/TempFiles.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes, with no newline translation. A file that cannot be opened yields
// an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six X's in place, so the template must be a writable array.
    char tmpl[] = "/tmp/zvhelpXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    SetTempBaseFolderForTesting(m_dir);
  }
  void TearDown() override {
    // Cleared before the folder is removed, so the base setting never names a deleted folder.
    SetTempBaseFolderForTesting("");
    fs::remove_all(m_dir);
  }
  std::string m_dir;
};

}  // namespace

TEST(FileHelpers, PathPartsAndTrimming) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
  };
  // Edge cases: "/scan" gives an empty folder rather than "/". A trailing slash gives an empty
  // name and the folder without the slash.
  const Case cases[] = {{"/home/u/scan.qmx", "scan.qmx", "/home/u"},
                        {"scan.qmx", "scan.qmx", ""},
                        {"/scan", "scan", ""},
                        {"dir/", "", "dir"},
                        {"", "", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetFileNamePart(c.path), c.name) << c.path;
    EXPECT_EQ(GetFolderPart(c.path), c.folder) << c.path;
  }
  // Only spaces are stripped: a tab ends the trim, so " \t x" loses just its first space.
  const std::pair<std::string, std::string> trims[] = {
      {"   abc ", "abc "}, {"     ", ""}, {"", ""}, {"\tabc", "\tabc"}, {" \t x", "\t x"}};
  for (auto [in, out] : trims) {
    TrimLeadingBlanks(in);
    EXPECT_EQ(in, out);
  }
}

TEST(FileHelpers, VersionOfFilesAndModules) {
  DWORD most = 0, least = 0;
  std::string legal = "unchanged";
  // The tool's version is checked by two parts: the high 16 bits of most must be 1 and the low 16
  // bits of least must be 4.
  ASSERT_TRUE(GetFileVersion(ZV_TEST_TOOL_PATH, most, least, nullptr));
  EXPECT_EQ(most >> 16, 1u);
  EXPECT_EQ(least & 0xFFFF, 4u);
  ASSERT_TRUE(GetModuleVersion(nullptr, most, least, &legal));
  EXPECT_EQ(most, GetBuildVersion().Most());
  DWORD m2 = 9, l2 = 9;
  // A failed lookup leaves the output values as they were, so m2 still holds 9.
  EXPECT_FALSE(GetFileVersion("/nonexistent", m2, l2, &legal));
  EXPECT_EQ(m2, 9u);
}

TEST_F(FileHelpersTest, TempFileNameInThePrivateFolder) {
  std::string path;
  ASSERT_TRUE(CreateTempFileName(path, "zel"));
  EXPECT_EQ(GetFolderPart(path), GetPrivateTempFolder());
  EXPECT_EQ(GetFileNamePart(path).substr(0, 3), "zel");
  EXPECT_TRUE(fs::is_regular_file(path));
}

TEST_F(FileHelpersTest, TempFileNameFailureShowsTheSystemError) {
  // The base now names folders that do not exist, so creation fails. Exactly one "Error" message
  // with the system's text is expected, and path is left unchanged.
  SetTempBaseFolderForTesting(m_dir + "/missing/deeper");
  CRecordingMessageSink sink;
  CScopedMessageSink scope(&sink);
  std::string path = "untouched";
  EXPECT_FALSE(CreateTempFileName(path, "zel"));
  EXPECT_EQ(path, "untouched");
  ASSERT_EQ(sink.m_entries.size(), 1u);
  EXPECT_EQ(sink.m_entries[0].title, "Error");
  EXPECT_EQ(sink.m_entries[0].text, "No such file or directory");
}

TEST_F(FileHelpersTest, CreateArchiveFileTruncatesAndOpenAppends) {
  std::string path = m_dir + "/x.bin";
  // The file starts longer than what is written next, so a missing truncation would leave trailing
  // bytes.
  std::ofstream(path) << "old content that is long";
  auto ar = CreateArchiveFile(path);
  *ar << int32_t(0x64636261);
  // The int's bytes 0x61..0x64 land in memory order and read back as "abcd".
  CloseArchiveFile(std::move(ar));
  EXPECT_EQ(ReadAll(path), "abcd");

  // FALSE opens for writing at the end of the file; TRUE opens for reading from the start.
  auto app = OpenArchiveFile(path, FALSE);
  *app << uint8_t('e');
  CloseArchiveFile(std::move(app));
  EXPECT_EQ(ReadAll(path), "abcde");

  auto in = OpenArchiveFile(path, TRUE);
  int32_t v;
  *in >> v;
  EXPECT_EQ(v, 0x64636261);
  CloseArchiveFile(std::move(in));
}

TEST_F(FileHelpersTest, HeldTargetIsReportedBeforeAnythingIsCreated) {
  std::string path = m_dir + "/held.bin";
  std::ofstream(path) << "precious";
  CFile holder;
  // A share mode that denies reading makes CreateArchiveFile throw a sharingViolation before the
  // file is truncated, so the contents survive.
  ASSERT_TRUE(holder.Open(path, CFile::modeRead | CFile::shareDenyRead));
  try {
    CreateArchiveFile(path);
    ADD_FAILURE() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
  }
  holder.Close();
  EXPECT_EQ(ReadAll(path), "precious");
}

TEST_F(FileHelpersTest, ArchiveFileErrors) {
  // A missing file, a folder, and a path with missing parent folders each throw.
  EXPECT_THROW(OpenArchiveFile(m_dir + "/missing.bin", TRUE), CFileException);
  EXPECT_THROW(OpenArchiveFile(m_dir, TRUE), CFileException);
  EXPECT_THROW(CreateArchiveFile(m_dir + "/no/such/dir/x.bin"), CFileException);
  // A full disk surfaces when the archive is closed.
  auto full = OpenArchiveFile("/dev/full", FALSE);
  std::vector<uint8_t> data(100, 1);
  // Writing to /dev/full does not throw at this point.
  full->Write(data.data(), data.size());
  EXPECT_THROW(CloseArchiveFile(std::move(full)), CFileException);
}

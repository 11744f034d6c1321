/*
 * Tests the private temporary folder and the files made in it. The fixture points the base folder
 * at a fresh mkdtemp folder for each test and clears it again on teardown. GetPrivateTempFolder
 * makes or reuses zelvane-<effective uid>, tightens it to 0700, refuses a symbolic link or another
 * owner's folder, and takes this instance's lock file inside it. Temporary file names are a
 * three-letter prefix, the 8-character instance ID, a 6-digit hex sequence and .tmp. An instance
 * counts as alive while some open file holds its lock.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "TempFiles.h"

namespace fs = std::filesystem;

class TempFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zvtmptestXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    m_base = tmpl;
    // Every folder lookup in the test then builds its path under m_base.
    SetTempBaseFolderForTesting(m_base);
  }
  void TearDown() override {
    // Clearing the override comes before the folder is removed, so no later lookup reaches the
    // deleted path.
    SetTempBaseFolderForTesting("");
    fs::remove_all(m_base);
  }
  std::string m_base;
};

TEST_F(TempFilesTest, PrivateFolderIsOursAndClosed) {
  std::string dir = GetPrivateTempFolder();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir, m_base + "/zelvane-" + std::to_string(::geteuid()));
  struct stat st {};
  ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Only the permission bits are compared: the folder must be open to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The instance lock sits in it.
  EXPECT_TRUE(fs::exists(dir + "/" + GetInstanceId() + ".lock"));
}

TEST_F(TempFilesTest, LooseFolderModeIsTightened) {
  std::string dir = m_base + "/zelvane-" + std::to_string(::geteuid());
  ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
  ::chmod(dir.c_str(), 0777);
  ASSERT_EQ(GetPrivateTempFolder(), dir);
  struct stat st {};
  ::lstat(dir.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TempFilesTest, SymlinkOrForeignFolderIsRefused) {
  std::string dir = m_base + "/zelvane-" + std::to_string(::geteuid());
  fs::create_directory(m_base + "/elsewhere");
  // A symbolic link standing where the folder belongs makes the lookup return an empty string
  // instead of following it.
  fs::create_directory_symlink(m_base + "/elsewhere", dir);
  EXPECT_EQ(GetPrivateTempFolder(), "");
  fs::remove(dir);

  if (::geteuid() == 0) {
    // Only root can hand a folder to another owner.
    fs::create_directory(dir);
    // 65534 serves here only as a user and group other than the one running the test.
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    SetTempBaseFolderForTesting(m_base);
    EXPECT_EQ(GetPrivateTempFolder(), "");
  }
}

TEST_F(TempFilesTest, NamesAreUniqueWithPrefixAndMode0600) {
  std::string dir = GetPrivateTempFolder();
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    // Only the first three characters of the prefix are used, so the names start with "ZEL".
    std::string p = CreateUniqueTempFile(dir, "ZELVANE");
    ASSERT_FALSE(p.empty());
    std::string name = fs::path(p).filename();
    EXPECT_EQ(name.substr(0, 3), "ZEL");
    EXPECT_EQ(InstanceIdFromTempName(name, "ZEL"), GetInstanceId());
    struct stat st {};
    ASSERT_EQ(::lstat(p.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Each file is a new, empty regular file that only its owner may read or write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    names.insert(p);
  }
  EXPECT_EQ(names.size(), 50u);
}

TEST_F(TempFilesTest, ExistingNamesAndSymlinksAreNeverReused) {
  std::string dir = GetPrivateTempFolder();
  std::string first = CreateUniqueTempFile(dir, "ZVX");
  ASSERT_FALSE(first.empty());
  // Plant files and a symlink on the next names a guesser would try.
  std::string name = fs::path(first).filename();
  // The stem is the prefix plus the 8-character ID; characters 11 to 16 are the sequence. If the
  // first sequence is 00002a, the planted names run from 00002b onward.
  std::string stem = name.substr(0, 3 + 8);
  for (int seq = 1; seq < 40; ++seq) {
    char s[16];
    std::snprintf(s, sizeof s, "%06x", std::stoi(name.substr(11, 6), nullptr, 16) + seq);
    fs::create_symlink("/etc/passwd", dir + "/" + stem + s + ".tmp");
  }
  std::string next = CreateUniqueTempFile(dir, "ZVX");
  ASSERT_FALSE(next.empty());
  // Creation steps past names that already exist, so it never opens the planted links.
  EXPECT_FALSE(fs::is_symlink(next));
}

TEST_F(TempFilesTest, NoFolderWithoutTheInstanceLock) {
  // A file already standing where this instance's lock belongs: the lock
  // cannot be taken, so no temporary file may be made either.
  std::string dir = m_base + "/zelvane-" + std::to_string(::geteuid());
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  std::string lock = dir + "/" + GetInstanceId() + ".lock";
  ::close(::open(lock.c_str(), O_CREAT | O_WRONLY, 0600));
  EXPECT_EQ(GetPrivateTempFolder(), "");
  ::unlink(lock.c_str());
  EXPECT_EQ(GetPrivateTempFolder(), dir);
}

TEST_F(TempFilesTest, CreateFailsCleanlyInAMissingFolder) {
  EXPECT_EQ(CreateUniqueTempFile(m_base + "/nope", "ZEL"), "");
  // The failed call leaves errno at ENOENT for the caller to report.
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(TempFilesTest, InstanceLivenessFollowsTheLock) {
  std::string dir = GetPrivateTempFolder();
  EXPECT_TRUE(IsInstanceAlive(GetInstanceId()));

  // A dead instance left its lock file behind: not alive, and its lock goes.
  std::string dead = dir + "/deadbeef.lock";
  ::close(::open(dead.c_str(), O_CREAT | O_WRONLY, 0600));
  // A lock file that no one holds counts as dead, and checking it removes the file.
  EXPECT_FALSE(IsInstanceAlive("deadbeef"));
  EXPECT_FALSE(fs::exists(dead));

  // No lock file at all: not alive.
  EXPECT_FALSE(IsInstanceAlive("0badf00d"));

  // A live one holds its lock.
  std::string live = dir + "/12345678.lock";
  int fd = ::open(live.c_str(), O_CREAT | O_RDWR, 0600);
  // A lock held through another open file counts as alive; closing that file releases the lock,
  // and the same ID then counts as dead.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(IsInstanceAlive("12345678"));
  ::close(fd);
  EXPECT_FALSE(IsInstanceAlive("12345678"));
}

TEST(TempFileNames, InstanceIdParse) {
  // Only the exact form is accepted: the given prefix, an 8-character hex ID, exactly 6 hex
  // sequence digits and a lowercase .tmp. A 'G', a 5-digit sequence, another prefix or other names
  // all give an empty ID.
  const std::pair<const char*, const char*> table[] = {
      {"ZEL0123abcd00002a.tmp", "0123abcd"},
      {"ZEL0123abcd00002a.TMP", ""},
      {"ZVX0123abcd00002a.tmp", ""},
      {"ZEL0123abcd0002a.tmp", ""},
      {"ZEL0123abcG00002a.tmp", ""},
      {"notes.txt", ""},
  };
  for (const auto& [name, id] : table) EXPECT_EQ(InstanceIdFromTempName(name, "ZEL"), id) << name;
}

TEST(TempFileGuard, RemovesOnEveryPath) {
  char tmpl[] = "/tmp/zvguardXXXXXX";
  int fd = ::mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::string path = tmpl;
  try {
    // The guard's destructor removes the file while the exception unwinds the block.
    CTempFileGuard guard(path);
    throw std::runtime_error("fail half-way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(fs::exists(path));

  fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  ::close(fd);
  {
    CTempFileGuard guard(path);
    // Release hands back the path and leaves the file in place when the guard is destroyed.
    EXPECT_EQ(guard.Release(), path);
  }
  EXPECT_TRUE(fs::exists(path));
  fs::remove(path);
}

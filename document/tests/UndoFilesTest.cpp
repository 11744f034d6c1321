/*
 * Tests the undo-file helpers: the header that opens each undo file and its check on load, the
 * sweep that deletes undo files left by instances no longer running, and the creation of this
 * instance's own files. The sweep tests build names the way another instance would. They mark an
 * instance as running by holding an exclusive flock on "<instance>.lock" in the folder, which the
 * sweep must respect.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "UndoTestSupport.h"
#include "document/UndoFiles.h"
#include "platform/Archive.h"

namespace fs = std::filesystem;

namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The explicit length keeps the header's trailing zero byte, which a copy of the C string would
// drop.
const std::string kHeader(kUndoHeader, kUndoHeaderSize);

}  // namespace

TEST(UndoHeader, IsTheTextAndOneZeroByte) {
  CMemFile mem;
  {
    CArchive ar(&mem, CArchive::store);
    WriteUndoHeader(ar);
    ar.Close();
  }
  // Twelve characters of text plus the one zero byte.
  ASSERT_EQ(mem.GetLength(), 13u);
  EXPECT_EQ(std::memcmp(mem.Data().data(), "ZELVANE UNDO\0", 13), 0);
  mem.SeekToBegin();
  CArchive in(&mem, CArchive::load);
  EXPECT_NO_THROW(ReadUndoHeader(in, kUndoMemoryFileName));
}

TEST(UndoHeader, WrongOrShortHeaderIsAGenericArchiveErrorNamingTheFile) {
  // Three inputs that must all be rejected: thirteen bytes with the last letter changed, seven
  // bytes, and nothing at all.
  for (std::string bytes : {std::string("ZELVANE UNDX", 13), std::string("ZELVANE"), std::string()}) {
    CMemFile mem(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    CArchive in(&mem, CArchive::load);
    try {
      ReadUndoHeader(in, kUndoMemoryFileName);
      ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::genericException);
      EXPECT_EQ(e.m_strFileName, "Temporary File");
    }
  }
}

class UndoSweep : public CTempFolderTest {
 protected:
  // A name as another instance would have made it.
  std::string Foreign(const std::string& instance, const std::string& seq = "000001") const {
    // For example, instance "0badcafe" with sequence "000001" gives
    // "<folder>/ZEL0badcafe000001.tmp".
    return m_folder + "/ZEL" + instance + seq + ".tmp";
  }
};

TEST_F(UndoSweep, RemovesOnlyHeaderedRegularFilesOfDeadInstances) {
  const std::string dead = "0badcafe";
  WriteBytes(Foreign(dead, "000001"), kHeader + "object data");
  WriteBytes(Foreign(dead, "000002"), "not an undo file at all");
  // Twelve bytes: the text without its zero byte, so the header check fails.
  WriteBytes(Foreign(dead, "000003"), kHeader.substr(0, 12));  // cut short
  // A FIFO would block a reader that opened it, so the sweep must pass it by, like the directory
  // below.
  ASSERT_EQ(::mkfifo(Foreign(dead, "000004").c_str(), 0600), 0);
  fs::create_directory(Foreign(dead, "000005"));
  // A link to a headered file is not followed, and its target survives.
  WriteBytes(m_base + "/target", kHeader);
  fs::create_symlink(m_base + "/target", Foreign(dead, "000006"));
  // Names that are not ours.
  WriteBytes(m_folder + "/ZEL1A2B.tmp", kHeader);
  WriteBytes(m_folder + "/zel" + dead + "000007.tmp", kHeader);
  // Our own instance's file (a live cell's).
  std::string own = CreateUndoFile();
  WriteBytes(own, kHeader);

  // The result counts removed files, and only the headered regular file 000001 qualifies.
  EXPECT_EQ(RemoveStaleUndoFiles(m_folder), 1);
  EXPECT_FALSE(fs::exists(Foreign(dead, "000001")));
  for (const char* seq : {"000002", "000003", "000004", "000005"})
    EXPECT_TRUE(fs::exists(fs::symlink_status(Foreign(dead, seq)))) << seq;
  EXPECT_TRUE(fs::is_symlink(Foreign(dead, "000006")));
  EXPECT_TRUE(fs::exists(m_base + "/target"));
  EXPECT_TRUE(fs::exists(m_folder + "/ZEL1A2B.tmp"));
  EXPECT_TRUE(fs::exists(own));
}

TEST_F(UndoSweep, FilesOfALiveSecondInstanceSurvive) {
  const std::string live = "1234abcd";
  std::string lockPath = m_folder + "/" + live + ".lock";
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  // While the test holds this lock, instance 1234abcd counts as running.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  WriteBytes(Foreign(live), kHeader);

  EXPECT_EQ(RemoveStaleUndoFiles(m_folder), 0);
  EXPECT_TRUE(fs::exists(Foreign(live)));

  // Once that instance is gone its files go too.
  ::close(fd);
  EXPECT_EQ(RemoveStaleUndoFiles(m_folder), 1);
  EXPECT_FALSE(fs::exists(Foreign(live)));
}

TEST_F(UndoSweep, UndoFilesArePrivateAndNamedWithThePrefix) {
  std::string path = CreateUndoFile();
  EXPECT_EQ(fs::path(path).parent_path().string(), m_folder);
  EXPECT_EQ(fs::path(path).filename().string().rfind("ZEL", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The file is readable and writable by its owner only, and it starts empty.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
}

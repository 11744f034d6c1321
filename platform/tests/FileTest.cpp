/*
 * Tests how CFile reports failed opens: each failure carries a CFileException cause, a folder gets
 * its own message, sharing flags keep holders apart, and errno values map to causes. CMemFile's
 * in-memory growth, seeking and truncation are also traced. Each test that touches the disk makes
 * its own folder under /tmp with mkdtemp and removes what it made at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "File.h"

namespace {

// mkdtemp fills the XXXXXX in the local buffer, so the path is copied into the returned string
// before the buffer goes away; an empty string means the folder could not be made.
std::string MakeTempDir() {
  char tmpl[] = "/tmp/zvfiletestXXXXXX";
  const char* d = ::mkdtemp(tmpl);
  return d ? d : "";
}

}  // namespace

TEST(File, OpenFailuresCarryTheirCause) {
  std::string dir = MakeTempDir();
  struct Case {
    std::string path;
    UINT flags;
    CFileException::Cause cause;
  };
  // Each row pairs a path and open flags with the cause expected. modeCreate does not make missing
  // parent folders, so a create inside one reports fileNotFound. An empty path and a
  // 5000-character name both report badPath.
  const Case cases[] = {
      {dir + "/missing.bin", CFile::modeRead, CFileException::fileNotFound},
      {dir + "/no/such/folder/x.bin", CFile::modeCreate | CFile::modeWrite, CFileException::fileNotFound},
      {dir, CFile::modeRead, CFileException::accessDenied},  // a folder is not a file
      {"", CFile::modeRead, CFileException::badPath},
      {std::string(5000, 'a'), CFile::modeRead, CFileException::badPath},
  };
  for (const Case& c : cases) {
    CFile f;
    CFileException e;
    // The path is streamed into each message so a failure names its row.
    EXPECT_FALSE(f.Open(c.path, c.flags, &e)) << c.path;
    EXPECT_EQ(e.m_cause, c.cause) << c.path;
  }
  ::rmdir(dir.c_str());
}

TEST(File, AFolderOpenedAsAFileIsToldToBeAFolder) {
  std::string dir = MakeTempDir();
  // A folder is refused both when opened for reading and when created for writing.
  for (UINT flags : {static_cast<UINT>(CFile::modeRead), static_cast<UINT>(CFile::modeCreate | CFile::modeWrite)}) {
    CFile f;
    CFileException e;
    ASSERT_FALSE(f.Open(dir, flags, &e));
    // Callers that test the cause still see a denied access...
    EXPECT_EQ(e.m_cause, CFileException::accessDenied);
    // ...but the user is told what is wrong with the path.
    EXPECT_EQ(e.GetErrorMessage(), dir + " is a folder, not a file.");
  }
  // A plain denied access keeps its own text.
  EXPECT_EQ(CFileException(CFileException::accessDenied, EACCES, "/x").GetErrorMessage(), "Access to /x was denied.");
  ::rmdir(dir.c_str());
}

TEST(File, SharingModesExcludeEachOther) {
  std::string dir = MakeTempDir();
  std::string path = dir + "/held.bin";
  std::ofstream(path) << "keep";

  CFile holder;
  // The first open denies reading to others, so a later open is refused whatever sharing it asks
  // for itself.
  ASSERT_TRUE(holder.Open(path, CFile::modeRead | CFile::shareDenyRead));
  CFile second;
  CFileException e;
  EXPECT_FALSE(second.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyNone, &e));
  // The errno table below maps EWOULDBLOCK to sharingViolation as well.
  EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
  holder.Close();

  // The refused create did not truncate the file.
  std::ifstream in(path);
  // Only the first word is read. If modeCreate had truncated the file before the sharing check
  // refused it, s would be empty.
  std::string s;
  in >> s;
  EXPECT_EQ(s, "keep");

  // Two shared opens live side by side.
  CFile a, b;
  // Two readers that both use shareDenyNone may hold the same file open at once.
  EXPECT_TRUE(a.Open(path, CFile::modeRead | CFile::shareDenyNone));
  EXPECT_TRUE(b.Open(path, CFile::modeRead | CFile::shareDenyNone));
  a.Close();
  b.Close();
  ::unlink(path.c_str());
  ::rmdir(dir.c_str());
}

TEST(File, ErrnoMapping) {
  const std::pair<int, CFileException::Cause> table[] = {
      {ENOENT, CFileException::fileNotFound},       {EACCES, CFileException::accessDenied},
      {EPERM, CFileException::accessDenied},        {ENOSPC, CFileException::diskFull},
      {EDQUOT, CFileException::diskFull},           {EMFILE, CFileException::tooManyOpenFiles},
      {ENFILE, CFileException::tooManyOpenFiles},   {EWOULDBLOCK, CFileException::sharingViolation},
      {ENOTDIR, CFileException::badPath},           {ENAMETOOLONG, CFileException::badPath},
      {EIO, CFileException::hardIO},                {EXDEV, CFileException::genericException},
  };
  // EXDEV stands for an error with no cause of its own, so it is expected to map to
  // genericException.
  for (const auto& [err, cause] : table) EXPECT_EQ(CFileException::ErrnoToCause(err), cause) << err;
}

// Trace: six bytes give length 6. Seeking to 10 and writing one byte gives length 11, with bytes 6
// to 9 zeroed. Seeking -3 from the end lands on 8, so a read of 8 returns only 3 bytes.
// SetLength(2) pulls the position back to 2, and a seek of -5 from there would land on -3, so it
// throws.
TEST(MemFile, GrowsSeeksAndTruncates) {
  CMemFile m;
  m.Write("abcdef", 6);
  EXPECT_EQ(m.GetLength(), 6u);
  m.Seek(10, CFile::begin);
  m.Write("z", 1);  // writing past the end fills with zeros
  EXPECT_EQ(m.GetLength(), 11u);
  EXPECT_EQ(m.Data()[8], 0);
  m.Seek(-3, CFile::end);
  char buf[8] = {};
  EXPECT_EQ(m.Read(buf, 8), 3u);
  m.SetLength(2);
  EXPECT_EQ(m.GetPosition(), 2u);
  EXPECT_THROW(m.Seek(-5, CFile::current), CFileException);
}

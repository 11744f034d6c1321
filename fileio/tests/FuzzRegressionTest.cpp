// Every input that ever made a reader crash, hang or leave a broken model
// read again as its fuzz target reads it.

#include <gtest/gtest.h>

#include "fileio/fuzz/ReaderFuzz.h"
#include "platform/testsupport/FuzzRegressions.h"

TEST(ReaderFuzzRegressions, EveryInputThatEverBrokeAReaderReadsCleanly) {
  ASSERT_NE(std::getenv("ZV_SOURCE_DIR"), nullptr);
  for (FuzzReader reader : kFuzzReaders) {
    for (const auto& [name, bytes] :
         FuzzRegressionInputs(std::string("fileio/fuzz/regressions/") + FuzzReaderName(reader))) {
      for (const std::string& fault : FuzzRead(reader, bytes.data(), bytes.size()))
        ADD_FAILURE() << FuzzReaderName(reader) << "/" << name << ": " << fault;
    }
  }
}

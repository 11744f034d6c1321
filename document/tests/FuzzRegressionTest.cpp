// Every input that ever made the undo records' reading or the binding of
// the outside libraries crash, hang or leave a broken object, read again
// as its fuzz target reads it.

#include <gtest/gtest.h>

#include "document/fuzz/OutsideFuzz.h"
#include "document/fuzz/UndoFuzz.h"
#include "platform/testsupport/FuzzRegressions.h"

TEST(UndoFuzzRegressions, EveryInputThatEverBrokeTheUndoRecordsReadsCleanly) {
  ASSERT_NE(std::getenv("ZV_SOURCE_DIR"), nullptr);
  for (const auto& [name, bytes] : FuzzRegressionInputs("document/fuzz/regressions/undo")) {
    for (const std::string& fault : FuzzReadUndoRecords(bytes.data(), bytes.size())) ADD_FAILURE() << name << ": " << fault;
  }
}

TEST(OutsideFuzzRegressions, EveryResultThatEverBrokeTheBindingIsTakenInCleanly) {
  ASSERT_NE(std::getenv("ZV_SOURCE_DIR"), nullptr);
  for (FuzzOutsideResult kind : kFuzzOutsideResults) {
    for (const auto& [name, bytes] :
         FuzzRegressionInputs(std::string("document/fuzz/regressions/") + FuzzOutsideResultName(kind))) {
      for (const std::string& fault : FuzzReadOutsideResult(kind, bytes.data(), bytes.size()))
        ADD_FAILURE() << FuzzOutsideResultName(kind) << "/" << name << ": " << fault;
    }
  }
}

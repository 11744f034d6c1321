// Every input that ever made the scene reader crash or hang, read again as
// its fuzz target reads it (a crash or a sanitizer report fails the test).

#include <gtest/gtest.h>

#include "platform/testsupport/FuzzRegressions.h"
#include "xvlif/fuzz/SceneFuzz.h"

TEST(SceneFuzzRegressions, EveryInputThatEverBrokeTheSceneReaderIsRead) {
  ASSERT_NE(std::getenv("ZV_SOURCE_DIR"), nullptr);
  CSceneFuzzSession session;
  for (const auto& [name, bytes] : FuzzRegressionInputs("xvlif/fuzz/regressions/scene")) {
    SCOPED_TRACE(name);
    session.Read(bytes.data(), bytes.size());
  }
}

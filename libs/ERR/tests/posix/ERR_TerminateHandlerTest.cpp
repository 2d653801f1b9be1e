#include "ERR_TerminateHandler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include "ERR_LogFile.h"
#include "GLO_Exception.h"
#include "GLO_Text.h"
#include "TempFolder.h"

namespace {

// An exception that escapes a thread's function, or a terminate with none,
// still leaves its entry in the error log before the program aborts.
TEST(TerminateHandler, WhatEscapesEverythingIsLoggedBeforeTheAbort)
{
  // The child is forked: the log's path, worked out once per run, is the
  // same on both sides, in this test's folder unless an earlier test of
  // this run fixed it first.
  const vtest::TempFolder folder;
  const char* before = std::getenv("TMPDIR");
  const std::string previous = before != nullptr ? before : "";
  setenv("TMPDIR", folder.Path().c_str(), 1);
  const std::filesystem::path log = glo::GLO_FileNameToNarrow(err::ERR_LogFilePath());
  const struct {
    const char* what;
    std::function<void()> escape;
    const char* logged;
  } cases[] = {
      {"the system's own", [] { throw glo::Exception_t(GLO_HERE, u"Card reader lost.", "7"); }, "Card reader lost."},
      {"a standard one", [] { throw std::runtime_error("vector too long"); }, "vector too long"},
      {"none", [] { std::terminate(); }, "terminate called without an active exception"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(log);
    EXPECT_DEATH(
        {
          err::ERR_InstallTerminateHandler();
          std::thread(c.escape).join();
        },
        "");
    const std::string report = vtest::ReadFile(log);
    EXPECT_NE(report.find(c.logged), std::string::npos) << report;
  }
  if (before != nullptr)
    setenv("TMPDIR", previous.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace

/*
 * Runs v_bonesNames as a console line and checks that it prints its setting back, that numbers and
 * quoted names replace each other, and that a refused argument keeps the last setting.
 */
#include <gtest/gtest.h>

#include <string>

#include "io/active_template.h"
#include "testsupport/core/log_capture.h"

namespace {

// Runs the line and returns the error and what it printed.
std::string RunCommand(const std::string& line, std::string* printed = nullptr) {
  // Has to exist before the command runs, to collect what it prints.
  CoreTests::eConsoleLines lines({"con_messages"});
  ActiveTemplate::eContext context;
  ActiveTemplate::Execute(context, line);
  if (printed) {
    printed->clear();
    for (std::string text : lines.Lines()) {
      // One line end is dropped and a bar added, so "1\n" becomes "1|".
      if (!text.empty() && text.back() == '\n') text.pop_back();
      *printed += text + "|";
    }
  }
  return context.error;
}

TEST(BoneDiagnostics, TheNameListOfVBonesNames) {
  std::string printed;
  EXPECT_EQ(RunCommand("v_bonesNames 1"), "");
  EXPECT_EQ(RunCommand("v_bonesNames", &printed), "");
  EXPECT_EQ(printed, "1|");
  EXPECT_EQ(RunCommand("v_bonesNames \"turret\" \"Gun\""), "");
  EXPECT_EQ(RunCommand("v_bonesNames", &printed), "");
  EXPECT_EQ(printed, "Showing bones started from:| \"turret\"| \"Gun\"|");
  // Other arguments are refused and change nothing.
  EXPECT_EQ(RunCommand("v_bonesNames 1.5"), "syntax error");
  // The same kind of word is accepted in quotes and refused without them.
  EXPECT_EQ(RunCommand("v_bonesNames wheel"), "syntax error");
  EXPECT_EQ(RunCommand("v_bonesNames", &printed), "");
  EXPECT_EQ(printed, "Showing bones started from:| \"turret\"| \"Gun\"|");
  EXPECT_EQ(RunCommand("v_bonesNames 0"), "");
  EXPECT_EQ(RunCommand("v_bonesNames", &printed), "");
  EXPECT_EQ(printed, "0|");
}

}  // namespace

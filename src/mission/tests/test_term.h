// The condition term kind "test" of the mission tests: its answer is a
// settable value, and every start, reset and test is counted and noted in a
// journal, so tests of conditions, triggers and statements see which terms
// were asked, how often and in which order.
#pragma once

#include <string>
#include <vector>

#include "mission/terms/term.h"

namespace MissionTests {

class eTestTerm : public Helper::eTerm {
 public:
  const char* GetClassName() const override { return "test"; }
  // The base properties, then "value" (written while set).
  void DDA_Handle() override;
  void Start() override;
  void Reset() override;
  // "true" or "false".
  void Describe(eTextBuilder& builder) override;
  bool Check(const Helper::eCommandContext& context) override;

  bool value = false;
  int checks = 0;
  int starts = 0;
  int resets = 0;

  // "check <number>", "start <number>", "reset <number>" in the order they
  // happened, across every test term; tests clear it.
  static std::vector<std::string>& Journal();
};

}  // namespace MissionTests

/*
 * Registers a condition term whose answer the test sets, and records each start, reset and check
 * both in the term's own counters and in one journal shared by all such terms.
 */
#include "mission/tests/test_term.h"

#include <memory>

#include "dda/handlers.h"
#include "mission/text_builder.h"

namespace {

std::unique_ptr<Helper::eTerm> MakeTestTerm() { return std::make_unique<MissionTests::eTestTerm>(); }

// Constructed during static initialization, so conditions can create the kind by name once tests
// run.
const Helper::eTermKindRegistrar g_testTermKind("test", &MakeTestTerm);

}  // namespace

namespace MissionTests {

void eTestTerm::DDA_Handle() {
  eTerm::DDA_Handle();
  DDA::SwitchParameter("value", &value);
}

void eTestTerm::Start() {
  ++starts;
  Journal().push_back("start " + std::to_string(GetNumber()));
}

void eTestTerm::Reset() {
  ++resets;
  Journal().push_back("reset " + std::to_string(GetNumber()));
}

void eTestTerm::Describe(eTextBuilder& builder) { builder.Word(value ? "true" : "false"); }

bool eTestTerm::Check(const Helper::eCommandContext&) {
  ++checks;
  Journal().push_back("check " + std::to_string(GetNumber()));
  return value;
}

// A function-local static is built on first use, whichever term writes first.
std::vector<std::string>& eTestTerm::Journal() {
  static std::vector<std::string> journal;
  return journal;
}

}  // namespace MissionTests

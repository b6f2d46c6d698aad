// libFuzzer target: arbitrary text as the content of the key tree, from
// which both damage tables are loaded as the scene's set-up loads them;
// then every entry's rates are compared with themselves. Every input must
// load or end with a fatal error (Error::eError); a crash, a hang or a
// sanitizer report is a finding, and so is a rate that is not a finite
// number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/error.h"
#include "io/key_tree.h"
#include "items/damage/damage_tables.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/text_data.h"

namespace {

void Check(const std::vector<Damage::eTableEntry>& table) {
  for (const Damage::eTableEntry& entry : table) {
    if (!std::isfinite(entry.rates.human) || !std::isfinite(entry.rates.tank)) std::abort();
    if (std::isnan(Damage::MinRatio(entry.rates, entry.rates))) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)CoreTests::PrepareFuzzRun("damage-tables");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    eRegistry::GetRoot().Clear();
    IoTests::eTextReader reader(std::string(reinterpret_cast<const char*>(data), size));
    eRegistry::GetRoot().Load(*reader);
    Damage::LoadTables();
    Check(Damage::GetHitpointTable());
    Check(Damage::GetAttackRateTable());
  } catch (const Error::eError&) {
    // The reader's fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  return 0;
}

// libFuzzer target: arbitrary text as the saved game's "Damages" block
// (the effects of blast waves and fires), loaded, written back, loaded
// again, updated for a few quanta and cleared. Every input must load or end
// with a fatal error (Error::eError); a crash, a hang, a sanitizer report or
// a written block that reads back differently is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/error.h"
#include "core/quant_control.h"
#include "io/sdl_writer.h"
#include "items/damage/effect_registry.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/text_data.h"

namespace {

std::string Saved() {
  return IoTests::Written([](eSDLWriter& writer) { Damage::SaveEffects(writer); });
}

void Load(const std::string& text) {
  IoTests::eTextReader reader(text);
  Damage::LoadEffects(*reader);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)CoreTests::PrepareFuzzRun("effects-block");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Core::GetQuantControl().SetTime(1000);
  Damage::InitEffects();
  try {
    Load(std::string(reinterpret_cast<const char*>(data), size));
    const std::string saved = Saved();
    Damage::ClearEffects();
    Load(saved);
    if (Saved() != saved) std::abort();
    for (int quant = 0; quant < 3; ++quant) {
      Core::GetQuantControl().SetTime(1000 + 100 * (quant + 1));
      Damage::UpdateEffects();
    }
  } catch (const Error::eError&) {
    // The reader's fatal errors: the clean way for bad input to end.
  }
  Damage::ClearEffects();
  Error::Clear();
  return 0;
}

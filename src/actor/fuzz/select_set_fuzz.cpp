// libFuzzer target: arbitrary bytes read as the target selectors file
// ("{selectors {selector ...} ...}"), then every selector read run over a
// fixed set of sensed units: recognised and not, with and without a known
// position, visible or not, attacking, threatening, at several distances.
// Every input must end normally or with a fatal error (Error::eError: the
// reader's and the selectors' format errors); a crash, a hang, a leak or a
// sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/target_select.h"
#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "testsupport/core/fuzz_run.h"

namespace {

// Units at 0 to 70 units, with every mix of the bits the terms read.
std::vector<Actor::Sensor::eEntry> Units() {
  std::vector<Actor::Sensor::eEntry> units;
  for (uint32_t i = 0; i < 24; ++i) {
    Actor::Sensor::eEntry entry;
    entry.point = Vec3(static_cast<float>(i * 3), static_cast<float>(i % 5), 0.0f);
    entry.status = (i & 1 ? 0x10000000u : 0u) | (i & 2 ? 0x20000000u : 0u) | (i & 4 ? 0x40000u : 0u);
    entry.relation = (i & 8 ? 0x1u : 0u) | (i & 16 ? 0x100u : 0u) | (i % 3 == 0 ? 0x80u : 0u);
    units.push_back(entry);
  }
  return units;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("select-set");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    eSDLReader reader(stream);
    reader.ExpectBlockStart();
    (void)reader.GetIdent();
    Target::LoadSelectors(reader);
    reader.ExpectBlockEnd();
    reader.Close();
    tRef<eActor> shooter(new eActor(), kAdoptRef);
    for (const auto& selector : Target::GetSelectors()) {
      std::vector<Actor::Sensor::eEntry> units = Units();
      std::vector<Actor::Sensor::eEntry*> list;
      for (Actor::Sensor::eEntry& unit : units) list.push_back(&unit);
      Target::eSelectRun run(*shooter, *selector, list, 1e38f);
      selector->Run(run);
      if (run.Result().size() > units.size()) __builtin_trap();
    }
  } catch (const Error::eError&) {
    // Fatal errors: the clean way for bad input to end.
  }
  Target::ClearSelection();
  Error::Clear();
  return 0;
}

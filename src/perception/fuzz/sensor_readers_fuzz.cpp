// libFuzzer target: arbitrary bytes read as the unmasking file
// ("{unmasking {Profile ...} ...}"), then every profile checked: found again
// by its name (or an earlier profile of the same name), every rule with a
// term, and every term asked about a fixed observer and unit, with every
// rule's rate at its ranges. Every input must end normally or with a
// fatal error (Error::eError: the reader's format errors); a crash, a hang,
// a leak or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "actor/actor.h"
#include "core/error.h"
#include "entity/entity.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "perception/unmask.h"
#include "platform/counted_ref.h"
#include "testsupport/core/fuzz_run.h"

namespace {

tRef<eActor> g_observer;
tRef<eActor> g_unit;

void CheckProfiles() {
  for (int32_t index = 0; index < Actor::Unmask::GetProfileCount(); ++index) {
    const Unmasking::eProfile& profile = *Actor::Unmask::GetProfile(index);
    const Unmasking::eProfile* found = Actor::Unmask::FindProfile(profile.name);
    if (!found) __builtin_trap();
    for (int32_t earlier = 0; earlier < index; ++earlier) {
      if (Actor::Unmask::GetProfile(earlier) == found) found = nullptr;
    }
    if (found && found != &profile) __builtin_trap();
    for (const Actor::Unmask::eRule& rule : profile.rules) {
      if (!rule.term) __builtin_trap();
      (void)rule.term->Matches(*g_observer, *g_unit);
      for (float distance : {0.0f, rule.instantRange, rule.rangeNear, rule.rangeFar, 1000.0f}) {
        (void)rule.GetRate(Vec3(0, 0, 0), Vec3(distance, 0, 0), 60.0f);
      }
    }
    (void)profile.GetRate(*g_observer, *g_unit, Vec3(10, 0, 0), 60.0f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("sensor-readers");
  g_observer = tRef<eActor>(new eActor(), kAdoptRef);
  g_unit = tRef<eActor>(new eActor(), kAdoptRef);
  g_observer->SetState(eEntity::StatePrototype, false);
  g_unit->SetState(eEntity::StatePrototype, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    eSDLReader reader(stream);
    reader.ExpectBlockStart();
    (void)reader.GetIdent();
    Actor::Unmask::Read(reader);
    reader.ExpectBlockEnd();
    reader.Close();
    CheckProfiles();
  } catch (const Error::eError&) {
    // Fatal errors: the clean way for bad input to end.
  }
  Actor::Unmask::Clear();
  Error::Clear();
  return 0;
}

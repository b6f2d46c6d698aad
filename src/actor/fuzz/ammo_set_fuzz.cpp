// libFuzzer target: arbitrary bytes read as the ammunition table
// ("{select_ammo {<class> [in_bush|in_cover] {"<tags>" {<option> [n]}...}...}...}"),
// then the table asked for a few ammunition stuffs against sensed units of
// every class it lists and of none. Every input must end normally or with a
// fatal error (Error::eError: the reader's and the table's format errors);
// a crash, a hang, a leak or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "actor/actor.h"
#include "actor/target_ammo.h"
#include "actor/target_select.h"
#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "items/stuff.h"
#include "testsupport/core/fuzz_run.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("ammo-set");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    eSDLReader reader(stream);
    reader.ExpectBlockStart();
    (void)reader.GetIdent();
    Target::LoadAmmoClasses(reader);
    reader.ExpectBlockEnd();
    reader.Close();
    tRef<eActor> shooter(new eActor(), kAdoptRef);
    tRef<eStuff> stuffs[3] = {tRef<eStuff>(new eStuff(), kAdoptRef), tRef<eStuff>(new eStuff(), kAdoptRef),
                              tRef<eStuff>(new eStuff(), kAdoptRef)};
    const char* const tags[3] = {"", "shell ap", "grenade bullet"};
    for (int i = 0; i < 3; ++i) {
      eTags list;
      list.FromString(tags[i], ' ');
      stuffs[i]->AddAllTags(list);
    }
    for (const Target::eAmmoClass& ammoClass : Target::GetAmmoTable()) {
      tRef<eActor> unit(new eActor(), kAdoptRef);
      Actor::Sensor::eEntry seen;
      seen.unit = unit.Get();
      seen.relation = ammoClass.entries.size() % 2 ? 0x1u : 0u;
      seen.status = 0x10000000;
      for (const tRef<eStuff>& stuff : stuffs) {
        const Target::eAmmoEntry* entry = Target::SelectAmmo(*stuff, *shooter, seen);
        if (entry && entry->preference >= static_cast<int32_t>(ammoClass.entries.size())) __builtin_trap();
      }
    }
  } catch (const Error::eError&) {
    // Fatal errors: the clean way for bad input to end.
  }
  Target::ClearSelection();
  Error::Clear();
  return 0;
}

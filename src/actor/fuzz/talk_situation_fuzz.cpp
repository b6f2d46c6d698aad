// libFuzzer target: arbitrary bytes read as one talk situation file
// ("{talk {Priority n} {Timeout c s} {Immediate} {Condition {<kind> ...}...}}"),
// then asked whether it holds for a talker with health, a sensor that sees
// a tank and two soldiers (one no longer in sight) and a brain. Every input must
// end normally or with a fatal error (Error::eError: the reader's format
// errors, the situation's and the conditions' errors); a crash, a hang, a
// leak or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/components.h"
#include "actor/services.h"
#include "actor/talk_situations.h"
#include "core/error.h"
#include "core/tags.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "testsupport/core/fuzz_run.h"

namespace {

// The talker and the units it sees, made once.
struct eFakeTalker {
  eFakeTalker() {
    talker = tRef<eActor>(new eActor(), kAdoptRef);
    talker->SetState(eEntity::StatePrototype, false);
    talker->SetBrain(tRef<Actor::eBrain>(new Actor::eBrain(), kAdoptRef));
    talker->SetSensor(tRef<eResource>(new eResource(), kAdoptRef));
    talker->GetOrCreateExtender(eTag("vitality"));
    eTags tags;
    tags.FromString("human", ' ');
    talker->SetTags(tags);
    const char* const kinds[3] = {"tank vehicle", "human", "human"};
    for (int i = 0; i < 3; ++i) {
      tRef<eActor> unit(new eActor(), kAdoptRef);
      eTags list;
      list.FromString(kinds[i], ' ');
      unit->SetTags(list);
      seen.push_back({i != 2, unit.Get(), i < 2});
      units.push_back(unit);
    }
    Actor::SensorCalls().seenLists.Bind([this](const eResource*) { return seen; });
    Actor::SensorCalls().isDummy.Bind([](const eResource*) { return false; });
  }

  tRef<eActor> talker;
  std::vector<tRef<eActor>> units;
  std::vector<Actor::Sensor::eSeenUnit> seen;
};

eFakeTalker* g_fake = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("talk-situation");
  g_fake = new eFakeTalker();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    eSDLReader reader(stream);
    reader.ExpectBlockStart();
    (void)reader.GetIdent();
    const std::unique_ptr<Actor::eTalkSituation> situation = Actor::ReadTalkSituation(reader, "fuzz");
    reader.ExpectBlockEnd();
    reader.Close();
    (void)situation->Holds(*g_fake->talker);
  } catch (const Error::eError&) {
    // Fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  return 0;
}

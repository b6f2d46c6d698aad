// libFuzzer target of the sensors' readers; the first byte chooses one.
// - Even: the rest read as the unmasking file ("{unmasking {Profile ...}
//   ...}"), then every profile checked: found again by its name (or an
//   earlier profile of the same name), every rule with a term, and every
//   term asked about a fixed observer and unit, with every rule's rate at
//   its ranges.
// - Odd: the rest read as a sensor block's items ("{visor ...} {Subject
//   ...} ..." over two fixed profiles), the sensor copied and written, and
//   what it wrote read into a new sensor, which must write the same.
// Every input must end normally or with a fatal error (Error::eError: the
// readers' format errors); a crash, a hang, a leak or a sanitizer report is
// a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "actor/actor.h"
#include "core/error.h"
#include "entity/entity.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "perception/sensor.h"
#include "perception/unmask.h"
#include "platform/counted_ref.h"
#include "testsupport/io/text_data.h"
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

void ReadUnmaskingFile(std::string bytes) {
  IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  eSDLReader reader(stream);
  reader.ExpectBlockStart();
  (void)reader.GetIdent();
  Actor::Unmask::Read(reader);
  reader.ExpectBlockEnd();
  reader.Close();
}

std::string Written(Actor::eSensor& sensor) {
  return IoTests::Written([&](eSDLWriter& writer) { sensor.Write(writer, 0); });
}

tRef<Actor::eSensor> ReadSensor(std::string bytes) {
  tRef<Actor::eSensor> sensor(new Actor::eSensor(), kAdoptRef);
  IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  eSDLReader reader(stream);
  sensor->Load(reader);
  reader.Close();
  return sensor;
}

void ReadSensorBlock(const std::string& bytes) {
  ReadUnmaskingFile(R"({unmasking {Profile "sentry" {Rule {True}}} {Profile "scout"}})");
  const tRef<Actor::eSensor> sensor = ReadSensor(bytes);
  const tRef<eResource> copy = sensor->Instance(eResource::CopyFlag);
  Actor::eSensor& instance = *Actor::AsSensor(copy.Get());
  if (instance.GetUnmaskProfile() || instance.GetVisors().size() != sensor->GetVisors().size()) __builtin_trap();
  instance.Attach(g_observer.Get());
  const std::string written = Written(*sensor);
  if (Written(*ReadSensor(written)) != written) __builtin_trap();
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
  if (size < 1) return 0;
  try {
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
      ReadUnmaskingFile(bytes);
      CheckProfiles();
    } else {
      ReadSensorBlock(bytes);
    }
  } catch (const Error::eError&) {
    // Fatal errors: the clean way for bad input to end.
  }
  Actor::Unmask::Clear();
  Error::Clear();
  return 0;
}

// The sensor's entries in the actors, the scene, the scene files, the
// placer and the mission commands: an actor's sensor is made for its
// description's block, read, copied for each actor, attached, woken, reset
// and switched off; it names its unmasking profile; the scene files read and
// write its block; the placer finds its visors and switches it off; and the
// visors work only while it does.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/services.h"
#include "core/checksum.h"
#include "core/service.h"
#include "entity/placement/placement_services.h"
#include "io/sdl_reader.h"
#include "mission/commands/services.h"
#include "mission/unit_services.h"
#include "perception/sensor.h"
#include "perception/unmask.h"
#include "perception/visor.h"
#include "scene/actor_services.h"
#include "scene/files/scene_file.h"
#include "scene/play/play_services.h"
#include "scene/play/signal.h"

namespace {

using Actor::AsSensor;
using Actor::eSensor;

// Null covers three cases alike: no actor, a held resource that is not a sensor, and the shared
// empty sensor. Callers need the one check only and never get hold of the shared object to change
// it.
eSensor* SensorOf(const eActor* actor) { return actor ? AsSensor(actor->GetSensor()) : nullptr; }

// An actor without a sensor counts as not working, so its visors stay idle just as they do for one
// that is switched off or not operatable when it has to be.
bool SensorWorks(const eActor& actor) {
  const eSensor* sensor = SensorOf(&actor);
  return sensor && sensor->IsWorking();
}

// The initialiser does the work: it installs the test during static initialisation, and the
// constant keeps the value the call returns. Dropping the constant would drop the installation
// with it.
const Perception::eSensorWorkingTest g_previousWorkingTest = Perception::SetSensorWorkingTest(&SensorWorks);

// --- The actors --------------------------------------------------------------------------------

Actor::eSensorCalls& Calls() { return Actor::SensorCalls(); }

// The actor argument is ignored. A new sensor has no owner and so does not work until the attach
// call gives it one.
const Core::tBinding g_create(Calls().create,
                              [](eActor*) { return tRef<eResource>(new eSensor(), kAdoptRef); });
const Core::tBinding g_read(Calls().read, [](eResource* resource, eSDLReader& reader) {
  if (eSensor* sensor = AsSensor(resource)) {
    sensor->Load(reader);
  } else {
    // The block has to be passed over even when nobody takes it, or the reader would go on from
    // inside it.
    reader.SkipBlock(true);
  }
});
// The description's sensor is the template and each actor gets its own copy. The copy carries no
// owner, so it still has to be attached; a null resource gives a null reference.
const Core::tBinding g_instance(Calls().instance, [](eResource* resource, eActor*) {
  return resource ? resource->Instance(eResource::CopyFlag) : tRef<eResource>();
});
const Core::tBinding g_attach(Calls().attach, [](eResource* resource, eActor* owner) {
  if (eSensor* sensor = AsSensor(resource)) sensor->Attach(owner);
});
// Only the visors' bones are looked up again. The memory, the owner and the look times stay, which
// a second attach would not guarantee.
const Core::tBinding g_rebind(Calls().rebind, [](eResource* resource) {
  if (eSensor* sensor = AsSensor(resource)) sensor->AttachVisors();
});
const Core::tBinding g_reset(Calls().reset, [](eResource* resource) {
  if (eSensor* sensor = AsSensor(resource)) sensor->Reset();
});
const Core::tBinding g_onReset(Calls().onReset, [](eResource* resource) {
  if (eSensor* sensor = AsSensor(resource)) sensor->Reset();
});
// Besides ending the calm, this pulls the next look and inform to 0.1 s from now and sets the time
// of turning calm again 3 s ahead.
const Core::tBinding g_wake(Calls().wake, [](eResource* resource) {
  if (eSensor* sensor = AsSensor(resource)) sensor->SetCalm(false);
});
// Writes the same switch as the placer's mode below, so whichever of the two is called last
// decides.
const Core::tBinding g_setSenseless(Calls().setSenseless, [](eResource* resource, bool on) {
  if (eSensor* sensor = AsSensor(resource)) sensor->SetDisabled(on);
});
const Core::tBinding g_addToChecksum(Calls().addToChecksum, [](const eResource* resource, eChecksum& checksum) {
  const eSensor* sensor = AsSensor(resource);
  if (!sensor) return;
  std::vector<uint8_t> record;
  sensor->WriteSyncState(record);
  // The record stays empty for a sensor without an owner or when mp_syncLevel is 1; the checksum
  // is then left as it was.
  if (!record.empty()) checksum.Add(record.data(), record.size());
});
const Core::tBinding g_releaseExternal(Calls().releaseExternalTarget, [](eResource* resource) {
  if (eSensor* sensor = AsSensor(resource)) sensor->ReleaseExternal();
});
const Core::tBinding g_hasExternal(Calls().hasExternalTarget, [](const eResource* resource) {
  const eSensor* sensor = AsSensor(resource);
  return sensor && sensor->GetExternalEntry();
});
const Core::tBinding g_hasVisibleRecord(Calls().hasVisibleRecordOf, [](const eResource* resource, const eActor* unit) {
  const eSensor* sensor = AsSensor(resource);
  const eSensor::eEntry* entry = sensor ? sensor->FindEntry(unit) : nullptr;
  // Being remembered is not enough: a unit whose entry is kept but which is out of sight gives
  // false.
  return entry && entry->Has(eSensor::eEntry::Visible);
});
// The vehicle brain's danger: the hostile side's threat at the point.
const Core::tBinding g_threatAt(Calls().threatAt, [](const eResource* resource, const Vec3& point) {
  const eSensor* sensor = AsSensor(resource);
  // The height is dropped, as threat is measured on the ground plane. False picks the hostile
  // side, and the result holds one value per target class, both zero without a sensor.
  return sensor ? sensor->GetPower(Vec2(point.x, point.y), false) : Vec2(0.0f, 0.0f);
});
const Core::tBinding g_nextQuant(Calls().nextQuant, [](eResource* resource) {
  eSensor* sensor = AsSensor(resource);
  return sensor && sensor->Update();
});
// The owner was hurt: an injury at its position, from the attacker when
// known.
const Core::tBinding g_stimulus(Calls().stimulus,
                                [](eResource* resource, int32_t kind, const Vec3& position, eActor* source) {
                                  eSensor* sensor = AsSensor(resource);
                                  if (!sensor) return;
                                  Actor::Sensor::eSignal signal;
                                  // The kind arrives as a plain number and is cast as it is, so
                                  // callers must pass a value of Scene::Signal::eType.
                                  signal.kind = static_cast<Scene::Signal::eType>(kind);
                                  signal.position = position;
                                  signal.source = source;
                                  sensor->HandleSignal(signal);
                                });
const Core::tBinding g_signal(Calls().signal, [](eResource* resource, const Scene::eSignalInfo& info) {
  eSensor* sensor = AsSensor(resource);
  if (!sensor) return;
  Actor::Sensor::eSignal signal;
  signal.kind = static_cast<Scene::Signal::eType>(info.type);
  signal.position = info.position;
  signal.source = info.source;
  sensor->HandleSignal(signal);
});
// The lists as the brains' records (stage = list).
const Core::tBinding g_memory(Calls().memory,
                              [](const eResource* resource, int32_t stage) -> std::span<const Actor::Sensor::eEntry> {
                                const eSensor* sensor = AsSensor(resource);
                                // Valid stages are 0 to 3; -1 or 4 gives an empty span, and the
                                // array is never indexed outside its four lists.
                                if (!sensor || stage < 0 || stage >= eSensor::kLists) return {};
                                // The span looks into the sensor's own cached records. It must not
                                // be kept across a change of the memory, since the next question
                                // after one makes the records again.
                                return sensor->GetRecords(stage);
                              });
const Core::tBinding g_externalSubject(Calls().externalSubject, [](const eResource* resource) {
  const eSensor* sensor = AsSensor(resource);
  // The cast only fits the call's non-const result. What is pointed to is the brains' copy, so
  // writing to it would not reach the entry in the memory.
  return const_cast<Actor::Sensor::eEntry*>(sensor ? sensor->GetExternalRecord() : nullptr);
});
const Core::tBinding g_getUnmaskProfile(Calls().getUnmaskProfile, [](const eResource* resource) {
  const eSensor* sensor = AsSensor(resource);
  const Unmasking::eProfile* profile = sensor ? sensor->GetUnmaskProfile() : nullptr;
  // The profile is looked up by name on each call, so a name that no longer resolves is reported
  // as the empty string.
  return profile ? profile->name : std::string();
});
const Core::tBinding g_setUnmaskProfile(Calls().setUnmaskProfile, [](eResource* resource, const std::string& name) {
  if (eSensor* sensor = AsSensor(resource)) sensor->SetUnmaskProfile(Actor::Unmask::FindProfile(name));
});

// Every list's entries that name a unit: whether it is seen in this look,
// and whether it is hostile.
std::vector<Actor::Sensor::eSeenUnit> SeenLists(const eResource* resource) {
  std::vector<Actor::Sensor::eSeenUnit> seen;
  const eSensor* sensor = AsSensor(resource);
  if (!sensor) return seen;
  for (const eSensor::eList& list : sensor->GetLists()) {
    for (const eSensor::eEntry* entry : list) {
      // Noises without a source and entries whose unit was let go have nobody to name.
      if (!entry->actor) continue;
      Actor::Sensor::eSeenUnit unit;
      unit.current = entry->Has(eSensor::eEntry::Visible);
      unit.unit = entry->actor;
      // Hostility is asked of the entry and not taken from its list, because the enemy list also
      // holds entries not yet classified.
      unit.enemy = entry->Is(eSensor::eEntry::Hostile);
      seen.push_back(unit);
    }
  }
  return seen;
}

const Core::tBinding g_seenLists(Calls().seenLists, &SeenLists);
// True for the shared empty sensor as well as for a null resource, since AsSensor answers null for
// both.
const Core::tBinding g_isDummy(Calls().isDummy, [](const eResource* resource) { return !AsSensor(resource); });
// Made at start-up, as the actor kinds without a sensor of their own need
// it from their first description on.
const Core::tBinding g_emptySensor(Calls().emptySensor,
                                   [] { return const_cast<eResource*>(static_cast<const eResource*>(&Actor::GetEmptySensor())); });
// Binding the reference at namespace scope forces the object to be made at start-up; the lambda
// above would make it only when first called.
[[maybe_unused]] const Actor::eSensor& g_emptySensorMade = Actor::GetEmptySensor();

// --- The mission logic and the morale -----------------------------------------------------------

// One list's entries as the mission's sighting terms read them.
std::vector<Helper::eSensorEntry> MissionMemory(const eGameEntity* entity, int32_t list) {
  std::vector<Helper::eSensorEntry> entries;
  const eSensor* sensor = SensorOf(Actor::FromEntity(entity));
  if (!sensor || list < 0 || list >= eSensor::kLists) return entries;
  for (const eSensor::eEntry* entry : sensor->GetLists()[static_cast<size_t>(list)]) {
    Helper::eSensorEntry out;
    // Unlike SeenLists, entries without an actor are kept, so the unit may be null and the result
    // is as long as the list.
    out.unit = entry->actor;
    if (entry->Has(eSensor::eEntry::Visible)) out.state |= Helper::eSensorCalls::StatePerceived;
    if (entry->Is(eSensor::eEntry::Hostile)) out.state |= Helper::eSensorCalls::StateEnemy;
    // Tested on the entry's unit and not its actor, so the flag can be set while the unit field
    // above is null.
    if (entry->unit) out.flags |= Helper::eSensorCalls::FlagUnit;
    entries.push_back(out);
  }
  return entries;
}

// The friends' list, in its order.
std::vector<eActor*> Allies(const eActor* actor) {
  std::vector<eActor*> allies;
  const eSensor* sensor = SensorOf(actor);
  if (!sensor) return allies;
  for (const eSensor::eEntry* entry : sensor->GetLists()[eSensor::eEntry::ListFriend]) allies.push_back(entry->actor);
  return allies;
}

const Core::tBinding g_missionMemory(Helper::SensorCalls().getMemory, &MissionMemory);
const Core::tBinding g_allies(Scene::MoraleCalls().getAllies, &Allies);

// --- The scene and its files ------------------------------------------------------------------

const Core::tBinding g_resetSensor(Scene::ActorCalls().resetSensor, [](eActor* actor) {
  if (eSensor* sensor = SensorOf(actor)) sensor->Reset();
});
const Core::tBinding g_readSensor(Scene::SceneFileCalls().readSensor, [](eActor* actor, eSDLReader& reader) {
  if (eSensor* sensor = SensorOf(actor)) {
    // Reads into the sensor the actor already holds, so the actor must have been given its own
    // before its scene block comes; otherwise the block is skipped.
    sensor->LoadBlocks(reader);
  } else {
    reader.SkipBlock(true);
  }
});
const Core::tBinding g_writeSensor(Scene::SceneFileCalls().writeSensor, [](eSDLWriter& writer, eActor* actor) {
  if (eSensor* sensor = SensorOf(actor)) sensor->Write(writer, 0);
});

// --- The placer ---------------------------------------------------------------------------------

const Core::tBinding g_findVisor(Entity::CrewCalls().findVisor, [](eGameEntity* holder, const eTag& name) {
  const eSensor* sensor = SensorOf(Actor::FromEntity(holder));
  return sensor ? sensor->FindVisor(name) : nullptr;
});
const Core::tBinding g_setSensorMode(Entity::CrewCalls().setSensorMode, [](eGameEntity* entity, int32_t mode) {
  // Only mode 1 switches off. Any other value, 2 as much as 0, switches the sensor on.
  if (eSensor* sensor = SensorOf(Actor::FromEntity(entity))) sensor->SetMode(mode);
});

// --- The mission commands -------------------------------------------------------------------

const Core::tBinding g_setProfile(Helper::PerceptionCalls().setProfile, [](eActor* actor, Unmasking::eProfile* profile) {
  if (eSensor* sensor = SensorOf(actor)) sensor->SetUnmaskProfile(profile);
});

const Core::tBinding g_addNoise(Helper::VisibilityCalls().addNoise,
                                [](eActor* actor, const Vec3& point, float radius, int32_t flag) {
                                  // The radius becomes the uncertainty of the position, and a
                                  // non-zero flag makes it a point to reconnoitre. The returned
                                  // entry belongs to the sensor's memory and is not needed here.
                                  if (eSensor* sensor = SensorOf(actor)) (void)sensor->AddNoise(point, radius, flag != 0);
                                });

}  // namespace

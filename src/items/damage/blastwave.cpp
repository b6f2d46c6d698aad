/*
 * Runs an explosion's pressure wave against the volumes flagged for blast. Start does the geometry
 * at once: it collects the volumes, gives each an arrival time and casts rays to find how much
 * energy gets past the volumes in between. Update then waits for each arrival and hands the stored
 * energy to ApplyTo, which runs the interaction handlers and damages the armour. `targets_`
 * carries the state between these stages and names its volumes, since entities can change or
 * vanish while the wave travels. Write and ReadBlock keep the pending targets and the entities
 * already hit.
 */
#include "items/damage/blastwave.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/log_message.h"
#include "core/quant_control.h"
#include "core/unit_constants.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_armor.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_volume.h"
#include "geometry/interaction_info.h"
#include "geometry/spatial_storage.h"
#include "geometry/trace_volume.h"
#include "interaction/context.h"
#include "interaction/entity_info.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/damage/effect_registry.h"
#include "items/services.h"
#include "math/mat34.h"
#include "scene/camera/camera_shaker.h"
#include "scene/id_registries.h"
#include "scene/play/statistics.h"
#include "scene/scene_storage.h"
#include "scene/terrain/line_trace.h"

namespace Damage {

namespace {

// When on, Start logs the description and ApplyTo logs the armour before and after a hit.
Core::eConsoleVariable dbg_blast("dbg_blast", false);

// One volume a ray meets: where it enters it (or leaves it, for the volume
// the blast is inside), and whose target it is.
struct eRayHit {
  float distance = 0.0f;
  // An index into targets_, and also into the scratch spheres, which are built in the same order.
  size_t target = 0;
};

// A target's volume as the rays first see it: a sphere around its bounds,
// which rejects most rays before the volume's own trace.
struct eRoughSphere {
  Vec3 centre;
  float radius2 = 0.0f;
  bool traceable = false;
};

// Reused by every blast: blasts start one at a time on the simulation thread.
struct eScratch {
  std::vector<eSpatialStorage::eHandle*> handles;
  std::vector<eGameEntity*> entities;
  std::vector<eRayHit> hits;
  std::vector<eRoughSphere> spheres;
};

// Allocated on first use and never deleted, so nothing tears it down at exit.
eScratch& Scratch() {
  static auto* scratch = new eScratch;
  return *scratch;
}

int32_t BlastNow() { return Core::GetQuantControl().GetTime(); }

// Milliseconds the wave needs for the distance in world units.
int32_t TravelMs(float distance) {
  const float ms = distance / (GetBlastSpeed() * Core::UnitsPerMetre) * 1000.0f;
  // A radius out of all proportion (or not a number) waits a day at most.
  constexpr float kLongest = 86400000.0f;
  if (!(ms < kLongest)) return static_cast<int32_t>(kLongest);
  // Cut to whole milliseconds and never negative: 250 metres at 500 metres per second gives 500.
  return ms > 0.0f ? static_cast<int32_t>(ms) : 0;
}

Vec3 UnitOr(const Vec3& v, const Vec3& fallback) {
  const float length = std::sqrt(DotProduct(v, v));
  // The negated comparison also catches a length that is not a number, so zero, tiny, infinite and
  // undefined vectors all give the fallback.
  if (!(length > 1e-6f) || !std::isfinite(length)) return fallback;
  return Vec3(v.x / length, v.y / length, v.z / length);
}

// Syncs the volume, which RayDistance later relies on, then puts the sphere round the middle of
// its local bounds. Half extents of 1, 2 and 2 give a squared radius of 9, widened to 9.001. A
// volume with nothing to trace stays untraceable, and MayMeet turns it down.
eRoughSphere RoughSphereOf(Entity::eVolume& volume) {
  eRoughSphere sphere;
  volume.Sync();
  if (!volume.traceVolume) return sphere;
  const eBoundingBox3& bounds = volume.traceVolume->GetBounds();
  const Vec3 local((bounds.min.x + bounds.max.x) * 0.5f, (bounds.min.y + bounds.max.y) * 0.5f,
                   (bounds.min.z + bounds.max.z) * 0.5f);
  Vec3 half;
  bounds.max.Minus(half, local);
  TransformPoint(sphere.centre, local, volume.world);
  // A little over the half diagonal: the sphere must never cut the volume.
  sphere.radius2 = DotProduct(half, half) * 1.0001f + 1e-4f;
  sphere.traceable = true;
  return sphere;
}

// Whether the ray from the origin along the unit direction, up to the
// reach, may meet the sphere.
bool MayMeet(const eRoughSphere& sphere, const Vec3& origin, const Vec3& unit, float reach) {
  if (!sphere.traceable) return false;
  Vec3 offset;
  sphere.centre.Minus(offset, origin);
  const float distance2 = DotProduct(offset, offset);
  // From inside the sphere any direction may meet the volume, even one pointing away from the
  // sphere's centre.
  if (distance2 <= sphere.radius2) return true;
  const float along = DotProduct(offset, unit);
  if (along < 0.0f) return false;
  // The left side is the squared distance from the sphere's centre to the ray's line. With the
  // centre at (10, 3, 0) from the origin and a ray along x it is 109 - 100 = 9: a radius2 of 4 is
  // a miss, one of 16 goes on to the reach test.
  if (distance2 - along * along > sphere.radius2) return false;
  const float radius = std::sqrt(sphere.radius2);
  // Only the near side has to be in reach: a centre 10 along with radius 4 gives 6, which passes
  // for a reach of 8.
  return along - radius <= reach;
}

// The distance along the unit ray at which it enters the volume, or leaves
// it when the ray starts inside; false when it misses within the reach. The
// volume is in sync (RoughSphereOf).
bool RayDistance(const Entity::eVolume& volume, const Vec3& origin, const Vec3& unit, float reach, float& distance) {
  if (!volume.traceVolume || reach <= 0.0f) return false;
  // The span covers the whole reach, so the trace's fractions scale back to distances: entryT 0.25
  // with a reach of 20 is 5.
  const Vec3 span(unit.x * reach, unit.y * reach, unit.z * reach);
  TraceVolume::eHit hit;
  switch (volume.traceVolume->TraceSegment(TraceVolume::ePlacementPair{volume.world, volume.inverse}, origin, span,
                                           hit)) {
    case TraceVolume::kStartInside:
      distance = hit.exitT * reach;
      return true;
    case TraceVolume::kEntered:
      distance = hit.entryT * reach;
      return true;
    default:
      return false;
  }
}

// The centre of the volume in the world.
Vec3 CentreOf(Entity::eVolume& volume) {
  volume.Sync();
  return volume.world.T;
}

}  // namespace

void eEffectBlastwave::Start() {
  const int32_t now = BlastNow();
  start_ = now;
  // The time to the outer radius r1; Update reports the wave as running for at least this long,
  // even with no targets.
  duration_ = TravelMs(desc_.r1);
  if (dbg_blast.GetBool()) Core::eLogMessage(Core::eLogMessage::Debug) << desc_.ToString();
  Scene::CameraShaker().Shake(position, desc_.energy);
  CollectTargets(now);
  CastRays();
}

// Finds the entities whose body zones touch the sphere of radius r1 and adds one target for each
// of their blast volumes. The sphere is tested against zones, not volumes, so a volume's own
// centre may lie beyond r1. Energy stays unset here; CastRays fills it in.
void eEffectBlastwave::CollectTargets(int32_t now) {
  // No world (a blast before the scene's set-up) has nothing to strike.
  if (!Scene::GetSpatialStorage(0).HasWorld()) return;
  eScratch& scratch = Scratch();
  eBoundingSphere3 sphere(desc_.r1, position);
  eSpatialStorage::eHandle query;
  query.Init(&Scene::GetSpatialStorage(0), &sphere, 0, eGameEntityZone::MaskBody);
  scratch.handles.clear();
  query.Query(scratch.handles);
  scratch.entities.clear();
  for (eSpatialStorage::eHandle* handle : scratch.handles) {
    eGameEntity* owner = static_cast<Entity::eZoneHandle*>(handle)->owner;
    // An entity may own several of the zones found; without this check its volumes would be added
    // once for each.
    if (owner && std::find(scratch.entities.begin(), scratch.entities.end(), owner) == scratch.entities.end())
      scratch.entities.push_back(owner);
  }
  for (eGameEntity* entity : scratch.entities) {
    for (Entity::eVolume* volume : entity->GetVolumeSet().Volumes()) {
      if (!(volume->flags & Entity::eVolume::kBlast)) continue;
      eBlastTarget target;
      target.point = CentreOf(*volume);
      target.volume = volume;
      target.volumeName = volume->GetName();
      target.entity.Set(entity);
      Vec3 offset;
      target.point.Minus(offset, position);
      // Timed per volume, so the parts of a large entity can be struck in different quants.
      target.arrival = now + TravelMs(std::sqrt(DotProduct(offset, offset)));
      targets_.push_back(target);
    }
  }
}

// Casts one ray at each target's point and shares out the energy among all the targets' volumes
// along it, nearest first. Volumes in front thus shield those behind, whichever entity they belong
// to. The spheres are built for all targets beforehand, since each ray is tested against every one
// of them.
void eEffectBlastwave::CastRays() {
  eScratch& scratch = Scratch();
  scratch.spheres.clear();
  for (eBlastTarget& target : targets_) scratch.spheres.push_back(RoughSphereOf(*target.volume));
  for (size_t t = targets_.size(); t-- > 0;) {
    Vec3 toPoint;
    targets_[t].point.Minus(toPoint, position);
    const Vec3 unit = UnitOr(toPoint, Vec3::UnitZ);
    Scene::eLineTrace ground(Scene::eLineTrace::kTestGround, nullptr, -1);
    ground.SetSegment(position, Vec3(targets_[t].point.x, targets_[t].point.y, targets_[t].point.z + 1.0f));
    // Ground in the way drops this ray only; the target can still gain energy from a ray aimed at
    // another.
    if (ground.Run(nullptr)) continue;

    scratch.hits.clear();
    for (size_t i = targets_.size(); i-- > 0;) {
      float distance = 0.0f;
      if (MayMeet(scratch.spheres[i], position, unit, desc_.r1) &&
          RayDistance(*targets_[i].volume, position, unit, desc_.r1, distance))
        scratch.hits.push_back({distance, i});
    }
    std::stable_sort(scratch.hits.begin(), scratch.hits.end(),
                     [](const eRayHit& a, const eRayHit& b) { return a.distance < b.distance; });

    float absorbed = 0.0f;
    for (const eRayHit& hit : scratch.hits) {
      // The profile's energy at this distance less what nearer volumes took: with 90 here and 30
      // absorbed, 60 is left. Once nothing is left the ray ends.
      const float share = desc_.Profile(hit.distance) - absorbed;
      if (share <= 0.0f) break;
      eBlastTarget& target = targets_[hit.target];
      // Rays aimed at different targets can cross the same volume. The strongest share counts, not
      // the sum: after 70, a share of 60 changes nothing, and the direction and hit point stay
      // those of the stronger ray.
      if (share > target.energy) {
        target.energy = share;
        target.direction = unit;
        target.hitPoint = Vec3(position.x + unit.x * hit.distance, position.y + unit.y * hit.distance,
                               position.z + unit.z * hit.distance);
      }
      auto* entity = static_cast<eGameEntity*>(target.entity.Get());
      if (!entity) continue;
      // The armour hit faces back towards the centre: out of the struck face.
      const eArmorHit armourHit{target.hitPoint, Vec3(-unit.x, -unit.y, -unit.z), -1, target.volume};
      eArmorDamage damage;
      damage.value.Set(Entity::eDamageValue::KindBlast, share);
      entity->GetArmour().Blast(armourHit, damage);
      // What Blast leaves in the damage value is taken from the share of the volumes behind; a
      // negative value counts as 0, so it cannot add energy.
      absorbed += std::max(damage.value.Get(Entity::eDamageValue::KindBlast), 0.0f);
    }
  }
}

// Strikes the targets whose time has come and returns whether the wave is still running.
bool eEffectBlastwave::Update() {
  const int32_t now = BlastNow();
  for (eBlastTarget& target : targets_) {
    auto* entity = static_cast<eGameEntity*>(target.entity.Get());
    if (!entity || target.arrival > now || !(target.energy > 0.0f)) continue;
    // Looked up by name because the volume may have gone since Start, and a target read from a
    // save has no volume pointer at all.
    Entity::eVolume* volume = entity->GetVolumeSet().Find(target.volumeName);
    if (!volume || !(volume->flags & Entity::eVolume::kBlast)) continue;
    // Entities that shots pass through (bullet mode 2) let the wave through
    // too, as do those with their links disabled.
    if (entity->HasFlag(eGameEntity::FlagDisableLinked) ||
        entity->GetImpregnability() == eGameEntity::ImpregnabilityFull)
      continue;
    target.volume = volume;
    // The current cause is set just for the ApplyTo call, so what runs inside it can tell who
    // caused the damage; `who` is cleared straight after.
    Scene::eDamageCause& current = Scene::CurrentDamageCause();
    current.who.Assign(cause.who);
    current.kind = Scene::kDamageBlast;
    ApplyTo(target, *entity, *volume);
    Scene::CurrentDamageCause().who.Clear();
  }
  // Arrived targets go even if they were skipped above, so each gets a single chance and no energy
  // is applied twice.
  std::erase_if(targets_, [now](const eBlastTarget& target) { return !target.entity || target.arrival <= now; });
  // Pending targets outlast the duration, since a volume centred beyond r1 arrives after it.
  if (!targets_.empty()) return true;
  return now - start_ <= duration_;
}

// Handles one arrived volume: first the interaction handlers, then the armour. Any handler may
// remove the entity or the volume, so both are checked again before the armour is touched.
void eEffectBlastwave::ApplyTo(eBlastTarget& target, eGameEntity& entity, Entity::eVolume& volume) {
  if (volume.component) {
    const void* component = volume.component;
    // Several volumes can share one component; the first to be struck takes the damage and the
    // others are passed over, or the component would suffer once per volume.
    if (std::find(damagedComponents_.begin(), damagedComponents_.end(), component) != damagedComponents_.end())
      return;
    damagedComponents_.push_back(component);
  }
  // The handlers may remove the entity: keep a weak link.
  SoftLink<eEntity> alive(&entity);
  const Vec3 direction = UnitOr(target.direction, Vec3::UnitZ);
  Interaction::eInfo info(&entity);
  info.SetPosition(target.hitPoint);
  info.SetDirection(direction);
  info.SetNormal(Vec3(-direction.x, -direction.y, -direction.z));
  info.SetData(target.energy);
  info.SetVolume(&volume);
  if (cause.firstItem) info.SetStuff(cause.firstItem);

  const Interaction::eEntityInfo* table = Interaction::TableOf(info);
  // The hit statistics and the SlotBlastHit handler belong to the entity and run once per blast,
  // while SlotBlast runs for each volume that gets this far. An entity caught by its own blast is
  // left out of the statistics but still gets its handlers.
  const bool first = std::none_of(hitEntities_.begin(), hitEntities_.end(),
                                  [&entity](const SoftLink<eEntity>& hit) { return hit.Get() == &entity; });
  if (first) {
    hitEntities_.emplace_back(&entity);
    if (&entity != cause.who.GetEntity()) {
      Scene::Stats::eEvent event(Scene::Stats::kEventHit, &entity, cause);
      event.damageKind = Scene::kDamageBlast;
      event.partKey = target.volumeName;
      Scene::GetStatisticsCollector().Process(event);
    }
    if (table) Interaction::RunHandler(info, table->GetSlot(Interaction::eEntityInfo::SlotBlastHit));
  }
  if (!alive) return;
  // The table is fetched anew, as the handler before may have changed the entity.
  if ((table = Interaction::TableOf(info))) Interaction::RunHandler(info, table->GetSlot(Interaction::eEntityInfo::SlotBlast));
  if (!alive) return;

  // The volume may be gone after the handlers: find it again.
  Entity::eVolume* struck = entity.GetVolumeSet().Find(target.volumeName);
  if (!struck) return;
  eGameEntityArmor& armour = entity.GetArmour();
  const eArmorHit hit{target.hitPoint, Vec3(-direction.x, -direction.y, -direction.z), -1, struck};
  eArmorDamage damage;
  damage.value.Set(Entity::eDamageValue::KindBlast, target.energy);
  // Measured before Blast so that the debug line can show the change.
  const float before = armour.GetEffectiveThickness(hit);
  armour.Blast(hit, damage);
  // Blast reports through the flags: a wound is added only when the armour was engaged, and the
  // break event is raised only when it was destroyed.
  if (damage.flags & eArmorDamage::FlagEngaged) armour.AddWound(hit, damage.value, damage);
  if (damage.flags & eArmorDamage::FlagDestroyed) {
    static const eTag blast("blast");
    info.SetVolume(struck);
    info.SetName(blast);
    Entity::RaiseArmorBreak(info, damage.value);
    if (alive && struck->component) ActorCalls().breakComponent(&entity, struck);
  }
  if (dbg_blast.GetBool() && alive) {
    Core::eLogMessage(Core::eLogMessage::Debug)
        << "BLAST[" << desc_.energy << "/" << desc_.r0 / Core::UnitsPerMetre << "-" << desc_.r1 / Core::UnitsPerMetre
        << "]: ";
    const eTag& part = struck->GetGeneric().component.IsEmpty() ? target.volumeName : struck->GetGeneric().component;
    Core::eLogMessage(Core::eLogMessage::Debug)
        << entity.GetOwnerDebugName() << "/" << (struck->component ? "{" + part.GetText() + "}" : part.GetText())
        << " (" << target.energy << ") " << before << "->" << armour.GetEffectiveThickness(hit);
  }
}

// Targets whose entity is gone are left out. The field order must match ReadBlock exactly, as the
// values carry no names. The arrival is an absolute game time, not a remaining delay.
void eEffectBlastwave::Write(eSDLWriter& writer) const {
  eEffect::Write(writer);
  eSDLWriter::eWriteStream& out = writer.Stream();
  writer.PushKeywordList(Keywords());
  for (const eBlastTarget& target : targets_) {
    const eEntity* entity = target.entity.Get();
    if (!entity) continue;
    writer.OpenBlock(KeyVolume);
    out.WriteInt(target.arrival);
    writer.WriteString(target.volumeName.GetText());
    out.WriteInt(entity->GetId());
    out.WriteFloat(target.energy);
    out.WriteFloat(target.direction.x);
    out.WriteFloat(target.direction.y);
    out.WriteFloat(target.direction.z);
    out.WriteFloat(target.hitPoint.x);
    out.WriteFloat(target.hitPoint.y);
    out.WriteFloat(target.hitPoint.z);
    writer << eSDLWriter::EndBlock;
  }
  writer.OpenBlock(KeyHits);
  for (const SoftLink<eEntity>& hit : hitEntities_) {
    if (hit) out.WriteInt(hit->GetId());
  }
  writer << eSDLWriter::EndBlock;
  writer.PopKeywordList();
}

// Takes the two blocks Write adds and passes other keywords to the base class.
bool eEffectBlastwave::ReadBlock(int32_t keyword, eSDLReader& reader) {
  switch (keyword) {
    case KeyVolume: {
      eBlastTarget target;
      target.arrival = reader.GetInt();
      target.volumeName = eTag(reader.GetString());
      uint16_t id = static_cast<uint16_t>(reader.GetInt());
      target.energy = reader.GetFloat();
      target.direction.x = reader.GetFloat();
      target.direction.y = reader.GetFloat();
      target.direction.z = reader.GetFloat();
      target.hitPoint.x = reader.GetFloat();
      target.hitPoint.y = reader.GetFloat();
      target.hitPoint.z = reader.GetFloat();
      // The lookup comes after all the fields are read, so a target whose entity is not found is
      // dropped with its block fully consumed.
      Scene::RemapEntityId(id);
      if (eGameEntity* entity = Scene::FindEntity(id)) {
        target.entity.Set(entity);
        // The aim point is not saved; the hit point stands in, as rays are cast only in Start.
        target.point = target.hitPoint;
        targets_.push_back(target);
      }
      return true;
    }
    case KeyHits:
      // Reads ids until something other than a number follows, so an empty block is fine.
      // Restoring these keeps entities already hit from getting their once-per-blast handling
      // again.
      while (reader.Peek(eSDLToken::Number)) {
        uint16_t id = static_cast<uint16_t>(reader.GetInt());
        Scene::RemapEntityId(id);
        if (eGameEntity* entity = Scene::FindEntity(id)) hitEntities_.emplace_back(entity);
      }
      return true;
    default:
      return eEffect::ReadBlock(keyword, reader);
  }
}

}  // namespace Damage

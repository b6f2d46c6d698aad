// The game-entity words that move bodies and start damage: impulses,
// gravity, the velocity cap, blast waves, fires, burning, toppling and
// raising pillars, and the inventory that explodes.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/error.h"
#include "core/random.h"
#include "entity/entity_api.h"
#include "entity/extenders/burning.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/spawn.h"
#include "geometry/body_simulator.h"
#include "geometry/interaction_info.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "items/box.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/stuff.h"
#include "rules/game_entity/game_entity_words.h"
#include "rules/generic/generic_actions.h"
#include "scene/play/entity_identity.h"

namespace Interaction {

namespace {

// World units per metre, applied while parsing, so that Execute works in world units throughout.
constexpr float kEntityWordMetre = 20.0f;

Vec3 VecSum(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vec3 VecScaled(const Vec3& v, float s) { return Vec3(v.x * s, v.y * s, v.z * s); }

// Three symmetric draws, for z, then y, then x, as a direction of unit
// length; the up vector when they nearly cancel.
Vec3 RandomFallDirection() {
  // One draw per statement: C++ leaves the evaluation order of function arguments open, so drawing
  // inside a constructor call could swap the axes.
  Vec3 r;
  r.z = Core::RandomSigned();
  r.y = Core::RandomSigned();
  r.x = Core::RandomSigned();
  const float squared = r.LengthSquared();
  // Guards the division below against a vector of almost no length.
  if (squared <= 1e-10f) return Vec3::UnitZ;
  return VecScaled(r, 1.0f / std::sqrt(squared));
}

// The thrower of an item lying in the world, an actor itself, else nobody.
void CauseFromEntity(Scene::eDamageCause& cause, eGameEntity& entity) { cause.who.SetFromSource(&entity); }

// The fire of the entity's burning extender, when it records one.
bool CauseFromBurning(Scene::eDamageCause& cause, eGameEntity& entity) {
  // On false the cause is left untouched, which lets the caller try another source.
  Entity::eBurning* burning = Entity::eBurning::Find(&entity, false);
  if (!burning || !burning->GetHeater().Get()) return false;
  cause.who.Assign(*burning->GetHeater().Get());
  return true;
}

// While this holds, blastwave and explode_inventory pass on the running cause whole, so a chain of
// explosions keeps its first culprit.
bool IsDamageInProgress() { return Scene::CurrentDamageCause().kind != Scene::kDamageNone; }

}  // namespace

// --- impulse ----------------------------------------------------------------------------------

void eAction_Impulse::Parse(eSDLReader& reader) {
  // Words come in any order up to the first token that is not an identifier, and a repeated
  // parameter overwrites the earlier one. The tests below are not chained, but a word can match
  // only one of them.
  while (reader.Peek(eSDLToken::Ident)) {
    const std::string word = reader.GetIdent(true);
    eRandomParameter* target = nullptr;
    if (word == "up") target = &up;
    if (word == "dir") target = &dir;
    if (word == "cx") target = &cx;
    if (word == "cy") target = &cy;
    if (word == "cz") target = &cz;
    if (word == "fx") target = &fx;
    if (word == "fy") target = &fy;
    if (word == "fz") target = &fz;
    if (word == "rnd_dir") target = &rndDir;
    if (word == "forward") target = &forward;
    if (target) {
      *target = ParseDelay(reader);
    } else if (word == "no_position") {
      usePosition = false;
    } else if (word == "com") {
      useCentreOfMass = true;
    } else {
      ERROR_REPORT("invalid parameter");
    }
  }
}

void eAction_Impulse::Compute(const eInfo& info, eGameEntity& entity, Vec3& point, Vec3& impulse) const {
  // The event's position is the default point; no_position, or an event without one, puts it at
  // the entity.
  point = usePosition && info.HasPosition() ? info.GetPosition() : entity.GetPosition();
  // "com" overrides both choices above. It may start the entity's simulation, so Compute is not
  // free of side effects; when that fails or there is no simulator, the point chosen above stays.
  if (useCentreOfMass && entity.StartSimulation(0, "Interaction impulse use ComPosition")) {
    if (eBodySimulator* simulator = entity.GetSimulator()) point = simulator->GetBody().GetPosition();
  }
  // Keep each draw in its own statement and in this order: merging or moving them would hand the
  // random values to different parameters.
  const float dz = DrawDelay(cz);
  const float dy = DrawDelay(cy);
  const float dx = DrawDelay(cx);
  // cx, cy and cz shift the point along the world axes; they are not turned with the entity.
  point = VecSum(point, Vec3(dx, dy, dz));
  // Without an event direction "dir" pushes straight up and so adds to "up".
  const Vec3 direction = info.Has(eInfo::FlagDirection) ? info.GetDirection() : Vec3::UnitZ;
  const float along = DrawDelay(dir);
  const float upward = DrawDelay(up);
  Vec3 random;
  // These three values are drawn even when rnd_dir was not given, so the draws after them keep
  // their place in the sequence.
  random.z = Core::RandomSigned();
  random.y = Core::RandomSigned();
  random.x = Core::RandomSigned();
  const float spread = DrawDelay(rndDir);
  const float squared = random.LengthSquared();
  // Gives the random vector the length drawn for rnd_dir; three values that nearly cancel are
  // replaced by the up vector.
  random = squared > 1e-10f ? VecScaled(random, spread / std::sqrt(squared)) : VecScaled(Vec3::UnitZ, spread);
  const float ahead = DrawDelay(forward);
  const float pz = DrawDelay(fz);
  const float py = DrawDelay(fy);
  const float px = DrawDelay(fx);
  Vec3 velocity = VecScaled(entity.GetWorldMatrix().R0, ahead);
  velocity = VecSum(velocity, VecScaled(direction, along));
  velocity = VecSum(velocity, random);
  velocity = VecSum(velocity, Vec3(0.0f, 0.0f, upward));
  // The velocity parts are multiplied by the mass, so they change the speed of light and heavy
  // entities alike, while fx, fy and fz are plain impulses that move a heavy entity less. With
  // mass 1000, up 2 and fz 500, z becomes 1000 * 2 + 500 = 2500.
  impulse = VecSum(VecScaled(velocity, entity.GetMass()), Vec3(px, py, pz));
}

void eAction_Impulse::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  Vec3 point;
  Vec3 impulse;
  Compute(info, *entity, point, impulse);
  (void)Entity::ApplyImpulse(*entity, point, impulse);
}

// --- gravity, constrain_velocity ----------------------------------------------------------------

void eAction_Gravity::Parse(eSDLReader& reader) { gravity = reader.GetFloat() * 0.00002f; }

// Acts only on a simulator that already exists and does not start one. Parse turned m/s2 into
// units per ms squared, 20 / 1000000 = 0.00002, so 9.8 is held as 0.000196.
void eAction_Gravity::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (eBodySimulator* simulator = entity ? entity->GetSimulator() : nullptr) {
    // The data gives the downward pull as a positive number, hence the minus; a negative value in
    // the data lifts.
    simulator->GetBody().SetGravity(Vec3(0.0f, 0.0f, -gravity));
  }
}

// A kilometre is 20000 world units and an hour 3600000 ms, so 36 km/h becomes 0.2 units per ms.
void eAction_ConstrainVelocity::Parse(eSDLReader& reader) { maxSpeed = reader.GetFloat() * 20000.0f / 3600000.0f; }

void eAction_ConstrainVelocity::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity || !entity->HasFlag(eGameEntity::FlagSimulated)) return;
  eBodySimulator* simulator = entity->GetSimulator();
  if (!simulator) return;
  eRigidBody& body = simulator->GetBody();
  const Vec3 velocity = body.GetVelocity();
  const float length = velocity.Length();
  // Shortens the vector and keeps its direction: a speed of 0.5 under a cap of 0.2 is scaled by
  // 0.4. A body at rest never reaches the division, as long as the cap is not negative.
  if (length > maxSpeed) body.SetVelocity(VecScaled(velocity, maxSpeed / length));
}

// --- blastwave, fire --------------------------------------------------------------------------

void eAction_Blastwave::Parse(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::Ident)) {
    const std::string word = reader.GetIdent(true);
    if (word == "c4") {
      desc.energy = reader.GetFloat();
    } else if (word == "r0") {
      desc.r0 = reader.GetFloat();
    } else if (word == "r1") {
      desc.r1 = reader.GetFloat();
    } else if (word == "bone") {
      bone = eTag(reader.GetString());
    } else if (word == "offset") {
      offset.x = reader.GetFloat();
      offset.y = reader.GetFloat();
      offset.z = reader.GetFloat();
    } else if (word == "position") {
      usePosition = true;
    } else {
      ERROR_REPORT("invalid parameter");
    }
  }
  // Done after the loop because r0 and r1 may come in either order. The outer radius is raised to
  // the inner one: r0 5 with r1 3 gives 5 for both, then 100 world units.
  desc.r1 = std::max(desc.r1, desc.r0);
  desc.r0 *= kEntityWordMetre;
  desc.r1 *= kEntityWordMetre;
}

void eAction_Blastwave::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  // Without a bone the offset is added along the world axes.
  Vec3 point = VecSum(usePosition && info.HasPosition() ? info.GetPosition() : entity->GetPosition(), offset);
  if (!bone.IsEmpty()) {
    eSkeleton* skeleton = entity->GetSkeleton();
    if (eBone* found = skeleton ? skeleton->FindBone(bone) : nullptr) {
      // The bone's world matrix is brought up to date before the offset is put through it.
      found->UpdateWorldMatrix();
      // Replaces the point chosen above, the event's position included: the offset is now read in
      // the bone's own axes. An entity without that bone keeps the earlier point.
      TransformPoint(point, offset, found->GetWorldMatrix());
    }
  }
  Scene::eDamageCause cause;
  // Sources of blame in order: the damage being dealt now, then whoever set the entity burning,
  // then the entity's own source.
  if (IsDamageInProgress()) {
    cause.Assign(Scene::CurrentDamageCause());
  } else if (!CauseFromBurning(cause, *entity)) {
    CauseFromEntity(cause, *entity);
  }
  desc.Apply(point, Vec3::UnitZ, cause);
}

float eAction_Fire::RadiusOfVolume(float volume) {
  // Since 0.33 is slightly under one third, large shapes get a little less than the exact radius:
  // a volume of 1000 gives about 6.09, where the cube root gives 6.20.
  return std::pow(3.0f * volume / (4.0f * 3.141593f), 0.33f);
}

void eAction_Fire::Parse(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::Ident)) {
    const std::string word = reader.GetIdent(true);
    if (word == "radius") {
      desc.radius = reader.GetFloat() * kEntityWordMetre;
    } else if (word == "time") {
      // Seconds to whole milliseconds, the fraction cut off: 1.5 becomes 1500.
      desc.time = static_cast<int32_t>(reader.GetFloat() * 1000.0f);
    } else if (word == "heating") {
      desc.heating = reader.GetFloat();
    } else if (word == "effector") {
      fromEffector = true;
    } else if (word == "volume") {
      volume = eTag(reader.GetString());
    } else if (word == "followowner") {
      desc.followOwner = true;
    } else {
      ERROR_REPORT("invalid parameter");
    }
  }
}

void eAction_Fire::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  // Works on a copy, since the radius filled in below depends on this entity and must not stay in
  // the action for its next run.
  Damage::eEffectDescFire fire = desc;
  Vec3 point;
  if (volume.IsEmpty()) {
    // A radius of practically zero means none was given. The effector's radius is used only when
    // "effector" was written and the effector is a game entity; otherwise the entity's own serves.
    if (fire.radius < 0.00001f) {
      auto* effector = dynamic_cast<eGameEntity*>(info.GetEffector());
      fire.radius = fromEffector && effector ? effector->GetRadius() : entity->GetRadius();
    }
    point = info.HasPosition() ? info.GetPosition() : entity->GetPosition();
  } else {
    Entity::eVolume* found = entity->GetVolumeSet().Find(volume);
    // A volume named in the data but absent from the entity means no fire at all, not one at the
    // entity's position.
    if (!found) return;
    if (fire.radius < 0.00001f) {
      fire.radius = RadiusOfVolume(found->traceVolume ? found->traceVolume->GetVolume() : 0.0f);
    }
    // Sync comes before the read of world.T, so that the fire starts where the volume is now.
    found->Sync();
    point = found->world.T;
  }
  Scene::eDamageCause cause;
  bool fromItem = false;
  // For a held item the one who activated it takes the blame, ahead of the heater of a burning
  // entity. If neither is known, the fire goes out with the cause as constructed.
  if (Entity::eStuffExtender::HoldsItem(entity)) {
    auto* holder = static_cast<Entity::eStuffExtender*>(entity->FindExtender(eTag("stuff")));
    if (holder && holder->GetActivator().Get()) {
      cause.who.Assign(*holder->GetActivator().Get());
      fromItem = true;
    }
  }
  if (!fromItem) (void)CauseFromBurning(cause, *entity);
  fire.Apply(point, Vec3::UnitZ, cause);
}

// --- burn -------------------------------------------------------------------------------------

void eAction_Burn::Parse(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::Ident)) {
    const std::string word = reader.GetIdent(true);
    if (word == "volume") {
      // A quoted name after "volume" fixes the volume in the data; the bare word leaves the choice
      // to the event's hit volume.
      if (reader.Peek(eSDLToken::String)) {
        volume = eTag(reader.GetString());
      } else {
        fromContextVolume = true;
      }
    } else if (word == "fx") {
      fx = eTag(reader.GetString());
    } else if (word == "time") {
      time = ParseDelay(reader);
    } else if (word == "fake") {
      fake = true;
    } else if (word == "even_law") {
      evenLaw = true;
    } else if (word == "first_volume") {
      firstVolume = true;
    } else if (word == "stop") {
      stop = kStop;
    } else if (word == "stop_retry") {
      stop = kStopRetry;
    } else {
      ERROR_REPORT("Unknown burn parameter");
    }
  }
}

void eAction_Burn::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  Entity::eBurning* burning = Entity::eBurning::Find(entity, true);
  if (!burning) return;
  // Either stop word ends the action here, so fx, time and the other words have no effect beside
  // it.
  if (stop != kNoStop) {
    burning->Extinguish(stop == kStopRetry);
    return;
  }
  const float seconds = DrawDelay(time);
  const auto ms = static_cast<int32_t>(seconds * 1000.0f);
  if (!fx.IsEmpty()) {
    // The event's volume is taken only when it is both present and named; otherwise the name from
    // the data stands, which may be empty.
    eTag name = fromContextVolume && !info.GetVolumeName().IsEmpty() && info.GetVolume() ? info.GetVolumeName()
                                                                                          : volume;
    const auto volumes = entity->GetVolumeSet().Volumes();
    // first_volume outranks both names above, unless the entity has no volumes.
    if (firstVolume && !volumes.empty()) name = volumes.front()->GetName();
    // With no volume name the fire burns at a point, the event's or the entity's. A name the
    // entity does not have adds no fire, yet Ignite below still runs.
    if (name.IsEmpty()) {
      const Vec3 at = info.HasPosition() ? info.GetPosition() : entity->GetPosition();
      const Vec3 normal = info.Has(eInfo::FlagNormal) ? info.GetNormal() : Vec3::UnitX;
      burning->AddPointFire(at, normal, fx, ms);
    } else if (entity->GetVolumeSet().Find(name)) {
      burning->AddVolumeFire(name, fx, ms, evenLaw);
    }
  }
  // "fake" shows the fires without setting the entity burning. Ignite takes the drawn time in
  // seconds, while the fires above take it in milliseconds.
  if (!fake) burning->Ignite(seconds);
}

// --- pillar_fall, pillar_up -------------------------------------------------------------------

void eAction_PillarFall::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  const Vec3 away = info.HasPosition() ? Difference(entity->GetPosition(), info.GetPosition()) : RandomFallDirection();
  // Set before StartSimulation so that an entity normally kept out of simulation may enter it;
  // pillar_up clears it again.
  entity->SetFlag(eGameEntity::FlagSimulationAble, true);
  if (!entity->StartSimulation(0, "FallDown")) return;
  eBodySimulator* simulator = entity->GetSimulator();
  if (!simulator) return;
  // Turns per second converted to radians per ms. A draw of 0.5 gives 0.34 turns per second, about
  // 0.00214.
  const float speed = (0.24f + 0.2f * Core::RandomUnit()) * 2.0f * 3.141593f / 1000.0f;
  // Stands when the event lies straight above or below the entity and gives no horizontal
  // direction: the pillar then falls along x.
  float qx = speed;
  float qy = 0.0f;
  const float flat = away.x * away.x + away.y * away.y;
  if (flat > 0.00001f) {
    // Only the horizontal part counts, scaled to the length of speed. With away at (3, 4) the
    // square root is 5 and q is 0.6 and 0.8 of speed, so the angular velocity is (-0.8, 0.6, 0)
    // times speed.
    const float scale = speed / std::sqrt(flat);
    qx = away.x * scale;
    qy = away.y * scale;
  }
  // Up crossed with q: the top moves along the direction away.
  simulator->GetBody().SetAngularVelocity(Vec3(-qy, qx, 0.0f));
}

void eAction_PillarUp::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  entity->SetFlag(eGameEntity::FlagPillarFallen, false);
  // The simulation is stopped before the matrix is rewritten below, so the body no longer drives
  // the entity while it is set upright.
  entity->StopSimulation();
  entity->SetFlag(eGameEntity::FlagSimulationAble, false);
  // A reference: the axes are changed in place and the entity's position is left alone.
  Mat34& matrix = entity->WorldMatrix();
  const Vec3 up = Vec3::UnitZ;
  Vec3 forward = matrix.R0;
  // A forward axis pointing straight up has no horizontal part to keep a heading from, so the x
  // axis is used.
  if (std::fabs(forward.x - up.x) < 0.00001f && std::fabs(forward.y - up.y) < 0.00001f &&
      std::fabs(forward.z - up.z) < 0.00001f) {
    forward = Vec3::UnitX;
  }
  // Takes out the vertical part and keeps the heading: (0.6, 0, 0.8) becomes (0.6, 0, 0), then (1,
  // 0, 0) at unit length.
  forward = Difference(forward, VecScaled(up, DotProduct(forward, up)));
  const float squared = forward.LengthSquared();
  forward = squared <= 1e-10f ? up : VecScaled(forward, 1.0f / std::sqrt(squared));
  matrix.R0 = forward;
  // Up crossed with forward keeps the three axes at right angles: forward along x gives y here.
  matrix.R1 = CrossProduct(up, forward);
  matrix.R2 = up;
  // Comes last, once all three axes are in place, so that whatever reacts to the change sees the
  // finished matrix.
  entity->OnTransformChanged(2, 0);
}

// --- explode_inventory ------------------------------------------------------------------------

void eAction_ExplodeInventory::Parse(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    eEntry entry;
    entry.amount = reader.GetFloat();
    entry.description = eResourceName(reader.GetString()).str();
    entry.radius = reader.GetFloat();
    reader.ExpectBlockEnd();
    // Amounts must rise strictly, equal ones included in the error, because Lookup stops at the
    // first entry that is large enough.
    if (!entries.empty() && entry.amount <= entries.back().amount) ERROR_REPORT("Items must be sorted by amount");
    entries.push_back(std::move(entry));
  }
}

const eAction_ExplodeInventory::eEntry* eAction_ExplodeInventory::Lookup(float energy, float& radius) const {
  float previous = 0.0f;
  for (const eEntry& entry : entries) {
    if (entry.amount >= energy) {
      // The share is energy over the entry's whole amount, not over the step from the entry
      // before. With entries of 10 and radius 40, then 50 and radius 100, an energy of 30 gives 40
      // + 60 * 30 / 50 = 76. Execute passes only energies above 0.1, so the amount divided by is
      // not zero.
      radius = previous + (entry.radius - previous) * energy / entry.amount;
      return &entry;
    }
    previous = entry.radius;
  }
  // radius is left unset here, so the caller must test the pointer first.
  return nullptr;
}

float eAction_ExplodeInventory::ExplosiveAmount(const eGameEntity& entity) {
  const Inventory::eBox* box = Inventory::GetBox(&entity);
  if (!box) return 0.0f;
  float total = 0.0f;
  for (const Inventory::eItem* item : box->GetItems()) {
    const eGameEntity* own = item->GetEntity();
    // An item with an inventory of its own counts through its contents alone, and its own stuff is
    // skipped. The test against the entity keeps the recursion from entering the same box again.
    if (own && own != &entity && Inventory::GetBox(own)) {
      total += ExplosiveAmount(*own);
      continue;
    }
    const eStuff* stuff = item->GetStuff();
    if (!stuff) continue;
    // A negative amount counts as one piece. Three pieces with a blast energy of 2.5 add 7.5.
    const float amount = item->GetAmount() < 0 ? 1.0f : static_cast<float>(item->GetAmount());
    for (const auto& effect : stuff->GetDamageEffects()) {
      // The type test is what makes the static_cast below valid; other damage effects add nothing.
      if (effect->GetType() == Damage::KindBlastwave) {
        total += static_cast<const Damage::eEffectDescBlastwave&>(*effect).energy * amount;
      }
    }
  }
  return total;
}

void eAction_ExplodeInventory::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  // Only part of the load goes off, between 0.4 and 0.9 of it: a load of 100 with a draw of 0.5
  // gives 65.
  const float energy = (0.4f + 0.49999997f * Core::RandomUnit()) * ExplosiveAmount(*entity);
  if (energy <= 0.1f) return;
  float radius = 0.0f;
  const eEntry* entry = Lookup(energy, radius);
  // An energy above the last entry's amount sets off nothing, so the table's last amount has to
  // cover the largest load expected.
  if (!entry) return;
  Scene::eDamageCause cause;
  // Unlike blastwave, this does not ask the burning extender when no damage is in progress.
  if (IsDamageInProgress()) {
    cause.Assign(Scene::CurrentDamageCause());
  } else {
    CauseFromEntity(cause, *entity);
  }
  Damage::eEffectDescBlastwave blast;
  blast.energy = energy;
  // The looked-up radius is already in world units and is not scaled; the inner radius is half of
  // it.
  blast.r1 = radius;
  blast.r0 = radius * 0.5f;
  // A copy, since both spawns below still need the position after the blast.
  const Vec3 at = entity->GetPosition();
  blast.Apply(at, Vec3::UnitZ, cause);
  // The entity may be gone once the blast struck it: only what was read
  // before is used from here on.
  const std::string description = entry->description;
  (void)Entity::eSpawn().SetName(description).SetPosition(at).Spawn();
  (void)Entity::eSpawn().SetName("shockwave").SetPosition(at).Spawn();
}

namespace {

// Ties each word of the rule data to its action class; an action without such a line could not be
// written in the data.
const tActionRegistrar<eAction_Impulse> g_entityWord_impulse("impulse");
const tActionRegistrar<eAction_Gravity> g_entityWord_gravity("gravity");
const tActionRegistrar<eAction_ConstrainVelocity> g_entityWord_constrainVelocity("constrain_velocity");
const tActionRegistrar<eAction_Blastwave> g_entityWord_blastwave("blastwave");
const tActionRegistrar<eAction_Fire> g_entityWord_fire("fire");
const tActionRegistrar<eAction_Burn> g_entityWord_burn("burn");
const tActionRegistrar<eAction_PillarFall> g_entityWord_pillarFall("pillar_fall");
const tActionRegistrar<eAction_PillarUp> g_entityWord_pillarUp("pillar_up");
const tActionRegistrar<eAction_ExplodeInventory> g_entityWord_explodeInventory("explode_inventory");

}  // namespace

}  // namespace Interaction

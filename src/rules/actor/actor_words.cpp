// The actor and human words that act at once: components, vitality,
// chassis, weapons, crews, inventory, talk, abilities, orders, side, kill
// flags, knock-downs. Throwing has a file of its own (throw_words.cpp).
#include "rules/actor/actor_words.h"

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "core/random.h"
#include "core/string_helpers.h"
#include "entity/extenders/burning.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "entity/spawn.h"
#include "geometry/interaction_info.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "items/grid_box.h"
#include "items/holders.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/weapons/weapon_place.h"
#include "items/weapons/weaponry.h"
#include "rules/conditions/condition_registry.h"
#include "rules/services.h"
#include "scene/actor_services.h"
#include "scene/play/entity_identity.h"
#include "scene/play/statistics.h"

namespace Interaction {

namespace ActorReading {

// The reader may class a script word as an identifier or as a keyword, so both count. Nothing is
// consumed, which lets callers test first and then take the word with GetIdent.
bool PeekWord(eSDLReader& reader) { return reader.Peek(eSDLToken::Ident) || reader.Peek(eSDLToken::Keyword); }

// Names are lower-cased before they become tags, so "Turret" and "turret" in a script name the
// same thing.
eTag ReadName(eSDLReader& reader) {
  std::string text = reader.GetString();
  return eTag(Core::ToLower(text));
}

// A token that is not a word leaves the text empty, which matches none of the three states and so
// ends in the error report as a misspelt word does.
int32_t ReadComponentState(eSDLReader& reader) {
  const std::string word = PeekWord(reader) ? reader.GetIdent(true) : std::string();
  if (word == "break") return kComponentBroken;
  if (word == "destroy") return kComponentDestroyed;
  if (word == "repair") return kComponentWorking;
  ERROR_REPORT("Invalid component state");
  return kComponentWorking;
}

}  // namespace ActorReading

namespace {

// Each registrar ties a script word to its action class while the program's static objects are
// built. The strings are the spelling scripts use, so changing one breaks the scripts that contain
// it.
const tActionRegistrar<eAction_Component> g_wordComponent("component");
const tActionRegistrar<eAction_Components> g_wordComponents("components");
const tActionRegistrar<eAction_TakeOff> g_wordTakeOff("take_off");
const tActionRegistrar<eAction_StuffDetonate> g_wordStuffDetonate("stuff_detonate");
const tActionRegistrar<eAction_SpawnHuman> g_wordSpawnHuman("spawn_human");
const tActionRegistrar<eAction_Die> g_wordDie("die");
const tActionRegistrar<eAction_ChassisWork> g_wordChassisWork("chassis_work");
const tActionRegistrar<eAction_WeaponWork> g_wordWeaponWork("weapon_work");
const tActionRegistrar<eAction_CrewEnable> g_wordCrewEnable("crew_enable");
const tActionRegistrar<eAction_KillCrew> g_wordKillCrew("kill_crew");
const tActionRegistrar<eAction_ClearInventory> g_wordClearInventory("clear_inventory");
const tActionRegistrar<eAction_Talk> g_wordTalk("talk");
const tActionRegistrar<eAction_Able> g_wordAble("able");
const tActionRegistrar<eAction_ThrowOnGround> g_wordThrowOnGround("throw_on_ground");
const tActionRegistrar<eAction_Knockdown> g_wordKnockdown("knockdown");
const tActionRegistrar<eAction_ResetManualControl> g_wordResetManualControl("reset_manual_control");
const tActionRegistrar<eAction_KillFlags> g_wordKillFlags("kill_flags");
const tActionRegistrar<eAction_DropOrders> g_wordDropOrders("drop_orders");
const tActionRegistrar<eAction_MovementLimit> g_wordMovementLimit("movement_limit");
const tActionRegistrar<eAction_MovementType> g_wordMovementType("movement_type");
const tActionRegistrar<eAction_AnimatePlace> g_wordAnimatePlace("animate_place");
const tActionRegistrar<eAction_AutoOperatable> g_wordAutoOperatable("auto_operatable");
const tActionRegistrar<eAction_Smoke> g_wordSmoke("smoke");
const tActionRegistrar<eAction_Player> g_wordPlayer("player");

}  // namespace

// --- Typed bases and reading -----------------------------------------------------------------------

void eActorAction::Execute(eInfo& info) {
  // A missing entity, or one that is not an actor, makes the word do nothing. The ExecuteFor
  // overrides rely on this and use their reference without testing the kind again.
  eGameEntity* entity = GameEntityOf(info);
  if (entity && (entity->GetKind() & eEntity::KindActor)) ExecuteFor(info, *entity);
}

void eHumanAction::Execute(eInfo& info) {
  // Same gate with the human bit, which the words that go through HumanCalls and HumanWordCalls
  // depend on.
  eGameEntity* entity = GameEntityOf(info);
  if (entity && (entity->GetKind() & eEntity::KindHuman)) ExecuteFor(info, *entity);
}

namespace ActorReading {

// The number is optional and its absence means on: a bare word gives true, 0 gives false, and any
// other integer gives true.
bool ReadSwitch(eSDLReader& reader) { return reader.Peek(eSDLToken::Int) ? reader.GetInt() != 0 : true; }

// Takes up to two numbers, centre then spread: "5 2" gives centre 5 and spread 2, while "5" leaves
// the spread at its default. A second number in a row is always taken as the spread.
eRandomParameter ReadRandom(eSDLReader& reader) {
  eRandomParameter parameter;
  if (reader.Peek(eSDLToken::Int) || reader.Peek(eSDLToken::Float)) parameter.center = reader.GetFloat();
  if (reader.Peek(eSDLToken::Int) || reader.Peek(eSDLToken::Float)) parameter.spread = reader.GetFloat();
  return parameter;
}

// Centre 5, spread 2 and a random value of -0.5 give 4. With no spread the random generator is not
// called, so its sequence does not advance.
float Draw(const eRandomParameter& parameter) {
  return parameter.spread == 0.0f ? parameter.center : parameter.center + parameter.spread * Core::RandomSigned();
}

}  // namespace ActorReading

using ActorReading::PeekWord;
using ActorReading::ReadComponentState;
using ActorReading::ReadName;
using ActorReading::ReadSwitch;

// --- Components ------------------------------------------------------------------------------------

void SetComponentState(Actor::eComponent* component, int32_t state) {
  // Callers pass on whatever they found, null included. Only "break" depends on the present state;
  // it must not turn a destroyed component back into a merely broken one. Destroy and repair go
  // through from any state.
  if (!component) return;
  // A broken or destroyed component is not broken again.
  if (state == kComponentBroken && Rules::ActorCalls().getComponentState(component) != kComponentWorking) return;
  Rules::ActorWordCalls().setComponentState(component, state);
}

void eAction_Component::Parse(eSDLReader& reader) { state_ = ReadComponentState(reader); }

void eAction_Component::Execute(eInfo& info) {
  // The component named by the event comes first; failing that, the one that owns the event's
  // volume. The cast gives null for a volume of another type, and SetComponentState then ignores
  // the null.
  Actor::eComponent* component = info.Has(eInfo::FlagComponent) ? info.GetComponent() : nullptr;
  if (!component && info.Has(eInfo::FlagVolume)) {
    if (const auto* volume = dynamic_cast<const Entity::eVolume*>(info.GetVolume())) component = volume->component;
  }
  SetComponentState(component, state_);
}

void eAction_Components::Parse(eSDLReader& reader) {
  // The quoted tag list is optional and split at spaces. Without it the tags stay empty, which
  // selects all the actor's components.
  if (reader.Peek(eSDLToken::String)) tags_.FromString(reader.GetString(), ' ');
  state_ = ReadComponentState(reader);
}

void eAction_Components::ExecuteFor(eInfo&, eGameEntity& actor) {
  for (Actor::eComponent* component : Rules::ActorCalls().getComponents(&actor)) {
    // A component must carry every listed tag: "left wheel" matches one tagged left, wheel and
    // big, but not one tagged only wheel.
    if (tags_.IsEmpty() || Rules::ActorCalls().getComponentTags(component).ContainsAll(tags_)) {
      SetComponentState(component, state_);
    }
  }
}

// --- Vitality, chassis, weapons --------------------------------------------------------------------

void eAction_Die::ExecuteFor(eInfo&, eGameEntity& actor) {
  // Only full impregnability stops the word; an actor at any other level still dies.
  if (actor.GetImpregnability() == eGameEntity::ImpregnabilityFull) return;
  Rules::ActorWordCalls().die(&actor);
}

void eAction_ChassisWork::Parse(eSDLReader& reader) { work_ = ReadSwitch(reader); }

void eAction_ChassisWork::ExecuteFor(eInfo&, eGameEntity& actor) {
  // The script says whether the chassis works and the call wants whether it is broken, hence the
  // negation: "chassis_work 0" gives work_ false and so broken true. An actor without an active
  // chassis is left alone.
  if (Rules::ChassisWordCalls().isActive(&actor)) Rules::ChassisWordCalls().setBroken(&actor, !work_);
}

void eAction_WeaponWork::Parse(eSDLReader& reader) {
  place_ = ReadName(reader);
  work_ = ReadSwitch(reader);
}

void eAction_WeaponWork::ExecuteFor(eInfo&, eGameEntity& actor) {
  // An actor without weaponry, or without a place of this name, is left unchanged and nothing is
  // reported.
  Actor::eWeaponry* weaponry = Actor::eWeaponry::Of(&actor);
  Actor::Weapon::ePlace* place = weaponry ? weaponry->FindPlace(place_) : nullptr;
  if (!place) return;
  // The working mark is the place's enabled flag: the weaponry's update
  // aims and fires only from enabled places.
  place->SetFlag(Actor::Weapon::ePlace::FlagEnabled, work_);
}

// --- Crews -------------------------------------------------------------------------------------------

void eAction_CrewEnable::Parse(eSDLReader& reader) {
  // The form is "place" or "group", then a name, then an optional switch. The first word decides
  // which field of the crew places the name is compared with.
  const std::string word = PeekWord(reader) ? reader.GetIdent(true) : std::string();
  if (word == "place") {
    byGroup_ = false;
  } else if (word == "group") {
    byGroup_ = true;
  } else {
    ERROR_REPORT("unexpected token");
  }
  name_ = ReadName(reader);
  enable_ = ReadSwitch(reader);
}

void eAction_CrewEnable::ExecuteFor(eInfo&, eGameEntity& actor) {
  Entity::ePlacer& placer = actor.GetPlacer();
  for (size_t i = 0; i < placer.Size(); ++i) {
    Entity::ePlacer::ePlace* place = placer.GetPlace(static_cast<int32_t>(i));
    // The loop does not stop at the first match, because a group can cover several places. The
    // stored flag means disabled, so the switch is negated: a switch of 0 sets it.
    if ((byGroup_ ? place->group : place->name) == name_) place->Set(Entity::ePlacer::FlagDisabled, !enable_);
  }
}

void eAction_KillCrew::Parse(eSDLReader& reader) {
  // Without a name place_ stays empty, which ExecuteFor takes as every place.
  if (reader.Peek(eSDLToken::String)) place_ = ReadName(reader);
}

// For each place (all, or the one named) whose occupant is a living actor:
// a player's vehicle sets the occupant down beside it and raises
// "throw_off_from_vehicle" for it; any other loses the occupant, counted as
// a kill in the statistics.
void eAction_KillCrew::ExecuteFor(eInfo&, eGameEntity& actor) {
  static const eTag kThrownOut("throw_off_from_vehicle");
  Entity::ePlacer& placer = actor.GetPlacer();
  // Asked once, before any place is emptied, so the whole crew is treated alike whatever the loop
  // does to the driver's place.
  const bool playerDriven = Rules::ActorCalls().isPlayerDriven(&actor);
  for (size_t i = 0; i < placer.Size(); ++i) {
    const auto index = static_cast<int32_t>(i);
    const Entity::ePlacer::ePlace* place = placer.GetPlace(index);
    if (!place_.IsEmpty() && place->name != place_) continue;
    eGameEntity* occupant = place->GetOccupant();
    // The dead stay in their places, which also keeps them from being counted as killed a second
    // time.
    if (!occupant || !(occupant->GetKind() & eEntity::KindActor) || Entity::ActorCalls().isDead(occupant)) continue;
    if (playerDriven) {
      // FreePlace may drop the place's hold on the occupant, and the occupant is still moved and
      // sent an event afterwards, so a reference is kept until the end of the block.
      const tRef<eGameEntity> kept(occupant);
      placer.FreePlace(index);
      Mat34 world = occupant->GetWorldMatrix();
      // Only the translation is replaced: the occupant keeps its own orientation and takes the
      // vehicle's position.
      world.T = actor.GetPosition();
      occupant->MoveOwner(world);
      occupant->NotifyTransform();
      // The event starts from a new info about the occupant, so nothing from the vehicle's event
      // leaks into its handlers.
      eInfo fresh(occupant);
      fresh.Raise(kThrownOut);
    } else {
      // A local cause is filled from the current one, so the burn fallback below does not write
      // into the scene's current damage cause.
      Scene::eDamageCause cause;
      cause.Assign(Scene::CurrentDamageCause());
      // With no damage under way, a burnt-out vehicle explains the deaths: the cause becomes
      // burning and the kill goes to whoever set the fire. If that identity is gone the kind is
      // still burning, only without a new culprit.
      if (cause.kind == Scene::kDamageNone) {
        Entity::eBurning* burning = Entity::eBurning::Find(&actor, false);
        if (burning && burning->IsBurned()) {
          if (const Scene::eEntityIdentity* heater = burning->GetHeater().Get()) cause.who.Assign(*heater);
          cause.kind = Scene::kDamageBurn;
        }
      }
      // The event carries the occupant's pointer, so it is processed before RemoveOccupant, after
      // which the pointer may no longer be valid.
      Scene::GetStatisticsCollector().Process(Scene::Stats::eEvent(Scene::Stats::kEventKill, occupant, cause));
      placer.RemoveOccupant(index);
    }
  }
}

// --- Inventory -----------------------------------------------------------------------------------------

void eAction_ClearInventory::ExecuteFor(eInfo&, eGameEntity& actor) {
  if (Inventory::eGridBox* box = Inventory::GetManager(&actor).GetBox()) {
    box->SpreadItems();
    box->Clear();
  }
  // Outside the test on purpose of effect: the fuel is emptied even for an actor that has no
  // inventory box.
  Rules::ChassisWordCalls().emptyFuel(&actor);
}

void eAction_TakeOff::Parse(eSDLReader& reader) {
  // The holder's name comes first; what follows is read by the base class as the nested actions,
  // which later run on the dropped item.
  holder_ = ReadName(reader);
  eComplexAction::Parse(reader);
}

void eAction_TakeOff::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  // Only armour holders qualify, since the bone used below comes from them. A holder of another
  // type gives null here and ends the word like a missing one.
  auto* holder = dynamic_cast<Inventory::eHolderArmor*>(Inventory::GetManager(entity).FindHolder(holder_));
  Inventory::eItem* item = holder ? holder->GetItem() : nullptr;
  if (!item) return;
  eGameEntity* dropped = item->DropOut(entity);
  // Without a dropped entity there is nothing to act on, so the nested actions are skipped as
  // well.
  if (!dropped) return;
  eSkeleton* skeleton = entity->GetSkeleton();
  // Without a skeleton, a bone name or a matching bone, the item stays where DropOut put it and
  // the nested actions still run.
  eBone* bone = skeleton && !holder->GetBone().IsEmpty() ? skeleton->FindBone(holder->GetBone()) : nullptr;
  if (bone) {
    // The bone's matrix is brought up to date before it is read; otherwise the item could appear
    // where the bone was in an earlier pose.
    bone->UpdateWorldMatrix();
    dropped->MoveOwner(bone->GetWorldMatrix());
    dropped->NotifyTransform();
  }
  // The nested actions get a copy whose entity is the dropped item, so the words after this one
  // still act on the wearer.
  eInfo copy(info);
  copy.SetEntity(dropped);
  eComplexAction::Execute(copy);
}

// --- Any entity --------------------------------------------------------------------------------------

void eAction_StuffDetonate::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  auto* extender = entity ? dynamic_cast<Entity::eStuffExtender*>(entity->GetExtenders().GetQuickSlot(1)) : nullptr;
  if (!extender || !extender->GetItem()) return;
  // An event without a direction detonates straight up the z axis.
  extender->Detonate(info.Has(eInfo::FlagDirection) ? info.GetDirection() : Vec3(0.0f, 0.0f, 1.0f));
}

void eAction_SpawnHuman::Parse(eSDLReader& reader) {
  eResourceName name(reader.GetString());
  description_ = name.str();
  eComplexAction::Parse(reader);
}

void eAction_SpawnHuman::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  Entity::eSpawn request;
  // The new human stands at the entity's position and faces along the first row of its world
  // matrix.
  request.SetName(description_).SetPosition(entity->GetPosition()).SetDirection(entity->GetWorldMatrix().R0);
  request.SetSource(entity, false);
  const tRef<eEntity> spawned = request.SpawnEntity();
  // This kind test is what makes the static_cast below valid. The reference in spawned also keeps
  // the entity alive while the nested actions run on it.
  if (!spawned || !(spawned->GetKind() & eEntity::KindGameEntity)) return;
  eInfo copy(info);
  copy.SetEntity(static_cast<eGameEntity*>(spawned.Get()));
  eComplexAction::Execute(copy);
}

// --- Talk, abilities, control, orders ----------------------------------------------------------------

void eAction_Talk::Parse(eSDLReader& reader) { phrase_ = reader.GetString(); }

void eAction_Talk::ExecuteFor(eInfo&, eGameEntity& actor) { Rules::ActorWordCalls().sayPhrase(&actor, phrase_); }

void eAction_Able::Parse(eSDLReader& reader) {
  // Reads names, bare or quoted, each with an optional switch, until another kind of token comes:
  // "a 0 b" turns a off and b on.
  while (PeekWord(reader) || reader.Peek(eSDLToken::String)) {
    std::string name = reader.Peek(eSDLToken::String) ? reader.GetString() : reader.GetIdent();
    const eTag tag(Core::ToLower(name));
    // Only names the actors registered are abilities: a misspelt name would
    // otherwise take one of the 32 flags for good.
    int32_t index = -1;
    const eTags& names = AbilityNames();
    for (size_t i = 0; i < names.Size(); ++i) {
      if (names[i] == tag) index = static_cast<int32_t>(i);
    }
    if (index < 0) ERROR_REPORT("invalid ability");
    flags_.emplace_back(index, ReadSwitch(reader));
  }
}

void eAction_Able::ExecuteFor(eInfo&, eGameEntity& actor) {
  // Applied in the order written, so when a name is listed twice its last switch is set last.
  for (const auto& [index, on] : flags_) Rules::ActorWordCalls().setAbility(&actor, index, on);
}

void eAction_ResetManualControl::ExecuteFor(eInfo&, eGameEntity& actor) {
  Rules::ActorWordCalls().resetManualControl(&actor);
}

void eAction_DropOrders::ExecuteFor(eInfo&, eGameEntity& actor) {
  Rules::OrderWordCalls().resetBrain(&actor, kResetFlags);
}

void eAction_MovementLimit::Parse(eSDLReader& reader) {
  // The stored limit is the word's position in this table, so "walk" gives 3. Reordering the
  // entries changes what is handed to setMovementLimit, and the loop's bound of 8 must follow the
  // table's length.
  static constexpr const char* kModes[] = {"slow", "normal", "fast", "walk", "bow", "assault", "sneak", "spot"};
  const std::string word = PeekWord(reader) ? reader.GetIdent(true) : std::string();
  for (int32_t i = 0; i < 8; ++i) {
    if (word == kModes[i]) {
      limit_ = i;
      return;
    }
  }
  ERROR_REPORT("Invalid movement mode");
}

void eAction_MovementLimit::ExecuteFor(eInfo&, eGameEntity& actor) {
  if (Rules::ChassisWordCalls().isActive(&actor)) Rules::ChassisWordCalls().setMovementLimit(&actor, limit_);
}

void eAction_MovementType::Parse(eSDLReader& reader) {
  // As with the movement limits, the position is the value: "squat" gives 2. The order and the
  // bound of 4 belong together.
  static constexpr const char* kTypes[] = {"normal", "crawl", "squat", "swim"};
  const std::string word = PeekWord(reader) ? reader.GetIdent(true) : std::string();
  for (int32_t i = 0; i < 4; ++i) {
    if (word == kTypes[i]) {
      type_ = i;
      return;
    }
  }
  ERROR_REPORT("Invalid movement type");
}

void eAction_MovementType::ExecuteFor(eInfo&, eGameEntity& actor) {
  if (Rules::ChassisWordCalls().isActive(&actor)) Rules::ChassisWordCalls().setMovementType(&actor, type_);
}

void eAction_AnimatePlace::Parse(eSDLReader& reader) {
  place_ = ReadName(reader);
  animation_ = ReadName(reader);
}

void eAction_AnimatePlace::ExecuteFor(eInfo&, eGameEntity& actor) {
  Entity::ePlacer::ePlace* place = actor.GetPlacer().FindPlace(place_);
  eGameEntity* occupant = place ? place->GetOccupant() : nullptr;
  // Execute has checked only the actor that owns the place, so its occupant needs a human test of
  // its own before it is given an animation.
  if (!occupant || !(occupant->GetKind() & eEntity::KindHuman)) return;
  Rules::OrderWordCalls().playAnimation(occupant, animation_, Core::RandomUnit());
}

void eAction_AutoOperatable::Parse(eSDLReader& reader) { on_ = ReadSwitch(reader); }

void eAction_AutoOperatable::ExecuteFor(eInfo&, eGameEntity& actor) {
  Rules::ActorWordCalls().setAutoOperatable(&actor, on_);
}

void eAction_Player::Parse(eSDLReader& reader) {
  const int32_t player = reader.GetInt();
  // Only a real player or none: a side of its own would index past the
  // players' tables.
  if ((player < 0 || player >= kPlayers) && player != kNoPlayer) {
    ERROR_RAISE(eFormat("Invalid player index %1%") << player);
  }
  // Without the range test above, 256 would narrow to 0 and pass for a real player.
  player_ = static_cast<uint8_t>(player);
}

void eAction_Player::ExecuteFor(eInfo&, eGameEntity& actor) {
  // An actor already on that side is left alone, so the change and whatever it sets off do not run
  // again. An entity without an actor record goes straight to the change.
  if (const eActor* record = Scene::ActorCalls().fromEntity(&actor)) {
    if (Scene::ActorCalls().getPlayer(record) == player_) return;
  }
  Rules::ActorWordCalls().changePlayer(&actor, player_);
}

// --- Human words -------------------------------------------------------------------------------------

void eAction_KillFlags::Parse(eSDLReader& reader) {
  struct eWord {
    const char* word;
    uint32_t bit;
  };
  static constexpr eWord kWords[] = {{"front", kKillFront}, {"back", kKillBack},         {"pistol", kKillPistol},
                                     {"rifle", kKillRifle}, {"smg", kKillSmg},           {"mgun", kKillMgun},
                                     {"blast", kKillBlast}, {"piercing", kKillPiercing}, {"go", kKillGo},
                                     {"run", kKillRun}};
  // Bits add up over the words, and "reset" drops those read before it: "front reset back" leaves
  // only the bit for back.
  while (PeekWord(reader)) {
    const std::string word = reader.GetIdent(true);
    if (word == "reset") {
      value_ = 0;
      continue;
    }
    bool known = false;
    for (const eWord& entry : kWords) {
      if (word == entry.word) {
        value_ |= entry.bit;
        known = true;
      }
    }
    if (!known) ERROR_REPORT("Invalid human kill flags");
  }
}

void eAction_KillFlags::ExecuteFor(eInfo&, eGameEntity& human) {
  // A value of 0 clears the human's flags; any other value is added to those already set, so
  // present flags 1 and a value of 4 give 5.
  const uint32_t flags = value_ == 0 ? 0u : (Rules::HumanCalls().getKillFlags(&human) | value_);
  Rules::HumanWordCalls().setKillFlags(&human, flags);
}

void eAction_ThrowOnGround::ExecuteFor(eInfo&, eGameEntity& human) { Rules::HumanWordCalls().putOnGround(&human); }

void eAction_Knockdown::Parse(eSDLReader& reader) { seconds_ = ActorReading::ReadRandom(reader); }

void eAction_Knockdown::ExecuteFor(eInfo&, eGameEntity& human) {
  // The event goes out before the knock-down starts. The duration is drawn at each execution, so
  // humans struck by the same word can stay down for different times.
  human.SendEvent(kEventKnocked, 3, 0);
  Rules::HumanWordCalls().knockDown(&human, ActorReading::Draw(seconds_));
}

void eAction_Smoke::ExecuteFor(eInfo&, eGameEntity& human) { Rules::HumanWordCalls().startSmoking(&human); }

}  // namespace Interaction

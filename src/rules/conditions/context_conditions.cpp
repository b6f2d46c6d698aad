// The condition words that test the reacting entity and what the event
// gave: tags, the hit volume and its bone, the component, the stuff, the
// effector and its speed, the data and the name, links and places, mines,
// fog and texture modifiers.
#include <cmath>
#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "core/random.h"
#include "entity/extenders/burning.h"
#include "entity/extenders/mine_extender.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_material.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "io/sdl_reader.h"
#include "items/holders.h"
#include "items/item.h"
#include "items/stuff.h"
#include "rules/conditions/condition_registry.h"
#include "rules/conditions/conditions.h"
#include "rules/services.h"
#include "scene/actor_services.h"
#include "scene/players.h"

namespace Interaction {

// Returns a reference, either to the description's own list or to the shared empty one, so callers
// can chain Contains or ContainsAll without testing for a missing entity or description first.
const eTags& TypeTagsOf(const eGameEntity* entity) {
  return entity && entity->GetGeneric() ? entity->GetGeneric()->props : eTags::Empty();
}

namespace {

bool IsActor(const eGameEntity* entity) { return entity && (entity->GetKind() & eEntity::KindActor); }

// The flag is tested before the volume is read. The dynamic_cast also turns a volume of another
// class into null, so the callers need only one null test to answer false.
const Entity::eVolume* VolumeOf(const eInfo& info) {
  return info.Has(eInfo::FlagVolume) ? dynamic_cast<const Entity::eVolume*>(info.GetVolume()) : nullptr;
}

// Unlike VolumeOf this casts without a runtime check, so it relies on each effector put into a
// context being an eGameEntity.
eGameEntity* EffectorOf(const eInfo& info) {
  return info.Has(eInfo::FlagEffector) ? static_cast<eGameEntity*>(info.GetEffector()) : nullptr;
}

}  // namespace

// A quoted name, interned.
class eNamedCondition : public eCondition {
 public:
  void Parse(eSDLReader& reader) override { name_ = eTag(reader.GetString()); }

 protected:
  eTag name_;
};

// --- Shared bases ----------------------------------------------------------------------------------

void eCondition_Value::Parse(eSDLReader& reader) { value_ = reader.GetFloat(); }

// Uses the length of the velocity, so direction does not matter. The comparison is strict: with a
// threshold of 0 an entity at rest fails.
bool eCondition_Velocity::Check(const eInfo& info) {
  const eGameEntity* entity = EntityOf(info);
  return entity && entity->GetVelocity().Length() > value_;
}

// Converted once here so that Check needs no arithmetic: 36 km/h becomes 36 * 20000 / 3600000 =
// 0.2 units per millisecond.
void eCondition_Velocity::Parse(eSDLReader& reader) { value_ = reader.GetFloat() * kKmhToUnitsPerMs; }

// An effector must be present whatever the tags are, so the bare word without a string still fails
// for an event that has no effector.
bool eCondition_Effector::Check(const eInfo& info) {
  const eGameEntity* effector = EffectorOf(info);
  return effector && TypeTagsOf(effector).ContainsAll(tags_);
}

// Without a string the list stays empty and the token is left for whoever reads next. With one,
// the tags are split at spaces.
void eCondition_Effector::Parse(eSDLReader& reader) {
  if (reader.Peek(eSDLToken::String)) tags_.FromString(reader.GetString(), ' ');
}

// --- The words -------------------------------------------------------------------------------------

class eCondition_Able : public eCondition {
 public:
  // The kind is tested first, so the ability service is only asked about actors.
  bool Check(const eInfo& info) override {
    eGameEntity* entity = EntityOf(info);
    return IsActor(entity) && Rules::ActorCalls().hasAbility(entity, index_);
  }
  // Reading a name also registers it when it is new, so a misspelt ability raises no error here
  // but uses up one of the 32 places. Check then works with the index alone.
  void Parse(eSDLReader& reader) override { index_ = GetAbilityIndex(eTag(reader.GetString())); }

 private:
  int index_ = 0;
};

// Looks at the tags the entity itself carries, not at those of its description, which TypeTagsOf
// returns.
class eCondition_Tagged : public eNamedCondition {
 public:
  bool Check(const eInfo& info) override {
    const eGameEntity* entity = EntityOf(info);
    return entity && entity->GetTags().Contains(name_);
  }
};

class eCondition_Volume : public eNamedCondition {
 public:
  bool Check(const eInfo& info) override {
    const Entity::eVolume* volume = VolumeOf(info);
    return volume && volume->GetGeneric().tags.Contains(name_);
  }
};

// Compares the material's name, not a tag list, so exactly one material matches. A hit volume
// without a material fails, as does an event without a volume.
class eCondition_Material : public eNamedCondition {
 public:
  bool Check(const eInfo& info) override {
    const Entity::eVolume* volume = VolumeOf(info);
    const eGameEntityMaterial* material = volume ? volume->GetGeneric().GetMaterial() : nullptr;
    return material && material->name == name_;
  }
};

class eCondition_VolumeBoneLevel : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    const Entity::eVolume* volume = VolumeOf(info);
    if (!volume) return false;
    int depth = 0;
    // Counts the steps up to the root, which itself has depth 0. For root, spine, arm a volume on
    // the arm gives 2, so levels 0 to 2 pass and 3 fails. A volume without a bone also counts as
    // depth 0.
    for (const eBone* bone = volume->bone; bone && bone->GetParent(); bone = bone->GetParent()) ++depth;
    return depth >= level_;
  }
  void Parse(eSDLReader& reader) override { level_ = reader.GetInt(); }

 private:
  int32_t level_ = 0;
};

// The protection is looked up on the entity by the tags of the volume that was hit. A value of
// exactly 1 does not count as armoured.
class eCondition_VolumeArmored : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    const Entity::eVolume* volume = VolumeOf(info);
    return volume && Inventory::GetPierceProtection(EntityOf(info), volume->GetGeneric().tags) > 1.0f;
  }
};

class eCondition_Component : public eNamedCondition {
 public:
  bool Check(const eInfo& info) override {
    const Actor::eComponent* component = info.GetComponent();
    // The context's own component takes precedence; the component of the hit volume is only a
    // fallback for events that name none.
    if (!component) {
      const Entity::eVolume* volume = VolumeOf(info);
      component = volume ? volume->component : nullptr;
    }
    return component && Rules::ActorCalls().getComponentTags(component).Contains(name_);
  }
};

// The bone is searched for by name at each check, because the skeleton belongs to the entity of
// the event and not to the condition. An entity without a skeleton, or without that bone, gives
// false.
class eCondition_Bone : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    const eGameEntity* entity = EntityOf(info);
    eSkeleton* skeleton = entity ? entity->eEntity::GetSkeleton() : nullptr;
    const eBone* bone = skeleton ? skeleton->FindBone(name_) : nullptr;
    return bone && (!visible_ || bone->HasFlag(eBone::FlagVisible));
  }
  void Parse(eSDLReader& reader) override {
    name_ = eTag(reader.GetString());
    // Whatever is not an identifier ends the parameters and stays unread. An identifier at this
    // point can only be "visible"; another word is an error, not the start of something else.
    if (!reader.Peek(eSDLToken::Ident)) return;
    if (reader.GetIdent(true) != "visible") ERROR_REPORT("unexpected token");
    visible_ = true;
  }

 private:
  eTag name_;
  bool visible_ = false;
};

// Both the flag and the pointer are tested, so a context that is flagged as having stuff but holds
// null still answers false.
class eCondition_Stuff : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    return info.Has(eInfo::FlagStuff) && info.GetStuff() && info.GetStuff()->GetAllTags().ContainsAll(tags_);
  }
  void Parse(eSDLReader& reader) override { tags_.FromString(reader.GetString(), ' '); }

 private:
  eTags tags_;
};

// One draw of the current generator: true when it falls below p.
class eCondition_Random : public eCondition {
 public:
  // Each check draws anew, so asking twice can give two answers and moves the generator on for
  // later users. The if-action stops at the first branch it chooses, so a rand guard after that
  // branch draws nothing.
  bool Check(const eInfo&) override { return Core::RandomUnit() < p_; }
  void Parse(eSDLReader& reader) override { p_ = reader.GetFloat(); }

 private:
  float p_ = 0.0f;
};

class eCondition_MinEnergy : public eCondition_Value {
 public:
  // Strictly greater, so data equal to the threshold fails. An event without data fails even for a
  // negative threshold, whereas min_speed reads missing data as 0.
  bool Check(const eInfo& info) override { return info.Has(eInfo::FlagData) && info.GetData() > value_; }
};

class eCondition_MinMass : public eCondition_Value {
 public:
  bool Check(const eInfo& info) override {
    const eGameEntity* entity = EntityOf(info);
    return entity && entity->GetMass() > value_;
  }
};

// The data as a speed; a context without data reads its data as 0.
class eCondition_MinSpeed : public eCondition {
 public:
  // The sign is dropped: with a threshold of 36 km/h, kept as 0.2, data of -0.3 passes just as 0.3
  // does.
  bool Check(const eInfo& info) override { return std::fabs(info.GetData()) > value_; }
  void Parse(eSDLReader& reader) override { value_ = reader.GetFloat() * kKmhToUnitsPerMs; }

 private:
  float value_ = 0.0f;
};

class eCondition_Burned : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    eGameEntity* entity = EntityOf(info);
    const Entity::eBurning* burning = entity ? Entity::eBurning::Find(entity, false) : nullptr;
    return burning && burning->IsBurned();
  }
};

// The mine extender of the entity, or null; an entity without one is
// warned about once per entity type.
static Entity::eMineExtender* MineOf(eGameEntity* entity) {
  // Built on the first call and then reused, so later checks do not make the tag from its text
  // again.
  static const eTag kind("mine");
  auto* mine = dynamic_cast<Entity::eMineExtender*>(entity->FindExtender(kind));
  if (!mine) {
    // Shared by the words that call this function, mined and mine_effector, so a type is reported
    // once between them. The list is searched only when the extender is missing, which keeps the
    // normal path short.
    static std::vector<std::string> warned;
    const std::string& type = entity->GetDescName();
    bool seen = false;
    for (const std::string& name : warned) seen = seen || name == type;
    if (!seen) {
      warned.push_back(type);
      ERROR_WARNING_FMT(eFormat("no mine property on %1%") << type);
    }
  }
  return mine;
}

// A mine reacts to everything but the operatable actors allied to its miner.
class eCondition_Mine_Effector : public eCondition_Effector {
 public:
  bool Check(const eInfo& info) override {
    // The tags and the kind of the effector are settled before MineOf is called, so an effector
    // that does not qualify cannot trigger the warning about a missing mine property. An effector
    // that is not an actor fails.
    if (!eCondition_Effector::Check(info)) return false;
    eGameEntity* effector = EffectorOf(info);
    if (!IsActor(effector)) return false;
    eGameEntity* entity = EntityOf(info);
    const Entity::eMineExtender* mine = entity ? MineOf(entity) : nullptr;
    if (!mine) return false;
    const eActor* actor = Scene::ActorCalls().fromEntity(effector);
    // The relation is taken from the player who laid the mine to the effector's actor. Only the
    // value 2 prevents the reaction; eCondition_Fogged compares against the same value.
    return Scene::GetPlayerActorRelation(Scene::ePlayerId(mine->GetMiner()), actor, false) != 2;
  }
};

class eCondition_Can_Crush : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    const eGameEntity* effector = EffectorOf(info);
    const eGameEntity* entity = EntityOf(info);
    if (!entity || !IsActor(effector)) return false;
    Rules::ePathfindingCalls& pather = Rules::PathfindingCalls();
    // The first of two ways to pass: the effector is a battle crusher and the entity's flags
    // contain the bit 4, as 6 does since 6 & 4 is 4. Otherwise the cost of passing the entity
    // decides, and it must stay below 100000.
    if (pather.isBattleCrusher(effector) && (pather.getPassFlags(entity) & 4u)) return true;
    return pather.getPassCost(effector, entity) < 100000.0f;
  }
};

class eCondition_Name : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    // GetName is read only when the context has a name. One match in the list is enough, and an
    // empty list never matches.
    if (!info.Has(eInfo::FlagName)) return false;
    for (const eTag& name : names_) {
      if (name == info.GetName()) return true;
    }
    return false;
  }
  void Parse(eSDLReader& reader) override { names_.Load(reader, false); }

 private:
  eTags names_;
};

// Measures how fast the effector moves toward the entity, not its full speed. With the effector at
// the origin, the entity at (10, 0, 0) and a velocity of (0.3, 0.4, 0), the direction is (1, 0, 0)
// and the result 0.3, although the speed is 0.5. Moving away gives a negative value.
class eCondition_EffectorVelocity : public eCondition_Velocity {
 public:
  bool Check(const eInfo& info) override {
    const eGameEntity* effector = EffectorOf(info);
    const eGameEntity* entity = EntityOf(info);
    if (!effector || !entity) return false;
    const Vec3 offset = Difference(entity->GetPosition(), effector->GetPosition());
    const float squared = offset.LengthSquared();
    // Positions closer than about 0.00001 units give no usable direction and would divide by
    // almost zero. The Z axis then stands in, so the Z component of the velocity is compared.
    Vec3 along = Vec3::UnitZ;
    if (squared > 1e-10f) ScaleVec3(along, offset, 1.0f / std::sqrt(squared));
    return DotProduct(effector->GetVelocity(), along) > value_;
  }
};

// The data as an impact speed; a context without data reads 0.
class eCondition_ContactVelocity : public eCondition_Velocity {
 public:
  // Overrides only the test. The threshold is still read by eCondition_Velocity::Parse, which
  // converts it from km/h, so the data must be in units per millisecond.
  bool Check(const eInfo& info) override { return std::fabs(info.GetData()) > value_; }
};

class eCondition_Linked : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    const eGameEntity* entity = EntityOf(info);
    if (!entity || !entity->IsLinked()) return false;
    // Without a tag any link will do. With one, the parent's type tags decide, and TypeTagsOf
    // gives the empty list for a null parent, so no separate test is needed.
    return tag_.IsEmpty() || TypeTagsOf(entity->GetLinker().GetParent()).Contains(tag_);
  }
  void Parse(eSDLReader& reader) override {
    if (reader.Peek(eSDLToken::String)) tag_ = eTag(reader.GetString());
  }

 private:
  eTag tag_;
};

// The item of an entity lying in the world, or null.
static Inventory::eItem* WorldItemOf(eGameEntity* entity) {
  // Accepts a null entity, so callers can pass the result of EntityOf directly.
  static const eTag kind("stuff");
  auto* holder = entity ? dynamic_cast<Entity::eStuffExtender*>(entity->FindExtender(kind)) : nullptr;
  return holder ? holder->GetItem() : nullptr;
}

class eCondition_StuffFilled : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    const Inventory::eItem* item = WorldItemOf(EntityOf(info));
    if (!item) return false;
    const eStuffObject& data = item->GetData();
    // The amount must exceed the count: with a count of 5, an amount of 6 passes and 5 fails. When
    // the count is left out it is 0, so any positive amount of a filling with the tag is enough.
    return data.filling && data.filling->GetAllTags().Contains(tag_) && data.fillingAmount > count_;
  }
  void Parse(eSDLReader& reader) override {
    tag_ = eTag(reader.GetString());
    if (reader.Peek(eSDLToken::Int)) count_ = reader.GetInt();
  }

 private:
  eTag tag_;
  int32_t count_ = 0;
};

class eCondition_StuffActivated : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    static const eTag kind("stuff");
    eGameEntity* entity = EntityOf(info);
    auto* holder = entity ? dynamic_cast<Entity::eStuffExtender*>(entity->FindExtender(kind)) : nullptr;
    // Player number 255 is what this test takes as not activated. The extender must also still
    // hold an item, whatever its activator says.
    return holder && holder->GetItem() && holder->GetActivator().GetPlayer() != 255;
  }
};

// Which side of the entity was hit: a bullet's crossed face, else for
// front and back whether the position lies ahead of the entity. The
// inverse rotation is the test's own: a rotation that cannot be inverted
// gives false rather than another entity's frame.
class eCondition_HitSide : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    // For a bullet the data carries the side's number as a float, compared with a small tolerance:
    // "left" is 2 and matches data of 2.0. A bullet without data is false at once and does not
    // fall back on the position.
    if (info.Has(eInfo::FlagBullet)) {
      return info.Has(eInfo::FlagData) && std::fabs(info.GetData() - static_cast<float>(side_)) <= 0.00001f;
    }
    const eGameEntity* entity = EntityOf(info);
    // A position can only tell front from back, so the other four sides are false for anything but
    // a bullet.
    if (!info.HasPosition() || !entity || (side_ != kFront && side_ != kBack)) return false;
    const Mat34& m = entity->GetWorldMatrix();
    // The first column of the inverse is (r1 x r2) / det.
    const Vec3 column = CrossProduct(m.R1, m.R2);
    const float det = DotProduct(m.R0, column);
    // Written as a negated comparison so that a determinant that is not a number is rejected too,
    // along with one near zero.
    if (!(std::fabs(det) > 0.00001f)) return false;
    // The offset is a mix of the three rows; its product with R1 x R2 cancels the R1 and R2 parts
    // and leaves the R0 part times det. With R0 = (2, 0, 0) and unit rows for the others, det is
    // 2, and an offset of (4, 0, 0) gives s = 4 / 2 = 2, which is in front.
    const float s = DotProduct(Difference(info.GetPosition(), m.T), column) / det;
    // A position exactly level with the entity, s = 0, counts as back, so front and back never
    // both hold.
    return side_ == kFront ? s > 0.0f : !(s > 0.0f);
  }
  void Parse(eSDLReader& reader) override {
    // The place in this list is the side's number. It must agree with kFront and kBack and with
    // the numbers that bullets carry in their data, so the order cannot be changed alone.
    static const char* const kSides[] = {"front", "top", "left", "right", "back", "bottom"};
    const std::string word = reader.GetIdent(true);
    for (int i = 0; i < 6; ++i) {
      if (word == kSides[i]) {
        side_ = i;
        return;
      }
    }
    ERROR_REPORT("Unknown side");
  }

 private:
  static constexpr int kFront = 0;
  static constexpr int kBack = 4;
  int side_ = kFront;
};

class eCondition_Mined : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    eGameEntity* entity = EntityOf(info);
    const Entity::eMineExtender* mine = entity ? MineOf(entity) : nullptr;
    return mine && mine->IsMined();
  }
};

class eCondition_Fallen : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    const eGameEntity* entity = EntityOf(info);
    return entity && entity->HasFlag(eGameEntity::FlagPillarFallen);
  }
};

class eCondition_Fogged : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    eGameEntity* entity = EntityOf(info);
    // With the fog of war switched off nothing counts as fogged, whatever state the entity is in.
    if (!entity || !Entity::VisibilityCalls().isFogOfWarOn()) return false;
    eGameEntity* effector = EffectorOf(info);
    // An effector actor whose relation to the current player is 2 makes the event count as
    // unfogged before the entity's visibility is asked. The answer thus depends on the current
    // player as well as on the context.
    if (IsActor(effector) && Scene::GetPlayerActorRelation(Scene::GetCurrentPlayer(),
                                                           Scene::ActorCalls().fromEntity(effector), false) == 2) {
      return false;
    }
    if (entity->IsHiddenByFog()) return true;
    Vec3 centre = entity->GetPosition();
    // The point tested is the middle of the skeleton's bounds when there is a skeleton, otherwise
    // the entity's position. Bounds from (0, 0, 0) to (4, 2, 6) give (2, 1, 3).
    if (const eSkeleton* skeleton = entity->eEntity::GetSkeleton()) {
      const Box3& box = skeleton->GetBounds();
      centre = Vec3((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f);
    }
    return Rules::PerceptionCalls().isPointUnseen(entity, centre);
  }
};

// Whether a modifier applied to the skeleton carries one of the names, each
// replaced by its alias first (one draw per name with several aliases).
class eCondition_TexMod : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    if (names_.IsEmpty()) return false;
    const eGameEntity* entity = EntityOf(info);
    const eSkeleton* skeleton = entity ? entity->eEntity::GetSkeleton() : nullptr;
    if (!skeleton) return false;
    eTags wanted;
    // The variants are picked once, before the applied modifiers are walked, so each modifier is
    // compared with the same picks. Picking inside the second loop would draw again for every
    // modifier.
    for (const eTag& name : names_) {
      bool found = false;
      wanted.Add(skeleton->PickTexModVariant(name, found));
    }
    for (const auto& choice : skeleton->GetAppliedTexMods()) {
      if (choice.applied && wanted.Contains(choice.variant)) return true;
    }
    return false;
  }
  void Parse(eSDLReader& reader) override {
    while (reader.Peek(eSDLToken::String)) {
      const eTag name(reader.GetString());
      // Dropping repeated names matters beyond space: each name left in the list causes its own
      // pick in Check. The word may also stand without names, and then it is always false.
      if (!names_.Contains(name)) names_.Add(name);
    }
  }

 private:
  eTags names_;
};

class eCondition_FloraRegenerate : public eCondition {
 public:
  bool Check(const eInfo&) override { return false; }
};

class eCondition_Simulating : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    const eGameEntity* entity = EntityOf(info);
    return entity && entity->HasFlag(eGameEntity::FlagSimulated);
  }
};

class eCondition_Impregnable : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    const eGameEntity* entity = EntityOf(info);
    return entity && entity->GetImpregnability() == eGameEntity::ImpregnabilityFull;
  }
};

class eCondition_Place : public eNamedCondition {
 public:
  bool Check(const eInfo& info) override {
    const eGameEntity* entity = EntityOf(info);
    if (!entity || !entity->IsLinked()) return false;
    const eGameEntity* parent = entity->GetLinker().GetParent();
    if (!parent) return false;
    const Entity::ePlacer& placer = parent->GetPlacer();
    // The entity is found in its parent's placer by its id. The index goes straight to GetPlace,
    // so the null test below has to cover an entity that is linked but sits in no place.
    const Entity::ePlacer::ePlace* place = placer.GetPlace(placer.FindPlaceIndexOf(entity->GetId()));
    return place && place->name == name_;
  }
};

class eCondition_CrewInPlace : public eNamedCondition {
 public:
  bool Check(const eInfo& info) override {
    const eGameEntity* entity = EntityOf(info);
    if (!entity) return false;
    static const eTag human("human");
    const Entity::ePlacer& placer = entity->GetPlacer();
    // No count is asked for: the loop ends at the first index for which GetPlace returns null. A
    // place with the right name but no human in it does not end the search, so several places may
    // share a name.
    for (int32_t index = 0;; ++index) {
      const Entity::ePlacer::ePlace* place = placer.GetPlace(index);
      if (!place) return false;
      if (place->name != name_) continue;
      const auto* occupant = dynamic_cast<const eGameEntity*>(place->occupant.Get());
      if (occupant && TypeTagsOf(occupant).Contains(human)) return true;
    }
  }
};

class eCondition_True : public eCondition {
 public:
  bool Check(const eInfo&) override { return true; }
};

class eCondition_False : public eCondition {
 public:
  bool Check(const eInfo&) override { return false; }
};

namespace {
// These objects exist for their constructors, which add the words during static initialisation;
// their order here is the order in which ConditionWords lists them. The registry keeps the pointer
// to the text and not a copy, so a word must be a string literal or live as long.
const tConditionRegistrar<eCondition_Able> g_able("able");
const tConditionRegistrar<eCondition_Tagged> g_tagged("tagged");
const tConditionRegistrar<eCondition_Volume> g_volume("volume");
const tConditionRegistrar<eCondition_Material> g_material("material");
const tConditionRegistrar<eCondition_VolumeBoneLevel> g_volumeBoneLevel("volume_bone_level");
const tConditionRegistrar<eCondition_VolumeArmored> g_volumeArmored("volume_armored");
const tConditionRegistrar<eCondition_Component> g_component("component");
const tConditionRegistrar<eCondition_Bone> g_bone("bone");
const tConditionRegistrar<eCondition_Stuff> g_stuff("stuff");
const tConditionRegistrar<eCondition_Random> g_rand("rand");
const tConditionRegistrar<eCondition_MinEnergy> g_minEnergy("min_energy");
const tConditionRegistrar<eCondition_MinMass> g_minMass("min_mass");
const tConditionRegistrar<eCondition_MinSpeed> g_minSpeed("min_speed");
const tConditionRegistrar<eCondition_Burned> g_burned("burned");
const tConditionRegistrar<eCondition_Effector> g_effector("effector");
// A word must be registered with its exact class: TestAs calls the Check of the class named here
// without virtual dispatch, so naming the base would skip the mine's own test.
const tConditionRegistrar<eCondition_Mine_Effector> g_mineEffector("mine_effector");
const tConditionRegistrar<eCondition_Can_Crush> g_canCrush("can_crush");
const tConditionRegistrar<eCondition_Name> g_name("name");
const tConditionRegistrar<eCondition_Velocity> g_velocity("velocity");
const tConditionRegistrar<eCondition_EffectorVelocity> g_effectorVelocity("effector_velocity");
const tConditionRegistrar<eCondition_ContactVelocity> g_contactVelocity("contact_velocity");
const tConditionRegistrar<eCondition_Linked> g_linked("linked");
const tConditionRegistrar<eCondition_StuffFilled> g_stuffFilled("stuff_filled");
const tConditionRegistrar<eCondition_StuffActivated> g_stuffActivated("stuff_activated");
const tConditionRegistrar<eCondition_HitSide> g_hitSide("hit_side");
const tConditionRegistrar<eCondition_Mined> g_mined("mined");
const tConditionRegistrar<eCondition_Fallen> g_fallen("fallen");
const tConditionRegistrar<eCondition_Fogged> g_fogged("fogged");
const tConditionRegistrar<eCondition_TexMod> g_texMod("tex_mod");
const tConditionRegistrar<eCondition_FloraRegenerate> g_floraRegenerate("flora_regenerate");
const tConditionRegistrar<eCondition_Simulating> g_simulating("simulating");
const tConditionRegistrar<eCondition_Impregnable> g_impregnable("impregnable");
const tConditionRegistrar<eCondition_Place> g_place("place");
const tConditionRegistrar<eCondition_CrewInPlace> g_crewInPlace("crew_in_place");
const tConditionRegistrar<eCondition_True> g_true("true");
const tConditionRegistrar<eCondition_False> g_false("false");
}  // namespace

}  // namespace Interaction

/*
 * Trims groups of entities to their limits in stages. Register finds the first group in file order
 * that fits an entity and appends a soft link to that group's list. Cleanup, run on the
 * after-quant event, takes the excess from the front of a list, puts it in pending_ with a random
 * due time, and on later passes removes it or fades it out. groups_ and lists_ run in parallel and
 * a pending record holds an index into them, so they have to change together. The group file has
 * to be read before entities register, because lists_ gets its size only at the end of reading.
 */
#include "entity/game_entity/entity_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/error.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/service.h"
#include "core/string_helpers.h"
#include "core/tags.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "io/keyword_list.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "startup/services.h"

namespace {

// Constant initialisation sets this to null before the keyword objects below are constructed, so
// nothing they do to it at static initialisation is undone.
eSDLKeyword* g_managerKeywords = nullptr;

enum eManagerWord : int32_t {
  kGroup = 287,
  kActor = 288,
  kGameEntity = 289,
  kDead = 290,
  kRemove = 291,
  kInstant = 292,
  kBury = 293,
  kDissolve = 294,
  kEntity = 295,
  kLimit = 296,
  kStuff = 297,
  kDeadVehicles = 298,
  kEnabled = 299,
  kCountScale = 300,
};

const eSDLKeyword s_managerGroup(g_managerKeywords, "Group", kGroup);
const eSDLKeyword s_managerActor(g_managerKeywords, "Actor", kActor);
const eSDLKeyword s_managerGameEntity(g_managerKeywords, "GameEntity", kGameEntity);
const eSDLKeyword s_managerDead(g_managerKeywords, "Dead", kDead);
const eSDLKeyword s_managerRemove(g_managerKeywords, "Remove", kRemove);
const eSDLKeyword s_managerInstant(g_managerKeywords, "Instant", kInstant);
const eSDLKeyword s_managerBury(g_managerKeywords, "Bury", kBury);
const eSDLKeyword s_managerDissolve(g_managerKeywords, "Dissolve", kDissolve);
const eSDLKeyword s_managerEntity(g_managerKeywords, "Entity", kEntity);
const eSDLKeyword s_managerLimit(g_managerKeywords, "Limit", kLimit);
const eSDLKeyword s_managerStuff(g_managerKeywords, "Stuff", kStuff);
const eSDLKeyword s_managerDeadVehicles(g_managerKeywords, "DeadVehicles", kDeadVehicles);
const eSDLKeyword s_managerEnabled(g_managerKeywords, "Enabled", kEnabled);
const eSDLKeyword s_managerCountScale(g_managerKeywords, "CountScale", kCountScale);

// Count scale names by scale (0 to 4).
constexpr const char* kManagerScaleNames[] = {"x1", "x0.5", "x2", "x3", "x5"};

// The index in the name table is the scale itself, so the table's order must match the cases of
// ScaledLimit: "X2" is lowered to "x2" and gives 2. An unknown name gives -1, which ScaledLimit
// treats as x1.
int32_t ManagerScaleByName(const std::string& name) {
  std::string lower = name;
  Core::ToLower(lower);
  for (int32_t scale = 0; scale < 5; ++scale) {
    if (lower == kManagerScaleNames[scale]) return scale;
  }
  return -1;
}

// Brings a name from the group file to one form, so "Humans\Rifleman" becomes "humans/rifleman".
// Classify compares an entity's own name as it stands, so a match needs that name in the same
// form.
std::string ManagedEntityNameOf(std::string text) {
  Core::ToLower(text);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// Whole seconds from 5 to 19, in milliseconds: when an excess entity's
// removal begins, spread so that corpses do not all vanish at once.
int32_t RemovalDelayMs() { return (5 + static_cast<int32_t>(std::floor(15.0f * Core::RandomUnit()))) * 1000; }

// The whole field is cleared before the new class is set. Setting bits alone would mix the two:
// class 2 over an old class 1 would read as 3.
void SetCorpseFogClass(eEntity& entity, uint32_t fogClass) {
  entity.SetState(eEntity::StateFogClassMask, false);
  entity.SetState((fogClass << eEntity::StateFogClassShift) & eEntity::StateFogClassMask, true);
}

const Core::tBinding g_startupInitManager(Startup::Entities().initManager, &Entity::eManager::Init);
const Core::tBinding g_startupClearManager(Startup::Entities().clearManagerSettings, &Entity::eManager::ClearSettings);

// Made at static initialisation so that it hears the scene's events from the
// start.
Entity::eManager& g_theCorpseManager = Entity::eManager::Get();

}  // namespace

namespace Entity {

eManager::eManager() {
  Subscribe(kEventDestroying);
  Subscribe(kEventNewWorld);
  Subscribe(kEventAfterQuant);
}

// Never destroyed: entities released at exit still find it.
eManager& eManager::Get() {
  static auto* manager = new eManager;
  return *manager;
}

// The three go together: an index into groups_ is also an index into lists_ and is stored in the
// pending records, so keeping one of them would leave indices that point at other groups or at
// none.
void eManager::DropGroups() {
  groups_.clear();
  lists_.clear();
  pending_.clear();
}

void eManager::Init() {
  eManager& manager = Get();
  manager.DropGroups();
  // Without the file the policy has no groups: a scene is made all the same.
  const eResourceName name("/set/entitymanager.set");
  if (!IO::Repository::Exists(name)) {
    ERROR_WARNING("File not found - /set/entitymanager.set: no entity is removed by policy");
    manager.lists_.clear();
    return;
  }
  eSDLReader reader(name, "entitymanager");
  // Read fills groups_ block by block and gives lists_ its size in the end phase; until then
  // AddToGroup turns every entity away.
  manager.Load(reader);
  reader.Close();
}

void eManager::ClearSettings() {
  eManager& manager = Get();
  manager.countScale_ = 0;
  manager.enabled_ = false;
  manager.pending_.clear();
  // Each list is emptied but kept, since the groups stay and lists_ must remain as long as
  // groups_.
  for (auto& list : manager.lists_) list.clear();
  manager.removedCount_ = 0;
  // The next pass was timed by the scene that went.
  manager.nextRun_ = 0;
}

void eManager::Register(eEntity* entity) {
  eManager& manager = Get();
  // An entity that arrives while the policy is off is not remembered. Turning the policy on later
  // does not bring it in; it has to be registered again.
  if (!entity || !manager.enabled_ || SceneCalls().getState() == 2) return;
  const int32_t group = manager.Classify(entity);
  // A unit that died is counted by its dead group only: the living group
  // must not remove a corpse.
  manager.LeaveOtherGroups(entity, group);
  if (group >= 0) manager.AddToGroup(entity, group);
}

// The bits add up: a living actor with empty hands is 1 + 2 = 3, a dead one 11, and a dead one
// that still holds an item 15. The kind is tested before the cast, so a plain entity is never
// treated as a game entity.
uint8_t eManager::ClassOf(const eEntity* entity) {
  if (!entity || !(entity->GetKind() & eEntity::KindGameEntity)) return 0;
  const auto* game = static_cast<const eGameEntity*>(entity);
  uint8_t result = ClassGameEntity;
  if (ItemCalls().holdsItem(game)) result |= ClassHoldsItem;
  if (entity->GetKind() & eEntity::KindActor) {
    result |= ClassActor;
    if (ActorCalls().isDead(game)) result |= ClassDead;
  }
  return result;
}

int32_t eManager::Classify(const eEntity* entity) const {
  if (!entity) return -1;
  const uint8_t entityClass = ClassOf(entity);
  const auto* game = (entityClass & ClassGameEntity) ? static_cast<const eGameEntity*>(entity) : nullptr;
  for (size_t i = 0; i < groups_.size(); ++i) {
    const eGroup& group = groups_[i];
    // Tested before the class and the names, so a group with this flag takes a destroyed vehicle
    // whatever its names say. The first group that fits wins, which makes the order in the file
    // matter.
    if ((group.flags & GroupDeadVehicles) && game) {
      const eGameEntity::eGeneric* generic = game->GetGeneric();
      if (generic && generic->props.Contains(eTag("vehicle")) && game->GetTags().Contains(eTag("destroyed"))) {
        return static_cast<int32_t>(i);
      }
    }
    // The masks must be equal, not merely overlap: a group of dead actors has mask 11 and does not
    // take a dead actor of class 15.
    if (group.classMask != entityClass) continue;
    const std::string& name = entity->GetDescName();
    if (std::find(group.entityNames.begin(), group.entityNames.end(), name) != group.entityNames.end()) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// A record whose link was cleared stays until the end of the pass and would match a null entity,
// so callers test for null first.
bool eManager::IsPending(const eEntity* entity) const {
  return std::any_of(pending_.begin(), pending_.end(),
                     [entity](const ePending& record) { return record.entity.Get() == entity; });
}

// With group -1 no index is equal, so the entity leaves every list. Pending records are not
// touched: a removal already begun goes on.
void eManager::LeaveOtherGroups(const eEntity* entity, int32_t group) {
  for (size_t i = 0; i < lists_.size(); ++i) {
    if (static_cast<int32_t>(i) == group) continue;
    std::erase_if(lists_[i], [entity](const SoftLink<eEntity>& link) { return link.Get() == entity; });
  }
}

void eManager::AddToGroup(eEntity* entity, int32_t group) {
  if (!entity || group < 0 || static_cast<size_t>(group) >= lists_.size()) return;
  // An entity waiting for its removal has already left the count; listing it again would count it
  // and could queue it twice.
  if (IsPending(entity)) return;
  auto& list = lists_[group];
  if (std::any_of(list.begin(), list.end(), [entity](const SoftLink<eEntity>& link) { return link.Get() == entity; })) {
    return;
  }
  list.emplace_back(entity);
}

// Scaled in 64 bits and held to the 32-bit range: the largest limit, a
// natural "no limit", stays the largest rather than wrapping round to a
// small or negative one.
int32_t eManager::ScaledLimit(int32_t limit) const {
  int64_t scaled = limit;
  switch (countScale_) {
    case 1:
      // Integer division rounds down, so a limit of 5 becomes 2 and a limit of 1 becomes 0, which
      // keeps none.
      scaled = limit / 2;
      break;
    case 2:
      scaled *= 2;
      break;
    case 3:
      scaled *= 3;
      break;
    case 4:
      scaled *= 5;
      break;
    default:
      break;
  }
  return static_cast<int32_t>(
      std::clamp<int64_t>(scaled, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void eManager::Cleanup() {
  // Does not look at enabled_: switching the policy off stops new registrations, while what is
  // listed or pending is still worked through.
  const eQuantControl& quant = Core::GetQuantControl();
  const int32_t now = quant.GetTime();
  for (size_t g = 0; g < groups_.size() && g < lists_.size(); ++g) {
    const eGroup& group = groups_[g];
    if (group.limit < 0) continue;
    auto& list = lists_[g];
    // Never past the list, whatever the limit.
    const int64_t excess =
        std::min(static_cast<int64_t>(list.size()) - ScaledLimit(group.limit), static_cast<int64_t>(list.size()));
    // AddToGroup appends, so the front holds the oldest. With 12 listed, a limit of 10 and scale
    // x0.5, the scaled limit is 5 and the first 7 go.
    for (int64_t i = 0; i < excess; ++i) {
      SoftLink<eEntity>& entry = list[static_cast<size_t>(i)];
      eEntity* entity = entry.Get();
      // In a group without a removal mode the excess entries only leave the list; their entities
      // stay in the world.
      if (group.removal != RemoveNone && entity) {
        ePending& record = pending_.emplace_back();
        record.group = static_cast<int32_t>(g);
        record.due = now + RemovalDelayMs();
        record.entity.Set(entity);
        // The fade starts from full opacity, matching the 255 a new record's fade begins with.
        if (group.removal == RemoveDissolve) {
          SetCorpseFogClass(*entity, 1);
          entity->SetOpacity(255);
        }
      }
      entry.Set(nullptr);
    }
    // Drops the entries cleared above together with links whose entity was destroyed elsewhere,
    // and keeps the rest in order of age.
    std::erase_if(list, [](const SoftLink<eEntity>& link) { return !link; });
  }

  // Removing an entity may send events that register others: index, not
  // iterators.
  for (size_t i = 0; i < pending_.size(); ++i) {
    eEntity* entity = pending_[i].entity.Get();
    if (!entity) continue;
    const int32_t groupIndex = pending_[i].group;
    if (entity->GetKind() & eEntity::KindGameEntity) {
      const auto* game = static_cast<const eGameEntity*>(entity);
      if (game->IsLinked() || GameControlCalls().isInExchange(game)) {
        // Picked up or being looted: it stays, and counts again.
        pending_[i].entity.Set(nullptr);
        entity->SetOpacity(255);
        SetCorpseFogClass(*entity, static_cast<uint32_t>(entity->GetFogClass()));
        // Works only because the record's link was cleared first, as AddToGroup refuses a pending
        // entity. The entity joins at the back and so counts as the newest of its group.
        AddToGroup(entity, groupIndex);
        continue;
      }
    }
    // The due time is set to 0 once reached, so later passes of a long fade skip the comparison.
    if (pending_[i].due != 0) {
      if (now < pending_[i].due) continue;
      pending_[i].due = 0;
    }
    // An index outside groups_ counts as no removal: the entity stays pending and is neither faded
    // nor removed.
    const int32_t removal =
        groupIndex >= 0 && static_cast<size_t>(groupIndex) < groups_.size() ? groups_[groupIndex].removal : RemoveNone;
    bool removeNow = removal == RemoveInstant || removal == RemoveBury;
    if (removal == RemoveDissolve) {
      // A quant step of 100 takes off 5, so 255 becomes 250 in one pass. The value is kept as a
      // float because small steps would be lost in whole opacity units.
      const float fade = pending_[i].fade - static_cast<float>(quant.GetQuantStep()) * 0.05f;
      if (fade > 0.0f) {
        pending_[i].fade = fade;
        entity->SetOpacity(static_cast<uint8_t>(fade));
      } else {
        removeNow = true;
      }
    }
    if (removeNow) {
      // The record goes with the removal: the entity may live on until the
      // scene frees it, and must be neither removed nor counted twice.
      pending_[i].entity.Set(nullptr);
      entity->Remove(1);
      ++removedCount_;
    }
  }
  std::erase_if(pending_, [](const ePending& record) { return !record.entity; });
}

// Reads an optional name, then class words up to the first block, then one block for each setting.
// The closing block end of the group itself is left for the caller.
void eManager::ReadGroup(eSDLReader& reader, eGroup& group) {
  if (reader.Peek(eSDLToken::String)) group.name = reader.GetString();
  while (!reader.Peek(eSDLToken::BlockStart) && !reader.Peek(eSDLToken::BlockEnd)) {
    switch (reader.GetKeywordId()) {
      case kActor:
        group.classMask |= ClassGameEntity | ClassActor;
        break;
      case kGameEntity:
        group.classMask |= ClassGameEntity;
        break;
      // Adds its own bit only and is meant to stand beside Actor: "Actor Dead" gives 1 + 2 + 8 =
      // 11, the class byte of a dead actor.
      case kDead:
        group.classMask |= ClassDead;
        break;
      case kStuff:
        group.classMask |= ClassGameEntity | ClassHoldsItem;
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
  }
  bool buryWarned = false;
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kRemove:
        switch (reader.GetKeywordId()) {
          case kInstant:
            group.removal = RemoveInstant;
            break;
          case kBury:
            // Nothing buries yet: such entities are removed like instant ones.
            group.removal = RemoveBury;
            if (!buryWarned) ERROR_WARNING("Bury removes instantly");
            buryWarned = true;
            break;
          case kDissolve:
            group.removal = RemoveDissolve;
            break;
          default:
            break;
        }
        break;
      case kEntity:
        group.entityNames.push_back(ManagedEntityNameOf(reader.GetString()));
        break;
      case kLimit:
        group.limit = reader.GetInt();
        break;
      case kDeadVehicles:
        group.flags |= GroupDeadVehicles;
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void eManager::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseEnd) {
    eResource::Read(phase, reader);
    lists_.resize(groups_.size());
    return;
  }
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  // Every path out of here must pop this list again. The base class reads its own words, so the
  // list is popped before the block is handed on.
  reader.PushKeywordList(g_managerKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kGroup:
      groups_.emplace_back();
      ReadGroup(reader, groups_.back());
      break;
    case kEnabled:
      enabled_ = reader.GetBool();
      break;
    case kCountScale:
      countScale_ = ManagerScaleByName(reader.GetString());
      break;
    default:
      ERROR_REPORT("unexpected token");
  }
  reader.PopKeywordList();
}

void eManager::Write(eSDLWriter& writer, uint32_t context) {
  eResource::Write(writer, context);
  writer.PushKeywordList(g_managerKeywords);
  if (enabled_) writer.OpenBlock(kEnabled) << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  // A scale from an unknown name acts as x1, which is also what writing
  // nothing gives back.
  if (countScale_ > 0 && countScale_ < 5) {
    writer.OpenBlock(kCountScale).WriteString(kManagerScaleNames[countScale_])
        << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  writer.PopKeywordList();
}

void eManager::HandleEvent(eEvent& event) {
  switch (event.id) {
    case kEventNewWorld:
      Init();
      // nextRun_ is compared with game time, so a value left over from a longer game would hold
      // back the first pass of the new one.
      nextRun_ = 0;
      break;
    case kEventDestroying:
      ClearSettings();
      break;
    case kEventAfterQuant: {
      const int32_t now = Core::GetQuantControl().GetTime();
      if (now >= nextRun_) {
        Cleanup();
        nextRun_ = now + kCleanupPeriodMs;
      }
      break;
    }
    default:
      eEventable::HandleEvent(event);
  }
}

}  // namespace Entity

/*
 * Holds a table of named collider profiles and answers pairwise questions about game entities from
 * them. Load empties the table and fills it through Read, where ReadProfile turns names in the
 * text into bit positions by way of RegisterId. The pair tests then find the profiles of both
 * entities through ProfileOf and look up one collider id in a 32-bit set of the other. Profiles
 * are dropped at each Clear, while the id names stay, so a bit keeps its meaning across reloads.
 */
#include "entity/game_entity/game_entity_colliders.h"

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/tags.h"
#include "entity/entity_type_tags.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/linker.h"
#include "entity/services.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "startup/services.h"

namespace {

// Passed to the keyword objects below, then pushed on the reader by eColliderKeywordScope. It must
// stay above them, since objects in one source file are built in order.
eSDLKeyword* g_colliderKeywords = nullptr;

// The values link each keyword to its case in ReadProfile or ReadBlocking. The two kBlocking
// limits are accepted only inside a "Blocking" block; directly in a profile they reach the default
// case.
enum eColliderWord : int32_t {
  kCanPush = 40,
  kCanPushBroken = 41,
  kColliderId = 42,
  kCollideWith = 43,
  kUseRamVolume = 44,
  kNoContactWith = 45,
  kNoContactsAtAll = 46,
  kRejectColliderByVolume = 47,
  kPointCollider = 48,
  kNoCollideForStable = 49,
  kBlocking = 50,
  kBlockingSpeed = 51,
  kBlockingPenetration = 52,
};

const eSDLKeyword s_canPush(g_colliderKeywords, "CanPush", kCanPush);
const eSDLKeyword s_canPushBroken(g_colliderKeywords, "CanPushBroken", kCanPushBroken);
const eSDLKeyword s_colliderId(g_colliderKeywords, "ColliderId", kColliderId);
const eSDLKeyword s_collideWith(g_colliderKeywords, "CollideWith", kCollideWith);
const eSDLKeyword s_useRamVolume(g_colliderKeywords, "UseRamVolume", kUseRamVolume);
const eSDLKeyword s_noContactWith(g_colliderKeywords, "NoContactWith", kNoContactWith);
const eSDLKeyword s_noContactsAtAll(g_colliderKeywords, "NoContactsAtAll", kNoContactsAtAll);
const eSDLKeyword s_rejectColliderByVolume(g_colliderKeywords, "RejectColliderByVolume", kRejectColliderByVolume);
const eSDLKeyword s_pointCollider(g_colliderKeywords, "PointCollider", kPointCollider);
const eSDLKeyword s_noCollideForStable(g_colliderKeywords, "NoCollideForStable", kNoCollideForStable);
const eSDLKeyword s_blocking(g_colliderKeywords, "Blocking", kBlocking);
const eSDLKeyword s_blockingSpeed(g_colliderKeywords, "Speed", kBlockingSpeed);
const eSDLKeyword s_blockingPenetration(g_colliderKeywords, "Penetration", kBlockingPenetration);

// A blockingPenetration of 0.5 metres becomes 10 units before it is compared with a depth.
constexpr float kColliderUnitsPerMetre = 20.0f;
// km/h to world units per millisecond.
constexpr float kKmhToUnitsPerMs = 20000.0f / 3600000.0f;
// Tested against the chassis flags in IsFriendlyPass; when the bit is set, the actor lets nobody
// through.
constexpr uint32_t kChassisFriendlyPassOff = 1u << 4;

// Built on first use and never destroyed, so it does not depend on the order in which statics are
// built or torn down. Holding profiles by pointer keeps their addresses fixed while the table
// grows, which ReadProfile needs as it fills one.
std::vector<std::unique_ptr<eColliderProfile>>& Profiles() {
  static auto* profiles = new std::vector<std::unique_ptr<eColliderProfile>>;
  return *profiles;
}

eTags& IdNames() {
  static auto* names = new eTags;
  return *names;
}

// Pops in the destructor so that the push in the constructor is matched however ReadProfile is
// left.
class eColliderKeywordScope {
 public:
  explicit eColliderKeywordScope(eSDLReader& reader) : reader_(reader) { reader_.PushKeywordList(g_colliderKeywords); }
  ~eColliderKeywordScope() { reader_.PopKeywordList(); }
  eColliderKeywordScope(const eColliderKeywordScope&) = delete;
  eColliderKeywordScope& operator=(const eColliderKeywordScope&) = delete;

 private:
  eSDLReader& reader_;
};

// An optional "clear", then names to add and "-names" to remove; every name
// met is registered.
uint32_t ReadIdList(eSDLReader& reader, uint32_t set) {
  if (reader.Peek(eSDLToken::Ident)) {
    if (reader.GetIdent(true) != "clear") ERROR_REPORT("unexpected token");
    // Only the starting set is dropped; the names after "clear" are then added to an empty one.
    set = 0;
  }
  while (reader.Peek(eSDLToken::String)) {
    const std::string text = reader.GetString();
    const bool remove = !text.empty() && text[0] == '-';
    // The minus sign is cut off before registering, so "-tank" and "tank" share one id. Ids run
    // from 0 to 31, which keeps the shifts below within the 32 bits. Starting from binary 0101,
    // removing id 0 and adding id 1 gives 0110.
    const int id = eGameEntityColliders::RegisterId(eTag(remove ? text.substr(1) : text));
    if (remove) {
      set &= ~(1u << id);
    } else {
      set |= 1u << id;
    }
  }
  return set;
}

// A bare keyword is 1.
bool ReadFlag(eSDLReader& reader) { return reader.Peek(eSDLToken::Number) ? reader.GetInt() != 0 : true; }

void ReadBlocking(eSDLReader& reader, eColliderProfile& profile) {
  // Set even when no limits follow. A speed limit left at 0 makes IsBlockedBy refuse every time,
  // because a length is never below 0.
  profile.blocking = true;
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kBlockingSpeed:
        profile.blockingSpeed = reader.GetFloat();
        break;
      case kBlockingPenetration:
        profile.blockingPenetration = reader.GetFloat();
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

// Reads the name, an optional parent, then the blocks that change what was inherited. The parent
// must come earlier in the table, because Find sees only profiles already added.
void ReadProfile(eSDLReader& reader, eColliderProfile& profile) {
  profile.name = eTag(reader.GetString());
  if (reader.Peek(eSDLToken::Ident)) {
    if (reader.GetIdent(true) == "from") {
      const eTag parentName(reader.GetString());
      const eColliderProfile* parent = eGameEntityColliders::Find(parentName);
      if (!parent) ERROR_RAISE(eFormat("parent collider %s not found") << parentName.GetText());
      // The assignment below copies the whole parent, its name included, so the profile's own name
      // is kept aside and put back.
      const eTag name = profile.name;
      profile = *parent;
      profile.name = name;
    }
  }
  const eColliderKeywordScope keywords(reader);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kCanPush:
        // The current set is the starting point, so a child edits what it inherited: with a parent
        // set of two names, "-second" leaves the first, while "clear" discards both.
        profile.canPush = ReadIdList(reader, profile.canPush);
        break;
      case kCanPushBroken:
        profile.canPushBroken = ReadIdList(reader, profile.canPushBroken);
        break;
      case kColliderId:
        // The cast loses nothing, as registered ids stay below 32 and so never meet kNoId, 255.
        profile.colliderId = static_cast<uint8_t>(eGameEntityColliders::RegisterId(eTag(reader.GetString())));
        break;
      case kCollideWith:
        profile.collideWith = ReadIdList(reader, profile.collideWith);
        break;
      case kUseRamVolume:
        profile.useRamVolume = ReadIdList(reader, profile.useRamVolume);
        break;
      case kNoContactWith:
        profile.noContactWith = ReadIdList(reader, profile.noContactWith);
        break;
      case kNoContactsAtAll:
        // An explicit 0 switches off a flag inherited from the parent.
        profile.noContactsAtAll = ReadFlag(reader);
        break;
      case kRejectColliderByVolume:
        // Takes no argument, unlike the flags around it, so a child cannot turn an inherited
        // rejection back off.
        profile.acceptByVolume = false;
        break;
      case kPointCollider:
        profile.pointCollider = ReadFlag(reader);
        break;
      case kNoCollideForStable:
        profile.noCollideForStable = ReadFlag(reader);
        break;
      case kBlocking:
        ReadBlocking(reader, profile);
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

bool IsActor(const eGameEntity& entity) { return (entity.GetKind() & eEntity::KindActor) != 0; }

// Asks the actor service, so callers check IsActor first.
bool HasSide(const eGameEntity& entity) {
  return (Entity::ActorCalls().getActorFlags(&entity) & Entity::eActorCalls::kHasSide) != 0;
}

}  // namespace

void eGameEntityColliders::Load() {
  Clear();
  eSDLReader reader(eResourceName("/set/colliders.set"), "colliders");
  Read(reader);
  reader.Close();
}

// Each profile joins the table before it is read, so later blocks can name it as their parent. The
// first block read into an empty table becomes the default.
void eGameEntityColliders::Read(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    Profiles().push_back(std::make_unique<eColliderProfile>());
    ReadProfile(reader, *Profiles().back());
    reader.ExpectBlockEnd();
  }
}

// Frees the profiles, so pointers and references obtained from Find, GetDefault or ProfileOf must
// not be kept past this call.
void eGameEntityColliders::Clear() { Profiles().clear(); }

// Among profiles of the same name the earliest wins. The table keeps ownership of the result.
const eColliderProfile* eGameEntityColliders::Find(const eTag& name) {
  for (const auto& profile : Profiles()) {
    if (profile->name == name) return profile.get();
  }
  return nullptr;
}

const eColliderProfile& eGameEntityColliders::GetDefault() {
  if (Profiles().empty()) ERROR_REPORT("no default collider profile");
  return *Profiles().front();
}

size_t eGameEntityColliders::Count() { return Profiles().size(); }

const eColliderProfile& eGameEntityColliders::ProfileOf(const eGameEntity& entity) {
  // Looked up by name each time: profiles are read again at every mission
  // start, while descriptions may outlive a mission.
  const eGameEntity::eGeneric* generic = entity.GetGeneric();
  if (generic && !generic->collider.IsEmpty()) {
    // A name that matches no profile is not an error here; the entity gets the default one.
    if (const eColliderProfile* profile = Find(generic->collider)) return *profile;
  }
  return GetDefault();
}

const eTags& eGameEntityColliders::GetIdNames() { return IdNames(); }

// Sets and collider ids store positions in this list, so profiles already read change meaning if
// the order differs.
void eGameEntityColliders::RestoreIdNames(const eTags& names) { IdNames() = names; }

// An id is the position of its name in the list: with three names stored, a new one becomes id 3.
// Names are only appended, which keeps the bits already set in profiles valid.
int eGameEntityColliders::RegisterId(const eTag& name) {
  const int found = FindId(name);
  if (found >= 0) return found;
  if (IdNames().Size() >= static_cast<size_t>(kMaxIds)) {
    ERROR_RAISE(eFormat("Number of tagged flags overflow (%d is maximum)") << kMaxIds);
  }
  IdNames().Add(name);
  return static_cast<int>(IdNames().Size()) - 1;
}

int eGameEntityColliders::FindId(const eTag& name) {
  for (size_t i = 0; i < IdNames().Size(); ++i) {
    if (IdNames()[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// Not symmetric: only a's profile says what to collide with, and b contributes its collider id, so
// swapping the two can change the answer.
bool eGameEntityColliders::CanCollide(const eGameEntity& a, const eGameEntity& b) {
  if (b.HasState(eEntity::StateRemoved | eEntity::StateShutDown)) return false;
  const eColliderProfile& profileA = ProfileOf(a);
  if (!eColliderProfile::Holds(profileA.collideWith, ProfileOf(b).colliderId)) return false;
  if (profileA.noCollideForStable && !a.HasFlag(eGameEntity::FlagSimulated)) return false;
  const Entity::eLinker& linker = b.GetLinker();
  // A carried entity is left out unless its own flag asks for collisions; other kinds of link do
  // not matter.
  const bool carried = linker.GetParent() && linker.GetLinkKind() == Entity::eLinker::LinkCarried;
  return !carried || b.HasFlag(eGameEntity::FlagCollidesWhileCarried);
}

bool eGameEntityColliders::IsContactExcluded(const eGameEntity& a, const eGameEntity& b) {
  const eColliderProfile& profileA = ProfileOf(a);
  if (profileA.noContactsAtAll) return true;
  const uint8_t idB = ProfileOf(b).colliderId;
  if (eColliderProfile::Holds(profileA.noContactWith, idB)) return true;
  // Pushing applies only to actors. One without a side is always excluded; one with a side only if
  // a is an actor too and their relation is 1.
  if (eColliderProfile::Holds(profileA.canPush, idB) && IsActor(b)) {
    if (!HasSide(b)) return true;
    if (IsActor(a) && Entity::SceneCalls().getRelation(&a, &b) == 1) return true;
  }
  return eColliderProfile::Holds(profileA.canPushBroken, idB) && IsActor(b) && Entity::IsWrecked(b);
}

// The checks end in a side effect, so this is not a pure query: a true result has also marked a's
// chassis as blocked.
bool eGameEntityColliders::IsBlockedBy(eGameEntity& a, const eGameEntity& b, float depth) {
  const eColliderProfile& profile = ProfileOf(a);
  if (!profile.blocking || a.HasFlag(eGameEntity::FlagResting)) return false;
  // The limit itself no longer blocks: with 0.5 metres, a depth of 9.9 units passes this test and
  // 10 does not.
  if (depth >= profile.blockingPenetration * kColliderUnitsPerMetre) return false;
  if (IsContactExcluded(a, b)) return false;
  // Velocity is in units per millisecond: a limit of 36 km/h becomes 0.2, so an entity moving at
  // 0.2 or faster is not blocked.
  if (a.GetVelocity().Length() >= profile.blockingSpeed * kKmhToUnitsPerMs) return false;
  if (!IsActor(a)) return false;
  Entity::ActorCalls().markChassisBlocked(&a);
  return true;
}

void eGameEntityColliders::UpdateRamVolume(const eGameEntity& a, const eGameEntity& b, Entity::eVolume& ram) {
  const bool used = !a.HasFlag(eGameEntity::FlagResting) && !a.HasFlag(eGameEntity::FlagSimulated) &&
                    IsContactExcluded(a, b) &&
                    eColliderProfile::Holds(ProfileOf(a).useRamVolume, ProfileOf(b).colliderId);
  // Overwrites the whole flags field for this one pair, so the result must be renewed before a is
  // tested against another entity.
  ram.flags = used ? Entity::eVolume::kContact : 0;
}

bool eGameEntityColliders::IsFriendlyPass(const eGameEntity& a, const eGameEntity& b) {
  if (!IsActor(a) || a.HasFlag(eGameEntity::FlagSimulated)) return false;
  if (Entity::ActorCalls().getChassisFlags(&a) & kChassisFriendlyPassOff) return false;
  if (!IsActor(b) || !b.GetGeneric() || !b.GetGeneric()->props.Contains(Entity::TypeTags().human)) return false;
  // The relation is asked from b towards a, the reverse of the order in IsContactExcluded.
  return Entity::SceneCalls().getRelation(&b, &a) == 2;
}

namespace Entity {

// Having a side rules out a wreck whatever is broken. The tag is checked first, and the components
// are asked about only without it.
bool IsWrecked(const eGameEntity& entity) {
  if (!IsActor(entity) || HasSide(entity)) return false;
  if (entity.GetTags().Contains(TypeTags().destroyed)) return true;
  return ActorCalls().isComponentBroken(&entity, TypeTags().body) ||
         ActorCalls().isComponentBroken(&entity, eTag("turret"));
}

}  // namespace Entity

namespace {

// Built during static initialisation, these tie Load and Clear to the startup slots for colliders.
const Core::tBinding g_startupLoadColliders(Startup::Entities().loadColliders, &eGameEntityColliders::Load);
const Core::tBinding g_startupClearColliders(Startup::Entities().clearColliders, &eGameEntityColliders::Clear);

}  // namespace

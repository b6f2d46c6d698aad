// The placer's places: reading and writing them, placing and releasing
// occupants, and what the holder's spawning and skeleton changes do to them.
// The crews are in placer_crew.cpp, the console commands in
// placer_commands.cpp.
//
//   {Placer {Crew 1}
//       {Place "driver" {LinkBone "seat1"} {Group "front"} {TurnOff {Sensor 1} {Visible}}}
//       {Place "cargo"}                         (no bone: the occupant sits inside)
//       {Place "gun" {Entity "maxim"} {Obstacle Disable}}
//       {Place "old" Remove}                    (drops an inherited place; also {Place "old" {Remove}})
//       {State "driver" {Unlinked}}             (scene files: the place's state)
//   }
#include "entity/placement/placer.h"

#include <algorithm>

#include "bone/animation.h"
#include "bone/animation_system.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "entity/entity_names.h"
#include "entity/entity_type_tags.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/placement_services.h"
#include "entity/services.h"
#include "entity/spawn.h"
#include "geometry/bounding_object.h"
#include "io/keyword_list.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "io/stream.h"
#include "view/view.h"

namespace {

// The list that each keyword below is constructed with and that Read and Write push. Its null is a
// constant initialiser, so it is in place before the first keyword's constructor runs.
eSDLKeyword* g_placerKeywords = nullptr;
using ePlacerKeys = Entity::ePlacer;
const eSDLKeyword g_placerPlace(g_placerKeywords, "Place", ePlacerKeys::kPlace);
const eSDLKeyword g_placerState(g_placerKeywords, "State", ePlacerKeys::kState);
const eSDLKeyword g_placerLinkBone(g_placerKeywords, "LinkBone", ePlacerKeys::kLinkBone);
const eSDLKeyword g_placerHandleBone(g_placerKeywords, "HandleBone", ePlacerKeys::kHandleBone);
const eSDLKeyword g_placerGroup(g_placerKeywords, "Group", ePlacerKeys::kGroup);
const eSDLKeyword g_placerBroken(g_placerKeywords, "Broken", ePlacerKeys::kBroken);
const eSDLKeyword g_placerTurnOff(g_placerKeywords, "TurnOff", ePlacerKeys::kTurnOff);
const eSDLKeyword g_placerSensor(g_placerKeywords, "Sensor", ePlacerKeys::kSensor);
const eSDLKeyword g_placerShadow(g_placerKeywords, "Shadow", ePlacerKeys::kShadow);
const eSDLKeyword g_placerVisible(g_placerKeywords, "Visible", ePlacerKeys::kVisible);
const eSDLKeyword g_placerTargetable(g_placerKeywords, "Targetable", ePlacerKeys::kTargetable);
const eSDLKeyword g_placerEntity(g_placerKeywords, "Entity", ePlacerKeys::kEntity);
const eSDLKeyword g_placerUnlinked(g_placerKeywords, "Unlinked", ePlacerKeys::kUnlinked);
const eSDLKeyword g_placerAttach(g_placerKeywords, "Attach", ePlacerKeys::kAttach);
const eSDLKeyword g_placerObstacle(g_placerKeywords, "Obstacle", ePlacerKeys::kObstacle);
const eSDLKeyword g_placerAuto(g_placerKeywords, "Auto", ePlacerKeys::kAuto);
const eSDLKeyword g_placerEnable(g_placerKeywords, "Enable", ePlacerKeys::kEnable);
const eSDLKeyword g_placerDisable(g_placerKeywords, "Disable", ePlacerKeys::kDisable);
const eSDLKeyword g_placerExternal(g_placerKeywords, "External", ePlacerKeys::kExternal);
const eSDLKeyword g_placerVisor(g_placerKeywords, "Visor", ePlacerKeys::kVisor);
const eSDLKeyword g_placerUseVision(g_placerKeywords, "UseVision", ePlacerKeys::kUseVision);
const eSDLKeyword g_placerWorker(g_placerKeywords, "Worker", ePlacerKeys::kWorker);
const eSDLKeyword g_placerFlexible(g_placerKeywords, "Flexible", ePlacerKeys::kFlexible);
const eSDLKeyword g_placerCrew(g_placerKeywords, "Crew", ePlacerKeys::kCrew);
const eSDLKeyword g_placerNoCollectWhenSpawn(g_placerKeywords, "NoCollectWhenSpawn", ePlacerKeys::kNoCollectWhenSpawn);
const eSDLKeyword g_placerNoCollect(g_placerKeywords, "NoCollect", ePlacerKeys::kNoCollect);
const eSDLKeyword g_placerStealth(g_placerKeywords, "Stealth", ePlacerKeys::kStealth);
const eSDLKeyword g_placerRemove(g_placerKeywords, "Remove", ePlacerKeys::kRemove);
const eSDLKeyword g_placerPose(g_placerKeywords, "Pose", ePlacerKeys::kPose);
const eSDLKeyword g_placerOpenForCrush(g_placerKeywords, "OpenForCrush", ePlacerKeys::kOpenForCrush);

// Made at start-up: the seats' names are looked up everywhere.
const eTag& g_driverTag = Entity::ePlacer::DriverName();
const eTag& g_shadowTag = Entity::ePlacer::ShadowName();

constexpr int32_t kPlacerSceneRunning = 1;
// The animation flags Link uses for a place's pose while the scene is not running; a running scene
// gets ANM_START instead.
constexpr uint32_t kPoseOutsidePlay = Bone::ANM_FINAL_POSE | 0x400;

bool IsActor(const eEntity* entity) { return entity && (entity->GetKind() & eEntity::KindActor); }

// Decides who enters workers_ in Link: an actor whose generic properties hold the human tag. Null,
// a non-actor and an actor without a generic all answer false.
bool IsHumanActor(const eGameEntity* entity) {
  if (!IsActor(entity)) return false;
  const eGameEntity::eGeneric* generic = entity->GetGeneric();
  return generic && generic->props.Contains(Entity::TypeTags().human);
}

// Every view named "shadow" in the entity's bone tree shown or hidden.
void SetShadowsVisible(eGameEntity& entity, bool visible) {
  eSkeleton* skeleton = entity.GetSkeleton();
  if (!skeleton) return;
  std::vector<eView*> views;
  skeleton->CollectAllViews(views);
  for (eView* view : views) {
    // The flag means hidden, so the argument is inverted: visible true clears it. Link calls this
    // with false for a FlagNoShadow place and Release with true.
    if (view->GetName() == g_shadowTag) view->SetFlag(eView::FlagHidden, !visible);
  }
}

// A nested block: its keyword, after the block start.
int32_t OpenNested(eSDLReader& reader) {
  // Only the opening is consumed here. The caller reads the values and must close the block with
  // ExpectBlockEnd before it looks for the next one.
  reader.ExpectBlockStart();
  return reader.GetKeywordId();
}

}  // namespace

namespace Entity {

// The tag is made on the first call, so start-up code in another unit can ask for it before the
// globals above are initialised. The same holds for the four names that follow.
const eTag& ePlacer::DriverName() {
  static const eTag name("driver");
  return name;
}
const eTag& ePlacer::GunnerName() {
  static const eTag name("gunner");
  return name;
}
const eTag& ePlacer::ChargerName() {
  static const eTag name("charger");
  return name;
}
const eTag& ePlacer::CommanderName() {
  static const eTag name("commander");
  return name;
}
const eTag& ePlacer::ShadowName() {
  static const eTag name("shadow");
  return name;
}

const eSDLKeyword* ePlacer::GetKeywords() { return g_placerKeywords; }

// The soft link holds a plain entity, so the kind is tested before the cast. Null therefore means
// an empty place, an occupant that is gone, or one that is not a game entity; code that must tell
// these apart reads the occupant field itself.
eGameEntity* ePlacer::ePlace::GetOccupant() const {
  eEntity* entity = occupant.Get();
  return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
}

// A reserved place is not free, even for the one who reserved it; Link does not test the
// reservation, so the reserving entity can still be put in. FlagNoCollect is not looked at here:
// TakePlace refuses such a place later.
bool ePlacer::ePlace::IsFree() const { return !Has(FlagDisabled) && !Has(FlagBroken) && !occupant && !reservation; }

ePlacer::~ePlacer() = default;

tRef<eResource> ePlacer::New() const { return tRef<eResource>(new ePlacer(), kAdoptRef); }

// Copies what was declared, not what happened at run time: occupant, occupant id, reservation and
// link bone belong to the source's holder and stay at their defaults until ResolveBones and
// PopulatePlace fill them. Places are appended, so the copy matches its source only when it
// started empty, as an object from New does.
eResource* ePlacer::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const ePlacer*>(&source);
  if (!other) return this;
  for (const ePlace& declared : other->places_) {
    ePlace& place = places_.emplace_back();
    place.name = declared.name;
    place.group = declared.group;
    place.visor = declared.visor;
    place.linkBoneName = declared.linkBoneName;
    place.handleBoneName = declared.handleBoneName;
    place.pose = declared.pose;
    place.flags = declared.flags;
    place.coverType = declared.coverType;
    place.entityName = declared.entityName;
  }
  crew_ = other->crew_;
  return this;
}

// --- Reading ----------------------------------------------------------------------------------

void ePlacer::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_placerKeywords);
  // Without a placer keyword the block belongs to the base class. The placer's list has to be
  // popped first, so that the base reads with the keyword lists that were active before.
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kPlace:
      ReadPlace(reader);
      break;
    case kState:
      ReadState(reader);
      break;
    case kCrew:
      crew_ = reader.GetBool();
      break;
    default:
      ERROR_REPORT("unexpected token");
  }
  reader.PopKeywordList();
}

// Declares a place or amends one of the same name: keys that are not repeated keep their earlier
// values, which is how a derived definition changes a single property of an inherited place.
void ePlacer::ReadPlace(eSDLReader& reader) {
  const eTag name(reader.GetString());
  if (reader.Peek(eSDLToken::Keyword)) {
    if (reader.GetKeywordId() != kRemove) ERROR_REPORT("unexpected token");
    const int16_t index = FindPlaceIndexByTag(name);
    // Later places move down by one: with places 0, 1 and 2, erasing 1 turns the old 2 into 1. An
    // index taken before reading must not be used after it.
    if (index >= 0) places_.erase(places_.begin() + index);
    return;
  }
  ePlace* place = FindPlace(name);
  if (!place) {
    place = &places_.emplace_back();
    place->name = name;
  }
  // The loop does not add places, so the pointer stays good through every key except Remove, which
  // returns at once.
  while (reader.Peek(eSDLToken::BlockStart)) {
    switch (OpenNested(reader)) {
      case kLinkBone:
        place->linkBoneName = eTag(reader.GetString());
        break;
      case kHandleBone:
        place->handleBoneName = eTag(reader.GetString());
        break;
      case kGroup:
        place->group = eTag(reader.GetString());
        break;
      case kVisor:
        place->visor = eTag(reader.GetString());
        break;
      case kPose:
        place->pose = eTag(reader.GetString());
        break;
      case kTurnOff:
        while (reader.Peek(eSDLToken::BlockStart)) {
          uint32_t bit = 0;
          switch (OpenNested(reader)) {
            case kSensor:
              bit = FlagNoSensor;
              break;
            case kShadow:
              bit = FlagNoShadow;
              break;
            case kVisible:
              bit = FlagInvisible;
              break;
            case kTargetable:
              bit = FlagNotTargetable;
              break;
            default:
              ERROR_REPORT("unexpected token");
          }
          // The keys name what is turned off, so a true value sets the matching No flag: {Sensor
          // 1} sets FlagNoSensor, and {Sensor 0} in a later block of the same place gives the
          // sensor back.
          place->Set(bit, reader.GetBool());
          reader.ExpectBlockEnd();
        }
        break;
      case kEntity:
        // A place that names its entity carries it attached.
        place->entityName = reader.GetString();
        place->Set(FlagAttach, true);
        break;
      case kAttach:
        place->Set(FlagAttach, reader.GetBool());
        // The cover type is optional and is accepted as an identifier or a keyword token. Type 0
        // stands for no such type, and Link also reads 0 as a place without cover.
        if (reader.Peek(eSDLToken::Ident) || reader.Peek(eSDLToken::Keyword)) {
          place->coverType = CoverCalls().findCoverType(reader.GetIdent());
          if (place->coverType == 0) ERROR_REPORT("Invalid cover type");
        }
        break;
      case kObstacle: {
        int32_t mode = ObstacleAuto;
        switch (reader.GetKeywordId()) {
          case kAuto:
            break;
          case kDisable:
            mode = ObstacleDisable;
            break;
          case kEnable:
            mode = ObstacleEnable;
            break;
          case kExternal:
            mode = ObstacleExternal;
            break;
          default:
            ERROR_REPORT("unexpected token");
        }
        // The old mode's bits are cleared before the new ones go in. A place inherited with Enable
        // and now read with Disable ends as Disable, where a plain OR could mix the two modes.
        place->flags = (place->flags & ~ObstacleMask) | (static_cast<uint32_t>(mode) << ObstacleShift);
        break;
      }
      case kUseVision:
        place->Set(FlagUseVision, reader.GetBool());
        break;
      case kOpenForCrush:
        place->Set(FlagOpenForCrush, reader.GetBool());
        break;
      case kNoCollect:
        place->Set(FlagNoCollect, reader.GetBool());
        break;
      case kStealth:
        place->Set(FlagStealth, reader.GetBool());
        break;
      case kFlexible:
        place->Set(FlagFlexible, reader.GetBool());
        // An optional string names the handle bone the generated bone hangs from. It fills the
        // same field as HandleBone, so whichever is read last counts.
        if (reader.Peek(eSDLToken::String)) place->handleBoneName = eTag(reader.GetString());
        break;
      case kNoCollectWhenSpawn:
        // Takes no value, unlike the flags above: its presence sets the bit, and a later block
        // cannot clear it short of removing the place.
        place->Set(FlagNoCollectWhenSpawn, true);
        break;
      case kRemove: {
        // "{Remove}" written as a block: the place goes with the rest of its
        // keys.
        reader.ExpectBlockEnd();
        const int16_t index = FindPlaceIndexByTag(name);
        if (index >= 0) places_.erase(places_.begin() + index);
        (void)reader.SkipBlock(true);
        // After the erase the pointer no longer refers to this place, so the loop must not take
        // another turn.
        return;
      }
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

// Lays saved state over places already declared, so a State must come after its Place. Flags are
// only set here, not cleared. An unknown name is skipped with a warning, which lets a scene load
// after its entity's definition has lost a place.
void ePlacer::ReadState(eSDLReader& reader) {
  const std::string text = reader.GetString();
  ePlace* place = FindPlace(eTag(text));
  if (!place) {
    ERROR_WARNING_FMT(eFormat("Undeclared place \"%s\"") << text);
    (void)reader.SkipBlock(true);
    return;
  }
  while (reader.Peek(eSDLToken::BlockStart)) {
    switch (OpenNested(reader)) {
      case kBroken:
        place->Set(FlagBroken, true);
        break;
      case kUnlinked:
        place->Set(FlagUnlinked, true);
        break;
      case kDisable:
        place->Set(FlagDisabled, true);
        break;
      case kEntity: {
        // Overrides the declared entity, so PopulatePlace spawns this one. FlagAttach is left as
        // the declaration set it, unlike with the Entity key of a Place.
        eResourceName name(reader.GetString());
        name.Normalize();
        place->entityName = name.str();
        break;
      }
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void ePlacer::ReadPlaceNames(std::vector<eTag>& names, eSDLReader& reader) {
  eTags list;
  list.Load(reader, false);
  names.assign(list.begin(), list.end());
}

// --- Writing ----------------------------------------------------------------------------------

void ePlacer::Write(eSDLWriter& writer, const ePlacer& reference) const {
  // Saves only what differs from the reference, matching places by name. A place the reference
  // declares becomes a State; one it lacks was made at run time and is written as a Place, and
  // only while occupied, so an empty run-time place is not saved.
  if (places_.empty()) return;
  writer.PushKeywordList(g_placerKeywords);
  for (const ePlace& place : places_) {
    const int16_t declared = reference.FindPlaceIndexByTag(place.name);
    const bool occupied = static_cast<bool>(place.occupant);
    if (declared >= 0) {
      const ePlace& base = reference.places_[static_cast<size_t>(declared)];
      writer.OpenBlock(kState).WriteString(place.name.GetText());
      // A state with nothing to say drops out.
      writer.MarkOptional();
      // Take a place declared with "maxim". Occupied under the same name it needs neither key.
      // Empty, it gets Unlinked, or loading would spawn the gun again. Occupied under a changed
      // name, it gets Entity with the new name. With the name cleared it gets Unlinked as well,
      // because the declaration read on loading would bring "maxim" back.
      bool unlinked = !place.entityName.empty() && !occupied;
      bool entity = false;
      if (place.entityName != base.entityName) {
        if (place.entityName.empty()) {
          unlinked = true;
        } else if (occupied) {
          entity = true;
        }
      }
      if (unlinked) writer.OpenBlock(kUnlinked) << eSDLWriter::EndBlock;
      if (entity) writer.OpenBlock(kEntity).WriteString(place.entityName) << eSDLWriter::EndBlock;
      if (place.Has(FlagDisabled)) writer.OpenBlock(kDisable) << eSDLWriter::EndBlock;
      if (place.Has(FlagBroken)) writer.OpenBlock(kBroken) << eSDLWriter::EndBlock;
      writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    } else if (occupied) {
      // A place made at run time.
      writer.OpenBlock(kPlace).WriteString(place.name.GetText());
      if (place.Has(FlagAttach)) writer.OpenBlock(kAttach) << eSDLWriter::EndBlock;
      if (place.Has(FlagFlexible)) writer.OpenBlock(kFlexible) << eSDLWriter::EndBlock;
      if (place.Has(FlagNoCollectWhenSpawn)) writer.OpenBlock(kNoCollectWhenSpawn) << eSDLWriter::EndBlock;
      writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    }
  }
  writer.PopKeywordList();
}

// Puts the index together low byte first, whatever the host's byte order: 0x2C 0x01 gives 0x012C,
// which is 300, and 0xFF 0xFF gives -1. It must stay the mirror of WriteIndex.
int16_t ePlacer::ReadIndex(IO::eStream& stream) {
  uint8_t bytes[2] = {};
  stream.Read(bytes, 2);
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
}

// Going through the unsigned type keeps negative indices intact: -1 becomes 0xFFFF and is stored
// as two 0xFF bytes.
void ePlacer::WriteIndex(IO::eStream& stream, int16_t index) {
  const auto value = static_cast<uint16_t>(index);
  const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
  stream.Write(bytes, 2);
}

// --- Queries ----------------------------------------------------------------------------------

ePlacer::ePlace* ePlacer::FindPlace(const eTag& name) {
  // The first match wins. The pointer goes into the vector, so adding or erasing a place makes it
  // invalid.
  for (ePlace& place : places_) {
    if (place.name == name) return &place;
  }
  return nullptr;
}

int16_t ePlacer::FindPlaceIndexByTag(const eTag& name) const {
  for (size_t i = 0; i < places_.size(); ++i) {
    if (places_[i].name == name) return static_cast<int16_t>(i);
  }
  return kNone;
}

// Returns the first match in declaration order. With byPrefix, "gun" matches "gunner", while a
// place name shorter than the text does not match.
int16_t ePlacer::FindPlaceIndex(const eTag& name, bool onlyFree, bool byPrefix) const {
  const std::string& text = name.GetText();
  for (size_t i = 0; i < places_.size(); ++i) {
    const ePlace& place = places_[i];
    if (onlyFree && !place.IsFree()) continue;
    // An empty name asks whether there is any place at all. Standing after the free test, it gives
    // kAny only once a suitable place was met, and kNone when there are no places or, with
    // onlyFree, when all are taken. kAny does not say which place it was.
    if (name.IsEmpty()) return kAny;
    const bool matches = byPrefix ? place.name.GetText().compare(0, text.size(), text) == 0 : place.name == name;
    if (matches) return static_cast<int16_t>(i);
  }
  return kNone;
}

// Compares with the live occupant, not with the remembered occupantId, so an id read from a save
// finds nothing here until PopulatePlace has placed the entity.
int16_t ePlacer::FindPlaceIndexOf(uint16_t entityId) const {
  for (size_t i = 0; i < places_.size(); ++i) {
    const eEntity* occupant = places_[i].occupant.Get();
    if (occupant && occupant->GetId() == entityId) return static_cast<int16_t>(i);
  }
  return kNone;
}

// The common gate for indices coming from outside. The operation's name goes into the warning so
// the log shows which call passed the bad index; callers then back out without touching the
// places.
bool ePlacer::CheckPlace(int32_t index, const char* operation) const {
  if (IsValidPlace(index)) return true;
  ERROR_WARNING_FMT(eFormat("Invalid place index %1% in %2%")
                    << index << (std::string(operation) + " of " + GetDebugName(owner_)));
  return false;
}

ePlacer::ePlace* ePlacer::GetPlace(int32_t index) {
  return CheckPlace(index, "place") ? &places_[static_cast<size_t>(index)] : nullptr;
}

const ePlacer::ePlace* ePlacer::GetPlace(int32_t index) const {
  return CheckPlace(index, "place") ? &places_[static_cast<size_t>(index)] : nullptr;
}

bool ePlacer::IsDutyPlace(int32_t index) const {
  // A negative index is an ordinary "no place" answer here, so it is turned away before GetPlace
  // would log a warning.
  if (index < 0) return false;
  const ePlace* place = GetPlace(index);
  return place && (place->Has(FlagCrew) || !place->visor.IsEmpty());
}

Actor::eVisor* ePlacer::FindVisor(int32_t index) const {
  const ePlace* place = GetPlace(index);
  if (!place || place->visor.IsEmpty() || !IsActor(owner_)) return nullptr;
  return CrewCalls().findVisor(owner_, place->visor);
}

// Every place counts, not just those flagged as crew: one passenger keeps the holder from being
// abandoned. Without the Crew key the answer is false, and a crewed placer with no places at all
// is abandoned.
bool ePlacer::IsAbandoned() const {
  if (!crew_) return false;
  for (const ePlace& place : places_) {
    if (place.GetOccupant()) return false;
  }
  return true;
}

// Also takes over the link bone, which CopyFrom leaves out, so the caller must pass a bone of this
// holder's own skeleton. The place starts without occupant or reservation. Growing the vector may
// move the records, so pointers to places taken earlier must be fetched again.
int16_t ePlacer::AddPlace(const ePlace& declared) {
  ePlace& place = places_.emplace_back();
  place.name = declared.name;
  place.group = declared.group;
  place.visor = declared.visor;
  place.linkBoneName = declared.linkBoneName;
  place.handleBoneName = declared.handleBoneName;
  place.pose = declared.pose;
  place.linkBone = declared.linkBone;
  place.flags = declared.flags;
  place.coverType = declared.coverType;
  place.entityName = declared.entityName;
  return static_cast<int16_t>(places_.size() - 1);
}

// --- Placing ----------------------------------------------------------------------------------

void ePlacer::SendOccupancyChanged() {
  if (owner_) owner_->SendEvent(EventOccupancyChanged);
}

// Walks from the owner up through its parents. If a gun stands on a truck and the truck is to go
// into the gun's place, the walk meets the gun, then the truck, and refuses. The owner itself is
// the first step, so putting an entity into its own place is caught too.
bool ePlacer::WouldHoldItself(const eGameEntity* entity) const {
  for (const eGameEntity* holder = owner_; holder; holder = holder->GetLinker().GetParent()) {
    if (holder != entity) continue;
    ERROR_WARNING_FMT(eFormat("Link of %1% to %2% would make a cycle") << GetDebugName(entity) << GetDebugName(owner_));
    return true;
  }
  return false;
}

// The regular way in: it applies the rules that Link leaves out (a locked crew, FlagNoCollect) and
// tells the owner that the occupancy changed. Code calling Link directly has to see to both
// itself.
bool ePlacer::TakePlace(eGameEntity* entity, int32_t index) {
  ePlace* place = GetPlace(index);
  if (!entity || !place) return false;
  if (crew_ && IsCrewLocked()) return false;
  if (place->Has(FlagNoCollect)) {
    // The reservation is dropped with the refusal; otherwise the place would stay reserved for
    // someone who cannot enter it.
    place->reservation = nullptr;
    return false;
  }
  if (!Link(entity, index)) return false;
  SendOccupancyChanged();
  return true;
}

// Records the occupant, links it to the bone or hides it inside the holder, then applies the
// place's flags, cover and pose, and sends the event last, when all of that is in force. Release
// undoes most of these steps, so a new effect added here needs its counterpart there.
bool ePlacer::Link(eGameEntity* entity, int32_t index) {
  if (!CheckPlace(index, "Link") || !entity || !owner_) return false;
  const size_t at = static_cast<size_t>(index);
  if (eEntity* occupant = places_[at].occupant.Get()) {
    ERROR_WARNING_FMT(eFormat("Linking %1% failed: place \"%2%\" (%3%) already used by %4%")
                      << GetDebugName(entity) << places_[at].name.GetText() << GetDebugName(owner_)
                      << GetDebugName(occupant));
    return false;
  }
  // An entity put into its own place, or into a place of one of its
  // passengers, would make a cycle the linker refuses; the place must not
  // keep it as its occupant either (shutting the holder down would walk the
  // cycle for ever).
  if (WouldHoldItself(entity)) return false;
  const bool actor = IsActor(entity);
  // Holds place indices, not entities; Release removes the index again.
  if (IsHumanActor(entity)) workers_.push_back(static_cast<int16_t>(index));
  {
    ePlace& place = places_[at];
    place.occupant.Set(entity);
    place.occupantId = entity->GetId();
    place.reservation = nullptr;
    // The visor counts only actors sitting in an actor's place. Release tests the same conditions
    // before it takes the count back; if the two differed, the visor's number would drift.
    if (actor && IsActor(owner_) && !place.visor.IsEmpty()) {
      if (Actor::eVisor* visor = CrewCalls().findVisor(owner_, place.visor)) {
        if (place.Has(FlagUseVision)) CrewCalls().setVisorVision(visor, entity);
        CrewCalls().addVisorOccupants(visor, 1);
      }
    }
  }
  // Linking sends events whose handlers may look at the places: the record
  // is taken again afterwards.
  eBone* bone = places_[at].linkBone;
  // A copy, so the steps after linking follow the flags the place had at this point, even if an
  // event handler changes them.
  const uint32_t flags = places_[at].flags;
  // With a bone the occupant is seen at its seat, so a hidden one is brought out first. Without a
  // bone it is hidden and linked to the holder's skeleton itself, as in a cargo hold.
  if (bone) {
    if (entity->HasState(eEntity::StateHidden)) {
      entity->SetState(eEntity::StateHidden, false);
      entity->UpdateState();
    }
    if (flags & FlagFlexible) {
      // The generated bone goes where the entity stands, so it stays there.
      Mat34 at = entity->GetWorldMatrix();
      at.R1 = Vec3(-at.R1.x, -at.R1.y, -at.R1.z);
      (void)bone->SetWorldMatrix(at);
    }
    eLinkRequest request;
    request.entity = entity;
    request.parentBone = bone;
    request.kind = (flags & FlagAttach) ? eLinker::LinkPlace : eLinker::LinkCarried;
    eLinker::Link(request);
  } else {
    if (!entity->HasState(eEntity::StateHidden)) {
      entity->SetState(eEntity::StateHidden, true);
      entity->UpdateState();
    }
    eLinkRequest request;
    request.entity = entity;
    request.parentBone = &owner_->GetOrCreateSkeleton();
    request.kind = eLinker::LinkInside;
    request.noFollow = true;
    eLinker::Link(request);
  }
  if (flags & FlagOpenForCrush) entity->SetFlag(eGameEntity::FlagOpenForCrush, true);
  if ((flags & FlagInvisible) && entity->HasState(eEntity::StateShown)) {
    entity->SetState(eEntity::StateShown, false);
    entity->Reactivate();
  }
  if ((flags & FlagNotTargetable) && actor) CrewCalls().setTargetable(entity, false);
  if ((flags & FlagNoSensor) && actor) CrewCalls().setSensorMode(entity, 1);
  if (flags & FlagNoShadow) SetShadowsVisible(*entity, false);
  const ePlace& place = places_[at];
  if (place.coverType != 0 && bone && actor) {
    CoverCalls().takeCover(entity, bone->GetWorldMatrix(), place.coverType);
    const int32_t mountBit = CrewCalls().getMountBit(owner_, place.name);
    // -1 means no weapon mount lists the place. Otherwise the mount's bit is remembered in
    // FlagMountBit and then cleared while the occupant is in cover. If it was 1, Release sets it
    // again; if it was 0, the flag stays clear and Release leaves the mount alone.
    if (mountBit >= 0) {
      places_[at].Set(FlagMountBit, mountBit != 0);
      CrewCalls().setMountBit(owner_, place.name, false);
    }
  }
  if (!places_[at].pose.IsEmpty()) {
    const bool running = SceneCalls().getState() == kPlacerSceneRunning;
    entity->GetAnimationSystem().Animate(places_[at].pose, running ? Bone::ANM_START : kPoseOutsidePlay, 1.0f, 0);
  }
  if (actor) entity->SendEvent((flags & FlagAttach) ? EventAttached : EventPlaced);
  return true;
}

// Takes back the effects of Link but neither unlinks the entity nor unhides it; FreePlace does
// that. On an empty place it still clears the reservation and the remembered id. The occupant is
// held by a plain pointer, so callers that go on using it keep a reference of their own.
void ePlacer::Release(int32_t index) {
  if (!CheckPlace(index, "Release")) return;
  const size_t at = static_cast<size_t>(index);
  workers_.erase(std::remove(workers_.begin(), workers_.end(), static_cast<int16_t>(index)), workers_.end());
  eGameEntity* occupant = places_[at].GetOccupant();
  const uint32_t flags = places_[at].flags;
  // Only an actor occupant counted in the visor when it was placed.
  if (IsActor(owner_) && IsActor(occupant) && !places_[at].visor.IsEmpty()) {
    if (Actor::eVisor* visor = CrewCalls().findVisor(owner_, places_[at].visor)) {
      CrewCalls().addVisorOccupants(visor, -1);
      if (flags & FlagUseVision) CrewCalls().setVisorVision(visor, nullptr);
    }
  }
  if (occupant) {
    occupant->SetFlag(eGameEntity::FlagOpenForCrush, false);
    // A hidden occupant rode inside, so it is moved to the holder's position and will appear there
    // rather than where it boarded.
    if (occupant->HasState(eEntity::StateHidden) && owner_) {
      occupant->WorldMatrix().T = owner_->GetPosition();
      occupant->OnTransformChanged(eEntity::ChangedPosition, 0);
    }
    if (flags & FlagInvisible) {
      occupant->SetState(eEntity::StateShown, true);
      occupant->Reactivate();
    }
    if (flags & FlagNoShadow) SetShadowsVisible(*occupant, true);
    if (IsActor(occupant)) {
      if (flags & FlagNotTargetable) CrewCalls().setTargetable(occupant, true);
      if (flags & FlagNoSensor) CrewCalls().setSensorMode(occupant, 0);
      // The holder is told only about an occupant that was not attached and whose actor flags lack
      // kHasSide.
      if (!(flags & FlagAttach) && !(ActorCalls().getActorFlags(occupant) & Entity::eActorCalls::kHasSide) && owner_) {
        owner_->SendEvent(EventOccupantLeft);
      }
      occupant->SendEvent((flags & FlagAttach) ? EventDetached : EventReleased);
    }
    // Cleared after the events, so their handlers still find the occupant in its place.
    places_[at].occupant.Set(nullptr);
    if (places_[at].coverType != 0 && IsActor(occupant)) CoverCalls().clearCover(occupant);
  }
  if ((places_[at].flags & FlagMountBit) && owner_) {
    CrewCalls().setMountBit(owner_, places_[at].name, true);
    places_[at].Set(FlagMountBit, false);
  }
  places_[at].reservation = nullptr;
  places_[at].occupantId = 0xFFFF;
}

eGameEntity* ePlacer::FreePlace(int32_t index) {
  if (!CheckPlace(index, "FreePlace")) return nullptr;
  // Keeps the occupant alive through the events and the unlinking below. The returned pointer
  // carries no reference of its own.
  tRef<eGameEntity> occupant(places_[static_cast<size_t>(index)].GetOccupant());
  if (!occupant) return nullptr;
  // Must come before the hidden state is cleared: Release uses that state to see that the occupant
  // rode inside and has to be moved to the holder.
  Release(index);
  if (occupant->HasState(eEntity::StateHidden)) {
    occupant->SetState(eEntity::StateHidden, false);
    occupant->UpdateState();
  }
  occupant->GetLinker().Unlink();
  SendOccupancyChanged();
  return occupant.Get();
}

void ePlacer::FreePlaceOf(eGameEntity* occupant) {
  if (!occupant) return;
  for (size_t i = 0; i < places_.size(); ++i) {
    if (places_[i].occupant.Get() == occupant) {
      (void)FreePlace(static_cast<int32_t>(i));
      return;
    }
  }
}

// Both places are emptied before either is filled, because Link refuses an occupied place. If only
// the first has an occupant, it simply moves to the second. No occupancy event is sent, and true
// means that the indices were valid, not that both links were made.
bool ePlacer::SwapOccupants(int32_t first, int32_t second) {
  if (!CheckPlace(first, "SwapOccupants") || !CheckPlace(second, "SwapOccupants")) return false;
  tRef<eGameEntity> a(places_[static_cast<size_t>(first)].GetOccupant());
  tRef<eGameEntity> b(places_[static_cast<size_t>(second)].GetOccupant());
  if (a) Release(first);
  if (b) Release(second);
  if (a) (void)Link(a.Get(), second);
  if (b) (void)Link(b.Get(), first);
  return true;
}

// Takes the occupant out of the world, where FreePlace would set it down beside the holder's other
// entities. The local reference keeps it usable until Release has finished with it.
void ePlacer::RemoveOccupant(int32_t index) {
  if (!CheckPlace(index, "RemoveOccupant")) return;
  tRef<eGameEntity> occupant(places_[static_cast<size_t>(index)].GetOccupant());
  if (!occupant) return;
  occupant->Remove(0);
  Release(index);
  SendOccupancyChanged();
}

// Shutting an occupant down can run code that changes the places, so the size is tested again
// before each later access to the record.
void ePlacer::ShutdownOccupants() {
  for (size_t i = 0; i < places_.size(); ++i) {
    if (tRef<eGameEntity> occupant{places_[i].GetOccupant()}) {
      occupant->Shutdown();
      // The shut-down occupant hears nothing more from its place, but the
      // counts it added are taken back.
      if (i < places_.size() && IsActor(owner_) && IsActor(occupant.Get()) && !places_[i].visor.IsEmpty()) {
        if (Actor::eVisor* visor = CrewCalls().findVisor(owner_, places_[i].visor)) {
          CrewCalls().addVisorOccupants(visor, -1);
          if (places_[i].Has(FlagUseVision)) CrewCalls().setVisorVision(visor, nullptr);
        }
      }
      // Emptied before Release, which then finds no occupant: it sends no events and does not
      // lower the visor's count a second time, but still clears the worker entry, mount bit,
      // reservation and id.
      if (i < places_.size()) places_[i].occupant.Set(nullptr);
    }
    if (i < places_.size()) Release(static_cast<int32_t>(i));
  }
}

// --- Spawning and skeleton ------------------------------------------------------------------------

void ePlacer::ResolveBones() {
  // Starts each place from null, so no bone of an earlier skeleton is kept. A broken place is not
  // looked up by its bone name, and without a skeleton every place ends up unbound.
  eSkeleton* skeleton = owner_ ? owner_->GetSkeleton() : nullptr;
  for (ePlace& place : places_) {
    place.linkBone = nullptr;
    if (!skeleton) continue;
    if (!place.linkBoneName.IsEmpty() && !place.Has(FlagBroken))
      place.linkBone = skeleton->FindBone(place.linkBoneName);
    if (!place.Has(FlagFlexible) || place.linkBone) continue;
    // A flexible place without a bone gets one of its own: "cargo" looks for
    // "_placer_flexible_cargo" and makes it only if it is missing, so running this again on the
    // same skeleton reuses the bone.
    const eTag name("_placer_flexible_" + place.name.GetText());
    place.linkBone = skeleton->FindBone(name);
    if (place.linkBone) continue;
    tRef<eBone> made(new eBone(), kAdoptRef);
    made->SetTag(name);
    eBone* handle = place.handleBoneName.IsEmpty() ? nullptr : skeleton->FindBone(place.handleBoneName);
    // The local reference ends with this turn of the loop and linkBone is a plain pointer, so from
    // here on the bone lives through the tree it is attached to.
    made->AttachTo(handle ? handle : skeleton);
    place.linkBone = made.Get();
  }
}

// Relies on ResolveBones having just run: a bone name with no bone then means the skeleton lost
// it. Places that name no bone are passed over, and a flexible place has its generated bone and so
// survives. Breaking lasts, since ResolveBones no longer looks up the bone name of a broken place.
bool ePlacer::BreakUnboundPlaces() {
  bool changed = false;
  for (size_t i = 0; i < places_.size(); ++i) {
    ePlace& place = places_[i];
    if (place.linkBoneName.IsEmpty() || place.Has(FlagBroken) || place.linkBone) continue;
    place.Set(FlagBroken, true);
    place.reservation = nullptr;
    if (place.occupant) (void)FreePlace(static_cast<int32_t>(i));
    changed = true;
  }
  return changed;
}

// For a changed skeleton: occupants whose seat has vanished are set free. Refresh resolves the
// bones too, but breaks nothing and fills the places instead.
void ePlacer::Rebind() {
  ResolveBones();
  if (BreakUnboundPlaces()) SendOccupancyChanged();
}

Actor::eVisor* ePlacer::PopulatePlace(int32_t index) {
  if (!CheckPlace(index, "PopulatePlace") || !owner_) return nullptr;
  const size_t at = static_cast<size_t>(index);
  // An id that still finds its entity in the scene, as after loading, goes before spawning by
  // name; 0xFFFF means none is remembered.
  eEntity* found = places_[at].occupantId == 0xFFFF ? nullptr : SceneCalls().findEntity(places_[at].occupantId);
  tRef<eGameEntity> entity;
  if (found && (found->GetKind() & eEntity::KindGameEntity))
    entity = tRef<eGameEntity>(static_cast<eGameEntity*>(found));
  if (entity && WouldHoldItself(entity.Get())) {
    // A file that names the holder (or one that carries it) as the place's
    // occupant: spawning it from here would spawn the holder again.
    places_[at].occupantId = 0xFFFF;
    return FindVisor(index);
  }
  if (!entity) {
    // Unlinked marks a place whose declared entity is not to be spawned. The visor is returned on
    // these early ways out as well, but its populated count stays as it is.
    if (places_[at].entityName.empty() || places_[at].Has(FlagUnlinked)) return FindVisor(index);
    tRef<eEntity> spawned =
        eSpawn().SetName(places_[at].entityName).SetSource(owner_, true).SetLayer(owner_->GetLayer()).SpawnGameEntity();
    if (!spawned) {
      // Loading goes on without the occupant; saving keeps the place empty.
      ERROR_WARNING_FMT(eFormat("Cannot link not game_entity object %1% in %2%")
                        << places_[at].entityName << GetDebugName(owner_));
      places_[at].Set(FlagUnlinked, true);
      return FindVisor(index);
    }
    entity = tRef<eGameEntity>(static_cast<eGameEntity*>(spawned.Get()));
  }
  // A holder refreshed again keeps the occupant it has.
  if (places_[at].occupant.Get() == entity.Get()) return FindVisor(index);
  places_[at].occupantId = entity->GetId();
  entity->Spawn();
  // With NoCollectWhenSpawn the entity is spawned but left outside the place. Its id was recorded
  // above, so a later call can find it in the scene instead of spawning another.
  if (!places_[at].Has(FlagNoCollectWhenSpawn)) (void)TakePlace(entity.Get(), index);
  Actor::eVisor* visor = FindVisor(index);
  if (visor) CrewCalls().addVisorPopulated(visor);
  return visor;
}

void ePlacer::Refresh() {
  // The bones come first because Link goes by linkBone: with it still null, an occupant meant for
  // a seat would be hidden inside the holder.
  ResolveBones();
  for (size_t i = 0; i < places_.size(); ++i) (void)PopulatePlace(static_cast<int32_t>(i));
}

// Concerns attached occupants only. Disable and Enable are plain orders, and External leaves the
// obstacles as they are. In the remaining, automatic mode they are enabled only if at least one
// obstacle zone of the occupant has another obstacle under it; an occupant without such zones has
// them disabled.
void ePlacer::ApplyObstacleMode(ePlace& place) {
  eGameEntity* occupant = place.GetOccupant();
  if (!place.Has(FlagAttach) || !occupant) return;
  switch (place.GetObstacleMode()) {
    case ObstacleDisable:
      occupant->EnableObstacles(false);
      break;
    case ObstacleEnable:
      occupant->EnableObstacles(true);
      break;
    case ObstacleExternal:
      break;
    default: {
      occupant->UpdateZones();
      bool over = false;
      for (const eGameEntityZone* zone : occupant->GetZones()) {
        // A zone of another kind, or one that is in no world, has nothing to ask pathfinding
        // about.
        if (zone->GetKind() != eGameEntityZone::KindObstacle || !zone->GetWorld()) continue;
        if (PathfindingCalls().hasObstacleUnder(*zone->GetWorld(), zone->GetObstacleId())) {
          over = true;
          break;
        }
      }
      occupant->EnableObstacles(over);
      break;
    }
  }
}

void ePlacer::ApplyObstacleModes() {
  for (ePlace& place : places_) ApplyObstacleMode(place);
}

void ePlacer::ApplyObstacleModeOf(eGameEntity* entity) {
  if (!entity) return;
  // An entity linked by someone else than this placer has no place here.
  const int16_t index = FindPlaceIndexOf(entity->GetId());
  if (IsValidPlace(index)) ApplyObstacleMode(places_[static_cast<size_t>(index)]);
}

// The fallback of the scene's link service. It tries just the first free place: if TakePlace
// refuses that one, the search ends and the entity stays where it is.
void LinkIntoFreePlace(eGameEntity* entity, eGameEntity* holder) {
  if (!entity || !holder) return;
  ePlacer& placer = holder->GetPlacer();
  for (size_t i = 0; i < placer.Size(); ++i) {
    if (placer.GetPlaces()[i].IsFree()) {
      (void)placer.TakePlace(entity, static_cast<int32_t>(i));
      return;
    }
  }
}

}  // namespace Entity

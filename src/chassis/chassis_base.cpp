/*
 * Holds the common part of a chassis: its description, its commands and its drive state, with
 * plain or failing answers for what a concrete kind has to supply. A description is read block by
 * block, copied into a chassis for an owner by Instantiate, and then activated. Manual commands
 * turn into crew requests at the owner's placer, and changed state bits go to the owner as events.
 * The owner may be null in much of the code, so methods test it before they use it. Collision
 * tracks are registered under the owner, with a flag that remembers whether one is in.
 */
#include "chassis/chassis_base.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "actor/actor.h"
#include "bone/skeleton.h"
#include "chassis/chassis_base_scratch.h"
#include "chassis/track_marks.h"
#include "core/checksum.h"
#include "core/error.h"
#include "core/format.h"
#include "core/quant_control.h"
#include "entity/entity.h"
#include "entity/entity_names.h"
#include "entity/services.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "io/stream.h"
#include "pather/collision_tracks.h"
#include "pather/cost_integration.h"
#include "pather/path_buffer.h"
#include "pather/pather.h"
#include "pather/straight_path.h"
#include "pather/unit.h"
#include "scene/camera/clip_regions.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"

namespace {

constexpr const char* kSource = "eChassis";
// Below this a length or a speed counts as none.
constexpr float kLeast = 0.00001f;

// ReadItem switches on these ids and Write opens its blocks with them, so a new keyword needs an
// id, an entry in the list below and a case in ReadItem.
enum eChassisKeyword : int32_t {
  kTrack = 167,
  kTrackSize = 168,
  kMovementMode = 169,
  kMovementModeLimit = 170,
  kMovementSpeed = 171,
  kBroken = 172,
  kSwitch = 173,
  kDisableForward = 174,
  kDisableBackward = 175,
  kIgnorePatherBounds = 176,
  kDriver = 177,
};

eSDLKeyword* g_chassisKeywords = nullptr;
const eSDLKeyword g_chassisTrack(g_chassisKeywords, "track", kTrack);
const eSDLKeyword g_chassisTrackSize(g_chassisKeywords, "track_size", kTrackSize);
const eSDLKeyword g_chassisMode(g_chassisKeywords, "MovementMode", kMovementMode);
const eSDLKeyword g_chassisLimit(g_chassisKeywords, "MovementModeLimit", kMovementModeLimit);
const eSDLKeyword g_chassisSpeed(g_chassisKeywords, "MovementSpeed", kMovementSpeed);
const eSDLKeyword g_chassisBroken(g_chassisKeywords, "Broken", kBroken);
const eSDLKeyword g_chassisSwitch(g_chassisKeywords, "Switch", kSwitch);
const eSDLKeyword g_chassisNoForward(g_chassisKeywords, "DisableForward", kDisableForward);
const eSDLKeyword g_chassisNoBackward(g_chassisKeywords, "DisableBackward", kDisableBackward);
const eSDLKeyword g_chassisIgnoreBounds(g_chassisKeywords, "IgnorePatherBounds", kIgnorePatherBounds);
const eSDLKeyword g_chassisDriver(g_chassisKeywords, "Driver", kDriver);

enum eSwitchKeyword : int32_t { kTerrain = 75, kExitFromWater = 76 };

eSDLKeyword* g_switchKeywords = nullptr;
const eSDLKeyword g_switchTerrain(g_switchKeywords, "Terrain", kTerrain);
const eSDLKeyword g_switchExit(g_switchKeywords, "ExitFromWater", kExitFromWater);

// Indexed by the mode value itself, so the order must follow the movement modes: 0 gives "slow"
// and 7 gives "spot", while -1 or 8 falls outside and is named "none".
const char* const kModeNames[] = {"slow", "normal", "fast", "walk", "bow", "assault", "sneak", "spot"};
const char* const kTypeNames[] = {"normal", "crawl", "squat", "swim"};

// The attribute holds only while Error::Report does not return; the switches below rely on that
// when they meet a token they cannot handle.
[[noreturn]] void UnexpectedToken(int line) { Error::Report(kSource, line, "unexpected token"); }

// A saved mode or limit is outside input: a value no mode names keeps the
// default, with a warning.
bool IsModeValue(int32_t value) { return value >= Actor::MovementUnset && value <= Actor::MovementSpot; }

// Names the owner, or for a chassis without one (a description's) its
// kind; the warning adds the file and line being read.
void WarnInvalidMode(int32_t value, const eActor* owner, const eTag& kind) {
  const std::string where = owner ? Entity::GetDebugName(owner) : "chassis \"" + kind.GetText() + "\"";
  Error::WarningFmt(kSource, __LINE__, eFormat("Chassis: invalid movement mode %1% in %2%") << value << where);
}

template <class T>
void FoldField(eChecksum& checksum, const T& value) {
  // Adds the raw bytes of the value, so a type with padding would bring undefined bytes into the
  // sum, and 0.0f and -0.0f count as different.
  checksum.Add(&value, sizeof(value));
}

}  // namespace

namespace Actor {

const char* GetMovementModeName(int32_t mode) {
  return mode >= 0 && mode < static_cast<int32_t>(std::size(kModeNames)) ? kModeNames[mode] : "none";
}

const char* GetMovementTypeName(int32_t type) {
  return type >= 0 && type < static_cast<int32_t>(std::size(kTypeNames)) ? kTypeNames[type] : "none";
}

// --- Switch condition ------------------------------------------------------------------------

void eChassis::eSwitchCondition::Read(eSDLReader& reader) {
  // Reads any number of Terrain and ExitFromWater blocks until no block start follows. The
  // condition is added to and not cleared first, so a second read extends the terrain list.
  reader.PushKeywordList(g_switchKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kTerrain:
        if (reader.Peek(eSDLToken::Ident)) {
          // The only word allowed before the names is "not", and it inverts the whole list rather
          // than one name.
          if (reader.GetIdent(true) != "not") UnexpectedToken(__LINE__);
          negate = 1;
        }
        while (reader.Peek(eSDLToken::String)) {
          std::string name = reader.GetString();
          // Names are lowered before they become tags, so the case used in the description does
          // not matter. The unsigned char parameter keeps tolower defined for characters with
          // negative values.
          std::transform(name.begin(), name.end(), name.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
          const eTag tag(name);
          // A name for which the lookup gives 0 is left out without a message.
          if (Scene::GetTerrainPPId(tag) != 0) terrains.push_back(tag);
        }
        break;
      case kExitFromWater:
        exitFromWater = 1;
        break;
      default:
        UnexpectedToken(__LINE__);
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

// Leaving water and standing on terrain are separate questions: with exit set, the terrain list is
// ignored. Otherwise a list holding one terrain matches on that terrain, and with "not" everywhere
// else. An empty list matches nowhere, or everywhere with "not".
bool eChassis::eSwitchCondition::Test(const Vec3& point, bool exit) const {
  if (exit) return exitFromWater != 0;
  Scene::eTerrainKind kind;
  Scene::GetTerrainPPAt(kind, point);
  const eTag name = Scene::GetTerrainPPName(kind);
  const bool found = std::find(terrains.begin(), terrains.end(), name) != terrains.end();
  return negate ? !found : found;
}

// --- Life ------------------------------------------------------------------------------------

eChassis::eChassis() { driver_.places.push_back(Entity::ePlacer::DriverName()); }

eChassis::~eChassis() = default;

eChassis& eChassis::SharedEmpty() {
  // Held for the program's life: its creator's reference is never given
  // back, so no handle that lets it go can delete it.
  static eChassis* const shared = new eChassis();
  // Every caller gets the same object, so a change made through the reference is seen by all of
  // them.
  return *shared;
}

// The dynamic types already found to be chassis kinds. The actors ask for
// their chassis through a resource handle several times a unit and quant
// (the owner-moved entry at every move among them), and a dynamic_cast
// walks the kinds' class levels comparing type names on the way; a type
// seen once is answered by comparing its type_info's address. A type the
// table has no room for (or a second type_info of the same class from
// another module) still takes the dynamic_cast, with the same answer.
namespace {

constexpr int kKnownChassisTypes = 32;
// Slots fill from the front and are never cleared, so the first null ends the used part. Relaxed
// order is enough because only the address is published, and the type_info it points to lives as
// long as its module.
std::atomic<const std::type_info*> g_knownChassisTypes[kKnownChassisTypes];

bool IsKnownChassisType(const std::type_info* type) {
  for (const std::atomic<const std::type_info*>& slot : g_knownChassisTypes) {
    const std::type_info* known = slot.load(std::memory_order_relaxed);
    if (known == type) return true;
    if (!known) return false;
  }
  return false;
}

// Claims the first empty slot. When another thread took it first, the failed exchange loads that
// slot's type into known, so a type just stored by someone else ends the search instead of being
// entered twice. With a full table nothing is stored.
void RememberChassisType(const std::type_info* type) {
  for (std::atomic<const std::type_info*>& slot : g_knownChassisTypes) {
    const std::type_info* known = nullptr;
    if (slot.compare_exchange_strong(known, type, std::memory_order_relaxed) || known == type) return;
  }
}

}  // namespace

// The null test must come first, since typeid on a dereferenced null pointer throws. Only
// successful casts are remembered, so the static_cast is reached just for types proven to be
// chassis; other resources take the dynamic_cast each time and give null.
eChassis* eChassis::From(eResource* resource) {
  if (!resource) return nullptr;
  const std::type_info* type = &typeid(*resource);
  if (IsKnownChassisType(type)) return static_cast<eChassis*>(resource);
  eChassis* chassis = dynamic_cast<eChassis*>(resource);
  if (chassis) RememberChassisType(type);
  return chassis;
}

const eChassis* eChassis::From(const eResource* resource) { return From(const_cast<eResource*>(resource)); }

bool eChassis::WantsCopy(uint32_t) const { return true; }

tRef<eChassis> eChassis::CreateNew() const { return tRef<eChassis>(new eChassis(), kAdoptRef); }

// Copies the description only; CopyParams carries the running state. A source that is no chassis,
// or this object itself, gets no further than the resource part.
eResource* eChassis::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  const eChassis* other = From(&source);
  if (!other || other == this) return this;
  heading_ = other->heading_;
  kind_ = other->kind_;
  if (other->tracks_) {
    // Tracks are copied into an object of this chassis' own, so the two never share one. A source
    // without tracks removes those held here.
    GetOrCreateTracks().CopyFrom(*other->tracks_);
  } else {
    tracks_.reset();
  }
  switch_ = other->switch_;
  // Takes the description bits from the source and keeps the other bits as they are here. With a
  // mask of 0x0C, own flags 0x05 and source flags 0x0A, the result is 0x01 | 0x08 = 0x09.
  flags_ = static_cast<uint16_t>((flags_ & ~DescriptionFlags) | (other->flags_ & DescriptionFlags));
  driver_ = other->driver_;
  return this;
}

tRef<eChassis> eChassis::Instantiate(eActor* owner) const {
  tRef<eChassis> copy = CreateNew();
  copy->CopyFrom(*this, eResource::CopyFlag);
  // The owner is set before Activate, so activation can already reach the actor.
  copy->SetOwner(owner);
  copy->Activate();
  return copy;
}

// Hands the running state of one chassis to another: commands, speeds, modes, state bits and
// heading. Flags, tracks, switch condition and driver places stay as they are, and driveState_ is
// assigned directly, so movePath_ is neither copied nor reset.
void eChassis::CopyParams(const eChassis& other) {
  commands_ = other.commands_;
  velocity_ = other.velocity_;
  movementType_ = other.movementType_;
  requestedType_ = other.requestedType_;
  movementSpeed_ = other.movementSpeed_;
  speedFactor_ = other.speedFactor_;
  movementMode_ = other.movementMode_;
  modeLimit_ = other.modeLimit_;
  effectiveMode_ = other.effectiveMode_;
  reportedState_ = other.reportedState_;
  currentState_ = other.currentState_;
  heading_ = other.heading_;
  driveState_ = other.driveState_;
}

eTracks& eChassis::GetOrCreateTracks() {
  if (!tracks_) tracks_ = std::make_unique<eTracks>();
  return *tracks_;
}

// --- Reading and writing ---------------------------------------------------------------------

void eChassis::Read(int32_t phase, eSDLReader& reader) {
  // Only the block phase is handled here; other phases go straight to the resource.
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_chassisKeywords);
  // The keyword is looked up with the chassis list on top. When it is not one of these, the list
  // has to come off before the resource reads the same block with its own keywords.
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  const int32_t keyword = reader.GetKeywordId();
  reader.PopKeywordList();
  ReadItem(keyword, reader);
}

void eChassis::ReadItem(int32_t keyword, eSDLReader& reader) {
  switch (keyword) {
    case kTrack:
      GetOrCreateTracks().AddTrack(reader);
      break;
    case kTrackSize:
      // A size has nothing to apply to until a track has been read, so a track_size block that
      // comes before the first track is skipped whole.
      if (tracks_) {
        tracks_->SetSize(reader);
      } else {
        reader.SkipBlock(true);
      }
      break;
    case kMovementMode: {
      const int32_t mode = reader.GetInt();
      if (IsModeValue(mode)) {
        movementMode_ = mode;
      } else {
        WarnInvalidMode(mode, owner_, kind_);
      }
      break;
    }
    case kMovementModeLimit: {
      const int32_t limit = reader.GetInt();
      if (IsModeValue(limit)) {
        modeLimit_ = limit;
      } else {
        WarnInvalidMode(limit, owner_, kind_);
      }
      break;
    }
    case kMovementSpeed:
      movementSpeed_ = reader.GetFloat();
      break;
    case kBroken:
      SetFlag(FlagBroken, true);
      break;
    case kSwitch:
      // Created at the first Switch block; later blocks add to the same condition.
      if (!switch_) switch_ = tRef<eSwitchCondition>(new eSwitchCondition(), kAdoptRef);
      switch_->Read(reader);
      break;
    case kDisableForward:
      SetFlag(FlagDisableForward, true);
      break;
    case kDisableBackward:
      SetFlag(FlagDisableBackward, true);
      break;
    case kIgnorePatherBounds:
      SetFlag(FlagIgnorePatherBounds, true);
      break;
    case kDriver:
      Entity::ePlacer::ReadPlaceNames(driver_.places, reader);
      break;
    default:
      UnexpectedToken(__LINE__);
  }
}

void eChassis::Write(eSDLWriter& writer, uint32_t context) {
  eResource::Write(writer, context);
  // A new chassis with default values serves as the reference, so the disable flags are written
  // only where they differ from what a reader starts with.
  const tRef<eChassis> reference = CreateNew();
  Write(writer, *reference);
}

void eChassis::Write(eSDLWriter& writer, const eChassis& reference) const {
  writer.PushKeywordList(g_chassisKeywords);
  // Written whenever it is set, without asking the reference.
  if (IsBroken()) writer.OpenBlock(kBroken) << eSDLWriter::EndBlock;
  if (HasFlag(FlagDisableForward) && !reference.HasFlag(FlagDisableForward)) {
    writer.OpenBlock(kDisableForward) << eSDLWriter::EndBlock;
  }
  if (HasFlag(FlagDisableBackward) && !reference.HasFlag(FlagDisableBackward)) {
    writer.OpenBlock(kDisableBackward) << eSDLWriter::EndBlock;
  }
  // Mode, limit and speed are instance state, so they go out only when the save options ask for
  // it, and then only when they differ from normal, fast and zero. A speed closer to zero than
  // kLeast, in either direction, counts as zero.
  if (Entity::SceneCalls().getSaveOptions() & Entity::eSceneCalls::kSaveInstanceState) {
    if (movementMode_ != MovementNormal) {
      writer.OpenBlock(kMovementMode);
      writer.Stream().WriteInt(movementMode_);
      writer << eSDLWriter::EndBlock;
    }
    if (modeLimit_ != MovementFast) {
      writer.OpenBlock(kMovementModeLimit);
      writer.Stream().WriteInt(modeLimit_);
      writer << eSDLWriter::EndBlock;
    }
    if (std::fabs(movementSpeed_) >= kLeast) {
      writer.OpenBlock(kMovementSpeed);
      writer.Stream().WriteFloat(movementSpeed_);
      writer << eSDLWriter::EndBlock;
    }
  }
  writer.PopKeywordList();
}

void eChassis::SaveState(IO::eStream& stream) const { stream.WriteInt(4, static_cast<uint32_t>(driveState_)); }

void eChassis::AddToChecksum(eChecksum& checksum) const {
  // The velocity and the reported and current state bits are not folded in, so a difference there
  // does not show in the sum.
  FoldField(checksum, driveState_);
  FoldField(checksum, commands_);
  FoldField(checksum, movementMode_);
  FoldField(checksum, movementType_);
  FoldField(checksum, movementSpeed_);
  FoldField(checksum, heading_.x);
  FoldField(checksum, heading_.y);
}

// --- Owner and events ------------------------------------------------------------------------

void eChassis::NotifyOwner() {
  if (!owner_) return;
  eEntityEvent event{EventChanged, 0, 0};
  owner_->HandleEvent(event);
}

// A true result implies an owner, which CanMove and CanDrive rely on when they use owner_ without
// a test of their own.
bool eChassis::IsWorking() const {
  return owner_ && !IsBroken() && !owner_->HasState(eEntity::StateHidden | eEntity::StateShutDown);
}

void eChassis::OnEvent(int32_t, intptr_t, intptr_t) {}

void eChassis::OnCollide(int32_t, eGameEntity*) {}

bool eChassis::IsPlaceAllowed(const Vec3&) const { return true; }

void eChassis::PlaceOnGround(Mat34&, const Vec3*, const Vec3*) {}

void eChassis::GetManualCommands(uint8_t&) const {}

float eChassis::GetModeSpeed(int32_t, int32_t) const { return 0.0f; }

// With an equal cost for every path, ChooseCandidatePath keeps the candidates in the order it was
// given them.
float eChassis::PathCost(const Locomotion::ePathMetrics&) const { return 0.0f; }

void eChassis::ReportStateChanges() {
  // With nobody to tell, the changes are taken as reported, so they are not sent later when an
  // owner appears.
  if (!owner_) {
    reportedState_ = currentState_;
    return;
  }
  auto report = [this](int32_t bit) {
    const uint32_t mask = 1u << bit;
    const intptr_t value = (currentState_ & mask) ? 1 : 0;
    // Marked as reported before the event goes out, so a handler that calls back into this method
    // does not get the same change again.
    reportedState_ = (reportedState_ & ~mask) | (currentState_ & mask);
    eEntityEvent event;
    event.kind = EventStateBit;
    // The bit and its value are written with one store: a handler that
    // reads both at once (a copy of the event does) gets them straight from
    // that store, where two stores would make it wait until both reach the
    // cache (about a fifth of a chassis' per-quant calls in the chassis
    // benchmark).
    using tValues = intptr_t __attribute__((vector_size(2 * sizeof(intptr_t))));
    const tValues values = {bit, value};
    static_assert(offsetof(eEntityEvent, second) == offsetof(eEntityEvent, first) + sizeof(intptr_t));
    std::memcpy(&event.first, &values, sizeof values);
    owner_->HandleEvent(event);
  };
  // Only the changed bits are visited, in the same order; a handler may
  // change the bits, so they are read again after every report.
  constexpr uint32_t kStoppedFirst = (1u << 4) | (1u << 0) | (1u << 1);
  // Bits 4, 0 and 1 are reported first when they have been cleared, ahead of any bit that was set.
  // With reported 0b00011 and current 0b00100, the events are bit 0 off, bit 1 off, then bit 2 on.
  // Each is tested again just before its report, since the handler of the previous one may have
  // changed it.
  if (reportedState_ & ~currentState_ & kStoppedFirst) {
    const auto stopped = [this](int32_t bit) { return (reportedState_ & ~currentState_ & (1u << bit)) != 0; };
    if (stopped(4)) report(4);
    if (stopped(0)) report(0);
    if (stopped(1)) report(1);
  }
  constexpr uint32_t kAll = (1u << kStateBits) - 1;
  for (uint32_t changed = (reportedState_ ^ currentState_) & kAll; changed != 0;) {
    const int32_t bit = std::countr_zero(changed);
    report(bit);
    // The mask keeps only bits above the one just reported: after bit 2 it removes bits 0 to 2.
    // The loop therefore ends even if a handler keeps flipping bits, and a lower bit changed
    // meanwhile waits for the next call.
    changed = (reportedState_ ^ currentState_) & kAll & ~((2u << bit) - 1);
  }
}

// --- Manual control and the driver places ------------------------------------------------------

void eChassis::ManualCommand(int32_t command, bool on) {
  if (!owner_) return;
  if (command < 0 || command > 3) Error::Report(kSource, __LINE__, "unknown manual command");
  const int32_t bit = 1 << command;
  // Command 2 sets or clears the bit with value 4, for example. The disabled directions are
  // removed afterwards, so pressing such a key leaves no bit behind and, with no other key held,
  // withdraws the driver request.
  commands_ = on ? (commands_ | bit) : (commands_ & ~bit);
  if (HasFlag(FlagDisableBackward)) commands_ &= ~CommandBackward;
  if (HasFlag(FlagDisableForward)) commands_ &= ~CommandForward;
  SetDriverPlacesActive((commands_ & CommandKeys) != 0);
}

void eChassis::Stop() {
  // The request and the key bits are cleared before the event goes out, so a handler of EventStop
  // finds the chassis already without commands. Without an owner the bits are still cleared.
  SetDriverPlacesActive(false);
  commands_ &= ~CommandKeys;
  if (!owner_) return;
  eEntityEvent event{EventStop, 0, 0};
  owner_->HandleEvent(event);
}

void eChassis::EndDirectControl() {
  // Cleared ahead of Stop, so that handlers of its event no longer see direct control.
  commands_ &= ~CommandDirect;
  Stop();
}

void eChassis::LockDriverPlaces() {
  if (!owner_) return;
  owner_->GetPlacer().RegisterCrew(driver_, 1);
}

// Asks the placer to fill the driver places, or withdraws that request. It repeats the call even
// if nothing changed, as with a second key pressed while the first is held.
void eChassis::SetDriverPlacesActive(bool on) {
  if (!owner_) return;
  Entity::ePlacer& placer = owner_->GetPlacer();
  if (on) {
    placer.SetCrewRequest(driver_, false);
  } else {
    placer.RemoveCrewRequest(driver_);
  }
}

void eChassis::SetDriverGroup(const Entity::ePlacer::eCrewRequest& group) {
  driver_.places = group.places;
  driver_.priority = group.priority;
  driver_.id = group.id;
  // The new group is registered at once when there is an owner; otherwise it is only stored.
  if (owner_) owner_->GetPlacer().RegisterCrew(driver_, group.priority);
}

// Needs the driver places filled now, no link to another entity and a mode limit that permits
// movement. CanDrive is looser: it leaves out the link and the limit, and accepts a crew the
// placer could still complete.
bool eChassis::CanMove() const {
  if (!IsWorking() || owner_->IsLinked() || modeLimit_ == MovementUnset) return false;
  return owner_->GetPlacer().IsCrewComplete(driver_.places);
}

bool eChassis::CanDrive() const {
  if (!IsWorking()) return false;
  Entity::ePlacer& placer = owner_->GetPlacer();
  if (placer.IsCrewComplete(driver_.places)) return true;
  return placer.CanCompleteCrew(driver_);
}

// --- Movement settings -------------------------------------------------------------------------

std::vector<Vec2> eChassis::RouteFromStart(const Pather::ePathBuffer& points) {
  std::vector<Vec2> route;
  route.reserve(points.points.size());
  // Walks the buffer from back to front: stored points (3,3), (2,2), (1,1) come out as (1,1),
  // (2,2), (3,3).
  for (auto point = points.points.rbegin(); point != points.points.rend(); ++point) {
    route.emplace_back(point->x, point->y);
  }
  return route;
}

void eChassis::WarnUnsupported(const char* operation) const {
  // The line reported is this one for every caller, so the operation name is what tells them
  // apart.
  Error::WarningFmt(kSource, __LINE__,
                    eFormat("Chassis::%1% - unsupported for entity %2%") << operation << Entity::GetDebugName(owner_));
}

void eChassis::SetMaxSpeed(float) {}
// The setters for speed, mode and mode limit warn when a kind without support receives them, while
// the empty ones around them ignore the call silently.
void eChassis::SetMovementSpeed(float) { WarnUnsupported("SetMovementSpeed"); }
void eChassis::SetMovementMode(int32_t) { WarnUnsupported("SetMovementMode"); }
void eChassis::SetMovementType(int32_t) {}
void eChassis::SetMovementModeLimit(int32_t) { WarnUnsupported("SetMovementModeLimit"); }
void eChassis::SetStrafeAngle(float) {}
void eChassis::ApplyMovementType(int32_t) {}

void eChassis::SetTerrain(uint8_t terrain) {
  if (owner_) {
    Pather::eUnit unit;
    unit.InitFromActor(*owner_);
    float cost = 0.0f;
    if (unit.profile && terrain < unit.profile->terrainCost.size()) cost = unit.profile->terrainCost[terrain];
    // A negative cost is replaced by 10, which leaves 1 / 11 or about 0.09 of the speed. A cost of
    // 0 gives the full factor 1, and a cost of 1 gives 0.5. A terrain outside the profile's table
    // keeps cost 0.
    if (cost < 0.0f) cost = 10.0f;
    speedFactor_ = 1.0f / (cost + 1.0f);
  }
  if (tracks_) tracks_->SetTerritory(Scene::GetCurrentTerritory());
}

void eChassis::ResetVelocity(bool keep) {
  if (!keep) velocity_ = Vec3(0.0f, 0.0f, 0.0f);
}

void eChassis::ResetMotion() { velocity_ = Vec3(0.0f, 0.0f, 0.0f); }

// The path is kept only for states from DriveMoving to DriveWaiting, so the range test depends on
// the order of those values; any other state drops it.
void eChassis::SetDriveState(int32_t state) {
  driveState_ = state;
  if (state < DriveMoving || state > DriveWaiting) movePath_.Reset();
}

void eChassis::ResetTarget() {
  ResetMotion();
  if (driveState_ >= DriveMoving && driveState_ <= DriveWaiting) {
    // The track is taken out while the chassis still counts as driving; going idle then resets the
    // path as well.
    RemoveCollisionTrackIfAny();
    SetDriveState(DriveIdle);
  }
}

// --- Track marks ---------------------------------------------------------------------------------

void eChassis::UpdateTracks() {
  if (tracks_ && owner_) tracks_->BindBones(owner_->GetSkeleton());
}

void eChassis::StopTrackTrace(bool stop) {
  // Only ends a trace; a call with false does nothing and does not start one again.
  if (stop && tracks_) tracks_->Trace(false);
}

// --- Bounds, candidates and blocking -------------------------------------------------------------

bool eChassis::ClampToBounds(Vec3& position, const Vec3& old) const {
  // Returns true when the step was refused. Only steps that lead further out are refused, so a
  // unit already outside can return: with a maximum x of 100, a move from 105 to 104 passes, while
  // one from 105 to 106 is undone.
  if (HasFlag(FlagIgnorePatherBounds)) return false;
  const Box2& box = Scene::Clippers().GetForEntity(owner_).world;
  // A region without a world box (no scene has set one) bounds nothing:
  // refusing every step out of an empty box would pin every unit.
  if (!(box.max.x > box.min.x) || !(box.max.y > box.min.y)) return false;
  const float dx = position.x - old.x;
  const float dy = position.y - old.y;
  const bool outward = (position.x < box.min.x && dx < 0.0f) || (position.x > box.max.x && dx > 0.0f) ||
                       (position.y < box.min.y && dy < 0.0f) || (position.y > box.max.y && dy > 0.0f);
  if (!outward) return false;
  // Both axes go back even if only one was crossed, so the unit does not slide along the edge. The
  // height keeps its new value.
  position.x = old.x;
  position.y = old.y;
  return true;
}

// Chooses the cheapest candidate the unit can drive. Paths using a disabled direction or given a
// negative cost drop out, the rest are sorted, and the first one that passes the pather's check
// wins. On false, path is unchanged.
bool eChassis::ChooseCandidatePath(Locomotion::ePath& path, std::vector<Locomotion::ePath>& candidates,
                                   const Vec2& heading, bool skipCheck) {
  ChassisDetail::eCandidateScratch::eUse use;
  std::vector<ChassisDetail::eCandidate>& list = use.List();
  for (Locomotion::ePath& candidate : candidates) {
    const Locomotion::ePathMetrics metrics = Locomotion::Measure(candidate, heading);
    if (HasFlag(FlagDisableForward) && metrics.forwardLength >= kLeast) continue;
    if (HasFlag(FlagDisableBackward) && metrics.reverseLength >= kLeast) continue;
    const float cost = PathCost(metrics);
    if (cost < 0.0f) continue;
    // The list points into candidates, so that vector must not grow or shrink before the choice is
    // made.
    list.push_back({cost, &candidate});
  }
  std::stable_sort(
      list.begin(), list.end(),
      [](const ChassisDetail::eCandidate& a, const ChassisDetail::eCandidate& b) { return a.cost < b.cost; });
  Pather::eUnit unit;
  if (!skipCheck && owner_) unit.InitFromActor(*owner_);
  // The pather is asked in order of cost and only until one path passes, so the dearer ones are
  // usually not checked. With skipCheck the cost stays 0 and the cheapest is taken at once.
  for (const ChassisDetail::eCandidate& entry : list) {
    float cost = 0.0f;
    if (!skipCheck) {
      int32_t segment = 0;
      cost = Pather::GetLocomotionTaskCost(unit, *entry.path, segment);
    }
    if (cost < Pather::kImpassableCost) {
      // A swap, not a copy: the caller's former path ends up in the chosen candidate's place.
      std::swap(path, *entry.path);
      return true;
    }
  }
  return false;
}

bool eChassis::UpdateBlockedTimer() {
  // One quant without the flag starts the count over, so only an unbroken blockage reaches the
  // limit.
  if (!HasFlag(FlagPushBlocked)) {
    blockedTimer_ = 0.0f;
    return false;
  }
  blockedTimer_ += static_cast<float>(Core::GetQuantControl().GetQuantStep());
  // The limit has to be exceeded, not just reached: with a step of 100 and a limit of 1000, say,
  // the eleventh call in a row returns true. The count then restarts, so a lasting blockage is
  // signalled repeatedly.
  if (blockedTimer_ > kBlockedTime) {
    blockedTimer_ = 0.0f;
    return true;
  }
  return false;
}

bool eChassis::SwitchApplies(bool exitFromWater) const {
  if (!switch_) return false;
  // Without an owner the condition is tested at the origin.
  const Vec3 point = owner_ ? owner_->GetPosition() : Vec3(0.0f, 0.0f, 0.0f);
  return switch_->Test(point, exitFromWater);
}

// --- Collision tracks ------------------------------------------------------------------------

void eChassis::InsertTrack(const Pather::eCollisionTrack& track) {
  // The flag lets RemoveCollisionTrackIfAny skip the removal when nothing was inserted, so tracks
  // should be added through this method.
  SetFlag(FlagTrackInserted, true);
  Pather::eCollisionTracks::Insert(track);
}

void eChassis::RemoveCollisionTrack() {
  SetFlag(FlagTrackInserted, false);
  // Tracks are found by their owner, so this has to run while owner_ is still set; otherwise only
  // the flag is cleared.
  if (owner_) Pather::eCollisionTracks::Remove(owner_);
}

void eChassis::RemoveCollisionTrackIfAny() {
  if (HasFlag(FlagTrackInserted)) RemoveCollisionTrack();
}

// Keeps an inactive chassis from leaving its track behind for other units to avoid.
void eChassis::Deactivate() { RemoveCollisionTrackIfAny(); }

// --- What the base cannot do -------------------------------------------------------------------

void eChassis::CreateLocomotionPath(const Pather::ePathBuffer&, Locomotion::ePath&, bool) {
  Error::Report(kSource, __LINE__, "eChassis::CreateLocomotionPath() - unsupported");
}

// There is no return value after the report, so this too depends on Error::Report not returning. A
// kind that can carry out the order needs its own version.
int32_t eChassis::OrderMove(Order::eOrder&, int32_t) {
  Error::Report(kSource, __LINE__, "Generic chassis doesn't support order MOVE");
}

int32_t eChassis::OrderRotate(Order::eOrder&, int32_t) {
  Error::Report(kSource, __LINE__, "Generic chassis doesn't support order ROTATE");
}

void eChassis::InsertCollisionTrack(const Locomotion::eCursor&) {
  Error::Report(kSource, __LINE__, "eChassis::InsertCollisionTrack() - unsupported");
}

}  // namespace Actor

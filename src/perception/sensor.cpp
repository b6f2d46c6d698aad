/*
 * Holds an actor's memory of other units and the settings it is read with, saves and loads both,
 * and hands the memory out as plain records. Each entry is made with one reference for the list in
 * lists_ that holds it; an entry with a unit is also found through unitMap_ and subscribed to that
 * unit's notifications, and the external entry carries a second reference. Block reading fills
 * settings, visors and entries, Attach then ties them to the owning actor, and OnSenderLost
 * reclassifies or releases entries as their units change or go. GetRecords copies the entries out
 * again only when memoryVersion_ differs from the version last copied.
 */
#include "perception/sensor.h"

#include <algorithm>
#include <bit>
#include <memory>

#include "actor/actor.h"
#include "core/console.h"
#include "core/game_time.h"
#include "core/random.h"
#include "core/service.h"
#include "core/tags.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "items/stuff.h"
#include "perception/sighting_store.h"
#include "scene/id_registries.h"
#include "scene/play/fog_of_war.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "perception/unmask.h"
#include "perception/vision.h"

namespace Actor {

namespace {

// Distances stand in metres in the data and are kept in world units: a ThreatZone of 30 is stored
// as 600.
constexpr float kMetre = 20.0f;
// How soon a sensor that is woken looks and informs again (ms).
constexpr int32_t kWakeDelay = 100;
// How long a sensor stays alert after it was woken (ms).
constexpr int32_t kAlertTime = 3000;

// These ids are used both ways: ReadItem switches on them and Write opens its blocks with them, so
// a value changed here changes both.
enum eSensorKeyword : int32_t {
  kVisor = 122,
  kRememberTime = 123,
  kRecognizeTime = 124,
  kThreatZone = 125,
  kAttackZone = 126,
  kInformRange = 127,
  kOperatableRequired = 128,
  kSubject = 129,
  kExternal = 130,
  kUnmaskProfile = 131,
};

// The keyword objects below are given this list in their constructors, and readers and writers are
// given it by PushKeywordList. Its null is a constant initialiser, so it is in place before the
// first of those constructors runs.
eSDLKeyword* g_sensorKeywords = nullptr;
const eSDLKeyword g_kwVisor(g_sensorKeywords, "visor", kVisor);
const eSDLKeyword g_kwRememberTime(g_sensorKeywords, "RememberTime", kRememberTime);
const eSDLKeyword g_kwRecognizeTime(g_sensorKeywords, "RecognizeTime", kRecognizeTime);
const eSDLKeyword g_kwThreatZone(g_sensorKeywords, "ThreatZone", kThreatZone);
const eSDLKeyword g_kwAttackZone(g_sensorKeywords, "AttackZone", kAttackZone);
const eSDLKeyword g_kwInformRange(g_sensorKeywords, "InformRange", kInformRange);
const eSDLKeyword g_kwOperatableRequired(g_sensorKeywords, "OperatableRequired", kOperatableRequired);
const eSDLKeyword g_kwSubject(g_sensorKeywords, "Subject", kSubject);
const eSDLKeyword g_kwExternal(g_sensorKeywords, "External", kExternal);
const eSDLKeyword g_kwUnmaskProfile(g_sensorKeywords, "UnmaskProfile", kUnmaskProfile);

// The delivery bits a sensor hears of a remembered unit: it changed, and
// it is being destroyed.
constexpr uint32_t kSubscribed = 1u | 4u;
// Bits of a saved entry that belong to this run only: the reference count
// and the sighting store's; of the classification, the per-player count.
constexpr uint32_t kUnsavedState = Sensor::eMemoryEntry::RefMask | Sensor::eMemoryEntry::InStore |
                                   Sensor::eMemoryEntry::StoreLost;
constexpr uint32_t kUnsavedClassification = Sensor::eMemoryEntry::CountedSeeing;

// The variable is looked up once, at the first call, and the result is kept, even a null one.
// Without the variable the level is 1, at which WriteSyncState adds nothing.
int32_t SyncLevel() {
  static Core::eConsoleVariable* const level = Core::FindVariable("mp_syncLevel");
  return level ? level->GetInt() : 1;
}

// Lowest byte first whatever the machine's own byte order: 0x01020304 is stored as 04 03 02 01.
void PutWord(std::vector<uint8_t>& record, uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8) record.push_back(static_cast<uint8_t>(word >> shift));
}

// The exact bit pattern is stored without rounding, so two values that differ in their last bit
// give different records.
void PutFloat(std::vector<uint8_t>& record, float value) { PutWord(record, std::bit_cast<uint32_t>(value)); }

// The length with its zero byte, then the name with it.
void PutName(std::vector<uint8_t>& record, const std::string& name) {
  // "abc" gives the word 4 and then four bytes, the last one zero; an empty name gives the word 1
  // and a single zero byte.
  PutWord(record, static_cast<uint32_t>(name.size() + 1));
  record.insert(record.end(), name.begin(), name.end());
  record.push_back(0);
}

bool SavesGameState() {
  return (Entity::SceneCalls().getSaveOptions() & Entity::eSceneCalls::kSaveInstanceState) != 0;
}

// The entity of a saved id (remapped), or null.
eGameEntity* SavedEntity(int32_t id) {
  // WriteSubject stores -1 for an entry without a unit, which ends here as null. The upper bound
  // keeps the narrowing below from turning a larger number into some other valid id.
  if (id < 0 || id > 0xFFFF) return nullptr;
  auto remapped = static_cast<uint16_t>(id);
  Scene::RemapEntityId(remapped);
  return Scene::FindEntity(remapped);
}

}  // namespace

eSensor::eSensor() : lastLookTime_(Core::GetTime()) {}

// The id and the address together make the key, so another entity that has taken over a freed id
// does not match the old entry. DropUnit computes the key again to erase it, so a unit's id must
// not change while it is remembered.
eSensor::eUnitKey eSensor::KeyOf(const eGameEntity* unit) {
  return {unit->GetId(), reinterpret_cast<uintptr_t>(unit)};
}

// Reset also ends the subscriptions of the remembered units, so no sender is left holding this
// sensor as a subscriber.
eSensor::~eSensor() {
  Visors::Clear(visors_);
  Reset();
}

void eSensor::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  // The list is pushed before Peek so that the next token is matched against the sensor's
  // keywords. It is popped before the base class reads, and on every path out, which keeps pushes
  // and pops paired. One call reads one item.
  reader.PushKeywordList(g_sensorKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  const int32_t keyword = reader.GetKeywordId();
  ReadItem(keyword, reader);
  reader.PopKeywordList();
}

void eSensor::ReadItem(int32_t keyword, eSDLReader& reader) {
  switch (keyword) {
    case kVisor:
      ReadVisor(reader);
      break;
    case kRememberTime:
      rememberTime_ = reader.GetFloat();
      break;
    case kRecognizeTime:
      recognizeTime_ = reader.GetFloat();
      break;
    case kThreatZone:
      threatZone_ = reader.GetFloat() * kMetre;
      break;
    case kAttackZone:
      attackZone_ = reader.GetFloat() * kMetre;
      break;
    case kInformRange:
      informRange_ = reader.GetFloat() * kMetre;
      break;
    case kOperatableRequired:
      // The keyword alone means required; with a number after it, 0 turns the requirement off and
      // any other number turns it on.
      operatableRequired_ = reader.Peek(eSDLToken::Int) ? (reader.GetInt() != 0 ? 1 : 0) : 1;
      break;
    case kSubject:
      ReadSubject(reader);
      break;
    case kExternal:
      ReadExternal(reader);
      break;
    case kUnmaskProfile:
      // Kept by name: a name no profile has gives none.
      unmaskProfile_ = reader.GetString();
      break;
    default:
      break;
  }
}

void eSensor::ReadVisor(eSDLReader& reader) {
  const eTag name(reader.GetString());
  // A visor that is already there under this name is read over in place, so a later block changes
  // it instead of adding a second one.
  eVisor* visor = Visors::Find(visors_, name);
  if (!visor) {
    visors_.push_back(std::make_unique<eVisor>());
    visor = visors_.back().get();
    visor->SetName(name);
  }
  // The visor's own keywords, not the sensor's, while it reads its blocks.
  reader.PopKeywordList();
  visor->Read(reader);
  reader.PushKeywordList(g_sensorKeywords);
}

// State word, classification word, actor id, entity id, position and
// uncertainty, four times and the weapon's tags.
void eSensor::ReadSubject(eSDLReader& reader) {
  // All the values are read before the record can be turned down, so the reader stands past the
  // whole subject even when it is dropped. Their order must stay that of WriteSubject.
  const auto state = static_cast<uint32_t>(reader.GetInt()) & ~kUnsavedState;
  const auto classification = static_cast<uint32_t>(reader.GetInt()) & ~kUnsavedClassification;
  auto actorId = static_cast<uint16_t>(reader.GetInt());
  Scene::RemapActorId(actorId);
  eGameEntity* unit = SavedEntity(reader.GetInt());
  Vec3 position;
  position.x = reader.GetFloat();
  position.y = reader.GetFloat();
  position.z = reader.GetFloat();
  const float uncertainty = reader.GetFloat();
  const int32_t visibilityChangeTime = reader.GetInt();
  const int32_t positionTime = reader.GetInt();
  const int32_t threatTime = reader.GetInt();
  const int32_t lastAttackTime = reader.GetInt();
  eTags weaponTags;
  weaponTags.FromString(reader.GetString(), ' ');
  // A unit remembered twice keeps its first record.
  if (unit && FindEntry(unit)) return;

  eEntry* entry = Sensor::NewEntry();
  entry->state = state & ~eEntry::RefMask;
  entry->classification = classification;
  entry->position = position;
  entry->uncertainty = uncertainty;
  entry->visibilityChangeTime = visibilityChangeTime;
  entry->positionTime = positionTime;
  entry->threatTime = threatTime;
  entry->lastAttackTime = lastAttackTime;
  entry->weaponStuff = weaponTags.IsEmpty() ? nullptr : Stuff::Find(weaponTags);
  // A record whose entity is not found is still kept, as a remembered position; it has no unit, no
  // place in unitMap_ and no subscription.
  if (unit) {
    entry->unit = unit;
    entry->actor = Actor::FromEntity(unit);
    unitMap_.emplace(KeyOf(unit), entry);
    Entity::Delivery::SenderOf(unit).Subscribe(kSubscribed, this);
  }
  // The category is asked for only after the state, the classification and the unit are filled in.
  // The index is stored in the entry as well, because OnSenderLost uses it to find the list to
  // erase from.
  const int list = entry->GetCategory();
  entry->SetList(list);
  lists_[static_cast<size_t>(list)].push_back(entry);
  // This is the list's own reference, the one ReleaseEntry drops.
  Sensor::AddReference(*entry);
  // The CountedSeeing bit was masked out of the saved word, so a visible unit is counted afresh.
  // Attach does the same for entries whose bit is still clear.
  if (entry->Has(eEntry::Visible) && entry->actor) CountSeeing(*entry, true);
  Touch();
}

void eSensor::ReadExternal(eSDLReader& reader) {
  const eGameEntity* unit = SavedEntity(reader.GetInt());
  eEntry* entry = unit ? FindEntry(unit) : nullptr;
  // Only a unit already remembered can become the external entry, so its Subject has to be read
  // first. When it is the external entry already, leaving here avoids a second reference for the
  // same pointer.
  if (!entry || entry == externalEntry_) return;
  ReleaseExternal();
  externalEntry_ = entry;
  Sensor::AddReference(*entry);
}

void eSensor::WriteSubject(eSDLWriter& writer, const eEntry& entry) const {
  eSDLWriter::eWriteStream& stream = writer.Stream();
  writer.OpenBlock(kSubject);
  // The values go out in the order in which ReadSubject takes them. A missing actor is written as
  // 0 and a missing unit as -1.
  stream.WriteInt(static_cast<int32_t>(entry.state & ~kUnsavedState));
  stream.WriteInt(static_cast<int32_t>(entry.classification & ~kUnsavedClassification));
  stream.WriteInt(entry.actor ? entry.actor->GetMid() : 0);
  stream.WriteInt(entry.unit ? static_cast<int32_t>(entry.unit->GetId()) : -1);
  stream.WriteFloat(entry.position.x);
  stream.WriteFloat(entry.position.y);
  stream.WriteFloat(entry.position.z);
  stream.WriteFloat(entry.uncertainty);
  stream.WriteInt(entry.visibilityChangeTime);
  stream.WriteInt(entry.positionTime);
  stream.WriteInt(entry.threatTime);
  stream.WriteInt(entry.lastAttackTime);
  writer.WriteString(entry.weaponStuff ? entry.weaponStuff->GetNames() : std::string());
  writer << eSDLWriter::EndBlock;
}

void eSensor::Write(eSDLWriter& writer, uint32_t context) {
  eResource::Write(writer, context);
  writer.PushKeywordList(g_sensorKeywords);
  if (SavesGameState()) {
    for (const eEntry* entry : lists_[eEntry::ListEnemy]) {
      // A hostile external entry is written even when its position is not known, because the
      // External block below carries only an id and needs the entry to exist when it is read back.
      if (entry->Is(eEntry::Hostile) && (entry->Has(eEntry::PositionKnown) || entry == externalEntry_)) {
        WriteSubject(writer, *entry);
      }
    }
    if (externalEntry_ && externalEntry_->unit) {
      writer.OpenBlock(kExternal);
      writer.Stream().WriteInt(externalEntry_->unit->GetId());
      writer << eSDLWriter::EndBlock;
    }
  }
  // The test looks the profile up, so a name that no profile has is not written back.
  if (GetUnmaskProfile()) writer.OpenBlock(kUnmaskProfile).WriteString(unmaskProfile_) << eSDLWriter::EndBlock;
  writer.PopKeywordList();
}

bool eSensor::WantsCopy(uint32_t) const { return true; }

tRef<eResource> eSensor::New() const { return tRef<eResource>(new eSensor(), kAdoptRef); }

eResource* eSensor::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  // A source of another type still gives its base part. The remembered entries, the unit map and
  // the external entry are not taken over from the source.
  const auto* from = dynamic_cast<const eSensor*>(&source);
  if (!from) return this;
  operatableRequired_ = from->operatableRequired_;
  Visors::Copy(visors_, from->visors_);
  attackZone_ = from->attackZone_;
  threatZone_ = from->threatZone_;
  nextInformTime_ = from->nextInformTime_;
  informRange_ = from->informRange_;
  recognizeTime_ = from->recognizeTime_;
  // Copies of one sensor get different memory spans: from 10, a draw of 0 gives 8, 0.5 gives 10
  // and 1 gives 12. A copy of a copy is scaled again from the already scaled value.
  rememberTime_ = from->rememberTime_ * (0.8f + 0.4f * Core::RandomUnit());
  // Without the fog of war no player's view of a unit is kept.
  skipPlayerVisibility_ = Scene::FogOfWar::IsOn() ? 0 : 1;
  return this;
}

void eSensor::Attach(eActor* owner) {
  owner_ = owner;
  // Subjects read before the sensor had an owner count in their units'
  // visibility for its player now.
  for (eList& list : lists_) {
    for (eEntry* entry : list) {
      // The CountedSeeing test keeps a unit from being counted twice when it was counted before
      // this call.
      if (entry->Has(eEntry::Visible) && entry->actor && !entry->Is(eEntry::CountedSeeing)) {
        CountSeeing(*entry, true);
      }
    }
  }
  AttachVisors();
  // Set directly and not through SetCalm, so calmAt_ keeps its value; the looks are brought
  // forward whether or not the sensor was calm.
  calm_ = 0;
  BringLooksForward();
}

void eSensor::AttachVisors() {
  if (owner_) Visors::ResolveBones(visors_, owner_);
}

void eSensor::Reset() {
  Touch();
  // The external entry gives up its extra reference first, so that the loop below drops the list's
  // reference as the last one this sensor holds.
  ReleaseExternal();
  for (eList& list : lists_) {
    // The list is emptied before its entries are released, so that nothing
    // a release sets off finds them in it.
    const eList entries = std::move(list);
    list.clear();
    for (eEntry* entry : entries) ReleaseEntry(entry);
  }
  unitMap_.clear();
  lastThreatTime_ = 0;
  lastInjuryTime_ = 0;
}

void eSensor::ReleaseExternal() {
  Touch();
  eEntry* external = externalEntry_;
  // The member is cleared before the reference is dropped, because the drop may be the last one
  // and the pointer must not outlive the entry.
  externalEntry_ = nullptr;
  Sensor::DropReference(external);
}

eSensor::eEntry* eSensor::FindEntry(const eGameEntity* unit) const {
  if (!unit) return nullptr;
  const auto found = unitMap_.find(KeyOf(unit));
  return found != unitMap_.end() ? found->second : nullptr;
}

eSensor::eEntry* eSensor::GetEntry(eGameEntity* unit) {
  eEntry* entry = FindEntry(unit);
  // With a null unit FindEntry finds nothing, so each such call makes a new entry without a unit.
  return entry ? entry : CreateEntry(unit);
}

// Puts the new entry in the enemy list whatever the unit is; no classification is done here. The
// caller must know that the unit has no entry yet, as emplace would leave an older one in the map.
eSensor::eEntry* eSensor::CreateEntry(eGameEntity* unit) {
  Touch();
  eEntry* entry = Sensor::NewEntry();
  entry->SetList(eEntry::ListEnemy);
  lists_[eEntry::ListEnemy].push_back(entry);
  if (unit) {
    unitMap_.emplace(KeyOf(unit), entry);
    Entity::Delivery::SenderOf(unit).Subscribe(kSubscribed, this);
  }
  entry->unit = unit;
  entry->actor = Actor::FromEntity(unit);
  entry->positionTime = Core::GetTime();
  Sensor::AddReference(*entry);
  entry->hitPoints[0] = 1.0f;
  // A unit that is already shut down leaves an entry without unit, map place or subscription. The
  // unit had to be set above first, since DropUnit uses it to undo the map entry and the
  // subscription made a few lines earlier.
  if (unit && unit->HasState(eEntity::StateShutDown)) {
    DropUnit(*entry);
    entry->state &= ~eEntry::PositionKnown;
  }
  return entry;
}

eSensor::eEntry* eSensor::AddNoise(const Vec3& position, float uncertainty, bool recon) {
  Touch();
  int32_t sourceless = 0;
  eEntry* oldest = nullptr;
  for (eEntry* entry : lists_[eEntry::ListEnemy]) {
    if (!entry->Has(eEntry::Sourceless)) continue;
    ++sourceless;
    // The strict comparison leaves the one nearer the front of the list when two are equally old.
    if (!oldest || entry->positionTime < oldest->positionTime) oldest = entry;
  }
  eEntry* entry = nullptr;
  // With maxSourceless_ at 3, the first three noises get entries of their own and the fourth takes
  // over the one with the smallest positionTime. This keeps a stream of noises from growing the
  // list without end.
  if (oldest && sourceless >= maxSourceless_) {
    entry = oldest;
    entry->state &= ~eEntry::Quiet;
  } else {
    entry = CreateEntry(nullptr);
  }
  // The bit is both set and cleared here, since a reused entry may still carry it from its earlier
  // noise.
  entry->state = recon ? (entry->state | eEntry::Recon) : (entry->state & ~eEntry::Recon);
  entry->state |= eEntry::FirstHand | eEntry::Sourceless | eEntry::PositionKnown;
  entry->position = position;
  entry->positionTime = Core::GetTime();
  entry->uncertainty = uncertainty;
  return entry;
}

void eSensor::DropUnit(eEntry& entry) {
  // The unit is cleared only at the end, because the key and the sender are both found through it.
  // The entry itself stays in its list and keeps its position, so a caller can go on remembering
  // the place.
  SetInStore(entry, false);
  if (entry.unit) {
    unitMap_.erase(KeyOf(entry.unit));
    // FindSender can give null, unlike SenderOf, which gives a reference; a unit without a sender
    // needs no unsubscribing.
    if (Entity::Delivery::eSender* sender = Entity::Delivery::FindSender(entry.unit)) sender->Unsubscribe(this);
  }
  entry.unit = nullptr;
  entry.actor = nullptr;
  entry.state &= ~eEntry::Visible;
}

// Does not take the entry out of its list: the caller does that first, as Reset and OnSenderLost
// do, or the list would keep a pointer to an entry that may be gone. The Released bit tells other
// holders of a reference that the sensor has let go of it.
void eSensor::ReleaseEntry(eEntry* entry) {
  if (!entry) return;
  Touch();
  DropUnit(*entry);
  entry->state |= eEntry::Released;
  Sensor::DropReference(entry);
}

void eSensor::WriteSyncState(std::vector<uint8_t>& record) const {
  if (!owner_) return;
  const int32_t level = SyncLevel();
  // Level 1 adds nothing, level 2 stops after the counts and times, and any other level goes on to
  // the visors and entries.
  if (level == 1) return;
  PutWord(record, static_cast<uint32_t>(visors_.size()));
  for (const eList& list : lists_) PutWord(record, static_cast<uint32_t>(list.size()));
  PutWord(record, static_cast<uint32_t>(nextInformTime_));
  PutWord(record, static_cast<uint32_t>(nextLookTime_));
  if (level == 2) return;
  for (const std::unique_ptr<eVisor>& visor : visors_) {
    // Visors that are not ready are left out here though they are in the count written above, so
    // that count can exceed the visors that follow.
    if (!visor->IsReady()) continue;
    PutName(record, visor->GetName().GetText());
    record.push_back('.');
    const eVision* vision = visor->GetVision();
    PutName(record, vision ? vision->name.GetText() : std::string());
    record.push_back(':');
    const Vec3 position = visor->GetPosition();
    for (float value : {position.x, position.y, position.z}) PutFloat(record, value);
    record.push_back(':');
    const Vec3 direction = visor->GetDirection();
    for (float value : {direction.x, direction.y, direction.z}) PutFloat(record, value);
    record.push_back(':');
    record.push_back(visor->IsActive() ? 1 : 0);
  }
  for (const eList& list : lists_) {
    for (const eEntry* entry : list) {
      const uint16_t id = entry->actor ? entry->actor->GetMid() : 0;
      record.push_back(static_cast<uint8_t>(id));
      record.push_back(static_cast<uint8_t>(id >> 8));
      record.push_back('.');
      // Both words go in whole, with the reference count and the other bits that WriteSubject
      // masks out, so a difference in those shows too.
      PutWord(record, entry->state);
      PutWord(record, entry->classification);
    }
  }
}

void eSensor::OnSenderLost(const Entity::Delivery::eNotification& notification) {
  eEntry* entry = FindEntry(notification.entity);
  if (!entry) return;
  SetInStore(*entry, false);
  Touch();
  // Destruction is tested first, so a notification with both bits, 5, releases the entry and does
  // not classify it.
  if (notification.bits & 4u) {
    // The external reference goes first while the list's reference still keeps the entry alive;
    // then the entry leaves its list, and only then is it released.
    if (entry == externalEntry_) ReleaseExternal();
    eList& list = lists_[static_cast<size_t>(entry->GetList())];
    const auto at = std::find(list.begin(), list.end(), entry);
    if (at != list.end()) list.erase(at);
    ReleaseEntry(entry);
  } else if (notification.bits & 1u) {
    // A change to the external entry's unit only ends its external standing; the entry stays in
    // its list with the classification it had.
    if (entry == externalEntry_) {
      ReleaseExternal();
    } else if (entry->Has(eEntry::Visible) || (owner_ && owner_->IsUserControlled())) {
      // Its side or its equipment may have changed.
      Classify(*entry);
    }
  }
}

bool eSensor::IsWorking() const {
  if (!owner_ || disabled_) return false;
  return !operatableRequired_ || owner_->HasActorState(eActor::StateOperatable);
}

eVisor* eSensor::FindVisor(const eTag& name) const {
  // Without an owner nothing is found even when visors were read, as their bones are resolved
  // against the owner.
  if (!owner_ || name.IsEmpty()) return nullptr;
  return Visors::Find(visors_, name);
}

void eSensor::BringLooksForward() {
  // Both times are overwritten, not lowered: at 5000 ms they become 5100, even if a look was due
  // at 5020.
  const int32_t soon = Core::GetTime() + kWakeDelay;
  nextLookTime_ = soon;
  nextInformTime_ = soon;
}

void eSensor::SetCalm(bool calm) {
  // Only the step from calm to not calm brings the looks forward, so repeated calls with false do
  // not keep putting them off.
  const bool woken = calm_ && !calm;
  calm_ = calm ? 1 : 0;
  if (woken) BringLooksForward();
  // Every call with false starts the alert time anew: at 5000 ms it runs to 8000. A calm sensor
  // has 0 here.
  calmAt_ = calm ? 0 : Core::GetTime() + kAlertTime;
}

// Reset sets the injury time to 0, after which this gives the whole time on the game clock.
float eSensor::GetSecondsSinceInjury() const { return Core::MsToSeconds(Core::GetTime() - lastInjuryTime_); }

Unmasking::eProfile* eSensor::GetUnmaskProfile() const {
  // Looked up by name at each call, so no pointer to a profile is kept here that could go stale.
  return unmaskProfile_.empty() ? nullptr : Actor::Unmask::FindProfile(unmaskProfile_);
}

void eSensor::SetUnmaskProfile(const Unmasking::eProfile* profile) {
  unmaskProfile_ = profile ? profile->name : std::string();
}

namespace {

// An entry as the brains read it: the reference count and the target
// selection's bits are theirs to use.
Sensor::eEntry RecordOf(const Sensor::eMemoryEntry& entry) {
  Sensor::eEntry record;
  // The names cross over: the record's unit is the entry's actor, and the entry's unit becomes the
  // record's entity.
  record.unit = entry.actor;
  record.point = entry.position;
  // The low 16 bits are cleared, so 0x00030005 becomes 0x00030000.
  record.status = entry.state & ~0xFFFFu;
  record.relation = entry.classification;
  record.entity = entry.unit;
  record.radius = entry.uncertainty;
  record.weapon = entry.weaponStuff;
  record.updated = entry.positionTime;
  record.event = entry.lastAttackTime;
  return record;
}

}  // namespace

const std::vector<Sensor::eEntry>& eSensor::GetRecords(int list) const {
  // One change to the memory remakes the records of all lists, not just the one asked for, so that
  // externalRecord_ always belongs to the same making as the records.
  if (recordsVersion_ != memoryVersion_) {
    recordsVersion_ = memoryVersion_;
    externalRecord_ = nullptr;
    for (size_t i = 0; i < lists_.size(); ++i) {
      std::vector<Sensor::eEntry>& records = records_[i];
      records.clear();
      // Room for a list well over its capacity, so that the records keep
      // their addresses from one making to the next.
      records.reserve(std::max<size_t>(4 * Sensor::kListCapacity[i], lists_[i].size()));
      for (const eEntry* entry : lists_[i]) {
        records.push_back(RecordOf(*entry));
        // The pointer stays good while the loop goes on, because the room reserved above covers
        // the whole list and push_back never moves the records.
        if (entry == externalEntry_) externalRecord_ = &records.back();
      }
    }
  }
  return records_[static_cast<size_t>(list)];
}

const Sensor::eEntry* eSensor::GetExternalRecord() const {
  (void)GetRecords(0);
  // The call above is made for its side effect of refreshing this pointer. It is null when there
  // is no external entry or when the entry is in none of the lists.
  return externalRecord_;
}

const eSensor& GetEmptySensor() {
  static const eSensor* const empty = [] {
    auto* sensor = new eSensor();  // never released: actors hold it until the program ends
    // Disabled, so IsWorking is false for it whatever else is set.
    sensor->SetDisabled(true);
    return sensor;
  }();
  return *empty;
}

eSensor* AsSensor(eResource* resource) {
  auto* sensor = dynamic_cast<eSensor*>(resource);
  // The shared empty sensor counts as no sensor, so a caller that may change what it gets never
  // changes the one object shared by many. A null resource or one of another type gives null as
  // well.
  return sensor == &GetEmptySensor() ? nullptr : sensor;
}

const eSensor* AsSensor(const eResource* resource) {
  const auto* sensor = dynamic_cast<const eSensor*>(resource);
  return sensor == &GetEmptySensor() ? nullptr : sensor;
}

}  // namespace Actor

/*
 * Heats an entity, sets it burning and plays its fires as numbered items that hang bones with
 * views on its skeleton. Heat gathers until it passes 1 and then raises rule events; Ignite sets
 * the burn's deadline, and AddVolumeFire and AddPointFire add the items. OnQuant drops expired
 * items, updates the rest, ends a finished burn and lets heat fade. Items read from a save hold
 * only data until a refresh or skeleton event attaches them. UpdateQuantable derives from the
 * items, the heat and the deadline whether quants are still wanted.
 */
#include "entity/extenders/burning.h"

#include <cmath>
#include <utility>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/entity_api.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "geometry/trace_volume_queries.h"
#include "geometry/trace_volume_sphere.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/mat34.h"

namespace Entity {

// The most items one entity may hold when a fire is added. At 15 a sixteenth fire is silently
// ignored; zero or a negative value allows none.
Core::eConsoleVariable g_burnCount("g_burnCount", 15);

namespace {

// Head of the keyword list that Read and Write push while they handle this extender's blocks.
eSDLKeyword* g_burningKeywords = nullptr;
const eSDLKeyword g_burningState(g_burningKeywords, "State", eBurning::kState);
const eSDLKeyword g_burningItem(g_burningKeywords, "Item", eBurning::kItem);
const eSDLKeyword g_burningHeater(g_burningKeywords, "Heater", eBurning::kHeater);
const eSDLKeyword g_burningBurned(g_burningKeywords, "Burned", eBurning::kBurned);

const eExtenderRegistrar g_burningKind("burning", &MakeExtender<eBurning>);

// The save-content bit that lets the burning state be written.
constexpr uint32_t kSaveBurningState = 0x20;

const eTag& BurningKind() {
  static const eTag tag("burning");
  return tag;
}

const eTag& FireViewTag() {
  static const eTag tag("burn_fire");
  return tag;
}

eTag LightBoneName(const eTag& item) { return eTag(item.GetText() + "_light"); }

// A draw from the current generator in (-1, 1), and the sign of one (0 for
// a draw within 0.00001 of 0).
float SignedDraw() { return Core::RandomSigned(); }
float SignDraw() {
  const float u = Core::RandomSigned();
  return std::fabs(u) <= 0.00001f ? 0.0f : (u > 0.0f ? 1.0f : -1.0f);
}

// Subtracting as unsigned keeps the result right when the clock wraps. A time still ahead gives a
// negative value: at 4000 with since at 5000 the result is -1000, which IsBurning relies on.
int32_t Elapsed(int32_t since) {
  return static_cast<int32_t>(static_cast<uint32_t>(Core::GetTime()) - static_cast<uint32_t>(since));
}

}  // namespace

// --- Burn items ---------------------------------------------------------------------------

eBurning::eItem::eItem(uint16_t number) : name_("#burn_item_" + std::to_string(number)), number_(number) {}

eBurning::eItem::~eItem() = default;

// Attach reads the item's volume or position and its effect, so Init has to fill those in before
// it calls this. A failed attach is not reported; the item is kept and simply shows nothing.
void eBurning::eItem::Start(eGameEntity& entity, int32_t duration) {
  duration_ = duration;
  start_ = Core::GetTime();
  (void)Attach(entity);
}

void eBurning::eItem::Stop() { ReleaseBone(fireBone_); }

void eBurning::eItem::Load(eSDLReader& reader) { LoadCommon(reader); }

void eBurning::eItem::Write(eSDLWriter& writer) const { WriteCommon(writer); }

// Reads the fields in the order WriteCommon puts them out. The start time is restored and not set
// anew, so a loaded fire burns only for what was left of it.
void eBurning::eItem::LoadCommon(eSDLReader& reader) {
  effect_ = eTag(reader.GetString());
  start_ = reader.GetInt();
  Core::LoadSeconds(reader, &duration_);
}

void eBurning::eItem::WriteCommon(eSDLWriter& writer) const {
  writer.WriteString(effect_.GetText());
  writer.Stream().WriteInt(start_);
  Core::SaveSeconds(writer, &duration_);
}

tRef<eBone> eBurning::eItem::MakeFireBone(eGameEntity& entity, eBone& parent, const eTag& name,
                                          const std::string& effect) {
  tRef<eBone> bone(new eBone(), kAdoptRef);
  bone->SetTag(name);
  // The name and the parent are set before the view is attached, because the view calls get the
  // bone's name and not the bone itself.
  bone->AttachTo(&parent);
  AttachViewToBone(entity, effect, FireViewTag(), name);
  ProcessView(entity, 0, FireViewTag(), name);
  return bone;
}

// Detaches the bone from the skeleton before dropping the reference. An empty reference is
// accepted, so Stop may run more than once.
void eBurning::eItem::ReleaseBone(tRef<eBone>& bone) {
  if (!bone) return;
  if (bone->GetParent()) (void)bone->Detach();
  bone.Reset();
}

void eBurning::eItemVolume::Init(eGameEntity& entity, const eTag& volume, const eTag& effect, int32_t duration,
                                 bool isStatic) {
  volumeName_ = volume;
  effect_ = effect;
  static_ = isStatic;
  Start(entity, duration);
}

eBurning::eItemVolume::~eItemVolume() = default;

// The light hangs on a bone of its own, which the base Stop does not know about.
void eBurning::eItemVolume::Stop() {
  eItem::Stop();
  ReleaseBone(lightBone_);
}

bool eBurning::eItemVolume::Attach(eGameEntity& entity) {
  eSkeleton* skeleton = entity.GetSkeleton();
  volume_ = entity.GetVolumeSet().Find(volumeName_);
  if (!volume_ || !skeleton) return false;
  // Bones already in the skeleton under the item's names are taken over, so attaching again after
  // a refresh does not make a second pair. Item 3 looks for "#burn_item_3" and
  // "#burn_item_3_light".
  if (!fireBone_) fireBone_ = tRef<eBone>(skeleton->FindBone(name_));
  if (!lightBone_) lightBone_ = tRef<eBone>(skeleton->FindBone(LightBoneName(name_)));
  // A volume without a bone of its own hangs its fire on the skeleton's root.
  eBone* parent = volume_->bone ? volume_->bone : skeleton;
  if (!fireBone_) {
    fireBone_ = MakeFireBone(entity, *parent, name_, effect_.GetText());
    fireBone_->SetLocalMatrix(volume_->GetGeneric().local);
    // Brings the volume's world matrix up to date before the light takes its position from it.
    volume_->Sync();
    // The light takes the volume's position but not its rotation, and Update leaves it in place
    // while the fire bone jumps about.
    Mat34 lightWorld = Mat34::Identity;
    lightWorld.T = volume_->world.T;
    lightBone_ = MakeFireBone(entity, *parent, LightBoneName(name_), effect_.GetText() + "_light");
    (void)lightBone_->SetWorldMatrix(lightWorld);
  }
  // Stays zero for a volume without a shape, so its fire is drawn at the volume's origin.
  halfSize_ = Vec3::Zero;
  if (const TraceVolume::eObject* shape = volume_->GetGeneric().shape.Get()) {
    const Box3& box = shape->GetBounds();
    halfSize_ = Vec3((box.max.x - box.min.x) * 0.5f, (box.max.y - box.min.y) * 0.5f, (box.max.z - box.min.z) * 0.5f);
  }
  return true;
}

// Picks a random point in the volume's own axes, where t is the share of the burn that has passed.
// A static fire uses the full height throughout; the other kind grows until t is 0.5 and then
// shrinks.
Vec3 eBurning::eItemVolume::DrawPoint(float t, bool hollow) const {
  float centre = 0.0f;
  float halfHeight = halfSize_.z;
  if (!static_) {
    // With a half height of 8, t = 0.25 gives a centre of -2 and a half height of 4, so z runs
    // from -6 to 2. At t = 0.5 it covers -8 to 8, and at 0 or 1 it is flat at -4.
    centre = -halfSize_.z * std::fabs(t - 0.5f);
    halfHeight = halfSize_.z * (1.0f - std::fabs(2.0f * t - 1.0f));
  }
  Vec3 point;
  if (hollow) {
    // A hollow volume burns on its four side faces: one of x and y is pushed out to the wall while
    // the other varies freely. The top and bottom are not picked as faces.
    const bool onY = SignedDraw() > 0.0f;
    point.z = centre + halfHeight * SignedDraw();
    point.y = halfSize_.y * (onY ? SignDraw() : SignedDraw());
    point.x = halfSize_.x * (onY ? SignedDraw() : SignDraw());
  } else {
    point.z = centre + halfHeight * SignedDraw();
    point.y = halfSize_.y * SignedDraw();
    point.x = halfSize_.x * SignedDraw();
  }
  return point;
}

void eBurning::eItemVolume::Update(eGameEntity& entity) {
  // Found again each quant: the entity's volumes may have been rebuilt.
  volume_ = entity.GetVolumeSet().Find(volumeName_);
  if (!volume_ || !fireBone_) return;
  // A fire 3000 ms into a duration of 12000 gets t = 0.25. The test keeps a zero duration out of
  // the division.
  const float t = duration_ > 0 ? static_cast<float>(Elapsed(start_)) / static_cast<float>(duration_) : 0.0f;
  const Vec3 local = DrawPoint(t, volume_->GetGeneric().IsHollow());
  volume_->Sync();
  Mat34 world = Mat34::Identity;
  TransformPoint(world.T, local, volume_->world);
  (void)fireBone_->SetWorldMatrix(world);
}

void eBurning::eItemVolume::Load(eSDLReader& reader) {
  static_ = reader.GetBool();
  volumeName_ = eTag(reader.GetString());
  LoadCommon(reader);
}

void eBurning::eItemVolume::Write(eSDLWriter& writer) const {
  // The word comes first because ReadItem uses it to choose the class; Load starts with the value
  // after it.
  writer.Stream().WriteIdent("volume", -1);
  writer.Stream().WriteInt(static_ ? 1 : 0);
  writer.WriteString(volumeName_.GetText());
  WriteCommon(writer);
}

void eBurning::eItemPoint::Init(eGameEntity& entity, const Vec3& position, const Vec3& direction, const eTag& effect,
                                int32_t duration) {
  position_ = position;
  direction_ = direction;
  effect_ = effect;
  Start(entity, duration);
}

bool eBurning::eItemPoint::Attach(eGameEntity& entity) {
  eSkeleton* skeleton = entity.GetSkeleton();
  if (!skeleton) return false;
  // A bone that is already there keeps its place, so repeated refresh events neither move nor
  // double the fire.
  if (skeleton->FindBone(name_)) return true;
  // Upright, facing the direction as far as it lies in the plane.
  Mat34 world = Mat34::Identity;
  // A direction of (3, 4, 5) has the length 5 in the plane, which gives R0 = (0.6, 0.8, 0) and R1
  // = (-0.8, 0.6, 0). A vertical direction has no heading, so the x axis stands in.
  const float length = std::sqrt(direction_.x * direction_.x + direction_.y * direction_.y);
  world.R0 = length > 0.00001f ? Vec3(direction_.x / length, direction_.y / length, 0.0f) : Vec3::UnitX;
  world.R1 = Vec3(-world.R0.y, world.R0.x, 0.0f);
  world.R2 = Vec3::UnitZ;
  world.T = position_;
  fireBone_ = MakeFireBone(entity, *skeleton, name_, effect_.GetText());
  (void)fireBone_->SetWorldMatrix(world);
  return true;
}

void eBurning::eItemPoint::Load(eSDLReader& reader) {
  position_.x = reader.GetFloat();
  position_.y = reader.GetFloat();
  position_.z = reader.GetFloat();
  direction_.x = reader.GetFloat();
  direction_.y = reader.GetFloat();
  direction_.z = reader.GetFloat();
  LoadCommon(reader);
}

void eBurning::eItemPoint::Write(eSDLWriter& writer) const {
  Vec3 position = position_;
  Vec3 direction = direction_;
  // The bone moves with the skeleton after it was placed, so its present world position and
  // heading are saved instead of the ones given at the start.
  if (fireBone_) {
    const Mat34& world = fireBone_->GetWorldMatrix();
    position = world.T;
    direction = world.R0;
  }
  writer.Stream().WriteIdent("point", -1);
  for (const float value : {position.x, position.y, position.z, direction.x, direction.y, direction.z}) {
    writer.Stream().WriteFloat(value);
  }
  WriteCommon(writer);
}

// --- The extender ---------------------------------------------------------------------------

eBurning::eBurning() {
  Subscribe(4, true);
  Subscribe(EventRefresh, true);
  Subscribe(2, true);
  Subscribe(EventSkeleton, true);
}

eBurning::~eBurning() {
  // The skeleton may hold the fire bones as children, so dropping the items alone would not take
  // them off it.
  for (const std::unique_ptr<eItem>& item : items_) item->Stop();
}

// Gives null for a null entity, and also when create is false and the entity has no burning
// extender yet.
eBurning* eBurning::Find(eGameEntity* entity, bool create) {
  if (!entity) return nullptr;
  eExtender* found = create ? entity->GetOrCreateExtender(BurningKind()) : entity->FindExtender(BurningKind());
  return dynamic_cast<eBurning*>(found);
}

tRef<eResource> eBurning::New() const { return tRef<eResource>(new eBurning(eBare{}), kAdoptRef); }

void eBurning::HandleEvent(const eExtenderEvent& event) {
  switch (event.kind) {
    case EventRefresh:
      AttachItems();
      UpdateQuantable();
      break;
    case EventSkeleton:
      AttachItems();
      break;
    case EventQuant:
      OnQuant();
      break;
    default:
      break;
  }
}

void eBurning::AttachItems() {
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  // The index moves on only when an item is kept, because an erase shifts the next item into the
  // same place.
  for (size_t i = 0; i < items_.size();) {
    if (items_[i]->Attach(*owner)) {
      ++i;
    } else {
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void eBurning::UpdateQuantable() { SetQuantable(!items_.empty() || burnEnd_ != 0 || heat_ > 0.0f); }

// Zero means that no burn is set; otherwise the burn lasts for as long as the deadline lies ahead.
bool eBurning::IsBurning() const { return burnEnd_ != 0 && Elapsed(burnEnd_) < 0; }

float eBurning::InflammationTime() const {
  const eGameEntity* owner = GetOwner();
  const Interaction::eEntityType* type = owner && owner->GetGeneric() ? owner->GetGeneric()->interactionType : nullptr;
  return InteractionCalls().getInflammationTime(type);
}

void eBurning::OnQuant() {
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  const size_t before = items_.size();
  for (size_t i = 0; i < items_.size();) {
    eItem& item = *items_[i];
    // Expired items go before the update pass, so an item's share of time passed stays below 1
    // when its point is drawn.
    if (Elapsed(item.GetStart()) >= item.GetDuration()) {
      item.Stop();
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  for (const std::unique_ptr<eItem>& item : items_) item->Update(*owner);
  bool changed = items_.size() != before;
  // A burn whose end has come is over: the entity may heat and catch fire
  // again (it stays burned).
  if (burnEnd_ != 0 && !IsBurning()) {
    burnEnd_ = 0;
    changed = true;
  }
  // Heat fades only outside a burn and only after kCoolingDelayMs without a call of Heat. It is
  // held at zero so that UpdateQuantable can let the quants stop.
  if (burnEnd_ == 0 && heat_ > 0.0f && Elapsed(lastHeatTime_) >= kCoolingDelayMs) {
    heat_ -= 1.0f / InflammationTime();
    if (heat_ <= 0.0f) {
      heat_ = 0.0f;
      changed = true;
    }
  }
  if (changed) UpdateQuantable();
}

// --- Fire -------------------------------------------------------------------------------------

void eBurning::Heat(float amount, float radius, const Vec3& centre, const Scene::eEntityIdentity* source) {
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  // A fully impregnable or burning entity takes no heat, and neither does one whose heat is
  // already above 1.
  if (owner->GetImpregnability() == eGameEntity::ImpregnabilityFull || IsBurning() || heat_ > 1.0f) return;
  lastHeatTime_ = Core::GetTime();
  const bool forced = std::fabs(amount - kForcedHeat) <= 0.00001f;
  if (!forced) {
    // With an amount of 1, quants of 50 ms and an inflammation time of 2000 each call adds 0.025,
    // so it takes about 40 calls to reach the threshold.
    heat_ += amount * static_cast<float>(Core::GetQuantControl().GetQuantStep()) / InflammationTime();
    UpdateQuantable();
    if (!(heat_ > 1.0f)) return;
  }
  // The heater and the heat are stored before the events are raised, so that reactions to them
  // find the new state. No burn time is set here; that is left to Ignite.
  heater_.Assign(source);
  heat_ = kHeatAfterIgnition;
  UpdateQuantable();
  Interaction::eInfo(owner).Raise(eTag("burn"));
  RaiseBurnVolumes(radius, centre, forced);
}

// Raises the event for each volume the heating sphere touches, or for all of them when forced. The
// owner must exist, which Heat has checked.
void eBurning::RaiseBurnVolumes(float radius, const Vec3& centre, bool forced) {
  eGameEntity* owner = GetOwner();
  const TraceVolume::eSphere sphere(radius);
  Mat34 placement = Mat34::Identity;
  placement.T = centre;
  const eTag event("burn_volume");
  // The list may change under the rules' reactions: walk a copy.
  const std::vector<eVolume*> volumes(owner->GetVolumeSet().Volumes().begin(), owner->GetVolumeSet().Volumes().end());
  for (eVolume* volume : volumes) {
    if (!forced) {
      const auto* shape = dynamic_cast<const TraceVolume::eConvex*>(volume->GetGeneric().shape.Get());
      volume->Sync();
      if (!TraceVolume::TestIntersection(&sphere, shape, placement, volume->world)) continue;
    }
    Interaction::eInfo info(owner);
    info.SetVolume(volume);
    info.Raise(event);
  }
}

void eBurning::Ignite(float seconds) {
  eGameEntity* owner = GetOwner();
  // A second ignition can lengthen a burn but not shorten it: with 3.5 seconds left, Ignite(2)
  // keeps 3.5 and Ignite(5) makes it 5.
  const float remaining = IsBurning() ? static_cast<float>(-Elapsed(burnEnd_)) * 0.001f : 0.0f;
  burnEnd_ = Core::DeadlineAfter(Core::SecondsToMs(seconds >= remaining ? seconds : remaining));
  heat_ = 1.0f;
  burned_ = true;
  UpdateQuantable();
  if (!owner) return;
  if (!owner->IsLinked()) owner->SendEvent(kCaughtFireEvent, 3);
  // Without a current damage source the heater recorded by Heat stays in place.
  if (const Scene::eEntityIdentity* source = PlayerCalls().getDamageSource()) heater_.Assign(source);
}

// Ends the fires and the burn at once. With reset the entity also loses its burned mark; without
// it the mark is set, whatever it was before.
void eBurning::Extinguish(bool reset) {
  for (const std::unique_ptr<eItem>& item : items_) item->Stop();
  items_.clear();
  heat_ = 0.0f;
  lastHeatTime_ = 0;
  burnEnd_ = 0;
  burned_ = !reset;
  UpdateQuantable();
}

void eBurning::Append(std::unique_ptr<eItem> item) {
  items_.push_back(std::move(item));
  UpdateQuantable();
}

void eBurning::AddVolumeFire(const eTag& volume, const eTag& effect, int32_t durationMs, bool isStatic) {
  // Comparing as signed 64-bit numbers keeps a negative limit from turning into a huge one.
  if (static_cast<int64_t>(items_.size()) >= g_burnCount.GetInt() || !GetOwner()) return;
  // The number goes into the bone names, so each new item takes the next one instead of reusing
  // that of an expired fire.
  auto item = std::make_unique<eItemVolume>(static_cast<uint16_t>(++counter_));
  item->Init(*GetOwner(), volume, effect, durationMs, isStatic);
  Append(std::move(item));
}

void eBurning::AddPointFire(const Vec3& position, const Vec3& direction, const eTag& effect, int32_t durationMs) {
  if (static_cast<int64_t>(items_.size()) >= g_burnCount.GetInt() || !GetOwner()) return;
  auto item = std::make_unique<eItemPoint>(static_cast<uint16_t>(++counter_));
  item->Init(*GetOwner(), position, direction, effect, durationMs);
  Append(std::move(item));
}

// --- Data -------------------------------------------------------------------------------------

void eBurning::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eExtender::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_burningKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    // The list has to come off before the base class reads, or its keywords would be looked up
    // among those of this extender.
    reader.PopKeywordList();
    eExtender::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kState:
      heat_ = reader.GetFloat();
      Core::LoadDeadline(&burnEnd_, reader);
      lastHeatTime_ = reader.GetInt();
      break;
    case kItem:
      ReadItem(reader);
      break;
    case kHeater:
      heater_.Load(reader);
      break;
    // The block has no value; its presence alone sets the mark.
    case kBurned:
      burned_ = true;
      break;
    default:
      break;
  }
  reader.PopKeywordList();
}

void eBurning::ReadItem(eSDLReader& reader) {
  int32_t kind = 0;
  // The kind may be given as a number, 1 for a volume and 2 for a point, or as the word that Write
  // puts out.
  if (reader.Peek(eSDLToken::Int)) {
    kind = reader.GetInt();
  } else {
    const std::string word = reader.GetIdent(true);
    kind = word == "volume" ? 1 : word == "point" ? 2 : 0;
  }
  std::unique_ptr<eItem> item;
  // Item numbers are not saved; a loaded item gets the next free one, so its bone names can differ
  // from those before the save.
  const auto number = static_cast<uint16_t>(++counter_);
  if (kind == 1) {
    item = std::make_unique<eItemVolume>(number);
  } else if (kind == 2) {
    item = std::make_unique<eItemPoint>(number);
  } else {
    ERROR_REPORT("unexpected token");
  }
  item->Load(reader);
  // Nothing is attached here; the refresh event does that and then works out whether quants are
  // needed.
  items_.push_back(std::move(item));
}

void eBurning::Write(eSDLWriter& writer, const eExtender* reference) {
  eExtender::Write(writer, reference);
  if (!(PlayerCalls().getSaveContentFlags() & kSaveBurningState)) return;
  if (items_.empty() && burnEnd_ == 0 && !(heat_ > 0.0f)) return;
  writer.PushKeywordList(g_burningKeywords);
  // Heat, deadline and last heat time have to keep this order, as Read takes them back one by one.
  writer.OpenBlock(kState).Stream().WriteFloat(heat_);
  Core::SaveDeadline(&burnEnd_, writer);
  writer.Stream().WriteInt(lastHeatTime_);
  writer << eSDLWriter::EndBlock;
  if (heater_.GetPlayer() != ePlayerCalls::kNoPlayer) {
    writer.OpenBlock(kHeater);
    heater_.Save(writer);
    writer << eSDLWriter::EndBlock;
  }
  if (burned_) writer.OpenBlock(kBurned) << eSDLWriter::EndBlock;
  for (const std::unique_ptr<eItem>& item : items_) {
    writer.OpenBlock(kItem);
    item->Write(writer);
    writer << eSDLWriter::EndBlock;
  }
  writer.PopKeywordList();
}

}  // namespace Entity

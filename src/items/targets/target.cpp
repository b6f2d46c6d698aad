/*
 * Keeps what something is aimed at: nothing, a fixed point, or an actor with an optional named
 * volume. Link makes and ends the subscription to the actor's entity, and the setters, Clear and
 * Load all change the actor through it. While an entity is linked its position is read live; when
 * the link ends, the last position is kept as the point. A lost sender clears the target, so the
 * entity must still be readable when that notice arrives.
 */
#include "items/targets/target.h"

#include <cstring>

#include "core/error.h"
#include "core/format.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/services.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "io/stream.h"
#include "scene/actor_services.h"
#include "scene/id_registries.h"

namespace {

// Gives null for a null actor, one without an entity, or an entity that isn't a game entity. The
// kind bit must be tested before the static cast, which checks nothing itself.
eGameEntity* EntityOf(eActor* actor) {
  eEntity* entity = actor ? Scene::ActorCalls().toEntity(actor) : nullptr;
  if (!entity || !(entity->GetKind() & eEntity::KindGameEntity)) return nullptr;
  return static_cast<eGameEntity*>(entity);
}

void WriteFloat(IO::eStream& stream, float value) {
  uint32_t bits = 0;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  stream.WriteInt(4, bits);
}

}  // namespace

// Ends the subscription, so no notification can reach a destroyed target.
eTarget::~eTarget() { Clear(); }

// Sets the fields without unsubscribing, so it must not be called on a target that is linked;
// Clear is for that.
void eTarget::Init() {
  kind_ = kNone;
  actor_ = nullptr;
  heard_ = nullptr;
  volume_ = eTag();
  point_ = Vec3(0.0f, 0.0f, 0.0f);
}

void eTarget::Clear() {
  // Link must run while the kind is still kEntity, because it asks GetPosition for the entity's
  // last position, which otherwise would return the older stored point.
  Link(nullptr);
  kind_ = kNone;
}

void eTarget::SetPoint(const Vec3& point) {
  Link(nullptr);
  kind_ = kPoint;
  // Link may have written the old entity's position into the point, so the new one is stored after
  // it.
  point_ = point;
}

void eTarget::SetEntity(eActor* actor, const eTag& volume) {
  if (!actor) {
    Clear();
    return;
  }
  Link(actor);
  // Link empties the volume name, so the name is set only afterwards.
  volume_ = volume;
  kind_ = kEntity;
  if (const eGameEntity* entity = EntityOf(actor)) point_ = entity->GetPosition();
}

void eTarget::SetEntityVolume(eActor* actor, const Entity::eVolume* volume) {
  SetEntity(actor, volume ? volume->GetName() : eTag());
}

void eTarget::Link(eActor* actor) {
  volume_ = eTag();
  if (actor_) {
    if (heard_) Entity::Delivery::SenderOf(heard_).Unsubscribe(this);
    // The position is taken before the actor and entity are replaced, while GetPosition can still
    // read the old ones.
    point_ = GetPosition();
  }
  actor_ = actor;
  heard_ = EntityOf(actor);
  if (heard_) Entity::Delivery::SenderOf(heard_).Subscribe(1, this);
}

void eTarget::Assign(const eTarget& other) {
  // The setters below overwrite the point, so the other's value is saved first and put back at the
  // end. This also holds when a target is assigned to itself.
  const Vec3 point = other.point_;
  switch (other.kind_) {
    case kEntity:
      SetEntityVolume(other.actor_, other.GetVolume());
      break;
    case kPoint:
      SetPoint(other.point_);
      break;
    default:
      Clear();
      break;
  }
  point_ = point;
}

const Vec3& eTarget::GetPosition() const {
  if (kind_ == kEntity && heard_) return heard_->GetPosition();
  return point_;
}

Entity::eVolume* eTarget::GetVolume() const {
  // The volume is kept by name and looked up on each call, so no pointer to it can go stale. An
  // empty name means the entity as a whole.
  if (!heard_ || volume_ == eTag()) return nullptr;
  return heard_->GetVolumeSet().Find(volume_);
}

const Vec3& eTarget::EntityAimPoint() const {
  if (Entity::eVolume* volume = GetVolume()) {
    // The volume's world transform is brought up to date before its translation is read.
    volume->Sync();
    return volume->world.T;
  }
  return GetPosition();
}

// No target counts as destroyed, a point doesn't. An actor without a game entity or with one that
// isn't operatable does; otherwise only a volume tied to a component can be destroyed separately.
bool eTarget::IsDestroyed() const {
  if (kind_ == kNone) return true;
  if (kind_ != kEntity) return false;
  if (!heard_ || !Entity::ActorCalls().isOperatable(heard_)) return true;
  const Entity::eVolume* volume = GetVolume();
  if (!volume || !volume->component) return false;
  const eTag& component = volume->GetGeneric().component;
  // A volume that names no component is checked under its own name.
  return Entity::ActorCalls().isComponentBroken(heard_, component == eTag() ? volume->GetName() : component);
}

void eTarget::OnSenderLost(const Entity::Delivery::eNotification&) { Clear(); }

void eOperationTarget::OnSenderLost(const Entity::Delivery::eNotification& notification) {
  // Unlike the base, this target outlives notifications that lack bit 2.
  if (notification.bits & 2) Clear();
}

void eTarget::Save(eSDLWriter& writer) const {
  eSDLWriter::eWriteStream& out = writer.Stream();
  // A target of no kind writes nothing at all. Load then meets no number and returns, leaving its
  // target as it was.
  switch (kind_) {
    case kEntity:
      out.WriteInt(kEntity);
      out.WriteInt(actor_ ? Scene::ActorCalls().getId(actor_) : 0);
      writer.WriteString(volume_.GetText());
      break;
    case kPoint:
      out.WriteInt(kPoint);
      out.WriteFloat(point_.x);
      out.WriteFloat(point_.y);
      out.WriteFloat(point_.z);
      break;
    default:
      break;
  }
}

void eTarget::Load(eSDLReader& reader) {
  if (!reader.Peek(eSDLToken::Number)) return;
  const int32_t kind = reader.GetInt();
  switch (kind) {
    case kEntity: {
      uint16_t id = static_cast<uint16_t>(reader.GetInt());
      // The id as written is kept for the warning, since remapping changes id in place.
      const uint16_t written = id;
      Scene::RemapActorId(id);
      eActor* actor = Scene::FindActor(id);
      Link(actor);
      volume_ = eTag(reader.GetString());
      kind_ = kEntity;
      if (!actor) {
        // Kind 1 always has its actor: the position, the aim point and the
        // checksum read it.
        ERROR_WARNING_FMT(eFormat("target actor %1% lost on load") << static_cast<int32_t>(written));
        // The volume name has been read by now, so the reader stands after the record even though
        // the target is dropped.
        Clear();
      }
      break;
    }
    case kPoint:
      Link(nullptr);
      kind_ = kPoint;
      point_.x = reader.GetFloat();
      point_.y = reader.GetFloat();
      point_.z = reader.GetFloat();
      break;
    default:
      // Nothing more is written for another kind; it is none.
      Clear();
      break;
  }
}

// The kind takes 4 bytes, followed by a 2-byte actor id or by three 4-byte floats, so a record has
// 6 or 16 bytes. Unlike in Save, no target also writes its point, and the volume is left out.
void eTarget::SaveBinary(IO::eStream& stream) const {
  stream.WriteInt(4, static_cast<uint32_t>(kind_));
  if (kind_ == kEntity) {
    stream.WriteInt(2, actor_ ? Scene::ActorCalls().getId(actor_) : 0);
    return;
  }
  WriteFloat(stream, point_.x);
  WriteFloat(stream, point_.y);
  WriteFloat(stream, point_.z);
}

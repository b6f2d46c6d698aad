/*
 * Holds an aim target, resolves it to a world position and carries it through a binary and a text
 * form. The setters and both readers start from Reset, so no entity or volume of an earlier target
 * survives into a new one. GetPosition goes through GetEntity and FindVolume at each call, while
 * the stored point stays as it was set. Both forms keep the same field order, with the identifier
 * and volume name present only for an entity target, so a writer and its reader must change
 * together.
 */
#include "entity/game_entity/target_point.h"

#include <algorithm>
#include <string>

#include "bone/bone.h"
#include "core/error.h"
#include "core/format.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/placement/placement_services.h"
#include "entity/services.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "io/stream.h"

namespace {

// The kind bit is tested first because static_cast checks nothing at run time; null or another
// sort of entity gives null.
eGameEntity* AsGameEntity(eEntity* entity) {
  return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
}

}  // namespace

namespace Entity {

eTargetPoint& eTargetPoint::operator=(const eTargetPoint& other) {
  if (this == &other) return *this;
  kind_ = other.kind_;
  point_ = other.point_;
  entity_.Set(other.entity_.Get());
  volume_ = other.volume_;
  return *this;
}

void eTargetPoint::Reset() {
  kind_ = KindNone;
  point_ = Vec3::Zero;
  entity_.Set(nullptr);
  volume_ = eTag::Empty();
}

void eTargetPoint::SetPoint(const Vec3& point) {
  Reset();
  kind_ = KindPoint;
  point_ = point;
}

// A null entity still makes an entity target, with the zero vector as its stored point.
void eTargetPoint::SetEntity(eGameEntity* entity, const eTag& volume) {
  SetEntityAt(entity ? entity->GetPosition() : Vec3::Zero, entity, volume);
}

void eTargetPoint::SetEntityAt(const Vec3& point, eGameEntity* entity, const eTag& volume) {
  Reset();
  kind_ = KindEntity;
  point_ = point;
  Link(entity);
  volume_ = volume;
}

void eTargetPoint::Link(eGameEntity* entity) { entity_.Set(entity); }

eGameEntity* eTargetPoint::GetEntity() const { return AsGameEntity(entity_.Get()); }

eVolume* eTargetPoint::FindVolume() const {
  eGameEntity* entity = GetEntity();
  if (!entity || volume_.IsEmpty()) return nullptr;
  return entity->GetVolumeSet().Find(volume_);
}

const Vec3& eTargetPoint::GetPosition() const {
  eGameEntity* entity = GetEntity();
  if (!entity) return point_;
  if (eVolume* volume = FindVolume()) {
    // A volume without a bone skips the revision check and answers the matrix it already has.
    if (volume->bone && !eVolume::CheckRevision(volume->revision, volume->bone->GetChangeCounter())) {
      (void)volume->UpdateMatrix();
    }
    return volume->world.T;
  }
  return entity->GetPosition();
}

// Two empty targets are equal whatever their points hold. Coordinates compare without tolerance,
// so a NaN makes a target unequal even to itself.
bool eTargetPoint::operator==(const eTargetPoint& other) const {
  if (kind_ != other.kind_) return false;
  if (kind_ == KindNone) return true;
  if (kind_ == KindEntity && (entity_.Get() != other.entity_.Get() || !(volume_ == other.volume_))) return false;
  return point_.x == other.point_.x && point_.y == other.point_.y && point_.z == other.point_.z;
}

// --- The binary form -----------------------------------------------------------------------------

void eTargetPoint::Write(IO::eStream& stream) const {
  const auto kind = static_cast<uint8_t>(kind_);
  stream.Write(&kind, 1);
  if (kind_ == KindEntity) {
    const eEntity* entity = entity_.Get();
    stream.WriteInt(2, entity ? entity->GetId() : kGoneId);
    stream.WriteString(volume_.GetText());
  }
  // The stored point is written, not the current position, and for every kind: a point target
  // takes 1 + 12 = 13 bytes.
  const float values[3] = {point_.x, point_.y, point_.z};
  stream.Write(values, sizeof values);
}

bool eTargetPoint::Read(IO::eStream& stream) {
  Reset();
  uint8_t kind = 0;
  stream.Read(&kind, 1);
  if (kind > KindEntity) return false;
  if (kind == KindEntity) {
    uint8_t id[2] = {};
    stream.Read(id, 2);
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    const auto identifier = static_cast<uint16_t>(id[0] | (id[1] << 8));
    std::string name = stream.ReadString();
    if (name.size() > kMaxVolumeName) return false;
    // A name is text: what follows a zero byte would not be written again.
    name.resize(std::min(name.size(), name.find('\0')));
    // An identifier that yields no game entity leaves the link null without failing the record;
    // GetPosition then answers the point read below.
    if (identifier != kGoneId) Link(AsGameEntity(SceneCalls().findEntity(identifier)));
    volume_ = eTag(name);
  }
  float values[3] = {};
  stream.Read(values, sizeof values);
  // A record cut short is no target.
  if (stream.HasFlags(IO::eStream::PastEnd)) {
    // The link and volume name may already be set by now, so they are cleared again.
    Reset();
    return false;
  }
  kind_ = kind;
  point_ = Vec3(values[0], values[1], values[2]);
  return true;
}

// --- The text form -------------------------------------------------------------------------------

void eTargetPoint::WriteSDL(eSDLWriter& writer) const {
  writer.Stream().WriteInt(kind_);
  if (kind_ == KindEntity) {
    const eEntity* entity = entity_.Get();
    writer.SetHexNext();
    writer.Stream().WriteInt(entity ? entity->GetId() : kGoneId);
    writer.WriteString(volume_.GetText());
  }
  writer.Stream().WriteFloat(point_.x);
  writer.Stream().WriteFloat(point_.y);
  writer.Stream().WriteFloat(point_.z);
}

void eTargetPoint::ReadSDL(eSDLReader& reader) {
  Reset();
  const int32_t kind = reader.GetInt();
  // Checked as a signed number before anything is narrowed, so negative kinds are refused too.
  if (kind < KindNone || kind > KindEntity) ERROR_RAISE(eFormat("Invalid target kind %1%") << kind);
  if (kind == KindEntity) {
    const auto identifier = static_cast<uint16_t>(reader.GetInt());
    const std::string name = reader.GetString();
    if (identifier != kGoneId) {
      // Text identifiers are remapped before the lookup, whereas Read looks them up as they stand.
      // The gone marker is tested first and never remapped.
      Link(AsGameEntity(SceneCalls().findEntity(PlacementSceneCalls().remapEntityId(identifier))));
    }
    volume_ = eTag(name);
  }
  const float x = reader.GetFloat();
  const float y = reader.GetFloat();
  const float z = reader.GetFloat();
  kind_ = kind;
  point_ = Vec3(x, y, z);
}

}  // namespace Entity
